#include "VorlEditor.h"

#include "AssetCatalogue.h"
#include "EditorMath.h"

#include <cmath>

using vorl::approach;
using vorl::radiansPerDegree;
using vorl::unite;

namespace
{
    const juce::String layerNames[] {
        "rig", "handle", "face0", "face1", "face2", "face3", "face4", "face5", "face6", "bites",
        "knobMarks", "lampGlass", "lampRays", "splintersL", "splintersR", "sweat", "flakes",
        "tuner0", "tuner1", "tuner2", "tuner3", "tuner4", "tuner5"
    };

    const float faceThresholds[] { 8.5f, 26.0f, 45.0f, 65.0f, 81.0f, 93.5f };
    constexpr float faceHysteresis = 0.75f;

    const juce::String helpText = juce::String ("One knob. Up to 60 it is a clean studio compressor squeezing a guitar "
                                                "harder and harder, with the level held where it was. Past 60 it goes "
                                                "beyond what the hardware could: louder notes come out quieter, the gain "
                                                "starts to follow the waveform, and the output stage is driven into its "
                                                "rails and its transformer. ")
                                  + "Double-click" + " to reset.";

    rk::ArtSource productArt()
    {
        return { vorl::assets::resourceNames(), vorl::assets::resourceCount(), &vorl::assets::getResource };
    }

}

//==============================================================================
bool VorlEditor::RoundDial::hitTest (int x, int y)
{
    const auto w = float (getWidth());
    const auto h = float (getHeight());

    if (w <= 0.0f || h <= 0.0f)
        return false;

    const auto dx = (float (x) + 0.5f - w * 0.5f) / (w * 0.5f);
    const auto dy = (float (y) + 0.5f - h * 0.5f) / (h * 0.5f);
    return dx * dx + dy * dy <= 1.0f;
}

VorlEditor::Timed::~Timed()
{
    callback = nullptr;
    stopTimer();
}

void VorlEditor::Timed::timerCallback()
{
    if (callback)
        callback();
}

//==============================================================================
VorlEditor::VorlEditor (VorlProcessor& p)
    : VorlEditor (p, productArt(), {})
{
}

VorlEditor::VorlEditor (VorlProcessor& p, const rk::ArtSource& art, Seams seamsToUse)
    : EditorBase (p, art, 600, 450),
      processor (p),
      knob (p.parameterStore, "vorl", "Vorl"),
      seams (std::move (seamsToUse))
{
    parameter = processor.parameterStore.getParameter ("vorl");
    rawValue = processor.parameterStore.getRawParameterValue ("vorl");

    if (! seams.nowMs)
        seams.nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };

    redrawPacer.onRepaint = [this] (juce::Rectangle<int> area)
    {
        if (seams.repaintRequested)
            seams.repaintRequested (area);

        repaint (area);
    };

    knob.slider.setHelpText (helpText);
    addAndMakeVisible (glow);

    const auto artMode = hasFullArt();

    if (artMode)
    {
        setUpArtMode();
    }
    else
    {
        knob.slider.setLookAndFeel (&amberLook);
        addAndMakeVisible (knob);
    }

    lastBlockCount = processor.blockCounter.load();

    frameTimer.callback = [this] { tickDriver(); };
    frameTimer.startTimerHz (artMode ? 60 : 30);

    sizeToDisplay();
}

VorlEditor::~VorlEditor()
{
    frameTimer.stopTimer();
    knob.slider.setLookAndFeel (nullptr);
    dial.setLookAndFeel (nullptr);
}

bool VorlEditor::hasFullArt() const
{
    const auto& art = getArtSet();

    for (const auto& name : layerNames)
    {
        const auto* image = art.find (name);

        if (image == nullptr || image->maxScale == 0)
            return false;
    }

    return art.panel != nullptr && art.panel->maxScale > 0;
}

