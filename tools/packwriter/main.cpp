/*
 * Command-line front end for PackWriter: it parses the arguments, picks a scramble key, resolves
 * both paths against the current working directory and calls writeFolder. A bad argument prints
 * its message and the usage and exits with 2. A refused or failed write lists every error and
 * exits with 1. Success prints each written file's size, each removed stale part and the entry
 * count.
 */
#include "PackWriter.h"

#include <iostream>

namespace
{
const char* const usage =
    R"(Usage: vorn-packwriter <input folder> <output.qpak> [--scramble] [--key <1-255>] [--parts <N>]

Writes a VORN sample pack from a folder of audio files.

Every .wav and .flac file below <input folder> becomes one entry, named by its path relative to
the folder with "/" separators, extension included:

    <lane folder>/<variation>/<articulation>_V<layer 1-5>_RR<round robin 1-5>.<wav|flac>
    e.g. "2 Snare/Maple 14x5/Hit_Center_V3_RR2.wav"

Files must have 6 channels (punch L/R, grit L/R, bloom L/R) and a non-zero sample rate. Each
articulation of a variation must have every velocity layer x round robin combination from
_V1_RR1 up to its highest layer and round robin. Names that differ only in case are refused.
Samples are stored as 16-bit PCM: integer samples keep their top 16 bits (16-bit files exactly),
floating-point samples are scaled by 32767. Other files in the folder are ignored.

Options:
  --scramble     XOR names and sample data with a key stored in the pack header
  --key <K>      the scramble key (1-255); a random one when not given
  --parts <N>    write N numbered parts <output>_0.qpak .. <output>_<N-1>.qpak instead of
                 one file, split by data size

Existing output files are replaced; numbered parts beyond the ones written (which the instrument
would also load) are removed. Nothing is written when any check fails.
Exit status: 0 written, 1 refused or failed, 2 bad arguments.
)";

// Used only for argument errors, hence status 2 and the usage text after the message.
int fail (const juce::String& message)
{
    std::cerr << "vorn-packwriter: " << message << "\n\n" << usage;
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray positional;
    PackWriter::Options options;
    bool keyGiven = false;

    for (int i = 1; i < argc; ++i)
    {
        // Arguments are decoded as UTF-8, so folder names with non-ASCII characters survive.
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));

        // Help wins over everything, even over arguments already parsed.
        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            return 0;
        }

        // Options may appear anywhere among the positional arguments; an unrecognised word
        // starting with "--" is an error, while a single-dash word other than -h counts as
        // positional.
        if (arg == "--scramble")
            options.scramble = true;
        else if (arg == "--key" || arg == "--parts")
        {
            // Both options take the next argument as their value, which is consumed here so the
            // loop skips it.
            if (i + 1 >= argc)
                return fail (arg + " needs a value");

            const juce::String value (argv[++i]);

            // Only digits pass, so signs and other text are refused; the empty check is needed
            // because an empty string contains only allowed characters.
            if (! value.containsOnly ("0123456789") || value.isEmpty())
                return fail (arg + " needs a number");

            const int number = value.getIntValue();

            if (arg == "--key")
            {
                if (number < 1 || number > 255)
                    return fail ("--key must be 1 to 255");

                options.key = (uint8_t) number;
                keyGiven = true;
            }
            else
            {
                // numParts stays 0, which means one file, unless --parts is given.
                if (number < 1)
                    return fail ("--parts must be at least 1");

                options.numParts = number;
            }
        }
        else if (arg.startsWith ("--"))
            return fail ("unknown option " + arg);
        else
            positional.add (arg);
    }

    if (positional.size() != 2)
        return fail ("needs an input folder and an output file");

    // The range's end is exclusive, giving a key from 1 to 255; a key of 0 would leave XORed bytes
    // unchanged.
    if (options.scramble && ! keyGiven)
        options.key = (uint8_t) juce::Random::getSystemRandom().nextInt ({ 1, 256 });

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto input = cwd.getChildFile (positional[0]);
    const auto output = cwd.getChildFile (positional[1]);

    const auto result = PackWriter::writeFolder (input, output, options);

    if (! result.ok)
    {
        for (auto& error : result.errors)
            std::cerr << "vorn-packwriter: " << error << "\n";

        std::cerr << "vorn-packwriter: nothing written\n";
        return 1;
    }

    // Sizes are shown in units of 1048576 bytes to one decimal, so 5242880 bytes prints as 5.0 MB.
    for (auto& file : result.written)
        std::cout << "Wrote " << file.getFullPathName() << " ("
                  << juce::String ((double) file.getSize() / 1048576.0, 1) << " MB)\n";

    for (auto& file : result.removed)
        std::cout << "Removed stale part " << file.getFullPathName() << "\n";

    std::cout << result.numEntries << " entries" << (options.scramble ? ", scrambled" : "") << "\n";
    return 0;
}
