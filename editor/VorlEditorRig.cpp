// The rig's reactions (shake, bites, splinters, handle, tuners), the sweat and flake sprites and
// the fallback drawing of VorlEditor.
#include "VorlEditor.h"

#include "EditorMath.h"

#include <cmath>

using vorl::approach;
using vorl::radiansPerDegree;
using vorl::unite;

namespace
{
    // Each tuner has its own time and swing sign in updateTuners, so the six never turn in unison.
    const float tunerSeconds[6] { 0.05f, 0.09f, 0.13f, 0.07f, 0.11f, 0.06f };
    const float tunerDirection[6] { 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f };

    const juce::Colour lampAmber (0xffffb020);
    const juce::Colour bronze (0xff6e4c16);

    // Maps gain reduction to a strength of 0.15 to 1, full from 16 dB. 8 dB gives 0.5, and below
    // 2.4 dB the floor holds.
    float hitStrength (float reductionDb) noexcept
    {
        return juce::jlimit (0.15f, 1.0f, reductionDb * 0.0625f);
    }
}

//==============================================================================
void VorlEditor::respondToHit()
{
    lastHitTime = clockSeconds;
    const auto strength = hitStrength (reductionNow);
    // The larger value wins, so a weak hit can't cut short a strong shake that moveRig is still
    // fading out.
    shake = juce::jmax (shake, strength);

    if (reductionNow > 10.0f)
    {
        // One flake above 10 dB, two above 18 and three above 28, so a 20 dB hit throws two.
        const auto count = 1 + (reductionNow > 18.0f ? 1 : 0) + (reductionNow > 28.0f ? 1 : 0);

        for (int i = 0; i < count; ++i)
            spawnFlake (strength);
    }

    // The 0.35 s gap is shorter than a splinter's 0.55 s flight in updateSplinters, so a later hit
    // may restart splinters still on their way.
    if (knobValue >= 58.0f && reductionNow > 5.0f && clockSeconds - lastSplinterTime > 0.35)
    {
        // splinterStart also times the flash of the bites in updateBites.
        lastSplinterTime = splinterStart = clockSeconds;
        // Progress 0 starts a flight and 1 means finished. Each side gets its own starting tilt
        // within 8 degrees either way.
        splinterProgress[0] = 0.0f;
        splinterAngle[0] = (random.nextFloat() - 0.5f) * 16.0f;
        splinterProgress[1] = 0.0f;
        splinterAngle[1] = (random.nextFloat() - 0.5f) * 16.0f;
    }
}

// Jitters the rig while a shake lasts: the strength fades, and the offset chases a new random
// point on each call. Only a changed offset is stored and repainted.
void VorlEditor::moveRig (float dt)
{
    previousRigOffset = rigOffset;

    if (shake > 0.0f)
    {
        // The exponential makes the fade independent of the frame rate, but it never reaches zero.
        // The cut at 0.03 ends it, about 0.32 s after a shake of 1.
        shake *= std::exp (-dt / 0.09f);

        if (shake < 0.03f)
            shake = 0.0f;
    }

    if (shake > 0.0f)
    {
        const auto r1 = random.nextFloat();
        const auto r2 = random.nextFloat();
        const auto a = shake * 2.6f;
        // Moves 70 percent of the way to the random point, which softens the jitter. At a shake of
        // 1 the point lies within 2.6 units on each axis, inside the 3.6 by which the repaint area
        // grows.
        shakeY = shakeY + ((2.0f * r1 - 1.0f) * a - shakeY) * 0.7f;
        shakeX = shakeX + ((2.0f * r2 - 1.0f) * a - shakeX) * 0.7f;
    }
    else
    {
        // Exact zeros bring the rig fully home. The comparison below then sees one last change,
        // and after that nothing more is repainted.
        shakeX = shakeY = 0.0f;
    }

    if (shakeX != rigOffset.x || shakeY != rigOffset.y)
    {
        rigOffset = { shakeX, shakeY };
        rigMoved = true;
        repaintDesign (geometry.rig.expanded (3.6f));
    }
    else
    {
        rigMoved = false;
    }
}

