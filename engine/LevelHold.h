#pragma once

#include "RateConstants.h"

#include <array>
#include <cstdint>

namespace vorl::engine
{
struct GainChain;
struct Kernels;

// Holds the output at the input's loudness: base-rate models of the compressor at 13 knob
// positions (and one extra at a knob that rests between them) are measured with BS.1770
// K-weighting against the input, and their gain, interpolated at the knob, is applied 46
// samples later. The models run in batches over queued samples, across models in vectors.
class LevelHold
{
public:
    static constexpr int simPointCount = 14;
    static constexpr int tablePointCount = 13;
    static constexpr int levelHoldLength = 47;

    static constexpr int maxQueued = 16;
    static constexpr int extraPoint = simPointCount - 1;

    static constexpr std::array<float, tablePointCount> simKnobValues {
        0.0f, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 65.0f, 70.0f, 75.0f, 80.0f, 90.0f, 100.0f
    };

    // One modelled knob position of the level hold, at the base rate.
    struct SimPoint
    {
        double thresholdDb = 0.0;
        double slope = 0.0;
        double totalMakeupDb = 0.0;
        double outputTrim = 1.0;
        double detectorTimeScale = 1.0;
        double attackCoefficient = 0.0;
        double releaseStep = 0.0;
        double releaseGrowth = 1.0;
        float refreshSlope = 0.0f;
        float refreshThresholdDb = 0.0f;
        float refreshDriveDb = 0.0f;
        std::int32_t column = 0;
        float columnFraction = 0.0f;
        bool distinctDetector = true;
        // The running model state, the makeup shift and the measured output power live in
        // modelLanes, one lane per point.
    };

    // The running state of the models as a structure of arrays, lane j for point j (lanes 14
    // and 15 pad to whole vectors), and a copy of the settings the models read, which
    // syncModelSettings keeps in step with simPoints.
    struct ModelLanes
    {
        static constexpr int count = 16;
        using Lane = std::array<double, count>;

        alignas (64) Lane thresholdDb {};
        alignas (64) Lane slope {};
        alignas (64) Lane totalMakeupDb {};
        alignas (64) Lane outputTrim {};
        alignas (64) Lane detectorTimeScale {};
        alignas (64) Lane attackCoefficient {};
        alignas (64) Lane releaseStep {};
        alignas (64) Lane releaseGrowth {};

        alignas (64) Lane meanSquare {};
        alignas (64) Lane slowAverage {};
        alignas (64) Lane reductionState {};
        alignas (64) Lane activity {};
        alignas (64) Lane fluxState {};
        alignas (64) Lane previousSaturation {};
        alignas (64) Lane releaseFactor {};   // 330^(-releaseGrowth * activity), updated incrementally
        alignas (64) Lane lastGainDb {};
        alignas (64) Lane gainLinear {};      // 10^(lastGainDb/20)
        alignas (64) Lane makeupShiftDb {};      // sum of all changes of the point's total makeup
        alignas (64) Lane makeupShiftPower {};   // 10^(-makeupShiftDb/10)
        alignas (64) std::array<Lane, 4> weightingState {};   // K-weighting of the model output
        // The measured output loudness of the table points, first and second smoothing stage:
        // long-term, so the reset leaves them.
        alignas (64) Lane outputPower {};
        alignas (64) Lane outputPowerSlow {};

        // The makeup refresh's settings in single precision, and each point's level correction
        // at its table column on every row of the table.
        using FloatLane = std::array<float, count>;
        alignas (64) FloatLane refreshSlope {};
        alignas (64) FloatLane refreshThresholdDb {};
        alignas (64) FloatLane refreshDriveDb {};
        alignas (64) std::array<FloatLane, 6> columnCorrection {};
        std::array<std::int32_t, count> releaseRefreshCount {};
        std::array<bool, count> distinctDetector {};

        ModelLanes() noexcept
        {
            resetState();
            makeupShiftPower.fill (1.0);
        }
        void resetState() noexcept
        {
            meanSquare = slowAverage = reductionState = activity = fluxState = previousSaturation = lastGainDb = Lane {};
            releaseFactor.fill (1.0);
            gainLinear.fill (1.0);
            weightingState = {};
            releaseRefreshCount = {};
        }
    };

