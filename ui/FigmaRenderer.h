#pragma once

#include "ui/FigmaElement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/** Builds the editor surface from the exported design data and serves its pictures, fonts and
    menu theme.

    The assets part turns design file names into images, filmstrip frames and SVG drawables,
    each decoded once and kept in a cache for the renderer's whole life, and holds the
    typefaces of the design fonts. The theme part reads theme.json into the process-wide
    DropdownMenu::Style.

    Owned by the editor; every member is used on the message thread only.
*/
class FigmaRenderer
{
public:
    FigmaRenderer() = default;

    //==============================================================================
    // Design tree: page-change callback.

    /** Called at the end of every showPage with the page name. */
    std::function<void (const juce::String&)> onPageChanged;

    /** Current editor scale (editor width / design width); the editor sizes menus with it. */
    float uiScale = 1.0f;

    /** Brightness of the MIDI-mapping page's key pills, from the theme. */
    float keyPillBrightness = 1.0f;

    //==============================================================================
    // Design tree: root component, elements, name index and design size.

    /** Parent of every top-level element; loadFromJson gives it the design size. */
    juce::Component root;

    /** Every element built, parents before their descendants. Destroyed last to first, so
        children go before their parents. */
    juce::OwnedArray<FigmaElement> elements;

    /** Element by exact design name; a later element of the same name replaces the entry. */
    std::unordered_map<std::string, FigmaElement*> elementsByName;

    int designWidth = 1000;
    int designHeight = 918;

    //==============================================================================
    // Assets

    /** Decoded bitmaps by file name; a null image when the file did not load. */
    std::unordered_map<std::string, juce::Image> imageCache;

    /** Cut filmstrip frames by file name + "|" + frame count. */
    std::unordered_map<std::string, juce::Array<juce::Image>> filmstripCache;

    /** Master copies of SVG frames by file name + "|" + frame count. */
    std::unordered_map<std::string, std::vector<std::unique_ptr<juce::Drawable>>> svgCache;

    /** Design typefaces by family + "|" + weight (italic faces at weight + 10). */
    std::unordered_map<std::string, juce::Typeface::Ptr> typefaces;

    /** True: assets come from the embedded interface resources; false: from assetFolder. */
    bool useEmbeddedResources = false;

    /** Folder of the design assets when they are not embedded. */
    juce::File assetFolder;

    /** The bitmap of that file name, decoded once; null when it is missing or not a complete PNG
        picture of a sane size. */
    juce::Image getImage (const juce::String& fileName);

    /** Decodes the files not cached yet, several at once, into the image cache (as getImage
        would one by one). */
    void preloadImages (const juce::StringArray& fileNames);

    /** The frames of a filmstrip, stacked vertically or (horizontal) side by side, each an
        independent copy; rows or columns left over by the division belong to no frame. Empty
        when the strip is null or cannot give frameCount frames of at least one pixel. */
    juce::Array<juce::Image> getFilmstripFrames (const juce::String& fileName, const juce::Image& strip,
                                                 int frameCount, bool horizontal);

    /** Drawables of an SVG asset, owned by the caller: one per nested frame "svg" when the file
        holds at least frameCount of them, else one of the whole picture. Empty when the file is
        missing or unreadable (not cached, so a later call tries again). */
    std::vector<std::unique_ptr<juce::Drawable>> getSvgFrames (const juce::String& fileName, int frameCount);

    /** The stand-alone document of one nested frame "svg": its width and height (missing ones
        are "0"), its viewBox and fill when not empty, and copies of its children. */
    static std::unique_ptr<juce::XmlElement> makeSvgFrameDocument (const juce::XmlElement& nested);

    /** Registers a design typeface under its family and weight. */
    void registerTypeface (const juce::String& family, int weight, juce::Typeface::Ptr typeface);

    /** The typeface registered under exactly that family and weight, or null. */
    juce::Typeface::Ptr getTypeface (const juce::String& family, int weight) const;

    /** The key of a typeface: family + "|" + weight in decimal. */
    static std::string makeTypefaceKey (const juce::String& family, int weight);

    //==============================================================================
    // Theme

    /** Reads a parsed theme.json into DropdownMenu::Style and keyPillBrightness. Call after the
        typefaces are registered. */
    void loadTheme (const juce::var& theme);

    //==============================================================================
    // Design tree: widget factories, created widgets and deferred image loads.

    /** A widget factory gets the element it lives in and returns a new component for the
        renderer to own, or nullptr for none. */
    using ComponentFactory = std::function<juce::Component* (FigmaElement*)>;

    /** A bitmap or SVG load queued until its page is first shown; one of the names is set. */
    struct DeferredImage
    {
        FigmaElement* element = nullptr;
        juce::String pngFile;
        juce::String svgFile;
    };

    /** Factories by element name; register them before loadFromJson. */
    std::unordered_map<std::string, ComponentFactory> componentFactories;

    /** The widget created inside the element of that name (not owning). */
    std::unordered_map<std::string, juce::Component*> childComponents;

    /** Every widget created inside an element. */
    juce::OwnedArray<juce::Component> ownedComponents;

    /** Page or overlay name -> loads queued until it is first shown. */
    std::unordered_map<std::string, std::vector<DeferredImage>> deferredImages;

    /** Builds the element tree from the parsed design data and shows page "home". False when
        the data is not an object or has no "elements" array (nothing is built then). startMs
        is the caller's start on the high-resolution millisecond counter, for the log line. */
    bool loadFromJson (const juce::var& designData, double startMs);

    /** The element of that design name, or nullptr. */
    FigmaElement* getElement (const juce::String& name) const;

    /** The widget inside the element of that name when it is a slider, else nullptr. */
    juce::Slider* getSlider (const juce::String& name) const;

    /** The widget inside the element of that name when it is a text editor, else nullptr. */
    juce::TextEditor* getTextEditor (const juce::String& name) const;

    /** Shows page "home" or "beatmaker" (loading its deferred images first), lights its tab
        and calls onPageChanged. Any other name hides both pages. */
    void showPage (const juce::String& page);

    /** Loads the images queued for a page or overlay, once; later calls do nothing. */
    void loadDeferredImages (const juce::String& page);

    /** Elements nested deeper than this below the root are not built. */
    static constexpr int maxElementDepth = 64;

    /** Design coordinates and sizes are clamped to +-this. */
    static constexpr int maxDesignCoordinate = 1 << 16;

private:
    FigmaElement* buildElement (const juce::var& element, juce::Component& parent, const juce::String& page, int depth);
    void applyTextStyle (FigmaElement& element, const juce::var& text);
    void applyVisuals (FigmaElement& element, const juce::DynamicObject& visuals);
    void applyFontKeys (FigmaElement& element, const juce::DynamicObject& style);
    juce::Component* createWidget (FigmaElement& element, const juce::String& page);
    void placeWidget (FigmaElement& element, juce::Component& widget);
    juce::Component* findWidgetIn (const FigmaElement& element) const;
    void wireBehaviors();
    void bindCloseButton (const char* button, const char* overlay);

    juce::Image loadImage (const juce::String& fileName) const;
    std::unique_ptr<juce::XmlElement> loadSvgDocument (const juce::String& fileName) const;
    juce::File findAssetFile (const juce::String& fileName) const;

    JUCE_DECLARE_NON_COPYABLE (FigmaRenderer)
};
