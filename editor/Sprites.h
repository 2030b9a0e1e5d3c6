#pragma once

#include "ArtSet.h"

#include <array>
#include <functional>
#include <vector>

namespace vorl
{
    // Sweat drops that leave the head while the compressor presses hard, and flakes that chip off
    // the vice's jaws at each hit, settle on the bench and fade: two fixed pools of particles under
    // simple ballistics, each particle repainted by its own square (design px, through repaint).
    class Sprites
    {
    public:
        struct Particle
        {
            bool active = false;
            bool landed = false;
            int frame = 0;
            float x = 0.0f, y = 0.0f;
            float vx = 0.0f, vy = 0.0f;
            float rotation = 0.0f;
            float spin = 0.0f;
            float age = 0.0f;
            float life = 1.0f;
            float floorY = 0.0f;
            float landedFor = 0.0f;
            float alpha = 1.0f;
            float scale = 1.0f;
            juce::Rectangle<float> lastBounds;
        };

        static constexpr int poolSize = 48;
        using Pool = std::array<Particle, poolSize>;

        // The layout entries the sprites read; counts of 0 disable their kind.
        struct Layout
        {
            static Layout from (const rk::ArtSet&);

            int sweatFrames = 0, flakesFrames = 0;
            juce::Rectangle<float> sweatCell, flakesCell, bench;
            juce::Point<float> headCentre;
            std::vector<juce::Point<float>> sweatAt, viceTop;
        };

        explicit Sprites (juce::Random& random);

        void setUp (Layout);

        // Drops owed to the held reduction while a signal is present; none without one.
        void emitSweat (float dt, bool signalPresent, float heldReductionDb);

        // One to three flakes of a hit, by its reduction.
        void flakesOfHit (float reductionNowDb, float strength);

        void spawnDrop();
        void spawnFlake (float strength);
        void move (float dt);
        void requestRepaints();

        const Layout& layout() const noexcept { return shape; }
        float sweatDebt() const noexcept { return debt; }
        static int activeCount (const Pool&);

        // Plain records; a particle is free when not active.
        Pool sweat, flakes;

        std::function<void (juce::Rectangle<float>)> repaint;

    private:
        void repaintPool (Pool&, juce::Rectangle<float> cell);

        juce::Random& random;
        Layout shape;
        float debt = 0.0f;
    };
}
