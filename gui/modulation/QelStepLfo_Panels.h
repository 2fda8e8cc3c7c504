#pragma once

#include "gui/lookandfeel/ModuleButtonStyles.h"
#include "gui/lookandfeel/ModuleSliderStyles.h"
#include "gui/lookandfeel/MenuStyles.h"
#include "gui/modulation/MultiSlider_MouseCover.h"
#include "gui/modulation/QelMod_RndRstButton.h"
#include "gui/modulation/qelModulator_PopupWaveSelector.h"
#include "gui/modulation/qelModulator_GuiCommon.h"
#include "gui/shell/LearnSafeControls.h"
#include "gui/shell/QelComboBoxAttachment.h"

#include <map>
#include <optional>

using QelSliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
using QelButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

// The fourteen buttons choosing the unit-wide step shape ("Lock" = values only).
// The choice lives in a hidden slider bound to "_slfo_wave".
class QelStepLfo_WaveSelectPanel : public qelModulator_GuiCommon
{
public:
    static constexpr int lockIndex = 13;

    QelStepLfo_WaveSelectPanel();
    ~QelStepLfo_WaveSelectPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;
    void updateColours() override;

    // Index 0..13 from the slider, cut toward zero.
    int currentWave() const;
    // Turns the button of that index on with notification (others off).
    void showWave (int index);
    // Off, then on, each with notification: always ends in a click of "Lock".
    void switchToLock();

    juce::Slider waveSlider;
    juce::OwnedArray<QelLearnSafeTextButton> waveButtons;
    juce::OwnedArray<QelSliderAttachment> attachments;

private:
    QelModule_CLAF_LfoButton buttonStyle;
    bool showingWave = false;
};

// Each row and the control strip keep their values as a small state tree for
// the step-LFO presets: getPanelState writes the controls into the panel's own
// tree and returns it; setState takes the given tree as the panel's tree and,
// when it is valid, sets the controls from it with notification (the
// attachments make the parameters follow). A missing property gives its default.

// Sixteen step values drawn by mouse, each with its own shape (hidden slider).
// The row takes every mouse event and hands it to the step under the pointer,
// so one sweep sets every step it passes.
class QelStepLfo_StepPanel : public MultiSlider_MouseCover
{
public:
    static constexpr int numSteps = 16;

    QelStepLfo_StepPanel();
    ~QelStepLfo_StepPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void valueChanged (juce::Value&) override;
    void updateColours() override;

    void showPopup (const juce::MouseEvent&) override;
    void forwardMouseToSliderAt (const juce::MouseEvent&) override;
    void forwardMouseWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    // Step index at x (first slider whose right edge is at or right of x), or
    // -1; with apply set, gives the chosen unit-wide shape to an unlocked step.
    int pickStepAt (int x, bool apply);

    // "stepwave": wf_step<n> (value) and wf_wave<n> (shape text), n = 1..16.
    juce::ValueTree& getPanelState() override;
    void setState (const juce::ValueTree&);
    void createStateTree();

    void setStepValue (int wave, int step, float value);
    void rotateInWindow (int direction, int start, int size);
    void updateSuffix (int step);
    bool isLocked (int step) const;

    juce::OwnedArray<QelLearnSafeSlider> stepSliders;
    juce::OwnedArray<juce::Slider> waveSliders;
    juce::OwnedArray<QelSliderAttachment> attachments;
    std::map<juce::String, bool> lockMap;
    juce::Value waveSelection;   // refers to the wave strip's slider value
    juce::Value stepPosition;    // the step the engine plays
    void handleAsyncUpdate() override;

    int popupStep = -1;
    int currentStep = 0;
    juce::Label highlight;   // the running-step marker, laid over the sliders
    juce::Component::SafePointer<juce::CallOutBox> popupBox;
    juce::Component::SafePointer<qelModulator_PopupWaveSelector> popupContent;

    // Stand-ins for the live mouse state, for driving the row without a mouse.
    std::optional<juce::ModifierKeys> modifiersForTest;
    std::optional<bool> pointerHeldForTest;

protected:
    juce::ModifierKeys currentModifiers() const override;
    bool isPointerHeld() const override;

private:
    int clampToSteps (int x) const;
    void closePopup();
    // Sets a step's value or shape as one gesture, outside any stroke.
    void writeStepSlider (juce::Slider& slider, double value);
    QelModule_CLAF_WaveSlider sliderStyle;
    // A command's write is no stroke: the chosen shape stays off the step.
    bool writingFromCommand = false;
};

