#pragma once

#include "ArtSet.h"

#include <functional>

namespace vorl
{
    // The vice and everything on it that reacts: a hit shakes the whole rig and, with the knob
    // high, bursts splinters out of the bite points; bite marks show with the knob high and flash
    // with each burst; the handle turns with the knob and trembles with the held reduction; six
    // tuning pegs twitch when the reduction moves quickly. Each change asks for its own area
    // through repaint (design px); areas on the rig follow its offset (areaOnRig).
    class Rig
    {
    public:
        explicit Rig (juce::Random& random);

        // Reads the layout and starts the handle and the bites at the knob's position.
        void setUp (const rk::ArtSet& art, float knobValue);

        // A hit of this strength (0.15 to 1) shakes the rig at least that hard.
        void shakeBy (float strength);

        // A hit's burst of splinters, when the knob is at 58 or more, the reduction above 5 dB
        // and the last burst 0.35 s ago.
        void burstOnHit (float knobValue, float reductionNowDb, double clockSeconds);

        // Both bursts from the given progress (0 to 1) on, the bites flashing from clockSeconds.
        void burst (double clockSeconds, float progress = 0.0f);

        void move (float dt);
        void updateBites (float dt, float knobValue, double clockSeconds);
        void updateSplinters (float dt);
        void updateHandle (float dt, float knobValue, float heldReductionDb);
        void updateTuners (float dt, bool signalPresent, float reductionNowDb);

        // The area to repaint for a change of r on the rig in this tick: r where the rig was and
        // where it is, or nothing when the rig moved (its own area covers everything on it).
        juce::Rectangle<float> areaOnRig (juce::Rectangle<float> r) const;

        juce::Point<float> offset() const noexcept { return rigOffset; }
        bool moved() const noexcept { return rigMoved; }
        float shakeStrength() const noexcept { return shake; }
        float bitesLevel() const noexcept { return bites; }
        float drawnBites() const noexcept { return bitesDrawn; }
        float splinterProgress (int side) const noexcept { return progress[side]; }
        float drawnSplinterProgress (int side) const noexcept { return progressDrawn[side]; }
        float handleAngle() const noexcept { return handleDegrees; }
        float tunerAngle (int i) const noexcept { return tunerDegrees[i]; }
        float drawnTunerAngle (int i) const noexcept { return tunerDrawn[i]; }

        // Transforms of the layers in design px, before the rig offset.
        juce::AffineTransform handleTransform (float angleDegrees) const;
        juce::Rectangle<float> handleBounds (float angleDegrees) const;
        juce::AffineTransform tunerTransform (int index) const;
        juce::AffineTransform biteTransform (int side, float progress) const;
        juce::Rectangle<float> splinterBounds (int side, float progress) const;
        static float splinterOpacity (float progress);

        std::function<void (juce::Rectangle<float>)> repaint;

    private:
        void repaintOnRig (juce::Rectangle<float>);

        juce::Random& random;

        juce::Rectangle<float> rigArea, bitesArea, handleArea;
        juce::Rectangle<float> splinters[2], tuners[6];
        juce::Point<float> bitePoint[2], tunerRoot[6], handlePivot;

        float shake = 0.0f;
        float shakeX = 0.0f, shakeY = 0.0f;
        juce::Point<float> rigOffset, previousRigOffset;
        bool rigMoved = false;
        double lastSplinterTime = -100.0;
        double splinterStart = -100.0;
        float progress[2] { 1.0f, 1.0f };
        float progressDrawn[2] { 1.0f, 1.0f };
        float splinterAngle[2] { 0.0f, 0.0f };
        float bites = 0.0f;
        float biteFlash = 0.0f;
        float bitesDrawn = 0.0f;
        float handleWobble = 0.0f;
        float handleDegrees = 0.0f;
        float tunerFollow[6] {};
        float tunerDeflection[6] {};
        float tunerDegrees[6] {};
        float tunerDrawn[6] {};
    };
}
