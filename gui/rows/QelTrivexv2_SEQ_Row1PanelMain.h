#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/rows/StepLedComp.h"
#include "gui/rows/QelTrivexv2_SEQ_RowHeader.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1StepPanel.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton.h"
#include "gui/rows/QelTrivexv2_SEQ_RndPanel.h"
#include "gui/rows/QelTrivexv2_SEQ_SetAllPanel.h"
#include "gui/rows/QelTrivexv2_SEQ_RotatePanel.h"
#include "gui/rows/QelRowToolSwitch.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <memory>

struct SharedScaleState;

// The panel of the note row SEQ1: a header column with title, power,
// direction, speed and curve boxes, start and size boxes, the row tools and
// the colour button, and to its right the sixteen step columns with a light
// over each. Every control is bound to a parameter; the panel adds the step
// window (only columns inside it take input), the light of the playing step,
// the refresh of the pitch names after a scale change and the row colour.
class QelTrivexv2_SEQ_Row1PanelMain : public QelTrivexv2_GuiCommon,
                                      public QelRowToolSwitch
{
public:
    // stepPositionSource: the row engine's playing step (0..15, -1 while it
    // does not play). scaleState: this instance's scale state, handed to
    // every column and polled for its changed flag.
    QelTrivexv2_SEQ_Row1PanelMain (juce::AudioProcessorValueTreeState& parameters,
                                   juce::Value stepPositionSource,
                                   std::shared_ptr<SharedScaleState> scaleState);
    ~QelTrivexv2_SEQ_Row1PanelMain() override;

    // Shows and enables the tool panel the tool selector names (0 randomize,
    // 1 set all, 2 rotate) and hides and disables the other two. Nothing
    // while the row tools are not there.
    void showSelectedTool() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;
    void valueChanged (juce::Value&) override;
    void updateColours() override;
    void computeLayout() override;
    void handleAsyncUpdate() override;

    static constexpr int scalePollMs = 300;
    static constexpr int columnRefreshMs = 50;

    int getLitStep() const noexcept                                 { return litStep; }
    StepLedComp& getStepLed (int index)                             { return stepLeds[(size_t) index]; }
    QelTrivexv2_SEQ_Row1StepPanel* getStepColumn (int index) const  { return stepColumns[index]; }
    QelTrivexv2_SEQ_SeqDirPanel* getDirectionPanel() const noexcept { return header.directionPanel.get(); }
    juce::TextButton& getPowerButton() noexcept                     { return header.powerButton; }
    QelColorChangeButton& getColourButton() noexcept                { return header.colourButton; }
    juce::ComboBox& getSpeedMenu() noexcept                         { return header.speedMenu; }
    juce::ComboBox& getCurveMenu() noexcept                         { return header.curveMenu; }
    juce::Slider& getStartBox() noexcept                            { return header.startBox; }
    juce::Slider& getSizeBox() noexcept                             { return header.sizeBox; }

private:
    QelTrivexv2_SEQ_RowHeader header;

public:
    // The row tools: the selector and its three panels, built with the row.
    std::unique_ptr<QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton> toolSelector;
    std::unique_ptr<QelTrivexv2_SEQ_Row1RndPanel> rndPanel;
    std::unique_ptr<QelTrivexv2_SEQ_Row1SetAllPanel> setAllPanel;
    std::unique_ptr<QelTrivexv2_SEQ_Row1RotatePanel> rotatePanel;

private:
    std::array<StepLedComp, 16> stepLeds;
    juce::OwnedArray<QelTrivexv2_SEQ_Row1StepPanel> stepColumns;
    juce::Value colourValue;
    juce::Value stepPosition;
    int litStep = -1;

public:
    // Layout, written by computeLayout.
    juce::Rectangle<int> headerArea, stepArea, colourButtonArea, titleArea, dirArea, powerArea, speedLabelArea,
                         speedArea, startArea, sizeArea, selectorArea, toolArea, curveArea;
    std::array<juce::Rectangle<int>, 16> columnAreas, ledAreas;
    juce::Path separatorPath, dividerPath;

private:
    std::shared_ptr<SharedScaleState> scaleState;

    bool isLight() const noexcept { return sharedResources->isLightSkin(); }
    void applyStepWindow();
    void showStep (const juce::var& stepValue);
    // The switch itself: panel k shown and enabled exactly when toolIndex is k.
    void showTool (int toolIndex);
    // The three tool panels in tool-index order (0 randomize, 1 set all, 2 rotate).
    std::array<QelTrivexv2_GuiCommon*, 3> toolPanels() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTrivexv2_SEQ_Row1PanelMain)
};
