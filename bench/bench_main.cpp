#include "BenchDemoKit.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

// Benchmarks that create processors or editors need JUCE's message machinery.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // Found before any benchmark redirects the documents folder.
    BenchDemoKit::packFile();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
