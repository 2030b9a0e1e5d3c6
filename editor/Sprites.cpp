/*
 * Simulates two pools of short-lived particles and works out which squares of the picture they
 * dirty. Emission decides how many are due, spawning fills free slots with random starting values,
 * move integrates them and frees the finished ones, and requestRepaints compares where each is now
 * with where it was last reported. Within a tick the calls go in that order, once setUp has
 * supplied the layout. The random generator is held by reference and must outlive the object.
 */
#include "Sprites.h"

#include "EditorMath.h"
#include "LayoutEntries.h"

#include <cmath>

namespace vorl
{
    Sprites::Layout Sprites::Layout::from (const rk::ArtSet& art)
    {
        Layout l;
        l.sweatFrames = juce::roundToInt (layoutNumber (art, "sweatFrames"));
        l.flakesFrames = juce::roundToInt (layoutNumber (art, "flakesFrames"));
        const auto viceTops = juce::roundToInt (layoutNumber (art, "viceTops"));
        l.sweatCell = layoutRect (art, "sweatCell");
        l.flakesCell = layoutRect (art, "flakesCell");
        l.bench = layoutRect (art, "bench");
        l.headCentre = layoutPoint (art, "headCentre");

        // Reads sweatAt0, sweatAt1 and so on, one per frame, so that a frame number is also a
        // valid index into sweatAt. A negative count reads nothing, and spawnDrop refuses it
        // later.
        for (int i = 0; i < juce::jmax (0, l.sweatFrames); ++i)
            l.sweatAt.push_back (layoutPoint (art, "sweatAt" + juce::String (i)));

        for (int i = 0; i < juce::jmax (0, viceTops); ++i)
            l.viceTop.push_back (layoutPoint (art, "viceTop" + juce::String (i)));

        return l;
    }

    Sprites::Sprites (juce::Random& r) : random (r) {}

    void Sprites::setUp (Layout l)
    {
        shape = std::move (l);
    }

    int Sprites::activeCount (const Pool& pool)
    {
        int n = 0;

        for (const auto& p : pool)
            n += p.active ? 1 : 0;

        return n;
    }

    //==============================================================================
    void Sprites::emitSweat (float dt, bool signalPresent, float heldReductionDb)
    {
        if (! signalPresent)
        {
            // Clearing the debt keeps a fraction left from before a silence from releasing a drop
            // early when the signal returns.
            debt = 0.0f;
            return;
        }

        // Maps 1.5 to 14 dB onto 0 to 1, then a smoothstep onto 0 to 9 drops per second. At 7.75
        // dB u is 0.5 and the rate 4.5, so a tick of 1/60 s adds 0.075 and a drop falls about
        // every 13 ticks.
        const auto u = juce::jlimit (0.0f, 1.0f, (heldReductionDb - 1.5f) / 12.5f);
        debt += (3.0f - 2.0f * u) * u * u * 9.0f * dt;

        while (debt >= 1.0f)
        {
            // The fraction above a whole drop carries over to the next tick. The drop counts as
            // paid even if spawnDrop finds no free slot.
            debt -= 1.0f;
            spawnDrop();
        }
    }

    void Sprites::flakesOfHit (float reductionNowDb, float strength)
    {
        if (reductionNowDb <= 10.0f)
            return;

        // 12 dB gives one flake, 20 dB two and 30 dB three.
        const auto count = 1 + (reductionNowDb > 18.0f ? 1 : 0) + (reductionNowDb > 28.0f ? 1 : 0);

        for (int i = 0; i < count; ++i)
            spawnFlake (strength);
    }

    void Sprites::spawnDrop()
    {
        if (shape.sweatFrames <= 0)
            return;

        // Takes the first free slot; with the whole pool in flight the drop is silently skipped.
        for (auto& drop : sweat)
        {
            if (drop.active)
                continue;

            // The reset also wipes lastBounds. That loses no repaint as long as requestRepaints
            // has run since the slot was freed, because it has then already reported the old
            // square.
            drop = Particle();
            drop.active = true;
            const auto k = random.nextInt (shape.sweatFrames);
            drop.frame = k;

            // One index picks both the picture and its place, so sweatAt needs at least
            // sweatFrames points.
            const auto spot = shape.sweatAt[size_t (k)];
            const auto head = shape.headCentre;
            const auto dx = spot.x - head.x, dy = spot.y - head.y;
            // The floor of 1 avoids dividing by zero when the spot lies on the head's centre.
            const auto dist = juce::jmax (std::sqrt (dx * dx + dy * dy), 1.0f);

            // Starts 40% of the way from the head's centre to the spot, give or take 3 px on each
            // axis.
            drop.x = (random.nextFloat() - 0.5f) * 6.0f + (dx * 0.4f + head.x);
            drop.y = (random.nextFloat() - 0.5f) * 6.0f + (dy * 0.4f + head.y);
            const auto speed = random.nextFloat() * 60.0f + 110.0f;
            // Flies outward at 110 to 170 px/s with 30 px/s of extra lift; y grows downwards.
            drop.vx = dx / dist * speed;
            drop.vy = dy / dist * speed - 30.0f;
            drop.life = random.nextFloat() * 0.3f + 0.8f;
            drop.scale = 0.6f;
            return;
        }
    }

