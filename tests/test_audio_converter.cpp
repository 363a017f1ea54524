// The audio converter over libsndfile: its codec list, conversions both ways played back through
// the console's own media player, and what a failed conversion leaves behind.
#include "expected_codecs.h"
#include "platform/AudioConverter.h"
#include "support/PlayedSound.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

int codecIndex(const AudioConverter& converter, const QString& name)
{
    for (int i = 0; i < converter.codecCount(); ++i)
        if (converter.codecName(i) == name)
            return i;
    return -1;
}

// Whether an mp3 file was written at a constant or a variable bit rate (SF_BITRATE_MODE_*); -1
// when it cannot be read.
int mp3BitrateMode(const QString& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return -1;
    const int mode = sf_command(f, SFC_GET_BITRATE_MODE, nullptr, 0);
    sf_close(f);
    return mode;
}

// Music-like material: a tone under steady noise, in 16-bit PCM, so that an mp3 encoder has
// something to spend its bits on.
bool writeTuneWithNoise(const QString& path, double seconds, int rate, int channels)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> samples(size_t(seconds * rate) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2 * M_PI * 330.0 * double(i / size_t(channels)) / rate)) + noise(random);
    const sf_count_t frames = sf_count_t(samples.size() / size_t(channels));
    const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
    return sf_close(f) == 0 && ok;
}

// The folder's entries, hidden ones too (a left temporary file would be hidden).
QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class AudioConverterTest : public ::testing::Test {
protected:
    void SetUp() override { converter.initConverter(); }
    QString file(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    QTemporaryDir dir;
    AudioConverter converter;
};

} // namespace

