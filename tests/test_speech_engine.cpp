// The speech engine against the real espeak-ng and GStreamer; only the sink is the test's: an
// appsink that measures what reaches it, playing in real time like a sound card.
#include "platform/SpeechEngine.h"
#include "support/LogLines.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <espeak-ng/speak_lib.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const QString kShortEnglish = QStringLiteral("Hello, welcome to the shop.");
const QString kLongEnglish = QStringLiteral(
    "This is an announcement for every customer. Please take good care of your belongings.");
const QString kChinese = QStringLiteral("你好，欢迎光临。");

// What reached the sink: per buffer its length and loudness.
class Capture {
public:
    struct Block {
        double frames;
        double rms;  // 0..1
    };

    void add(const Block& block)
    {
        std::lock_guard<std::mutex> lock(m_);
        blocks_.push_back(block);
    }
    std::vector<Block> blocks() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return blocks_;
    }
    void setRate(int rate)
    {
        std::lock_guard<std::mutex> lock(m_);
        rate_ = rate;
    }
    size_t blockCount() const { return blocks().size(); }
    // Every sample received, as it came, and the rate it came at.
    std::vector<qint16> samples() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return samples_;
    }
    int rate() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return rate_;
    }
    // Seconds of sound received from block `from` on.
    double seconds(size_t from = 0) const
    {
        std::lock_guard<std::mutex> lock(m_);
        double frames = 0;
        for (size_t i = from; i < blocks_.size(); ++i)
            frames += blocks_[i].frames;
        return rate_ > 0 ? frames / rate_ : 0;
    }
    // Loudness (RMS, 0..1) of everything received from block `from` on.
    double rms(size_t from = 0) const
    {
        std::lock_guard<std::mutex> lock(m_);
        double frames = 0, sum = 0;
        for (size_t i = from; i < blocks_.size(); ++i) {
            frames += blocks_[i].frames;
            sum += blocks_[i].rms * blocks_[i].rms * blocks_[i].frames;
        }
        return frames > 0 ? std::sqrt(sum / frames) : 0;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_);
        blocks_.clear();
        samples_.clear();
    }
    // Called on the streaming thread after each block, with the seconds received so far.
    void setOnSound(std::function<void(double)> onSound)
    {
        std::lock_guard<std::mutex> lock(m_);
        onSound_ = std::move(onSound);
    }

    // An appsink factory feeding this capture. sync: play in real time like a sound card.
    ElementFactory sink(bool sync = true)
    {
        return [this, sync] {
            GstElement* sink = gst_element_factory_make("appsink", nullptr);
            GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,channels=1,layout=interleaved");
            g_object_set(sink, "caps", caps, "sync", sync, nullptr);
            gst_caps_unref(caps);
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = &Capture::onSample;
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
            return sink;
        };
    }

private:
    static GstFlowReturn onSample(GstAppSink* sink, gpointer data)
    {
        auto* self = static_cast<Capture*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_ERROR;
        int rate = 0;
        if (GstCaps* caps = gst_sample_get_caps(sample))
            gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate);
        self->setRate(rate);
        std::function<void(double)> onSound;
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* samples = reinterpret_cast<const qint16*>(map.data);
            const size_t n = map.size / sizeof(qint16);
            double sum = 0;
            for (size_t i = 0; i < n; ++i)
                sum += double(samples[i]) * samples[i];
            self->add({double(n), n ? std::sqrt(sum / n) / 32768.0 : 0.0});
            std::lock_guard<std::mutex> lock(self->m_);
            self->samples_.insert(self->samples_.end(), samples, samples + n);
            gst_buffer_unmap(buffer, &map);
            onSound = self->onSound_;
        }
        gst_sample_unref(sample);
        if (onSound)
            onSound(self->seconds());
        return GST_FLOW_OK;
    }

    mutable std::mutex m_;
    std::vector<Block> blocks_;
    std::vector<qint16> samples_;
    int rate_ = 0;
    std::function<void(double)> onSound_;
};

// Louder than this is speech; below it is silence.
constexpr double kSpeechRms = 0.01;
constexpr double kSilenceRms = 0.0005;

// One sentence, handed to espeak whole (no clause mark inside it), so that what the engine plays
// and espeak-ng's own rendering of it come from one and the same synthesis.
const QString kSentence = QStringLiteral("Please take good care of your belongings.");

