/*
 * Implements the popup menu: show lays out the items and places a panel rectangle, then mouse, key
 * and timer callbacks drive hovering, submenu opening, scrolling and selection. A root over an
 * owner covers the whole owner but hit-tests only its panel and open submenu; submenus are child
 * components of the root, created by showSubmenu and owned through the submenu pointer. A 16 ms
 * timer runs press-drag-release tracking, the grace delay before leaving an open submenu, and
 * Shift polling for the hint row, and stopTimerUnlessNeeded stops it when none of these applies.
 * Every choice ends in the root's onResult, taken out before the root is dismissed.
 */
#include "ui/DropdownMenu.h"

#include "platform/Platform.h"

namespace
{
// The same label is used for measuring in computeWidth and for drawing in paintRow, so widths
// match what is drawn.
juce::String labelOf (const DropdownMenu::Item& item)
{
    if (item.secondaryText.isEmpty())
        return item.text;

    return item.text + "  " + item.secondaryText;
}

// The sign tells on which side of the line from a to b the point p lies; zero means on the line.
float crossProduct (juce::Point<float> a, juce::Point<float> b, juce::Point<float> p) noexcept
{
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}
} // namespace

DropdownMenu::Style& DropdownMenu::getStyle()
{
    // Each menu copies this style in show, so changes to it affect only menus shown afterwards.
    static Style style;
    return style;
}

// No hint text and a downward menu: the form used for submenus.
DropdownMenu::DropdownMenu()
    : DropdownMenu (juce::String(), false)
{
}

DropdownMenu::DropdownMenu (const juce::String& hint, bool upward)
    : hintText (hint), opensUpward (upward)
{
    // Focus lets Escape and key-state changes reach keyPressed and keyStateChanged through the key
    // listener added in show.
    setWantsKeyboardFocus (true);
    // The shadow margin and, for an owner-covering root, everything outside the panel stay
    // transparent.
    setOpaque (false);
}

DropdownMenu::~DropdownMenu()
{
    // The timer stops first so no callback runs during destruction; resetting the submenu deletes
    // the whole chain below this menu.
    stopTimer();
    removeKeyListener (this);
    submenu.reset();
}

//==============================================================================
DropdownMenu& DropdownMenu::getRoot() noexcept
{
    // Follows parentMenu links up to the menu that has none.
    auto* menu = this;
    while (menu->parentMenu != nullptr)
        menu = menu->parentMenu;
    return *menu;
}

void DropdownMenu::computeMetrics()
{
    // Turns the copied style's unscaled sizes into pixels; needs style and scale set first, as
    // show does.
    itemHeight = scaled ((float) style.itemHeight);
    separatorHeight = scaled ((float) style.separatorHeight);
    headerHeight = scaled ((float) style.headerHeight);
    padding = scaled ((float) style.padding);
    leftPad = scaled ((float) style.leftPad);
    cornerRadius = scaled ((float) style.cornerRadius);
    shadowMargin = scaled ((float) style.shadowMargin);

    const auto itemSize = style.menuSize * scale;
    // Without a theme typeface the default font is used at the scaled size.
    itemFont = style.regularTypeface != nullptr ? juce::Font (style.regularTypeface).withHeight (itemSize)
                                                : juce::Font (itemSize);
    // With no bold typeface, bold items use the regular item font.
    boldFont = style.boldTypeface != nullptr ? juce::Font (style.boldTypeface).withHeight (itemSize) : itemFont;

    const auto headerSize = style.menuHeaderSize * scale;
    headerFont = style.regularTypeface != nullptr ? juce::Font (style.regularTypeface).withHeight (headerSize)
                                                  : juce::Font (headerSize);
}

int DropdownMenu::computeWidth (const std::vector<Item>& menuItems) const
{
    // Each non-separator row needs its label width, 16 scaled pixels and leftPad, plus 12 for a
    // chevron: a 60 px label at scale 1 with leftPad 14 gives 90, raised to the 100 minimum.
    int widest = 0;

    for (const auto& item : menuItems)
    {
        if (item.separator)
            continue;

        const auto& font = item.bold ? boldFont : itemFont;
        auto row = juce::roundToInt (font.getStringWidthFloat (labelOf (item))) + scaled (16.0f) + leftPad;

        if (! item.subItems.empty())
            row += scaled (12.0f);

        widest = juce::jmax (widest, row);
    }

    // The result excludes shadow margins; callers add them for the panel.
    return juce::jmax (widest, scaled (100.0f), scaled ((float) minWidth));
}

