#include "platform/MediaPlayer.h"

#include "platform/Gst.h"
#include "platform/GstFailure.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <memory>

namespace {

// playbin's "flags": audio only. The level is set by the volume element of the player's own
// output; playbin's stream volume is left alone.
constexpr int kPlayFlagAudio = 1 << 1;

// How long reading a file may take before it counts as unreadable: long enough that only a file
// that never gives an answer reaches it.
constexpr GstClockTime kReadTimeout = 600 * GST_SECOND;

// How often the playing medium's position is read (and reported to a control bar).
constexpr int kPositionIntervalMs = 200;

QByteArray fileUri(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
}

// What the discoverer finds in a file; on the calling thread, for as long as it takes. What it
// could not read is logged with GStreamer's reason.
AudioFileFacts discover(const QString& path)
{
    AudioFileFacts facts;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return facts;
    gst::ensureInitialised();
    GError* error = nullptr;
    const auto discoverer =
        gst::GObjectRef<GstDiscoverer>::adopt(gst_discoverer_new(kReadTimeout, &error));
    if (!discoverer) {
        qCWarning(lcPlayer).noquote() << "no discoverer to read" << path << "-"
                                      << (error ? QString::fromUtf8(error->message) : QStringLiteral("reason not known"));
        g_clear_error(&error);
        return facts;
    }
    g_clear_error(&error);
    const auto info = gst::GObjectRef<GstDiscovererInfo>::adopt(
        gst_discoverer_discover_uri(discoverer.get(), fileUri(path).constData(), &error));
    if (error) {
        qCWarning(lcPlayer).noquote() << "file" << path << "not read:" << QString::fromUtf8(error->message);
        g_clear_error(&error);
    }
    if (!info)
        return facts;
    GList* audio = gst_discoverer_info_get_audio_streams(info.get());
    // A stream that was found but cannot be decoded (its plugin missing) is no audio to us.
    const GstDiscovererResult result = gst_discoverer_info_get_result(info.get());
    facts.hasAudio = audio != nullptr && (result == GST_DISCOVERER_OK || result == GST_DISCOVERER_TIMEOUT);
    const GstClockTime duration = gst_discoverer_info_get_duration(info.get());
    if (facts.hasAudio && GST_CLOCK_TIME_IS_VALID(duration))
        facts.seconds = double(duration) / double(GST_SECOND);
    gst_discoverer_stream_info_list_free(audio);
    if (!facts.hasAudio)
        qCWarning(lcPlayer).noquote() << "file" << path << "holds no audio that can be decoded"
                                      << QStringLiteral("(discoverer result %1)").arg(int(result));
    return facts;
}

} // namespace

QString MediaItem::name() const { return QFileInfo(path_).completeBaseName(); }

QFuture<AudioFileFacts> readAudioFile(const QString& path)
{
    // The pool's threads are waited for when the application ends, so no read outlives it.
    auto promise = std::make_shared<QPromise<AudioFileFacts>>();
    QFuture<AudioFileFacts> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path] {
        promise->addResult(discover(path));
        promise->finish();
    });
    return future;
}

QString MediaItem::getItemInfo(const QString& attribute) const
{
    if (attribute.compare(QLatin1String("Duration"), Qt::CaseInsensitive) != 0)
        return QString();
    const AudioFileFacts facts = discover(path_);
    if (facts.seconds <= 0)
        return QStringLiteral("0");
    return QString::number(facts.seconds, 'f', 3);
}

void PlayerControls::play() { player_->play(); }
void PlayerControls::stop() { player_->stop(); }
void PlayerControls::pause() { player_->pause(); }
void PlayerControls::next() { player_->next(); }
void PlayerControls::previous() { player_->previous(); }
double PlayerControls::currentPosition() const { return player_->currentPosition(); }
void PlayerControls::setCurrentPosition(double seconds) { player_->setCurrentPosition(seconds); }
void PlayerSettings::setVolume(int v) { player_->setVolume(v); }
int PlayerSettings::volume() const { return player_->volume(); }
void PlayerSettings::setAutoStart(bool on) { player_->setAutoStart(on); }
bool PlayerSettings::autoStart() const { return player_->autoStart(); }