void VorlEditor::setUpArtMode()
{
    dial.setLookAndFeel (&blank);
    dial.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    dial.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    dial.setTitle ("Vorl");
    const auto description = knob.slider.getDescription();
    dial.setDescription (description.isNotEmpty() ? description : juce::String ("Vorl, from 0 to 100."));
    dial.setHelpText (knob.slider.getHelpText()
                      + " On the face it is the big cream knob on the vice: drag up or down. The face in the vice "
                        "gets angrier as it goes up.");
    dial.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    dial.setRotaryParameters (3.9269907f, 8.6393795f, true);

    if (parameter != nullptr)
    {
        dialAttachment.reset();
        dialAttachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, dial, nullptr);

        if (parameter->getParameterIndex() >= 0)
            dial.getProperties().set ("rkControlParameterIndex", parameter->getParameterIndex());

        dial.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }

    addAndMakeVisible (dial);
    glow.setArtMode();
    glow.setInterceptsMouseClicks (false, false);

    sweatFrames = juce::roundToInt (layoutNumber ("sweatFrames"));
    flakesFrames = juce::roundToInt (layoutNumber ("flakesFrames"));
    viceTops = juce::roundToInt (layoutNumber ("viceTops"));
    sweatCell = layout ("sweatCell");
    flakesCell = layout ("flakesCell");
    bench = layout ("bench");
    readGeometry();

    const auto value = rawValue != nullptr ? rawValue->load() : 35.0f;
    faceIndex = faceTarget = faceIndexFor (value, 2);
    faceTweens = juce::jmax (0, juce::roundToInt (layoutNumber ("faceTweens")));
    facePosition = morphFrom = float (faceTarget);
    faceFrame = juce::roundToInt (float (faceTweens + 1) * facePosition);

    const auto p = parameter != nullptr ? parameter->getValue() : 0.35f;
    knobAngle = (p * 2.0f - 1.0f) * 135.0f;
    handleAngle = value * 3.0f / 100.0f;
    bitesLevel = value >= 75.0f ? 1.0f : 0.0f;
    drawnBites = bitesLevel;
}

void VorlEditor::readGeometry()
{
    auto& g = geometry;
    g.rig = layout ("rig");
    g.knobFace = layout ("knobFace");
    g.knobAngle = layoutNumber ("knobAngle");
    g.face0 = layout ("face0");
    g.bites = layout ("bites");
    g.handle = layout ("handle");
    g.handlePivot = layoutPoint ("handlePivot");
    g.lampGlass = layout ("lampGlass");
    g.lampRays = layout ("lampRays");
    g.lampCentre = layoutPoint ("lampCentre");
    g.headCentre = layoutPoint ("headCentre");
    g.splinters[0] = layout ("splintersL");
    g.splinters[1] = layout ("splintersR");
    g.bitePoint[0] = layoutPoint ("biteL");
    g.bitePoint[1] = layoutPoint ("biteR");

    for (int i = 0; i < 6; ++i)
    {
        g.tuners[i] = layout ("tuner" + juce::String (i));
        g.tunerRoot[i] = layoutPoint ("tunerRoot" + juce::String (i));
    }

    for (int i = 0; i < juce::jmax (0, sweatFrames); ++i)
        g.sweatAt.push_back (layoutPoint ("sweatAt" + juce::String (i)));

    for (int i = 0; i < juce::jmax (0, viceTops); ++i)
        g.viceTop.push_back (layoutPoint ("viceTop" + juce::String (i)));
}

float VorlEditor::layoutNumber (const juce::String& name) const
{
    const auto value = getArtSet().lookupPath ("layout." + name);

    if (const auto* array = value.getArray())
        return array->isEmpty() ? 0.0f : float (static_cast<double> (array->getReference (0)));

    return value.isDouble() || value.isInt() || value.isInt64() ? float (static_cast<double> (value)) : 0.0f;
}

juce::Rectangle<float> VorlEditor::layout (const juce::String& name) const
{
    return getArtSet().layout (name, {});
}

juce::Point<float> VorlEditor::layoutPoint (const juce::String& name) const
{
    return layout (name).getPosition();
}