int DropdownMenu::computeContentHeight() const
{
    // The header row counts only while the hint is shown.
    int height = hintShown ? headerHeight : 0;

    for (const auto& item : items)
        height += rowHeight (item);

    return height;
}

int DropdownMenu::cappedHeight (int height) const
{
    // maxHeight 200 at scale 1.5 gives a 300 px limit, so 400 px of content shows 300; maxHeight 0
    // means no limit.
    const auto limit = scaled ((float) maxHeight);
    return (limit > 0 && limit < height) ? limit : height;
}

void DropdownMenu::clampScrollOffset()
{
    // The offset stays between 0 and the hidden content height; when everything fits, the range is
    // just 0.
    scrollOffset = juce::jlimit (0, juce::jmax (0, contentHeight - visibleHeight), scrollOffset);
}

int DropdownMenu::itemAreaTop() const noexcept
{
    // Rows scrolled out of view get tops above the item area, which paint and hit testing then
    // skip.
    return panel.getY() + shadowMargin + padding + (hintShown ? headerHeight : 0) - scrollOffset;
}

int DropdownMenu::getRowTop (int index) const
{
    auto top = itemAreaTop();

    // An index past the last item yields the top just below the last row.
    for (int i = 0; i < index && i < (int) items.size(); ++i)
        top += rowHeight (items[(size_t) i]);

    return top;
}

//==============================================================================
void DropdownMenu::showAt (juce::Component* anchor, const std::vector<Item>& menuItems, float menuScale,
                           bool shiftHeld, juce::Component* ownerComponent)
{
    // With no anchor component the menu opens at the top-level origin.
    juce::Point<int> point;

    if (anchor != nullptr)
    {
        // The anchor corner is converted to top-level coordinates, the form show expects.
        const auto corner = opensUpward ? anchor->getLocalBounds().getTopLeft()
                                        : anchor->getLocalBounds().getBottomLeft();
        point = anchor->getTopLevelComponent()->getLocalPoint (anchor, corner);
    }

    show (point, menuItems, menuScale, shiftHeld, ownerComponent);
}

