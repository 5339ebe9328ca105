#pragma once

#include "library/MidiMapping.h"
#include "processor/ParameterLayout.h"

#include <array>

/** The design element names and labels the editor binds, shared by every file of the editor.
    Plain constant data. */

/** One embedded design font: the file, and the family and weight it is registered under
    (italic faces at the weight + 10). */
struct EditorFont
{
    const char* fileName;
    const char* family;
    int weight;
};

inline constexpr EditorFont EDITOR_FONTS[5] = {
    { "HelveticaNeueLTCom-Lt.ttf", "Helvetica Neue LT Com", 300 },
    { "HelveticaNeueLTCom-Roman.ttf", "Helvetica Neue LT Com", 400 },
    { "HelveticaNeueLTCom-Bd.ttf", "Helvetica Neue LT Com", 700 },
    { "HelveticaNeueLTCom-It.ttf", "Helvetica Neue LT Com", 410 },
    { "HelveticaNeueLTCom-BdIt.ttf", "Helvetica Neue LT Com", 710 },
};

/** Colour the editor fills itself with; the design root covers it once the design loaded. */
inline constexpr juce::uint32 EDITOR_BACKGROUND_ARGB = 0xff0d0d1a;

/** A knob element and the parameter it drives. */
struct KnobBinding
{
    const char* element;
    const char* parameter;
};

/** The fixed knobs, attached in this order (swing_amount joins the same list later in the walk). */
inline constexpr KnobBinding MASTER_KNOBS[10] = {
    { "sd_punch", "punch" },          { "sd_grit", "grit" },          { "sd_bloom", "bloom" },
    { "sd_distress", "distress" },    { "sd_saturation", "saturation" }, { "sd_flanger", "flanger" },
    { "sd_reverb", "reverb" },        { "master_vol", "masterVolume" }, { "master_tune", "masterTune" },
    { "master_pan", "masterPan" },
};

inline constexpr KnobBinding SWING_KNOB { "swing_amount", "swing" };

/** A drum-detail knob of the selected lane: the parameter ID is the prefix and the lane number;
    its caption element is the knob name followed by "_label". */
struct DrumDetailKnob
{
    const char* knob;
    const char* prefix;
    const char* caption;
};

inline constexpr DrumDetailKnob DRUM_DETAIL_KNOBS[15] = {
    { "drum_punch", "punch_", "drum_punch_label" },
    { "drum_grit", "grit_", "drum_grit_label" },
    { "drum_bloom", "bloom_", "drum_bloom_label" },
    { "drum_pan", "pan_", "drum_pan_label" },
    { "drum_tune", "tune_", "drum_tune_label" },
    { "drum_low_db", "eqLow_", "drum_low_db_label" },
    { "drum_mid_db", "eqMid_", "drum_mid_db_label" },
    { "drum_high_db", "eqHi_", "drum_high_db_label" },
    { "drum_low_freq", "eqLowFreq_", "drum_low_freq_label" },
    { "drum_mid_freq", "eqMidFreq_", "drum_mid_freq_label" },
    { "drum_hi_freq", "eqHiFreq_", "drum_hi_freq_label" },
    { "drum_attack", "attack_", "drum_attack_label" },
    { "drum_sustain", "sustain_", "drum_sustain_label" },
    { "drum_tighten", "tighten_", "drum_tighten_label" },
    { "drum_reverb", "reverbLane_", "drum_reverb_label" },
};

/** The lane tabs of the home page, lane 0..9. */
inline constexpr const char* LANE_TAB_ELEMENTS[numLanes] = {
    "kick_tab", "snare_tab", "hat_tab", "tom1_tab", "tom2_tab",
    "ride_tab", "crash_tab", "perc1_tab", "perc2_tab", "perc3_tab",
};

/** Index = swing division 0..3. */
inline constexpr const char* SWING_DIVISION_LABELS[4] = { "1/4", "1/8", "1/16", "1/32" };

struct PlaybackSpeedButton
{
    const char* element;
    float speed;
};

