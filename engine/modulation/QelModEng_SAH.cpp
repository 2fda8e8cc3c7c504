#include "engine/modulation/QelModEng_SAH.h"

QelModEng_SAH::QelModEng_SAH (int unit) : QelModEng_Base (unit) {}
QelModEng_SAH::~QelModEng_SAH() { stopTimer(); }
void QelModEng_SAH::prepareEngine (const EngineSpec& s) { QelModEng_Base::prepareEngine (s); }
void QelModEng_SAH::setBpm (float bpm) { QelModEng_Base::setBpm (bpm); }
void QelModEng_SAH::resetPhase() {}
void QelModEng_SAH::renderBlock (float* output, ModUnitDisplay& display, bool playing, int numSamples, float ppq) { renderInChunks (output, display, playing, numSamples, ppq); }
void QelModEng_SAH::setEngineParameter (const juce::String&, float) {}
void QelModEng_SAH::syncPhaseToPpq (float) {}
void QelModEng_SAH::buildWaveTables() {}
void QelModEng_SAH::renderChunk (float* output, ModUnitDisplay&, bool, int numSamples, float) { std::fill (output, output + numSamples, 0.0f); }
