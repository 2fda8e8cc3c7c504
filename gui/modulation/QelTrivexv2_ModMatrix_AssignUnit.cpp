/*
 * Fills, styles and lays out the controls of one matrix row; their parameter bindings are added
 * from outside, into the two attachment arrays. The constructor leaves all three target boxes
 * visible, and resized puts them on one shared area, so updateTargetView has to run once the type
 * selector holds its value. Colour flows from panelColours[sectionColourIndex] through
 * applyColours into the controls. The areas and the arrow path worked out in resized are what
 * paint draws from.
 */
#include "gui/modulation/QelTrivexv2_ModMatrix_AssignUnit.h"
#include "gui/shell/LayoutScaling.h"
#include "gui/settings/QelTrivexv2_SEQ23_AssignTargetButton.h"

namespace
{
// Gives the entries the IDs 1, 2, 3 and so on, because a juce::ComboBox reserves ID 0 for "nothing
// selected". Entries with the same text stay distinct through their IDs.
void addItems (juce::ComboBox& box, const juce::StringArray& texts)
{
    for (int i = 0; i < texts.size(); ++i)
        box.addItem (texts[i], i + 1);
}
} // namespace

QelTrivexv2_ModMatrix_AssignUnit::QelTrivexv2_ModMatrix_AssignUnit (int index) : rowIndex (index)
{
    targetTypeSelector = std::make_unique<QelTrivexv2_SEQ23_AssignTargetButton>();
    addAndMakeVisible (*targetTypeSelector);

    menuStyle.setColour (juce::PopupMenu::backgroundColourId, panelColours[11]);
    menuStyle.setColour (juce::PopupMenu::textColourId, panelColours[12]);
    menuStyle.setColour (juce::PopupMenu::highlightedBackgroundColourId, panelColours[12]);
    menuStyle.setColour (juce::PopupMenu::highlightedTextColourId, panelColours[11]);

    setupMatrixComboBox (sourceBox);
    sourceBox.addListener (this);
    sourceBox.setTooltip ("Mod Source  :  selects the modulation source");
    addItems (sourceBox, { "----", "SEQ2", "SEQ3", "Mod1", "Mod2" });

    seqTargetBox.setTooltip ("Assign Target > SEQ1");
    setupMatrixComboBox (seqTargetBox);
    addItems (seqTargetBox, { "----", "Oct", "Pitch", "Velo", "Gate", "Prob",
                              "----", "----", "----", "----", "----", "----", "----", "----" });

    midiTargetBox.setTooltip ("Assign Target > Midi");
    setupMatrixComboBox (midiTargetBox);
    addItems (midiTargetBox, { "----", "MW", "PB", "----", "----" });

    ccTargetBox.setTooltip ("Assign Target > CC");
    setupMatrixComboBox (ccTargetBox);
    // The placeholder takes ID 1, so controller n gets ID n + 2: CC0 has 2 and CC127 has 129.
    ccTargetBox.addItem ("----", 1);
    for (int n = 0; n < 128; ++n)
        ccTargetBox.addItem ("CC" + juce::String (n), n + 2);

    setupMatrixNumberBox (minBox);
    minBox.setName ("Min ");
    minBox.setComponentID ("min");
    minBox.setTooltip ("Min  :  sets the minimum value of the modulation signal for this assignment");
    setupMatrixNumberBox (rangeBox);
    rangeBox.setName ("Rng ");
    rangeBox.setComponentID ("rng");
    rangeBox.setTooltip ("Range  :  sets the modulation signal range for this assignment");

    addAndMakeVisible (depthKnob);
    depthKnob.setName ("Mod Depth");
    depthKnob.setLookAndFeel (&depthKnobStyle);
    depthKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    depthKnob.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    // The sweep from 1.05 pi to 2.95 pi is 342 degrees centred on 2 pi, so the middle of the
    // travel points straight up, which suits a bipolar value.
    depthKnob.setRotaryParameters (1.05f * juce::MathConstants<float>::pi, 2.95f * juce::MathConstants<float>::pi, false);
    depthKnob.setTooltip ("Mod Depth  :  modulation depth (-100 to +100%)");
    applyColours();
}

