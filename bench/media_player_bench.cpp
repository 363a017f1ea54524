// The media player: how long the length of a file takes to read, how soon a play is heard, how
// long a large playlist takes to hand over, and how long tearing down a playing player takes.
#include "Bench.h"
#include "platform/MediaPlayer.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

static const char* kindOf(const QString& path)
{
    return path.endsWith(QLatin1String("mp3")) ? "mp3" : "wav";
}

static void mediaPlayerBench()
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("long.wav"));
    const QString mp3 = dir.filePath(QStringLiteral("long.mp3"));
    writeTone(wav, 180.0, 44100, 2);
    writeTone(mp3, 180.0, 44100, 2);

    for (const QString& path : {wav, mp3}) {
        QElapsedTimer t;
        t.start();
        const QString text = MediaItem(path).getItemInfo(QStringLiteral("Duration"));
        std::printf("Duration of a 3-minute %s: \"%s\" in %.1f ms\n", kindOf(path), qPrintable(text),
                    t.nsecsElapsed() / 1e6);
    }

    for (const QString& path : {wav, mp3}) {
        MediaPlayer player(fakeSink());
        player.setURL(path);
        QElapsedTimer t;
        t.start();
        player.controls().play();
        waitUntil([&] { return player.playState() == PlayStatePlaying; });
        std::printf("play() to playing (%s): %.1f ms\n", kindOf(path), t.nsecsElapsed() / 1e6);
    }

    {
        Playlist list;
        for (int i = 0; i < 1000; ++i)
            list.appendItem(MediaItem(i == 0 ? wav : dir.filePath(QStringLiteral("track%1.mp3").arg(i))));
        MediaPlayer player(fakeSink());
        QElapsedTimer t;
        t.start();
        player.setCurrentPlaylist(list);
        std::printf("setCurrentPlaylist with 1000 items: %.2f ms\n", t.nsecsElapsed() / 1e6);
    }

    {
        auto* player = new MediaPlayer(fakeSink());
        player->setURL(mp3);
        player->controls().play();
        waitUntil([&] { return player->playState() == PlayStatePlaying; });
        processEventsFor(200);
        QElapsedTimer t;
        t.start();
        delete player;
        std::printf("destroying a playing player: %.1f ms\n", t.nsecsElapsed() / 1e6);
    }
}

static BenchRegistrar mediaPlayerRegistrar("media player", mediaPlayerBench);
