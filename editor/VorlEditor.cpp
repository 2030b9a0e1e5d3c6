/*
 * Runs an editor window around one parameter, either as an animated scene or, when a picture is
 * lacking, as a plain knob with a light above it. A timer drives everything: each tick measures
 * the time passed, moves the meters on, and hands their readings and the knob's value to the parts
 * of the scene, which report the areas that changed. Those areas are converted from design to
 * component pixels and collected by the redraw pacer, which calls back for the real repaint. Input
 * takes the other way: the dial turns keys and wheel moves into complete gestures, its attachment
 * writes the parameter, and the next tick reads the result.
 */
#include "VorlEditor.h"

#include "AssetCatalogue.h"
#include "EditorMath.h"
#include "LayoutEntries.h"

#include <cmath>

using vorl::radiansPerDegree;

namespace
{
    // Every name here must be found with a usable scale, or the whole editor falls back to the
    // plain knob.
    const juce::String layerNames[] {
        "rig", "handle", "face0", "face1", "face2", "face3", "face4", "face5", "face6", "bites",
        "knobMarks", "lampGlass", "lampRays", "splintersL", "splintersR", "sweat", "flakes",
        "tuner0", "tuner1", "tuner2", "tuner3", "tuner4", "tuner5"
    };

    const juce::String helpText = juce::String ("One knob. Up to 60 it is a clean studio compressor squeezing a guitar "
                                                "harder and harder, with the level held where it was. Past 60 it goes "
                                                "beyond what the hardware could: louder notes come out quieter, the gain "
                                                "starts to follow the waveform, and the output stage is driven into its "
                                                "rails and its transformer. Double-click to reset.");

    rk::ArtSource productArt()
    {
        return { vorl::assets::resourceNames(), vorl::assets::resourceCount(), &vorl::assets::getResource };
    }

}

//==============================================================================
#if JUCE_WINDOWS
const float VorlEditor::RoundDial::wheelNotch = 60.0f / 256.0f;
#elif JUCE_MAC
const float VorlEditor::RoundDial::wheelNotch = 10.0f / 256.0f;
#else
// Wheel travel that moves the value by one unit; the divisor differs by platform because the size
// of the reported deltas does.
const float VorlEditor::RoundDial::wheelNotch = 50.0f / 256.0f;
#endif

VorlEditor::RoundDial::RoundDial()
{
    // The dial can be reached by keyboard navigation, but a click on it leaves the focus where it
    // was.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

bool VorlEditor::RoundDial::hitTest (int x, int y)
{
    const auto w = float (getWidth());
    const auto h = float (getHeight());

    if (w <= 0.0f || h <= 0.0f)
        return false;

    // Measures from the pixel's centre in units of the half axes, so the test also holds for an
    // ellipse. In a 100 x 100 dial the corner pixel gives -0.99 both ways, a sum of 1.96, and is
    // outside.
    const auto dx = (float (x) + 0.5f - w * 0.5f) / (w * 0.5f);
    const auto dy = (float (y) + 0.5f - h * 0.5f) / (h * 0.5f);
    return dx * dx + dy * dy <= 1.0f;
}

bool VorlEditor::RoundDial::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers().withoutMouseButtons();
    const auto fine = mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    // Only bare keys and Shift alone are taken. Returning false lets other combinations travel on
    // to the parent components.
    if (mods != juce::ModifierKeys() && ! fine)
        return false;

    const auto code = key.getKeyCode();
    // Shift makes arrows and page keys ten times finer: Page Up adds 10, or 1 with Shift. Home,
    // End and the reset keys work only without it.
    const auto step = fine ? 0.1 : 1.0;
    auto target = getValue();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        target += step;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        target -= step;
    else if (code == juce::KeyPress::pageUpKey)
        target += 10.0 * step;
    else if (code == juce::KeyPress::pageDownKey)
        target -= 10.0 * step;
    else if (! fine && code == juce::KeyPress::homeKey)
        target = getMinimum();
    else if (! fine && code == juce::KeyPress::endKey)
        target = getMaximum();
    else if (! fine && isDoubleClickReturnEnabled()
             && (code == juce::KeyPress::returnKey || code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey))
        target = getDoubleClickReturnValue();
    else
        return false;

    rk::EditorBase::keyboardUsed (*this);
    moveAsOneGesture (target);
    return true;
}

