/*
 * Provides the randomize and clear tools of the step rows: strips of target toggles, the R and C
 * button pair, a range box, and the panels that combine them for the note row and the value rows.
 * The toggles and the range box reach their parameters through attachments, which exist only after
 * attachParameters has been called on the panel. A click on R or C is heard by the panel, turned
 * into a mode number and sent with the row number to the nearest parent that takes row commands.
 * Colours travel from the panel to its strip and pair through setBaseColour.
 */
#include "gui/rows/QelTrivexv2_SEQ_RndPanel.h"
#include "processor/ParameterTables.h"
#include "gui/rows/StepRowParts.h"
#include "gui/shell/QelRowToolCommands.h"
#include "gui/shell/LayoutScaling.h"

namespace
{
// The order is that of the strip's buttons: index k also picks the button's name and, in
// attachParameters, its parameter, so the lists have to change together.
const char* const row1TargetTips[] = {
    "randomize/clear target button for step note pitch values",
    "randomize/clear target button for step octave values",
    "randomize/clear target button for step velocity values",
    "randomize/clear target button for step gate values",
    "randomize/clear target button for step probability values",
    "randomize/clear target button for step slur states",
    "randomize/clear target button for step mute states"
};

// Index k ties each text to a button and its parameter here too.
const char* const row23TargetTips[] = {
    "randomize/clear target button for step knob values",
    "randomize/clear target button for step button states"
};

int connectedEdgesInStrip (int k, int count) noexcept
{
    // The outer buttons stay unjoined on their free side. In a strip of 7, button 0 joins on the
    // right, button 6 on the left, and 1 to 5 on both sides.
    if (k == 0)
        return juce::Button::ConnectedOnRight;
    if (k == count - 1)
        return juce::Button::ConnectedOnLeft;
    return juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;
}

// A target toggle of a strip, heard by the strip; the strip colours it.
void setupTargetButton (QelTrivexv2_GuiCommon& strip, juce::TextButton& b, juce::LookAndFeel& look,
                        const juce::String& name, const char* tooltip, int connectedEdges)
{
    strip.addAndMakeVisible (b);
    b.setLookAndFeel (&look);
    // JUCE flips the toggle on a click; the parameter follows through the ButtonAttachment made in
    // attachParameters.
    b.setClickingTogglesState (true);
    b.setButtonText (name);
    b.addListener (&strip);
    b.setTooltip (tooltip);
    b.setConnectedEdges (connectedEdges);
}

void setupRangeBox (juce::Slider& box, juce::LookAndFeel& look)
{
    box.setLookAndFeel (&look);
    box.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    box.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    // The angles are 1.3 and 2.7 pi in radians, clockwise from the top: 234 and 486 degrees, a
    // sweep of 252 degrees that leaves its gap centred at the bottom.
    box.setRotaryParameters (4.0840702f, 8.4823008f, false);
    box.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    box.setName ("Rnd Range");
    box.setTooltip ("Randomize Range  :  sets the randomize range (0 to 100%)");
    // The alpha byte is 0, so the background is fully transparent.
    box.setColour (juce::Slider::backgroundColourId, juce::Colour (0x00161616));
}

// Mode 0 for "rnd", 1 for "rst", -1 for any other button.
int actionMode (const juce::Button* b)
{
    if (b == nullptr)
        return -1;
    // The component ID decides, not the text shown. The IDs are set in QelRndRstButtonPair's
    // constructor; with one changed there alone, its click would be ignored here.
    if (b->getComponentID() == "rnd")
        return 0;
    if (b->getComponentID() == "rst")
        return 1;
    return -1;
}

void sendRandomize (juce::Component& tool, int row, int mode)
{
    // The parent is looked up at each click, so the tool needs no link to it; outside such a
    // parent a click does nothing.
    if (auto* commands = tool.findParentComponentOfClass<QelRowToolCommands>())
        commands->randomizeRow (row, mode);
}

void layoutPair (juce::Component& pair, juce::Rectangle<int>& r, juce::Rectangle<int>& c)
{
    const int W = pair.getWidth(), H = pair.getHeight();
    const int gap = juce::jmax (scaleAndTruncate (W, 0.05f), 1);
    const int bw = scaleAndTruncate (W, 0.47f);
    // The rest is split between both sides. With W 200 the buttons are 94 wide and the gap is 10,
    // so x1 is 1: R covers 1 to 95 and C 105 to 199.
    const int x1 = (int) ((float) (W - 2 * bw - gap) * 0.5f);
    r = { x1, 0, bw, H };
    c = { x1 + bw + gap, 0, bw, H };
}
} // namespace