void DropdownMenu::show (juce::Point<int> anchor, const std::vector<Item>& menuItems, float menuScale,
                         bool shiftHeld, juce::Component* ownerComponent)
{
    // Any submenu from a previous showing is closed before the items, style and per-showing state
    // are replaced.
    closeSubmenu();

    items = menuItems;
    style = getStyle();
    // NaN, infinite, zero and negative scales all fall back to 1.
    scale = (std::isfinite (menuScale) && menuScale > 0.0f) ? menuScale : 1.0f;
    owner = ownerComponent;
    hoveredIndex = -1;
    submenuIndex = -1;
    scrollOffset = 0;
    hintShown = false;
    computeMetrics();

    const auto width = computeWidth (items);
    contentHeight = computeContentHeight();
    visibleHeight = cappedHeight (contentHeight);

    // The panel adds the shadow margin on every side and the padding above and below the item
    // area.
    const auto panelWidth = width + 2 * shadowMargin;
    auto panelHeight = visibleHeight + 2 * padding + 2 * shadowMargin;
    const auto gapPx = juce::roundToInt (gap * scale);

    // Here the component is the panel itself, so the panel sits at the origin and the component's
    // bounds are clamped inside the root.
    if (isSubmenu && parentMenu != nullptr)
    {
        // The anchor arrives in the root menu's coordinates; the submenu lives inside the root.
        auto& root = getRoot();
        auto x = anchor.x - shadowMargin;
        auto y = anchor.y + gapPx - shadowMargin;

        // Overflow past the root's right or bottom edge shifts the menu back; jmax then keeps it
        // from leaving the top or left.
        if (x + panelWidth > root.getWidth())
            x = root.getWidth() - panelWidth;
        if (y + panelHeight > root.getHeight())
            y = root.getHeight() - panelHeight;

        panel = { 0, 0, panelWidth, panelHeight };
        root.addChildComponent (this);
        setBounds (juce::jmax (0, x), juce::jmax (0, y), panelWidth, panelHeight);
    }
    else if (owner != nullptr)
    {
        // The menu covers the whole owner and the panel is placed inside it, converted from
        // top-level into owner coordinates.
        const auto ownerWidth = owner->getWidth();
        const auto ownerHeight = owner->getHeight();
        const auto local = owner->getLocalPoint (owner->getTopLevelComponent(), anchor);

        // Owner 800 wide, panel 232, negative rightMargin gives 568; an anchor at local x 100 then
        // gives min (568, 84) = 84.
        auto x = rightMargin < 0 ? ownerWidth - panelWidth
                                 : shadowMargin + ownerWidth - scaled ((float) rightMargin) - panelWidth;
        x = juce::jmax (0, juce::jmin (x, local.x - shadowMargin));

        // Subtracting the shadow margin aligns the visible panel edge, not the shadow, with the
        // anchor plus the gap.
        auto y = opensUpward ? local.y + shadowMargin - gapPx - panelHeight
                             : local.y + gapPx - shadowMargin;

        // Owner 600 high, y 400, padding 4 and shadow 16 give fit 160; a 300 px item area shrinks
        // to 160 and scrolls, but never below three rows.
        if (! opensUpward && ownerHeight < y + panelHeight)
        {
            const auto fit = juce::jmax (3 * itemHeight, ownerHeight - y - 2 * padding - 2 * shadowMargin);

            if (fit < visibleHeight)
            {
                visibleHeight = fit;
                panelHeight = visibleHeight + 2 * padding + 2 * shadowMargin;
            }
        }

        // An upward menu, or one held at three rows, that still overflows is moved up; jmax below
        // keeps its top on the owner.
        if (y + panelHeight > ownerHeight)
            y = ownerHeight - panelHeight;

        panel = { x, juce::jmax (0, y), panelWidth, panelHeight };
        setBounds (0, 0, ownerWidth, ownerHeight);
        owner->addChildComponent (this);
    }
    else
    {
        // Without an owner the menu becomes its own temporary desktop window, sized to the panel.
        const auto y = opensUpward ? anchor.y + shadowMargin - gapPx - panelHeight
                                   : anchor.y + gapPx - shadowMargin;
        panel = { 0, 0, panelWidth, panelHeight };
        setBounds (anchor.x - shadowMargin, y, panelWidth, panelHeight);
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    }

    setVisible (true);
    toFront (false);
    // Removing first keeps a repeated show from registering the listener twice.
    removeKeyListener (this);
    addKeyListener (this);

    // Focus can only go to a component on screen; a menu built off screen (tests) goes without.
    if (isRoot())
        enterModalState (isShowing(), nullptr, true);
    else if (isShowing())
        grabKeyboardFocus();

    // A hint menu opened with Shift down starts with its hint row showing.
    if (hintText.isNotEmpty() && shiftHeld)
        setShiftHeld (true);

    if (isRoot())
    {
        // A button already down at opening means press-drag-release: the timer follows the drag
        // and selects on release.
        tracking = buttonWasDown = Platform::isLeftMouseButtonDown();

        // The timer also runs whenever there is hint text, to poll Shift.
        if (tracking || hintText.isNotEmpty())
            startTimer (timerIntervalMs);
    }

    repaint();
}

// Does nothing without hint text or when the state is unchanged.
void DropdownMenu::setShiftHeld (bool held)
{
    if (hintText.isEmpty() || hintShown == held)
        return;

    // The old bottom is kept so an upward menu grows and shrinks at its top while a downward one
    // changes at its bottom.
    const auto bottom = panel.getBottom();

    hintShown = held;
    contentHeight = computeContentHeight();
    visibleHeight = cappedHeight (contentHeight);
    panel.setHeight (visibleHeight + 2 * padding + 2 * shadowMargin);

    if (opensUpward)
        panel.setY (bottom - panel.getHeight());

    // A menu that is its own panel (submenu or desktop window) grows and shrinks with it.
    if (isSubmenu || isOnDesktop())
        setSize (getWidth(), panel.getHeight());

    // The offset is clamped again because the visible and content heights have just changed.
    clampScrollOffset();
    repaint();
}

//==============================================================================
int DropdownMenu::getItemIndexAt (juce::Point<int> p) const
{
    // The scrollbar strip takes precedence over any row beneath it.
    if (isOverScrollbar (p))
        return -1;

    const auto visibleTop = panel.getY() + shadowMargin + padding;
    const auto visibleBottom = visibleTop + visibleHeight;
    const auto left = panel.getX() + shadowMargin + padding;
    const auto right = panel.getRight() - padding - shadowMargin;

    // Points in the padding or shadow margin at either side hit no row.
    if (p.x < left || p.x >= right)
        return -1;

    auto top = itemAreaTop();

    for (int i = 0; i < (int) items.size(); ++i)
    {
        const auto height = rowHeight (items[(size_t) i]);
        const auto bottom = top + height;

        // Separators are never hit, nor rows wholly outside the visible item area.
        if (! items[(size_t) i].separator && bottom > visibleTop && top < visibleBottom
            && p.y >= top && p.y < bottom)
            return i;

        top = bottom;
    }

    return -1;
}

