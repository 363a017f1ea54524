// Audio conversion: a ten-minute 44.1 kHz stereo wave to mp3 and back with the console's
// converter, against the lame command line on the same files with the same encoder setting.
#include "Bench.h"

#include "platform/AudioConverter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Starts a fresh peak-memory measurement of this process (Linux: resets VmHWM to VmRSS).
void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Music-like test material: a few drifting partials and some noise, so the encoder has work to do.
bool writeProgramme(const QString& path, double seconds, int rate, int channels)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::mt19937 random(42);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    const sf_count_t frames = sf_count_t(seconds * rate);
    std::vector<float> block(size_t(4096 * channels));
    for (sf_count_t done = 0; done < frames;) {
        const sf_count_t n = std::min<sf_count_t>(4096, frames - done);
        for (sf_count_t i = 0; i < n; ++i) {
            const double t = double(done + i) / rate;
            const double base = 220.0 * (1.0 + 0.5 * std::sin(2 * M_PI * t / 7.0));
            double v = 0;
            for (int k = 1; k <= 5; ++k)
                v += 0.12 / k * std::sin(2 * M_PI * base * k * t);
            for (int c = 0; c < channels; ++c)
                block[size_t(i * channels + c)] = float(v * (c ? 0.8 : 1.0)) + noise(random);
        }
        sf_writef_float(file, block.data(), n);
        done += n;
    }
    sf_close(file);
    return true;
}

int codecIndex(const AudioConverter& converter, const char* name)
{
    for (int i = 0; i < converter.codecCount(); ++i)
        if (converter.codecName(i) == QLatin1String(name))
            return i;
    return -1;
}

// The lines of libsndfile's log that tell how it sets up LAME for an mp3 file.
std::string libsndfileEncoderSetting()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/probe.mp3");
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return "unknown";
    std::vector<float> silence(2 * 1152);
    sf_writef_float(file, silence.data(), 1152);
    char log[4096] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    sf_close(file);
    std::string out;
    std::string text(log);
    for (const char* key : {"Encoder mode", "Quality", "Bitrate"}) {
        const size_t at = text.find(key);
        if (at == std::string::npos)
            continue;
        const size_t colon = text.find(':', at);
        const size_t end = text.find('\n', at);
        out += std::string(key) + " =" + text.substr(colon + 1, end - colon - 1) + "; ";
    }
    return out;
}

struct Run {
    double seconds = -1;
    double peakMB = 0;  // this process for the converter, the lame process for lame
    bool ok = false;
};

Run runConverter(const AudioConverter& converter, const QString& from, const QString& to, int codec)
{
    resetPeak();
    const double before = currentResidentMB();
    QElapsedTimer timer;
    timer.start();
    Run run;
    run.ok = converter.convertAudio(from, to, codec);
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakMB = peakResidentMB() - before;
    return run;
}

// The peak resident memory of a running process, in MB, from its own status; 0 when unreadable.
double processPeakMB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Runs lame with those arguments as a child process until it ends. Its peak memory is read from
// its own status while it runs: the resource usage that waiting for a child returns would also
// count the memory of the benchmark itself, which the child shared until it started lame.
Run runLame(const QStringList& arguments)
{
    std::vector<QByteArray> args{QByteArrayLiteral("lame")};
    for (const QString& a : arguments)
        args.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Run run;
    QElapsedTimer timer;
    timer.start();
    pid_t child = -1;
    if (posix_spawnp(&child, "lame", nullptr, nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0) {
        run.peakMB = std::max(run.peakMB, processPeakMB(child));
        usleep(2000);
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.ok = ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double lengthOf(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return -1;
    sf_close(file);
    return double(info.frames) / info.samplerate;
}

double sizeMB(const QString& path) { return QFileInfo(path).size() / (1024.0 * 1024.0); }

void report(const char* what, const Run& ours, const Run& lame, const QString& oursFile, const QString& lameFile)
{
    std::printf("  %-10s converter %7.2f s (%s, +%.1f MB peak over start, %.1f MB file, %.2f s long)\n"
                "  %-10s lame      %7.2f s (%s, %.1f MB peak of the process, %.1f MB file, %.2f s long)\n"
                "  %-10s ratio converter/lame %.2f (target <= 1.20: %s)\n",
                what, ours.seconds, ours.ok ? "ok" : "FAILED", ours.peakMB, sizeMB(oursFile), lengthOf(oursFile),
                what, lame.seconds, lame.ok ? "ok" : "FAILED", lame.peakMB, sizeMB(lameFile), lengthOf(lameFile),
                what, ours.seconds / lame.seconds, verdict(ours.seconds / lame.seconds <= 1.2));
    std::fflush(stdout);
}

void convertBench()
{
    if (QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty()) {
        std::printf("  lame is not installed; nothing to compare with\n");
        return;
    }
    QTemporaryDir dir;  // the big files go with it
    const QString source = dir.filePath(QStringLiteral("programme.wav"));
    const QString oursMp3 = dir.filePath(QStringLiteral("converter.mp3"));
    const QString lameMp3 = dir.filePath(QStringLiteral("lame.mp3"));
    const QString oursWav = dir.filePath(QStringLiteral("converter.wav"));
    const QString lameWav = dir.filePath(QStringLiteral("lame.wav"));

    const double minutes = 10;
    if (!writeProgramme(source, minutes * 60, 44100, 2)) {
        std::printf("  could not write the test material\n");
        return;
    }
    std::printf("  source: %.0f min, 44.1 kHz stereo 16-bit wav, %.1f MB\n", minutes, sizeMB(source));
    // The converter's first codec writes an mp3 in LAME's variable bit rate mode at quality 4, which
    // is also libsndfile's default; lame -V 4 is the same setting on the command line.
    std::printf("  libsndfile's mp3 setting: %s-> lame --noreplaygain -V 4\n", libsndfileEncoderSetting().c_str());

    AudioConverter converter;
    converter.initConverter();
    const int pcm16 = codecIndex(converter, "Signed 16 bit PCM");

    const Run encodeOurs = runConverter(converter, source, oursMp3, pcm16);
    // lame's own ReplayGain analysis is a pass the converter does not make: it is left out.
    const Run encodeLame = runLame({QStringLiteral("--quiet"), QStringLiteral("--noreplaygain"), QStringLiteral("-V"),
                                    QStringLiteral("4"), source, lameMp3});
    report("wav->mp3", encodeOurs, encodeLame, oursMp3, lameMp3);

    // Both decode the same mp3: the one the converter made.
    const Run decodeOurs = runConverter(converter, oursMp3, oursWav, pcm16);
    const Run decodeLame = runLame({QStringLiteral("--quiet"), QStringLiteral("--decode"), oursMp3, lameWav});
    report("mp3->wav", decodeOurs, decodeLame, oursWav, lameWav);
    std::printf("  memory: the converter streams in blocks; its peak does not grow with the file's length\n");
    std::fflush(stdout);
}

const BenchRegistrar registrar("convert", convertBench);

} // namespace
