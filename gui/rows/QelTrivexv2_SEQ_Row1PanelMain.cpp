/*
 * Assembles and runs the SEQ1 row: a header with its controls, three tool panels sharing one area,
 * and sixteen step columns with an LED above each. Parameters reach the controls through bindings
 * made in the constructor, while the running step and the picked colour arrive as Values in
 * valueChanged. A new colour is stored in palette entry 6, and updateColours then spreads it to
 * the children and to the parents that relay or store it. A timer polls the shared scale state and
 * starts the columns' own timers after a change. The constructor creates the columns before
 * binding the header, as the start and size boxes act on them.
 */
#include "gui/rows/QelTrivexv2_SEQ_Row1PanelMain.h"
#include "processor/ParameterTables.h"
#include "gui/rows/StepRowParts.h"
#include "engine/SharedScaleState.h"
#include "gui/shell/ColourText.h"
#include "gui/shell/QelRowColourRelay.h"
#include "gui/shell/QelUiStateStore.h"
#include "gui/shell/LayoutScaling.h"

#include <cstdlib>

namespace
{
// A side from a to b: placed at the smaller end, never negative.
juce::Rectangle<int> spanX (int a, int b, int y, int h)
{
    // With a 50 and b 30 this gives x 30 and width 0, so a cramped layout yields an empty area in
    // place of an inverted one.
    return { juce::jmin (a, b), y, juce::jmax (b - a, 0), h };
}
} // namespace

// A null scale is replaced by a state of the panel's own, so scaleState is never null and the
// timer can lock it without a check.
QelTrivexv2_SEQ_Row1PanelMain::QelTrivexv2_SEQ_Row1PanelMain (juce::AudioProcessorValueTreeState& parameters,
                                                              juce::Value stepPositionSource,
                                                              std::shared_ptr<SharedScaleState> scale)
    : scaleState (scale != nullptr ? std::move (scale) : std::make_shared<SharedScaleState>())
{
    const bool light = isLight();
    const auto c = panelColours[6];

    // After referTo the member shares the caller's source, and this sharing is what valueChanged
    // later tests to recognise a step change.
    stepPosition.referTo (stepPositionSource);
    stepPosition.addListener (this);

    for (int i = 0; i < 16; ++i)
    {
        auto* column = stepColumns.add (new QelTrivexv2_SEQ_Row1StepPanel (parameters, i, this, scaleState));
        addAndMakeVisible (column);

        auto& led = stepLeds[(size_t) i];
        addAndMakeVisible (led);
        led.setOn (false);
        // Alpha is forced to full, so a translucent row colour still gives an opaque LED.
        led.setOnColour (c.brighter (0.2f).withAlpha ((juce::uint8) 0xff));
    }

    header.addControls (*this, c, panelColours[11], panelColours[12], true, light,
                        "Speed  :  sets the running speed of the sequencer", *this);

    toolSelector = std::make_unique<QelTrivexv2_SEQ_Row1RndSetAllRotateSelButton> (true);
    rndPanel = std::make_unique<QelTrivexv2_SEQ_Row1RndPanel>();
    setAllPanel = std::make_unique<QelTrivexv2_SEQ_Row1SetAllPanel>();
    rotatePanel = std::make_unique<QelTrivexv2_SEQ_Row1RotatePanel>();
    for (juce::Component* tool : { static_cast<juce::Component*> (toolSelector.get()),
                                   static_cast<juce::Component*> (rndPanel.get()),
                                   static_cast<juce::Component*> (setAllPanel.get()),
                                   static_cast<juce::Component*> (rotatePanel.get()) })
        addAndMakeVisible (tool);

    header.addColourButton (*this, c, light);
    colourValue.referTo (header.colourButton.pickedValue);
    colourValue.addListener (this);

    // Binding can move the start and size boxes and so trigger applyStepWindow, which by now finds
    // all the columns in place.
    header.bindParameters (parameters, 1);
    // Of the rows' power buttons only the note row's is learnable.
    header.powerButton.setComponentID (ParamId::row (0, ParamIndex::RowSetting::onOff));

    // The key is set before showSelectedTool runs, so the panel shown matches whatever selection
    // the selector holds afterwards.
    toolSelector->setStateKey (parameters, "ui_seq1_bottompanel");
    rndPanel->attachParameters (parameters);

    showSelectedTool();

    // A stored window equal to the boxes' initial values made no change
    // notification: apply it once here, so the columns always match it.
    applyStepWindow();

    startTimer (scalePollMs);
}

