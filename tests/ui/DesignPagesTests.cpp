/*
 * Checks how the renderer splits a design into pages. The fixture loads a two-page design whose
 * top-level 'home' and 'beatmaker' tabs, '_page' panels and overlays decide which pictures load at
 * once and which wait in deferredImages under a top-level name. The tests then call showPage, the
 * tab and close-button onClick handlers and loadDeferredImages. They check visibility, tab frames,
 * which queued pictures arrive, and the names reported through onPageChanged into pagesShown. The
 * last test uses component listeners to watch the order in which the renderer's components are
 * destroyed.
 */
#include "DesignTreeFixture.h"

#include "ui/FilmstripSlider.h"

#include <map>
#include <vector>

namespace
{
// Joins gtest's per-test lifecycle with the fixture's fresh folder and renderer. pagesShown
// collects every page name the renderer reports once loadTwoPageDesign has installed its callback.
struct DesignPagesTest : public ::testing::Test, public DesignTreeFixture
{
    /** A design with both pages, their tabs, the overlays and close buttons, and pictures on
        every deferred page. */
    void loadTwoPageDesign()
    {
        // Strip frame counts match each element's numFrames: 2 for the tabs, 128 for the knobs and
        // 6 for the toggle. wheel.png holds 128 frames of 3 x 2 pixels side by side, for the
        // element marked isHorizontal.
        writeStrip ("tab.png", 2);
        writeStrip ("knob.png", 128);
        writeStrip ("wheel.png", 128, 3, 2, true);
        writeStrip ("panel.png", 1);
        writeStrip ("toggle.png", 6);
        // The SVG dial is declared with 129 frames and the icon with none, so both ways an SVG can
        // end up (inside a slider or on the element) are covered.
        writeSvg ("dial.svg");
        writeSvg ("icon.svg");

        // The queue sizes checked later follow from this tree. Under 'beatmaker', the page and its
        // six children make 7 pictures; the tab's own tab.png is not among them. Under
        // 'midi_mapping', the overlay and its nested dialog make 2, because the close button's
        // imgFile is empty. 'save_kit_as_dialog' queues nothing, since neither it nor its button
        // names a file.
        ASSERT_TRUE (load (
            "{'width':1000,'height':918,'elements':["
            "{'name':'home','x':0,'y':0,'width':50,'height':20,'numFrames':2,'imgFile':'tab.png','children':[]},"
            "{'name':'beatmaker','x':50,'y':0,'width':50,'height':20,'numFrames':2,'imgFile':'tab.png','children':[]},"
            "{'name':'home_page','x':0,'y':20,'width':1000,'height':800,'imgFile':'panel.png','children':["
            "  {'name':'home_knob','x':0,'y':0,'width':20,'height':20,'numFrames':128,'imgFile':'knob.png','children':[]},"
            "  {'name':'beatmaker_page','x':0,'y':0,'width':5,'height':5,'imgFile':'panel.png','children':[]}]},"
            "{'name':'beatmaker_page','x':0,'y':20,'width':1000,'height':800,'imgFile':'panel.png','children':["
            "  {'name':'bm_knob','x':0,'y':0,'width':20,'height':20,'numFrames':128,'imgFile':'knob.png','children':[]},"
            "  {'name':'bm_wheel','x':0,'y':0,'width':20,'height':20,'numFrames':128,'isHorizontal':true,'imgFile':'wheel.png','children':[]},"
            "  {'name':'bm_dial','x':0,'y':0,'width':20,'height':20,'numFrames':129,'imgFile':'dial.svg','children':[]},"
            "  {'name':'bm_icon','x':0,'y':0,'width':20,'height':20,'imgFile':'icon.svg','children':[]},"
            "  {'name':'bm_toggle','x':0,'y':0,'width':20,'height':20,'numFrames':6,'imgFile':'toggle.png','children':[]},"
            "  {'name':'bm_missing','x':0,'y':0,'width':20,'height':20,'numFrames':128,'imgFile':'none.png','children':[]}]},"
            "{'name':'midi_mapping','x':0,'y':0,'width':400,'height':300,'imgFile':'panel.png','children':["
            "  {'name':'midi_mapping_close','x':0,'y':0,'width':10,'height':10,'numFrames':3,'imgFile':'','children':[]},"
            "  {'name':'save_mapping_as_dialog','x':0,'y':0,'width':10,'height':10,'imgFile':'panel.png','children':[]}]},"
            "{'name':'save_beat_as_dialog','x':0,'y':0,'width':400,'height':300,'imgFile':'panel.png','children':["
            "  {'name':'cancel_beat','x':0,'y':0,'width':10,'height':10,'numFrames':3,'imgFile':'','children':[]},"
            "  {'name':'save_beat_as_text_input','x':0,'y':0,'width':100,'height':30,'imgFile':'panel.png','children':[]}]},"
            "{'name':'save_kit_as_dialog','x':0,'y':0,'width':400,'height':300,'imgFile':'','children':["
            "  {'name':'cancel_kit','x':0,'y':0,'width':10,'height':10,'numFrames':3,'imgFile':'','children':[]}]},"
            "{'name':'about','x':0,'y':0,'width':400,'height':300,'imgFile':'panel.png','children':[]},"
            "{'name':'missing_knob','x':0,'y':0,'width':20,'height':20,'numFrames':128,'imgFile':'none.png','children':[]}"
            "]}"));

        // The callback is installed after load, so no page the load itself shows is recorded and
        // pagesShown starts empty.
        renderer->onPageChanged = [this] (const juce::String& page) { pagesShown.push_back (page); };
    }

