/*
 * Shows one of two modulation units at a time, next to a matrix view and a colour picker. Both
 * units and their smooth sliders are built once and stay attached to their parameters; switching
 * only changes which of them is visible and enabled. A click in the selector sets currentUnit, has
 * the enclosing panel apply it and then stores it as "ui_modunit", which the constructor reads
 * back. A picked colour goes into the panel's own palette first and is then handed down to the
 * children.
 */
#include "gui/modulation/QelTrivex_Mod_MainPanel.h"
#include "gui/shell/LayoutScaling.h"
#include "processor/ParameterTables.h"

namespace
{
// The size stops at zero instead of going negative: a width of 3 becomes 0, while the origin still
// moves by 2.
juce::Rectangle<int> shrunkBy2 (juce::Rectangle<int> r)
{
    return { r.getX() + 2, r.getY() + 2, juce::jmax (r.getWidth() - 4, 0), juce::jmax (r.getHeight() - 4, 0) };
}
} // namespace

QelTrivexv2_Mod_UnitButton::QelTrivexv2_Mod_UnitButton()
{
    for (int i = 0; i < 2; ++i)
    {
        auto& b = unitButtons[i];
        styleRelease.add (b);
        addAndMakeVisible (b);
        b.addListener (this);
        // JUCE applies a radio group among the children of one parent, so another component can
        // use the same number without the two groups affecting each other.
        b.setRadioGroupId (1000);
        // The button does not own the style. buttonStyle is declared before unitButtons, so it is
        // destroyed after them.
        b.setLookAndFeel (&buttonStyle);
        b.setClickingTogglesState (true);
        b.setTooltip ("Mod Panel  :  switches the display of the modulation unit");
        // buttonClicked finds the unit by looking this text up in unitNames, so a caption that
        // differs from its entry would no longer select anything.
        b.setButtonText (unitNames[i]);
        b.setConnectedEdges (i == 0 ? juce::Button::ConnectedOnBottom : juce::Button::ConnectedOnTop);
    }
    updateColours();
}

QelTrivexv2_Mod_UnitButton::~QelTrivexv2_Mod_UnitButton() = default;

void QelTrivexv2_Mod_UnitButton::computeLayout()
{
    if (! updateCachedBounds())
        return;
    innerArea = { 1, 1, juce::jmax (getWidth() - 2, 0), juce::jmax (getHeight() - 2, 0) };
    // Both halves get the same truncated height. A component 41 high has an inner height of 39, so
    // each button is 19 high and one row stays empty at the bottom.
    const int h = scaleAndTruncate (innerArea.getHeight(), 0.5f);
    buttonAreas[0] = { 1, 1, innerArea.getWidth(), h };
    buttonAreas[1] = { 1, h + 1, innerArea.getWidth(), h };
}

void QelTrivexv2_Mod_UnitButton::resized()
{
    computeLayout();
    unitButtons[0].setBounds (buttonAreas[0]);
    unitButtons[1].setBounds (buttonAreas[1]);
}

void QelTrivexv2_Mod_UnitButton::updateColours()
{
    // The buttons store copies of these colours, so this has to run again after a change to
    // panelColours.
    for (auto& b : unitButtons)
    {
        b.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
        b.setColour (juce::TextButton::buttonColourId, panelColours[1].brighter (0.13f));
        b.setColour (juce::TextButton::textColourOnId, panelColours[6].brighter (0.1f));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff808080));
    }
    repaint();
}

void QelTrivexv2_Mod_UnitButton::buttonClicked (juce::Button* b)
{
    // The radio group also notifies for the button it switches off; only the one that is now on
    // may choose the unit.
    if (b == nullptr || ! b->getToggleState())
        return;
    const int i = unitNames.indexOf (b->getButtonText());
    if (i >= 0 && i != currentUnit)
        currentUnit = i;
    // The parent is looked up at each click, so the selector also works without one: it then just
    // keeps currentUnit.
    if (auto* section = findParentComponentOfClass<QelTrivex_Mod_MainPanel>())
        section->showModUnit();
    if (uiStateStore != nullptr)
        uiStateStore->setUiStateProperty ("ui_modunit", currentUnit);
}

void QelTrivex_Mod_MainPanel::setUiStateStore (QelUiStateStore* store)
{
    // The children keep the bare pointer and test it before each write, so passing null stops the
    // writing. The store must outlive them or be cleared here first.
    unitSelector.uiStateStore = store;
    for (auto* unit : unitPanels)
        unit->uiStateStore = store;
}

// Going through text lets a number 1 and a string "1" read alike. A missing property becomes empty
// text, which counts as 0, and 2 gives 0 as well.
int QelTrivex_Mod_MainPanel::unitIndexFromState (const juce::var& property)
{
    // Only 1 names the second unit; missing, damaged or out-of-range values show unit 1.
    return property.toString().getIntValue() == 1 ? 1 : 0;
}