// A row of sixteen toggle cells switched by click or by dragging a run.
class QelStepLfo_ToggleRow : public qelModulator_GuiCommon
{
public:
    struct CellColours { float onBrighter; juce::uint8 onAlpha, offAlpha, textOffAlpha; };

    QelStepLfo_ToggleRow (const juce::String& cellName, const juce::String& cellText, const juce::String& tooltip,
                          CellColours colours, const juce::Identifier& treeType, const juce::String& keyPrefix,
                          bool defaultState, bool writesFlags);
    ~QelStepLfo_ToggleRow() override;

    void resized() override;
    void updateColours() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void rotateInWindow (int direction, int start, int size);
    // The cell containing the point, or -1 (gaps and the space round the cells).
    int cellAt (juce::Point<int> inRow) const;

    // "steplock" (lock_step<n>, flags) or "steponoff" (onoff_step<n>, 0/1).
    juce::ValueTree& getPanelState() override;
    void setState (const juce::ValueTree&);
    void createStateTree();

    const juce::Identifier treeType;
    const juce::String keyPrefix;
    const bool defaultState, writesFlags;

    juce::OwnedArray<juce::TextButton> cells;
    juce::OwnedArray<QelButtonAttachment> attachments;

protected:
    std::unique_ptr<juce::LookAndFeel> cellStyle;

private:
    CellColours cellColours;
    bool isInCellBand (juce::Point<int> inRow) const;

    bool gestureActive = false;
    std::optional<int> lastBandX;   // the last drag position over the row of cells
    bool dragState = false;
};

class QelStepLfo_LockButtonPanel : public QelStepLfo_ToggleRow
{
public:
    QelStepLfo_LockButtonPanel();
};

class QelStepLfo_StepOnOffPanel : public QelStepLfo_ToggleRow
{
public:
    QelStepLfo_StepOnOffPanel();
};

// Each step's rate: a menu of tempo divisions (mode 1) or a multiplier box (mode 2).
class QelStepLfo_StepRatePanel : public qelModulator_GuiCommon
{
public:
    QelStepLfo_StepRatePanel();
    ~QelStepLfo_StepRatePanel() override;

    void resized() override;
    void updateColours() override;
    void updateRateModeVisibility();
    void rotateInWindow (int direction, int start, int size);

    // "steprate": rate_mode1_step<n> (item ID) and rate_mode2_step<n> (box value).
    juce::ValueTree& getPanelState() override;
    void setState (const juce::ValueTree&);
    void createStateTree();

    int rateMode = 0;
    juce::OwnedArray<QelLearnSafeComboBox> menus;
    juce::OwnedArray<QelLearnSafeSlider> boxes;
    juce::OwnedArray<QelComboBoxAttachment> menuAttachments;
    juce::OwnedArray<QelSliderAttachment> boxAttachments;

private:
    QelModule_CLAF_FlatMenu menuStyle;
    QelModule_CLAF_NumbBoxSlider boxStyle;
};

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
    void setState (const juce::ValueTree&);
    void createStateTree();

    QelLearnSafeSlider startBox, sizeBox, swingBox;
    QelLearnSafeComboBox speedMenu;
    QelLearnSafeTextButton rateModeSwitch;
    QelLearnSafeTextButton leftArrow, rightArrow;
    QelMod_RndRstButton pairs[3];
    juce::DrawableButton menuButton { "Menu Button", juce::DrawableButton::ImageStretched };

    juce::OwnedArray<QelSliderAttachment> sliderAttachments;
    std::unique_ptr<QelComboBoxAttachment> speedAttachment;
    std::unique_ptr<QelButtonAttachment> rateModeAttachment;

    juce::Rectangle<int> menuArea, speedLabelArea, speedArea, startArea, sizeArea, swingArea, modeLabelArea,
                         modeArea, labelAreas[3], pairAreas[3], leftArea, rightArea;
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
};

