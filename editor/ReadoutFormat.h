#pragma once

#include <juce_core/juce_core.h>

/** How a knob readout turns a parameter's plain value into text. */
enum class ReadoutFormat
{
    micDb,          ///< punch, grit and bloom levels: 24 log10 v dB, "-∞ dB" at 0
    pan,            ///< "L 50%", "C", "R 50%"
    semitones,      ///< v x 12 "st"
    eqDb,           ///< v x 12 " dB"
    frequency,      ///< 20 x 2^(9.965784 v) Hz or kHz
    bipolarPercent, ///< (v - 0.5) x 200 %
    percent,        ///< v x 100 %
    masterVolume    ///< the master-volume law in dB
};

/** The text of a plain value in a format. Any thread. */
juce::String formatReadout (ReadoutFormat format, float value);

/** A readout: the caption element that shows the value while its knob is held, the knob, the
    parameter (a drum-detail prefix to which the selected lane's number is added, or a whole
    master ID), the caption shown otherwise and the format. */
struct KnobReadout
{
    const char* readoutElement;
    const char* knobElement;
    const char* parameter;
    const char* idleCaption;
    ReadoutFormat format;
};

/** The drum-detail readouts of the selected lane, in display-refresh order. */
inline constexpr KnobReadout DrumDetailReadout[15] = {
    { "drum_punch_label", "drum_punch", "punch_", "PUNCH", ReadoutFormat::micDb },
    { "drum_grit_label", "drum_grit", "grit_", "GRIT", ReadoutFormat::micDb },
    { "drum_bloom_label", "drum_bloom", "bloom_", "BLOOM", ReadoutFormat::micDb },
    { "drum_pan_label", "drum_pan", "pan_", "PAN", ReadoutFormat::pan },
    { "drum_tune_label", "drum_tune", "tune_", "TUNE", ReadoutFormat::semitones },
    { "drum_low_db_label", "drum_low_db", "eqLow_", "LF dB", ReadoutFormat::eqDb },
    { "drum_mid_db_label", "drum_mid_db", "eqMid_", "MF dB", ReadoutFormat::eqDb },
    { "drum_high_db_label", "drum_high_db", "eqHi_", "HF dB", ReadoutFormat::eqDb },
    { "drum_low_freq_label", "drum_low_freq", "eqLowFreq_", "FREQ", ReadoutFormat::frequency },
    { "drum_mid_freq_label", "drum_mid_freq", "eqMidFreq_", "FREQ", ReadoutFormat::frequency },
    { "drum_hi_freq_label", "drum_hi_freq", "eqHiFreq_", "FREQ", ReadoutFormat::frequency },
    { "drum_attack_label", "drum_attack", "attack_", "ATTACK", ReadoutFormat::bipolarPercent },
    { "drum_sustain_label", "drum_sustain", "sustain_", "SUSTAIN", ReadoutFormat::bipolarPercent },
    { "drum_tighten_label", "drum_tighten", "tighten_", "TIGHTEN", ReadoutFormat::percent },
    { "drum_reverb_label", "drum_reverb", "reverbLane_", "REVERB", ReadoutFormat::percent },
};

/** The master readouts, in display-refresh order. */
inline constexpr KnobReadout MASTER_READOUTS[3] = {
    { "master_vol_readout", "master_vol", "masterVolume", "VOL", ReadoutFormat::masterVolume },
    { "master_tune_readout", "master_tune", "masterTune", "TUNE", ReadoutFormat::semitones },
    { "master_pan_readout", "master_pan", "masterPan", "PAN", ReadoutFormat::pan },
};
