#include "gui/modulation/QelStepLfo_Main.h"
#include "processor/ParameterTables.h"
#include "gui/shell/ParameterGesture.h"

namespace
{
constexpr float rotaryStart = 4.0840702f;
constexpr float rotaryEnd = 8.4823008f;
constexpr int numSteps = 16;

int trunc (float k, int n) { return (int) (k * (float) n); }

const char* const waveNames[] = { "Sin", "SinRev", "Tri", "TriRev", "Up", "Down", "UpC1", "DownC1",
                                  "UpC2", "DownC2", "RectUp", "RectDown", "Bias", "Lock" };

const char* const rateItems[] = { "Slave", "1/64", "1/32T", "1/64D", "1/32", "1/16T", "1/32D", "1/16", "1/8T",
                                  "1/16D", "1/8", "1/4T", "1/8D", "1/4", "1/2T", "1/4D", "1/2", "1/1T", "1/2D",
                                  "1/1", "2/1T", "1/1D", "2/1", "4/1T", "2/1D", "4/1" };

const char* const speedItems[] = { "1/32", "1/16T", "1/32D", "1/16", "1/8T", "1/16D", "1/8", "1/4T", "1/8D",
                                   "1/4", "1/2T", "1/4D", "1/2", "1/1T", "1/2D", "1/1", "2/1T", "1/1D", "2/1",
                                   "4/1T", "2/1D", "4/1", "8/1", "16/1", "32/1" };

void setAlphaIfChanged (juce::Component& c, float alpha)
{
    // Alpha is kept in 8 bits: compare at that precision.
    if (juce::roundToInt (c.getAlpha() * 255.0f) != juce::roundToInt (alpha * 255.0f))
        c.setAlpha (alpha);
}

// Moves the window's entries by one place: left takes from the next step,
// right from the previous one.
template <typename Get, typename Set>
void rotate (int direction, int start, int size, Get get, Set set)
{
    const int count = juce::jlimit (0, 15, size) + 1;
    start = juce::jlimit (0, 15, start);
    std::vector<decltype (get (0))> values;
    for (int k = 0; k < count; ++k)
        values.push_back (get ((start + k) % numSteps));
    for (int k = 0; k < count; ++k)
    {
        const int from = direction == 0 ? (k + 1) % count : (k + count - 1) % count;
        set ((start + k) % numSteps, values[(size_t) from]);
    }
}

// Sixteen equal columns, centred, a one-pixel gap on each side of every cell.
juce::Rectangle<int> columnCell (int width, int height, int i)
{
    const int c = trunc (0.0625f, width);
    const int m = trunc (0.5f, width - 16 * c);
    return { m + i * c + 1, 0, juce::jmax (0, c - 2), juce::jmax (0, height) };
}
} // namespace

//==============================================================================
QelStepLfo_WaveSelectPanel::QelStepLfo_WaveSelectPanel()
{
    const char* tip = "Waveform  :  selects the waveform here and change the value of each step,  step waveform will be changed,  also you can change it with right-click on each step slider";
    for (int i = 0; i <= lockIndex; ++i)
    {
        auto* b = waveButtons.add (new QelLearnSafeTextButton (waveNames[i]));
        b->setButtonText (waveNames[i]);
        b->setLookAndFeel (&buttonStyle);
        b->setClickingTogglesState (true);
        b->setRadioGroupId (1000);
        b->setTooltip (tip);
        b->setComponentID (juce::String (i));
        b->addListener (this);
        addAndMakeVisible (b);
    }
    waveSlider.setName ("waveselect");
    waveSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    waveSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    waveSlider.setRange (0.0, 13.0);
    waveSlider.addListener (this);
    updateColours();
}

QelStepLfo_WaveSelectPanel::~QelStepLfo_WaveSelectPanel()
{
    cancelPendingUpdate();
    attachments.clear();
    for (auto* b : waveButtons)
        b->setLookAndFeel (nullptr);
}

void QelStepLfo_WaveSelectPanel::updateColours()
{
    const auto base = baseColour();
    for (auto* b : waveButtons)
    {
        b->setColour (juce::TextButton::buttonOnColourId, base.brighter (0.15f));
        b->setColour (juce::TextButton::buttonColourId, base.withAlpha ((juce::uint8) 0x17));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff121212));
        b->setColour (juce::TextButton::textColourOffId, base.brighter (0.3f).withAlpha ((juce::uint8) 0xbf));
    }
}

void QelStepLfo_WaveSelectPanel::paint (juce::Graphics& g) { g.fillAll (backgroundColour()); }

void QelStepLfo_WaveSelectPanel::resized()
{
    // Fourteen touching buttons, the odd pixels split between the two ends.
    const int b = trunc (0.071428575f, getWidth());
    const int m = trunc (0.5f, getWidth() - 14 * b);
    for (int i = 0; i < waveButtons.size(); ++i)
        waveButtons[i]->setBounds (m + i * b, 0, b, getHeight());
}

int QelStepLfo_WaveSelectPanel::currentWave() const
{
    const double v = waveSlider.getValue();
    return std::isfinite (v) ? juce::jlimit (0, lockIndex, (int) v) : lockIndex;
}

void QelStepLfo_WaveSelectPanel::showWave (int index)
{
    const juce::ScopedValueSetter<bool> guard (showingWave, true);
    waveButtons[juce::jlimit (0, lockIndex, index)]->setToggleState (true, juce::sendNotificationSync);
}

void QelStepLfo_WaveSelectPanel::switchToLock()
{
    waveButtons[lockIndex]->setToggleState (false, juce::sendNotificationSync);
    waveButtons[lockIndex]->setToggleState (true, juce::sendNotificationSync);
}

void QelStepLfo_WaveSelectPanel::sliderValueChanged (juce::Slider*)
{
    // Host changes arrive on any thread's message callback; the buttons follow later.
    triggerAsyncUpdate();
}

