#include "EditorFixture.h"

#include "tools/editorsnapshot/EditorViews.h"

#include <set>

namespace
{
/** Distinct colours on a grid of points over the picture (every 4th pixel each way). */
size_t distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
            colours.insert (image.getPixelAt (x, y).getARGB());

    return colours.size();
}

/** Share of grid points where two pictures of the same size differ. */
double differingShare (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return 1.0;

    int differing = 0, total = 0;

    for (int y = 0; y < a.getHeight(); y += 4)
        for (int x = 0; x < a.getWidth(); x += 4, ++total)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return (double) differing / (double) juce::jmax (1, total);
}
} // namespace

using EditorPages = EditorFixture;

TEST_F (EditorPages, EveryPageAndOverlayPaintsAPicture)
{
    const auto views = paintEditorViews (*editor, [this] { tick (2); });

    std::map<juce::String, juce::Image> byName;

    for (const auto& view : views)
        byName[view.name] = view.image;

    for (auto* name : { "home", "beatmaker", "midi_mapping", "save_mapping_as_dialog", "save_beat_as_dialog",
                        "save_kit_as_dialog", "about", "keyboard_drawer_closed", "beatmaker_largest" })
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (byName.count (name), 1u);
        const auto& image = byName[name];
        ASSERT_TRUE (image.isValid());

        // Not blank and not one flat colour: a page of the design has hundreds.
        EXPECT_GT (distinctColours (image), 100u);
    }

    EXPECT_EQ (byName["keyboard_drawer_closed"].getHeight(), 798);
    EXPECT_EQ (byName["beatmaker_largest"].getWidth(), 1500);

    // Each page and overlay shows something else than the home page.
    for (auto* name : { "beatmaker", "midi_mapping", "save_beat_as_dialog", "save_kit_as_dialog", "about" })
        EXPECT_GT (differingShare (byName["home"], byName[name]), 0.05) << name;

    EXPECT_GT (differingShare (byName["midi_mapping"], byName["save_mapping_as_dialog"]), 0.02);

    // The editor is back on its home page at its size.
    EXPECT_TRUE (element ("home_page").isVisible());
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 918);
}