void VorlEditor::updateBites (float dt)
{
    // Hysteresis: the bites switch on at 75, but once their level is past one half they hold down
    // to 74. A knob at 74.5 thus keeps lit bites lit and leaves dark ones dark, without flicker at
    // the edge.
    const auto threshold = bitesLevel > 0.5f ? 74.0f : 75.0f;
    const auto target = knobValue >= threshold ? 1.0f : 0.0f;
    bitesLevel = approach (bitesLevel, target, dt, 0.08f);

    if (bitesLevel < 0.004f)
        bitesLevel = 0.0f;

    const auto e = float (clockSeconds - splinterStart);
    // After a splinter burst the flash stays full for 0.45 s, then fades over 0.8 s. At 0.85 s it
    // is 0.5, and from 1.25 s it is gone.
    biteFlash = e < 0.45f ? 1.0f : juce::jmax (0.0f, 1.0f - (e - 0.45f) / 0.8f);

    const auto alpha = juce::jmax (biteFlash, bitesLevel);

    // Changes up to 0.004 aren't worth a repaint, except on arrival at exactly 0 or 1. Without
    // that exception a faint remainder could stay on screen.
    if (std::abs (alpha - drawnBites) > 0.004f || (alpha != drawnBites && (alpha == 0.0f || alpha == 1.0f)))
    {
        drawnBites = alpha;
        repaintOnRig (geometry.bites);
    }
}

juce::AffineTransform VorlEditor::biteTransform (int side, float progress) const
{
    // q runs from 1 down to 0, so growth and turn both slow towards the end. The scale goes from
    // 0.35 to 1.25 while the tilt shrinks to none; at progress 0.5 the scale is 1.025 and a
    // quarter of the tilt is left. Both act about the bite point, which therefore stays put.
    const auto q = 1.0f - juce::jlimit (0.0f, 1.0f, progress);
    const auto s = (1.0f - q * q) * 0.9f + 0.35f;
    const auto c = geometry.bitePoint[side];
    return juce::AffineTransform::scale (s, s, c.x, c.y)
        .followedBy (juce::AffineTransform::rotation (q * q * splinterAngle[side] * radiansPerDegree, c.x, c.y));
}

juce::Rectangle<float> VorlEditor::splinterBounds (int side, float progress) const
{
    return geometry.splinters[side].transformedBy (biteTransform (side, progress)).expanded (2.0f);
}

// Fades in over the first tenth, then out to 0 at p = 1; p = 0.55 gives about 0.41. p must not
// exceed 1, or the power would get a negative base and return NaN.
float VorlEditor::splinterOpacity (float p) const
{
    if (p < 0.1f)
        return p / 0.1f;

    return std::pow (1.0f - (p - 0.1f) / 0.9f, 1.3f);
}

void VorlEditor::updateSplinters (float dt)
{
    for (int i = 0; i < 2; ++i)
    {
        if (splinterProgress[i] < 1.0f)
            splinterProgress[i] = juce::jmin (1.0f, splinterProgress[i] + dt / 0.55f);

        // Tested against the drawn progress, so the step to 1 still gets one repaint that wipes
        // the last picture.
        if (splinterProgress[i] != drawnSplinterProgress[i])
        {
            // The old bounds must be taken before the drawn progress is overwritten. Progress 1
            // counts as nothing drawn, hence the empty rectangle.
            const auto old = drawnSplinterProgress[i] < 1.0f ? splinterBounds (i, drawnSplinterProgress[i])
                                                             : juce::Rectangle<float>();
            drawnSplinterProgress[i] = splinterProgress[i];
            const auto now = splinterProgress[i] < 1.0f ? splinterBounds (i, splinterProgress[i])
                                                        : juce::Rectangle<float>();
            repaintDesign (unite (old, now).expanded (2.6f));
        }
    }
}

juce::AffineTransform VorlEditor::handleTransform (float angleDegrees) const
{
    const auto c = geometry.handlePivot;
    return juce::AffineTransform::rotation (angleDegrees * radiansPerDegree, c.x, c.y);
}

