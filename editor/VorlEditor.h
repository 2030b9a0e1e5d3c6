#pragma once

#include "Kit.h"
#include "RedrawPacer.h"
#include "SpriteCache.h"
#include "VorlProcessor.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

// The illustrated editor: a face in a vice drawn as a stack of image layers, an invisible round
// dial over the painted knob, and a lamp, animated at 60 Hz from the knob and from the meter
// values the processor publishes. Without complete art it falls back to the kit knob, a lamp
// drawn in code and a spring emblem.
class VorlEditor : public rk::EditorBase
{
public:
    // What a test replaces to drive the editor deterministically: the clock read by the tick
    // driver, and an observer of every area the editor asks to repaint (component px).
    struct Seams
    {
        std::function<double()> nowMs;
        std::function<void (juce::Rectangle<int>)> repaintRequested;
    };

    explicit VorlEditor (VorlProcessor&);
    VorlEditor (VorlProcessor&, const rk::ArtSource& art, Seams seams);
    ~VorlEditor() override;

    void paint (juce::Graphics&) override;
    void layoutContent (juce::Rectangle<int> contentArea) override;
    void artReleased() override;

    // The invisible rotary over the painted knob: only the ellipse inscribed in its bounds
    // takes the mouse.
    class RoundDial : public juce::Slider
    {
    public:
        RoundDial() = default;
        bool hitTest (int x, int y) override;
    };

    // A timer that calls one function.
    class Timed : public juce::Timer
    {
    public:
        Timed() = default;
        ~Timed() override;
        void timerCallback() override;

        std::function<void()> callback;
    };

    // Draws no rotary at all.
    class Blank : public juce::LookAndFeel_V4
    {
    public:
        void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}
    };

    // The kit look with an amber rotary, for the fallback knob.
    class AmberLook : public rk::LookAndFeel
    {
    public:
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float startAngle, float endAngle, juce::Slider&) override;
    };

    // The lamp as an accessible component. In art mode the lamp is part of the picture and this
    // draws nothing; in the fallback look it draws the bulb itself.
    class Glow : public juce::Component
    {
    public:
        Glow();
        void paint (juce::Graphics&) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        void setLevel (float brightness, float reductionDb);
        void setArtMode();

        static int wordIndexFor (float reductionDb) noexcept;

        float level = 0.0f;
        int wordIndex = -1;
        bool artMode = false;
        int announcements = 0;  // accessibility value-change notifications sent
    };

    static int faceIndexFor (float value, int current) noexcept;

