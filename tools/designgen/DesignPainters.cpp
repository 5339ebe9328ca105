/*
 * Paints the design's raster strips and vector icons. Raster controls (knob, wheel, step count,
 * tabs, single pictures) go through makeStrip and paintFrames. These build one transparent image
 * holding every frame, either side by side or stacked, and paint each frame in design units that
 * are scaled up to pixels. The icon functions build paths meant to be filled, sized from the
 * smaller side of their area, and they turn line work into outlines with strokeOf. The SvgFrames
 * builders call beginFrame once per state and then fill or stroke into that frame, following the
 * frame orders of toggleStates and buttonStates.
 */
#include "DesignPainters.h"

#include "DesignElementTable.h"
#include "DesignPalette.h"

namespace designdata
{
namespace
{
// Angles here are measured clockwise from twelve o'clock, the same convention that onCircle and
// addCentredArc use.
constexpr float knobStartAngle = -2.35619449f; // -135 degrees from twelve o'clock
constexpr float knobEndAngle = 2.35619449f;

// Computes the pixel size of a strip. Only the axis the frames run along is multiplied by
// numFrames: 40x20 frames, scale 2, five frames horizontal gives 400x40. Passing true clears the
// image to transparent.
juce::Image makeStrip (int frameWidth, int frameHeight, int numFrames, bool horizontal, int scale = BITMAP_SCALE)
{
    const auto w = frameWidth * scale * (horizontal ? numFrames : 1);
    const auto h = frameHeight * scale * (horizontal ? 1 : numFrames);
    return juce::Image (juce::Image::ARGB, w, h, true);
}

/** Runs the painter once per frame, in design units, with the origin at the frame. */
void paintFrames (juce::Image& strip, int frameWidth, int frameHeight, int numFrames, bool horizontal,
                  const std::function<void (juce::Graphics&, int)>& painter, int scale = BITMAP_SCALE)
{
    juce::Graphics g (strip);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Every frame is painted into the same Graphics, so the saved state is restored at the end of
    // each pass. Without it, the clip and transform would compound from one frame to the next.
    for (int frame = 0; frame < numFrames; ++frame)
    {
        juce::Graphics::ScopedSaveState state (g);
        // The offset is in pixels. The translation is applied after the scale, so design
        // coordinates (0,0) land on the frame's first pixel. For example, with vertical frames of
        // height 20 at scale 2, frame 2 starts at pixel 80 and is clipped to rows 80 to 119.
        const auto offset = frame * scale * (horizontal ? frameWidth : frameHeight);
        g.reduceClipRegion (horizontal ? offset : 0, horizontal ? 0 : offset, frameWidth * scale, frameHeight * scale);
        g.addTransform (juce::AffineTransform::scale ((float) scale)
                            .translated (horizontal ? (float) offset : 0.0f, horizontal ? 0.0f : (float) offset));
        painter (g, frame);
    }
}

juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    // An angle of 0 points straight up and pi/2 points right, because y grows downwards.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// Turns a line path into a fillable outline with rounded joins and caps. This lets strokes be
// merged into one path that is filled with a single colour.
juce::Path strokeOf (const juce::Path& path, float width)
{
    juce::Path outline;
    juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, path);
    return outline;
}

juce::Path roundedBox (juce::Rectangle<float> area, float radius)
{
    juce::Path path;
    path.addRoundedRectangle (area, radius);
    return path;
}

// Six-frame state order: off, on, off pressed, on pressed, off hovered, on hovered.
struct ToggleState
{
    bool on, pressed, hovered;
};

// The array index is the frame number. Callers index it with frames 0 to 5, so strips built from
// it must have exactly six frames.
constexpr ToggleState toggleStates[6] { { false, false, false }, { true, false, false }, { false, true, false },
                                        { true, true, false },   { false, false, true }, { true, false, true } };

// Three-frame order: normal, pressed, hovered.
struct ButtonState
{
    bool pressed, hovered;
};

constexpr ButtonState buttonStates[3] { { false, false }, { true, false }, { false, true } };

juce::Colour faceFor (bool pressed, bool hovered)
{
    // Pressed takes priority over hovered.
    return pressed ? palette::controlPressed : (hovered ? palette::controlHover : palette::control);
}
} // namespace

