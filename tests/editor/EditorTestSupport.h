#pragma once

#include "AssetCatalogue.h"
#include "CreateEditor.h"
#include "KitTestSupport.h"
#include "VorlEditor.h"
#include "VorlProcessor.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Reaches the editor's private state; the tests drive the editor only through its clock, the
// processor's published values and the parameter.
struct VorlEditorProbe
{
    explicit VorlEditorProbe (VorlEditor& e) : editor (e) {}

    void tickDriver() { editor.tickDriver(); }
    bool hasFullArt() const { return editor.hasFullArt(); }
    juce::String faceLayerName (int frame) const { return editor.faceLayerName (frame); }
    juce::AffineTransform knobTransform (float angle) const { return editor.knobTransform (angle); }

    VorlEditor& editor;
    VorlEditor::RoundDial& dial = editor.dial;
    rk::Knob& knob = editor.knob;
    VorlEditor::Glow& glow = editor.glow;
    VorlEditor::Timed& frameTimer = editor.frameTimer;
    const int (&fallbackStrip)[4] = editor.fallbackStrip;
    const float& fallbackHold = editor.fallbackHold;

    const double& clockSeconds = editor.clockSeconds;
    const float& reductionNow = editor.reductionNow;
    const float& inputLevelDb = editor.inputLevelDb;
    const bool& signalPresent = editor.signalPresent;
    const float& heldReductionDb = editor.heldReductionDb;
    float& reductionFollowDb = editor.reductionFollowDb;
    float& levelFollowDb = editor.levelFollowDb;
    const bool& hit = editor.hit;
    const bool& strain = editor.strain;

    const int& faceIndex = editor.faceIndex;
    int& faceFrame = editor.faceFrame;
    const int& faceTweens = editor.faceTweens;
    const float& facePosition = editor.facePosition;
    const float& knobAngle = editor.knobAngle;

    float& shake = editor.shake;
    const juce::Point<float>& rigOffset = editor.rigOffset;
    const float (&splinterProgress)[2] = editor.splinterProgress;
    const float& bitesLevel = editor.bitesLevel;
    const float& drawnBites = editor.drawnBites;
    const float& handleAngle = editor.handleAngle;
    float (&tunerAngle)[6] = editor.tunerAngle;
    float (&drawnTunerAngle)[6] = editor.drawnTunerAngle;

    const float& lampLevel = editor.lampLevel;
    const float& drawnLampLevel = editor.drawnLampLevel;
    const float& drawnRayPulse = editor.drawnRayPulse;

    VorlEditor::PaintCache& paintCache = editor.paintCache;

    float& sweatDebt = editor.sweatDebt;
    VorlEditor::Pool& sweat = editor.sweat;
    VorlEditor::Pool& flakes = editor.flakes;
    const int& sweatFrames = editor.sweatFrames;
    const int& flakesFrames = editor.flakesFrames;
    const int& viceTops = editor.viceTops;
    const juce::Rectangle<float>& bench = editor.bench;
    juce::Random& random = editor.random;

    static int activeCount (const VorlEditor::Pool& pool)
    {
        int n = 0;
        for (auto& p : pool)
            n += p.active ? 1 : 0;
        return n;
    }

    void spawnFlake (float strength) { editor.spawnFlake (strength); }
    void spawnDrop() { editor.spawnDrop(); }
};

namespace editortest
{
    inline rk::ArtSource productArt()
    {
        return { vorl::assets::resourceNames(), vorl::assets::resourceCount(), &vorl::assets::getResource };
    }

    // A copy of the product catalogue, with entries left out or the art document edited.
    inline void copyProductArt (kittest::TestCatalogue& catalogue,
                                std::function<bool (const juce::String&)> keep,
                                std::function<void (juce::DynamicObject&)> editLayout = {})
    {
        const auto art = productArt();

        for (int i = 0; i < art.resourceCount; ++i)
        {
            const juce::String id (art.resourceNames[i]);

            if (! keep (id))
                continue;

            int size = 0;
            const auto* data = art.getResource (art.resourceNames[i], size);

            if (id == "art_json" && editLayout)
            {
                auto json = juce::JSON::parse (juce::String::fromUTF8 (data, size));
                editLayout (*json.getProperty ("layout", {}).getDynamicObject());
                catalogue.addJson (id.toStdString(), juce::JSON::toString (json));
                continue;
            }

            catalogue.add (id.toStdString(), juce::MemoryBlock (data, size_t (size)));
        }
    }

    // The product's processor and an editor on a test clock that records every repaint request.
    struct Bench
    {
        explicit Bench (float knob = 35.0f, const rk::ArtSource& art = productArt())
        {
            setKnob (knob);
            VorlEditor::Seams seams;
            seams.nowMs = [this] { return nowMs; };
            seams.repaintRequested = [this] (juce::Rectangle<int> r) { repaints.push_back (r); };
            editor = std::make_unique<VorlEditor> (vorl::editorLink (processor), art, seams);
            probe = std::make_unique<VorlEditorProbe> (*editor);
            probe->frameTimer.stopTimer();
            editor->setSize (600, 450);
        }

        void setKnob (float value)
        {
            auto* p = processor.parameterStore.getParameter ("vorl");
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        // One tick dtSeconds after the previous one.
        void tick (double dtSeconds = 1.0 / 60.0)
        {
            nowMs += dtSeconds * 1000.0;
            probe->tickDriver();
        }

        // A block was processed since the last tick with this reduction and input peak (dBFS).
        void publish (float reductionDb, float inputDb)
        {
            processor.blockCounter.fetch_add (1);
            processor.peakReductionDb.store (reductionDb);
            processor.peakInputLevel.store (inputDb <= -100.0f ? 0.0f : std::pow (10.0f, inputDb / 20.0f));
            processor.lastBlockReductionDb.store (reductionDb);
        }

        void feed (float reductionDb, float inputDb, double dtSeconds = 1.0 / 60.0)
        {
            publish (reductionDb, inputDb);
            tick (dtSeconds);
        }

        // Ticks until the state stops asking for repaints, at most n ticks.
        void settle (int n = 600)
        {
            for (int i = 0; i < n; ++i)
            {
                repaints.clear();
                tick();
                if (repaints.empty())
                    return;
            }
        }

        juce::Image render (float scale = 1.0f)
        {
            juce::Image image (juce::Image::ARGB, juce::roundToInt (float (editor->getWidth()) * scale),
                               juce::roundToInt (float (editor->getHeight()) * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            editor->paintEntireComponent (g, true);
            return image;
        }

        VorlProcessor processor;
        double nowMs = 10000.0;
        std::vector<juce::Rectangle<int>> repaints;
        std::unique_ptr<VorlEditor> editor;
        std::unique_ptr<VorlEditorProbe> probe;
    };
}