bool DropdownMenu::isOverScrollbar (juce::Point<int> p) const
{
    if (! contentScrolls())
        return false;

    // The strip is 16 scaled pixels wide and starts 13 left of the inner right edge, so it reaches
    // 3 pixels into the shadow margin.
    const auto left = (float) (panel.getRight() - shadowMargin) - 13.0f * scale;
    const auto top = panel.getY() + shadowMargin + padding;

    return (float) p.x >= left && (float) p.x < left + 16.0f * scale
           && p.y >= top && p.y < top + visibleHeight;
}

bool DropdownMenu::hasSubmenu (int index) const
{
    // Separators never open submenus, even when they hold sub-items.
    return isValidIndex (index) && ! items[(size_t) index].separator && ! items[(size_t) index].subItems.empty();
}

//==============================================================================
juce::Rectangle<int> DropdownMenu::getSubmenuBoundsHere() const
{
    // The submenu lives in the root, so its bounds are converted from the root into this menu's
    // coordinates; empty when none is attached.
    if (submenu == nullptr || submenu->getParentComponent() == nullptr)
        return {};

    return getLocalArea (submenu->getParentComponent(), submenu->getBounds());
}

bool DropdownMenu::isMovingTowardsSubmenu (juce::Point<float> p) const
{
    if (submenu == nullptr)
        return false;

    // Builds a triangle from the previous pointer position to the nearer vertical edge of the
    // submenu's visible panel; a point inside it means the pointer is heading for the submenu.
    const auto bounds = getSubmenuBoundsHere().toFloat();
    const auto margin = (float) submenu->shadowMargin;
    const auto leftEdge = bounds.getX() + margin;
    const auto rightEdge = bounds.getRight() - margin;
    // Taking the nearer edge handles submenus opened to the left as well as to the right.
    const auto edge = std::abs (leftEdge - lastMousePos.x) <= std::abs (rightEdge - lastMousePos.x) ? leftEdge : rightEdge;

    const juce::Point<float> apex = lastMousePos;
    const juce::Point<float> top { edge, bounds.getY() + margin };
    const juce::Point<float> bottom { edge, bounds.getBottom() - margin };

    const auto d1 = crossProduct (apex, top, p);
    const auto d2 = crossProduct (top, bottom, p);
    const auto d3 = crossProduct (bottom, apex, p);

    // Accepting both all-positive and all-negative signs handles either winding; points on an edge
    // count as inside.
    return (d1 >= 0.0f && d2 >= 0.0f && d3 >= 0.0f) || (d1 <= 0.0f && d2 <= 0.0f && d3 <= 0.0f);
}

void DropdownMenu::setHoveredItem (int index)
{
    // While the pointer heads for the open submenu, hover changes wait: pendingIndex keeps the
    // latest row and the timer decides later.
    if (submenu != nullptr && index != submenuIndex && isMovingTowardsSubmenu (pointerPos))
    {
        pendingIndex = index;

        if (! switchPending)
        {
            switchPending = true;
            startTimer (timerIntervalMs);
        }

        return;
    }

    // A direct hover change drops any pending one before applying.
    cancelPendingSubmenu();
    applyHover (index);
}

void DropdownMenu::applyHover (int index)
{
    hoveredIndex = index;
    repaint();

    // Hovering a separator, a plain row or nothing closes the submenu.
    if (hasSubmenu (index))
        showSubmenu (index);
    else
        closeSubmenu();
}

void DropdownMenu::pollShiftKey()
{
    if (hintText.isEmpty())
        return;

    const auto shift = Platform::isShiftKeyDown();

    if (shift != hintShown)
        setShiftHeld (shift);
}

void DropdownMenu::stopTimerUnlessNeeded()
{
    // Hint text keeps the timer alive while the menu is open; dismiss stops it regardless.
    if (! tracking && ! switchPending && hintText.isEmpty())
        stopTimer();
}

void DropdownMenu::cancelPendingSubmenu()
{
    switchPending = false;
    pendingIndex = -1;
    stopTimerUnlessNeeded();
}

