/*
 * Draws a rendered Job as one image: four panels stacked over a common time axis, fed from the
 * trace that the render left in the job's result. Each panel follows the same path: find the value
 * range, build a Panel that maps values to pixels, draw its frame and grid, then lay the data on
 * top. The render must have finished first, because the trace is read without any locking.
 * Horizontal positions are time divided by the duration of the input, so one moment falls on the
 * same x in every panel.
 */
#include "Plot.h"

#include <cmath>

namespace vorl::render
{
namespace
{
// Opaque colours. In both the waveform and the loudness panel, muted stands for the input and
// accent for the output, matching the legend in the title row.
const juce::Colour ink (0xff1f1d1b), coal (0xff2a2724), rim (0xff4a453f), paper (0xfff2e9dc), muted (0xff9a918a),
    accent (0xffff7a3d), amber (0xffffc857), green (0xff7ed07e);

// Picks the smallest of 1, 2, 5 or 10 times a power of ten that splits span into at most maxTicks
// intervals. A span of 60 with 4 ticks gives raw 15 and magnitude 10; 10 is too small, so the step
// is 20. The 1e-9 floor keeps log10 away from zero.
double niceStep (double span, int maxTicks)
{
    const auto raw = span / std::max (1, maxTicks);
    const auto magnitude = std::pow (10.0, std::floor (std::log10 (std::max (raw, 1e-9))));
    for (const auto m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * magnitude >= raw)
            return m * magnitude;
    return 10.0 * magnitude;
}

// Maps a value to a pixel row. high must be greater than low, or y divides by zero; drawPlot picks
// its ranges so that this holds.
struct Panel
{
    juce::Rectangle<float> area;
    double low, high;   // value range, bottom to top

