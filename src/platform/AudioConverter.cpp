#include "platform/AudioConverter.h"

#include "platform/Handle.h"
#include "platform/Log.h"
#include "platform/SafeWrite.h"

#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace {

// How an MP3 target is encoded: always MPEG Layer III (LAME inside libsndfile), with one of these
// settings.
enum class Mp3Setting {
    VariableBest,      // LAME's variable bit rate at its best quality (about 245 kbps for music)
    VariableStandard,  // LAME's standard variable bit rate (about 165 kbps for music)
    VariableSmall,     // a small variable bit rate (about 100 kbps for music), enough for speech
    Constant,          // a constant bit rate, the kind every mp3 player takes
};

// The codec list. Each codec shapes the target in both directions:
//  - mp3 to wav: the WAV file is written in the codec's encoding. "MPEG Layer III" gives 16-bit
//    PCM, the plain decoding of the mp3.
//  - wav to mp3: an MP3 file always holds MPEG Layer III; the finer the codec's samples, the finer
//    the mp3. 24-bit, 32-bit and float ask for LAME's best variable bit rate, 16-bit PCM for its
//    standard one, the 8-bit encodings (8-bit PCM and the telephone codecs U-Law and A-Law) for a
//    small one, and "MPEG Layer III" itself for a constant bit rate.
// So in either direction another codec writes another kind of file (a plainer WAV, a constant
// bit rate mp3), which is what the window's advice to try another codec relies on, and every
// listed codec writes a file that the console's own player plays with the source's length and
// level. Encodings a WAV file can hold but the player cannot decode (IMA and Microsoft ADPCM,
// GSM 6.10, G721 and NMS ADPCM) are not offered, nor MPEG Layer I and II, which libsndfile does
// not write.
struct Codec {
    const char* name;
    int wavEncoding;
    Mp3Setting mp3;
};

constexpr Codec kCodecs[] = {
    {"Signed 16 bit PCM", SF_FORMAT_PCM_16, Mp3Setting::VariableStandard},
    {"MPEG Layer III", SF_FORMAT_PCM_16, Mp3Setting::Constant},
    {"Signed 24 bit PCM", SF_FORMAT_PCM_24, Mp3Setting::VariableBest},
    {"Signed 32 bit PCM", SF_FORMAT_PCM_32, Mp3Setting::VariableBest},
    {"32 bit float", SF_FORMAT_FLOAT, Mp3Setting::VariableBest},
    {"64 bit float", SF_FORMAT_DOUBLE, Mp3Setting::VariableBest},
    {"Unsigned 8 bit PCM", SF_FORMAT_PCM_U8, Mp3Setting::VariableSmall},
    {"U-Law", SF_FORMAT_ULAW, Mp3Setting::VariableSmall},
    {"A-Law", SF_FORMAT_ALAW, Mp3Setting::VariableSmall},
};

// Whether this libsndfile can write that format.
bool writable(int format)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = format;
    return sf_format_check(&info) != 0;
}

constexpr int kMp3Format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

// libsndfile's compression level (0 finest .. 1 smallest) for a constant bit rate mp3 of that
// sample rate. libsndfile spreads the level over the bit rates of the MPEG version the rate
// needs: 320..32 kbps at 32-48 kHz, 160..8 kbps at 16-24 kHz, 64..8 kbps below. The rates chosen
// (128, 64 and 32 kbps) keep every frame large enough for LAME's info frame, which tells players
// the encoder's delay and padding; below them LAME leaves it out and the file plays longer than
// its source.
double constantBitRateLevel(int sampleRate)
{
    struct Version {
        int fromRate;
        double highest, lowest, chosen;
    };
    static constexpr Version versions[] = {
        {32000, 320, 32, 128},
        {16000, 160, 8, 64},
        {0, 64, 8, 32},
    };
    for (const Version& v : versions) {
        if (sampleRate >= v.fromRate) {
            // A quarter kbps over the chosen rate, so that libsndfile's rounding down lands on it.
            return std::clamp((v.highest - v.chosen - 0.25) / (v.highest - v.lowest), 0.0, 1.0);
        }
    }
    return 0.5;
}

