/*
 * Builds and runs the drawable LFO's editor: step sliders with their tools, a display with three
 * interpolation buttons, a running light, and the rate, phase and sync controls. Stored parameters
 * reach the controls through attachParameters, which follows construction. Step values travel from
 * the step editor's shared array to the display by timer, while an interpolation click goes
 * through a slider to the parameter and directly to the display. Colours are handed down from the
 * panel to its children, and layouts are computed first and applied in resized.
 */
#include "gui/modulation/QelDrawableLfo_MainPanel.h"
#include "gui/shell/LayoutScaling.h"
#include "processor/ParameterTables.h"
#include "gui/modulation/ModControlParts.h"
#include "gui/shell/ParameterGesture.h"

namespace
{
// The buttons store these colours and don't follow the palette, so this has to run again after
// each palette change. Entry 6 is the one the main panel overwrites in its children.
void applyJoinedButtonColours (juce::Button& b, const QelTrivexv2_CommonColor& palette)
{
    const auto base = palette.panelColours[6];
    b.setColour (juce::TextButton::buttonOnColourId, base);
    b.setColour (juce::TextButton::buttonColourId, palette.panelColours[1].brighter (0.13f));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff808080));
    b.setColour (juce::TextButton::textColourOnId, base.brighter (0.1f));
}

// Leaves just the outer ends of a joined row free: in a row of four, button 0 joins on the right,
// 1 and 2 on both sides, 3 on the left. The count has to be at least two, as a lone button would
// count as the first of a longer row.
int edgesOf (int i, int count)
{
    if (i == 0)
        return juce::Button::ConnectedOnRight;
    if (i == count - 1)
        return juce::Button::ConnectedOnLeft;
    return juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;
}
} // namespace

//==============================================================================
QelDrawableLfo_InterpButton::QelDrawableLfo_InterpButton()
{
    for (int i = 0; i < 3; ++i)
    {
        auto& b = buttons[i];
        styleRelease.add (b);
        addAndMakeVisible (b);
        // Radio groups work among siblings, so the id needs to be unique only within this
        // component.
        b.setRadioGroupId (1000);
        b.setLookAndFeel (&buttonStyle);
        b.setClickingTogglesState (true);
        b.setTooltip ("Interp Mode  :  sets the interpolation mode");
        applyJoinedButtonColours (b, *this);
        // The text is also the key by which buttonClicked finds the mode index, so it has to stay
        // equal to the modeNames entry.
        b.setButtonText (modeNames[i]);
        b.addListener (this);
        b.setConnectedEdges (edgesOf (i, 3) | juce::Button::ConnectedOnTop);
    }
    // This slider isn't made visible here. It carries the mode between the buttons and the
    // parameter, because the attachment needs a slider to bind to.
    modeSlider.setName ("Interp Mode");
    modeSlider.addListener (this);
    modeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    modeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    setOpaque (true);
}

QelDrawableLfo_InterpButton::~QelDrawableLfo_InterpButton()
{
    cancelPendingUpdate();
    // The attachments refer to modeSlider, so they are deleted here, while it still exists.
    attachments.clear (true);
}

void QelDrawableLfo_InterpButton::computeLayout()
{
    if (! updateCachedBounds())
        return;
    // Three equal whole-pixel widths, with the remainder split between the sides: at width 101 a
    // third is 33, 2 pixels are left over and x0 is 1.
    const int third = scaleAndTruncate (getWidth(), 0.33333334f);
    const int x0 = scaleAndTruncate (getWidth() - 3 * third, 0.5f);
    for (int i = 0; i < 3; ++i)
        buttonAreas[i] = { x0 + i * third, 0, third, getHeight() };
}

void QelDrawableLfo_InterpButton::resized()
{
    computeLayout();
    for (int i = 0; i < 3; ++i)
        buttons[i].setBounds (buttonAreas[i]);
}

void QelDrawableLfo_InterpButton::updateColours()
{
    for (auto& b : buttons)
        applyJoinedButtonColours (b, *this);
}

void QelDrawableLfo_InterpButton::buttonClicked (juce::Button* b)
{
    // Choosing a mode also switches the group's previous button off, and that can report a click
    // as well; just the button that is now on counts.
    if (b == nullptr || ! b->getToggleState())
        return;
    const int i = modeNames.indexOf (b->getButtonText());
    if (i >= 0 && i != selectedIndex)
    {
        // Set before the slider is written, so that a later handleAsyncUpdate finds the index
        // unchanged and leaves the buttons alone.
        selectedIndex = i;
        QelParameterGesture::writeOnce (parameterState, modeParameter,
                                        [&] { modeSlider.setValue ((double) i, juce::sendNotificationSync); });
    }
    updateDisplay();
}

