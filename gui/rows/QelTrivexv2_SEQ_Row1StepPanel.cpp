/*
 * Builds one step column, ties its controls to the parameters of stepIndex and shows the pitch
 * knob's value as a note name. The attachments carry values between controls and parameters, so
 * the only data the column works out itself is that name. A knob move starts a short timer, whose
 * callback stops it and runs pitchNameFor on the knob value and the shared scale state. Skin and
 * row colour are applied by updateColours, at construction and again on each asynchronous update.
 * The layout is computed into public rectangles first and then applied by resized.
 */
#include "gui/rows/QelTrivexv2_SEQ_Row1StepPanel.h"
#include "processor/ParameterTables.h"
#include "engine/SharedScaleState.h"
#include "gui/shell/LayoutScaling.h"

#include <cmath>

namespace
{
// Into 0..11 whatever the sign.
int pitchClass (int n) noexcept
{
    // C++ keeps the sign of the dividend in a remainder, hence the second step: -1 % 12 is -1,
    // plus 12 is 11, and 11 % 12 stays 11. For 14 the steps give 2, 14 and 2.
    return ((n % 12) + 12) % 12;
}

const char* const slurTooltip = "Step Slur  :  if 'Slur' is active, note length of this step will be stretched out "
                                 "to the next step. if the pitch of the next step is same as this, slur becomes 'Tie'";
} // namespace

QelTrivexv2_SEQ_Row1StepPanel::QelTrivexv2_SEQ_Row1StepPanel (juce::AudioProcessorValueTreeState& parameters,
                                                              int index, juce::Component* popupParent,
                                                              std::shared_ptr<SharedScaleState> scale)
    : stepIndex (index), scaleState (std::move (scale))
{
    // The text shown counts from 1, while the parameter lookups below use stepIndex, which counts
    // from 0.
    const juce::String step (stepIndex + 1);
    const bool light = isLightSkin();

    setupRotarySlider (pitchKnob,
                       light ? static_cast<juce::LookAndFeel*> (&pitchKnob3Laf.get())
                             : static_cast<juce::LookAndFeel*> (&pitchKnob2Laf.get()),
                       step, {});
    // The pitch knob is the only slider this class registers with here: the octave has no part in
    // the note name, so its slider needs no callback.
    pitchKnob.addListener (this);
    pitchKnob.setTooltip ("Step Pitch  :  set the pitch value of this step");
    pitchKnob.setTextValueSuffix (light ? "light" : "dark");

    addAndMakeVisible (pitchLabel);
    pitchLabel.setLookAndFeel (&pitchDispLabelLaf.get());
    pitchLabel.setEditable (false, false);
    // A placeholder until the timer started at the end of the constructor fires; without a scale
    // state it stays.
    pitchLabel.setText ("C#", juce::dontSendNotification);
    pitchLabel.setJustificationType (juce::Justification::centred);
    pitchLabel.setColour (juce::Label::textColourId, juce::Colour (0xffbfbfbf));
    pitchLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xff161616));

    addAndMakeVisible (octaveSlider);
    octaveSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    octaveSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    octaveSlider.setTooltip ("Step Octave  :  sets the octave value of this step ( -2 to +2 oct)");

    setupButton (slurButton, "Slur", slurTooltip);
    setupButton (muteButton, "Mute", "Step Mute  :  toggles the mute state of this step");

    vgpPanel = std::make_unique<QelTrivexv2_SEQ_Row1VGPSliderPanel>();
    vgpPanel->setupSlider (vgpPanel->velocitySlider, "V",
                           "Step Velo  :  set the velocity value of this step (0 to 127)", popupParent);
    // The kind selects the wording and scaling of the value bubble in
    // PopupSlider::getTextFromValue, so it has to match the parameter bound to the slider further
    // down.
    vgpPanel->velocitySlider.sliderKind = 0;
    vgpPanel->setupSlider (vgpPanel->gateSlider, "G",
                           "Step Gate  :  set the gate factor of this step (0 to 100%)", popupParent);
    vgpPanel->gateSlider.sliderKind = 1;
    vgpPanel->setupSlider (vgpPanel->probSlider, "P",
                           "Step Prob  :  set the triggered probability of this step (0 to 100%)", popupParent);
    vgpPanel->probSlider.sliderKind = 2;
    addAndMakeVisible (*vgpPanel);

    addAndMakeVisible (lockButton);
    lockButton.setButtonText ("Lock");
    lockButton.setLookAndFeel (&lockButtonLaf.get());
    lockButton.setClickingTogglesState (true);
    lockButton.setTooltip ("Step Lock  :  if lock is active, this step will not be affected by "
                           "randomize/setall/duplicate actioin");

    // Runs after all child controls exist, because it colours each of them, including those inside
    // vgpPanel.
    updateColours();

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    using ParamIndex::NoteStep;
    // Attaches a slider to this step's parameter of the given family and returns the parameter id,
    // which the callers reuse as the component ID. The list passed in owns the attachment. This
    // class's own lists are declared after the controls in the header, so they are destroyed first
    // and no attachment outlives its control.
    auto bindSlider = [&] (juce::OwnedArray<SliderAttachment>& list, juce::Slider& s, NoteStep family)
    {
        const auto& id = ParamId::seq1Step (family, stepIndex);
        list.add (new SliderAttachment (parameters, id, s));
        return id;
    };

    pitchKnob.setComponentID (bindSlider (sliderAttachments, pitchKnob, NoteStep::pitch));
    octaveSlider.setComponentID (bindSlider (sliderAttachments, octaveSlider, NoteStep::octave));

    const auto& tieId = ParamId::seq1Step (NoteStep::tie, stepIndex);
    buttonAttachments.add (new ButtonAttachment (parameters, tieId, slurButton));
    slurButton.setComponentID (tieId);
    const auto& muteId = ParamId::seq1Step (NoteStep::mute, stepIndex);
    buttonAttachments.add (new ButtonAttachment (parameters, muteId, muteButton));
    muteButton.setComponentID (muteId);
    buttonAttachments.add (new ButtonAttachment (parameters, ParamId::seq1Step (NoteStep::lock, stepIndex), lockButton));

    // The two arrays are paired by index, so their order must stay the same: velocity, gate,
    // probability.
    PopupSlider* vgp[] = { &vgpPanel->velocitySlider, &vgpPanel->gateSlider, &vgpPanel->probSlider };
    const NoteStep vgpFamilies[] = { NoteStep::velocity, NoteStep::gate, NoteStep::probability };
    juce::StringArray vgpIds;
    for (int i = 0; i < 3; ++i)
    {
        // Binding comes first because the attachment gives the slider its range and default; the
        // double-click value read back below is that default.
        vgpIds.add (bindSlider (vgpPanel->sliderAttachments, *vgp[i], vgpFamilies[i]));
        // Alt belongs to velocity-sensitive dragging here, not to a reset;
        // double-click still returns to the default.
        vgp[i]->setDoubleClickReturnValue (true, vgp[i]->getDoubleClickReturnValue(), {});
    }
    for (int i = 0; i < 3; ++i)
        vgp[i]->setComponentID (vgpIds[i]);

    // Fills in the first note name shortly after construction. It also replaces any shorter delay
    // that a value change during binding may have started.
    startTimer (50);
}

