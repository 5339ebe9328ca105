// vorn_irgen <file name> <output path>: renders one of the reverb's impulse responses.
#include "ImpulseResponseDesigns.h"
#include "WavWriter.h"

#include <cstdio>

// Any other argument count prints the usage with every design name and exits with 2.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: vorn_irgen <file name> <output path>\nfile names:\n");
        for (const auto& name : ImpulseResponseDesigns::fileNames())
            std::fprintf (stderr, "  %s\n", name.c_str());
        return 2;
    }

    RenderedImpulseResponse ir;
    // An unknown design name exits with 1, as does a failed write below.
    if (! ImpulseResponseDesigns::render (argv[1], ir))
    {
        std::fprintf (stderr, "vorn_irgen: no impulse response named '%s'\n", argv[1]);
        return 1;
    }

    // The rendered channels are written at the design's own sample rate.
    if (! writeStereoWav24 (argv[2], ir.left, ir.right, ir.sampleRate))
    {
        std::fprintf (stderr, "vorn_irgen: cannot write '%s'\n", argv[2]);
        return 1;
    }

    return 0;
}
