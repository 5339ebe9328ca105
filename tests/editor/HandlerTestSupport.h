#pragma once

#include "EditorFixture.h"

#include "ui/DropdownMenu.h"

/** What the handler tests share: finding the menu a handler opened on the editor, choosing an
    item of it the way a click does, pointer events at a point, and library files. */
namespace HandlerTestSupport
{
/** The root menu showing on the editor, or nullptr. */
inline DropdownMenu* findOpenMenu (juce::Component& owner)
{
    for (int i = owner.getNumChildComponents(); --i >= 0;)
        if (auto* menu = dynamic_cast<DropdownMenu*> (owner.getChildComponent (i)); menu != nullptr && menu->isVisible())
            return menu;

    return nullptr;
}

/** Texts of the menu's items, sub-items as "Category/text". */
inline juce::StringArray itemTexts (const std::vector<DropdownMenu::Item>& items)
{
    juce::StringArray texts;

    for (const auto& item : items)
    {
        if (item.subItems.empty())
            texts.add (item.text);
        else
            for (const auto& sub : item.subItems)
                texts.add (item.text + "/" + sub.text);
    }

    return texts;
}

/** Chooses the item with this id in the root menu or one of its submenus, as a click does. */
inline bool choose (DropdownMenu& menu, int id)
{
    const auto& items = menu.getItems();

    for (int i = 0; i < (int) items.size(); ++i)
    {
        if (items[(size_t) i].subItems.empty())
        {
            if (items[(size_t) i].id == id)
            {
                menu.selectItem (i);
                return true;
            }

            continue;
        }

        const auto& subItems = items[(size_t) i].subItems;

        for (int j = 0; j < (int) subItems.size(); ++j)
        {
            if (subItems[(size_t) j].id == id)
            {
                menu.showSubmenu (i);

                if (auto* submenu = menu.getSubmenu())
                {
                    submenu->selectItem (j);
                    return true;
                }

                return false;
            }
        }
    }

    return false;
}

/** A pointer event on the component at a point in its own coordinates. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, p.toFloat(), now, 1, false);
}

/** A pointer event on the component at its centre. */
inline juce::MouseEvent mouseAtCentre (juce::Component& c, juce::ModifierKeys mods = {})
{
    return mouseAt (c, c.getLocalBounds().getCentre(), mods);
}

/** Writes a library file (creating its folders). */
inline void writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text)) << file.getFullPathName();
}
} // namespace HandlerTestSupport
