/*
 * Turns parsed design data into a tree of FigmaElement components and attaches widgets to named
 * elements. loadFromJson sizes the root, decodes the bitmaps of top-level elements that show at
 * once, then has buildElement recurse through every entry: each element is owned by elements,
 * added to its parent, indexed by name, and may get a widget from createWidget and placeWidget.
 * Images under a top-level element tied to a page are queued in deferredImages per page and loaded
 * by loadDeferredImages when showPage first asks for that page. Every number read from the data is
 * clamped on the way in. wireBehaviors runs only after the whole tree exists, because it finds
 * elements by name.
 */
#include "ui/FigmaRenderer.h"

#include "ui/ColourParsers.h"
#include "ui/FilmstripSlider.h"
#include "ui/TextAlign.h"

#include <cmath>

namespace
{
/** The property when the object has it as a value (not a method), else nullptr. */
const juce::var* findProperty (const juce::DynamicObject& object, const juce::Identifier& key)
{
    // A key whose value is a method counts as absent, so callers only ever get plain data back.
    if (! object.hasProperty (key) || object.hasMethod (key))
        return nullptr;

    // The pointer refers into the object's own storage, so it stays usable only while that object
    // is unchanged.
    return &object.getProperty (key);
}

/** A design-data number as a finite double: text is read as a number, anything else that is not
    a number counts as 0, and so do infinities and NaN. */
double toFiniteNumber (const juce::var& value)
{
    // Containers, methods and binary blobs are turned away here and never reach the numeric
    // conversion below.
    if (value.isObject() || value.isArray() || value.isMethod() || value.isBinaryData())
        return 0.0;

    // Text such as "12.5" converts to 12.5 and a bool to 1 or 0, before the finiteness test turns
    // NaN and infinities into 0.
    const auto number = static_cast<double> (value);
    return std::isfinite (number) ? number : 0.0;
}

/** A design-data integer: the fraction truncated toward zero, clamped so that later arithmetic
    on design coordinates cannot overflow. */
int toDesignInt (const juce::var& value, int lowest, int highest)
{
    // The clamp happens on the double before the cast, so the cast never sees a value outside int;
    // for example 3.9 gives 3, -3.9 gives -3 and 1e12 gives highest.
    const auto number = juce::jlimit ((double) lowest, (double) highest, toFiniteNumber (value));
    return (int) number;
}

float toDesignFloat (const juce::var& value)
{
    const auto limit = (double) FigmaRenderer::maxDesignCoordinate;
    // The float is held to plus or minus maxDesignCoordinate, the same bound the integer
    // coordinates use.
    return (float) juce::jlimit (-limit, limit, toFiniteNumber (value));
}

/** A design-data text; containers have no text (their string form names a memory address). */
juce::String toDesignText (const juce::var& value)
{
    if (value.isObject() || value.isArray() || value.isMethod() || value.isBinaryData())
        return {};

    // Numbers and bools come back in their string form, so a number 12 reads as the text "12".
    return value.toString();
}

/** The first entry's "color" of a non-empty array of objects ("fills", "strokes"). */
const juce::var* firstPaintColour (const juce::var& paints)
{
    // Only the first entry counts, and it must be an object; a first entry without "color" still
    // yields a pointer, to an empty value, which then reads as empty text.
    if (auto* list = paints.getArray(); list != nullptr && ! list->isEmpty())
        if (auto* first = list->getReference (0).getDynamicObject())
            return &first->getProperty ("color");

    return nullptr;
}

/** The page whose first showing loads the images of a top-level element; empty when its images
    load at once. */
juce::String pageOfTopLevelElement (const juce::var& element)
{
    auto* object = element.getDynamicObject();

    if (object == nullptr)
        return {};

    const auto name = toDesignText (object->getProperty ("name"));

    // The page element's name maps to "beatmaker", the name showPage and the tab use, while the
    // dialogs below keep their own names as page names.
    if (name == "beatmaker_page")
        return "beatmaker";

    if (name == "midi_mapping" || name == "save_beat_as_dialog" || name == "save_kit_as_dialog"
        || name == "save_mapping_as_dialog")
        return name;

    return {};
}

// Holds numFrames to at most 65536, so the data cannot ask for an unbounded number of filmstrip
// frames.
constexpr int maxFrameCount = 1 << 16;

/** The bitmap files an element and its descendants name, each once. */
void collectBitmapFiles (const juce::var& element, int depth, juce::StringArray& files)
{
    auto* object = element.getDynamicObject();

    // Depth starts at 1 and is tested exactly as buildElement tests it, so the preload covers the
    // same elements that will be built.
    if (object == nullptr || depth > FigmaRenderer::maxElementDepth)
        return;

    // SVG files are left out because they become drawables through getSvgFrames rather than
    // decoded bitmaps.
    if (const auto imgFile = toDesignText (object->getProperty ("imgFile"));
        imgFile.isNotEmpty() && ! imgFile.endsWithIgnoreCase (".svg"))
        files.addIfNotAlreadyThere (imgFile);

    if (auto* children = object->getProperty ("children").getArray())
        for (const auto& child : *children)
            collectBitmapFiles (child, depth + 1, files);
}

} // namespace

