/*
 * Implements Platform's static functions by forwarding each call to a PlatformInterface: an
 * installed replacement when one is set, else a default instance built on the framework. A
 * documents-folder override is kept separately, under a mutex. The default interface posts alert
 * boxes to the message thread and draws them either over a component or in their own window. It
 * also launches folder choosers and file drags, makes a per-user temporary folder, and replaces
 * files with a single rename where the platform allows.
 */
#include "platform/Platform.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
// Function-local statics are built on first use, so they do not depend on the order in which other
// files initialise.
std::mutex& overrideMutex()
{
    static std::mutex m;
    return m;
}

juce::File& documentsOverride()
{
    static juce::File folder;
    return folder;
}

PlatformInterface& frameworkInterface()
{
    static PlatformInterface instance;
    return instance;
}

// Null means the framework-backed default instance is used.
std::atomic<PlatformInterface*> installedInterface { nullptr };
} // namespace

juce::File Platform::getPublicDocumentsFolder()
{
    {
        const std::lock_guard<std::mutex> lock (overrideMutex());
        // A non-empty override wins, and it is copied out while the lock is held.
        if (documentsOverride() != juce::File())
            return documentsOverride();
    }

   #if JUCE_WINDOWS || JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
   #else
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
   #endif
}

void Platform::setDocumentsFolderOverride (const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock (overrideMutex());
    // Setting an empty File removes the override.
    documentsOverride() = folder;
}

//==============================================================================
juce::uint32 PlatformInterface::getMillisecondCounter() noexcept
{
    return juce::Time::getMillisecondCounter();
}

bool PlatformInterface::isShiftKeyDown() noexcept
{
    return juce::ModifierKeys::currentModifiers.isShiftDown();
}

bool PlatformInterface::isLeftMouseButtonDown() noexcept
{
    return juce::ModifierKeys::currentModifiers.isLeftButtonDown();
}

juce::Point<int> PlatformInterface::getMousePosition()
{
    auto& desktop = juce::Desktop::getInstance();

    // Without a display (headless runs) the windowing system cannot be asked at all.
    if (desktop.getDisplays().displays.isEmpty())
        return {};

    // The framework already divides the raw position by the desktop's scale.
    return desktop.getMainMouseSource().getScreenPosition().roundToInt();
}

bool PlatformInterface::isMouseButtonDownOn (const juce::Component& component)
{
    // Passing true also counts a press on any child of the component.
    return component.isMouseButtonDown (true);
}

juce::String PlatformInterface::getEnvironmentVariable (const juce::String& name)
{
    if (name.isEmpty())
        return {};

    // An unset variable and one set to an empty value both give an empty string.
    if (const char* value = std::getenv (name.toRawUTF8()))
        return juce::String::fromUTF8 (value);

    return {};
}

namespace
{
/** A message box drawn over a component (a plug-in's editor): a dimmed cover that takes every
    click, a panel with the title, the message and the buttons. It deletes itself when a
    button is pressed, or without answering when its component is deleted. */
class InlineAlert : public juce::Component,
                    private juce::ComponentListener
{
public:
    InlineAlert (juce::Component& parent, const juce::String& titleText, const juce::String& messageText,
                 const juce::StringArray& buttonTexts, std::function<void (int)> onButton)
        : title (titleText), message (messageText), callback (std::move (onButton)), owner (&parent)
    {
        // A component does not delete its children: without this the box and its buttons
        // would outlive the editor they were drawn over.
        parent.addComponentListener (this);

        // The first button answers 1 and every later button answers 0.
        for (int i = 0; i < buttonTexts.size(); ++i)
        {
            auto* button = buttons.add (new juce::TextButton (buttonTexts[i]));
            // OK answers 1, Cancel 0, as the framework's boxes do.
            const int result = i == 0 ? 1 : 0;
            button->onClick = [this, result] { finish (result); };
            addAndMakeVisible (button);
        }

        // The box covers the whole parent, so it takes every click; bringing it to the front with
        // focus sends keys to keyPressed.
        setWantsKeyboardFocus (true);
        parent.addAndMakeVisible (this);
        setBounds (parent.getLocalBounds());
        toFront (true);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black.withAlpha (0.6f));
        const auto panel = getPanel();
        g.setColour (juce::Colour (0xff23252d));
        g.fillRoundedRectangle (panel.toFloat(), 8.0f);
        g.setColour (juce::Colour (0xffff9f1c));
        g.drawRoundedRectangle (panel.toFloat().reduced (0.5f), 8.0f, 1.0f);

        // The title gets 28 px at the top, and the message keeps the bottom 44 px clear for the 32
        // px button row.
        auto text = panel.reduced (24, 18);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (18.0f, juce::Font::bold));
        g.drawText (title, text.removeFromTop (28), juce::Justification::centredLeft);
        g.setFont (juce::Font (15.0f));
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.drawFittedText (message, text.withTrimmedBottom (44), juce::Justification::topLeft, 6);
    }

    void resized() override
    {
        auto row = getPanel().reduced (24, 18).removeFromBottom (32);

        // Buttons are laid out from the right, last first: with OK and Cancel, Cancel sits at the
        // far right and OK 100 px to its left.
        for (int i = buttons.size(); --i >= 0;)
        {
            buttons[i]->setBounds (row.removeFromRight (90));
            row.removeFromRight (10);
        }
    }

    void parentSizeChanged() override
    {
        if (auto* parent = getParentComponent())
            setBounds (parent->getLocalBounds());
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        // Escape answers Cancel when there is one, else OK; Return always answers 1.
        if (key == juce::KeyPress::escapeKey)
            finish (buttons.size() > 1 ? 0 : 1);
        else if (key == juce::KeyPress::returnKey)
            finish (1);
        else
            return false;

        return true;
    }

    ~InlineAlert() override
    {
        if (owner != nullptr)
            owner->removeComponentListener (this);
    }

