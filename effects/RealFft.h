#pragma once

#include <fftw3.h>

#include <mutex>

/** A real forward and inverse FFT of one fixed size, on FFTW single precision.

    The plans are made in the constructor and destroyed in the destructor, both under
    plannerMutex(): FFTW's planner is not thread-safe, so every piece of code here that makes or
    destroys an FFTW plan must hold that mutex. Code elsewhere in the process (the host, other
    plug-ins) cannot know of it, so the first RealFft also switches on FFTW's own planner lock.
    Construct and destroy off the audio thread.

    forward() and inverse() only execute the plans, which FFTW allows from any thread at once, on
    any arrays allocated with allocateReal() / allocateComplex() (or at the same offsets of
    multiples of 16 complex values inside them), so one RealFft can serve many buffers. Should
    FFTW ever fail to plan, both transforms output zeros rather than crash.

    The transforms are unnormalised: inverse (forward (x)) gives size() * x. The spectrum holds
    size() / 2 + 1 complex bins in FFTW's order (interleaved real and imaginary parts, DC first,
    Nyquist last; their imaginary parts are zero).
*/
class RealFft
{
public:
    explicit RealFft (int size);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int size() const noexcept              { return fftSize; }
    int numBins() const noexcept           { return fftSize / 2 + 1; }

    /** size() real values in, numBins() complex values out; the input is left unchanged. */
    void forward (const float* timeDomain, fftwf_complex* spectrum) const noexcept;

    /** numBins() complex values in, size() real values out; the spectrum is overwritten. */
    void inverse (fftwf_complex* spectrum, float* timeDomain) const noexcept;

    /** The one lock around FFTW's planner for the whole process. */
    static std::mutex& plannerMutex();

    /** Aligned buffers that forward() and inverse() accept, released with fftwf_free. */
    static float* allocateReal (size_t numFloats);
    static fftwf_complex* allocateComplex (size_t numComplex);

private:
    int fftSize;
    fftwf_plan forwardPlan = nullptr, inversePlan = nullptr;
};