// What the player is heading for with its current medium. GStreamer changes state in the
// background; the reported play state follows once the pipeline gets there.
enum class Target {
    Stopped,  // pipeline torn down (also after an ended or failed medium)
    Ready,    // medium opened and held at its start, not playing
    Playing,
    Paused,
};

struct MediaPlayer::Impl {
    MediaPlayer* q = nullptr;
    gst::Element playbin;
    gst::Element volumeElement;  // in the player's own output
    // Hands every message of playbin to the GUI thread; watched anew at every tear-down, so that
    // nothing of a medium that is gone reaches the handling of the next one.
    std::unique_ptr<gst::BusBridge> bridge;

    Playlist list;
    int current = -1;  // index into list of the item the player is on
    // A new list was set while the player went on with an item that stays in its place: the
    // player is meant to be on the new list's first item, so the next play starts that one.
    bool restartPending = false;
    Target target = Target::Stopped;
    PlayState state = PlayStateUndefined;
    int volume = 50;
    bool autoStart = false;

    // Changes with every medium opened or torn down: a failure belongs to the medium of its id.
    quint64 openId = 0;
    quint64 failedOpenId = 0;
    // The medium whose opening the pipeline refused at once; its failure is on its way.
    quint64 refusedOpenId = 0;
    // Changes with every command; tells an event handler's caller whether the handler took over.
    quint64 epoch = 0;
    // Whether the current medium has shown any playing time (an end without it is a failure).
    bool progressed = false;

    QTimer positionTimer;

    void setState(PlayState s)
    {
        if (state == s)
            return;
        state = s;
        refreshCommands();
        emit q->stateChanged(s);
    }

    void applyVolume()
    {
        if (volumeElement)
            g_object_set(volumeElement.get(), "volume", gst::linearVolume(volume), nullptr);
    }

    void teardown()
    {
        ++openId;
        gst_element_set_state(playbin.get(), GST_STATE_NULL);
        // Whatever the torn-down medium posted and is still on its way is dropped.
        bridge->watch(playbin.get());
        target = Target::Stopped;
        restartPending = false;
        progressed = false;
        emit q->progressChanged(0, 0);
        refreshCommands();
    }

    // Opens the item at that index, playing it at once or holding it at its start.
    void open(int index, bool play)
    {
        teardown();
        current = index;
        target = play ? Target::Playing : Target::Ready;
        const quint64 id = openId;
        g_object_set(playbin.get(), "uri", fileUri(list.item(index).path()).constData(), nullptr);
        const GstStateChangeReturn r = gst_element_set_state(playbin.get(), play ? GST_STATE_PLAYING : GST_STATE_PAUSED);
        refreshCommands();
        if (r == GST_STATE_CHANGE_FAILURE) {
            qCWarning(lcPlayer).noquote() << "cannot open" << list.item(index).path()
                                          << ": the pipeline did not start";
            refusedOpenId = id;
            failUnlessAnErrorCame(id);
        }
        setState(PlayStateTransitioning);
    }

    // A state change of medium id failed. The bus normally carries the error, with its reason,
    // ahead of this call, and it is handled (and logged) as it comes; this makes sure the failure
    // is handled once even when none comes.
    void failUnlessAnErrorCame(quint64 id)
    {
        QMetaObject::invokeMethod(q, [this, id] { fail(id); }, Qt::QueuedConnection);
    }

    // The current medium could not be opened or played: go on with the next item when playing was
    // wanted, else stop. Never reports an end of media, so nobody restarts a broken file forever.
    void fail(quint64 id)
    {
        if (id != openId || failedOpenId == id || target == Target::Stopped)
            return;
        failedOpenId = id;
        const bool wanted = target == Target::Playing;
        teardown();
        if (wanted && current + 1 < list.count()) {
            open(current + 1, true);
            return;
        }
        if (wanted)
            current = list.count() > 0 ? 0 : -1;
        setState(PlayStateStopped);
    }

