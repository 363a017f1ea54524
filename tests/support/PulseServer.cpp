/*
 * Runs a private PulseAudio server with one mono null sink at kRate, hands out pulsesink factories
 * aimed at it, and reads stream volumes back through pactl. MonitorRecording records that sink's
 * monitor through a GStreamer appsink and stamps each buffer with its steady-clock arrival time,
 * so sample positions and moments can be converted both ways. The sound functions measure level,
 * dominant frequency, onset and per-window levels on those mono samples. The server has to be
 * started before its sink or a monitor recording is used, and address ties the clients to the
 * socket the server opens.
 */
#include "support/PulseServer.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>


#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>

namespace {

// Holds the server's socket, named native, which address points clients to.
QString runtimeFolder(const QTemporaryDir& dir) { return dir.path() + QStringLiteral("/runtime"); }

// The environment the server runs in: every folder it writes is ours, and nothing of the machine's
// own sound setup (a session's server, D-Bus, a user's configuration) is reached.
QProcessEnvironment serverEnvironment(const QTemporaryDir& dir)
{
    // Starts from an empty environment rather than this process's, so only the variables set here
    // are seen.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("HOME"), dir.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder(dir));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtimeFolder(dir));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), dir.path() + QStringLiteral("/state"));
    env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), dir.path() + QStringLiteral("/client.conf"));
    return env;
}

// Gives false if pactl does not finish within 5 s (it is then killed); otherwise gives true only
// for a normal exit with code 0. out is filled even when pactl fails.
bool runPactl(const QTemporaryDir& dir, const QString& address, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess pactl;
    pactl.setProcessEnvironment(serverEnvironment(dir));
    pactl.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + address} + args);
    if (!pactl.waitForFinished(5000)) {
        pactl.kill();
        pactl.waitForFinished(1000);
        return false;
    }
    if (out)
        *out = pactl.readAllStandardOutput();
    return pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

} // namespace

PulseServer::PulseServer() = default;

PulseServer::~PulseServer() { stop(); }

QString PulseServer::address() const
{
    // Has to match the socket path passed to module-native-protocol-unix in start.
    return QStringLiteral("unix:") + runtimeFolder(dir_) + QStringLiteral("/native");
}

bool PulseServer::start()
{
    // A server that is already running is reused as it is.
    if (isRunning())
        return true;
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    // Each folder is created owner-only before the server is started with it.
    for (const char* sub : {"runtime", "home", "config", "state"}) {
        const QString path = dir_.path() + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Neither the server nor any client of ours starts a server of its own.
    QFile clientConf(dir_.path() + QStringLiteral("/client.conf"));
    if (clientConf.open(QIODevice::WriteOnly))
        clientConf.write("autospawn = no\n");
    clientConf.close();
    // Also set in this process, so pulse elements created here read the same client.conf.
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(clientConf.fileName()));

    server_.setProcessEnvironment(serverEnvironment(dir_));
    // It never exits when idle: it ends with the test program.
    endWithThisProgram(server_);
    server_.setProcessChannelMode(QProcess::MergedChannels);
    // The merged output goes to a file, which start reads back into error_ when the server never
    // takes clients.
    server_.setStandardOutputFile(dir_.path() + QStringLiteral("/server.log"));
    // Both modules are loaded with -L at startup: a null sink at kRate with one channel, and a
    // socket in the runtime folder that accepts anonymous clients.
    const QString sink = QStringLiteral("module-null-sink sink_name=%1 rate=%2 channels=1").arg(sinkName()).arg(kRate);
    const QString socket = QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + runtimeFolder(dir_)
        + QStringLiteral("/native");
    server_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
                   QStringLiteral("--disallow-exit"), QStringLiteral("--disallow-module-loading=no"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                   QStringLiteral("--log-target=stderr"), QStringLiteral("-L"), sink, QStringLiteral("-L"), socket});
    if (!server_.waitForStarted(5000)) {
        error_ = QStringLiteral("pulseaudio did not start: ") + server_.errorString();
        return false;
    }
    // Ready once it answers a client.
    QDeadlineTimer deadline(15000);
    // Polls every 50 ms for up to 15 s. It stops early if the process has died, and it counts the
    // server as ready only when the socket file exists and pactl info succeeds.
    while (!deadline.hasExpired()) {
        if (server_.state() != QProcess::Running)
            break;
        if (QFile::exists(runtimeFolder(dir_) + QStringLiteral("/native"))
            && runPactl(dir_, address(), {QStringLiteral("info")}))
            return true;
        QThread::msleep(50);
    }
    QFile log(dir_.path() + QStringLiteral("/server.log"));
    log.open(QIODevice::ReadOnly);
    error_ = QStringLiteral("pulseaudio did not take clients: ") + QString::fromUtf8(log.readAll());
    // Kills a server that started but never answered, so the next start begins afresh.
    stop();
    return false;
}