QelTrivex_Mod_MainPanel::QelTrivex_Mod_MainPanel (juce::AudioProcessorValueTreeState& state,
                                                  std::array<juce::Value, 4> unit1, std::array<juce::Value, 4> unit2)
{
    for (int u = 0; u < 2; ++u)
        addAndMakeVisible (unitPanels.add (new QelTrivex_Mod_UnitPanel (state, unit1, unit2, u)));
    addAndMakeVisible (unitSelector);

    // The saved unit comes straight from the state tree, because no store has been set at this
    // point.
    const int unit = unitIndexFromState (state.state.getProperty ("ui_modunit"));
    unitSelector.currentUnit = unit;
    // Set silently, since a click here would call showModUnit before the sliders and the matrix
    // are set up. The call at the end of the constructor does that job.
    unitSelector.unitButtons[unit].setToggleState (true, juce::dontSendNotification);

    matrixView = std::make_unique<QelTrivexv2_Mod_ModMatrixMainPanel> (state);
    addAndMakeVisible (matrixView.get());

    addAndMakeVisible (colourButton);
    colourButton.setLookAndFeel (&colourPickStyle);
    colourButton.setTooltip ("Color Picker  :  pick a color of this section");
    // colourValue shares the picker's value source, so a pick reaches valueChanged through this
    // panel's own Value object.
    colourValue.referTo (colourButton.pickedValue);
    colourValue.addListener (this);
    colourButton.setColour (juce::TextButton::buttonOnColourId, getBaseColour().brighter (0.2f).withAlpha ((juce::uint8) 0xcc));

    setupSmoothSlider (smoothSliders[0], "Percent", "Smooth  :  sets the smoothness of the modulation signal output");
    setupSmoothSlider (smoothSliders[1], "Percent", "Smooth  :  sets the smoothness of the modulation signal output");
    attachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (state, ParamId::mod (0, ParamIndex::ModSetting::smooth), smoothSliders[0]));
    attachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (state, ParamId::mod (1, ParamIndex::ModSetting::smooth), smoothSliders[1]));

    // During construction this virtual call runs this class's version, even if a derived class
    // overrides it.
    showModUnit();
}

QelTrivex_Mod_MainPanel::~QelTrivex_Mod_MainPanel()
{
    cancelPendingUpdate();
    colourValue.removeListener (this);
    // The attachments refer to the smooth sliders and must go while those still exist.
    attachments.clear (true);
    matrixView.reset();
    // Counting down keeps the remaining indices valid, as each remove deletes a panel and shortens
    // the array.
    for (int i = unitPanels.size(); --i >= 0;)
        unitPanels.remove (i);
}

void QelTrivex_Mod_MainPanel::setupSmoothSlider (juce::Slider& s, const juce::String& name, const juce::String& tooltip)
{
    addAndMakeVisible (s);
    s.setLookAndFeel (&numberBoxStyle);
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    // The arc runs from 234 to 486 degrees, clockwise from the top: a sweep of 252 degrees centred
    // on the top, with the gap at the bottom.
    s.setRotaryParameters (1.3f * juce::MathConstants<float>::pi, 2.7f * juce::MathConstants<float>::pi, false);
    s.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    s.setName (name);
    s.setTooltip (tooltip);
    s.setColour (juce::Slider::backgroundColourId, juce::Colour (0x00161616));
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00aaaaaa));
    s.setColour (juce::Slider::textBoxTextColourId, getBaseColour().brighter (0.2f));
}

void QelTrivex_Mod_MainPanel::showModUnit()
{
    // currentUnit is a public field, so it is limited before it is used as an index.
    const int u = juce::jlimit (0, 1, unitSelector.currentUnit);
    for (int i = 0; i < 2; ++i)
    {
        if (auto* p = unitPanels[i])
        {
            p->setEnabled (i == u);
            p->setVisible (i == u);
        }
        smoothSliders[i].setEnabled (i == u);
        smoothSliders[i].setVisible (i == u);
    }
    // The shown unit picks its engine panel again from its slider, so it does not depend on an
    // update still waiting in the queue.
    if (auto* p = unitPanels[u])
        p->showSelectedEngine();
}

