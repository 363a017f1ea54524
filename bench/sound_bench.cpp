// All day on the console's sound: thousands of utterances and a thousand restarts of a looping
// accompaniment in one process, with the descriptors, threads and memory they leave behind, into a
// sink that takes the sound as fast as it comes and then, in real time, on a private sound server;
// and how long the GUI thread stalls while a track is added or a broadcast starts.
#include "Bench.h"
#include "StallProbe.h"

#include "app/MainWindow.h"
#include "platform/MediaPlayer.h"
#include "platform/SpeechEngine.h"
#include "support/Console.h"
#include "support/PulseServer.h"
#include "ui/Controls.h"
#include "ui/PlayerBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

int threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    }
    return -1;
}

const char* verdict(bool met) { return met ? "meets" : "misses"; }

// A sink that takes the sound as fast as it comes.
ElementFactory fastSink()
{
    return [] {
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", FALSE, nullptr);
        return sink;
    };
}

// Speaks a short text rounds times into sink, one after the other, and prints what is left behind.
void utterances(const ElementFactory& sink, const QString& text, int rounds, const char* where)
{
    SpeechEngine engine(sink);
    if (!engine.createEngine()) {
        std::printf("  no speech engine\n");
        return;
    }
    int ends = 0;
    QObject::connect(&engine, &SpeechEngine::finished, [&] { ++ends; });
    auto speakAll = [&](int n) {
        int spoken = 0;
        for (int i = 0; i < n; ++i) {
            const int before = ends;
            engine.speak(0, text);
            if (!waitUntil([&] { return ends > before; }, 10000))
                break;
            ++spoken;
        }
        processEventsFor(300);
        return spoken;
    };
    speakAll(20);  // the voice, the pipeline's libraries and the allocator's pools are in place
    const int fdsBefore = openDescriptors();
    const int threadsBefore = threadCount();
    const double rssBefore = currentResidentMB();
    QElapsedTimer t;
    t.start();
    const int spoken = speakAll(rounds);
    const double seconds = t.elapsed() / 1000.0;
    const int fdsAfter = openDescriptors();
    const int threadsAfter = threadCount();
    const double rssAfter = currentResidentMB();
    std::printf("  %d short utterances %s: %d spoken to their end in %.1f s\n", rounds, where, spoken, seconds);
    std::printf("  open descriptors %d -> %d: %+d (target +0: %s)\n", fdsBefore, fdsAfter, fdsAfter - fdsBefore,
                verdict(spoken == rounds && fdsAfter - fdsBefore <= 0));
    std::printf("  threads %d -> %d: %+d (target +0: %s)\n", threadsBefore, threadsAfter,
                threadsAfter - threadsBefore, verdict(threadsAfter - threadsBefore <= 0));
    std::printf("  resident memory %.1f -> %.1f MB: %+.1f MB (target < 5 MB: %s)\n", rssBefore, rssAfter,
                rssAfter - rssBefore, verdict(rssAfter - rssBefore < 5.0));
    std::fflush(stdout);
}