    // Level-hold samples waiting for their models and measurement, each with what it saw when
    // it was taken: the models' makeup and the points' makeup shift at that sample.
    struct QueuedSample
    {
        double x = 0.0;
        double power = 0.0;      // K-weighted input power
        double fraction = 0.0;   // of the knob between the lower and the upper table point
        std::array<double, 3> makeupShiftDb {};   // lower, upper and extra point
        std::int32_t lowerIndex = 0;
        double* gainOut = nullptr;    // takes the gain read after it, if not null
        bool active = false;
        bool newPart = false;          // a new part began at this sample
        bool knobUnsettled = false;    // the knob moving, or away from the extra point
        bool extraValid = false;
    };
    struct Queue
    {
        std::int32_t count = 0;
        std::array<QueuedSample, maxQueued> samples {};
        alignas (64) std::array<ModelLanes::Lane, maxQueued> totalMakeupDb {};
        alignas (64) std::array<ModelLanes::Lane, maxQueued> makeupShiftPower {};
        alignas (64) std::array<ModelLanes::Lane, maxQueued> powers {};   // the models' output
    };
    // The peak envelope every model shares, in dB; below quietBelow a sample can only let it fall.
    struct ModelPeak
    {
        double db = -200.0;
        double quietBelow = 0.0;
    };
    // What the models' kernels work on: the queue they model and measure, the models' lanes and
    // the points they step and refresh, the shared peak envelope, and what they read of the
    // level hold's settings.
    struct ModelWork
    {
        Queue& queue;
        ModelLanes& models;
        std::array<SimPoint, simPointCount>& points;
        ModelPeak& peak;
        const RateConstants& rates;
        double sampleRate;
        const std::array<double, 10>& kWeighting;
        float extraKnob;   // -1: no extra point
    };

    void useKernels (const Kernels& kernelTable) noexcept { kernels = &kernelTable; }
    // Coefficients and table points for the rate at the part level `levelDb`, then reset().
    void prepare (double rate, float levelDb) noexcept;
    // Clears the models' running state, the gate and the re-entry hold, and refills the history
    // with the gain in force; keeps the long-term measurement.
    void reset() noexcept;
    // One base sample of the mean of the sanitised inputs, in two halves, so that the models run
    // over several samples at once: begin does in order what each sample needs at once (the
    // gate, the knob position, building the extra point) and queues the sample; flush runs the
    // models over the queue, the gain chain's detector and gain computer stepping in between,
    // then measures each queued sample in order and writes its history entry. A new part
    // restarts the integration when its sample is measured; a sample queued with gainOut has
    // the gain read after it written there.
    void begin (double x, float knob, float knobTarget, bool newPart, double* gainOut,
                GainChain& chain) noexcept;
    void flush (GainChain& chain) noexcept;
    // The points' makeup for a new part level on table row `row` (the level hold reads the
    // makeup shift at once, so a known change of makeup never waits for the measurement).
    void refreshMakeup (float levelDb, std::int32_t row, float rowFraction) noexcept;

    // Two K-weighting biquads on x (as a float); returns the output squared.
    double kWeightedPower (std::array<double, 4>& state, double x) const noexcept;

