/*
 * Holds one modulation unit: five engine panels stacked in the same place and a row of six buttons
 * that picks between them. The choice lives in a slider attached to the engine parameter. A click
 * writes the slider and refreshes the view at once, while other parameter changes arrive through
 * the slider and an async update that lights the button without a click. Both paths end in
 * showSelectedEngine, which reads the slider and shows the panel with that index, or none for
 * index 5.
 */
#include "gui/modulation/QelTrivex_Mod_UnitPanel.h"
#include "gui/shell/LayoutScaling.h"
#include "processor/ParameterTables.h"
#include "gui/modulation/QelLfo_Main.h"
#include "gui/modulation/QelSAH_MainPanel.h"
#include "gui/modulation/QelDrawableLfo_MainPanel.h"
#include "gui/modulation/QelProbLFO_MainPanel.h"
#include "gui/modulation/QelStepLfo_Main.h"
#include "gui/shell/ParameterGesture.h"

namespace
{
// Cuts toward zero and limits to the six buttons: 2.9 gives 2, 9 gives 5 and -1 gives 0. NaN and
// infinity give 0, as casting them to int is undefined.
int engineIndexOf (double v)
{
    return std::isfinite (v) ? juce::jlimit (0, 5, (int) v) : 0;
}
} // namespace

QelTrivexv2_Mod_ModEngineSelButton::QelTrivexv2_Mod_ModEngineSelButton()
{
    for (int i = 0; i < 6; ++i)
    {
        auto& b = engineButtons[i];
        styleRelease.add (b);
        addAndMakeVisible (b);
        b.setRadioGroupId (1000);
        b.setLookAndFeel (&buttonStyle);
        b.setClickingTogglesState (true);
        b.setTooltip ("Engine  :  selects the modulation engine of this unit");
        // This text is the key by which buttonClicked finds the engine index, so it must stay
        // equal to the engineNames entry.
        b.setButtonText (engineNames[i]);
        b.addListener (this);
        b.setConnectedEdges (i == 0 ? juce::Button::ConnectedOnRight
                             : i == 5 ? juce::Button::ConnectedOnLeft
                                      : juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    }
    updateColours();
    engineSlider.addListener (this);
    engineSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    engineSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
}

QelTrivexv2_Mod_ModEngineSelButton::~QelTrivexv2_Mod_ModEngineSelButton()
{
    cancelPendingUpdate();
    // The attachment refers to engineSlider and is removed before the slider is destroyed.
    sliderAttachments.clear (true);
}

void QelTrivexv2_Mod_ModEngineSelButton::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const int w = scaleAndTruncate (getWidth(), 0.16666667f);
    // The pixels left over by truncation are shared between the ends: at width 400 each button is
    // 66 wide, 4 pixels remain and the row starts at 2.
    const int left = scaleAndTruncate (getWidth() - 6 * w, 0.5f);
    for (int i = 0; i < 6; ++i)
        buttonBounds[i] = { left + i * w, 0, w, getHeight() };
}

void QelTrivexv2_Mod_ModEngineSelButton::resized()
{
    computeLayout();
    for (int i = 0; i < 6; ++i)
        engineButtons[i].setBounds (buttonBounds[i]);
}

void QelTrivexv2_Mod_ModEngineSelButton::updateColours()
{
    for (auto& b : engineButtons)
    {
        b.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
        b.setColour (juce::TextButton::buttonColourId, panelColours[1].brighter (0.13f));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff808080));
        b.setColour (juce::TextButton::textColourOnId, panelColours[6].brighter (0.1f));
    }
    repaint();
}

void QelTrivexv2_Mod_ModEngineSelButton::buttonClicked (juce::Button* b)
{
    if (b == nullptr || ! b->getToggleState())
        return;
    const int i = engineNames.indexOf (b->getButtonText());
    if (i >= 0 && i != currentEngine)
    {
        // Set before the slider changes, so the async update that follows finds the same engine
        // and leaves the buttons alone. A click on the current engine writes nothing.
        currentEngine = i;
        QelParameterGesture::writeOnce (parameterState, engineParameter,
                                        [&] { engineSlider.setValue ((double) i, juce::sendNotificationSync); });
    }
    // Called directly so that the panel changes with the click instead of waiting for the queued
    // update.
    applyVisibility();
}

void QelTrivexv2_Mod_ModEngineSelButton::bindToParameter (juce::AudioProcessorValueTreeState& state,
                                                          const juce::String& parameterID)
{
    // Creating the attachment also loads the parameter's value into the slider, so the slider can
    // be read straight after this call.
    sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (state, parameterID, engineSlider));
    parameterState = &state;
    // The state owns the parameter and must outlive this pointer, which is null if the ID is
    // unknown.
    engineParameter = state.getParameter (parameterID);
}

void QelTrivexv2_Mod_ModEngineSelButton::sliderValueChanged (juce::Slider*)
{
    cancelPendingUpdate();
    // Several changes before the message loop runs end in one update, which reads only the latest
    // value.
    triggerAsyncUpdate();
}