QelTrivexv2_SEQ_Row1StepPanel::~QelTrivexv2_SEQ_Row1StepPanel()
{
    // Neither a queued colour update nor a running timer may call back into the column once its
    // members are being destroyed.
    cancelPendingUpdate();
    stopTimer();
}

bool QelTrivexv2_SEQ_Row1StepPanel::isLightSkin() const
{
    return sharedResources->isLightSkin();
}

// Shared setup for slur and mute. Marking all four edges as connected tells the look and feel that
// the button has no free corners to round. The lock button is set up separately because it uses
// one look for both skins.
void QelTrivexv2_SEQ_Row1StepPanel::setupButton (juce::TextButton& button, const juce::String& text,
                                                const juce::String& tooltip)
{
    addAndMakeVisible (button);
    button.setButtonText (text);
    button.setLookAndFeel (isLightSkin() ? static_cast<juce::LookAndFeel*> (&flatButtonLightLaf)
                                         : static_cast<juce::LookAndFeel*> (&flatButtonLaf));
    button.setClickingTogglesState (true);
    button.setTooltip (tooltip);
    button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                              | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
}

// Scales the knob by the pitch range, folds the result to a pitch class, then sends it through the
// active scale map with transposition before or after the lookup. With a range of 24 and a knob at
// 0.6 the product is 14.4, floor gives 14 and the pitch class is 2. The octave is lost on purpose,
// as only a name is returned.
juce::String QelTrivexv2_SEQ_Row1StepPanel::pitchNameFor (SharedScaleState& state, double knobValue)
{
    float range;
    {
        // The range is read under a short lock of its own, so the arithmetic below runs without
        // holding it.
        const juce::ScopedLock sl (state.stateLock);
        range = state.pitchRange.load();
    }

    const float product = std::floor (range * (float) knobValue);
    // A knob value is 0..1; anything else names C rather than overflowing.
    const int s = std::isfinite (product) && product >= 0.0f && product < 1.0e6f ? (int) product : 0;
    const int p = pitchClass (s);

    // Held until the return, so that mode, map, transposition and note names are read as one set
    // with respect to writers that take the same lock.
    const juce::ScopedLock sl (state.stateLock);
    const int t = state.transpose.load();
    const bool after = state.transposePrePost.load() != 0;
    int n;

    if (state.scaleMode.load() == 1)
    {
        const auto map = state.getCustomScaleMap();
        // Transposing afterwards shifts the mapped note, which may leave the scale; transposing
        // first only picks another map entry, so the result stays in it. For p = 2 and t = 1, a
        // map[2] of 2 gives 2 + 1 + 12 = 15, pitch class 3, whereas the other branch reads map[3].
        // The added 12 is a whole octave and vanishes in pitchClass.
        n = after ? map[(size_t) p] + t + 12
                  : map[(size_t) pitchClass (p + t + 12)];
    }
    else
    {
        const auto map = state.getNormalScaleMap();
        // The root moves the place where the normal map is read and is not added to the result: p
        // = 0 with r = 2 reads entry 2. The custom map ignores the root.
        const int r = state.rootShiftOn.load() ? state.rootNote.load() : 0;
        n = after ? map[(size_t) pitchClass (p + r)] + t + 12
                  : map[(size_t) pitchClass (p + t + 12 + r)];
    }

    // n can be negative or above 11 after a transposition, so it is folded again before it serves
    // as an index.
    return state.noteNames[(size_t) pitchClass (n)];
}