void QelStepLfo_WaveSelectPanel::handleAsyncUpdate()
{
    if (! waveButtons[currentWave()]->getToggleState())
        showWave (currentWave());
}

void QelStepLfo_WaveSelectPanel::buttonClicked (juce::Button* b)
{
    if (showingWave || ! b->getToggleState())
        return;
    const int index = b->getComponentID().getIntValue();
    if (index != currentWave())
        QelParameterGesture::setBoundSlider (waveSlider, index);
}

//==============================================================================
QelStepLfo_StepPanel::QelStepLfo_StepPanel()
{
    for (int i = 0; i < numSteps; ++i)
    {
        auto* s = stepSliders.add (new QelLearnSafeSlider (juce::Slider::LinearBarVertical, juce::Slider::NoTextBox));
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
        w->setComponentID ("w" + juce::String (i));
        lockMap[juce::String (i + 1)] = false;
    }
    highlight.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (highlight);
    waveSelection.setValue (QelStepLfo_WaveSelectPanel::lockIndex);
    stepPosition.addListener (this);
    createStateTree();
    updateColours();
}

QelStepLfo_StepPanel::~QelStepLfo_StepPanel()
{
    cancelPendingUpdate();
    closePopup();
    attachments.clear();
    for (auto* s : stepSliders)
        s->setLookAndFeel (nullptr);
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
    if (s < 0 || s == currentStep)
        return;
    currentStep = juce::jlimit (0, numSteps - 1, s);
    highlight.setBounds (stepSliders[currentStep]->getBounds());
}

void QelStepLfo_StepPanel::resized()
{
    for (int i = 0; i < numSteps; ++i)
        stepSliders[i]->setBounds (columnCell (getWidth(), getHeight(), i));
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
    return juce::jlimit (stepSliders.getFirst()->getX(), stepSliders.getLast()->getRight(), x);
}

int QelStepLfo_StepPanel::pickStepAt (int x, bool apply)
{
    const int wave = waveSelection.toString().getIntValue();
    int step = -1;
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
    if (mods.isCtrlDown() || mods.isRightButtonDown())
        return;

    if (! isPointerHeld())
    {
        for (auto* s : stepSliders)
            s->mouseUp (e.getEventRelativeTo (s));
        return;
    }

    const int i = pickStepAt (clampToSteps (e.x), true);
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
    target->Slider::mouseDown (e.getEventRelativeTo (target));
    for (auto* s : stepSliders)
        s->Slider::mouseUp (e.getEventRelativeTo (s));
}

void QelStepLfo_StepPanel::forwardMouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int i = pickStepAt (clampToSteps (e.x), true);
    if (i >= 0)
        stepSliders[i]->mouseWheelMove (e.getEventRelativeTo (stepSliders[i]), wheel);
}

void QelStepLfo_StepPanel::showPopup (const juce::MouseEvent& e)
{
    const auto mods = currentModifiers();
    if (! (mods.isCtrlDown() || mods.isRightButtonDown()))
        return;
    const int i = pickStepAt (clampToSteps (e.x), false);
    if (i < 0)
        return;

    popupStep = i;
    const int shape = stepSliders[i]->getTextValueSuffix().getIntValue();
    if (auto* main = findParentComponentOfClass<QelStepLfo_Main>())
        main->wavePanel.switchToLock();

    auto popup = std::make_unique<qelModulator_PopupWaveSelector>();
    popup->panelColours[6] = panelColours[6];
    popup->updateColours();
    popup->setSize (trunc (0.45f, getWidth()), trunc (0.27f, getHeight()));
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
    const auto area = top->getLocalArea (stepSliders[i], stepSliders[i]->getLocalBounds());
    closePopup();
    popupContent = popup.get();
    popupBox = &juce::CallOutBox::launchAsynchronously (std::move (popup), area, top);
}

bool QelStepLfo_StepPanel::isLocked (int step) const
{
    auto it = lockMap.find (juce::String (step + 1));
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
    const int step = stepSliders.indexOf (dynamic_cast<QelLearnSafeSlider*> (s));
    if (writingFromCommand)
        return;
    if (step >= 0 && wave >= 0 && wave < QelStepLfo_WaveSelectPanel::lockIndex && ! isLocked (step))
        QelParameterGesture::setBoundSlider (*waveSliders[step], wave);
}

void QelStepLfo_StepPanel::valueChanged (juce::Value& v)
{
    if (v.refersToSameSourceAs (stepPosition))
        triggerAsyncUpdate();
}

void QelStepLfo_StepPanel::setStepValue (int wave, int step, float value)
{
    if (step < 0 || step >= numSteps)
        return;
    writeStepSlider (*waveSliders[step], juce::jlimit (0, 12, wave));
    writeStepSlider (*stepSliders[step], juce::jlimit (0.0f, 1.0f, value));
}

void QelStepLfo_StepPanel::writeStepSlider (juce::Slider& slider, double value)
{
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
    if (! panelState.isValid())
        createStateTree();
    for (int n = 1; n <= numSteps; ++n)
    {
        panelState.setProperty ("wf_step" + juce::String (n), (double) (float) stepSliders[n - 1]->getValue(), nullptr);
        panelState.setProperty ("wf_wave" + juce::String (n), stepSliders[n - 1]->getTextValueSuffix(), nullptr);
    }
    return panelState;
}

void QelStepLfo_StepPanel::setState (const juce::ValueTree& tree)
{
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
    rotate (direction, start, size, [this] (int i) { return stepSliders[i]->getValue(); },
            [this] (int i, double v) { writeStepSlider (*stepSliders[i], v); });
    rotate (direction, start, size, [this] (int i) { return waveSliders[i]->getValue(); },
            [this] (int i, double v) { writeStepSlider (*waveSliders[i], v); });
}

