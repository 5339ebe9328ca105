#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Installs itself as the framework's logger for its lifetime and keeps every line written,
    from any thread. An optional callback sees each line first, on the writing thread (tests use
    it to hold a loader at a known point). */
class LogCapture : public juce::Logger
{
public:
    explicit LogCapture (std::function<void (const juce::String&)> onLine = {})
        : callback (std::move (onLine))
    {
        previous = juce::Logger::getCurrentLogger();
        juce::Logger::setCurrentLogger (this);
    }

    ~LogCapture() override
    {
        juce::Logger::setCurrentLogger (previous);
    }

    juce::StringArray getLines() const
    {
        const juce::ScopedLock sl (lock);
        return lines;
    }

    /** True when some line starts with the text. */
    bool hasLineStartingWith (const juce::String& start) const
    {
        for (const auto& line : getLines())
            if (line.startsWith (start))
                return true;
        return false;
    }

    int countLinesStartingWith (const juce::String& start) const
    {
        int count = 0;
        for (const auto& line : getLines())
            if (line.startsWith (start))
                ++count;
        return count;
    }

protected:
    void logMessage (const juce::String& message) override
    {
        // The test script fails a run on any assertion line in the output, so those lines go
        // out as well as into the capture.
        if (message.startsWith ("JUCE Assertion failure"))
            juce::Logger::outputDebugString (message);

        if (callback)
            callback (message);

        const juce::ScopedLock sl (lock);
        lines.add (message);
    }

private:
    juce::Logger* previous = nullptr;
    std::function<void (const juce::String&)> callback;
    juce::CriticalSection lock;
    juce::StringArray lines;
};
