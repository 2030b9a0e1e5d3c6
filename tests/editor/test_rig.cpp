/*
 * Drives a test editor tick by tick with made-up meter readings, then compares its animation state
 * and repaint requests with worked-out values. Tests push a reduction and a level through feed, or
 * only pass time with tick, and look at the result through the probe. Repaint requests pile up in
 * the bench until cleared, so a test empties the list just before the tick it wants to examine.
 * Tests that need a hit run quietPlaying first and hitWith after it. The last group leaves art out
 * of the catalogue, or calls the look directly, to check the simpler fallback drawing.
 */
#include "EditorTestSupport.h"

#include <algorithm>

using namespace editortest;

namespace
{
    const juce::Rectangle<float> rigArea { 0.0f, 0.0f, 534.0f, 450.0f };

    // Turns an area in design coordinates into the exact rectangle the editor is expected to
    // request: rounded outwards, widened by 2 and clipped to the 600 x 450 window. For rigArea
    // widened by 3.6, the rounded box runs from -4 to 538 across and -4 to 454 down, and ends up
    // as (0, 0, 540, 450).
    juce::Rectangle<int> requested (juce::Rectangle<float> design)
    {
        return design.getSmallestIntegerContainer().expanded (2).getIntersection ({ 0, 0, 600, 450 });
    }

    // Looks for an equal rectangle, not a covering one. A larger request that happens to include r
    // does not count, which is what lets RigMoveTakesOverTheOtherAreas tell separate requests
    // apart.
    bool contains (const std::vector<juce::Rectangle<int>>& areas, juce::Rectangle<int> r)
    {
        return std::find (areas.begin(), areas.end(), r) != areas.end();
    }

    // Brings the level follower to -30 dBFS with no reduction, so that a louder tick is a hit.
    void quietPlaying (Bench& bench)
    {
        // A feed lasts 1/60 s, so this is four seconds of steady level for the follower to settle.
        for (int i = 0; i < 240; ++i)
            bench.feed (0.0f, -30.0f);
    }

    // Needs quietPlaying first: -6 dB is then 24 dB above the followed level. A failed assertion
    // here ends only this helper, and the calling test goes on.
    void hitWith (Bench& bench, float reductionDb)
    {
        bench.feed (reductionDb, -6.0f);
        ASSERT_TRUE (bench.probe->hit);
    }
}

//==============================================================================
TEST (VorlEditorRig, HitStrengthShakesTheRig)
{
    struct Case { float reductionDb; float strength; };
    // The three points fit reduction / 16 held between 0.15 and 1: 8 / 16 gives 0.5, 20 is capped
    // at 1, and 1 / 16 = 0.0625 is raised to 0.15.
    const Case cases[] { { 20.0f, 1.0f }, { 8.0f, 0.5f }, { 1.0f, 0.15f } };

    for (const auto& c : cases)
    {
        Bench bench (35.0f);
        quietPlaying (bench);
        hitWith (bench, c.reductionDb);
        // Stage 8 has already decayed the shake once in the hit's tick.
        EXPECT_NEAR (bench.probe->shake, c.strength * std::exp (-1.0f / 60.0f / 0.09f), 1e-5f) << c.reductionDb;
        // Shake alone moves nothing on screen, so the offset drawn from it must differ from zero
        // already in the hit's own tick.
        EXPECT_NE (bench.probe->rigOffset, juce::Point<float>()) << c.reductionDb;
        EXPECT_LE (std::abs (bench.probe->rigOffset.x), 2.6f);
        EXPECT_LE (std::abs (bench.probe->rigOffset.y), 2.6f);
    }
}

