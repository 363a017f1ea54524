#include "platform/AudioConverter.h"

#include "platform/SafeWrite.h"

#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace {

// Whether a file of that container can hold that encoding, for some channel count.
bool containerTakes(int major, int subtype)
{
    for (int channels : {1, 2}) {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = channels;
        info.format = major | subtype;
        if (sf_format_check(&info))
            return true;
    }
    return false;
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

struct SndFile {
    SNDFILE* file = nullptr;
    ~SndFile()
    {
        if (file)
            sf_close(file);
    }
    // Closes the file and tells whether everything written reached it.
    bool close()
    {
        const int rc = file ? sf_close(file) : 0;
        file = nullptr;
        return rc == 0;
    }
};

constexpr sf_count_t kBlockFrames = 8192;

} // namespace

void AudioConverter::initConverter()
{
    names_.clear();
    subtypes_.clear();
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO format{};
        format.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &format, sizeof format) != 0)
            continue;
        const int subtype = format.format & SF_FORMAT_SUBMASK;
        if (subtypes_.contains(subtype))
            continue;
        if (!containerTakes(SF_FORMAT_WAV, subtype) && !containerTakes(SF_FORMAT_MPEG, subtype))
            continue;
        subtypes_.append(subtype);
        names_.append(QString::fromUtf8(format.name));
    }
}

int AudioConverter::codecCount() const { return int(names_.size()); }

QString AudioConverter::codecName(int index) const { return names_.value(index); }

void AudioConverter::selectCodec(const QString& name) { selected_ = name; }

bool AudioConverter::convertAudio(const QString& source, const QString& target, int codecIndex,
                                  const std::function<void(double)>& progress) const
{
    if (codecIndex < 0 || codecIndex >= subtypes_.size())
        return false;
    const int major = containerFor(target);
    if (major == 0)
        return false;

    SndFile in;
    SF_INFO inInfo{};
    in.file = sf_open(QFile::encodeName(source).constData(), SFM_READ, &inInfo);
    if (!in.file)
        return false;

    // The target keeps the source's rate and channels; an encoding that cannot take them fails.
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    outInfo.format = major | subtypes_[codecIndex];
    if (!sf_format_check(&outInfo))
        return false;

    // The target is written as an unnamed file in its folder and gets its name only when whole.
    SafeWrite temp(target);
    if (!temp.isValid())
        return false;

    {
        SndFile out;
        out.file = sf_open_fd(temp.fd(), SFM_WRITE, &outInfo, SF_FALSE);
        if (!out.file)
            return false;
        if (outInfo.samplerate != inInfo.samplerate || outInfo.channels != inInfo.channels)
            return false;
        // Decoded mp3 can overshoot full scale a little; clip rather than wrap round.
        sf_command(out.file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

        // Doubles carry every source sample exactly (32-bit integers included). One block at a
        // time keeps memory flat however long the file is.
        std::vector<double> block(size_t(kBlockFrames) * size_t(inInfo.channels));
        const sf_count_t total = inInfo.frames > 0 && inInfo.frames != SF_COUNT_MAX ? inInfo.frames : 0;
        sf_count_t done = 0;
        if (progress)
            progress(0.0);
        for (;;) {
            const sf_count_t n = sf_readf_double(in.file, block.data(), kBlockFrames);
            if (n <= 0)
                break;
            if (sf_writef_double(out.file, block.data(), n) != n)
                return false;
            done += n;
            if (progress && total > 0)
                progress(std::min(1.0, double(done) / double(total)));
        }
        if (sf_error(in.file) != SF_ERR_NO_ERROR || sf_error(out.file) != SF_ERR_NO_ERROR)
            return false;
        if (done == 0)
            return false;
        if (!out.close())
            return false;
    }

    if (!temp.publish())
        return false;
    if (progress)
        progress(1.0);
    return true;
}
