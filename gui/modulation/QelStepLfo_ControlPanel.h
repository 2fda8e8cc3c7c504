/*
 * Declares the strip of sequencer controls together with what they depend on: styles, icons,
 * parameter attachments and layout rectangles. The controls and attachments are public because
 * QelStepLfo_Main adds itself as listener, sets ids and creates the attachments from outside. The
 * order of the members matters, since they are destroyed from last to first and the controls hold
 * plain pointers to the styles.
 */
#pragma once

#include "gui/lookandfeel/MenuStyles.h"
#include "gui/lookandfeel/ModuleButtonStyles.h"
#include "gui/lookandfeel/ModuleSliderStyles.h"
#include "gui/modulation/QelMod_RndRstButton.h"
#include "gui/modulation/QelStepLfo_StepColumns.h"
#include "gui/modulation/QelStepLfo_StepRatePanel.h"
#include "gui/modulation/qelModulator_GuiCommon.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/QelComboBoxAttachment.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"

// Speed, start, size, swing, rate mode, randomize/reset, shift arrows, menu.
class QelStepLfo_ControlPanel : public qelModulator_GuiCommon
{
public:
    QelStepLfo_ControlPanel();
    ~QelStepLfo_ControlPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void computeLayout() override;
    void buttonClicked (juce::Button*) override;

    // "numbsliders": spd (item index), start, size, stepratemode, swing.
    juce::ValueTree& getPanelState() override;
    // Applies the tree to the controls; an invalid tree changes none of them.
    void setState (const juce::ValueTree&);
    void createStateTree();

    // The rate row whose mode the mode switch sets; none by default.
    void setRatePanel (QelStepLfo_StepRatePanel* panel) { ratePanel = panel; }

    QelLearnSafeSlider startBox, sizeBox, swingBox;
    QelLearnSafeComboBox speedMenu;
    QelLearnSafeTextButton rateModeSwitch;
    QelLearnSafeTextButton leftArrow, rightArrow;
    QelMod_RndRstButton pairs[3];
    juce::DrawableButton menuButton { "Menu Button", juce::DrawableButton::ImageStretched };

    // Declared after the controls they connect, and therefore destroyed before them.
    juce::OwnedArray<QelSliderAttachment> sliderAttachments;
    std::unique_ptr<QelComboBoxAttachment> speedAttachment;
    std::unique_ptr<QelButtonAttachment> rateModeAttachment;

    juce::Rectangle<int> menuArea, speedLabelArea, speedArea, startArea, sizeArea, swingArea, modeLabelArea,
                         modeArea, labelAreas[3], pairAreas[3], leftArea, rightArea;
    // Height of the control row from computeLayout; paint scales its text heights from it.
    int rowHeight = 0;

private:
    void setupNumberBox (juce::Slider&, const juce::String& name, const juce::String& id, const juce::String& tip);
    void setupArrow (juce::TextButton&, const juce::String& text);

    QelModule_CLAF_NumbBoxSlider boxStyle;
    QelModule_CLAF_FlatMenu menuStyle;
    QelModule_CLAF_StepRateModeButton modeStyle;
    QelModule_CLAF_FlatPushButton arrowStyle;
    std::unique_ptr<juce::Drawable> normalIcon, pressedIcon;
    juce::Typeface::Ptr labelTypeface;
    // Becomes null by itself when the rate row is deleted, so this panel does not own it or depend
    // on its lifetime.
    juce::Component::SafePointer<QelStepLfo_StepRatePanel> ratePanel;
    // Must stay the last member: it is then destroyed first, while the controls and styles it
    // concerns still exist.
    ScopedLookAndFeelRelease styleRelease { &startBox, &sizeBox, &swingBox, &speedMenu, &rateModeSwitch, &leftArrow, &rightArrow };
};