QelTrivexv2_SEQ_Row1PanelMain::~QelTrivexv2_SEQ_Row1PanelMain()
{
    // The timer stops and the listeners go before anything is deleted, so no callback can reach a
    // column or tool that is already gone.
    stopTimer();
    cancelPendingUpdate();

    stepPosition.removeListener (this);
    colourValue.removeListener (this);

    while (! stepColumns.isEmpty())
        stepColumns.removeLast();
    rotatePanel.reset();
    setAllPanel.reset();
    rndPanel.reset();
    toolSelector.reset();
}

//==============================================================================
void QelTrivexv2_SEQ_Row1PanelMain::showSelectedTool()
{
    if (toolSelector != nullptr)
        showTool (toolSelector->selectedTool);
}

// The order is that of the list in showTool. Entries can be null, so the loops over this array
// test each one.
std::array<QelTrivexv2_GuiCommon*, 3> QelTrivexv2_SEQ_Row1PanelMain::toolPanels() const
{
    return { rndPanel.get(), setAllPanel.get(), rotatePanel.get() };
}

void QelTrivexv2_SEQ_Row1PanelMain::showTool (int toolIndex)
{
    steprow::showTool ({ rndPanel.get(), setAllPanel.get(), rotatePanel.get() }, toolIndex);
}

//==============================================================================
void QelTrivexv2_SEQ_Row1PanelMain::timerCallback()
{
    bool changed = false;
    {
        // The flag is read and cleared under one lock, so a writer holding the same lock cannot
        // set it between the two steps and have its change lost. The lock is released before the
        // columns are touched. A change that comes later sets the flag again and is seen on the
        // next tick.
        const juce::ScopedLock sl (scaleState->stateLock);
        changed = scaleState->changed.load();
        if (changed)
            scaleState->changed = false;
    }

    if (changed)
        for (auto* column : stepColumns)
            column->startTimer (columnRefreshMs);
}

// Which box moved does not matter, since applyStepWindow reads both start and size again.
void QelTrivexv2_SEQ_Row1PanelMain::sliderValueChanged (juce::Slider*)
{
    applyStepWindow();
}

void QelTrivexv2_SEQ_Row1PanelMain::applyStepWindow()
{
    steprow::applyStepWindow (stepColumns, (int) header.startBox.getValue(), (int) header.sizeBox.getValue());
}

void QelTrivexv2_SEQ_Row1PanelMain::valueChanged (juce::Value& v)
{
    // Told apart by source: comparing contents would take a picked colour
    // whose int equals a step (opaque white is -1) for a step change.
    if (v.refersToSameSourceAs (stepPosition))
    {
        showStep (stepPosition.getValue());
    }
    else if (v.refersToSameSourceAs (colourValue))
    {
        // The colour is read from the button itself and not from the Value, which serves only as
        // the signal.
        panelColours[6] = header.colourButton.currentColour;
        // A refresh already queued is dropped and the work is done at once, so one colour change
        // does not run updateColours twice.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
}

void QelTrivexv2_SEQ_Row1PanelMain::showStep (const juce::var& stepValue)
{
    // Read as atoi reads text: leading digits, none at all reads 0.
    steprow::showStep (stepLeds, litStep, std::atoi (stepValue.toString().toRawUTF8()));
}

//==============================================================================
void QelTrivexv2_SEQ_Row1PanelMain::handleAsyncUpdate()
{
    updateColours();
}

void QelTrivexv2_SEQ_Row1PanelMain::updateColours()
{
    // Palette entry 6 must already hold the new colour, as everything below reads it from here.
    const auto c = panelColours[6];
    const bool light = isLight();

    for (auto* column : stepColumns)
        column->setBaseColour (c);

    for (auto& led : stepLeds)
        led.setOnColour (c.brighter (0.2f).withAlpha ((juce::uint8) 0xff));

    // The off colours follow a skin switch made while the editor is open.
    header.applyRowColour (c, light);

    if (toolSelector != nullptr)
        toolSelector->setBaseColour (c);

    // Dereferenced before the skin is tested, so lightColours has to exist on the dark skin too.
    const auto& lightSet = *sharedResources->lightColours;
    for (auto* box : { &header.curveMenu, &header.speedMenu })
    {
        // On the dark skin the alpha byte is 0, so the menu background is fully transparent and
        // the panel shows through.
        box->setColour (juce::ComboBox::backgroundColourId, light ? lightSet[16] : juce::Colour (0x00dddddd));
        box->setColour (juce::ComboBox::textColourId, light ? lightSet[17] : juce::Colour (0xffdddddd));
        box->setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff505050));
    }

    for (auto* box : { &header.startBox, &header.sizeBox })
    {
        box->setColour (juce::Slider::backgroundColourId, juce::Colour (0x00161616));
        box->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (light ? 0xff202020 : 0xffaaaaaa));
        box->setColour (juce::Slider::textBoxTextColourId, juce::Colour (light ? 0xff121212 : 0xffd0d0d0));
    }

    // Each tool panel takes the row colour as its palette entry 6 and
    // re-applies its own colours.
    for (auto* tool : toolPanels())
        if (tool != nullptr)
            tool->setBaseColour (c);

    const auto text = qelutils::colourToText (c);

    // Each search gives null when there is no such parent, as before this panel is added to the
    // editor. The colour then stays within the row. Index 0 stands for SEQ1 in both calls.
    if (auto* main = findParentComponentOfClass<QelRowColourRelay>())
        main->setRowBaseColour (0, text);

    if (auto* store = findParentComponentOfClass<QelUiStateStore>())
        store->setThemeColour (0, text);

    repaint();
}

