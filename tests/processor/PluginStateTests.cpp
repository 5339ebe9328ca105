#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <cstring>
#include <iterator>

namespace
{
struct CodeCounter : PluginProcessor::StateListener
{
    void stateChanged (int code) override { ++counts[code & 3]; }
    int counts[4] {};
    int total() const { return counts[0] + counts[1] + counts[2] + counts[3]; }
};

juce::MemoryBlock saveState (PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::unique_ptr<juce::XmlElement> stateXml (PluginProcessor& p)
{
    const auto block = saveState (p);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

void restore (PluginProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

void setParameter (PluginProcessor& p, const juce::String& id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

float plain (PluginProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

/** Any text framed the way the framework frames a state's XML: magic, length, text, zero. */
juce::MemoryBlock binaryState (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out << text;
    out.writeByte (0);
    out.flush();
    return block;
}

juce::XmlElement* child (juce::XmlElement& parent, const juce::String& tag)
{
    return parent.getChildByName (tag);
}

bool patternsEqual (const LanePattern& a, const LanePattern& b)
{
    if (a.numSteps != b.numSteps)
        return false;
    for (int s = 0; s < LanePattern::maxSteps; ++s)
    {
        if (a.numSubsteps[s] != b.numSubsteps[s] || a.articulation[s] != b.articulation[s])
            return false;
        for (int k = 0; k < LanePattern::maxSubsteps; ++k)
        {
            const auto& x = a.substeps[s][k];
            const auto& y = b.substeps[s][k];
            if (x.velocity != y.velocity || x.feel != y.feel || x.spread != y.spread || x.tune != y.tune)
                return false;
        }
    }
    return true;
}
} // namespace

TEST (PluginState, BytesAreTheFrameworksBinaryXmlOfOneVornStateTree)
{
    auto processor = TestEnvironment::createProcessor();
    const auto block = saveState (*processor);
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    const uint32_t length = (uint32_t) bytes[4] | ((uint32_t) bytes[5] << 8) | ((uint32_t) bytes[6] << 16) | ((uint32_t) bytes[7] << 24);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = stateXml (*processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VORNState");

    juce::StringArray order;
    for (auto* e : xml->getChildIterator())
        order.add (e->getTagName());
    EXPECT_EQ (order.joinIntoString (","),
               "VORN_PARAMS,Patterns,Swing,PlaybackSpeed,UIState,OutputRouting,KitInfo,MidiMapping");
}

TEST (PluginState, WriterKeepsOnlyStepsAndSubstepsThatHoldSomething)
{
    auto processor = TestEnvironment::createProcessor();
    processor->clearAllBars();
    for (auto& bar : processor->patterns)
        for (auto& lane : bar)
            lane.clear (0);

    {
        const auto xml = stateXml (*processor);
        auto* patterns = child (*xml, "Patterns");
        ASSERT_NE (patterns, nullptr);
        int lanes = 0, steps = 0;
        for (auto* bar : patterns->getChildWithTagNameIterator ("Bar"))
            for (auto* lane : bar->getChildWithTagNameIterator ("Lane"))
            {
                ++lanes;
                steps += lane->getNumChildElements();
            }
        EXPECT_EQ (lanes, 80);
        EXPECT_EQ (steps, 0) << "a cleared pattern writes no Step";
    }

    auto& lane = processor->patterns[3][5];
    lane.numSubsteps[1] = 3;               // no hits
    lane.articulation[4] = 2;              // one hit on substep 0
    lane.substeps[4][0].velocity = 0.75f;
    lane.substeps[6][2].feel = 0.5f;       // silent, but keeps its feel

    const auto xml = stateXml (*processor);
    juce::XmlElement* laneXml = nullptr;
    for (auto* bar : child (*xml, "Patterns")->getChildWithTagNameIterator ("Bar"))
        if (bar->getIntAttribute ("index") == 3)
            for (auto* l : bar->getChildWithTagNameIterator ("Lane"))
                if (l->getIntAttribute ("index") == 5)
                    laneXml = l;
    ASSERT_NE (laneXml, nullptr);
    ASSERT_EQ (laneXml->getNumChildElements(), 3);

    auto* step1 = laneXml->getChildElement (0);
    EXPECT_EQ (step1->getIntAttribute ("index"), 1);
    EXPECT_EQ (step1->getIntAttribute ("numSubsteps"), 3);
    EXPECT_FALSE (step1->hasAttribute ("articulation"));
    EXPECT_EQ (step1->getNumChildElements(), 0);

    auto* step4 = laneXml->getChildElement (1);
    EXPECT_EQ (step4->getIntAttribute ("index"), 4);
    EXPECT_EQ (step4->getIntAttribute ("articulation"), 2);
    ASSERT_EQ (step4->getNumChildElements(), 1);
    EXPECT_EQ (step4->getChildElement (0)->getIntAttribute ("index"), 0);
    EXPECT_DOUBLE_EQ (step4->getChildElement (0)->getDoubleAttribute ("velocity"), 0.75);

    auto* step6 = laneXml->getChildElement (2);
    EXPECT_EQ (step6->getIntAttribute ("index"), 6);
    ASSERT_EQ (step6->getNumChildElements(), 1);
    EXPECT_EQ (step6->getChildElement (0)->getIntAttribute ("index"), 2);
    EXPECT_DOUBLE_EQ (step6->getChildElement (0)->getDoubleAttribute ("velocity"), 0.0);
    EXPECT_DOUBLE_EQ (step6->getChildElement (0)->getDoubleAttribute ("feel"), 0.5);
}

TEST (PluginState, RoundTripRestoresEverythingItHolds)
{
    auto source = TestEnvironment::createProcessor();

    setParameter (*source, "masterVolume", 0.25f);
    setParameter (*source, "tune_3", -7.0f);
    setParameter (*source, "reverbLane_9", 0.6f);
    setParameter (*source, "mute_2", 1.0f);

    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        {
            auto& l = source->patterns[bar][lane];
            l.clear (0);
            l.numSteps = 1 + (bar * 3 + lane) % 16;
            l.numSubsteps[lane] = 1 + bar % 4;
            l.articulation[(bar + lane) % 16] = (bar + lane) % 4;
            l.substeps[bar][lane % 4].velocity = 0.125f * (float) (1 + bar % 8);
            l.substeps[15 - bar][3].feel = -0.3f;
            l.substeps[lane][0].spread = 0.2f;
            l.substeps[lane][1].tune = -0.9f;
        }

    source->setSwing (0.4f);
    source->swingDivision = 3;
    source->playbackSpeed = 0.5f;
    source->soundDesignLocked = true;
    source->kitLocked = false;
    source->micLinkEnabled = true;
    source->syncMode = false;
    source->freeBpm = 97.5f;
    source->setModWheel (0.3f);
    source->pitchwheel = -0.25f;
    source->windowWidth = 1234;
    source->laneStepType[7] = 2;
    source->outputRouting[4] = 6;
    source->currentBar = 5;
    source->currentPage = "mapping";
    source->selectedDrumLane = 8;
    source->midiMapping.assignNote (0, 30);

    const auto block = saveState (*source);

    auto target = TestEnvironment::createProcessor();
    CodeCounter counter;
    target->addStateListener (&counter);
    target->setStateInformation (block.getData(), (int) block.getSize());
    target->removeStateListener (&counter);

    EXPECT_EQ (counter.counts[PluginProcessor::everything], 1);
    EXPECT_FALSE (target->applyingPreset.load());

    for (auto* parameter : source->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_FLOAT_EQ (plain (*target, ranged->getParameterID()), plain (*source, ranged->getParameterID()))
            << ranged->getParameterID();
    }

    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            EXPECT_TRUE (patternsEqual (target->patterns[bar][lane], source->patterns[bar][lane])) << bar << "/" << lane;

    EXPECT_EQ ((int) target->swingDivision, 3);
    EXPECT_FLOAT_EQ ((float) target->playbackSpeed, 0.5f);
    EXPECT_TRUE (target->soundDesignLocked.load());
    EXPECT_FALSE (target->kitLocked.load());
    EXPECT_TRUE (target->micLinkEnabled.load());
    EXPECT_FALSE (target->syncMode.load());
    EXPECT_FLOAT_EQ (target->freeBpm.load(), 97.5f);
    EXPECT_FLOAT_EQ ((float) target->modwheel, 0.3f);
    EXPECT_FLOAT_EQ ((float) target->pitchwheel, -0.25f);
    EXPECT_EQ (target->windowWidth.load(), 1234);
    EXPECT_EQ (target->laneStepType[7].load(), 2);
    EXPECT_EQ (target->outputRouting[4].load(), 6);
    EXPECT_EQ ((int) target->currentBar, 5);
    EXPECT_EQ (target->currentPage, "mapping");
    EXPECT_EQ (target->selectedDrumLane.load(), 8);
    EXPECT_EQ (target->midiMapping.getNote (0), 30);

    EXPECT_EQ (saveState (*target), block) << "a restored state saves the same bytes";
}

TEST (PluginState, ReaderBringsStoredValuesIntoRange)
{
    auto processor = TestEnvironment::createProcessor();
    auto xml = stateXml (*processor);

    child (*xml, "PlaybackSpeed")->setAttribute ("speed", 4.0);
    auto* ui = child (*xml, "UIState");
    ui->setAttribute ("freeBpm", 5.0);
    ui->setAttribute ("laneStepType3", 7);
    ui->setAttribute ("modwheel", "nan");
    child (*xml, "OutputRouting")->setAttribute ("lane4", -2);
    child (*xml, "OutputRouting")->setAttribute ("lane5", 44);
    auto* patterns = child (*xml, "Patterns");
    patterns->setAttribute ("currentBar", 12);
    patterns->setAttribute ("selectedDrumLane", -3);
    auto* lane = patterns->getChildElement (0)->getChildElement (0);
    lane->setAttribute ("numSteps", 40);
    auto* step = lane->createNewChildElement ("Step");
    step->setAttribute ("index", 2);
    step->setAttribute ("numSubsteps", 9);
    step->setAttribute ("articulation", 17);
    auto* substep = step->createNewChildElement ("Substep");
    substep->setAttribute ("index", 1);
    substep->setAttribute ("velocity", "inf");
    substep->setAttribute ("feel", "nan");
    substep->setAttribute ("tune", 5.0);
    for (int badIndex : { -1, 16, 400 })
        lane->createNewChildElement ("Step")->setAttribute ("index", badIndex);

    restore (*processor, *xml);

    EXPECT_FLOAT_EQ ((float) processor->playbackSpeed, 2.0f);
    EXPECT_FLOAT_EQ (processor->freeBpm.load(), 10.0f);
    EXPECT_EQ (processor->laneStepType[3].load(), 3);
    EXPECT_FLOAT_EQ ((float) processor->modwheel, 0.0f);
    EXPECT_EQ (processor->outputRouting[4].load(), 0);
    EXPECT_EQ (processor->outputRouting[5].load(), 9);
    EXPECT_EQ ((int) processor->currentBar, 7);
    EXPECT_EQ (processor->selectedDrumLane.load(), 0);

    const auto& restored = processor->patterns[0][0];
    EXPECT_EQ ((int) restored.numSteps, 16);
    EXPECT_EQ ((int) restored.numSubsteps[2], 4);
    EXPECT_EQ ((int) restored.articulation[2], 3);
    EXPECT_FLOAT_EQ ((float) restored.substeps[2][1].velocity, 0.0f) << "a non-finite value reads as its default";
    EXPECT_FLOAT_EQ ((float) restored.substeps[2][1].feel, 0.0f);
    EXPECT_FLOAT_EQ ((float) restored.substeps[2][1].tune, 1.0f);
}

TEST (PluginState, StepValuesAndSwingAreReadWithinTheirRanges)
{
    // Velocity and the wheel run 0..1, feel, spread and tune -1..1; a value not finite reads as
    // 0. Numbers beyond the float range are limited before they become floats.
    struct Case { const char* attribute; const char* text; float expected; };
    const Case cases[] = {
        { "velocity", "1e20", 1.0f },   { "velocity", "-1e30", 0.0f },  { "velocity", "1e300", 1.0f },
        { "velocity", "nan", 0.0f },    { "velocity", "0.5", 0.5f },    { "feel", "5", 1.0f },
        { "feel", "-1e300", -1.0f },    { "feel", "-0.25", -0.25f },    { "spread", "-7", -1.0f },
        { "spread", "1e39", 1.0f },     { "tune", "-1e39", -1.0f },     { "tune", "inf", 0.0f },
    };
    static_assert (std::size (cases) <= LanePattern::maxSteps);

    auto processor = TestEnvironment::createProcessor();
    auto xml = stateXml (*processor);
    auto* lane = child (*xml, "Patterns")->getChildElement (1)->getChildElement (2); // bar 1, lane 2
    ASSERT_NE (lane, nullptr);

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        auto* step = lane->createNewChildElement ("Step");
        step->setAttribute ("index", i);
        auto* substep = step->createNewChildElement ("Substep");
        substep->setAttribute ("index", 0);
        substep->setAttribute (cases[i].attribute, cases[i].text);
    }

    child (*xml, "Swing")->setAttribute ("amount", "1e300");
    child (*xml, "UIState")->setAttribute ("modwheel", "-1e300");

    restore (*processor, *xml);

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (testing::Message() << c.attribute << " " << c.text);
        const auto& substep = processor->patterns[1][2].substeps[i][0];
        const juce::String attribute (c.attribute);
        const float value = attribute == "velocity" ? substep.velocity.get()
                          : attribute == "feel"     ? substep.feel.get()
                          : attribute == "spread"   ? substep.spread.get()
                                                    : substep.tune.get();
        EXPECT_EQ (value, c.expected);
    }

    EXPECT_EQ (plain (*processor, "swing"), 1.0f);
    EXPECT_EQ ((float) processor->modwheel, 0.0f);
}

TEST (PluginState, ParameterValuesThatAreNotFiniteOrMissingTakeTheirDefaults)
{
    auto source = TestEnvironment::createProcessor();
    setParameter (*source, "masterVolume", 0.25f);
    setParameter (*source, "pan_1", 0.5f);
    setParameter (*source, "eqLow_4", 3.0f);
    auto xml = stateXml (*source);

    auto* params = child (*xml, "VORN_PARAMS");
    ASSERT_NE (params, nullptr);
    for (auto* p : params->getChildIterator())
    {
        if (p->getStringAttribute ("id") == "masterVolume")
            p->setAttribute ("value", "nan");
        if (p->getStringAttribute ("id") == "eqLow_4")
            p->setAttribute ("value", "-inf");
    }
    params->removeChildElement (params->getChildByAttribute ("id", "pan_1"), true);

    auto target = TestEnvironment::createProcessor();
    setParameter (*target, "pan_1", -0.75f);
    restore (*target, *xml);

    for (auto id : { "masterVolume", "eqLow_4", "pan_1" })
    {
        auto* parameter = target->parameters.getParameter (id);
        const auto value = plain (*target, id);
        EXPECT_TRUE (std::isfinite (value)) << id;
        EXPECT_FLOAT_EQ (value, parameter->convertFrom0to1 (parameter->getDefaultValue())) << id;
    }

    // The parameter that was missing is back in the tree and in every later save.
    setParameter (*target, "pan_1", 0.3f);
    auto again = TestEnvironment::createProcessor();
    restore (*again, *stateXml (*target));
    EXPECT_NEAR (plain (*again, "pan_1"), 0.3f, 1.0e-6f);
}

TEST (PluginState, OnlyParameterEntriesRestoreParameters)
{
    auto source = TestEnvironment::createProcessor();
    setParameter (*source, "masterVolume", 0.25f);
    setParameter (*source, "pan_2", 0.5f);
    auto xml = stateXml (*source);

    // Another element that carries a parameter's id: the framework would tie the parameter to
    // it, and the master volume would become not-a-number for good.
    auto* params = child (*xml, "VORN_PARAMS");
    ASSERT_NE (params, nullptr);
    params->removeChildElement (params->getChildByAttribute ("id", "pan_2"), true);
    for (auto [tag, id, value] : { std::tuple { "Foo", "masterVolume", "nan" }, std::tuple { "Bar", "pan_2", "0.9" },
                                   std::tuple { "Foo", "eqLow_3", "-inf" } })
    {
        auto* foreign = params->createNewChildElement (tag);
        foreign->setAttribute ("id", id);
        foreign->setAttribute ("value", value);
    }

    auto target = TestEnvironment::createProcessor();
    setParameter (*target, "pan_2", -0.5f);
    restore (*target, *xml);

    EXPECT_FLOAT_EQ (plain (*target, "masterVolume"), 0.25f);
    EXPECT_FLOAT_EQ (plain (*target, "pan_2"), 0.0f) << "no entry of its own: the default";
    EXPECT_FLOAT_EQ (plain (*target, "eqLow_3"), 0.0f);

    // Every parameter is tied to an entry of its own, and later changes reach later saves.
    setParameter (*target, "masterVolume", 0.6f);
    const auto saved = stateXml (*target);
    auto* savedParams = child (*saved, "VORN_PARAMS");
    ASSERT_NE (savedParams, nullptr);
    EXPECT_EQ (savedParams->getNumChildElements(), target->getParameters().size());
    for (auto* entry : savedParams->getChildIterator())
        EXPECT_EQ (entry->getTagName(), "PARAM");
    EXPECT_NEAR (savedParams->getChildByAttribute ("id", "masterVolume")->getDoubleAttribute ("value"), 0.6, 1.0e-6);
}

TEST (PluginState, HostileValuesAreCheckedBeforeTheFrameworkSeesThem)
{
    // The framework asserts on values outside a parameter's range, on bytes that are not
    // UTF-8 and on text inside the tree; a debug build of a host would stop on each.
    LogCapture log;

    auto source = TestEnvironment::createProcessor();
    auto xml = stateXml (*source);
    auto* params = child (*xml, "VORN_PARAMS");
    ASSERT_NE (params, nullptr);

    struct Case { const char* id; const char* value; float expected; };
    const Case cases[] = {
        { "masterVolume", "7", 1.0f },       // range 0..1
        { "pan_1", "-50", -1.0f },           // range -1..1
        { "eqLow_4", "1e30", 1.0f },         // range -1..1
        { "tune_2", "1e999", 0.0f },         // infinite: the default
        { "saturation", "abc", 0.0f },       // no number: the default
        { "volume_5", " 0.25 ", 0.25f },
        { "punch_6", "", 0.5f },
        { "pan_3", "0.5", 0.5f },           // beside a base64 attribute of the same name
    };

    for (const auto& c : cases)
    {
        auto* entry = params->getChildByAttribute ("id", c.id);
        ASSERT_NE (entry, nullptr) << c.id;
        entry->setAttribute ("value", c.value);
    }

    // Text inside the tree and base64 attributes (with no name left, or no valid one) are no
    // part of a state and are left out.
    child (*xml, "Patterns")->setAttribute ("currentBar", 3);
    child (*xml, "Patterns")->addTextElement ("stray text");
    xml->addTextElement ("more");
    child (*xml, "MidiMapping")->setAttribute ("base64:", "AAAA");
    child (*xml, "MidiMapping")->setAttribute ("base64:9a", "AAAA");
    params->getChildByAttribute ("id", "pan_3")->setAttribute ("base64:value", "AAAA");

    auto target = TestEnvironment::createProcessor();
    restore (*target, *xml);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = target->parameters.getParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_GE (plain (*target, c.id), range.start);
        EXPECT_LE (plain (*target, c.id), range.end);
        EXPECT_FLOAT_EQ (plain (*target, c.id), c.expected);
    }
    EXPECT_EQ ((int) target->currentBar, 3);

    // Bytes that are not UTF-8 leave everything as it was.
    const auto before = saveState (*target);
    for (const char* text : { "<VORNState><KitInfo kitName=\"\xff\xfe\"/></VORNState>",
                              "<VORNState><Patterns currentBar=\"1\"/>\xc3</VORNState>" })
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) std::strlen (text) + 1);
        out.write (text, std::strlen (text) + 1);
        out.flush();
        target->setStateInformation (block.getData(), (int) block.getSize());
    }
    EXPECT_EQ (saveState (*target), before);

