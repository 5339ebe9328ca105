// vorn-demokit: builds the demo kit's sample folder from Debian's hydrogen-drumkits.
//
//   vorn-demokit --drumkits <folder> --out <folder> [--threads <n>] [--credits <file>]
//   vorn-demokit --write-names <file>     writes the sample names file of the demo kit
//   vorn-demokit --samples-folder         prints the samples folder the instrument reads
//   vorn-demokit --content-folder         prints the folder that holds the library folders

#include "DemoKitBuilder.h"

#include "processor/PluginProcessor.h"

#include <iostream>
#include <thread>

namespace
{
// Runs the demo-kit tool from the command line: the arguments become a string array, and options
// are checked in a fixed order, so the first match decides the mode. `--help`, `--content-folder`
// and `--samples-folder` only print and return before any plan exists. `--write-names` writes the
// default plan's names file. Otherwise the tool needs `--drumkits` and `--out`, builds the kit,
// prints the report and can write credits. The exit status (0, 1 or 2) follows the usage text.
const char* const usageText =
    "usage: vorn-demokit --drumkits <folder> --out <folder> [--threads <n>] [--credits <file>]\n"
    "       vorn-demokit --write-names <file>\n"
    "       vorn-demokit --samples-folder\n"
    "       vorn-demokit --content-folder\n"
    "\n"
    "Converts the Hydrogen kits in <folder> (Debian: /usr/share/hydrogen/data/drumkits) into the\n"
    "demo kit's sample folder: <out>/<lane folder>/<variation>/Hit_<articulation>_V<n>_RR<n>.wav,\n"
    "6 channels (punch, grit, bloom pairs), 95 ms lead-in. Variation folders it writes are\n"
    "replaced; use an empty <out> for packing. --credits writes the kits' attribution.\n"
    "--write-names writes the sample names file (display name TAB variation folder).\n"
    "--samples-folder prints the folder the instrument loads its pack from.\n"
    "--content-folder prints the folder that holds Kits, Beats and Mappings.\n"
    "Exit status: 0 done, 1 failed (a lane without any variation, an unreadable recording, a write\n"
    "error), 2 bad arguments.\n";

// Prints to stderr and returns 2, the bad-arguments status, so a caller can simply `return
// usage();`.
int usage()
{
    std::cerr << usageText;
    return 2;
}

// A relative argument resolves against the working directory, so "out" run from /tmp becomes
// /tmp/out.
juce::File fileArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Takes the argument right after the first occurrence of the option. It returns empty when the
    // option is absent or is the last argument, so "--out" with nothing after it counts as
    // missing.
    const auto valueOf = [&args] (const char* option) -> juce::String
    {
        const int index = args.indexOf (option);
        return index >= 0 && index + 1 < args.size() ? args[index + 1] : juce::String();
    };

    // Checked first, so help wins over every other option. It goes to stdout with status 0, unlike
    // the usage printed for bad arguments.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usageText;
        return 0;
    }

    // The folder queries need no other arguments and return before a plan is built. If both are
    // given, only the content folder is printed.
    if (args.contains ("--content-folder"))
    {
        std::cout << PluginProcessor::getContentFolder().getFullPathName() << std::endl;
        return 0;
    }

    if (args.contains ("--samples-folder"))
    {
        std::cout << PluginProcessor::getSamplesFolder().getFullPathName() << std::endl;
        return 0;
    }

    // Names writing and building share this one default plan, so the names file and the built
    // folders list the same variations.
    const auto plan = demokit::DemoKitPlan::createDefault();

    if (args.contains ("--write-names"))
    {
        const auto target = valueOf ("--write-names");
        if (target.isEmpty())
            return usage();

        // The two false flags write plain text with no byte-order header, and "\n" forces Unix
        // line endings on every platform.
        if (! fileArgument (target).replaceWithText (plan.createSampleNamesText(), false, false, "\n"))
        {
            std::cerr << "cannot write " << target << "\n";
            return 1;
        }
        return 0;
    }

    const auto drumkits = valueOf ("--drumkits");
    const auto out = valueOf ("--out");
    // Missing either folder is an argument error (status 2), not a build failure (status 1).
    if (drumkits.isEmpty() || out.isEmpty())
        return usage();

    demokit::DemoKitBuilder::Options options;
    options.drumkitsFolder = fileArgument (drumkits);
    options.outputFolder = fileArgument (out);
    // An explicit count is clamped to 1..64, so "--threads 100" gives 64 and a non-number (read as
    // 0) gives 1. Without it, the hardware count is clamped to 1..8, and a reported count of 0
    // becomes 1.
    options.numThreads = valueOf ("--threads").isNotEmpty()
                             ? juce::jlimit (1, 64, valueOf ("--threads").getIntValue())
                             : (int) juce::jlimit (1u, 8u, std::thread::hardware_concurrency());
    options.log = [] (const juce::String& line) { std::cout << line << std::endl; };

    // Only the source folder is checked here, so a wrong path fails with status 1 before any work
    // starts.
    if (! options.drumkitsFolder.isDirectory())
    {
        std::cerr << "no drum kits at " << options.drumkitsFolder.getFullPathName()
                  << " (Debian package hydrogen-drumkits)\n";
        return 1;
    }

    const auto report = demokit::DemoKitBuilder::build (plan, options);

    // Skipped variations are only reported. The exit status depends on errors and missing lanes
    // alone, through succeeded().
    for (auto& line : report.skippedVariations)
        std::cerr << "skipped " << line << "\n";
    for (auto& line : report.errors)
        std::cerr << "error: " << line << "\n";
    for (auto& lane : report.missingLanes)
        std::cerr << "error: no variation for lane folder " << lane << "\n";

    // Bytes are shown in decimal megabytes with one digit: 123456789 bytes prints "123.5 MB".
    std::cout << report.variationsWritten << " variations, " << report.samplesWritten << " samples, "
              << juce::String ((double) report.packedBytes / 1.0e6, 1) << " MB of sample data" << std::endl;

    // Credits are written even when the build reported errors, and their write does not change the
    // exit status.
    if (const auto credits = valueOf ("--credits"); credits.isNotEmpty())
        fileArgument (credits).replaceWithText (demokit::DemoKitBuilder::createCreditsText (plan, options.drumkitsFolder),
                                                false, false, "\n");

    return report.succeeded() ? 0 : 1;
}