//==============================================================================
void QelTrivexv2_SEQ_Row1PanelMain::computeLayout()
{
    // When updateCachedBounds returns false the areas keep their earlier values, and resized
    // places the children from those.
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();

    const int hw = scaleAndTruncate (W, 0.18f);
    headerArea = { 0, 0, hw, H };

    const int pw = scaleAndTruncate (hw, 0.245f), ph = scaleAndTruncate (H, 0.111f);
    const int titleCentreY = scaleAndTruncate (H, 0.1f);
    // Only the y and the size are final here. The x is replaced further down, once the power
    // button has its place.
    titleArea = { hw / 2 - pw / 2, titleCentreY - ph / 2, pw, ph };

    separatorPath.clear();
    separatorPath.startNewSubPath ((float) hw, 0.0f);
    separatorPath.lineTo ((float) hw, (float) H);

    const int mx = scaleAndTruncate (hw, 0.06f);
    const int g1 = juce::jmax (scaleAndTruncate (H, 0.055f), 1);
    dirArea = { mx, titleArea.getY() + ph + g1, juce::jmax (hw - 2 * mx, 0), scaleAndTruncate (H, 0.1f) };

    const int pb = scaleAndTruncate (ph, 0.8f);
    // Centred on the title's height: with the title at y 10, ph 20 and pb 16, the button sits at y
    // 12 and ends at 28.
    powerArea = { 0, titleArea.getY() + ph / 2 - pb / 2, pb, pb };

    const int rh = scaleAndTruncate (H, 0.085f), bw = scaleAndTruncate (hw, 0.38f), g3 = scaleAndTruncate (hw, 0.07f);
    // Half of the width left over goes to each side. With hw 180, bw 68 and g3 12, 32 remain, so
    // lm is 16, the second box starts at 96 and ends at 164, and 16 stay free at the right.
    const int lm = scaleAndTruncate (hw - g3 - 2 * bw, 0.5f);
    const int yA = dirArea.getY() + dirArea.getHeight() + g1;
    const int g4 = juce::jmax (scaleAndTruncate (H, 0.06f), 1);
    const int yB = yA + rh + g4;
    speedLabelArea = { lm, yA, bw, rh };
    speedArea = { lm + bw + g3, yA, bw, rh };
    startArea = { lm, yB, bw, rh };
    sizeArea = { lm + bw + g3, yB, bw, rh };

    const int m3 = scaleAndTruncate (hw, 0.1f);
    const int selY = (int) ((float) (yB + rh) + juce::jmax ((float) H * 0.05f, 1.0f) + 1.0f);
    selectorArea = { m3, selY, juce::jmax (hw - 2 * m3, 0), scaleAndTruncate (H, 0.07f) };

    // Both calls need the finished selectorArea: the divider is built from it and the tool area
    // starts from its bottom edge.
    steprow::makeToolDivider (dividerPath, selectorArea, hw);
    toolArea = steprow::toolArea (hw, H, selectorArea.getBottom());

    const int cs = scaleAndTruncate (W, 0.017f);
    colourButtonArea = { hw - cs - juce::jmax (scaleAndTruncate (W, 0.006f), 1), scaleAndTruncate (H, 0.03f), cs, cs };

    const int g5 = juce::jmax (scaleAndTruncate (pb, 0.51f), 1);
    // The order counts from here on: the power button is placed from dirArea, the title from the
    // power button, and the curve menu from the title's right edge.
    powerArea.setX (dirArea.getX() + scaleAndTruncate (dirArea.getWidth(), 0.08f));
    titleArea.setX (powerArea.getX() + pb + g5);

    const int m = juce::jmax (scaleAndTruncate (pb, 0.13f), 1);
    // Fills the space between the title and the colour button. With the title ending at 120, g5 8
    // and the colour button at 160, it runs from 128 to 151.
    curveArea = spanX (titleArea.getRight() + g5, colourButtonArea.getX() - g5 - 1,
                       titleArea.getY() + m, juce::jmax (ph - 2 * m, 0));

    int m2 = scaleAndTruncate (W, 0.0037f);
    // Keeps at least two pixels of margin: W 500 truncates to 1 and becomes 2, while W 1000 gives
    // 3.
    if (m2 <= 1)
        m2 = 2;
    stepArea = spanX (hw + 2 + m2, W - 2 * m2, 2, juce::jmax (H - 4, 0));

    const int t = scaleAndTruncate (H, 0.055f);
    // The top strip of height t is left out of the columns and holds the LEDs.
    columnAreas = steprow::stepColumns (stepArea, t, juce::jmax (H - t, 0));

    const int lh = scaleAndTruncate (H, 0.025f);
    const int m4 = juce::jmax (scaleAndTruncate (H, 0.05f), 1);
    // The margin m4 comes from the panel height, so a taller panel of the same width has narrower
    // LEDs, down to width 0.
    const int lw = juce::jmax (columnAreas[0].getWidth() - 2 * m4, 0);
    for (int k = 0; k < 16; ++k)
    {
        const auto& col = columnAreas[(size_t) k];
        // Centred on the column: with the column at x 200, width 50 and lw 30, the LED starts at
        // 210. lh is both its y and its height, so lh 5 puts it from 5 to 10.
        ledAreas[(size_t) k] = { col.getX() + col.getWidth() / 2 - lw / 2, lh, lw, lh };
    }
}