private:
    // The box deletes itself without calling the callback, so the caller gets no answer.
    void componentBeingDeleted (juce::Component& component) override
    {
        if (&component != owner)
            return;

        component.removeComponentListener (this);
        owner = nullptr;
        delete this;
    }

    juce::Rectangle<int> getPanel() const
    {
        // The panel is at most 520×200 and shrinks to leave 20 px on each side; for example, a 400
        // px wide parent gives 360.
        return getLocalBounds().withSizeKeepingCentre (juce::jmin (520, getWidth() - 40), juce::jmin (200, getHeight() - 40));
    }

    void finish (int result)
    {
        // The callback is moved onto the stack because `delete this` destroys the member; nothing
        // touches `this` afterwards.
        auto onButton = std::move (callback);
        delete this;

        if (onButton)
            onButton (result);
    }

    juce::String title, message;
    juce::OwnedArray<juce::TextButton> buttons;
    std::function<void (int)> callback;
    juce::Component* owner = nullptr;
};

/** Shows a box now: over `inside` when it still exists, else in a window of its own. */
void showBox (const juce::String& title, const juce::String& message, bool okCancel, std::function<void (bool)> onClosed,
              juce::Component::SafePointer<juce::Component> inside, bool wantedInside)
{
    auto onButton = [onClosed] (int result)
    {
        if (onClosed)
            onClosed (result == 1);
    };

    // wantedInside tells "no component given" apart from "component deleted before the posted call
    // ran".
    if (wantedInside)
    {
        // The component went away before the box could show: nothing is left to ask about.
        if (inside == nullptr)
            return;

        juce::StringArray texts { TRANS ("OK") };

        if (okCancel)
            texts.add (TRANS ("Cancel"));

        // Nothing keeps the pointer: the box owns itself and deletes itself on an answer or with
        // its parent.
        new InlineAlert (*inside, title, message, texts, onButton);
        return;
    }

    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::WarningIcon)
                       .withTitle (title)
                       .withMessage (message)
                       .withButton (TRANS ("OK"));

    if (okCancel)
        options = options.withButton (TRANS ("Cancel"));

    juce::AlertWindow::showAsync (options, juce::ModalCallbackFunction::create (onButton));
}
} // namespace

// The boxes are shown from a posted call: the framework shows a window through a synchronous
// call to the message thread, which deadlocks when the caller holds the message manager's lock,
// as a plug-in wrapper does while it creates the editor on the host's thread.
void PlatformInterface::showOkCancelAlert (const juce::String& title, const juce::String& message,
                                           std::function<void (bool ok)> onClosed, juce::Component* inside)
{
    // The SafePointer reads null once the component is deleted, which may happen before the posted
    // call runs.
    juce::Component::SafePointer<juce::Component> target (inside);
    const bool wantedInside = inside != nullptr;

    juce::MessageManager::callAsync ([title, message, onClosed, target, wantedInside]
                                     { showBox (title, message, true, onClosed, target, wantedInside); });
}

void PlatformInterface::showWarning (const juce::String& title, const juce::String& message, juce::Component* inside)
{
    juce::Component::SafePointer<juce::Component> target (inside);
    const bool wantedInside = inside != nullptr;

    juce::MessageManager::callAsync ([title, message, target, wantedInside]
                                     { showBox (title, message, false, {}, target, wantedInside); });
}

std::unique_ptr<juce::FileChooser> PlatformInterface::chooseFolder (const juce::String& title, const juce::File& startFolder,
                                                                    std::function<void (const juce::File&)> onChosen)
{
    // The arguments ask for no file filter, the native dialog, packages not treated as folders,
    // and no parent component.
    auto chooser = std::make_unique<juce::FileChooser> (title, startFolder, juce::String(), true, false, nullptr);
    // The framework requires the returned chooser to stay alive until the callback runs, so the
    // caller must keep it.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [onChosen] (const juce::FileChooser& result)
                          {
                              // A cancelled dialog passes an empty File.
                              if (onChosen)
                                  onChosen (result.getResult());
                          });
    return chooser;
}

