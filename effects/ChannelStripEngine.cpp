/*
 * Runs a stereo channel strip in place over blocks. prepare clamps the rate, block size and
 * oversampling order, then sizes the oversampler and the dry buffer. setParameters turns decibel
 * values into glide targets and passes the rest to the three stages. process cuts each block into
 * chunks no longer than the prepared size. Each chunk keeps its raw input as dry, applies the
 * input gains, may saturate through the oversampler, runs the saturation output gain, tone shaper
 * and compressor per frame, then blends with the dry copy by the wet glide.
 */
#include "effects/ChannelStripEngine.h"

ChannelStripEngine::ChannelStripEngine()
    : dryBuffer (static_cast<size_t> (maxBlock))
{
}

ChannelStripEngine::~ChannelStripEngine() = default;

void ChannelStripEngine::prepare (double newSampleRate, int newMaxBlock, juce::uint8 oversamplingOrder)
{
    // A non-positive rate keeps the previous one, which is 44100 at first.
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    maxBlock = juce::jmax (1, newMaxBlock);
    // Orders above 2 count as 2.
    order = static_cast<juce::uint8> (juce::jmin (2, static_cast<int> (oversamplingOrder)));

    // Only saturation runs inside the oversampler, so it alone is prepared at the raised rate; for
    // example, order 1 at 48000 Hz gives 192000 Hz.
    saturation.prepare (getInternalSampleRate());
    toneShaper.prepare (sampleRate);
    compressor.prepare (sampleRate);

    // 2 * order stages of two-times oversampling give 4^order, matching oversamplingFactor(); it
    // is built here because process must not allocate.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, static_cast<size_t> (2 * order), juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing (static_cast<size_t> (maxBlock));

    dryBuffer.assign (static_cast<size_t> (maxBlock), { 0.0, 0.0 });
}

void ChannelStripEngine::setParameters (const ChannelStripParams& newParams) noexcept
{
    params = newParams;

    // Only the targets change here; processChunk moves the gains toward them one sample at a time.
    // For example, -6 dB gives a target of about 0.501.
    inputGain.target = juce::Decibels::decibelsToGain (static_cast<double> (params.inputGain));
    outputGain.target = juce::Decibels::decibelsToGain (static_cast<double> (params.outputGain));
    satInputGain.target = juce::Decibels::decibelsToGain (static_cast<double> (params.satInputGain));
    satOutputGain.target = juce::Decibels::decibelsToGain (static_cast<double> (params.satOutputGain));

    saturation.setAmount (params.saturation);
    toneShaper.setParameters (params);
    compressor.setParameters (params);
}

void ChannelStripEngine::resetWet() noexcept
{
    wet.current = wet.target = 1.0;
}

void ChannelStripEngine::updateStereoCoefficients() noexcept
{
    inputGain.snapToTarget();
    satInputGain.snapToTarget();
    satOutputGain.snapToTarget();
    outputGain.snapToTarget();
    compressor.snapGlides();
    toneShaper.snapGlides();
    saturation.snapGlides();
}

void ChannelStripEngine::reset() noexcept
{
    toneShaper.reset();
    compressor.reset();
    saturation.reset();

    if (oversampler != nullptr)
        oversampler->reset();

    std::fill (dryBuffer.begin(), dryBuffer.end(), std::array<double, 2> { 0.0, 0.0 });
}

void ChannelStripEngine::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    if (numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    // After prepare both values equal maxBlock; for example, 1200 samples with a maxBlock of 512
    // run as chunks of 512, 512 and 176.
    const auto chunkSize = juce::jmin (maxBlock, static_cast<int> (dryBuffer.size()));

    // Every stage runs sample by sample with its state carried over, so cutting the block at the
    // prepared size changes nothing in the result and keeps the oversampler and the dry buffer
    // within the size they were built for.
    for (int start = 0; start < numSamples; start += chunkSize)
        processChunk (left, right, start, juce::jmin (chunkSize, numSamples - start));
}

void ChannelStripEngine::processChunk (float* left, float* right, int start, int n) noexcept
{
    float* const l = left + start;
    float* const r = right + start;

    for (int i = 0; i < n; ++i)
    {
        // The dry copy is the input before any gain, indexed from 0 in every chunk, so it needs
        // only as many frames as the chunk.
        dryBuffer[(size_t) i] = { (double) l[i], (double) r[i] };
        // Both glides advance once per sample, and their product scales the signal entering the
        // saturation stage.
        const auto in = inputGain.next();
        const auto satIn = satInputGain.next();
        l[i] = static_cast<float> (l[i] * in * satIn);
        r[i] = static_cast<float> (r[i] * in * satIn);
    }

    if (params.enableSaturation && oversampler != nullptr)
    {
        float* channels[2] = { left, right };
        // The block views only this chunk's samples; processSamplesDown writes the result back
        // into the same place.
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) start, (size_t) n);
        auto up = oversampler->processSamplesUp (block);
        const auto type = params.saturationType;

        // Other type values still pass up and down through the oversampler's filters but are not
        // saturated.
        if (type >= 0 && type <= 2)
        {
            auto* upLeft = up.getChannelPointer (0);
            auto* upRight = up.getChannelPointer (1);

            for (size_t i = 0; i < up.getNumSamples(); ++i)
            {
                double a = upLeft[i], b = upRight[i];
                saturation.processFrame (type, a, b);
                upLeft[i] = static_cast<float> (a);
                upRight[i] = static_cast<float> (b);
            }
        }

        oversampler->processSamplesDown (block);
    }

    const auto toneOn = params.enableToneShaper;
    const auto compressorOn = params.enableCompressor;

    for (int i = 0; i < n; ++i)
    {
        // This glide and the two below advance on every sample even when a stage is off.
        const auto satGain = satOutputGain.next();
        double a = l[i] * satGain, b = r[i] * satGain;

        if (toneOn)
            toneShaper.processFrame (a, b);

        if (compressorOn)
            compressor.processFrame (a, b);

        const auto out = outputGain.next();
        const auto w = wet.next();
        const auto& dry = dryBuffer[(size_t) i];
        // This equals wet * w + dry * (1 - w), with output gain touching only the wet path; for
        // example, w 0.25, wet 1.0 and dry 0.2 give 0.4.
        l[i] = static_cast<float> ((a * out - dry[0]) * w + dry[0]);
        r[i] = static_cast<float> ((b * out - dry[1]) * w + dry[1]);
    }
}