// The voiced part of a rendering: from the first to the last 10 ms window louder than -40 dB
// (the silence espeak puts before and after a sentence left out), its length and its RMS level
// in dB of full scale.
struct Voiced {
    double seconds = 0;
    double levelDb = -200;
};

Voiced voiced(const std::vector<qint16>& samples, int rate)
{
    Voiced found;
    const size_t window = size_t(rate / 100);
    if (rate <= 0 || samples.size() < window)
        return found;
    const auto windowDb = [&](size_t w) {
        double sum = 0;
        for (size_t i = w * window; i < (w + 1) * window; ++i)
            sum += double(samples[i]) * samples[i];
        return 10.0 * std::log10(std::max(sum / double(window), 1e-9) / (32768.0 * 32768.0));
    };
    const size_t windows = samples.size() / window;
    size_t first = windows, last = 0;
    for (size_t w = 0; w < windows; ++w) {
        if (windowDb(w) > -40.0) {
            first = std::min(first, w);
            last = w;
        }
    }
    if (first == windows)
        return found;
    double sum = 0;
    for (size_t i = first * window; i < (last + 1) * window; ++i)
        sum += double(samples[i]) * samples[i];
    const double count = double((last + 1 - first) * window);
    found.seconds = count / rate;
    found.levelDb = 10.0 * std::log10(sum / count / (32768.0 * 32768.0));
    return found;
}

// espeak-ng's own rendering of a text in the engine's default voice, by its command line, at
// that many words per minute (0: its default rate), read back with libsndfile.
Voiced espeakRendering(const QString& text, int wordsPerMinute)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("espeak.wav"));
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("en"), QStringLiteral("-w"), path};
    if (wordsPerMinute > 0)
        arguments << QStringLiteral("-s") << QString::number(wordsPerMinute);
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), arguments << text);
    if (!espeak.waitForStarted(20000)) {
        ADD_FAILURE() << "the espeak-ng command line is not installed";
        return {};
    }
    if (!espeak.waitForFinished(20000) || espeak.exitCode() != 0) {
        espeak.kill();
        espeak.waitForFinished();
        ADD_FAILURE() << "espeak-ng failed: " << espeak.readAllStandardError().toStdString();
        return {};
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << "espeak-ng's rendering is unreadable: " << sf_strerror(nullptr);
        return {};
    }
    std::vector<qint16> samples(size_t(info.frames) * size_t(info.channels));
    const sf_count_t read = sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(read, info.frames);
    return voiced(samples, info.samplerate);
}

// Speaks the text on an engine whose sink takes the sound as fast as it comes, to the end report,
// and measures what reached the sink.
Voiced rendered(SpeechEngine& engine, Capture& capture, const QString& text)
{
    capture.clear();
    bool ended = false;
    const QMetaObject::Connection connection =
        QObject::connect(&engine, &SpeechEngine::finished, [&] { ended = true; });
    engine.speak(0, text);
    EXPECT_TRUE(waitUntil([&] { return ended; }, 20000));
    QObject::disconnect(connection);
    return voiced(capture.samples(), capture.rate());
}

// The sentence as a fresh engine renders it, before any of its settings is changed.
void renderFresh(Voiced* fresh)
{
    Capture sound;
    SpeechEngine engine(sound.sink(false));
    ASSERT_TRUE(engine.createEngine());
    *fresh = rendered(engine, sound, kSentence);
}

class SpeechEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = std::make_unique<SpeechEngine>(capture.sink());
        QObject::connect(engine.get(), &SpeechEngine::finished, [this] { ++endReports; });
        ASSERT_TRUE(engine->createEngine());
    }
    void TearDown() override { engine.reset(); }

    QString voiceStartingWith(const QString& prefix) const
    {
        for (const QString& name : engine->listVoices()) {
            if (name.startsWith(prefix))
                return name;
        }
        return {};
    }
    bool waitForSound(double seconds) { return waitUntil([&] { return capture.seconds() >= seconds; }); }
    // Waits for the first report, then a little longer to see a second one if one comes.
    bool waitForReport()
    {
        const bool reported = waitUntil([&] { return endReports > 0; }, 20000);
        processEventsFor(700);
        return reported;
    }

    Capture capture;
    int endReports = 0;
    std::unique_ptr<SpeechEngine> engine;
};

