/*
 * Drives the renderer's loadFromJson through the fixture and checks the tree built from a design.
 * It covers which picture or widget an element gets from its frame count, file type and name, and
 * how children nest and names resolve. It also covers how visuals and text styles become element
 * fields, and how factories, malformed or out-of-range JSON, deep nesting and image preloading are
 * handled. Helpers build element JSON with fixed bounds and read the centre pixel of a rendered
 * widget, so expected colours come from the fixture's frameColour.
 */
#include "DesignTreeFixture.h"
#include "WidgetTestSupport.h"

#include "ui/FilmstripSlider.h"

#include <cmath>
#include <limits>

namespace
{
// Gives TEST_F a gtest fixture type that carries the shared renderer and temporary folder.
struct DesignTreeTest : public ::testing::Test, public DesignTreeFixture
{
};

/** An element of the given name, frame count and picture at (1, 2) of 40 x 30. */
juce::String elementJson (const juce::String& name, int numFrames, const juce::String& imgFile,
                          const juce::String& extra = {})
{
    // extra is spliced in after 'children', so it can add keys. When it repeats 'children', the
    // later list is used, as the factory tests rely on.
    return "{'name':'" + name + "','x':1,'y':2,'width':40,'height':30,'isBg':false,'numFrames':"
           + juce::String (numFrames) + ",'imgFile':'" + imgFile + "','children':[]" + extra + "}";
}

// joinIntoString puts commas between the element objects to form the top-level elements array.
juce::String designJson (const juce::StringArray& elements)
{
    return "{'width':1000,'height':918,'elements':[" + elements.joinIntoString (",") + "]}";
}

// Each strip frame is one solid colour, so the middle pixel of the drawn widget identifies which
// frame is shown.
juce::Colour centreOfSnapshot (juce::Component& component)
{
    const auto image = WidgetTest::snapshot (component);
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}
} // namespace

//==============================================================================
TEST_F (DesignTreeTest, EveryElementKindGetsItsPictureAndWidget)
{
    struct Kind
    {
        const char* name;
        int numFrames;
        bool interceptsClicks;
        bool slider;
    };

    // Here 0 and 1 frames give a plain picture, 2 to 16 give a frame list on an element that takes
    // its own clicks, and 128 or 200 give a filmstrip slider; the element under a slider does not
    // take clicks itself.
    const Kind kinds[] = { { "kind0", 0, false, false },  { "kind1", 1, false, false },
                           { "kind2", 2, true, false },   { "kind3", 3, true, false },
                           { "kind4", 4, true, false },   { "kind6", 6, true, false },
                           { "kind16", 16, true, false }, { "kind128", 128, false, true },
                           { "kind200", 200, false, true } }; // the slider takes the mouse

    juce::StringArray json;

    for (const auto& kind : kinds)
    {
        // jmax keeps the 0-frame kind's strip at one frame, so a file still exists to read.
        writeStrip (juce::String (kind.name) + ".png", juce::jmax (1, kind.numFrames));
        json.add (elementJson (kind.name, kind.numFrames, juce::String (kind.name) + ".png"));
    }

    ASSERT_TRUE (load (designJson (json)));

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        auto& e = element (kind.name);
        EXPECT_EQ (e.numFrames, kind.numFrames);
        EXPECT_EQ (interceptsOwnClicks (e), kind.interceptsClicks);

        if (kind.slider)
        {
            auto* slider = dynamic_cast<FilmstripSlider*> (renderer->getSlider (kind.name));
            ASSERT_NE (slider, nullptr);
            EXPECT_EQ (slider->getNumFrames(), kind.numFrames);
            // The end position maps to the last index: 127 for 128 frames, 199 for 200.
            EXPECT_EQ (slider->getFrameIndexForPosition (1.0f), kind.numFrames - 1);
            EXPECT_EQ (slider->getBounds(), e.getLocalBounds());
            EXPECT_EQ (slider->getParentComponent(), &e);
            // A slider element hands its frames over and keeps none.
            EXPECT_TRUE (e.frames.isEmpty());

            slider->setValue (1.0, juce::dontSendNotification);
            // At value 1.0 the slider draws its last frame; frameColour gives every index its own
            // red.
            EXPECT_EQ (centreOfSnapshot (*slider), frameColour (kind.numFrames - 1));
        }
        else if (kind.numFrames > 1)
        {
            EXPECT_EQ (renderer->getSlider (kind.name), nullptr);
            ASSERT_EQ (e.frames.size(), kind.numFrames);
            // Frames are cut from the strip in order, so the last entry has the last frame's
            // colour.
            EXPECT_EQ (e.frames.getReference (kind.numFrames - 1).getPixelAt (0, 0), frameColour (kind.numFrames - 1));
            EXPECT_FALSE (e.image.isValid());
        }
        else
        {
            // A 0- or 1-frame element keeps the strip as one image; pixel (1, 1) lies inside the 2
            // x 2 first frame.
            ASSERT_TRUE (e.image.isValid());
            EXPECT_EQ (e.image.getPixelAt (1, 1), frameColour (0));
            EXPECT_TRUE (e.frames.isEmpty());
        }
    }
}

