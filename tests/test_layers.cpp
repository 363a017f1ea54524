// The source folders build on each other in one direction: platform <- ui <- core <- the parts of
// the program (speech, music, scripts, shutdown, audio) <- app. A file includes from its own
// folder or from a folder below it, never from a folder beside or above it, and no set of files
// (a header and its source counted as one) reaches itself through its includes.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The layer of each folder of src/; folders on one layer do not include each other.
const QHash<QString, int>& layers()
{
    static const QHash<QString, int> byFolder = {
        {QStringLiteral("platform"), 0},
        {QStringLiteral("ui"), 1},
        {QStringLiteral("core"), 2},
        {QStringLiteral("speech"), 3},
        {QStringLiteral("music"), 3},
        {QStringLiteral("scripts"), 3},
        {QStringLiteral("shutdown"), 3},
        {QStringLiteral("audio"), 3},
        {QStringLiteral("app"), 4},
    };
    return byFolder;
}

// One include of one file: "speech/SpeechBroadcast.cpp" includes "core/AppState.h".
struct Include {
    QString from;
    QString to;
};

// Every quoted include of every header and source below the root, with paths relative to it. An
// include without a folder names a file beside the including one.
QList<Include> includesBelow(const QString& root)
{
    static const QRegularExpression quoted(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"),
                                           QRegularExpression::MultilineOption);
    QList<Include> includes;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString from = QDir(root).relativeFilePath(path);
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = quoted.globalMatch(text); match.hasNext();) {
            QString to = match.next().captured(1);
            if (!to.contains(QLatin1Char('/')))
                to = QFileInfo(from).path() + QLatin1Char('/') + to;
            includes.append({from, to});
        }
    }
    return includes;
}

QString folderOf(const QString& path)
{
    return path.section(QLatin1Char('/'), 0, 0);
}

// A header and its source as one: "speech/SpeechBroadcast".
QString unitOf(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('.')));
}

// The includes that run against the layers, as "from -> to" lines: into a folder above or beside
// the file's own, or from or into a folder that has no layer.
QStringList includesAgainstTheLayers(const QList<Include>& includes)
{
    QStringList wrong;
    for (const Include& include : includes) {
        const QString from = folderOf(include.from);
        const QString to = folderOf(include.to);
        if (from == to)
            continue;
        const bool placed = layers().contains(from) && layers().contains(to);
        if (!placed || layers().value(to) >= layers().value(from))
            wrong << include.from + QStringLiteral(" -> ") + include.to;
    }
    wrong.sort();
    return wrong;
}

// A circle of units, each including the next and the last the first ("a -> b -> a"); empty when
// there is none.
QString firstCircle(const QList<Include>& includes)
{
    QMap<QString, QSet<QString>> edges;
    for (const Include& include : includes) {
        const QString from = unitOf(include.from);
        const QString to = unitOf(include.to);
        if (from != to)
            edges[from].insert(to);
    }
    QHash<QString, int> mark;  // 1 on the path being walked, 2 done
    QStringList path;
    QString circle;
    std::function<bool(const QString&)> walk = [&](const QString& unit) {
        mark[unit] = 1;
        path << unit;
        QStringList next = edges.value(unit).values();
        next.sort();
        for (const QString& to : next) {
            if (mark.value(to) == 1) {
                circle = (path.mid(path.indexOf(to)) << to).join(QStringLiteral(" -> "));
                return true;
            }
            if (mark.value(to) == 0 && walk(to))
                return true;
        }
        path.removeLast();
        mark[unit] = 2;
        return false;
    };
    for (auto it = edges.cbegin(); it != edges.cend(); ++it) {
        if (mark.value(it.key()) == 0 && walk(it.key()))
            break;
    }
    return circle;
}

// Writes a small source tree: each entry is a file and the files it includes.
void writeTree(const QString& root, const QMap<QString, QStringList>& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const QString& include : it.value())
            file.write(QStringLiteral("#include \"%1\"\n").arg(include).toUtf8());
        file.write("#include <QString>\n");
    }
}

} // namespace

// The check itself, on small trees: what it must find and what it must let pass.
TEST(SourceLayers, TheCheckFindsIncludesAgainstTheLayersAndCircles)
{
    const QMap<QString, QStringList> sound = {
        {QStringLiteral("platform/Engine.h"), {}},
        {QStringLiteral("platform/Engine.cpp"), {QStringLiteral("platform/Engine.h"), QStringLiteral("Helper.h")}},
        {QStringLiteral("platform/Helper.h"), {}},
        {QStringLiteral("ui/Bar.h"), {QStringLiteral("platform/Engine.h")}},
        {QStringLiteral("core/State.h"), {QStringLiteral("ui/Bar.h")}},
        {QStringLiteral("speech/Speak.cpp"), {QStringLiteral("core/State.h"), QStringLiteral("platform/Engine.h")}},
        {QStringLiteral("app/Window.cpp"), {QStringLiteral("speech/Speak.h"), QStringLiteral("music/Play.h")}},
    };
    const struct {
        const char* what;
        QMap<QString, QStringList> added;  // files added to the sound tree
        QStringList against;                // the includes found against the layers
        bool circle;
    } cases[] = {
        {"a sound tree", {}, {}, false},
        {"a platform file that includes the ui",
         {{QStringLiteral("platform/Other.cpp"), {QStringLiteral("ui/Bar.h")}}},
         {QStringLiteral("platform/Other.cpp -> ui/Bar.h")}, false},
        {"a part of the program that includes the window that includes it",
         {{QStringLiteral("music/Play.cpp"), {QStringLiteral("app/Window.h")}}},
         {QStringLiteral("music/Play.cpp -> app/Window.h")}, true},
        {"two parts of the program that include each other",
         {{QStringLiteral("music/Play.cpp"), {QStringLiteral("speech/Speak.h")}}},
         {QStringLiteral("music/Play.cpp -> speech/Speak.h")}, false},
        {"a folder without a layer",
         {{QStringLiteral("extra/Thing.cpp"), {QStringLiteral("platform/Engine.h")}}},
         {QStringLiteral("extra/Thing.cpp -> platform/Engine.h")}, false},
        {"two files of one folder that include each other",
         {{QStringLiteral("speech/Voice.cpp"), {QStringLiteral("speech/Speak.h")}},
          {QStringLiteral("speech/Speak.h"), {QStringLiteral("Voice.h")}}},
         {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        QMap<QString, QStringList> tree = sound;
        tree.insert(c.added);
        writeTree(root.path(), tree);
        const QList<Include> includes = includesBelow(root.path());
        EXPECT_EQ(includesAgainstTheLayers(includes), c.against);
        EXPECT_EQ(!firstCircle(includes).isEmpty(), c.circle) << firstCircle(includes).toStdString();
    }
}

TEST(SourceLayers, TheProgramsIncludesRunDownTheLayersWithoutACircle)
{
    const QList<Include> includes = includesBelow(QStringLiteral(CORVALA_SOURCE_DIR));
    // The tree was read: the window includes the parts of the program it hands their controls.
    ASSERT_GT(includes.size(), 100);
    const QStringList against = includesAgainstTheLayers(includes);
    EXPECT_TRUE(against.isEmpty()) << against.join(QLatin1Char('\n')).toStdString();
    const QString circle = firstCircle(includes);
    EXPECT_TRUE(circle.isEmpty()) << circle.toStdString();
}