    // Read-only views, for the tests and the bench. Set at preparation:
    const std::array<double, 10>& kWeightingCoefficients() const noexcept { return kWeighting; }
    const RateConstants& modelRateConstants() const noexcept { return modelRates; }
    double slowCoefficient() const noexcept { return slowCoef; }
    std::int32_t quarterSecondSamples() const noexcept { return quarterSecond; }
    std::int32_t halfSecondSamples() const noexcept { return halfSecond; }
    std::int32_t oneAndHalfSecondsSamples() const noexcept { return oneAndHalfSeconds; }
    std::int32_t reentryHoldSamples() const noexcept { return reentryHoldLength; }
    std::int32_t integrationSettleSamples() const noexcept { return integrationSettleLength; }
    // The points' settings and the models' lanes.
    const std::array<SimPoint, simPointCount>& points() const noexcept { return simPoints; }
    const ModelLanes& models() const noexcept { return modelLanes; }
    // The running state.
    double modelPeakDbNow() const noexcept { return modelPeak.db; }
    double modelPeakQuietBelowNow() const noexcept { return modelPeak.quietBelow; }
    float extraKnobNow() const noexcept { return extraKnob; }   // -1: no extra point
    std::int32_t extraWarmupCountNow() const noexcept { return extraWarmupCount; }
    double extraIntegrationTimeNow() const noexcept { return extraIntegrationTime; }
    const std::array<double, 6>& extraPowerStatesNow() const noexcept { return extraPowerStates; }
    double correctionDbNow() const noexcept { return correctionDb; }
    double correctionWeightNow() const noexcept { return correctionWeight; }
    double correctionAppliedDbNow() const noexcept { return correctionAppliedDb; }
    double integrationTimeNow() const noexcept { return integrationTime; }
    std::int32_t integrationSettleCountNow() const noexcept { return integrationSettleCount; }
    const std::array<double, 2>& inputLoudnessNow() const noexcept { return inputLoudness; }
    std::int32_t reentryHoldLeftNow() const noexcept { return reentryHoldLeft; }
    std::int32_t silentRunNow() const noexcept { return silentRun; }
    // The gain in force (dB and linear), and the history with the place of its next entry.
    double levelHoldDbNow() const noexcept { return levelHoldDb; }
    double levelHoldGainNow() const noexcept { return levelHoldGain; }
    const std::array<double, levelHoldLength>& history() const noexcept { return levelHoldHistory; }
    std::int32_t historyIndex() const noexcept { return levelHoldIndex; }

private:
    double sampleRate = 44100.0;

    // BS.1770 K-weighting of the input: shelf b0 b1 b2 a1 a2, then high-pass b0 b1 b2 a1 a2.
    std::array<double, 10> kWeighting { 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0 };

    std::array<SimPoint, simPointCount> simPoints {};
    ModelLanes modelLanes {};

    // The models' rate constants at the base period.
    RateConstants modelRates {};
    ModelPeak modelPeak {};
    float extraKnob = -1.0f;
    std::int32_t extraWarmupCount = 0;
    std::int32_t quarterSecond = 1;
    std::int32_t halfSecond = 1;
    std::int32_t oneAndHalfSeconds = 1;
    double correctionAppliedDb = 0.0;
    double correctionDb = 0.0;
    double correctionWeight = 0.0;
    double extraIntegrationTime = 0.4;
    std::int32_t integrationSettleCount = 0;
    std::int32_t integrationSettleLength = 1;
    std::array<double, 6> extraPowerStates {};   // first and second stage: lower, upper, extra
    double slowCoef = 0.0;
    std::array<double, 2> inputLoudness {};
    double levelHoldDb = 0.0;
    double levelHoldGain = 1.0;
    std::int32_t reentryHoldLeft = 0;
    std::int32_t reentryHoldLength = 0;
    std::int32_t silentRun = 0;
    double integrationTime = 0.4;
    std::array<double, levelHoldLength> levelHoldHistory {};
    std::int32_t levelHoldIndex = 0;
    Queue levelHoldQueue {};

    // Used by the level hold alone.
    const Kernels* kernels = nullptr;
    float partLevelDb = -18.0f;   // the level the points' makeup is mapped at
    std::array<double, 4> inputWeightingState {};
    std::int32_t extraSettleCount = 0;
    double correctionWeightStep = 0.0;
    double correctionWeightDecay = 1.0;
    double gateCoef = 0.0;
    double slowerCoef = 0.0;
    double gateThreshold = 1e-6;
    double gateLevel = 0.0;
    // The knob's place between its two neighbouring table points, found again only when it moves.
    struct KnobPlace
    {
        float knob = -1.0f;
        std::int32_t lowerIndex = 0;
        float fraction = 0.0f;
    };
    KnobPlace levelHoldKnobPlace {};

    ModelWork modelWork() noexcept
    {
        return { levelHoldQueue, modelLanes, simPoints, modelPeak, modelRates, sampleRate, kWeighting, extraKnob };
    }
    void buildExtraPoint (int lowerIndex, float knob) noexcept;
    void measureQueue() noexcept;
    // Copies the settings of simPoints[point] that the models read into modelLanes.
    void syncModelSettings (int point) noexcept;
};

} // namespace vorl::engine
