// Construction, size rules and life cycle of the editor.

#include "editor/PluginEditor.h"

#include "editor/EditorMath.h"
#include "platform/Platform.h"
#include "ui/FilmstripSlider.h"
#include "ui/LevelMeter.h"
#include "ui/LoadingBar.h"
#include "ui/PianoKeyboard.h"
#include "ui/ResourceByFileName.h"
#include "ui/StepLane.h"

namespace
{
constexpr int timerIntervalMs = 33;
constexpr int minEditorWidth = 750, maxEditorWidth = 1500;
constexpr int designHeightWithDrawer = 918, designHeightWithoutDrawer = 798;

/** Changes of the window width smaller than this are not written to the settings file. */
constexpr int widthPersistThreshold = 3;

juce::var parseJsonResource (const char* fileName, bool& found)
{
    const auto resource = getResourceByFileName (fileName);
    found = resource.data != nullptr;

    if (! found)
        return {};

    return juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (resource.data), resource.size));
}
} // namespace

PluginEditor::PluginEditor (PluginProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      processorRef (processor)
{
    // The timer starts before anything else exists, so the timer callback may run with renderer
    // still null or without a design.
    startTimer (timerIntervalMs);

    // These are the initial limits for the drawer-open design. For example, 918 × 0.75 = 688.5
    // rounds half-to-even to 688, and 918 × 1.5 = 1377. The ratio 1000/918 means a width of 1000
    // gives scale 1.
    constrainer.setSizeLimits (minEditorWidth, roundHalfToEven (designHeightWithDrawer * 0.75),
                               maxEditorWidth, roundHalfToEven (designHeightWithDrawer * 1.5));
    constrainer.setFixedAspectRatio (1000.0 / (double) designHeightWithDrawer);

    // Audio Unit hosts get a fixed-size editor with no resize corner and no constrainer. Every
    // other format can be resized inside the constrainer's limits.
    if (processorRef.wrapperType != juce::AudioProcessor::wrapperType_AudioUnit)
    {
        setResizable (true, true);
        setConstrainer (&constrainer);
    }
    else
    {
        setResizable (false, false);
    }

    // When the processor records the drawer as hidden, the limits and the aspect switch to the
    // 798-unit design before the width is applied. The setSize below then uses the ratio 1000/798.
    if (! processorRef.keyboardVisible.load())
        updateEditorSize (false);

    // A width from the settings file or a host's state may be anything: keep it within the
    // editor's limits so the window is neither empty nor gigantic.
    int width = processorRef.userSettings.width;

    // In a plug-in, a positive width from the host's saved state takes precedence over the
    // settings file. The standalone program always uses the settings file.
    if (! isStandaloneWrapper())
        if (const auto stateWidth = processorRef.windowWidth.load(); stateWidth > 0)
            width = stateWidth;

    width = clampEditorWidth (width);
    // When no fixed ratio is set, this falls back to the drawer-open ratio. For example, width
    // 1000 with the drawer closed gives aspect 1000/798 and height 798.
    const auto aspect = constrainer.getFixedAspectRatio() > 0.0 ? constrainer.getFixedAspectRatio()
                                                                 : 1000.0 / (double) designHeightWithDrawer;
    // This setSize calls resized while initialised is still false, so the construction size is not
    // written back to the settings.
    setSize (width, roundHalfToEven ((double) width / aspect));

    processorRef.addStateListener (this);

    // The IDs are recorded so that the destructor removes exactly the listeners added here.
    for (auto* parameter : processorRef.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            processorRef.parameters.addParameterListener (withId->paramID, this);
            listenedParameterIds.add (withId->paramID);
        }

    // The alert's callback holds a SafePointer, so an answer that arrives after the editor has
    // closed does nothing.
    if (processorRef.samplesMissing.load())
        checkForMissingSamples();

    // The numsteps factories are registered before loadFromJson, so they are in place when the
    // design elements are built.
    renderer = std::make_unique<FigmaRenderer>();
    registerNumstepsFactories();

    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    renderer->useEmbeddedResources = true;

    for (const auto& font : EDITOR_FONTS)
    {
        const auto resource = getResourceByFileName (font.fileName);

        if (resource.data == nullptr)
            continue;

        // A font whose resource is missing, or whose typeface cannot be made, is skipped and not
        // registered.
        if (auto typeface = juce::Typeface::createSystemTypefaceFor (resource.data, (size_t) resource.size))
            renderer->registerTypeface (font.family, font.weight, typeface);
    }

    bool themeFound = false;
    const auto theme = parseJsonResource ("theme.json", themeFound);

    if (themeFound)
        renderer->loadTheme (theme);

    bool designFound = false;
    const auto design = parseJsonResource ("figma-elements.json", designFound);
    // Short-circuit evaluation means loadFromJson is never called when the design resource is
    // missing.
    const bool loaded = designFound && renderer->loadFromJson (design, startMs);

    // Only a loaded design is shown and wired. This resized call applies the scale transform,
    // because the earlier setSize ran before the root existed.
    if (loaded)
    {
        addAndMakeVisible (renderer->root);
        wireControls();
        resized();
    }
    else
    {
        // Without a design, the editor paints only its background colour. resized and wireControls
        // both check renderer for null.
        renderer.reset();
    }

    // This is set last. From here on, resized persists width changes.
    initialised = true;
}

PluginEditor::~PluginEditor()
{
    // The timer and any pending async update are stopped first, so no callback runs while members
    // are being torn down. Menus close next, before anything they could call back into is gone.
    stopTimer();
    cancelPendingUpdate();
    closeOpenMenus();

    processorRef.userSettings.save();

    if (renderer != nullptr)
        renderer->root.setLookAndFeel (nullptr);

    for (const auto& id : listenedParameterIds)
        processorRef.parameters.removeParameterListener (id, this);

    processorRef.removeStateListener (this);

    // The widgets that wireControls placed inside the renderer's elements are deleted before
    // renderer, while their parent elements still exist.
    bpmEditor.reset();
    stepfillBeat.reset();
    laneClipboard.reset();
    loadingBar.reset();
    levelMeter.reset();

    for (auto& lane : stepLanes)
        lane.reset();

    keyboard.reset();
    knobParameterIndex.clear();
    laneKnobAttachments.clear();
    masterKnobAttachments.clear();
    renderer.reset();
    pendingDragFile.clear();
    fileChooser.reset();
}

void PluginEditor::closeOpenMenus()
{
    // The framework cancels a modal menu whose owner is deleted but no longer deletes it then:
    // it would stay alive with its timer running, and a press it still tracks could deliver a
    // choice after the editor is gone. Step lanes open theirs over the whole window.
    juce::Array<juce::Component*> owners { this };

    // The window is added only when it is a different component, so the editor's own children are
    // not scanned twice.
    if (auto* top = getTopLevelComponent(); top != this)
        owners.add (top);

    for (auto* owner : owners)
    {
        const auto children = owner->getChildren(); // a copy: deleting a menu changes the list

        for (auto* child : children)
        {
            if (auto* menu = dynamic_cast<DropdownMenu*> (child))
            {
                // onResult is cleared before dismiss, so dismissing the menu cannot deliver a
                // choice.
                menu->onResult = nullptr;
                menu->dismiss();
                delete menu; // the modal machinery notices and no longer deletes it itself
            }
        }
    }
}

bool PluginEditor::isStandaloneWrapper() const noexcept
{
    return processorRef.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

juce::Component* PluginEditor::alertParent() noexcept
{
    return isStandaloneWrapper() ? nullptr : this;
}

juce::String PluginEditor::getCurrentPage() const
{
    const juce::ScopedLock lock (processorRef.snapshotLock);
    return processorRef.currentPage;
}

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (EDITOR_BACKGROUND_ARGB));
}

