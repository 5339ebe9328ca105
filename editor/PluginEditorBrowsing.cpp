// Kit and beat browsing: the category menus, stepping through the lists and the lock toggles.

#include "editor/PluginEditor.h"

#include "editor/NaturalNameOrder.h"
#include "library/LibraryNames.h"

#include <algorithm>

namespace
{
// These lengths go to indexOfContentFile together with the Kits or Beats folder: ".kit" is four
// characters and ".beat" five, so each must match its extension.
constexpr int kitExtensionLength = 4;  // ".kit"
constexpr int beatExtensionLength = 5; // ".beat"
// Fixed minimum width for the beat menu; the kit menu instead takes its minimum width from the
// anchor element's design width.
constexpr int beatMenuMinWidth = 175;
// Height cap shared by both browse menus.
constexpr int browseMenuMaxHeight = 500;

/** The next index when stepping through a list of size entries from i (-1 when the current file
    is not in the list): direction < 0 goes towards the start, anything else towards the end;
    both wrap. */
int steppedIndex (int i, int size, int direction)
{
    // Example with 5 entries: stepping back from index 0 or from -1 gives 4; stepping forward from
    // -1 gives 0, and from 4 it wraps to 0.
    if (direction < 0)
        return i > 0 ? i - 1 : size - 1;

    return (i + 1) % size;
}

// Sets a toggle element's on state and redraws its frame; a missing element is ignored.
void showToggle (FigmaElement* element, bool on)
{
    if (element != nullptr)
    {
        element->isOn = on;
        element->updateFrame();
    }
}
} // namespace

// Builds a two-level menu. Names containing a slash go into a submenu named by the text before the
// first slash; names without one are listed flat after all submenus. Each leaf's id is its index
// in names plus one, so id 0 is never used and callers map back with names[id - 1]. The leaf whose
// full path equals currentName is ticked.
std::vector<DropdownMenu::Item> PluginEditor::buildCategoryMenu (const juce::StringArray& names,
                                                                 const juce::String& currentName)
{
    struct Entry
    {
        juce::String fullPath, displayName;
        int listIndex;
    };

    struct Category
    {
        juce::String name;
        std::vector<Entry> entries;
    };

    std::vector<Category> categories;
    std::vector<Entry> rootEntries;

    // Categories collect in order of first appearance until sorted below. Only the first slash
    // splits, so "A/B/C" goes into category "A" with display name "B/C".
    for (int i = 0; i < names.size(); ++i)
    {
        const auto& path = names[i];
        const int slash = path.indexOfChar ('/');

        if (slash < 0)
        {
            rootEntries.push_back ({ path, path, i });
            continue;
        }

        const auto categoryName = path.substring (0, slash);
        auto category = std::find_if (categories.begin(), categories.end(),
                                      [&] (const Category& c) { return c.name == categoryName; });

        if (category == categories.end())
        {
            categories.push_back ({ categoryName, {} });
            category = categories.end() - 1;
        }

        category->entries.push_back ({ path, path.substring (slash + 1), i });
    }

    // Only the categories are sorted naturally; root entries and the entries inside each category
    // keep their list order.
    std::sort (categories.begin(), categories.end(),
               [] (const Category& a, const Category& b) { return naturalNameLess (a.name, b.name); });

    std::vector<DropdownMenu::Item> items;
    items.reserve (categories.size() + rootEntries.size());

    const auto itemFor = [&currentName] (const Entry& entry)
    {
        DropdownMenu::Item item;
        item.text = entry.displayName;
        item.id = entry.listIndex + 1;
        item.ticked = entry.fullPath == currentName;
        return item;
    };

    // Category items carry only sub-items and no id, so selecting one yields no load.
    for (const auto& category : categories)
    {
        DropdownMenu::Item item;
        item.text = category.name;

        for (const auto& entry : category.entries)
            item.subItems.push_back (itemFor (entry));

        items.push_back (std::move (item));
    }

    for (const auto& entry : rootEntries)
        items.push_back (itemFor (entry));

    return items;
}

