// Prints what the console's users wait for. Run: corvala_bench [section ...]
#include "Bench.h"
#include "ui/Fonts.h"

#include <QApplication>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

std::vector<BenchSection>& benchSections()
{
    // A function-local static, so registrars in other files can add sections during static
    // initialization, before main runs.
    static std::vector<BenchSection> sections;
    return sections;
}

static double statusMB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // A line such as "VmHWM:   123456 kB" gives 123456 / 1024, about 120.6 MB, because stod
        // skips the spaces and stops at " kB". The result is 0 when the key is missing.
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::string(key).size())) / 1024.0;
    }
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper middle value, so of four values it gives the third
    // after sorting.
    return values.empty() ? -1 : values[values.size() / 2];
}

QString repeatedTo(const QString& sentence, qsizetype length)
{
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += sentence;
    text.truncate(length);
    return text;
}

double peakResidentMB() { return statusMB("VmHWM:"); }
double currentResidentMB() { return statusMB("VmRSS:"); }

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform, so windows can be created without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    installConsoleFonts();
    for (const BenchSection& section : benchSections()) {
        // With no arguments every section runs, in registration order; otherwise only the sections
        // named on the command line run.
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || section.name == argv[i];
        if (!wanted)
            continue;
        std::printf("== %s\n", section.name.c_str());
        std::fflush(stdout);
        section.run();
    }
    return 0;
}