TEST_F(SpeechEngineTest, SpeaksTextInItsVoiceAndReportsItsEndOnceWhenPlayed)
{
    struct Case {
        const char* voicePrefix;
        QString text;
    };
    const Case cases[] = {
        {"Chinese (Mandarin", kChinese},
        {"English", kShortEnglish},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voicePrefix);
        capture.clear();
        endReports = 0;
        const QString voice = voiceStartingWith(QString::fromUtf8(c.voicePrefix));
        ASSERT_FALSE(voice.isEmpty());
        ASSERT_TRUE(engine->useVoice(voice));

        // The whole text's length, rendered without real-time playback.
        Capture whole;
        {
            SpeechEngine rendering(whole.sink(false));
            ASSERT_TRUE(rendering.createEngine());
            ASSERT_TRUE(rendering.useVoice(voice));
            bool ended = false;
            QObject::connect(&rendering, &SpeechEngine::finished, [&] { ended = true; });
            rendering.speak(0, c.text);
            ASSERT_TRUE(waitUntil([&] { return ended; }, 20000));
        }

        engine->speak(0, c.text);
        EXPECT_TRUE(waitForReport());
        EXPECT_EQ(endReports, 1);
        EXPECT_GT(capture.rms(), kSpeechRms);
        EXPECT_GT(capture.seconds(), 0.5);
        // Reported once the whole text had been played, not when its synthesis ended.
        EXPECT_NEAR(capture.seconds(), whole.seconds(), 0.03 * whole.seconds());
    }
}

TEST_F(SpeechEngineTest, VoiceChosenOnceServesEveryLaterText)
{
    // The Mandarin voice reads these four characters in about 70 % of the time that espeak's
    // default English voice takes to spell them out.
    const QString text = QStringLiteral("欢迎光临");
    engine->speak(0, text);
    ASSERT_TRUE(waitForReport());
    const double withDefaultVoice = capture.seconds();

    ASSERT_TRUE(engine->useVoice(voiceStartingWith(QStringLiteral("Chinese (Mandarin"))));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        capture.clear();
        endReports = 0;
        engine->speak(0, text);
        ASSERT_TRUE(waitForReport());
        EXPECT_LT(capture.seconds(), 0.85 * withDefaultVoice);
    }
}

TEST_F(SpeechEngineTest, PauseHoldsTheSoundAndResumeGoesOnToTheEnd)
{
    engine->speak(0, kLongEnglish);
    ASSERT_TRUE(waitForSound(0.5));
    engine->pauseSpeaking();
    engine->pauseSpeaking();  // a second pause changes nothing
    processEventsFor(300);    // what was on its way has arrived
    const double held = capture.seconds();
    processEventsFor(600);
    EXPECT_EQ(capture.seconds(), held);
    EXPECT_EQ(endReports, 0);

    engine->resumeSpeaking();
    engine->resumeSpeaking();  // a second resume changes nothing
    EXPECT_TRUE(waitForReport());
    EXPECT_EQ(endReports, 1);
    EXPECT_GT(capture.seconds(), held + 1.0);
    EXPECT_GT(capture.rms(capture.blockCount() / 2), kSpeechRms);
}

TEST_F(SpeechEngineTest, StopSilencesAtOnceReportsNothingAndTheNextTextSpeaks)
{
    for (const bool pausedFirst : {false, true}) {
        SCOPED_TRACE(pausedFirst ? "stopped while paused" : "stopped while speaking");
        capture.clear();
        endReports = 0;
        engine->speak(0, kLongEnglish);
        ASSERT_TRUE(waitForSound(0.5));
        if (pausedFirst)
            engine->pauseSpeaking();
        engine->stopSpeaking();
        const double atStop = capture.seconds();
        // Longer than the whole text would have taken.
        processEventsFor(pausedFirst ? 1500 : 6000);
        EXPECT_EQ(capture.seconds(), atStop);
        EXPECT_EQ(endReports, 0);
        engine->stopSpeaking();   // stopping again is harmless
        engine->resumeSpeaking(); // nothing to resume after a stop

        capture.clear();
        engine->speak(0, kShortEnglish);
        EXPECT_TRUE(waitForReport());
        EXPECT_EQ(endReports, 1);
        EXPECT_GT(capture.rms(), kSpeechRms);
    }
}

