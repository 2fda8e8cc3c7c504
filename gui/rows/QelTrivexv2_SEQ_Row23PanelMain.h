#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/rows/StepLedComp.h"
#include "gui/rows/QelTrivexv2_SEQ_RowHeader.h"
#include "gui/rows/QelTrivexv2_SEQ_Row23StepPanel.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton.h"
#include "gui/rows/QelTrivexv2_SEQ_RndPanel.h"
#include "gui/rows/QelTrivexv2_SEQ_SetAllPanel.h"
#include "gui/rows/QelTrivexv2_SEQ_RotatePanel.h"
#include "gui/rows/QelRowToolSwitch.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <memory>

// The panel of one value row (SEQ2 or SEQ3): a header with title, power,
// colour button, clock-curve and speed menus, direction selector, start and
// size boxes and the row tools, and to its right sixteen step panels with a
// step light above each. Only the step panels inside the row's step window
// take input; the light of the playing step is lit.
class QelTrivexv2_SEQ_Row23PanelMain : public QelTrivexv2_GuiCommon,
                                       public QelRowToolSwitch
{
public:
    // rowIndex 0 SEQ2, 1 SEQ3; stepPositionSource is the row engine's
    // playing step (0..15, -1 while it does not play).
    QelTrivexv2_SEQ_Row23PanelMain (juce::AudioProcessorValueTreeState& parameters,
                                    juce::Value stepPositionSource, int rowIndex);
    ~QelTrivexv2_SEQ_Row23PanelMain() override;

    // Shows and enables the tool panel the tool selector names and hides and
    // disables the others; nothing without a tool selector.
    void showSelectedTool() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void valueChanged (juce::Value&) override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override;
    void enablementChanged() override;

    int getLitStep() const noexcept                                 { return litStep; }
    StepLedComp& getStepLed (int index)                             { return stepLeds[(size_t) index]; }
    QelTrivexv2_SEQ_Row23StepPanel* getStepPanel (int index) const  { return stepPanels[index]; }
    QelTrivexv2_SEQ_SeqDirPanel* getDirectionPanel() const noexcept { return header.directionPanel.get(); }
    juce::TextButton& getPowerButton() noexcept                     { return header.powerButton; }
    QelColorChangeButton& getColourButton() noexcept                { return header.colourButton; }
    juce::ComboBox& getSpeedMenu() noexcept                         { return header.speedMenu; }
    juce::ComboBox& getCurveMenu() noexcept                         { return header.curveMenu; }
    juce::Slider& getStartBox() noexcept                            { return header.startBox; }
    juce::Slider& getSizeBox() noexcept                             { return header.sizeBox; }
    QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton* getToolSelector() const noexcept { return toolSelector.get(); }
    QelTrivexv2_SEQ_Row23RndPanel* getRandomizePanel() const noexcept         { return randomizePanel.get(); }
    QelTrivexv2_SEQ_Row23SetAllPanel* getSetAllPanel() const noexcept         { return setAllPanel.get(); }
    QelTrivexv2_SEQ_Row23RotDupPanel* getRotateDuplicatePanel() const noexcept { return rotateDuplicatePanel.get(); }

private:
    QelTrivexv2_SEQ_RowHeader header;
    const int rowIndex;
    juce::Value stepPosition;
    int litStep = -1;
    bool stepMissedWhileDisabled = false;   // a step report came while disabled

public:
    // Layout, written by computeLayout.
    juce::Rectangle<int> headerArea, stepArea;
    juce::RectangleList<int> stepPanelBounds;
    juce::Rectangle<int> ledRowArea;
    juce::RectangleList<int> ledBounds;
    juce::Rectangle<int> colourButtonBounds, titleBounds, directionBounds, powerButtonBounds, speedMenuBounds,
                         startBoxBounds, sizeBoxBounds, toolSelectorBounds, toolPanelBounds, curveMenuBounds;
    juce::Path headerSeparator, toolSeparator;

private:
    std::unique_ptr<QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton> toolSelector;
    std::array<StepLedComp, 16> stepLeds;
    juce::OwnedArray<QelTrivexv2_SEQ_Row23StepPanel> stepPanels;
    juce::Value colourValue;
    std::unique_ptr<QelTrivexv2_SEQ_Row23RndPanel> randomizePanel;
    std::unique_ptr<QelTrivexv2_SEQ_Row23SetAllPanel> setAllPanel;
    std::unique_ptr<QelTrivexv2_SEQ_Row23RotDupPanel> rotateDuplicatePanel;

    void applyStepWindow();
    void showStep (const juce::var& stepValue);
    // Tells the main component (the row's settings panel) and the editor
    // (the stored settings) the row colour.
    void handOverRowColour (juce::Colour colour);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_SEQ_Row23PanelMain)
};
