#pragma once

/** One mapped effect parameter: the value at macro 0 (`min`), at macro 1 (`max`, which may lie
    below `min`) and the exponent applied to the macro (`curve`, 1 = linear). A range whose ends
    are equal is a constant. Plain data; any thread. */
struct ParamRange
{
    float min = 0.0f;
    float max = 0.0f;
    float curve = 1.0f;

    /** The mapped value at macro x. x is not clamped. */
    float valueAt (float x) const noexcept;
};
