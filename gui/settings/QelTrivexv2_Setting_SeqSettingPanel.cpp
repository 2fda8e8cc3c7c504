/*
 * Builds the three sequencer settings panels and lays them out as columns, about 42, 29 and 29
 * percent of the width, with a line between neighbours. resized() first runs computeLayout(),
 * which turns the current size into three areas and a separator path, then hands each area to its
 * panel. paint() only strokes the stored path, and a colour update is passed down to the panels.
 */
#include "gui/settings/QelTrivexv2_Setting_SeqSettingPanel.h"

QelTrivexv2_Setting_SeqSettingPanel::QelTrivexv2_Setting_SeqSettingPanel (juce::AudioProcessorValueTreeState& state,
                                                                          QelRootScaleHandler* scaleHandler)
{
    seq1Panel = std::make_unique<QelTrivexv2_Setting_Seq1SettingPanel> (state, scaleHandler);
    addAndMakeVisible (*seq1Panel);
    for (int i = 0; i < 2; ++i)
        addAndMakeVisible (seq23Panels.add (new QelTrivexv2_Setting_Seq23SettingPanel (state, i)));
}

QelTrivexv2_Setting_SeqSettingPanel::~QelTrivexv2_Setting_SeqSettingPanel()
{
    // A colour update still queued would reach into the child panels, so it is dropped before they
    // are destroyed.
    cancelPendingUpdate();
    while (seq23Panels.size() > 0)
        seq23Panels.removeLast();
    seq1Panel.reset();
}

void QelTrivexv2_Setting_SeqSettingPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int w = getWidth(), h = getHeight();
    // Widths truncate: at 901 pixels SEQ1 gets 376, the rest is 525 and the other two get 262
    // each, which leaves one pixel unused at the right.
    const int w1 = (int) ((float) w * 0.418f);
    seq1Area = { 0, 0, w1, h };
    const int x2 = juce::jmin (w1, w);
    const int rest = juce::jmax (w - w1, 0);
    const int w2 = (int) ((float) rest * 0.5f);
    seq2Area = { x2, 0, w2, h };
    seq3Area = { x2 + w2, 0, w2, h };

    separatorPath.clear();
    separatorPath.startNewSubPath ((float) x2, 1.0f);
    separatorPath.lineTo ((float) x2, (float) h);
    separatorPath.startNewSubPath ((float) (x2 + w2), 1.0f);
    separatorPath.lineTo ((float) (x2 + w2), (float) h);

    // The separators are placed first, on the full column edges; the inset of 2 pixels per side
    // then keeps the panels off them. A column at 376 with width 262 becomes 378 with width 258.
    for (auto* r : { &seq1Area, &seq2Area, &seq3Area })
        *r = { r->getX() + 2, r->getY(), juce::jmax (r->getWidth() - 4, 0), juce::jmax (r->getHeight(), 0) };
}

void QelTrivexv2_Setting_SeqSettingPanel::resized()
{
    computeLayout();
    if (seq1Panel != nullptr)
        seq1Panel->setBounds (seq1Area);
    if (seq23Panels.size() > 0)
        seq23Panels[0]->setBounds (seq2Area);
    if (seq23Panels.size() > 1)
        seq23Panels[1]->setBounds (seq3Area);
}

void QelTrivexv2_Setting_SeqSettingPanel::paint (juce::Graphics& g)
{
    g.setColour (panelColours[2]);
    g.strokePath (separatorPath, juce::PathStrokeType (juce::jmax (0.012f * cachedBoundsF.getHeight(), 1.0f),
                                                       juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void QelTrivexv2_Setting_SeqSettingPanel::updateColours()
{
    // A skin change reaches the SEQ1 settings only this way; it keeps its row
    // colour and re-applies the skin's colours and layout.
    if (seq1Panel != nullptr)
        seq1Panel->triggerAsyncUpdate();
    for (auto* p : seq23Panels)
        p->triggerAsyncUpdate();
    repaint();
}