    // Null when the element has no slider or its widget is of another type.
    FilmstripSlider* sliderOf (const juce::String& name) const
    {
        return dynamic_cast<FilmstripSlider*> (renderer->getSlider (name));
    }

    size_t queued (const juce::String& page) const
    {
        // deferredImages is keyed by std::string, so the JUCE name is converted first; a missing
        // entry reads as 0, the same as an empty queue.
        const auto found = renderer->deferredImages.find (page.toStdString());
        return found == renderer->deferredImages.end() ? 0 : found->second.size();
    }

    std::vector<juce::String> pagesShown;
};
} // namespace

TEST_F (DesignPagesTest, LoadingShowsHomeAndHidesOverlays)
{
    loadTwoPageDesign();

    EXPECT_TRUE (element ("home_page").isVisible());
    EXPECT_FALSE (element ("beatmaker_page").isVisible());
    // The active tab shows frame 1 of its two-frame strip.
    EXPECT_TRUE (element ("home").isOn);
    EXPECT_EQ (element ("home").currentFrame, 1);
    EXPECT_FALSE (element ("beatmaker").isOn);

    for (auto* overlay : { "midi_mapping", "save_beat_as_dialog", "save_kit_as_dialog", "save_mapping_as_dialog", "about" })
        EXPECT_FALSE (element (overlay).isVisible()) << overlay;

    // Only top-level names decide deferral: the nested dialog waits with its overlay.
    EXPECT_EQ (queued ("beatmaker"), 7u);
    // The overlay's panel plus the nested dialog's panel; the close button names no file.
    EXPECT_EQ (queued ("midi_mapping"), 2u);
    EXPECT_EQ (queued ("save_mapping_as_dialog"), 0u);
    EXPECT_EQ (queued ("save_beat_as_dialog"), 2u);
    // Zero although the overlay is deferred: neither it nor its cancel button names a file.
    EXPECT_EQ (queued ("save_kit_as_dialog"), 0u);
    // The home page is built at once, so nothing is queued under its tab's name.
    EXPECT_EQ (queued ("home"), 0u);

    // A "beatmaker_page" below the top level is built at once.
    auto* nested = element ("home_page").getChildComponent (1);
    // The nested copy is home_page's child 1, after home_knob.
    ASSERT_NE (nested, nullptr);
    EXPECT_TRUE (static_cast<FigmaElement*> (nested)->image.isValid());
    // getElement resolves the shared name to elements[5], the later, top-level page. The elements
    // run home, beatmaker, home_page, home_knob, nested page, top-level page.
    EXPECT_EQ (renderer->getElement ("beatmaker_page"), renderer->elements[5]);

    ASSERT_NE (sliderOf ("home_knob"), nullptr);
    // 127 is the last index of the 128-frame knob strip, so this slider already has its frames.
    EXPECT_EQ (sliderOf ("home_knob")->getFrameIndexForPosition (1.0f), 127);

    // A knob whose strip is missing on a page built at once has no slider at all.
    EXPECT_EQ (renderer->getSlider ("missing_knob"), nullptr);
}