TEST (VorlEditorRig, ShakeComesToRestWithOneRigRepaint)
{
    Bench bench (35.0f);
    quietPlaying (bench);
    hitWith (bench, 20.0f);
    // The margin of 3.6 is wider than the largest offset of 2.6, so one fixed rectangle covers the
    // rig wherever the shake puts it.
    const auto rig = requested (rigArea.expanded (3.6f));

    int ticksToRest = 0;
    // The cap of 100 ticks keeps a shake that never reaches zero from hanging the test. The tick
    // that ends the shake is still checked inside the loop, because the rig must be redrawn once
    // in its rest position.
    while (bench.probe->shake > 0.0f && ticksToRest < 100)
    {
        bench.repaints.clear();
        bench.feed (0.0f, -30.0f);
        ++ticksToRest;
        EXPECT_TRUE (contains (bench.repaints, rig));  // every moving tick repaints the rig...
    }

    EXPECT_EQ (bench.probe->rigOffset, juce::Point<float>());
    // A shake of 1 with a time constant of 0.09 s falls to 0.03 after about 0.316 s. It drops
    // below that on the 19th decay, and the first of these happened in the hit's tick, so 18 are
    // counted here: 0.3 s, inside the tolerance.
    EXPECT_NEAR (ticksToRest / 60.0, 0.09 * std::log (1.0 / 0.03), 0.02);

    // ...and the rig is still from then on.
    bench.repaints.clear();
    bench.feed (0.0f, -30.0f);
    EXPECT_FALSE (contains (bench.repaints, rig));
}

TEST (VorlEditorRig, RigMoveTakesOverTheOtherAreas)
{
    Bench bench (35.0f);
    quietPlaying (bench);
    bench.setKnob (70.0f);  // knob, face and handle change in the same tick as the hit
    // Cleared after the knob move, so the list holds only what is requested from here to the end
    // of the hit's tick.
    bench.repaints.clear();
    hitWith (bench, 20.0f);

    const auto rig = requested (rigArea.expanded (3.6f));
    const auto knob = requested (juce::Rectangle<float> (191.455f, 326.182f, 73.091f, 84.0f).expanded (2.0f));
    const auto face = requested ({ 218.0f, 0.0f, 157.0f, 275.0f });
    // Fixes which face the hit has brought up. Without it, a missing face request below could
    // simply mean that the face had not changed.
    ASSERT_EQ (bench.probe->faceIndex, 4);

    // The rig's own area covers them: neither the knob nor the face asks for its own.
    EXPECT_FALSE (contains (bench.repaints, knob));
    EXPECT_FALSE (contains (bench.repaints, face));
    EXPECT_TRUE (contains (bench.repaints, rig));
}

TEST (VorlEditorRig, SplintersFromKnob58WithTheirRefractoryTime)
{
    struct Case { float knob; float reductionDb; bool burst; };
    // Both limits must be met: 57.9 fails even with 20 dB, and at 58 a reduction of 6 dB is enough
    // while 5 dB is not.
    const Case cases[] { { 57.9f, 20.0f, false }, { 58.0f, 6.0f, true }, { 58.0f, 5.0f, false }, { 90.0f, 20.0f, true } };

    for (const auto& c : cases)
    {
        Bench bench (c.knob);
        quietPlaying (bench);
        hitWith (bench, c.reductionDb);
        // A progress of 1 means the burst is idle or finished, so anything below 1 shows that it
        // is running.
        const auto started = bench.probe->splinterProgress[0] < 1.0f;
        EXPECT_EQ (started, c.burst) << c.knob << " " << c.reductionDb;
        EXPECT_EQ (bench.probe->splinterProgress[1] < 1.0f, c.burst);
    }

    // A second hit 0.3 s later starts no burst; the first runs out after 0.55 s.
    Bench bench (80.0f);
    quietPlaying (bench);
    hitWith (bench, 20.0f);
    const auto start = bench.probe->clockSeconds;

    // 17 quiet ticks and the tick of the second hit make 18, which is 0.3 s.
    for (int i = 0; i < 17; ++i)
        bench.feed (0.0f, -30.0f);

    // Puts the follower back by hand, so that the second hit does not depend on how far it has
    // fallen since the first one.
    bench.probe->levelFollowDb = -30.0f;
    hitWith (bench, 20.0f);
    EXPECT_NEAR (bench.probe->clockSeconds - start, 0.3, 0.001);
    // The burst already advanced in the tick that started it, hence the extra 1/60 s: (0.3 +
    // 0.0167) / 0.55 is about 0.576. A restarted burst would show only about 0.03.
    EXPECT_NEAR (bench.probe->splinterProgress[0], float ((bench.probe->clockSeconds - start + 1.0 / 60.0) / 0.55), 0.01f);

    while (bench.probe->clockSeconds - start < 0.56)
        bench.feed (0.0f, -30.0f);

    EXPECT_EQ (bench.probe->splinterProgress[0], 1.0f);
    EXPECT_EQ (bench.probe->splinterProgress[1], 1.0f);
}

