#pragma once

#include "gui/lookandfeel/ModuleButtonStyles.h"
#include "gui/shell/QelTrivexv2_CommonColor.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A pair of small push buttons, "R" (randomize) and "C" (clear). The pair
// reacts to nothing itself; its owner's listener tells the buttons apart by
// the component IDs "rnd_" + suffix and "rst_" + suffix.
class QelMod_RndRstButton : public juce::Component,
                            public QelTrivexv2_CommonColor
{
public:
    QelMod_RndRstButton();
    ~QelMod_RndRstButton() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void setRndRstButtonIDs (juce::Button::Listener* listener, const char* suffix);

    juce::TextButton& getRandomizeButton() noexcept { return randomizeButton; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }

private:
    QelModule_CLAF_FlatPushButton buttonStyle;
    juce::TextButton randomizeButton, clearButton;
    ScopedLookAndFeelRelease styleRelease { &clearButton, &randomizeButton };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelMod_RndRstButton)
};
