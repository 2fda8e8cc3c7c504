#include "gui/settings/QelTrivexv2_Setting_SettingPanelMain.h"
#include "gui/shell/UiState.h"

QelTrivexv2_Setting_SettingPanelMain::QelTrivexv2_Setting_SettingPanelMain (juce::AudioProcessorValueTreeState& tree,
                                                                            QelRootScaleHandler*,
                                                                            juce::MidiKeyboardState& keyboardState)
{
    centreDisplaySelector = std::make_unique<QelTrivexv2_Setting_CenterPanelDispSelectButton>();
    bottomSelector = std::make_unique<QelTrivexv2_SettingPanelSelButton>();
    addAndMakeVisible (*centreDisplaySelector);
    addAndMakeVisible (*bottomSelector);

    seqSettingPanel = std::make_unique<QelTrivexv2_Setting_SeqSettingPanel> (tree);
    midiSettingPanel = std::make_unique<QelTrivexv2_Setting_MidiSettingPanel> (tree, keyboardState);
    snapPanel = std::make_unique<QelTrivexv2_Setting_PatternSnapPanel> (tree);
    addAndMakeVisible (*seqSettingPanel);
    addAndMakeVisible (*midiSettingPanel);
    addAndMakeVisible (*snapPanel);

    // A stored index out of range (a foreign or damaged state) reads as 0.
    centreDisplaySelector->showIndex (qelutils::readUiIndex (tree.state, "ui_centerpanel", 3));
    bottomSelector->showIndex (qelutils::readUiIndex (tree.state, "ui_bottompanel", 4));
    bottomSelector->updateButtonTheme (sharedResources->skin != 0 ? (juce::LookAndFeel*) &lightButtonStyle
                                                                  : (juce::LookAndFeel*) &darkButtonStyle);
    showBottomPanel (bottomSelector->selectedIndex);

    windowModeButton.setClickingTogglesState (true);
}

QelTrivexv2_Setting_SettingPanelMain::~QelTrivexv2_Setting_SettingPanelMain()
{
    // The selectors' buttons use this panel's styles.
    bottomSelector.reset();
}

void QelTrivexv2_Setting_SettingPanelMain::paint (juce::Graphics& g)
{
    g.fillAll (sharedResources->skin != 0 ? juce::Colour (0xff2b2b2b) : panelColours[3]);
}

void QelTrivexv2_Setting_SettingPanelMain::resized()
{
    const int w = getWidth(), h = getHeight();
    const int stripH = juce::jmax (h / 7, 1), stripW = juce::jmax (w / 5, 1);
    centreDisplaySelector->setBounds (4, 2, stripW, stripH);
    bottomSelector->setBounds (w - stripW - 4, 2, stripW, stripH);
    const juce::Rectangle<int> pageArea (0, stripH + 4, w, juce::jmax (h - stripH - 4, 0));
    for (juce::Component* page : { (juce::Component*) seqSettingPanel.get(), (juce::Component*) midiSettingPanel.get(),
                                   (juce::Component*) snapPanel.get() })
        page->setBounds (pageArea);
}

void QelTrivexv2_Setting_SettingPanelMain::updateColours()
{
    snapPanel->setBaseColour (panelColours[6]);
    midiSettingPanel->setBaseColour (panelColours[6]);
    bottomSelector->updateButtonTheme (sharedResources->skin != 0 ? (juce::LookAndFeel*) &lightButtonStyle
                                                                  : (juce::LookAndFeel*) &darkButtonStyle);
    repaint();
}

void QelTrivexv2_Setting_SettingPanelMain::showBottomPanel (int index)
{
    int k = 0;
    for (juce::Component* page : { (juce::Component*) seqSettingPanel.get(), (juce::Component*) midiSettingPanel.get(),
                                   (juce::Component*) snapPanel.get() })
    {
        if (page != nullptr)
        {
            page->setEnabled (k == index);
            page->setVisible (k == index);
        }
        ++k;
    }
}