void PulseServer::stop() { endServer(server_); }

bool PulseServer::isRunning() const { return server_.state() == QProcess::Running; }

// The factory captures the address and sink name as byte copies, so it does not refer back to this
// object. It gives null if no pulsesink can be made.
ElementFactory PulseServer::sink() const
{
    const QByteArray server = address().toUtf8();
    const QByteArray device = sinkName().toUtf8();
    return [server, device] {
        GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
        if (sink)
            g_object_set(sink, "server", server.constData(), "device", device.constData(), nullptr);
        return sink;
    };
}

// Gives an empty list if pactl fails. Otherwise it gives one entry per Volume line; on a
// multi-channel line the lazy match stops at the first percentage, so "65536 / 100% / 0.00 dB"
// yields 100.
std::vector<int> PulseServer::streamVolumes() const
{
    QByteArray out;
    std::vector<int> volumes;
    if (!runPactl(dir_, address(), {QStringLiteral("list"), QStringLiteral("sink-inputs")}, &out))
        return volumes;
    // "Volume: mono: 65536 / 100% / 0.00 dB" (one channel or more; the first is taken)
    static const QRegularExpression volume(QStringLiteral("^\\s*Volume:.*?/\\s*(\\d+)%"),
                                           QRegularExpression::MultilineOption);
    auto it = volume.globalMatch(QString::fromUtf8(out));
    while (it.hasNext())
        volumes.push_back(it.next().captured(1).toInt());
    return volumes;
}

MonitorRecording::MonitorRecording(const PulseServer& server) : server_(server) {}

MonitorRecording::~MonitorRecording() { stop(); }

// Nanoseconds on the steady clock, the same clock that positionAt and timeAt expect in their
// arguments and results.
long long MonitorRecording::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool MonitorRecording::start()
{
    // A restart first tears down the running pipeline; stop does not clear the recorded samples or
    // arrivals.
    stop();
    pipeline_ = gst_pipeline_new("monitor");
    GstElement* src = gst_element_factory_make("pulsesrc", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!pipeline_ || !src || !sink) {
        // Elements not yet added to a bin are floating; sinking and then unreffing them frees
        // them.
        if (src)
            gst_object_unref(gst_object_ref_sink(src));
        if (sink)
            gst_object_unref(gst_object_ref_sink(sink));
        stop();
        return false;
    }
    const QByteArray address = server_.address().toUtf8();
    const QByteArray device = (PulseServer::sinkName() + QStringLiteral(".monitor")).toUtf8();
    // Small fragments, so that arrival times say when the sound was made to within a few ms.
    g_object_set(src, "server", address.constData(), "device", device.constData(), "buffer-time", gint64(40000),
                 "latency-time", gint64(5000), "provide-clock", FALSE, nullptr);
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout", G_TYPE_STRING,
                                        "interleaved", "rate", G_TYPE_INT, PulseServer::kRate, "channels", G_TYPE_INT,
                                        1, nullptr);
    // With sync off, samples are handed over as soon as they arrive, so arrival times follow the
    // recording.
    g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* appsink, gpointer data) -> GstFlowReturn {
        GstSample* sample = gst_app_sink_pull_sample(appsink);
        if (!sample)
            return GST_FLOW_OK;
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            static_cast<MonitorRecording*>(data)->take(reinterpret_cast<const float*>(map.data),
                                                       map.size / sizeof(float));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    // this is passed with no destroy notify, so the pipeline must be stopped before this object
    // goes; the destructor calls stop.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    gst_bin_add_many(GST_BIN(pipeline_), src, sink, nullptr);
    if (!gst_element_link(src, sink) || gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        stop();
        return false;
    }
    QDeadlineTimer deadline(5000);
    // Waits up to 5 s for the first samples; start succeeds only if some arrived.
    while (position() == 0 && !deadline.hasExpired())
        QThread::msleep(5);
    return position() > 0;
}

void MonitorRecording::stop()
{
    if (!pipeline_)
        return;
    // Setting the state to NULL before unreffing stops the streaming threads, so no callback
    // reaches this object afterwards.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
}

void MonitorRecording::take(const float* data, size_t count)
{
    // The time is read before taking the lock, so waiting for the mutex does not delay the stamp.
    const long long now = nowNs();
    std::lock_guard<std::mutex> lock(mutex_);
    samples_.insert(samples_.end(), data, data + count);
    // Each pair is the cumulative sample count after this buffer and its arrival time; both rise,
    // which the binary searches below rely on.
    arrivals_.emplace_back((long long)samples_.size(), now);
}

long long MonitorRecording::position() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return (long long)samples_.size();
}

