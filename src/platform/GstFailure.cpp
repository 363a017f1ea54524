#include "platform/GstFailure.h"

#include <gst/gst.h>

namespace gst {

QString failureText(GstMessage* message)
{
    if (!message)
        return QStringLiteral("no message");
    const QString source = QString::fromUtf8(GST_MESSAGE_SRC_NAME(message) ? GST_MESSAGE_SRC_NAME(message) : "?");
    GError* error = nullptr;
    gchar* debug = nullptr;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
        gst_message_parse_error(message, &error, &debug);
        break;
    case GST_MESSAGE_WARNING:
        gst_message_parse_warning(message, &error, &debug);
        break;
    // The state change itself is not parsed; its source name alone goes into the line.
    case GST_MESSAGE_STATE_CHANGED:
        return QStringLiteral("%1: no sound device opened; the automatic sink plays into a silent one").arg(source);
    default:
        return QStringLiteral("%1: %2").arg(source, QString::fromUtf8(GST_MESSAGE_TYPE_NAME(message)));
    }
    QString text = QStringLiteral("%1: %2").arg(source, QString::fromUtf8(error ? error->message : "no message"));
    if (debug && *debug)
        text += QStringLiteral(" (%1)").arg(QString::fromUtf8(debug));
    // The parsed error and debug text belong to the caller, and both calls accept null.
    g_clear_error(&error);
    g_free(debug);
    return text;
}

} // namespace gst