//==============================================================================
bool FigmaRenderer::loadFromJson (const juce::var& designData, double startMs)
{
    auto* object = designData.getDynamicObject();

    if (object == nullptr)
        return false;

    designWidth = toDesignInt (object->getProperty ("width"), 0, maxDesignCoordinate);
    designHeight = toDesignInt (object->getProperty ("height"), 0, maxDesignCoordinate);
    // The root is sized before the "elements" check, so data with a size but no element list still
    // resizes it even though false is returned.
    root.setSize (designWidth, designHeight);

    auto* list = object->getProperty ("elements").getArray();

    if (list == nullptr)
        return false;

    // The pictures shown at once are decoded side by side first: decoding is most of the time
    // the editor takes to open.
    juce::StringArray eagerBitmaps;

    // The page is a pure function of the entry, so computing it again in the build loop gives the
    // same answer.
    for (const auto& entry : *list)
        if (pageOfTopLevelElement (entry).isEmpty())
            collectBitmapFiles (entry, 1, eagerBitmaps);

    // Runs before any element is built, so the bitmaps of the pages shown at once are ready when
    // buildElement fetches them.
    preloadImages (eagerBitmaps);

    // The top-level element's page is passed down, so every descendant's images are deferred or
    // loaded together with it.
    for (const auto& entry : *list)
        buildElement (entry, root, pageOfTopLevelElement (entry), 1);

    size_t deferredCount = 0;

    // The queued loads of all pages are summed only for the log line below.
    for (const auto& [page, loads] : deferredImages)
        deferredCount += loads.size();

    juce::Logger::outputDebugString ("FigmaRenderer: loaded " + juce::String (elements.size()) + " elements, "
                                     + juce::String ((int) imageCache.size()) + " images ("
                                     + juce::String ((int) deferredCount) + " deferred) from "
                                     + (useEmbeddedResources ? "BinaryData" : "disk") + " in "
                                     + juce::String (juce::Time::getMillisecondCounterHiRes() - startMs, 1) + "ms");

    // Must come after the build: the tab handlers, close buttons and overlays are all looked up by
    // name.
    wireBehaviors();
    return true;
}