void VorlEditor::updateHandle (float dt)
{
    const auto g = juce::jlimit (0.0f, 1.0f, heldReductionDb * 0.0625f);
    // The wobble grows with the held reduction, full from 16 dB, and with the knob, from 0.4 of
    // its size at 0 to all of it at 100.
    const auto a = (knobValue * 0.6f / 100.0f + 0.4f) * g;
    // A fresh random target of at most 0.9 degrees on each call; the smoothing below turns these
    // jumps into a tremble.
    const auto target = a > 0.0f ? (2.0f * random.nextFloat() - 1.0f) * 0.9f * a : 0.0f;
    handleWobble = approach (handleWobble, target, dt, 0.035f);

    // Settles the wobble at exactly zero. The comparison of angles below is exact, so a decaying
    // remainder would keep the handle repainting.
    if (a <= 0.0f && std::abs (handleWobble) < 0.01f)
        handleWobble = 0.0f;

    // The knob's full travel leans the handle by 3 degrees; at 50 it leans 1.5, plus the wobble.
    const auto angle = knobValue * 3.0f / 100.0f + handleWobble;

    if (angle != handleAngle)
    {
        const auto& r = geometry.handle;
        // Covers the handle where it was and where it goes, so handleAngle may change only
        // afterwards.
        repaintOnRig (unite (r.transformedBy (handleTransform (handleAngle)),
                             r.transformedBy (handleTransform (angle))).expanded (1.0f));
        handleAngle = angle;
    }
}

juce::AffineTransform VorlEditor::tunerTransform (int i) const
{
    const auto c = geometry.tunerRoot[i];
    const auto angle = vorl::paintStep (drawnTunerAngle[i], 0.1f);  // in steps, so that its pictures are kept
    // Squashes the tuner by 3 percent per degree, as if it turned in depth: 0.88 of its height at
    // 4 degrees.
    return juce::AffineTransform::rotation (angle * radiansPerDegree, c.x, c.y)
        .followedBy (juce::AffineTransform::scale (1.0f, 1.0f - std::abs (angle) * 0.12f * 0.25f, c.x, c.y));
}

void VorlEditor::updateTuners (float dt)
{
    for (int i = 0; i < 6; ++i)
    {
        if (signalPresent)
        {
            // The slow follower catches up with a steady reduction, so the tuners answer changes
            // only and drift back to rest under constant compression.
            tunerFollow[i] = approach (tunerFollow[i], reductionNow, dt, 0.5f);
            const auto target = (reductionNow - tunerFollow[i]) * tunerDirection[i];
            tunerDeflection[i] = approach (tunerDeflection[i], target, dt, tunerSeconds[i]);
            // A deflection of half a dB already reaches the 4 degree limit.
            tunerAngle[i] = juce::jlimit (-4.0f, 4.0f, tunerDeflection[i] * 8.0f);
        }
        else
        {
            // Without a signal the follower restarts from zero, while the angle eases home instead
            // of jumping.
            tunerFollow[i] = tunerDeflection[i] = 0.0f;
            tunerAngle[i] = approach (tunerAngle[i], 0.0f, dt, 0.08f);

            if (std::abs (tunerAngle[i]) < 0.02f)
                tunerAngle[i] = 0.0f;
        }

        // Half of the 0.1 degree step in tunerTransform is the least change worth drawing; a
        // return to exactly zero is drawn regardless.
        if (std::abs (tunerAngle[i] - drawnTunerAngle[i]) > 0.05f
            || (tunerAngle[i] != drawnTunerAngle[i] && tunerAngle[i] == 0.0f))
        {
            drawnTunerAngle[i] = tunerAngle[i];
            repaintOnRig (geometry.tuners[i].expanded (5.0f));
        }
    }
}

//==============================================================================
void VorlEditor::emitSweat (float dt)
{
    if (! signalPresent)
    {
        // Drops the saved fraction, so that a new signal doesn't begin with an old share of a
        // drop.
        sweatDebt = 0.0f;
        return;
    }

    const auto u = juce::jlimit (0.0f, 1.0f, (heldReductionDb - 1.5f) / 12.5f);
    // A smooth curve from none at 1.5 dB to 9 drops a second at 14 dB; 7.75 dB gives 4.5. The
    // fraction carries over between calls, so the rate holds at any frame rate, and a long frame
    // may release several drops below.
    sweatDebt += (3.0f - 2.0f * u) * u * u * 9.0f * dt;

    while (sweatDebt >= 1.0f)
    {
        sweatDebt -= 1.0f;
        spawnDrop();
    }
}