void QelTrivexv2_SEQ_Row1StepPanel::updatePitchDisplay()
{
    if (scaleState != nullptr)
        pitchLabel.setText (pitchNameFor (*scaleState, pitchKnob.getValue()), juce::dontSendNotification);
}

void QelTrivexv2_SEQ_Row1StepPanel::timerCallback()
{
    // Makes the timer one-shot: each start leads to one refresh of the name, whoever started it.
    stopTimer();
    updatePitchDisplay();
}

void QelTrivexv2_SEQ_Row1StepPanel::sliderValueChanged (juce::Slider* slider)
{
    if (slider != nullptr)
        startTimer (8);
}

void QelTrivexv2_SEQ_Row1StepPanel::updateColours()
{
    const auto c = panelColours[6];
    const bool light = isLightSkin();

    pitchKnob.setLookAndFeel (light ? static_cast<juce::LookAndFeel*> (&pitchKnob3Laf.get())
                                    : static_cast<juce::LookAndFeel*> (&pitchKnob2Laf.get()));
    // The knob looks read the skin from the suffix: keep it with the look.
    pitchKnob.setTextValueSuffix (light ? "light" : "dark");
    pitchKnob.setColour (juce::Slider::thumbColourId, c.darker (0.1f));
    pitchKnob.setColour (juce::Slider::rotarySliderOutlineColourId, sharedResources->themeColour (10));
    pitchKnob.setColour (juce::Slider::textBoxOutlineColourId, sharedResources->themeColour (12));
    pitchKnob.setColour (juce::Slider::textBoxTextColourId, sharedResources->themeColour (9));

    octaveSlider.setLookAndFeel (light ? static_cast<juce::LookAndFeel*> (&octSliderLightLaf.get())
                                       : static_cast<juce::LookAndFeel*> (&octSliderLaf.get()));
    octaveSlider.setColour (juce::Slider::trackColourId, c.brighter (0.5f));
    // The uint8 cast selects the overload with alpha from 0 to 255; 0x4c is 76, about 30 percent.
    // The float overload would expect 0 to 1.
    octaveSlider.setColour (juce::Slider::backgroundColourId, c.darker (0.3f).withAlpha ((juce::uint8) 0x4c));

    for (auto* b : { &slurButton, &muteButton })
    {
        b->setLookAndFeel (light ? static_cast<juce::LookAndFeel*> (&flatButtonLightLaf)
                                 : static_cast<juce::LookAndFeel*> (&flatButtonLaf));
        b->setColour (juce::TextButton::buttonOnColourId,
                      light ? c.darker (0.3f) : c.darker (0.1f).withAlpha ((juce::uint8) 0xb3));
        b->setColour (juce::TextButton::textColourOnId, light ? sharedResources->themeColour (15) : c.brighter (0.2f));
        b->setColour (juce::TextButton::buttonColourId, sharedResources->themeColour (13));
        b->setColour (juce::TextButton::textColourOffId, sharedResources->themeColour (14));
    }

    // The three sliders are coloured by their own panel, which receives the row colour here.
    if (vgpPanel != nullptr)
        vgpPanel->setBaseColour (c);

    lockButton.setColour (juce::TextButton::buttonOnColourId,
                          light ? c.darker (0.3f) : c.darker (0.1f).withAlpha ((juce::uint8) 0xcc));
    lockButton.setColour (juce::TextButton::textColourOnId, light ? juce::Colour (0xff121212) : c.brighter (0.35f));
    lockButton.setColour (juce::TextButton::buttonColourId, sharedResources->themeColour (13));
    lockButton.setColour (juce::TextButton::textColourOffId, sharedResources->themeColour (14));

    repaint();
}

