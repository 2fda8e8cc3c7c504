/*
 * Builds the eight matrix rows, binds them to their parameters and shows them in a scrolled panel.
 * Colour travels downwards: the main panel hands its base colour to the view panel, which writes
 * it into the palette of each row and has the row recolour itself. Ownership runs the same way,
 * from main panel to view panel to rows, and each row holds its own attachments.
 */
#include "gui/modulation/QelTrivexv2_Mod_ModMatrixMainPanel.h"
#include "gui/shell/LayoutScaling.h"
#include "processor/ParameterTables.h"
#include "gui/settings/QelTrivexv2_SEQ23_AssignTargetButton.h"

QelTrivexv2_ModMatrix_ViewPanel::~QelTrivexv2_ModMatrix_ViewPanel()
{
    // No queued colour update may outlive the rows it would recolour.
    cancelPendingUpdate();
    for (int i = rows.size(); --i >= 0;)
        rows.remove (i);
}

void QelTrivexv2_ModMatrix_ViewPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const int W = getWidth(), H = getHeight();
    const int mx = juce::jmax (juce::roundToInt (0.004f * (float) W), 2);
    const int my = juce::jmax (juce::roundToInt (0.03f * (float) H), 2);
    const int iw = juce::jmax (W - 2 * mx, 0), ih = juce::jmax (H - 2 * my, 0);
    const int indent = juce::jmax (scaleAndTruncate (W, 0.02f), 1);
    const int x = mx + indent, w = juce::jmax (iw - indent, 0);
    const int rowH = scaleAndTruncate (ih, 0.11f), gap = scaleAndTruncate (H, 0.018f);
    // Centres eight rows and seven gaps in the inner height. With H = 1000, my is 30 and ih is
    // 940; if rowH is 103 and gap 18, the rows need 950, so y0 becomes -5 + 30 = 25 and the last
    // row ends at 975, leaving 25 at both ends.
    const int y0 = (ih - 7 * gap - 8 * rowH) / 2 + my;
    for (int i = 0; i < 8; ++i)
        rowAreas[i] = { x, y0 + i * (gap + rowH), w, rowH };
}

void QelTrivexv2_ModMatrix_ViewPanel::resized()
{
    computeLayout();
    // Stops at the smaller count, so a resize with fewer than eight rows places just those that
    // exist.
    for (int i = 0; i < juce::jmin (8, rows.size()); ++i)
        if (auto* row = rows[i])
            row->setBounds (rowAreas[i]);
}

void QelTrivexv2_ModMatrix_ViewPanel::updateColours()
{
    const auto base = getBaseColour();
    for (auto* row : rows)
    {
        // applyColours reads the row's own palette, so the new colour has to be stored there
        // before that call. The target selector is given its colour separately.
        row->panelColours[sectionColourIndex] = base;
        if (row->targetTypeSelector != nullptr)
            row->targetTypeSelector->setBaseColour (base);
        row->applyColours();
    }
    repaint();
}

QelTrivexv2_Mod_ModMatrixMainPanel::QelTrivexv2_Mod_ModMatrixMainPanel (juce::AudioProcessorValueTreeState& state)
{
    auto view = std::make_unique<QelTrivexv2_ModMatrix_ViewPanel>();
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    for (int i = 0; i < 8; ++i)
    {
        auto* row = view->rows.add (new QelTrivexv2_ModMatrix_AssignUnit (i));
        view->addAndMakeVisible (row);
        using ParamIndex::MatrixSetting;
        auto id = [slot = row->rowIndex] (MatrixSetting setting) -> const juce::String& { return ParamId::matrix (slot, setting); };

        // The row owns its attachments and deletes them before its controls. They are made after
        // the row's constructor has filled the boxes, so the entries are already there to be
        // selected.
        row->comboBoxAttachments.add (new QelComboBoxAttachment (state, id (MatrixSetting::source), row->sourceBox));
        row->comboBoxAttachments.add (new QelComboBoxAttachment (state, id (MatrixSetting::destSeq), row->seqTargetBox));
        row->comboBoxAttachments.add (new QelComboBoxAttachment (state, id (MatrixSetting::destMidi), row->midiTargetBox));
        row->comboBoxAttachments.add (new QelComboBoxAttachment (state, id (MatrixSetting::destCc), row->ccTargetBox));
        row->sliderAttachments.add (new SliderAttachment (state, id (MatrixSetting::sourceMin), row->minBox));
        // The range box is bound to the setting named sourceMax.
        row->sliderAttachments.add (new SliderAttachment (state, id (MatrixSetting::sourceMax), row->rangeBox));
        row->sliderAttachments.add (new SliderAttachment (state, id (MatrixSetting::depth), row->depthKnob));

        if (auto* selector = row->targetTypeSelector.get())
            selector->bindToParameter (state, id (MatrixSetting::destMain));
        // Has to follow the binding, which may change the selected type. Without this call all
        // three target boxes would stay visible on top of each other.
        row->updateTargetView();
    }

    viewPanel = std::move (view);
    addAndMakeVisible (viewPanel.get());
    addAndMakeVisible (viewport);
    viewport.setLookAndFeel (&scrollbarStyle);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, getBaseColour());
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::backgroundColourId,
                                               getBaseColour().withAlpha ((juce::uint8) 0x26));
    // The main panel alone owns the view panel; the viewport only shows it.
    viewport.setViewedComponent (viewPanel.get(), false);
    // Promises JUCE that paint covers every pixel; the fillAll there keeps that promise as long as
    // palette entry 3 is not transparent.
    setOpaque (true);
}

QelTrivexv2_Mod_ModMatrixMainPanel::~QelTrivexv2_Mod_ModMatrixMainPanel()
{
    cancelPendingUpdate();
    // Detached first, so the viewport no longer refers to the view panel when it is deleted.
    viewport.setViewedComponent (nullptr, false);
    viewPanel.reset();
}

void QelTrivexv2_Mod_ModMatrixMainPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const int W = getWidth(), H = getHeight();
    const int m = scaleAndTruncate (W, 0.03f);
    const int h = scaleAndTruncate (H, 2.6f);
    viewArea = { m, juce::jmin (h, 0), juce::jmax (W - 2 * m, 0), juce::jmax (h, 0) };
}

void QelTrivexv2_Mod_ModMatrixMainPanel::resized()
{
    computeLayout();
    viewport.setBounds (0, 0, getWidth(), getHeight());
    viewport.setScrollBarThickness (juce::jmax (scaleAndTruncate (getHeight(), 0.025f), 2));
    if (viewPanel != nullptr)
        viewPanel->setBounds (viewArea);
}

void QelTrivexv2_Mod_ModMatrixMainPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelColours[3]);
}

void QelTrivexv2_Mod_ModMatrixMainPanel::updateColours()
{
    if (viewPanel != nullptr)
        viewPanel->setBaseColour (getBaseColour());
    const auto thumb = getBaseColour().brighter (0.3f);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, thumb);
    viewport.getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, thumb);
    repaint();
}