// Takes the first free slot of the pool. When all are in use the drop is left out, so the pool
// never grows.
void VorlEditor::spawnDrop()
{
    if (sweatFrames <= 0)
        return;

    for (auto& drop : sweat)
    {
        if (drop.active)
            continue;

        drop = Particle();
        drop.active = true;
        const auto k = random.nextInt (sweatFrames);
        // The picture also picks the place: frame k belongs to spot k of sweatAt.
        drop.frame = k;

        const auto spot = geometry.sweatAt[size_t (k)];
        const auto head = geometry.headCentre;
        const auto dx = spot.x - head.x, dy = spot.y - head.y;
        // At least 1, so a spot on the head's centre doesn't divide by zero.
        const auto dist = juce::jmax (std::sqrt (dx * dx + dy * dy), 1.0f);

        // Starts 40 percent of the way from the head's centre to the spot, then flies outwards,
        // with a small lift since y grows downwards.
        drop.x = (random.nextFloat() - 0.5f) * 6.0f + (dx * 0.4f + head.x);
        drop.y = (random.nextFloat() - 0.5f) * 6.0f + (dy * 0.4f + head.y);
        const auto speed = random.nextFloat() * 60.0f + 110.0f;
        drop.vx = dx / dist * speed;
        drop.vy = dy / dist * speed - 30.0f;
        drop.life = random.nextFloat() * 0.3f + 0.8f;
        drop.scale = 0.6f;
        return;
    }
}

void VorlEditor::spawnFlake (float strength)
{
    // The random picks below need a range above zero.
    if (flakesFrames <= 0 || viceTops <= 0)
        return;

    for (auto& flake : flakes)
    {
        if (flake.active)
            continue;

        flake = Particle();
        flake.active = true;
        flake.frame = random.nextInt (flakesFrames);
        const auto top = geometry.viceTop[size_t (random.nextInt (viceTops))];
        const auto side = geometry.headCentre.x > top.x ? -1.0f : 1.0f;

        flake.x = (random.nextFloat() - 0.5f) * 14.0f + top.x;
        flake.y = top.y;
        // The push of 18 points away from the head and the scatter is 30 either way, so most
        // flakes fly outwards, though some go in.
        flake.vx = (random.nextFloat() - 0.5f) * 60.0f + 18.0f * side;
        flake.vy = -(random.nextFloat() * 70.0f * strength + 20.0f);
        flake.spin = (random.nextFloat() - 0.5f) * 520.0f;
        flake.rotation = random.nextFloat() * 360.0f;
        flake.scale = random.nextFloat() * 0.3f + 0.45f;
        // Each flake lands at its own depth on the bench, not along one line.
        flake.floorY = random.nextFloat() * bench.getHeight() + bench.getY();
        return;
    }
}

void VorlEditor::moveParticles (float dt)
{
    for (auto& drop : sweat)
    {
        if (! drop.active)
            continue;

        drop.age += dt;
        drop.vy += 520.0f * dt;
        drop.x += drop.vx * dt;
        drop.y += drop.vy * dt;
        // Grows to full size within 0.2 s.
        drop.scale = juce::jmin (2.0f * drop.age + 0.6f, 1.0f);
        // Opaque for the first 60 percent of its life, then a linear fade. With a life of 1 s, the
        // alpha at 0.8 s is 0.5.
        drop.alpha = drop.age < 0.6f * drop.life
                       ? 1.0f
                       : juce::jmax (0.0f, 1.0f - (drop.age - 0.6f * drop.life) / (0.4f * drop.life));

        if (drop.age >= drop.life)
            drop.active = false;
    }

    for (auto& flake : flakes)
    {
        if (! flake.active)
            continue;

        flake.age += dt;

        if (! flake.landed)
        {
            flake.vy += 900.0f * dt;
            flake.x += flake.vx * dt;
            flake.y += flake.vy * dt;
            flake.rotation += flake.spin * dt;

            // Only a falling flake above the bench can land, so one thrown up from below its floor
            // line isn't caught at once. Those beside the bench fall on until y passes 510.
            if (flake.vy > 0.0f && flake.y >= flake.floorY
                && bench.getX() <= flake.x && flake.x <= bench.getRight())
            {
                flake.landed = true;
                flake.y = flake.floorY;
            }

            if (flake.y > 510.0f)
                flake.active = false;
        }
        else
        {
            flake.landedFor += dt;
            // Lies for 0.6 s and fades over 0.9 s, so the slot is free again 1.5 s after landing.
            flake.alpha = flake.landedFor < 0.6f ? 1.0f : juce::jmax (0.0f, 1.0f - (flake.landedFor - 0.6f) / 0.9f);

            if (flake.alpha <= 0.0f)
                flake.active = false;
        }
    }
}