    float y (double v) const
    {
        // Values outside the range stick to the nearest edge instead of leaving the panel. With a
        // range of -6 to 0, a bottom at 180 and a height of 80, -1.5 gives 0.75 and lands at 120.
        const auto f = (std::clamp (v, low, high) - low) / (high - low);
        return area.getBottom() - static_cast<float> (f) * area.getHeight();
    }
};

void drawFrame (juce::Graphics& g, const Panel& p, const juce::String& title, const juce::String& unit, double step)
{
    g.setColour (coal);
    g.fillRect (p.area);
    g.setFont (juce::Font (12.0f));
    // Starts at the first multiple of step inside the range: from -42 with step 20 that is -40.
    // The small tolerance keeps the top line when repeated addition lands just above high.
    for (auto v = std::ceil (p.low / step) * step; v <= p.high + 1e-9; v += step)
    {
        const auto yy = p.y (v);
        g.setColour (rim);
        g.drawHorizontalLine (juce::roundToInt (yy), p.area.getX(), p.area.getRight());
        g.setColour (muted);
        // Labels are right-aligned in the space left of the panel, so they depend on the left
        // margin that drawPlot reserves.
        g.drawText (juce::String (v, std::abs (step) < 1.0 ? 1 : 0), juce::Rectangle<float> (0.0f, yy - 7.0f, p.area.getX() - 6.0f, 14.0f),
                    juce::Justification::centredRight);
    }
    g.setColour (paper);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (title + (unit.isEmpty() ? "" : " (" + unit + ")"), p.area.withHeight (18.0f).translated (6.0f, 2.0f),
                juce::Justification::centredLeft);
    g.setColour (rim);
    g.drawRect (p.area);
}

// Works on any container with size and indexing; value i is placed at i * secondsPerValue.
template <typename Values>
void drawLine (juce::Graphics& g, const Panel& p, const Values& values, double secondsPerValue, double duration,
               juce::Colour colour, float thickness)
{
    juce::Path path;
    auto started = false;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const auto v = static_cast<double> (values[i]);
        const auto t = static_cast<double> (i) * secondsPerValue;
        // A value that is not finite or lies below the panel breaks the line, so silence with a
        // loudness of minus infinity leaves a gap rather than a line along the bottom. Values
        // above the panel are kept and clamped by Panel::y.
        if (! std::isfinite (v) || v < p.low - 1e-9 || t > duration)
        {
            started = false;
            continue;
        }
        const auto x = p.area.getX() + static_cast<float> (t / duration) * p.area.getWidth();
        if (started)
            path.lineTo (x, p.y (v));
        else
            path.startNewSubPath (x, p.y (v));
        started = true;
    }
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

juce::Image drawPlot (const Job& job, int width, int height)
{
    const auto& trace = job.result.trace;
    // The floor keeps the divisions by duration defined for extremely short files.
    const auto duration = std::max (1e-3, static_cast<double> (job.length) / job.sampleRate);

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (ink);

    const auto left = 64.0f, right = 16.0f, top = 44.0f, bottom = 40.0f, gap = 14.0f;
    const auto inner = juce::Rectangle<float> (left, top, static_cast<float> (width) - left - right,
                                               static_cast<float> (height) - top - bottom);
    const float weights[] = { 3.0f, 2.0f, 2.2f, 1.3f };
    // The weights add up to 8.5 shares of the height left after three gaps. At 800 pixels that is
    // 674 / 8.5, about 79 each, so the waveform gets about 238. The smallest height the options
    // accept, 150, still leaves 24 pixels to share.
    const auto unit = (inner.getHeight() - 3.0f * gap) / (weights[0] + weights[1] + weights[2] + weights[3]);
    std::array<juce::Rectangle<float>, 4> areas;
    auto y = inner.getY();
    for (std::size_t i = 0; i < 4; ++i)
    {
        areas[i] = { inner.getX(), y, inner.getWidth(), unit * weights[i] };
        y += areas[i].getHeight() + gap;
    }

    g.setColour (paper);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText ("Vorl: " + job.input.getFileName() + " -> " + job.output.getFileName(),
                juce::Rectangle<float> (left, 8.0f, inner.getWidth(), 22.0f), juce::Justification::centredLeft);
    g.setFont (juce::Font (13.0f));
    g.setColour (muted);
    g.drawText ("input", juce::Rectangle<float> (inner.getRight() - 150.0f, 10.0f, 70.0f, 18.0f), juce::Justification::centredRight);
    g.setColour (accent);
    g.drawText ("output", juce::Rectangle<float> (inner.getRight() - 70.0f, 10.0f, 70.0f, 18.0f), juce::Justification::centredRight);

    // Waveform envelopes.
    {
        // The range is never narrower than full scale, and it widens only for output above 1.0. An
        // input louder than that is clamped at the edge.
        auto peak = 1.0f;
        for (const auto v : trace.outputPeak)
            peak = std::max (peak, v);
        const Panel p { areas[0], -static_cast<double> (peak), static_cast<double> (peak) };
        drawFrame (g, p, "waveform", "", niceStep (2.0 * static_cast<double> (peak), 4));
        // The outline runs forwards along the peaks and back along their mirror image, which gives
        // one closed shape to fill.
        const auto drawEnvelope = [&] (const std::vector<float>& env, juce::Colour colour) {
            juce::Path path;
            const auto n = env.size();
            for (std::size_t i = 0; i < n; ++i)
            {
                const auto x = p.area.getX() + static_cast<float> (static_cast<double> (i) * trace.sliceSeconds / duration) * p.area.getWidth();
                i == 0 ? path.startNewSubPath (x, p.y (env[i])) : path.lineTo (x, p.y (env[i]));
            }
            // Testing before decrementing lets an unsigned index run down to 0 without wrapping.
            for (auto i = n; i-- > 0;)
            {
                const auto x = p.area.getX() + static_cast<float> (static_cast<double> (i) * trace.sliceSeconds / duration) * p.area.getWidth();
                path.lineTo (x, p.y (-env[i]));
            }
            path.closeSubPath();
            g.setColour (colour);
            g.fillPath (path);
        };
        // The input goes first so that the translucent output lies over it.
        drawEnvelope (trace.inputPeak, muted.withAlpha (0.55f));
        drawEnvelope (trace.outputPeak, accent.withAlpha (0.6f));
    }

    // Gain reduction, growing downwards.
    {
        auto most = 0.0f;
        for (const auto v : trace.reductionDb)
            most = std::max (most, v);
        // Rounded up to a multiple of 6 dB and never less than 6, so a reduction of 7.2 gives a
        // range of 12 and an untouched file still has a valid panel.
        const auto ceiling = std::max (6.0, std::ceil (static_cast<double> (most) / 6.0) * 6.0);
        const Panel p { areas[1], -ceiling, 0.0 };
        drawFrame (g, p, "gain reduction", "dB", niceStep (ceiling, 4));
        // The trace stores reduction as positive decibels; the sign is flipped so that more
        // reduction hangs lower.
        std::vector<double> negative (trace.reductionDb.size());
        for (std::size_t i = 0; i < negative.size(); ++i)
            negative[i] = -static_cast<double> (trace.reductionDb[i]);
        drawLine (g, p, negative, trace.sliceSeconds, duration, green, 1.5f);
    }

    // Short-term loudness.
    {
        // high starts far below low, so if no value passes the filter the two stay crossed and the
        // fallback range is used.
        auto low = 0.0, high = -200.0;
        for (const auto* series : { &trace.inputShortTerm, &trace.outputShortTerm })
            for (const auto v : *series)
                if (std::isfinite (v) && v > -70.0)
                {
                    low = std::min (low, v);
                    high = std::max (high, v);
                }
        if (high < low)
        {
            low = -60.0;
            high = 0.0;
        }
        // Values from -23.4 to -14.1 give a range of -30 to -12. The extra 6 below also keeps the
        // range open when all values sit on one multiple of 6.
        low = std::floor (low / 6.0) * 6.0 - 6.0;
        high = std::ceil (high / 6.0) * 6.0;
        const Panel p { areas[2], low, high };
        drawFrame (g, p, "short-term loudness", "LUFS", niceStep (high - low, 4));
        // The meters deliver one value per 100 ms, unlike the other traces, which are spaced by
        // sliceSeconds.
        drawLine (g, p, trace.inputShortTerm, 0.1, duration, muted, 1.6f);
        drawLine (g, p, trace.outputShortTerm, 0.1, duration, accent, 1.8f);
    }

    // Knob.
    {
        const Panel p { areas[3], 0.0, 100.0 };
        drawFrame (g, p, "knob", "", 50.0);
        drawLine (g, p, trace.knob, trace.sliceSeconds, duration, amber, 2.0f);
    }

    // Time axis.
    const auto step = niceStep (duration, 12);
    g.setFont (juce::Font (12.0f));
    // A 90 s file has a raw step of 7.5 and so gets a mark every 10 s. The tolerance keeps the
    // last mark when rounding puts it just past the end.
    for (auto t = 0.0; t <= duration + 1e-9; t += step)
    {
        const auto x = inner.getX() + static_cast<float> (t / duration) * inner.getWidth();
        g.setColour (rim);
        for (const auto& a : areas)
            g.drawVerticalLine (juce::roundToInt (x), a.getY(), a.getBottom());
        g.setColour (muted);
        g.drawText (juce::String (t, step < 1.0 ? 1 : 0), juce::Rectangle<float> (x - 30.0f, inner.getBottom() + 4.0f, 60.0f, 16.0f),
                    juce::Justification::centred);
    }
    g.setColour (paper);
    g.drawText ("time (s)", juce::Rectangle<float> (inner.getX(), inner.getBottom() + 20.0f, inner.getWidth(), 16.0f),
                juce::Justification::centred);
    return image;
}
} // namespace vorl::render
