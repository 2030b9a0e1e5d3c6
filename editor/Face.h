#pragma once

#include "ArtSet.h"

namespace vorl
{
    // The face in the vice: the knob picks one of seven faces with hysteresis, a strain makes it
    // grimace two or three faces angrier for 0.28 s, and the face shown glides between indices
    // with a smoothstep, quantised to the frames the art has (whole faces and in-between ones).
    class Face
    {
    public:
        // Face for a knob value (0 to 100) coming from face current.
        static int indexFor (float value, int current) noexcept;

        // At opening: the face of the knob, from face 2, with no glide running.
        void setUp (float knobValue, int tweensPerStep);

        void strain (double clockSeconds, float reductionNowDb);

        // Retargets and advances the glide; true when the frame shown changed.
        bool update (float dt, float knobValue, double clockSeconds);

        // The picture of a frame: a whole face, an in-between one, or the nearest whole face
        // where the art lacks it.
        juce::String layerName (int frameNumber, const rk::ArtSet& art) const;

        int index() const noexcept { return faceIndex; }
        int frame() const noexcept { return faceFrame; }
        float position() const noexcept { return facePosition; }
        int tweens() const noexcept { return faceTweens; }

    private:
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
    };
}