TEST_F (DesignTreeTest, HorizontalStripsAndSvgPicturesAreRead)
{
    // 128 frames of 3 x 5 pixels laid out side by side.
    writeStrip ("wheel.png", 128, 3, 5, true);
    writeSvg ("knob.SVG", "#00ff00");
    writeSvg ("icon.svg", "#0000ff");

    ASSERT_TRUE (load (designJson ({ elementJson ("wheel", 128, "wheel.png", ",'isHorizontal':true"),
                                     elementJson ("svgknob", 129, "knob.SVG"),
                                     elementJson ("icon", 1, "icon.svg") })));

    auto* wheel = dynamic_cast<FilmstripSlider*> (renderer->getSlider ("wheel"));
    ASSERT_NE (wheel, nullptr);
    EXPECT_TRUE (element ("wheel").isHorizontal);
    wheel->setValue (0.5, juce::dontSendNotification);
    // 0.5 over 127 steps is 63.5, which rounds to frame 64, whose red is 65.
    EXPECT_EQ (centreOfSnapshot (*wheel), frameColour (juce::roundToInt (127 * 0.5f)));

    // The upper-case extension is still an SVG; its drawables move into the slider.
    auto* knob = dynamic_cast<FilmstripSlider*> (renderer->getSlider ("svgknob"));
    ASSERT_NE (knob, nullptr);
    // A non-negative index at 0.0 shows the SVG's drawables reached the slider.
    EXPECT_GE (knob->getFrameIndexForPosition (0.0f), 0);
    EXPECT_TRUE (element ("svgknob").drawables.empty());

    // A one-frame SVG stays on the element as a single drawable and sets no bitmap.
    EXPECT_EQ (element ("icon").drawables.size(), 1u);
    EXPECT_FALSE (element ("icon").image.isValid());
}

TEST_F (DesignTreeTest, ChildrenAreBuiltInsideTheirParentInOrder)
{
    writeStrip ("a.png", 1);

    // inner's fractional x 5.9 and y -6.9 exercise truncation, and only outer sets an opacity.
    ASSERT_TRUE (load ("{'width':640,'height':480,'elements':["
                       "{'name':'outer','x':10,'y':20,'width':300,'height':200,'imgFile':'','opacity':0.25,"
                       " 'children':[{'name':'inner','x':5.9,'y':-6.9,'width':50,'height':60,'imgFile':'a.png','children':["
                       "   {'name':'leaf','x':1,'y':1,'width':2,'height':2,'imgFile':'','children':[]}]},"
                       "  {'name':'second','x':0,'y':0,'width':1,'height':1,'imgFile':'','children':[]}]}]}"));

    // The design size becomes both the stored width and height and root's bounds.
    EXPECT_EQ (renderer->designWidth, 640);
    EXPECT_EQ (renderer->designHeight, 480);
    EXPECT_EQ (renderer->root.getBounds(), juce::Rectangle<int> (0, 0, 640, 480));

    auto& outer = element ("outer");
    auto& inner = element ("inner");
    EXPECT_EQ (outer.getParentComponent(), &renderer->root);
    EXPECT_EQ (inner.getParentComponent(), &outer);
    EXPECT_EQ (element ("leaf").getParentComponent(), &inner);
    // 'second' is outer's child 1, after inner, so children keep their JSON order.
    EXPECT_EQ (outer.getIndexOfChildComponent (&element ("second")), 1);

    // Fractions truncate toward zero.
    EXPECT_EQ (inner.getBounds(), juce::Rectangle<int> (5, -6, 50, 60));
    // The truncated position is also kept as the element's design coordinates.
    EXPECT_EQ (inner.designX, 5);
    EXPECT_EQ (inner.designY, -6);
    // Without an opacity key an element gets 1.0; outer's 0.25 is not passed down to inner.
    EXPECT_FLOAT_EQ (outer.opacity, 0.25f);
    EXPECT_FLOAT_EQ (inner.opacity, 1.0f);
    EXPECT_TRUE (outer.isVisible());

    // elements lists every element in creation order, depth first: a parent, its whole subtree,
    // then the parent's next sibling.
    ASSERT_EQ (renderer->elements.size(), 4);
    EXPECT_EQ (renderer->elements[0], &outer);
    EXPECT_EQ (renderer->elements[1], &inner);
    EXPECT_EQ (renderer->elements[2], &element ("leaf"));
    EXPECT_EQ (renderer->elements[3], &element ("second"));
}

