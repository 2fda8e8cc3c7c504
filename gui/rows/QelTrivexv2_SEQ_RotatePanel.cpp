/*
 * Builds, lays out and runs the rotate and duplicate tools: one class with captions for the first
 * row, and one without for the other two. Shared helpers style the controls and give the buttons
 * component IDs, which later tell the clicks apart. A click goes from buttonClicked to
 * sendRowCommand, which searches the parent chain for a QelRowToolCommands and passes it the row
 * number with a direction or a size. The panels hold no step data, so a tool without such a parent
 * does nothing.
 */
#include "gui/rows/QelTrivexv2_SEQ_RotatePanel.h"
#include "gui/rows/StepRowParts.h"
#include "gui/shell/QelRowToolCommands.h"
#include "gui/shell/LayoutScaling.h"

namespace
{
// The item IDs double as step counts, so sendRowCommand can use the selected ID as the size
// without a lookup. "--" takes ID 1 because a ComboBox keeps 0 for "nothing selected".
void setupSizeMenu (juce::ComboBox& menu, juce::LookAndFeel& look, const QelTrivexv2_CommonColor& palette,
                    const juce::String& tooltip)
{
    steprow::styleToolMenu (menu, look, tooltip);
    menu.addItem ("--", 1);
    for (int n = 2; n <= 8; ++n)
        menu.addItem (juce::String (n), n);

    steprow::setMenuColours (look, palette.panelColours[11], palette.panelColours[12]);
}

// A tool button: its style and tooltip, lit in the row colour with the lit
// text colour given.
void setupButton (QelTrivexv2_GuiCommon& tool, juce::Button& b, const juce::String& tooltip, juce::LookAndFeel* look,
                  juce::Colour textOn)
{
    tool.addAndMakeVisible (b);
    // The button does not own the look, so the look must outlive it. Both panels declare their
    // looks before their buttons, and members are destroyed in reverse order, so the buttons go
    // first.
    b.setLookAndFeel (look);
    b.setTooltip (tooltip);
    steprow::setToolButtonColours (b, tool, textOn);
}

// The arrow pair (IDs "left", "right") and the trigger ("dup"), all heard by the tool.
void wireButtons (juce::Button& left, juce::Button& right, juce::Button& trigger, const juce::String& leftText,
                  const juce::String& rightText, juce::Button::Listener* tool)
{
    left.setButtonText (leftText);
    left.setComponentID ("left");
    // The touching edges of the two arrows are marked as joined, which lets the style draw them as
    // one bar.
    left.setConnectedEdges (juce::Button::ConnectedOnRight);
    right.setButtonText (rightText);
    right.setComponentID ("right");
    right.setConnectedEdges (juce::Button::ConnectedOnLeft);
    trigger.setButtonText ("Trig");
    trigger.setComponentID ("dup");
    for (auto* b : { &left, &right, &trigger })
        b->addListener (tool);
}

// One command for a click, by the button's component ID; nothing for a
// null or unknown button, a duplicate size below 2 or no editor above.
void sendRowCommand (juce::Component& tool, const juce::Button* b, const juce::ComboBox& sizeMenu, int row)
{
    if (b == nullptr)
        return;

    // The IDs must match those set in wireButtons. A mismatch would not fail visibly, it would
    // only make the click do nothing.
    const auto id = b->getComponentID();
    if (id == "left" || id == "right")
    {
        if (auto* commands = tool.findParentComponentOfClass<QelRowToolCommands>())
            commands->rotateRow (row, id == "left" ? 0 : 1);
    }
    else if (id == "dup")
    {
        // With no selection this is 0 and with "--" it is 1, so one test stops both. With "3"
        // selected, duplicateRow receives 3.
        const int n = sizeMenu.getSelectedId();
        if (n < 2)
            return;
        if (auto* commands = tool.findParentComponentOfClass<QelRowToolCommands>())
            commands->duplicateRow (row, n);
    }
}
} // namespace

