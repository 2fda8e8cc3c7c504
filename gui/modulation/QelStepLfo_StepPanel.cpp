/*
 * Runs a row of sixteen step values, each paired with a hidden slider holding that step's shape
 * number. Mouse events reach the row, which turns x into a step and calls that step slider's own
 * mouse handlers. The shape is kept twice, as the hidden slider's value and as the step slider's
 * text suffix; updateSuffix copies the first into the second. Presets, rotation and setStepValue
 * write through writeStepSlider, whose flag tells sliderDragStarted that no stroke is under way.
 * The playing position arrives through a Value and moves the highlight in an async update.
 */
#include "gui/modulation/QelStepLfo_StepPanel.h"
#include "gui/modulation/QelStepLfo_WaveSelectPanel.h"
#include "gui/shell/LayoutScaling.h"
#include "gui/shell/ParameterGesture.h"

namespace
{
using namespace qelsteplfo;
} // namespace

QelStepLfo_StepPanel::QelStepLfo_StepPanel()
{
    for (int i = 0; i < numSteps; ++i)
    {
        auto* s = stepSliders.add (new QelLearnSafeSlider (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox));
        // styleRelease is the last member declared, so it is destroyed first, while the sliders
        // and sliderStyle still exist.
        styleRelease.add (s);
        s->setName ("Step" + juce::String (i + 1));
        s->setComponentID (juce::String (i));
        s->setLookAndFeel (&sliderStyle);
        s->setRange (0.0, 1.0);
        s->setTextValueSuffix ("0");
        s->setSliderSnapsToMousePosition (true);
        s->setInterceptsMouseClicks (false, false);
        // Every press draws at the pointer; no modifier turns it into a relative drag.
        s->setVelocityModeParameters (1.0, 1, 0.0, false);
        s->addListener (this);
        addAndMakeVisible (s);

        auto* w = waveSliders.add (new juce::Slider());
        w->setRange (0.0, 12.0, 1.0);
        // The "w" marks a shape slider for sliderValueChanged, which cuts it off to get the step:
        // "w12" gives index 12. A step slider's ID is the bare index.
        w->setComponentID ("w" + juce::String (i));
        // Keys are one-based text, so step index 0 is found under "1"; isLocked adds the one.
        lockMap[juce::String (i + 1)] = false;
    }
    // The label lies over the playing step and would otherwise take the clicks meant for the row.
    highlight.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (highlight);
    // At lockIndex no shape is handed to the steps, so drawing changes values alone until another
    // entry is chosen.
    waveSelection.setValue (QelStepLfo_WaveSelectPanel::lockIndex);
    stepPosition.addListener (this);
    createStateTree();
    updateColours();
}

QelStepLfo_StepPanel::~QelStepLfo_StepPanel()
{
    // A queued highlight update is dropped first, then the popup lets go of the sliders, and the
    // attachments go while the sliders they are bound to still exist.
    cancelPendingUpdate();
    closePopup();
    attachments.clear();
}

void QelStepLfo_StepPanel::updateColours()
{
    const auto base = baseColour();
    for (auto* st : stepSliders)
    {
        st->setColour (juce::Slider::thumbColourId, base.brighter (0.3f));
        st->setColour (juce::Slider::trackColourId, base.brighter (0.3f).withAlpha ((juce::uint8) 0x28));
        st->setColour (juce::Slider::rotarySliderOutlineColourId, base.withAlpha ((juce::uint8) 0x00));
    }
    highlight.setColour (juce::Label::backgroundColourId, base.brighter (0.6f).withAlpha ((juce::uint8) 0x33));
    repaint();
}

void QelStepLfo_StepPanel::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour());
}