TEST_F (DesignTreeTest, LaterElementsOfTheSameNameReplaceEarlierOnes)
{
    writeStrip ("k.png", 128);

    // Two 'twin' knobs, an unnamed element and one named 'Case' probe how names map to elements.
    ASSERT_TRUE (load (designJson ({ elementJson ("twin", 128, "k.png"), elementJson ("twin", 128, "k.png"),
                                     elementJson ("", 1, ""), elementJson ("Case", 1, "") })));

    ASSERT_EQ (renderer->elements.size(), 4);
    // The later twin owns the name, yet both sliders stay in ownedComponents (2), and the earlier
    // one remains inside its element.
    EXPECT_EQ (renderer->getElement ("twin"), renderer->elements[1]);
    ASSERT_NE (renderer->getSlider ("twin"), nullptr);
    EXPECT_EQ (renderer->getSlider ("twin")->getParentComponent(), renderer->elements[1]);
    EXPECT_NE (renderer->elements[0]->getNumChildComponents(), 0); // the earlier knob keeps its slider
    EXPECT_EQ (renderer->ownedComponents.size(), 2);

    // An empty name is never registered, and lookup is case-sensitive.
    EXPECT_EQ (renderer->getElement (""), nullptr);
    EXPECT_EQ (renderer->getElement ("case"), nullptr);
    EXPECT_NE (renderer->getElement ("Case"), nullptr);
    EXPECT_EQ (renderer->getElement ("missing"), nullptr);
    EXPECT_EQ (renderer->getSlider ("missing"), nullptr);
    EXPECT_EQ (renderer->getTextEditor ("twin"), nullptr);
}

