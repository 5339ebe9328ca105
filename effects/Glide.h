#pragma once

/** A parameter that moves 1 % of the remaining way to its target on every sample, in double
    precision. Used by the channel strip for its gains, band gains and saturation controls; all on
    the audio thread apart from set-up in prepare. */
struct Glide
{
    double current = 0.0;
    double target = 0.0;

    Glide() = default;
    explicit Glide (double initial) noexcept : current (initial), target (initial) {}

    /** Advances one sample and returns the new current value. */
    double next() noexcept
    {
        current = current + (target - current) * 0.01;
        return current;
    }

    void snapToTarget() noexcept { current = target; }
};
