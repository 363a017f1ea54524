// Conversions refused for their rate or channels: memory of the process after 20 refusals of a
// 96 kHz wave to mp3 and of a six-channel one, on the heap (malloc's bytes in use) and resident.
// A refusal keeps nothing, so both stay where they were.
#include "Bench.h"

#include "platform/AudioConverter.h"
#include "support/TestSupport.h"

#include <QLoggingCategory>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>

namespace {

constexpr int kRefusals = 20;

double heapInUseMB()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

void refusalBench()
{
    QTemporaryDir dir;
    const struct {
        const char* what;
        const char* source;
        int rate;
        int channels;
    } sources[] = {
        {"96 kHz stereo wave to mp3", "studio.wav", 96000, 2},
        {"48 kHz six-channel wave to mp3", "surround.wav", 48000, 6},
    };
    AudioConverter converter;
    converter.initConverter();
    // Each refusal logs its reason; the lines are left out of the figures' output.
    QLoggingCategory::setFilterRules(QStringLiteral("corvala.convert.warning=false"));
    for (const auto& s : sources) {
        const QString source = dir.filePath(QString::fromUtf8(s.source));
        if (!writeTone(source, 1.0, s.rate, s.channels)) {
            std::printf("  could not write the test material\n");
            continue;
        }
        const QString target = dir.filePath(QStringLiteral("refused.mp3"));
        // One refusal first, so that what is set up once (libsndfile's and LAME's tables) is not
        // counted.
        bool anyConverted = converter.convertAudio(source, target, 0);
        malloc_trim(0);
        const double heapBefore = heapInUseMB();
        const double residentBefore = currentResidentMB();
        for (int i = 0; i < kRefusals; ++i)
            anyConverted = converter.convertAudio(source, target, i % converter.codecCount()) || anyConverted;
        malloc_trim(0);
        const double heapGrowth = heapInUseMB() - heapBefore;
        const double residentGrowth = currentResidentMB() - residentBefore;
        std::printf("  %s, %d refusals: heap %+.3f MB (%+.1f KB a refusal), resident %+.2f MB%s\n", s.what, kRefusals,
                    heapGrowth, heapGrowth * 1024.0 / kRefusals, residentGrowth,
                    anyConverted ? "; a conversion was NOT refused" : "");
        std::printf("    (target: no growth, < 0.05 MB on the heap: %s)\n", verdict(!anyConverted && heapGrowth < 0.05));
        std::fflush(stdout);
    }
    QLoggingCategory::setFilterRules(QString());
}

const BenchRegistrar registrar("convert_refusals", refusalBench);

} // namespace
