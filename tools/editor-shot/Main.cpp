// editor-shot: a picture of the editor as a host shows it, the knob at a given setting, after
// some playing has gone through the processor so that its meters and the face have moved.
// It drives the product as a host does, through the AudioProcessor calls and the knob parameter,
// with the editor factory installed as the plug-in entry installs it.

#include "CreateEditor.h"
#include "DemoClip.h"
#include "VorlEditor.h"
#include "VorlProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace juce
{
// The framework's own single-message dispatch (its modal loops are compiled out in plug-ins).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr auto usage = R"(usage: editor-shot --knob K [--seconds S] [--width W] [--turn N] OUT.png

Opens the editor of a Vorl instance with the knob at K (0 to 100), sized W pixels wide (default
900) as a host would size it, plays S seconds (default 2.2) of the synthesised guitar clip through
it in real time while the editor runs, and writes a snapshot of the editor to OUT.png. With
--turn, the player then turns the knob by N presses of the arrow keys (down when N is negative),
so that the picture shows the knob's value tag.
)";

constexpr double sampleRate = 48000.0;
constexpr int tickSamples = 800;   // one 60 Hz editor frame of audio

void runMessagesFor (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

struct Request
{
    float knob = -1.0f;
    double seconds = 2.2;
    int width = 900;
    int turn = 0;
    juce::File out;
};

bool parse (const juce::StringArray& args, Request& r)
{
    for (auto i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto hasValue = i + 1 < args.size();
        if (arg == "--knob" && hasValue)
            r.knob = args[++i].getFloatValue();
        else if (arg == "--seconds" && hasValue)
            r.seconds = args[++i].getDoubleValue();
        else if (arg == "--width" && hasValue)
            r.width = args[++i].getIntValue();
        else if (arg == "--turn" && hasValue)
            r.turn = args[++i].getIntValue();
        else if (! arg.startsWith ("--") && r.out == juce::File())
            r.out = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        else
            return false;
    }
    return r.knob >= 0.0f && r.knob <= 100.0f && r.seconds > 0.0 && r.seconds <= 60.0 && r.width >= 200
           && r.width <= 4000 && std::abs (r.turn) <= 1000 && r.out != juce::File();
}

int shoot (const Request& r)
{
    VorlProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, tickSamples);
    processor.prepareToPlay (sampleRate, tickSamples);

    auto* knob = &processor.knobParameter();
    knob->setValueNotifyingHost (knob->convertTo0to1 (r.knob));

    vorl::installEditor (processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::fputs ("editor-shot: the processor made no editor\n", stderr);
        return 1;
    }
    // The editor picks its size from the display; the picture should not depend on it.
    editor->setSize (r.width, juce::roundToInt (double (r.width) * editor->getHeight() / editor->getWidth()));
    editor->setVisible (true);   // its timers tick; no window is needed for that

    // Played in step with the editor's clock, one frame of audio per frame of the editor.
    const auto clip = vorl::demo::makeGuitarClip (sampleRate, r.seconds);
    juce::AudioBuffer<float> block (clip.getNumChannels(), tickSamples);
    juce::MidiBuffer midi;
    const auto frameMs = 1000.0 * tickSamples / sampleRate;
    auto due = juce::Time::getMillisecondCounterHiRes();
    for (auto offset = 0; offset < clip.getNumSamples(); offset += tickSamples)
    {
        const auto n = std::min (tickSamples, clip.getNumSamples() - offset);
        block.setSize (clip.getNumChannels(), n, false, false, true);
        for (auto c = 0; c < clip.getNumChannels(); ++c)
            block.copyFrom (c, 0, clip, c, offset, n);
        processor.processBlock (block, midi);
        due += frameMs;
        runMessagesFor (due - juce::Time::getMillisecondCounterHiRes());
    }

    if (auto* vorlEditor = dynamic_cast<VorlEditor*> (editor.get()); vorlEditor != nullptr && r.turn != 0)
    {
        const juce::KeyPress arrow (r.turn > 0 ? juce::KeyPress::upKey : juce::KeyPress::downKey);
        for (auto i = 0; i < std::abs (r.turn); ++i)
            vorlEditor->getDial().keyPressed (arrow);
        runMessagesFor (4.0 * frameMs);   // a few frames of the editor, so that the tag is drawn
    }

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    r.out.deleteFile();
    juce::FileOutputStream stream (r.out);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        std::fprintf (stderr, "editor-shot: cannot write %s\n", r.out.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf ("editor-shot: knob %.0f, %.1f s played -> %s (%d x %d)\n", double (r.knob), r.seconds,
                 r.out.getFileName().toRawUTF8(), image.getWidth(), image.getHeight());
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (auto** a = argv + 1; a < argv + argc; ++a)
        args.add (juce::String::fromUTF8 (*a));
    const auto help = args.contains ("--help") || args.contains ("-h");
    Request request;
    if (help || ! parse (args, request))
    {
        std::fputs (usage, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    juce::ScopedJuceInitialiser_GUI framework;
    return shoot (request);
}
