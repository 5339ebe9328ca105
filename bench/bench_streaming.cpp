#include "BenchPacks.h"
#include "samples/StreamingManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

// Request-to-ready latency: a burst of new sounds (created and preloaded at the 95 ms start, as
// the loaders do) all ask at once for the full block under their play position and prefetch the
// block after it, as the voices of the first audio block after the hits do; the time runs until
// every sound's block under the play position is cached. With "prioritised" 0 both go into one
// first-in first-out queue (how the requests were served before), with 1 the blocks under the
// play positions go first. Counters: mean and worst time from the request to one sound's block
// being ready.
static void BM_StreamingBurstRequestToReady (benchmark::State& state)
{
    const auto burst = (int) state.range (0);
    const bool prioritised = state.range (1) != 0;
    auto reader = std::make_shared<SamplePackReader>();
    reader->open (BenchPacks::write ("burst", 25, 2 * StreamingManager::blockSize));
    StreamingManager manager;
    double meanMs = 0, worstMs = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<std::shared_ptr<StreamingManager::StreamingSound>> sounds;

        for (int i = 0; i < burst; ++i)
        {
            sounds.push_back (manager.createSound (reader, reader->getEntries()[(size_t) (i % 25)].name));
            sounds.back()->preload (4189);
        }

        std::vector<double> readyAt ((size_t) burst, -1.0);
        int ready = 0;
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();

        for (auto& sound : sounds)
        {
            sound->requestBlock (4189);
            if (prioritised)
                sound->prefetchBlock (StreamingManager::blockSize + 4189);
            else
                sound->requestBlock (StreamingManager::blockSize + 4189);
        }

        while (ready < burst)
        {
            for (size_t i = 0; i < sounds.size(); ++i)
            {
                if (readyAt[i] < 0 && sounds[i]->getBlock (StreamingManager::blockSize - 1) != nullptr)
                {
                    readyAt[i] = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
                    ++ready;
                }
            }

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        double sum = 0, worst = 0;

        for (auto t : readyAt)
        {
            sum += t;
            worst = std::max (worst, t);
        }

        meanMs += sum / burst;
        worstMs = std::max (worstMs, worst);
    }

    state.counters["mean_ms"] = meanMs / (double) state.iterations();
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK (BM_StreamingBurstRequestToReady)->ArgNames ({ "burst", "prioritised" })
    ->ArgsProduct ({ { 1, 10, 50, 200 }, { 0, 1 } })->Unit (benchmark::kMillisecond)->Iterations (5);
