/*
 * Builds, lays out and paints the strip of sequencer controls, and converts its settings to and
 * from a ValueTree. The constructor gives the controls their ids, ranges and styles; computeLayout
 * derives rectangles from the panel size, of which resized hands some to child components and
 * paint uses the others for drawn labels. The component ids matter beyond this class, since
 * QelStepLfo_Main listens to several of these controls and tells them apart by id. The one click
 * handled here is the rate mode switch, which passes its state on to the rate row.
 */
#include "gui/modulation/QelStepLfo_ControlPanel.h"
#include "gui/shell/LayoutScaling.h"
#include "gui/shell/ParameterGesture.h"

namespace
{
using namespace qelsteplfo;

// Position k becomes item id k + 1 in the menu, and the state tree stores k itself. Inserting or
// reordering entries would therefore make stored states select another speed. The default index 6
// is "1/8".
const char* const speedItems[] = { "1/32", "1/16T", "1/32D", "1/16", "1/8T", "1/16D", "1/8", "1/4T", "1/8D",
                                   "1/4", "1/2T", "1/4D", "1/2", "1/1T", "1/2D", "1/1", "2/1T", "1/1D", "2/1",
                                   "4/1T", "2/1D", "4/1", "8/1", "16/1", "32/1" };
} // namespace

QelStepLfo_ControlPanel::QelStepLfo_ControlPanel()
{
    // QelStepLfo_Main::sliderValueChanged compares against "stepstart" and "stepsize"; with other
    // ids the dimming of the steps would no longer follow these boxes.
    setupNumberBox (startBox, "Start ", "stepstart", "Start  :  sets the sequencer start position");
    setupNumberBox (sizeBox, "Size ", "stepsize", "Size  :  sets the step size");
    setupNumberBox (swingBox, "Swing", "swing", "Swing  :  sets the swing depth");
    startBox.setRange (0.0, 15.0, 1.0);
    // The size is one less than the number of steps in the window: 0 is a single step, and the
    // default 15 is sixteen.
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
    // Ids begin at 1 because a JUCE combo box reserves 0 for "nothing selected".
    for (int k = 0; k < 25; ++k)
        speedMenu.addItem (speedItems[k], k + 1);
    // The popup takes its colours from the look-and-feel, not from the combo box, so they are set
    // on the style object.
    menuStyle.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff121212));
    menuStyle.setColour (juce::PopupMenu::textColourId, juce::Colour (0xffdddddd));
    menuStyle.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff010101));
    menuStyle.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff9f9f9f));

    for (auto& p : pairs)
        addAndMakeVisible (p);

    // Created once and kept, because paint needs the typeface for each label it draws.
    labelTypeface = QelCLAF_Base::createEmbeddedTypeface ("Medium");
    setupArrow (leftArrow, "<");
    setupArrow (rightArrow, ">");

    // Three equal bars; the normal and pressed images differ only in colour.
    auto makeIcon = [] (juce::Colour c)
    {
        // Drawn in a 512-wide space that the button stretches to its own size. Bars 96 high at 16,
        // 208 and 400 leave gaps of 96, as the first ends at 112 and the next begins at 208.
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
    // The second image, for the mouse-over state, is null, so the button keeps the normal image
    // there.
    menuButton.setImages (normalIcon.get(), nullptr, pressedIcon.get());
    menuButton.setTooltip ("menu button");
    menuButton.setEdgeIndent (1);
    // QelStepLfo_Main opens the preset menu on a click from this id.
    menuButton.setComponentID ("preset");
    menuButton.setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0x00000000));
    menuButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x00000000));
    addAndMakeVisible (menuButton);

    addAndMakeVisible (rateModeSwitch);
    rateModeSwitch.setLookAndFeel (&modeStyle);
    // The button flips its own state before it notifies listeners, so buttonClicked reads the new
    // mode.
    rateModeSwitch.setClickingTogglesState (true);
    rateModeSwitch.addListener (this);
    rateModeSwitch.setComponentID ("stepratemode");
    rateModeSwitch.setTooltip ("Step Rate Mode  :  mode1 = absolute speed,  mode2 = relative to the sequencer speed");
    rateModeSwitch.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffdddddd));
    rateModeSwitch.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff505050));
    rateModeSwitch.setColour (juce::TextButton::textColourOnId, backgroundColour());
    rateModeSwitch.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff505050));
    createStateTree();
    // Holds because paint starts by filling the whole area; a paint that left gaps would show
    // stale pixels.
    setOpaque (true);
}