//==============================================================================
QelStepLfo_ToggleRow::QelStepLfo_ToggleRow (const juce::String& cellName, const juce::String& cellText,
                                            const juce::String& tooltip, CellColours colours,
                                            const juce::Identifier& type, const juce::String& prefix,
                                            bool defaultOn, bool flags)
    : treeType (type), keyPrefix (prefix), defaultState (defaultOn), writesFlags (flags), cellColours (colours)
{
    for (int i = 0; i < numSteps; ++i)
    {
        auto* b = cells.add (new juce::TextButton (cellName));
        b->setButtonText (cellText);
        b->setTooltip (tooltip);
        b->setClickingTogglesState (false);
        // The row handles the mouse: a press and a drag switch a run of cells.
        b->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (b);
    }
    createStateTree();
    updateColours();
}

void QelStepLfo_ToggleRow::updateColours()
{
    const auto base = baseColour();
    for (auto* b : cells)
    {
        b->setColour (juce::TextButton::buttonOnColourId, base.brighter (cellColours.onBrighter).withAlpha (cellColours.onAlpha));
        b->setColour (juce::TextButton::buttonColourId, base.withAlpha (cellColours.offAlpha));
        b->setColour (juce::TextButton::textColourOnId, base.brighter (0.5f));
        b->setColour (juce::TextButton::textColourOffId, base.withAlpha (cellColours.textOffAlpha));
    }
}

QelStepLfo_ToggleRow::~QelStepLfo_ToggleRow()
{
    attachments.clear();
    for (auto* b : cells)
        b->setLookAndFeel (nullptr);
}

void QelStepLfo_ToggleRow::resized()
{
    for (int i = 0; i < numSteps; ++i)
        cells[i]->setBounds (columnCell (getWidth(), getHeight(), i));
}

int QelStepLfo_ToggleRow::cellAt (juce::Point<int> p) const
{
    // Only a cell itself takes the pointer: the gaps between cells and the
    // space round them belong to none (a cell of no width takes nothing).
    for (int i = 0; i < cells.size(); ++i)
        if (cells[i]->getBounds().contains (p))
            return i;
    return -1;
}

bool QelStepLfo_ToggleRow::isInCellBand (juce::Point<int> p) const
{
    auto band = cells.getFirst()->getBounds();
    band.setRight (cells.getLast()->getRight());
    return band.contains (p);
}

void QelStepLfo_ToggleRow::mouseDown (const juce::MouseEvent& e)
{
    gestureActive = false;
    lastBandX.reset();
    // The right button and the learn gesture open menus elsewhere; they switch nothing.
    if (qelutils::isLearnGesture (*this, e))
        return;
    gestureActive = true;
    const auto p = e.getPosition();
    if (isInCellBand (p))
        lastBandX = p.x;
    // A press outside every cell switches nothing; a drag from it then gives
    // the cells it reaches the state of the last press that hit a cell.
    const int cell = cellAt (p);
    if (cell < 0)
        return;
    dragState = ! cells[cell]->getToggleState();
    cells[cell]->setToggleState (dragState, juce::sendNotificationSync);
}

void QelStepLfo_ToggleRow::mouseDrag (const juce::MouseEvent& e)
{
    if (! gestureActive)
        return;
    const auto p = e.getPosition();
    // Off the row the pointer is over no cell, and the way back in is unknown.
    if (! isInCellBand (p))
    {
        lastBandX.reset();
        return;
    }
    // Between two positions on the row the pointer crossed every cell in
    // between: a fast drag switches the whole run, a drag in a gap none.
    const int from = juce::jmin (p.x, lastBandX.value_or (p.x)), to = juce::jmax (p.x, lastBandX.value_or (p.x));
    lastBandX = p.x;
    for (auto* c : cells)
        if (c->getX() <= to && c->getRight() > from && c->getToggleState() != dragState)
            c->setToggleState (dragState, juce::sendNotificationSync);
}

void QelStepLfo_ToggleRow::mouseUp (const juce::MouseEvent&)
{
    gestureActive = false;
    lastBandX.reset();
}

void QelStepLfo_ToggleRow::rotateInWindow (int direction, int start, int size)
{
    rotate (direction, start, size, [this] (int i) { return cells[i]->getToggleState(); },
            [this] (int i, bool v) { cells[i]->setToggleState (v, juce::sendNotificationSync); });
}

void QelStepLfo_ToggleRow::createStateTree()
{
    panelState = juce::ValueTree (treeType);
    for (int n = 1; n <= numSteps; ++n)
        panelState.setProperty (keyPrefix + juce::String (n), writesFlags ? juce::var (defaultState) : juce::var ((int) defaultState), nullptr);
}

juce::ValueTree& QelStepLfo_ToggleRow::getPanelState()
{
    if (! panelState.isValid())
        createStateTree();
    for (int n = 1; n <= numSteps; ++n)
    {
        const bool on = cells[n - 1]->getToggleState();
        panelState.setProperty (keyPrefix + juce::String (n), writesFlags ? juce::var (on) : juce::var ((int) on), nullptr);
    }
    return panelState;
}

void QelStepLfo_ToggleRow::setState (const juce::ValueTree& tree)
{
    panelState = tree;
    if (! tree.isValid())
        return;
    for (int n = 1; n <= numSteps; ++n)
    {
        const bool on = tree.getProperty (keyPrefix + juce::String (n), defaultState);
        cells[n - 1]->setToggleState (on, juce::sendNotificationSync);
    }
}

QelStepLfo_LockButtonPanel::QelStepLfo_LockButtonPanel()
    : QelStepLfo_ToggleRow ("Step Lock", "Lock", "Lock  :  turn on this,  step waveform of this step will be locked",
                            { 0.2f, 0xff, 0xff, 0x3f }, "steplock", "lock_step", false, true)
{
    cellStyle = std::make_unique<QelModule_CLAF_LockButton>();
    for (auto* b : cells)
        b->setLookAndFeel (cellStyle.get());
}

QelStepLfo_StepOnOffPanel::QelStepLfo_StepOnOffPanel()
    : QelStepLfo_ToggleRow ("Step OnOff", {}, {}, { 0.1f, 0xf3, 0x33, 0x4c }, "steponoff", "onoff_step", true, false)
{
    cellStyle = std::make_unique<QelModule_CLAF_StepOnOffButton>();
    for (auto* b : cells)
        b->setLookAndFeel (cellStyle.get());
}

