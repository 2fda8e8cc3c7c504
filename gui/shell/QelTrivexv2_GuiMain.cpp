/*
 * Stacks the SEQ1 panel, the centre panel and the settings panel from top to bottom, and passes
 * the section colours down to them. Colours arrive as text at construction and later, row by row,
 * through setRowBaseColour. A timer polls the settings panel for the centre view to show. In
 * compact mode the centre panel is hidden and the other two share the height, so resized lays out
 * again when that mode changes as well as when the size does.
 */
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/shell/QelTrivexv2_CenterPanelMain.h"
#include "gui/shell/ColourText.h"
#include "gui/shell/BackdropImageCache.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1PanelMain.h"
#include "gui/settings/QelTrivexv2_Setting_SettingPanelMain.h"
#include "gui/rows/QelTrivexv2_SEQ_Row23PanelMain.h"
#include "gui/rows/QelTrivexv2_ClockCurvePanelMain.h"
#include "gui/modulation/QelTrivex_Mod_MainPanel.h"
#include "engine/QelRootScaleHandler.h"
#include "engine/SharedScaleState.h"

QelTrivexv2_GuiMain::QelTrivexv2_GuiMain (juce::AudioProcessorValueTreeState& parameters,
                                          QelRootScaleHandler* rootScale,
                                          juce::MidiKeyboardState& keyboardState,
                                          juce::Value seq1Step, juce::Value seq2Step, juce::Value seq3Step,
                                          std::array<juce::Value, 4> unit1Values,
                                          std::array<juce::Value, 4> unit2Values,
                                          const std::array<juce::String, 5>& colourTexts)
{
    // The panels are built before any colour is set, because the colours go to children reached
    // through them. colourTexts holds, in order, SEQ1, SEQ2, SEQ3, the clock-curve area and the
    // modulation section.
    settingsPanel = std::make_unique<QelTrivexv2_Setting_SettingPanelMain> (parameters, rootScale, keyboardState);
    addAndMakeVisible (settingsPanel.get());

    // Each instance has its own scale state: a second instance must never
    // clear this one's changed flag.
    seq1Panel = std::make_unique<QelTrivexv2_SEQ_Row1PanelMain> (
        parameters, seq1Step,
        rootScale != nullptr ? rootScale->getSharedStatePointer() : std::make_shared<SharedScaleState>());
    addAndMakeVisible (seq1Panel.get());
    seq1Panel->setBaseColour (qelutils::colourFromText (colourTexts[0]));

    centrePanel = std::make_unique<QelTrivexv2_CenterPanelMain> (parameters, seq2Step, seq3Step,
                                                                 unit1Values, unit2Values);
    addAndMakeVisible (centrePanel.get());

    auto& rows = centrePanel->rowPanels;
    if (rows.size() > 0 && rows[0] != nullptr)
        rows[0]->setBaseColour (qelutils::colourFromText (colourTexts[1]));
    if (rows.size() > 1 && rows[1] != nullptr)
        rows[1]->setBaseColour (qelutils::colourFromText (colourTexts[2]));
    if (centrePanel->clockCurveArea != nullptr)
        centrePanel->clockCurveArea->setBaseColour (qelutils::colourFromText (colourTexts[3]));
    if (centrePanel->modSection != nullptr)
        centrePanel->modSection->setBaseColour (qelutils::colourFromText (colourTexts[4]));

    // The row settings panels take the same first three colours, so a row and its settings match;
    // seq23Panels holds SEQ2 at 0 and SEQ3 at 1.
    if (auto* seqSettings = settingsPanel->seqSettingPanel.get())
    {
        if (seqSettings->seq1Panel != nullptr)
            seqSettings->seq1Panel->setBaseColour (qelutils::colourFromText (colourTexts[0]));
        if (seqSettings->seq23Panels.size() > 0)
            seqSettings->seq23Panels[0]->setBaseColour (qelutils::colourFromText (colourTexts[1]));
        if (seqSettings->seq23Panels.size() > 1)
            seqSettings->seq23Panels[1]->setBaseColour (qelutils::colourFromText (colourTexts[2]));
    }

    // The three sections are redrawn from images: most of what they show stays
    // the same from one frame to the next.
    for (juce::Component* section : { (juce::Component*) seq1Panel.get(), (juce::Component*) centrePanel.get(),
                                      (juce::Component*) settingsPanel.get() })
    {
        // The component takes ownership of the object passed in, so nothing here deletes it.
        section->setCachedComponentImage (new BackdropImageCache (*section));
        // Its image holds what lies beneath it as well, so the window need not
        // fill that area first.
        section->setOpaque (true);
    }
    setCachedComponentImage (new RepaintsReachChildImages (*this));

    // Sets the colour already held, for the sake of the updateColours call inside, which passes it
    // to the settings panel.
    setBaseColour (panelColours[6]);
    startTimer (displayModeTimerMs);
}

QelTrivexv2_GuiMain::~QelTrivexv2_GuiMain()
{
    // The update and the timer stop first, as their callbacks reach into the panels released
    // below.
    cancelPendingUpdate();
    stopTimer();
    settingsPanel.reset();
    centrePanel.reset();
    seq1Panel.reset();
}

