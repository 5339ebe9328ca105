/*
 * Turns a DesignNode tree into nested juce::var objects for the design file. toVar writes each
 * node's geometry and flags first, then a visuals sub-object and a text-style sub-object, and then
 * recurses into the children in order. hexOf shapes colours and numberOf shapes numbers.
 * Properties that hold their default value are left out, so the output lists only what differs.
 */
#include "DesignNode.h"

#include "DesignElementTable.h"

namespace designdata
{
juce::String hexOf (juce::Colour colour)
{
    // Masking with 0xffffff drops the alpha byte and keeps only RGB. The hex text is then
    // left-padded to six digits: a pure blue colour gives "ff", which becomes "#0000ff".
    return "#" + juce::String::toHexString ((int) (colour.getARGB() & 0xffffffu)).paddedLeft ('0', 6);
}

namespace
{
// Keeps the file short and stable: whole numbers stay integers, others get at most 3 decimals.
juce::var numberOf (float value)
{
    // Rounds to thousandths. A value with no fraction left after rounding comes back as an int,
    // and any other value comes back as a double: 2.0004 gives the int 2, and 0.12345 gives 0.123.
    const auto rounded = std::round (value * 1000.0f) / 1000.0f;
    if (rounded == std::floor (rounded))
        return (int) rounded;
    return (double) rounded;
}
} // namespace

juce::var DesignNode::toVar() const
{
    // The var takes shared ownership of the DynamicObject straight away, so the object lives as
    // long as the returned var or any copy of it.
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    object->setProperty ("name", name);
    object->setProperty ("x", bounds.getX());
    object->setProperty ("y", bounds.getY());
    object->setProperty ("width", bounds.getWidth());
    object->setProperty ("height", bounds.getHeight());
    // Every node written by this method is marked as not a background.
    object->setProperty ("isBg", false);

    // Optional keys are written only when they differ from the struct defaults (opacity 1, one
    // frame, vertical strip), so a reader must treat a missing key as the default.
    if (opacity < 1.0f)
        object->setProperty ("opacity", numberOf (opacity));

    if (numFrames > 1)
        object->setProperty ("numFrames", numFrames);

    if (horizontal)
        object->setProperty ("isHorizontal", true);

    object->setProperty ("imgFile", imgFile);

    if (hasText)
    {
        object->setProperty ("textContent", text);
        if (dynamicText)
            object->setProperty ("dynamicText", true);
    }

    // visualsVar owns this object while it is being filled. If nothing is added, the object is
    // never attached and is released when visualsVar goes out of scope.
    auto* visuals = new juce::DynamicObject();
    juce::var visualsVar (visuals);

    if (! background.isTransparent())
    {
        visuals->setProperty ("bg", hexOf (background));
        if (background.getAlpha() < 255)
            visuals->setProperty ("bgOpacity", numberOf (background.getFloatAlpha()));
    }

    // A stroke is written only when it is visible and has a width. Its colour goes into a
    // one-element strokes array, and its weight goes next to that array.
    if (! stroke.isTransparent() && strokeWeight > 0.0f)
    {
        auto* strokeObject = new juce::DynamicObject();
        strokeObject->setProperty ("color", hexOf (stroke));
        visuals->setProperty ("strokes", juce::Array<juce::var> { juce::var (strokeObject) });
        visuals->setProperty ("strokeWeight", numberOf (strokeWeight));
    }

    if (radius > 0.0f)
        visuals->setProperty ("radius", numberOf (radius));

    if (visuals->getProperties().size() > 0)
        object->setProperty ("visuals", visualsVar);

    // hasText gates both textContent above and this style object, so the text and its style appear
    // together or not at all.
    if (hasText)
    {
        auto* textObject = new juce::DynamicObject();
        textObject->setProperty ("color", hexOf (textStyle.colour));
        textObject->setProperty ("fontSize", numberOf (textStyle.fontSize));
        textObject->setProperty ("fontFamily", juce::String (DESIGN_FONT_FAMILY.data(), DESIGN_FONT_FAMILY.size()));
        textObject->setProperty ("fontWeight", textStyle.fontWeight);
        if (textStyle.align != "LEFT")
            textObject->setProperty ("textAlignHorizontal", textStyle.align);
        if (textStyle.letterSpacing != 0.0f)
            textObject->setProperty ("letterSpacing", numberOf (textStyle.letterSpacing));
        // The text box position and size are written only for a non-empty box.
        if (! textStyle.box.isEmpty())
        {
            textObject->setProperty ("x", textStyle.box.getX());
            textObject->setProperty ("y", textStyle.box.getY());
            textObject->setProperty ("width", textStyle.box.getWidth());
            textObject->setProperty ("height", textStyle.box.getHeight());
        }
        object->setProperty ("text", juce::var (textObject));
    }

    // Children are serialised recursively and depth-first, in vector order. A leaf still gets an
    // empty children array.
    juce::Array<juce::var> childVars;
    for (const auto& child : children)
        childVars.add (child.toVar());
    object->setProperty ("children", childVars);

    return result;
}
} // namespace designdata