//==============================================================================
QelStepLfo_StepRatePanel::QelStepLfo_StepRatePanel()
{
    for (int i = 0; i < numSteps; ++i)
    {
        auto* m = menus.add (new QelLearnSafeComboBox ("Step Rate Menu"));
        m->setEditableText (false);
        m->setJustificationType (juce::Justification::centredLeft);
        m->setScrollWheelEnabled (true);
        m->setLookAndFeel (&menuStyle);
        for (int k = 0; k < 26; ++k)
            m->addItem (rateItems[k], k + 1);
        addChildComponent (m);

        auto* b = boxes.add (new QelLearnSafeSlider ("stepratemode2"));
        b->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        b->setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
        b->setRotaryParameters (rotaryStart, rotaryEnd, false);
        b->setVelocityBasedMode (true);
        b->setVelocityModeParameters (1.0, 1, 0.015, true);
        b->setMouseCursor (juce::MouseCursor::NoCursor);
        b->setLookAndFeel (&boxStyle);
        b->setRange (0.0, 1.0);
        b->setValue (0.5, juce::dontSendNotification);
        addChildComponent (b);
    }
    createStateTree();
    updateColours();
    updateRateModeVisibility();
}

void QelStepLfo_StepRatePanel::updateColours()
{
    const auto base = baseColour();
    for (int i = 0; i < numSteps; ++i)
    {
        menus[i]->setColour (juce::ComboBox::backgroundColourId, backgroundColour());
        menus[i]->setColour (juce::ComboBox::textColourId, base.brighter (0.5f));
        menus[i]->setColour (juce::ComboBox::outlineColourId, base.withAlpha ((juce::uint8) 0x59));
        boxes[i]->setColour (juce::Slider::backgroundColourId, backgroundColour());
        boxes[i]->setColour (juce::Slider::textBoxOutlineColourId, base.withAlpha ((juce::uint8) 0x59));
        boxes[i]->setColour (juce::Slider::textBoxTextColourId, base.brighter (0.5f));
    }
    menuStyle.setColour (juce::PopupMenu::backgroundColourId, base.darker (0.5f));
    menuStyle.setColour (juce::PopupMenu::textColourId, juce::Colour (0xff080808));
    menuStyle.setColour (juce::PopupMenu::highlightedTextColourId, base.brighter (0.15f));
    menuStyle.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff080808));
}

QelStepLfo_StepRatePanel::~QelStepLfo_StepRatePanel()
{
    menuAttachments.clear();
    boxAttachments.clear();
    for (auto* m : menus) m->setLookAndFeel (nullptr);
    for (auto* b : boxes) b->setLookAndFeel (nullptr);
}

void QelStepLfo_StepRatePanel::resized()
{
    for (int i = 0; i < numSteps; ++i)
    {
        menus[i]->setBounds (columnCell (getWidth(), getHeight(), i));
        boxes[i]->setBounds (columnCell (getWidth(), getHeight(), i));
    }
}

void QelStepLfo_StepRatePanel::updateRateModeVisibility()
{
    for (int i = 0; i < numSteps; ++i)
    {
        menus[i]->setVisible (rateMode == 0);
        boxes[i]->setVisible (rateMode != 0);
    }
}

void QelStepLfo_StepRatePanel::createStateTree()
{
    panelState = juce::ValueTree ("steprate");
    for (int n = 1; n <= numSteps; ++n)
    {
        panelState.setProperty ("rate_mode1_step" + juce::String (n), 1, nullptr);
        panelState.setProperty ("rate_mode2_step" + juce::String (n), 0.5, nullptr);
    }
}

juce::ValueTree& QelStepLfo_StepRatePanel::getPanelState()
{
    if (! panelState.isValid())
        createStateTree();
    for (int n = 1; n <= numSteps; ++n)
    {
        panelState.setProperty ("rate_mode1_step" + juce::String (n), menus[n - 1]->getSelectedId(), nullptr);
        panelState.setProperty ("rate_mode2_step" + juce::String (n), boxes[n - 1]->getValue(), nullptr);
    }
    return panelState;
}

void QelStepLfo_StepRatePanel::setState (const juce::ValueTree& tree)
{
    panelState = tree;
    if (! tree.isValid())
        return;
    for (int n = 1; n <= numSteps; ++n)
    {
        menus[n - 1]->setSelectedId ((int) tree.getProperty ("rate_mode1_step" + juce::String (n), 1), juce::sendNotificationSync);
        QelParameterGesture::setBoundSlider (*boxes[n - 1], (double) tree.getProperty ("rate_mode2_step" + juce::String (n), 0.5));
    }
}

void QelStepLfo_StepRatePanel::rotateInWindow (int direction, int start, int size)
{
    rotate (direction, start, size, [this] (int i) { return menus[i]->getSelectedId(); },
            [this] (int i, int id) { menus[i]->setSelectedId (id, juce::sendNotificationSync); });
    rotate (direction, start, size, [this] (int i) { return boxes[i]->getValue(); },
            [this] (int i, double v) { QelParameterGesture::setBoundSlider (*boxes[i], v); });
}

