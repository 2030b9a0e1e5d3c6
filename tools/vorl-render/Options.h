#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace vorl::render
{
// A problem the user has to fix: one line for stderr and the exit code.
struct Failure
{
    juce::String message;
    int exitCode = 1;
};

// Knob values over time, linear between points; before the first and after the last point the
// nearest value holds.
struct Automation
{
    std::vector<std::pair<double, double>> points;   // seconds, knob

    double valueAt (double seconds) const;
    static Automation parse (const juce::String& text, const juce::String& fileName);
};

struct TimeRange
{
    double start = 0.0, end = 0.0;
    bool contains (double t) const { return t >= start && t < end; }
};

struct Options
{
    juce::Array<juce::File> inputs;
    juce::File output;                // single-file form
    juce::File outDir;                // batch form

    std::optional<double> knob;
    std::optional<Automation> automation;
    std::vector<TimeRange> bypass;
    juce::File stateIn, stateOut;
    bool compensate = false;
    int blockSize = 512;
    std::optional<double> rate;
    std::optional<int> bits;

    bool report = false;
    bool json = false;
    juce::File plot;
    int plotWidth = 1200, plotHeight = 800;

    int jobs = 1;
    bool quiet = false;

    juce::File demoClip;
    double demoSeconds = 12.0, demoRate = 48000.0;

    static Options parse (const juce::StringArray& args);
};

extern const char* const usage;
} // namespace vorl::render