TEST_F (DesignPagesTest, ShowingAPageLoadsItsImagesOnce)
{
    loadTwoPageDesign();

    auto* knob = sliderOf ("bm_knob");
    ASSERT_NE (knob, nullptr);
    // -1 before the page is shown: the deferred slider exists but holds no frames yet.
    EXPECT_EQ (knob->getFrameIndexForPosition (1.0f), -1);
    auto* dial = sliderOf ("bm_dial");
    ASSERT_NE (dial, nullptr);
    EXPECT_EQ (dial->getFrameIndexForPosition (1.0f), -1);
    // The page picture, the toggle's frames and the icon's drawable are all still absent before
    // showPage.
    EXPECT_FALSE (element ("beatmaker_page").image.isValid());
    EXPECT_TRUE (element ("bm_toggle").frames.isEmpty());
    EXPECT_TRUE (element ("bm_icon").drawables.empty());

    // Showing the page both switches visibility and drains that page's queue.
    renderer->showPage ("beatmaker");

    EXPECT_FALSE (element ("home_page").isVisible());
    EXPECT_TRUE (element ("beatmaker_page").isVisible());
    EXPECT_FALSE (element ("home").isOn);
    // The home tab drops back to frame 0 and the beatmaker tab moves to frame 1.
    EXPECT_EQ (element ("home").currentFrame, 0);
    EXPECT_TRUE (element ("beatmaker").isOn);
    EXPECT_EQ (element ("beatmaker").currentFrame, 1);

    EXPECT_EQ (knob->getFrameIndexForPosition (1.0f), 127);
    EXPECT_EQ (sliderOf ("bm_wheel")->getFrameIndexForPosition (1.0f), 127);
    EXPECT_GE (dial->getFrameIndexForPosition (0.0f), 0);
    EXPECT_TRUE (element ("beatmaker_page").image.isValid());
    EXPECT_EQ (element ("bm_toggle").frames.size(), 6);
    EXPECT_EQ (element ("bm_icon").drawables.size(), 1u);
    // Knob frames go into the slider, so the element's own list stays empty.
    EXPECT_TRUE (element ("bm_knob").frames.isEmpty());

    // A deferred knob whose strip is missing keeps its empty slider.
    ASSERT_NE (sliderOf ("bm_missing"), nullptr);
    EXPECT_EQ (sliderOf ("bm_missing")->getFrameIndexForPosition (1.0f), -1);

    // Loading erases the queue entry itself, not just its contents, as the count check below
    // confirms.
    EXPECT_EQ (queued ("beatmaker"), 0u);
    EXPECT_EQ (renderer->deferredImages.count ("beatmaker"), 0u);

    // Showing it again loads nothing but still reports the page.
    element ("bm_toggle").frames.clear();
    renderer->showPage ("home");
    renderer->showPage ("beatmaker");
    // The toggle's frames stay empty: the erased entry leaves nothing to load a second time.
    EXPECT_TRUE (element ("bm_toggle").frames.isEmpty());
    // Every showPage call reaches onPageChanged, including a repeat of a page already loaded.
    EXPECT_EQ (pagesShown, (std::vector<juce::String> { "beatmaker", "home", "beatmaker" }));
}

TEST_F (DesignPagesTest, TabsCloseButtonsAndUnknownPages)
{
    loadTwoPageDesign();

    // Both 0.0 and 1.0 passed to a tab's handler open that tab's page.
    element ("beatmaker").onClick (&element ("beatmaker"), 0.0f);
    EXPECT_TRUE (element ("beatmaker_page").isVisible());
    element ("home").onClick (&element ("home"), 1.0f);
    EXPECT_TRUE (element ("home_page").isVisible());
    EXPECT_EQ (pagesShown, (std::vector<juce::String> { "beatmaker", "home" }));

    // Pairs each close button with the overlay it should hide.
    struct Binding
    {
        const char* button;
        const char* overlay;
    };

    for (const auto& binding : { Binding { "cancel_beat", "save_beat_as_dialog" }, Binding { "cancel_kit", "save_kit_as_dialog" },
                                 Binding { "midi_mapping_close", "midi_mapping" } })
    {
        // The overlay is made visible first so the click has something to hide.
        element (binding.overlay).setVisible (true);
        // The ASSERT ends the test before a missing handler could be called.
        ASSERT_NE (element (binding.button).onClick, nullptr) << binding.button;
        element (binding.button).onClick (&element (binding.button), 0.0f);
        EXPECT_FALSE (element (binding.overlay).isVisible()) << binding.overlay;
    }

    // An unknown page name hides both pages and turns both tabs off, yet it is still reported.
    renderer->showPage ("settings");
    EXPECT_FALSE (element ("home_page").isVisible());
    EXPECT_FALSE (element ("beatmaker_page").isVisible());
    EXPECT_FALSE (element ("home").isOn);
    EXPECT_FALSE (element ("beatmaker").isOn);
    EXPECT_EQ (pagesShown.back(), "settings");
}

TEST_F (DesignPagesTest, OverlaysLoadTheirImagesWhenAsked)
{
    loadTwoPageDesign();

    EXPECT_FALSE (element ("save_mapping_as_dialog").image.isValid());
    renderer->loadDeferredImages ("save_mapping_as_dialog"); // nothing queued under the nested name
    EXPECT_FALSE (element ("save_mapping_as_dialog").image.isValid());

    // Loading the overlay's queue brings in its own picture and the nested dialog's, then removes
    // the entry.
    renderer->loadDeferredImages ("midi_mapping");
    EXPECT_TRUE (element ("midi_mapping").image.isValid());
    EXPECT_TRUE (element ("save_mapping_as_dialog").image.isValid());
    EXPECT_EQ (renderer->deferredImages.count ("midi_mapping"), 0u);

    // A text input gave its picture up to the editor; the deferred load does not bring it back.
    renderer->loadDeferredImages ("save_beat_as_dialog");
    EXPECT_TRUE (element ("save_beat_as_dialog").image.isValid());
    // The editor's presence shows that the text input was turned into an editor before its picture
    // was checked.
    ASSERT_NE (renderer->getTextEditor ("save_beat_as_text_input"), nullptr);
    EXPECT_FALSE (element ("save_beat_as_text_input").image.isValid());

    // loadDeferredImages reports no page; only showPage does.
    EXPECT_TRUE (pagesShown.empty());
}