// The bites come on at 75, stay at 74.5 and go at 73.9, so a knob resting near the switching point
// cannot make them flicker.
TEST (VorlEditorRig, BitesWithHysteresis)
{
    Bench bench (70.0f);
    auto& probe = *bench.probe;
    bench.settle();
    EXPECT_EQ (probe.drawnBites, 0.0f);

    // One second is over twelve time constants of 0.08 s, yet the plain exponential would still
    // miss its target by a few millionths. The exact comparisons after each run therefore also
    // require the level to snap to 0 or 1.
    auto run = [&bench] { for (int i = 0; i < 60; ++i) bench.tick(); };
    bench.setKnob (75.0f);
    bench.tick();
    // One tick covers about 0.188 of the way, so the bites fade in rather than switch on.
    EXPECT_NEAR (probe.bitesLevel, 1.0f - std::exp (-1.0f / 60.0f / 0.08f), 1e-4f);
    run();
    EXPECT_EQ (probe.drawnBites, 1.0f);

    bench.setKnob (74.5f);
    run();
    EXPECT_EQ (probe.bitesLevel, 1.0f);

    bench.setKnob (73.9f);
    bench.tick();
    EXPECT_LT (probe.bitesLevel, 1.0f);
    run();
    EXPECT_EQ (probe.bitesLevel, 0.0f);
    EXPECT_EQ (probe.drawnBites, 0.0f);
}

TEST (VorlEditorRig, TunerReturnsToRestWithALastRepaint)
{
    Bench bench (35.0f);
    auto& probe = *bench.probe;
    bench.settle();
    // Current and drawn angle are set together, so the editor starts with no difference left to
    // repaint.
    probe.tunerAngle[0] = probe.drawnTunerAngle[0] = 3.0f;

    const auto area = requested (juce::Rectangle<float> (194, 52, 57, 28).expanded (5.0f));
    int ticks = 0;
    float previous = 3.0f;

    while (probe.drawnTunerAngle[0] != 0.0f && ticks < 200)
    {
        // Clearing on every pass leaves just the final tick's requests in the list when the loop
        // ends, which the area check after it relies on.
        bench.repaints.clear();
        bench.tick();
        ++ticks;
        // Each tick keeps about 0.812 of the angle, and a result under 0.02 becomes exactly 0.
        // From 3 degrees, 24 ticks leave about 0.0202 and the 25th snaps to rest.
        EXPECT_NEAR (probe.tunerAngle[0], std::abs (previous * std::exp (-1.0f / 60.0f / 0.08f)) < 0.02f
                                              ? 0.0f : previous * std::exp (-1.0f / 60.0f / 0.08f), 1e-3f);
        previous = probe.tunerAngle[0];
    }

    EXPECT_EQ (probe.tunerAngle[0], 0.0f);
    EXPECT_TRUE (contains (bench.repaints, area));  // the last change to exactly 0
    bench.repaints.clear();
    bench.tick();
    EXPECT_FALSE (contains (bench.repaints, area));
}

TEST (VorlEditorRig, TunersTwitchBothWaysOnAReductionRise)
{
    Bench bench (35.0f);
    auto& probe = *bench.probe;
    quietPlaying (bench);

    // The reduction jumps from 0 to 6 dB at an unchanged level, so the twitch comes from the rise
    // in reduction and not from a hit.
    for (int i = 0; i < 6; ++i)
        bench.feed (6.0f, -30.0f);

    // Neighbouring tuners turn in opposite directions, and the loop below holds all six within 4
    // either way.
    EXPECT_GT (probe.tunerAngle[0], 0.5f);
    EXPECT_LT (probe.tunerAngle[1], -0.5f);
    for (int i = 0; i < 6; ++i)
        EXPECT_LE (std::abs (probe.tunerAngle[i]), 4.0f);

    // Five seconds at the same 6 dB: the tuners react to a change in reduction, so a constant one
    // must let them return to rest.
    for (int i = 0; i < 300; ++i)
        bench.feed (6.0f, -30.0f);

    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (probe.tunerAngle[i], 0.0f, 0.05f) << i;
}