void VorlEditor::RoundDial::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Momentum after the fingers have left a trackpad would turn the knob on its own.
    if (! isEnabled() || e.mods.isAnyMouseButtonDown() || wheel.isInertial)
        return;

    // Only the stronger axis counts, so a slanted swipe is not added up twice.
    auto distance = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

    if (wheel.isReversed)
        distance = -distance;

    // Whole steps of the parameter's interval; the rest waits for the next move.
    const auto interval = getInterval() > 0.0 ? getInterval() : 0.01;
    // Counts in intervals, not in value units: with an interval of 0.1 a full notch is 10 steps,
    // and 1 step with Shift. Smaller moves add up here across events.
    wheelSteps += double (distance / wheelNotch) * (e.mods.isShiftDown() ? 0.1 : 1.0) / interval;
    // The tiny push outwards lets a sum such as 0.9999999 count as the whole step it stands for;
    // truncation would otherwise hold it back until the next move.
    const auto whole = std::trunc (wheelSteps + (wheelSteps > 0.0 ? 1.0e-6 : -1.0e-6));
    wheelSteps -= whole;

    if (whole != 0.0)
        moveAsOneGesture (getValue() + whole * interval);
}

void VorlEditor::RoundDial::moveAsOneGesture (double value)
{
    const auto interval = getInterval();
    auto target = juce::jlimit (getMinimum(), getMaximum(), value);

    // Snaps to the grid counted from the minimum. The upper limit is applied again because
    // rounding can pass it: from 0 to 1 in steps of 0.4, a target of 1 rounds to 1.2 and is
    // brought back to 1.
    if (interval > 0.0)
        target = juce::jmin (getMaximum(), getMinimum() + interval * std::round ((target - getMinimum()) / interval));

    // Leaving before the gesture opens means that a key pressed at the end of the range sends the
    // host no empty gesture and does not bring up the value tag.
    if (target == getValue())
        return;

    // Fires the drag start here and the drag end on leaving the scope. The value has to be sent
    // synchronously, so that the attachment passes it on between the two.
    const ScopedDragNotification gesture (*this);
    setValue (target, juce::sendNotificationSync);
}

void VorlEditor::RoundDial::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);

    if (! rk::EditorBase::showsFocus (*this))
        return;

    // Round the knob on the hit ellipse: accent on an ink line, so that it reads on the red vice.
    const auto* editor = findParentComponentOfClass<rk::EditorBase>();
    const auto s = editor != nullptr ? editor->getDesignScale() : 1.0f;
    // The inset leaves room for half of the 3.5 ink stroke, 1.75, inside the component. The
    // narrower accent on top leaves 0.875 of ink showing on either side.
    const auto ring = getLocalBounds().toFloat().reduced (2.5f * s);
    g.setColour (rk::palette::ink);
    g.drawEllipse (ring, 3.5f * s);
    g.setColour (rk::palette::accent);
    g.drawEllipse (ring, 1.75f * s);
}

void VorlEditor::RoundDial::focusGained (FocusChangeType cause)
{
    juce::Slider::focusGained (cause);
    // The focus ring is part of paint, so gaining or losing the focus needs a redraw even though
    // the value is the same.
    repaint();
}

void VorlEditor::RoundDial::focusLost (FocusChangeType cause)
{
    juce::Slider::focusLost (cause);
    repaint();
}

