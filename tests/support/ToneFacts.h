#pragma once
// What a recorded audio file holds, measured from its samples: length, loudness and the frequency
// of its strongest tone. Header-only, read with libsndfile.
#include <QFile>
#include <QString>

#include <sndfile.h>

#include <cmath>
#include <vector>

struct ToneFacts {
    bool readable = false;
    int rate = 0;
    double seconds = 0;
    // Root mean square of the first channel, in dB below full scale (-inf for silence).
    double levelDb = -INFINITY;
    // The frequency of the strongest sine in the first channel, in Hz, and the share of the
    // signal's power that this one sine holds (1 for a clean tone).
    double frequency = 0;
    double toneShare = 0;
};

namespace tonefacts {

// Power of the sine of frequency f in the samples (Goertzel), scaled so that a sine of amplitude
// A over the whole stretch gives A*A/2.
inline double powerAt(const std::vector<double>& x, double f, int rate)
{
    const double w = 2.0 * M_PI * f / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos(w);
    const double im = s2 * std::sin(w);
    const double n = double(x.size());
    return 2.0 * (re * re + im * im) / (n * n);
}

} // namespace tonefacts

// Reads the whole file. The first and last 50 ms stay out of the frequency search, so that a
// start or an end that is not a whole period does not blur it.
inline ToneFacts toneFacts(const QString& path)
{
    ToneFacts facts;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return facts;
    std::vector<double> all(size_t(info.frames) * size_t(info.channels));
    const sf_count_t got = sf_readf_double(file, all.data(), info.frames);
    sf_close(file);
    if (got != info.frames || info.frames <= 0)
        return facts;
    facts.readable = true;
    facts.rate = info.samplerate;
    facts.seconds = double(info.frames) / info.samplerate;

    std::vector<double> first(size_t(info.frames));
    for (sf_count_t i = 0; i < info.frames; ++i)
        first[size_t(i)] = all[size_t(i * info.channels)];
    double sum = 0;
    for (double v : first)
        sum += v * v;
    const double meanSquare = sum / double(first.size());
    if (meanSquare <= 0)
        return facts;
    facts.levelDb = 10.0 * std::log10(meanSquare);

    const size_t margin = size_t(info.samplerate / 20);
    if (first.size() <= 4 * margin)
        return facts;
    const std::vector<double> middle(first.begin() + long(margin), first.end() - long(margin));
    double middleSum = 0;
    for (double v : middle)
        middleSum += v * v;
    const double middlePower = middleSum / double(middle.size());
    // A search over the whole band in steps just under the resolution the length gives, then a
    // finer one around the strongest step.
    const double step = 0.9 * info.samplerate / double(middle.size());
    double best = 0, bestPower = -1;
    const double nyquist = info.samplerate / 2.0;
    for (double f = 10.0; f < nyquist - 10.0; f += step) {
        const double p = tonefacts::powerAt(middle, f, info.samplerate);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    const double coarse = best;
    for (double f = coarse - step; f <= coarse + step; f += step / 10.0) {
        const double p = tonefacts::powerAt(middle, f, info.samplerate);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    facts.frequency = best;
    facts.toneShare = middlePower > 0 ? bestPower / middlePower : 0;
    return facts;
}
