/*
 * Exercises DropdownMenu the way callers use it: a menu is created on the heap, shown over an
 * off-screen owner component, and its onResult callback records each reported id with its shift
 * flag. Helpers build items, separators, submenu rows and synthetic mouse events. The tests then
 * call layout queries, hover, wheel, scrollbar drags, key presses and timer ticks directly, and
 * compare the results with numbers worked out from the default style metrics. The fixture resets
 * the shared style and the modifier state on entry and on exit, so no test's changes reach the
 * next test.
 */
#include "ui/DropdownMenu.h"

#include "platform/Platform.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using Item = DropdownMenu::Item;

// Items are enabled unless the caller says otherwise. The disabled-row tests pass false
// explicitly.
Item item (const char* text, int id, bool enabled = true)
{
    Item i;
    i.text = text;
    i.id = id;
    i.enabled = enabled;
    return i;
}

// Only the separator flag is set. Text and id keep Item's defaults, so a separator row can never
// report a useful id.
Item separator()
{
    Item i;
    i.separator = true;
    return i;
}

// Every submenu row carries id 999. SelectingReportsTheIdOnce checks that selecting such a row
// reports nothing, so this id never reaches onResult.
Item submenuItem (const char* text, std::vector<Item> subItems)
{
    Item i;
    i.text = text;
    i.id = 999;
    i.subItems = std::move (subItems);
    return i;
}

// Ids start at 1, so row index i has id i + 1. All rows share one text, so only position tells
// them apart.
std::vector<Item> manyItems (int count)
{
    std::vector<Item> items;
    for (int i = 0; i < count; ++i)
        items.push_back (item ("Row", i + 1));
    return items;
}

// The event is placed at p in c's own coordinates, with c as both event and originating component.
// It uses one timestamp for the event and the press, and a click count of 1. Handlers can
// therefore be called directly, without a real pointer.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, p.toFloat(), now, 1, false);
}

/** Centre of item row index of a shown menu, in the menu's coordinates. */
juce::Point<int> rowCentre (const DropdownMenu& menu, int index)
{
    // With the default metrics and an anchor at y 50, row 0's top is 56, so its centre is at 56 +
    // 24 / 2 = 68.
    return { menu.getPanelBounds().getCentreX(), menu.getRowTop (index) + menu.getItemHeight() / 2 };
}

/** An owner the size of an editor (off screen) and the results a root menu reports. Menus are
    made the way callers make them: on the heap, deleted by the modal machinery once dismissed. */
struct MenuFixture
{
    MenuFixture()
    {
        // The style is shared by every menu, so a test that changes it must not affect the tests
        // that run after it.
        DropdownMenu::getStyle() = {};
        // The owner is never put on screen. Its 1000 by 800 bounds are what the placement tests
        // clamp against.
        owner.setBounds (0, 0, 1000, 800);
    }

    ~MenuFixture()
    {
        // The SafePointer is null once the menu has been deleted, so only a live menu is dismissed
        // here.
        if (menu != nullptr)
            menu->dismiss();

        // Pumping lets the modal machinery run its asynchronous deletion of a dismissed root
        // before the fallback delete below.
        TestEnvironment::pumpMessages (30);
        delete menu.getComponent(); // only when the modal machinery did not take it
        // Several tests fake a held shift or mouse button through this global. Clearing it keeps
        // those keys from leaking into later tests.
        juce::ModifierKeys::currentModifiers = {};
        DropdownMenu::getStyle() = {};
    }

    // The hint and upward flags go to the constructor, and shift is the key state at opening.
    // configure runs before show, so settings such as maxHeight, minWidth and rightMargin apply to
    // the first layout.
    DropdownMenu& open (const std::vector<Item>& items, juce::Point<int> anchor,
                        std::function<void (DropdownMenu&)> configure = {},
                        const juce::String& hint = {}, bool upward = false, bool shift = false)
    {
        auto* m = new DropdownMenu (hint, upward);
        menu = m;
        // Every report is appended rather than overwritten. This lets tests check that a choice is
        // reported exactly once.
        m->onResult = [this] (int id, bool shiftHeld) { results.push_back ({ id, shiftHeld }); };

        if (configure)
            configure (*m);

        // A scale of 1.0 keeps the default metrics (24-pixel rows, 16-pixel shadow margin) that
        // the expected numbers are built from.
        m->show (anchor, items, 1.0f, shift, &owner);
        return *m;
    }

