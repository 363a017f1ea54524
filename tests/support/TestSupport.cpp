/*
 * Test helpers: a presenter that records each dialog and answers from queues, helpers that start
 * and end server processes, SQLite fixtures run straight on the store file, GStreamer element
 * factories, event-loop waits, and audio files written and measured with libsndfile. Services from
 * testServices keep the given presenter, shutdown and clock pointers, so those objects must
 * outlive them.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gst/gst.h>
#include <sndfile.h>
#include <sqlite3.h>

#include <cmath>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

// The message is recorded before whileOpen runs, so a check made while the box is open already
// sees it in messages; queued answers are used in order, one per box.
int ScriptedPresenter::messageBox(QWidget*, const QString& text, int flags)
{
    messages.append({text, flags});
    if (whileOpen)
        whileOpen();
    return messageAnswers.isEmpty() ? MessageOk : messageAnswers.takeFirst();
}

QString ScriptedPresenter::askFileName(QWidget*, int kind, const QString& filter,
                                       const QString& defaultExt, const QString& currentName,
                                       const QString& folder)
{
    dialogs.append({kind, filter, defaultExt, currentName, folder});
    if (whileOpen)
        whileOpen();
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

TempRunDir::TempRunDir(bool withDataStore)
{
    if (withDataStore)
        createDataStore(dataStorePath());
}

// The modifier runs in the child after the fork, but owner is read in the parent before it. If the
// parent died before prctl took hold, the child has already been given to another parent, so
// getppid no longer matches and it exits rather than start a server no one will end.
void endWithThisProgram(QProcess& server)
{
    const pid_t owner = getpid();
    server.setChildProcessModifier([owner] {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != owner)
            _exit(1);
    });
}

// The server gets 5 s to end on SIGTERM; after that it is killed and given 2 s more.
void endServer(QProcess& server)
{
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(2000);
    }
}

bool createDataStore(const QString& path)
{
    QFile schema(QStringLiteral(CORVALA_SCHEMA_FILE));
    if (!schema.open(QIODevice::ReadOnly))
        return false;
    return execSql(path, QString::fromUtf8(schema.readAll()));
}

// sqlite3_open creates the file when it is missing, and sqlite3_exec runs every statement in the
// text, so a whole schema file can be applied at once. The handle is closed even when opening
// fails, since SQLite can give one back then too.
bool execSql(const QString& dbPath, const QString& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

// Opened read-only, so a missing file gives an empty list rather than a new store; a NULL in the
// column becomes a null QString, and a query that does not prepare also gives an empty list.
QStringList queryColumn(const QString& dbPath, const QString& sql)
{
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            out << (text ? QString::fromUtf8(text) : QString());
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

ElementFactory fakeSink()
{
    return [] {
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", TRUE, nullptr);
        return sink;
    };
}

Services testServices(ScriptedPresenter* presenter, RecordingShutdown* shutdown, ManualClock* clock)
{
    Services s;
    s.speechSink = fakeSink();
    s.playerSink = fakeSink();
    // is-live makes the test source produce buffers in real time, as a microphone would.
    s.micSource = [] {
        GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
        g_object_set(src, "is-live", TRUE, nullptr);
        return src;
    };
    s.presenter = presenter;
    s.shutdown = shutdown;
    s.clock = clock;
    return s;
}

// The predicate is checked once more after the deadline, so a condition met during the last round
// of events still counts.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void processEventsFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

// The amplitude is 0.5 of full scale. The phase comes from the absolute frame index, so blocks
// join without a break: 1.5 s at 44100 Hz is 66150 frames, written as 16 blocks of 4096 and one of
// 614, each frame holding the same value in every channel.
bool writeTone(const QString& path, double seconds, int sampleRate, int channels, double frequency)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    if (path.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive))
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    else
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toUtf8().constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = sf_count_t(std::llround(seconds * sampleRate));
    std::vector<float> block(4096 * channels);
    sf_count_t written = 0;
    while (written < frames) {
        const sf_count_t n = std::min<sf_count_t>(4096, frames - written);
        for (sf_count_t i = 0; i < n; ++i) {
            const float v = 0.5f * float(std::sin(2.0 * M_PI * frequency * double(written + i) / sampleRate));
            for (int c = 0; c < channels; ++c)
                block[size_t(i * channels + c)] = v;
        }
        sf_writef_float(file, block.data(), n);
        written += n;
    }
    sf_close(file);
    return true;
}

// Only the header is read: frames is what the header reports, which can be 0 or SF_COUNT_MAX when
// it does not know.
AudioFacts audioFacts(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    sf_close(file);
    return {true, info.format, info.channels, info.samplerate, info.frames};
}

double audioLength(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.toUtf8().constData(), SFM_READ, &info);
    if (!file)
        return -1;
    sf_count_t frames = info.frames;
    // 88200 frames at 44100 Hz give 2.0 s; with no known rate the result is -1.
    if (frames <= 0 || frames == SF_COUNT_MAX) {
        // Count by reading when the header does not say.
        std::vector<float> buf(4096 * std::max(1, info.channels));
        frames = 0;
        sf_count_t n;
        while ((n = sf_readf_float(file, buf.data(), 4096)) > 0)
            frames += n;
    }
    sf_close(file);
    return info.samplerate > 0 ? double(frames) / info.samplerate : -1;
}
