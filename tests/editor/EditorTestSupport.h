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
    // The tests drive the editor only through its clock, the processor's published values and
    // the parameter, and look at its parts.
    struct Bench
    {
        explicit Bench (float knob = 35.0f, const rk::ArtSource& art = productArt())
        {
            setKnob (knob);
            VorlEditor::Seams seams;
            seams.nowMs = [this] { return nowMs; };
            seams.repaintRequested = [this] (juce::Rectangle<int> r) { repaints.push_back (r); };
            editor = std::make_unique<VorlEditor> (vorl::editorLink (processor), art, seams);
            editor->getFrameTimer().stopTimer();
            editor->setSize (600, 450);
        }

        const vorl::MeterIntake& meters() const { return editor->getMeters(); }
        const vorl::Face& face() const { return editor->getFace(); }
        const vorl::Rig& rig() const { return editor->getRig(); }
        const vorl::LampLayers& lamp() const { return editor->getLamp(); }
        vorl::Sprites& sprites() { return editor->getSprites(); }
        VorlEditor::Glow& glow() { return editor->getGlow(); }
        VorlEditor::RoundDial& dial() { return editor->getDial(); }
        rk::Knob& knob() { return editor->getKnob(); }

        juce::String faceLayerName (int frame) const { return face().layerName (frame, editor->getArtSet()); }

        void setKnob (float value)
        {
            auto* p = processor.parameterStore.getParameter ("vorl");
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        // One tick of the frame timer dtSeconds after the previous one.
        void tick (double dtSeconds = 1.0 / 60.0)
        {
            nowMs += dtSeconds * 1000.0;
            editor->getFrameTimer().timerCallback();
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
    };

    // How many pixels of an area differ between two pictures.
    inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    }
}