inline constexpr PlaybackSpeedButton PLAYBACK_SPEED_BUTTONS[3] = {
    { "time_original", 1.0f }, { "time_half", 0.5f }, { "time_double", 2.0f },
};

/** Index = lane value kind 0..3. */
inline constexpr const char* VALUE_KIND_LABELS[4] = { "VELOCITY", "FEEL", "SPREAD", "TUNE" };

/** Index = output routing: 0 the main bus, 1..9 the auxiliary pairs (8 and 9 are the buses a
    restored state can name beyond the output menu's choices). */
inline constexpr const char* OUTPUT_LABELS[10] = {
    "MAIN", "3/4", "5/6", "7/8", "9/10", "11/12", "13/14", "15/16", "17/18", "19/20",
};

/** The label of a routing value; out-of-range values read as the main bus. */
inline const char* outputLabelFor (int routing) noexcept
{
    return OUTPUT_LABELS[routing >= 0 && routing < 10 ? routing : 0];
}

/** The label of a value kind, clamped to 0..3. */
inline const char* valueKindLabelFor (int kind) noexcept
{
    return VALUE_KIND_LABELS[kind < 0 ? 0 : (kind > 3 ? 3 : kind)];
}

/** The label of a swing division, clamped to 0..3. */
inline const char* swingDivisionLabelFor (int division) noexcept
{
    return SWING_DIVISION_LABELS[division < 0 ? 0 : (division > 3 ? 3 : division)];
}

/** The elements of one MIDI-mapping slot: its id, key pill and learn button. */
struct MappingSlotElement
{
    const char* slotId;
    const char* keyElement;
    const char* learnElement;
};

/** The 30 mapping slots in the factory mapping's order. */
inline constexpr MappingSlotElement MappingSlotElements[MidiMapping::numSlots] = {
    { "kick", "kick_key", "kick_learn" },
    { "sidestick", "sidestick_key", "sidestick_learn" },
    { "snare", "snare_key", "snare_learn" },
    { "snare_roll", "snare_roll_key", "snare_roll_learn" },
    { "snare_2", "snare_2_key", "snare_2_learn" },
    { "tight_hat", "tight_hat_key", "tight_hat_learn" },
    { "tight_hat_2", "tight_hat_2_key", "tight_hat_2_learn" },
    { "loose_hat", "loose_hat_key", "loose_hat_learn" },
    { "open_hat", "open_hat_key", "open_hat_learn" },
    { "stomp_hat", "stomp_hat_key", "stomp_hat_learn" },
    { "tom_1", "tom_1_key", "tom_1_learn" },
    { "tom_1_roll", "tom_1_roll_key", "tom_1_roll_learn" },
    { "tom_2", "tom_2_key", "tom_2_learn" },
    { "tom_2_roll", "tom_2_roll_key", "tom_2_roll_learn" },
    { "ride", "ride_key", "ride_key_learn" },
    { "ride_bell", "ride_bell_key", "ride_bell_learn" },
    { "ride_choke", "ride_choke_key", "ride_choke_learn" },
    { "crash", "crash_key", "crash_learn" },
    { "crash_choke", "crash_choke_key", "crash_choke_learn" },
    { "perc1", "perc1_key", "perc1_learn" },
    { "perc2", "perc2_key", "perc2_learn" },
    { "perc3", "perc3_key", "perc3_learn" },
    { "measure1", "measure1_key", "measure1_learn" },
    { "measure2", "measure2_key", "measure2_learn" },
    { "measure3", "measure3_key", "measure3_learn" },
    { "measure4", "measure4_key", "measure4_learn" },
    { "measure5", "measure5_key", "measure5_learn" },
    { "measure6", "measure6_key", "measure6_learn" },
    { "measure7", "measure7_key", "measure7_learn" },
    { "measure8", "measure8_key", "measure8_learn" },
};

/** The master parameters: a change of one marks the beat's sound modified (the rest are
    per-lane parameters, which mark the kit and the beat). */
inline constexpr const char* MASTER_PARAMETER_IDS[12] = {
    "punch", "grit", "bloom", "distress", "saturation", "flanger",
    "reverb", "reverbType", "masterVolume", "masterTune", "masterPan", "swing",
};