TEST (VorlEditorRig, HandleFollowsTheKnobAndTremblesWithTheHold)
{
    {
        Bench bench (0.0f);
        quietPlaying (bench);
        bench.settle();
        // Discards the requests made while settling. From here the input and knob stay the same,
        // and the editor must ask for no repaint whatsoever.
        bench.repaints.clear();

        for (int i = 0; i < 30; ++i)
            bench.feed (0.0f, -30.0f);

        EXPECT_EQ (bench.probe->handleAngle, 0.0f);
        EXPECT_TRUE (bench.repaints.empty());
    }

    Bench bench (100.0f);
    // The angle is right straight after construction, before any tick, so the handle does not
    // swing in from 0 when the editor opens.
    EXPECT_FLOAT_EQ (bench.probe->handleAngle, 3.0f);
    // Both start values lie beyond any angle accepted below, so the first tick replaces them.
    float low = 10.0f, high = -10.0f;

    for (int i = 0; i < 300; ++i)
    {
        bench.feed (16.0f, -30.0f);
        low = juce::jmin (low, bench.probe->handleAngle);
        high = juce::jmax (high, bench.probe->handleAngle);
    }

    // The tremble may stray up to 0.9 on either side of the rest angle of 3. The spread check
    // after it makes sure that the handle moves at all.
    EXPECT_GE (low, 3.0f - 0.9f);
    EXPECT_LE (high, 3.0f + 0.9f);
    EXPECT_GT (high - low, 0.5f);
}

//==============================================================================
TEST (VorlEditorSprites, FlakesPerHit)
{
    struct Case { float reductionDb; int flakes; };
    // Exactly 10 dB still gives no flake; the first appears above it.
    const Case cases[] { { 10.0f, 0 }, { 10.5f, 1 }, { 20.0f, 2 }, { 30.0f, 3 } };

    for (const auto& c : cases)
    {
        Bench bench (35.0f);
        quietPlaying (bench);
        hitWith (bench, c.reductionDb);
        EXPECT_EQ (VorlEditorProbe::activeCount (bench.probe->flakes), c.flakes) << c.reductionDb;
    }
}

TEST (VorlEditorSprites, SweatRateFollowsTheHeldReduction)
{
    struct Case { float reductionDb; double perSecond; };
    // The rate climbs in a straight line from 0 at 1.5 dB to 9 per second at 14 dB and stays
    // there. Halfway, 7.75 dB gives 4.5.
    const Case cases[] { { 1.5f, 0.0 }, { 7.75f, 4.5 }, { 14.0f, 9.0 }, { 20.0f, 9.0 } };

    for (const auto& c : cases)
    {
        Bench bench (35.0f);
        auto& probe = *bench.probe;
        bench.feed (c.reductionDb, -30.0f);
        int spawned = 0;
        const int ticks = 600;

        for (int i = 0; i < ticks; ++i)
        {
            bench.feed (c.reductionDb, -30.0f);
            // Drops are counted by age: under one and a half ticks is new. The rate check depends
            // on a drop meeting this in just one tick, as it is older by the next.
            for (auto& drop : probe.sweat)
                spawned += drop.active && drop.age < 1.5f / 60.0f ? 1 : 0;
        }

        // Over 10 s the tolerance of 0.11 per second lets the count be off by one drop, since a
        // part of a drop may still be owed at the end.
        EXPECT_NEAR (spawned / (ticks / 60.0), c.perSecond, 0.11) << c.reductionDb;
    }
}

TEST (VorlEditorSprites, DebtGrowsOnlyWithSignalAndEnoughHold)
{
    Bench bench (35.0f);
    auto& probe = *bench.probe;
    bench.feed (1.2f, -30.0f);
    bench.feed (1.2f, -30.0f);
    EXPECT_EQ (probe.sweatDebt, 0.0f);

    bench.feed (7.75f, -30.0f);
    EXPECT_GT (probe.sweatDebt, 0.0f);
    // Losing the signal wipes the debt instead of pausing it, so no stored drops burst out when
    // playing resumes.
    bench.feed (7.75f, -100.0f);
    EXPECT_EQ (probe.sweatDebt, 0.0f);
}