FigmaElement* FigmaRenderer::buildElement (const juce::var& e, juce::Component& parent, const juce::String& page, int depth)
{
    auto* object = e.getDynamicObject();

    // Depth is bounded so that hostile data cannot exhaust the stack here or in painting.
    if (object == nullptr || depth > maxElementDepth)
        return nullptr;

    // elements takes ownership at once, before any field is read, so even an element whose data is
    // mostly missing is kept and shown.
    auto* element = elements.add (new FigmaElement());

    element->name = toDesignText (object->getProperty ("name"));
    element->designX = toDesignInt (object->getProperty ("x"), -maxDesignCoordinate, maxDesignCoordinate);
    element->designY = toDesignInt (object->getProperty ("y"), -maxDesignCoordinate, maxDesignCoordinate);
    element->designWidth = toDesignInt (object->getProperty ("width"), 0, maxDesignCoordinate);
    element->designHeight = toDesignInt (object->getProperty ("height"), 0, maxDesignCoordinate);
    // Bounds are relative to the parent component, because the element is added to that parent
    // below.
    element->setBounds (element->designX, element->designY, element->designWidth, element->designHeight);

    if (auto* value = findProperty (*object, "opacity"))
        element->opacity = juce::jlimit (0.0f, 1.0f, toDesignFloat (*value));

    if (auto* value = findProperty (*object, "numFrames"))
        element->numFrames = toDesignInt (*value, 0, maxFrameCount);

    if (auto* value = findProperty (*object, "isHorizontal"))
        element->isHorizontal = static_cast<bool> (*value);

    // An element with at most one frame lets clicks through to its children but does not take them
    // itself; a filmstrip with more frames keeps receiving clicks.
    if (element->numFrames <= 1)
        element->setInterceptsMouseClicks (false, true);

    if (const auto imgFile = toDesignText (object->getProperty ("imgFile")); imgFile.isNotEmpty())
    {
        const auto isSvg = imgFile.endsWithIgnoreCase (".svg");

        if (page.isNotEmpty())
        {
            // A deferred load carries exactly one file name: the bitmap slot for a bitmap, the SVG
            // slot for an SVG, the other left empty.
            deferredImages[page.toStdString()].push_back ({ element, isSvg ? juce::String() : imgFile,
                                                           isSvg ? imgFile : juce::String() });
        }
        else if (isSvg)
        {
            element->drawables = getSvgFrames (imgFile, element->numFrames);
        }
        else
        {
            auto image = getImage (imgFile);

            // An invalid image or a single frame falls through to the plain image, so an
            // undecodable filmstrip leaves an invalid image rather than frames.
            if (element->numFrames > 1 && image.isValid())
                element->frames = getFilmstripFrames (imgFile, image, element->numFrames, element->isHorizontal);
            else
                element->image = image;
        }
    }

    if (auto* value = findProperty (*object, "textContent"))
        element->textContent = toDesignText (*value);

    if (auto* value = findProperty (*object, "dynamicText"))
        element->dynamicText = static_cast<bool> (*value);

    if (auto* value = findProperty (*object, "visuals"))
        if (auto* visuals = value->getDynamicObject())
            applyVisuals (*element, *visuals);

    if (auto* value = findProperty (*object, "text"))
        applyTextStyle (*element, *value);

    // A failed lookup keeps whatever typeface the element already had.
    if (element->fontFamily.isNotEmpty())
        if (auto typeface = getTypeface (element->fontFamily, element->fontWeight))
            element->typeface = typeface;

    // Grow the element so that a text box's last line is not cut off.
    if (element->fontSize > 0.0f && element->hasTextBox)
    {
        const auto size = (double) element->fontSize;
        // Example: fontSize 14, text box y 4 and height 10 give max(10, 14) + ceil(2.8) + 4 = 21,
        // so an 18-pixel element grows to 21; the element only ever grows, and never beyond
        // maxDesignCoordinate.
        const auto need = juce::jmax ((double) element->textBounds.getHeight(), std::ceil (size))
                          + std::ceil (0.2 * size) + (double) element->textBounds.getY();

        if ((double) element->getHeight() < need)
            element->setSize (element->getWidth(), (int) juce::jmin (need, (double) maxDesignCoordinate));
    }

    // With duplicate names the element built last takes the entry.
    if (element->name.isNotEmpty())
        elementsByName[element->name.toStdString()] = element;

    // Added before its children are built, so they are built straight into it.
    parent.addAndMakeVisible (element);

    if (auto* children = object->getProperty ("children").getArray())
        for (const auto& child : *children)
            buildElement (child, *element, page, depth + 1);

    // The widget is made after the children and added last, so it sits in front of them; only
    // named elements can get one.
    if (element->name.isNotEmpty())
        if (auto* widget = createWidget (*element, page))
            placeWidget (*element, *widget);

    return element;
}

