#pragma once
// A private PulseAudio server for the tests that are about what the operator hears: one null sink,
// no sound card, its own runtime and state folders, started and ended by the test. The console
// plays into it through pulsesink, and a recording of the sink's monitor is measured: level in dB,
// dominant frequency, the moment sound begins.
#include "platform/Services.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

typedef struct _GstElement GstElement;

class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the server and waits until it takes clients; false (with the reason in error()) when
    // it cannot be started.
    bool start();
    // Ends the server and waits for it; also done by the destructor.
    void stop();
    bool isRunning() const;
    // The server's process id while it runs.
    qint64 processId() const { return server_.processId(); }
    QString error() const { return error_; }

    // The address clients connect to ("unix:/.../native").
    QString address() const;
    // The null sink the console plays into, and its monitor, which the recordings capture.
    static QString sinkName() { return QStringLiteral("corvala_out"); }
    // A factory of pulsesinks that play into the null sink.
    ElementFactory sink() const;
    // The stream volumes of the streams playing now, as percentages (pactl list sink-inputs).
    std::vector<int> streamVolumes() const;

    // Sample rate and channels of the sink and of every recording.
    static constexpr int kRate = 48000;

private:
    QTemporaryDir dir_;
    QProcess server_;
    QString error_;
};

// Samples captured from the null sink's monitor, mono float at PulseServer::kRate, with the
// steady-clock time at which each stretch arrived, so that a moment of the test can be found in
// the sound.
class MonitorRecording {
public:
    explicit MonitorRecording(const PulseServer& server);
    ~MonitorRecording();
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    // Starts capturing and waits until the first samples arrive; false when no recording runs.
    bool start();
    void stop();

    // How many samples have arrived so far (the index of the next one).
    long long position() const;
    // A copy of the samples from..to (to -1: up to now).
    std::vector<float> samples(long long from = 0, long long to = -1) const;
    // The sample that was being recorded at that steady-clock moment (nanoseconds), as near as the
    // arrival times tell.
    long long positionAt(long long steadyNs) const;
    // The steady-clock moment (nanoseconds) at which that sample was recorded, as near as the
    // arrival times tell; the other way round of positionAt.
    long long timeAt(long long position) const;

    static long long nowNs();

    // Appends a stretch that arrived now (the capture's streaming thread).
    void take(const float* data, size_t count);

private:

    const PulseServer& server_;
    GstElement* pipeline_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<float> samples_;
    // (sample count after a stretch, arrival time of that stretch)
    std::vector<std::pair<long long, long long>> arrivals_;
};

// Measurements on recorded samples (mono, PulseServer::kRate).
namespace sound {
// RMS level in dB relative to full scale (a full-scale square wave is 0 dB); -200 for silence.
double levelDb(const std::vector<float>& samples, size_t from = 0, size_t count = size_t(-1));
// The frequency, in Hz, that carries the most energy.
double dominantHz(const std::vector<float>& samples, size_t from = 0, size_t count = size_t(-1));
// The first sample from `from` on where the level of a 10 ms window rises above thresholdDb;
// -1 when it never does.
long long onset(const std::vector<float>& samples, double thresholdDb, size_t from = 0);
// Levels of consecutive windows of that many milliseconds.
std::vector<double> windowLevels(const std::vector<float>& samples, int windowMs);
} // namespace sound
