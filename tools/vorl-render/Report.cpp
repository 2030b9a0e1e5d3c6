/*
 * Turns a finished job's measurements into two reports: a fixed-width text table and a JSON
 * object. Both read the same job.result and take the knob wording from one helper, but they round
 * differently: the table shows levels to one decimal, the JSON to two. Neither looks at job.error
 * or waits for render(), so call them once rendering has succeeded. Both divide length by
 * sampleRate, which is 0 until the job sets it.
 */
#include "Report.h"

#include <cmath>

namespace vorl::render
{
namespace
{
// Any non-finite value prints as "-inf", NaN and positive infinity included.
juce::String fixed (double value, const char* unit)
{
    if (! std::isfinite (value))
        return juce::String ("-inf ") + unit;
    return juce::String (value, 1) + " " + unit;
}

// JSON has no infinity or NaN, so those become a void var, written as null. Others round to two
// decimals: -14.237 scales to -1423.7, rounds to -1424 and gives -14.24.
juce::var jsonNumber (double value)
{
    if (! std::isfinite (value))
        return {};
    return std::round (value * 100.0) / 100.0;
}

// The order sets precedence: automation hides a fixed knob, and a fixed knob hides a loaded state.
juce::String knobDescription (const Options& options)
{
    if (options.automation)
        return "automated";
    if (options.knob)
        return juce::String (*options.knob);
    return options.stateIn != juce::File() ? "from state" : "35";
}

juce::var levels (const LoudnessMeter::Result& whole, const LoudnessMeter::Result& settled)
{
    // The returned var takes a reference to this object and frees it with the last one, so no
    // delete is needed.
    auto* o = new juce::DynamicObject();
    o->setProperty ("integratedLufs", jsonNumber (whole.integratedLufs));
    o->setProperty ("loudnessRangeLu", jsonNumber (whole.rangeLu));
    o->setProperty ("settledIntegratedLufs", jsonNumber (settled.integratedLufs));
    o->setProperty ("settledLoudnessRangeLu", jsonNumber (settled.rangeLu));
    o->setProperty ("samplePeakDbfs", jsonNumber (whole.samplePeakDbfs));
    o->setProperty ("truePeakDbtp", jsonNumber (whole.truePeakDbtp));
    return o;
}
} // namespace

juce::String reportTable (const Job& job, const Options& options)
{
    const auto& r = job.result;
    // Padding never cuts text. "  settled (from 3.0 s)" fills 22 of the 24 columns; from 1000.0 s
    // the label needs 25 and pushes its row right by one.
    const auto row = [] (const juce::String& name, const juce::String& in, const juce::String& out) {
        return name.paddedRight (' ', 24) + in.paddedLeft (' ', 12) + out.paddedLeft (' ', 12) + "\n";
    };
    const auto settled = "settled (from " + juce::String (r.settledFromSeconds, 1) + " s)";

    juce::String s;
    s << job.input.getFileName() << " -> " << job.output.getFileName() << ": knob " << knobDescription (options) << ", "
      << (job.channels == 1 ? "mono" : "stereo") << ", " << juce::String (job.sampleRate, 0) << " Hz, "
      << juce::String (static_cast<double> (job.length) / job.sampleRate, 2) << " s\n";
    s << row ("", "input", "output");
    s << row ("integrated loudness", fixed (r.input.integratedLufs, "LUFS"), fixed (r.output.integratedLufs, "LUFS"));
    s << row ("  " + settled, fixed (r.inputSettled.integratedLufs, "LUFS"), fixed (r.outputSettled.integratedLufs, "LUFS"));
    s << row ("loudness range", fixed (r.input.rangeLu, "LU"), fixed (r.output.rangeLu, "LU"));
    s << row ("  " + settled, fixed (r.inputSettled.rangeLu, "LU"), fixed (r.outputSettled.rangeLu, "LU"));
    s << row ("sample peak", fixed (r.input.samplePeakDbfs, "dBFS"), fixed (r.output.samplePeakDbfs, "dBFS"));
    s << row ("true peak", fixed (r.input.truePeakDbtp, "dBTP"), fixed (r.output.truePeakDbtp, "dBTP"));
    s << "gain reduction          largest " << fixed (r.maxReductionDb, "dB") << ", mean " << fixed (r.meanReductionDb, "dB") << "\n";
    s << "part level              ";
    if (r.partSeconds > 0.0)
        s << fixed (r.partLevelDb, "dB") << " learned over " << juce::String (r.partSeconds, 2) << " s\n";
    else
        s << "nothing learned\n";
    s << "latency                 " << r.latencySamples << " samples" << (options.compensate ? " (compensated)" : "") << "\n";
    return s;
}

juce::var reportJson (const Job& job, const Options& options)
{
    const auto& r = job.result;
    auto* o = new juce::DynamicObject();
    o->setProperty ("input", job.input.getFullPathName());
    o->setProperty ("output", job.output.getFullPathName());
    // A set knob keeps its numeric type; otherwise this is a string, even for the default "35".
    o->setProperty ("knob", options.knob ? juce::var (*options.knob) : juce::var (knobDescription (options)));
    o->setProperty ("channels", job.channels);
    o->setProperty ("sampleRate", job.sampleRate);
    o->setProperty ("seconds", static_cast<double> (job.length) / job.sampleRate);
    o->setProperty ("settledFromSeconds", r.settledFromSeconds);
    o->setProperty ("in", levels (r.input, r.inputSettled));
    o->setProperty ("out", levels (r.output, r.outputSettled));
    o->setProperty ("maxGainReductionDb", jsonNumber (r.maxReductionDb));
    o->setProperty ("meanGainReductionDb", jsonNumber (r.meanReductionDb));
    // Null separates "nothing learned" from a real level of 0 dB, which is also the field's
    // initial value.
    o->setProperty ("partLevelDb", r.partSeconds > 0.0 ? jsonNumber (r.partLevelDb) : juce::var());
    o->setProperty ("partSeconds", r.partSeconds);
    o->setProperty ("latencySamples", r.latencySamples);
    o->setProperty ("compensated", options.compensate);
    return o;
}
} // namespace vorl::render