// Stacks the controls from the top: knob, a line shared by note name and lock, octave, slur, mute,
// and the slider panel in whatever height is left. The knob's height follows the width while the
// other heights follow H, so a wide, low column takes its space from the slider panel. The jmax
// and jmin calls keep margins at 1 pixel or more and widths from going negative.
void QelTrivexv2_SEQ_Row1StepPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();

    const int w2 = juce::jmax (W - 2, 0);
    const int kh = scaleAndTruncate (w2, 1.08f);
    pitchKnobBounds = { 1, 3, w2, kh };

    const int m = juce::jmax (scaleAndTruncate (W, 0.07f), 1);
    const int w3 = juce::jmax (w2 - 2 * m, 0);
    const int x1 = m + 1;

    const int a = juce::jmax (scaleAndTruncate (H, 0.035f), 1);
    const int b = juce::jmax (scaleAndTruncate (H, 0.02f), 1);
    const int c = juce::jmax (scaleAndTruncate (H, 0.01f), 1);
    const int h1 = scaleAndTruncate (H, 0.073f);
    const int y1 = kh + 4;
    // Used as the right edge of the note name, not as its width; the lock button starts just after
    // it.
    const int t = scaleAndTruncate (w3, 0.77f);

    const int labelLeft = juce::jmin (x1, t);
    pitchLabelBounds = { labelLeft, y1, t - labelLeft, h1 };

    const int y2 = kh + a + h1 + 4;
    const int h2 = scaleAndTruncate (H, 0.053f);
    octaveSliderBounds = { x1, y2, w3, h2 };

    const int hb = scaleAndTruncate (H, 0.068f);
    const int x2 = m + c + 1;
    const int wb = juce::jmax (w3 - 2 * c, 0);
    const int y3 = y2 + h2 + a;
    const int y4 = y3 + hb + b;
    slurButtonBounds = { x2, y3, wb, hb };
    muteButtonBounds = { x2, y4, wb, hb };

    const int y5 = y4 + hb + juce::jmax (scaleAndTruncate (H, 0.03f), 1);
    const int bottom = scaleAndTruncate (H, 0.995f);
    // When the controls above already reach past the bottom limit, the panel collapses to zero
    // height there: y5 = 290 with bottom = 280 gives y 280, height 0.
    vgpPanelBounds = { x1, juce::jmin (y5, bottom), w3, juce::jmax (bottom - y5, 0) };

    const int l = t + juce::jmax (scaleAndTruncate (W, 0.02f), 1);
    // Ends at w2 + 1, level with the right edge of the knob: for W = 60, w2 is 58 and both end at
    // 59.
    lockButtonBounds = { juce::jmin (w2 + 1, l), y1, juce::jmax (w2 + 1 - l, 0), h1 };
}

void QelTrivexv2_SEQ_Row1StepPanel::resized()
{
    computeLayout();
    pitchKnob.setBounds (pitchKnobBounds);
    pitchLabel.setBounds (pitchLabelBounds);
    octaveSlider.setBounds (octaveSliderBounds);
    slurButton.setBounds (slurButtonBounds);
    muteButton.setBounds (muteButtonBounds);
    if (vgpPanel != nullptr)
        vgpPanel->setBounds (vgpPanelBounds);
    lockButton.setBounds (lockButtonBounds);
}

void QelTrivexv2_SEQ_Row1StepPanel::handleAsyncUpdate()
{
    // JUCE merges several pending triggers into one call on the message thread, so repeated colour
    // changes cost one pass.
    updateColours();
}
