#pragma once

/** The last stage of the master chain: a stereo-linked peak limiter with instant attack and an
    exponential release (100 ms time constant) that keeps both channels at or below `threshold`.

    The processor sets `threshold` once when it is constructed, calls prepare from prepareToPlay
    and process from the audio callback, and reads `minGain` (the smallest gain of the last
    block) after each block for the gain-reduction meter. Nothing here allocates.
*/
class PeakLimiter
{
public:
    /** Ceiling, linear (-1 dBFS by default). */
    float threshold = 0.8912509f;
    /** Peak envelope, linear; carries over from block to block. */
    float envelope = 0.0f;
    /** Per-sample decay factor of the envelope, exp (-10 / sampleRate) once prepared. */
    float release = 0.0f;
    /** Smallest gain applied in the last processed block. */
    float minGain = 1.0f;

    void prepare (double sampleRate) noexcept;

    /** Limits n samples of both channels in place. A null right channel limits the left alone. */
    void process (float* left, float* right, int n) noexcept;
};
