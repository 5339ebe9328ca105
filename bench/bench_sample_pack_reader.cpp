#include "BenchPacks.h"
#include "samples/SamplePackReader.h"

#include <benchmark/benchmark.h>

// Opening a pack reads and indexes its whole entry table.
static void BM_PackOpenAndIndex (benchmark::State& state)
{
    const auto file = BenchPacks::write ("entries_" + juce::String (state.range (0)), (int) state.range (0), 4);

    for (auto _ : state)
    {
        SamplePackReader reader;
        const bool ok = reader.open (file);
        benchmark::DoNotOptimize (ok);
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_PackOpenAndIndex)->Arg (1000)->Arg (10000)->Arg (50000)->Unit (benchmark::kMillisecond);

// The worst case of a look-up: the last entry of the table, by a name in another case.
static void BM_PackFindLastEntry (benchmark::State& state)
{
    const auto entries = (int) state.range (0);
    SamplePackReader reader;
    reader.open (BenchPacks::write ("entries_" + juce::String (entries), entries, 4));
    const auto name = reader.getEntries().back().name.toLowerCase();

    for (auto _ : state)
        benchmark::DoNotOptimize (reader.findEntry (name));
}
BENCHMARK (BM_PackFindLastEntry)->Arg (1000)->Arg (10000)->Arg (50000)->Unit (benchmark::kMicrosecond);

// Reads of one streaming block (65,536 frames x 6 channels), plain and scrambled; bytes per second
// count the 16-bit data read from the pack.
static void BM_PackReadFrames65536 (benchmark::State& state)
{
    const bool scrambled = state.range (0) != 0;
    SamplePackReader reader;
    reader.open (BenchPacks::write (scrambled ? "long_scrambled" : "long", 1, 8 * 65536, scrambled));
    const auto& entry = reader.getEntries().front();
    juce::AudioBuffer<float> dest (6, 65536);
    int64_t block = 0;

    for (auto _ : state)
    {
        const int got = reader.readFrames (entry, dest, (block++ % 8) * 65536, 65536);
        benchmark::DoNotOptimize (got);
    }

    state.SetBytesProcessed (state.iterations() * 65536 * 6 * 2);
    state.SetLabel (scrambled ? "scrambled" : "plain");
}
BENCHMARK (BM_PackReadFrames65536)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