void FigmaRenderer::applyVisuals (FigmaElement& element, const juce::DynamicObject& visuals)
{
    if (auto* bg = findProperty (visuals, "bg"))
    {
        const auto* bgOpacity = findProperty (visuals, "bgOpacity");
        // "bg" wins over "fills"; without "bgOpacity" the background is fully opaque.
        element.bgColour = hexToColour (toDesignText (*bg), bgOpacity != nullptr ? toDesignFloat (*bgOpacity) : 1.0f);
    }
    else if (auto* fills = findProperty (visuals, "fills"))
    {
        if (auto* colour = firstPaintColour (*fills))
            element.bgColour = hexToColour (toDesignText (*colour), 1.0f);
    }

    if (auto* strokes = findProperty (visuals, "strokes"))
        if (auto* colour = firstPaintColour (*strokes))
            element.strokeColour = hexToColour (toDesignText (*colour), 1.0f);

    if (auto* value = findProperty (visuals, "strokeWeight"))
        element.strokeWeight = toDesignFloat (*value);

    if (auto* value = findProperty (visuals, "radius"))
        element.radius = toDesignFloat (*value);

    // Font keys may also come from visuals; applyTextStyle runs afterwards in buildElement, so the
    // same keys under "text" win.
    applyFontKeys (element, visuals);
}

void FigmaRenderer::applyTextStyle (FigmaElement& element, const juce::var& text)
{
    auto* style = text.getDynamicObject();

    if (style == nullptr)
        return;

    applyFontKeys (element, *style);

    const auto* x = findProperty (*style, "x");
    const auto* y = findProperty (*style, "y");
    const auto* width = findProperty (*style, "width");
    const auto* height = findProperty (*style, "height");

    // A text box needs all four keys; a partial set leaves textBounds and hasTextBox as they were.
    if (x != nullptr && y != nullptr && width != nullptr && height != nullptr)
    {
        element.textBounds = { toDesignInt (*x, -maxDesignCoordinate, maxDesignCoordinate),
                               toDesignInt (*y, -maxDesignCoordinate, maxDesignCoordinate),
                               toDesignInt (*width, 0, maxDesignCoordinate),
                               toDesignInt (*height, 0, maxDesignCoordinate) };
        element.hasTextBox = true;
    }
}

void FigmaRenderer::applyFontKeys (FigmaElement& element, const juce::DynamicObject& style)
{
    if (auto* value = findProperty (style, "color"))
        element.textColour = hexToColour (toDesignText (*value), 1.0f);

    if (auto* value = findProperty (style, "fontSize"))
        element.fontSize = toDesignFloat (*value);

    if (auto* value = findProperty (style, "fontFamily"))
        element.fontFamily = toDesignText (*value);

    if (auto* value = findProperty (style, "fontWeight"))
        element.fontWeight = toDesignInt (*value, 0, 10000);

    if (auto* value = findProperty (style, "textAlignHorizontal"))
        element.justification = parseTextAlign (toDesignText (*value));

    // Letter spacing is stored as a fraction of the font size, e.g. 1.4 at size 14 becomes 0.1;
    // fontSize is read earlier in this call, and with no positive size the spacing is skipped.
    if (auto* value = findProperty (style, "letterSpacing"); value != nullptr && element.fontSize > 0.0f)
        element.letterSpacing = toDesignFloat (*value) / element.fontSize;
}