void QelDrawableLfo_InterpButton::handleAsyncUpdate()
{
    const double v = modeSlider.getValue();
    // The fraction is dropped and the result held to 0..2, so 1.9 selects mode 1; a NaN or
    // infinite value selects mode 0.
    const int i = std::isfinite (v) ? juce::jlimit (0, 2, (int) v) : 0;
    if (i != selectedIndex)
    {
        selectedIndex = i;
        // Sent without notification, since buttonClicked would otherwise treat the change as the
        // user's and write the parameter again.
        buttons[i].setToggleState (true, juce::dontSendNotification);
    }
    updateDisplay();
}

void QelDrawableLfo_InterpButton::updateDisplay()
{
    // Outside a main panel there is no display to update, and the call does nothing.
    if (auto* panel = findParentComponentOfClass<QelDrawableLfo_MainPanel>())
    {
        panel->display.mode = selectedIndex;
        panel->display.rebuildByMode();
    }
}

//==============================================================================
QelDrawableLfo_RCArrowButton::QelDrawableLfo_RCArrowButton()
{
    // The tips go by index with toolNames, and the switch in buttonClicked relies on the same
    // order.
    const char* tips[] = { "Randomize  :  randomize step slider values", "Clear  :  clear step slider values",
                           "Arrow Left  :  rotates step values left", "Arrow Right  :  rotates step values right" };
    for (int i = 0; i < 4; ++i)
    {
        auto& b = buttons[i];
        styleRelease.add (b);
        addAndMakeVisible (b);
        b.addListener (this);
        b.setLookAndFeel (&buttonStyle);
        applyJoinedButtonColours (b, *this);
        b.setButtonText (toolNames[i]);
        b.setConnectedEdges (edgesOf (i, 4));
        b.setTooltip (tips[i]);
    }
    setOpaque (true);
}

QelDrawableLfo_RCArrowButton::~QelDrawableLfo_RCArrowButton() = default;

void QelDrawableLfo_RCArrowButton::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const int quarter = scaleAndTruncate (getWidth(), 0.25f);
    const int x0 = scaleAndTruncate (getWidth() - 4 * quarter, 0.5f);
    for (int i = 0; i < 4; ++i)
        buttonAreas[i] = { x0 + i * quarter, 0, quarter, getHeight() };
}

void QelDrawableLfo_RCArrowButton::resized()
{
    computeLayout();
    for (int i = 0; i < 4; ++i)
        buttons[i].setBounds (buttonAreas[i]);
}

void QelDrawableLfo_RCArrowButton::updateColours()
{
    for (auto& b : buttons)
        applyJoinedButtonColours (b, *this);
}

void QelDrawableLfo_RCArrowButton::buttonClicked (juce::Button* b)
{
    const int i = b != nullptr ? toolNames.indexOf (b->getButtonText()) : -1;
    auto* panel = findParentComponentOfClass<QelDrawableLfo_MainPanel>();
    if (panel == nullptr || i < 0)
        return;
    auto& editor = panel->stepEditor;
    // The clamp keeps k within the 32 steps and lets a count of zero pass through the loops
    // without a write.
    const int n = juce::jlimit (0, 32, editor.stepCount);
    auto& s = editor.sliders;
    // The whole command is one gesture on the steps it sets.
    QelParameterGesture command;
    switch (i)
    {
        case 0:
            editor.random.setSeedRandomly();
            for (int k = 0; k < n; ++k)
                editor.writeStep (*s[k], editor.random.nextDouble(), &command);
            break;
        case 1:
            // Clearing puts the steps at 0.5, not at zero.
            for (int k = 0; k < n; ++k)
                editor.writeStep (*s[k], 0.5, &command);
            break;
        default:
            // Guards the remainder by n below, which is undefined for zero.
            if (n > 0)
            {
                // All values are copied before the first write; rotating in place would read steps
                // that had already been overwritten.
                for (int k = 0; k < n; ++k)
                    editor.rotationScratch[k] = (float) s[k]->getValue();
                for (int k = 0; k < n; ++k)
                {
                    // Each step takes its right neighbour's value for a left turn and its left
                    // neighbour's for a right turn, wrapping at the ends: 1 2 3 4 becomes 2 3 4 1
                    // or 4 1 2 3. Adding n before subtracting 1 keeps the index from going
                    // negative at k = 0.
                    const int from = i == 2 ? (k + 1) % n : (k + n - 1) % n;
                    editor.writeStep (*s[k], (double) editor.rotationScratch[from], &command);
                }
            }
            break;
    }
    // Ended explicitly, so the gesture is closed before the new step values are captured.
    command.end();
    editor.captureStepValues();
}