void DropdownMenu::showSubmenu (int index)
{
    // Hovering the row whose submenu is already open keeps that submenu.
    if (submenu != nullptr && index == submenuIndex)
        return;

    closeSubmenu();

    if (! hasSubmenu (index))
        return;

    submenuIndex = index;

    // The child inherits size limits but has no hint text and opens downward.
    auto child = std::make_unique<DropdownMenu>();
    child->isSubmenu = true;
    child->parentMenu = this;
    child->minWidth = minWidth;
    child->maxHeight = maxHeight;

    juce::Component::SafePointer<DropdownMenu> safeThis (this);
    // The safe pointer turns the callback into a no-op if this menu has already been deleted.
    child->onResult = [safeThis] (int id, bool shift)
    {
        if (safeThis == nullptr)
            return;

        // Dismissing deletes the submenu that owns this callback: take what is needed first.
        auto callback = safeThis->onResult;
        safeThis->dismiss();

        if (callback)
            callback (id, shift);
    };

    const auto& subItems = items[(size_t) index].subItems;
    // The child's width uses this menu's fonts, which match what the child computes at the same
    // scale and style.
    const auto childWidth = computeWidth (subItems);

    auto& root = getRoot();
    // The child anchors at this panel's inner right edge level with the row, converted into root
    // coordinates where the child lives.
    juce::Point<int> anchor { panel.getRight() - shadowMargin, getRowTop (index) };
    auto inRoot = root.getLocalPoint (this, anchor);

    // If the child would pass the root's right edge it flips to end at this panel's inner left
    // edge.
    if (inRoot.x + childWidth > root.getWidth())
        inRoot = root.getLocalPoint (this, juce::Point<int> { panel.getX() + shadowMargin - childWidth, anchor.y });

    submenu = std::move (child);
    submenu->show (inRoot, subItems, scale, false, owner.getComponent());
}

void DropdownMenu::closeSubmenu()
{
    if (submenu != nullptr)
    {
        // Dismissing first hides the submenu and closes its own chain before it is deleted.
        submenu->dismiss();
        submenu.reset();
    }

    submenuIndex = -1;
}

//==============================================================================
void DropdownMenu::selectItem (int index)
{
    // Invalid indices, separators, disabled rows and submenu parents select nothing.
    if (! isValidIndex (index))
        return;

    const auto& item = items[(size_t) index];

    if (item.separator || ! item.enabled || ! item.subItems.empty())
        return;

    auto& root = getRoot();

    // The hint row belongs to the root; a choice made in one of its submenus while the row is
    // showing is a Shift choice as well.
    const auto id = item.id;
    const auto shift = hintShown || root.hintShown;

    // The callback is taken out and cleared before dismissal, so it runs once and after every menu
    // of the chain is hidden.
    auto callback = std::move (root.onResult);
    root.onResult = nullptr;
    root.dismiss();

    if (callback)
        callback (id, shift);
}

void DropdownMenu::dismiss()
{
    // Interaction state is reset and the timer stopped before the chain closes, so no pending
    // switch or drag survives.
    tracking = false;
    switchPending = false;
    pendingIndex = -1;
    scrollDragging = false;
    stopTimer();
    closeSubmenu();
    removeKeyListener (this);

    // Only a root enters modal state in show.
    if (isRoot() && isCurrentlyModal (false))
        exitModalState (0);

    setVisible (false);

    if (isOnDesktop())
        removeFromDesktop();
}

void DropdownMenu::dismissAll()
{
    getRoot().dismiss();
}

//==============================================================================
bool DropdownMenu::isInsideSubmenuChain (juce::Component* component) const
{
    // Walks down the open chain, matching a menu or any component inside one.
    for (auto* menu = submenu.get(); menu != nullptr && component != nullptr; menu = menu->submenu.get())
        if (menu == component || menu->isParentOf (component))
            return true;

    return false;
}

bool DropdownMenu::hitTest (int x, int y)
{
    // Outside the panel and open submenu nothing is hit, so for a modal root such presses arrive
    // as inputAttemptWhenModal and dismiss.
    if (panel.contains (x, y))
        return true;

    return submenu != nullptr && submenu->isVisible() && getSubmenuBoundsHere().contains (x, y);
}