QelStepLfo_ControlPanel::~QelStepLfo_ControlPanel()
{
    // The attachments are tied to the controls, so they go first, while the controls are still
    // whole.
    rateModeAttachment.reset();
    speedAttachment.reset();
    sliderAttachments.clear();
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

// Works from left to right: each area starts at the right edge of the one before plus a gap, so
// changing one width moves everything after it. The gaps and widths are fractions of the panel
// width, and most gaps are held to at least 1 px.
void QelStepLfo_ControlPanel::computeLayout()
{
    const int W = getWidth(), H = getHeight();
    const int m = juce::jmax (1, scaleAndTruncate (W, 0.003f));
    const int t = (int) juce::jmax (0.07f * (float) H, 1.0f);
    const int p = juce::jmax (1, scaleAndTruncate (H, 0.09f));
    const int y = t + p;
    // Takes the margins t and p off at top and bottom, and one more pixel. With t = 7 and p = 9 in
    // a height of 100 this gives 86 - 18 - 1 = 67. The two jmax calls stop a very flat panel from
    // producing a negative height.
    const int h = juce::jmax (0, juce::jmax (H - 2 * t, 0) - 2 * p - 1);
    const int g1 = juce::jmax (1, scaleAndTruncate (W, 0.01f));
    rowHeight = h;

    menuArea = { m, y, juce::jmax (0, scaleAndTruncate (W, 0.04f)), h };
    speedLabelArea = { menuArea.getRight() + juce::jmax (1, scaleAndTruncate (W, 0.012f)), y, scaleAndTruncate (W, 0.045f), h };
    speedArea = { speedLabelArea.getRight() + g1, y, scaleAndTruncate (W, 0.08f), h };
    const int b = scaleAndTruncate (W, 0.104f);
    startArea = { speedArea.getRight() + juce::jmax (1, scaleAndTruncate (W, 0.014f)), y, b, h };
    sizeArea = { startArea.getRight() + juce::jmax (1, scaleAndTruncate (W, 0.011f)), y, b, h };
    swingArea = { sizeArea.getRight() + g1, y, b, h };
    modeLabelArea = { swingArea.getRight() + scaleAndTruncate (W, 0.013f), y, scaleAndTruncate (W, 0.11f), h };
    modeArea = { modeLabelArea.getRight() + g1, y, scaleAndTruncate (W, 0.07f), h };

    const int x0 = modeArea.getRight() + juce::jmax (1, scaleAndTruncate (W, 0.008f));
    const int B = scaleAndTruncate (W, 0.2f);
    const int c = scaleAndTruncate (B, 0.31f);
    const int k = juce::jmax (1, scaleAndTruncate (W, 0.009f));
    const int x1 = x0 + scaleAndTruncate (B - 3 * c, 0.5f);
    // L is the height of the title above each button pair. If 55 of 100 pixels are taken off, the
    // title gets 45 and the pair the remaining 54, one pixel short of the bottom.
    const int L = H - scaleAndTruncate (H, 0.55f);
    for (int i = 0; i < 3; ++i)
    {
        const int xi = x1 + i * (c + k);
        labelAreas[i] = { xi, 0, c, L };
        pairAreas[i] = { xi, juce::jmin (H - 1, L), c, juce::jmax (0, H - 1 - L) };
    }

    const int e = juce::jmax (1, scaleAndTruncate (W, 0.015f));
    const int s = x0 + B + e;
    // R is the width left over after the button pairs. Each arrow takes 43% of it and the gap 6%;
    // half of the remaining 8% goes in front of the left arrow, which centres the two.
    const int R = juce::jmax (0, (W - 1) - s);
    const int a = scaleAndTruncate (R, 0.43f);
    const int q = juce::jmax (1, scaleAndTruncate (R, 0.06f));
    const int lx = scaleAndTruncate (R - 2 * a - q, 0.5f) + juce::jmin (s, W - 1);
    leftArea = { lx, 1, a, juce::jmax (0, H - 2) };
    rightArea = { lx + a + q, 1, a, juce::jmax (0, H - 2) };
}

void QelStepLfo_ControlPanel::resized()
{
    // The label areas get no component here; paint reads them, so the layout must be done before
    // the next repaint.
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
        // At least 1, as a panel that has not been sized yet has a row height of 0.
        g.setFont (juce::Font (labelTypeface).boldened().withPointHeight ((float) juce::jmax (height, 1)));
        g.drawFittedText (text, area, j, 1, 0.1f);
    };
    draw ("Spd", speedLabelArea, scaleAndTruncate (rowHeight, 0.8f), juce::Justification::centred);
    draw ("Step Rate Mode", modeLabelArea, scaleAndTruncate (rowHeight, 0.7f), juce::Justification::centred);
    // Same order as the id suffixes QelStepLfo_Main gives the pairs: values, on/off, rate.
    const char* titles[] = { "Step Wave", "Step OnOff", "Step Rate" };
    for (int i = 0; i < 3; ++i)
        draw (titles[i], labelAreas[i], scaleAndTruncate (rowHeight, 0.58f), juce::Justification::centredTop);
}

