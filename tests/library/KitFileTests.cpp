/*
 * Checks how a drum kit becomes XML and comes back. KitFile reads Lane elements from a parsed
 * document and builds a Kit element from per-lane details. The processor's saveKitAs and loadKit
 * write and read .kit files in the kits folder, updating kitName, kitFile, kitModified and the
 * lane variations as they go. Library-backed tests use a fixture based on the kits folder, and
 * writeKit plants hand-written documents there so that loading can be tried on partial, broken or
 * oversized input. Saving tests also check that typed names are cleaned into paths below the kits
 * folder and that the saved kit is found again by its name.
 */
#include "library/KitFile.h"
#include "library/LibraryXml.h"
#include "processor/BeatSnapshot.h"
#include "processor/PluginProcessor.h"
#include "support/LibraryFolderFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Parses the text and returns each read lane as an (index, variation) pair in document order; a
// document that fails to parse yields an empty list, which the cases compare exactly like a kit
// with no usable lanes.
std::vector<std::pair<int, juce::String>> lanesOf (const char* document)
{
    std::vector<std::pair<int, juce::String>> result;
    auto xml = LibraryXml::parseText (document);

    if (xml != nullptr)
        for (const auto& lane : KitFile::readLanes (*xml))
            result.emplace_back (lane.lane, lane.variation);

    return result;
}

// Writes raw text under the kits folder, creating parent folders first so paths such as
// "Rock/x.kit" work; the text is not checked, which lets tests plant broken or deeply nested
// documents.
void writeKit (const juce::String& relativePath, const juce::String& text)
{
    auto file = PluginProcessor::getKitsFolder().getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

struct KitFiles : LibraryFolderFixture
{
    // Hands the kits folder to the shared library fixture; the tests below use its processor
    // member.
    KitFiles() : LibraryFolderFixture (PluginProcessor::getKitsFolder()) {}
};
} // namespace

TEST (KitFile, TheLaneValueTableMatchesTheParametersAndTheSnapshotOrder)
{
    auto processor = TestEnvironment::createProcessor();

    for (int i = 0; i < numLaneValueAttributes; ++i)
    {
        // Each row of the value table must carry, as its parameter prefix, the same string as the
        // snapshot list at that index, and that prefix followed by each lane number 0 to 9 must
        // name an existing parameter.
        EXPECT_STREQ (LANE_VALUE_ATTRIBUTES[i].parameterPrefix, SNAPSHOT_LANE_PARAMETERS[i]);

        for (int lane = 0; lane < 10; ++lane)
            EXPECT_NE (processor->parameters.getParameter (juce::String (LANE_VALUE_ATTRIBUTES[i].parameterPrefix) + juce::String (lane)), nullptr);
    }
}

TEST (KitFile, ReadsOnlyLanesWithAnIndexOfADrum)
{
    // Index 12 and -1 fall outside the ten lanes and are dropped, a Lane with no index or a
    // lowercase tag is skipped, a missing variation reads as empty, duplicates are both kept, and
    // Lane elements are read only as direct children of the root.
    struct Case { const char* document; std::vector<std::pair<int, juce::String>> lanes; };
    const Case cases[] = {
        { "<Kit><Lane index=\"3\" variation=\"Maple\"/></Kit>", { { 3, "Maple" } } },
        { "<Drums><Lane index=\"0\" variation=\"A\"/></Drums>", { { 0, "A" } } },       // root tag not examined
        { "<Kit><Lane index=\"12\" variation=\"A\"/><Lane index=\"-1\" variation=\"B\"/></Kit>", {} },
        { "<Kit><Lane index=\"x\" variation=\"Letter\"/></Kit>", { { 0, "Letter" } } }, // atoi: a letter reads 0
        { "<Kit><Lane variation=\"NoIndex\"/><lane index=\"1\" variation=\"Case\"/></Kit>", {} },
        { "<Kit><Lane index=\"2\"/><Lane index=\"4\" variation=\"\"/></Kit>", { { 2, "" }, { 4, "" } } },
        { "<Kit><Lane index=\"5\" variation=\"A\"/><Lane index=\"5\" variation=\"B\"/></Kit>", { { 5, "A" }, { 5, "B" } } },
        { "<Kit><Group><Lane index=\"1\" variation=\"Nested\"/></Group></Kit>", {} },
    };

    for (const auto& c : cases)
    {
        // All cases share one assertion, so the trace prints the failing document next to the
        // mismatch.
        SCOPED_TRACE (c.document);
        EXPECT_EQ (lanesOf (c.document), c.lanes);
    }
}