// Splits the width into three columns, then places the left column's controls from top to bottom.
// At width 1005 the left column is 91 wide, the unit runs from 91 to 703, and the matrix starts at
// 704 with a width of 300, all before the inner margins are taken off.
void QelTrivex_Mod_MainPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const float H = (float) getHeight();
    const int Wi = getWidth(), Hi = getHeight();

    // Both sides come from the width, which keeps the button square; only its position follows the
    // height.
    colourButtonArea = { scaleAndTruncate (Hi, 0.05f), scaleAndTruncate (Hi, 0.05f), scaleAndTruncate (Wi, 0.018f), scaleAndTruncate (Wi, 0.018f) };
    leftArea = { 0, 0, Wi - scaleAndTruncate (Wi, 0.91f), Hi };
    const int r = scaleAndTruncate (Wi, 0.7f);
    unitArea = { juce::jmin (leftArea.getWidth(), r), 0, juce::jmax (r - leftArea.getWidth(), 0), Hi };
    const int R = unitArea.getRight();
    matrixArea = { R < Wi ? R + 1 : Wi + 1, 1, juce::jmax (juce::jmax (Wi - R, 0) - 2, 0), juce::jmax (Hi - 2, 0) };

    // The lines are taken from the full column edges, so this must come before the shrinking
    // below, which then leaves a clear gap beside them.
    separatorPath.clear();
    separatorPath.startNewSubPath ((float) unitArea.getX(), 0.0f);
    separatorPath.lineTo ((float) unitArea.getX(), H);
    separatorPath.startNewSubPath ((float) R, 0.0f);
    separatorPath.lineTo ((float) R, H);

    leftArea = shrunkBy2 (leftArea);
    unitArea = shrunkBy2 (unitArea);
    matrixArea = shrunkBy2 (matrixArea);

    const int c = scaleAndTruncate (leftArea.getWidth(), 0.15f);
    unitSelectorArea = { leftArea.getX() + c,
                         colourButtonArea.getBottom() + juce::jmax (scaleAndTruncate (leftArea.getHeight(), 0.17f), 1),
                         juce::jmax (leftArea.getWidth() - 2 * c, 0), scaleAndTruncate (leftArea.getHeight(), 0.25f) };
    const int k = juce::jmax (scaleAndTruncate (unitSelectorArea.getWidth(), 0.07f), 1);
    // The caption's top follows the full height, not the selector's bottom edge. The smooth box
    // below takes its position and size from the caption.
    smoothCaptionArea = { unitSelectorArea.getX() + k, scaleAndTruncate (Hi, 0.62f), juce::jmax (unitSelectorArea.getWidth() - 2 * k, 0),
                          scaleAndTruncate (unitSelectorArea.getHeight(), 0.35f) };
    smoothArea = { smoothCaptionArea.getX(),
                   smoothCaptionArea.getBottom() + juce::jmax (scaleAndTruncate (smoothCaptionArea.getHeight(), 0.25f), 1),
                   smoothCaptionArea.getWidth(), smoothCaptionArea.getHeight() };
}

void QelTrivex_Mod_MainPanel::resized()
{
    computeLayout();
    // Both units get the same area, the hidden one too, so switching needs no new layout.
    if (auto* p = unitPanels[0])
        p->setBounds (unitArea);
    smoothSliders[0].setBounds (smoothArea);
    if (auto* p = unitPanels[1])
        p->setBounds (unitArea);
    smoothSliders[1].setBounds (smoothArea);
    unitSelector.setBounds (unitSelectorArea);
    if (matrixView != nullptr)
        matrixView->setBounds (matrixArea);
    colourButton.setBounds (colourButtonArea);
}

void QelTrivex_Mod_MainPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.strokePath (separatorPath, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (juce::Colour (0xff707070));
    g.setFont (juce::Font ("Medium", 1.0f, juce::Font::bold).withPointHeight (0.6f * (float) smoothCaptionArea.getHeight()));
    g.drawFittedText ("Smooth", smoothCaptionArea, juce::Justification::centred, 1, 0.3f);
}

void QelTrivex_Mod_MainPanel::updateColours()
{
    const auto base = getBaseColour();
    // The selector has its own palette, so the entry must be written before its updateColours
    // reads it.
    unitSelector.panelColours[sectionColourIndex] = base;
    unitSelector.updateColours();
    for (auto* p : unitPanels)
        if (p != nullptr)
            p->setBaseColour (base);
    if (matrixView != nullptr)
        matrixView->setBaseColour (base);
    for (auto& s : smoothSliders)
        s.setColour (juce::Slider::textBoxTextColourId, base.brighter (0.2f));
    colourButton.setColour (juce::TextButton::buttonOnColourId, base.brighter (0.2f).withAlpha ((juce::uint8) 0xcc));
    repaint();
}

void QelTrivex_Mod_MainPanel::valueChanged (juce::Value&)
{
    panelColours[sectionColourIndex] = colourButton.currentColour;
    // The update runs at once, and any queued one is dropped because it would only repeat the same
    // work.
    cancelPendingUpdate();
    handleAsyncUpdate();
}