    void ended()
    {
        updatePosition();
        gint64 dur = 0;
        if (gst_element_query_duration(playbin.get(), GST_FORMAT_TIME, &dur) && dur > 0)
            progressed = true;
        if (!progressed) {
            // Reached its end without any playing time: nothing playable in it.
            qCWarning(lcPlayer).noquote() << "cannot play" << currentPath() << ": it ended without any playing time";
            fail(openId);
            return;
        }
        teardown();
        const quint64 before = ++epoch;
        setState(PlayStateMediaEnded);
        if (epoch != before)
            return;  // a handler of the end already chose what comes next
        if (current + 1 < list.count()) {
            open(current + 1, true);
            return;
        }
        // The list plays once through; a later play starts it again from its first item.
        current = 0;
        setState(PlayStateStopped);
    }

    // The output never opened or broke off: nothing of the list can sound, so the player stops
    // where it is rather than trying every item.
    void outputFailed()
    {
        if (target == Target::Stopped)
            return;
        teardown();
        setState(PlayStateStopped);
    }

    QString currentPath() const { return list.item(current).path(); }

    void handle(GstMessage* msg)
    {
        if (gst::isOutputFailure(msg)) {
            qCWarning(lcPlayer).noquote() << "output failed:" << gst::failureText(msg);
            outputFailed();
            return;
        }
        switch (GST_MESSAGE_TYPE(msg)) {
        case GST_MESSAGE_STATE_CHANGED: {
            if (GST_MESSAGE_SRC(msg) != GST_OBJECT(playbin.get()))
                return;
            GstState oldState, newState, pending;
            gst_message_parse_state_changed(msg, &oldState, &newState, &pending);
            if (oldState == GST_STATE_READY && newState == GST_STATE_PAUSED) {
                // Opened: a medium that says it holds no time at all has nothing to play.
                gint64 dur = -1;
                if (gst_element_query_duration(playbin.get(), GST_FORMAT_TIME, &dur) && dur == 0) {
                    qCWarning(lcPlayer).noquote() << "cannot play" << currentPath() << ": it holds no time";
                    fail(openId);
                    return;
                }
            }
            if (newState == GST_STATE_PLAYING && target == Target::Playing) {
                setState(PlayStatePlaying);
            } else if (newState == GST_STATE_PAUSED && pending == GST_STATE_VOID_PENDING
                       && target == Target::Ready) {
                updatePosition();
                setState(PlayStateReady);
            }
            return;
        }
        case GST_MESSAGE_EOS:
            if (target == Target::Playing || target == Target::Paused)
                ended();
            return;
        case GST_MESSAGE_ERROR:
            qCWarning(lcPlayer).noquote() << "cannot play" << currentPath() << ":" << gst::failureText(msg);
            fail(openId);
            return;
        case GST_MESSAGE_DURATION_CHANGED:
            updatePosition();
            return;
        default:
            return;
        }
    }

    // Reads where the medium is, notes whether it has begun to play, and reports it.
    void updatePosition()
    {
        if (target == Target::Stopped)
            return;
        gint64 pos = 0, dur = 0;
        const bool havePos = gst_element_query_position(playbin.get(), GST_FORMAT_TIME, &pos) && pos > 0;
        if (havePos)
            progressed = true;
        const bool haveDur = gst_element_query_duration(playbin.get(), GST_FORMAT_TIME, &dur) && dur > 0;
        emit q->progressChanged(havePos ? pos / GST_MSECOND : -1, haveDur ? dur / GST_MSECOND : -1);
    }

    // The position is followed while playing; what the commands can do is reported.
    void refreshCommands()
    {
        if (target == Target::Playing) {
            if (!positionTimer.isActive())
                positionTimer.start();
        } else {
            positionTimer.stop();
        }
        emit q->commandsChanged();
    }

    bool hasItem() const { return current >= 0 && current < list.count(); }
};