juce::Component* FigmaRenderer::createWidget (FigmaElement& element, const juce::String& page)
{
    // A registered but empty factory falls through to the built-in widgets below; a factory that
    // returns a rejected widget does not.
    if (auto factory = componentFactories.find (element.name.toStdString());
        factory != componentFactories.end() && factory->second != nullptr)
    {
        auto* widget = factory->second (&element);

        // A factory must hand over a new component: the element itself, one of its ancestors or
        // another element would end up owned twice or parented to itself.
        if (widget == nullptr || widget == &element || widget->isParentOf (&element)
            || elements.contains (dynamic_cast<FigmaElement*> (widget)))
            return nullptr;

        return widget;
    }

    // Elements with at least knobFrameCount frames become knobs; on deferred pages the slider is
    // made empty and gets its frames later from loadDeferredImages.
    if (element.numFrames >= FigmaElement::knobFrameCount)
    {
        if (! element.drawables.empty())
        {
            auto drawables = std::move (element.drawables);
            // Clearing after the move leaves the element with a defined empty vector, so it draws
            // no SVG of its own.
            element.drawables.clear();
            return new FilmstripSlider (std::move (drawables), element.numFrames);
        }

        // Bitmap frames are passed by value, so the element's list is copied here and emptied
        // later by placeWidget.
        if (! element.frames.isEmpty() || page.isNotEmpty())
            return new FilmstripSlider (element.frames, element.numFrames);
    }

    if (element.name.endsWith ("_text_input"))
    {
        auto* editor = new juce::TextEditor();
        auto font = element.typeface != nullptr ? juce::Font (element.typeface) : juce::Font();
        // Without a font size in the data the editor falls back to a 14-pixel font.
        font.setHeight (element.fontSize > 0.0f ? element.fontSize : 14.0f);
        editor->setFont (font);
        editor->setColour (juce::TextEditor::textColourId, element.textColour);
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        editor->setJustification (element.justification);
        return editor;
    }

    return nullptr;
}

void FigmaRenderer::placeWidget (FigmaElement& element, juce::Component& widget)
{
    if (dynamic_cast<juce::TextEditor*> (&widget) != nullptr)
    {
        // An editor with a text box starts at the box's left edge and runs to the element's right
        // edge at full height; otherwise it is inset by 4 by 2.
        if (element.hasTextBox)
            widget.setBounds (element.textBounds.getX(), 0, element.getWidth() - element.textBounds.getX(), element.getHeight());
        else
            widget.setBounds (element.getLocalBounds().reduced (4, 2));
    }
    else
    {
        widget.setBounds (element.getLocalBounds());
    }

    // The element hands its text and picture to the widget and stops taking clicks, so only the
    // widget draws and reacts.
    element.addAndMakeVisible (widget);
    element.textContent.clear();
    element.image = {};
    element.frames.clear();
    element.setInterceptsMouseClicks (false, true);

    // With duplicate names the last widget placed is the one found by getSlider and getTextEditor.
    childComponents[element.name.toStdString()] = &widget;

    // A factory may hand the same widget to two elements; it moves and is still deleted once.
    if (! ownedComponents.contains (&widget))
        ownedComponents.add (&widget);
}

juce::Component* FigmaRenderer::findWidgetIn (const FigmaElement& element) const
{
    // Only direct children are searched; child elements are never in ownedComponents, since
    // createWidget refuses elements, so the match is the element's widget.
    for (auto* child : element.getChildren())
        if (ownedComponents.contains (child))
            return child;

    return nullptr;
}

//==============================================================================
FigmaElement* FigmaRenderer::getElement (const juce::String& name) const
{
    const auto found = elementsByName.find (name.toStdString());
    return found != elementsByName.end() ? found->second : nullptr;
}

juce::Slider* FigmaRenderer::getSlider (const juce::String& name) const
{
    const auto found = childComponents.find (name.toStdString());
    // A widget of another type under that name gives nullptr, just like a missing name.
    return found != childComponents.end() ? dynamic_cast<juce::Slider*> (found->second) : nullptr;
}

juce::TextEditor* FigmaRenderer::getTextEditor (const juce::String& name) const
{
    const auto found = childComponents.find (name.toStdString());
    return found != childComponents.end() ? dynamic_cast<juce::TextEditor*> (found->second) : nullptr;
}

//==============================================================================
void FigmaRenderer::wireBehaviors()
{
    // Each tab switches to its page; the element and float passed to the handler are ignored.
    if (auto* home = getElement ("home"))
        home->onClick = [this] (FigmaElement*, float) { showPage ("home"); };

    if (auto* beatmaker = getElement ("beatmaker"))
        beatmaker->onClick = [this] (FigmaElement*, float) { showPage ("beatmaker"); };

    // Overlays start hidden; "about" is hidden too although it is not a deferred page name.
    for (auto* overlay : { "save_beat_as_dialog", "save_kit_as_dialog", "save_mapping_as_dialog", "midi_mapping", "about" })
        if (auto* element = getElement (overlay))
            element->setVisible (false);

    bindCloseButton ("cancel_beat", "save_beat_as_dialog");
    bindCloseButton ("cancel_kit", "save_kit_as_dialog");
    bindCloseButton ("midi_mapping_close", "midi_mapping");

    // Sets the first visible page and the tab states.
    showPage ("home");
}