TEST_F(SpeechEngineTest, NewTextReplacesTheOneBeingSpokenWhichIsNotReported)
{
    engine->speak(0, kLongEnglish);
    ASSERT_TRUE(waitForSound(0.3));
    engine->speak(0, kShortEnglish);
    ASSERT_TRUE(waitForReport());
    processEventsFor(1500);
    EXPECT_EQ(endReports, 1);
}

TEST_F(SpeechEngineTest, IdleCallsAreHarmless)
{
    engine->pauseSpeaking();
    engine->resumeSpeaking();
    engine->stopSpeaking();
    engine->pauseSpeaking();
    processEventsFor(300);
    EXPECT_EQ(endReports, 0);
    EXPECT_EQ(capture.blockCount(), 0u);

    // A pause while idle does not hold the next text.
    engine->speak(0, kShortEnglish);
    EXPECT_TRUE(waitForReport());
    EXPECT_EQ(endReports, 1);
}

TEST_F(SpeechEngineTest, SoundlessTextPlaysAShortSilenceThenReportsOnce)
{
    const QString cases[] = {
        QString(),
        QStringLiteral("   \n\t "),
        QStringLiteral("..."),
        QStringLiteral("。，！？"),
        QString(QChar(0)) + kShortEnglish,  // a text ends at its first zero character
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        capture.clear();
        endReports = 0;
        engine->speak(0, text);
        EXPECT_TRUE(waitForReport());
        EXPECT_EQ(endReports, 1);
        EXPECT_GE(capture.seconds(), 0.45);
        EXPECT_LT(capture.rms(), kSilenceRms);
    }
}

TEST_F(SpeechEngineTest, TextEndsAtItsFirstZeroCharacter)
{
    engine->speak(0, kShortEnglish);
    ASSERT_TRUE(waitForReport());
    const double alone = capture.seconds();

    capture.clear();
    endReports = 0;
    engine->speak(0, kShortEnglish + QChar(0) + kLongEnglish);
    ASSERT_TRUE(waitForReport());
    EXPECT_NEAR(capture.seconds(), alone, 0.1 * alone);
}

TEST_F(SpeechEngineTest, LoopingOnASoundlessTextDoesNotSpin)
{
    SpeechEngine looping(fakeSink());
    ASSERT_TRUE(looping.createEngine());
    int loops = 0;
    QObject::connect(&looping, &SpeechEngine::finished, [&] {
        ++loops;
        looping.speak(0, QString());  // what a looping broadcast does at each end
    });
    looping.speak(0, QString());
    processEventsFor(2000);
    looping.stopSpeaking();
    EXPECT_GE(loops, 1);
    EXPECT_LT(loops, 10);
}

TEST_F(SpeechEngineTest, VolumeTakesEffectAtOnceAndIsClamped)
{
    struct Case {
        int volume;
        bool silent;
    };
    for (const Case c : {Case{0, true}, Case{-20, true}, Case{100, false}, Case{250, false}}) {
        SCOPED_TRACE(c.volume);
        capture.clear();
        endReports = 0;
        engine->setSpeechVolume(c.volume);
        engine->speak(0, kShortEnglish);
        EXPECT_TRUE(waitForReport());
        EXPECT_EQ(endReports, 1);
        EXPECT_GT(capture.seconds(), 0.5);
        if (c.silent) {
            EXPECT_LT(capture.rms(), kSilenceRms);
        } else {
            EXPECT_GT(capture.rms(), kSpeechRms);
        }
    }

    // Turned down in the middle of a text: what follows is silent.
    capture.clear();
    endReports = 0;
    engine->setSpeechVolume(100);
    engine->speak(0, kLongEnglish);
    ASSERT_TRUE(waitForSound(0.5));
    EXPECT_GT(capture.rms(), kSpeechRms);
    engine->setSpeechVolume(0);
    processEventsFor(200);  // the block already at the sink plays out
    const size_t from = capture.blockCount();
    EXPECT_TRUE(waitForReport());
    EXPECT_GT(capture.seconds(from), 1.0);
    EXPECT_LT(capture.rms(from), kSilenceRms);
}