// These defaults match the fallbacks in setState, so a missing property and a fresh tree mean the
// same settings; keep the two in step.
void QelStepLfo_ControlPanel::createStateTree()
{
    panelState = juce::ValueTree ("numbsliders");
    panelState.setProperty ("spd", 6, nullptr);
    panelState.setProperty ("start", 0, nullptr);
    panelState.setProperty ("size", 15, nullptr);
    panelState.setProperty ("stepratemode", 0, nullptr);
    panelState.setProperty ("swing", 0, nullptr);
}

// Refreshes the member tree from the controls at each call and returns a reference to it. The tree
// is only as current as the last call, since moving a control does not write to it.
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
    // Assigning a ValueTree shares its node rather than copying it, so a later getPanelState
    // writes into the tree that was passed in. An invalid tree leaves the controls alone, and
    // getPanelState then builds a new one.
    panelState = tree;
    if (! tree.isValid())
        return;
    // Notifies synchronously, so listeners have dealt with the new speed before the next setting
    // is applied.
    speedMenu.setSelectedItemIndex ((int) tree.getProperty ("spd", 6), juce::sendNotificationSync);
    QelParameterGesture::setBoundSlider (startBox, (double) tree.getProperty ("start", 0));
    QelParameterGesture::setBoundSlider (sizeBox, (double) tree.getProperty ("size", 15));
    rateModeSwitch.setToggleState ((bool) tree.getProperty ("stepratemode", false), juce::sendNotificationSync);
    QelParameterGesture::setBoundSlider (swingBox, (double) tree.getProperty ("swing", 0));
}

// Also reached from setState, because setToggleState with notification sends a click message when
// the state changes. A restored state thus switches the rate row as well.
void QelStepLfo_ControlPanel::buttonClicked (juce::Button* b)
{
    if (b->getComponentID() != "stepratemode")
        return;
    // Null if no row was set or if it has been deleted since; the switch then keeps its state
    // without passing it on.
    auto* rates = ratePanel.getComponent();
    if (rates == nullptr)
        return;
    const int mode = rateModeSwitch.getToggleState() ? 1 : 0;
    // The row is rearranged only for a real change of mode.
    if (rates->rateMode != mode)
    {
        rates->rateMode = mode;
        rates->updateRateModeVisibility();
    }
}