bool PlatformInterface::openUrl (const juce::URL& url)
{
    return url.launchInDefaultBrowser();
}

bool PlatformInterface::startExternalFileDrag (const juce::StringArray& files, bool canMoveFiles,
                                               juce::Component* sourceComponent, std::function<void()> onFinished)
{
    // The framework can only start a drag from a window on screen, during a mouse gesture
    // (it asserts otherwise): an editor that is not shown starts none.
    if (sourceComponent != nullptr ? sourceComponent->getPeer() == nullptr
                                   : juce::Desktop::getInstance().getDraggingMouseSource (0) == nullptr)
        return false;

    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, sourceComponent,
                                                                       std::move (onFinished));
}

juce::File PlatformInterface::getPrivateTempFolder()
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);

   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // The shared temporary folder is writable by everyone: a folder of ours is only trusted
    // when it is a real folder (no link), owned by this user and closed to everyone else.
    const auto folder = base.getChildFile ("VORN-" + juce::String ((juce::int64) ::getuid()));
    const auto path = folder.getFullPathName().toRawUTF8();

    // An existing folder is accepted here and checked below.
    if (::mkdir (path, 0700) != 0 && errno != EEXIST)
        return {};

    struct stat info {};

    // lstat does not follow links, so a link fails the folder test, as does a folder owned by
    // another user.
    if (::lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
        return {};

    // Any group or other permission bits are removed; if that fails, no folder is given.
    if ((info.st_mode & 0077) != 0 && ::chmod (path, 0700) != 0)
        return {};

    return folder;
   #else
    auto folder = base.getChildFile ("VORN");
    // Other platforms only create the folder and give an empty File when that fails.
    return folder.createDirectory() ? folder : juce::File();
   #endif
}

bool PlatformInterface::replaceFile (const juce::File& source, const juce::File& target)
{
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // One rename: the target is swapped whole or, when that cannot be done, left as it was.
    return std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
   #else
    return source.replaceFileIn (target);
   #endif
}

//==============================================================================
PlatformInterface& Platform::getInterface() noexcept
{
    // Acquire pairs with the release in installInterface, so a replacement set up before it was
    // installed is seen whole.
    if (auto* installed = installedInterface.load (std::memory_order_acquire))
        return *installed;

    return frameworkInterface();
}

void Platform::installInterface (PlatformInterface* replacement) noexcept
{
    // The caller keeps the replacement alive while it is installed; installing nullptr goes back
    // to the framework instance.
    installedInterface.store (replacement, std::memory_order_release);
}

juce::uint32 Platform::getMillisecondCounter() noexcept
{
    return getInterface().getMillisecondCounter();
}

juce::File Platform::getTempFolder()
{
    // This is the shared temporary folder, taken straight from the framework and not through the
    // interface, unlike getPrivateTempFolder.
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

juce::String Platform::getEnvironmentVariable (const juce::String& name)
{
    return getInterface().getEnvironmentVariable (name);
}

bool Platform::isShiftKeyDown() noexcept
{
    return getInterface().isShiftKeyDown();
}

bool Platform::isLeftMouseButtonDown() noexcept
{
    return getInterface().isLeftMouseButtonDown();
}

juce::Point<int> Platform::getMousePosition()
{
    return getInterface().getMousePosition();
}

bool Platform::isMouseButtonDownOn (const juce::Component& component)
{
    return getInterface().isMouseButtonDownOn (component);
}

void Platform::showOkCancelAlert (const juce::String& title, const juce::String& message,
                                  std::function<void (bool ok)> onClosed, juce::Component* inside)
{
    // Every remaining function forwards to whichever interface is current at the time of the call.
    getInterface().showOkCancelAlert (title, message, std::move (onClosed), inside);
}

void Platform::showWarning (const juce::String& title, const juce::String& message, juce::Component* inside)
{
    getInterface().showWarning (title, message, inside);
}

std::unique_ptr<juce::FileChooser> Platform::chooseFolder (const juce::String& title, const juce::File& startFolder,
                                                           std::function<void (const juce::File&)> onChosen)
{
    return getInterface().chooseFolder (title, startFolder, std::move (onChosen));
}

bool Platform::openUrl (const juce::URL& url)
{
    return getInterface().openUrl (url);
}

bool Platform::startExternalFileDrag (const juce::StringArray& files, bool canMoveFiles,
                                      juce::Component* sourceComponent, std::function<void()> onFinished)
{
    return getInterface().startExternalFileDrag (files, canMoveFiles, sourceComponent, std::move (onFinished));
}

juce::File Platform::getPrivateTempFolder()
{
    return getInterface().getPrivateTempFolder();
}

bool Platform::replaceFile (const juce::File& source, const juce::File& target)
{
    return getInterface().replaceFile (source, target);
}