TEST_F(SpeechEngineTest, RateChangesTheSpeakingSpeedAndIsClamped)
{
    // Measured without real-time playback: only the length of the sound matters here.
    Capture fast;
    SpeechEngine measured(fast.sink(false));
    ASSERT_TRUE(measured.createEngine());
    int ends = 0;
    QObject::connect(&measured, &SpeechEngine::finished, [&] { ++ends; });
    auto lengthAt = [&](int rate) {
        fast.clear();
        ends = 0;
        measured.setSpeechRate(rate);
        measured.speak(0, kShortEnglish);
        EXPECT_TRUE(waitUntil([&] { return ends == 1; }, 20000));
        return fast.seconds();
    };
    const double slowest = lengthAt(-10);
    const double slow = lengthAt(-5);
    const double normal = lengthAt(0);
    const double quick = lengthAt(5);
    const double fastest = lengthAt(10);
    EXPECT_GT(slowest, slow);
    EXPECT_GT(slow, normal);
    EXPECT_GT(normal, quick);
    EXPECT_GT(quick, fastest);
    EXPECT_NEAR(lengthAt(-40), slowest, 0.1 * slowest);
    EXPECT_NEAR(lengthAt(40), fastest, 0.1 * fastest);
}

TEST_F(SpeechEngineTest, RateChangedWhileALongUnpunctuatedTextIsSpokenReachesTheRestOfIt)
{
    // Chinese without a single punctuation mark or blank: nothing in it marks a place to pause.
    const QString text = QStringLiteral("欢迎光临本店今天全场商品八折优惠请您慢慢选购").repeated(14);
    Capture fast;
    SpeechEngine measured(fast.sink(false));
    ASSERT_TRUE(measured.createEngine());
    ASSERT_TRUE(measured.useVoice(voiceStartingWith(QStringLiteral("Chinese (Mandarin"))));
    std::atomic<int> ends{0};
    QObject::connect(&measured, &SpeechEngine::finished, [&] { ++ends; });
    auto speakToTheEnd = [&] {
        ends = 0;
        measured.speak(0, text);
        EXPECT_TRUE(waitUntil([&] { return ends == 1; }, 60000));
        return fast.seconds();
    };

    fast.clear();
    measured.setSpeechRate(0);
    const double atNormal = speakToTheEnd();
    fast.clear();
    measured.setSpeechRate(10);
    const double atFastest = speakToTheEnd();
    ASSERT_LT(atFastest, 0.7 * atNormal);

    // Started at the normal rate and turned to the fastest once two seconds have been played: what
    // follows is spoken faster, so the whole is well shorter than at the normal rate throughout.
    fast.clear();
    measured.setSpeechRate(0);
    std::atomic<bool> turned{false};
    fast.setOnSound([&](double seconds) {
        if (seconds >= 2.0 && !turned.exchange(true))
            measured.setSpeechRate(10);
    });
    const double turnedEarly = speakToTheEnd();
    fast.setOnSound({});
    EXPECT_TRUE(turned.load());
    EXPECT_EQ(measured.speechRate(), 10);
    EXPECT_LT(turnedEarly, (atNormal + atFastest) / 2);
    EXPECT_GT(turnedEarly, atFastest);
}

TEST_F(SpeechEngineTest, RateZeroAndBothEndsSpeakAtEspeaksOwnSpeeds)
{
    Voiced fresh;
    ASSERT_NO_FATAL_FAILURE(renderFresh(&fresh));
    ASSERT_GT(fresh.seconds, 1.0);

    Capture sound;
    SpeechEngine measured(sound.sink(false));
    ASSERT_TRUE(measured.createEngine());
    struct Case {
        int rate;
        int espeakWordsPerMinute;  // 0: espeak-ng's default rate
    };
    // The ends first, so that rate 0 is one set back after others.
    for (const Case c : {Case{10, 450}, Case{-10, 80}, Case{0, 0}}) {
        SCOPED_TRACE(c.rate);
        measured.setSpeechRate(c.rate);
        const double seconds = rendered(measured, sound, kSentence).seconds;
        const double reference = espeakRendering(kSentence, c.espeakWordsPerMinute).seconds;
        ASSERT_GT(reference, 0.3);
        EXPECT_NEAR(seconds, reference, 0.05 * reference);
        if (c.rate == 0) {
            EXPECT_NEAR(seconds, fresh.seconds, 0.05 * fresh.seconds);
            EXPECT_NEAR(fresh.seconds, reference, 0.05 * reference);
        }
    }
}