MediaPlayer::MediaPlayer(ElementFactory sinkFactory, QObject* parent) : QObject(parent), d(new Impl)
{
    gst::ensureInitialised();
    d->q = this;
    d->bridge = std::make_unique<gst::BusBridge>(this, [this](GstMessage* message) { d->handle(message); });
    gst::Element playbin = gst::makeElement("playbin");
    gst::Output output = gst::makeOutput(sinkFactory);
    if (playbin && output.bin) {
        g_object_set(playbin.get(), "flags", kPlayFlagAudio, "audio-sink", output.bin.get(), nullptr);
        d->playbin = std::move(playbin);
        d->volumeElement = std::move(output.volume);
        d->bridge->watch(d->playbin.get());
        d->applyVolume();
    } else {
        qCWarning(lcPlayer).noquote() << "no player: GStreamer lacks" << (playbin ? "an element of the audio output"
                                                                                  " (audioconvert, volume, audioresample or the sink)"
                                                                                : "playbin");
    }
    d->positionTimer.setInterval(kPositionIntervalMs);
    connect(&d->positionTimer, &QTimer::timeout, this, [this] { d->updatePosition(); });
}

MediaPlayer::~MediaPlayer()
{
    d->positionTimer.stop();
    // Once the pipeline is torn down no GStreamer thread posts to the bus any more; what is on its
    // way to the GUI thread is dropped with the bridge.
    if (d->playbin)
        gst_element_set_state(d->playbin.get(), GST_STATE_NULL);
    d->bridge.reset();
}

void MediaPlayer::setURL(const QString& path)
{
    Playlist one;
    one.appendItem(MediaItem(path));
    ++d->epoch;
    d->list = one;
    if (!d->playbin)
        return;
    d->open(0, d->autoStart);
}

MediaItem MediaPlayer::currentMedia() const { return d->list.item(d->current); }

Playlist MediaPlayer::currentPlaylist() const { return d->list; }

void MediaPlayer::setCurrentPlaylist(const Playlist& playlist)
{
    ++d->epoch;
    const int at = d->current;
    const bool onMedium = d->target != Target::Stopped;
    const bool sameItem = at >= 0 && at < playlist.count() && at < d->list.count()
        && playlist.item(at) == d->list.item(at);
    d->list = playlist;
    if (!d->playbin)
        return;
    if (onMedium && sameItem) {
        // The medium it is on stays where it is in the new list: let it go on undisturbed (a track
        // added or a library reloaded does not cut it off), but a play from now on starts the new
        // list's first item, as it would after any other list was set.
        d->restartPending = true;
        d->refreshCommands();
        return;
    }
    if (playlist.count() == 0) {
        d->teardown();
        d->current = -1;
        if (d->state != PlayStateUndefined)
            d->setState(PlayStateStopped);
        d->refreshCommands();
        return;
    }
    d->open(0, d->autoStart);
}

PlayState MediaPlayer::playState() const { return d->state; }