juce::Image paintKnobStrip (int size, juce::Colour accent, bool bipolar)
{
    // The strip is vertical and uses KNOB_BITMAP_SCALE, which is passed to both makeStrip and
    // paintFrames so the two agree on the frame size.
    auto strip = makeStrip (size, size, KNOB_FRAMES, false, KNOB_BITMAP_SCALE);

    paintFrames (strip, size, size, KNOB_FRAMES, false, [&] (juce::Graphics& g, int frame)
    {
        const auto s = (float) size;
        const juce::Point<float> centre { s * 0.5f, s * 0.5f };
        // The first frame is value 0 and the last frame is value 1, so KNOB_FRAMES has to be at
        // least 2. The angle runs linearly, so value 0.5 lands on 0, which is twelve o'clock.
        const auto value = (float) frame / (float) (KNOB_FRAMES - 1);
        const auto arcRadius = s * 0.42f;
        const auto arcWidth = juce::jmax (2.5f, s * 0.055f);
        const auto angle = knobStartAngle + value * (knobEndAngle - knobStartAngle);

        juce::Path trackArc;
        trackArc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, knobStartAngle, knobEndAngle, true);
        g.setColour (palette::track);
        g.strokePath (trackArc, juce::PathStrokeType (arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // A bipolar knob fills from twelve o'clock towards the pointer, in either direction. jmin
        // and jmax order the ends so the arc is always drawn clockwise from the smaller angle.
        const auto from = bipolar ? 0.0f : knobStartAngle;
        // Within 0.01 rad of the start there is no visible arc to draw. The first unipolar frame
        // shows only the track, and the centre frame of a bipolar knob gets a dot at the top
        // instead.
        if (std::abs (angle - from) > 0.01f)
        {
            juce::Path valueArc;
            valueArc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, juce::jmin (from, angle),
                                    juce::jmax (from, angle), true);
            // A wider, translucent copy of the value arc under the solid one gives the arc its
            // glow.
            g.setColour (accent.withAlpha (0.22f));
            g.strokePath (valueArc, juce::PathStrokeType (arcWidth * 2.2f, juce::PathStrokeType::curved,
                                                          juce::PathStrokeType::rounded));
            g.setColour (accent);
            g.strokePath (valueArc, juce::PathStrokeType (arcWidth, juce::PathStrokeType::curved,
                                                          juce::PathStrokeType::rounded));
        }
        else if (bipolar)
        {
            const auto tip = onCircle (centre, arcRadius, 0.0f);
            g.setColour (accent.withAlpha (0.7f));
            g.fillEllipse (juce::Rectangle<float> (arcWidth, arcWidth).withCentre (tip));
        }

        // Body: a soft shadow, a vertical gradient and a thin rim catching the light.
        const auto bodyRadius = s * 0.31f;
        // Four 9% black discs are drawn from the largest to the smallest, each shifted down by 2%
        // of the size. Because they stack, the shadow is darkest near the body and fades outwards.
        for (int ring = 4; ring >= 1; --ring)
        {
            const auto r = bodyRadius + (float) ring * s * 0.012f;
            g.setColour (juce::Colours::black.withAlpha (0.09f));
            g.fillEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (centre.translated (0.0f, s * 0.02f)));
        }

        const auto body = juce::Rectangle<float> (bodyRadius * 2.0f, bodyRadius * 2.0f).withCentre (centre);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3c47), centre.x, body.getY(),
                                                 juce::Colour (0xff1c1d23), centre.x, body.getBottom(), false));
        g.fillEllipse (body);
        // The rim's gradient runs from translucent white at the top of the body to clear at the
        // centre, so only the upper half of the rim shows.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x40ffffff), centre.x, body.getY(),
                                                 juce::Colour (0x00ffffff), centre.x, centre.y, false));
        g.drawEllipse (body.reduced (0.5f), 1.0f);

        const auto pointerWidth = juce::jmax (1.6f, s * 0.035f);
        juce::Path pointer;
        // The pointer runs from 32% to 82% of the body radius along the current angle.
        pointer.startNewSubPath (onCircle (centre, bodyRadius * 0.32f, angle));
        pointer.lineTo (onCircle (centre, bodyRadius * 0.82f, angle));
        g.setColour (palette::white);
        g.strokePath (pointer, juce::PathStrokeType (pointerWidth, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    }, KNOB_BITMAP_SCALE);

    return strip;
}

