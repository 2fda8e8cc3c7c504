#include "gui/rows/QelTrivexv2_SEQ_Row23PanelMain.h"
#include "gui/rows/StepRowParts.h"
#include "gui/shell/ColourText.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/shell/Qeltrivexv2AudioProcessorEditor.h"
#include "gui/shell/LayoutScaling.h"

QelTrivexv2_SEQ_Row23PanelMain::QelTrivexv2_SEQ_Row23PanelMain (juce::AudioProcessorValueTreeState& parameters,
                                                                juce::Value stepPositionSource, int index)
    : rowIndex (index)
{
    const int rowNumber = rowIndex + 2;
    const auto c = panelColours[6];

    for (int i = 0; i < 16; ++i)
    {
        auto* panel = stepPanels.add (new QelTrivexv2_SEQ_Row23StepPanel (parameters, rowNumber, i));
        addAndMakeVisible (panel);

        auto& led = stepLeds[(size_t) i];
        addAndMakeVisible (led);
        led.setOn (false);
        led.setOnColour (c.brighter (0.2f).withAlpha ((juce::uint8) 0xff));
        led.setOffColour (c.darker (1.9f));
    }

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

    header.addColourButton (*this, c, false);
    colourValue.referTo (header.colourButton.pickedValue);
    colourValue.addListener (this);

    header.bindParameters (parameters, rowNumber);

    // A stored window that equals the boxes' initial values made no change
    // notification: apply it once here.
    applyStepWindow();
    toolSelector->setStateKey (parameters, "ui_seq" + juce::String (rowNumber) + "_bottompanel");
    showSelectedTool();
}

QelTrivexv2_SEQ_Row23PanelMain::~QelTrivexv2_SEQ_Row23PanelMain()
{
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
    applyStepWindow();
}

void QelTrivexv2_SEQ_Row23PanelMain::applyStepWindow()
{
    steprow::applyStepWindow (stepPanels, (int) header.startBox.getValue(), (int) header.sizeBox.getValue());
}