TEST (KitFile, WritesTenLanesWithEveryValueInOrder)
{
    // Lane i gets index i, 0.7 as its first value and 0 for the rest, and output i % 3, so lane 1
    // has output 1 as checked below.
    std::array<LaneDetails, KitFile::numLanes> lanes;
    for (int lane = 0; lane < KitFile::numLanes; ++lane)
    {
        lanes[(size_t) lane].lane = lane;
        for (int i = 0; i < numLaneValueAttributes; ++i)
            lanes[(size_t) lane].values[i] = i == 0 ? 0.7f : 0.0;
        lanes[(size_t) lane].output = lane % 3;
    }
    // The variation carries an ampersand and quotes to show the attribute holds the raw text while
    // escaping is left to the XML writer.
    lanes[1].variation = "Maple & \"Birch\"";

    const auto kit = KitFile::create ("My Kit", lanes);
    EXPECT_EQ (kit->getTagName(), "Kit");
    EXPECT_EQ (kit->getStringAttribute ("name"), "My Kit");
    ASSERT_EQ (kit->getNumChildElements(), 10);

    const auto* lane1 = kit->getChildElement (1);
    // One index attribute, one per value attribute (the test expects 15), then output and
    // variation, in that order: index at 0, values at 1 to 15, output at 16, variation at 17.
    ASSERT_EQ (lane1->getNumAttributes(), 1 + 15 + 2);
    EXPECT_EQ (lane1->getAttributeName (0), "index");
    for (int i = 0; i < numLaneValueAttributes; ++i)
        EXPECT_EQ (lane1->getAttributeName (i + 1), LANE_VALUE_ATTRIBUTES[i].attribute);
    EXPECT_EQ (lane1->getAttributeName (16), "output");
    EXPECT_EQ (lane1->getAttributeName (17), "variation");
    EXPECT_EQ (lane1->getStringAttribute ("punch"), "0.699999988079071"); // the float widened to double
    EXPECT_EQ (lane1->getStringAttribute ("grit"), "0.0");
    EXPECT_EQ (lane1->getStringAttribute ("output"), "1");
    EXPECT_EQ (lane1->getStringAttribute ("variation"), "Maple & \"Birch\"");
    EXPECT_EQ (kit->getChildElement (0)->getStringAttribute ("variation", "missing"), ""); // written when empty
}

TEST_F (KitFiles, SavingWritesTheLanesAndMakesTheKitCurrent)
{
    for (int lane = 0; lane < 10; ++lane)
        processor->sampleManager.loadLaneVariation (lane, "Var " + juce::String (lane), true);

    setPlainParameter (*processor, "punch_2", 0.3f);
    setPlainParameter (*processor, "eqMidFreq_2", 0.8125f);
    // The parameter reverbLane_2 appears in the file as "reverb", so attribute names and parameter
    // prefixes can differ, which is why the value table keeps both.
    setPlainParameter (*processor, "reverbLane_2", 0.6f);
    processor->outputRouting[2] = 7;

    // A typed name with a folder keeps that folder: the file goes to Rock/My Kit.kit, while the
    // name attribute inside holds only the leaf "My Kit".
    ASSERT_TRUE (processor->saveKitAs ("Rock/My Kit"));

    const auto file = PluginProcessor::getKitsFolder().getChildFile ("Rock/My Kit.kit");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (processor->kitName, "Rock/My Kit");
    EXPECT_EQ (processor->kitFile, file);
    EXPECT_FALSE (processor->kitModified);
    // kitRef records the variations that were saved; lane 4 holds "Var 4".
    EXPECT_EQ (processor->kitRef[4], "Var 4");

    const auto kit = LibraryXml::parseFile (file);
    ASSERT_NE (kit, nullptr);
    EXPECT_EQ (kit->getStringAttribute ("name"), "My Kit");
    const auto* lane2 = kit->getChildElement (2);
    // Compared as floats because the file stores each float widened to double.
    EXPECT_EQ ((float) lane2->getDoubleAttribute ("punch"), 0.3f);
    EXPECT_EQ ((float) lane2->getDoubleAttribute ("eqMidFreq"), 0.8125f);
    EXPECT_EQ ((float) lane2->getDoubleAttribute ("reverb"), 0.6f);
    EXPECT_EQ (lane2->getIntAttribute ("output"), 7);
    EXPECT_EQ (lane2->getStringAttribute ("variation"), "Var 2");

    // A name without a folder is placed under "User Kits/", and kitName reports that full library
    // name.
    ASSERT_TRUE (processor->saveKitAs ("My Kit"));
    EXPECT_TRUE (PluginProcessor::getKitsFolder().getChildFile ("User Kits/My Kit.kit").existsAsFile());
    EXPECT_EQ (processor->kitName, "User Kits/My Kit");
    EXPECT_EQ (processor->listKits(), (juce::StringArray { "Rock/My Kit", "User Kits/My Kit" }));
}

