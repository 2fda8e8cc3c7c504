#include "gui/modulation/QelStepLfo_ToggleRow.h"
#include "gui/lookandfeel/ModuleButtonStyles.h"
#include "gui/shell/MidiLearnClickSwitch.h"
#include "gui/shell/ParameterGesture.h"

namespace
{
using namespace qelsteplfo;
} // namespace

QelStepLfo_ToggleRow::QelStepLfo_ToggleRow (const juce::String& cellName, const juce::String& cellText,
                                            const juce::String& tooltip, CellColours colours,
                                            const juce::Identifier& type, const juce::String& prefix,
                                            bool defaultOn, bool asFlags)
    : treeType (type), keyPrefix (prefix), defaultState (defaultOn), writesFlags (asFlags), cellColours (colours)
{
    for (int i = 0; i < numSteps; ++i)
    {
        auto* b = cells.add (new juce::TextButton (cellName));
        styleRelease.add (b);
        b->setButtonText (cellText);
        b->setTooltip (tooltip);
        b->setClickingTogglesState (false);
        // The row handles the mouse: a press and a drag switch a run of cells.
        b->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (b);
    }
    createStateTree();
    updateColours();
}

void QelStepLfo_ToggleRow::updateColours()
{
    const auto base = baseColour();
    for (auto* b : cells)
    {
        b->setColour (juce::TextButton::buttonOnColourId, base.brighter (cellColours.onBrighter).withAlpha (cellColours.onAlpha));
        b->setColour (juce::TextButton::buttonColourId, base.withAlpha (cellColours.offAlpha));
        b->setColour (juce::TextButton::textColourOnId, base.brighter (0.5f));
        b->setColour (juce::TextButton::textColourOffId, base.withAlpha (cellColours.textOffAlpha));
    }
}

QelStepLfo_ToggleRow::~QelStepLfo_ToggleRow()
{
    attachments.clear();
}

void QelStepLfo_ToggleRow::resized()
{
    for (int i = 0; i < numSteps; ++i)
        cells[i]->setBounds (columnCell (getWidth(), getHeight(), i));
}

int QelStepLfo_ToggleRow::cellAt (juce::Point<int> p) const
{
    // Only a cell itself takes the pointer: the gaps between cells and the
    // space round them belong to none (a cell of no width takes nothing).
    for (int i = 0; i < cells.size(); ++i)
        if (cells[i]->getBounds().contains (p))
            return i;
    return -1;
}

bool QelStepLfo_ToggleRow::isInCellBand (juce::Point<int> p) const
{
    auto band = cells.getFirst()->getBounds();
    band.setRight (cells.getLast()->getRight());
    return band.contains (p);
}

void QelStepLfo_ToggleRow::mouseDown (const juce::MouseEvent& e)
{
    gestureActive = false;
    lastBandX.reset();
    // The right button and the learn gesture open menus elsewhere; they switch nothing.
    if (qelutils::isLearnGesture (*this, e))
        return;
    gestureActive = true;
    const auto p = e.getPosition();
    if (isInCellBand (p))
        lastBandX = p.x;
    // A press outside every cell switches nothing; a drag from it then gives
    // the cells it reaches the state of the last press that hit a cell.
    const int cell = cellAt (p);
    if (cell < 0)
        return;
    dragState = ! cells[cell]->getToggleState();
    cells[cell]->setToggleState (dragState, juce::sendNotificationSync);
}

void QelStepLfo_ToggleRow::mouseDrag (const juce::MouseEvent& e)
{
    if (! gestureActive)
        return;
    const auto p = e.getPosition();
    // Off the row the pointer is over no cell, and the way back in is unknown.
    if (! isInCellBand (p))
    {
        lastBandX.reset();
        return;
    }
    // Between two positions on the row the pointer crossed every cell in
    // between: a fast drag switches the whole run, a drag in a gap none.
    const int from = juce::jmin (p.x, lastBandX.value_or (p.x)), to = juce::jmax (p.x, lastBandX.value_or (p.x));
    lastBandX = p.x;
    for (auto* c : cells)
        if (c->getX() <= to && c->getRight() > from && c->getToggleState() != dragState)
            c->setToggleState (dragState, juce::sendNotificationSync);
}

void QelStepLfo_ToggleRow::mouseUp (const juce::MouseEvent&)
{
    gestureActive = false;
    lastBandX.reset();
}

void QelStepLfo_ToggleRow::rotateInWindow (int direction, int start, int size)
{
    rotate (direction, start, size, [this] (int i) { return cells[i]->getToggleState(); },
            [this] (int i, bool v) { cells[i]->setToggleState (v, juce::sendNotificationSync); });
}

void QelStepLfo_ToggleRow::createStateTree()
{
    panelState = juce::ValueTree (treeType);
    for (int n = 1; n <= numSteps; ++n)
        panelState.setProperty (keyPrefix + juce::String (n), writesFlags ? juce::var (defaultState) : juce::var ((int) defaultState), nullptr);
}

juce::ValueTree& QelStepLfo_ToggleRow::getPanelState()
{
    if (! panelState.isValid())
        createStateTree();
    for (int n = 1; n <= numSteps; ++n)
    {
        const bool on = cells[n - 1]->getToggleState();
        panelState.setProperty (keyPrefix + juce::String (n), writesFlags ? juce::var (on) : juce::var ((int) on), nullptr);
    }
    return panelState;
}

void QelStepLfo_ToggleRow::setState (const juce::ValueTree& tree)
{
    panelState = tree;
    if (! tree.isValid())
        return;
    for (int n = 1; n <= numSteps; ++n)
    {
        const bool on = tree.getProperty (keyPrefix + juce::String (n), defaultState);
        cells[n - 1]->setToggleState (on, juce::sendNotificationSync);
    }
}

QelStepLfo_LockButtonPanel::QelStepLfo_LockButtonPanel()
    : QelStepLfo_ToggleRow ("Step Lock", "Lock", "Lock  :  turn on this,  step waveform of this step will be locked",
                            { 0.2f, 0xff, 0xff, 0x3f }, "steplock", "lock_step", false, true)
{
    cellStyle = std::make_unique<QelModule_CLAF_LockButton>();
    for (auto* b : cells)
        b->setLookAndFeel (cellStyle.get());
}

QelStepLfo_StepOnOffPanel::QelStepLfo_StepOnOffPanel()
    : QelStepLfo_ToggleRow ("Step OnOff", {}, {}, { 0.1f, 0xf3, 0x33, 0x4c }, "steponoff", "onoff_step", true, false)
{
    cellStyle = std::make_unique<QelModule_CLAF_StepOnOffButton>();
    for (auto* b : cells)
        b->setLookAndFeel (cellStyle.get());
}
