// The embeddable media player over the real GStreamer: play states in order, lists played once
// through, unplayable media skipped without an end report, lengths read from files, volume, and
// the control bar. Sound goes to a fakesink that keeps time (or an appsink to listen to it); the
// players are never shown unless the test looks at the bar, so playing works while hidden.
#include "platform/MediaPlayer.h"
#include "support/LogLines.h"
#include "support/SoundMeter.h"
#include "support/TestSupport.h"
#include "ui/PlayerBar.h"

#include <QFile>
#include <QImage>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Every state a player reports, with the name of the item it was on when it reported playing.
struct StateLog {
    QList<int> states;
    QStringList playedNames;

    explicit StateLog(MediaPlayer& player)
    {
        QObject::connect(&player, &MediaPlayer::stateChanged, &player, [this, &player](int s) {
            states.append(s);
            if (s == PlayStatePlaying)
                playedNames.append(player.currentMedia().name());
        });
    }
    QList<int> only(std::initializer_list<int> wanted) const
    {
        QList<int> out;
        for (int s : states)
            if (std::find(wanted.begin(), wanted.end(), s) != wanted.end())
                out.append(s);
        return out;
    }
    bool saw(int s) const { return states.contains(s); }
};

class MediaPlayerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString tone(const QString& name, double seconds)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeTone(path, seconds)) << name.toStdString();
        return path;
    }
    QString damaged(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray junk;
        for (int i = 0; i < 20000; ++i)
            junk.append(char((i * 7919) % 251));
        f.write(junk);
        return path;
    }
    QString missing(const QString& name) { return dir.filePath(name); }

    static Playlist listOf(const QStringList& paths)
    {
        Playlist list;
        for (const QString& p : paths)
            list.appendItem(MediaItem(p));
        return list;
    }
};

bool stateIs(MediaPlayer& player, int s)
{
    return waitUntil([&] { return player.playState() == s; });
}

} // namespace

TEST_F(MediaPlayerTest, PlaysAListOnceThroughWithEndAndNextReports)
{
    const QString first = tone(QStringLiteral("晨曲 one.v2.wav"), 0.5);
    const QString second = tone(QStringLiteral("second.mp3"), 0.6);
    MediaPlayer player(fakeSink());
    StateLog log(player);

    player.setCurrentPlaylist(listOf({first, second}));
    EXPECT_EQ(player.currentMedia().path(), first);
    EXPECT_FALSE(log.saw(PlayStatePlaying));
    player.controls().play();
    ASSERT_TRUE(waitUntil([&] { return log.only({PlayStateMediaEnded}).size() == 2
                                       && player.playState() == PlayStateStopped; }));

    EXPECT_EQ(log.only({PlayStatePlaying, PlayStateMediaEnded}),
              (QList<int>{PlayStatePlaying, PlayStateMediaEnded, PlayStatePlaying, PlayStateMediaEnded}));
    // From the first start on: the end of an item, the move to the next one, and the stop after the last.
    const QList<int> fromStart = log.states.mid(log.states.indexOf(PlayStatePlaying));
    EXPECT_EQ(fromStart, (QList<int>{PlayStatePlaying, PlayStateMediaEnded, PlayStateTransitioning,
                                     PlayStatePlaying, PlayStateMediaEnded, PlayStateStopped}));
    // The name is the file name without its extension.
    EXPECT_EQ(log.playedNames, (QStringList{QStringLiteral("晨曲 one.v2"), QStringLiteral("second")}));

    // Nothing more comes after the stop, and a new play starts the list again from its first item.
    processEventsFor(300);
    EXPECT_EQ(log.states.last(), PlayStateStopped);
    player.controls().play();
    ASSERT_TRUE(stateIs(player, PlayStatePlaying));
    EXPECT_EQ(player.currentMedia().path(), first);
}

