// Arbitrary bytes as an input file of vorl-render: opened, checked and, when accepted, rendered.

#include "Options.h"
#include "Render.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// Lives for the whole process (never destroyed: the framework's shutdown order is not ours to
// race at exit); its folder is removed at exit.
struct Scratch
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::TemporaryFile folder;
    juce::File input, output;
    vorl::render::Options options;

    Scratch()
    {
        folder.getFile().createDirectory();
        output = folder.getFile().getChildFile ("out.wav");
        options.blockSize = 256;
        options.knob = 80.0;
        static const std::string path = folder.getFile().getFullPathName().toStdString();
        std::atexit ([] { std::error_code ignored; std::filesystem::remove_all (path, ignored); });
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static auto& scratch = *new Scratch();
    // The format is chosen by the name, as the tool's readers are: each input is tried as each.
    static const char* const names[] = { "in.wav", "in.aiff", "in.flac" };
    const auto& name = names[size % 3];
    const auto input = scratch.folder.getFile().getChildFile (name);
    input.replaceWithData (data, size);

    try
    {
        vorl::render::Job job (scratch.options, input, scratch.output);
        if (job.length > 48000 * 4)
            return 0;   // a header that claims hours of audio: accepted, but not worth rendering here
        job.render();
        if (job.error.isEmpty())
        {
            const auto& r = job.result;
            if (! std::isfinite (r.maxReductionDb) || ! std::isfinite (r.partSeconds))
                std::abort();
        }
    }
    catch (const vorl::render::Failure&)
    {
        // Refused with a message: the expected outcome for most inputs.
    }
    return 0;
}