juce::Image paintWheelStrip (int width, int height, bool bipolar)
{
    // The frames run horizontally, unlike the knob strip. The scale is KNOB_BITMAP_SCALE here as
    // well.
    auto strip = makeStrip (width, height, KNOB_FRAMES, true, KNOB_BITMAP_SCALE);

    paintFrames (strip, width, height, KNOB_FRAMES, true, [&] (juce::Graphics& g, int frame)
    {
        const auto w = (float) width;
        const auto h = (float) height;
        const auto value = (float) frame / (float) (KNOB_FRAMES - 1);

        g.setColour (juce::Colour (0xff0a0a0d));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
        g.setColour (palette::panelLine);
        g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 6.0f, 1.0f);

        const auto wheel = juce::Rectangle<float> (3.0f, 3.0f, w - 6.0f, h - 6.0f);
        // The same dark colour at both edges with a lighter stop in the middle shades the wheel
        // across its width like a cylinder.
        juce::ColourGradient shade (juce::Colour (0xff15161b), wheel.getX(), 0.0f, juce::Colour (0xff15161b),
                                    wheel.getRight(), 0.0f, false);
        shade.addColour (0.5, juce::Colour (0xff3b3d48));
        g.setGradientFill (shade);
        g.fillRoundedRectangle (wheel, 4.0f);

        // Ridges roll with the value; each one darkens towards the wheel's top and bottom edges.
        const auto spacing = 5.0f;
        const auto travel = wheel.getHeight() * 0.8f;
        // Ridges move by at most one spacing, as the phase wraps. For example, a wheel height of
        // 94 gives a travel of 75.2, so value 0 gives a phase of 0.2 and value 1 gives a phase of
        // 0.
        const auto phase = std::fmod ((1.0f - value) * travel, spacing);
        for (auto y = wheel.getY() + phase; y < wheel.getBottom(); y += spacing)
        {
            const auto rel = (y - wheel.getCentreY()) / (wheel.getHeight() * 0.5f);
            // rel runs from -1 at the top edge to 1 at the bottom edge. The alpha is 0.55 at the
            // centre and falls to 0 at both edges, so ridges are darkest in the middle.
            const auto alpha = juce::jlimit (0.0f, 1.0f, 1.0f - rel * rel) * 0.55f;
            g.setColour (juce::Colours::black.withAlpha (alpha));
            g.fillRect (wheel.getX() + 2.0f, y, wheel.getWidth() - 4.0f, 1.0f);
        }

        // The grip marker shows where the wheel stands.
        const auto markerY = wheel.getY() + 4.0f + (1.0f - value) * (wheel.getHeight() - 8.0f);
        g.setColour (palette::accent.withAlpha (0.3f));
        g.fillRoundedRectangle (wheel.getX() + 1.0f, markerY - 3.0f, wheel.getWidth() - 2.0f, 6.0f, 3.0f);
        g.setColour (palette::accent);
        g.fillRoundedRectangle (wheel.getX() + 2.0f, markerY - 1.5f, wheel.getWidth() - 4.0f, 3.0f, 1.5f);

        // Small ticks at both outer edges mark the centre height.
        if (bipolar)
        {
            g.setColour (palette::textDim);
            g.fillRect (0.0f, h * 0.5f - 0.5f, 2.0f, 1.0f);
            g.fillRect (w - 2.0f, h * 0.5f - 0.5f, 2.0f, 1.0f);
        }
    }, KNOB_BITMAP_SCALE);

    return strip;
}

juce::Image paintStepCountStrip (int width, int height, juce::Typeface::Ptr digits)
{
    constexpr int numFrames = 16;
    // There are 16 vertical frames, and frame n shows the number n+1. This strip uses the default
    // BITMAP_SCALE, not the knob scale.
    auto strip = makeStrip (width, height, numFrames, false);

    paintFrames (strip, width, height, numFrames, false, [&] (juce::Graphics& g, int frame)
    {
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height);
        g.setColour (palette::field);
        g.fillRoundedRectangle (area.reduced (0.5f), 5.0f);
        g.setColour (palette::fieldLine);
        g.drawRoundedRectangle (area.reduced (0.5f), 5.0f, 1.0f);

        // A null typeface falls back to the default font.
        juce::Font font (digits != nullptr ? juce::Font (digits) : juce::Font());
        font.setHeight (13.0f);
        g.setFont (font);
        g.setColour (palette::text);
        // The right 9 units are trimmed off so the number centres in the space left of the arrows.
        g.drawText (juce::String (frame + 1), area.withTrimmedRight (9.0f), juce::Justification::centred, false);

        // Up and down ticks: the box is dragged vertically.
        const auto tickX = area.getRight() - 9.0f;
        g.setColour (palette::textDim);
        // The up arrow sits just above the vertical centre and the down arrow just below it.
        g.fillPath (iconArrow ({ tickX, area.getCentreY() - 6.0f, 6.0f, 5.0f }, true));
        g.fillPath (iconArrow ({ tickX, area.getCentreY() + 1.0f, 6.0f, 5.0f }, false));
    });

    return strip;
}

