#include "platform/MediaPlayer.h"

#include <QFileInfo>

QString MediaItem::name() const { return QFileInfo(path_).completeBaseName(); }
QString MediaItem::getItemInfo(const QString&) const { return QStringLiteral("0"); }
void PlayerControls::play() { player_->play(); }
void PlayerControls::stop() { player_->stop(); }
void PlayerControls::pause() { player_->pause(); }
void PlayerControls::next() { player_->next(); }
void PlayerControls::previous() { player_->previous(); }
void PlayerSettings::setVolume(int v) { player_->setVolume(v); }
int PlayerSettings::volume() const { return player_->volume(); }
void PlayerSettings::setAutoStart(bool on) { player_->setAutoStart(on); }
bool PlayerSettings::autoStart() const { return player_->autoStart(); }

struct MediaPlayer::Impl { Playlist list; int volume = 50; bool autoStart = false; };
MediaPlayer::MediaPlayer(ElementFactory, QWidget* parent) : QWidget(parent), d(new Impl) {}
MediaPlayer::~MediaPlayer() = default;
void MediaPlayer::setURL(const QString& path) { d->list.clear(); d->list.appendItem(MediaItem(path)); }
MediaItem MediaPlayer::currentMedia() const { return d->list.item(0); }
Playlist MediaPlayer::currentPlaylist() const { return d->list; }
void MediaPlayer::setCurrentPlaylist(const Playlist& p) { d->list = p; }
int MediaPlayer::playState() const { return PlayStateUndefined; }
void MediaPlayer::play() {}
void MediaPlayer::stop() {}
void MediaPlayer::pause() {}
void MediaPlayer::next() {}
void MediaPlayer::previous() {}
void MediaPlayer::setVolume(int v) { d->volume = v; }
int MediaPlayer::volume() const { return d->volume; }
void MediaPlayer::setAutoStart(bool on) { d->autoStart = on; }
bool MediaPlayer::autoStart() const { return d->autoStart; }