TEST (VorlEditorSprites, DropsLeaveTheHeadAndFade)
{
    Bench bench (35.0f);
    auto& probe = *bench.probe;
    probe.spawnDrop();
    const auto& drop = probe.sweat[0];
    ASSERT_TRUE (drop.active);
    EXPECT_FLOAT_EQ (drop.scale, 0.6f);
    EXPECT_GE (drop.life, 0.8f);
    EXPECT_LT (drop.life, 1.1f);
    // The drop's velocity includes an upward push of 30, and y grows downwards. Adding 30 back to
    // vy recovers the launch speed, which lies between 110 and 170.
    const auto speed = std::sqrt (drop.vx * drop.vx + (drop.vy + 30.0f) * (drop.vy + 30.0f));
    EXPECT_GE (speed, 110.0f - 1e-3f);
    EXPECT_LT (speed, 170.0f + 1e-3f);

    const auto life = drop.life;
    double t = 0.0;
    while (drop.active)
    {
        bench.tick (0.01);
        t += 0.01;
        // A drop stays opaque for the first 60 % of its life, for example 0.6 s of a 1 s life. The
        // active test skips the tick that frees it.
        if (drop.active && drop.age < 0.6f * life)
        {
            EXPECT_EQ (drop.alpha, 1.0f);
        }
    }
    EXPECT_NEAR (t, life, 0.011);
}

TEST (VorlEditorSprites, FlakesDriftAwayFromTheHead)
{
    Bench bench (35.0f);
    auto& probe = *bench.probe;
    const float headX = 308.727f;
    double leftSum = 0.0, rightSum = 0.0;
    int left = 0, right = 0;

    for (int round = 0; round < 10; ++round)
    {
        // 48 flakes fill the pool exactly. They are switched off again at the end of the round, or
        // the next round would find no free slot.
        for (int i = 0; i < 48; ++i)
            probe.spawnFlake (1.0f);

        for (auto& flake : probe.flakes)
        {
            EXPECT_LT (flake.vy, -20.0f + 1e-3f);
            EXPECT_GE (flake.vy, -90.0f);
            EXPECT_GE (flake.floorY, probe.bench.getY());
            EXPECT_LT (flake.floorY, probe.bench.getBottom());
            (flake.x < headX ? leftSum : rightSum) += double (flake.vx);
            (flake.x < headX ? left : right) += 1;
            flake.active = false;
        }
    }

    // Guards the divisions below against an empty side, and against a sample too small for its
    // mean to be meaningful.
    ASSERT_GT (left, 50);
    ASSERT_GT (right, 50);
    // Single flakes vary at random, so only the mean of each side is checked: about 18 to the left
    // on the left of the head, and 18 to the right on the other side.
    EXPECT_NEAR (leftSum / left, -18.0, 4.0);
    EXPECT_NEAR (rightSum / right, 18.0, 4.0);
}

TEST (VorlEditorSprites, FlakesLandOnTheBenchOrFallOut)
{
    Bench bench (35.0f);
    auto& probe = *bench.probe;

    // Outside the bench: never lands, freed once below 510.
    probe.spawnFlake (1.0f);
    auto& missing = probe.flakes[0];
    missing.x = 100.0f;
    missing.vx = 0.0f;
    for (int i = 0; i < 200 && missing.active; ++i)
        bench.tick();
    EXPECT_FALSE (missing.active);
    EXPECT_FALSE (missing.landed);
    // A freed flake keeps its last position in the pool, so it can still be read here.
    EXPECT_GT (missing.y, 510.0f);

    // On the bench: lands at its floor, opaque for 0.6 s, gone 0.9 s later.
    probe.spawnFlake (1.0f);
    // The first flake has been freed, so the new one takes slot 0 again.
    auto& flake = probe.flakes[0];
    // Centred and without sideways speed, the flake cannot drift off the bench before it lands.
    flake.x = probe.bench.getCentreX();
    flake.vx = 0.0f;
    for (int i = 0; i < 200 && ! flake.landed; ++i)
        bench.tick (0.01);
    ASSERT_TRUE (flake.landed);
    EXPECT_EQ (flake.y, flake.floorY);

    double landedFor = 0.0;
    int fadeTicks = 0, fadeRepaints = 0;
    while (flake.active && landedFor < 3.0)
    {
        // Taken before the tick; a landed flake stays put, so the point remains valid for the
        // request made during the tick.
        const juce::Point<int> at (juce::roundToInt (flake.x), juce::roundToInt (flake.y));
        bench.repaints.clear();
        bench.tick (0.01);
        landedFor += 0.01;
        // Stops just short of 0.6 s, so that adding up steps of 0.01 cannot push the check into
        // the start of the fade.
        if (landedFor < 0.59)
        {
            EXPECT_EQ (flake.alpha, 1.0f) << landedFor;
        }
        else if (flake.active && flake.alpha < 1.0f)
        {
            // Fading in place: its square is repainted on every tick.
            ++fadeTicks;
            fadeRepaints += std::any_of (bench.repaints.begin(), bench.repaints.end(),
                                         [at] (juce::Rectangle<int> r) { return r.contains (at); }) ? 1 : 0;
        }
    }
    EXPECT_NEAR (landedFor, 1.5, 0.011);
    // A fade of 0.9 s gives about 90 ticks of 0.01 s. The lower bound keeps the equality below
    // from passing with no fade at all.
    EXPECT_GT (fadeTicks, 80);
    EXPECT_EQ (fadeRepaints, fadeTicks);
}