//==============================================================================
TEST_F (DesignTreeTest, VisualsAndTextStylesSetTheElementStyle)
{
    // Registering the default typeface under 'Face' at weight 700 lets the test compare typeface
    // pointers.
    auto typeface = juce::Font().getTypefacePtr();
    renderer->registerTypeface ("Face", 700, typeface);

    ASSERT_TRUE (load (designJson ({
        elementJson ("box", 1, "", ",'visuals':{'bg':'#102030','bgOpacity':0.5,'fills':[{'color':'#ffffff'}],"
                                   "'strokes':[{'color':'#405060'}],'strokeWeight':1.5,'radius':4,'color':'#aabbcc',"
                                   "'fontSize':10,'fontFamily':'Face','fontWeight':700,'textAlignHorizontal':'CENTER',"
                                   "'letterSpacing':2,'fontStyle':'Bold','vector':true}"),
        elementJson ("fills", 1, "", ",'visuals':{'fills':[{'color':'#112233'}],'strokes':[]}"),
        elementJson ("override", 1, "", ",'visuals':{'color':'#010203','fontSize':10,'textAlignHorizontal':'RIGHT'},"
                                        "'text':{'color':'#040506','fontSize':20,'letterSpacing':5,'textAlignHorizontal':'JUSTIFIED'}"),
        elementJson ("nosize", 1, "", ",'visuals':{'letterSpacing':3}"),
        elementJson ("plain", 1, "", ",'textContent':'Hello','dynamicText':true"),
        elementJson ("noface", 1, "", ",'visuals':{'fontFamily':'Face','fontWeight':400}") })));

    auto& box = element ("box");
    // bgOpacity 0.5 gives an alpha near 127.5, so the colour is compared with alpha forced to 255
    // and the alpha is allowed within 1.
    EXPECT_EQ (box.bgColour.withAlpha ((juce::uint8) 255), juce::Colour (0xff102030));
    EXPECT_NEAR (box.bgColour.getAlpha(), 0.5 * 255, 1.0);
    EXPECT_EQ (box.strokeColour, juce::Colour (0xff405060));
    EXPECT_FLOAT_EQ (box.strokeWeight, 1.5f);
    EXPECT_FLOAT_EQ (box.radius, 4.0f);
    EXPECT_EQ (box.textColour, juce::Colour (0xffaabbcc));
    EXPECT_FLOAT_EQ (box.fontSize, 10.0f);
    EXPECT_EQ (box.fontFamily, "Face");
    EXPECT_EQ (box.fontWeight, 700);
    // CENTER horizontal alignment becomes centredTop.
    EXPECT_EQ (box.justification, juce::Justification (juce::Justification::centredTop));
    // Spacing is stored relative to the font size: 2 on a size of 10 gives 0.2.
    EXPECT_FLOAT_EQ (box.letterSpacing, 0.2f);
    EXPECT_EQ (box.typeface, typeface);

    // Without a bg key the first fill gives the background, and an empty strokes list leaves the
    // stroke transparent.
    EXPECT_EQ (element ("fills").bgColour, juce::Colour (0xff112233));
    EXPECT_EQ (element ("fills").strokeColour, juce::Colour (0x00000000));

    // The 'text' object overrides 'visuals' for colour, size and spacing: 5 / 20 = 0.25. JUSTIFIED
    // ends up as topLeft.
    auto& over = element ("override");
    EXPECT_EQ (over.textColour, juce::Colour (0xff040506));
    EXPECT_FLOAT_EQ (over.fontSize, 20.0f);
    EXPECT_FLOAT_EQ (over.letterSpacing, 0.25f);
    EXPECT_EQ (over.justification, juce::Justification (juce::Justification::topLeft));
    // 'text' without the four box keys gives no text box.
    EXPECT_FALSE (over.hasTextBox);

    // With no font size the spacing stays 0, and with no alignment key the justification is
    // centredLeft.
    EXPECT_FLOAT_EQ (element ("nosize").letterSpacing, 0.0f);
    EXPECT_EQ (element ("nosize").justification, juce::Justification (juce::Justification::centredLeft));
    EXPECT_EQ (element ("plain").textContent, "Hello");
    EXPECT_TRUE (element ("plain").dynamicText);
    // Weight 400 was never registered for 'Face', so no typeface is found even though the family
    // matches.
    EXPECT_EQ (element ("noface").typeface, nullptr);
}