//==============================================================================
QelRndRstTargetButton::QelRndRstTargetButton()
{
    for (int k = 0; k < numTargets; ++k)
    {
        auto& b = targetButtons[(size_t) k];
        setupTargetButton (*this, b, buttonLaf, targetNames[k], row1TargetTips[k], connectedEdgesInStrip (k, numTargets));
        applyColours (b);
    }
}

QelRndRstTargetButton::~QelRndRstTargetButton()
{
    cancelPendingUpdate();
}

void QelRndRstTargetButton::applyColours (juce::TextButton& b)
{
    steprow::setToolButtonColours (b, *this, panelColours[9]);
}

void QelRndRstTargetButton::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();
    // One seventh of the width, cut to whole pixels so that the buttons are equally wide. With W
    // 300 each is 42 and the 6 pixels left over are shared out, so the strip starts at 3.
    const int c = (int) ((float) W * 0.14285715f);
    const int x0 = (int) ((float) (W - 7 * c) * 0.5f);
    for (int k = 0; k < numTargets; ++k)
        targetButtonBounds[(size_t) k] = { x0 + k * c, 0, c, H };
}

void QelRndRstTargetButton::resized()
{
    computeLayout();
    for (int k = 0; k < numTargets; ++k)
        targetButtons[(size_t) k].setBounds (targetButtonBounds[(size_t) k]);
}

void QelRndRstTargetButton::updateColours()
{
    // Setting a changed colour makes a JUCE button repaint itself, so the strip needs no repaint
    // of its own.
    for (auto& b : targetButtons)
        applyColours (b);
}

//==============================================================================
QelRndRstTargetButton2::QelRndRstTargetButton2()
{
    for (int k = 0; k < numTargets; ++k)
    {
        auto& b = targetButtons[(size_t) k];
        // Both sides are joined on both buttons, so the strip's outer ends are drawn as joined
        // too, unlike in the longer strip.
        setupTargetButton (*this, b, buttonLaf, targetNames[k], row23TargetTips[k],
                           juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        steprow::setToolButtonColours (b, *this, panelColours[6].brighter (0.1f));
    }
    // Opaque tells JUCE not to draw what lies behind, so paint has to fill the whole area, as its
    // fillAll does.
    setOpaque (true);
}

QelRndRstTargetButton2::~QelRndRstTargetButton2()
{
    cancelPendingUpdate();
}

void QelRndRstTargetButton2::paint (juce::Graphics& g)
{
    g.fillAll (panelColours[3]);
}

void QelRndRstTargetButton2::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();
    const int c = (int) ((float) W * 0.5f);
    // With W 101 each button is 50 wide and x0 is 0; the last pixel column shows the fill colour.
    const int x0 = (int) ((float) (W - 2 * c) * 0.5f);
    targetButtonBounds[0] = { x0, 0, c, H };
    targetButtonBounds[1] = { x0 + c, 0, c, H };
}

void QelRndRstTargetButton2::resized()
{
    computeLayout();
    for (int k = 0; k < numTargets; ++k)
        targetButtons[(size_t) k].setBounds (targetButtonBounds[(size_t) k]);
}

void QelRndRstTargetButton2::updateColours()
{
    for (auto& b : targetButtons)
    {
        // Only the lit colours follow the base colour; the others stay as the constructor set
        // them.
        b.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
        b.setColour (juce::TextButton::textColourOnId, panelColours[6].brighter (0.1f));
    }
}