void QelTrivexv2_SEQ_Row1PanelMain::resized()
{
    computeLayout();

    for (int k = 0; k < stepColumns.size(); ++k)
        stepColumns[k]->setBounds (columnAreas[(size_t) k]);

    header.placeControls (dirArea, powerArea, curveArea, speedArea, startArea, sizeArea);
    if (toolSelector != nullptr)
        toolSelector->setBounds (selectorArea);
    // All three panels get the same bounds, hidden ones too, so switching tools needs no new
    // layout.
    for (auto* tool : toolPanels())
        if (tool != nullptr)
            tool->setBounds (toolArea);

    for (int k = 0; k < 16; ++k)
        stepLeds[(size_t) k].setBounds (ledAreas[(size_t) k]);

    header.colourButton.setBounds (colourButtonArea);
}

void QelTrivexv2_SEQ_Row1PanelMain::paint (juce::Graphics& g)
{
    const bool light = isLight();
    const auto c = panelColours[6];
    const float Wf = cachedBoundsF.getWidth(), Hf = cachedBoundsF.getHeight();

    g.setColour (juce::Colour (light ? 0xff202020 : 0xff606060));
    // The light skin's line is half as wide as the dark one's, 1.5 against 3 at width 1500, and
    // neither falls below one pixel.
    g.strokePath (dividerPath,
                  juce::PathStrokeType (light ? juce::jmax (Wf * 0.001f, 1.0f) : juce::jmax (Wf * 0.002f, 1.0f),
                                        juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (panelColours[2]);
    g.strokePath (separatorPath, juce::PathStrokeType (juce::jmax (Hf * 0.005f, 1.0f),
                                                       juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Alpha 0xcc is 204 of 255, so the title block is 80 percent opaque and lets some of the
    // background through.
    g.setColour ((light ? c : c.brighter (0.2f)).withAlpha ((juce::uint8) 0xcc));
    g.fillRect (titleArea);

    if (light)
    {
        g.setColour (c.darker (0.5f));
        g.drawRect (titleArea.toFloat(), 1.0f);
    }

    g.setColour (juce::Colour (0xff121212));
    // The 10.0 is only a starting size. withPointHeight replaces it with 60 percent of the title's
    // height, so the text scales with the panel.
    g.setFont (juce::Font ("Bold", 10.0f, juce::Font::bold).withPointHeight ((float) titleArea.getHeight() * 0.6f));
    g.drawFittedText ("SEQ1", titleArea, juce::Justification::centred, 1, 0.3f);

    g.setColour (light ? panelColours[8].darker (0.5f) : panelColours[8]);
    g.setFont (juce::Font ("Bold", 10.0f, juce::Font::bold)
                   .withPointHeight ((float) speedLabelArea.getHeight() * 0.7f));
    g.drawFittedText ("Speed", speedLabelArea, juce::Justification::centred, 1, 0.3f);
}