//==============================================================================
QelStepLfo_ControlPanel::QelStepLfo_ControlPanel()
{
    setupNumberBox (startBox, "Start ", "stepstart", "Start  :  sets the sequencer start position");
    setupNumberBox (sizeBox, "Size ", "stepsize", "Size  :  sets the step size");
    setupNumberBox (swingBox, "Swing", "swing", "Swing  :  sets the swing depth");
    startBox.setRange (0.0, 15.0, 1.0);
    sizeBox.setRange (0.0, 15.0, 1.0);
    sizeBox.setValue (15.0, juce::dontSendNotification);
    swingBox.setRange (0.0, 1.0);

    addAndMakeVisible (speedMenu);
    speedMenu.setName ("Loop Speed");
    speedMenu.setLookAndFeel (&menuStyle);
    speedMenu.setEditableText (false);
    speedMenu.setJustificationType (juce::Justification::centredLeft);
    speedMenu.setScrollWheelEnabled (true);
    speedMenu.setTooltip ("Speed  :  sets the running speed of the sequencer");
    speedMenu.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00202020));
    speedMenu.setColour (juce::ComboBox::textColourId, juce::Colour (0xffdddddd));
    speedMenu.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff505050));
    for (int k = 0; k < 25; ++k)
        speedMenu.addItem (speedItems[k], k + 1);
    menuStyle.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff121212));
    menuStyle.setColour (juce::PopupMenu::textColourId, juce::Colour (0xffdddddd));
    menuStyle.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff010101));
    menuStyle.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff9f9f9f));

    for (auto& p : pairs)
        addAndMakeVisible (p);

    labelTypeface = QelCLAF_Base::createEmbeddedTypeface ("Medium");
    setupArrow (leftArrow, "<");
    setupArrow (rightArrow, ">");

    // Three equal bars; the normal and pressed images differ only in colour.
    auto makeIcon = [] (juce::Colour c)
    {
        auto d = std::make_unique<juce::DrawablePath>();
        juce::Path p;
        for (float y : { 16.0f, 208.0f, 400.0f })
            p.addRectangle (0.0f, y, 512.0f, 96.0f);
        d->setPath (p);
        d->setFill (c);
        return d;
    };
    normalIcon = makeIcon (juce::Colour (0xff575757));
    pressedIcon = makeIcon (juce::Colour (0xffdddddd));
    menuButton.setImages (normalIcon.get(), nullptr, pressedIcon.get());
    menuButton.setTooltip ("menu button");
    menuButton.setEdgeIndent (1);
    menuButton.setComponentID ("preset");
    menuButton.setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0x00000000));
    menuButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x00000000));
    addAndMakeVisible (menuButton);

    addAndMakeVisible (rateModeSwitch);
    rateModeSwitch.setLookAndFeel (&modeStyle);
    rateModeSwitch.setClickingTogglesState (true);
    rateModeSwitch.addListener (this);
    rateModeSwitch.setComponentID ("stepratemode");
    rateModeSwitch.setTooltip ("Step Rate Mode  :  mode1 = absolute speed,  mode2 = relative to the sequencer speed");
    rateModeSwitch.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffdddddd));
    rateModeSwitch.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff505050));
    rateModeSwitch.setColour (juce::TextButton::textColourOnId, backgroundColour());
    rateModeSwitch.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff505050));
    createStateTree();
    setOpaque (true);
}

QelStepLfo_ControlPanel::~QelStepLfo_ControlPanel()
{
    rateModeAttachment.reset();
    speedAttachment.reset();
    sliderAttachments.clear();
    for (juce::Component* c : { (juce::Component*) &startBox, (juce::Component*) &sizeBox, (juce::Component*) &swingBox,
                                (juce::Component*) &speedMenu, (juce::Component*) &rateModeSwitch,
                                (juce::Component*) &leftArrow, (juce::Component*) &rightArrow })
        c->setLookAndFeel (nullptr);
}

void QelStepLfo_ControlPanel::setupNumberBox (juce::Slider& s, const juce::String& name, const juce::String& id, const juce::String& tip)
{
    addAndMakeVisible (s);
    s.setName (name);
    s.setComponentID (id);
    s.setTooltip (tip);
    s.setLookAndFeel (&boxStyle);
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    s.setRotaryParameters (rotaryStart, rotaryEnd, false);
    s.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    s.setColour (juce::Slider::backgroundColourId, juce::Colour (0x00161616));
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xffaaaaaa));
    s.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffd0d0d0));
}

void QelStepLfo_ControlPanel::setupArrow (juce::TextButton& b, const juce::String& text)
{
    addAndMakeVisible (b);
    b.setName ("Arrow Button");
    b.setButtonText (text);
    b.setLookAndFeel (&arrowStyle);
    b.setTooltip ("Shift Arrow  :  shift step values left / right");
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffdddddd));
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffdddddd));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffdddddd));
    b.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff080808));
}

void QelStepLfo_ControlPanel::computeLayout()
{
    const int W = getWidth(), H = getHeight();
    const int m = juce::jmax (1, trunc (0.003f, W));
    const int t = (int) juce::jmax (0.07f * (float) H, 1.0f);
    const int p = juce::jmax (1, trunc (0.09f, H));
    const int y = t + p;
    const int h = juce::jmax (0, juce::jmax (H - 2 * t, 0) - 2 * p - 1);
    const int g1 = juce::jmax (1, trunc (0.01f, W));
    rowHeight = h;

    menuArea = { m, y, juce::jmax (0, trunc (0.04f, W)), h };
    speedLabelArea = { menuArea.getRight() + juce::jmax (1, trunc (0.012f, W)), y, trunc (0.045f, W), h };
    speedArea = { speedLabelArea.getRight() + g1, y, trunc (0.08f, W), h };
    const int b = trunc (0.104f, W);
    startArea = { speedArea.getRight() + juce::jmax (1, trunc (0.014f, W)), y, b, h };
    sizeArea = { startArea.getRight() + juce::jmax (1, trunc (0.011f, W)), y, b, h };
    swingArea = { sizeArea.getRight() + g1, y, b, h };
    modeLabelArea = { swingArea.getRight() + trunc (0.013f, W), y, trunc (0.11f, W), h };
    modeArea = { modeLabelArea.getRight() + g1, y, trunc (0.07f, W), h };

    const int x0 = modeArea.getRight() + juce::jmax (1, trunc (0.008f, W));
    const int B = trunc (0.2f, W);
    const int c = trunc (0.31f, B);
    const int k = juce::jmax (1, trunc (0.009f, W));
    const int x1 = x0 + trunc (0.5f, B - 3 * c);
    const int L = H - trunc (0.55f, H);
    for (int i = 0; i < 3; ++i)
    {
        const int xi = x1 + i * (c + k);
        labelAreas[i] = { xi, 0, c, L };
        pairAreas[i] = { xi, juce::jmin (H - 1, L), c, juce::jmax (0, H - 1 - L) };
    }

    const int e = juce::jmax (1, trunc (0.015f, W));
    const int s = x0 + B + e;
    const int R = juce::jmax (0, (W - 1) - s);
    const int a = trunc (0.43f, R);
    const int q = juce::jmax (1, trunc (0.06f, R));
    const int lx = trunc (0.5f, R - 2 * a - q) + juce::jmin (s, W - 1);
    leftArea = { lx, 1, a, juce::jmax (0, H - 2) };
    rightArea = { lx + a + q, 1, a, juce::jmax (0, H - 2) };
}