TEST (VorlEditorSprites, FullPoolSpawnsNothing)
{
    Bench bench (35.0f);
    auto& probe = *bench.probe;

    for (int i = 0; i < 60; ++i)
    {
        probe.spawnDrop();
        probe.spawnFlake (1.0f);
    }

    EXPECT_EQ (VorlEditorProbe::activeCount (probe.sweat), 48);
    EXPECT_EQ (VorlEditorProbe::activeCount (probe.flakes), 48);

    // Paying the debt off with a full pool spawns nothing and still clears it.
    probe.sweatDebt = 3.5f;
    bench.feed (14.0f, -30.0f);
    // A debt of 3.5 owes three whole drops. They are written off although no slot is free;
    // otherwise the debt would build up and come out in one burst once slots open.
    EXPECT_LT (probe.sweatDebt, 1.0f);
}

TEST (VorlEditorSprites, MissingCountsDisableTheirSprites)
{
    struct Case { const char* entry; bool drops; bool flakes; };
    const Case cases[] { { "sweatFrames", false, true }, { "viceTops", true, false }, { "flakesFrames", true, false } };

    for (const auto& c : cases)
    {
        kittest::TestCatalogue catalogue;
        // Every image is kept and one layout entry removed. The editor must then still count as
        // having full art, and lose just the sprites that need that entry.
        copyProductArt (catalogue, [] (const juce::String&) { return true; },
                        [&] (juce::DynamicObject& layout) { layout.removeProperty (c.entry); });
        Bench bench (35.0f, catalogue.source());
        auto& probe = *bench.probe;
        ASSERT_TRUE (probe.hasFullArt());

        quietPlaying (bench);
        hitWith (bench, 30.0f);
        // One second at 14 dB owes about nine drops. Each lives at least 0.8 s, so the later ones
        // are still active when counted.
        for (int i = 0; i < 60; ++i)
            bench.feed (14.0f, -30.0f);

        EXPECT_EQ (VorlEditorProbe::activeCount (probe.sweat) > 0, c.drops) << c.entry;
        EXPECT_EQ (VorlEditorProbe::activeCount (probe.flakes) > 0, c.flakes) << c.entry;
    }
}

TEST (VorlEditorSprites, ParticlesRepaintTheirOwnSquares)
{
    Bench bench (35.0f);
    auto& probe = *bench.probe;
    bench.settle();
    probe.spawnDrop();
    bench.repaints.clear();
    bench.tick();

    const auto& drop = probe.sweat[0];
    // Half the diagonal of a 65 x 47 sprite, so the square holds it at any rotation, plus 1 for
    // soft edges. At a scale of 0.6 that is 40.1 x 0.6 + 1, about 25.1.
    const auto e = std::sqrt (65.0f * 65.0f + 47.0f * 47.0f) * 0.5f * drop.scale + 1.0f;
    const juce::Rectangle<float> square (drop.x - e, drop.y - e, 2.0f * e, 2.0f * e);
    EXPECT_EQ (drop.lastBounds, square);
    ASSERT_EQ (bench.repaints.size(), 1u);  // no earlier bounds: just the new square
    EXPECT_EQ (bench.repaints[0], requested (square));

    // A freed drop clears its last square once.
    probe.sweat[0].age = 5.0f;
    bench.tick();
    EXPECT_FALSE (drop.active);
    // Empty bounds mark the old square as dealt with, so the tick after that requests nothing.
    EXPECT_TRUE (drop.lastBounds.isEmpty());
    bench.repaints.clear();
    bench.tick();
    EXPECT_TRUE (bench.repaints.empty());
}

