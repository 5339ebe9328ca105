#pragma once

/** The standalone program's audio and MIDI device settings dialog, shown by the framework's
    standalone wrapper. Message thread.

    Returns false, showing nothing, when the processor does not run inside that wrapper (a
    plug-in, or a test). */
bool showStandaloneAudioSettings();