TEST_F(SpeechEngineTest, VolumeSetsTheVoicesLevelFromAFreshEnginesFullLevel)
{
    Voiced fresh;
    ASSERT_NO_FATAL_FAILURE(renderFresh(&fresh));
    // A fresh engine speaks as loud as espeak-ng itself.
    const Voiced reference = espeakRendering(kSentence, 0);
    ASSERT_GT(reference.seconds, 1.0);
    EXPECT_NEAR(fresh.levelDb, reference.levelDb, 0.5);

    Capture sound;
    SpeechEngine measured(sound.sink(false));
    ASSERT_TRUE(measured.createEngine());
    struct Case {
        int volume;
        double belowFreshDb;  // the volume scales the samples: 50 is half the amplitude
        double tolerance;
    };
    for (const Case c : {Case{50, -6.02, 1.0}, Case{100, 0.0, 0.5}}) {
        SCOPED_TRACE(c.volume);
        measured.setSpeechVolume(c.volume);
        EXPECT_NEAR(rendered(measured, sound, kSentence).levelDb - fresh.levelDb, c.belowFreshDb, c.tolerance);
    }
}

TEST_F(SpeechEngineTest, ObserversGiveTheVoiceAndTheSettingsAsHeld)
{
    EXPECT_EQ(engine->currentVoice(), QString());
    EXPECT_EQ(engine->speechRate(), 0);
    EXPECT_EQ(engine->speechVolume(), 100);

    const QString mandarin = voiceStartingWith(QStringLiteral("Chinese (Mandarin"));
    ASSERT_TRUE(engine->useVoice(mandarin));
    EXPECT_EQ(engine->currentVoice(), mandarin);
    EXPECT_FALSE(engine->useVoice(QStringLiteral("No such voice")));
    EXPECT_EQ(engine->currentVoice(), mandarin);  // a refused name changes nothing

    struct Case {
        int set;
        int rate;
        int volume;
    };
    for (const Case c : {Case{-40, -10, 0}, Case{7, 7, 7}, Case{40, 10, 40}, Case{250, 10, 100}}) {
        SCOPED_TRACE(c.set);
        engine->setSpeechRate(c.set);
        engine->setSpeechVolume(c.set);
        EXPECT_EQ(engine->speechRate(), c.rate);
        EXPECT_EQ(engine->speechVolume(), c.volume);
    }
}

// The data folder the library speaks from now, as the library itself reports it.
QString libraryDataFolder()
{
    const char* folder = nullptr;
    espeak_Info(&folder);
    return folder ? QFile::decodeName(folder) : QString();
}

// A data folder like the installed one, with an mbrola database for the Mandarin mbrola voice
// (cn1) and none for any other mbrola voice.
bool prepareDataWithMbrolaCn1(const QString& installedFolder, const QString& folder)
{
    const QDir installed(installedFolder);
    if (installedFolder.isEmpty() || !installed.exists(QStringLiteral("voices/mb/mb-cn1")))
        return false;
    for (const QString& entry : installed.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (!QFile::link(installed.filePath(entry), folder + QLatin1Char('/') + entry))
            return false;
    }
    QFile database(folder + QStringLiteral("/mbrola/cn1"));
    return QDir(folder).mkdir(QStringLiteral("mbrola")) && database.open(QIODevice::WriteOnly)
        && database.write("database") > 0;
}

