#include "effects/StereoConvolver.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// Cost of the master reverb for host blocks of 32 to 1024 samples and impulse responses of 1, 32
// and 128 partitions, on a silent and on a dense (white noise) send. Each benchmark reports the
// average cost per sample and the worst single callback; the same cases run through
// juce::dsp::Convolution (its default zero-latency engine, and with 2048 samples of latency like
// ours) on the same impulse response. Note that juce::dsp::FFT runs on JUCE's own fallback FFT
// here, not on FFTW.

namespace
{
constexpr double benchRate = 48000.0;

juce::AudioBuffer<float> makeResponse (int partitions)
{
    const int length = partitions * 2048;
    juce::AudioBuffer<float> ir (2, length);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ir.setSample (ch, i, 0.5f * noise (rng) * std::exp (-4.0f * (float) i / (float) length) + (i == 0 ? 0.5f : 0.0f));
    return ir;
}

juce::AudioBuffer<float> makeSend (int numSamples, bool dense)
{
    juce::AudioBuffer<float> send (2, numSamples);
    send.clear();
    if (dense)
    {
        std::mt19937 rng (2);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                send.setSample (ch, i, noise (rng));
    }
    return send;
}

/** Times every callback of the loop; reports the average per sample and the worst callback. */
template <typename ProcessBlock>
void runCallbacks (benchmark::State& state, int blockSize, const juce::AudioBuffer<float>& send, ProcessBlock&& processBlock)
{
    using Clock = std::chrono::steady_clock;
    const int sendLength = send.getNumSamples();
    int position = 0;
    double worstNs = 0.0, totalNs = 0.0, boundaryNs = 0.0;
    int64_t samples = 0, boundaryCallbacks = 0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        processBlock (send.getReadPointer (0, position), send.getReadPointer (1, position), blockSize);
        const double ns = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count();
        worstNs = std::max (worstNs, ns);
        totalNs += ns;

        // Callbacks that complete a 2048-sample partition carry the transforms.
        if ((samples + blockSize) / 2048 != samples / 2048)
        {
            boundaryNs += ns;
            ++boundaryCallbacks;
        }

        samples += blockSize;
        position = (position + blockSize) % (sendLength - blockSize);
    }

    // The worst callback includes any preemption by the system; the partition callbacks'
    // average shows the cost the algorithm itself puts into one callback.
    state.counters["ns_per_sample"] = totalNs / (double) std::max<int64_t> (1, samples);
    state.counters["worst_callback_us"] = worstNs / 1000.0;
    state.counters["partition_callback_us"] = boundaryNs / 1000.0 / (double) std::max<int64_t> (1, boundaryCallbacks);
    state.counters["block_budget_us"] = blockSize / benchRate * 1.0e6;
    state.SetItemsProcessed (samples);
}

void BM_ReverbConvolver (benchmark::State& state)
{
    const int blockSize = (int) state.range (0), partitions = (int) state.range (1);
    const bool dense = state.range (2) != 0;

    auto conv = std::make_unique<StereoConvolver>();
    const auto ir = makeResponse (partitions);
    conv->setImpulseResponse (ir, ir.getNumSamples());
    const auto send = makeSend (1 << 18, dense);
    std::vector<float> outL ((size_t) blockSize), outR ((size_t) blockSize);

    runCallbacks (state, blockSize, send, [&] (const float* l, const float* r, int n)
    {
        conv->process (l, r, outL.data(), outR.data(), n);
        benchmark::DoNotOptimize (outL.data());
    });
}

void runJuceConvolution (benchmark::State& state, juce::dsp::Convolution& conv)
{
    const int blockSize = (int) state.range (0), partitions = (int) state.range (1);
    const bool dense = state.range (2) != 0;

    conv.prepare ({ benchRate, (juce::uint32) blockSize, 2 });
    auto ir = makeResponse (partitions);
    const int irLength = ir.getNumSamples();
    conv.loadImpulseResponse (std::move (ir), benchRate, juce::dsp::Convolution::Stereo::yes,
                              juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    juce::AudioBuffer<float> block (2, blockSize);

    // The response is installed by a background thread and then faded in: wait for both.
    for (int tries = 0; tries < 500 && conv.getCurrentIRSize() != irLength; ++tries)
    {
        block.clear();
        juce::dsp::AudioBlock<float> audio (block);
        conv.process (juce::dsp::ProcessContextReplacing<float> (audio));
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    for (int i = 0; i < (int) benchRate / blockSize; ++i)
    {
        juce::dsp::AudioBlock<float> audio (block);
        conv.process (juce::dsp::ProcessContextReplacing<float> (audio));
    }

    const auto send = makeSend (1 << 18, dense);
    runCallbacks (state, blockSize, send, [&] (const float* l, const float* r, int n)
    {
        block.copyFrom (0, 0, l, n);
        block.copyFrom (1, 0, r, n);
        juce::dsp::AudioBlock<float> audio (block);
        conv.process (juce::dsp::ProcessContextReplacing<float> (audio));
        benchmark::DoNotOptimize (block.getReadPointer (0));
    });
}

void BM_JuceConvolutionZeroLatency (benchmark::State& state)
{
    juce::dsp::Convolution conv;
    runJuceConvolution (state, conv);
}

void BM_JuceConvolutionLatency2048 (benchmark::State& state)
{
    juce::dsp::Convolution conv (juce::dsp::Convolution::Latency { 2048 });
    runJuceConvolution (state, conv);
}

void reverbCases (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "block", "partitions", "dense" });
    for (int dense : { 0, 1 })
        for (int partitions : { 1, 32, 128 })
            for (int block : { 32, 64, 128, 256, 512, 1024 })
                b->Args ({ block, partitions, dense });
    b->MinTime (0.1);
}