    EXPECT_EQ (log.countLinesStartingWith ("JUCE Assertion failure"), 0) << log.getLines().joinIntoString ("\n");
}

TEST (PluginState, UnreadableDataAndTheStandaloneProgramChangeNothing)
{
    auto processor = TestEnvironment::createProcessor();
    processor->patterns[2][2].substeps[3][0].velocity = 0.5f;
    processor->freeBpm = 133.0f;
    const auto before = saveState (*processor);

    CodeCounter counter;
    processor->addStateListener (&counter);

    const char garbage[] = "VC2!\xff\xff\xff\x7f<VORNState/>";
    processor->setStateInformation (garbage, (int) sizeof (garbage));
    processor->setStateInformation (before.getData(), 8);
    processor->setStateInformation (nullptr, 0);
    processor->setStateInformation (before.getData(), -5);

    juce::MemoryBlock truncated (before);
    truncated.setSize (before.getSize() / 2);
    processor->setStateInformation (truncated.getData(), (int) truncated.getSize());

    // A document nested far deeper than any state: refused before the parser's recursion.
    const auto deep = "<VORNState>" + juce::String::repeatedString ("<a>", 200000);
    const auto deepBlock = binaryState (deep);
    processor->setStateInformation (deepBlock.getData(), (int) deepBlock.getSize());

    // Text the framework's parser never returns from: refused before it gets there.
    for (const juce::String hostile : { "<VORNState><??>x</VORNState>", "<VORNState a=\"1\">&</p>;<??>r</VORNState>" })
    {
        const auto block = binaryState (hostile);
        processor->setStateInformation (block.getData(), (int) block.getSize());
    }

    EXPECT_EQ (counter.total(), 0);
    EXPECT_EQ (saveState (*processor), before);
    processor->removeStateListener (&counter);

    auto standalone = TestEnvironment::createProcessor (juce::AudioProcessor::wrapperType_Standalone);
    const auto standaloneBefore = saveState (*standalone);
    standalone->addStateListener (&counter);
    standalone->setStateInformation (before.getData(), (int) before.getSize());
    standalone->removeStateListener (&counter);
    EXPECT_EQ (counter.total(), 0);
    EXPECT_EQ (saveState (*standalone), standaloneBefore);
    EXPECT_FLOAT_EQ ((float) standalone->patterns[2][2].substeps[3][0].velocity, 0.0f);
}

