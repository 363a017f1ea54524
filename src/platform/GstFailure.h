#pragma once
// What a pipeline's message says went wrong, as one line for the log.
#include <QString>

typedef struct _GstMessage GstMessage;

namespace gst {

// For an error or a warning: the element that posted it, GStreamer's message (the GError's) and
// its debug text. For the automatic sink's silent stand-in (see isOutputFailure): that no sound
// device opened. For any other message: the element and the message's type.
QString failureText(GstMessage* message);

} // namespace gst