void PluginEditor::showKitMenu()
{
    // The menu needs both an anchor element to open from and a non-empty kit list; without either,
    // nothing is shown.
    auto* anchor = renderer != nullptr ? renderer->getElement ("kit_selection") : nullptr;
    const auto names = processorRef.listKits();

    if (anchor == nullptr || names.isEmpty())
        return;

    // The kit name is copied under the processor's snapshot lock before it is compared against the
    // menu entries.
    juce::String current;
    {
        const juce::ScopedLock lock (processorRef.snapshotLock);
        current = processorRef.kitName;
    }

    auto* menu = new DropdownMenu();
    menu->minWidth = anchor->designWidth;
    menu->maxHeight = browseMenuMaxHeight;

    // The SafePointer keeps a late menu result from reaching a destroyed editor. Capturing names
    // by value means each id maps back to the same list the menu was built from, even if the kit
    // list changes while the menu is open.
    menu->onResult = [safeEditor = juce::Component::SafePointer<PluginEditor> (this), names] (int id, bool)
    {
        if (safeEditor != nullptr && id >= 1 && id <= names.size())
        {
            // Here updateBeatModified runs before the kit load starts, whereas stepKit calls it
            // after.
            safeEditor->processorRef.updateBeatModified();
            safeEditor->processorRef.loadKitAsync (names[id - 1]);
        }
    };

    menu->showAt (anchor, buildCategoryMenu (names, current), renderer->uiScale, false, this);
}

// Steps to the neighbouring kit in listKits order and wraps at both ends. If the current kit file
// is not found in the list, the index is -1, so stepping forward picks the first kit and stepping
// back picks the last.
void PluginEditor::stepKit (int direction)
{
    const auto names = processorRef.listKits();

    if (names.isEmpty())
        return;

    juce::File current;
    {
        const juce::ScopedLock lock (processorRef.snapshotLock);
        current = processorRef.kitFile;
    }

    const int i = indexOfContentFile (names, current, PluginProcessor::getContentFolder().getChildFile ("Kits"),
                                      kitExtensionLength);

    processorRef.loadKitAsync (names[steppedIndex (i, names.size(), direction)]);
    processorRef.updateBeatModified();
}

// Works like showKitMenu but for beats. It uses a fixed minimum width, and a result only starts an
// async beat load without touching the beat-modified flag.
void PluginEditor::showBeatMenu()
{
    auto* anchor = renderer != nullptr ? renderer->getElement ("beat_selection") : nullptr;
    const auto names = processorRef.listBeats();

    if (anchor == nullptr || names.isEmpty())
        return;

    juce::String current;
    {
        const juce::ScopedLock lock (processorRef.snapshotLock);
        current = processorRef.beatName;
    }

    auto* menu = new DropdownMenu();
    menu->minWidth = beatMenuMinWidth;
    menu->maxHeight = browseMenuMaxHeight;

    menu->onResult = [safeEditor = juce::Component::SafePointer<PluginEditor> (this), names] (int id, bool)
    {
        if (safeEditor != nullptr && id >= 1 && id <= names.size())
            safeEditor->processorRef.loadBeatAsync (names[id - 1]);
    };

    menu->showAt (anchor, buildCategoryMenu (names, current), renderer->uiScale, false, this);
}

// Beat counterpart of stepKit, matched against the Beats folder; unlike stepKit, it does not call
// updateBeatModified.
void PluginEditor::stepBeat (int direction)
{
    const auto names = processorRef.listBeats();

    if (names.isEmpty())
        return;

    juce::File current;
    {
        const juce::ScopedLock lock (processorRef.snapshotLock);
        current = processorRef.beatFile;
    }

    const int i = indexOfContentFile (names, current, PluginProcessor::getContentFolder().getChildFile ("Beats"),
                                      beatExtensionLength);

    processorRef.loadBeatAsync (names[steppedIndex (i, names.size(), direction)]);
}

// Flips the atomic flag with a separate load and store, tells the host the state changed, then
// mirrors the new value onto the lock toggle when the renderer exists.
void PluginEditor::toggleKitLock()
{
    const bool locked = ! processorRef.kitLocked.load();
    processorRef.kitLocked.store (locked);
    processorRef.notifyHostStateChanged();

    if (renderer != nullptr)
        showToggle (renderer->getElement ("kit_lock"), locked);
}

// Same pattern for the sound-design lock, shown on the "sd_lock" element.
void PluginEditor::toggleSoundDesignLock()
{
    const bool locked = ! processorRef.soundDesignLocked.load();
    processorRef.soundDesignLocked.store (locked);
    processorRef.notifyHostStateChanged();

    if (renderer != nullptr)
        showToggle (renderer->getElement ("sd_lock"), locked);
}
