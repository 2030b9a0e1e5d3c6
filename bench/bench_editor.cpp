// The character editor on the message thread: one tick, the dirty-area paint of a playing tick,
// the full-window paint, opening with the first decode, and the worst case of full particle
// pools, both splinter bursts and a shaking rig. Run under a display (xvfb-run).
#include "AssetCatalogue.h"
#include "CreateEditor.h"
#include "VorlEditor.h"
#include "VorlProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    rk::ArtSource productArt()
    {
        return { vorl::assets::resourceNames(), vorl::assets::resourceCount(), &vorl::assets::getResource };
    }

    // The kept pictures' bytes, their count, and the share of picture draws that resampled.
    void countKept (benchmark::State& state, VorlEditor& e)
    {
        const auto& pictures = e.getPaintCache().pictures;
        state.counters["keptBytes"] = double (e.getPaintCache().bytes());
        state.counters["pictureBytes"] = double (pictures.bytes());
        state.counters["pictures"] = pictures.size();
        state.counters["resampled"] = double (pictures.misses) / juce::jmax (1, pictures.hits + pictures.misses);
    }

    // An editor on a manual clock that keeps the areas of the last tick.
    struct Fixture
    {
        explicit Fixture (float scale, float knob = 85.0f, juce::Image::PixelFormat format = juce::Image::ARGB,
                          bool realClock = false)
        {
            auto* p = &processor.knobParameter();
            p->setValueNotifyingHost (p->convertTo0to1 (knob));
            VorlEditor::Seams seams;
            // The clock moves by a frame at each tick. Otherwise it stands still, so that every
            // paint looks instant, every tick redraws and each case measures the paint of one
            // tick; or it runs on from each tick in real time, so that slow paints thin the redraws.
            seams.nowMs = [this, realClock]
            {
                return realClock ? nowMs + (juce::Time::getMillisecondCounterHiRes() - realMsAtTick) : nowMs;
            };
            seams.repaintRequested = [this] (juce::Rectangle<int> r) { dirty.add (r); };
            editor = std::make_unique<VorlEditor> (vorl::editorLink (processor), productArt(), seams);
            editor->setSize (juce::roundToInt (600 * scale), juce::roundToInt (450 * scale));
            canvas = juce::Image (format, editor->getWidth(), editor->getHeight(), true);
            paint (juce::RectangleList<int> (editor->getLocalBounds()));
        }

        // Hard playing: a hit every 8 ticks, the reduction moving in between.
        void playTick()
        {
            const auto loud = (count++ % 8) == 0;
            publish (loud ? 22.0f : 6.0f + float (count % 5), loud ? 0.7f : 0.05f);
        }

        // Typical playing: the reduction moves, the level stays (no hits): lamp, tuners, face.
        void typicalTick()
        {
            ++count;
            publish (8.0f + 3.0f * std::sin (float (count) * 0.7f), 0.1f);
        }

        void publish (float reductionDb, float peak)
        {
            processor.blockCounter.fetch_add (1);
            processor.peakReductionDb.store (reductionDb);
            processor.peakInputLevel.store (peak);
            dirty.clear();
            nowMs += 1000.0 / 60.0;
            realMsAtTick = juce::Time::getMillisecondCounterHiRes();
            editor->getFrameTimer().timerCallback();
        }

        void paint (const juce::RectangleList<int>& areas)
        {
            juce::Graphics g (canvas);
            g.reduceClipRegion (areas);
            editor->paintEntireComponent (g, false);
        }

        // Full particle pools kept in flight, both splinter bursts under way, the rig shaking.
        void fillEverything()
        {
            auto& sprites = editor->getSprites();

            for (int i = 0; i < vorl::Sprites::poolSize; ++i)
            {
                sprites.spawnDrop();
                sprites.spawnFlake (1.0f);
            }

            for (auto& p : sprites.sweat)
                p.life = 1000.0f;

            for (auto& p : sprites.flakes)
            {
                p.y = 200.0f;
                p.vy = -300.0f;  // keep them in flight
            }

            auto& rig = editor->getRig();
            rig.burst (editor->getMeters().clockSeconds(), 0.3f);
            rig.shakeBy (1.0f);
        }

        VorlProcessor processor;
        double nowMs = 10000.0;
        double realMsAtTick = 0.0;
        std::unique_ptr<VorlEditor> editor;
        juce::Image canvas;
        juce::RectangleList<int> dirty;
        int count = 0;
    };

    void tickWithActivity (benchmark::State& state)
    {
        Fixture f (1.0f);

        for (auto _ : state)
            f.playTick();
    }

    void dirtyPaint (benchmark::State& state)
    {
        Fixture f (float (state.range (0)) / 10.0f);
        juce::int64 pixels = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            f.playTick();
            state.ResumeTiming();
            f.paint (f.dirty);
            for (auto r : f.dirty)
                pixels += r.getWidth() * r.getHeight();
        }

        state.counters["dirtyPixels"] = benchmark::Counter (double (pixels), benchmark::Counter::kAvgIterations);
        countKept (state, *f.editor);
    }

    // Into an ARGB picture (a window on X11 with shared memory), or an RGB one (an opaque window
    // on Windows) when the second argument is 1.
    void typicalDirtyPaint (benchmark::State& state)
    {
        Fixture f (float (state.range (0)) / 10.0f, 50.0f, state.range (1) != 0 ? juce::Image::RGB : juce::Image::ARGB);
        juce::int64 pixels = 0;

        for (int i = 0; i < 120; ++i)
            f.typicalTick();

        for (auto _ : state)
        {
            state.PauseTiming();
            f.typicalTick();
            state.ResumeTiming();
            f.paint (f.dirty);
            for (auto r : f.dirty)
                pixels += r.getWidth() * r.getHeight();
        }

        state.counters["dirtyPixels"] = benchmark::Counter (double (pixels), benchmark::Counter::kAvgIterations);
        countKept (state, *f.editor);
    }

    void fullPaint (benchmark::State& state)
    {
        Fixture f (float (state.range (0)) / 10.0f);
        f.playTick();

        for (auto _ : state)
            f.paint (juce::RectangleList<int> (f.editor->getLocalBounds()));
    }

    // Hard playing at 2x as the message thread sees it: each iteration is one tick and the paint
    // of what it asked for. With the editor's clock standing still every paint looks instant and
    // every tick redraws; with the real clock, paints longer than their share thin the redraws.
    void hardPlayingThread (benchmark::State& state)
    {
        Fixture f (2.0f, 85.0f, juce::Image::ARGB, state.range (0) != 0);
        int redraws = 0;

        for (auto _ : state)
        {
            f.playTick();

            if (! f.dirty.isEmpty())
            {
                ++redraws;
                f.paint (f.dirty);
            }
        }

        state.counters["redrawsPerTick"] = benchmark::Counter (double (redraws), benchmark::Counter::kAvgIterations);
    }

    // Hard playing at 2x while the player turns the knob from the keys, a step each tick: the
    // knob, the face and the value tag are redrawn as well.
    void turningWhilePlaying (benchmark::State& state)
    {
        Fixture f (2.0f, 85.0f);
        auto& dial = f.editor->getDial();
        int step = 0;

        for (auto _ : state)
        {
            const auto up = (step++ / 20) % 2 == 0;
            dial.keyPressed (juce::KeyPress (up ? juce::KeyPress::upKey : juce::KeyPress::downKey));
            f.playTick();

            if (! f.dirty.isEmpty())
                f.paint (f.dirty);
        }

        state.counters["tagShown"] = f.editor->getValueTag().drawnAlpha();
    }

    void openEditor (benchmark::State& state)
    {
        juce::int64 decoded = 0;

        for (auto _ : state)
        {
            VorlProcessor processor;
            VorlEditor editor (vorl::editorLink (processor), productArt(), {});
            editor.setSize (600, 450);
            juce::Image canvas (juce::Image::ARGB, 600, 450, true);
            juce::Graphics g (canvas);
            editor.paintEntireComponent (g, false);

            state.PauseTiming();
            decoded = editor.getArtSet().store->releaseDecoded();
            state.ResumeTiming();
        }

        state.counters["decodedBytes"] = double (decoded);
    }

    void worstCaseTick (benchmark::State& state)
    {
        Fixture f (1.0f);

        for (auto _ : state)
        {
            state.PauseTiming();
            f.fillEverything();
            state.ResumeTiming();
            f.playTick();
        }
    }

    void worstCasePaint (benchmark::State& state)
    {
        Fixture f (float (state.range (0)) / 10.0f);

        for (auto _ : state)
        {
            state.PauseTiming();
            f.fillEverything();
            f.playTick();
            state.ResumeTiming();
            f.paint (f.dirty);
        }

        countKept (state, *f.editor);
    }
}

BENCHMARK (tickWithActivity)->Unit (benchmark::kMicrosecond);
BENCHMARK (typicalDirtyPaint)->ArgsProduct ({ { 10, 15, 20 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
BENCHMARK (dirtyPaint)->Arg (10)->Arg (15)->Arg (20)->Unit (benchmark::kMillisecond);
BENCHMARK (fullPaint)->Arg (10)->Arg (15)->Arg (20)->Unit (benchmark::kMillisecond);
BENCHMARK (hardPlayingThread)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (turningWhilePlaying)->Unit (benchmark::kMillisecond);
BENCHMARK (openEditor)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (worstCaseTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (worstCasePaint)->Arg (10)->Arg (15)->Arg (20)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
