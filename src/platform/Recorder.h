#pragma once
// The microphone recorder: a GStreamer capture pipeline into a WAV file that has no name, so that
// nothing of a recording outlives the program unless it is saved.
//
// Starting and stopping run in the background: startRecording and stopRecording return at once,
// and the recorder reports through stateChanged when capture has begun (sound reaches the file),
// has failed to begin, or has ended with the recording held. A capture that breaks off by itself
// while it records (the microphone or its sound server goes, the temporary file cannot take more)
// ends at once: the recorder goes idle holding the sound that reached the file until then, and
// reports brokeOff with the reason. Every failure is logged with its reason in corvala.recorder.
#include "platform/Services.h"

#include <QObject>
#include <QString>

#include <memory>

class Recorder : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,       // nothing runs; a recording may be held
        Starting,   // capture was asked for; no sound has reached the file yet
        Recording,  // sound is being written
        Stopping,   // the end of the capture is on its way to the file
    };

    // sourceFactory: the capture source (empty: autoaudiosrc).
    explicit Recorder(ElementFactory sourceFactory = {}, QObject* parent = nullptr);
    ~Recorder() override;

    void setRecordFormat(int channels, int samplesPerSecond, int bitsPerSample);
    // Starts capture in the background, dropping any held recording. False when it cannot even
    // begin (no capture element, no temporary file, a device that refuses to open); the recorder
    // then stays idle. Otherwise it is Starting, and moves on to Recording when the first sound has
    // reached the file, or back to Idle when none comes within a few seconds or the source fails.
    // Ignored (true) while a capture runs.
    bool startRecording();
    // Ends the capture in the background: Stopping until the end of the stream has reached the
    // file (or a few seconds have passed), then Idle with whatever sound was captured held.
    // A start still waiting for its first sound is abandoned at once (Idle, nothing held).
    void stopRecording();

    State state() const;
    // True while a start or a stop is under way.
    bool isBusy() const;
    bool isRecording() const;
    // Whether a stopped recording is held and can be saved.
    bool hasRecording() const;
    // Why the last capture broke off by itself; empty when it ended by stopRecording (or none ran).
    QString breakReason() const;
    // Writes the held recording as a WAV file under that name, through a temporary file moved
    // into place; replaces an existing file when overwrite is true. True on success.
    bool saveRecording(const QString& fileName, bool overwrite);

signals:
    void stateChanged(Recorder::State state);
    // The capture broke off while it recorded; the recorder is idle already (stateChanged came
    // first), holding whatever sound reached the file before the break.
    void brokeOff(const QString& reason);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