void QelTrivexv2_Mod_ModEngineSelButton::handleAsyncUpdate()
{
    const int e = engineIndexOf (engineSlider.getValue());
    if (e != currentEngine)
    {
        currentEngine = e;
        // Lit silently, since a notification would lead to buttonClicked. The radio group still
        // switches the other buttons off.
        engineButtons[e].setToggleState (true, juce::dontSendNotification);
    }
    applyVisibility();
}

void QelTrivexv2_Mod_ModEngineSelButton::applyVisibility()
{
    if (auto* unit = findParentComponentOfClass<QelTrivex_Mod_UnitPanel>())
        unit->showSelectedEngine();
}

QelTrivex_Mod_UnitPanel::QelTrivex_Mod_UnitPanel (juce::AudioProcessorValueTreeState& state,
                                                  std::array<juce::Value, 4> unit1DisplayValues,
                                                  std::array<juce::Value, 4> unit2DisplayValues, int index)
    : unitIndex (index)
{
    // Copies of a juce::Value share one source, so taking the arrays by value still keeps the
    // panels linked to the caller's values.
    auto& values = unitIndex == 0 ? unit1DisplayValues : unit2DisplayValues;
    for (int k = 0; k < 5; ++k)
    {
        qelModulator_GuiCommon* panel = nullptr;
        switch (k)
        {
            case 0: panel = new QelLfo_Main(); break;
            case 1: panel = new QelDrawableLfo_MainPanel(); break;
            case 2: panel = new QelProbLFO_MainPanel(); break;
            case 3: panel = new QelStepLfo_Main(); break;
            default: panel = new QelSAH_MainPanel(); break;
        }
        enginePanels[(size_t) k] = panel;
        addAndMakeVisible (panel);
        panel->attachParameters (state, unitIndex);
        // Sources are shared between engines: values[0] goes to panels 0, 1 and 4, and values[1]
        // to panels 0, 2 and 4. values[2] goes only to panel 3 and values[3] only to panel 4.
        switch (k)
        {
            case 0: panel->setDisplayValueSource2 (values[0]); panel->setDisplayValueSource3 (values[1]); break;
            case 1: panel->setDisplayValueSource2 (values[0]); break;
            case 2: panel->setDisplayValueSource3 (values[1]); break;
            case 3: panel->setDisplayValueSource2 (values[2]); break;
            default:
                panel->setDisplayValueSource2 (values[0]);
                panel->setDisplayValueSource3 (values[1]);
                panel->setDisplayValueSource4 (values[3]);
                break;
        }
    }

    addAndMakeVisible (engineSelector);
    // Must come before selectedEngine, which would otherwise read the slider's default instead of
    // the parameter.
    engineSelector.bindToParameter (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::engine));
    const int e = selectedEngine();
    engineSelector.currentEngine = e;
    engineSelector.engineButtons[e].setToggleState (true, juce::dontSendNotification);
    showSelectedEngine();
}

QelTrivex_Mod_UnitPanel::~QelTrivex_Mod_UnitPanel()
{
    cancelPendingUpdate();
    // The array holds plain pointers, so the panels are deleted here, last to first. Each entry is
    // cleared because the loops elsewhere skip null.
    for (int k = 4; k >= 0; --k)
    {
        delete enginePanels[(size_t) k];
        enginePanels[(size_t) k] = nullptr;
    }
}

int QelTrivex_Mod_UnitPanel::selectedEngine() const
{
    // Reads the slider and not currentEngine, which can lag behind until the async update has run.
    return engineIndexOf (engineSelector.engineSlider.getValue());
}

void QelTrivex_Mod_UnitPanel::showSelectedEngine()
{
    const int v = selectedEngine();
    for (int k = 0; k < 5; ++k)
        if (auto* p = enginePanels[(size_t) k])
            p->setVisible (k == v);
}

void QelTrivex_Mod_UnitPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const int W = getWidth(), H = getHeight();
    // At height 310 the selector strip is 49 high and the engine area 261, or 257 after its margin
    // of 2. The strip's own margin is 9, which leaves buttons 31 high from y = 270.
    const int s = scaleAndTruncate (H, 0.16f);
    auto reduced = [] (juce::Rectangle<int> r, int m)
    {
        return juce::Rectangle<int> (r.getX() + m, r.getY() + m, juce::jmax (r.getWidth() - 2 * m, 0),
                                     juce::jmax (r.getHeight() - 2 * m, 0));
    };
    engineArea = reduced ({ 0, 0, W, juce::jmax (H - s, 0) }, 2);
    const int m = scaleAndTruncate (H, 0.03f);
    selectorArea = reduced ({ 0, H - s, W, s }, m);
}

void QelTrivex_Mod_UnitPanel::resized()
{
    computeLayout();
    // Hidden panels are sized as well, so one that becomes visible already fits.
    for (auto* p : enginePanels)
        if (p != nullptr)
            p->setBounds (engineArea);
    engineSelector.setBounds (selectorArea);
}

void QelTrivex_Mod_UnitPanel::updateColours()
{
    const auto base = getBaseColour();
    for (auto* p : enginePanels)
        if (p != nullptr)
            p->setBaseColour (base);
    engineSelector.panelColours[sectionColourIndex] = base;
    engineSelector.updateColours();
    if (uiStateStore != nullptr)
        uiStateStore->setThemeColour (4, juce::String::toHexString ((int) base.getARGB()));
    repaint();
}