TEST_F (KitFiles, AKitRoundTripsItsVariationsThroughTheFile)
{
    // Quotes, angle brackets, an ampersand and UTF-8 bytes check that variation text survives
    // escaping on save and decoding on load.
    const juce::String names[] = { "Kick A", "Snare \"B\"", "Hat <C>", "Tom 1 D", "Tom 2 E",
                                   "Ride F", "Crash G", "Perc & H", "Perc I", juce::String::fromUTF8 ("Perc J \xc3\xa9") };
    for (int lane = 0; lane < 10; ++lane)
        processor->sampleManager.loadLaneVariation (lane, names[lane], true);

    ASSERT_TRUE (processor->saveKitAs ("Round/Trip"));

    auto other = TestEnvironment::createProcessor();
    for (int lane = 0; lane < 10; ++lane)
        other->sampleManager.loadLaneVariation (lane, "Other", true);
    // Set beforehand so the test shows that a successful load clears it.
    other->kitModified = true;

    ASSERT_TRUE (other->loadKit ("Round/Trip"));
    for (int lane = 0; lane < 10; ++lane)
    {
        EXPECT_EQ (other->sampleManager.getLaneVariationName (lane), names[lane]);
        EXPECT_EQ (other->kitRef[lane], names[lane]);
    }
    EXPECT_EQ (other->kitName, "Round/Trip");
    EXPECT_EQ (other->kitFile, PluginProcessor::getKitsFolder().getChildFile ("Round/Trip.kit"));
    EXPECT_FALSE (other->kitModified);
    EXPECT_FALSE (other->applyingPreset);

    // Moved into another folder, the kit is still found by its leaf name.
    ASSERT_TRUE (PluginProcessor::getKitsFolder().getChildFile ("Moved").createDirectory());
    // After the move, "Round/Trip" no longer matches a path, so loadKit falls back to the leaf
    // "Trip" and kitName follows the file to "Moved/Trip".
    ASSERT_TRUE (other->kitFile.moveFileTo (PluginProcessor::getKitsFolder().getChildFile ("Moved/Trip.kit")));
    ASSERT_TRUE (other->loadKit ("Round/Trip"));
    EXPECT_EQ (other->kitName, "Moved/Trip");

    // Inside a beat load the flag stays set until the beat load clears it.
    other->applyingPreset = true;
    ASSERT_TRUE (other->loadKit ("Moved/Trip"));
    EXPECT_TRUE (other->applyingPreset);
}