void FigmaRenderer::bindCloseButton (const char* button, const char* overlay)
{
    if (auto* element = getElement (button))
    {
        // The overlay is looked up by name at click time, so a name with no element does nothing.
        element->onClick = [this, overlayName = juce::String (overlay)] (FigmaElement*, float)
        {
            if (auto* target = getElement (overlayName))
                target->setVisible (false);
        };
    }
}

void FigmaRenderer::showPage (const juce::String& page)
{
    // Images load before the page becomes visible, so it never shows without its pictures.
    loadDeferredImages (page);

    // Any page name other than "home" or "beatmaker" hides both pages and turns both tabs off,
    // e.g. "midi_mapping".
    if (auto* homePage = getElement ("home_page"))
        homePage->setVisible (page == "home");

    if (auto* beatmakerPage = getElement ("beatmaker_page"))
        beatmakerPage->setVisible (page == "beatmaker");

    if (auto* homeTab = getElement ("home"))
    {
        homeTab->isOn = page == "home";
        // The tab's frame is refreshed after isOn changes so it draws its new state.
        homeTab->updateFrame();
    }

    if (auto* beatmakerTab = getElement ("beatmaker"))
    {
        beatmakerTab->isOn = page == "beatmaker";
        beatmakerTab->updateFrame();
    }

    // The callback runs last, once visibility and tabs already match the new page.
    if (onPageChanged != nullptr)
        onPageChanged (page);
}

void FigmaRenderer::loadDeferredImages (const juce::String& page)
{
    const auto found = deferredImages.find (page.toStdString());

    if (found == deferredImages.end())
        return;

    // Taken out first: a page's images load once.
    const auto loads = std::move (found->second);
    // Erased before the loop, so a call for the same page made while loading finds nothing left to
    // load.
    deferredImages.erase (found);

    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (const auto& load : loads)
    {
        auto& element = *load.element;

        // The widget inside this very element: with duplicate names the one registered under
        // the name may live in another element.
        auto* widget = findWidgetIn (element);

        if (load.svgFile.isNotEmpty())
        {
            auto drawables = getSvgFrames (load.svgFile, element.numFrames);

            // A knob gets the drawables; any other widget leaves them with the element itself.
            if (auto* slider = dynamic_cast<FilmstripSlider*> (widget))
            {
                slider->setDrawables (std::move (drawables));
            }
            else
            {
                element.drawables = std::move (drawables);
                element.repaint();
            }

            continue;
        }

        const auto image = getImage (load.pngFile);

        // The image is only set when it is valid and differs, and never on an element that holds a
        // widget.
        if (element.numFrames < 2)
        {
            // An element holding a widget gave up its picture to it, as on pages built at once.
            if (widget == nullptr && image.isValid() && image != element.image)
                element.image = image;
        }
        else if (image.isValid())
        {
            auto frames = getFilmstripFrames (load.pngFile, image, element.numFrames, element.isHorizontal);

            if (widget != nullptr)
            {
                // A widget of another kind gets no frames at all.
                if (auto* slider = dynamic_cast<FilmstripSlider*> (widget))
                    slider->setFrames (std::move (frames));
            }
            else
            {
                element.frames = std::move (frames);
            }
        }

        // Repainted after every bitmap load, even one that produced no image.
        element.repaint();
    }

    // The timing covers only this page's deferred loads.
    juce::Logger::outputDebugString ("FigmaRenderer: loaded " + juce::String ((int) loads.size()) + " deferred images for '"
                                     + page + "' in " + juce::String (juce::Time::getMillisecondCounterHiRes() - start, 1) + "ms");
}