void QelStepLfo_StepPanel::handleAsyncUpdate()
{
    // Placed directly, no fade: the engine publishes at most every 40 ms.
    const int s = (int) qelmod::displayNumber (stepPosition);
    // A negative position leaves the highlight on the last step shown.
    if (s < 0 || s == currentStep)
        return;
    // Clamped because it is used as an index into stepSliders: a position of 20 marks index 15.
    currentStep = juce::jlimit (0, numSteps - 1, s);
    highlight.setBounds (stepSliders[currentStep]->getBounds());
}

void QelStepLfo_StepPanel::resized()
{
    for (int i = 0; i < numSteps; ++i)
        stepSliders[i]->setBounds (columnCell (getWidth(), getHeight(), i));
    // The highlight has no place of its own in the layout, so it must follow its step's new bounds
    // here; handleAsyncUpdate skips a step that has not changed.
    highlight.setBounds (stepSliders[currentStep]->getBounds());
}

juce::ModifierKeys QelStepLfo_StepPanel::currentModifiers() const
{
    return modifiersForTest.has_value() ? *modifiersForTest : MultiSlider_MouseCover::currentModifiers();
}

bool QelStepLfo_StepPanel::isPointerHeld() const
{
    return pointerHeldForTest.has_value() ? *pointerHeldForTest : MultiSlider_MouseCover::isPointerHeld();
}

void QelStepLfo_StepPanel::closePopup()
{
    // The popup points at this row's sliders: cut it loose before they go.
    // The box belongs to its modal callback, which deletes it later.
    if (popupContent != nullptr)
        popupContent->setTargets (nullptr, nullptr);
    if (popupBox != nullptr)
    {
        popupBox->setVisible (false);
        popupBox->exitModalState (0);
    }
    popupBox = nullptr;
    popupContent = nullptr;
}

int QelStepLfo_StepPanel::clampToSteps (int x) const
{
    // A drag past either end of the row keeps drawing the first or last step.
    return juce::jlimit (stepSliders.getFirst()->getX(), stepSliders.getLast()->getRight(), x);
}

int QelStepLfo_StepPanel::pickStepAt (int x, bool apply)
{
    const int wave = waveSelection.toString().getIntValue();
    int step = -1;
    // Testing right edges alone gives a gap to the step on its right. With cells spanning 1 to 19
    // and 21 to 39, x = 19 picks step 0 and x = 20 picks step 1.
    for (int i = 0; i < numSteps && step < 0; ++i)
        if (stepSliders[i]->getRight() >= x)
            step = i;
    if (step < 0)
        return -1;
    if (apply && wave >= 0 && wave < QelStepLfo_WaveSelectPanel::lockIndex && ! isLocked (step))
    {
        stepSliders[step]->setTextValueSuffix (juce::String (wave));
        QelParameterGesture::setBoundSlider (*waveSliders[step], wave);
    }
    return step;
}

void QelStepLfo_StepPanel::forwardMouseToSliderAt (const juce::MouseEvent& e)
{
    const auto mods = currentModifiers();
    // These presses belong to showPopup and must not draw a value.
    if (mods.isCtrlDown() || mods.isRightButtonDown())
        return;

    if (! isPointerHeld())
    {
        // The row keeps no record of which slider was pressed last, so each one gets the release.
        for (auto* s : stepSliders)
            s->mouseUp (e.getEventRelativeTo (s));
        return;
    }

    const int i = pickStepAt (clampToSteps (e.x), true);
    // After a shape menu was opened on a step, the first event over another step draws no value
    // and just clears the mark. With popupStep 3, an event over step 5 is used up this way and the
    // next one draws.
    if (popupStep != -1 && i != popupStep)
    {
        popupStep = -1;
        return;
    }
    if (i < 0)
        return;

    // Each event is a whole press and release of the step under the pointer:
    // one change gesture per step passed.
    auto* target = stepSliders[i];
    // The qualified call goes straight to juce::Slider, past any override in QelLearnSafeSlider.
    // It also leads to sliderDragStarted, as the slider reports the start of a drag.
    target->Slider::mouseDown (e.getEventRelativeTo (target));
    for (auto* s : stepSliders)
        s->Slider::mouseUp (e.getEventRelativeTo (s));
}

