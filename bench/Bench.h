#pragma once
// The benchmark program: each section registers itself and prints its own figures.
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