TEST_F (DesignTreeTest, TextBoxesNeedAllFourKeysAndGrowShortElements)
{
    struct Case
    {
        const char* name;
        float fontSize;
        int boxY, boxHeight, elementHeight;
    };

    // Each case is font size, box y, box height and element height; the element grows only when
    // the text needs more room than its design height.
    const Case cases[] = { { "a", 14.0f, 9, 25, 30 }, { "b", 29.7f, 47, 21, 60 }, { "c", 29.7f, 47, 21, 90 },
                           { "d", 12.0f, 0, 5, 10 } };

    juce::StringArray json;

    for (const auto& c : cases)
        json.add ("{'name':'" + juce::String (c.name) + "','x':0,'y':0,'width':50,'height':" + juce::String (c.elementHeight)
                  + ",'imgFile':'','children':[],'text':{'fontSize':" + juce::String (c.fontSize) + ",'x':3,'y':"
                  + juce::String (c.boxY) + ",'width':40,'height':" + juce::String (c.boxHeight) + "}}");

    json.add ("{'name':'partial','x':0,'y':0,'width':50,'height':5,'imgFile':'','children':[],"
              "'text':{'fontSize':30,'x':3,'y':4,'width':40}}");

    ASSERT_TRUE (load (designJson (json)));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& e = element (c.name);
        EXPECT_TRUE (e.hasTextBox);
        EXPECT_EQ (e.textBounds, juce::Rectangle<int> (3, c.boxY, 40, c.boxHeight));

        // Needed height is max(box height, ceil(size)) + ceil(0.2 x size) + box y. For b: max(21,
        // 30) + ceil(5.94) + 47 = 30 + 6 + 47 = 83. For d: 12 + 3 + 0 = 15, which beats 10.
        const auto need = (int) (std::max ((double) c.boxHeight, std::ceil ((double) c.fontSize))
                                 + std::ceil (0.2 * (double) c.fontSize) + c.boxY);
        EXPECT_EQ (e.getHeight(), std::max (need, c.elementHeight));
        // The design height keeps the JSON value even when the element grows.
        EXPECT_EQ (e.designHeight, c.elementHeight);
    }

    EXPECT_EQ (element ("a").getHeight(), 37);
    EXPECT_EQ (element ("b").getHeight(), 83);
    // Without 'height' there is no text box, so the 5-pixel element is not grown despite its font
    // size of 30.
    EXPECT_FALSE (element ("partial").hasTextBox);
    EXPECT_EQ (element ("partial").getHeight(), 5);
}