//==============================================================================
void VorlEditor::layoutContent (juce::Rectangle<int> area)
{
    paintCache.clear();

    if (hasFullArt())
    {
        const auto t = designTransform();
        dial.setBounds (layout ("knobHit").transformedBy (t).getSmallestIntegerContainer());
        glow.setBounds (layout ("lampGlass").transformedBy (t).getSmallestIntegerContainer());
        return;
    }

    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto q = juce::jmin (h, h / 4);
    const auto s = juce::jmin (q, 64);
    glow.setBounds (x + (w - s) / 2, y + (q - s) / 2, s, s);

    auto a = h - q;
    auto d = juce::jmax (18, a / 9);
    d = juce::jmin (d, a);
    a -= d;

    fallbackStrip[0] = x;
    fallbackStrip[1] = y + q + a;
    fallbackStrip[2] = w;
    fallbackStrip[3] = d;

    const auto k = juce::jmin (a, w);
    knob.setBounds (x + (w - k) / 2, y + q + (a - k) / 2, k, k);
}

juce::AffineTransform VorlEditor::designTransform() const
{
    const auto area = getDesignArea();
    return juce::AffineTransform::scale (getDesignScale()).translated (float (area.getX()), float (area.getY()));
}

juce::AffineTransform VorlEditor::knobTransform (float angleDegrees) const
{
    const auto& r = geometry.knobFace;
    const auto c = r.getCentre();
    const auto aspect = r.getWidth() / juce::jmax (r.getHeight(), 1.0f);

    return juce::AffineTransform::translation (-c.x, -c.y)
        .scaled (1.0f / aspect, 1.0f)
        .rotated ((angleDegrees - geometry.knobAngle) * radiansPerDegree)
        .scaled (aspect, 1.0f)
        .translated (c.x, c.y);
}

//==============================================================================
juce::String VorlEditor::faceLayerName (int frame) const
{
    const auto steps = faceTweens + 1;
    const auto k = frame / steps;
    const auto j = frame % steps;

    if (j == 0)
        return "face" + juce::String (k);

    const auto tween = "tween" + juce::String (k) + "_" + juce::String (j);

    if (const auto* image = getArtSet().find (tween); image != nullptr && image->maxScale > 0)
        return tween;

    return "face" + juce::String (2 * j >= steps ? k + 1 : k);
}

//==============================================================================
void VorlEditor::repaintDesign (juce::Rectangle<float> r)
{
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    const auto area = r.transformedBy (designTransform()).getSmallestIntegerContainer().expanded (2)
                          .getIntersection (getDesignArea());

    redrawPacer.request (area);
}

void VorlEditor::repaintOnRig (juce::Rectangle<float> r)
{
    if (rigMoved)
        return;

    repaintDesign (unite (r + previousRigOffset, r + rigOffset));
}

//==============================================================================
void VorlEditor::tickDriver()
{
    const auto now = seams.nowMs();
    const auto dt = lastTickMs > 0.0 ? juce::jlimit (0.001, 0.1, (now - lastTickMs) * 0.001) : 1.0 / 60.0;
    lastTickMs = now;
    tick (float (dt));
}

void VorlEditor::tick (float dt)
{
    if (! hasFullArt())
    {
        tickFallback (dt);
        return;
    }

    clockSeconds += double (dt);
    takeMeters();
    holdReduction (dt);
    followAndDetect (dt);
    knobValue = rawValue != nullptr ? rawValue->load() : 0.0f;

    if (hit)
        respondToHit();

    if (strain)
        respondToStrain();

    moveRig (dt);
    turnKnob();
    updateFace (dt);
    updateBites (dt);
    updateSplinters (dt);
    updateLamp();
    updateHandle (dt);
    updateTuners (dt);
    emitSweat (dt);
    moveParticles (dt);
    repaintParticles (sweat, sweatCell);
    repaintParticles (flakes, flakesCell);
    redrawPacer.endTick();
}

void VorlEditor::tickFallback (float dt)
{
    const auto r = processor.lastBlockReductionDb.load (std::memory_order_relaxed);

    if (r >= fallbackHold)
        fallbackHold = r;
    else
        fallbackHold *= std::pow (0.85f, dt * 30.0f);

    if (fallbackHold < 0.05f)
        fallbackHold = 0.0f;

    glow.setLevel (1.0f - std::exp (-juce::jmax (fallbackHold, 0.0f) / 6.0f), fallbackHold);
}

