#include "platform/SpeechEngine.h"

#include "platform/Gst.h"
#include "platform/GstFailure.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QtGlobal>

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// espeak-ng is one engine per process: its data, its voice and its parameters are global. Every
// SpeechEngine shares this one state.
//
// The library is initialised once and then stays initialised until the process ends. This build of
// espeak-ng cannot be terminated and initialised again in one process (the second espeak_Terminate
// hangs in its queue thread, and every initialisation starts a thread of its own), while the console
// and its tests create and release engines many times. So releasing an engine gives up its use of
// the library and leaves the library itself loaded.
struct EspeakProcess {
    std::mutex stateMutex;         // guards the fields below but synthMutex's
    bool initialised = false;
    QString dataPath;              // the data folder the library was initialised with ("" = installed)
    int users = 0;                 // engines created on it now
    int sampleRate = 22050;
    QStringList voiceNames;        // readable, unique, in the console's order
    QHash<QString, QByteArray> voiceIds;  // readable name -> espeak voice identifier

    // Held around every espeak call that synthesises (voice, rate, espeak_Synth), so that two
    // engines never synthesise at once. A paused engine keeps it while its worker waits for the
    // player; another engine's worker waits for it but gives up as soon as its text is stopped.
    std::timed_mutex synthMutex;
    std::string currentVoice;      // the voice last loaded into the library (under synthMutex)
};

EspeakProcess& espeakProcess()
{
    // Never destroyed: the library stays loaded until the process ends (see above).
    static EspeakProcess* process = new EspeakProcess;
    return *process;
}

// The voice the library speaks with when the operator has chosen none.
constexpr const char* kDefaultVoice = "en";

// The least that a spoken text lasts, in seconds. A text that gives no sound (empty, blanks,
// punctuation only) is played as this much silence before its end is reported: an instant report
// would make a looping broadcast spin, speaking and reporting without pause.
constexpr double kShortestTextSeconds = 0.5;

// How much synthesised sound may wait for the player, in seconds. The worker blocks when this much
// is queued (the player is behind or paused), so memory stays flat whatever the text's length.
constexpr double kQueuedSeconds = 0.5;

// espeak is fed a text piece by piece, and the rate is set anew before each piece: short pieces
// let the first sound leave before the whole text is read in, and let a rate change be heard
// within a clause or two. A piece ends at the first sentence end or clause mark; a stretch with
// neither ends at its last blank, and one without a blank at the longest piece.
constexpr qsizetype kPieceLength = 100;

// Full-width and other marks that end a sentence or a clause wherever they stand.
bool isCutMark(QChar c)
{
    switch (c.unicode()) {
    case '\n': case '\r':
    case 0x3002: /* 。 */ case 0xFF01: /* ！ */ case 0xFF1F: /* ？ */ case 0x2026: /* … */
    case 0xFF0C: /* ， */ case 0x3001: /* 、 */ case 0xFF1B: /* ； */ case 0xFF1A: /* ： */
    case 0xFF0E: /* ． */
        return true;
    default:
        return false;
    }
}

// ASCII marks end a sentence or a clause only before a blank or the text's end, so that numbers
// such as 3.5 or 1,000 stay whole.
bool isAsciiCutMark(QChar c)
{
    switch (c.unicode()) {
    case '.': case '!': case '?': case ',': case ';': case ':':
        return true;
    default:
        return false;
    }
}

// The next piece of text from pos on (pos moves past it); never cut between the two halves of a
// surrogate pair.
QString nextPiece(const QString& text, qsizetype& pos)
{
    const qsizetype limit = std::min(text.size(), pos + kPieceLength);
    qsizetype end = -1;
    qsizetype afterBlank = -1;
    for (qsizetype i = pos; i < limit && end < 0; ++i) {
        const QChar c = text.at(i);
        if (isCutMark(c) || (isAsciiCutMark(c) && (i + 1 == text.size() || text.at(i + 1).isSpace())))
            end = i + 1;
        else if (c.isSpace() && i > pos)
            afterBlank = i + 1;
    }
    if (end < 0)
        end = limit == text.size() ? limit : afterBlank;
    if (end < 0) {
        end = limit;
        if (text.at(end - 1).isHighSurrogate() && end - 1 > pos)
            --end;
    }
    const QString piece = text.mid(pos, end - pos);
    pos = end;
    return piece;
}

