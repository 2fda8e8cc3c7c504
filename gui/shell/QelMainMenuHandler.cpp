#include "gui/shell/QelMainMenuHandler.h"
#include "processor/PluginProcessor.h"

QelMainMenuHandler::QelMainMenuHandler (Qeltrivexv2AudioProcessor& p, juce::AudioProcessorEditor& e)
    : menuProcessor (p), menuEditor (e)
{
}

QelMainMenuHandler::~QelMainMenuHandler() = default;

juce::PopupMenu QelMainMenuHandler::buildMainMenu (bool, bool, int) { return {}; }
void QelMainMenuHandler::handleMainMenuResult (int) {}
void QelMainMenuHandler::scanPresetFolder (juce::PopupMenu&, juce::String&, const juce::String&) {}
int QelMainMenuHandler::rebuildPresetList (int, const juce::String&, juce::String) { return 0; }
void QelMainMenuHandler::stepPreset (int) {}
void QelMainMenuHandler::savePreset (int) {}

juce::StringArray QelMainMenuHandler::getRenderingEngines() { return { "OpenGL Renderer" }; }
void QelMainMenuHandler::setRenderingEngine (int) {}
bool QelMainMenuHandler::isOpenGLRendering() { return false; }
void QelMainMenuHandler::detachOpenGL() {}
void QelMainMenuHandler::applySkin() { menuEditor.repaint(); }
void QelMainMenuHandler::applyResizeLimits() {}
juce::String QelMainMenuHandler::getAboutText() { return {}; }

std::unique_ptr<juce::OutputStream> QelMainMenuHandler::openPresetOutput (const juce::File& file)
{
    return file.createOutputStream (16384);
}