TEST_F (KitFiles, LoadingChangesOnlyTheLanesTheKitNames)
{
    for (int lane = 0; lane < 10; ++lane)
        processor->sampleManager.loadLaneVariation (lane, "Old " + juce::String (lane), true);

    // Lane 0 gets a new variation. Lane 1 has no variation and lane 2 an empty one, and both stay
    // unchanged. Index 12 is ignored, and lane 4 appears twice, with the later "New 4" the one
    // that stays.
    writeKit ("Partial.kit", "<Kit><Lane index=\"0\" variation=\"New 0\"/><Lane index=\"1\"/>"
                             "<Lane index=\"2\" variation=\"\"/><Lane index=\"12\" variation=\"Bad\"/>"
                             "<Lane index=\"4\" variation=\"First\"/><Lane index=\"4\" variation=\"New 4\"/></Kit>");
    ASSERT_TRUE (processor->loadKit ("Partial"));

    const juce::String expected[] = { "New 0", "Old 1", "Old 2", "Old 3", "New 4", "Old 5", "Old 6", "Old 7", "Old 8", "Old 9" };
    for (int lane = 0; lane < 10; ++lane)
        EXPECT_EQ (processor->sampleManager.getLaneVariationName (lane), expected[lane]) << lane;
}

TEST_F (KitFiles, MissingOrBrokenKitsChangeNothing)
{
    processor->sampleManager.loadLaneVariation (0, "Kept", true);
    processor->captureKitReference();
    processor->kitName = "Before";
    processor->kitModified = true;

    writeKit ("Broken.kit", "<Kit><Lane index=\"0\" variation=\"X\">");
    // One hundred thousand nested Kit tags exceed LibraryXml::maxNestingDepth, so parsing refuses
    // the document.
    writeKit ("Deep.kit", juce::String::repeatedString ("<Kit>", 100000));
    // A directory named like a kit file must not load.
    PluginProcessor::getKitsFolder().getChildFile ("Folder.kit").createDirectory();

    // Each name fails for its own reason: an absent file, unclosed XML, excess nesting, a
    // directory, a path leading out of the kits folder, and an empty name. Every failure must
    // leave the name, file, both flags and lane 0 as they were.
    for (auto name : { "Missing", "Broken", "Deep", "Folder", "../Secret", "" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (processor->loadKit (name));
        EXPECT_EQ (processor->kitName, "Before");
        EXPECT_EQ (processor->kitFile, juce::File());
        EXPECT_TRUE (processor->kitModified);
        EXPECT_FALSE (processor->applyingPreset);
        EXPECT_EQ (processor->sampleManager.getLaneVariationName (0), "Kept");
    }
}

TEST_F (KitFiles, SavingUnderAnUnusableNameWritesNothingAndKeepsTheKit)
{
    processor->kitName = "Before";
    processor->kitModified = true;

    for (auto name : { "a/??", "", "Rock/" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (processor->saveKitAs (name));
    }

    // The kits folder cannot be made: a file stands in its place.
    PluginProcessor::getKitsFolder().deleteRecursively();
    // With a file at the kits folder's path, nothing can be created below it, so saving must fail.
    PluginProcessor::getKitsFolder().replaceWithText ("not a folder");
    EXPECT_FALSE (processor->saveKitAs ("My Kit"));
    PluginProcessor::getKitsFolder().deleteFile();

    // None of the failed saves above may change the previous kit state.
    EXPECT_EQ (processor->kitName, "Before");
    EXPECT_EQ (processor->kitFile, juce::File());
    EXPECT_TRUE (processor->kitModified);
}

TEST_F (KitFiles, TypedNamesNeverWriteOutsideTheKitsFolder)
{
    const auto content = PluginProcessor::getContentFolder();

    // Leading ".." segments and a leading slash are dropped, so these save as Escape,
    // Settings/user_settings and tmp/Abs inside the kits folder, as the listing below confirms.
    for (auto name : { "../../Escape", "../Settings/user_settings", "/tmp/Abs" })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (processor->saveKitAs (name));
        EXPECT_TRUE (processor->kitFile.isAChildOf (PluginProcessor::getKitsFolder()));
        // findKitFile must map the stored kitName back to the written file, so the saved name can
        // be used for loading.
        EXPECT_TRUE (processor->findKitFile (PluginProcessor::getKitsFolder(), processor->kitName) == processor->kitFile);
    }

    EXPECT_FALSE (content.getChildFile ("Escape.kit").exists());
    EXPECT_FALSE (content.getChildFile ("Settings/user_settings.kit").exists());
    EXPECT_EQ (processor->listKits(), (juce::StringArray { "Escape", "Settings/user_settings", "tmp/Abs" }));
}