void PluginEditor::resized()
{
    if (renderer != nullptr)
    {
        // The root keeps its design size and is scaled by a transform. For example, width 1500
        // over a designWidth of 1000 gives scale 1.5. The same factor is copied to every step
        // lane.
        const auto scale = (float) getWidth() / (float) renderer->designWidth;
        renderer->root.setTransform (juce::AffineTransform::scale (scale));
        renderer->root.setBounds (0, 0, renderer->designWidth, renderer->designHeight);
        renderer->uiScale = scale;

        for (auto& lane : stepLanes)
            if (lane != nullptr)
                lane->uiScale = scale;
    }

    // Only changes of at least 3 pixels are persisted: going from 1000 to 1002 is ignored, going
    // to 1003 is saved. The width is also stored in the processor, for the host's saved state.
    if (initialised && std::abs (processorRef.userSettings.width - getWidth()) >= widthPersistThreshold)
    {
        processorRef.userSettings.width = getWidth();
        processorRef.userSettings.save();
        processorRef.windowWidth.store (getWidth());
    }
}

void PluginEditor::updateEditorSize (bool drawerOpen)
{
    const int designHeight = drawerOpen ? designHeightWithDrawer : designHeightWithoutDrawer;
    // The current scale comes from width over 1000 design units; for example, width 1200 gives
    // 1.2.
    double scale = getWidth() * 0.001;

    if (isStandaloneWrapper())
    {
        auto* top = getTopLevelComponent();
        const auto centre = top->getScreenBounds().getCentre();

        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (centre))
        {
            int frame = 0;

            if (auto* peer = top->getPeer())
                if (const auto border = peer->getFrameSizeIfPresent())
                    frame = border->getTop() + border->getBottom();

            const auto userArea = display->userArea;
            // The available height is the display's user area minus the window frame's top and
            // bottom.
            const int available = userArea.getHeight() - frame;
            const int wanted = juce::roundToInt (designHeight * scale);

            // When the window would be too tall, the scale shrinks to fit but never below 0.75.
            // For example, with design 918 at width 1200 the wanted height is 1102; with only 970
            // available, the scale becomes 970/918 ≈ 1.057 and the size about 1057 × 970.
            if (wanted > available)
            {
                scale = juce::jmax ((double) available / designHeight, 0.75);
            }
            else if (top->getY() + wanted + frame > userArea.getBottom())
            {
                // The size fits but the bottom edge runs off the display, so the window moves up
                // until it ends at the user area's bottom.
                top->setTopLeftPosition (top->getX(), userArea.getBottom() - wanted - frame);
            }
        }
    }

    // For the closed drawer (798): 598.5 rounds to 598 for the minimum, and the maximum is 1197.
    const int minHeight = roundHalfToEven (designHeight * 0.75);
    const int maxHeight = juce::jmax (minHeight, roundHalfToEven (designHeight * 1.5));
    constrainer.setSizeLimits (minEditorWidth, minHeight, maxEditorWidth, maxHeight);

    // The aspect ratio is cleared while the new bounds are set, then set to the new design's
    // ratio. This keeps the previous design height's ratio from acting on the change of height.
    constrainer.setFixedAspectRatio (0.0);
    setBounds (getX(), getY(), juce::roundToInt (scale * 1000.0), juce::roundToInt (designHeight * scale));
    constrainer.setFixedAspectRatio (1000.0 / (double) designHeight);
}