//==============================================================================
QelRndRstButtonPair::QelRndRstButtonPair (std::unique_ptr<juce::LookAndFeel> style, bool textOnInRowColour)
    : buttonLaf (std::move (style))
{
    // setupButton uses buttonLaf, which the initialiser list has already filled.
    setupButton (randomizeButton, textOnInRowColour);
    randomizeButton.setButtonText ("R");
    randomizeButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    randomizeButton.setTooltip ("Randomize  :  triggers step value randomize action");
    randomizeButton.setComponentID ("rnd");

    setupButton (clearButton, textOnInRowColour);
    clearButton.setButtonText ("C");
    clearButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    clearButton.setTooltip ("Clear  :  triggers step value clear action");
    clearButton.setComponentID ("rst");
}

QelRndRstButtonPair::~QelRndRstButtonPair() = default;

void QelRndRstButtonPair::setupButton (juce::TextButton& b, bool textOnInRowColour)
{
    addAndMakeVisible (b);
    // The button holds only a reference to the style; the pair owns it.
    b.setLookAndFeel (buttonLaf.get());
    b.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The flag picks the text colour of a lit button: a brighter base colour for QelRndRstButton2,
    // slot 9 for QelRndRstButton.
    steprow::setToolButtonColours (b, *this, textOnInRowColour ? panelColours[6].brighter (0.1f) : panelColours[9]);
}

void QelRndRstButtonPair::computeLayout()
{
    // The result is not used: unlike the strips, the pair works out its two rectangles on each
    // call.
    updateCachedBounds();
    layoutPair (*this, randomizeButtonBounds, clearButtonBounds);
}

void QelRndRstButtonPair::resized()
{
    computeLayout();
    randomizeButton.setBounds (randomizeButtonBounds);
    clearButton.setBounds (clearButtonBounds);
}

void QelRndRstButtonPair::updateColours()
{
    randomizeButton.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
    clearButton.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
}

QelRndRstButton::QelRndRstButton()
    : QelRndRstButtonPair (std::make_unique<QelCLAF_SeqDirButton>(), false)
{
}

QelRndRstButton2::QelRndRstButton2()
    : QelRndRstButtonPair (std::make_unique<QelCLAF_SeqDirButton2>(), true)
{
    setOpaque (true);
}

//==============================================================================
QelTrivexv2_SEQ_Row1RndPanel::QelTrivexv2_SEQ_Row1RndPanel()
{
    addAndMakeVisible (targetStrip);
    addAndMakeVisible (rndRstButtons);
    // The panel listens to the pair's buttons itself, so a click comes straight to its
    // buttonClicked with the button as sender.
    rndRstButtons.randomizeButton.addListener (this);
    rndRstButtons.clearButton.addListener (this);

    addAndMakeVisible (rangeBox);
    setupRangeBox (rangeBox, numbBoxLaf);
    applyRangeBoxColours();
}

QelTrivexv2_SEQ_Row1RndPanel::~QelTrivexv2_SEQ_Row1RndPanel()
{
    // The attachment refers to rangeBox, so it is released while the box still exists.
    rangeAttachment.reset();
}

void QelTrivexv2_SEQ_Row1RndPanel::attachParameters (juce::AudioProcessorValueTreeState& parameters)
{
    // Meant to be called once for a panel: a second call would replace the range attachment but
    // add another set of target attachments beside the first.
    for (int k = 0; k < QelRndRstTargetButton::numTargets; ++k)
    {
        const auto& id = ParamId::of (ParamIndex::seq1RandomTarget (k));
        auto& b = targetStrip.targetButtons[(size_t) k];
        targetStrip.targetAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (parameters, id, b));
        b.setComponentID (id);
    }
    rangeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, ParamId::row (0, ParamIndex::RowSetting::randomRange), rangeBox);
    rangeBox.setComponentID (ParamId::row (0, ParamIndex::RowSetting::randomRange));
}