TEST_F(MediaPlayerTest, DurationIsReadFromTheFileItself)
{
    struct Case {
        QString path;
        double seconds;  // expected length; 0 for an unreadable file
    };
    const Case cases[] = {
        {tone(QStringLiteral("three.wav"), 3.0), 3.0},
        {tone(QStringLiteral("three.mp3"), 3.0), 3.0},
        {tone(QStringLiteral("short.wav"), 0.25), 0.25},
        {missing(QStringLiteral("absent.wav")), 0.0},
        {damaged(QStringLiteral("broken.mp3")), 0.0},
        {QString(), 0.0},
    };
    MediaPlayer player(fakeSink());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // An item made by a player and a bare item: neither has been opened by any player.
        for (const MediaItem& item : {player.newMedia(c.path), MediaItem(c.path)}) {
            const QString text = item.getItemInfo(QStringLiteral("Duration"));
            bool ok = false;
            const double value = text.toDouble(&ok);
            ASSERT_TRUE(ok) << text.toStdString();
            if (c.seconds == 0.0)
                EXPECT_EQ(text, QStringLiteral("0"));
            else
                EXPECT_NEAR(value, c.seconds, 0.1) << text.toStdString();
        }
    }
    EXPECT_EQ(MediaItem(cases[0].path).getItemInfo(QStringLiteral("Title")), QString());
}

// Each of the bar's buttons shows a glyph of its own, found among the console's pictures (a
// picture that is not found leaves a blank button).
TEST_F(MediaPlayerTest, EveryBarButtonShowsAGlyphOfItsOwn)
{
    MediaPlayer player(fakeSink());
    PlayerBar bar(&player);
    std::vector<QImage> glyphs;
    for (const char* name : {"play", "pause", "stop", "previous", "next"}) {
        SCOPED_TRACE(name);
        auto* button = bar.findChild<QToolButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr);
        const QImage glyph = button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(glyph.isNull());
        int opaque = 0;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x)
                opaque += qAlpha(glyph.pixel(x, y)) > 128;
        EXPECT_GT(opaque, 20);
        for (const QImage& other : glyphs)
            EXPECT_NE(glyph, other);
        glyphs.push_back(glyph);
    }
}

TEST_F(MediaPlayerTest, PauseHoldsThePositionAndPlayGoesOnFromThere)
{
    const QString path = tone(QStringLiteral("long.wav"), 2.0);
    MediaPlayer player(fakeSink());
    PlayerBar bar(&player);
    StateLog log(player);
    auto* slider = bar.findChild<QSlider*>(QStringLiteral("position"));
    ASSERT_NE(slider, nullptr);

    player.setURL(path);
    player.controls().play();
    ASSERT_TRUE(stateIs(player, PlayStatePlaying));
    ASSERT_TRUE(waitUntil([&] { return player.controls().currentPosition() > 0.4; }));
    // The position slider follows the playing medium over the medium's whole length.
    ASSERT_TRUE(waitUntil([&] { return slider->value() > 0; }));
    EXPECT_NEAR(slider->maximum(), 2000, 100);

    player.controls().pause();
    EXPECT_EQ(player.playState(), PlayStatePaused);
    const double held = player.controls().currentPosition();
    processEventsFor(400);
    EXPECT_NEAR(player.controls().currentPosition(), held, 0.02);
    EXPECT_EQ(player.playState(), PlayStatePaused);

    player.controls().play();
    ASSERT_TRUE(stateIs(player, PlayStatePlaying));
    EXPECT_GE(player.controls().currentPosition(), held - 0.05);
    ASSERT_TRUE(waitUntil([&] { return player.controls().currentPosition() > held + 0.2; }));

    player.controls().stop();
    EXPECT_EQ(player.playState(), PlayStateStopped);
    EXPECT_EQ(player.controls().currentPosition(), 0.0);
    EXPECT_EQ(log.only({PlayStatePlaying, PlayStatePaused, PlayStateStopped, PlayStateMediaEnded}),
              (QList<int>{PlayStatePlaying, PlayStatePaused, PlayStatePlaying, PlayStateStopped}));
    // A stop is no new medium: it never reports ready.
    processEventsFor(200);
    EXPECT_FALSE(log.saw(PlayStateReady));
}

TEST_F(MediaPlayerTest, DraggingThePositionSliderSeeks)
{
    const QString path = tone(QStringLiteral("seek.wav"), 2.0);
    MediaPlayer player(fakeSink());
    PlayerBar bar(&player);
    auto* slider = bar.findChild<QSlider*>(QStringLiteral("position"));
    ASSERT_NE(slider, nullptr);
    player.setURL(path);
    player.controls().play();
    ASSERT_TRUE(stateIs(player, PlayStatePlaying));
    player.controls().pause();
    ASSERT_TRUE(waitUntil([&] { return slider->maximum() > 1500; }));

    slider->setSliderDown(true);
    slider->setSliderPosition(1500);
    slider->setSliderDown(false);
    ASSERT_TRUE(waitUntil([&] { return std::abs(player.controls().currentPosition() - 1.5) < 0.05; }))
        << player.controls().currentPosition();
}

