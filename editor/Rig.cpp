/*
 * Works out per tick how far the rig shakes, the handle and tuners turn and the splinters and
 * bites show, and asks through repaint for the areas that changed. setUp must run first, since the
 * other methods measure from its rectangles and pivots. In a tick, move comes before the updates
 * of handle, tuners and bites, because they place their areas with the offsets and the rigMoved
 * flag it leaves.
 */
#include "Rig.h"

#include "EditorMath.h"
#include "LayoutEntries.h"

#include <cmath>

namespace vorl
{
    namespace
    {
        const float tunerSeconds[6] { 0.05f, 0.09f, 0.13f, 0.07f, 0.11f, 0.06f };
        const float tunerDirection[6] { 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f };
    }

    Rig::Rig (juce::Random& r) : random (r) {}

    void Rig::setUp (const rk::ArtSet& art, float knobValue)
    {
        rigArea = layoutRect (art, "rig");
        bitesArea = layoutRect (art, "bites");
        handleArea = layoutRect (art, "handle");
        handlePivot = layoutPoint (art, "handlePivot");
        splinters[0] = layoutRect (art, "splintersL");
        splinters[1] = layoutRect (art, "splintersR");
        bitePoint[0] = layoutPoint (art, "biteL");
        bitePoint[1] = layoutPoint (art, "biteR");

        for (int i = 0; i < 6; ++i)
        {
            tuners[i] = layoutRect (art, "tuner" + juce::String (i));
            tunerRoot[i] = layoutPoint (art, "tunerRoot" + juce::String (i));
        }

        // Same formula as updateHandle, so with no wobble the first tick finds the angle unchanged
        // and asks for no repaint: a knob at 50 gives 1.5 degrees.
        handleDegrees = knobValue * 3.0f / 100.0f;
        bites = knobValue >= 75.0f ? 1.0f : 0.0f;
        bitesDrawn = bites;
    }

    //==============================================================================
    void Rig::shakeBy (float strength)
    {
        shake = juce::jmax (shake, strength);
    }

    void Rig::burstOnHit (float knobValue, float reductionNowDb, double clockSeconds)
    {
        if (knobValue >= 58.0f && reductionNowDb > 5.0f && clockSeconds - lastSplinterTime > 0.35)
            burst (clockSeconds);
    }

    void Rig::burst (double clockSeconds, float startProgress)
    {
        // lastSplinterTime holds back burstOnHit, splinterStart times the flash in updateBites; a
        // direct call of burst therefore also delays the next burst from a hit.
        lastSplinterTime = splinterStart = clockSeconds;
        progress[0] = startProgress;
        splinterAngle[0] = (random.nextFloat() - 0.5f) * 16.0f;
        progress[1] = startProgress;
        splinterAngle[1] = (random.nextFloat() - 0.5f) * 16.0f;
    }

    void Rig::move (float dt)
    {
        previousRigOffset = rigOffset;

        if (shake > 0.0f)
        {
            // Falls to 1/e in 0.09 s whatever the tick length. From 1 it passes 0.03 after about
            // 0.32 s, where the cut to 0 lets the rig come to rest.
            shake *= std::exp (-dt / 0.09f);

            if (shake < 0.03f)
                shake = 0.0f;
        }

        if (shake > 0.0f)
        {
            const auto r1 = random.nextFloat();
            const auto r2 = random.nextFloat();
            const auto a = shake * 2.6f;
            // Goes 70% of the way to a random point within 2.6 px times shake, so with shake at
            // most 1 the offset stays within 2.6 px. The repaint margins of 3.6 here and 2.6 in
            // updateSplinters rest on that.
            shakeY = shakeY + ((2.0f * r1 - 1.0f) * a - shakeY) * 0.7f;
            shakeX = shakeX + ((2.0f * r2 - 1.0f) * a - shakeX) * 0.7f;
        }
        else
        {
            shakeX = shakeY = 0.0f;
        }

        // Also true in the tick where the shake ends, because the jump back to 0 has to be painted
        // too.
        if (shakeX != rigOffset.x || shakeY != rigOffset.y)
        {
            rigOffset = { shakeX, shakeY };
            rigMoved = true;

            if (repaint)
                repaint (rigArea.expanded (3.6f));
        }
        else
        {
            rigMoved = false;
        }
    }

    juce::Rectangle<float> Rig::areaOnRig (juce::Rectangle<float> r) const
    {
        if (rigMoved)
            return {};

        return unite (r + previousRigOffset, r + rigOffset);
    }

    void Rig::repaintOnRig (juce::Rectangle<float> r)
    {
        // While the rig moves this passes an empty rectangle, which the callback must accept.
        if (repaint)
            repaint (areaOnRig (r));
    }

    //==============================================================================
    void Rig::updateBites (float dt, float knobValue, double clockSeconds)
    {
        // Two thresholds keep the marks from flickering around 75: once shown, they stay until the
        // knob falls below 74.
        const auto threshold = bites > 0.5f ? 74.0f : 75.0f;
        const auto target = knobValue >= threshold ? 1.0f : 0.0f;
        bites = approach (bites, target, dt, 0.08f);

        if (bites < 0.004f)
            bites = 0.0f;

        const auto e = float (clockSeconds - splinterStart);
        // Full for 0.45 s after a burst, then down to 0 over 0.8 s: 0.5 at 0.85 s, gone at 1.25 s.
        biteFlash = e < 0.45f ? 1.0f : juce::jmax (0.0f, 1.0f - (e - 0.45f) / 0.8f);

        const auto alpha = juce::jmax (biteFlash, bites);

        // Small steps are left undrawn, but exact 0 and 1 are taken over, so a fade does not stop
        // just short of its end.
        if (std::abs (alpha - bitesDrawn) > 0.004f || (alpha != bitesDrawn && (alpha == 0.0f || alpha == 1.0f)))
        {
            bitesDrawn = alpha;
            repaintOnRig (bitesArea);
        }
    }