juce::Image paintTabStrip (int width, int height, bool page)
{
    auto strip = makeStrip (width, height, 6, false);

    paintFrames (strip, width, height, 6, false, [&] (juce::Graphics& g, int frame)
    {
        const auto state = toggleStates[frame];
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.5f);

        // A page tab has no fill when idle, so the background shows through. A non-page tab keeps
        // the panel colour.
        juce::Colour fill;
        if (page)
            fill = state.on ? palette::control : (state.hovered ? palette::panelRaised : juce::Colours::transparentBlack);
        else
            fill = state.on ? palette::control : (state.hovered ? palette::panelRaised : palette::panel);
        // The pressed state overrides every other fill.
        if (state.pressed)
            fill = palette::controlPressed;

        g.setColour (fill);
        g.fillRoundedRectangle (area, 6.0f);

        if (! page)
        {
            g.setColour (state.on ? palette::fieldLine : palette::panelLine);
            g.drawRoundedRectangle (area, 6.0f, 1.0f);
        }

        if (state.on)
        {
            const auto barWidth = page ? 18.0f : 26.0f;
            g.setColour (palette::accent);
            // An accent bar, 2.5 units tall and centred horizontally near the bottom edge, marks
            // the selected tab. It is narrower on page tabs.
            g.fillRoundedRectangle ((float) width * 0.5f - barWidth * 0.5f, (float) height - 4.0f, barWidth, 2.5f, 1.25f);
        }
    });

    return strip;
}

juce::Image paintPicture (int width, int height, const std::function<void (juce::Graphics&)>& painter)
{
    auto image = makeStrip (width, height, 1, false);
    // A one-frame strip, so the painter gets the frame's coordinate system at BITMAP_SCALE.
    paintFrames (image, width, height, 1, false, [&] (juce::Graphics& g, int) { painter (g); });
    return image;
}

void paintDialogPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill)
{
    // Eight 6% black rounded rectangles are drawn from outermost to innermost, offset 3 units
    // down. The corner radius grows with each ring so the shadow's corners stay concentric with
    // the panel's.
    for (int ring = 8; ring >= 1; --ring)
    {
        g.setColour (juce::Colours::black.withAlpha (0.06f));
        g.fillRoundedRectangle (area.expanded ((float) ring).translated (0.0f, 3.0f), 12.0f + (float) ring);
    }

    g.setColour (fill);
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (palette::fieldLine);
    g.drawRoundedRectangle (area.reduced (0.5f), 12.0f, 1.0f);
}

juce::Path logoPath (float x, float y, float height)
{
    // Geometric letters on a square grid: V O R N, stroked at a sixth of the height.
    const auto h = height;
    const auto sw = h / 6.0f;
    const auto top = y + sw * 0.5f;
    const auto bottom = y + h - sw * 0.5f;
    const auto letter = h * 0.78f;
    const auto gap = h * 0.32f;

    juce::Path strokes;

    auto left = x + sw * 0.5f;
    strokes.startNewSubPath (left, top);
    strokes.lineTo (left + letter * 0.5f, bottom);
    strokes.lineTo (left + letter, top);

    left += letter + gap;
    juce::Path ring;
    // The ring's diameter is the height minus one stroke, so the stroked ring fills the same
    // height as the letters.
    const auto ringSize = h - sw;
    ring.addEllipse (left, top, ringSize, ringSize);

    left += ringSize + gap;
    strokes.startNewSubPath (left, bottom);
    strokes.lineTo (left, top);
    // The bowl covers 55% of the stem height. Its half-circle runs from angle 0 to pi, which is
    // the right side, top to bottom, and then the path closes back to the stem.
    const auto bowl = (bottom - top) * 0.55f;
    strokes.lineTo (left + letter * 0.55f, top);
    strokes.addCentredArc (left + letter * 0.55f, top + bowl * 0.5f, bowl * 0.5f, bowl * 0.5f, 0.0f, 0.0f,
                           juce::MathConstants<float>::pi);
    strokes.lineTo (left, top + bowl);
    // The diagonal leg starts partway across, under the bowl.
    strokes.startNewSubPath (left + letter * 0.45f, top + bowl);
    strokes.lineTo (left + letter * 0.9f, bottom);

    left += letter + gap;
    strokes.startNewSubPath (left, bottom);
    strokes.lineTo (left, top);
    strokes.lineTo (left + letter * 0.85f, bottom);
    strokes.lineTo (left + letter * 0.85f, top);

    // The ring is a separate path and is stroked on its own, then merged, so the result is one
    // fill-only path.
    auto result = strokeOf (strokes, sw);
    result.addPath (strokeOf (ring, sw));
    return result;
}

