#include "wrappers/StandaloneAudioSettings.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

// The wrapper's window and device holder are defined in this header only (every member inline),
// so the code shared by all formats can reach the running standalone's holder through it.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

bool showStandaloneAudioSettings()
{
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        holder->showAudioSettingsDialog();
        return true;
    }

    return false;
}