// Two elements share the name 'twin', and getSlider returns the later one. Each deferred strip
// must still reach the slider of the element that named it.
TEST_F (DesignPagesTest, DeferredStripsGoToTheSliderInsideTheirOwnElement)
{
    // Both strips have 128 frames of 2 x 2 pixels; the second is laid out side by side.
    writeStrip ("first.png", 128, 2, 2);
    writeStrip ("second.png", 128, 2, 2, true);

    ASSERT_TRUE (load ("{'width':100,'height':100,'elements':["
                       "{'name':'beatmaker_page','x':0,'y':0,'width':100,'height':100,'imgFile':'','children':["
                       "  {'name':'twin','x':0,'y':0,'width':10,'height':10,'numFrames':128,'imgFile':'first.png','children':[]},"
                       "  {'name':'twin','x':0,'y':0,'width':10,'height':10,'numFrames':128,'isHorizontal':true,'imgFile':'second.png','children':[]}]}]}"));

    // elements[0] is the page; the twins are elements[1] and [2], each with its slider as child 0.
    auto* first = dynamic_cast<FilmstripSlider*> (renderer->elements[1]->getChildComponent (0));
    auto* second = dynamic_cast<FilmstripSlider*> (renderer->elements[2]->getChildComponent (0));
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (renderer->getSlider ("twin"), second);

    // The queue for beatmaker_page sits under 'beatmaker', even though this design has no tab
    // element.
    renderer->showPage ("beatmaker");

    // Both reach index 127, so the first strip was not given to the second slider.
    EXPECT_EQ (first->getFrameIndexForPosition (1.0f), 127);
    EXPECT_EQ (second->getFrameIndexForPosition (1.0f), 127);
}

// Watches destruction order. The factory widget must die while still inside its element, and then
// elements go later sibling first and children before their parents, with root last.
TEST_F (DesignPagesTest, WidgetsGoBeforeElementsAndChildrenBeforeParents)
{
    std::vector<juce::String> events;

    // Logs, as it is destroyed, whether it still has a parent. That tells whether widgets are
    // deleted before the elements that hold them.
    struct Probe : public juce::Component
    {
        explicit Probe (std::vector<juce::String>& log) : events (log) {}
        ~Probe() override { events.push_back (getParentComponent() != nullptr ? "widget in element" : "widget orphaned"); }
        std::vector<juce::String>& events;
    };

    // Maps each watched component to a name and logs that name when JUCE reports the component is
    // being deleted.
    struct DeletionListener : public juce::ComponentListener
    {
        std::map<juce::Component*, juce::String> names;
        std::vector<juce::String>* events = nullptr;

        void componentBeingDeleted (juce::Component& component) override
        {
            events->push_back (names[&component]);
        }
    } listener;

    listener.events = &events;
    // The factory for 'probe' makes a widget that writes into the same event log as the listener.
    renderer->componentFactories["probe"] = [&events] (FigmaElement*) { return new Probe (events); };

    ASSERT_TRUE (load ("{'width':100,'height':100,'elements':["
                       "{'name':'parent','x':0,'y':0,'width':10,'height':10,'imgFile':'','children':["
                       "  {'name':'probe','x':0,'y':0,'width':5,'height':5,'imgFile':'','children':["
                       "    {'name':'grandchild','x':0,'y':0,'width':1,'height':1,'imgFile':''}]}]},"
                       "{'name':'sibling','x':0,'y':0,'width':10,'height':10,'imgFile':'','children':[]}]}"));

    // Listeners are attached only after load, so nothing built or replaced during loading is
    // logged.
    for (auto* name : { "parent", "probe", "grandchild", "sibling" })
    {
        listener.names[&element (name)] = name;
        element (name).addComponentListener (&listener);
    }

    // Root is watched too, to check that it goes after every element.
    listener.names[&renderer->root] = "root";
    renderer->root.addComponentListener (&listener);

    // Destroying the renderer triggers every deletion. 'sibling', the later top-level element,
    // goes before parent's subtree; inside that subtree, grandchild goes before probe and probe
    // before parent.
    renderer.reset();

    EXPECT_EQ (events, (std::vector<juce::String> { "widget in element", "sibling", "grandchild", "probe", "parent", "root" }));
}
