#include "BinaryData.h"

#include <benchmark/benchmark.h>

// Looking up every content resource by its name, as the reverb's loader does per switch.
static void BM_ContentLookupAllNames (benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < BinaryData::contentResourceCount; ++i)
        {
            int size = 0;
            benchmark::DoNotOptimize (BinaryData::getContentResource (BinaryData::contentResourceNames[i], size));
            benchmark::DoNotOptimize (size);
        }
    }
    state.SetItemsProcessed (state.iterations() * BinaryData::contentResourceCount);
}
BENCHMARK (BM_ContentLookupAllNames);

// A name that is not in the set (the common case for the other set's names).
static void BM_ContentLookupMiss (benchmark::State& state)
{
    for (auto _ : state)
    {
        int size = 0;
        benchmark::DoNotOptimize (BinaryData::getContentResource ("figmaelements_json", size));
        benchmark::DoNotOptimize (size);
    }
}
BENCHMARK (BM_ContentLookupMiss);