QelTrivexv2_ModMatrix_AssignUnit::~QelTrivexv2_ModMatrix_AssignUnit()
{
    // The attachments refer to controls of this row, so they are deleted first, while those
    // controls still exist.
    comboBoxAttachments.clear (true);
    sliderAttachments.clear (true);
    targetTypeSelector.reset();
}

void QelTrivexv2_ModMatrix_AssignUnit::setupMatrixComboBox (juce::ComboBox& box)
{
    addAndMakeVisible (box);
    box.setName ("Step Size");
    box.setLookAndFeel (&menuStyle);
    box.setEditableText (false);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setScrollWheelEnabled (true);
}

void QelTrivexv2_ModMatrix_AssignUnit::setupMatrixNumberBox (juce::Slider& s)
{
    addAndMakeVisible (s);
    s.setLookAndFeel (&numberBoxStyle);
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    s.setRotaryParameters (1.3f * juce::MathConstants<float>::pi, 2.7f * juce::MathConstants<float>::pi, false);
    s.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

// Reads the palette afresh on each call, so a caller stores the new colour in
// panelColours[sectionColourIndex] first and calls this afterwards. The combo box text and the
// knob follow that entry; the number boxes keep fixed greys.
void QelTrivexv2_ModMatrix_AssignUnit::applyColours()
{
    const auto base = panelColours[sectionColourIndex];
    for (auto* box : { &sourceBox, &seqTargetBox, &midiTargetBox, &ccTargetBox })
    {
        box->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00202020));
        box->setColour (juce::ComboBox::textColourId, base.brighter (0.2f));
        box->setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff606060));
    }
    for (auto* s : { &minBox, &rangeBox })
    {
        s->setColour (juce::Slider::backgroundColourId, juce::Colour (0x00161616));
        s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xffaaaaaa));
        s->setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffd0d0d0));
    }
    depthKnob.setColour (juce::Slider::textBoxOutlineColourId, base.withAlpha ((juce::uint8) 0x3f));
    depthKnob.setColour (juce::Slider::trackColourId, base.brighter (0.2f));
    depthKnob.setColour (juce::Slider::textBoxTextColourId, base.withAlpha ((juce::uint8) 0xbf));
    depthKnob.setColour (juce::Slider::textBoxHighlightColourId, base.withAlpha ((juce::uint8) 0xb3));
    repaint();
}

// Hides and disables all three boxes before showing one, so at most one remains whatever the
// earlier type was. Type t shows boxes[t - 1]: 2 gives midiTargetBox. The clamp to 0..3 keeps that
// index inside the array, and a row without a selector counts as type 0.
void QelTrivexv2_ModMatrix_AssignUnit::updateTargetView()
{
    const int t = targetTypeSelector != nullptr ? juce::jlimit (0, 3, targetTypeSelector->selectedIndex) : 0;
    juce::ComboBox* boxes[] = { &seqTargetBox, &midiTargetBox, &ccTargetBox };
    for (auto* b : boxes)
    {
        b->setVisible (false);
        b->setEnabled (false);
    }
    if (t >= 1)
    {
        boxes[t - 1]->setVisible (true);
        boxes[t - 1]->setEnabled (true);
    }
}

