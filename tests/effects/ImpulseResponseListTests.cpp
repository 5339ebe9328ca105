/*
 * Tests how the impulse-response list is built from embedded binary resources and how it is
 * searched. buildImpulseResponseList keeps resources whose file name ends in .wav in any case,
 * names each by its file name without the last extension, and sorts by code point.
 * findImpulseResponse returns the index of the first exact display-name match, or -1 if there is
 * none. The last test opens each embedded resource as a WAV and checks that the convolver can take
 * it whole.
 */
#include "support/TestEnvironment.h"

#include "BinaryData.h"
#include "effects/ImpulseResponseList.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

TEST (ImpulseResponseList, HoldsTheNineEmbeddedImpulseResponsesByDisplayName)
{
    struct Row { const char* displayName; const char* resourceName; };
    // The rows are in code-point order of display name, so "Gated (Long)" comes before "Gated
    // (Short)".
    const std::vector<Row> expected {
        { "Flutter", "Flutter_wav" },
        { "Gated (Long)", "Gated_Long_wav" },
        { "Gated (Short)", "Gated_Short_wav" },
        { "Plate", "Plate_wav" },
        { "Room", "Room_wav" },
        { "Slap", "Slap_wav" },
        { "Spring (Coil)", "Spring_Coil_wav" },
        { "Spring (Tank)", "Spring_Tank_wav" },
        { "Spring (Vintage)", "Spring_Vintage_wav" },
    };

    const auto list = buildImpulseResponseList();
    ASSERT_EQ (list.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (list[i].displayName, expected[i].displayName);
        EXPECT_EQ (list[i].resourceName, expected[i].resourceName);
    }
}

TEST (ImpulseResponseList, FindsTheFirstExactDisplayName)
{
    const auto list = buildImpulseResponseList();

    struct Case { const char* name; int index; };
    // Matching is exact and case sensitive. A lower-case name, the file name, the resource name or
    // a leading space all miss, and the empty string matches nothing.
    for (auto c : { Case { "Plate", 3 }, Case { "plate", -1 }, Case { "Flutter", 0 },
                    Case { "Spring (Vintage)", 8 }, Case { "Gated (Short)", 2 },
                    Case { "Plate.wav", -1 }, Case { "Plate_wav", -1 }, Case { " Plate", -1 },
                    Case { "", -1 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (findImpulseResponse (list, c.name), c.index);
    }

    EXPECT_EQ (findImpulseResponse ({}, "Plate"), -1);
    EXPECT_EQ (findImpulseResponse ({}, ""), -1);

    // When display names are duplicated, the first entry wins. The second field of each entry is
    // the one searched.
    const std::vector<ImpulseResponseInfo> twice { { "a_wav", "Same" }, { "b_wav", "Same" } };
    EXPECT_EQ (findImpulseResponse (twice, "Same"), 0);
}

TEST (ImpulseResponseList, SelectsWavFilesInAnyCaseAndSortsByCodePoint)
{
    const char* const resourceNames[] { "b_wav", "notes_txt", "Echo_WAV", "a_b_wav", "B_Wav", "wav", "x_wave" };
    // Only b.wav, Echo.WAV, a.b.wav and B.Wav end in .wav. notes.txt, a bare wav with no dot, and
    // x.wave are dropped.
    const char* const fileNames[] { "b.wav", "notes.txt", "Echo.WAV", "a.b.wav", "B.Wav", "wav", "x.wave" };

    const auto list = buildImpulseResponseList (resourceNames, fileNames, 7);

    // Capitals before lower case; the display name keeps everything before the last dot.
    struct Row { const char* displayName; const char* resourceName; };
    // Code-point order puts B (0x42) and E (0x45) ahead of a (0x61) and b (0x62).
    const std::vector<Row> expected { { "B", "B_Wav" }, { "Echo", "Echo_WAV" }, { "a.b", "a_b_wav" },
                                      { "b", "b_wav" } };
    ASSERT_EQ (list.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (list[i].displayName, expected[i].displayName);
        EXPECT_EQ (list[i].resourceName, expected[i].resourceName);
    }

    EXPECT_TRUE (buildImpulseResponseList (resourceNames, fileNames, 0).empty());
}

TEST (ImpulseResponseList, EveryEntryIsAStereoWavTheConvolverTakesWhole)
{
    juce::WavAudioFormat wav;

    for (const auto& ir : buildImpulseResponseList())
    {
        SCOPED_TRACE (ir.displayName);
        int size = 0;
        auto* data = BinaryData::getContentResource (ir.resourceName.toRawUTF8(), size);
        ASSERT_NE (data, nullptr);

        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_TRUE (reader->sampleRate == 44100.0 || reader->sampleRate == 48000.0);
        ASSERT_GT (reader->lengthInSamples, 0);
        // The bound is 262144 (2^18) frames.
        ASSERT_LE (reader->lengthInSamples, 262144);

        juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
        ASSERT_TRUE (reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true));

        // Already trimmed: the last frame is still above the loader's silence threshold, and
        // nothing clips.
        const auto last = buffer.getNumSamples() - 1;
        EXPECT_GT (std::max (std::abs (buffer.getSample (0, last)), std::abs (buffer.getSample (1, last))), 1.6e-5f);
        EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 1.0f);

        // Two decorrelated channels, not one copied.
        double difference = 0.0;
        // The summed absolute difference is zero only if the two channels are identical sample for
        // sample.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            difference += std::abs (buffer.getSample (0, i) - buffer.getSample (1, i));
        EXPECT_GT (difference, 0.0);
    }
}