void QelTrivexv2_SEQ_Row1RndPanel::applyRangeBoxColours()
{
    // Runs in the constructor and again with each colour update, so the box follows a change of
    // skin when the colours are refreshed.
    const bool light = sharedResources->isLightSkin();
    rangeBox.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (light ? 0xff202020 : 0xffaaaaaa));
    rangeBox.setColour (juce::Slider::textBoxTextColourId, juce::Colour (light ? 0xff121212 : 0xffd0d0d0));
}

void QelTrivexv2_SEQ_Row1RndPanel::buttonClicked (juce::Button* b)
{
    const int mode = actionMode (b);
    // The note row is row 0; -1 means the click came from neither R nor C.
    if (mode >= 0)
        sendRandomize (*this, 0, mode);
}

void QelTrivexv2_SEQ_Row1RndPanel::computeLayout()
{
    updateCachedBounds();

    const int W = getWidth(), H = getHeight();
    const int a = scaleAndTruncate (W, 0.03f);
    const int top = juce::jmax (scaleAndTruncate (H, 0.08f), 1);
    const int b = scaleAndTruncate (W, 0.77f);
    const int lh = scaleAndTruncate (H, 0.26f);

    targetStripBounds = { juce::jmin (a, b), top + lh + juce::jmax (scaleAndTruncate (H, 0.18f), 1),
                          juce::jmax (b - a, 0), scaleAndTruncate (H, 0.37f) };
    const int rightA = targetStripBounds.getRight();

    // R is a share of the strip's width but is used as an x position in the panel. For a strip at
    // x 9 that is 222 wide R is 71, so the label spans 9 to 71 above the strip's left part.
    const int R = scaleAndTruncate (targetStripBounds.getWidth(), 0.324f);
    const int lx = juce::jmin (targetStripBounds.getX(), R);
    labelBounds = { lx, top, R - lx, lh };

    const int rx0 = R + juce::jmax (scaleAndTruncate (W, 0.035f), 1);
    const int rright = rightA - 1;
    // The box fills the space between the label and one pixel before the strip's right edge. If
    // the gap already passes that edge, the width is 0 and x is held to the edge.
    rangeBoxBounds = { juce::jmin (rx0, rright), top + 1, juce::jmax (rright - rx0, 0), juce::jmax (lh - 2, 0) };

    // This margin comes from the width but is applied above and below the pair: with m 20 and H
    // 100 the pair is 60 high.
    const int m = scaleAndTruncate (W, 0.079f);
    const int px0 = rightA + juce::jmax (scaleAndTruncate (W, 0.04f), 1);
    const int pright = scaleAndTruncate (W, 0.97f);
    rndRstBounds = { juce::jmin (px0, pright), m, juce::jmax (pright - px0, 0), juce::jmax (H - 2 * m, 0) };
}

void QelTrivexv2_SEQ_Row1RndPanel::resized()
{
    computeLayout();
    targetStrip.setBounds (targetStripBounds);
    rangeBox.setBounds (rangeBoxBounds);
    rndRstButtons.setBounds (rndRstBounds);
}

void QelTrivexv2_SEQ_Row1RndPanel::updateColours()
{
    targetStrip.setBaseColour (panelColours[6]);
    rndRstButtons.setBaseColour (panelColours[6]);
    applyRangeBoxColours();
    repaint();
}

void QelTrivexv2_SEQ_Row1RndPanel::paint (juce::Graphics& g)
{
    g.setFont (juce::Font ("Bold", 1.0f, juce::Font::bold).withPointHeight ((float) labelBounds.getHeight() * 0.73f));
    // In the light skin red, green and blue are cut to 0.625 of their value, so 200 becomes 125
    // and the label stands out darker; alpha stays as it is.
    const float k = sharedResources->isLightSkin() ? 0.625f : 1.0f;
    const auto c = panelColours[8];
    g.setColour (juce::Colour ((juce::uint8) (int) ((float) c.getRed() * k), (juce::uint8) (int) ((float) c.getGreen() * k),
                               (juce::uint8) (int) ((float) c.getBlue() * k), c.getAlpha()));
    g.drawFittedText ("Target", labelBounds, juce::Justification::centred, 1, 0.3f);
}