    juce::Component owner;
    // A SafePointer lets tests and the destructor tell whether the menu has already deleted
    // itself.
    juce::Component::SafePointer<DropdownMenu> menu;
    // Each pair holds the reported id first and the shift flag second.
    std::vector<std::pair<int, bool>> results;
};
} // namespace

//==============================================================================
TEST (DropdownMenu, LaysOutBelowTheAnchorWithTheStyleMetrics)
{
    MenuFixture f;
    auto& menu = f.open ({ item ("A", 1), item ("B", 2), separator(), item ("C", 3) }, { 100, 50 });

    // 100 wide at least, plus a 16-pixel shadow margin on each side; three rows of 24 and a
    // separator of 9 plus 4 padding above and below.
    const auto panelHeight = 3 * 24 + 9 + 2 * 4 + 2 * 16;
    // x = 100 − 16 = 84 and y = 50 + 2 (gap) − 16 = 36. The width is the minimum 100 plus two
    // margins, 132. The height is 72 + 9 + 8 + 32 = 121.
    EXPECT_EQ (menu.getPanelBounds(), juce::Rectangle<int> (100 - 16, 50 + 2 - 16, 132, panelHeight));
    // The content height counts rows and separators only: 72 + 9 = 81, without padding or margins.
    EXPECT_EQ (menu.getContentHeight(), 81);
    // The content fits inside the owner, so nothing is scrolled and the visible height equals the
    // content height.
    EXPECT_EQ (menu.getVisibleHeight(), 81);
    // The menu component covers the whole owner, not just the panel, so it can see clicks outside
    // the panel.
    EXPECT_EQ (menu.getBounds(), f.owner.getLocalBounds());
    EXPECT_EQ (menu.getParentComponent(), &f.owner);
    EXPECT_TRUE (menu.isCurrentlyModal (false));
}