VorlEditor::Timed::~Timed()
{
    // The timer is stopped here, while the object is still whole, and not left to the base class,
    // whose destructor runs after the callback member is gone.
    callback = nullptr;
    stopTimer();
}

void VorlEditor::Timed::timerCallback()
{
    if (callback)
        callback();
}

//==============================================================================
VorlEditor::VorlEditor (vorl::EditorLink linkToUse)
    : VorlEditor (linkToUse, productArt(), {})
{
}

VorlEditor::VorlEditor (vorl::EditorLink linkToUse, const rk::ArtSource& art, Seams seamsToUse)
    : EditorBase (linkToUse.processor, art, 600, 450),
      link (linkToUse),
      parameter (linkToUse.knob),
      knob (&linkToUse.knob, linkToUse.knob.name),
      seams (std::move (seamsToUse))
{
    rigDetails.repaint = sprites.repaint = [this] (juce::Rectangle<float> r) { repaintDesign (r); };

    // The clock can be supplied from outside; without one, the system's millisecond counter is
    // used.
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

    frameTimer.callback = [this] { tickDriver(); };
    // The rate sets only how smooth the motion is. Speeds stay the same, because each tick
    // measures its own time step.
    frameTimer.startTimerHz (artMode ? 60 : 30);

    sizeToDisplay();
}

VorlEditor::~VorlEditor()
{
    // No tick may run while the parts it uses are being torn down. The drag callbacks capture this
    // editor and are dropped for the same reason, and the sliders let go of their looks because
    // JUCE expects a LookAndFeel to outlive its users.
    frameTimer.stopTimer();
    dial.onDragStart = nullptr;
    dial.onDragEnd = nullptr;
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

    dial.setTitle (link.knob.name);
    const auto description = knob.slider.getDescription();
    dial.setDescription (description.isNotEmpty() ? description : juce::String ("Vorl, from 0 to 100."));
    dial.setHelpText (knob.slider.getHelpText()
                      + " On the face it is the big cream knob on the vice: drag up or down. The face in the vice "
                        "gets angrier as it goes up.");
    dial.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // These are 225 and 495 degrees, a sweep of 270 that matches the -135 to 135 degrees the
    // painted knob turns through.
    dial.setRotaryParameters (3.9269907f, 8.6393795f, true);

    // The old attachment goes first; assigning directly would build the new one while the old was
    // still listening to the dial.
    dialAttachment.reset();
    dialAttachment = std::make_unique<juce::SliderParameterAttachment> (parameter, dial, nullptr);

    if (parameter.getParameterIndex() >= 0)
        dial.getProperties().set ("rkControlParameterIndex", parameter.getParameterIndex());

    // The default is stored as 0 to 1 and the slider wants the parameter's own units. The dial's
    // reset keys use this value too.
    dial.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    // A turn by the player (drag, double-click, wheel or key) is one gesture of the dial: the value
    // tag shows while it lasts and for a while after.
    dial.onDragStart = [this] { valueTag.grab(); };
    // Takes the time from the clock that showValue later passes to the tag, so that the age is
    // measured on one scale. A key press starts and ends its gesture between two ticks, and this
    // time stamp is what makes the tag appear.
    dial.onDragEnd = [this] { valueTag.letGo (meters.clockSeconds()); };

    addAndMakeVisible (dial);
    glow.setArtMode();
    glow.setInterceptsMouseClicks (false, false);

    const auto& art = getArtSet();
    sprites.setUp (vorl::Sprites::Layout::from (art));
    knobFace = vorl::layoutRect (art, "knobFace");
    faceArea = vorl::layoutRect (art, "face0");
    knobFaceAngle = vorl::layoutNumber (art, "knobAngle");
    valueTag.setUp (knobFace);
    lamp.setUp (art);

    const auto value = link.knob.get();
    face.setUp (value, juce::roundToInt (vorl::layoutNumber (art, "faceTweens")));
    // Maps 0 to 1 onto -135 to 135 degrees, so 0.6 gives 27. Set here so that the first tick finds
    // the knob already in place.
    knobAngle = (parameter.getValue() * 2.0f - 1.0f) * 135.0f;
    rigDetails.setUp (art, value);
}

