/*
 * Runs the resource generator script as a child process on small scratch files, then reads the
 * tables it writes. findGenerator finds the script, generate builds the input files and the
 * command line and returns the exit code, output and output folder as a Run. The tests check the
 * resource names and byte order of the content table, the refusal of colliding names, and the
 * order of the interface set; each test skips when no script is found.
 */
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace
{
/** The generator script of the source tree this test binary was built from (build trees live
    below the source root). */
juce::File findGenerator()
{
    // Climbs one folder per step from the binary's folder. The loop ends at the root, where a
    // folder is its own parent, and a default File, which does not exist, comes back when no level
    // holds the script.
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    for (; folder.getParentDirectory() != folder; folder = folder.getParentDirectory())
    {
        auto script = folder.getChildFile ("resources/generate_binary_data.py");
        if (script.existsAsFile())
            return script;
    }
    return {};
}

struct Run
{
    // Stays -1 and outDir stays empty when the script is missing or the process does not start.
    int exitCode = -1;
    juce::String output;
    juce::File outDir;
};

/** Makes the named files (with a little content each) in a fresh folder and runs the generator
    on them as the content set, or as the interface set with that order list when one is given. */
Run generate (const juce::StringArray& fileNames, const juce::StringArray& uiOrder = {})
{
    Run run;
    const auto script = findGenerator();
    if (! script.existsAsFile())
        return run;

    auto folder = TestEnvironment::makeTempFolder ("generator");
    run.outDir = folder.getChildFile ("out");

    juce::StringArray args { "python3", script.getFullPathName(), "--out-dir", run.outDir.getFullPathName() };
    // With an order list the files go to the interface set through --ui-order and --ui, otherwise
    // to the content set through --content, so each run fills one of the two sets.
    if (! uiOrder.isEmpty())
    {
        auto orderFile = folder.getChildFile ("order.txt");
        orderFile.replaceWithText ("# interface order\n" + uiOrder.joinIntoString ("\n") + "\n");
        args.addArray ({ "--ui-order", orderFile.getFullPathName(), "--ui" });
    }
    else
    {
        args.add ("--content");
    }

    for (const auto& name : fileNames)
    {
        // Each file's parent folder is made first, and every file gets non-empty text, so each
        // resource has at least one byte.
        auto file = folder.getChildFile ("in").getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("bytes of " + name);
        args.add (file.getFullPathName());
    }

    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    // Standard output and error are read together until the child ends, so the generator's error
    // text reaches the failure messages; the wait is capped at 60 seconds.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}
} // namespace

TEST (ResourceGenerator, NamesEachFileByTheResourceNameRule)
{
    if (! findGenerator().existsAsFile())
        GTEST_SKIP() << "generator script not found above the test binary";

    // The expected names show what the rule does with each input: brackets and the hyphen are
    // dropped, spaces and dots become underscores, an underscore goes before the leading digit,
    // and non-ASCII bytes are dropped.
    const auto run = generate ({ "Gated (Long).wav", "figma-elements.json", "1st take.txt",
                                 juce::String::fromUTF8 ("\xc3\x9c" "ber caf\xc3\xa9" ".txt") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto header = run.outDir.getChildFile ("BinaryData.h").loadFileAsString();
    for (auto* expected : { "extern const char* Gated_Long_wav;", "extern const char* figmaelements_json;",
                            "extern const char* _1st_take_txt;", "extern const char* ber_caf_txt;" })
        EXPECT_TRUE (header.contains (expected)) << expected;

    // Byte order of the file names: digits, then capitals, then lower case, then UTF-8.
    const auto table = run.outDir.getChildFile ("BinaryData_content.cpp").loadFileAsString();
    const auto names = table.fromFirstOccurrenceOf ("contentOriginalFilenames[] = {", false, false)
                           .upToFirstOccurrenceOf ("};", false, false);
    // This is plain byte order, not case-insensitive order: '1' comes before 'G', 'G' before 'f',
    // and 'f' before the non-ASCII bytes.
    EXPECT_LT (names.indexOf ("1st take.txt"), names.indexOf ("Gated (Long).wav"));
    EXPECT_LT (names.indexOf ("Gated (Long).wav"), names.indexOf ("figma-elements.json"));
    EXPECT_LT (names.indexOf ("figma-elements.json"), names.indexOf ("ber caf"));
}

TEST (ResourceGenerator, RefusesASetWhoseNamesShareAHashOrAName)
{
    if (! findGenerator().existsAsFile())
        GTEST_SKIP() << "generator script not found above the test binary";

    struct Case { const char* what; juce::StringArray files; };
    // "a b.txt" and "a.b.txt" both map to a_b_txt. The third name has only non-ASCII bytes, so
    // they are all dropped and the name ends up empty.
    const Case cases[] {
        // "Ab_txt" and "BC_txt": 'A' * 31 + 'b' == 'B' * 31 + 'C', the rest is equal.
        { "same hash", { "Ab.txt", "BC.txt" } },
        { "same resource name", { "a b.txt", "a.b.txt" } },
        { "empty resource name", { juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9") } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = generate (c.files);
        EXPECT_NE (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("error")) << run.output;
        // A refused set writes nothing to out/, not even the header.
        EXPECT_FALSE (run.outDir.getChildFile ("BinaryData.h").exists());
    }
}

TEST (ResourceGenerator, OrdersTheInterfaceSetByItsListThenByFileName)
{
    if (! findGenerator().existsAsFile())
        GTEST_SKIP() << "generator script not found above the test binary";

    // Listed names that have no file are skipped; unlisted files follow in byte order.
    const auto run = generate ({ "theme.json", "b.png", "A.svg", "figma-elements.json", "Knob.png" },
                               { "figma-elements.json", "missing.png", "Knob.png", "theme.json" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto table = run.outDir.getChildFile ("BinaryData_ui.cpp").loadFileAsString();
    const auto names = table.fromFirstOccurrenceOf ("uiResourceNames[] = {", false, false)
                           .upToFirstOccurrenceOf ("};", false, false);
    // Trace: the listed names come first in list order (figma-elements.json, Knob.png, theme.json)
    // and missing.png is skipped. The unlisted A.svg and b.png follow, A first because 'A' is 0x41
    // and 'b' is 0x62.
    juce::StringArray rows;
    // Removing quotes, commas, spaces and carriage returns leaves one bare name per line; the
    // empty lines from the brace lines are removed next.
    rows.addTokens (names.removeCharacters (" \",\r"), "\n", {});
    rows.removeEmptyStrings();
    EXPECT_EQ (rows, juce::StringArray ({ "figmaelements_json", "Knob_png", "theme_json", "A_svg", "b_png" }));
    EXPECT_TRUE (table.contains ("const int uiResourceCount = 5;"));

    const auto content = run.outDir.getChildFile ("BinaryData_content.cpp").loadFileAsString();
    // An interface run still writes the content table, empty and with a count of zero.
    EXPECT_TRUE (content.contains ("const int contentResourceCount = 0;"));
}
