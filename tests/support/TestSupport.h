#pragma once
// Shared pieces of the tests: a presenter that answers dialogs from a script, a shutdown service
// that only records, a clock the test sets, a temporary run directory with a fresh data store,
// sinks the tests choose, and small audio fixtures written on the spot.
#include "platform/Presenter.h"
#include "platform/Services.h"
#include "platform/SystemShutdown.h"

#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

struct ShownMessage {
    QString text;
    int flags = 0;
};

struct ShownDialog {
    int kind = 0;
    QString filter;
    QString defaultExt;
    QString currentName;
    QString folder;
};

class ScriptedPresenter : public Presenter {
public:
    // Answers for the next message boxes (MessageOk or MessageCancel); OK when none is queued.
    QList<int> messageAnswers;
    // Answers for the next file dialogs (a path, or "" for a cancel); a cancel when none is queued.
    QStringList fileAnswers;
    // Runs while a message box or dialog is "open", before it answers (for checks at that moment).
    std::function<void()> whileOpen;

    QList<ShownMessage> messages;
    QList<ShownDialog> dialogs;

    int messageBox(QWidget* parent, const QString& text, int flags) override;
    QString askFileName(QWidget* parent, int kind, const QString& filter, const QString& defaultExt,
                        const QString& currentName, const QString& folder) override;
};

class RecordingShutdown : public ShutdownService {
public:
    QList<int> requests;
    void shutdownSystem(int mode) override { requests.append(mode); }
};

class ManualClock : public Clock {
public:
    QDateTime current = QDateTime::currentDateTime();
    QDateTime now() const override { return current; }
};

// A temporary run directory. With a data store, it holds a fresh Data.db made from the schema.
class TempRunDir {
public:
    explicit TempRunDir(bool withDataStore = true);
    QString path() const { return dir_.path(); }
    QString dataStorePath() const { return dir_.path() + QStringLiteral("/Data.db"); }
    QString musicFolder() const { return dir_.path() + QStringLiteral("/BKMusic/"); }
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

private:
    QTemporaryDir dir_;
};

// For a server a test starts (a sound server, an X server): it is ended when the program that
// started it ends, also when that is killed or crashes before it could end the server, since a
// server left over would run on for good. Called before the server is started.
void endWithThisProgram(QProcess& server);
// Ends such a server and waits for it: asked first, then killed.
void endServer(QProcess& server);

// Creates a data store from the schema at that path; false on failure.
bool createDataStore(const QString& path);
// Runs SQL on a data store file outside the program (fixtures and checks).
bool execSql(const QString& dbPath, const QString& sql);
// The first column of every row of a query on a data store file, as texts.
QStringList queryColumn(const QString& dbPath, const QString& sql);

// A fakesink that keeps time like a sound card would.
ElementFactory fakeSink();

// Services for tests: fakesink everywhere, audiotestsrc as the microphone, the given presenter,
// shutdown and clock.
Services testServices(ScriptedPresenter* presenter, RecordingShutdown* shutdown, ManualClock* clock);

// Processes events until the predicate holds or the time runs out; gives the predicate's value.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 10000);
// Processes events for that long.
void processEventsFor(int ms);

// Writes a sine tone: a WAV (16-bit PCM) or an MP3, by the path's extension.
bool writeTone(const QString& path, double seconds, int sampleRate = 44100, int channels = 1,
               double frequency = 440.0);
// What libsndfile reads from an audio file's header.
struct AudioFacts {
    bool readable = false;
    int format = 0;
    int channels = 0;
    int rate = 0;
    long long frames = 0;
};
AudioFacts audioFacts(const QString& path);

// The length in seconds of an audio file, read with libsndfile; -1 when it cannot be read.
double audioLength(const QString& path);