//==============================================================================
void VorlEditor::layoutContent (juce::Rectangle<int> area)
{
    paintCache.clear();

    if (hasFullArt())
    {
        const auto t = designTransform();
        dial.setBounds (vorl::layoutRect (getArtSet(), "knobHit").transformedBy (t).getSmallestIntegerContainer());
        glow.setBounds (vorl::layoutRect (getArtSet(), "lampGlass").transformedBy (t).getSmallestIntegerContainer());
        return;
    }

    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The light gets the top quarter, the strip the bottom and the knob the largest square
    // between. For 600 x 450 that is 112 px for the light, 37 for the strip and a knob of 301 px
    // placed 149 px from the left.
    const auto q = juce::jmin (h, h / 4);
    const auto s = juce::jmin (q, 64);
    glow.setBounds (x + (w - s) / 2, y + (q - s) / 2, s, s);

    auto a = h - q;
    auto d = juce::jmax (18, a / 9);
    // In a very low window the 18 px minimum could exceed what is left; the cap keeps the knob's
    // height from going negative.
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
    // Scales first and moves second, so the offset is in component pixels and is not scaled
    // itself.
    return juce::AffineTransform::scale (getDesignScale()).translated (float (area.getX()), float (area.getY()));
}

juce::AffineTransform VorlEditor::knobTransform (float angleDegrees) const
{
    const auto& r = knobFace;
    const auto c = r.getCentre();
    const auto aspect = r.getWidth() / juce::jmax (r.getHeight(), 1.0f);

    // The face is an ellipse, so it is squeezed into a circle, turned and stretched back; a plain
    // rotation would swing its outline out of place. The picture already shows the knob at
    // knobFaceAngle, so only the difference is turned, and at that angle the result changes
    // nothing.
    return juce::AffineTransform::translation (-c.x, -c.y)
        .scaled (1.0f / aspect, 1.0f)
        .rotated ((angleDegrees - knobFaceAngle) * radiansPerDegree)
        .scaled (aspect, 1.0f)
        .translated (c.x, c.y);
}

//==============================================================================
void VorlEditor::repaintDesign (juce::Rectangle<float> r)
{
    // An empty area must stop here, since the margin added below would turn it into a small real
    // one.
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    const auto area = r.transformedBy (designTransform()).getSmallestIntegerContainer().expanded (2)
                          .getIntersection (getDesignArea());

    redrawPacer.request (area);
}

void VorlEditor::repaintOnRig (juce::Rectangle<float> r)
{
    repaintDesign (rigDetails.areaOnRig (r));
}

//==============================================================================
void VorlEditor::tickDriver()
{
    const auto now = seams.nowMs();
    // The first tick has nothing to measure from and assumes a sixtieth of a second. Later steps
    // are held between 1 and 100 ms, so after a stall of 2 s the scene moves on by 0.1 s instead
    // of leaping.
    const auto dt = lastTickMs > 0.0 ? juce::jlimit (0.001, 0.1, (now - lastTickMs) * 0.001) : 1.0 / 60.0;
    lastTickMs = now;
    tick (float (dt));
    refreshWatch.endTick();
}