void QelTrivexv2_GuiMain::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();

    if (compactMode)
    {
        // At H = 510, h1 = 352 and lineY = 354: SEQ1 takes 0 to 352, two pixels stay free, and the
        // settings panel takes 354 to 509, one pixel short of the bottom edge. The clamps keep
        // heights from going negative in a tiny window: at H = 3 the settings height is 0.
        const int h1 = (int) ((float) H * 0.692f);
        seq1Bounds = { 0, juce::jmin (0, h1), W, juce::jmax (0, h1) };
        const int lineY = h1 + 2;
        settingsBounds = { 0, juce::jmin (H - 1, lineY), W, juce::jmax (0, H - 1 - lineY) };
        return;
    }

    // At H = 610, top = 219 and bottom = 91, so the centre gets 300 and ends at 519, where the
    // settings panel starts with a height of 90. The centre takes what truncation leaves over, so
    // the three sections meet without a gap.
    const int top = (int) ((float) H * 0.36f);
    const int bottom = (int) ((float) H * 0.15f);
    const int centreH = juce::jmax (H - top, 0) - bottom;
    centreBounds = { 0, top, W, centreH };
    seq1Bounds = { 0, juce::jmin (0, top), W, juce::jmax (0, top) };
    const int cb = top + centreH;
    settingsBounds = { 0, juce::jmin (cb, H - 1), W, juce::jmax (0, H - 1 - cb) };
}

void QelTrivexv2_GuiMain::resized()
{
    // The window mode can change at an unchanged size: lay out again then.
    if (compactMode != layoutWasCompact)
    {
        // An empty rectangle differs from any non-zero size, so updateCachedBounds reports a
        // change and computeLayout runs in full.
        cachedBounds = {};
        layoutWasCompact = compactMode;
    }

    computeLayout();

    if (seq1Panel != nullptr)
        seq1Panel->setBounds (seq1Bounds);

    if (centrePanel != nullptr)
    {
        if (compactMode)
        {
            // The hidden panel keeps its old bounds; it gets the current ones on return to the
            // full layout.
            centrePanel->setVisible (false);
            centrePanel->setEnabled (false);
        }
        else
        {
            centrePanel->setVisible (true);
            centrePanel->setEnabled (true);
            centrePanel->setBounds (centreBounds);
        }
    }

    if (settingsPanel != nullptr)
        settingsPanel->setBounds (settingsBounds);
}

void QelTrivexv2_GuiMain::paint (juce::Graphics& g)
{
    // The compact layout does not touch centreBounds, which may still hold the last full-mode
    // rectangle, so it must not be filled here.
    if (compactMode)
        return;

    g.setColour (sharedResources->skin != 0 ? juce::Colour (0xff181818) : panelColours[3]);
    g.fillRect (centreBounds);
}

void QelTrivexv2_GuiMain::timerCallback()
{
    // The settings panel's choice wins: a mode set through showCentreDisplay lasts until the next
    // tick unless that choice agrees with it.
    if (settingsPanel != nullptr && centrePanel != nullptr)
        centrePanel->setDisplayMode (settingsPanel->getCentreDisplayChoice());
}

void QelTrivexv2_GuiMain::valueChanged (juce::Value&)
{
    // Dropping a queued update first means one change does not recolour twice.
    cancelPendingUpdate();
    handleAsyncUpdate();
}

void QelTrivexv2_GuiMain::handleAsyncUpdate()
{
    updateColours();
}

void QelTrivexv2_GuiMain::updateColours()
{
    // Just the settings panel follows this component's own section colour; SEQ1 and the centre's
    // children keep the ones given to them separately.
    if (settingsPanel != nullptr)
        settingsPanel->setBaseColour (panelColours[6]);
    repaint();
}

void QelTrivexv2_GuiMain::showCentreDisplay (int mode)
{
    if (centrePanel != nullptr)
        centrePanel->setDisplayMode (mode);
}

// Recolours the settings panel of one row and leaves the row itself alone. Row 1 maps to entry 0
// of seq23Panels and row 2 to entry 1; another row number, or a panel that does not exist, is
// ignored.
void QelTrivexv2_GuiMain::setRowBaseColour (int row, const juce::String& hexText)
{
    const auto colour = qelutils::colourFromText (hexText);

    if (settingsPanel == nullptr)
        return;

    auto* seqSettings = settingsPanel->seqSettingPanel.get();
    if (seqSettings == nullptr)
        return;

    auto& valueRows = seqSettings->seq23Panels;

    if (row == 0)
    {
        if (seqSettings->seq1Panel != nullptr)
            seqSettings->seq1Panel->setBaseColour (colour);
    }
    else if (row == 1 && valueRows.size() >= 1)
    {
        valueRows[0]->setBaseColour (colour);
    }
    else if (row == 2 && valueRows.size() >= 2)
    {
        valueRows[1]->setBaseColour (colour);
    }
}
