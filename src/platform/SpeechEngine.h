#pragma once
// Text-to-speech over espeak-ng. Synthesis runs on a worker thread and streams its samples into a
// GStreamer pipeline, so the first sound leaves before the whole text is rendered.
#include "platform/Services.h"

#include <QObject>
#include <QStringList>

#include <memory>

class SpeechEngine : public QObject {
    Q_OBJECT
public:
    // sinkFactory: the audio sink the speech is played into (empty: autoaudiosink).
    // dataPath: espeak-ng's data folder (empty: the installed one).
    explicit SpeechEngine(ElementFactory sinkFactory = {}, QString dataPath = {}, QObject* parent = nullptr);
    ~SpeechEngine() override;

    // Starts the engine; false when no speech engine can be had (the engine then lists no voices
    // and speaks nothing, but every call stays safe).
    bool createEngine();
    void releaseEngine();

    // Readable voice names: the Chinese voices (Mandarin, then Cantonese) first, the rest by name.
    QStringList listVoices() const;
    bool useVoice(const QString& name);

    // Returns at once. When the whole text has been played, finished() is emitted once on the GUI
    // thread. mode is 0 at every call.
    int speak(int mode, const QString& text);
    void stopSpeaking();
    void pauseSpeaking();
    void resumeSpeaking();
    void setSpeechRate(int rate);      // -10..10, 0 normal
    void setSpeechVolume(int volume);  // 0..100

    bool isCreated() const;

signals:
    // The text given to speak() has been played to its end. A stopped or replaced text never
    // reports this.
    void finished();
    // The text could not be played: the output did not open (no sound server, no device) or broke
    // off. The text ends there, without an end report.
    void outputFailed();

public:

    // The name last accepted by useVoice (empty before any), and the rate and volume last set,
    // as held after clamping (0 and 100 before any).
    QString currentVoice() const;
    int speechRate() const;
    int speechVolume() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
