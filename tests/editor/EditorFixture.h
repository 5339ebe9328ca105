#pragma once

#include "EditorMenus.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/FakePlatform.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

/** A processor over the test run's documents folder with the instrument's editor open on it,
    headless, with the platform faked: tests set the clock, Shift and "mouse down on" through
    `platform`, read the alerts, choosers, URLs and drags it recorded, and drive the display
    refresh with tick() (the editor's own timer also runs whenever the message loop is pumped).

    The settings file is removed before each test, so every editor starts from the defaults. */
class EditorFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        open (juce::AudioProcessor::wrapperType_VST3);
    }

    void TearDown() override
    {
        close();
    }

    /** A fresh processor of the wrapper type with an editor on it (closing any open one). */
    void open (juce::AudioProcessor::WrapperType type)
    {
        close();
        PluginProcessor::getSettingsFolder().getChildFile ("user_settings.xml").deleteFile();
        createProcessor (type);
        createEditor();
    }

    void createProcessor (juce::AudioProcessor::WrapperType type)
    {
        processor = TestEnvironment::createProcessor (type);
        waitForLoad();
    }

    /** The kit and beat names the processor shows, read under the lock that guards them. */
    juce::String kitName()
    {
        const juce::ScopedLock lock (processor->snapshotLock);
        return processor->kitName;
    }

    juce::String beatName()
    {
        const juce::ScopedLock lock (processor->snapshotLock);
        return processor->beatName;
    }

    /** Waits until the processor's background load has ended. */
    void waitForLoad()
    {
        ASSERT_TRUE (pumpUntil ([this] { return ! processor->loadingInProgress.load(); }, 30000));
    }

    void createEditor()
    {
        editor.reset (dynamic_cast<PluginEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void close()
    {
        editor.reset();
        processor.reset();
        // Posted calls of a deleted editor run now and must find it gone.
        pump (1);
    }

    /** The element of that design name; fails the test when the design has none. */
    FigmaElement& element (const juce::String& name)
    {
        auto* found = editor->renderer != nullptr ? editor->renderer->getElement (name) : nullptr;

        if (found == nullptr)
            throw std::runtime_error ("the design has no element " + name.toStdString());

        return *found;
    }

    juce::Slider* slider (const juce::String& name)
    {
        return editor->renderer != nullptr ? editor->renderer->getSlider (name) : nullptr;
    }

    /** Display refresh passes, as the 33 ms timer runs them. */
    void tick (int passes = 1)
    {
        for (int i = 0; i < passes; ++i)
            editor->timerCallback();
    }

    static void pump (int milliseconds)
    {
        TestEnvironment::pumpMessages (milliseconds);
    }

    /** Runs the message loop until the condition holds; false when it never did in time. */
    static bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            pump (2);
        }

        return true;
    }

    /** Dismisses a menu the editor still shows and waits until the modal machinery has deleted it. */
    void dismissMenus()
    {
        if (editor == nullptr)
            return;

        if (auto* menu = EditorMenus::findOpen (*editor))
            menu->dismiss();

        EXPECT_TRUE (pumpUntil ([this] { return EditorMenus::findOpen (*editor) == nullptr; }));
    }

    /** Sets a parameter's plain value the way a host would. */
    void setParameter (const juce::String& id, float plainValue)
    {
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    FakePlatform platform; // first in, last out: the editor calls it until it is gone
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
};