TEST_F(MediaPlayerTest, OpeningStartsOnlyWithAutoStartOrAPlayRightAfter)
{
    struct Case {
        const char* what;
        bool autoStart;
        bool playRightAfter;
        bool viaPlaylist;
        int settlesAt;
    };
    const Case cases[] = {
        {"URL, autoStart off", false, false, false, PlayStateReady},
        {"playlist, autoStart off", false, false, true, PlayStateReady},
        {"URL, autoStart on", true, false, false, PlayStatePlaying},
        {"playlist, autoStart on", true, false, true, PlayStatePlaying},
        {"URL then play", false, true, false, PlayStatePlaying},
        {"playlist then play", false, true, true, PlayStatePlaying},
    };
    const QString path = tone(QStringLiteral("open.wav"), 1.5);
    const QString other = tone(QStringLiteral("other.wav"), 1.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaPlayer player(fakeSink());
        EXPECT_FALSE(player.settings().autoStart());
        player.settings().setAutoStart(c.autoStart);
        StateLog log(player);
        if (c.viaPlaylist)
            player.setCurrentPlaylist(listOf({path, other}));
        else
            player.setURL(path);
        if (c.playRightAfter)
            player.controls().play();
        ASSERT_TRUE(stateIs(player, c.settlesAt));
        EXPECT_EQ(player.currentMedia().path(), path);
        if (c.settlesAt == PlayStateReady) {
            processEventsFor(300);
            EXPECT_FALSE(log.saw(PlayStatePlaying));
            EXPECT_EQ(player.controls().currentPosition(), 0.0);
            EXPECT_EQ(log.only({PlayStateReady}).size(), 1);
        } else {
            // Ready is reported only for a medium that waits to be started.
            EXPECT_FALSE(log.saw(PlayStateReady));
        }
    }
}

// A play right after the opening cuts the opening short while its streams are being linked; what
// that cut-off opening posts must not count against the medium, which plays every time. The race
// is narrow, so the opening and the play are repeated many times on one player.
TEST_F(MediaPlayerTest, APlayRightAfterOpeningPlaysEveryTime)
{
    const QString path = tone(QStringLiteral("bell.wav"), 0.5);
    const QString other = tone(QStringLiteral("other.wav"), 0.5);
    const auto meter = std::make_shared<SoundMeter>();
    MediaPlayer player(SoundMeter::factory(meter));
    StateLog log(player);
    for (const bool viaPlaylist : {false, true}) {
        SCOPED_TRACE(viaPlaylist ? "playlist then play" : "URL then play");
        int skipped = 0;
        for (int i = 0; i < 100; ++i) {
            meter->reset();
            log.states.clear();
            log.playedNames.clear();
            if (viaPlaylist)
                player.setCurrentPlaylist(listOf({path, other}));
            else
                player.setURL(path);
            player.controls().play();
            // The reports come in the order they were posted, so once the player says it plays,
            // whatever the cut-off opening posted has been handled.
            const auto playing = [&] { return player.playState() == PlayStatePlaying && meter->peak > 1000; };
            // A medium taken for unplayable is skipped: the player stops, or goes on with the
            // list's next item.
            if (!waitUntil([&] { return playing() || log.saw(PlayStateStopped); }) || log.saw(PlayStateStopped)
                || log.playedNames != QStringList{QStringLiteral("bell")}) {
                ++skipped;
                ADD_FAILURE() << "opening " << i << " did not play its medium; it played "
                              << log.playedNames.join(QLatin1Char(',')).toStdString()
                              << (log.saw(PlayStateStopped) ? " and stopped" : "");
            }
            player.controls().stop();
        }
        EXPECT_EQ(skipped, 0);
    }
}