//==============================================================================
void VorlEditor::takeMeters()
{
    const auto count = processor.blockCounter.load();

    if (count != lastBlockCount)
    {
        lastBlockCount = count;
        idleTicks = 0;
        reductionDb = processor.peakReductionDb.exchange (0.0f);
        const auto peak = processor.peakInputLevel.exchange (0.0f);
        inputLevelDb = peak > 0.0f ? juce::jmax (20.0f * std::log10 (juce::jmax (peak, 1e-10f)), -100.0f) : -100.0f;
    }
    else
    {
        idleTicks = juce::jmin (idleTicks + 1, 1000);

        if (idleTicks > 10)
        {
            reductionDb = 0.0f;
            inputLevelDb = -100.0f;
        }
    }

    signalPresent = inputLevelDb > -60.0f;
    reductionNow = signalPresent ? reductionDb : 0.0f;
}

void VorlEditor::holdReduction (float dt)
{
    if (reductionNow >= heldReductionDb)
        heldReductionDb = reductionNow;
    else
        heldReductionDb *= std::exp (-dt / (signalPresent ? 0.2f : 0.06f));

    if (heldReductionDb < 0.05f)
        heldReductionDb = 0.0f;

    glow.setLevel (1.0f - std::exp (-juce::jmax (heldReductionDb, 0.0f) / 6.0f), heldReductionDb);
}

void VorlEditor::followAndDetect (float dt)
{
    if (signalPresent && ! wasPresent)
    {
        levelFollowDb = inputLevelDb;
        reductionFollowDb = reductionNow;
    }

    wasPresent = signalPresent;

    hit = signalPresent && inputLevelDb > -18.0f && inputLevelDb > levelFollowDb + 6.0f
       && clockSeconds - lastHitTime > 0.12;
    strain = signalPresent && reductionNow > 9.0f && reductionNow > reductionFollowDb + 4.0f
          && clockSeconds - lastStrainTime > 0.45;

    if (signalPresent)
    {
        levelFollowDb = approach (levelFollowDb, inputLevelDb, dt, 0.5f);
        reductionFollowDb = approach (reductionFollowDb, reductionNow, dt, 0.6f);
    }
}

void VorlEditor::respondToStrain()
{
    lastStrainTime = clockSeconds;
    grimaceUntil = clockSeconds + 0.28;
    grimaceOffset = reductionNow > 16.0f ? 3 : 2;
}

void VorlEditor::turnKnob()
{
    const auto p = parameter != nullptr ? parameter->getValue() : 0.0f;
    const auto angle = (p * 2.0f - 1.0f) * 135.0f;

    if (angle != knobAngle)
    {
        knobAngle = angle;
        repaintOnRig (geometry.knobFace.expanded (2.0f));
    }
}

//==============================================================================
int VorlEditor::faceIndexFor (float value, int current) noexcept
{
    int n = 0;

    for (auto t : faceThresholds)
        n += t <= value ? 1 : 0;

    if (n > current)
        return value >= faceThresholds[n - 1] + faceHysteresis ? n : current;

    if (n < current)
        return value <= faceThresholds[current - 1] - faceHysteresis ? n : current;

    return current;
}

void VorlEditor::updateFace (float dt)
{
    faceIndex = faceIndexFor (knobValue, faceIndex);
    const auto grimacing = grimaceUntil > clockSeconds;
    const auto target = juce::jmin (faceIndex + (grimacing ? grimaceOffset : 0), 6);

    if (target != faceTarget)
    {
        morphFrom = facePosition;
        faceTarget = target;
        morphProgress = 0.0f;
        const auto d = std::abs (float (target) - facePosition);

        if (grimacing && float (target) > facePosition)
        {
            morphSeconds = 0.08f;
            fastMorph = true;
        }
        else if (fastMorph)
        {
            morphSeconds = 0.3f;
            fastMorph = false;
        }
        else
        {
            morphSeconds = juce::jmin (0.3f, juce::jmax (0.25f, d) * 0.22f);
        }
    }

    if (morphProgress >= 1.0f)
        return;

    morphProgress = juce::jmin (1.0f, morphProgress + dt / morphSeconds);
    const auto s = juce::jlimit (0.0f, 1.0f, morphProgress);
    const auto e = (3.0f - 2.0f * s) * s * s;
    facePosition = morphFrom + e * (float (faceTarget) - morphFrom);

    if (morphProgress >= 1.0f)
        facePosition = float (faceTarget);

    const auto frame = juce::roundToInt (float (faceTweens + 1) * facePosition);

    if (frame != faceFrame)
    {
        faceFrame = frame;
        repaintOnRig (geometry.face0);
    }
}