// espeak's words per minute for the console's rate -10..10: 80 at -10, espeak's normal 175 at 0,
// 450 (espeak's fastest) at 10, in even steps on either side of 0.
int wordsPerMinute(int rate)
{
    rate = std::clamp(rate, -10, 10);
    if (rate < 0)
        return 175 + rate * 95 / 10;
    return 175 + rate * 275 / 10;
}

enum class VoiceGroup { Mandarin, Cantonese, Other };

VoiceGroup voiceGroup(const espeak_VOICE* voice)
{
    // languages: a priority byte, then the language name, for each language; the first is the
    // voice's own.
    const QString language = QString::fromUtf8(voice->languages ? voice->languages + 1 : "").toLower();
    if (language.startsWith(QLatin1String("yue")) || language.startsWith(QLatin1String("zh-yue")))
        return VoiceGroup::Cantonese;
    if (language.startsWith(QLatin1String("cmn")) || language == QLatin1String("zh")
        || language.startsWith(QLatin1String("zh-")))
        return VoiceGroup::Mandarin;
    return VoiceGroup::Other;
}

// The mbrola database a voice file names in its "mbrola <database> <translation>" line; empty when
// the file cannot be read or names none.
QString mbrolaDatabase(const QString& voiceFile)
{
    QFile file(voiceFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!file.atEnd()) {
        const QList<QByteArray> words = file.readLine().simplified().split(' ');
        if (words.size() >= 2 && words[0] == "mbrola")
            return QString::fromUtf8(words[1]);
    }
    return {};
}

// Whether an mbrola database is installed where espeak looks for it: in its data folder's mbrola
// folder, or in the system's mbrola folder, by itself or in a folder of its own name.
bool mbrolaDataInstalled(const QString& dataFolder, const QString& database)
{
    if (database.isEmpty() || database.contains(QLatin1Char('/')))
        return false;
    const QString system = QStringLiteral("/usr/share/mbrola/");
    for (const QString& path : {dataFolder + QStringLiteral("/mbrola/") + database, system + database,
                                system + database + QLatin1Char('/') + database,
                                system + QStringLiteral("voices/") + database}) {
        if (QFileInfo(path).isFile())
            return true;
    }
    return false;
}

// Reads the installed voices into the process state: readable names (espeak's "_" shown as a
// blank), each once, Mandarin voices first, then Cantonese ones, then the rest, each group by name.
// espeak lists its mbrola voices only when asked for them, and knows them also when their
// database is missing; only those whose database is installed and that espeak can load are
// offered. Loading also needs the mbrola program and the voice's phoneme translation, and a voice
// that espeak fails to load half-way leaves the library in a state in which the next synthesis
// crashes (Debian 12's mb-cn1 names a translation its espeak-ng does not ship). Runs while the
// library is being initialised, under the synthesis lock.
void readVoices(EspeakProcess& process)
{
    struct Entry {
        QString name;
        QByteArray id;
        VoiceGroup group;
    };
    std::vector<Entry> entries;
    QSet<QString> seen;
    const char* dataFolder = nullptr;
    espeak_Info(&dataFolder);
    const QString data = dataFolder ? QFile::decodeName(dataFolder) : QString();
    // Each listing replaces the one before it inside the library, so each is copied out at once.
    const auto take = [&](const espeak_VOICE** voices, bool mbrola) {
        for (int i = 0; voices && voices[i]; ++i) {
            const espeak_VOICE* voice = voices[i];
            if (!voice->name || !voice->identifier)
                continue;
            const QByteArray id(voice->identifier);
            if (mbrola != id.startsWith("mb/"))
                continue;
            if (mbrola
                && (!mbrolaDataInstalled(data, mbrolaDatabase(data + QStringLiteral("/voices/")
                                                              + QFile::decodeName(id)))
                    || espeak_SetVoiceByName(id.constData()) != EE_OK))
                continue;
            QString name = QString::fromUtf8(voice->name);
            name.replace(QLatin1Char('_'), QLatin1Char(' '));
            name = name.trimmed();
            if (name.isEmpty() || seen.contains(name))
                continue;
            seen.insert(name);
            entries.push_back({name, id, voiceGroup(voice)});
        }
    };
    take(espeak_ListVoices(nullptr), false);
    espeak_VOICE mbrolaSpec{};
    mbrolaSpec.languages = "mb";
    take(espeak_ListVoices(&mbrolaSpec), true);
    // Whatever the trial loads left behind (an mbrola program, a failed voice) is replaced.
    espeak_SetVoiceByName(kDefaultVoice);

    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.group != b.group)
            return a.group < b.group;
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.name < b.name;
    });
    process.voiceNames.clear();
    process.voiceIds.clear();
    for (const Entry& entry : entries) {
        process.voiceNames << entry.name;
        process.voiceIds.insert(entry.name, entry.id);
    }
}