TEST_F(SpeechEngineTest, MbrolaVoicesAreOfferedOnlyWhenEspeakCanLoadThem)
{
    if (QFileInfo::exists(QStringLiteral("/usr/share/mbrola")))
        GTEST_SKIP() << "mbrola databases are installed on this machine";
    // espeak knows its mbrola voices whether or not their databases are installed.
    QProcess listing;
    listing.start(QStringLiteral("espeak-ng"), {QStringLiteral("--voices=mb")});
    ASSERT_TRUE(listing.waitForStarted(20000)) << "the espeak-ng command line is not installed";
    ASSERT_TRUE(listing.waitForFinished(20000));
    QStringList known;
    for (const QString& line : QString::fromUtf8(listing.readAllStandardOutput()).split(QLatin1Char('\n')).mid(1)) {
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        if (columns.size() >= 4)
            known << QString(columns[3]).replace(QLatin1Char('_'), QLatin1Char(' '));
    }
    const QString cn1 = QStringLiteral("chinese-mb-cn1");
    ASSERT_TRUE(known.contains(cn1));

    // With no database installed, none of them is offered.
    const QStringList installed = engine->listVoices();
    const QString installedData = libraryDataFolder();
    for (const QString& name : known)
        EXPECT_FALSE(installed.contains(name)) << name.toStdString();
    engine.reset();  // the library holds one data folder at a time

    QTemporaryDir data;
    ASSERT_TRUE(prepareDataWithMbrolaCn1(installedData, data.path()))
        << "espeak-ng's data folder: " << installedData.toStdString();
    {
        SpeechEngine withCn1(capture.sink(), data.path());
        ASSERT_TRUE(withCn1.createEngine());
        // cn1's database is there, but espeak cannot load the voice: this database is no real
        // one and no mbrola program is installed (and Debian 12's espeak-ng lacks the phoneme
        // translation mb-cn1 names). A voice offered all the same would crash the library at
        // its first word. The list stays as it was.
        EXPECT_EQ(withCn1.listVoices(), installed);
        EXPECT_FALSE(withCn1.useVoice(cn1));

        // The trial load left the library speaking as before.
        ASSERT_TRUE(withCn1.useVoice(installed.first()));
        capture.clear();
        bool ended = false;
        QObject::connect(&withCn1, &SpeechEngine::finished, [&] { ended = true; });
        withCn1.speak(0, kChinese);
        EXPECT_TRUE(waitUntil([&] { return ended; }, 20000));
        EXPECT_GT(capture.rms(), kSpeechRms);
    }

    // Back on the installed data, the list is as before.
    engine = std::make_unique<SpeechEngine>(capture.sink());
    ASSERT_TRUE(engine->createEngine());
    EXPECT_EQ(engine->listVoices(), installed);
}

TEST_F(SpeechEngineTest, VoicesAreReadableChineseFirstAndEachIsAccepted)
{
    const QStringList voices = engine->listVoices();
    ASSERT_FALSE(voices.isEmpty());
    EXPECT_TRUE(voices.contains(QStringLiteral("Chinese (Mandarin, latin as English)")));
    EXPECT_EQ(QSet<QString>(voices.begin(), voices.end()).size(), voices.size());

    // Mandarin, then Cantonese, then the rest by name.
    auto group = [](const QString& name) {
        // chinese-mb-cn1: the Mandarin mbrola voice, where its database is installed.
        if (name.startsWith(QStringLiteral("Chinese (Mandarin")) || name.startsWith(QStringLiteral("chinese-mb-cn")))
            return 0;
        if (name.startsWith(QStringLiteral("Chinese (Cantonese")))
            return 1;
        return 2;
    };
    EXPECT_EQ(group(voices.first()), 0);
    EXPECT_TRUE(voices.contains(QStringLiteral("Chinese (Cantonese)")));
    for (qsizetype i = 1; i < voices.size(); ++i) {
        SCOPED_TRACE(voices[i].toStdString());
        EXPECT_LE(group(voices[i - 1]), group(voices[i]));
        if (group(voices[i - 1]) == 2 && group(voices[i]) == 2) {
            EXPECT_LE(voices[i - 1].compare(voices[i], Qt::CaseInsensitive), 0);
        }
    }

    for (const QString& name : voices) {
        EXPECT_FALSE(name.contains(QLatin1Char('_'))) << name.toStdString();
        EXPECT_TRUE(engine->useVoice(name)) << name.toStdString();
    }
    EXPECT_FALSE(engine->useVoice(QStringLiteral("No such voice")));
    EXPECT_FALSE(engine->useVoice(QString()));
}

TEST_F(SpeechEngineTest, EngineWithoutVoiceDataDoesNothingAndHarmsNoOtherEngine)
{
    QTemporaryDir empty;
    const QString folders[] = {empty.path(), empty.path() + QStringLiteral("/missing")};
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        Capture silent;
        SpeechEngine broken(silent.sink(), folder);
        EXPECT_FALSE(broken.createEngine());
        EXPECT_FALSE(broken.isCreated());
        EXPECT_TRUE(broken.listVoices().isEmpty());
        EXPECT_FALSE(broken.useVoice(QStringLiteral("Chinese (Mandarin, latin as English)")));
        int ends = 0;
        QObject::connect(&broken, &SpeechEngine::finished, [&] { ++ends; });
        broken.setSpeechRate(3);
        broken.setSpeechVolume(50);
        broken.speak(0, kShortEnglish);
        broken.pauseSpeaking();
        broken.resumeSpeaking();
        broken.stopSpeaking();
        broken.speak(0, QString());
        processEventsFor(1000);
        EXPECT_EQ(ends, 0);
        EXPECT_EQ(silent.blockCount(), 0u);
        broken.releaseEngine();
    }

    // The engine made before still speaks, and so does one made after.
    engine->speak(0, kShortEnglish);
    EXPECT_TRUE(waitForReport());
    EXPECT_EQ(endReports, 1);
    engine.reset();

    Capture after;
    SpeechEngine later(after.sink());
    ASSERT_TRUE(later.createEngine());
    EXPECT_FALSE(later.listVoices().isEmpty());
    int ends = 0;
    QObject::connect(&later, &SpeechEngine::finished, [&] { ++ends; });
    later.speak(0, kShortEnglish);
    EXPECT_TRUE(waitUntil([&] { return ends == 1; }, 20000));
    EXPECT_GT(after.rms(), kSpeechRms);
}