void QelTrivexv2_SEQ_Row23PanelMain::valueChanged (juce::Value& v)
{
    if (! isEnabled())
        return;

    if (v.refersToSameSourceAs (stepPosition))
    {
        showStep (stepPosition.getValue());
    }
    else if (v.refersToSameSourceAs (colourValue))
    {
        panelColours[6] = header.colourButton.currentColour;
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

void QelTrivexv2_SEQ_Row23PanelMain::enablementChanged()
{
    // Steps reported while the row was disabled (behind another view) were
    // ignored: show where the row is now.
    if (isEnabled())
        showStep (stepPosition.getValue());
}

//==============================================================================
void QelTrivexv2_SEQ_Row23PanelMain::updateColours()
{
    const auto c = panelColours[6];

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

    if (getParentComponent() != nullptr)
        handOverRowColour (c);

    repaint();
}

void QelTrivexv2_SEQ_Row23PanelMain::handOverRowColour (juce::Colour colour)
{
    const auto text = qelutils::colourToText (colour);

    if (auto* main = findParentComponentOfClass<QelTrivexv2_GuiMain>())
        main->setRowBaseColour (rowIndex + 1, text);

    if (auto* editor = findParentComponentOfClass<Qeltrivexv2AudioProcessorEditor>())
        editor->setThemeColour (rowIndex + 1, text);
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
    g.strokePath (toolSeparator, juce::PathStrokeType (juce::jmax (W * 0.002f, 1.0f),
                                                       juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (juce::Colour (0xff292929));
    g.strokePath (headerSeparator, juce::PathStrokeType (juce::jmax (H * 0.005f, 1.0f),
                                                         juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (c.darker (0.8f));
    g.drawRect (titleBounds.toFloat(), 1.0f);

    g.setColour (c.brighter (0.3f).withAlpha ((juce::uint8) 0xcc));
    g.setFont (juce::Font ("Bold", 10.0f, juce::Font::bold).withPointHeight (0.6f * (float) titleBounds.getHeight()));
    g.drawFittedText ("SEQ" + juce::String (rowIndex + 2), titleBounds, juce::Justification::centred, 1, 0.3f);
}

void QelTrivexv2_SEQ_Row23PanelMain::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();

    // Header column.
    const int hw = scaleAndTruncate (W, 0.18f);
    headerArea = { 0, 0, hw, H };

    const int th = scaleAndTruncate (H, 0.17f), tw = scaleAndTruncate (hw, 0.28f);
    const int titleY = scaleAndTruncate (H, 0.15f) - th / 2;

    headerSeparator.clear();
    headerSeparator.startNewSubPath ((float) hw, 0.0f);
    headerSeparator.lineTo ((float) hw, (float) H);

    const int m = scaleAndTruncate (hw, 0.06f);
    const int g = juce::jmax (scaleAndTruncate (H, 0.065f), 1);
    directionBounds = { m, titleY + th + g, juce::jmax (hw - 2 * m, 0), scaleAndTruncate (H, 0.135f) };

    const int ps = scaleAndTruncate (th, 0.8f);
    const int powerY = th / 2 + titleY - ps / 2;

    const int m2 = scaleAndTruncate (hw, 0.063f);
    const int iw = juce::jmax (hw - 2 * m2, 0);
    const int bw = scaleAndTruncate (iw, 0.31f), bg = scaleAndTruncate (iw, 0.05f);
    const int rowY = directionBounds.getBottom() + g;
    const int bh = scaleAndTruncate (H, 0.12f);
    const int x0 = scaleAndTruncate (iw - 3 * bw - 2 * bg, 0.5f) + m2;
    speedMenuBounds = { x0, rowY, bw, bh };
    startBoxBounds = { x0 + bw + bg, rowY, bw, bh };
    sizeBoxBounds = { x0 + 2 * (bw + bg), rowY, bw, bh };

    const int cs = scaleAndTruncate (W, 0.014f);
    colourButtonBounds = { hw - cs - juce::jmax (scaleAndTruncate (W, 0.006f), 1), scaleAndTruncate (H, 0.04f), cs, cs };

    const int powerX = directionBounds.getX() + scaleAndTruncate (directionBounds.getWidth(), 0.08f);
    powerButtonBounds = { powerX, powerY, ps, ps };
    const int pg = juce::jmax (scaleAndTruncate (ps, 0.51f), 1);
    const int titleX = powerX + ps + pg;
    titleBounds = { titleX, titleY, tw, th };

    const int kv = juce::jmax (scaleAndTruncate (ps, 0.13f), 1);
    const int curveLeft = titleX + tw + pg;
    const int curveRight = colourButtonBounds.getX() - pg - 1;
    curveMenuBounds = { juce::jmin (curveLeft, curveRight), titleY + kv,
                        juce::jmax (curveRight - curveLeft, 0), juce::jmax (th - 2 * kv, 0) };

    const int m3 = scaleAndTruncate (hw, 0.04f);
    const int selY = (int) (juce::jmax ((float) H * 0.06f, 1.0f) + (float) (rowY + bh + 1));
    toolSelectorBounds = { m2 + m3, selY, juce::jmax (iw - 2 * m3, 0), scaleAndTruncate (H, 0.11f) };

    steprow::makeToolDivider (toolSeparator, toolSelectorBounds, hw);
    toolPanelBounds = steprow::toolArea (hw, H, toolSelectorBounds.getBottom());

    // Lights and step columns.
    const int ly = scaleAndTruncate (H, 0.09f), lh = scaleAndTruncate (H, 0.0285f);
    ledRowArea = { 0, ly, 0, lh };

    const int sg = juce::jmax (scaleAndTruncate (W, 0.0037f), 2);
    const int stepLeft = hw + sg + 2, stepRight = W - 2 * sg;
    stepArea = { juce::jmin (stepLeft, stepRight), 2, juce::jmax (stepRight - stepLeft, 0), juce::jmax (H - 4, 0) };

    // Empty column rectangles are not stored.
    stepPanelBounds.clear();
    const int st = ly + lh + 1;
    for (auto& r : steprow::stepColumns (stepArea, juce::jmin (st, H - 1), juce::jmax (H - 1 - st, 0)))
        stepPanelBounds.addWithoutMerging (r);

    ledBounds.clear();
    const int w0 = stepPanelBounds.isEmpty() ? 0 : stepPanelBounds.getRectangle (0).getWidth();
    const int lw = juce::jmax (w0 - 2 * juce::jmax (scaleAndTruncate (H, 0.05f), 1), 0);
    for (auto& r : stepPanelBounds)
        ledBounds.addWithoutMerging ({ r.getX() - lw / 2 + r.getWidth() / 2, ly, lw, juce::jmax (lh, 0) });
}

void QelTrivexv2_SEQ_Row23PanelMain::resized()
{
    computeLayout();

    for (int k = 0; k < stepPanelBounds.getNumRectangles() && k < stepPanels.size(); ++k)
        stepPanels[k]->setBounds (stepPanelBounds.getRectangle (k));

    if (header.directionPanel != nullptr)
        header.directionPanel->setBounds (directionBounds);
    header.powerButton.setBounds (powerButtonBounds);
    header.curveMenu.setBounds (curveMenuBounds);
    header.speedMenu.setBounds (speedMenuBounds);
    header.startBox.setBounds (startBoxBounds);
    header.sizeBox.setBounds (sizeBoxBounds);
    if (toolSelector != nullptr)
        toolSelector->setBounds (toolSelectorBounds);
    for (auto* tool : { static_cast<juce::Component*> (randomizePanel.get()), static_cast<juce::Component*> (setAllPanel.get()),
                        static_cast<juce::Component*> (rotateDuplicatePanel.get()) })
        if (tool != nullptr)
            tool->setBounds (toolPanelBounds);

    for (int k = 0; k < ledBounds.getNumRectangles() && k < (int) stepLeds.size(); ++k)
        stepLeds[(size_t) k].setBounds (ledBounds.getRectangle (k));

    header.colourButton.setBounds (colourButtonBounds);
}
