#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

// A row (or grid) of toggle buttons in one radio group that stands for one
// choice. A parameter-backed selector writes a click through `valueSlider`,
// which a slider attachment binds to the parameter and which is never shown,
// as one change gesture;
// a change of the parameter from anywhere else lights the matching button one
// asynchronous update later, without a notification and without writing back.
// View-backed selectors (no attachment) act on a click in choiceMade.
class QelTrivexv2_RadioSelector : public QelTrivexv2_GuiCommon
{
public:
    enum class Arrangement
    {
        columns,     // one row, equal columns, leftover split left and right
        twoRows,     // two rows in a one-pixel frame
        snapGrid,    // 4 x 3 grid, 0.25 W x 0.32 H each, centred
        bankColumn   // one column, 0.23 H each, centred
    };

    QelTrivexv2_RadioSelector (const juce::StringArray& texts, Arrangement arrangement);
    ~QelTrivexv2_RadioSelector() override;

    // Binds valueSlider to the parameter and lights the button of its value
    // (integer part, held to the buttons). An unknown ID binds nothing.
    void bindToParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);

    // Lights button `index` without notification; an index beyond the buttons is ignored.
    void showIndex (int index);

    // The four text-button colours of every button.
    void setButtonColours (juce::Colour on, juce::Colour off, juce::Colour textOff, juce::Colour textOn);
    void setButtonStyle (juce::LookAndFeel* style);
    void setButtonTooltip (const juce::String& tip);
    void setConnectedEdges (const std::vector<int>& edges);

    void resized() override;
    void computeLayout() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void handleAsyncUpdate() override;

    int selectedIndex = 0;
    juce::StringArray buttonTexts;
    juce::OwnedArray<QelLearnSafeTextButton> buttons;
    std::vector<juce::Rectangle<int>> buttonRects;
    juce::Slider valueSlider;
    // Declared after valueSlider, so destroyed before it.
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> attachments;
    // What the attachment writes, for the click's gesture.
    juce::AudioProcessorValueTreeState* boundState = nullptr;
    juce::RangedAudioParameter* boundParameter = nullptr;

protected:
    // A lit button was clicked: index is its position, changed whether it differs
    // from the previous selection (selectedIndex already holds the new one).
    // The default writes a changed index to the parameter.
    virtual void choiceMade (int index, bool changed);

private:
    const Arrangement arrangement;
    ScopedLookAndFeelRelease lookAndFeelRelease;
};