//==============================================================================
QelDrawableLfo_MainPanel::QelDrawableLfo_MainPanel()
{
    addAndMakeVisible (led);
    addAndMakeVisible (stepEditor);
    addAndMakeVisible (display);
    addAndMakeVisible (interpSelector);
    addAndMakeVisible (menuButton);

    menuButton.setLookAndFeel (&menuIconStyle);
    menuButton.setButtonText ("Menu");
    menuButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    menuButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffbbbbbb));
    menuButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff505050));
    menuButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff121212));
    menuButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff959595));

    addAndMakeVisible (sizeBox);
    sizeBox.setName ("Step Size");
    sizeBox.setEditableText (false);
    sizeBox.setJustificationType (juce::Justification::centredLeft);
    sizeBox.setScrollWheelEnabled (true);
    sizeBox.addListener (this);
    sizeBox.setTooltip ("Step Size  :  sets the number of steps of the drawn cycle");
    sizeBox.addItem ("4 st", 1);
    sizeBox.addItem ("8 st", 2);
    sizeBox.addItem ("16 step", 3);
    sizeBox.addItem ("32 step", 4);
    // The value shares its source with the box's selected id, so a change of selection also
    // arrives in valueChanged, which tells it apart from the light's position.
    sizeIdValue.referTo (sizeBox.getSelectedIdAsValue());
    sizeIdValue.addListener (this);

    setupModKnob (rateKnob, "Rate", "Rate  :  sets the lfo speed");
    rateKnob.setComponentID ("rate");
    rateKnob.addListener (this);
    setupModKnob (phaseKnob, "Phase", "Phase  :  sets the start postion of current selected waveform");
    phaseKnob.setComponentID ("phase");
    phaseKnob.addListener (this);

    qelmod::styleSyncButton (syncButton, flatButtonStyle, this);
    // The shared colour helper leaves the lit text alone, so it is set here, and updateColours
    // doesn't change it.
    syncButton.setColour (juce::TextButton::textColourOnId, backgroundColour());
    addAndMakeVisible (syncButton);

    for (auto* l : { &rateText, &phaseText })
    {
        addAndMakeVisible (*l);
        l->setEditable (false, false);
        l->setWantsKeyboardFocus (false);
        l->setJustificationType (juce::Justification::centred);
        // Value texts squeeze down to 30 % width like every other value text,
        // rather than ending in "..." in a small window.
        l->setMinimumHorizontalScale (0.3f);
        l->setColour (juce::Label::textColourId, juce::Colour (0xffa0a0a0));
        l->setColour (juce::Label::backgroundColourId, backgroundColour());
    }

    addAndMakeVisible (stepTools);
    // Comes after the children and controls are set up, as it pushes colours into them.
    updateColours();
    startTimer (300);
    setOpaque (true);
}

QelDrawableLfo_MainPanel::~QelDrawableLfo_MainPanel()
{
    // The callbacks are stopped first and the attachments deleted last, all while the controls
    // they refer to are still alive.
    stopTimer();
    cancelPendingUpdate();
    positionValue.removeListener (this);
    sizeIdValue.removeListener (this);
    animator.cancelAllAnimations (false);
    boxAttachments.clear (true);
    buttonAttachments.clear (true);
    sliderAttachments.clear (true);
}

void QelDrawableLfo_MainPanel::setupModKnob (juce::Slider& knob, const juce::String& name, const juce::String& tooltip)
{
    constexpr float rotaryStart = 4.0840707f;   // 1.3 pi
    constexpr float rotaryEnd = 8.4823007f;     // 2.7 pi
    addAndMakeVisible (knob);
    qelmod::styleRotaryKnob (knob, knobStyle, name, tooltip, rotaryStart, rotaryEnd);
}