void QelStepLfo_StepPanel::forwardMouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Turning the wheel counts as drawing here: an unlocked step also receives the chosen
    // unit-wide shape.
    const int i = pickStepAt (clampToSteps (e.x), true);
    if (i >= 0)
        stepSliders[i]->mouseWheelMove (e.getEventRelativeTo (stepSliders[i]), wheel);
}

void QelStepLfo_StepPanel::showPopup (const juce::MouseEvent& e)
{
    const auto mods = currentModifiers();
    if (! (mods.isCtrlDown() || mods.isRightButtonDown()))
        return;
    // Opening the menu must not change the step, so the unit-wide shape is not applied.
    const int i = pickStepAt (clampToSteps (e.x), false);
    if (i < 0)
        return;

    popupStep = i;
    const int shape = stepSliders[i]->getTextValueSuffix().getIntValue();
    // On "Lock" the strip hands out no shape, so later strokes do not replace the one picked in
    // the popup.
    if (auto* selector = waveSelector.getComponent())
        selector->switchToLock();

    auto popup = std::make_unique<qelModulator_PopupWaveSelector>();
    popup->panelColours[6] = panelColours[6];
    popup->updateColours();
    popup->setSize (scaleAndTruncate (getWidth(), 0.45f), scaleAndTruncate (getHeight(), 0.27f));
    popup->showShape (juce::jlimit (0, 12, shape));
    popup->setTargets (stepSliders[i], waveSliders[i]);

    // Parented to the editor (the top level outside one), so the box lives
    // and dies with it and never stays behind in the host's window.
    juce::Component* top = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (top == nullptr)
        top = getTopLevelComponent();
    // An editor that is not on screen has nowhere to show it.
    if (! top->isShowing())
        return;
    // The box becomes a child of top, so the area it points at must be in top's coordinates.
    const auto area = top->getLocalArea (stepSliders[i], stepSliders[i]->getLocalBounds());
    // Any earlier popup is closed before the two pointers to it are overwritten.
    closePopup();
    // The pointer is taken before std::move hands the popup to the box and leaves the unique_ptr
    // empty.
    popupContent = popup.get();
    popupBox = &juce::CallOutBox::launchAsynchronously (std::move (popup), area, top);
}

bool QelStepLfo_StepPanel::isLocked (int step) const
{
    auto it = lockMap.find (juce::String (step + 1));
    // A step with no entry in the map counts as unlocked.
    return it != lockMap.end() && it->second;
}

void QelStepLfo_StepPanel::updateSuffix (int step)
{
    const auto suffix = juce::String (juce::jlimit (0, 12, (int) waveSliders[step]->getValue()));
    if (stepSliders[step]->getTextValueSuffix() != suffix)
    {
        stepSliders[step]->setTextValueSuffix (suffix);
        stepSliders[step]->repaint();
    }
}

void QelStepLfo_StepPanel::sliderValueChanged (juce::Slider* s)
{
    if (s->getComponentID().startsWith ("w"))
        updateSuffix (s->getComponentID().substring (1).getIntValue());
}

void QelStepLfo_StepPanel::sliderDragStarted (juce::Slider* s)
{
    // A chosen unit-wide shape is given to every unlocked step the mouse reaches.
    const int wave = (int) qelmod::displayNumber (waveSelection);
    // A shape slider is a plain juce::Slider, so the cast gives null, the index is -1 and nothing
    // is applied.
    const int step = stepSliders.indexOf (dynamic_cast<QelLearnSafeSlider*> (s));
    // Without this, loading a preset or rotating could replace a step's own shape with the
    // unit-wide one.
    if (writingFromCommand)
        return;
    if (step >= 0 && wave >= 0 && wave < QelStepLfo_WaveSelectPanel::lockIndex && ! isLocked (step))
        QelParameterGesture::setBoundSlider (*waveSliders[step], wave);
}