TEST (VorlEditorSprites, SameMetersReplayTheSameRun)
{
    auto run = [] (std::vector<float>& trace)
    {
        Bench bench (85.0f);
        // The fixed seed gives both runs the same readings, so any difference in the traces must
        // come from the editor's own random numbers or state left over between benches.
        juce::Random levels (7);

        for (int i = 0; i < 400; ++i)
        {
            const auto loud = i % 23 == 0;
            bench.feed (loud ? 25.0f : levels.nextFloat() * 12.0f, loud ? -3.0f : -30.0f + levels.nextFloat() * 4.0f);
            trace.push_back (bench.probe->rigOffset.x);
            trace.push_back (bench.probe->handleAngle);
            for (auto& p : bench.probe->flakes)
                trace.push_back (p.active ? p.x + p.y + p.rotation : -1.0f);
            // Free slots are recorded as -1, so the traces also differ if a particle lives in
            // another slot or for another length of time.
            for (auto& p : bench.probe->sweat)
                trace.push_back (p.active ? p.x + p.y : -1.0f);
        }
    };

    std::vector<float> a, b;
    run (a);
    run (b);
    EXPECT_EQ (a, b);
    // Two idle editors would match as well; this requires that much of the trace comes from real
    // movement.
    EXPECT_GT (std::count_if (a.begin(), a.end(), [] (float v) { return v > 0.0f; }), 1000);
}

//==============================================================================
TEST (VorlEditorFallback, LayoutDividesTheContentArea)
{
    struct Case { juce::Rectangle<int> area, glow, knob; int strip[4]; };
    // The figures fit a quarter of the height for the lamp, a twelfth but at least 18 for the
    // strip, and the rest for the knob. With 300 that is 75, 25 and 200. With 60 it is 15, 18 and
    // 27, and the lamp shrinks from 64 to 15.
    const Case cases[] {
        { { 0, 0, 400, 300 }, { 168, 5, 64, 64 }, { 100, 75, 200, 200 }, { 0, 275, 400, 25 } },
        { { 0, 0, 400, 60 }, { 192, 0, 15, 15 }, { 186, 15, 27, 27 }, { 0, 42, 400, 18 } },
        { { 12, 42, 576, 396 }, { 268, 59, 64, 64 }, { 168, 141, 264, 264 }, { 12, 405, 576, 33 } },
    };

    kittest::TestCatalogue catalogue;
    copyProductArt (catalogue, [] (const juce::String& id) { return ! id.startsWith ("knobMarks"); });
    Bench bench (35.0f, catalogue.source());
    auto& probe = *bench.probe;
    ASSERT_FALSE (probe.hasFullArt());

    for (const auto& c : cases)
    {
        bench.editor->layoutContent (c.area);
        EXPECT_EQ (probe.glow.getBounds(), c.glow) << c.area.toString();
        EXPECT_EQ (probe.knob.getBounds(), c.knob) << c.area.toString();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (probe.fallbackStrip[i], c.strip[i]) << c.area.toString() << " " << i;
    }
}

TEST (VorlEditorFallback, TickRunsOnlyTheLampHold)
{
    kittest::TestCatalogue catalogue;
    copyProductArt (catalogue, [] (const juce::String& id) { return ! id.startsWith ("lampRays"); });
    Bench bench (35.0f, catalogue.source());
    auto& probe = *bench.probe;

    // Writes the meters directly and advances the block counter, so that the peak can be set apart
    // from the last block's reduction and checked for being left alone.
    bench.processor.lastBlockReductionDb.store (6.0f);
    bench.processor.peakReductionDb.store (20.0f);
    bench.processor.blockCounter.fetch_add (1);
    bench.tick (1.0 / 30.0);
    EXPECT_FLOAT_EQ (probe.fallbackHold, 6.0f);
    EXPECT_EQ (probe.glow.getDescription(), "Gain reduction light: bright");
    // A tick of 1/30 s is one time constant here, so the lamp covers about 0.632 of the way to
    // full.
    EXPECT_NEAR (probe.glow.level, 1.0f - std::exp (-1.0f), 1e-5f);
    EXPECT_EQ (bench.processor.peakReductionDb.load(), 20.0f);  // the peaks are not collected
    EXPECT_EQ (probe.clockSeconds, 0.0);

    // The hold falls by a factor of 0.85 per 1/30 s, from 6 to 5.1. The next tick lasts twice as
    // long and applies it twice, giving about 3.68, so the fall follows elapsed time and not the
    // number of ticks.
    bench.processor.lastBlockReductionDb.store (0.0f);
    bench.tick (1.0 / 30.0);
    EXPECT_NEAR (probe.fallbackHold, 6.0f * 0.85f, 1e-4f);
    bench.tick (2.0 / 30.0);
    EXPECT_NEAR (probe.fallbackHold, 6.0f * 0.85f * 0.85f * 0.85f, 1e-4f);
}