// espeak-ng's words for one of its status codes, with the code itself.
QString statusText(espeak_ng_STATUS status)
{
    char text[512] = {};
    espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
    return QStringLiteral("%1 (status 0x%2)").arg(QString::fromUtf8(text)).arg(quint32(status), 0, 16);
}

// What one of espeak's older error codes means.
const char* errorText(espeak_ERROR error)
{
    switch (error) {
    case EE_OK:
        return "no error";
    case EE_INTERNAL_ERROR:
        return "internal error";
    case EE_BUFFER_FULL:
        return "buffer full";
    case EE_NOT_FOUND:
        return "not found";
    }
    return "unknown error";
}

// Whether a folder holds espeak-ng's data, itself or in its espeak-ng-data subfolder (the two
// forms espeak accepts).
bool holdsVoiceData(const QString& folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/phontab"))
        || QFileInfo::exists(folder + QStringLiteral("/espeak-ng-data/phontab"));
}

// One text being spoken: what the worker synthesises and where it pushes the sound.
struct Utterance {
    quint64 generation = 0;
    QString text;
    std::string voice;
    GstElement* appsrc = nullptr;  // owned by the pipeline
    int sampleRate = 22050;
    quint64 samplesPushed = 0;
    std::atomic<bool> cancelled{false};
};

thread_local Utterance* synthesising = nullptr;

// Pushes samples to the player; false when the pipeline no longer takes them (stopped). Blocks
// while the player's queue is full.
bool pushSamples(Utterance& u, const short* samples, quint64 count)
{
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, gsize(count * sizeof(short)), nullptr);
    if (samples)
        gst_buffer_fill(buffer, 0, samples, gsize(count * sizeof(short)));
    else
        gst_buffer_memset(buffer, 0, 0, gsize(count * sizeof(short)));
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(u.samplesPushed, GST_SECOND, guint64(u.sampleRate));
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(count, GST_SECOND, guint64(u.sampleRate));
    u.samplesPushed += count;
    return gst_app_src_push_buffer(GST_APP_SRC(u.appsrc), buffer) == GST_FLOW_OK;
}

// espeak hands over each stretch of synthesised sound here, on the worker thread. Returning 1
// makes espeak abandon the text.
int synthCallback(short* wav, int numsamples, espeak_EVENT*)
{
    Utterance* u = synthesising;
    if (!u)
        return 0;
    if (u->cancelled.load())
        return 1;
    if (wav && numsamples > 0 && !pushSamples(*u, wav, quint64(numsamples)))
        return 1;
    return u->cancelled.load() ? 1 : 0;
}

} // namespace

struct SpeechEngine::Impl {
    SpeechEngine* q = nullptr;
    ElementFactory sinkFactory;
    QString dataPath;
    bool created = false;

    std::mutex mutex;               // guards voice and the rates the worker reads
    std::string voice = kDefaultVoice;
    int rate = 0;                   // as set, held to -10..10
    int wordsPerMinute = 175;
    double volume = 1.0;            // GUI thread only, like the two below
    int volumePercent = 100;
    QString voiceName;

    // The text being spoken (GUI thread; the worker sees only its Utterance).
    std::unique_ptr<Utterance> utterance;
    gst::Element pipeline;
    gst::Element volumeElement;
    // Hands the messages of the text's pipeline to the GUI thread; each new text's pipeline is
    // watched in place of the last one, so nothing of a stopped or replaced text is handled.
    std::unique_ptr<gst::BusBridge> bridge;
    std::thread worker;
    bool paused = false;
    quint64 generation = 0;

