#include "effects/RealFft.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST (RealFft, PlanningStaysSafeWhileOtherCodeInTheProcessPlansToo)
{
    // A host or another plug-in in the same process may use the same FFTW library and plan on
    // its own threads, outside our lock; that must not corrupt FFTW's shared planner while we
    // make and destroy our plans.
    { RealFft first (4096); }

    std::atomic<bool> go { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < 3; ++t)
        threads.emplace_back ([t, &go]
        {
            while (! go.load())
                std::this_thread::yield();

            for (int k = 0; k < 150; ++k)
            {
                const int n = 64 + 16 * ((k * 7 + t * 13) % 200);
                auto* r = fftwf_alloc_real ((size_t) n);
                auto* c = fftwf_alloc_complex ((size_t) n / 2 + 1);
                auto forward = fftwf_plan_dft_r2c_1d (n, r, c, FFTW_ESTIMATE);
                auto inverse = fftwf_plan_dft_c2r_1d (n, c, r, FFTW_ESTIMATE);
                fftwf_destroy_plan (forward);
                fftwf_destroy_plan (inverse);
                fftwf_free (r);
                fftwf_free (c);
            }
        });

    threads.emplace_back ([&go]
    {
        while (! go.load())
            std::this_thread::yield();

        for (int k = 0; k < 40; ++k)
        {
            RealFft fft (k % 2 == 0 ? 4096 : 2048);
            EXPECT_EQ (fft.numBins(), fft.size() / 2 + 1);
        }
    });

    go = true;

    for (auto& thread : threads)
        thread.join();
}
