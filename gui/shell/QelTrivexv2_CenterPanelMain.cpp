/*
 * Builds all the views up front and keeps them alive, so switching views only changes which
 * children are enabled and visible. setDisplayMode picks the view and then runs the layout.
 * computeLayout derives the two row rectangles and the divider between them from the size, and
 * resized hands the rectangles to the children.
 */
#include "gui/shell/QelTrivexv2_CenterPanelMain.h"
#include "gui/rows/QelTrivexv2_SEQ_Row23PanelMain.h"
#include "gui/rows/QelTrivexv2_ClockCurvePanelMain.h"
#include "gui/modulation/QelTrivex_Mod_MainPanel.h"

QelTrivexv2_CenterPanelMain::QelTrivexv2_CenterPanelMain (juce::AudioProcessorValueTreeState& parameters,
                                                          juce::Value seq2Step, juce::Value seq3Step,
                                                          std::array<juce::Value, 4> unit1Values,
                                                          std::array<juce::Value, 4> unit2Values)
{
    clockCurveArea = std::make_unique<QelTrivexv2_ClockCurvePanelMain> (parameters);
    addAndMakeVisible (clockCurveArea.get());

    modSection = std::make_unique<QelTrivex_Mod_MainPanel> (parameters, unit1Values, unit2Values);
    addAndMakeVisible (modSection.get());

    // Order matters: index 0 is SEQ2 and index 1 is SEQ3, and the layout and the owner's colouring
    // rely on it. The array owns the panels. Every child starts visible until the first
    // setDisplayMode call sorts them out.
    addAndMakeVisible (rowPanels.add (new QelTrivexv2_SEQ_Row23PanelMain (parameters, seq2Step, 0)));
    addAndMakeVisible (rowPanels.add (new QelTrivexv2_SEQ_Row23PanelMain (parameters, seq3Step, 1)));
}

void QelTrivexv2_CenterPanelMain::setUiStateStore (QelUiStateStore* store)
{
    modSection->setUiStateStore (store);
}

QelTrivexv2_CenterPanelMain::~QelTrivexv2_CenterPanelMain()
{
    cancelPendingUpdate();
    modSection.reset();
    clockCurveArea.reset();
    for (int i = rowPanels.size(); --i >= 0;)
        rowPanels.remove (i);
}

void QelTrivexv2_CenterPanelMain::setDisplayMode (int mode)
{
    // An out-of-range mode leaves the children as they were, but paint then drops the divider,
    // since that is drawn for mode 0 alone.
    displayMode = mode;

    if (rowPanels.size() >= 2 && rowPanels[0] != nullptr && rowPanels[1] != nullptr
        && mode >= 0 && mode <= 2)
    {
        const auto show = [] (juce::Component* c, bool on)
        {
            if (c == nullptr)
                return;
            c->setEnabled (on);
            c->setVisible (on);
        };

        show (rowPanels[0], mode == 0);
        show (rowPanels[1], mode == 0);
        show (clockCurveArea.get(), mode == 2);
        show (modSection.get(), mode == 1);

        // Runs on each call with mode 1, not just on a change of view, and the main component's
        // timer makes that call repeatedly.
        if (mode == 1 && modSection != nullptr)
            modSection->showModUnit();
    }

    resized();
}

void QelTrivexv2_CenterPanelMain::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();

    dividerPath.clear();
    dividerPath.startNewSubPath (0.0f, (float) H * 0.5f);
    dividerPath.lineTo ((float) W, (float) H * 0.5f);

    // Rows are centred on the quarter lines. At H = 410, a = 102, c = 307 and rowH = 196, so the
    // rows span 4 to 200 and 209 to 405, either side of the divider at 205.
    const int a = (int) ((float) H * 0.25f);
    const int c = (int) ((float) H * 0.75f);
    const int rowH = (int) ((float) H * 0.48f);
    const int half = rowH / 2;
    row2Bounds = { 0, a - half, W, rowH };
    row3Bounds = { 0, c - half, W, rowH };
}

void QelTrivexv2_CenterPanelMain::resized()
{
    computeLayout();

    if (rowPanels.size() > 0 && rowPanels[0] != nullptr)
        rowPanels[0]->setBounds (row2Bounds);
    if (rowPanels.size() > 1 && rowPanels[1] != nullptr)
        rowPanels[1]->setBounds (row3Bounds);
    // These two fill the whole panel. Hidden views get their bounds as well, so a view already has
    // its size when it is shown.
    if (clockCurveArea != nullptr)
        clockCurveArea->setBounds (cachedBounds);
    if (modSection != nullptr)
        modSection->setBounds (cachedBounds);
}

void QelTrivexv2_CenterPanelMain::paint (juce::Graphics& g)
{
    if (displayMode != 0)
        return;

    g.setColour (juce::Colour (0xff353535));
    g.strokePath (dividerPath, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void QelTrivexv2_CenterPanelMain::valueChanged (juce::Value&)
{
    cancelPendingUpdate();
    handleAsyncUpdate();
}

void QelTrivexv2_CenterPanelMain::handleAsyncUpdate()
{
    updateColours();
}

void QelTrivexv2_CenterPanelMain::updateColours()
{
    // No colour is handed down from here: the owner gives each row and section its own.
    repaint();
}