    juce::AffineTransform Rig::biteTransform (int side, float p) const
    {
        // Fast at first, slowing to the end: at p of 0, 0.5 and 1 the scale is 0.35, 1.025 and
        // 1.25, and the share of splinterAngle 1, 0.25 and 0. Both steps are centred on the bite
        // point, which therefore stays in place.
        const auto q = 1.0f - juce::jlimit (0.0f, 1.0f, p);
        const auto s = (1.0f - q * q) * 0.9f + 0.35f;
        const auto c = bitePoint[side];
        return juce::AffineTransform::scale (s, s, c.x, c.y)
            .followedBy (juce::AffineTransform::rotation (q * q * splinterAngle[side] * radiansPerDegree, c.x, c.y));
    }

    juce::Rectangle<float> Rig::splinterBounds (int side, float p) const
    {
        return splinters[side].transformedBy (biteTransform (side, p)).expanded (2.0f);
    }

    float Rig::splinterOpacity (float p)
    {
        if (p < 0.1f)
            return p / 0.1f;

        return std::pow (1.0f - (p - 0.1f) / 0.9f, 1.3f);
    }

    void Rig::updateSplinters (float dt)
    {
        for (int i = 0; i < 2; ++i)
        {
            if (progress[i] < 1.0f)
                progress[i] = juce::jmin (1.0f, progress[i] + dt / 0.55f);

            if (progress[i] != progressDrawn[i])
            {
                const auto old = progressDrawn[i] < 1.0f ? splinterBounds (i, progressDrawn[i]) : juce::Rectangle<float>();
                progressDrawn[i] = progress[i];
                const auto now = progress[i] < 1.0f ? splinterBounds (i, progress[i]) : juce::Rectangle<float>();

                if (repaint)
                    repaint (unite (old, now).expanded (2.6f));
            }
        }
    }

    //==============================================================================
    juce::AffineTransform Rig::handleTransform (float angleDegrees) const
    {
        const auto c = handlePivot;
        return juce::AffineTransform::rotation (angleDegrees * radiansPerDegree, c.x, c.y);
    }

    juce::Rectangle<float> Rig::handleBounds (float angleDegrees) const
    {
        return handleArea.transformedBy (handleTransform (angleDegrees));
    }

    void Rig::updateHandle (float dt, float knobValue, float heldReductionDb)
    {
        const auto g = juce::jlimit (0.0f, 1.0f, heldReductionDb * 0.0625f);
        // Reduction counts up to 16 dB, the knob from 0.4 to 1: at knob 50 and 8 dB, a is 0.7 *
        // 0.5 = 0.35 and the target lies within 0.315 degrees.
        const auto a = (knobValue * 0.6f / 100.0f + 0.4f) * g;
        const auto target = a > 0.0f ? (2.0f * random.nextFloat() - 1.0f) * 0.9f * a : 0.0f;
        handleWobble = approach (handleWobble, target, dt, 0.035f);

        if (a <= 0.0f && std::abs (handleWobble) < 0.01f)
            handleWobble = 0.0f;

        const auto angle = knobValue * 3.0f / 100.0f + handleWobble;

        if (angle != handleDegrees)
        {
            repaintOnRig (unite (handleBounds (handleDegrees), handleBounds (angle)).expanded (1.0f));
            handleDegrees = angle;
        }
    }

    //==============================================================================
    juce::AffineTransform Rig::tunerTransform (int i) const
    {
        const auto c = tunerRoot[i];
        // Uses the drawn angle, the one updateTuners last asked a repaint for. The height shrinks
        // by 3% per degree, to 0.88 at 4 degrees.
        const auto angle = paintStep (tunerDrawn[i], 0.1f);  // in steps, so that its pictures are kept
        return juce::AffineTransform::rotation (angle * radiansPerDegree, c.x, c.y)
            .followedBy (juce::AffineTransform::scale (1.0f, 1.0f - std::abs (angle) * 0.12f * 0.25f, c.x, c.y));
    }

    void Rig::updateTuners (float dt, bool signalPresent, float reductionNowDb)
    {
        for (int i = 0; i < 6; ++i)
        {
            if (signalPresent)
            {
                // The slow follower catches up with a steady reduction, so the target returns to 0
                // and the tuner answers to changes. At 8 degrees per dB, a deflection of 0.5 dB
                // already reaches the limit of 4.
                tunerFollow[i] = approach (tunerFollow[i], reductionNowDb, dt, 0.5f);
                const auto target = (reductionNowDb - tunerFollow[i]) * tunerDirection[i];
                tunerDeflection[i] = approach (tunerDeflection[i], target, dt, tunerSeconds[i]);
                tunerDegrees[i] = juce::jlimit (-4.0f, 4.0f, tunerDeflection[i] * 8.0f);
            }
            else
            {
                tunerFollow[i] = tunerDeflection[i] = 0.0f;
                tunerDegrees[i] = approach (tunerDegrees[i], 0.0f, dt, 0.08f);

                if (std::abs (tunerDegrees[i]) < 0.02f)
                    tunerDegrees[i] = 0.0f;
            }

            if (std::abs (tunerDegrees[i] - tunerDrawn[i]) > 0.05f
                || (tunerDegrees[i] != tunerDrawn[i] && tunerDegrees[i] == 0.0f))
            {
                tunerDrawn[i] = tunerDegrees[i];
                repaintOnRig (tuners[i].expanded (5.0f));
            }
        }
    }
}