    void Sprites::spawnFlake (float strength)
    {
        // An empty viceTop has to stop here too, since nextInt needs a limit above zero.
        if (shape.flakesFrames <= 0 || shape.viceTop.empty())
            return;

        for (auto& flake : flakes)
        {
            if (flake.active)
                continue;

            flake = Particle();
            flake.active = true;
            flake.frame = random.nextInt (shape.flakesFrames);
            const auto top = shape.viceTop[size_t (random.nextInt (int (shape.viceTop.size())))];
            // The bias points away from the head, but at 18 px/s against a random 30 either way
            // some flakes still drift towards it.
            const auto side = shape.headCentre.x > top.x ? -1.0f : 1.0f;
            const auto& bench = shape.bench;

            flake.x = (random.nextFloat() - 0.5f) * 14.0f + top.x;
            flake.y = top.y;
            flake.vx = (random.nextFloat() - 0.5f) * 60.0f + 18.0f * side;
            // Strength scales only the random part of the upward speed: 20 to 90 px/s at 1, 20 to
            // 55 at 0.5.
            flake.vy = -(random.nextFloat() * 70.0f * strength + 20.0f);
            flake.spin = (random.nextFloat() - 0.5f) * 520.0f;
            flake.rotation = random.nextFloat() * 360.0f;
            flake.scale = random.nextFloat() * 0.3f + 0.45f;
            flake.floorY = random.nextFloat() * bench.getHeight() + bench.getY();
            return;
        }
    }

    //==============================================================================
    void Sprites::move (float dt)
    {
        for (auto& drop : sweat)
        {
            if (! drop.active)
                continue;

            drop.age += dt;
            // Gravity goes into the velocity before the velocity moves the drop; swapping the two
            // would change the arc.
            drop.vy += 520.0f * dt;
            drop.x += drop.vx * dt;
            drop.y += drop.vy * dt;
            drop.scale = juce::jmin (2.0f * drop.age + 0.6f, 1.0f);
            // Opaque for the first 60% of its life, then a linear fade: with a life of 1 s, alpha
            // is 0.5 at 0.8 s.
            drop.alpha = drop.age < 0.6f * drop.life
                           ? 1.0f
                           : juce::jmax (0.0f, 1.0f - (drop.age - 0.6f * drop.life) / (0.4f * drop.life));

            if (drop.age >= drop.life)
                drop.active = false;
        }

        const auto& bench = shape.bench;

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

                // Lands only while falling and within the bench's width, so a flake rising past
                // its floor line is not caught. One that misses falls on until y passes 510.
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
                // Stays opaque for 0.6 s after landing and fades over the next 0.9 s, which frees
                // the slot after 1.5 s.
                flake.alpha = flake.landedFor < 0.6f ? 1.0f : juce::jmax (0.0f, 1.0f - (flake.landedFor - 0.6f) / 0.9f);

                if (flake.alpha <= 0.0f)
                    flake.active = false;
            }
        }
    }

    void Sprites::requestRepaints()
    {
        repaintPool (sweat, shape.sweatCell);
        repaintPool (flakes, shape.flakesCell);
    }

    void Sprites::repaintPool (Pool& pool, juce::Rectangle<float> cell)
    {
        // Half the diagonal reaches the corners at whatever angle the sprite is turned: a 30 x 40
        // cell gives 25, so at scale 1 the square is 52 px wide with its margin.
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

            // A particle that has just ended has empty bounds, which differ from its last ones, so
            // its old square is requested once more and then left alone.
            if (bounds != particle.lastBounds || fading)
            {
                if (repaint)
                    repaint (unite (bounds, particle.lastBounds));

                particle.lastBounds = bounds;
            }
        }
    }
}
