#pragma once

#include "AssetSet.h"
#include "DesignNode.h"

namespace designdata
{
/** Lays out the whole interface: the top bar, the home and beat-maker pages, the keyboard
    drawer and the overlays (MIDI mapping, save dialogs, about), and registers every picture
    the elements name. Generator thread only.

    Element names are the ones the editor binds (DesignElementTable.h); decoration that the
    editor never looks up carries a name of its own so that every name stays unique. */
class DesignLayout
{
public:
    /** digits: the bold face the step-count strip draws its numbers with (may be null). */
    explicit DesignLayout (juce::Typeface::Ptr digits);

    /** The root object of figma-elements.json. */
    juce::var build();

    const AssetSet& getAssets() const { return assets; }

    /** Every name of the built tree in creation order, with its frame count and top-level
        element, so that the generator can check the tree against the required table. */
    struct Placed
    {
        juce::String name;
        int numFrames;
        juce::String topLevel;
    };

    std::vector<Placed> listElements() const;

private:
    DesignNode buildTopBar();
    DesignNode buildHomePage();
    DesignNode buildBeatmakerPage();
    DesignNode buildKeyboardDrawer();
    DesignNode buildMidiMapping();
    DesignNode buildSaveDialog (const juce::String& name, const juce::String& title, const juce::String& prefix,
                                const juce::String& saveName, const juce::String& cancelName);
    DesignNode buildAbout();

    // Element makers that register the pictures they use.
    DesignNode knob (const juce::String& name, int x, int y, const juce::String& file, int size,
                     juce::Colour accent, bool bipolar);
    DesignNode menuField (const juce::String& name, juce::Rectangle<int> bounds, const juce::String& text,
                          const juce::String& caption, float fontSize = 12.0f);
    DesignNode stepArrow (const juce::String& name, int x, int y, bool up, bool large);
    DesignNode iconButtonElement (const juce::String& name, juce::Rectangle<int> bounds, const juce::String& file,
                                  juce::Path (*icon) (juce::Rectangle<float>), bool framed);
    DesignNode lockToggle (const juce::String& name, int x, int y);
    DesignNode pillButtonElement (const juce::String& name, juce::Rectangle<int> bounds, const juce::String& file,
                                  const juce::String& text, bool primary);

    juce::Typeface::Ptr digitFace;
    AssetSet assets;
    std::vector<DesignNode> topLevel;
};
} // namespace designdata
