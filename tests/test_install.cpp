// The install: `cmake --install` lays the console into its run folder with a fresh data store that
// a later install never replaces, a desktop entry that starts the installed program, and the icon
// in the icon theme, each file but the store listed in the install record; the installed program
// runs from there.
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// What one install did: cmake's output when it failed, else nothing; and the files that the
// install record, build/install_manifest.txt, lists.
struct Installed {
    std::string failure;
    QStringList recorded;
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Installs the build into stage (DESTDIR) under prefix. Installs from this build folder take
// turns, since each writes the folder's install record and the desktop entry that it lays down;
// the record that was there before (the operator's own install) is put back after, so that it
// still removes the console.
Installed installInto(const QString& stage, const QString& prefix)
{
    const QString binaryDir = QStringLiteral(CORVALA_BINARY_DIR);
    QLockFile turn(binaryDir + QStringLiteral("/install-tests.lock"));
    turn.setStaleLockTime(0);
    if (!turn.lock())
        return {"the install lock in the build folder cannot be taken", {}};
    const QString record = binaryDir + QStringLiteral("/install_manifest.txt");
    const bool hadRecord = QFileInfo::exists(record);
    const QByteArray operatorsRecord = fileBytes(record);

    Installed out;
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), stage);
    install.setProcessEnvironment(env);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CORVALA_CMAKE_COMMAND),
                  {QStringLiteral("--install"), binaryDir, QStringLiteral("--prefix"), prefix});
    if (!install.waitForFinished(120000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
        out.failure = "install failed: " + install.readAll().toStdString();
    else
        out.recorded = QString::fromUtf8(fileBytes(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    QFile::remove(record);
    if (hadRecord) {
        QFile back(record);
        if (!back.open(QIODevice::WriteOnly) || back.write(operatorsRecord) != operatorsRecord.size())
            ADD_FAILURE() << "the build folder's install record could not be put back";
    }
    return out;
}

// The value of a key of the desktop entry's main group, as written.
QString desktopValue(const QString& entry, const QString& key)
{
    QFile file(entry);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inMain = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inMain = line == QStringLiteral("[Desktop Entry]");
        else if (inMain && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

// A string value of the entry as the desktop reads it, with the file's escapes undone; one that
// the file's format does not know makes the value unreadable, as it does for GLib's key files.
QString unescaped(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) != QLatin1Char('\\')) {
            out += value.at(i);
            continue;
        }
        if (++i == value.size())
            return QStringLiteral("<the value ends in a lone backslash>");
        switch (value.at(i).unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case 's': out += QLatin1Char(' '); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: return QStringLiteral("<unknown escape \\%1 in %2>").arg(value.at(i)).arg(value);
        }
    }
    return out;
}

// The program that an Exec value starts, read as the desktop reads it: its first argument, which
// ends at a blank unless it is quoted, with the file's escapes and then the quoting's undone.
QString execProgram(const QString& exec)
{
    const QString value = unescaped(exec);
    if (value.startsWith(QLatin1Char('<')))
        return value;
    if (!value.startsWith(QLatin1Char('"')))
        return value.section(QLatin1Char(' '), 0, 0).replace(QStringLiteral("%%"), QStringLiteral("%"));
    QString program;
    for (qsizetype i = 1; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size())
            program += value.at(++i);
        else if (c == QLatin1Char('"'))
            break;
        else
            program += c;
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

} // namespace

TEST(Install, LaysOutTheRunFolderAndKeepsTheOperatorsDataStore)
{
    QTemporaryDir stage;
    ASSERT_TRUE(stage.isValid());
    // A prefix with blanks, quotes, a dollar, a backquote and a percent sign, as a home folder may
    // have: each must reach the desktop entry's Exec and Path as it is.
    const QString prefix = QStringLiteral("/home/Shop \"Front\" $1 `A` 1%/.local");
    const QString runDir = stage.path() + prefix + QStringLiteral("/share/corvala");
    const QString store = runDir + QStringLiteral("/Data.db");

    ASSERT_EQ(installInto(stage.path(), prefix).failure, "");
    const QFileInfo program(runDir + QStringLiteral("/corvala"));
    EXPECT_TRUE(program.isFile() && program.isExecutable());
    // A fresh store from the schema, with the two tables and nothing in them.
    ASSERT_TRUE(QFileInfo(store).isFile());
    EXPECT_EQ(queryColumn(store, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")),
              (QStringList{QStringLiteral("文稿数据"), QStringLiteral("背景音乐")}));
    EXPECT_EQ(queryColumn(store, QStringLiteral("SELECT COUNT(*) FROM 文稿数据")), QStringList{QStringLiteral("0")});

    // The operator's scripts in the store, and a second install.
    ASSERT_TRUE(execSql(store, QStringLiteral("INSERT INTO 文稿数据 VALUES ('开门', '欢迎光临');")));
    const QByteArray before = [&] {
        QFile file(store);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_EQ(installInto(stage.path(), prefix).failure, "");
    QFile after(store);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(queryColumn(store, QStringLiteral("SELECT 正文 FROM 文稿数据 WHERE 标题 = '开门'")),
              QStringList{QStringLiteral("欢迎光临")});

    // A link in the store's place (the store on a medium not mounted now) is kept too.
    ASSERT_TRUE(QFile::remove(store));
    ASSERT_TRUE(QFile::link(QStringLiteral("/media/usb/Data.db"), store));
    ASSERT_EQ(installInto(stage.path(), prefix).failure, "");
    EXPECT_EQ(QFileInfo(store).symLinkTarget(), QStringLiteral("/media/usb/Data.db"));

    // The desktop entry starts the installed program from its run folder, with the icon that the
    // icon theme holds.
    const QString entry = stage.path() + prefix + QStringLiteral("/share/applications/corvala.desktop");
    ASSERT_TRUE(QFileInfo(entry).isFile());
    EXPECT_EQ(desktopValue(entry, QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(desktopValue(entry, QStringLiteral("Name")), QStringLiteral("Corvala"));
    EXPECT_EQ(execProgram(desktopValue(entry, QStringLiteral("Exec"))).toStdString(),
              (prefix + QStringLiteral("/share/corvala/corvala")).toStdString());
    EXPECT_EQ(unescaped(desktopValue(entry, QStringLiteral("Path"))).toStdString(),
              (prefix + QStringLiteral("/share/corvala")).toStdString());
    EXPECT_EQ(desktopValue(entry, QStringLiteral("Icon")), QStringLiteral("corvala"));
    for (const int side : {256, 64}) {
        SCOPED_TRACE(side);
        const QImage icon(stage.path() + prefix
                          + QStringLiteral("/share/icons/hicolor/%1x%1/apps/corvala.png").arg(side));
        EXPECT_EQ(icon.size(), QSize(side, side));
        EXPECT_TRUE(icon.hasAlphaChannel());
    }
    // The desktop's own check of entries (desktop-file-utils) accepts it, the quoted Exec too.
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    ASSERT_TRUE(validate.waitForFinished(30000)) << "desktop-file-validate did not run: "
                                                 << validate.errorString().toStdString();
    const QString verdict = QString::fromUtf8(validate.readAll());
    EXPECT_EQ(validate.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(validate.exitCode(), 0) << verdict.toStdString();
    EXPECT_EQ(verdict.toStdString(), "");
}

// The install record lists every file that the install lays down but the operator's data: after
// a second install (the run command run again), removing the files it lists removes the console
// and leaves the data store and the music.
TEST(Install, RemovingTheFilesOfTheInstallRecordLeavesOnlyTheOperatorsData)
{
    QTemporaryDir stage;
    ASSERT_TRUE(stage.isValid());
    const QString prefix = QStringLiteral("/home/Shop Front 1%/.local");
    const QString runDir = stage.path() + prefix + QStringLiteral("/share/corvala");
    ASSERT_EQ(installInto(stage.path(), prefix).failure, "");
    ASSERT_TRUE(QDir().mkpath(runDir + QStringLiteral("/BKMusic")));
    QFile song(runDir + QStringLiteral("/BKMusic/开门.mp3"));
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();
    const Installed again = installInto(stage.path(), prefix);
    ASSERT_EQ(again.failure, "");

    // The record names where each file lands under the prefix (without the stage's DESTDIR).
    for (const QString& file : again.recorded) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(file.startsWith(prefix + QLatin1Char('/')));
        EXPECT_TRUE(QFile::remove(stage.path() + file));
    }
    QStringList left;
    QDirIterator files(stage.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext())
        left << files.next().mid(stage.path().size());
    left.sort();
    const QStringList operatorsData{prefix + QStringLiteral("/share/corvala/BKMusic/开门.mp3"),
                                    prefix + QStringLiteral("/share/corvala/Data.db")};
    EXPECT_EQ(left.join(QLatin1Char('\n')).toStdString(), operatorsData.join(QLatin1Char('\n')).toStdString());
}

TEST(Install, TheInstalledProgramRunsFromItsRunFolder)
{
    QTemporaryDir stage;
    const QString prefix = QStringLiteral("/opt/corvala-test");
    ASSERT_EQ(installInto(stage.path(), prefix).failure, "");
    const QString runDir = stage.path() + prefix + QStringLiteral("/share/corvala");

    // Started from another folder, the program opens the data store beside it and makes its music
    // folder there; the window then waits for the operator.
    QTemporaryDir elsewhere;
    QProcess console;
    console.setWorkingDirectory(elsewhere.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::MergedChannels);
    console.start(runDir + QStringLiteral("/corvala"), {});
    ASSERT_TRUE(console.waitForStarted(10000));
    const bool madeMusicFolder = waitUntil([&] { return QFileInfo(runDir + QStringLiteral("/BKMusic")).isDir(); }, 30000);
    const bool stillRunning = console.state() == QProcess::Running;
    console.terminate();
    if (!console.waitForFinished(10000)) {
        console.kill();
        console.waitForFinished(10000);
    }
    EXPECT_TRUE(madeMusicFolder) << console.readAll().toStdString();
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}
