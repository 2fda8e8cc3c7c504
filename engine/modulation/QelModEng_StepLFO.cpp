#include "engine/modulation/QelModEng_StepLFO.h"

QelModEng_StepLFO::QelModEng_StepLFO (int unit) : QelModEng_Base (unit) {}
QelModEng_StepLFO::~QelModEng_StepLFO() { stopTimer(); }
void QelModEng_StepLFO::prepareEngine (const EngineSpec& s) { QelModEng_Base::prepareEngine (s); }
void QelModEng_StepLFO::setBpm (float bpm) { QelModEng_Base::setBpm (bpm); }
void QelModEng_StepLFO::resetPhase() {}
void QelModEng_StepLFO::renderBlock (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq) { renderInChunks (output, display, playing, numSamples, ppq); }
void QelModEng_StepLFO::setEngineParameter (const juce::String&, float) {}
void QelModEng_StepLFO::syncPhaseToPpq (float) {}
void QelModEng_StepLFO::buildWaveTables() {}
void QelModEng_StepLFO::renderChunk (float* output, ModUnitDisplay&, bool, int numSamples, float) { std::fill (output, output + numSamples, 0.0f); }
