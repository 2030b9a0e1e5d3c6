/*
 * Turns the command line into a checked Options value and automation text into a list of timed
 * knob points. Options::parse walks the arguments once, checking each value as it is read, and
 * tests combinations only after the loop because options may come in any order. Text passes
 * through small helpers that return nothing for malformed input, and the caller turns that into a
 * Failure naming the text. Misuse of the command line carries exit code 2, while a missing or
 * faulty automation file keeps the default of 1. Automation::valueAt later relies on the time
 * order that Automation::parse enforces.
 */
#include "Options.h"

#include <cmath>
#include <thread>

namespace vorl::render
{
// The figures in this text are prose and do not follow the code. The defaults live in Options and
// in outputFormatFor, the knob's 35 in Automation::valueAt and the Job constructor, and the 3 s of
// settling in Job::renderInto; a change there needs one here too.
const char* const usage = R"(usage: vorl-render IN OUT [options]
       vorl-render IN... --out-dir DIR [options]
       vorl-render --demo-clip OUT [--seconds S] [--rate HZ]

Renders audio files (WAV, AIFF or FLAC; mono or stereo) through Vorl, offline, in host-sized
blocks at each file's own rate. OUT's extension picks its format.

  --knob K             knob 0..100 for the whole file (default: the restored state's, else 35)
  --automate FILE      knob automation: lines "seconds value", linear between points,
                       applied at block starts through the host-facing parameter
  --bypass A-B[,C-D]   host-bypass these ranges (seconds), as a host's bypass button does
  --state-in FILE      restore a saved plug-in state (the bytes --state-out writes) first
  --state-out FILE     save the plug-in state after rendering (carries the learned part level)
  --compensate         drop the 47 samples of latency, so OUT lines up with IN
  --block N            samples per host block, 1..65536 (default 512)
  --rate HZ            require this sample rate; a file at another rate is refused
  --bits 16|24|32      output sample format: 32 = float (WAV only, the WAV default),
                       24 (AIFF and FLAC default), 16 with TPDF dither
  --report             print loudness (BS.1770), peaks, gain reduction and the part level
  --json               print the report as JSON instead
  --plot FILE.png      draw envelopes, gain reduction, short-term loudness and the knob
  --plot-size WxH      size of the plot in pixels (default 1200x800)
  --out-dir DIR        batch form: render every IN into DIR under its own name
  -j N                 render N files at once (default: the machine's cores)
  --quiet              no progress bar
  --help               this text

The settled figures of --report leave out the first 3 s (the first half of shorter files),
while the level hold finds its way.

example:
  vorl-render take1.wav take1-vorl.wav --knob 70 --compensate --report --plot take1.png
)";

namespace
{
// Returns nothing for malformed text, so callers can tell it from a real 0. The character filter
// comes first because getDoubleValue reads a word such as "abc" as 0; it also keeps out "inf" and
// "nan", and isfinite refuses a value too large for a double.
std::optional<double> number (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE"))
        return std::nullopt;
    const auto value = t.getDoubleValue();
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

// Digits only, so a sign or a decimal point is refused. Nine digits reach at most 999999999, which
// fits an int, so getIntValue cannot overflow.
std::optional<int> wholeNumber (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 9)
        return std::nullopt;
    return t.getIntValue();
}

// A relative path is taken from the working directory; getChildFile returns an absolute path
// unchanged.
juce::File fileArgument (const juce::String& argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

// Ranges may overlap and come in any order, since the renderer only asks whether any of them
// contains a given time.
std::vector<TimeRange> parseRanges (const juce::String& text)
{
    std::vector<TimeRange> ranges;
    for (const auto& item : juce::StringArray::fromTokens (text, ",", ""))
    {
        // The search starts at index 1 so that a leading minus is not taken for the separator.
        // "1.5-3" splits at index 3 into 1.5 and 3; "-1-3" splits into -1 and 3 and is then
        // refused for its negative start.
        const auto dash = item.indexOfChar (1, '-');
        const auto start = dash > 0 ? number (item.substring (0, dash)) : std::nullopt;
        const auto end = dash > 0 ? number (item.substring (dash + 1)) : std::nullopt;
        if (! start || ! end || *start < 0.0 || *end <= *start)
            throw Failure { "--bypass wants ranges like 1.5-3,6-7 (seconds, start before end), not " + item.quoted(), 2 };
        ranges.push_back ({ *start, *end });
    }
    return ranges;
}
} // namespace

double Automation::valueAt (double seconds) const
{
    // parse never returns an empty list, so this serves an Automation built without it, with the
    // same 35 the renderer uses when no knob is given.
    if (points.empty())
        return 35.0;
    if (seconds <= points.front().first)
        return points.front().second;
    for (std::size_t i = 1; i < points.size(); ++i)
    {
        const auto& [t1, v1] = points[i];
        // The strict comparison passes over points at exactly this time, so of two points sharing
        // a time the later one wins and the knob steps. With 0:20, 2:20, 2:80 and 4:80, the value
        // just before 2 s is 20 and at 2 s it is 80.
        if (seconds < t1)
        {
            const auto& [t0, v0] = points[i - 1];
            // With points 0:0 and 10:50, time 4 gives 0 + 50 * 4 / 10 = 20. The test on t1 and t0
            // keeps the division defined.
            return t1 > t0 ? v0 + (v1 - v0) * (seconds - t0) / (t1 - t0) : v1;
        }
    }
    return points.back().second;
}

Automation Automation::parse (const juce::String& text, const juce::String& fileName)
{
    Automation automation;
    auto lineNumber = 0;
    for (const auto& rawLine : juce::StringArray::fromLines (text))
    {
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line an editor shows.
        ++lineNumber;
        const auto line = rawLine.upToFirstOccurrenceOf ("#", false, false).trim();
        if (line.isEmpty())
            continue;
        const auto fields = juce::StringArray::fromTokens (line, " \t", "");
        const auto where = fileName + ":" + juce::String (lineNumber) + ": ";
        if (fields.size() != 2)
            throw Failure { where + "expected \"seconds value\", found " + line.quoted() };
        const auto t = number (fields[0]);
        const auto v = number (fields[1]);
        if (! t || *t < 0.0)
            throw Failure { where + "time must be a number of seconds from 0, not " + fields[0].quoted() };
        if (! v || *v < 0.0 || *v > 100.0)
            throw Failure { where + "knob value must be 0 to 100, not " + fields[1].quoted() };
        // Equal times are allowed, since that is how a step is written. An earlier time is refused
        // because valueAt scans forwards and needs the points in order.
        if (! automation.points.empty() && *t < automation.points.back().first)
            throw Failure { where + "times must not go backwards" };
        automation.points.emplace_back (*t, *v);
    }
    if (automation.points.empty())
        throw Failure { fileName + ": no automation points" };
    return automation;
}

Options Options::parse (const juce::StringArray& args)
{
    Options o;
    // hardware_concurrency may return 0 when the count is unknown, and at least one worker is
    // needed.
    o.jobs = std::max (1, static_cast<int> (std::thread::hardware_concurrency()));
    juce::StringArray positional;

    // Each option overwrites what an earlier copy of it set, so the last one given wins. Anything
    // without a leading dash is collected as a file name, as is a single "-", and gets its meaning
    // after the loop.
    for (auto i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Taking the value also advances i, so the loop does not see it as an argument of its own.
        // It is taken as it stands even when it starts with a dash: "--knob -5" reaches the range
        // check and fails there.
        const auto value = [&]() -> juce::String {
            if (i + 1 >= args.size())
                throw Failure { arg + " needs a value", 2 };
            return args[++i];
        };

        if (arg == "--knob")
        {
            const auto text = value();
            const auto k = number (text);
            if (! k || *k < 0.0 || *k > 100.0)
                throw Failure { "knob must be a number from 0 to 100, not " + text, 2 };
            o.knob = *k;
        }
        else if (arg == "--automate")
        {
            // The file is read and checked during parsing, so a mistake in it shows up before any
            // audio is opened.
            const auto file = fileArgument (value());
            if (! file.existsAsFile())
                throw Failure { "no such automation file: " + file.getFullPathName() };
            o.automation = Automation::parse (file.loadFileAsString(), file.getFileName());
        }
        else if (arg == "--bypass")
            o.bypass = parseRanges (value());
        else if (arg == "--state-in")
            o.stateIn = fileArgument (value());
        else if (arg == "--state-out")
            o.stateOut = fileArgument (value());
        else if (arg == "--compensate")
            o.compensate = true;
        else if (arg == "--block")
        {
            const auto text = value();
            const auto n = wholeNumber (text);
            if (! n || *n < 1 || *n > 65536)
                throw Failure { "block size must be a whole number from 1 to 65536, not " + text, 2 };
            o.blockSize = *n;
        }
        else if (arg == "--rate")
        {
            const auto text = value();
            const auto r = number (text);
            if (! r || *r <= 0.0)
                throw Failure { "rate must be a positive number of Hz, not " + text, 2 };
            o.rate = *r;
        }
        else if (arg == "--bits")
        {
            const auto text = value();
            const auto b = wholeNumber (text);
            if (! b || (*b != 16 && *b != 24 && *b != 32))
                throw Failure { "bits must be 16, 24 or 32, not " + text, 2 };
            o.bits = *b;
        }
        else if (arg == "--report")
            o.report = true;
        else if (arg == "--json")
            o.report = o.json = true;
        else if (arg == "--plot")
            o.plot = fileArgument (value());
        else if (arg == "--plot-size")
        {
            const auto text = value();
            // The x may be in either case. Without one, the first call returns the whole text and
            // the second an empty string, so "1200" fails on its height.
            const auto w = wholeNumber (text.upToFirstOccurrenceOf ("x", false, true));
            const auto h = wholeNumber (text.fromFirstOccurrenceOf ("x", false, true));
            if (! w || ! h || *w < 200 || *h < 150 || *w > 8000 || *h > 8000)
                throw Failure { "plot size must be WxH from 200x150 to 8000x8000, not " + text, 2 };
            o.plotWidth = *w;
            o.plotHeight = *h;
        }
        else if (arg == "--out-dir")
            o.outDir = fileArgument (value());
        else if (arg == "-j")
        {
            const auto text = value();
            const auto n = wholeNumber (text);
            if (! n || *n < 1 || *n > 256)
                throw Failure { "-j wants a number of files at once from 1 to 256, not " + text, 2 };
            o.jobs = *n;
        }
        else if (arg == "--quiet")
            o.quiet = true;
        else if (arg == "--demo-clip")
            o.demoClip = fileArgument (value());
        else if (arg == "--seconds")
        {
            const auto s = number (value());
            if (! s || *s <= 0.0 || *s > 600.0)
                throw Failure { "--seconds wants 0 to 600", 2 };
            o.demoSeconds = *s;
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
            throw Failure { "unknown option " + arg + " (see --help)", 2 };
        else
            positional.add (arg);
    }

    // The demo form returns before the checks on inputs and outputs, which do not apply to it.
    // Here --rate sets the rate of the clip; in the other forms it is the rate that inputs must
    // have.
    if (o.demoClip != juce::File())
    {
        if (! positional.isEmpty())
            throw Failure { "--demo-clip takes no input files", 2 };
        if (o.rate)
            o.demoRate = *o.rate;
        return o;
    }

    if (o.knob && o.automation)
        throw Failure { "give either --knob or --automate, not both", 2 };

    if (o.outDir != juce::File())
    {
        if (positional.isEmpty())
            throw Failure { "--out-dir needs at least one input file", 2 };
        for (const auto& p : positional)
            o.inputs.add (fileArgument (p));
        // The plot and the state are written once per job to the one path given, so in a batch
        // each file would replace the one before.
        if (o.plot != juce::File() || o.stateOut != juce::File())
            throw Failure { "--plot and --state-out name one file: use them without --out-dir", 2 };
    }
    else
    {
        if (positional.size() != 2)
            throw Failure { positional.isEmpty() ? juce::String ("needs IN and OUT (see --help)")
                                                 : "needs exactly IN and OUT, or several inputs with --out-dir", 2 };
        o.inputs.add (fileArgument (positional[0]));
        o.output = fileArgument (positional[1]);
    }
    return o;
}
} // namespace vorl::render
