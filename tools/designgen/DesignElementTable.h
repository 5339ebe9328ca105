#pragma once

#include <array>
#include <string_view>

/** The design elements the editor finds by name, with what it expects of each.

    The generator builds the design so that every row below appears exactly once, with this
    frame count, inside this top-level element; it refuses to write a design that does not.
    The designdata tests check the embedded design against the same rows. Plain data, usable
    from any thread.
*/
namespace designdata
{
/** One element the editor binds by name. */
struct RequiredElement
{
    std::string_view name;

    /** The frame count, which is also the element kind: 1 static picture or label, 2 toggle,
        3 push button, 6 toggle with hover and press, 16 step-count strip, 128 knob. */
    int numFrames;

    /** The top-level element the element lies in (itself for a top-level element). The page
        decides when its images load: those of "beatmaker_page", "midi_mapping" and the save
        dialogs load when that page or overlay is first shown. */
    std::string_view topLevel;
};

/** The design canvas, in design units; bitmaps are drawn at twice this size. */
constexpr int DESIGN_WIDTH = 1000;
constexpr int DESIGN_HEIGHT = 918;

/** The design with the keyboard drawer closed ends here. */
constexpr int DESIGN_HEIGHT_WITHOUT_DRAWER = 798;

/** Bitmap assets hold each frame at this multiple of its design size. */
constexpr int BITMAP_SCALE = 2;

/** The 128-frame strips of knobs and wheels hold their frames at the design size: at twice
    the size an open editor kept well over 100 MB of decoded knob frames. */
constexpr int KNOB_BITMAP_SCALE = 1;

constexpr std::string_view DESIGN_FONT_FAMILY = "Helvetica Neue LT Com";

/** The embedded font files and the weights the editor registers them under (italic faces at
    the weight + 10). The files hold the free Inter family under the design's file names. */
struct DesignFont
{
    std::string_view fileName;
    int weight;
    std::string_view sourceFace;
};

constexpr std::array<DesignFont, 5> DESIGN_FONTS { {
    { "HelveticaNeueLTCom-Lt.ttf", 300, "Inter-Light.otf" },
    { "HelveticaNeueLTCom-Roman.ttf", 400, "Inter-Regular.otf" },
    { "HelveticaNeueLTCom-Bd.ttf", 700, "Inter-Bold.otf" },
    { "HelveticaNeueLTCom-It.ttf", 410, "Inter-Italic.otf" },
    { "HelveticaNeueLTCom-BdIt.ttf", 710, "Inter-BoldItalic.otf" },
} };

constexpr std::string_view DESIGN_FILE_NAME = "figma-elements.json";

// clang-format off
constexpr RequiredElement REQUIRED_ELEMENTS[] {
    // Top level: the two pages, the overlays and the keyboard drawer.
    { "home_page", 1, "home_page" },
    { "beatmaker_page", 1, "beatmaker_page" },
    { "keyboard_drawer", 1, "keyboard_drawer" },
    { "midi_mapping", 1, "midi_mapping" },
    { "save_beat_as_dialog", 1, "save_beat_as_dialog" },
    { "save_kit_as_dialog", 1, "save_kit_as_dialog" },
    { "about", 1, "about" },

    // Top bar, on both pages.
    { "logo", 1, "topbar" },
    { "home", 6, "topbar" },
    { "beatmaker", 6, "topbar" },
    { "kit_selection", 1, "topbar" },
    { "kit_inc", 3, "topbar" },
    { "kit_dec", 3, "topbar" },
    { "kit_lock", 6, "topbar" },
    { "beat_selection", 1, "topbar" },
    { "beat_inc", 3, "topbar" },
    { "beat_dec", 3, "topbar" },
    { "play", 6, "topbar" },
    { "bpm", 1, "topbar" },
    { "bpm_arrow_up", 3, "topbar" },
    { "bpm_arrow_down", 3, "topbar" },
    { "tempo_sync", 6, "topbar" },
    { "midi_indicator", 2, "topbar" },
    { "keyboard_drawer_btn", 6, "topbar" },
    { "options", 3, "topbar" },

    // Home page: sound design, master, lane tabs and drum details.
    { "sd_punch", 128, "home_page" },
    { "sd_grit", 128, "home_page" },
    { "sd_bloom", 128, "home_page" },
    { "sd_distress", 128, "home_page" },
    { "sd_saturation", 128, "home_page" },
    { "sd_flanger", 128, "home_page" },
    { "sd_reverb", 128, "home_page" },
    { "sd_lock", 6, "home_page" },
    { "reverb_menu", 1, "home_page" },
    { "master_vol", 128, "home_page" },
    { "master_tune", 128, "home_page" },
    { "master_pan", 128, "home_page" },
    { "master_vol_readout", 1, "home_page" },
    { "master_tune_readout", 1, "home_page" },
    { "master_pan_readout", 1, "home_page" },
    { "master_level", 1, "home_page" },
    { "num_voices", 1, "home_page" },
    { "mem", 1, "home_page" },
    { "kick_tab", 6, "home_page" },
    { "snare_tab", 6, "home_page" },
    { "hat_tab", 6, "home_page" },
    { "tom1_tab", 6, "home_page" },
    { "tom2_tab", 6, "home_page" },
    { "ride_tab", 6, "home_page" },
    { "crash_tab", 6, "home_page" },
    { "perc1_tab", 6, "home_page" },
    { "perc2_tab", 6, "home_page" },
    { "perc3_tab", 6, "home_page" },
    { "select_drum", 1, "home_page" },
    { "drum_inc", 3, "home_page" },
    { "drum_dec", 3, "home_page" },
    { "output", 1, "home_page" },
    { "drum_details_reset", 3, "home_page" },
    { "link", 6, "home_page" },
    { "drum_punch", 128, "home_page" },
    { "drum_grit", 128, "home_page" },
    { "drum_bloom", 128, "home_page" },
    { "drum_pan", 128, "home_page" },
    { "drum_tune", 128, "home_page" },
    { "drum_low_db", 128, "home_page" },
    { "drum_mid_db", 128, "home_page" },
    { "drum_high_db", 128, "home_page" },
    { "drum_low_freq", 128, "home_page" },
    { "drum_mid_freq", 128, "home_page" },
    { "drum_hi_freq", 128, "home_page" },
    { "drum_attack", 128, "home_page" },
    { "drum_sustain", 128, "home_page" },
    { "drum_tighten", 128, "home_page" },
    { "drum_reverb", 128, "home_page" },
    { "drum_punch_label", 1, "home_page" },
    { "drum_grit_label", 1, "home_page" },
    { "drum_bloom_label", 1, "home_page" },
    { "drum_pan_label", 1, "home_page" },
    { "drum_tune_label", 1, "home_page" },
    { "drum_low_db_label", 1, "home_page" },
    { "drum_mid_db_label", 1, "home_page" },
    { "drum_high_db_label", 1, "home_page" },
    { "drum_low_freq_label", 1, "home_page" },
    { "drum_mid_freq_label", 1, "home_page" },
    { "drum_hi_freq_label", 1, "home_page" },
    { "drum_attack_label", 1, "home_page" },
    { "drum_sustain_label", 1, "home_page" },
    { "drum_tighten_label", 1, "home_page" },
    { "drum_reverb_label", 1, "home_page" },

    // Beat-maker page: transport strip and the ten lane rows.
    { "btn_bar1", 6, "beatmaker_page" },
    { "btn_bar2", 6, "beatmaker_page" },
    { "btn_bar3", 6, "beatmaker_page" },
    { "btn_bar4", 6, "beatmaker_page" },
    { "btn_bar5", 6, "beatmaker_page" },
    { "btn_bar6", 6, "beatmaker_page" },
    { "btn_bar7", 6, "beatmaker_page" },
    { "btn_bar8", 6, "beatmaker_page" },
    { "measure_copy", 3, "beatmaker_page" },
    { "measure_paste", 3, "beatmaker_page" },
    { "measure_clear", 3, "beatmaker_page" },
    { "measure_clear_all", 3, "beatmaker_page" },
    { "time_half", 6, "beatmaker_page" },
    { "time_original", 6, "beatmaker_page" },
    { "time_double", 6, "beatmaker_page" },
    { "swing_amount", 128, "beatmaker_page" },
    { "swing_menu", 1, "beatmaker_page" },
    { "midi_drag", 3, "beatmaker_page" },
    { "reset", 3, "beatmaker_page" },
#define VORN_LANE_ROW(i) \
    { "lane" #i, 1, "beatmaker_page" }, \
    { "lane" #i "_name", 1, "beatmaker_page" }, \
    { "lane" #i "_param_menu", 1, "beatmaker_page" }, \
    { "lane" #i "_numsteps", 16, "beatmaker_page" }, \
    { "lane" #i "_steps", 1, "beatmaker_page" }, \
    { "lane" #i "_dice", 3, "beatmaker_page" }, \
    { "lane" #i "_stepfill", 3, "beatmaker_page" }, \
    { "lane" #i "_reset", 3, "beatmaker_page" }, \
    { "lane" #i "_copy", 3, "beatmaker_page" }, \
    { "lane" #i "_paste", 3, "beatmaker_page" },
    VORN_LANE_ROW (0) VORN_LANE_ROW (1) VORN_LANE_ROW (2) VORN_LANE_ROW (3) VORN_LANE_ROW (4)
    VORN_LANE_ROW (5) VORN_LANE_ROW (6) VORN_LANE_ROW (7) VORN_LANE_ROW (8) VORN_LANE_ROW (9)
#undef VORN_LANE_ROW

    // Keyboard drawer.
    { "keyboard", 1, "keyboard_drawer" },
    { "pitchwheel", 128, "keyboard_drawer" },
    { "modwheel", 128, "keyboard_drawer" },

    // MIDI mapping page with its save overlay.
    { "mapping_selection", 1, "midi_mapping" },
    { "mapping_inc", 3, "midi_mapping" },
    { "mapping_dec", 3, "midi_mapping" },
    { "midi_mapping_close", 3, "midi_mapping" },
#define VORN_MAPPING_SLOT(id, learn) \
    { id "_key", 1, "midi_mapping" }, \
    { learn, 2, "midi_mapping" },
    VORN_MAPPING_SLOT ("kick", "kick_learn")
    VORN_MAPPING_SLOT ("sidestick", "sidestick_learn")
    VORN_MAPPING_SLOT ("snare", "snare_learn")
    VORN_MAPPING_SLOT ("snare_roll", "snare_roll_learn")
    VORN_MAPPING_SLOT ("snare_2", "snare_2_learn")
    VORN_MAPPING_SLOT ("tight_hat", "tight_hat_learn")
    VORN_MAPPING_SLOT ("tight_hat_2", "tight_hat_2_learn")
    VORN_MAPPING_SLOT ("loose_hat", "loose_hat_learn")
    VORN_MAPPING_SLOT ("open_hat", "open_hat_learn")
    VORN_MAPPING_SLOT ("stomp_hat", "stomp_hat_learn")
    VORN_MAPPING_SLOT ("tom_1", "tom_1_learn")
    VORN_MAPPING_SLOT ("tom_1_roll", "tom_1_roll_learn")
    VORN_MAPPING_SLOT ("tom_2", "tom_2_learn")
    VORN_MAPPING_SLOT ("tom_2_roll", "tom_2_roll_learn")
    VORN_MAPPING_SLOT ("ride", "ride_key_learn")
    VORN_MAPPING_SLOT ("ride_bell", "ride_bell_learn")
    VORN_MAPPING_SLOT ("ride_choke", "ride_choke_learn")
    VORN_MAPPING_SLOT ("crash", "crash_learn")
    VORN_MAPPING_SLOT ("crash_choke", "crash_choke_learn")
    VORN_MAPPING_SLOT ("perc1", "perc1_learn")
    VORN_MAPPING_SLOT ("perc2", "perc2_learn")
    VORN_MAPPING_SLOT ("perc3", "perc3_learn")
    VORN_MAPPING_SLOT ("measure1", "measure1_learn")
    VORN_MAPPING_SLOT ("measure2", "measure2_learn")
    VORN_MAPPING_SLOT ("measure3", "measure3_learn")
    VORN_MAPPING_SLOT ("measure4", "measure4_learn")
    VORN_MAPPING_SLOT ("measure5", "measure5_learn")
    VORN_MAPPING_SLOT ("measure6", "measure6_learn")
    VORN_MAPPING_SLOT ("measure7", "measure7_learn")
    VORN_MAPPING_SLOT ("measure8", "measure8_learn")
#undef VORN_MAPPING_SLOT
    { "save_mapping_as_dialog", 1, "midi_mapping" },
    { "save_mapping_as_text_input", 1, "midi_mapping" },
    { "save_mapping", 3, "midi_mapping" },
    { "cancel_mapping", 3, "midi_mapping" },

    // Save dialogs of the options menu.
    { "save_beat_as_text_input", 1, "save_beat_as_dialog" },
    { "save_beat", 3, "save_beat_as_dialog" },
    { "cancel_beat", 3, "save_beat_as_dialog" },
    { "save_kit_as_text_input", 1, "save_kit_as_dialog" },
    { "save_kit", 3, "save_kit_as_dialog" },
    { "cancel_kit", 3, "save_kit_as_dialog" },

    // About overlay.
    { "about_window", 1, "about" },
    { "about_close", 3, "about" },
    { "version", 1, "about" },
    { "my_quorvane", 3, "about" },
};
// clang-format on
} // namespace designdata