void QelStepLfo_StepPanel::valueChanged (juce::Value& v)
{
    // Several position changes before the message loop runs end in one highlight move, to the
    // latest position.
    if (v.refersToSameSourceAs (stepPosition))
        triggerAsyncUpdate();
}

void QelStepLfo_StepPanel::setStepValue (int wave, int step, float value)
{
    // A step outside 0 to 15 is ignored, while shape and value are clamped: shape 14 becomes 12
    // and value 1.3 becomes 1.0.
    if (step < 0 || step >= numSteps)
        return;
    writeStepSlider (*waveSliders[step], juce::jlimit (0, 12, wave));
    writeStepSlider (*stepSliders[step], juce::jlimit (0.0f, 1.0f, value));
}

void QelStepLfo_StepPanel::writeStepSlider (juce::Slider& slider, double value)
{
    // The setter puts the old flag back when the scope ends, on every way out.
    const juce::ScopedValueSetter<bool> command (writingFromCommand, true);
    QelParameterGesture::setBoundSlider (slider, value);
}

void QelStepLfo_StepPanel::createStateTree()
{
    panelState = juce::ValueTree ("stepwave");
    for (int n = 1; n <= numSteps; ++n)
    {
        panelState.setProperty ("wf_step" + juce::String (n), 0.0, nullptr);
        panelState.setProperty ("wf_wave" + juce::String (n), "0", nullptr);
    }
}

juce::ValueTree& QelStepLfo_StepPanel::getPanelState()
{
    // setState may have stored an invalid tree, which cannot take properties.
    if (! panelState.isValid())
        createStateTree();
    for (int n = 1; n <= numSteps; ++n)
    {
        // Going through float stores the value at single precision, so 0.1 is written as about
        // 0.1000000015.
        panelState.setProperty ("wf_step" + juce::String (n), (double) (float) stepSliders[n - 1]->getValue(), nullptr);
        panelState.setProperty ("wf_wave" + juce::String (n), stepSliders[n - 1]->getTextValueSuffix(), nullptr);
    }
    return panelState;
}

void QelStepLfo_StepPanel::setState (const juce::ValueTree& tree)
{
    // A ValueTree is a shared handle: from here on getPanelState writes into the caller's tree
    // too. An invalid tree is stored as well but leaves the controls alone.
    panelState = tree;
    if (! tree.isValid())
        return;
    for (int i = 0; i < numSteps; ++i)
    {
        const auto n = juce::String (i + 1);
        const auto wave = tree.getProperty ("wf_wave" + n, "0").toString();
        if (stepSliders[i]->getTextValueSuffix() != wave)
            stepSliders[i]->setTextValueSuffix (wave);
        writeStepSlider (*stepSliders[i], (double) tree.getProperty ("wf_step" + n, 0.0));
        writeStepSlider (*waveSliders[i], juce::jlimit (0, 12, wave.getIntValue()));
        stepSliders[i]->repaint();
    }
}

void QelStepLfo_StepPanel::rotateInWindow (int direction, int start, int size)
{
    // Values and shapes turn in two passes over the same window, so each value keeps its shape.
    // Direction 0, start 14 and size 3 cover steps 14, 15, 0 and 1: step 14 takes from 15, and
    // step 1 takes from 14. Locks stay where they are.
    rotate (direction, start, size, [this] (int i) { return stepSliders[i]->getValue(); },
            [this] (int i, double v) { writeStepSlider (*stepSliders[i], v); });
    rotate (direction, start, size, [this] (int i) { return waveSliders[i]->getValue(); },
            [this] (int i, double v) { writeStepSlider (*waveSliders[i], v); });
}

void QelStepLfo_StepPanel::setWaveSelector (QelStepLfo_WaveSelectPanel* selector)
{
    waveSelector = selector;
}