//==============================================================================
TEST_F (DesignTreeTest, TextInputsAreTransparentEditorsInTheTextBox)
{
    auto typeface = juce::Font().getTypefacePtr();
    renderer->registerTypeface ("Face", 400, typeface);

    ASSERT_TRUE (load (designJson ({
        "{'name':'boxed_text_input','x':0,'y':0,'width':200,'height':40,'imgFile':'','children':[],'textContent':'Name...',"
        " 'text':{'color':'#123456','fontSize':16,'fontFamily':'Face','fontWeight':400,'textAlignHorizontal':'CENTER',"
        "         'x':10,'y':2,'width':150,'height':20}}",
        "{'name':'bare_text_input','x':0,'y':0,'width':100,'height':30,'imgFile':'','children':[]}",
        "{'name':'loud_TEXT_INPUT','x':0,'y':0,'width':100,'height':30,'imgFile':'','children':[]}" })));

    auto* boxed = renderer->getTextEditor ("boxed_text_input");
    ASSERT_NE (boxed, nullptr);
    auto& boxedElement = element ("boxed_text_input");
    EXPECT_EQ (boxed->getParentComponent(), &boxedElement);
    // The editor starts at the box's x (10) and runs to the element's right edge (200 - 10 = 190).
    // It takes the element's full, possibly grown, height rather than the box's.
    EXPECT_EQ (boxed->getBounds(), juce::Rectangle<int> (10, 0, 190, boxedElement.getHeight()));
    // The placeholder 'Name...' is neither put in the editor nor kept on the element.
    EXPECT_TRUE (boxed->getText().isEmpty());
    EXPECT_TRUE (boxedElement.textContent.isEmpty());
    EXPECT_FLOAT_EQ (boxed->getFont().getHeight(), 16.0f);
    EXPECT_EQ (boxed->getFont().getTypefacePtr(), typeface);
    EXPECT_EQ (boxed->findColour (juce::TextEditor::textColourId), juce::Colour (0xff123456));
    EXPECT_EQ (boxed->findColour (juce::TextEditor::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (boxed->findColour (juce::TextEditor::outlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (boxed->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (boxed->getJustificationType(), juce::Justification (juce::Justification::centredTop));
    EXPECT_EQ (boxed->getPasswordCharacter(), 0u);
    // The element does not take its own clicks, leaving them to the editor.
    EXPECT_FALSE (interceptsOwnClicks (boxedElement));

    auto* bare = renderer->getTextEditor ("bare_text_input");
    ASSERT_NE (bare, nullptr);
    // Without a text box the editor is inset 4 left and right and 2 top and bottom from the 100 x
    // 30 element, and uses a 14-point font.
    EXPECT_EQ (bare->getBounds(), juce::Rectangle<int> (4, 2, 92, 26));
    EXPECT_FLOAT_EQ (bare->getFont().getHeight(), 14.0f);

    // The '_text_input' match is case-sensitive, so the upper-case name gets no editor.
    EXPECT_EQ (renderer->getTextEditor ("loud_TEXT_INPUT"), nullptr);
    EXPECT_EQ (renderer->getSlider ("boxed_text_input"), nullptr);
}

TEST_F (DesignTreeTest, FactoriesMakeTheWidgetsTheyAreRegisteredFor)
{
    writeStrip ("k.png", 128);
    writeStrip ("pic.png", 1);

    FigmaElement* seenElement = nullptr;
    renderer->componentFactories["meter"] = [&] (FigmaElement* e)
    {
        seenElement = e;
        return new juce::Label();
    };
    renderer->componentFactories["knob"] = [] (FigmaElement*) -> juce::Component* { return nullptr; };
    // An empty std::function is stored under the name, which is distinct from a factory that
    // returns null.
    renderer->componentFactories["empty_text_input"] = {};

    // meter's repeated 'children' key gives it an inner child, so the widget's position among
    // children can be checked.
    ASSERT_TRUE (load (designJson ({ elementJson ("meter", 1, "pic.png", ",'textContent':'x','children':["
                                                  "{'name':'inner','x':0,'y':0,'width':1,'height':1,'imgFile':''}]"),
                                     elementJson ("knob", 128, "k.png"), elementJson ("empty_text_input", 1, "") })));

    auto& meter = element ("meter");
    EXPECT_EQ (seenElement, &meter);
    auto* label = dynamic_cast<juce::Label*> (renderer->childComponents["meter"]);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getParentComponent(), &meter);
    // The factory widget is added after the element's children, so it is the last child and is
    // drawn on top.
    EXPECT_EQ (meter.getIndexOfChildComponent (label), meter.getNumChildComponents() - 1);
    EXPECT_EQ (label->getBounds(), meter.getLocalBounds());
    EXPECT_TRUE (label->isVisible());
    // An element with a factory widget loses its textContent and loads no picture.
    EXPECT_TRUE (meter.textContent.isEmpty());
    EXPECT_FALSE (meter.image.isValid());
    EXPECT_TRUE (renderer->ownedComponents.contains (label));

    // A factory's null result means no widget, not the built-in knob.
    EXPECT_EQ (renderer->getSlider ("knob"), nullptr);
    // With no slider, the knob's 128 frames stay on the element.
    EXPECT_EQ (element ("knob").frames.size(), 128);

    // An empty factory slot counts as no factory.
    EXPECT_NE (renderer->getTextEditor ("empty_text_input"), nullptr);
}

TEST_F (DesignTreeTest, FactoriesHandingBackElementsOrSharedWidgetsAreContained)
{
    auto* shared = new juce::Label();
    // Factories returning the element itself or its parent are not treated as widgets: nothing is
    // recorded and the tree keeps its shape.
    renderer->componentFactories["self"] = [] (FigmaElement* e) { return e; };
    renderer->componentFactories["parent"] = [] (FigmaElement* e) { return e->getParentComponent(); };
    renderer->componentFactories["one"] = [shared] (FigmaElement*) { return shared; };
    renderer->componentFactories["two"] = [shared] (FigmaElement*) { return shared; };

    ASSERT_TRUE (load (designJson ({ elementJson ("self", 1, ""),
                                     elementJson ("outer", 1, "", ",'children':[{'name':'parent','x':0,'y':0,'width':1,'height':1}]"),
                                     elementJson ("one", 1, ""), elementJson ("two", 1, "") })));

    EXPECT_EQ (renderer->childComponents.count ("self"), 0u);
    EXPECT_EQ (renderer->childComponents.count ("parent"), 0u);
    EXPECT_EQ (element ("self").getParentComponent(), &renderer->root);
    EXPECT_EQ (element ("parent").getParentComponent(), &element ("outer"));

    // A widget returned by two factories ends up in the later element, 'two', and ownedComponents
    // holds it only once.
    EXPECT_EQ (shared->getParentComponent(), &element ("two"));
    EXPECT_EQ (renderer->ownedComponents.size(), 1);

    renderer.reset(); // deletes the shared widget once
}

//==============================================================================
TEST_F (DesignTreeTest, DataThatIsNotADesignIsRefused)
{
    // A null var, an array and a string are refused before any size is read, so root keeps width
    // 0.
    EXPECT_FALSE (renderer->loadFromJson (juce::var(), 0.0));
    EXPECT_FALSE (load ("[1,2,3]"));
    EXPECT_FALSE (load ("'text'"));
    EXPECT_EQ (renderer->root.getWidth(), 0);

    // A non-array 'elements' is refused, but only after the design size has been applied to root.
    EXPECT_FALSE (load ("{'width':300,'height':200,'elements':{'name':'x'}}"));
    EXPECT_EQ (renderer->root.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_EQ (renderer->elements.size(), 0);

    EXPECT_FALSE (load ("{'width':300,'height':200}"));
    EXPECT_EQ (renderer->elements.size(), 0);
}

TEST_F (DesignTreeTest, HostileValuesBuildASaneTree)
{
    writeStrip ("k.png", 4);

    // Every value here has the wrong type or is out of range, and the load must still succeed.
    ASSERT_TRUE (load ("{'width':-5,'height':1e300,'elements':[1,'x',null,[],"
                       "{'name':{'a':1},'x':'12','y':[1],'width':-30,'height':1e40,'numFrames':1e12,'imgFile':'k.png',"
                       " 'opacity':'high','visuals':'none','text':[1],'children':{'name':'skipped'}},"
                       "{'name':'n','x':2147483647,'y':-1e20,'width':10,'height':10,'numFrames':-7,'imgFile':7,'children':[5,"
                       "  {'name':'c','x':0,'y':0,'width':1,'height':1,'imgFile':'../../etc/passwd'}],"
                       " 'text':{'fontSize':1e30,'x':0,'y':2147483647,'width':-4,'height':1e30},"
                       " 'visuals':{'fills':'red','strokes':[3],'bg':{'x':1},'letterSpacing':1e38}}]}"));

    // A negative width clamps to 0, and 1e300 clamps to maxDesignCoordinate.
    EXPECT_EQ (renderer->designWidth, 0);
    EXPECT_EQ (renderer->designHeight, FigmaRenderer::maxDesignCoordinate);
    // Only objects in 'elements' become elements; the number, string, null and array are skipped.
    // The two objects plus n's child c make 3, and a non-array 'children' is ignored.
    ASSERT_EQ (renderer->elements.size(), 3);

    auto* first = renderer->elements[0];
    // A non-string name becomes empty, the string '12' is read as x 12, the array y becomes 0, the
    // negative width 0 and the 1e40 height the maximum.
    EXPECT_TRUE (first->name.isEmpty());
    EXPECT_EQ (first->designX, 12);
    EXPECT_EQ (first->designY, 0);
    EXPECT_EQ (first->getWidth(), 0);
    EXPECT_EQ (first->getHeight(), FigmaRenderer::maxDesignCoordinate);
    EXPECT_GT (first->numFrames, 1);
    EXPECT_TRUE (first->frames.isEmpty()); // the strip cannot give that many frames
    EXPECT_FALSE (first->image.isValid());
    // A non-numeric opacity gives 0.
    EXPECT_FLOAT_EQ (first->opacity, 0.0f);

    auto& n = element ("n");
    // An x of 2147483647 clamps to the maximum and a y of -1e20 to its negative.
    EXPECT_EQ (n.getX(), FigmaRenderer::maxDesignCoordinate);
    EXPECT_EQ (n.getY(), -FigmaRenderer::maxDesignCoordinate);
    // A negative frame count becomes 0.
    EXPECT_EQ (n.numFrames, 0);
    // All four box keys are present, so a text box exists despite the extreme values, and the
    // grown height still stays within range.
    EXPECT_TRUE (n.hasTextBox);
    EXPECT_LE (n.getHeight(), FigmaRenderer::maxDesignCoordinate);
    EXPECT_TRUE (std::isfinite (n.letterSpacing));
    // c's imgFile leads outside the asset folder and yields no picture.
    EXPECT_FALSE (element ("c").image.isValid());
    EXPECT_EQ (renderer->getElement ("skipped"), nullptr);

    // Numbers that JSON text cannot hold still come out finite and in range.
    auto* object = new juce::DynamicObject();
    object->setProperty ("width", std::numeric_limits<double>::infinity());
    object->setProperty ("height", std::numeric_limits<double>::quiet_NaN());
    object->setProperty ("elements", juce::Array<juce::var>());
    FigmaRenderer other;
    // The var holds the object by reference count, so the object lives as long as the var.
    ASSERT_TRUE (other.loadFromJson (juce::var (object), 0.0));
    EXPECT_EQ (other.designWidth, 0);
    EXPECT_EQ (other.designHeight, 0);
}

TEST_F (DesignTreeTest, NestingIsCutAtTheDepthLimit)
{
    juce::String json = "{'width':10,'height':10,'elements':[";
    // 50 levels past the limit make sure the cut happens inside the design.
    const int levels = FigmaRenderer::maxElementDepth + 50;

    for (int level = 1; level <= levels; ++level)
        json << "{'name':'level" << level << "','x':0,'y':0,'width':1,'height':1,'imgFile':'','children':[";

    for (int level = 0; level < levels; ++level)
        json << "]}";

    json << "]}";

    ASSERT_TRUE (load (json));
    // Exactly maxElementDepth elements are built, level1 up to that depth; deeper ones are dropped
    // and the load still succeeds.
    EXPECT_EQ (renderer->elements.size(), FigmaRenderer::maxElementDepth);
    EXPECT_NE (renderer->getElement ("level" + juce::String (FigmaRenderer::maxElementDepth)), nullptr);
    EXPECT_EQ (renderer->getElement ("level" + juce::String (FigmaRenderer::maxElementDepth + 1)), nullptr);
}

TEST_F (DesignTreeTest, PicturesShownAtOnceAreDecodedBeforeTheTreeIsBuilt)
{
    // Each strip has 3 frames of 4 x 4 pixels, so each is 12 pixels tall.
    for (int i = 0; i < 12; ++i)
        writeStrip ("pic" + juce::String (i) + ".png", 3, 4, 4);

    // A dozen bitmaps at once (several threads), a missing one, and the same file twice.
    renderer->preloadImages ({ "pic0.png", "pic1.png", "pic2.png", "pic3.png", "pic4.png", "pic5.png", "pic6.png",
                               "pic7.png", "pic8.png", "pic9.png", "pic10.png", "pic11.png", "missing.png", "pic3.png" });

    // 13 entries: the 12 pictures plus missing.png; the repeated pic3.png adds nothing.
    EXPECT_EQ (renderer->imageCache.size(), 13u);
    // A file that cannot be read is cached as a null image.
    EXPECT_TRUE (renderer->imageCache.at ("missing.png").isNull());

    for (int i = 0; i < 12; ++i)
    {
        const auto& image = renderer->imageCache.at ("pic" + std::to_string (i) + ".png");
        ASSERT_TRUE (image.isValid()) << i;
        EXPECT_EQ (image.getHeight(), 12);
        // Pixel (0, 11) is in the third 4-pixel frame, so it has frameColour(2).
        EXPECT_EQ (image.getPixelAt (0, 11), frameColour (2));
    }

    // Cached pictures are not decoded again.
    const auto first = renderer->imageCache.at ("pic0.png");
    renderer->preloadImages ({ "pic0.png" });
    // Image equality compares shared pixel data, so this holds only if the entry was not decoded
    // again.
    EXPECT_EQ (renderer->imageCache.at ("pic0.png"), first);

    // Loading a design: top-level pictures are in the cache before their elements ask.
    writeStrip ("top.png", 1);
    // The element finds its picture already in the cache, as preloaded during the load.
    ASSERT_TRUE (load (designJson ({ elementJson ("top", 1, "top.png") })));
    EXPECT_TRUE (element ("top").image.isValid());
}