void DropdownMenu::mouseMove (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    // pointerPos is the new position, while lastMousePos stays at the previous one until the end,
    // giving the triangle test its apex.
    pointerPos = e.position;

    const auto over = isOverScrollbar (position);
    if (over != overScrollbar)
    {
        overScrollbar = over;
        repaint();
    }

    const auto index = getItemIndexAt (position);
    if (index != hoveredIndex)
        setHoveredItem (index);

    lastMousePos = e.position;
}

void DropdownMenu::mouseExit (const juce::MouseEvent&)
{
    // The hover highlight stays on the parent row while its submenu is visible.
    cancelPendingSubmenu();

    if (submenu == nullptr || ! submenu->isVisible())
    {
        hoveredIndex = -1;
        repaint();
    }
}

void DropdownMenu::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();

    // Presses inside the panel only start scrollbar drags; rows are chosen on release.
    if (panel.contains (position))
    {
        if (isOverScrollbar (position))
        {
            scrollDragging = true;
            dragStartOffset = scrollOffset;
            dragStartY = position.y;
        }

        return;
    }

    if (isRoot())
        dismiss();
}

void DropdownMenu::mouseDrag (const juce::MouseEvent& e)
{
    if (! scrollDragging || ! contentScrolls())
        return;

    // Visible 200 of 800 gives a 50 px thumb and a 150 px track; a 30 px drag moves 30 / 150 of
    // 600, so 120 px of content.
    const auto thumb = juce::jmax ((float) visibleHeight * (float) visibleHeight / (float) contentHeight, 20.0f * scale);
    const auto track = (float) visibleHeight - thumb;

    if (track > 0.0f)
    {
        const auto moved = (float) (e.getPosition().y - dragStartY) / track * (float) (contentHeight - visibleHeight);
        scrollOffset = dragStartOffset + juce::roundToInt (moved);
        clampScrollOffset();
        repaint();
    }
}

void DropdownMenu::mouseUp (const juce::MouseEvent& e)
{
    // Releasing a scrollbar drag ends it without selecting.
    if (scrollDragging)
    {
        scrollDragging = false;
        repaint();
        return;
    }

    // No row under the pointer gives -1, which selectItem ignores.
    selectItem (getItemIndexAt (e.getPosition()));
}

void DropdownMenu::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! contentScrolls() || ! std::isfinite (wheel.deltaY))
        return;

    // A wheel delta is at most a few units; clamping first keeps the product inside int range.
    const auto delta = juce::jlimit (-1000.0f, 1000.0f, wheel.deltaY);
    // One wheel unit scrolls twelve rows: deltaY 0.1 with 24 px rows scrolls about 29 px; a
    // positive delta moves toward the top.
    scrollOffset -= juce::roundToInt ((float) itemHeight * 12.0f * delta);
    clampScrollOffset();
    repaint();
}

void DropdownMenu::focusLost (FocusChangeType)
{
    // Focus moving into one of this menu's submenus does not dismiss it.
    if (isInsideSubmenuChain (juce::Component::getCurrentlyFocusedComponent()))
        return;

    if (isRoot() && isVisible())
        dismiss();
}

void DropdownMenu::inputAttemptWhenModal()
{
    dismiss();
}

bool DropdownMenu::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto modifiers = key.getModifiers();

    // Only a plain Escape is handled; other keys return false and pass on.
    if (key.getKeyCode() != juce::KeyPress::escapeKey
        || modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    // Escape in a submenu closes the whole chain from the root.
    if (isSubmenu)
        dismissAll();
    else
        dismiss();

    return true;
}

bool DropdownMenu::keyStateChanged (bool, juce::Component*)
{
    // Shift changes are picked up here as well as by the timer; returning false lets the key go
    // on.
    pollShiftKey();
    return false;
}

