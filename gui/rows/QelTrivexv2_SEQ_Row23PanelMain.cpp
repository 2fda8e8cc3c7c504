/*
 * Builds the panel of a value row and keeps it in step with the playing position, the picked
 * colour and the step window. The constructor creates the children, then binds the header to the
 * parameters. At run time two listened values drive the panel: the step position moves the lit
 * light, and a picked colour goes into panelColours[6] and from there to the children, the row
 * relay and the settings store. A change of the start or size box updates the step panels.
 * computeLayout fills the rectangles and paths, resized places the children by them and paint
 * draws from them.
 */
#include "gui/rows/QelTrivexv2_SEQ_Row23PanelMain.h"
#include "processor/ParameterTables.h"
#include "gui/rows/StepRowParts.h"
#include "gui/shell/ColourText.h"
#include "gui/shell/QelRowColourRelay.h"
#include "gui/shell/QelUiStateStore.h"
#include "gui/shell/LayoutScaling.h"

#include <utility>

QelTrivexv2_SEQ_Row23PanelMain::QelTrivexv2_SEQ_Row23PanelMain (juce::AudioProcessorValueTreeState& parameters,
                                                                juce::Value stepPositionSource, int index)
    : rowIndex (index)
{
    // The step panels, the header binding and the state key all take this number: rowIndex 0 gives
    // 2, hence "ui_seq2_bottompanel". Each callee subtracts its own offset from it.
    const int rowNumber = rowIndex + 2;
    const auto c = panelColours[6];

    for (int i = 0; i < 16; ++i)
    {
        auto* panel = stepPanels.add (new QelTrivexv2_SEQ_Row23StepPanel (parameters, rowNumber, i));
        addAndMakeVisible (panel);

        auto& led = stepLeds[(size_t) i];
        addAndMakeVisible (led);
        led.setOn (false);
        // The cast picks the withAlpha overload that takes 0 to 255. A plain int would be
        // ambiguous between that one and the float overload.
        led.setOnColour (c.brighter (0.2f).withAlpha ((juce::uint8) 0xff));
        led.setOffColour (c.darker (1.9f));
    }

    // referTo notifies listeners that are already registered, so the listener is added after it.
    // No light is lit until the source reports a change, and litStep stays at -1 until then.
    stepPosition.referTo (stepPositionSource);
    stepPosition.addListener (this);

    // The value rows keep the dark skin's header colours in either skin.
    header.addControls (*this, c, panelColours[11], panelColours[12], false, false,
                        "Speed  :  sets the running speed of the sequencer unit", *this);

    toolSelector = std::make_unique<QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton> (false);
    addAndMakeVisible (*toolSelector);

    randomizePanel = std::make_unique<QelTrivexv2_SEQ_Row23RndPanel> (rowIndex);
    addAndMakeVisible (*randomizePanel);
    randomizePanel->attachParameters (parameters);
    setAllPanel = std::make_unique<QelTrivexv2_SEQ_Row23SetAllPanel> (rowIndex);
    addAndMakeVisible (*setAllPanel);
    rotateDuplicatePanel = std::make_unique<QelTrivexv2_SEQ_Row23RotDupPanel> (rowIndex);
    addAndMakeVisible (*rotateDuplicatePanel);

    // Added after the tool panels, so it lies in front of them. pickedValue only signals that a
    // colour was picked; valueChanged reads the colour itself from currentColour.
    header.addColourButton (*this, c, false);
    colourValue.referTo (header.colourButton.pickedValue);
    colourValue.addListener (this);

    // Must follow addControls, which creates the direction panel used here without a null check
    // and registers this panel as listener of the start and size boxes. A stored value that moves
    // a box therefore reaches sliderValueChanged during this call, so the step panels must already
    // exist.
    header.bindParameters (parameters, rowNumber);

    // A stored window that equals the boxes' initial values made no change
    // notification: apply it once here.
    applyStepWindow();
    toolSelector->setStateKey (parameters, "ui_seq" + juce::String (rowNumber) + "_bottompanel");
    // Comes after setStateKey, so that it works from the selectedTool that call leaves behind.
    showSelectedTool();
}

QelTrivexv2_SEQ_Row23PanelMain::~QelTrivexv2_SEQ_Row23PanelMain()
{
    // A queued update would call updateColours on a panel that is being taken down, so it is
    // dropped before anything else.
    cancelPendingUpdate();
    stepPosition.removeListener (this);
    colourValue.removeListener (this);
}

