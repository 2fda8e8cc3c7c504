// The processor's one link to the editor, kept apart so that nothing else of
// the processor includes editor code and the editor may include the processor.
#include "processor/PluginProcessor.h"
#include "gui/shell/Qeltrivexv2AudioProcessorEditor.h"

juce::AudioProcessorEditor* Qeltrivexv2AudioProcessor::createEditor()
{
    return new Qeltrivexv2AudioProcessorEditor (*this);
}