juce::Path iconArrow (juce::Rectangle<float> area, bool up)
{
    juce::Path path;
    if (up)
        path.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
    else
        path.addTriangle (area.getX(), area.getY(), area.getRight(), area.getY(), area.getCentreX(), area.getBottom());
    return path;
}

juce::Path iconCopy (juce::Rectangle<float> area)
{
    // Sizing from the smaller side keeps every icon square and centred in an area of any shape.
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto box = juce::Rectangle<float> (s * 0.62f, s * 0.62f);
    const auto origin = area.getCentre() - juce::Point<float> (s * 0.5f, s * 0.5f);
    juce::Path back;
    back.addRoundedRectangle (box.withPosition (origin), s * 0.12f);
    auto path = strokeOf (back, s * 0.09f);
    // The back box is outlined and the front box, offset by 38%, is filled. Since 0.38 + 0.62 = 1,
    // the pair spans exactly s.
    const auto front = box.withPosition (origin + juce::Point<float> (s * 0.38f, s * 0.38f));
    path.addPath (roundedBox (front, s * 0.12f));
    return path;
}

juce::Path iconPaste (juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    // The board sits 6% below centre to leave room for the tab drawn on its top edge.
    const auto board = juce::Rectangle<float> (s * 0.7f, s * 0.82f).withCentre (area.getCentre().translated (0.0f, s * 0.06f));
    juce::Path outline;
    outline.addRoundedRectangle (board, s * 0.12f);
    auto path = strokeOf (outline, s * 0.09f);
    path.addPath (roundedBox (juce::Rectangle<float> (s * 0.36f, s * 0.2f).withCentre ({ board.getCentreX(), board.getY() }), s * 0.06f));
    juce::Path lines;
    lines.startNewSubPath (board.getX() + s * 0.18f, board.getCentreY());
    lines.lineTo (board.getRight() - s * 0.18f, board.getCentreY());
    // The second line is shorter, stopping 28% from the right instead of 18%.
    lines.startNewSubPath (board.getX() + s * 0.18f, board.getCentreY() + s * 0.18f);
    lines.lineTo (board.getRight() - s * 0.28f, board.getCentreY() + s * 0.18f);
    path.addPath (strokeOf (lines, s * 0.08f));
    return path;
}

juce::Path iconClear (juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto box = juce::Rectangle<float> (s * 0.8f, s * 0.8f).withCentre (area.getCentre());
    juce::Path shape;
    shape.addRoundedRectangle (box, s * 0.14f);
    const auto cross = box.reduced (s * 0.24f);
    shape.startNewSubPath (cross.getTopLeft());
    shape.lineTo (cross.getBottomRight());
    shape.startNewSubPath (cross.getTopRight());
    shape.lineTo (cross.getBottomLeft());
    return strokeOf (shape, s * 0.09f);
}

juce::Path iconClearAll (juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    // The front cross box is shrunk to 86% and moved down and right, so the partial outline behind
    // it shows above and to the left.
    auto front = iconClear (area.withSizeKeepingCentre (s * 0.86f, s * 0.86f).translated (s * 0.07f, s * 0.07f));
    juce::Path back;
    const auto box = juce::Rectangle<float> (s * 0.69f, s * 0.69f).withCentre (area.getCentre().translated (-s * 0.12f, -s * 0.12f));
    // Only the left and top edges of the back box are drawn, with a rounded top-left corner, so
    // the back box never crosses the front box.
    back.startNewSubPath (box.getX(), box.getBottom() - s * 0.1f);
    back.lineTo (box.getX(), box.getY() + s * 0.12f);
    back.quadraticTo (box.getX(), box.getY(), box.getX() + s * 0.12f, box.getY());
    back.lineTo (box.getRight() - s * 0.1f, box.getY());
    front.addPath (strokeOf (back, s * 0.08f));
    return front;
}