void QelTrivexv2_ModMatrix_AssignUnit::resized()
{
    const int W = getWidth(), H = getHeight();
    // The areas are worked out only when updateCachedBounds returns true; the setBounds calls
    // further down run each time, from the stored areas.
    if (updateCachedBounds())
    {
        // a is the width of the source and target columns, b that of the arrow column between
        // them, c the right limit of the row. With a = 405, b = 50 and c = 978, the target column
        // starts at 455 and the depth column at 860, 118 wide. The jmax calls turn sizes that
        // would go negative in a tiny row into 0.
        const int a = scaleAndTruncate (W, 0.405f), b = scaleAndTruncate (W, 0.05f), c = scaleAndTruncate (W, 0.978f);
        const int h4 = juce::jmax (H - 4, 0), w4 = juce::jmax (a - 4, 0);
        sourceArea = { 2, 2, w4, h4 };
        arrowArea = { a + 2, 2, juce::jmax (b - 4, 0), h4 };
        targetArea = { a + b + 2, 2, w4, h4 };
        depthArea = { juce::jmin (2 * a + b, c), 0, juce::jmax (c - 2 * a - b, 0), H };

        const int g = juce::jmax (scaleAndTruncate (h4, 0.05f), 1);
        const int yMax = scaleAndTruncate (H, 0.89f);
        const int m = juce::jmax (scaleAndTruncate (w4, 0.05f), 2);
        const int iw = juce::jmax (w4 - 2 * m, 0);
        const int sx = m + 2, tx = a + b + 2 + m;
        const int capY = scaleAndTruncate (h4, 0.07f), capH = scaleAndTruncate (H, 0.2f);
        sourceCaptionArea = { sx, capY, iw, capH };
        targetCaptionArea = { tx, capY, iw, capH };
        const int y1 = capY + capH + g, boxH = scaleAndTruncate (h4, 0.29f);
        sourceBoxArea = { sx, y1, iw, boxH };
        targetTypeArea = { tx, y1, iw, boxH };
        const int y2 = y1 + boxH + 2 * g;
        // The lower line takes what is left down to yMax. If y2 is already past that, the line
        // sits at yMax with height 0.
        const int lowY = juce::jmin (y2, yMax), lowH = juce::jmax (yMax - y2, 0);
        const int gx = juce::jmax (scaleAndTruncate (w4, 0.07f), 1);
        // Half of the space, rounded up: 25 pixels give two boxes of 13.
        const int half = (iw - gx) - (iw - gx) / 2;
        minBoxArea = { sx, lowY, half, lowH };
        rangeBoxArea = { sx + half + gx, lowY, half, lowH };
        targetEditorArea = { tx, lowY, iw, lowH };

        const int k = juce::jmax (scaleAndTruncate (depthArea.getWidth(), 0.185f), 1);
        const int kx = tx + iw + k, right = depthArea.getRight();
        // The knob is a square as wide as the space from kx to the right edge, whatever the row's
        // height, and is centred on H / 2: with H = 60 and s = 41 it starts at y = 10. Once kx
        // reaches the right edge, s is 0.
        const int s = juce::jmax (right - kx, 0);
        depthKnobArea = { juce::jmin (kx, right), H / 2 - (int) std::floor ((float) s / 2.0f), s, s };

        // The path persists between layouts, so without the clear old chevrons would pile up in
        // it. The sub-path stays open, which makes paint stroke two lines that meet in a point on
        // the right.
        arrowPath.clear();
        const auto af = arrowArea.toFloat();
        arrowPath.startNewSubPath (af.getX(), 0.35f * af.getHeight());
        arrowPath.lineTo (af.getX() + af.getWidth(), 0.5f * af.getHeight());
        arrowPath.lineTo (af.getX(), 0.65f * af.getHeight());
    }

    sourceBox.setBounds (sourceBoxArea);
    minBox.setBounds (minBoxArea);
    rangeBox.setBounds (rangeBoxArea);
    if (targetTypeSelector != nullptr)
        targetTypeSelector->setBounds (targetTypeArea);
    seqTargetBox.setBounds (targetEditorArea);
    midiTargetBox.setBounds (targetEditorArea);
    ccTargetBox.setBounds (targetEditorArea);
    depthKnob.setBounds (depthKnobArea);
}

void QelTrivexv2_ModMatrix_AssignUnit::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff383838));
    g.drawRect (cachedBoundsF, 1.0f);
    g.setColour (panelColours[8]);
    g.setFont (juce::Font ("Bold", 1.0f, juce::Font::bold).withPointHeight (0.8f * (float) sourceCaptionArea.getHeight()));
    g.drawFittedText ("Source", sourceCaptionArea, juce::Justification::centred, 1, 0.3f);
    g.drawFittedText ("Target", targetCaptionArea, juce::Justification::centred, 1, 0.3f);
    g.setColour (juce::Colour (0xff505050));
    g.strokePath (arrowPath, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