// Binds the controls to the parameters of one unit. Call it once per panel, because each call adds
// further attachments without removing the earlier ones.
void QelDrawableLfo_MainPanel::attachParameters (juce::AudioProcessorValueTreeState& state, int unitIndex)
{
    using SA = juce::AudioProcessorValueTreeState::SliderAttachment;
    sliderAttachments.add (new SA (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::drawRate), rateKnob));
    sliderAttachments.add (new SA (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::drawPhase), phaseKnob));
    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (
        state, ParamId::mod (unitIndex, ParamIndex::ModSetting::drawSync), syncButton));
    boxAttachments.add (new QelComboBoxAttachment (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::drawSize), sizeBox));
    interpSelector.attachments.add (new SA (state, ParamId::mod (unitIndex, ParamIndex::ModSetting::drawInterp), interpSelector.modeSlider));
    interpSelector.parameterState = &state;
    interpSelector.modeParameter = state.getParameter (ParamId::mod (unitIndex, ParamIndex::ModSetting::drawInterp));

    // The attachment has already put the stored mode into the slider. Index, button and display
    // are set from it directly, so the panel starts out consistent without writing the parameter.
    const double v = interpSelector.modeSlider.getValue();
    const int i = std::isfinite (v) ? juce::jlimit (0, 2, (int) v) : 0;
    interpSelector.selectedIndex = i;
    interpSelector.buttons[i].setToggleState (true, juce::dontSendNotification);
    display.mode = i;

    stepEditor.attachParameters (state, unitIndex);
    // The box was filled before the attachment, which has selected the stored size.
    comboBoxChanged (&sizeBox);
    updateKnobValueText (0);
    updateKnobValueText (1);
}

void QelDrawableLfo_MainPanel::setDisplayValueSource2 (juce::Value& source)
{
    // referTo shares the caller's source, so later changes to it reach valueChanged, which moves
    // the light.
    positionValue.referTo (source);
    positionValue.addListener (this);
}

void QelDrawableLfo_MainPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == nullptr)
        return;
    // Maps item index to step count: index 1 gives k = 0 and 8 steps, index 3 gives k = 2 and 32.
    // The first item (k = -1) and an empty selection (k = -2) both end in the default of 4.
    const int k = box->getSelectedItemIndex() - 1;
    const int n = k == 0 ? 8 : k == 1 ? 16 : k == 2 ? 32 : 4;
    stepEditor.setStepCount (n);
}

void QelDrawableLfo_MainPanel::sliderValueChanged (juce::Slider* s)
{
    if (s == nullptr)
        return;
    if (s->getComponentID() == "rate")
        updateKnobValueText (0);
    else if (s->getComponentID() == "phase")
        updateKnobValueText (1);
}

void QelDrawableLfo_MainPanel::buttonClicked (juce::Button*)
{
    // Switching sync changes the unit of the rate text between Hz and a tempo division, though the
    // knob hasn't moved.
    updateKnobValueText (0);
}

void QelDrawableLfo_MainPanel::updateKnobValueText (int which)
{
    if (which == 0)
    {
        const double v = rateKnob.getValue();
        if (! syncButton.getToggleState())
            rateText.setText (qelmod::hzText (rateValueToHz ((float) v)), juce::dontSendNotification);
        else
            rateText.setText (tempoDivisionNames[(size_t) qelmod::tempoDivisionIndex (v)], juce::dontSendNotification);
    }
    else if (which == 1)
    {
        phaseText.setText (qelmod::percentText (phaseKnob.getValue()), juce::dontSendNotification);
    }
}

// Polls for new step values. The flag is tested and cleared under the same lock as the copy, so a
// set of values is taken whole and once, and the display is rebuilt outside the lock.
void QelDrawableLfo_MainPanel::timerCallback()
{
    float copy[32];
    {
        const juce::ScopedLock sl (stepEditor.valueLock);
        if (! stepEditor.valuesReady)
            return;
        stepEditor.valuesReady = false;
        std::copy (std::begin (stepEditor.sharedValues), std::end (stepEditor.sharedValues), copy);
    }
    std::copy (std::begin (copy), std::end (copy), display.displayValues);
    display.stepCount = stepEditor.stepCount;
    display.rebuildByMode();
}