//==============================================================================
void QelTrivexv2_SEQ_Row23PanelMain::showSelectedTool()
{
    if (toolSelector != nullptr)
        steprow::showTool ({ randomizePanel.get(), setAllPanel.get(), rotateDuplicatePanel.get() },
                           toolSelector->selectedTool);
}

//==============================================================================
void QelTrivexv2_SEQ_Row23PanelMain::sliderValueChanged (juce::Slider*)
{
    // The header registers this panel on both the start and the size box. It does not matter which
    // of them moved, because the window is worked out again from both values.
    applyStepWindow();
}

void QelTrivexv2_SEQ_Row23PanelMain::applyStepWindow()
{
    steprow::applyStepWindow (stepPanels, (int) header.startBox.getValue(), (int) header.sizeBox.getValue());
}

void QelTrivexv2_SEQ_Row23PanelMain::valueChanged (juce::Value& v)
{
    if (! isEnabled())
    {
        // While disabled, a step report leaves only this flag, which enablementChanged uses later.
        // A colour report is dropped without a trace.
        if (v.refersToSameSourceAs (stepPosition))
            stepMissedWhileDisabled = true;
        return;
    }

    if (v.refersToSameSourceAs (stepPosition))
    {
        showStep (stepPosition.getValue());
    }
    else if (v.refersToSameSourceAs (colourValue))
    {
        panelColours[6] = header.colourButton.currentColour;
        // The new colour is applied at once by the direct call below, so an update still waiting
        // in the queue would only repeat the same work.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
}

void QelTrivexv2_SEQ_Row23PanelMain::showStep (const juce::var& stepValue)
{
    // The leading integer of the value's text: 7.9 lights 7, text without
    // digits reads as 0.
    steprow::showStep (stepLeds, litStep, stepValue.toString().getIntValue());
}

// Runs on disabling too. The isEnabled test comes first and short-circuits, so the flag is read
// and cleared only when the row becomes enabled.
void QelTrivexv2_SEQ_Row23PanelMain::enablementChanged()
{
    // Steps reported while the row was disabled (behind another view) were
    // ignored: show where the row is now, as a row that stayed in view shows
    // it. Only after such a report: the engine's first value (0, before
    // anything has played) is no step a row in view would light.
    if (isEnabled() && std::exchange (stepMissedWhileDisabled, false))
        showStep (stepPosition.getValue());
}

//==============================================================================
void QelTrivexv2_SEQ_Row23PanelMain::updateColours()
{
    const auto c = panelColours[6];

    // The children hold their own base colour, so a change of panelColours[6] here shows in them
    // only after setBaseColour has been called on each.
    for (auto* panel : stepPanels)
        panel->setBaseColour (c);

    for (auto& led : stepLeds)
    {
        led.setOnColour (c.brighter (0.2f).withAlpha ((juce::uint8) 0xff));
        led.setOffColour (c.darker (1.9f));
    }

    header.applyRowColour (c, false);

    for (auto* child : { static_cast<QelTrivexv2_GuiCommon*> (toolSelector.get()),
                         static_cast<QelTrivexv2_GuiCommon*> (randomizePanel.get()),
                         static_cast<QelTrivexv2_GuiCommon*> (setAllPanel.get()),
                         static_cast<QelTrivexv2_GuiCommon*> (rotateDuplicatePanel.get()) })
        if (child != nullptr)
            child->setBaseColour (c);

    // The receivers are found by climbing the parent chain, so a panel that has not been added to
    // a parent yet has nobody to tell.
    if (getParentComponent() != nullptr)
        handOverRowColour (c);

    repaint();
}

// Sends the same text to both receivers under index rowIndex + 1, which is 1 for SEQ2 and 2 for
// SEQ3. Each is looked up separately, so one that is not among the parents is skipped without
// affecting the other.
void QelTrivexv2_SEQ_Row23PanelMain::handOverRowColour (juce::Colour colour)
{
    const auto text = qelutils::colourToText (colour);

    if (auto* main = findParentComponentOfClass<QelRowColourRelay>())
        main->setRowBaseColour (rowIndex + 1, text);

    if (auto* store = findParentComponentOfClass<QelUiStateStore>())
        store->setThemeColour (rowIndex + 1, text);
}

void QelTrivexv2_SEQ_Row23PanelMain::handleAsyncUpdate()
{
    updateColours();
}

//==============================================================================
void QelTrivexv2_SEQ_Row23PanelMain::paint (juce::Graphics& g)
{
    const auto c = panelColours[6];
    const float W = (float) getWidth(), H = (float) getHeight();

    g.setColour (juce::Colour (0xff404040));
    // The line grows with the panel but never gets thinner than one pixel: a width of 1000 gives
    // 2, and widths up to 500 give 1.
    g.strokePath (toolSeparator, juce::PathStrokeType (juce::jmax (W * 0.002f, 1.0f),
                                                       juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (juce::Colour (0xff292929));
    g.strokePath (headerSeparator, juce::PathStrokeType (juce::jmax (H * 0.005f, 1.0f),
                                                         juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (c.darker (0.8f));
    g.drawRect (titleBounds.toFloat(), 1.0f);

    g.setColour (c.brighter (0.3f).withAlpha ((juce::uint8) 0xcc));
    g.setFont (juce::Font ("Bold", 10.0f, juce::Font::bold).withPointHeight (0.6f * (float) titleBounds.getHeight()));
    // The title may be squeezed to 30 percent of its normal width before it is cut short.
    g.drawFittedText ("SEQ" + juce::String (rowIndex + 2), titleBounds, juce::Justification::centred, 1, 0.3f);
}

void QelTrivexv2_SEQ_Row23PanelMain::computeLayout()
{
    // When this returns false, the rectangles of the last run stay as they are, and resized places
    // the children by them again.
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();

    // Header column.
    const int headerWidth = scaleAndTruncate (W, 0.18f);
    headerArea = { 0, 0, headerWidth, H };

    const int titleHeight = scaleAndTruncate (H, 0.17f), titleWidth = scaleAndTruncate (headerWidth, 0.28f);
    // The title is centred on a line at 15 percent of the height: with that line at 30 and a title
    // height of 34 it starts at 13.
    const int titleY = scaleAndTruncate (H, 0.15f) - titleHeight / 2;

    // The path is a member, so without clearing it each new layout would add another line to the
    // old ones.
    headerSeparator.clear();
    headerSeparator.startNewSubPath ((float) headerWidth, 0.0f);
    headerSeparator.lineTo ((float) headerWidth, (float) H);

    const int directionMargin = scaleAndTruncate (headerWidth, 0.06f);
    const int rowGap = juce::jmax (scaleAndTruncate (H, 0.065f), 1);
    directionBounds = { directionMargin, titleY + titleHeight + rowGap,
                        juce::jmax (headerWidth - 2 * directionMargin, 0), scaleAndTruncate (H, 0.135f) };

    const int powerSize = scaleAndTruncate (titleHeight, 0.8f);
    // Centres the power button on the middle of the title, whatever the two heights are.
    const int powerY = titleHeight / 2 + titleY - powerSize / 2;

    const int boxRowMargin = scaleAndTruncate (headerWidth, 0.063f);
    const int boxRowWidth = juce::jmax (headerWidth - 2 * boxRowMargin, 0);
    const int boxWidth = scaleAndTruncate (boxRowWidth, 0.31f), boxGap = scaleAndTruncate (boxRowWidth, 0.05f);
    const int boxRowY = directionBounds.getBottom() + rowGap;
    const int boxHeight = scaleAndTruncate (H, 0.12f);
    // Centres the three boxes by halving the space left over, which can be negative. With
    // boxRowWidth 200, boxWidth 62 and boxGap 10 they need 206, so the row starts 3 pixels left of
    // the margin and ends 3 past it on the right.
    const int firstBoxX = scaleAndTruncate (boxRowWidth - 3 * boxWidth - 2 * boxGap, 0.5f) + boxRowMargin;
    speedMenuBounds = { firstBoxX, boxRowY, boxWidth, boxHeight };
    startBoxBounds = { firstBoxX + boxWidth + boxGap, boxRowY, boxWidth, boxHeight };
    sizeBoxBounds = { firstBoxX + 2 * (boxWidth + boxGap), boxRowY, boxWidth, boxHeight };

    const int colourButtonSize = scaleAndTruncate (W, 0.014f);
    // Set before the curve menu, whose right end is derived from this button.
    colourButtonBounds = { headerWidth - colourButtonSize - juce::jmax (scaleAndTruncate (W, 0.006f), 1),
                           scaleAndTruncate (H, 0.04f), colourButtonSize, colourButtonSize };

    const int powerX = directionBounds.getX() + scaleAndTruncate (directionBounds.getWidth(), 0.08f);
    powerButtonBounds = { powerX, powerY, powerSize, powerSize };
    const int titleGap = juce::jmax (scaleAndTruncate (powerSize, 0.51f), 1);
    const int titleX = powerX + powerSize + titleGap;
    titleBounds = { titleX, titleY, titleWidth, titleHeight };

    const int curveInset = juce::jmax (scaleAndTruncate (powerSize, 0.13f), 1);
    const int curveLeft = titleX + titleWidth + titleGap;
    const int curveRight = colourButtonBounds.getX() - titleGap - 1;
    // The menu fills the gap between title and colour button. If that gap is gone, say curveLeft
    // 90 and curveRight 80, it gets x 80 and width 0 instead of a negative width.
    curveMenuBounds = { juce::jmin (curveLeft, curveRight), titleY + curveInset,
                        juce::jmax (curveRight - curveLeft, 0), juce::jmax (titleHeight - 2 * curveInset, 0) };

    const int selectorInset = scaleAndTruncate (headerWidth, 0.04f);
    const int selectorY = (int) (juce::jmax ((float) H * 0.06f, 1.0f) + (float) (boxRowY + boxHeight + 1));
    toolSelectorBounds = { boxRowMargin + selectorInset, selectorY, juce::jmax (boxRowWidth - 2 * selectorInset, 0),
                           scaleAndTruncate (H, 0.11f) };

    // The divider and the tool area are both derived from toolSelectorBounds, so they can only
    // follow it.
    steprow::makeToolDivider (toolSeparator, toolSelectorBounds, headerWidth);
    toolPanelBounds = steprow::toolArea (headerWidth, H, toolSelectorBounds.getBottom());

    // Lights and step columns.
    const int lightY = scaleAndTruncate (H, 0.09f), lightHeight = scaleAndTruncate (H, 0.0285f);
    // Holds only the vertical band of the lights, with x and width 0; the single lights are in
    // ledBounds.
    ledRowArea = { 0, lightY, 0, lightHeight };

    const int stepMargin = juce::jmax (scaleAndTruncate (W, 0.0037f), 2);
    const int stepLeft = headerWidth + stepMargin + 2, stepRight = W - 2 * stepMargin;
    // With W 1000, headerWidth 180 and stepMargin 3 the area runs from 185 to 994. In a very
    // narrow panel it shrinks to width 0.
    stepArea = { juce::jmin (stepLeft, stepRight), 2, juce::jmax (stepRight - stepLeft, 0), juce::jmax (H - 4, 0) };

    // Empty column rectangles are not stored.
    stepPanelBounds.clear();
    // The columns begin one pixel below the lights. addWithoutMerging keeps one entry per column
    // in order, which lets resized give entry k to step k.
    const int stepTop = lightY + lightHeight + 1;
    for (auto& r : steprow::stepColumns (stepArea, juce::jmin (stepTop, H - 1), juce::jmax (H - 1 - stepTop, 0)))
        stepPanelBounds.addWithoutMerging (r);

    ledBounds.clear();
    const int firstStepWidth = stepPanelBounds.isEmpty() ? 0 : stepPanelBounds.getRectangle (0).getWidth();
    // One width, taken from the first column, serves all lights. A column at x 200 with width 40
    // and a light of 30 puts the light at 200 - 15 + 20 = 205, centred with 5 pixels on either
    // side.
    const int lightWidth = juce::jmax (firstStepWidth - 2 * juce::jmax (scaleAndTruncate (H, 0.05f), 1), 0);
    for (auto& r : stepPanelBounds)
        ledBounds.addWithoutMerging ({ r.getX() - lightWidth / 2 + r.getWidth() / 2, lightY, lightWidth,
                                       juce::jmax (lightHeight, 0) });
}

void QelTrivexv2_SEQ_Row23PanelMain::resized()
{
    computeLayout();

    // Limited by both counts, since the list is shorter than sixteen when columns were empty.
    // Panels without an entry keep their old bounds.
    for (int k = 0; k < stepPanelBounds.getNumRectangles() && k < stepPanels.size(); ++k)
        stepPanels[k]->setBounds (stepPanelBounds.getRectangle (k));

    header.placeControls (directionBounds, powerButtonBounds, curveMenuBounds, speedMenuBounds, startBoxBounds, sizeBoxBounds);
    if (toolSelector != nullptr)
        toolSelector->setBounds (toolSelectorBounds);
    for (auto* tool : { static_cast<juce::Component*> (randomizePanel.get()), static_cast<juce::Component*> (setAllPanel.get()),
                        static_cast<juce::Component*> (rotateDuplicatePanel.get()) })
        if (tool != nullptr)
            tool->setBounds (toolPanelBounds);

    for (int k = 0; k < ledBounds.getNumRectangles() && k < (int) stepLeds.size(); ++k)
        stepLeds[(size_t) k].setBounds (ledBounds.getRectangle (k));

    // placeControls does not cover the colour button, so it is placed here.
    header.colourButton.setBounds (colourButtonBounds);
}