void VorlEditor::repaintParticles (Pool& pool, juce::Rectangle<float> cell)
{
    // Half the diagonal reaches the corners at any rotation, so the square needn't follow the
    // turning picture.
    const auto halfDiagonal = std::sqrt (cell.getWidth() * cell.getWidth() + cell.getHeight() * cell.getHeight()) * 0.5f;

    for (auto& particle : pool)
    {
        juce::Rectangle<float> bounds;

        if (particle.active)
        {
            const auto e = halfDiagonal * particle.scale + 1.0f;
            bounds = { particle.x - e, particle.y - e, 2.0f * e, 2.0f * e };
        }

        // A landed flake keeps its bounds while it fades out: its square is repainted as it does,
        // or the fade would never reach the screen.
        const auto fading = particle.active && particle.alpha < 1.0f;

        // A particle that has just ended has empty bounds here, which differ from its last ones,
        // so its old square is wiped once.
        if (bounds != particle.lastBounds || fading)
        {
            repaintDesign (unite (bounds, particle.lastBounds));
            particle.lastBounds = bounds;
        }
    }
}

//==============================================================================
void VorlEditor::paintSpring (juce::Graphics& g) const
{
    const auto sx = float (fallbackStrip[0]), sy = float (fallbackStrip[1]);
    const auto sw = float (fallbackStrip[2]), sh = float (fallbackStrip[3]);

    if (fallbackStrip[2] <= 0 || fallbackStrip[3] <= 0)
        return;

    const auto height = 0.62f * sh;
    const auto top = sy + sh / 2.0f - height / 2.0f;
    const auto middle = top + height / 2.0f;
    const auto bottom = top + height;
    // Seven times the strip's height, but at most 34 percent of its width: a strip of 600 by 20
    // gives 140.
    const auto length = juce::jmin (7.0f * sh, 0.34f * sw);
    const auto left = sx + sw / 2.0f - length / 2.0f;
    const auto t = juce::jmax (0.13f * height, 1.5f);
    const auto pitch = length / 9.0f;

    juce::Path spring;
    spring.startNewSubPath (left, middle);

    for (int i = 0; i < 9; ++i)
    {
        // Each of the nine turns touches the top at a quarter of its pitch and the bottom at three
        // quarters. Half the stroke is taken off so that the line's thickness stays within the
        // height.
        spring.lineTo (left + float (i) * pitch + pitch / 4.0f, top + t / 2.0f);
        spring.lineTo (left + float (i) * pitch + 3.0f * pitch / 4.0f, bottom - t / 2.0f);
    }

    spring.lineTo (left + length, middle);
    g.setColour (lampAmber);
    g.strokePath (spring, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));

    const auto u = juce::jmax (0.45f * t, 1.0f);
    g.setColour (rk::palette::muted.withAlpha (0.6f));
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
    // The stroke straddles its path, so half its width comes off to keep the outer edge on the
    // radius. A square of 112 gives radius 50, stroke 7 and r 46.5.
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

    const auto b = r - 1.4f * t;
    g.setColour (rk::palette::coal);
    g.fillEllipse (cx - b, cy - b, 2.0f * b, 2.0f * b);
    g.setColour (bronze);
    g.drawEllipse (cx - b, cy - b, 2.0f * b, 2.0f * b, 1.5f);

    const auto v = juce::jmax (0.12f * b, 3.0f);
    juce::Path pointer;
    // Built upright around the origin, then turned and moved to the centre. JUCE's arcs also count
    // clockwise from the top, so the same angle fits both.
    pointer.addRoundedRectangle (-v / 2.0f, -b + 4.0f, v, 0.45f * b, v / 2.0f);
    g.setColour (rk::palette::paper);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
}