// Sets up the encoder of an mp3 file opened for writing, before anything is written.
bool applyMp3Setting(SNDFILE* file, Mp3Setting setting, int sampleRate)
{
    int mode = SF_BITRATE_MODE_VARIABLE;
    double level = 0.4;
    switch (setting) {
    case Mp3Setting::VariableBest:
        level = 0.0;
        break;
    case Mp3Setting::VariableStandard:
        level = 0.4;
        break;
    case Mp3Setting::VariableSmall:
        level = 0.7;
        break;
    case Mp3Setting::Constant:
        mode = SF_BITRATE_MODE_CONSTANT;
        level = constantBitRateLevel(sampleRate);
        break;
    }
    // The level first: a change of mode reinterprets the level set before it.
    return sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE
        && sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode) == SF_TRUE;
}

// The container a target is written in, from its extension; 0 when the console cannot write it.
int containerFor(const QString& target)
{
    const QString suffix = QFileInfo(target).suffix().toLower();
    if (suffix == QLatin1String("wav"))
        return SF_FORMAT_WAV;
    if (suffix == QLatin1String("mp3"))
        return SF_FORMAT_MPEG;
    return 0;
}

// An open sound file, closed when its owner goes.
struct SndFileTraits {
    using Value = SNDFILE*;
    static SNDFILE* invalid() { return nullptr; }
    static void drop(SNDFILE* file) { sf_close(file); }
};
using SndFile = Handle<SndFileTraits>;
static_assert(!std::is_copy_constructible_v<SndFile> && std::is_move_constructible_v<SndFile>,
              "an open sound file has one owner, who closes it");

// The sample rates an MPEG Layer III file can hold (MPEG 1, 2 and 2.5), and its channels.
constexpr int kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr int kMp3MaxChannels = 2;

// Why an mp3 cannot hold sound of that rate and those channels; empty when it can.
QString mp3Refusal(int sampleRate, int channels)
{
    if (std::find(std::begin(kMp3Rates), std::end(kMp3Rates), sampleRate) == std::end(kMp3Rates))
        return QStringLiteral("an mp3 takes 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz, "
                              "the source has %1 Hz")
            .arg(sampleRate);
    if (channels < 1 || channels > kMp3MaxChannels)
        return QStringLiteral("an mp3 takes 1 or 2 channels, the source has %1").arg(channels);
    return {};
}

// libsndfile's words for what went wrong with that file (or, with none, with the last open).
QString sndfileError(SNDFILE* file)
{
    return QString::fromUtf8(sf_strerror(file));
}

constexpr sf_count_t kBlockFrames = 8192;

} // namespace

void AudioConverter::initConverter()
{
    names_.clear();
    rows_.clear();
    // A codec is offered only when this libsndfile writes both of the files it stands for.
    if (!writable(kMp3Format))
        return;
    for (int row = 0; row < int(std::size(kCodecs)); ++row) {
        if (!writable(SF_FORMAT_WAV | kCodecs[row].wavEncoding))
            continue;
        rows_.append(row);
        names_.append(QString::fromUtf8(kCodecs[row].name));
    }
}

int AudioConverter::codecCount() const { return int(names_.size()); }

QString AudioConverter::codecName(int index) const { return names_.value(index); }

void AudioConverter::selectCodec(const QString& name) { selected_ = name; }