void QelStepLfo_ControlPanel::resized()
{
    computeLayout();
    speedMenu.setBounds (speedArea);
    startBox.setBounds (startArea);
    pairs[0].setBounds (pairAreas[0]);
    sizeBox.setBounds (sizeArea);
    pairs[1].setBounds (pairAreas[1]);
    pairs[2].setBounds (pairAreas[2]);
    swingBox.setBounds (swingArea);
    rateModeSwitch.setBounds (modeArea);
    leftArrow.setBounds (leftArea);
    rightArrow.setBounds (rightArea);
    menuButton.setBounds (menuArea);
}

void QelStepLfo_ControlPanel::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour());
    g.setColour (panelColours[8]);
    auto draw = [this, &g] (const juce::String& text, juce::Rectangle<int> area, int height, juce::Justification j)
    {
        g.setFont (juce::Font (labelTypeface).boldened().withPointHeight ((float) juce::jmax (height, 1)));
        g.drawFittedText (text, area, j, 1, 0.1f);
    };
    draw ("Spd", speedLabelArea, trunc (0.8f, rowHeight), juce::Justification::centred);
    draw ("Step Rate Mode", modeLabelArea, trunc (0.7f, rowHeight), juce::Justification::centred);
    const char* titles[] = { "Step Wave", "Step OnOff", "Step Rate" };
    for (int i = 0; i < 3; ++i)
        draw (titles[i], labelAreas[i], trunc (0.58f, rowHeight), juce::Justification::centredTop);
}

void QelStepLfo_ControlPanel::createStateTree()
{
    panelState = juce::ValueTree ("numbsliders");
    panelState.setProperty ("spd", 6, nullptr);
    panelState.setProperty ("start", 0, nullptr);
    panelState.setProperty ("size", 15, nullptr);
    panelState.setProperty ("stepratemode", 0, nullptr);
    panelState.setProperty ("swing", 0, nullptr);
}

juce::ValueTree& QelStepLfo_ControlPanel::getPanelState()
{
    if (! panelState.isValid())
        createStateTree();
    panelState.setProperty ("spd", speedMenu.getSelectedItemIndex(), nullptr);
    panelState.setProperty ("start", startBox.getValue(), nullptr);
    panelState.setProperty ("size", sizeBox.getValue(), nullptr);
    panelState.setProperty ("stepratemode", rateModeSwitch.getToggleState(), nullptr);
    panelState.setProperty ("swing", swingBox.getValue(), nullptr);
    return panelState;
}

void QelStepLfo_ControlPanel::setState (const juce::ValueTree& tree)
{
    panelState = tree;
    if (! tree.isValid())
        return;
    speedMenu.setSelectedItemIndex ((int) tree.getProperty ("spd", 6), juce::sendNotificationSync);
    QelParameterGesture::setBoundSlider (startBox, (double) tree.getProperty ("start", 0));
    QelParameterGesture::setBoundSlider (sizeBox, (double) tree.getProperty ("size", 15));
    rateModeSwitch.setToggleState ((bool) tree.getProperty ("stepratemode", false), juce::sendNotificationSync);
    QelParameterGesture::setBoundSlider (swingBox, (double) tree.getProperty ("swing", 0));
}

void QelStepLfo_ControlPanel::buttonClicked (juce::Button* b)
{
    if (b->getComponentID() != "stepratemode")
        return;
    auto* main = findParentComponentOfClass<QelStepLfo_Main>();
    if (main == nullptr)
        return;
    const int mode = rateModeSwitch.getToggleState() ? 1 : 0;
    if (main->ratePanel.rateMode != mode)
    {
        main->ratePanel.rateMode = mode;
        main->ratePanel.updateRateModeVisibility();
    }
}

//==============================================================================
QelStepLfo_Main::QelStepLfo_Main()
    : random (juce::Time::currentTimeMillis())
{
    for (juce::Component* c : { (juce::Component*) &wavePanel, (juce::Component*) &stepPanel, (juce::Component*) &lockPanel,
                                (juce::Component*) &ratePanel, (juce::Component*) &onOffPanel, (juce::Component*) &controlPanel })
    {
        addAndMakeVisible (c);
        auto* common = dynamic_cast<qelModulator_GuiCommon*> (c);
        common->panelColours[6] = panelColours[6];
        common->updateColours();
    }

    for (int i = 0; i < numSteps; ++i)
    {
        lockPanel.cells[i]->setComponentID ("lock" + juce::String (i + 1));
        lockPanel.cells[i]->addListener (this);
    }
    controlPanel.menuButton.addListener (this);
    const char* suffixes[] = { "stepval", "steponoff", "steprate" };
    for (int i = 0; i < 3; ++i)
        controlPanel.pairs[i].setRndRstButtonIDs (this, suffixes[i]);
    controlPanel.leftArrow.setComponentID ("arrow_left");
    controlPanel.rightArrow.setComponentID ("arrow_right");
    controlPanel.leftArrow.addListener (this);
    controlPanel.rightArrow.addListener (this);
    controlPanel.startBox.addListener (this);
    controlPanel.sizeBox.addListener (this);

    stepPanel.waveSelection.referTo (wavePanel.waveSlider.getValueObject());
    stepPanel.waveSelection.addListener (&stepPanel);
    setOpaque (true);

    presentMenu = [] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> done)
    {
        menu.showMenuAsync (options, std::move (done));
    };
}

