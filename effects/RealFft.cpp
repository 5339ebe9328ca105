#include "effects/RealFft.h"

#include <cstring>
#include <new>

namespace
{
/** FFTW's planner is shared by everything in the process that uses the same library: the host,
    other plug-ins, another format of this instrument. plannerMutex() only orders our own calls,
    so FFTW's own planner lock is switched on as well, once, before our first plan. */
void makePlannerThreadSafe()
{
    static const bool done = []
    {
        fftwf_make_planner_thread_safe();
        return true;
    }();

    (void) done;
}
} // namespace

RealFft::RealFft (int size)
    : fftSize (size)
{
    makePlannerThreadSafe();

    // The plans are made on aligned scratch buffers; forward() and inverse() then run them on
    // any buffer of the same alignment.
    auto* real = allocateReal ((size_t) fftSize);
    auto* complex = allocateComplex ((size_t) numBins());

    {
        const std::lock_guard<std::mutex> lock (plannerMutex());

        // FFTW_ESTIMATE plans in microseconds; measuring would cost most of a second in the
        // first processor of a process and gains nothing measurable at this size (the reverb's
        // cost is in its multiply-accumulate).
        forwardPlan = fftwf_plan_dft_r2c_1d (fftSize, real, complex, FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_c2r_1d (fftSize, complex, real, FFTW_ESTIMATE);
    }

    fftwf_free (real);
    fftwf_free (complex);
}

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> lock (plannerMutex());

    if (forwardPlan != nullptr)
        fftwf_destroy_plan (forwardPlan);

    if (inversePlan != nullptr)
        fftwf_destroy_plan (inversePlan);
}

void RealFft::forward (const float* timeDomain, fftwf_complex* spectrum) const noexcept
{
    // FFTW's new-array interface takes a non-const input; an out-of-place real-to-complex plan
    // leaves it untouched.
    if (forwardPlan != nullptr)
        fftwf_execute_dft_r2c (forwardPlan, const_cast<float*> (timeDomain), spectrum);
    else
        std::memset (spectrum, 0, (size_t) numBins() * sizeof (fftwf_complex));
}

void RealFft::inverse (fftwf_complex* spectrum, float* timeDomain) const noexcept
{
    if (inversePlan != nullptr)
        fftwf_execute_dft_c2r (inversePlan, spectrum, timeDomain);
    else
        std::memset (timeDomain, 0, (size_t) fftSize * sizeof (float));
}

std::mutex& RealFft::plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

float* RealFft::allocateReal (size_t numFloats)
{
    auto* p = fftwf_alloc_real (numFloats);
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset (p, 0, numFloats * sizeof (float));
    return p;
}

fftwf_complex* RealFft::allocateComplex (size_t numComplex)
{
    auto* p = fftwf_alloc_complex (numComplex);
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset (p, 0, numComplex * sizeof (fftwf_complex));
    return p;
}