TEST_F(MediaPlayerTest, AHandlerThatStartsOnReadyPlaysTheMedium)
{
    const QString path = tone(QStringLiteral("ready.wav"), 0.5);
    MediaPlayer player(fakeSink());
    StateLog log(player);
    QObject::connect(&player, &MediaPlayer::stateChanged, &player, [&](int s) {
        if (s == PlayStateReady)
            player.controls().play();
    });
    player.setURL(path);
    ASSERT_TRUE(waitUntil([&] { return log.saw(PlayStateMediaEnded) && player.playState() == PlayStateStopped; }));
    EXPECT_EQ(log.only({PlayStateReady, PlayStatePlaying, PlayStateMediaEnded, PlayStateStopped}),
              (QList<int>{PlayStateReady, PlayStatePlaying, PlayStateMediaEnded, PlayStateStopped}));
}

TEST_F(MediaPlayerTest, RestartingFromTheEndReportPlaysTheTrackAgain)
{
    // The way a looping accompaniment uses the player: at each end, open the track again and play.
    const QString path = tone(QStringLiteral("loop.wav"), 0.4);
    MediaPlayer player(fakeSink());
    StateLog log(player);
    int restarts = 0;
    QObject::connect(&player, &MediaPlayer::stateChanged, &player, [&](int s) {
        if (s == PlayStateMediaEnded && restarts < 2) {
            ++restarts;
            player.setURL(path);
            player.controls().play();
            player.settings().setAutoStart(true);
        }
    });
    player.setURL(path);
    player.controls().play();
    ASSERT_TRUE(waitUntil([&] { return log.only({PlayStateMediaEnded}).size() == 3
                                       && player.playState() == PlayStateStopped; }));
    // No stop between an end and the restart that its handler asked for.
    EXPECT_EQ(log.only({PlayStatePlaying, PlayStateMediaEnded, PlayStateStopped}),
              (QList<int>{3, 8, 3, 8, 3, 8, 1}));
}

TEST_F(MediaPlayerTest, AStopAtTheEndReportKeepsTheListFromGoingOn)
{
    const QString a = tone(QStringLiteral("a.wav"), 0.4);
    const QString b = tone(QStringLiteral("b.wav"), 0.4);
    MediaPlayer player(fakeSink());
    StateLog log(player);
    QObject::connect(&player, &MediaPlayer::stateChanged, &player, [&](int s) {
        if (s == PlayStateMediaEnded)
            player.controls().stop();
    });
    player.setCurrentPlaylist(listOf({a, b}));
    player.controls().play();
    ASSERT_TRUE(waitUntil([&] { return log.saw(PlayStateMediaEnded); }));
    processEventsFor(400);
    EXPECT_EQ(player.playState(), PlayStateStopped);
    EXPECT_EQ(log.playedNames, QStringList{QStringLiteral("a")});
    EXPECT_EQ(log.states.mid(log.states.indexOf(PlayStatePlaying)),
              (QList<int>{PlayStatePlaying, PlayStateMediaEnded, PlayStateStopped}));
}