    void synthesise(Utterance* u);
    void finishUtterance();
    void onMessage(GstMessage* message);
    void onPipelineEnded(bool reachedEnd);
};

SpeechEngine::SpeechEngine(ElementFactory sinkFactory, QString dataPath, QObject* parent)
    : QObject(parent), d(new Impl)
{
    d->q = this;
    d->sinkFactory = std::move(sinkFactory);
    d->dataPath = std::move(dataPath);
    d->bridge = std::make_unique<gst::BusBridge>(this, [this](GstMessage* message) { d->onMessage(message); });
}

SpeechEngine::~SpeechEngine()
{
    releaseEngine();
    d->bridge.reset();
}

bool SpeechEngine::createEngine()
{
    if (d->created)
        return true;

    QString path = d->dataPath;
    if (!path.isEmpty()) {
        // A data folder that is given must hold the data; espeak would otherwise quietly fall back
        // to the installed one, or fail half-way with its global state pointing at the bad folder.
        path = QDir(path).absolutePath();
        if (!QFileInfo(path).isDir() || !holdsVoiceData(path)) {
            qCWarning(lcSpeech).noquote() << "no speech engine: the folder" << path << "holds no espeak-ng data";
            return false;
        }
    }

    EspeakProcess& process = espeakProcess();
    std::lock_guard<std::mutex> lock(process.stateMutex);
    if (process.initialised && process.dataPath != path) {
        // The library holds one data folder at a time; it can change only while nobody speaks.
        if (process.users > 0) {
            qCWarning(lcSpeech).noquote() << "no speech engine: espeak-ng is in use with the data of"
                                          << (process.dataPath.isEmpty() ? QStringLiteral("its installation") : process.dataPath)
                                          << "and cannot take" << (path.isEmpty() ? QStringLiteral("the installed data") : path);
            return false;
        }
        process.initialised = false;
    }
    if (!process.initialised) {
        std::lock_guard<std::timed_mutex> synthLock(process.synthMutex);
        const QByteArray nativePath = QFile::encodeName(path);
        espeak_ng_InitializePath(path.isEmpty() ? nullptr : nativePath.constData());
        espeak_ng_ERROR_CONTEXT context = nullptr;
        espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        if (status != ENS_OK) {
            qCWarning(lcSpeech).noquote() << "no speech engine: espeak-ng did not start:" << statusText(status);
            espeak_ng_ClearErrorContext(&context);
            return false;
        }
        // Synchronous output: espeak hands every stretch of sound to synthCallback, 50 ms at a time.
        status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 50, nullptr);
        if (status != ENS_OK) {
            qCWarning(lcSpeech).noquote() << "no speech engine: espeak-ng's output did not start:" << statusText(status);
            return false;
        }
        espeak_SetSynthCallback(synthCallback);
        process.sampleRate = espeak_ng_GetSampleRate();
        process.currentVoice.clear();
        readVoices(process);
        process.dataPath = path;
        process.initialised = true;
    }
    ++process.users;
    d->created = true;
    return true;
}

void SpeechEngine::releaseEngine()
{
    d->finishUtterance();
    if (!d->created)
        return;
    d->created = false;
    EspeakProcess& process = espeakProcess();
    std::lock_guard<std::mutex> lock(process.stateMutex);
    --process.users;
}

QStringList SpeechEngine::listVoices() const
{
    if (!d->created)
        return {};
    EspeakProcess& process = espeakProcess();
    std::lock_guard<std::mutex> lock(process.stateMutex);
    return process.voiceNames;
}

bool SpeechEngine::useVoice(const QString& name)
{
    if (!d->created)
        return false;
    QByteArray id;
    {
        EspeakProcess& process = espeakProcess();
        std::lock_guard<std::mutex> lock(process.stateMutex);
        id = process.voiceIds.value(name);
    }
    if (id.isEmpty()) {
        qCWarning(lcSpeech).noquote() << "no installed voice is called" << name;
        return false;
    }
    std::lock_guard<std::mutex> lock(d->mutex);
    d->voice = id.toStdString();
    d->voiceName = name;
    return true;
}