// Works out the light's next place without touching the component. On a track at x = 10, 200 wide,
// a value of 0.5 puts it at x = 110. Moving forward takes 40 ms; standing still or going back, as
// when the cycle restarts, takes 0, so the light doesn't sweep backwards. A value that isn't
// finite counts as 0.
QelDrawableLfo_MainPanel::LedMove QelDrawableLfo_MainPanel::ledMoveFor (double v, float lastPosition,
                                                                        juce::Rectangle<int> track,
                                                                        juce::Rectangle<int> ledRect)
{
    const float p = std::isfinite (v) ? (float) juce::jlimit (0.0, 1.0, v) : 0.0f;
    ledRect.setX ((int) (p * (float) track.getWidth()) + track.getX());
    return { ledRect, p > lastPosition ? 40 : 0, p };
}

void QelDrawableLfo_MainPanel::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (sizeIdValue))
    {
        comboBoxChanged (&sizeBox);
        return;
    }
    const auto move = ledMoveFor ((double) qelmod::displayNumber (positionValue), lastLedValue, ledTrackArea, ledArea);
    // Kept for the next call, which compares against it to choose between gliding and jumping.
    lastLedValue = move.position;
    // The animator's proxy needs a display; without one (headless) the light just jumps.
    if (! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        // Finishes any running move first, so the next one starts from a settled position. fadeOut
        // then hides the light, and the animation that follows takes over from it and shows it
        // again through its end alpha of 0.8.
        animator.cancelAllAnimations (true);
        animator.fadeOut (&led, 5);
        animator.animateComponent (&led, move.bounds, 0.8f, move.milliseconds, true, 0.0, 0.0);
    }
    else
    {
        led.setBounds (move.bounds);
        led.setAlpha (0.8f);
    }
}

void QelDrawableLfo_MainPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const int Wi = getWidth(), Hi = getHeight();

    const int a = scaleAndTruncate (Wi, 0.025f), b = scaleAndTruncate (Hi, 0.05f), e = scaleAndTruncate (Hi, 0.2f);
    // D - 2 is a multiple of 32 and so divides evenly by 4, 8, 16 and 32 steps: if the inner
    // scaling gives 17, D is 546 and a step is 17 pixels wide at 32 steps, 136 at 4.
    const int D = 32 * scaleAndTruncate (scaleAndTruncate (Wi, 0.54f), 0.03125f) + 2;
    // Margin b is taken off at top and bottom and the tool row's share e once, each time stopping
    // at zero: a height of 1000 with b = 50 and e = 200 leaves 700, less the last hundredth.
    stepEditorArea = { a, b + e, D, juce::jmax (juce::jmax (Hi - 2 * b, 0) - e, 0) - scaleAndTruncate (Hi, 0.01f) };
    const int E = stepEditorArea.getHeight();

    const int g = b + e - scaleAndTruncate (E, 0.05f), f = scaleAndTruncate (Hi, 0.08f);
    // The row lies between f and g. If g comes out above f in a tiny panel, the height becomes 0
    // instead of negative.
    const int top = juce::jmin (g, f), th = juce::jmax (g - f, 0), p = scaleAndTruncate (th, 0.12f);
    const int rowY = top + p, r = juce::jmax (th - 2 * p, 0);
    menuArea = { scaleAndTruncate (D, 0.05f), rowY, scaleAndTruncate (D, 0.11f), r };
    captionArea = { menuArea.getRight() + juce::jmax (scaleAndTruncate (D, 0.03f), 1), rowY, scaleAndTruncate (D, 0.19f), r };
    sizeBoxArea = { captionArea.getRight() + juce::jmax (scaleAndTruncate (D, 0.025f), 1), rowY, scaleAndTruncate (D, 0.22f), r };
    // The tools take what is left between the size box and the editor's right edge, down to a
    // width of 0.
    const int x0 = sizeBoxArea.getRight() + juce::jmax (scaleAndTruncate (D, 0.037f), 1), x1 = a + D - scaleAndTruncate (D, 0.01f);
    toolsArea = { juce::jmin (x1, x0), rowY, juce::jmax (x1 - x0, 0), r };

    // The right column starts one margin a past the step editor. Display, light track and
    // interpolation buttons share its inner span, ix and iw.
    const int c = a + D + a, rx = juce::jmin (Wi, c), rw = juce::jmax (Wi - c, 0);
    const int m = scaleAndTruncate (rw, 0.065f), ix = rx + m, iw = juce::jmax (rw - 2 * m, 0);
    const int y0 = scaleAndTruncate (Hi, 0.09f), y1 = scaleAndTruncate (Hi, 0.51f);
    displayArea = { ix, juce::jmin (y0, y1), iw, juce::jmax (y1 - y0, 0) };

    const int lh = juce::jmax (scaleAndTruncate (Hi, 0.033f), 2);
    // Stacked upwards from the display's top edge, with a gap of at least 2 pixels.
    const int ly = displayArea.getY() - lh - juce::jmax (scaleAndTruncate (Hi, 0.022f), 2);
    ledTrackArea = { ix, ly, iw, lh };
    ledArea = { ix, ly, juce::jmax (scaleAndTruncate (iw, 0.03f), 3), lh };

    // The height is y0, the same distance as from the panel's top to the display.
    interpArea = { ix, displayArea.getBottom() + juce::jmax (scaleAndTruncate (displayArea.getHeight(), 0.075f), 1), iw, y0 };
    const int below = interpArea.getBottom() + juce::jmax (scaleAndTruncate (Hi, 0.04f), 1);
    // In a low panel the knobs are held at 94.5 % of the height, even if the rows above end
    // further down; freeH is then 0 and the sync button has no height.
    const int ky = juce::jmin (below, scaleAndTruncate (Hi, 0.945f));
    const int kw = scaleAndTruncate (rw, 0.252f), kh = scaleAndTruncate (kw, 1.03f);
    rateKnobArea = { rx + scaleAndTruncate (rw, 0.1f), ky, kw, kh };
    phaseKnobArea = { rx + rw - scaleAndTruncate (rw, 0.1f) - kw, ky, kw, kh };

    const int freeH = juce::jmax (scaleAndTruncate (Hi, 0.945f) - below, 0);
    const int sw = scaleAndTruncate (rw, 0.2f), sh = scaleAndTruncate (freeH, 0.36f);
    // Centred in the column and on the knobs' height: ky = 300, kh = 60 and sh = 20 put it at y =
    // 320.
    syncArea = { rx + rw / 2 - sw / 2, ky + kh / 2 - sh / 2, sw, sh };
    // Both texts get the space between the knob's top and the button, less 1 pixel. With ky = 300
    // and the button at 320 to 340, the rate text covers 300 to 319 and the phase text 341 to 360,
    // level with the knob's lower edge.
    const int tH = juce::jmax (syncArea.getY() - 1 - ky, 0);
    rateTextArea = { syncArea.getX(), juce::jmin (ky, syncArea.getY() - 1), sw, tH };
    phaseTextArea = { syncArea.getX(), syncArea.getBottom() + 1, sw, tH };
}