void PluginEditor::parentHierarchyChanged()
{
    const auto tag = Platform::getEnvironmentVariable ("VORN_WORKTREE");

    // Nothing happens without the environment tag, or while the editor has no parent.
    if (tag.isEmpty() || getParentComponent() == nullptr)
        return;

    auto* top = getTopLevelComponent();

    // This method runs on every hierarchy change. The "[" check keeps the tag from being appended
    // to the window title more than once.
    if (top != this && ! top->getName().contains ("["))
        top->setName (top->getName() + " [" + tag + "]");
}

int PluginEditor::getControlParameterIndex (juce::Component& component)
{
    // The search walks up from the component through its parents, so a press on a knob's inner
    // part still finds the knob's parameter. It returns -1 when no ancestor is registered.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (const auto found = knobParameterIndex.find (c); found != knobParameterIndex.end())
            return found->second;

    return -1;
}

void PluginEditor::registerNumstepsFactories()
{
    for (int lane = 0; lane < numLanes; ++lane)
    {
        renderer->componentFactories["lane" + std::to_string (lane) + "_numsteps"] = [] (FigmaElement* element) -> juce::Component*
        {
            // Elements with fewer than two frames get no slider from this factory.
            if (element == nullptr || element->numFrames < 2)
                return nullptr;

            auto* slider = new FilmstripSlider (element->frames, element->numFrames);
            slider->setRange (1.0, 16.0, 1.0);
            return slider;
        };
    }
}

void PluginEditor::checkForMissingSamples()
{
    juce::Component::SafePointer<PluginEditor> safeThis (this);

    Platform::showOkCancelAlert ("Samples Not Found",
                                 "VORN could not find its sample files.\n\n"
                                 "If you moved the samples folder, click OK to select the new location.",
                                 [safeThis] (bool ok)
                                 {
                                     if (ok && safeThis != nullptr)
                                         safeThis->showSamplesFolderPicker();
                                 },
                                 alertParent());
}

void PluginEditor::showSamplesFolderPicker()
{
    juce::Component::SafePointer<PluginEditor> safeThis (this);

    // The previous chooser is dropped before the new one is made. The member keeps the new chooser
    // alive while it waits for the user.
    fileChooser.reset();
    fileChooser = Platform::chooseFolder ("Select Samples Folder", PluginProcessor::getSamplesFolder(),
                                          [safeThis] (const juce::File& folder)
                                          {
                                              if (safeThis != nullptr)
                                                  safeThis->samplesFolderChosen (folder);
                                          });
}

//==============================================================================
juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    // The caller takes ownership of the new editor.
    return new PluginEditor (*this);
}