TEST (DropdownMenu, FindsItemsByPositionSkippingSeparators)
{
    MenuFixture f;
    auto& menu = f.open ({ item ("A", 1), item ("B", 2), separator(), item ("C", 3, false) }, { 100, 50 });

    // Rows start at panel y + margin + padding = 36 + 16 + 4 = 56; x runs from 104 to 196.
    struct Case { int x, y, index; };
    // Row 0 covers y 56..79 and row 1 covers 80..103. The separator covers 104..112 and maps to
    // −1. Row 3 covers 113..136, and the disabled row is still found by position. Both x = 103 and
    // x = 196 fall outside the row span.
    const Case cases[] { { 150, 56, 0 }, { 150, 79, 0 }, { 150, 80, 1 }, { 150, 104, -1 }, { 150, 112, -1 },
                         { 150, 113, 3 }, { 150, 136, 3 }, { 150, 137, -1 }, { 150, 55, -1 },
                         { 103, 60, -1 }, { 104, 60, 0 }, { 195, 60, 0 }, { 196, 60, -1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ (menu.getItemIndexAt ({ c.x, c.y }), c.index);
    }
}

TEST (DropdownMenu, PlacementKeepsThePanelInsideTheOwner)
{
    {
        // The anchor at x 990 would push a 132-wide panel past the owner, so placement must move
        // it left.
        SCOPED_TRACE ("right margin 3: the visible edge stays 3 pixels from the owner's right edge");
        MenuFixture f;
        auto& menu = f.open ({ item ("A", 1) }, { 990, 50 }, [] (DropdownMenu& m) { m.rightMargin = 3; });
        EXPECT_EQ (menu.getPanelBounds().getRight() - menu.getShadowMargin(), 1000 - 3);
    }
    {
        SCOPED_TRACE ("flush: the panel's outer edge meets the owner's right edge");
        MenuFixture f;
        // With no right margin set, the shadow's outer edge, not the visible edge, lines up with x
        // 1000.
        auto& menu = f.open ({ item ("A", 1) }, { 990, 50 });
        EXPECT_EQ (menu.getPanelBounds().getRight(), 1000);
    }
    {
        SCOPED_TRACE ("upward: the panel ends at the anchor less the gap");
        MenuFixture f;
        // When upward, the visible bottom sits the 2-pixel gap above the anchor instead of below
        // it.
        auto& menu = f.open ({ item ("A", 1), item ("B", 2) }, { 100, 500 }, {}, {}, true);
        EXPECT_EQ (menu.getPanelBounds().getBottom() - menu.getShadowMargin(), 500 - 2);
    }
    {
        SCOPED_TRACE ("downward near the bottom: the item area shrinks, never below three rows");
        MenuFixture f;
        f.owner.setSize (1000, 300);
        auto& menu = f.open (manyItems (20), { 100, 250 });
        // y = 250 + 2 - 16 = 236 leaves 300 - 236 - 8 - 32 = 24 pixels: three rows of 24 instead.
        EXPECT_EQ (menu.getVisibleHeight(), 72);
        // 72 + 8 + 32 = 112 pixels, ending at 300, which puts the panel's top at 188. It is moved
        // up rather than cut below three rows.
        EXPECT_EQ (menu.getPanelBounds().getHeight(), 72 + 8 + 32);
        EXPECT_EQ (menu.getPanelBounds().getBottom(), 300);
    }
    {
        SCOPED_TRACE ("taller than the owner: the panel starts at the top");
        MenuFixture f;
        f.owner.setSize (1000, 200);
        // Twenty rows need 480 pixels, more than the 200-pixel owner, so the panel is clamped to
        // the owner's top.
        auto& menu = f.open (manyItems (20), { 100, 150 }, {}, {}, true);
        EXPECT_EQ (menu.getPanelBounds().getY(), 0);
    }
}

TEST (DropdownMenu, AnEmptyMenuIsAnEmptyPanelOfTheMinimumWidth)
{
    MenuFixture f;
    // With no items, the width falls back to minWidth plus the two 16-pixel margins, and no row
    // can be hit.
    auto& menu = f.open ({}, { 10, 10 }, [] (DropdownMenu& m) { m.minWidth = 150; });
    EXPECT_EQ (menu.getPanelBounds().getWidth(), 150 + 32);
    EXPECT_EQ (menu.getContentHeight(), 0);
    EXPECT_EQ (menu.getItemIndexAt (menu.getPanelBounds().getCentre()), -1);
    // Out-of-range indices on an empty menu must be ignored, with no report and no crash.
    menu.selectItem (0);
    menu.setHoveredItem (5);
    EXPECT_TRUE (f.results.empty());
}

TEST (DropdownMenu, ScrollsByWheelAndScrollbarWithinTheContent)
{
    MenuFixture f;
    // Twenty rows give 480 pixels of content against a 100-pixel limit, leaving 380 pixels of
    // scroll.
    auto& menu = f.open (manyItems (20), { 100, 50 }, [] (DropdownMenu& m) { m.maxHeight = 100; });

    ASSERT_EQ (menu.getContentHeight(), 480);
    ASSERT_EQ (menu.getVisibleHeight(), 100);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.25f; // 12 rows of 24 per unit: 72 pixels
    // A negative deltaY scrolls down, which increases the offset.
    menu.mouseWheelMove (mouseAt (menu, rowCentre (menu, 0)), wheel);
    EXPECT_EQ (menu.getScrollOffset(), 72);

    // An oversized delta is clamped to the maximum offset, 480 − 100 = 380.
    wheel.deltaY = -100.0f;
    menu.mouseWheelMove (mouseAt (menu, rowCentre (menu, 0)), wheel);
    EXPECT_EQ (menu.getScrollOffset(), 380);

    // A non-finite delta leaves the offset where it was instead of jumping to either end.
    wheel.deltaY = std::numeric_limits<float>::infinity();
    menu.mouseWheelMove (mouseAt (menu, rowCentre (menu, 0)), wheel);
    EXPECT_EQ (menu.getScrollOffset(), 380);

    // A large positive delta clamps back to 0.
    wheel.deltaY = 100.0f;
    menu.mouseWheelMove (mouseAt (menu, rowCentre (menu, 0)), wheel);
    EXPECT_EQ (menu.getScrollOffset(), 0);

    // The scrollbar: 13 pixels inside the visible right edge to 3 beyond it.
    const auto panel = menu.getPanelBounds();
    // This point is 10 pixels inside the visible right edge (panel right minus the 16-pixel
    // margin) and 5 pixels into the item area.
    const juce::Point<int> onBar { panel.getRight() - 16 - 10, panel.getY() + 16 + 4 + 5 };
    EXPECT_TRUE (menu.isOverScrollbar (onBar));
    // At 15 pixels inside, the point is past the 13-pixel band, so it no longer counts as on the
    // bar.
    EXPECT_FALSE (menu.isOverScrollbar (onBar.translated (-5, 0)));
    // The scrollbar band takes precedence over the row beneath it.
    EXPECT_EQ (menu.getItemIndexAt (onBar), -1);

    // Dragging the thumb: thumb = max (100^2 / 480, 20) = 20.83; the track of 79.17 pixels
    // spans the 380 pixels of scrolling.
    menu.mouseDown (mouseAt (menu, onBar));
    // A press on the bar starts a thumb drag instead of a row press.
    EXPECT_TRUE (menu.isScrollDragging());
    menu.mouseDrag (mouseAt (menu, onBar.translated (0, 10)));
    // 10 / (100 − 20.83) × 380 = 10 / 79.17 × 380 ≈ 48, so a 10-pixel drag scrolls 48 pixels.
    EXPECT_EQ (menu.getScrollOffset(), juce::roundToInt (10.0 / (100.0 - 10000.0 / 480.0) * 380.0));
    menu.mouseDrag (mouseAt (menu, onBar.translated (0, 500)));
    // Dragging 500 pixels clamps to the 380-pixel maximum.
    EXPECT_EQ (menu.getScrollOffset(), 380);
    menu.mouseUp (mouseAt (menu, onBar.translated (0, 500)));
    EXPECT_FALSE (menu.isScrollDragging());
    EXPECT_TRUE (f.results.empty()); // ending a drag selects nothing

    // Scrolled rows move up: the row under a point is a later one.
    EXPECT_EQ (menu.getItemIndexAt ({ panel.getCentreX(), panel.getY() + 16 + 4 + 1 }), 380 / 24);
}

TEST (DropdownMenu, SelectingReportsTheIdOnceAndEmptiesTheCallback)
{
    MenuFixture f;
    auto& menu = f.open ({ item ("A", 11), separator(), item ("Off", 12, false),
                           submenuItem ("More", { item ("X", 13) }), item ("B", 14) }, { 100, 50 });

    // These indices cover no row (−1), the separator (1), the disabled row (2), the submenu row
    // (3), and indices past the end (5 and 1000). None of them may report a result or close the
    // menu.
    for (const auto index : { -1, 1, 2, 3, 5, 1000 })
    {
        SCOPED_TRACE (index);
        menu.selectItem (index);
        EXPECT_TRUE (f.results.empty());
        EXPECT_TRUE (menu.isVisible());
    }

    // Releasing the button over row 4 is enough to choose it, with no separate click.
    menu.mouseUp (mouseAt (menu, rowCentre (menu, 4)));
    ASSERT_EQ (f.results.size(), 1u);
    EXPECT_EQ (f.results[0], std::make_pair (14, false));
    EXPECT_FALSE (menu.isVisible());
    EXPECT_FALSE (menu.isCurrentlyModal (false));
    // The callback is emptied after the first report, so the selectItem (0) below reports nothing.
    EXPECT_EQ (menu.onResult, nullptr);

    menu.selectItem (0);
    EXPECT_EQ (f.results.size(), 1u);

    // The loop pumps messages up to 100 times, stopping as soon as the SafePointer shows the root
    // has deleted itself.
    for (int i = 0; i < 100 && f.menu != nullptr; ++i)
        TestEnvironment::pumpMessages (20);
    EXPECT_EQ (f.menu, nullptr); // a dismissed root deletes itself
}

TEST (DropdownMenu, ChoosingInASubmenuReportsToTheRootAndClosesTheChain)
{
    MenuFixture f;
    auto& menu = f.open ({ item ("A", 1), submenuItem ("Kits", { item ("Rock", 21), submenuItem ("More", { item ("Deep", 31) }) }),
                           item ("C", 3) },
                         { 100, 50 });

    // Setting the hover directly on a row with subItems opens its submenu at once, without any
    // pointer movement.
    menu.setHoveredItem (1);
    ASSERT_NE (menu.getSubmenu(), nullptr);
    EXPECT_EQ (menu.getSubmenuIndex(), 1);
    EXPECT_EQ (menu.getHoveredIndex(), 1);

    auto* sub = menu.getSubmenu();
    EXPECT_EQ (sub->getParentComponent(), &menu); // submenus live inside the root
    EXPECT_EQ (sub->getParentMenu(), &menu);
    // Opens at the panel's visible right edge, level with the hovered row.
    EXPECT_EQ (sub->getX() + sub->getShadowMargin(), menu.getPanelBounds().getRight() - menu.getShadowMargin());
    // The submenu's visible top lies 2 pixels below the hovered row's top.
    EXPECT_EQ (sub->getY() + sub->getShadowMargin() - 2, menu.getRowTop (1));
    // The root's hit test also covers its submenus, so a click inside a submenu does not count as
    // a click outside the root.
    EXPECT_TRUE (menu.hitTest (sub->getX() + sub->getWidth() / 2, sub->getY() + sub->getHeight() / 2));

    sub->setHoveredItem (1);
    auto* deeper = sub->getSubmenu();
    ASSERT_NE (deeper, nullptr);
    // A second-level submenu is also parented to the root, not to the submenu that opened it.
    EXPECT_EQ (deeper->getParentComponent(), &menu);

    juce::Component::SafePointer<DropdownMenu> watchSub (sub), watchDeeper (deeper);
    // A choice made two levels down is reported through the root's callback, not through any
    // callback on the submenu.
    deeper->selectItem (0);

    ASSERT_EQ (f.results.size(), 1u);
    EXPECT_EQ (f.results[0], std::make_pair (31, false));
    EXPECT_EQ (menu.onResult, nullptr);
    EXPECT_FALSE (menu.isVisible());
    EXPECT_EQ (watchSub, nullptr); // closed submenus are deleted with the chain
    EXPECT_EQ (watchDeeper, nullptr);
}

TEST (DropdownMenu, HoveringAnotherItemClosesTheSubmenuAndPlainItemsOpenNone)
{
    MenuFixture f;
    auto& menu = f.open ({ item ("A", 1), submenuItem ("Kits", { item ("Rock", 21) }), item ("C", 3) }, { 100, 50 });

    EXPECT_FALSE (menu.hasSubmenu (0));
    EXPECT_TRUE (menu.hasSubmenu (1));
    // Out-of-range indices report no submenu.
    EXPECT_FALSE (menu.hasSubmenu (7));

    menu.setHoveredItem (1);
    ASSERT_NE (menu.getSubmenu(), nullptr);
    // Asking for the submenu that is already open must keep that same menu rather than rebuild it.
    menu.showSubmenu (1); // the open one: nothing changes
    auto* sub = menu.getSubmenu();
    ASSERT_NE (sub, nullptr);

    // Moving away from the submenu, onto the next row: no grace, the submenu closes.
    menu.mouseMove (mouseAt (menu, rowCentre (menu, 1)));
    // Moving 40 pixels left of row 2's centre heads away from the submenu, so the hover switches
    // and the submenu closes immediately.
    menu.mouseMove (mouseAt (menu, rowCentre (menu, 2).translated (-40, 0)));
    EXPECT_EQ (menu.getSubmenu(), nullptr);
    EXPECT_EQ (menu.getSubmenuIndex(), -1);
    EXPECT_EQ (menu.getHoveredIndex(), 2);

    menu.setHoveredItem (-1);
    EXPECT_EQ (menu.getHoveredIndex(), -1);
}

TEST (DropdownMenu, MovingDiagonallyTowardTheSubmenuKeepsItOpen)
{
    MenuFixture f;
    auto& menu = f.open ({ item ("A", 1), submenuItem ("Kits", { item ("Rock", 21), item ("Pop", 22), item ("Jazz", 23) }),
                           item ("C", 3), item ("D", 4) },
                         { 100, 50 });

    const auto start = rowCentre (menu, 1);
    menu.mouseMove (mouseAt (menu, start));
    ASSERT_NE (menu.getSubmenu(), nullptr);
    auto* sub = menu.getSubmenu();

    // The submenu's near (left) edge runs from its top to its bottom at x = its visible left.
    const auto edgeX = (float) (sub->getX() + sub->getShadowMargin());
    // A position equal to the last one counts as toward the submenu, so a pause does not close it.
    EXPECT_TRUE (menu.isMovingTowardsSubmenu (start.toFloat()));                                // paused
    // This point is one pixel short of the near edge, 30 pixels below the submenu's top, which is
    // inside the span toward it.
    EXPECT_TRUE (menu.isMovingTowardsSubmenu ({ edgeX - 1.0f, (float) sub->getY() + 30.0f }));  // toward it
    // Moving straight left is away from the submenu.
    EXPECT_FALSE (menu.isMovingTowardsSubmenu ({ (float) start.x - 20.0f, (float) start.y })); // away

    // Across the next row toward the submenu: the hover and the submenu stay.
    const juce::Point<int> across { start.x + 40, menu.getRowTop (2) + 2 };
    ASSERT_EQ (menu.getItemIndexAt (across), 2);
    // The point lies over row 2 but still heads toward the submenu, so the hover change is
    // deferred.
    ASSERT_TRUE (menu.isMovingTowardsSubmenu (across.toFloat()));
    // The hover stays on row 1, and row 2 is recorded as the pending switch.
    menu.mouseMove (mouseAt (menu, across));
    EXPECT_EQ (menu.getHoveredIndex(), 1);
    EXPECT_EQ (menu.getSubmenu(), sub);
    EXPECT_TRUE (menu.isSwitchPending());
    EXPECT_EQ (menu.getPendingIndex(), 2);

    // Then away from it, onto the row below: the switch happens at once.
    const juce::Point<int> away { across.x - 60, menu.getRowTop (3) + 5 };
    ASSERT_EQ (menu.getItemIndexAt (away), 3);
    // Moving 60 pixels left is away from the submenu, so the pending switch is applied immediately
    // and the submenu closes.
    menu.mouseMove (mouseAt (menu, away));
    EXPECT_EQ (menu.getHoveredIndex(), 3);
    EXPECT_EQ (menu.getSubmenu(), nullptr);
    EXPECT_FALSE (menu.isSwitchPending());
}

TEST (DropdownMenu, ShiftShowsTheHintRowAndIsReportedWithTheChoice)
{
    MenuFixture f;
    // An upward menu with a hint but no shift at opening, so the hint row starts hidden.
    auto& menu = f.open ({ item ("A", 1), item ("B", 2) }, { 100, 400 }, {}, "Shift: add to the kit", true);

    const auto bottom = menu.getPanelBounds().getBottom();
    const auto height = menu.getPanelBounds().getHeight();
    EXPECT_FALSE (menu.isHintShown());

    menu.setShiftHeld (true);
    EXPECT_TRUE (menu.isHintShown());
    // The hint row adds 18 pixels to the content: 48 + 18 = 66.
    EXPECT_EQ (menu.getContentHeight(), 2 * 24 + 18);
    EXPECT_EQ (menu.getPanelBounds().getHeight(), height + 18);
    // An upward menu grows toward the top, keeping its bottom edge next to the anchor.
    EXPECT_EQ (menu.getPanelBounds().getBottom(), bottom); // an upward menu keeps its bottom edge
    // The rows move down by the hint row's 18 pixels, below the margin and padding.
    EXPECT_EQ (menu.getRowTop (0), menu.getPanelBounds().getY() + 16 + 4 + 18);

    menu.setShiftHeld (false);
    EXPECT_EQ (menu.getPanelBounds().getHeight(), height);
    EXPECT_EQ (menu.getPanelBounds().getBottom(), bottom);

    // The physical key, polled every 16 ms while the menu is open (one tick driven here).
    EXPECT_TRUE (menu.isTimerRunning());
    // The physical shift key is simulated through the global modifiers, and a timer tick picks it
    // up.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    menu.timerCallback();
    EXPECT_TRUE (menu.isHintShown());

    // Because the hint is shown, the choice is reported with shift set to true.
    menu.selectItem (1);
    ASSERT_EQ (f.results.size(), 1u);
    EXPECT_EQ (f.results[0], std::make_pair (2, true));
}

TEST (DropdownMenu, AChoiceInASubmenuWhileTheRootShowsTheHintIsAShiftChoice)
{
    MenuFixture f;
    // The root opens with shift already held and a hint, so its hint row shows from the start.
    auto& menu = f.open ({ submenuItem ("Kits", { item ("Rock", 21) }) }, { 100, 50 }, {}, "Shift: keep the pattern", false, true);
    ASSERT_TRUE (menu.isHintShown());

    menu.setHoveredItem (0);
    ASSERT_NE (menu.getSubmenu(), nullptr);
    EXPECT_FALSE (menu.getSubmenu()->isHintShown()); // the row is drawn by the root only

    menu.getSubmenu()->selectItem (0);
    ASSERT_EQ (f.results.size(), 1u);
    // The submenu reports the root's shift state even though it draws no hint row itself.
    EXPECT_EQ (f.results[0], std::make_pair (21, true));
}

TEST (DropdownMenu, ShiftHeldAtOpeningShowsTheRowOnlyWithAHint)
{
    {
        MenuFixture f;
        auto& menu = f.open ({ item ("A", 1) }, { 100, 50 }, {}, "Hint", false, true);
        EXPECT_TRUE (menu.isHintShown());
        // With the hint shown at opening, the content height is one row plus the hint row: 24 + 18
        // = 42.
        EXPECT_EQ (menu.getContentHeight(), 24 + 18);
    }
    {
        MenuFixture f;
        // With no hint, holding shift neither shows a row nor marks the choice as a shift choice.
        auto& menu = f.open ({ item ("A", 1) }, { 100, 50 }, {}, {}, false, true);
        menu.setShiftHeld (true);
        EXPECT_FALSE (menu.isHintShown());
        menu.selectItem (0);
        ASSERT_EQ (f.results.size(), 1u);
        EXPECT_FALSE (f.results[0].second);
    }
}

TEST (DropdownMenu, EscapeClosesTheWholeChainAndOtherKeysPassThrough)
{
    MenuFixture f;
    auto& menu = f.open ({ submenuItem ("Kits", { item ("Rock", 21) }) }, { 100, 50 });
    menu.setHoveredItem (0);
    auto* sub = menu.getSubmenu();
    ASSERT_NE (sub, nullptr);

    // Keys other than plain Escape, including Escape with shift held, are not consumed, so they
    // pass on to other handlers.
    EXPECT_FALSE (sub->keyPressed (juce::KeyPress ('a'), sub));
    EXPECT_FALSE (sub->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), sub));
    EXPECT_TRUE (menu.isVisible());

    // A plain Escape in a submenu closes the whole chain up to the root without reporting a
    // result.
    EXPECT_TRUE (sub->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), sub));
    EXPECT_FALSE (menu.isVisible());
    EXPECT_EQ (menu.getSubmenu(), nullptr);
    EXPECT_TRUE (f.results.empty());
}