int SpeechEngine::speak(int, const QString& text)
{
    // A new text replaces the one being spoken; the replaced text is never reported.
    d->finishUtterance();
    if (!d->created)
        return -1;

    gst::Element appsrc = gst::makeElement("appsrc");
    gst::Element pipeline = gst::Element::adopt(gst_pipeline_new("speech"));
    gst::Output output = gst::makeOutput(d->sinkFactory);
    if (!pipeline || !appsrc || !output.bin) {
        qCWarning(lcSpeech).noquote() << "text not spoken: GStreamer lacks an element of the speech pipeline"
                                      << "(appsrc, audioconvert, volume, audioresample or the sink)";
        return -1;
    }
    gst_bin_add_many(GST_BIN(pipeline.get()), appsrc.get(), output.bin.get(), nullptr);
    if (!gst_element_link(appsrc.get(), output.bin.get())) {
        qCWarning(lcSpeech).noquote() << "text not spoken: the synthesised sound cannot be linked to the output";
        return -1;
    }

    int sampleRate;
    {
        EspeakProcess& process = espeakProcess();
        std::lock_guard<std::mutex> lock(process.stateMutex);
        sampleRate = process.sampleRate;
    }
    const gst::Caps caps = gst::Caps::adopt(
        gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, GST_AUDIO_NE(S16), "layout", G_TYPE_STRING,
                            "interleaved", "rate", G_TYPE_INT, sampleRate, "channels", G_TYPE_INT, 1, nullptr));
    g_object_set(appsrc.get(), "caps", caps.get(), "format", GST_FORMAT_TIME, "block", TRUE, "max-bytes",
                 guint64(kQueuedSeconds * sampleRate * sizeof(short)), nullptr);
    g_object_set(output.volume.get(), "volume", d->volume, nullptr);

    auto u = std::make_unique<Utterance>();
    u->generation = ++d->generation;
    // A text ends at its first zero character.
    const qsizetype zero = text.indexOf(QChar(0));
    u->text = zero < 0 ? text : text.left(zero);
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        u->voice = d->voice;
    }
    u->appsrc = appsrc.get();
    u->sampleRate = sampleRate;

    d->bridge->watch(pipeline.get());
    d->pipeline = std::move(pipeline);
    d->volumeElement = std::move(output.volume);
    d->paused = false;
    d->utterance = std::move(u);
    // A sink that will not open fails here or posts its failure; either way the bus says so.
    gst_element_set_state(d->pipeline.get(), GST_STATE_PLAYING);
    Utterance* running = d->utterance.get();
    d->worker = std::thread([impl = d.get(), running] { impl->synthesise(running); });
    return 0;
}

// The worker: synthesises the text piece by piece into the pipeline, pads a text that gave (almost)
// no sound with silence, and ends the stream. It blocks while the player is behind or paused and
// gives up as soon as the text is cancelled.
void SpeechEngine::Impl::synthesise(Utterance* u)
{
    EspeakProcess& process = espeakProcess();
    qsizetype pos = 0;
    while (!u->cancelled.load() && pos < u->text.size()) {
        const QByteArray piece = nextPiece(u->text, pos).toUtf8();
        // Another engine may be synthesising; wait for it, but never past a stop.
        std::unique_lock<std::timed_mutex> synthLock(process.synthMutex, std::defer_lock);
        while (!synthLock.try_lock_for(std::chrono::milliseconds(20))) {
            if (u->cancelled.load())
                return;
        }
        if (process.currentVoice != u->voice) {
            if (const espeak_ERROR error = espeak_SetVoiceByName(u->voice.c_str()); error != EE_OK) {
                // The voice's data went away since it was listed. Synthesis after a failed load
                // can crash the library: load the default voice again and let the text end as
                // silence.
                qCWarning(lcSpeech).noquote() << "text not spoken: espeak-ng cannot load the voice"
                                              << QString::fromStdString(u->voice) << "-" << errorText(error)
                                              << "(code" << int(error) << ")";
                process.currentVoice.clear();
                if (espeak_SetVoiceByName(kDefaultVoice) == EE_OK)
                    process.currentVoice = kDefaultVoice;
                break;
            }
            process.currentVoice = u->voice;
        }
        int rate;
        {
            std::lock_guard<std::mutex> lock(mutex);
            rate = wordsPerMinute;
        }
        espeak_SetParameter(espeakRATE, rate, 0);
        synthesising = u;
        const espeak_ERROR error = espeak_Synth(piece.constData(), size_t(piece.size()) + 1, 0, POS_CHARACTER, 0,
                                                espeakCHARS_UTF8, nullptr, nullptr);
        synthesising = nullptr;
        if (error != EE_OK && !u->cancelled.load())
            qCWarning(lcSpeech).noquote() << "espeak-ng did not synthesise a piece of the text:" << errorText(error)
                                          << "(code" << int(error) << ")";
    }
    if (u->cancelled.load())
        return;
    const quint64 shortest = quint64(kShortestTextSeconds * u->sampleRate);
    if (u->samplesPushed < shortest && !pushSamples(*u, nullptr, shortest - u->samplesPushed))
        return;
    gst_app_src_end_of_stream(GST_APP_SRC(u->appsrc));
}

