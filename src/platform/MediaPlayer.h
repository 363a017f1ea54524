#pragma once
// A media player: a playback object over GStreamer playbin, and the small object model the console
// drives it through (controls, settings, URL, media items, playlists and play-state events). It
// knows no widget; a control bar (PlayerBar) shows it and drives it.
#include "platform/Services.h"

#include <QFuture>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QObject>

#include <memory>

// Play states, with the numbers the console's handlers test.
enum PlayState {
    PlayStateUndefined = 0,
    PlayStateStopped = 1,
    PlayStatePaused = 2,
    PlayStatePlaying = 3,
    PlayStateMediaEnded = 8,
    PlayStateTransitioning = 9,
    PlayStateReady = 10,
};
Q_DECLARE_METATYPE(PlayState)

// What GStreamer finds in a file.
struct AudioFileFacts {
    bool hasAudio = false;  // it holds an audio stream that can be decoded
    double seconds = 0;     // its length; 0 when the length cannot be read
};

// Starts reading a file's facts on a worker thread and returns at once; the future gets the one
// result (watch it with a QFutureWatcher to go on on the GUI thread). There is no short time
// limit, so a loaded machine only makes the answer come later.
QFuture<AudioFileFacts> readAudioFile(const QString& path);

// One medium, known by its file path.
class MediaItem {
public:
    MediaItem() = default;
    explicit MediaItem(const QString& path) : path_(path) {}
    QString path() const { return path_; }
    // The file name without its extension.
    QString name() const;
    // "Duration": the length in seconds as a decimal text, read from the file itself (also when no
    // player has opened it, and as readAudioFile reads it); "0" when the file cannot be read.
    // The read blocks the calling thread until the answer is there. Other attributes give "".
    QString getItemInfo(const QString& attribute) const;
    bool isNull() const { return path_.isEmpty(); }
    bool operator==(const MediaItem& other) const { return path_ == other.path_; }

private:
    QString path_;
};

// An ordered list of media items. Taken from a player by value, changed, and handed back.
class Playlist {
public:
    void clear() { items_.clear(); }
    void appendItem(const MediaItem& item) { items_.append(item); }
    int count() const { return int(items_.size()); }
    MediaItem item(int index) const { return items_.value(index); }

private:
    QList<MediaItem> items_;
};

class MediaPlayer;

class PlayerControls {
public:
    explicit PlayerControls(MediaPlayer* player) : player_(player) {}
    void play();
    void stop();
    void pause();
    void next();
    void previous();
    // Where the medium is, in seconds from its start (0 when none is open); a seek when set.
    double currentPosition() const;
    void setCurrentPosition(double seconds);

private:
    MediaPlayer* player_;
};

class PlayerSettings {
public:
    explicit PlayerSettings(MediaPlayer* player) : player_(player) {}
    void setVolume(int volume);  // held to 0..100
    int volume() const;
    void setAutoStart(bool on);
    bool autoStart() const;

private:
    MediaPlayer* player_;
};

class MediaPlayer : public QObject {
    Q_OBJECT
public:
    // sinkFactory: the audio sink to play into (empty: autoaudiosink).
    explicit MediaPlayer(ElementFactory sinkFactory = {}, QObject* parent = nullptr);
    ~MediaPlayer() override;

    PlayerControls controls() { return PlayerControls(this); }
    PlayerSettings settings() { return PlayerSettings(this); }

    // Opens that one file as the player's whole list.
    void setURL(const QString& path);
    MediaItem newMedia(const QString& path) const { return MediaItem(path); }
    // The item the player is on (null when it has none).
    MediaItem currentMedia() const;
    Playlist currentPlaylist() const;
    // Takes the list as the one it plays, positioned on its first item. An item the player is
    // playing or paused on that keeps its place in the new list goes on undisturbed, but the next
    // play starts the new list's first item from its start (a stop, next or previous, or the move
    // to the next item at its end, drops that).
    void setCurrentPlaylist(const Playlist& playlist);
    PlayState playState() const;

    // Used by PlayerControls and PlayerSettings, and by a control bar.
    void play();
    void stop();
    void pause();
    void next();
    void previous();
    double currentPosition() const;
    void setCurrentPosition(double seconds);
    void setVolume(int volume);
    int volume() const;
    void setAutoStart(bool on);
    bool autoStart() const;

    // Which commands would act now, as a control bar enables its buttons.
    bool canPlay() const;
    bool canPause() const;
    bool canStop() const;
    bool hasPrevious() const;
    bool hasNext() const;

signals:
    // Raised on the GUI thread at every change of state.
    void stateChanged(PlayState newState);
    // What canPlay() .. hasNext() give may have changed.
    void commandsChanged();
    // Where the open medium is and how long it is, in milliseconds; -1 for what is not known.
    // Both 0 when the medium has been closed.
    void progressChanged(qint64 positionMs, qint64 lengthMs);
    // The volume as held after it was set.
    void volumeChanged(int volume);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