juce::Path iconDice (juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto box = juce::Rectangle<float> (s * 0.8f, s * 0.8f).withCentre (area.getCentre());
    juce::Path outline;
    outline.addRoundedRectangle (box, s * 0.18f);
    auto path = strokeOf (outline, s * 0.09f);
    const auto pip = s * 0.15f;
    // The three pips lie on the diagonal at 28%, 50% and 72% of the box.
    for (auto f : { 0.28f, 0.5f, 0.72f })
        path.addEllipse (juce::Rectangle<float> (pip, pip).withCentre ({ box.getX() + box.getWidth() * f,
                                                                         box.getY() + box.getHeight() * f }));
    return path;
}

juce::Path iconStepFill (juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto box = juce::Rectangle<float> (s * 0.84f, s * 0.8f).withCentre (area.getCentre());
    juce::Path path;
    // Each bar takes a quarter of the width minus a gap. The bars are bottom-aligned, and their
    // heights are fractions of the box height.
    const auto barWidth = box.getWidth() / 4.0f - s * 0.06f;
    const float heights[] { 0.45f, 1.0f, 0.7f, 0.3f };
    for (int i = 0; i < 4; ++i)
    {
        const auto h = box.getHeight() * heights[i];
        path.addRoundedRectangle (box.getX() + (float) i * box.getWidth() / 4.0f, box.getBottom() - h, barWidth, h, s * 0.04f);
    }
    return path;
}

juce::Path iconReset (juce::Rectangle<float> area)
{
    // Three quarters of a circle, its arrow head at the start pointing back against the arc.
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto c = area.getCentre();
    const auto r = s * 0.3f;
    const auto start = -1.1f;
    juce::Path arc;
    // The arc starts 0.35 rad after the arrow tip, which leaves a gap for the head, and sweeps
    // 4.65 rad clockwise.
    arc.addCentredArc (c.x, c.y, r, r, 0.0f, start + 0.35f, start + 5.0f, true);
    auto path = strokeOf (arc, s * 0.1f);

    const auto tip = onCircle (c, r, start);
    // along is the negative of the clockwise tangent at the start angle, so the head points
    // against the arc. outward is the radial direction at that angle.
    const juce::Point<float> along { -std::cos (start), -std::sin (start) };
    const juce::Point<float> outward { std::sin (start), -std::cos (start) };
    const auto head = s * 0.26f;
    // The head reaches 0.55 of its size beyond the tip and has its base 0.35 behind the tip. Its
    // base width is the full head size, split half to each side along the radius.
    const auto point = tip + along * (head * 0.55f);
    const auto base = tip - along * (head * 0.35f);
    path.addTriangle (point, base + outward * (head * 0.5f), base - outward * (head * 0.5f));
    return path;
}

juce::Path iconClose (juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto box = juce::Rectangle<float> (s * 0.42f, s * 0.42f).withCentre (area.getCentre());
    juce::Path cross;
    cross.startNewSubPath (box.getTopLeft());
    cross.lineTo (box.getBottomRight());
    cross.startNewSubPath (box.getTopRight());
    cross.lineTo (box.getBottomLeft());
    return strokeOf (cross, s * 0.08f);
}

juce::Path iconMenu (juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto box = juce::Rectangle<float> (s * 0.5f, s * 0.36f).withCentre (area.getCentre());
    juce::Path lines;
    for (int i = 0; i < 3; ++i)
    {
        // The three lines sit at the top, middle and bottom of the box.
        const auto y = box.getY() + box.getHeight() * 0.5f * (float) i;
        lines.startNewSubPath (box.getX(), y);
        lines.lineTo (box.getRight(), y);
    }
    return strokeOf (lines, s * 0.075f);
}

juce::Path iconPlay (juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    // The triangle's centre is nudged right by 4% of the size.
    const auto c = area.getCentre().translated (s * 0.04f, 0.0f);
    juce::Path path;
    path.addTriangle (c.x - s * 0.16f, c.y - s * 0.2f, c.x + s * 0.2f, c.y, c.x - s * 0.16f, c.y + s * 0.2f);
    return path;
}

juce::Path iconStop (juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    return roundedBox (juce::Rectangle<float> (s * 0.34f, s * 0.34f).withCentre (area.getCentre()), s * 0.05f);
}

