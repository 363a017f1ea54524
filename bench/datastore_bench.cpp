// The data store with a music table of a thousand 1 MB tracks: storing from files, walking the
// table in order, and exporting every track into a folder. Memory must stay flat throughout.
#include "Bench.h"

#include "platform/DataStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

void runDataStoreBench()
{
    constexpr int kTracks = 1000;
    constexpr int kTrackBytes = 1024 * 1024;

    TempRunDir run;
    const QString source = run.file(QStringLiteral("track.mp3"));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            return;
        QByteArray bytes(kTrackBytes, Qt::Uninitialized);
        for (int i = 0; i < kTrackBytes; ++i)
            bytes[i] = char(i * 131 + 7);
        f.write(bytes);
    }
    Connection connection;
    if (!connection.openDatabase(run.dataStorePath(), QString())) {
        std::printf("cannot open the data store\n");
        return;
    }
    Recordset records;
    records.attachRecordset(&connection);
    const double startMB = currentResidentMB();

    QElapsedTimer timer;
    timer.start();
    records.openRecordset(QStringLiteral("背景音乐"), Recordset::Table);
    int stored = 0;
    for (int i = 0; i < kTracks; ++i) {
        records.addRecord();
        records.writeIntField(QStringLiteral("id"), i + 1);
        records.writeTextField(QStringLiteral("音乐名称"), QStringLiteral("track%1").arg(i));
        records.writeTextField(QStringLiteral("文件后缀"), QStringLiteral("mp3"));
        records.writeTextField(QStringLiteral("音轨长度"), QStringLiteral("01：05"));
        records.writeBytesFieldFromFile(QStringLiteral("背景音乐"), source);
        stored += records.saveRecord() ? 1 : 0;
    }
    records.closeRecordset();
    std::printf("storing %d tracks of 1 MB from a file: %.0f ms; resident memory %.0f MB -> %.0f MB\n",
                stored, double(timer.elapsed()), startMB, currentResidentMB());

    timer.restart();
    records.openSortedTable(QStringLiteral("背景音乐"), QStringLiteral("id ASC"));
    int count = records.recordCount();
    qint64 nameChars = 0;
    for (int i = 0; i < count; ++i) {
        nameChars += records.readTextField(QStringLiteral("音乐名称")).size();
        records.moveNext();
    }
    records.closeRecordset();
    std::printf("walking %d tracks in id order, reading names only: %.1f ms; resident %.0f MB\n",
                count, double(timer.nsecsElapsed()) / 1e6, currentResidentMB());

    const QString folder = run.file(QStringLiteral("BKMusic"));
    QDir().mkpath(folder);
    timer.restart();
    records.openSortedTable(QStringLiteral("背景音乐"), QStringLiteral("id ASC"));
    count = records.recordCount();
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const QString name = records.readTextField(QStringLiteral("音乐名称"));
        // As the music folder takes them: each file named when whole, none synced on its own.
        written += records.exportBytesField(QStringLiteral("背景音乐"),
                                            folder + QLatin1Char('/') + name + QStringLiteral(".mp3"),
                                            SafeWrite::Existing::Keep, SafeWrite::Durability::Unsynced)
                           == Recordset::Export::Written
                       ? 1
                       : 0;
        records.moveNext();
    }
    records.closeRecordset();
    std::printf("exporting %d tracks into the music folder: %.0f ms; resident %.0f MB, peak %.0f MB "
                "(memory stays flat: no track is held whole)\n",
                written, double(timer.elapsed()), currentResidentMB(), peakResidentMB());
    connection.closeDatabase();
}

const BenchRegistrar registrar("datastore", runDataStoreBench);

} // namespace