//==============================================================================
QelTrivexv2_SEQ_Row1RotatePanel::QelTrivexv2_SEQ_Row1RotatePanel()
{
    const auto textOn = panelColours[9];
    setupButton (*this, leftButton, "Arrow  :  rotates step values left", &arrowButtonLaf, textOn);
    setupButton (*this, rightButton, "Arrow  :  rotates step values right", &arrowButtonLaf, textOn);

    addAndMakeVisible (sizeMenu);
    setupSizeMenu (sizeMenu, sizeMenuLaf, *this,
                   "Duplicate Step Size  :  if set this 2, first 2 step will be duplicated and applied to rest of the steps(this case 3 to 16)");

    setupButton (*this, triggerButton, "Trigger  :  trigger step states duplication", &triggerButtonLaf, textOn);
    wireButtons (leftButton, rightButton, triggerButton, "<", ">", this);

    applySkinColours();
}

QelTrivexv2_SEQ_Row1RotatePanel::~QelTrivexv2_SEQ_Row1RotatePanel()
{
    // An update still queued must not reach the panel once its members are being destroyed.
    cancelPendingUpdate();
}

// Runs at construction and again from updateColours, so the menu text follows a change between the
// light and dark skins.
void QelTrivexv2_SEQ_Row1RotatePanel::applySkinColours()
{
    sizeMenu.setColour (juce::ComboBox::textColourId,
                        juce::Colour (sharedResources->isLightSkin() ? 0xff202020 : 0xffdddddd));
    sizeMenu.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff505050));
}

void QelTrivexv2_SEQ_Row1RotatePanel::buttonClicked (juce::Button* b)
{
    sendRowCommand (*this, b, sizeMenu, 0);
}

void QelTrivexv2_SEQ_Row1RotatePanel::computeLayout()
{
    updateCachedBounds();

    const int w = getWidth(), h = getHeight();
    const int x0 = scaleAndTruncate (w, 0.15f), y0 = scaleAndTruncate (h, 0.03f), capW = scaleAndTruncate (w, 0.21f), capH = scaleAndTruncate (h, 0.3f);
    rotateCaptionBounds = { x0, y0, capW, capH };
    // Truncation can leave the pair a pixel narrower than its caption: capW 43 gives two arrows of
    // 21, 42 in all.
    const int arrowW = (int) ((float) capW * 0.5f);

    const int rowTop = y0 + capH + juce::jmax (1, scaleAndTruncate (h, 0.11f));
    const int rowBottom = scaleAndTruncate (h, 0.8f);
    // In a very low panel the minimum gap can push rowTop below rowBottom. With rowTop 30 and
    // rowBottom 24 the controls collapse to y 24 and height 0, and never get a negative height.
    const int y = juce::jmin (rowTop, rowBottom), height = juce::jmax (0, rowBottom - rowTop);

    leftButtonBounds = { x0, y, arrowW, height };
    rightButtonBounds = { x0 + arrowW, y, arrowW, height };

    const int xD = x0 + capW + juce::jmax (1, scaleAndTruncate (w, 0.1f));
    const int dupW = scaleAndTruncate (w, 0.43f);
    duplicateCaptionBounds = { xD, y0, dupW, capH };

    const int menuW = (int) (0.43f * (float) dupW);
    sizeMenuBounds = { xD, y, menuW, height };

    // The menu, the gap and the trigger share the width of the "Duplicate" caption. With dupW 100
    // the menu takes 43 and the gap 7, so the trigger starts at xD + 50 and is 50 wide. With dupW
    // 0 the gap is still 1, and the clamps below keep the trigger at xD with width 0.
    const int xT = xD + menuW + juce::jmax (1, (int) (0.07f * (float) dupW));
    const int xR = xD + dupW;
    triggerButtonBounds = { juce::jmin (xT, xR), y, juce::jmax (0, xR - xT), height };
}

void QelTrivexv2_SEQ_Row1RotatePanel::resized()
{
    // The bounds must be computed first, since the calls below only copy them to the controls.
    computeLayout();
    leftButton.setBounds (leftButtonBounds);
    rightButton.setBounds (rightButtonBounds);
    sizeMenu.setBounds (sizeMenuBounds);
    triggerButton.setBounds (triggerButtonBounds);
}

// Only the lit background follows the row colour here. The lit text was taken from palette entry 9
// in the constructor and does not depend on entry 6.
void QelTrivexv2_SEQ_Row1RotatePanel::updateColours()
{
    applySkinColours();
    for (auto* b : { &leftButton, &rightButton, &triggerButton })
        b->setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
    repaint();
}