private:
    friend struct VorlEditorProbe;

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

    // What the paint keeps between paints so that most of a dirty area is copied rather than
    // resampled, all in the device pixels of the context it was made for:
    // - the frame with the rig at rest, and where the handle swings under the rig, the frame
    //   alone and the rig alone; at scales where the frame's picture is resampled, the frame alone;
    // - the pictures of layers and sprites resampled as drawn, kept from the second time the same
    //   picture is drawn with the same transform up to a move by whole device pixels, and only
    //   where drawing the picture itself would resample (at most pictureBudget bytes);
    // - the part of each picture (and frame of a strip) that is not fully transparent, so that
    //   the renderer does not resample empty margins.
    // Dropped on resize, on a change of the device scale and when the decoded art is released.
    struct PaintCache
    {
        static constexpr juce::int64 pictureBudget = 4 << 20;
        using OpaqueKey = std::tuple<const rk::ArtImage*, int, int, int, int>;

        // Drops every picture and what was seen; the opaque areas stay (they depend on the art only).
        void clear();
        juce::int64 bytes() const;

        bool enabled = true;
        float physicalScale = 0.0f;        // device px per component px of the pictures below
        juce::Rectangle<int> bounds;       // component bounds they were made for
        juce::Image base;                  // whole component
        juce::Image frame;                 // whole component without the rig, where drawing it resamples
        juce::Rectangle<int> handleArea;   // component px where the handle may swing
        juce::Rectangle<int> handleDevice; // device px of the two pictures below
        juce::Image underHandle, rigOverHandle;
        vorl::SpriteCache pictures { pictureBudget };
        std::map<OpaqueKey, juce::Rectangle<int>> opaque;
    };

    bool hasFullArt() const;
    void setUpArtMode();
    void drawLayer (juce::Graphics&, const juce::String& name, juce::AffineTransform, float alpha);
    void drawPicture (juce::Graphics&, rk::ArtImage&, const juce::Image&, int frame, int frameCount,
                      juce::AffineTransform cellToUser);
    juce::Rectangle<int> opaqueArea (rk::ArtImage&, const juce::Image&, int frame, int frameCount);
    bool preparePaintCache (juce::Graphics&);
    void buildBase();
    juce::Rectangle<float> handleBounds (float angleDegrees) const;
    void blitBase (juce::Graphics&, const juce::Image& wholeComponent) const;
    void blit (juce::Graphics&, const juce::Image&, juce::Point<int> deviceOrigin) const;
    void drawSprites (juce::Graphics&, const Pool&, const juce::String& name, int frameCount,
                      juce::Rectangle<float> cell);
    void repaintDesign (juce::Rectangle<float>);
    void repaintOnRig (juce::Rectangle<float>);
    void tickDriver();
    void tick (float dt);
    void tickFallback (float dt);
    juce::AffineTransform knobTransform (float angleDegrees) const;
    juce::AffineTransform designTransform() const;
    juce::String faceLayerName (int frame) const;
    float layoutNumber (const juce::String& name) const;
    juce::Rectangle<float> layout (const juce::String& name) const;
    juce::Point<float> layoutPoint (const juce::String& name) const;
    void readGeometry();

    // Stages of the tick, in the order they run.
    void takeMeters();
    void holdReduction (float dt);
    void followAndDetect (float dt);
    void respondToHit();
    void respondToStrain();
    void moveRig (float dt);
    void turnKnob();
    void updateFace (float dt);
    void updateBites (float dt);
    void updateSplinters (float dt);
    void updateLamp();
    void updateHandle (float dt);
    void updateTuners (float dt);
    void emitSweat (float dt);
    void moveParticles (float dt);
    void repaintParticles (Pool&, juce::Rectangle<float> cell);

    void spawnDrop();
    void spawnFlake (float strength);
    juce::AffineTransform biteTransform (int side, float progress) const;
    juce::Rectangle<float> splinterBounds (int side, float progress) const;
    juce::AffineTransform tunerTransform (int index) const;
    juce::AffineTransform handleTransform (float angleDegrees) const;
    float splinterOpacity (float progress) const;
    void paintSpring (juce::Graphics&) const;

    VorlProcessor& processor;
    AmberLook amberLook;
    rk::Knob knob;
    Glow glow;
    int fallbackStrip[4] { 0, 0, 0, 0 };
    float fallbackHold = 0.0f;
    Blank blank;
    RoundDial dial;
    std::unique_ptr<juce::SliderParameterAttachment> dialAttachment;

    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<float>* rawValue = nullptr;

    // Layout entries the tick reads, looked up once at art-mode setup (the art never changes).
    struct Geometry
    {
        juce::Rectangle<float> rig, knobFace, face0, bites, handle, lampGlass, lampRays;
        juce::Rectangle<float> splinters[2], tuners[6];
        juce::Point<float> bitePoint[2], tunerRoot[6], handlePivot, lampCentre, headCentre;
        float knobAngle = 0.0f;
        std::vector<juce::Point<float>> sweatAt, viceTop;
    };

    Geometry geometry;

    // Meter intake and events.
    double clockSeconds = 0.0;
    std::int32_t lastBlockCount = 0;
    int idleTicks = 1000;
    float reductionDb = 0.0f;
    float inputLevelDb = -100.0f;
    bool wasPresent = false;
    float heldReductionDb = 0.0f;
    float reductionFollowDb = 0.0f;
    float levelFollowDb = -100.0f;
    double lastHitTime = -100.0;
    double lastStrainTime = -100.0;
    bool signalPresent = false;
    float reductionNow = 0.0f;
    bool hit = false;
    bool strain = false;
    float knobValue = 0.0f;

    // Face.
    int faceIndex = 2;
    int faceTarget = 2;
    float morphProgress = 1.0f;
    float morphSeconds = 0.3f;
    float facePosition = 2.0f;
    float morphFrom = 2.0f;
    int faceTweens = 0;
    int faceFrame = 0;
    double grimaceUntil = -100.0;
    int grimaceOffset = 0;
    bool fastMorph = false;

    // Knob marks.
    float knobAngle = 0.0f;

    // Rig.
    float shake = 0.0f;
    float shakeX = 0.0f, shakeY = 0.0f;
    juce::Point<float> rigOffset, previousRigOffset;
    bool rigMoved = false;
    double lastSplinterTime = -100.0;
    double splinterStart = -100.0;
    float splinterProgress[2] { 1.0f, 1.0f };
    float drawnSplinterProgress[2] { 1.0f, 1.0f };
    float splinterAngle[2] { 0.0f, 0.0f };
    float bitesLevel = 0.0f;
    float biteFlash = 0.0f;
    float drawnBites = 0.0f;
    float handleWobble = 0.0f;
    float handleAngle = 0.0f;
    float tunerFollow[6] {};
    float tunerDeflection[6] {};
    float tunerAngle[6] {};
    float drawnTunerAngle[6] {};

    // Lamp.
    float lampLevel = 0.0f;
    float drawnLampLevel = 0.0f;
    float rayPulse = 1.0f;
    float drawnRayPulse = 1.0f;

    // Sprites.
    float sweatDebt = 0.0f;
    Pool sweat, flakes;
    int sweatFrames = 0, flakesFrames = 0, viceTops = 0;
    juce::Rectangle<float> sweatCell, flakesCell, bench;

    PaintCache paintCache;
    vorl::RedrawPacer redrawPacer;

    juce::Random random { 0x766F726C };
    double lastTickMs = 0.0;
    Seams seams;
    Timed frameTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlEditor)
};