QelStepLfo_Main::~QelStepLfo_Main()
{
    cancelPendingUpdate();
    writeBackPresetFolder();
}

void QelStepLfo_Main::showPresetMenu()
{
    auto menu = buildPresetMenu();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&controlPanel.menuButton)
                             .withMinimumWidth (popupMenuMinimumWidth())
                             .withMaximumNumColumns (16)
                             .withStandardItemHeight (popupMenuItemHeight());

    presentMenu (menu, options, [safe = juce::Component::SafePointer<QelStepLfo_Main> (this)] (int result)
    {
        if (safe == nullptr)
            return;

        safe->controlPanel.menuButton.setState (juce::Button::buttonNormal);

        if (result > 0)
            safe->handlePresetMenuResult (result, safe.getComponent());
    });
}

void QelStepLfo_Main::paint (juce::Graphics& g) { g.fillAll (backgroundColour()); }

void QelStepLfo_Main::computeLayout()
{
    const int W = getWidth(), H = getHeight();
    const float fW = (float) W, fH = (float) H;
    const int b = trunc (0.13f, H);
    const int yB = H - b;

    waveArea = { 0.01f * fW, 0.03f * fH, juce::jmax (fW - 2.0f * (0.01f * fW), 0.0f), 0.098f * fH };

    const int xS = juce::roundToInt (0.01f * fW);
    const int wS = juce::roundToInt (juce::jmax (fW - 2.0f * (0.01f * fW), 0.0f));
    const int top = (int) ((float) juce::jmax (trunc (0.045f, H), 1) + 0.03f * fH + 0.098f * fH);
    const int bottom = trunc (0.59f, H);
    const int yS = juce::jmin (top, bottom), hS = juce::jmax (bottom - top, 0);
    stepArea = { xS, yS, wS, hS };

    const int yL = yS + hS + trunc (0.067f, hS);
    const int hL = trunc (0.118f, hS);
    lockArea = { xS, yL, wS, hL };

    const int m = trunc (0.009f, W);
    const int bw = juce::jmax (W - 2 * m, 0);
    const int topO = yL + hL + juce::jmax (trunc (0.065f, hS), 1);
    const int bottomO = yB - juce::jmax (trunc (0.027f, H), 1);
    const int avail = juce::jmax (bottomO - topO, 0);
    const int yO = bottomO > topO ? topO : bottomO;
    const int hO = trunc (0.33f, avail);
    onOffArea = { m, yO, bw, hO };

    const int topR = yO + hO + juce::jmax (trunc (0.06f, hS), 1);
    const int bottomR = yO + avail;
    rateArea = { m, bottomR > topR ? topR : bottomR, bw, juce::jmax (bottomR - topR, 0) };

    const int left = trunc (0.015f, W);
    const int right = (int) (0.989 * (double) W);
    const int ctop = yB + juce::jmax (trunc (0.015f, H), 1);
    const int cbottom = trunc (0.995f, H);
    controlArea = { right > left ? left : right, cbottom > ctop ? ctop : cbottom,
                    juce::jmax (right - left, 0), juce::jmax (cbottom - ctop, 0) };
}

void QelStepLfo_Main::resized()
{
    computeLayout();
    wavePanel.setBounds (waveArea.toNearestInt());
    stepPanel.setBounds (stepArea);
    lockPanel.setBounds (lockArea);
    ratePanel.setBounds (rateArea);
    onOffPanel.setBounds (onOffArea);
    controlPanel.setBounds (controlArea);
}

void QelStepLfo_Main::handleAsyncUpdate()
{
    for (qelModulator_GuiCommon* c : { (qelModulator_GuiCommon*) &stepPanel, (qelModulator_GuiCommon*) &wavePanel,
                                       (qelModulator_GuiCommon*) &lockPanel, (qelModulator_GuiCommon*) &onOffPanel,
                                       (qelModulator_GuiCommon*) &ratePanel, (qelModulator_GuiCommon*) &controlPanel })
    {
        c->panelColours[6] = panelColours[6];
        c->updateColours();
        c->repaint();
    }
}