void QelTrivexv2_SEQ_Row1RotatePanel::paint (juce::Graphics& g)
{
    g.setFont (juce::Font ("Bold", 1.0f, juce::Font::bold).withPointHeight ((float) rotateCaptionBounds.getHeight() * 0.73f));
    // On the light skin each colour channel is scaled to 62.5 percent, so 200 becomes 125, while
    // alpha stays as it is.
    const float k = sharedResources->isLightSkin() ? 0.625f : 1.0f;
    const auto c = panelColours[8];
    g.setColour (juce::Colour ((juce::uint8) (int) ((float) c.getRed() * k), (juce::uint8) (int) ((float) c.getGreen() * k),
                               (juce::uint8) (int) ((float) c.getBlue() * k), c.getAlpha()));
    g.drawFittedText ("Rotate", rotateCaptionBounds, juce::Justification::centred, 1, 0.3f);
    g.drawFittedText ("Duplicate", duplicateCaptionBounds, juce::Justification::centred, 1, 0.3f);
}

//==============================================================================
QelTrivexv2_SEQ_Row23RotDupPanel::QelTrivexv2_SEQ_Row23RotDupPanel (int index)
    : rowIndex (index)
{
    // The lit text is derived from the row colour, so updateColours has to set it again whenever
    // that colour changes.
    const auto textOn = panelColours[6].brighter (0.1f);
    setupButton (*this, leftButton, "Arrow  :  rotates step values left", &arrowButtonLaf, textOn);
    setupButton (*this, rightButton, "Arrow  :  rotates step values right", &arrowButtonLaf, textOn);

    addAndMakeVisible (sizeMenu);
    setupSizeMenu (sizeMenu, sizeMenuLaf, *this, "Duplicate Step Size  :  if set 2, first 2 step will be duplicated");
    sizeMenu.setColour (juce::ComboBox::textColourId, juce::Colour (0xffdddddd));

    setupButton (*this, triggerButton, "Trigger  :  trigger step states duplication", &triggerButtonLaf, textOn);
    wireButtons (leftButton, rightButton, triggerButton, "c<", "c>", this);
}

QelTrivexv2_SEQ_Row23RotDupPanel::~QelTrivexv2_SEQ_Row23RotDupPanel()
{
    cancelPendingUpdate();
}

void QelTrivexv2_SEQ_Row23RotDupPanel::buttonClicked (juce::Button* b)
{
    // Row 0 belongs to the SEQ1 tool, so index 0 (SEQ2) sends row 1 and index 1 (SEQ3) sends row
    // 2.
    sendRowCommand (*this, b, sizeMenu, rowIndex + 1);
}

void QelTrivexv2_SEQ_Row23RotDupPanel::computeLayout()
{
    updateCachedBounds();

    const int w = getWidth(), h = getHeight();
    // One unit is the width of the arrow pair, of the menu and of the trigger alike.
    const int unitW = scaleAndTruncate (w, 0.21f), x0 = scaleAndTruncate (w, 0.15f);
    const int top = scaleAndTruncate (h, 0.15f), bottom = scaleAndTruncate (h, 0.83f);
    const int y = juce::jmin (top, bottom), height = juce::jmax (0, bottom - top);
    const int arrowW = (int) ((float) unitW * 0.5f);

    leftButtonBounds = { x0, y, arrowW, height };
    rightButtonBounds = { x0 + arrowW, y, arrowW, height };
    // Measured from the real end of the arrows, 2 * arrowW, and not from unitW, which can be one
    // pixel more when it is odd.
    const int xM = x0 + 2 * arrowW + juce::jmax (1, scaleAndTruncate (w, 0.1f));
    sizeMenuBounds = { xM, y, unitW, height };
    // The gap is 9 percent of a unit and at least one pixel: unitW 43 gives 3, unitW 10 gives 1.
    const int xT = xM + unitW + juce::jmax (1, (int) (0.09f * (float) unitW));
    triggerButtonBounds = { xT, y, unitW, height };
}

void QelTrivexv2_SEQ_Row23RotDupPanel::resized()
{
    computeLayout();
    leftButton.setBounds (leftButtonBounds);
    rightButton.setBounds (rightButtonBounds);
    sizeMenu.setBounds (sizeMenuBounds);
    triggerButton.setBounds (triggerButtonBounds);
}

void QelTrivexv2_SEQ_Row23RotDupPanel::updateColours()
{
    for (auto* b : { &leftButton, &rightButton, &triggerButton })
    {
        b->setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
        b->setColour (juce::TextButton::textColourOnId, panelColours[6].brighter (0.1f));
    }
    repaint();
}