TEST (PluginState, MissingChildrenKeepTheirDefaultsAndClearThePattern)
{
    auto processor = TestEnvironment::createProcessor();
    processor->patterns[1][1].substeps[0][0].velocity = 0.9f;
    processor->freeBpm = 140.0f;

    juce::XmlElement empty ("VORNState");
    restore (*processor, empty);

    EXPECT_FLOAT_EQ ((float) processor->patterns[1][1].substeps[0][0].velocity, 0.0f)
        << "the bars are always reset, even without a Patterns child";
    EXPECT_FLOAT_EQ (processor->freeBpm.load(), 140.0f) << "no UIState leaves the tempo alone";
}

TEST (PluginState, ModifiedFlagsAndKitNames)
{
    const auto beats = PluginProcessor::getBeatsFolder();
    ASSERT_TRUE (beats.getChildFile ("Rock").createDirectory());
    ASSERT_TRUE (beats.getChildFile ("Rock/Steady.beat").replaceWithText ("<Beat/>"));

    auto source = TestEnvironment::createProcessor();
    source->beatName = "Rock/Steady";
    source->kitName = "Gone Kit";
    source->patterns[0][0].substeps[0][0].velocity = 1.0f;
    source->captureBeatSnapshot();
    source->beatModified = false;
    source->kitRef[3] = "Some Variation";
    source->kitModified = true;
    auto xml = stateXml (*source);
    EXPECT_EQ (child (*xml, "KitInfo")->getStringAttribute ("kitRef3"), "Some Variation");

    auto target = TestEnvironment::createProcessor();
    restore (*target, *xml);

    EXPECT_EQ (target->beatName, "Rock/Steady");
    EXPECT_EQ (target->beatFile, beats.getChildFile ("Rock/Steady.beat"));
    EXPECT_EQ (target->kitName, "Gone Kit") << "a name no longer in the library keeps its text";
    EXPECT_EQ (target->kitFile, juce::File());
    EXPECT_TRUE (target->kitModified.load());
    EXPECT_EQ (target->kitRef[3], "Some Variation") << "a modified kit keeps its saved reference";

    target->updateBeatModified();
    EXPECT_FALSE (target->beatModified.load()) << "the snapshot was taken from the restored state";

    // A beat name from a hostile state never points outside the beats folder.
    child (*xml, "KitInfo")->setAttribute ("beatName", "../../Settings/user_settings");
    restore (*target, *xml);
    EXPECT_EQ (target->beatFile, juce::File());

    beats.deleteRecursively();
}

TEST (PluginState, ReverbTypeFollowsTheImpulseResponseName)
{
    auto processor = TestEnvironment::createProcessor();
    const auto& list = processor->getImpulseResponses();
    ASSERT_GE (list.size(), 3u);

    setParameter (*processor, "reverbType", 2.0f);
    auto xml = stateXml (*processor);
    auto* kitInfo = child (*xml, "KitInfo");
    EXPECT_EQ (kitInfo->getStringAttribute ("reverbIRName"), list[2].displayName);

    // The name wins over the stored index, so a reordered list still finds the same sound.
    kitInfo->setAttribute ("reverbIRName", list[1].displayName);
    restore (*processor, *xml);
    EXPECT_FLOAT_EQ (plain (*processor, "reverbType"), 1.0f);

    kitInfo->setAttribute ("reverbIRName", "No Such Room");
    restore (*processor, *xml);
    EXPECT_FLOAT_EQ (plain (*processor, "reverbType"), 2.0f) << "an unknown name leaves the stored index";
}
