#pragma once

#include "gui/modulation/QelStepLfo_StepColumns.h"
#include "gui/modulation/qelModulator_GuiCommon.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"

#include <memory>
#include <optional>

// Each row keeps its cells as a small state tree for the step-LFO presets,
// as the step row does (see QelStepLfo_StepPanel.h).

// A row of sixteen toggle cells switched by click or by dragging a run.
class QelStepLfo_ToggleRow : public qelModulator_GuiCommon
{
public:
    struct CellColours { float onBrighter; juce::uint8 onAlpha, offAlpha, textOffAlpha; };

    QelStepLfo_ToggleRow (const juce::String& cellName, const juce::String& cellText, const juce::String& tooltip,
                          CellColours colours, const juce::Identifier& treeType, const juce::String& keyPrefix,
                          bool defaultState, bool writesFlags);
    ~QelStepLfo_ToggleRow() override;

    void resized() override;
    void updateColours() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void rotateInWindow (int direction, int start, int size);
    // The cell containing the point, or -1 (gaps and the space round the cells).
    int cellAt (juce::Point<int> inRow) const;

    // "steplock" (lock_step<n>, flags) or "steponoff" (onoff_step<n>, 0/1).
    juce::ValueTree& getPanelState() override;
    void setState (const juce::ValueTree&);
    void createStateTree();

    const juce::Identifier treeType;
    const juce::String keyPrefix;
    const bool defaultState, writesFlags;

    juce::OwnedArray<juce::TextButton> cells;
    juce::OwnedArray<QelButtonAttachment> attachments;

protected:
    std::unique_ptr<juce::LookAndFeel> cellStyle;

private:
    CellColours cellColours;
    bool isInCellBand (juce::Point<int> inRow) const;

    bool gestureActive = false;
    std::optional<int> lastBandX;   // the last drag position over the row of cells
    bool dragState = false;
    ScopedLookAndFeelRelease styleRelease;
};

class QelStepLfo_LockButtonPanel : public QelStepLfo_ToggleRow
{
public:
    QelStepLfo_LockButtonPanel();
};

class QelStepLfo_StepOnOffPanel : public QelStepLfo_ToggleRow
{
public:
    QelStepLfo_StepOnOffPanel();
};
