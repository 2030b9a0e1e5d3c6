// The drawing of VorlEditor's fallback look: the spring emblem and the amber knob.
#include "VorlEditor.h"

#include <cmath>

namespace
{
    const juce::Colour lampAmber (0xffffb020);
    const juce::Colour bronze (0xff6e4c16);
}

//==============================================================================
void VorlEditor::paintSpring (juce::Graphics& g) const
{
    const auto sx = float (fallbackStrip[0]), sy = float (fallbackStrip[1]);
    const auto sw = float (fallbackStrip[2]), sh = float (fallbackStrip[3]);

    // The stroke widths below have lower limits, so an empty strip would not shrink to nothing by
    // itself and has to leave here.
    if (fallbackStrip[2] <= 0 || fallbackStrip[3] <= 0)
        return;

    const auto height = 0.62f * sh;
    const auto top = sy + sh / 2.0f - height / 2.0f;
    const auto middle = top + height / 2.0f;
    const auto bottom = top + height;
    // Height limits the length on a wide strip, width on a narrow one: at 20 high, a strip 600
    // wide gives 140, one 300 wide gives 102.
    const auto length = juce::jmin (7.0f * sh, 0.34f * sw);
    const auto left = sx + sw / 2.0f - length / 2.0f;
    const auto t = juce::jmax (0.13f * height, 1.5f);
    const auto pitch = length / 9.0f;

    juce::Path spring;
    spring.startNewSubPath (left, middle);

    for (int i = 0; i < 9; ++i)
    {
        // Peaks at a quarter and troughs at three quarters of each pitch keep successive points
        // half a pitch apart, across turns too. The inset of t / 2 allows for the stroke lying
        // half on each side of its path.
        spring.lineTo (left + float (i) * pitch + pitch / 4.0f, top + t / 2.0f);
        spring.lineTo (left + float (i) * pitch + 3.0f * pitch / 4.0f, bottom - t / 2.0f);
    }

    spring.lineTo (left + length, middle);
    g.setColour (lampAmber);
    g.strokePath (spring, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));

    const auto u = juce::jmax (0.45f * t, 1.0f);
    g.setColour (rk::palette::muted.withAlpha (0.6f));
    // Centred u beyond the coil's edge with thickness u, each line leaves a gap of u / 2.
    g.drawLine (left - 0.06f * length, top - u, left + 1.06f * length, top - u, u);
    g.drawLine (left - 0.06f * length, bottom + u, left + 1.06f * length, bottom + u, u);
}

void VorlEditor::AmberLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float p,
                                              float startAngle, float endAngle, juce::Slider& slider)
{
    const auto w = float (juce::jmax (width - 12, 0));
    const auto h = float (juce::jmax (height - 12, 0));
    const auto radius = juce::jmin (w, h) / 2.0f;
    const auto t = juce::jmax (0.14f * radius, 3.0f);
    const auto cx = float (x) + 6.0f + w / 2.0f;
    const auto cy = float (y) + 6.0f + h / 2.0f;
    // The stroke straddles its arc, so this puts its outer edge at radius: a 60 by 80 area gives
    // radius 24, t 3.36 and r 22.32.
    const auto r = radius - t / 2.0f;
    const auto enabled = slider.isEnabled();
    const juce::PathStrokeType stroke (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour (enabled ? bronze : rk::palette::rim);
    g.strokePath (track, stroke);

    const auto angle = startAngle + p * (endAngle - startAngle);

    if (p > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, r, r, 0.0f, startAngle, angle, true);
        g.setColour (enabled ? lampAmber : rk::palette::muted);
        g.strokePath (value, stroke);
    }

    // The arcs' inner edge is at r - 0.5 t, which leaves 0.9 t between them and the disc.
    const auto b = r - 1.4f * t;
    g.setColour (rk::palette::coal);
    g.fillEllipse (cx - b, cy - b, 2.0f * b, 2.0f * b);
    g.setColour (bronze);
    g.drawEllipse (cx - b, cy - b, 2.0f * b, 2.0f * b, 1.5f);

    const auto v = juce::jmax (0.12f * b, 3.0f);
    juce::Path pointer;
    // Built pointing up around the origin, because arc angles run clockwise from twelve o'clock.
    // It must be rotated before it is moved to the centre, or it would swing around the
    // component's origin.
    pointer.addRoundedRectangle (-v / 2.0f, -b + 4.0f, v, 0.45f * b, v / 2.0f);
    g.setColour (rk::palette::paper);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
}