std::vector<float> MonitorRecording::samples(long long from, long long to) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative to means up to the end. from is clamped into [0, end], so an out-of-range request
    // gives an empty vector.
    const long long end = to < 0 ? (long long)samples_.size() : std::min(to, (long long)samples_.size());
    from = std::clamp(from, 0LL, end);
    return std::vector<float>(samples_.begin() + from, samples_.begin() + end);
}

long long MonitorRecording::positionAt(long long steadyNs) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (arrivals_.empty())
        return 0;
    // The first stretch that arrived at or after that moment ends at its count; go back by the
    // time between the moment and its arrival.
    auto it = std::lower_bound(arrivals_.begin(), arrivals_.end(), steadyNs,
                               [](const std::pair<long long, long long>& a, long long t) { return a.second < t; });
    // After the last arrival, the position is extrapolated forward at kRate from the last stretch.
    if (it == arrivals_.end())
        return arrivals_.back().first + (steadyNs - arrivals_.back().second) * PulseServer::kRate / 1000000000LL;
    // For example, a stretch ending at count 1000 that arrived at T, asked about T − 2 ms, gives
    // 1000 − 0.002·kRate, never below 0.
    return std::max(0LL, it->first - (it->second - steadyNs) * PulseServer::kRate / 1000000000LL);
}

long long MonitorRecording::timeAt(long long position) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (arrivals_.empty())
        return nowNs();
    // The first stretch that holds the sample arrived when its last sample was recorded; go back
    // by the samples after it.
    auto it = std::lower_bound(arrivals_.begin(), arrivals_.end(), position,
                               [](const std::pair<long long, long long>& a, long long p) { return a.first < p; });
    // Positions beyond the last recorded sample are extrapolated from the last stretch.
    if (it == arrivals_.end())
        it = std::prev(arrivals_.end());
    // For example, a stretch ending at count 1000 that arrived at T gives, for position 900, T
    // minus 100 samples' time at kRate.
    return it->second - (it->first - position) * 1000000000LL / PulseServer::kRate;
}

namespace sound {

double levelDb(const std::vector<float>& samples, size_t from, size_t count)
{
    // count size_t(-1) means up to the end; the range is clipped to the vector, and an empty range
    // gives −200.
    const size_t end = std::min(samples.size(), count == size_t(-1) ? samples.size() : from + count);
    if (from >= end)
        return -200.0;
    double sum = 0;
    for (size_t i = from; i < end; ++i)
        sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / double(end - from));
    // Silence is floored at −200 dB instead of taking the log of zero; an RMS of 0.5 gives about
    // −6.02 dB.
    return rms > 1e-10 ? 20.0 * std::log10(rms) : -200.0;
}

double dominantHz(const std::vector<float>& samples, size_t from, size_t count)
{
    const size_t end = std::min(samples.size(), count == size_t(-1) ? samples.size() : from + count);
    size_t n = 1;
    // n is the largest power of two that fits in the available samples, capped at 65536; 1000
    // samples give 512.
    while (n * 2 <= end - std::min(from, end) && n < (1u << 16))
        n *= 2;
    // Below 64 samples there is too little to analyse, and the result is 0.
    if (n < 64)
        return 0.0;
    // A radix-2 FFT of the first n samples, Hann-windowed.
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i)
        a[i] = samples[from + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1)));
    // Reorders the samples into bit-reversed index order, as the in-place butterflies below need.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Each pass merges transforms of length len/2 into length len using the twiddle factor w.
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
    // The search starts at bin 1, skipping DC, and stops below n/2. The result is bin × kRate / n,
    // so its resolution is kRate / n.
    size_t best = 1;
    for (size_t k = 1; k < n / 2; ++k) {
        if (std::abs(a[k]) > std::abs(a[best]))
            best = k;
    }
    return double(best) * PulseServer::kRate / double(n);
}

long long onset(const std::vector<float>& samples, double thresholdDb, size_t from)
{
    // The window is 10 ms and the step a quarter of that. The result is the start of the first
    // window louder than the threshold, or −1 if none is.
    const size_t window = PulseServer::kRate / 100;
    for (size_t i = from; i + window <= samples.size(); i += window / 4) {
        if (levelDb(samples, i, window) > thresholdDb)
            return (long long)i;
    }
    return -1;
}

std::vector<double> windowLevels(const std::vector<float>& samples, int windowMs)
{
    const size_t window = size_t(PulseServer::kRate) * size_t(windowMs) / 1000;
    std::vector<double> levels;
    // A trailing partial window is dropped, and a window of zero samples gives an empty list.
    for (size_t i = 0; window > 0 && i + window <= samples.size(); i += window)
        levels.push_back(levelDb(samples, i, window));
    return levels;
}

} // namespace sound