TEST_F(AudioConverterTest, CodecListOffersWhatThePlayerPlaysWithSixteenBitPcmFirst)
{
    QStringList names;
    for (int i = 0; i < converter.codecCount(); ++i)
        names << converter.codecName(i);
    QStringList expected;
    for (const ExpectedCodec& codec : kExpectedCodecs)
        expected << QString::fromUtf8(codec.name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(converter.codecName(0), QStringLiteral("Signed 16 bit PCM"));
    // Nothing the player cannot decode, nor what libsndfile cannot write.
    for (const char* absent : {"IMA ADPCM", "Microsoft ADPCM", "GSM 6.10", "32kbs G721 ADPCM", "16kbs NMS ADPCM",
                               "MPEG Layer I", "MPEG Layer II"})
        EXPECT_FALSE(names.contains(QString::fromUtf8(absent))) << absent;
    EXPECT_TRUE(converter.codecName(converter.codecCount()).isEmpty());
}

TEST_F(AudioConverterTest, InitialisingAgainGivesTheSameList)
{
    QStringList first;
    for (int i = 0; i < converter.codecCount(); ++i)
        first << converter.codecName(i);
    converter.initConverter();
    QStringList second;
    for (int i = 0; i < converter.codecCount(); ++i)
        second << converter.codecName(i);
    EXPECT_EQ(first, second);
}

TEST_F(AudioConverterTest, FittingCodecConvertsAndKeepsLengthRateAndChannels)
{
    const struct {
        const char* source;
        int rate;
        int channels;
        const char* target;
        const char* codec;
        int expectedFormat;
    } cases[] = {
        {"a.mp3", 44100, 2, "a.wav", "Signed 16 bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"b.mp3", 22050, 1, "b.wav", "32 bit float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"c.mp3", 8000, 1, "c.wav", "U-Law", SF_FORMAT_WAV | SF_FORMAT_ULAW},
        {"d.mp3", 44100, 2, "d.wav", "Unsigned 8 bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        {"e.wav", 44100, 2, "e.mp3", "MPEG Layer III", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        {"f.wav", 16000, 1, "f.mp3", "MPEG Layer III", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    const double seconds = 3.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target + " with " + c.codec);
        const QString source = file(QString::fromUtf8(c.source));
        const QString target = file(QString::fromUtf8(c.target));
        ASSERT_TRUE(writeTone(source, seconds, c.rate, c.channels));
        const int index = codecIndex(converter, QString::fromUtf8(c.codec));
        ASSERT_GE(index, 0);

        QList<double> reported;
        ASSERT_TRUE(converter.convertAudio(source, target, index, [&](double p) { reported << p; }));

        const AudioFacts facts = audioFacts(target);
        EXPECT_EQ(facts.format, c.expectedFormat);
        EXPECT_EQ(facts.channels, c.channels);
        EXPECT_EQ(facts.rate, c.rate);
        // An mp3 frame is 1152 samples at most; allow about two of them for the codec's padding.
        EXPECT_NEAR(audioLength(target), audioLength(source), 2 * 1152.0 / c.rate);
        EXPECT_NEAR(audioLength(target), seconds, 3 * 1152.0 / c.rate);

        ASSERT_FALSE(reported.isEmpty());
        EXPECT_DOUBLE_EQ(reported.last(), 1.0);
        for (int i = 1; i < reported.size(); ++i)
            EXPECT_LE(reported[i - 1], reported[i]);
        for (double p : reported) {
            EXPECT_GE(p, 0.0);
            EXPECT_LE(p, 1.0);
        }
    }
    // Only sources and targets: no temporary file stays behind.
    EXPECT_EQ(entriesOf(dir.path()).size(), 2 * int(std::size(cases)));
}

// Every codec of the list in both directions: the target is the codec's kind of file, and the
// console's own player plays it with the source's tone, level and length.
TEST_F(AudioConverterTest, EveryCodecConvertsEitherWayIntoSoundThePlayerPlays)
{
    const double seconds = 2.0;
    const double amplitude = 0.5;  // writeTone's
    struct Shape {
        const char* source;
        int rate;
        int channels;
        double frequency;
        const char* targetExtension;
    };
    const Shape shapes[] = {
        {"music.mp3", 44100, 2, 440.0, "wav"},
        {"voice.mp3", 22050, 1, 1000.0, "wav"},
        {"music.wav", 44100, 2, 440.0, "mp3"},
        {"recording.wav", 8000, 1, 1000.0, "mp3"},  // what the microphone records
    };
    ASSERT_EQ(converter.codecCount(), int(std::size(kExpectedCodecs)));
    for (const Shape& shape : shapes) {
        const QString source = file(QString::fromUtf8(shape.source));
        ASSERT_TRUE(writeTone(source, seconds, shape.rate, shape.channels, shape.frequency));
        const bool toMp3 = QLatin1String(shape.targetExtension) == QLatin1String("mp3");
        for (int i = 0; i < converter.codecCount(); ++i) {
            const ExpectedCodec& codec = kExpectedCodecs[i];
            SCOPED_TRACE(std::string(shape.source) + " -> " + shape.targetExtension + " with " + codec.name);
            const QString target = file(QStringLiteral("out-%1-%2.%3")
                                            .arg(QFileInfo(source).completeBaseName())
                                            .arg(i)
                                            .arg(QLatin1String(shape.targetExtension)));
            ASSERT_TRUE(converter.convertAudio(source, target, i));

            const AudioFacts facts = audioFacts(target);
            if (toMp3) {
                EXPECT_EQ(facts.format, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
                EXPECT_EQ(mp3BitrateMode(target), codec.mp3BitrateMode);
            } else {
                EXPECT_EQ(facts.format, codec.wavFormat);
            }

            const PlayedSound played = playThroughMediaPlayer(target);
            ASSERT_TRUE(played.ended) << "the player did not play it to its end";
            EXPECT_EQ(played.rate, shape.rate);
            ASSERT_EQ(played.channels, shape.channels);
            EXPECT_NEAR(played.seconds, seconds, 0.02);
            EXPECT_NEAR(played.reportedSeconds, seconds, 0.05);
            for (int c = 0; c < played.channels; ++c) {
                EXPECT_NEAR(played.levelDb[c], sineLevelDb(amplitude), 1.0) << "channel " << c;
                EXPECT_NEAR(played.frequency[c], shape.frequency, shape.frequency * 0.01) << "channel " << c;
            }
        }
    }
}

// In the wav to mp3 direction a finer codec asks for a finer mp3: its variable bit rate grows with
// the codec's samples, and "MPEG Layer III" writes a constant 128 kbps at 44.1 kHz.
TEST_F(AudioConverterTest, FinerCodecGivesALargerMp3)
{
    const double seconds = 4.0;
    const QString source = file(QStringLiteral("tune.wav"));
    ASSERT_TRUE(writeTuneWithNoise(source, seconds, 44100, 2));
    std::map<int, QList<qint64>> sizesByFineness;
    for (int i = 0; i < converter.codecCount(); ++i) {
        const QString target = file(QStringLiteral("tune-%1.mp3").arg(i));
        ASSERT_TRUE(converter.convertAudio(source, target, i)) << kExpectedCodecs[i].name;
        sizesByFineness[kExpectedCodecs[i].mp3Fineness] << QFileInfo(target).size();
    }
    ASSERT_EQ(sizesByFineness.size(), 4u);
    for (int fineness = 1; fineness < 3; ++fineness) {
        const auto& coarser = sizesByFineness[fineness];
        const auto& finer = sizesByFineness[fineness + 1];
        EXPECT_LT(*std::max_element(coarser.begin(), coarser.end()), *std::min_element(finer.begin(), finer.end()))
            << "fineness " << fineness << " against " << fineness + 1;
    }
    ASSERT_EQ(sizesByFineness[0].size(), 1);
    EXPECT_NEAR(sizesByFineness[0].first() * 8.0 / seconds, 128000.0, 128000.0 * 0.05);
}

TEST_F(AudioConverterTest, ConvertedSoundKeepsItsLevel)
{
    // A wrapped-round or silent output would keep the length but not the level.
    const QString source = file(QStringLiteral("tone.mp3"));
    const QString target = file(QStringLiteral("tone.wav"));
    ASSERT_TRUE(writeTone(source, 2.0, 44100, 1));
    ASSERT_TRUE(converter.convertAudio(source, target, codecIndex(converter, QStringLiteral("Signed 16 bit PCM"))));
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(target).constData(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> samples(size_t(info.frames));
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    double sumSquares = 0;
    for (float s : samples)
        sumSquares += double(s) * s;
    const double rms = std::sqrt(sumSquares / double(samples.size()));
    // writeTone writes a sine of amplitude 0.5: its RMS is 0.5 / sqrt(2).
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.03);
}

TEST_F(AudioConverterTest, FailedConversionLeavesNoFileAndAnExistingTargetUntouched)
{
    const QString stereoWav = file(QStringLiteral("stereo.wav"));
    const QString hiRateWav = file(QStringLiteral("hirate.wav"));
    const QString surroundWav = file(QStringLiteral("surround.wav"));
    const QString text = file(QStringLiteral("notes.mp3"));
    ASSERT_TRUE(writeTone(stereoWav, 1.0, 44100, 2));
    ASSERT_TRUE(writeTone(hiRateWav, 1.0, 96000, 1));
    ASSERT_TRUE(writeTone(surroundWav, 1.0, 48000, 6));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a sound at all, only words\n");
    }
    const struct {
        QString source;
        const char* target;
        const char* codec;
        const char* why;
    } cases[] = {
        {hiRateWav, "hirate.mp3", "Signed 16 bit PCM", "mp3 takes no 96 kHz"},
        {hiRateWav, "hirate-cbr.mp3", "MPEG Layer III", "mp3 takes no 96 kHz at a constant bit rate either"},
        {surroundWav, "surround.mp3", "Signed 16 bit PCM", "mp3 takes two channels at most"},
        {text, "text.wav", "Signed 16 bit PCM", "the source is no sound"},
        {file(QStringLiteral("missing.mp3")), "missing.wav", "Signed 16 bit PCM", "no source"},
        {stereoWav, "other.ogg", "Signed 16 bit PCM", "neither a wav nor an mp3 target"},
        {stereoWav, "nofolder/x.mp3", "MPEG Layer III", "the target's folder does not exist"},
    };
    const QStringList before = entriesOf(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const int index = codecIndex(converter, QString::fromUtf8(c.codec));
        ASSERT_GE(index, 0);
        EXPECT_FALSE(converter.convertAudio(c.source, file(QString::fromUtf8(c.target)), index));
        EXPECT_EQ(entriesOf(dir.path()), before);
    }
    // An index outside the list fails the same way.
    EXPECT_FALSE(converter.convertAudio(stereoWav, file(QStringLiteral("x.mp3")), converter.codecCount()));
    EXPECT_FALSE(converter.convertAudio(stereoWav, file(QStringLiteral("x.mp3")), -1));
    EXPECT_EQ(entriesOf(dir.path()), before);

    // A target that is there already stays byte for byte as it was.
    const QString existing = file(QStringLiteral("existing.mp3"));
    const QByteArray earlier("an earlier file the operator keeps");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    EXPECT_FALSE(converter.convertAudio(hiRateWav, existing, codecIndex(converter, QStringLiteral("A-Law"))));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), earlier);
    EXPECT_EQ(entriesOf(dir.path()).size(), before.size() + 1);
}

TEST_F(AudioConverterTest, SuccessfulConversionReplacesAnExistingTarget)
{
    const QString source = file(QStringLiteral("s.wav"));
    const QString target = file(QStringLiteral("s.mp3"));
    ASSERT_TRUE(writeTone(source, 1.0, 44100, 1));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ASSERT_TRUE(converter.convertAudio(source, target, codecIndex(converter, QStringLiteral("MPEG Layer III"))));
    EXPECT_NEAR(audioLength(target), 1.0, 2 * 1152.0 / 44100);
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("s.mp3"), QStringLiteral("s.wav")}));
    // The file gets the permissions a new file gets under the umask, not a private temporary's.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}