TEST (DropdownMenu, AClickOutsideThePanelDismissesWithoutAChoice)
{
    MenuFixture f;
    auto& menu = f.open ({ item ("A", 1) }, { 100, 50 });

    // The component covers the owner, but its hit test only accepts points inside the panel.
    EXPECT_TRUE (menu.hitTest (menu.getPanelBounds().getCentreX(), menu.getPanelBounds().getCentreY()));
    EXPECT_FALSE (menu.hitTest (900, 700));

    // A press inside the panel, even one that misses every row, keeps the menu open.
    menu.mouseDown (mouseAt (menu, menu.getPanelBounds().getCentre()));
    EXPECT_TRUE (menu.isVisible());

    // A press outside the panel dismisses the menu and reports nothing.
    menu.mouseDown (mouseAt (menu, { 900, 700 }));
    EXPECT_FALSE (menu.isVisible());
    EXPECT_TRUE (f.results.empty());
}

TEST (DropdownMenu, PressDragReleaseSelectsWithoutASecondClick)
{
    MenuFixture f;

    // Opened by a press: the menu follows the pointer until the button comes up.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    auto& menu = f.open ({ item ("A", 1), item ("B", 2), item ("C", 3) }, { 100, 50 });

    const auto target = rowCentre (menu, 2);

    // Off screen, the pointer's global position is the origin: moving the owner puts that origin
    // over the target row.
    f.owner.setTopLeftPosition (-target.x, -target.y);
    // The test is skipped if the pointer is not reported at the origin, or if the origin does not
    // map onto the target.
    if (Platform::getMousePosition() != juce::Point<int>() || menu.getLocalPoint (nullptr, juce::Point<int>()) != target)
        GTEST_SKIP() << "a display reports a real pointer position";

    // The 16 ms ticks, driven here one by one so that a slow machine cannot miss them.
    EXPECT_TRUE (menu.isTimerRunning());
    // One tick reads the pointer position and hovers row 2, but reports nothing while the button
    // is still down.
    menu.timerCallback();
    EXPECT_EQ (menu.getHoveredIndex(), 2);
    EXPECT_TRUE (f.results.empty());

    juce::ModifierKeys::currentModifiers = {};
    // The tick after the button is released chooses the hovered row, id 3.
    menu.timerCallback();
    ASSERT_EQ (f.results.size(), 1u);
    EXPECT_EQ (f.results[0], std::make_pair (3, false));
}

