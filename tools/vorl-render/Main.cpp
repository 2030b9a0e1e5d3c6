// vorl-render: runs audio files through the real VorlProcessor, offline, in host-sized blocks.

#include "DemoClip.h"
#include "Options.h"
#include "Plot.h"
#include "Render.h"
#include "Report.h"
#include "VorlProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace vorl::render
{
namespace
{
// The clip is synthesised in full before the target is opened. The writer lives inside the
// callback, so its destructor has completed the WAV header by the time writeAtomically moves the
// temporary file into place.
int writeDemoClip (const Options& options)
{
    juce::WavAudioFormat wav;
    const auto clip = demo::makeGuitarClip (options.demoRate, options.demoSeconds);
    writeAtomically (options.demoClip, [&] (std::unique_ptr<juce::FileOutputStream> stream) {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), options.demoRate, 2, 24, {}, 0));
        if (writer == nullptr)
            throw Failure { "cannot write " + options.demoClip.getFullPathName() };
        // On success the writer owns the stream and will delete it, so the unique_ptr must let go.
        // A null writer leaves the ownership here, which is why the release comes after the check.
        stream.release();
        if (! writer->writeFromAudioSampleBuffer (clip, 0, clip.getNumSamples()))
            throw Failure { "cannot write " + options.demoClip.getFullPathName() };
    });
    std::printf ("vorl-render: wrote %s (%.1f s of synthesised guitar, stereo, %.0f Hz)\n",
                 options.demoClip.getFileName().toRawUTF8(), options.demoSeconds, options.demoRate);
    return 0;
}

// A bar with percent and speed on a terminal; nothing otherwise.
class Progress
{
public:
    // The bar redraws itself with carriage returns, which only work on a terminal, so redirecting
    // stderr silences it even when it is wanted.
    explicit Progress (bool wanted) : enabled (wanted && isatty (STDERR_FILENO) != 0) {}

    void show (double fraction, double audioSeconds)
    {
        if (! enabled)
            return;
        const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        // Thirty cells stand for the whole run: a fraction of 0.5 gives 15 hashes and 15 dots.
        const auto filled = static_cast<int> (fraction * 30.0);
        std::fprintf (stderr, "\r[%s%s] %3d%%  %.0fx real time ", juce::String::repeatedString ("#", filled).toRawUTF8(),
                      juce::String::repeatedString (".", 30 - filled).toRawUTF8(), static_cast<int> (fraction * 100.0),
                      elapsed > 0.0 ? audioSeconds / elapsed : 0.0);
        std::fflush (stderr);
    }

    // Overwrites the bar with 60 spaces and returns to the start of the line, so that the messages
    // that follow do not land on its remains.
    void finish()
    {
        if (enabled)
            std::fprintf (stderr, "\r%60s\r", "");
    }

private:
    bool enabled;
    double started = juce::Time::getMillisecondCounterHiRes();
};

// Builds all the jobs before one of them renders. The Job constructor throws on input it cannot
// use, so one bad file among many stops the run before any audio is written.
std::vector<std::unique_ptr<Job>> makeJobs (const Options& options)
{
    std::vector<std::unique_ptr<Job>> jobs;
    if (options.outDir != juce::File())
    {
        if (! options.outDir.isDirectory() && ! options.outDir.createDirectory())
            throw Failure { "cannot create the output folder " + options.outDir.getFullPathName() };
        juce::StringArray names;
        for (const auto& input : options.inputs)
        {
            // Outputs keep the bare file name: a/take.wav and b/take.wav would both become
            // take.wav in the output folder, and one would replace the other.
            if (names.contains (input.getFileName()))
                throw Failure { "two inputs are named " + input.getFileName() + "; their outputs would collide" };
            names.add (input.getFileName());
            jobs.push_back (std::make_unique<Job> (options, input, options.outDir.getChildFile (input.getFileName())));
        }
    }
    else
    {
        jobs.push_back (std::make_unique<Job> (options, options.inputs[0], options.output));
    }
    return jobs;
}