//==============================================================================
void VorlEditor::updateLamp()
{
    lampLevel = 1.0f - std::exp (-juce::jmax (heldReductionDb, 0.0f) / 6.0f);

    if (lampLevel < 0.004f)
    {
        lampLevel = 0.0f;
        rayPulse = 1.0f;
    }
    else
    {
        rayPulse = std::sin (float (clockSeconds) * 15.707964f) * (lampLevel * 0.05f) + (lampLevel * 0.1f + 0.9f);
    }

    if (std::abs (lampLevel - drawnLampLevel) > 0.003f || std::abs (rayPulse - drawnRayPulse) > 0.002f
        || (lampLevel != drawnLampLevel && lampLevel == 0.0f))
    {
        const auto scale = juce::jmax (drawnRayPulse, rayPulse);
        const auto c = geometry.lampCentre;
        const auto rays = geometry.lampRays.transformedBy (juce::AffineTransform::scale (scale, scale, c.x, c.y));
        repaintOnRig (unite (rays, geometry.lampGlass).expanded (1.0f));
        drawnLampLevel = lampLevel;
        drawnRayPulse = rayPulse;
    }
}

//==============================================================================
VorlEditor::Glow::Glow()
{
    setTitle ("Gain reduction light");
    setDescription ("Gain reduction light: dark");
    setHelpText ("Glows brighter the harder Vorl is pressing the level down.");
    setInterceptsMouseClicks (false, false);
}

int VorlEditor::Glow::wordIndexFor (float r) noexcept
{
    if (r < 0.5f)
        return 0;

    if (r < 6.0f)
        return 1;

    return r < 18.0f ? 2 : 3;
}

void VorlEditor::Glow::setLevel (float brightness, float reductionDb)
{
    if (std::abs (brightness - level) > 0.004f || (brightness != level && brightness == 0.0f))
    {
        level = brightness;

        if (! artMode)
            repaint();
    }

    const auto index = wordIndexFor (reductionDb);

    if (index != wordIndex)
    {
        static const char* const words[] { "dark", "glowing", "bright", "blazing" };
        wordIndex = index;
        setDescription ("Gain reduction light: " + juce::String (words[index]));
        ++announcements;

        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    }
}

void VorlEditor::Glow::setArtMode()
{
    artMode = true;
}

std::unique_ptr<juce::AccessibilityHandler> VorlEditor::Glow::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

void VorlEditor::Glow::paint (juce::Graphics& g)
{
    if (artMode)
        return;

    const juce::Colour lampAmber (0xffffb020), soot (0xff2e1f08), cream (0xfffff0c8);
    const auto w = float (getWidth()), h = float (getHeight());
    const auto cx = w / 2.0f, cy = h / 2.0f;
    const auto m = juce::jmin (w, h);
    const auto e = 0.42f * m;
    const auto f = e / 2.0f;

    if (level > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (lampAmber.withAlpha (0.55f * level), cx, cy,
                                                 lampAmber.withAlpha (0.0f), cx + m / 2.0f, cy, true));
        g.fillEllipse (cx - m / 2.0f, cy - m / 2.0f, m, m);
    }

    const auto rimSize = e + 0.1f * m;
    g.setColour (rk::palette::rim);
    g.fillEllipse (cx - rimSize / 2.0f, cy - rimSize / 2.0f, rimSize, rimSize);

    g.setGradientFill (juce::ColourGradient (soot.interpolatedWith (cream, 0.9f * level), cx, cy,
                                             soot.interpolatedWith (lampAmber, level), cx + f, cy, true));
    g.fillEllipse (cx - f, cy - f, e, e);

    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.fillEllipse (juce::Rectangle<float> (0.22f * e, 0.16f * e).withCentre ({ cx - 0.14f * e, cy - 0.2f * e }));
}