bool AudioConverter::convertAudio(const QString& source, const QString& target, int codecIndex,
                                  const std::function<void(double)>& progress) const
{
    // Every refusal and failure is logged with its reason; the caller only learns that it failed.
    const auto refuse = [&](const QString& reason) {
        qCWarning(lcConvert).noquote() << "not converted:" << source << "->" << target << "-" << reason;
        return false;
    };
    if (codecIndex < 0 || codecIndex >= rows_.size())
        return refuse(QStringLiteral("no codec at index %1 of %2").arg(codecIndex).arg(rows_.size()));
    const int major = containerFor(target);
    if (major == 0)
        return refuse(QStringLiteral("the target is neither a .wav nor an .mp3 file"));

    SF_INFO inInfo{};
    const SndFile in = SndFile::adopt(sf_open(QFile::encodeName(source).constData(), SFM_READ, &inInfo));
    if (!in)
        return refuse(QStringLiteral("the source cannot be read: ") + sndfileError(nullptr));

    // The target keeps the source's rate and channels; an encoding that cannot take them is
    // refused here, before the target is made (libsndfile's own refusal, inside its mp3 encoder,
    // would keep memory of its encoder each time).
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    const Codec& codec = kCodecs[rows_[codecIndex]];
    outInfo.format = major == SF_FORMAT_MPEG ? kMp3Format : SF_FORMAT_WAV | codec.wavEncoding;
    if (major == SF_FORMAT_MPEG) {
        if (const QString why = mp3Refusal(inInfo.samplerate, inInfo.channels); !why.isEmpty())
            return refuse(why);
    }
    if (!sf_format_check(&outInfo))
        return refuse(QStringLiteral("a %1 file cannot hold %2 Hz, %3 channels in %4")
                          .arg(major == SF_FORMAT_MPEG ? QStringLiteral("mp3") : QStringLiteral("wav"))
                          .arg(inInfo.samplerate)
                          .arg(inInfo.channels)
                          .arg(QString::fromUtf8(codec.name)));

    // The target is written as an unnamed file in its folder and gets its name only when whole.
    SafeWrite temp(target);
    if (!temp.isValid())
        return refuse(temp.errorString());

    {
        SndFile out = SndFile::adopt(sf_open_fd(temp.fd(), SFM_WRITE, &outInfo, SF_FALSE));
        if (!out)
            return refuse(QStringLiteral("the target cannot be written: ") + sndfileError(nullptr));
        if (outInfo.samplerate != inInfo.samplerate || outInfo.channels != inInfo.channels)
            return refuse(QStringLiteral("the target would not keep the source's rate and channels"));
        if (major == SF_FORMAT_MPEG && !applyMp3Setting(out.get(), codec.mp3, outInfo.samplerate))
            return refuse(QStringLiteral("the mp3 encoder cannot be set up: ") + sndfileError(out.get()));
        // Decoded mp3 can overshoot full scale a little; clip rather than wrap round.
        sf_command(out.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

        // Doubles carry every source sample exactly (32-bit integers included). One block at a
        // time keeps memory flat however long the file is.
        std::vector<double> block(size_t(kBlockFrames) * size_t(inInfo.channels));
        const sf_count_t total = inInfo.frames > 0 && inInfo.frames != SF_COUNT_MAX ? inInfo.frames : 0;
        sf_count_t done = 0;
        if (progress)
            progress(0.0);
        for (;;) {
            const sf_count_t n = sf_readf_double(in.get(), block.data(), kBlockFrames);
            if (n <= 0)
                break;
            if (sf_writef_double(out.get(), block.data(), n) != n)
                return refuse(QStringLiteral("the target cannot be written: ") + sndfileError(out.get()));
            done += n;
            if (progress && total > 0)
                progress(std::min(1.0, double(done) / double(total)));
        }
        if (sf_error(in.get()) != SF_ERR_NO_ERROR)
            return refuse(QStringLiteral("the source cannot be read: ") + sndfileError(in.get()));
        if (sf_error(out.get()) != SF_ERR_NO_ERROR)
            return refuse(QStringLiteral("the target cannot be written: ") + sndfileError(out.get()));
        if (done == 0)
            return refuse(QStringLiteral("the source holds no sound"));
        // Closing writes what the encoder still holds; its result tells whether all of it got there.
        if (const int rc = sf_close(out.release()); rc != 0)
            return refuse(QStringLiteral("the target cannot be finished: ") + QString::fromUtf8(sf_error_number(rc)));
    }

    if (!temp.publish())
        return refuse(temp.errorString());
    if (progress)
        progress(1.0);
    return true;
}