TEST_F(SpeechEngineTest, ReleasingWhileSpeakingOrPausedEndsCleanlyAndTheEngineCanBeMadeAgain)
{
    for (const bool pausedFirst : {false, true}) {
        SCOPED_TRACE(pausedFirst ? "released while paused" : "released while speaking");
        capture.clear();
        endReports = 0;
        ASSERT_TRUE(engine->createEngine());
        engine->speak(0, kLongEnglish);
        ASSERT_TRUE(waitForSound(0.3));
        if (pausedFirst)
            engine->pauseSpeaking();
        engine->releaseEngine();
        EXPECT_FALSE(engine->isCreated());
        EXPECT_TRUE(engine->listVoices().isEmpty());
        const double atRelease = capture.seconds();
        engine->speak(0, kShortEnglish);  // a released engine speaks nothing
        processEventsFor(1500);
        EXPECT_EQ(capture.seconds(), atRelease);
        EXPECT_EQ(endReports, 0);
    }

    // Made again (also a second engine beside it), it lists voices and speaks.
    ASSERT_TRUE(engine->createEngine());
    Capture beside;
    auto second = std::make_unique<SpeechEngine>(beside.sink());
    ASSERT_TRUE(second->createEngine());
    EXPECT_EQ(second->listVoices(), engine->listVoices());
    second.reset();  // releasing one leaves the other working
    capture.clear();
    engine->speak(0, kShortEnglish);
    EXPECT_TRUE(waitForReport());
    EXPECT_EQ(endReports, 1);
    EXPECT_GT(capture.rms(), kSpeechRms);

    // Destroyed while paused in the middle of a text.
    capture.clear();
    engine->speak(0, kLongEnglish);
    ASSERT_TRUE(waitForSound(0.3));
    engine->pauseSpeaking();
    engine.reset();
    processEventsFor(300);
    EXPECT_EQ(endReports, 1);
}

} // namespace

// The engine's failures are logged in the speech category with their reason: an output that does
// not open (the sink's name, GStreamer's message and its debug text with the system's words), and
// a data folder that holds no voices.
TEST_F(SpeechEngineTest, FailuresAreLoggedWithTheirReason)
{
    LogLines log;
    QTemporaryDir dir;
    const QString unwritable = dir.filePath(QStringLiteral("no-such-folder/speech.raw"));
    SpeechEngine broken([unwritable] {
        GstElement* sink = gst_element_factory_make("filesink", "the-broken-sink");
        g_object_set(sink, "location", QFile::encodeName(unwritable).constData(), nullptr);
        return sink;
    });
    ASSERT_TRUE(broken.createEngine());
    int failures = 0;
    QObject::connect(&broken, &SpeechEngine::outputFailed, [&] { ++failures; });
    broken.speak(0, kShortEnglish);
    ASSERT_TRUE(waitUntil([&] { return failures > 0; }));
    EXPECT_TRUE(log.has("corvala.speech", {QStringLiteral("output failed"), QStringLiteral("the-broken-sink"),
                                           QStringLiteral("Could not open file"), unwritable,
                                           QString::fromLocal8Bit(std::strerror(ENOENT))}))
        << log.of("corvala.speech").toStdString();

    SpeechEngine noVoices(capture.sink(), dir.path());
    EXPECT_FALSE(noVoices.createEngine());
    EXPECT_TRUE(log.has("corvala.speech", {QStringLiteral("no espeak-ng data"), dir.path()}))
        << log.of("corvala.speech").toStdString();
}