// Loops a 50 ms accompaniment under a blank broadcast until rounds ends are heard, its player
// sounding into sink (the console's usual stand-in when none is given).
void accompanimentLoops(const ElementFactory& sink, int rounds, const char* where)
{
    Console console([](TempRunDir& run) {
        QDir().mkpath(run.musicFolder());
        writeTone(run.musicFolder() + QStringLiteral("blip.wav"), 0.05);
        QFile tone(run.musicFolder() + QStringLiteral("blip.wav"));
        tone.open(QIODevice::ReadOnly);
        execSql(run.dataStorePath(), QStringLiteral("INSERT INTO 背景音乐 (id, 音乐名称, 文件后缀, 音轨长度, 背景音乐) "
                                                    "VALUES (1, 'blip', 'wav', '00：0', X'%1');")
                                         .arg(QString::fromLatin1(tone.readAll().toHex())));
    });
    if (sink)
        console.services.playerSink = sink;
    if (!console.start()) {
        std::printf("  the console did not start\n");
        return;
    }
    MainWindow& w = console.w();
    int ends = 0;
    QElapsedTimer sinceEnd;
    qint64 longestGap = 0;
    QObject::connect(w.播放器2->player(), &MediaPlayer::stateChanged, [&](PlayState s) {
        if (s != PlayStateMediaEnded)
            return;
        if (ends > 0)
            longestGap = std::max(longestGap, sinceEnd.elapsed());
        sinceEnd.start();
        ++ends;
    });
    w.组合框1->setCurrentIndex(0);
    w.组合框2->setCurrentIndex(0);
    w.选择框1->setChecked(true);
    w.编辑框1->setPlainText(QString());
    QElapsedTimer t;
    t.start();
    w.按钮_播放->click();
    // The sound server's client, its threads and the first pipeline's libraries are in place.
    waitUntil([&] { return ends >= 5; }, 30000);
    const int fdsBefore = openDescriptors();
    const int threadsBefore = threadCount();
    const double rssBefore = currentResidentMB();
    // A lost end stops the loop for good: the deadline is far beyond what the restarts take.
    waitUntil([&] { return ends >= rounds; }, 300000 + 1000 * rounds);
    const double seconds = t.elapsed() / 1000.0;
    const int fdsAfter = openDescriptors();
    const int threadsAfter = threadCount();
    const double rssAfter = currentResidentMB();
    w.按钮_停止->click();
    processEventsFor(200);
    std::printf("  a 50 ms accompaniment looped %s: %d of %d ends heard in %.1f s, longest time between two "
                "ends %lld ms (target: no lost end: %s)\n",
                where, ends, rounds, seconds, (long long)longestGap, verdict(ends >= rounds && longestGap < 1000));
    std::printf("  while it looped: descriptors %+d, threads %+d, resident memory %+.1f MB (target +0, +0, < 5 MB: %s)\n",
                fdsAfter - fdsBefore, threadsAfter - threadsBefore, rssAfter - rssBefore,
                verdict(fdsAfter <= fdsBefore && threadsAfter <= threadsBefore && rssAfter - rssBefore < 5.0));
    std::fflush(stdout);
}

void endurance()
{
    utterances(fastSink(), QStringLiteral("欢迎光临。"), 5000, "in one process, as fast as they come");
    accompanimentLoops({}, 1000, "into the console's stand-in sink");
}

// The same on a sound server, in real time: each utterance and each pass opens a stream of its
// own at the server.
void enduranceOnTheServer()
{
    PulseServer server;
    if (!server.start()) {
        std::printf("  no sound server: %s\n", qPrintable(server.error()));
        return;
    }
    utterances(server.sink(), QStringLiteral("好。"), 500, "on a sound server, in real time");
    accompanimentLoops(server.sink(), 1000, "on a sound server");
}

void guiStalls()
{
    QTemporaryDir files;
    const QString track = files.filePath(QStringLiteral("three minutes.mp3"));
    writeTone(track, 180.0, 44100, 2);
    {
        Console console;
        if (!console.start()) {
            std::printf("  the console did not start\n");
            return;
        }
        console.presenter.fileAnswers = {track};
        const double ms = longestGuiStallMs([&] { console.w().按钮_添加音乐->click(); });
        printGuiStall("adding a track (a 3-minute mp3)", console.w().超级列表框1->rowCount() == 1 ? ms : -1);
    }
    {
        Console console;
        if (!console.start())
            return;
        MainWindow& w = console.w();
        w.组合框1->setCurrentIndex(0);
        w.编辑框1->setPlainText(repeatedTo(QStringLiteral("欢迎光临本店，今天全场商品八折优惠。"), 100000));
        processEventsFor(300);
        const double ms = longestGuiStallMs([&] { w.按钮_播放->click(); });
        printGuiStall("starting a broadcast (100,000 characters)", ms);
        w.按钮_停止->click();
        processEventsFor(200);
    }
}

const BenchRegistrar enduranceSection("endurance", endurance);
const BenchRegistrar serverEnduranceSection("endurance_server", enduranceOnTheServer);
const BenchRegistrar stallSection("gui_stall", guiStalls);

} // namespace
