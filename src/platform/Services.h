#pragma once
// The services the console runs on, chosen in one place: main() builds the real ones; tests build
// the same console with a sink, a microphone source, a presenter, a shutdown service and a clock of
// their own.
#include <QString>

#include <functional>

typedef struct _GstElement GstElement;

// Makes a fresh GStreamer element (an audio sink or source) each time it is called.
// An empty factory means the automatic device element.
using ElementFactory = std::function<GstElement*()>;

class Presenter;
class ShutdownService;
class Clock;

struct Services {
    ElementFactory speechSink;   // where synthesized speech is played
    ElementFactory playerSink;   // where the two media players play
    ElementFactory micSource;    // what the recorder captures
    Presenter* presenter = nullptr;
    ShutdownService* shutdown = nullptr;
    Clock* clock = nullptr;
    QString voiceDataPath;       // espeak-ng data folder; empty for the installed one
};