void renderAll (std::vector<std::unique_ptr<Job>>& jobs, const Options& options)
{
    std::atomic<std::size_t> next { 0 };
    const auto worker = [&] {
        // The atomic increment hands an index to one worker only, so no job is rendered twice.
        // With 3 jobs and 2 threads, whichever thread finishes first takes index 2; an index past
        // the end stops the worker.
        for (auto i = next++; i < jobs.size(); i = next++)
            jobs[i]->render();
    };
    std::vector<std::thread> threads;
    const auto count = std::min (jobs.size(), static_cast<std::size_t> (options.jobs));
    for (std::size_t t = 0; t < count; ++t)
        threads.emplace_back (worker);

    Progress progress (! options.quiet);
    juce::int64 total = 0;
    for (const auto& job : jobs)
        total += job->framesTotal;
    for (;;)
    {
        juce::int64 done = 0;
        auto seconds = 0.0;
        for (const auto& job : jobs)
        {
            // Progress is summed in frames, but jobs may differ in sample rate, so the audio time
            // for the speed figure is converted job by job.
            const auto d = job->framesDone.load (std::memory_order_relaxed);
            done += d;
            seconds += static_cast<double> (d) / job->sampleRate;
        }
        progress.show (static_cast<double> (done) / static_cast<double> (std::max<juce::int64> (1, total)), seconds);
        if (done >= total || next.load() > jobs.size() + count)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        if (std::all_of (jobs.begin(), jobs.end(), [] (const auto& j) { return j->error.isNotEmpty() || j->framesDone.load() >= j->framesTotal; }))
            break;
    }
    // framesDone reaches its total before a job has stored its results and moved its file into
    // place. The join is what makes the jobs complete, so nothing may read their results before
    // it.
    for (auto& t : threads)
        t.join();
    progress.finish();
}

int run (const Options& options)
{
    if (options.demoClip != juce::File())
        return writeDemoClip (options);

    auto jobs = makeJobs (options);
    // Every job restores the one state: its note is said once.
    if (! jobs.empty() && jobs.front()->notice.isNotEmpty())
        std::fprintf (stderr, "vorl-render: note: %s\n", jobs.front()->notice.toRawUTF8());
    renderAll (jobs, options);

    // A failed job is reported and skipped while the others still get their output, but one
    // failure is enough to make the exit code 1.
    auto failures = 0;
    juce::Array<juce::var> reports;
    for (auto& job : jobs)
    {
        if (job->error.isNotEmpty())
        {
            std::fprintf (stderr, "vorl-render: error: %s\n", job->error.toRawUTF8());
            ++failures;
            continue;
        }

        if (options.plot != juce::File())
        {
            const auto image = drawPlot (*job, options.plotWidth, options.plotHeight);
            writeAtomically (options.plot, [&] (std::unique_ptr<juce::FileOutputStream> stream) {
                if (! juce::PNGImageFormat().writeImageToStream (image, *stream))
                    throw Failure { "cannot write the plot " + options.plot.getFullPathName() };
            });
        }
        if (options.stateOut != juce::File())
        {
            // Taken after the render, from the processor that did it, so automation has already
            // moved the knob by now.
            juce::MemoryBlock state;
            job->getProcessor().getStateInformation (state);
            writeAtomically (options.stateOut, [&] (std::unique_ptr<juce::FileOutputStream> stream) {
                if (! stream->write (state.getData(), state.getSize()))
                    throw Failure { "cannot write the state file " + options.stateOut.getFullPathName() };
            });
        }

        if (options.json)
            reports.add (reportJson (*job, options));
        else if (options.report)
            std::printf ("%s\n", reportTable (*job, options).toRawUTF8());
        else
            std::printf ("vorl-render: %s -> %s: %s, %.0f Hz, %.2f s, largest reduction %.1f dB, out %.1f LUFS (in %.1f)\n",
                         job->input.getFileName().toRawUTF8(), job->output.getFileName().toRawUTF8(),
                         job->channels == 1 ? "mono" : "stereo", job->sampleRate,
                         static_cast<double> (job->length) / job->sampleRate, job->result.maxReductionDb,
                         job->result.output.integratedLufs, job->result.input.integratedLufs);
    }
    // A single report is printed as a bare object, several as an array. When no job succeeded the
    // array is empty, so stdout still carries valid JSON.
    if (options.json)
        std::printf ("%s\n", juce::JSON::toString (reports.size() == 1 ? reports[0] : juce::var (reports)).toRawUTF8());
    return failures == 0 ? 0 : 1;
}
} // namespace
} // namespace vorl::render

int main (int argc, char* argv[])
{
    using namespace vorl::render;
    // Declared first so that it outlives the processors, which are created and destroyed within
    // run.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    for (auto i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    // Looked for before parsing, so that help is shown even beside arguments that parse would
    // refuse.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::fputs (usage, stdout);
        return 0;
    }
    if (args.isEmpty())
    {
        std::fputs (usage, stderr);
        return 2;
    }

    // Failures from parsing, from building the jobs and from writing the plot, state or demo clip
    // end here with their own exit code. Those raised while rendering do not: Job::render keeps
    // them in the job.
    try
    {
        return run (Options::parse (args));
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "vorl-render: error: %s\n", failure.message.toRawUTF8());
        return failure.exitCode;
    }
}
