#pragma once

#include "EditorLink.h"
#include "Face.h"
#include "Kit.h"
#include "LampLayers.h"
#include "MeterIntake.h"
#include "RedrawPacer.h"
#include "Rig.h"
#include "SpriteCache.h"
#include "Sprites.h"
#include "ValueTag.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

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

    explicit VorlEditor (vorl::EditorLink);
    VorlEditor (vorl::EditorLink, const rk::ArtSource& art, Seams seams);
    ~VorlEditor() override;

    void paint (juce::Graphics&) override;
    void layoutContent (juce::Rectangle<int> contentArea) override;
    void artReleased() override;

    // The invisible rotary over the painted knob: only the ellipse inscribed in its bounds
    // takes the mouse. It takes the keyboard focus only from the keyboard (Tab), never from a
    // click, and then draws a ring around the knob.
    class RoundDial : public juce::Slider
    {
    public:
        RoundDial();
        bool hitTest (int x, int y) override;

        // Up and Right add 1, Down and Left take 1 away, Page Up and Page Down 10; with Shift a
        // tenth of that. Home and End go to the ends, Enter, Delete and Backspace to the default.
        // Each press is one gesture. Every other key, and these with other modifiers, go on.
        bool keyPressed (const juce::KeyPress&) override;

        // 1 per notch of the wheel, 0.1 with Shift; a smooth wheel (trackpad) scrolls in
        // proportion with the same scale. Each move is one gesture.
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        void paint (juce::Graphics&) override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;

        // The wheel distance the platform reports for one notch.
        static const float wheelNotch;

    private:
        void moveAsOneGesture (double value);

        double wheelSteps = 0.0;  // wheel distance not yet turned into steps of the interval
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
    // draws nothing; in the fallback look it draws the bulb itself. Not an rk::Lamp: that light
    // shows four fixed states in palette colours (or frames of a "lamp" strip) and announces only
    // a change, where this bulb's brightness is continuous, drawn as a graded glow, and its first
    // word is announced too.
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

    bool hasFullArt() const;

    // The parts of the picture, for tests and tools that look inside or set up a scene.
    const vorl::MeterIntake& getMeters() const noexcept { return meters; }
    const vorl::Face& getFace() const noexcept { return face; }
    vorl::Rig& getRig() noexcept { return rigDetails; }
    const vorl::Rig& getRig() const noexcept { return rigDetails; }
    const vorl::LampLayers& getLamp() const noexcept { return lamp; }
    vorl::Sprites& getSprites() noexcept { return sprites; }
    const vorl::Sprites& getSprites() const noexcept { return sprites; }
    Glow& getGlow() noexcept { return glow; }
    RoundDial& getDial() noexcept { return dial; }
    rk::Knob& getKnob() noexcept { return knob; }
    Timed& getFrameTimer() noexcept { return frameTimer; }
    float getKnobAngle() const noexcept { return knobAngle; }
    const vorl::ValueTag& getValueTag() const noexcept { return valueTag; }
    juce::Rectangle<int> getFallbackStrip() const noexcept
    {
        return { fallbackStrip[0], fallbackStrip[1], fallbackStrip[2], fallbackStrip[3] };
    }

    // What the paint keeps between paints so that most of a dirty area is copied rather than
    // resampled, all in the device pixels of the context it was made for:
    // - the largest opaque and transparent rectangles of the rig at rest, with the opaque ones'
    //   pixels; at scales where the frame's picture is resampled, the frame without the rig;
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
        juce::Image frame;                 // whole component without the rig, where drawing it resamples
        vorl::SpriteCache pictures { pictureBudget };

        // A few large rectangles where the rig at rest is opaque (with their pixels) and where
        // it is transparent, in device px: a shaking rig moves them with it, the frame is not
        // drawn under the opaque ones, the rig is copied there rather than blended, and it is
        // not drawn in the transparent ones.
        std::vector<juce::Rectangle<int>> rigOpaque, rigClear;
        std::vector<juce::Image> rigPixels;     // RGB, one per rigOpaque
        bool rigReady = false;                  // made; none on a display of fractional pixel scale

        std::map<OpaqueKey, juce::Rectangle<int>> opaque;
    };

    PaintCache& getPaintCache() noexcept { return paintCache; }

    // Passes the tick's repaint requests on, thinned out while paints are slow.
    vorl::RedrawPacer& getRedrawPacer() noexcept { return redrawPacer; }

private:
    void setUpArtMode();
    void drawLayer (juce::Graphics&, const juce::String& name, juce::AffineTransform, float alpha);
    void drawPicture (juce::Graphics&, rk::ArtImage&, const juce::Image&, int frame, int frameCount,
                      juce::AffineTransform cellToUser);
    juce::Rectangle<int> opaqueArea (rk::ArtImage&, const juce::Image&, int frame, int frameCount);
    bool preparePaintCache (juce::Graphics&);
    void buildBase();
    void blitBase (juce::Graphics&, const juce::Image& wholeComponent) const;
    void blit (juce::Graphics&, const juce::Image&, juce::Point<int> deviceOrigin) const;
    void buildRigCover();
    juce::Rectangle<int> onRig (juce::Rectangle<int> device, juce::Point<int> deviceShift) const;
    void excludeOnRig (juce::Graphics&, const std::vector<juce::Rectangle<int>>& device, juce::Point<int> deviceShift) const;
    void drawSprites (juce::Graphics&, const vorl::Sprites::Pool&, const juce::String& name, int frameCount,
                      juce::Rectangle<float> cell);
    void repaintDesign (juce::Rectangle<float>);
    void repaintOnRig (juce::Rectangle<float>);
    void tickDriver();
    void tick (float dt);
    void tickFallback (float dt);
    void turnKnob();
    void showValue();
    void respondToHit();
    juce::AffineTransform knobTransform (float angleDegrees) const;
    juce::AffineTransform designTransform() const;
    void paintSpring (juce::Graphics&) const;

    vorl::EditorLink link;
    juce::RangedAudioParameter& parameter;  // the knob, read normalised
    AmberLook amberLook;
    rk::Knob knob;
    Glow glow;
    int fallbackStrip[4] { 0, 0, 0, 0 };
    Blank blank;
    RoundDial dial;
    std::unique_ptr<juce::SliderParameterAttachment> dialAttachment;

    // The one generator of all visual randomness, drawn in the order the tick's stages run.
    juce::Random random { 0x766F726C };

    // The knob marks turn on the ellipse of the knob's face.
    juce::Rectangle<float> knobFace, faceArea;  // faceArea: repainted on every change of face
    float knobFaceAngle = 0.0f;  // degrees at which the marks stand as drawn
    float knobAngle = 0.0f;
    float knobValue = 0.0f;      // 0 to 100, read once per tick

    vorl::MeterIntake meters { link };
    vorl::Face face;
    vorl::Rig rigDetails { random };
    vorl::LampLayers lamp;
    vorl::Sprites sprites { random };
    vorl::ValueTag valueTag;

    PaintCache paintCache;
    vorl::RedrawPacer redrawPacer;
    vorl::DisplayRefreshWatch refreshWatch { *this };

    double lastTickMs = 0.0;
    Seams seams;
    Timed frameTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlEditor)
};