void QelDrawableLfo_MainPanel::resized()
{
    computeLayout();
    stepEditor.setBounds (stepEditorArea);
    display.setBounds (displayArea);
    menuButton.setBounds (menuArea);
    sizeBox.setBounds (sizeBoxArea);
    interpSelector.setBounds (interpArea);
    rateKnob.setBounds (rateKnobArea);
    phaseKnob.setBounds (phaseKnobArea);
    syncButton.setBounds (syncArea);
    rateText.setBounds (rateTextArea);
    phaseText.setBounds (phaseTextArea);
    stepTools.setBounds (toolsArea);
    // Puts the light back at the track's start until the next position value arrives.
    led.setBounds (ledArea);
}

void QelDrawableLfo_MainPanel::paint (juce::Graphics& g)
{
    // The panel is declared opaque, so paint has to cover the whole area.
    g.fillAll (panelColours[3]);
    g.setColour (panelColours[8]);
    g.setFont (g.getCurrentFont().withHeight (0.65f * (float) captionArea.getHeight()));
    g.drawFittedText ("Step Size", captionArea, juce::Justification::centred, 1, 0.3f);
}

void QelDrawableLfo_MainPanel::updateColours()
{
    const auto S = baseColour();
    led.colour = S;
    led.repaint();
    for (qelModulator_GuiCommon* child : std::initializer_list<qelModulator_GuiCommon*> { &stepEditor, &display, &interpSelector, &stepTools })
    {
        // The colour goes in before updateColours, because the children read their own palette
        // there.
        child->panelColours[6] = S;
        child->updateColours();
    }
    qelmod::setKnobAndSyncColours ({ &rateKnob, &phaseKnob }, syncButton, S);
    // Alpha is zero, so the panel's ground shows through the box.
    sizeBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00202020));
    sizeBox.setColour (juce::ComboBox::textColourId, S.brighter (0.2f));
    sizeBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff606060));
    repaint();
}