juce::Path iconLock (juce::Rectangle<float> area, bool closed)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto body = juce::Rectangle<float> (s * 0.5f, s * 0.36f).withCentre (area.getCentre().translated (0.0f, s * 0.12f));
    auto path = roundedBox (body, s * 0.07f);
    const auto r = s * 0.15f;
    // An open lock moves the shackle right by 0.2s and starts its left leg 0.08s higher. The
    // closed shackle is centred, with both legs ending at the same height.
    const auto cx = closed ? body.getCentreX() : body.getCentreX() + s * 0.2f;
    const auto baseY = body.getY() + s * 0.02f;
    juce::Path shackle;
    shackle.startNewSubPath (cx - r, closed ? baseY : baseY - s * 0.08f);
    shackle.lineTo (cx - r, body.getY() - s * 0.14f);
    // This half-circle goes over the top from the left leg to the right leg.
    shackle.addCentredArc (cx, body.getY() - s * 0.14f, r, r, 0.0f, -juce::MathConstants<float>::halfPi,
                           juce::MathConstants<float>::halfPi);
    shackle.lineTo (cx + r, baseY);
    path.addPath (strokeOf (shackle, s * 0.08f));
    return path;
}

juce::Path iconLink (juce::Rectangle<float> area, bool joined)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto c = area.getCentre();
    const auto linkWidth = s * 0.9f;
    const auto linkHeight = s * 0.46f;
    // A joined link overlaps the two pills more, with an offset of 32% of the pill width instead
    // of 44%.
    const auto offset = joined ? linkWidth * 0.32f : linkWidth * 0.44f;
    juce::Path links;
    links.addRoundedRectangle (juce::Rectangle<float> (linkWidth, linkHeight).withCentre (c.translated (-offset, 0.0f)), linkHeight * 0.5f);
    links.addRoundedRectangle (juce::Rectangle<float> (linkWidth, linkHeight).withCentre (c.translated (offset, 0.0f)), linkHeight * 0.5f);
    return strokeOf (links, s * 0.1f);
}

juce::Path iconKeyboard (juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto box = juce::Rectangle<float> (s * 0.72f, s * 0.5f).withCentre (area.getCentre());
    juce::Path outline;
    outline.addRoundedRectangle (box, s * 0.06f);
    // Three dividers run only through the lower part of the outline, below the black keys.
    for (int i = 1; i < 4; ++i)
    {
        const auto x = box.getX() + box.getWidth() * (float) i / 4.0f;
        outline.startNewSubPath (x, box.getCentreY() + s * 0.04f);
        outline.lineTo (x, box.getBottom());
    }
    auto path = strokeOf (outline, s * 0.06f);
    for (int i = 1; i < 4; ++i)
    {
        const auto x = box.getX() + box.getWidth() * (float) i / 4.0f;
        // Three filled keys, 56% of the box height, sit centred on the divider lines.
        path.addRectangle (x - s * 0.045f, box.getY(), s * 0.09f, box.getHeight() * 0.56f);
    }
    return path;
}

juce::Path iconDrag (juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto c = area.getCentre();
    juce::Path shape;
    // A downward arrow is drawn above an open-topped tray.
    shape.startNewSubPath (c.x, c.y - s * 0.3f);
    shape.lineTo (c.x, c.y + s * 0.1f);
    shape.startNewSubPath (c.x - s * 0.16f, c.y - s * 0.05f);
    shape.lineTo (c.x, c.y + s * 0.1f);
    shape.lineTo (c.x + s * 0.16f, c.y - s * 0.05f);
    shape.startNewSubPath (c.x - s * 0.3f, c.y + s * 0.06f);
    shape.lineTo (c.x - s * 0.3f, c.y + s * 0.28f);
    shape.lineTo (c.x + s * 0.3f, c.y + s * 0.28f);
    shape.lineTo (c.x + s * 0.3f, c.y + s * 0.06f);
    return strokeOf (shape, s * 0.08f);
}

juce::Path iconPanic (juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    auto path = iconReset (area);
    // The panic icon is the reset arrow with a small square filled at its centre.
    path.addPath (roundedBox (juce::Rectangle<float> (s * 0.16f, s * 0.16f).withCentre (area.getCentre()), s * 0.02f));
    return path;
}