//==============================================================================
QelTrivexv2_SEQ_Row23RndPanel::QelTrivexv2_SEQ_Row23RndPanel (int index)
    : rowIndex (index)
{
    addAndMakeVisible (targetStrip);
    addAndMakeVisible (rndRstButtons);
    rndRstButtons.randomizeButton.addListener (this);
    rndRstButtons.clearButton.addListener (this);

    addAndMakeVisible (rangeBox);
    setupRangeBox (rangeBox, numbBoxLaf);
    // The value rows keep the dark colours in both skins.
    rangeBox.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xffaaaaaa));
    rangeBox.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffd0d0d0));
}

QelTrivexv2_SEQ_Row23RndPanel::~QelTrivexv2_SEQ_Row23RndPanel()
{
    rangeAttachment.reset();
}

void QelTrivexv2_SEQ_Row23RndPanel::attachParameters (juce::AudioProcessorValueTreeState& parameters)
{
    // As in the note row, k joins button and parameter, and a panel is meant to be attached once.
    for (int k = 0; k < QelRndRstTargetButton2::numTargets; ++k)
    {
        const auto& id = ParamId::of (ParamIndex::valueRowRandomTarget (rowIndex, k));
        auto& b = targetStrip.targetButtons[(size_t) k];
        targetStrip.targetAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (parameters, id, b));
        b.setComponentID (id);
    }
    // Two ways of counting meet here: the target lookup above takes the value row's own index from
    // 0, while ParamId::row counts the note row as 0. For rowIndex 0 this is row 1.
    rangeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, ParamId::row (rowIndex + 1, ParamIndex::RowSetting::randomRange), rangeBox);
    rangeBox.setComponentID (ParamId::row (rowIndex + 1, ParamIndex::RowSetting::randomRange));
}

void QelTrivexv2_SEQ_Row23RndPanel::buttonClicked (juce::Button* b)
{
    const int mode = actionMode (b);
    // The command counts the note row as row 0 too, so rowIndex 1 is sent as row 2.
    if (mode >= 0)
        sendRandomize (*this, rowIndex + 1, mode);
}

void QelTrivexv2_SEQ_Row23RndPanel::computeLayout()
{
    updateCachedBounds();

    const int W = getWidth(), H = getHeight();
    const int a = scaleAndTruncate (W, 0.03f);
    const int top = juce::jmax (scaleAndTruncate (H, 0.2f), 1);
    const int b = scaleAndTruncate (W, 0.3f);
    const int h = scaleAndTruncate (H, 0.62f);

    // Strip, range box and pair stand side by side. With W 1000 the strip covers 30 to 300, the
    // box 335 to 715 and the pair 755 to 970.
    targetStripBounds = { juce::jmin (a, b), top, juce::jmax (b - a, 0), h };
    rangeBoxBounds = { targetStripBounds.getRight() + juce::jmax (scaleAndTruncate (W, 0.035f), 1), top + 1,
                       scaleAndTruncate (W, 0.38f), juce::jmax (h - 2, 0) };
    const int x0 = rangeBoxBounds.getRight() + juce::jmax (scaleAndTruncate (W, 0.04f), 1);
    const int right = scaleAndTruncate (W, 0.97f);
    // The pair takes the width that is left; when the box and the gap already reach past the right
    // limit, that width is 0.
    rndRstBounds = { juce::jmin (x0, right), juce::jmin (top, top + h), juce::jmax (right - x0, 0), juce::jmax (h, 0) };
}

void QelTrivexv2_SEQ_Row23RndPanel::resized()
{
    computeLayout();
    targetStrip.setBounds (targetStripBounds);
    rangeBox.setBounds (rangeBoxBounds);
    rndRstButtons.setBounds (rndRstBounds);
}

void QelTrivexv2_SEQ_Row23RndPanel::updateColours()
{
    // The range box is left out because its colours do not depend on the palette or the skin.
    targetStrip.setBaseColour (panelColours[6]);
    rndRstButtons.setBaseColour (panelColours[6]);
    repaint();
}
