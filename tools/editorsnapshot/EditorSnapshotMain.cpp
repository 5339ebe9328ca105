// vorn-editor-snapshot --out <folder> [--samples <folder holding samples.qpak>]
//                      [--library <folder holding Kits, Beats and Mappings>]
//
// Opens the instrument's editor over a running processor and writes a PNG of every page and
// overlay into <folder> (home.png, beatmaker.png, midi_mapping.png ...). With --samples the
// processor loads that pack (the demo kit: scripts/demo-kit build/release puts it into the user's
// samples folder, which vorn-demokit --samples-folder prints) and plays a beat while the
// pictures are taken, so meters, play-heads, voices and names show as they do in use. With
// --library the library folders are copied in first (the factory library that
// scripts/factory-library installs), so the kit and beat menus hold names. User
// folders point into a temporary folder; nothing of the user's is read or written.

#include "EditorViews.h"

#include "editor/PluginEditor.h"
#include "platform/Platform.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
/** Calls processBlock about as often as a sound card would, until stopped. */
class FakeAudioThread : public juce::Thread
{
public:
    explicit FakeAudioThread (PluginProcessor& p) : juce::Thread ("Snapshot Audio"), processor (p) {}

    ~FakeAudioThread() override { stopThread (5000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;

        while (! threadShouldExit())
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            wait ((int) (1000.0 * blockSize / sampleRate));
        }
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

private:
    PluginProcessor& processor;
};

/** A plain rock beat in bar 1: kick on 1 and 3, snare on 2 and 4, eighth-note hats with a
    doubled last step. */
void writeBeat (PluginProcessor& p)
{
    for (int lane = 0; lane < numLanes; ++lane)
        p.setNumSteps (0, lane, 8);

    for (int step = 0; step < 8; ++step)
    {
        p.setSubstepVelocity (0, 2, step, 0, step % 2 == 0 ? 0.85f : 0.55f);

        if (step % 4 == 0)
            p.setSubstepVelocity (0, 0, step, 0, 1.0f);

        if (step % 4 == 2)
            p.setSubstepVelocity (0, 1, step, 0, 0.9f);
    }

    p.patterns[0][2].numSubsteps[7] = 2;
    p.setSubstepVelocity (0, 2, 7, 1, 0.4f);
    p.setSubstepFeel (0, 1, 6, 0, 0.3f);
}

int run (const juce::StringPairArray& args)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (args["--out"].isEmpty())
    {
        std::cerr << "usage: vorn-editor-snapshot --out <folder> [--samples <folder holding samples.qpak>]"
                     " [--library <folder holding Kits, Beats and Mappings>]" << std::endl;
        return 2;
    }

    const auto out = cwd.getChildFile (args["--out"]);
    out.createDirectory();

    // A name of its own: runs side by side would otherwise share one scratch folder and the
    // first to finish would delete it under the others.
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("vorn-editor-snapshot-" + juce::Uuid().toString());
    scratch.getChildFile ("Documents").createDirectory();
    Platform::setDocumentsFolderOverride (scratch.getChildFile ("Documents"));

    if (args["--samples"].isNotEmpty())
    {
        PluginProcessor::getSettingsFolder().createDirectory();
        PluginProcessor::getSettingsFolder().getChildFile ("samples_path.txt")
            .replaceWithText (cwd.getChildFile (args["--samples"]).getFullPathName());
    }

    if (args["--library"].isNotEmpty())
    {
        const auto library = cwd.getChildFile (args["--library"]);

        for (auto* folder : { "Kits", "Beats", "Mappings" })
            if (library.getChildFile (folder).isDirectory())
                library.getChildFile (folder).copyDirectoryTo (PluginProcessor::getContentFolder().getChildFile (folder));
    }

    int written = 0;

    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        PluginProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        for (int i = 0; i < 6000 && processor.loadingInProgress.load(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        std::cout << "samples " << (processor.samplesMissing.load() ? "missing" : "loaded") << std::endl;

        processor.prepareToPlay (FakeAudioThread::sampleRate, FakeAudioThread::blockSize);
        processor.syncMode = false;
        writeBeat (processor);
        processor.queuedBar = 0;

        FakeAudioThread audio (processor);
        audio.startThread();

        std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
        auto* editor = dynamic_cast<PluginEditor*> (created.get());

        if (editor == nullptr || editor->renderer == nullptr)
        {
            std::cerr << "the editor has no design" << std::endl;
            return 1;
        }

        // A few display ticks with the beat running; the first view waits for the memory
        // figure, which the editor refreshes about once a second.
        bool first = true;
        const auto settle = [&first]
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (first ? 1200 : 400);
            first = false;
        };

        for (const auto& view : paintEditorViews (*editor, settle))
        {
            const auto file = out.getChildFile (view.name + ".png");
            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat png;

            if (stream.openedOk() && png.writeImageToStream (view.image, stream))
            {
                std::cout << file.getFullPathName() << " " << view.image.getWidth() << "x" << view.image.getHeight() << std::endl;
                ++written;
            }
            else
            {
                std::cerr << "could not write " << file.getFullPathName() << std::endl;
            }
        }

        created.reset();
        audio.stopThread (5000);
        processor.releaseResources();
    }

    Platform::setDocumentsFolderOverride ({});
    scratch.deleteRecursively();
    return written > 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringPairArray args;
    for (int i = 1; i + 1 < argc; i += 2)
        args.set (argv[i], juce::String::fromUTF8 (argv[i + 1]));

    return run (args);
}
