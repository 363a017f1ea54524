// The audio converter over libsndfile: its codec list, conversions both ways, and what a failed
// conversion leaves behind.
#include "platform/AudioConverter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>

namespace {

// libsndfile's own position of an encoding name in its list of encodings; -1 when unknown.
int libsndfilePosition(const QString& name)
{
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info);
        if (name == QString::fromUtf8(info.name))
            return i;
    }
    return -1;
}

int codecIndex(const AudioConverter& converter, const QString& name)
{
    for (int i = 0; i < converter.codecCount(); ++i)
        if (converter.codecName(i) == name)
            return i;
    return -1;
}

struct FileFacts {
    int format = 0;
    int channels = 0;
    int samplerate = 0;
};

FileFacts factsOf(const QString& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return {};
    sf_close(f);
    return {info.format, info.channels, info.samplerate};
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

TEST_F(AudioConverterTest, CodecListHoldsWhatWavOrMp3CanTakeInLibsndfilesOrder)
{
    ASSERT_GT(converter.codecCount(), 0);
    int previous = -1;
    for (int i = 0; i < converter.codecCount(); ++i) {
        const int position = libsndfilePosition(converter.codecName(i));
        ASSERT_GE(position, 0) << converter.codecName(i).toStdString() << " is not a libsndfile name";
        EXPECT_GT(position, previous) << "out of libsndfile's order, or listed twice: "
                                      << converter.codecName(i).toStdString();
        previous = position;
    }
    // Encodings that a WAV or an MP3 file takes (GSM 6.10 only in mono), and ones that neither does.
    const struct {
        const char* name;
        bool listed;
    } cases[] = {
        {"Signed 16 bit PCM", true}, {"Unsigned 8 bit PCM", true}, {"32 bit float", true},
        {"A-Law", true},             {"IMA ADPCM", true},          {"GSM 6.10", true},
        {"MPEG Layer III", true},    {"Signed 8 bit PCM", false},  {"Vorbis", false},
        {"12 bit DWVW", false},      {"16 bit ALAC", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codecIndex(converter, QString::fromUtf8(c.name)) >= 0, c.listed) << c.name;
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
        {"c.mp3", 8000, 1, "c.wav", "GSM 6.10", SF_FORMAT_WAV | SF_FORMAT_GSM610},
        {"d.mp3", 44100, 2, "d.wav", "Microsoft ADPCM", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM},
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

        const FileFacts facts = factsOf(target);
        EXPECT_EQ(facts.format, c.expectedFormat);
        EXPECT_EQ(facts.channels, c.channels);
        EXPECT_EQ(facts.samplerate, c.rate);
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
    const QString monoWav = file(QStringLiteral("mono.wav"));
    const QString stereoWav = file(QStringLiteral("stereo.wav"));
    const QString hiRateWav = file(QStringLiteral("hirate.wav"));
    const QString stereoMp3 = file(QStringLiteral("stereo.mp3"));
    const QString text = file(QStringLiteral("notes.mp3"));
    ASSERT_TRUE(writeTone(monoWav, 1.0, 8000, 1));
    ASSERT_TRUE(writeTone(stereoWav, 1.0, 44100, 2));
    ASSERT_TRUE(writeTone(hiRateWav, 1.0, 96000, 1));
    ASSERT_TRUE(writeTone(stereoMp3, 1.0, 44100, 2));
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
        {monoWav, "pcm.mp3", "Signed 16 bit PCM", "PCM does not fit an mp3 file"},
        {stereoMp3, "layer3.wav", "MPEG Layer I", "Layer I does not fit a wav file"},
        {monoWav, "layer1.mp3", "MPEG Layer I", "libsndfile encodes no Layer I"},
        {stereoMp3, "gsm.wav", "GSM 6.10", "GSM 6.10 takes one channel only"},
        {hiRateWav, "hirate.mp3", "MPEG Layer III", "mp3 takes no 96 kHz"},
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
    EXPECT_FALSE(converter.convertAudio(monoWav, existing, codecIndex(converter, QStringLiteral("A-Law"))));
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
