#pragma once

#include "ui/DropdownMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The menus an editor opens are real DropdownMenus, children of the editor while they show:
    these find the open one and choose an item the way a click on its row does. */
namespace EditorMenus
{
/** The root menu showing over the owner, or null. */
inline DropdownMenu* findOpen (juce::Component& owner)
{
    for (auto* child : owner.getChildren())
        if (auto* menu = dynamic_cast<DropdownMenu*> (child); menu != nullptr && menu->isVisible())
            return menu;

    return nullptr;
}

/** Picks the item with that id, opening its submenu first when it sits in one; false when no
    enabled item has the id. */
inline bool choose (DropdownMenu& menu, int id)
{
    const auto& items = menu.getItems();

    for (int i = 0; i < (int) items.size(); ++i)
    {
        const auto& item = items[(size_t) i];

        if (item.subItems.empty())
        {
            if (! item.separator && item.id == id && item.enabled)
            {
                menu.selectItem (i);
                return true;
            }

            continue;
        }

        for (int j = 0; j < (int) item.subItems.size(); ++j)
        {
            if (item.subItems[(size_t) j].id != id)
                continue;

            menu.showSubmenu (i);

            if (auto* submenu = menu.getSubmenu())
            {
                submenu->selectItem (j);
                return true;
            }
        }
    }

    return false;
}

/** The enabled state of the item with that text; fails loudly through the returned pointer. */
inline const DropdownMenu::Item* findItem (const DropdownMenu& menu, const juce::String& text)
{
    for (const auto& item : menu.getItems())
        if (! item.separator && item.text == text)
            return &item;

    return nullptr;
}
} // namespace EditorMenus