TEST_F(MediaPlayerTest, UnplayableMediaAreSkippedWithoutAnEndReport)
{
    const QString a = tone(QStringLiteral("a.wav"), 0.4);
    const QString b = tone(QStringLiteral("b.wav"), 0.4);
    const QString gone = missing(QStringLiteral("gone.wav"));
    const QString broken = damaged(QStringLiteral("broken.mp3"));
    const QString empty = tone(QStringLiteral("empty.wav"), 0.0);
    struct Case {
        const char* what;
        QStringList paths;
        QStringList played;
    };
    const Case cases[] = {
        {"missing in the middle", {a, gone, b}, {"a", "b"}},
        {"damaged in the middle", {a, broken, b}, {"a", "b"}},
        {"missing first", {gone, a}, {"a"}},
        {"damaged last", {a, broken}, {"a"}},
        {"without any sound", {empty, b}, {"b"}},
        {"nothing playable", {gone, broken, empty}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MediaPlayer player(fakeSink());
        StateLog log(player);
        // A handler like the accompaniment's: it would restart at every end and start on every ready.
        int restarts = 0;
        QObject::connect(&player, &MediaPlayer::stateChanged, &player, [&](int s) {
            if (s == PlayStateMediaEnded)
                ++restarts;
        });
        player.setCurrentPlaylist(listOf(c.paths));
        player.controls().play();
        ASSERT_TRUE(waitUntil([&] { return player.playState() == PlayStateStopped; }));
        processEventsFor(200);
        EXPECT_EQ(player.playState(), PlayStateStopped);
        EXPECT_EQ(log.playedNames, c.played);
        EXPECT_EQ(restarts, int(c.played.size()));
    }
}

TEST_F(MediaPlayerTest, AnUnplayableURLStopsAndNeverReportsReadyOrEnd)
{
    const QString gone = missing(QStringLiteral("gone.mp3"));
    const QString broken = damaged(QStringLiteral("broken.wav"));
    for (const QString& path : {gone, broken}) {
        for (bool autoStart : {false, true}) {
            SCOPED_TRACE(path.toStdString() + (autoStart ? " autoStart" : ""));
            MediaPlayer player(fakeSink());
            player.settings().setAutoStart(autoStart);
            StateLog log(player);
            player.setURL(path);
            ASSERT_TRUE(stateIs(player, PlayStateStopped));
            processEventsFor(200);
            EXPECT_FALSE(log.saw(PlayStateReady));
            EXPECT_FALSE(log.saw(PlayStateMediaEnded));
            EXPECT_FALSE(log.saw(PlayStatePlaying));
        }
    }
}

// What fails is logged in the players' category with GStreamer's reason: the sink that failed to
// open (its name, the GError's message and the debug text with the system's words), and a medium
// that cannot be played (its path and the GError's message).
TEST_F(MediaPlayerTest, FailuresAreLoggedWithGStreamersReason)
{
    const QString unwritable = dir.filePath(QStringLiteral("no-such-folder/sound.raw"));
    const ElementFactory brokenSink = [unwritable] {
        GstElement* sink = gst_element_factory_make("filesink", "the-broken-sink");
        g_object_set(sink, "location", QFile::encodeName(unwritable).constData(), nullptr);
        return sink;
    };
    const QString a = tone(QStringLiteral("a.wav"), 0.4);
    const QString gone = missing(QStringLiteral("gone.wav"));
    const QString broken = damaged(QStringLiteral("broken.mp3"));
    const struct {
        const char* what;
        ElementFactory sink;
        QString path;
        QStringList words;
    } cases[] = {
        {"a sink that fails to open", brokenSink, a,
         {QStringLiteral("output failed"), QStringLiteral("the-broken-sink"), QStringLiteral("Could not open file"),
          unwritable, QString::fromLocal8Bit(strerror(ENOENT))}},
        {"a missing medium", fakeSink(), gone, {QStringLiteral("cannot play"), gone, QStringLiteral("not found")}},
        {"a damaged medium", fakeSink(), broken, {QStringLiteral("cannot play"), broken, QStringLiteral("type of stream")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogLines log;
        MediaPlayer player(c.sink);
        player.setURL(c.path);
        player.controls().play();
        ASSERT_TRUE(stateIs(player, PlayStateStopped));
        EXPECT_TRUE(log.has("corvala.player", c.words)) << log.of("corvala.player").toStdString();
    }
}

TEST_F(MediaPlayerTest, SettingAPlaylistKeepsAPlayingItemThatStaysInPlace)
{
    const QString a = tone(QStringLiteral("a.wav"), 2.0);
    const QString b = tone(QStringLiteral("b.wav"), 2.0);
    const QString c = tone(QStringLiteral("c.wav"), 2.0);
    auto playButton = [](PlayerBar& bar) { return bar.findChild<QToolButton*>(QStringLiteral("play")); };

    // On the second item, playing or paused, when the list is handed back with a track appended.
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        MediaPlayer player(fakeSink());
        PlayerBar bar(&player);
        StateLog log(player);
        player.setCurrentPlaylist(listOf({a, b}));
        player.controls().play();
        ASSERT_TRUE(stateIs(player, PlayStatePlaying));
        player.controls().next();
        ASSERT_TRUE(waitUntil([&] { return player.currentMedia().path() == b && player.playState() == PlayStatePlaying
                                           && player.controls().currentPosition() > 0.3; }));
        if (paused) {
            player.controls().pause();
            ASSERT_EQ(player.playState(), PlayStatePaused);
        }
        const int reported = int(log.states.size());

        // Read the list, change it, hand it back: the item goes on (or stays paused) undisturbed.
        Playlist list = player.currentPlaylist();
        list.appendItem(player.newMedia(c));
        const double before = player.controls().currentPosition();
        player.setCurrentPlaylist(list);
        EXPECT_EQ(player.currentPlaylist().count(), 3);
        EXPECT_EQ(player.currentPlaylist().item(2).path(), c);
        processEventsFor(200);
        EXPECT_EQ(log.states.size(), reported);
        EXPECT_EQ(player.currentMedia().path(), b);
        if (paused) {
            EXPECT_EQ(player.playState(), PlayStatePaused);
            EXPECT_NEAR(player.controls().currentPosition(), before, 0.02);
        } else {
            EXPECT_EQ(player.playState(), PlayStatePlaying);
            EXPECT_GT(player.controls().currentPosition(), before);
        }

        // A play right after starts the new list's first item from its start, also from the bar.
        ASSERT_NE(playButton(bar), nullptr);
        ASSERT_TRUE(playButton(bar)->isEnabled());
        QTest::mouseClick(playButton(bar), Qt::LeftButton);
        ASSERT_TRUE(stateIs(player, PlayStatePlaying));
        EXPECT_EQ(player.currentMedia().path(), a);
        EXPECT_LT(player.controls().currentPosition(), before);
        EXPECT_EQ(log.states.mid(reported), (QList<int>{PlayStateTransitioning, PlayStatePlaying}));
        // Started once: a further play goes on with it.
        EXPECT_FALSE(playButton(bar)->isEnabled());
        player.controls().play();
        processEventsFor(100);
        EXPECT_EQ(log.states.size(), reported + 2);
        EXPECT_EQ(player.currentMedia().path(), a);
    }

    // Moving on with next drops the start of the first item: a play then keeps the item it is on.
    {
        MediaPlayer player(fakeSink());
        StateLog log(player);
        player.setCurrentPlaylist(listOf({a, b}));
        player.controls().play();
        ASSERT_TRUE(stateIs(player, PlayStatePlaying));
        player.setCurrentPlaylist(listOf({a, b, c}));
        player.controls().next();
        ASSERT_TRUE(waitUntil([&] { return player.currentMedia().path() == b && player.playState() == PlayStatePlaying; }));
        const int reported = int(log.states.size());
        player.controls().play();
        processEventsFor(200);
        EXPECT_EQ(log.states.size(), reported);
        EXPECT_EQ(player.currentMedia().path(), b);
    }

    MediaPlayer player(fakeSink());
    StateLog log(player);
    // Held ready on the first item, which stays first: a play plays it without opening it again.
    player.setCurrentPlaylist(listOf({a, b}));
    ASSERT_TRUE(stateIs(player, PlayStateReady));
    player.setCurrentPlaylist(listOf({a, b, c}));
    const int reported = int(log.states.size());
    player.controls().play();
    ASSERT_TRUE(stateIs(player, PlayStatePlaying));
    EXPECT_EQ(log.states.mid(reported), QList<int>{PlayStatePlaying});
    EXPECT_EQ(player.currentMedia().path(), a);

    // A list with another item in that place stops it and holds the new first item ready.
    player.setCurrentPlaylist(listOf({c, a}));
    ASSERT_TRUE(stateIs(player, PlayStateReady));
    EXPECT_EQ(player.currentMedia().path(), c);
    EXPECT_EQ(player.controls().currentPosition(), 0.0);

    // An empty list leaves the player stopped on nothing.
    player.setCurrentPlaylist(Playlist());
    EXPECT_EQ(player.playState(), PlayStateStopped);
    EXPECT_TRUE(player.currentMedia().isNull());
    player.controls().play();
    processEventsFor(200);
    EXPECT_EQ(player.playState(), PlayStateStopped);
}

TEST_F(MediaPlayerTest, VolumeIsHeldToItsRangeAndFollowsTheSlider)
{
    MediaPlayer player(fakeSink());
    PlayerBar bar(&player);
    auto* slider = bar.findChild<QSlider*>(QStringLiteral("volume"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(player.settings().volume(), 50);
    EXPECT_EQ(slider->value(), 50);
    const struct {
        int given;
        int held;
    } cases[] = {{150, 100}, {-5, 0}, {0, 0}, {100, 100}, {37, 37}, {101, 100}};
    for (const auto& c : cases) {
        player.settings().setVolume(c.given);
        EXPECT_EQ(player.settings().volume(), c.held) << c.given;
        EXPECT_EQ(slider->value(), c.held) << c.given;
    }
    slider->setValue(64);
    EXPECT_EQ(player.settings().volume(), 64);
}

namespace {
// A sink that keeps time and remembers the loudest sample of the last buffer it was given.
struct Listener {
    std::atomic<float> lastPeak{-1.0f};

    ElementFactory factory()
    {
        return [this] {
            GstElement* sink = gst_element_factory_make("appsink", nullptr);
            GstCaps* caps = gst_caps_from_string("audio/x-raw,format=F32LE,layout=interleaved");
            g_object_set(sink, "sync", TRUE, "caps", caps, nullptr);
            gst_caps_unref(caps);
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = [](GstAppSink* s, gpointer data) {
                GstSample* sample = gst_app_sink_pull_sample(s);
                if (!sample)
                    return GST_FLOW_OK;
                GstMapInfo map;
                float peak = 0.0f;
                if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
                    const auto* f = reinterpret_cast<const float*>(map.data);
                    for (gsize i = 0; i < map.size / sizeof(float); ++i)
                        peak = std::max(peak, std::abs(f[i]));
                    gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
                }
                static_cast<Listener*>(data)->lastPeak = peak;
                gst_sample_unref(sample);
                return GST_FLOW_OK;
            };
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
            return sink;
        };
    }
};
} // namespace

TEST_F(MediaPlayerTest, VolumeTakesEffectWhilePlaying)
{
    const QString path = tone(QStringLiteral("loud.wav"), 4.0);  // a sine at half of full scale
    Listener ear;
    MediaPlayer player(ear.factory());
    player.settings().setVolume(100);
    player.setURL(path);
    player.controls().play();
    ASSERT_TRUE(waitUntil([&] { return ear.lastPeak > 0.4f; })) << ear.lastPeak;
    player.settings().setVolume(0);
    ASSERT_TRUE(waitUntil([&] { return ear.lastPeak == 0.0f; })) << ear.lastPeak;
    player.settings().setVolume(50);
    ASSERT_TRUE(waitUntil([&] { return ear.lastPeak > 0.0f; }));
    EXPECT_LT(ear.lastPeak, 0.4f);
    EXPECT_EQ(player.playState(), PlayStatePlaying);
}

TEST_F(MediaPlayerTest, TheControlBarDrivesThePlayer)
{
    const QString a = tone(QStringLiteral("a.wav"), 2.0);
    const QString b = tone(QStringLiteral("b.wav"), 2.0);
    MediaPlayer player(fakeSink());
    PlayerBar bar(&player);
    auto click = [&](const char* name) {
        auto* button = bar.findChild<QToolButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    };
    player.setCurrentPlaylist(listOf({a, b}));
    ASSERT_TRUE(stateIs(player, PlayStateReady));

    const struct {
        const char* button;
        int state;
        const char* item;
    } steps[] = {
        {"play", PlayStatePlaying, "a"},
        {"pause", PlayStatePaused, "a"},
        {"play", PlayStatePlaying, "a"},
        {"next", PlayStatePlaying, "b"},
        {"previous", PlayStatePlaying, "a"},
        {"stop", PlayStateStopped, "a"},
        {"play", PlayStatePlaying, "a"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.button);
        click(step.button);
        ASSERT_TRUE(stateIs(player, step.state));
        EXPECT_EQ(player.currentMedia().name(), QLatin1String(step.item));
    }
}

TEST_F(MediaPlayerTest, TheControlBarFitsThePanelPlayersSize)
{
    MediaPlayer player(fakeSink());
    PlayerBar bar(&player);
    const QSize panel(284, 61);
    EXPECT_LE(bar.minimumSizeHint().width(), panel.width());
    EXPECT_LE(bar.minimumSizeHint().height(), panel.height());
    bar.resize(panel);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QList<QRect> taken;
    for (const char* name : {"play", "pause", "stop", "previous", "next", "position", "volume"}) {
        auto* w = bar.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(w->isVisible()) << name;
        const QRect r = w->geometry();
        EXPECT_GE(r.width(), 16) << name;
        EXPECT_GE(r.height(), 16) << name;
        EXPECT_TRUE(QRect(QPoint(0, 0), panel).contains(r)) << name;
        for (const QRect& other : taken)
            EXPECT_FALSE(other.intersects(r)) << name;
        taken.append(r);
    }
}

