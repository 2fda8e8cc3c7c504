#include "gui/rows/QelTrivexv2_SEQ_Row23PanelMain.h"
#include "processor/ParameterTables.h"
#include "gui/rows/StepRowParts.h"
#include "gui/shell/ColourText.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/shell/Qeltrivexv2AudioProcessorEditor.h"

namespace
{
// Integer part, towards zero, of the single-precision product.
int t_ (int v, float k) noexcept
{
    return (int) ((float) v * k);
}
} // namespace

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

    addAndMakeVisible (powerButton);
    steprow::stylePowerButton (powerButton, powerButtonLaf, c, false);

    directionPanel = std::make_unique<QelTrivexv2_SEQ_SeqDirPanel> (false);
    addAndMakeVisible (*directionPanel);

    setupRowMenu (speedMenu);
    speedMenu.setTooltip ("Speed  :  sets the running speed of the sequencer unit");
    steprow::addSpeedItems (speedMenu);
    steprow::setMenuColours (menuLaf, panelColours[11], panelColours[12]);

    setupRowMenu (curveMenu);
    curveMenu.setTooltip ("Curve  :  sets the clock curve for the sequencer unit");
    steprow::addCurveItems (curveMenu);

    setupRowNumberBox (startBox);
    startBox.setName ("Start ");
    startBox.setTooltip ("Start  :  sets the start positon of the sequencer");
    startBox.addListener (this);

    setupRowNumberBox (sizeBox);
    sizeBox.setName ("Size ");
    sizeBox.setTooltip ("Size  :  sets the step size of the sequencer");
    sizeBox.addListener (this);

    toolSelector = std::make_unique<QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton> (false);
    addAndMakeVisible (*toolSelector);

    randomizePanel = std::make_unique<QelTrivexv2_SEQ_Row23RndPanel> (rowIndex);
    addAndMakeVisible (*randomizePanel);
    randomizePanel->attachParameters (parameters);
    setAllPanel = std::make_unique<QelTrivexv2_SEQ_Row23SetAllPanel> (rowIndex);
    addAndMakeVisible (*setAllPanel);
    rotateDuplicatePanel = std::make_unique<QelTrivexv2_SEQ_Row23RotDupPanel> (rowIndex);
    addAndMakeVisible (*rotateDuplicatePanel);

    addAndMakeVisible (colourButton);
    colourButton.setLookAndFeel (&colourPickLaf);
    colourButton.setTooltip ("Color Picker  :  pick a color for this section");
    colourValue.referTo (colourButton.pickedValue);
    colourValue.addListener (this);
    colourButton.setColour (juce::TextButton::buttonOnColourId, c.brighter (0.2f).withAlpha ((juce::uint8) 0xcc));

    using ParamIndex::RowSetting;
    const int paramRow = rowNumber - 1;

    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (parameters, ParamId::row (paramRow, RowSetting::onOff), powerButton));
    directionPanel->attachParameter (parameters, ParamId::row (paramRow, RowSetting::direction));

    auto bindMenu = [&] (juce::ComboBox& menu, const juce::String& id)
    {
        comboBoxAttachments.add (new QelComboBoxAttachment (parameters, id, menu));
        menu.setComponentID (id);
    };
    bindMenu (speedMenu, ParamId::row (paramRow, RowSetting::speed));
    bindMenu (curveMenu, ParamId::row (paramRow, RowSetting::clockCurve));

    auto bindBox = [&] (juce::Slider& box, const juce::String& id)
    {
        sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (parameters, id, box));
        box.setComponentID (id);
    };
    bindBox (startBox, ParamId::row (paramRow, RowSetting::start));
    bindBox (sizeBox, ParamId::row (paramRow, RowSetting::size));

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

void QelTrivexv2_SEQ_Row23PanelMain::setupRowMenu (juce::ComboBox& menu)
{
    addAndMakeVisible (menu);
    steprow::styleMenu (menu, menuLaf, juce::Colour (0xffdddddd));
}

