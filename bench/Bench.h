#pragma once
// The benchmark program: each section registers itself and prints its own figures.
#include <QString>

#include <functional>
#include <string>
#include <vector>

struct BenchSection {
    std::string name;
    std::function<void()> run;
};

std::vector<BenchSection>& benchSections();

struct BenchRegistrar {
    BenchRegistrar(std::string name, std::function<void()> run)
    {
        benchSections().push_back({std::move(name), std::move(run)});
    }
};

// Peak resident memory of this process, in MB.
double peakResidentMB();
// Current resident memory of this process, in MB.
double currentResidentMB();

// How a figure stands against its target, printed beside it: "meets" or "misses".
inline const char* verdict(bool met)
{
    return met ? "meets" : "misses";
}

// The median of a set of timings (-1 for none).
double median(std::vector<double> values);
// The sentence repeated up to exactly that many characters.
QString repeatedTo(const QString& sentence, qsizetype length);