//==============================================================================
void DropdownMenu::timerCallback()
{
    // The press began before this menu was shown, so it never gets that mouse sequence: the button
    // and position are polled instead.
    if (tracking)
    {
        const auto buttonDown = Platform::isLeftMouseButtonDown();
        const auto position = getLocalPoint (nullptr, Platform::getMousePosition());
        pointerPos = position.toFloat();

        const auto here = getItemIndexAt (position);
        auto inSubmenu = -1;
        // Hovering can close (and delete) the submenu: keep a pointer that knows.
        juce::Component::SafePointer<DropdownMenu> visibleSubmenu ((submenu != nullptr && submenu->isVisible()) ? submenu.get() : nullptr);

        if (visibleSubmenu != nullptr)
            inSubmenu = visibleSubmenu->getItemIndexAt (visibleSubmenu->getLocalPoint (this, position));

        // Pointer over neither a submenu row nor the submenu's area: hover is handled in this
        // menu.
        if (inSubmenu < 0 && (visibleSubmenu == nullptr || ! getSubmenuBoundsHere().contains (position)))
        {
            if (here != hoveredIndex)
                setHoveredItem (here);

            if (submenu == nullptr && visibleSubmenu != nullptr && visibleSubmenu->hoveredIndex >= 0)
            {
                visibleSubmenu->hoveredIndex = -1;
                visibleSubmenu->repaint();
            }
        }
        else
        {
            // Over the submenu, the parent row stays highlighted as its opener and the submenu's
            // hover follows the pointer.
            cancelPendingSubmenu();
            hoveredIndex = submenuIndex;

            if (inSubmenu >= 0 && inSubmenu != visibleSubmenu->hoveredIndex)
            {
                visibleSubmenu->hoveredIndex = inSubmenu;
                visibleSubmenu->repaint();
            }
        }

        lastMousePos = position.toFloat();

        // On release the submenu row under the pointer wins over this menu's row.
        if (buttonWasDown && ! buttonDown)
        {
            tracking = false;

            // Selecting dismisses this menu and can delete the submenu: look it up again.
            if (inSubmenu >= 0 && submenu != nullptr)
                submenu->selectItem (inSubmenu);
            else if (here >= 0)
                selectItem (here);

            stopTimerUnlessNeeded();
            return;
        }

        buttonWasDown = buttonDown;

        if (! buttonDown)
        {
            tracking = false;
            stopTimerUnlessNeeded();
            return;
        }
    }

    // During the grace period, reaching the submenu cancels the switch, still heading toward it
    // keeps waiting, and anything else applies the pending hover.
    if (switchPending)
    {
        const auto position = getLocalPoint (nullptr, Platform::getMousePosition()).toFloat();
        pointerPos = position;

        if (submenu != nullptr && submenu->isVisible() && getSubmenuBoundsHere().toFloat().contains (position))
        {
            cancelPendingSubmenu();
            lastMousePos = position;
            return;
        }

        if (isMovingTowardsSubmenu (position))
        {
            lastMousePos = position;
            return;
        }

        // Read before cancelPendingSubmenu, which resets pendingIndex.
        const auto index = pendingIndex;
        cancelPendingSubmenu();
        lastMousePos = position;
        applyHover (index);
    }

    pollShiftKey();

    stopTimerUnlessNeeded();
}

//==============================================================================
void DropdownMenu::paint (juce::Graphics& g)
{
    const auto inner = panel.reduced (shadowMargin);
    const auto radius = (float) cornerRadius;

    // Layers go from the outermost inward, darkening toward the panel: with margin 16, layer 16 is
    // clear and layer 8 has alpha 0.01; each is shifted 1 px down.
    for (int n = shadowMargin; n >= 1; --n)
    {
        const auto fade = 1.0f - (float) n / (float) shadowMargin;
        g.setColour (juce::Colours::black.withAlpha (fade * fade * 0.04f));
        g.fillRoundedRectangle (inner.toFloat().expanded ((float) n).translated (0.0f, 1.0f), radius + (float) n);
    }

    g.setColour (style.bg);
    g.fillRoundedRectangle (inner.toFloat(), radius);

    g.setColour (style.border);
    // The half-pixel inset puts the 1 px stroke on whole pixels.
    g.drawRoundedRectangle ({ (float) inner.getX() + 0.5f, (float) inner.getY() + 0.5f,
                              (float) juce::jmax (0, inner.getWidth() - 1), (float) juce::jmax (0, inner.getHeight() - 1) },
                            radius, 1.0f);

    // The item area is not scrolled; the clip keeps scrolled rows and the hint inside it.
    const juce::Rectangle<int> itemArea { inner.getX(), panel.getY() + shadowMargin + padding, inner.getWidth(), visibleHeight };

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (itemArea);

    if (hintShown)
    {
        g.setColour (style.text.withAlpha ((juce::uint8) 0x80));
        g.setFont (headerFont);
        // The hint row scrolls along with the items.
        g.drawText (hintText, inner.getX() + scaled (8.0f), itemArea.getY() - scrollOffset,
                    inner.getWidth() - scaled (16.0f), headerHeight, juce::Justification::centredLeft, true);
    }

    auto top = itemAreaTop();

    for (int i = 0; i < (int) items.size(); ++i)
    {
        const auto& item = items[(size_t) i];
        const auto height = rowHeight (item);

        // Only rows reaching into the visible item area are painted.
        if (top + height > itemArea.getY() && top < itemArea.getBottom())
            paintRow (g, item, i, top, inner);

        top += height;
    }

    g.reduceClipRegion (panel);

    if (contentScrolls())
    {
        const auto active = scrollDragging || overScrollbar;
        const auto thumbHeight = juce::jmax ((float) visibleHeight * (float) visibleHeight / (float) contentHeight, 20.0f * scale);
        // Offset 300 of 600 hideable pixels with a 200 px area and 50 px thumb places the thumb 75
        // px below the item area's top.
        const auto thumbY = (float) (panel.getY() + padding + shadowMargin)
                            + (float) scrollOffset / (float) (contentHeight - visibleHeight) * ((float) visibleHeight - thumbHeight);
        const auto thumbWidth = (active ? 8.0f : 6.0f) * scale;
        const auto right = (float) inner.getRight() - 2.0f * scale;

        g.setColour (juce::Colour (active ? 0xff4a4a6au : 0xff8a8aa6u));
        g.fillRoundedRectangle ({ right - thumbWidth, thumbY, thumbWidth, thumbHeight }, thumbWidth * 0.5f);
    }
}