TEST (DropdownMenu, ScaledMenusScaleEveryMetric)
{
    MenuFixture f;
    // A default-constructed menu has no onResult set, so this test records no results. Assigning
    // it to the fixture's SafePointer still lets the destructor clean it up.
    auto* menu = new DropdownMenu();
    f.menu = menu;
    menu->show ({ 100, 50 }, { item ("A", 1), separator() }, 1.5f, false, &f.owner);

    // Each metric is multiplied by 1.5: 24 → 36, 16 → 24 and 4 → 6. The width is 100 × 1.5 = 150
    // plus two 24-pixel margins.
    EXPECT_EQ (menu->getItemHeight(), 36);
    EXPECT_EQ (menu->getSeparatorHeight(), 14); // 13.5 rounds to 14
    EXPECT_EQ (menu->getShadowMargin(), 24);
    EXPECT_EQ (menu->getPadding(), 6);
    EXPECT_EQ (menu->getPanelBounds().getWidth(), 150 + 48);
    EXPECT_EQ (menu->getContentHeight(), 36 + 14);
}

TEST (DropdownMenu, PaintsEveryKindOfRowWithoutTrouble)
{
    MenuFixture f;
    Item ticked = item ("Ticked", 2);
    ticked.ticked = true;
    Item bold = item ("Bold", 3);
    bold.bold = true;
    bold.secondaryText = "(user)";

    // Every kind of row is present: plain, ticked, bold with secondary text, separator, disabled
    // and submenu. maxHeight 60 forces scrolling, and shift with a hint adds the hint row.
    auto& menu = f.open ({ item ("Plain", 1), ticked, bold, separator(), item ("Off", 4, false),
                           submenuItem ("More", { item ("X", 5) }) },
                         { 100, 50 }, [] (DropdownMenu& m) { m.maxHeight = 60; }, "Hint");
    menu.setShiftHeld (true);
    menu.setHoveredItem (1);

    // A cleared ARGB image the size of the owner, so the whole component fits when painted.
    juce::Image image (juce::Image::ARGB, 1000, 800, true);
    juce::Graphics g (image);
    menu.paint (g);

    // Inside the panel, away from the rows, the background colour shows.
    const auto panel = menu.getPanelBounds().reduced (menu.getShadowMargin());
    // A point 3 pixels above the visible bottom lies inside the 4-pixel padding, where only the
    // default background is painted.
    EXPECT_EQ (image.getPixelAt (panel.getX() + 10, panel.getBottom() - 3), DropdownMenu::Style().bg);
}