// Stops the text being spoken, if any: the worker is released from espeak and from the player's
// queue and joined, and the pipeline is torn down. Runs on the GUI thread.
void SpeechEngine::Impl::finishUtterance()
{
    // Nothing more of this text's pipeline reaches the GUI thread's handling.
    bridge->unwatch();
    if (utterance)
        utterance->cancelled.store(true);
    // Setting the pipeline to NULL flushes appsrc, which wakes a worker blocked on a full queue.
    if (pipeline)
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    if (worker.joinable())
        worker.join();
    pipeline.reset();
    volumeElement.reset();
    utterance.reset();
    paused = false;
}

// On the GUI thread, for every message of the text's pipeline while it is watched.
void SpeechEngine::Impl::onMessage(GstMessage* message)
{
    if (!utterance)
        return;
    if (gst::isOutputFailure(message)) {
        qCWarning(lcSpeech).noquote() << "speech output failed:" << gst::failureText(message);
        onPipelineEnded(false);
        return;
    }
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ERROR)
        qCWarning(lcSpeech).noquote() << "speech pipeline failed:" << gst::failureText(message);
    if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR)
        onPipelineEnded(type == GST_MESSAGE_EOS);
}

// The text's stream reached the sink (it has been played to its end), or the pipeline failed.
void SpeechEngine::Impl::onPipelineEnded(bool reachedEnd)
{
    finishUtterance();
    // Reported after the tear-down, so the receiver may speak again at once (a looping broadcast).
    // A failed pipeline gives no end report (a sink that fails at once would make a loop spin);
    // it says that the output could not sound.
    if (reachedEnd)
        emit q->finished();
    else
        emit q->outputFailed();
}

// Silence at once. A stopped text is never reported as ended: the end report means the text was
// spoken to its end, and a stop that reported would restart a looping broadcast.
void SpeechEngine::stopSpeaking()
{
    d->finishUtterance();
}

void SpeechEngine::pauseSpeaking()
{
    if (!d->pipeline || d->paused)
        return;
    d->paused = true;
    gst_element_set_state(d->pipeline.get(), GST_STATE_PAUSED);
}

void SpeechEngine::resumeSpeaking()
{
    if (!d->pipeline || !d->paused)
        return;
    d->paused = false;
    gst_element_set_state(d->pipeline.get(), GST_STATE_PLAYING);
}

// Takes effect from the next piece of the text being spoken, and for every later text.
void SpeechEngine::setSpeechRate(int rate)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->rate = std::clamp(rate, -10, 10);
    d->wordsPerMinute = wordsPerMinute(d->rate);
}

// Takes effect at once, also in the middle of a text.
void SpeechEngine::setSpeechVolume(int volume)
{
    d->volumePercent = std::clamp(volume, 0, 100);
    d->volume = d->volumePercent / 100.0;
    if (d->volumeElement)
        g_object_set(d->volumeElement.get(), "volume", d->volume, nullptr);
}

bool SpeechEngine::isCreated() const
{
    return d->created;
}

QString SpeechEngine::currentVoice() const
{
    return d->voiceName;
}

int SpeechEngine::speechRate() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->rate;
}

int SpeechEngine::speechVolume() const
{
    return d->volumePercent;
}
