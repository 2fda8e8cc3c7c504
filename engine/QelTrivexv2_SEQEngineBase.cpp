#include "engine/QelTrivexv2_SEQEngineBase.h"
#include "engine/ClockCurve.h"

const std::array<RowSpeed, QelTrivexv2_SEQEngineBase::numSpeeds> QelTrivexv2_SEQEngineBase::speedTable {{
    { 0.5, 1.0, "1/32" }, { 1.0, 1.5, "1/16T" }, { 0.5, 0.666667, "1/32D" },
    { 1.0, 1.0, "1/16" }, { 2.0, 1.5, "1/8T" }, { 1.0, 0.666667, "1/16D" },
    { 2.0, 1.0, "1/8" }, { 4.0, 1.5, "1/4T" }, { 2.0, 0.666667, "1/8D" },
    { 4.0, 1.0, "1/4" }, { 8.0, 1.5, "1/2T" }, { 4.0, 0.666667, "1/4D" },
    { 8.0, 1.0, "1/2" }, { 16.0, 1.5, "1/1T" }, { 8.0, 0.666667, "1/2D" },
    { 16.0, 1.0, "1/1" }, { 32.0, 1.5, "2/1T" }, { 16.0, 0.666667, "1/1D" },
    { 32.0, 1.0, "2/1" }, { 64.0, 1.5, "4/1T" }, { 32.0, 0.666667, "2/1D" },
    { 64.0, 1.0, "4/1" }, { 128.0, 1.0, "8/1" }, { 256.0, 1.0, "16/1" },
}};

QelTrivexv2_SEQEngineBase::QelTrivexv2_SEQEngineBase() {}
QelTrivexv2_SEQEngineBase::~QelTrivexv2_SEQEngineBase() = default;
void QelTrivexv2_SEQEngineBase::setBpm (float) {}
void QelTrivexv2_SEQEngineBase::prepareRow (double, int) {}
void QelTrivexv2_SEQEngineBase::resetRow() {}
void QelTrivexv2_SEQEngineBase::syncToPpq (double) {}
void QelTrivexv2_SEQEngineBase::setStepFromParameter (const juce::String&, float) {}
int QelTrivexv2_SEQEngineBase::nextStepIndex (int, int, int, int, int, const int*) { return 0; }
int QelTrivexv2_SEQEngineBase::randomWalkStep (int, int, int, int*) { return 0; }
juce::Value QelTrivexv2_SEQEngineBase::getStepPositionValue() { return juce::Value (currentStepValue); }
void QelTrivexv2_SEQEngineBase::publishStepPosition() { currentStepValue = currentStep.load(); }
void QelTrivexv2_SEQEngineBase::setRandomSeed (juce::int64 seed) { random.setSeed (seed); randomSeedFixed = true; }
const std::vector<int>& QelTrivexv2_SEQEngineBase::getPingPongTable (int w) const noexcept { return pingPongTables[(size_t) juce::jlimit (1, 16, w) - 1]; }
const std::vector<int>& QelTrivexv2_SEQEngineBase::getPingPongHoldTable (int w) const noexcept { return pingPongHoldTables[(size_t) juce::jlimit (1, 16, w) - 1]; }
QelTrivexv2_SEQEngineBase::ClockResult QelTrivexv2_SEQEngineBase::runBlockClock (ClockCurve* const*, int, const KeyTriggerState&, int, bool, int, bool) { return {}; }
void QelTrivexv2_SEQEngineBase::computeRate (int) noexcept {}
void QelTrivexv2_SEQEngineBase::setRowSetting (int, float) noexcept {}
void QelTrivexv2_SEQEngineBase::setSwingParameter (float) noexcept {}
void QelTrivexv2_SEQEngineBase::setClockCurveParameter (float) noexcept {}
void QelTrivexv2_SEQEngineBase::setDisplayStep (int step) noexcept { currentStep.store (step); }
void QelTrivexv2_SEQEngineBase::fillStepWrap() noexcept { for (int i = 0; i < 64; ++i) stepWrap[(size_t) i] = i % 16; }
