/*
 * Loads the design JSON embedded in the build, skipping when there is none, and builds it with
 * FigmaRenderer using embedded resources. It checks the design size and that the main pages and
 * overlays exist. It then loads the deferred images of the overlays and walks the JSON tree in
 * document order alongside renderer.elements. Each entry's name must match, and every entry that
 * names an image file must end up with a picture.
 */
#include "ui/FigmaRenderer.h"
#include "ui/FilmstripSlider.h"
#include "ui/ResourceByFileName.h"

#include <gtest/gtest.h>

namespace
{
/** True when the element shows some picture of its own or through its slider. */
bool hasPicture (const FigmaElement& element)
{
    // A picture can come from the element's own image, its frames or its drawables.
    if (element.image.isValid() || ! element.frames.isEmpty() || ! element.drawables.empty())
        return true;

    // The first FilmstripSlider child decides the result: a non-negative frame index at position 0
    // means it has frames.
    for (auto* child : element.getChildren())
        if (auto* slider = dynamic_cast<FilmstripSlider*> (child))
            return slider->getFrameIndexForPosition (0.0f) >= 0;

    return false;
}
} // namespace

TEST (EmbeddedDesignTree, TheShippedDesignBuildsWithEveryPicture)
{
    const auto resource = getResourceByFileName ("figma-elements.json");

    if (resource.data == nullptr)
        GTEST_SKIP() << "this build embeds no design data";

    const auto design = juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (resource.data), resource.size));

    FigmaRenderer renderer;
    renderer.useEmbeddedResources = true;
    // loadFromJson must succeed, and it is given the current millisecond counter as its time.
    ASSERT_TRUE (renderer.loadFromJson (design, juce::Time::getMillisecondCounterHiRes()));

    EXPECT_EQ (renderer.designWidth, 1000);
    EXPECT_EQ (renderer.designHeight, 918);
    EXPECT_EQ (renderer.root.getBounds(), juce::Rectangle<int> (0, 0, 1000, 918));
    EXPECT_GT (renderer.elements.size(), 100);

    for (auto* name : { "home", "beatmaker", "home_page", "beatmaker_page", "midi_mapping", "save_beat_as_dialog",
                        "save_kit_as_dialog" })
        EXPECT_NE (renderer.getElement (name), nullptr) << name;

    EXPECT_TRUE (renderer.getElement ("home_page")->isVisible());
    EXPECT_FALSE (renderer.getElement ("beatmaker_page")->isVisible());

    renderer.showPage ("beatmaker");

    // Overlay pictures are deferred until requested. After these four are loaded, no deferred
    // images may remain.
    for (auto* overlay : { "midi_mapping", "save_beat_as_dialog", "save_kit_as_dialog", "save_mapping_as_dialog" })
        renderer.loadDeferredImages (overlay);

    EXPECT_TRUE (renderer.deferredImages.empty());

    // Every picture the data names is found among the embedded resources.
    const auto& list = *design["elements"].getArray();
    juce::Array<juce::var> pending (list);
    int index = 0;

    while (! pending.isEmpty())
    {
        const auto entry = pending.removeAndReturn (0);

        // Children go to the front in reverse order, so the first child is taken next. The walk is
        // depth-first, matching the order of renderer.elements.
        if (auto* children = entry["children"].getArray())
            for (int i = children->size(); --i >= 0;)
                pending.insert (0, children->getReference (i));

        // This guards the index before it is used, so extra JSON entries fail here instead of
        // reading past the end of the list.
        ASSERT_LT (index, renderer.elements.size());
        const auto& element = *renderer.elements[index++];
        EXPECT_EQ (element.name, entry["name"].toString());

        // Entries ending in _text_input are exempt from the picture check even when they name an
        // image file.
        if (entry["imgFile"].toString().isNotEmpty() && ! entry["name"].toString().endsWith ("_text_input"))
            EXPECT_TRUE (hasPicture (element)) << element.name << " " << entry["imgFile"].toString();
    }

    // Equal counts show that the renderer built no elements beyond those in the JSON.
    EXPECT_EQ (index, renderer.elements.size());
}
