#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The program's own popup menu: every menu of the editor and of the step lanes.

    A root menu covers its owner component (normally the editor) as a modal child, draws a
    rounded panel with a soft shadow and reports the chosen item's id, with whether the Shift
    hint row was showing, through onResult. It supports ticked, disabled, bold and separator
    items, secondary texts, nested submenus that open on hover (with a grace period while the
    pointer travels toward an open submenu), scrolling by scrollbar and wheel, press-drag-release
    selection and an optional hint row shown while Shift is held.

    A root menu deletes itself once dismissed (through the modal machinery); submenus are owned
    by the menu that opened them. Colours, metrics and fonts come from the process-wide Style,
    copied when a menu is shown. Message thread only.
*/
class DropdownMenu : public juce::Component,
                     public juce::KeyListener,
                     public juce::Timer
{
public:
    struct Item
    {
        juce::String text;
        juce::String secondaryText;
        int id = 0;
        bool ticked = false;
        bool enabled = true;
        bool separator = false;
        bool bold = false;
        std::vector<Item> subItems;
    };

    /** Look of every menu, filled from the theme. */
    struct Style
    {
        juce::Colour bg { 0xffd4d4d4 };
        juce::Colour text { 0xff1d1d1f };
        juce::Colour border { 0xffc2c1c1 };
        juce::Colour hoverBg { 0x59007aff };
        juce::Colour selectedBg { 0xff007aff };
        juce::Colour selectedText { 0xffffffff };
        juce::Colour disabledText { 0xff9e9e9e };
        float menuSize = 12.0f;
        float menuHeaderSize = 10.0f;
        int itemHeight = 24;
        int headerHeight = 18;
        int separatorHeight = 9;
        int padding = 4;
        int leftPad = 14;
        int cornerRadius = 6;
        int shadowMargin = 16;
        juce::Typeface::Ptr regularTypeface;
        juce::Typeface::Ptr boldTypeface;
    };

    /** The process-wide style, made with its defaults on first use. */
    static Style& getStyle();

    DropdownMenu();
    DropdownMenu (const juce::String& hintText, bool opensUpward);
    ~DropdownMenu() override;

    /** Called with the chosen item's id and whether the Shift hint row was showing. */
    std::function<void (int itemId, bool shiftHeld)> onResult;

    /** Minimum panel width, unscaled. */
    int minWidth = 0;

    /** Maximum height of the item area, unscaled; 0 means none. Taller content scrolls. */
    int maxHeight = 0;

    /** Distance between the anchor and the panel, unscaled. */
    float gap = 2.0f;

    /** Distance of the panel from the owner's right edge, unscaled; negative means flush. */
    int rightMargin = -1;

    /** Shows the menu below the anchor component's bottom-left corner (above its top-left
        corner for an upward menu). */
    void showAt (juce::Component* anchor, const std::vector<Item>& items, float scale, bool shiftHeld,
                 juce::Component* owner);

    /** Lays out and shows the menu at an anchor point in top-level coordinates. */
    void show (juce::Point<int> anchor, const std::vector<Item>& items, float scale, bool shiftHeld,
               juce::Component* owner);

    /** Hides this menu and everything it opened. */
    void dismiss();

    /** Dismisses the root of this submenu chain. */
    void dismissAll();

    void setShiftHeld (bool held);
    int getContentHeight() const { return contentHeight; }
    bool isOverScrollbar (juce::Point<int> p) const;
    bool hasSubmenu (int index) const;
    void showSubmenu (int index);
    void closeSubmenu();
    void setHoveredItem (int index);
    bool isMovingTowardsSubmenu (juce::Point<float> p) const;
    void cancelPendingSubmenu();
    void selectItem (int index);
    int getItemIndexAt (juce::Point<int> p) const;

    //==============================================================================
    // State, for the owner and for tests.
    const std::vector<Item>& getItems() const noexcept { return items; }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panel; }
    int getVisibleHeight() const noexcept { return visibleHeight; }
    int getScrollOffset() const noexcept { return scrollOffset; }
    int getHoveredIndex() const noexcept { return hoveredIndex; }
    int getSubmenuIndex() const noexcept { return submenuIndex; }
    DropdownMenu* getSubmenu() const noexcept { return submenu.get(); }
    DropdownMenu* getParentMenu() const noexcept { return parentMenu; }
    bool isHintShown() const noexcept { return hintShown; }
    bool isSwitchPending() const noexcept { return switchPending; }
    int getPendingIndex() const noexcept { return pendingIndex; }
    bool isScrollDragging() const noexcept { return scrollDragging; }

    /** Top of item row index (scrolled), in this menu's coordinates. */
    int getRowTop (int index) const;

    /** Scaled row metrics in force since the menu was shown. */
    int getItemHeight() const noexcept { return itemHeight; }
    int getSeparatorHeight() const noexcept { return separatorHeight; }
    int getHeaderHeight() const noexcept { return headerHeight; }
    int getShadowMargin() const noexcept { return shadowMargin; }
    int getPadding() const noexcept { return padding; }

    //==============================================================================
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void focusLost (FocusChangeType) override;
    void inputAttemptWhenModal() override;

    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;

    void timerCallback() override;

private:
    static constexpr int timerIntervalMs = 16;

    const juce::String hintText;
    const bool opensUpward = false;

    std::vector<Item> items;
    Style style;
    float scale = 1.0f;
    juce::Component::SafePointer<juce::Component> owner;
    bool hintShown = false;
    bool isSubmenu = false;
    DropdownMenu* parentMenu = nullptr;
    std::unique_ptr<DropdownMenu> submenu;
    int submenuIndex = -1;
    int hoveredIndex = -1;
    juce::Rectangle<int> panel;
    int scrollOffset = 0;
    int contentHeight = 0;
    int visibleHeight = 0;
    bool switchPending = false;
    int pendingIndex = -1;
    bool tracking = false;
    bool buttonWasDown = false;
    juce::Point<float> lastMousePos;
    juce::Point<float> pointerPos;
    bool scrollDragging = false;
    bool overScrollbar = false;
    int dragStartY = 0;
    int dragStartOffset = 0;

    int itemHeight = 24;
    int separatorHeight = 9;
    int headerHeight = 20;
    int padding = 4;
    int leftPad = 18;
    int cornerRadius = 6;
    int shadowMargin = 16;
    juce::Font itemFont;
    juce::Font boldFont;
    juce::Font headerFont;

    bool isRoot() const noexcept { return ! isSubmenu; }
    DropdownMenu& getRoot() noexcept;
    bool isValidIndex (int index) const noexcept { return index >= 0 && index < (int) items.size(); }
    bool contentScrolls() const noexcept { return contentHeight > visibleHeight; }
    int scaled (float value) const noexcept { return juce::roundToInt (value * scale); }
    int rowHeight (const Item& item) const noexcept { return item.separator ? separatorHeight : itemHeight; }
    int itemAreaTop() const noexcept;
    void computeMetrics();
    int computeWidth (const std::vector<Item>& menuItems) const;
    int computeContentHeight() const;
    int cappedHeight (int height) const;
    void clampScrollOffset();
    void stopTimerUnlessNeeded();
    void applyHover (int index);
    void pollShiftKey();
    bool isInsideSubmenuChain (juce::Component* component) const;
    juce::Rectangle<int> getSubmenuBoundsHere() const;
    void paintRow (juce::Graphics&, const Item&, int index, int rowTop, juce::Rectangle<int> inner);

    JUCE_DECLARE_NON_COPYABLE (DropdownMenu)
};
