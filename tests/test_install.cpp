// The install: `cmake --install` lays the console into its run folder with a fresh data store that
// a later install never replaces, a desktop entry that starts the installed program, and the icon
// in the icon theme; the installed program runs from there.
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// Installs the build into stage (DESTDIR) under prefix; gives cmake's output when it fails.
std::string installInto(const QString& stage, const QString& prefix)
{
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), stage);
    install.setProcessEnvironment(env);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CORVALA_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(CORVALA_BINARY_DIR), QStringLiteral("--prefix"), prefix});
    if (!install.waitForFinished(120000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
        return "install failed: " + install.readAll().toStdString();
    return {};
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

// The program that an Exec value starts, read as the desktop reads it: its first argument, which
// ends at a blank unless it is quoted, with the entry's escapes undone.
QString execProgram(const QString& exec)
{
    QString value = exec;
    value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));  // the file's own escaping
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
    // A prefix with a blank and a percent sign, as a home folder may have.
    const QString prefix = QStringLiteral("/home/Shop Front 1%/.local");
    const QString runDir = stage.path() + prefix + QStringLiteral("/share/corvala");
    const QString store = runDir + QStringLiteral("/Data.db");

    ASSERT_EQ(installInto(stage.path(), prefix), "");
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
    ASSERT_EQ(installInto(stage.path(), prefix), "");
    QFile after(store);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(queryColumn(store, QStringLiteral("SELECT 正文 FROM 文稿数据 WHERE 标题 = '开门'")),
              QStringList{QStringLiteral("欢迎光临")});

    // A link in the store's place (the store on a medium not mounted now) is kept too.
    ASSERT_TRUE(QFile::remove(store));
    ASSERT_TRUE(QFile::link(QStringLiteral("/media/usb/Data.db"), store));
    ASSERT_EQ(installInto(stage.path(), prefix), "");
    EXPECT_EQ(QFileInfo(store).symLinkTarget(), QStringLiteral("/media/usb/Data.db"));

    // The desktop entry starts the installed program from its run folder, with the icon that the
    // icon theme holds.
    const QString entry = stage.path() + prefix + QStringLiteral("/share/applications/corvala.desktop");
    ASSERT_TRUE(QFileInfo(entry).isFile());
    EXPECT_EQ(desktopValue(entry, QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(desktopValue(entry, QStringLiteral("Name")), QStringLiteral("Corvala"));
    EXPECT_EQ(execProgram(desktopValue(entry, QStringLiteral("Exec"))), prefix + QStringLiteral("/share/corvala/corvala"));
    EXPECT_EQ(desktopValue(entry, QStringLiteral("Path")), prefix + QStringLiteral("/share/corvala"));
    EXPECT_EQ(desktopValue(entry, QStringLiteral("Icon")), QStringLiteral("corvala"));
    for (const int side : {256, 64}) {
        SCOPED_TRACE(side);
        const QImage icon(stage.path() + prefix
                          + QStringLiteral("/share/icons/hicolor/%1x%1/apps/corvala.png").arg(side));
        EXPECT_EQ(icon.size(), QSize(side, side));
        EXPECT_TRUE(icon.hasAlphaChannel());
    }
}

TEST(Install, TheInstalledProgramRunsFromItsRunFolder)
{
    QTemporaryDir stage;
    const QString prefix = QStringLiteral("/opt/corvala-test");
    ASSERT_EQ(installInto(stage.path(), prefix), "");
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