SvgFrames iconButton (int width, int height, const juce::Path& icon, bool framed)
{
    SvgFrames frames (width, height);
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height);

    for (const auto state : buttonStates)
    {
        frames.beginFrame();
        // An unframed button shows a background only while hovered or pressed.
        if (framed || state.hovered || state.pressed)
            frames.fill (roundedBox (area.reduced (0.5f), 6.0f), framed ? faceFor (state.pressed, state.hovered)
                                                                        : (state.pressed ? palette::controlPressed : palette::control));
        // Hover takes priority over pressed for the icon colour. No frame in buttonStates has both
        // set.
        frames.fill (icon, state.hovered ? palette::white : (state.pressed ? palette::textDim : palette::icon));
    }

    return frames;
}

SvgFrames iconToggle (int width, int height, const juce::Path& offIcon, const juce::Path& onIcon,
                      juce::Colour onColour, bool framed)
{
    SvgFrames frames (width, height);
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height);

    for (const auto state : toggleStates)
    {
        frames.beginFrame();
        if (framed || state.hovered || state.pressed)
            frames.fill (roundedBox (area.reduced (0.5f), 6.0f), framed ? faceFor (state.pressed, state.hovered)
                                                                        : (state.pressed ? palette::controlPressed : palette::control));

        // On uses onColour whether or not the toggle is hovered. A pressed frame keeps its colour
        // at 70% alpha.
        auto colour = state.on ? onColour : (state.hovered ? palette::white : palette::icon);
        if (state.pressed)
            colour = colour.withMultipliedAlpha (0.7f);
        frames.fill (state.on ? onIcon : offIcon, colour);
    }

    return frames;
}

SvgFrames pillToggle (int width, int height)
{
    SvgFrames frames (width, height);
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.5f);
    // The corner radius is capped at 7 and at half the height, so short pills become fully round.
    const auto radius = juce::jmin (7.0f, area.getHeight() * 0.5f);

    for (const auto state : toggleStates)
    {
        frames.beginFrame();
        if (state.on)
        {
            frames.fill (roundedBox (area, radius), state.pressed ? palette::accentDeep
                                                                   : (state.hovered ? palette::accent.brighter (0.15f) : palette::accent));
        }
        else
        {
            frames.fill (roundedBox (area, radius), faceFor (state.pressed, state.hovered));
            juce::Path rim;
            // The rim is inset a further half unit so that its 1-unit stroke stays inside the
            // fill.
            rim.addRoundedRectangle (area.reduced (0.5f), radius);
            frames.stroke (rim, 1.0f, palette::fieldLine);
        }
    }

    return frames;
}

SvgFrames pillButton (int width, int height, bool primary, const juce::Path& icon)
{
    SvgFrames frames (width, height);
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.5f);
    const auto radius = juce::jmin (8.0f, area.getHeight() * 0.5f);

    for (const auto state : buttonStates)
    {
        frames.beginFrame();
        if (primary)
            frames.fill (roundedBox (area, radius), state.pressed ? palette::accentDeep
                                                                   : (state.hovered ? palette::accent.brighter (0.15f) : palette::accent));
        else
            frames.fill (roundedBox (area, radius), faceFor (state.pressed, state.hovered));

        // The icon is optional. It is white on a primary pill or while hovered.
        if (! icon.isEmpty())
            frames.fill (icon, primary || state.hovered ? palette::white : palette::icon);
    }

    return frames;
}

SvgFrames learnPill (int width, int height)
{
    SvgFrames frames (width, height);
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.5f);
    // Half the height as the radius makes both ends fully round. Frame 0 is the idle face and
    // frame 1 the accent face.
    const auto radius = area.getHeight() * 0.5f;

    frames.beginFrame();
    frames.fill (roundedBox (area, radius), palette::control);

    frames.beginFrame();
    frames.fill (roundedBox (area, radius), palette::accent);
    return frames;
}

SvgFrames activityLight (int size)
{
    SvgFrames frames (size, size);
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) size, (float) size);

    for (const auto lit : { false, true })
    {
        frames.beginFrame();
        juce::Path glow;
        glow.addEllipse (area);
        frames.fill (glow, lit ? palette::mint.withAlpha (0.3f) : juce::Colour (0xff1a1b20));
        juce::Path dot;
        // The dot is inset by a quarter of the size on each side, so its diameter is half the glow
        // disc's.
        dot.addEllipse (area.reduced ((float) size * 0.25f));
        frames.fill (dot, lit ? palette::mint : palette::control);
    }

    return frames;
}

SvgFrames singlePicture (int width, int height, const juce::Path& path, juce::Colour colour)
{
    SvgFrames frames (width, height);
    // A single frame holding one filled path.
    frames.beginFrame();
    frames.fill (path, colour);
    return frames;
}
} // namespace designdata