void QelStepLfo_Main::updateColours()
{
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

juce::Array<int> QelStepLfo_Main::windowSteps() const
{
    auto clampBox = [] (const juce::Slider& s)
    {
        const double v = s.getValue();
        return std::isfinite (v) ? juce::jlimit (0, 15, (int) v) : 0;
    };
    const int start = clampBox (controlPanel.startBox), size = clampBox (controlPanel.sizeBox);
    juce::Array<int> steps;
    for (int k = 0; k <= size; ++k)
        steps.add ((start + k) % numSteps);
    return steps;
}

void QelStepLfo_Main::applyWindowDimming()
{
    const auto window = windowSteps();
    for (int i = 0; i < numSteps; ++i)
    {
        const bool in = window.contains (i);
        auto* s = stepPanel.stepSliders[i];
        setAlphaIfChanged (*s, in ? 1.0f : 0.2f);
        s->setEnabled (in);
        setAlphaIfChanged (*lockPanel.cells[i], in ? 1.0f : 0.25f);
        setAlphaIfChanged (*ratePanel.menus[i], in ? 1.0f : 0.25f);
        setAlphaIfChanged (*ratePanel.boxes[i], in ? 1.0f : 0.25f);
        setAlphaIfChanged (*onOffPanel.cells[i], in ? 1.0f : 0.25f);
    }
}

void QelStepLfo_Main::sliderValueChanged (juce::Slider* s)
{
    const auto id = s->getComponentID();
    if (id == "stepstart" || id == "stepsize")
        applyWindowDimming();
}

void QelStepLfo_Main::runRandomizeOrReset (const juce::String& id)
{
    juce::Array<int> steps;
    for (int step : windowSteps())
        if (! lockPanel.cells[step]->getToggleState())
            steps.add (step);
    if (steps.isEmpty())
        return;

    if (id.endsWith ("stepval"))
        wavePanel.switchToLock();

    for (int step : steps)
    {
        if (id == "rnd_stepval")
        {
            const float value = random.nextFloat();
            const int wave = random.nextInt (13);
            stepPanel.setStepValue (wave, step, value);
        }
        else if (id == "rst_stepval")
        {
            stepPanel.setStepValue (0, step, 0.0f);
        }
        else if (id == "rnd_steponoff")
        {
            onOffPanel.cells[step]->setToggleState (random.nextFloat() > 0.3f, juce::sendNotificationSync);
        }
        else if (id == "rst_steponoff")
        {
            onOffPanel.cells[step]->setToggleState (true, juce::sendNotificationSync);
        }
        else if (id == "rnd_steprate")
        {
            const float r = random.nextFloat();
            QelParameterGesture::setBoundSlider (*ratePanel.boxes[step], r);
            ratePanel.menus[step]->setSelectedId (juce::jlimit (1, 26, (int) (r * 25.0f + 1.0f)), juce::sendNotificationSync);
        }
        else if (id == "rst_steprate")
        {
            QelParameterGesture::setBoundSlider (*ratePanel.boxes[step], 0.5);
            ratePanel.menus[step]->setSelectedId (1, juce::sendNotificationSync);
        }
    }
}

void QelStepLfo_Main::buttonClicked (juce::Button* b)
{
    const auto id = b->getComponentID();

    if (id.startsWith ("rnd_") || id.startsWith ("rst_"))
    {
        runRandomizeOrReset (id);
    }
    else if (id == "arrow_left" || id == "arrow_right")
    {
        const auto window = windowSteps();
        const int start = window.getFirst(), size = window.size() - 1;
        const int direction = id == "arrow_left" ? 0 : 1;
        stepPanel.rotateInWindow (direction, start, size);
        lockPanel.rotateInWindow (direction, start, size);
        ratePanel.rotateInWindow (direction, start, size);
        onOffPanel.rotateInWindow (direction, start, size);
    }
    else if (id == "preset")
    {
        showPresetMenu();
    }
    else if (id.startsWith ("lock"))
    {
        const auto key = id.substring (4);
        if (stepPanel.lockMap.count (key) != 0)
            stepPanel.lockMap[key] = b->getToggleState();
    }
}

void QelStepLfo_Main::attachParameters (juce::AudioProcessorValueTreeState& state, int unitIndex)
{
    if (attached)
        return;
    attached = true;

    using ParamIndex::ModSetting;
    using ParamIndex::ModFamily;
    auto id = [unitIndex] (ModSetting setting) -> const juce::String& { return ParamId::mod (unitIndex, setting); };
    auto stepId = [unitIndex] (ModFamily family, int step) -> const juce::String& { return ParamId::mod (unitIndex, family, step); };

    wavePanel.attachments.add (new QelSliderAttachment (state, id (ModSetting::stepWave), wavePanel.waveSlider));
    wavePanel.showWave (wavePanel.currentWave());

    for (int i = 0; i < numSteps; ++i)
    {
        stepPanel.attachments.add (new QelSliderAttachment (state, stepId (ModFamily::stepWaveOf, i), *stepPanel.waveSliders[i]));
        stepPanel.waveSliders[i]->addListener (&stepPanel);
        stepPanel.attachments.add (new QelSliderAttachment (state, stepId (ModFamily::stepValue, i), *stepPanel.stepSliders[i]));
        // An alt-press draws here; it must not reset the step.
        stepPanel.stepSliders[i]->setDoubleClickReturnValue (false, 0.0);
        stepPanel.updateSuffix (i);
    }
    for (int i = 0; i < numSteps; ++i)
        lockPanel.attachments.add (new QelButtonAttachment (state, stepId (ModFamily::stepLock, i), *lockPanel.cells[i]));
    for (int i = 0; i < numSteps; ++i)
    {
        ratePanel.menuAttachments.add (new QelComboBoxAttachment (state, stepId (ModFamily::stepModeOneRate, i), *ratePanel.menus[i]));
        ratePanel.boxAttachments.add (new QelSliderAttachment (state, stepId (ModFamily::stepModeTwoRate, i), *ratePanel.boxes[i]));
        ratePanel.boxes[i]->setDoubleClickReturnValue (true, 0.5, {});
    }
    for (int i = 0; i < numSteps; ++i)
        onOffPanel.attachments.add (new QelButtonAttachment (state, stepId (ModFamily::stepOn, i), *onOffPanel.cells[i]));

    auto& strip = controlPanel;
    strip.sliderAttachments.add (new QelSliderAttachment (state, id (ModSetting::stepStart), strip.startBox));
    strip.sliderAttachments.add (new QelSliderAttachment (state, id (ModSetting::stepSize), strip.sizeBox));
    strip.speedAttachment = std::make_unique<QelComboBoxAttachment> (state, id (ModSetting::stepSpeed), strip.speedMenu);
    strip.rateModeAttachment = std::make_unique<QelButtonAttachment> (state, id (ModSetting::stepRateMode), strip.rateModeSwitch);
    strip.sliderAttachments.add (new QelSliderAttachment (state, id (ModSetting::stepSwing), strip.swingBox));

    // The attachment only notifies when a value moves; the stored window may not.
    ratePanel.rateMode = strip.rateModeSwitch.getToggleState() ? 1 : 0;
    ratePanel.updateRateModeVisibility();
    for (int i = 0; i < numSteps; ++i)
        stepPanel.lockMap[juce::String (i + 1)] = lockPanel.cells[i]->getToggleState();
    applyWindowDimming();

    readPresetFolderSetting (state);
}

void QelStepLfo_Main::setDisplayValueSource2 (juce::Value& source)
{
    stepPanel.stepPosition.referTo (source);
}