// The reverb alone with 128 partitions on a dense send, called in real time: one callback per
// block period, with the thread asleep in between as under a host, so the caches cool down as
// they do there. "spread" 0 does every partition's work in the callback that completes a 2048-
// sample block (the schedule before the work was spread), 1 spreads the older partitions over
// the following callbacks. Counters: average, 99th and 99.9th percentile and worst callback in
// microseconds and as fractions of the callback's deadline at 48 kHz, and the average of the
// callbacks that complete a block (the percentiles of a paced run include the system's
// preemptions; that average is the algorithm's own peak).
void BM_ReverbPacedCallbacks (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int blockSize = (int) state.range (0);
    const bool spread = state.range (1) != 0;
    constexpr int partitions = 128;
    constexpr double seconds = 8.0;

    auto conv = std::make_unique<StereoConvolver>();
    const auto ir = makeResponse (partitions);
    conv->setImpulseResponse (ir, ir.getNumSamples());
    conv->setSpreadsWork (spread);
    const auto send = makeSend (1 << 18, true);
    std::vector<float> outL ((size_t) blockSize), outR ((size_t) blockSize);
    const auto period = std::chrono::duration<double> (blockSize / benchRate);
    const int numCallbacks = (int) (seconds * benchRate / blockSize);
    std::vector<double> callbackUs;
    callbackUs.reserve ((size_t) numCallbacks);
    double boundaryUs = 0.0;
    int boundaries = 0;

    // The history fills first, so every partition has work.
    for (int i = 0; i < partitions * 2048 / blockSize; ++i)
    {
        const int position = (i * blockSize) % (send.getNumSamples() - blockSize);
        conv->process (send.getReadPointer (0, position), send.getReadPointer (1, position), outL.data(), outR.data(), blockSize);
    }

    for (auto _ : state)
    {
        callbackUs.clear();
        auto next = Clock::now();
        int position = 0;

        for (int i = 0; i < numCallbacks; ++i)
        {
            next += std::chrono::duration_cast<Clock::duration> (period);
            const auto start = Clock::now();
            conv->process (send.getReadPointer (0, position), send.getReadPointer (1, position), outL.data(), outR.data(), blockSize);
            benchmark::DoNotOptimize (outL.data());
            callbackUs.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());

            // Callbacks that complete a 2048-sample block carry the transforms.
            const int64_t before = (int64_t) i * blockSize, after = before + blockSize;
            if (after / 2048 != before / 2048)
            {
                boundaryUs += callbackUs.back();
                ++boundaries;
            }

            position = (position + blockSize) % (send.getNumSamples() - blockSize);
            std::this_thread::sleep_until (next);
        }
    }

    std::vector<double> sorted (callbackUs);
    std::sort (sorted.begin(), sorted.end());
    double sum = 0.0;
    for (auto us : sorted)
        sum += us;

    const double deadlineUs = blockSize / benchRate * 1.0e6;
    const double average = sum / (double) std::max<size_t> (1, sorted.size());
    const double p999 = sorted.empty() ? 0.0 : sorted[std::min (sorted.size() - 1, (size_t) ((double) sorted.size() * 0.999))];
    const double worst = sorted.empty() ? 0.0 : sorted.back();
    const double p99 = sorted.empty() ? 0.0 : sorted[std::min (sorted.size() - 1, (size_t) ((double) sorted.size() * 0.99))];
    state.counters["avg_us"] = average;
    state.counters["boundary_avg_us"] = boundaryUs / std::max (1, boundaries);
    state.counters["p99_us"] = p99;
    state.counters["p999_us"] = p999;
    state.counters["worst_us"] = worst;
    state.counters["avg_of_deadline"] = average / deadlineUs;
    state.counters["p999_of_deadline"] = p999 / deadlineUs;
    state.counters["worst_of_deadline"] = worst / deadlineUs;
}

// loadImpulseResponse: decoding a 24-bit stereo WAV, transforming every partition; resampled
// from 44.1 kHz or at the file's own rate.
void BM_LoadImpulseResponse (benchmark::State& state)
{
    const int partitions = (int) state.range (0);
    const bool resampled = state.range (1) != 0;
    const auto ir = makeResponse (partitions);

    juce::MemoryBlock wav;
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (wav, false), resampled ? 44100.0 : benchRate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }

    auto conv = std::make_unique<StereoConvolver>();
    for (auto _ : state)
        benchmark::DoNotOptimize (conv->loadImpulseResponse (wav.getData(), wav.getSize(), benchRate));
}
} // namespace

BENCHMARK (BM_ReverbConvolver)->Apply (reverbCases);
BENCHMARK (BM_ReverbPacedCallbacks)->ArgNames ({ "block", "spread" })
    ->Args ({ 32, 0 })->Args ({ 32, 1 })->Args ({ 64, 0 })->Args ({ 64, 1 })
    ->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceConvolutionLatency2048)->Apply (reverbCases);
BENCHMARK (BM_JuceConvolutionZeroLatency)->Apply (reverbCases);
BENCHMARK (BM_LoadImpulseResponse)->ArgNames ({ "partitions", "resampled" })
    ->Args ({ 1, 0 })->Args ({ 32, 0 })->Args ({ 128, 0 })->Args ({ 128, 1 })->Unit (benchmark::kMillisecond);