void VorlEditor::tick (float dt)
{
    if (! hasFullArt())
    {
        tickFallback (dt);
        return;
    }

    // The meters go first because everything below reads them. The knob's value is likewise
    // fetched before respondToHit, which uses it.
    meters.tick (dt);
    const auto held = meters.heldReductionDb();
    // Brightness rises steeply, then levels off towards 1: 6 dB gives about 0.63 and 12 dB about
    // 0.86. A negative reading counts as none.
    glow.setLevel (1.0f - std::exp (-juce::jmax (held, 0.0f) / 6.0f), held);
    knobValue = link.knob.get();
    const auto clock = meters.clockSeconds();

    if (meters.hit())
        respondToHit();

    if (meters.strain())
        face.strain (clock, meters.reductionNow());

    rigDetails.move (dt);
    turnKnob();
    showValue();

    if (face.update (dt, knobValue, clock))
        repaintOnRig (faceArea);

    rigDetails.updateBites (dt, knobValue, clock);
    rigDetails.updateSplinters (dt);
    repaintOnRig (lamp.update (held, clock));
    rigDetails.updateHandle (dt, knobValue, held);
    rigDetails.updateTuners (dt, meters.signalPresent(), meters.reductionNow());
    sprites.emitSweat (dt, meters.signalPresent(), held);
    sprites.move (dt);
    sprites.requestRepaints();
    // Comes last, when all the areas of this tick have been requested.
    redrawPacer.endTick();
}

void VorlEditor::tickFallback (float dt)
{
    meters.tickFallback (dt);
    const auto hold = meters.fallbackHoldDb();
    glow.setLevel (1.0f - std::exp (-juce::jmax (hold, 0.0f) / 6.0f), hold);
}

void VorlEditor::respondToHit()
{
    const auto reduction = meters.reductionNow();
    // One sixteenth per dB, within limits: 8 dB gives 0.5, 16 dB and more give 1, and below 2.4 dB
    // the strength stays at 0.15.
    const auto strength = juce::jlimit (0.15f, 1.0f, reduction * 0.0625f);
    rigDetails.shakeBy (strength);
    sprites.flakesOfHit (reduction, strength);
    rigDetails.burstOnHit (knobValue, reduction, meters.clockSeconds());
}

void VorlEditor::turnKnob()
{
    const auto angle = (parameter.getValue() * 2.0f - 1.0f) * 135.0f;

    if (angle != knobAngle)
    {
        knobAngle = angle;
        repaintOnRig (knobFace.expanded (2.0f));
    }
}

void VorlEditor::showValue()
{
    // The active test comes first, so that no text is made while the tag rests. It stays true
    // until the update that fades the tag out, whose repaint clears the plate.
    if (valueTag.active() && valueTag.update (meters.clockSeconds(), parameter.getCurrentValueAsText()))
        repaintOnRig (valueTag.area());
}

//==============================================================================
VorlEditor::Glow::Glow()
{
    setTitle ("Gain reduction light");
    setDescription ("Gain reduction light: dark");
    setHelpText ("Glows brighter the harder Vorl is pressing the level down.");
    setInterceptsMouseClicks (false, false);
}

// Each limit belongs to the word above it: 5.9 dB is 1, 6 dB is already 2 and 18 dB is 3. The
// results index the words in setLevel.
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
    // Compares with the last level accepted, not the last one received, so a slow drift still gets
    // through once it adds up. Exactly 0 is let through however small the step, or the light could
    // stay faintly lit.
    if (std::abs (brightness - level) > 0.004f || (brightness != level && brightness == 0.0f))
    {
        level = brightness;

        if (! artMode)
            repaint();
    }

    const auto index = wordIndexFor (reductionDb);

    // Assistive technology is told only when the word changes, not at each small move of the
    // level. This also runs in art mode, where the component paints nothing.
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

    // At level 0 both ends of the gradient are soot, so the bulb is plainly dark; as the level
    // rises the centre turns cream and the edge amber.
    g.setGradientFill (juce::ColourGradient (soot.interpolatedWith (cream, 0.9f * level), cx, cy,
                                             soot.interpolatedWith (lampAmber, level), cx + f, cy, true));
    g.fillEllipse (cx - f, cy - f, e, e);

    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.fillEllipse (juce::Rectangle<float> (0.22f * e, 0.16f * e).withCentre ({ cx - 0.14f * e, cy - 0.2f * e }));
}
