#include "engine/QelProcBase.h"

// No buses: the engine only ever sees MIDI.
QelProcBase::QelProcBase()
    : juce::AudioProcessor (BusesProperties())
{
}

QelProcBase::~QelProcBase() = default;

void QelProcBase::processEngineBlock (const juce::MidiBuffer&, juce::MidiBuffer&, juce::MidiKeyboardState&,
                                      ModUnitDisplay&, ModUnitDisplay&, int)
{
}