void QelTrivexv2_SEQ_Row23PanelMain::setupRowNumberBox (juce::Slider& box)
{
    addAndMakeVisible (box);
    steprow::styleNumberBox (box, numberBoxLaf, false);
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
    steprow::applyStepWindow (stepPanels, (int) startBox.getValue(), (int) sizeBox.getValue());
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
        panelColours[6] = colourButton.currentColour;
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

    colourButton.setColour (juce::TextButton::buttonOnColourId, c.brighter (0.2f).withAlpha ((juce::uint8) 0xcc));
    steprow::setPowerColours (powerButton, c, false);

    for (auto* child : { static_cast<QelTrivexv2_GuiCommon*> (directionPanel.get()),
                         static_cast<QelTrivexv2_GuiCommon*> (toolSelector.get()),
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
    const int hw = t_ (W, 0.18f);
    headerArea = { 0, 0, hw, H };

    const int th = t_ (H, 0.17f), tw = t_ (hw, 0.28f);
    const int titleY = t_ (H, 0.15f) - th / 2;

    headerSeparator.clear();
    headerSeparator.startNewSubPath ((float) hw, 0.0f);
    headerSeparator.lineTo ((float) hw, (float) H);

    const int m = t_ (hw, 0.06f);
    const int g = juce::jmax (t_ (H, 0.065f), 1);
    directionBounds = { m, titleY + th + g, juce::jmax (hw - 2 * m, 0), t_ (H, 0.135f) };

    const int ps = t_ (th, 0.8f);
    const int powerY = th / 2 + titleY - ps / 2;

    const int m2 = t_ (hw, 0.063f);
    const int iw = juce::jmax (hw - 2 * m2, 0);
    const int bw = t_ (iw, 0.31f), bg = t_ (iw, 0.05f);
    const int rowY = directionBounds.getBottom() + g;
    const int bh = t_ (H, 0.12f);
    const int x0 = t_ (iw - 3 * bw - 2 * bg, 0.5f) + m2;
    speedMenuBounds = { x0, rowY, bw, bh };
    startBoxBounds = { x0 + bw + bg, rowY, bw, bh };
    sizeBoxBounds = { x0 + 2 * (bw + bg), rowY, bw, bh };

    const int cs = t_ (W, 0.014f);
    colourButtonBounds = { hw - cs - juce::jmax (t_ (W, 0.006f), 1), t_ (H, 0.04f), cs, cs };

    const int powerX = directionBounds.getX() + t_ (directionBounds.getWidth(), 0.08f);
    powerButtonBounds = { powerX, powerY, ps, ps };
    const int pg = juce::jmax (t_ (ps, 0.51f), 1);
    const int titleX = powerX + ps + pg;
    titleBounds = { titleX, titleY, tw, th };

    const int kv = juce::jmax (t_ (ps, 0.13f), 1);
    const int curveLeft = titleX + tw + pg;
    const int curveRight = colourButtonBounds.getX() - pg - 1;
    curveMenuBounds = { juce::jmin (curveLeft, curveRight), titleY + kv,
                        juce::jmax (curveRight - curveLeft, 0), juce::jmax (th - 2 * kv, 0) };

    const int m3 = t_ (hw, 0.04f);
    const int selY = (int) (juce::jmax ((float) H * 0.06f, 1.0f) + (float) (rowY + bh + 1));
    toolSelectorBounds = { m2 + m3, selY, juce::jmax (iw - 2 * m3, 0), t_ (H, 0.11f) };

    steprow::makeToolDivider (toolSeparator, toolSelectorBounds, hw);
    toolPanelBounds = steprow::toolArea (hw, H, toolSelectorBounds.getBottom());

    // Lights and step columns.
    const int ly = t_ (H, 0.09f), lh = t_ (H, 0.0285f);
    ledRowArea = { 0, ly, 0, lh };

    const int sg = juce::jmax (t_ (W, 0.0037f), 2);
    const int stepLeft = hw + sg + 2, stepRight = W - 2 * sg;
    stepArea = { juce::jmin (stepLeft, stepRight), 2, juce::jmax (stepRight - stepLeft, 0), juce::jmax (H - 4, 0) };

    // Empty column rectangles are not stored.
    stepPanelBounds.clear();
    const int st = ly + lh + 1;
    for (auto& r : steprow::stepColumns (stepArea, juce::jmin (st, H - 1), juce::jmax (H - 1 - st, 0)))
        stepPanelBounds.addWithoutMerging (r);

    ledBounds.clear();
    const int w0 = stepPanelBounds.isEmpty() ? 0 : stepPanelBounds.getRectangle (0).getWidth();
    const int lw = juce::jmax (w0 - 2 * juce::jmax (t_ (H, 0.05f), 1), 0);
    for (auto& r : stepPanelBounds)
        ledBounds.addWithoutMerging ({ r.getX() - lw / 2 + r.getWidth() / 2, ly, lw, juce::jmax (lh, 0) });
}

void QelTrivexv2_SEQ_Row23PanelMain::resized()
{
    computeLayout();

    for (int k = 0; k < stepPanelBounds.getNumRectangles() && k < stepPanels.size(); ++k)
        stepPanels[k]->setBounds (stepPanelBounds.getRectangle (k));

    if (directionPanel != nullptr)
        directionPanel->setBounds (directionBounds);
    powerButton.setBounds (powerButtonBounds);
    curveMenu.setBounds (curveMenuBounds);
    speedMenu.setBounds (speedMenuBounds);
    startBox.setBounds (startBoxBounds);
    sizeBox.setBounds (sizeBoxBounds);
    if (toolSelector != nullptr)
        toolSelector->setBounds (toolSelectorBounds);
    for (auto* tool : { static_cast<juce::Component*> (randomizePanel.get()), static_cast<juce::Component*> (setAllPanel.get()),
                        static_cast<juce::Component*> (rotateDuplicatePanel.get()) })
        if (tool != nullptr)
            tool->setBounds (toolPanelBounds);

    for (int k = 0; k < ledBounds.getNumRectangles() && k < (int) stepLeds.size(); ++k)
        stepLeds[(size_t) k].setBounds (ledBounds.getRectangle (k));

    colourButton.setBounds (colourButtonBounds);
}