void DropdownMenu::paintRow (juce::Graphics& g, const Item& item, int index, int rowTop, juce::Rectangle<int> inner)
{
    if (item.separator)
    {
        g.setColour (style.border);
        // A 1 px line at the middle of the separator row, inset 4 scaled pixels at each side.
        g.fillRect (inner.getX() + scaled (4.0f), rowTop + separatorHeight / 2, inner.getWidth() - scaled (8.0f), 1);
        return;
    }

    const auto rowX = inner.getX() + padding;
    // While scrolling, rows leave 10 scaled pixels for the scrollbar.
    const auto rowWidth = inner.getWidth() - 2 * padding - (contentScrolls() ? scaled (10.0f) : 0);
    const juce::Rectangle<float> row { (float) rowX, (float) rowTop, (float) rowWidth, (float) itemHeight };
    const auto fillRadius = 4.0f * scale;
    // Rows that open submenus never show a tick.
    const auto showsTick = item.ticked && item.subItems.empty();
    const auto hovered = index == hoveredIndex && item.enabled;

    auto textColour = item.enabled ? style.text : style.disabledText;

    // A ticked row keeps its selected colours when hovered, just brighter; disabled rows never get
    // a hover fill.
    if (hovered && showsTick)
    {
        g.setColour (style.selectedBg.brighter (0.2f));
        g.fillRoundedRectangle (row, fillRadius);
        textColour = style.selectedText;
    }
    else if (hovered)
    {
        g.setColour (style.hoverBg);
        g.fillRoundedRectangle (row, fillRadius);
        textColour = style.text;
    }
    else if (showsTick)
    {
        g.setColour (style.selectedBg);
        g.fillRoundedRectangle (row, fillRadius);
        textColour = style.selectedText;
    }

    const auto& font = item.bold ? boldFont : itemFont;
    g.setColour (textColour);
    g.setFont (font);

    // The tick is centred in the leftPad column before the label.
    if (showsTick)
        g.drawText (juce::String::fromUTF8 ("\xe2\x9c\x93"), rowX, rowTop, leftPad, itemHeight,
                    juce::Justification::centred, false);

    if (! item.subItems.empty())
    {
        // The chevron's size follows the font's ascent, 12 scaled pixels in from the row's right
        // end.
        const auto h = font.getAscent();
        const auto a = (float) (rowX + rowWidth - scaled (12.0f));
        const auto c = (float) rowTop + (float) itemHeight / 2.0f;

        juce::Path chevron;
        chevron.startNewSubPath (a, c - h / 4.0f);
        chevron.lineTo (a + 0.3f * h, c);
        chevron.lineTo (a, c + h / 4.0f);
        g.strokePath (chevron, juce::PathStrokeType (1.5f));
    }

    // Shifting by half the descent centres the glyphs rather than the whole font height.
    const auto textY = rowTop + juce::roundToInt ((font.getHeight() - font.getAscent()) / 2.0f);
    g.drawText (labelOf (item), rowX + leftPad, textY, juce::jmax (rowWidth - leftPad - scaled (8.0f), 0), itemHeight,
                juce::Justification::centredLeft, true);
}
