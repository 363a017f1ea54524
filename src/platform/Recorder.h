#pragma once
// The microphone recorder: a GStreamer capture pipeline into a WAV file.
#include "platform/Services.h"

#include <QObject>
#include <QString>

#include <memory>

class Recorder : public QObject {
    Q_OBJECT
public:
    // sourceFactory: the capture source (empty: autoaudiosrc).
    explicit Recorder(ElementFactory sourceFactory = {}, QObject* parent = nullptr);
    ~Recorder() override;

    void setRecordFormat(int channels, int samplesPerSecond, int bitsPerSample);
    // False when capture cannot start (no capture device); the recorder then stays idle.
    bool startRecording();
    void stopRecording();
    bool isRecording() const;
    // Whether a stopped recording is held and can be saved.
    bool hasRecording() const;
    // Writes the held recording as a WAV file under that name, through a temporary name renamed
    // into place; replaces an existing file when overwrite is true. True on success.
    bool saveRecording(const QString& fileName, bool overwrite);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