// Each command that acts moves the epoch on, so that the end-of-media handling knows a handler of
// that report has taken over; a command that does nothing leaves it.
void MediaPlayer::play()
{
    if (!d->playbin || d->list.count() == 0 || (d->target == Target::Playing && !d->restartPending))
        return;
    ++d->epoch;
    if (d->restartPending) {
        d->restartPending = false;
        if (d->target != Target::Ready || d->current != 0) {
            // Playing or paused on an item of the list before: start the new list from its top.
            d->open(0, true);
            return;
        }
        // Held ready on the first item already: play it from its start without opening it again.
        if (currentPosition() > 0.0)
            setCurrentPosition(0.0);
    }
    switch (d->target) {
    case Target::Playing:
        return;
    case Target::Ready:
    case Target::Paused: {
        if (d->target == Target::Ready && d->refusedOpenId == d->openId) {
            // The opening failed and its failure, with GStreamer's reason, is on its way: it is
            // handled as a failure to play (the list goes on with its next item), rather than
            // dropped with a second attempt that would fail as well.
            d->target = Target::Playing;
            d->refreshCommands();
            return;
        }
        const bool wasReady = d->target == Target::Ready;
        d->target = Target::Playing;
        d->refreshCommands();
        // A medium held ready has its sink's stream open since it was opened. A sound server's
        // stream that stood corked that long would first play out the time it stood (silence for as
        // long as the player was idle): the sink is closed and opened afresh, so the medium is
        // heard at once. The medium stays where it is, at its start.
        if (wasReady) {
            gst_element_set_state(d->playbin.get(), GST_STATE_READY);
            // When the opening was still under way, that cut it short: what its streams posted on
            // their way down (a stream stopped before it was linked) is no fault of the medium,
            // and is dropped rather than taken for a failure to play it.
            d->bridge->watch(d->playbin.get());
        }
        if (gst_element_set_state(d->playbin.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            qCWarning(lcPlayer).noquote() << "cannot play" << d->currentPath()
                                          << ": the pipeline did not start";
            d->failUnlessAnErrorCame(d->openId);
        }
        return;
    }
    case Target::Stopped:
        d->open(std::clamp(d->current, 0, d->list.count() - 1), true);
        return;
    }
}

void MediaPlayer::stop()
{
    if (!d->playbin)
        return;
    if (d->target == Target::Stopped) {
        // Stopped at the end of a medium: stay there rather than go on with the list.
        if (d->state == PlayStateMediaEnded) {
            ++d->epoch;
            d->setState(PlayStateStopped);
        }
        return;
    }
    ++d->epoch;
    d->teardown();
    d->setState(PlayStateStopped);
}

void MediaPlayer::pause()
{
    if (!d->playbin || d->target != Target::Playing)
        return;
    ++d->epoch;
    d->target = Target::Paused;
    d->updatePosition();
    gst_element_set_state(d->playbin.get(), GST_STATE_PAUSED);
    d->setState(PlayStatePaused);
}

void MediaPlayer::next()
{
    if (!d->playbin || d->current + 1 >= d->list.count())
        return;
    ++d->epoch;
    if (d->target == Target::Stopped) {
        ++d->current;
        d->refreshCommands();
        return;
    }
    d->open(d->current + 1, d->target == Target::Playing);
}

void MediaPlayer::previous()
{
    if (!d->playbin || d->current <= 0)
        return;
    ++d->epoch;
    if (d->target == Target::Stopped) {
        --d->current;
        d->refreshCommands();
        return;
    }
    d->open(d->current - 1, d->target == Target::Playing);
}

double MediaPlayer::currentPosition() const
{
    gint64 pos = 0;
    if (!d->playbin || d->target == Target::Stopped
        || !gst_element_query_position(d->playbin.get(), GST_FORMAT_TIME, &pos) || pos < 0)
        return 0.0;
    return double(pos) / double(GST_SECOND);
}

void MediaPlayer::setCurrentPosition(double seconds)
{
    if (!d->playbin || d->target == Target::Stopped)
        return;
    const gint64 pos = gint64(std::max(0.0, seconds) * double(GST_SECOND));
    gst_element_seek_simple(d->playbin.get(), GST_FORMAT_TIME,
                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), pos);
}

void MediaPlayer::setVolume(int volume)
{
    d->volume = std::clamp(volume, 0, 100);
    d->applyVolume();
    emit volumeChanged(d->volume);
}

int MediaPlayer::volume() const { return d->volume; }
void MediaPlayer::setAutoStart(bool on) { d->autoStart = on; }
bool MediaPlayer::autoStart() const { return d->autoStart; }

bool MediaPlayer::canPlay() const
{
    return d->hasItem() && (d->target != Target::Playing || d->restartPending);
}

bool MediaPlayer::canPause() const { return d->target == Target::Playing; }
bool MediaPlayer::canStop() const { return d->target != Target::Stopped; }
bool MediaPlayer::hasPrevious() const { return d->hasItem() && d->current > 0; }
bool MediaPlayer::hasNext() const { return d->hasItem() && d->current + 1 < d->list.count(); }