namespace
{
    // Angles run clockwise from the top, as for a rotary slider: sine moves right and cosine moves
    // up. Angle 0 therefore reads the pixel at (100, 13).
    juce::Colour arcPixel (const juce::Image& image, float angle)
    {
        // Bounds 200 x 200: centre (100, 100), track radius R - t / 2 = 94 - 6.58.
        const auto r = 94.0f - 0.14f * 94.0f / 2.0f;
        return image.getPixelAt (juce::roundToInt (100.0f + r * std::sin (angle)),
                                 juce::roundToInt (100.0f - r * std::cos (angle)));
    }
}

TEST (VorlEditorFallback, AmberKnobColours)
{
    // The sweep runs 270 degrees, from lower left over the top to lower right. At a value of 0.5
    // the arc ends at the top, so the sample at 0.2 falls on the value arc and the one at 0.8 on
    // the bare track.
    const auto start = 1.25f * juce::MathConstants<float>::pi, end = 2.75f * juce::MathConstants<float>::pi;
    const juce::Colour bronze (0xff6e4c16), amber (0xffffb020);

    struct Case { bool enabled; float p; juce::Colour valueArc, track; };
    const Case cases[] {
        { true, 0.5f, amber, bronze },
        { false, 0.5f, rk::palette::muted, rk::palette::rim },
        { true, 0.0f, bronze, bronze },  // no value arc at 0
    };

    for (const auto& c : cases)
    {
        VorlEditor::AmberLook look;
        juce::Slider slider;
        slider.setEnabled (c.enabled);
        juce::Image image (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (image);
        look.drawRotarySlider (g, 0, 0, 200, 200, c.p, start, end, slider);

        EXPECT_TRUE (kittest::near (arcPixel (image, start + 0.2f * (end - start)), c.p > 0.0f ? c.valueArc : c.track, 8))
            << c.enabled << " " << c.p;
        EXPECT_TRUE (kittest::near (arcPixel (image, start + 0.8f * (end - start)), c.track, 8)) << c.enabled << " " << c.p;
        EXPECT_TRUE (kittest::near (image.getPixelAt (100, 130), rk::palette::coal, 8));  // body below the pointer
    }
}

TEST (VorlEditorFallback, SpringAndLampAreDrawn)
{
    kittest::TestCatalogue catalogue;
    copyProductArt (catalogue, [] (const juce::String& id) { return ! id.startsWith ("rig"); });
    Bench bench (35.0f, catalogue.source());
    // Several ticks of strong reduction give the lamp and the spring time to respond before the
    // picture is taken.
    for (int i = 0; i < 5; ++i)
        bench.feed (18.0f, -10.0f);

    const auto image = bench.render();
    const auto& strip = bench.probe->fallbackStrip;
    const juce::Colour amber (0xffffb020);
    int springPixels = 0;

    // The strip holds x, y, width and height in that order, so both loops stay inside it and amber
    // from the knob is not counted.
    for (int y = strip[1]; y < strip[1] + strip[3]; ++y)
        for (int x = strip[0]; x < strip[0] + strip[2]; ++x)
            springPixels += kittest::near (image.getPixelAt (x, y), amber, 10) ? 1 : 0;

    EXPECT_GT (springPixels, 100);

    // The lamp is lit: its centre is no longer soot.
    const auto centre = bench.probe->glow.getBounds().getCentre();
    EXPECT_GT (image.getPixelAt (centre.x, centre.y).getBrightness(), 0.6f);
}
