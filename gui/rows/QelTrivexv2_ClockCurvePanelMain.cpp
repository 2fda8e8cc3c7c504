/*
 * Lays out the clock-curve frames in two rows of four and spreads the section's colour to them. A
 * picked colour arrives through a shared value, goes into palette slot 6, and from there to the
 * frames, the colour button and the stored theme.
 */
#include "gui/rows/QelTrivexv2_ClockCurvePanelMain.h"
#include "gui/shell/ColourText.h"
#include "gui/shell/QelUiStateStore.h"
#include "gui/shell/LayoutScaling.h"

QelTrivexv2_ClockCurvePanelMain::QelTrivexv2_ClockCurvePanelMain (juce::AudioProcessorValueTreeState& parameters)
{
    for (int i = 0; i < numCurves; ++i)
        addAndMakeVisible (frames.add (new QelCurveEditorPanelMain (parameters, i)));

    addAndMakeVisible (colourButton);
    colourButton.setLookAndFeel (&colourPickStyle);
    colourButton.setTooltip ("Color Picker  :  pick a base color of this section");
    // colourValue now shares the button's source, so a new pick calls valueChanged here.
    colourValue.referTo (colourButton.pickedValue);
    colourValue.addListener (this);
    colourButton.setColour (juce::TextButton::buttonOnColourId,
                            panelColours[6].brighter (0.2f).withAlpha ((juce::uint8) 0xcc));
}

QelTrivexv2_ClockCurvePanelMain::~QelTrivexv2_ClockCurvePanelMain()
{
    cancelPendingUpdate();
    while (! frames.isEmpty())
        frames.removeLast();
    colourValue.removeListener (this);
}

void QelTrivexv2_ClockCurvePanelMain::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int W = getWidth(), H = getHeight();
    const int p = scaleAndTruncate (W, 0.1f);
    const int bw = juce::jmax (W - 2 * p, 0), bh = H;

    const int d = scaleAndTruncate (H, 0.05f), e = scaleAndTruncate (W, 0.018f);
    colourButtonRect = { d, d, e, e };

    // For an odd height the upper half gets the extra pixel: 401 gives 201.
    const int half = bh - bh / 2;
    const int mx = juce::jmax (scaleAndTruncate (bw, 0.03f), 1), my = juce::jmax (scaleAndTruncate (bh, 0.01f), 1);
    const int iw = juce::jmax (bw - 2 * mx, 0);

    const int fw = scaleAndTruncate (iw, 0.24f), g = scaleAndTruncate (iw, 0.03f);
    const int step = fw + g;
    // Four frames and three gaps take 1.05 of iw, so the offset is negative: with iw 1000 the row
    // is 4 * 240 + 3 * 30 = 1050 wide and starts 25 left of the inner area, reaching into the side
    // margin p.
    const int x1 = p + mx + scaleAndTruncate (iw - 4 * fw - 3 * g, 0.5f);

    const int t = scaleAndTruncate (H, 0.035f);
    const int h = juce::jmax (juce::jmax (half - 2 * my, 0) - t, 0);

    for (int k = 0; k < 4; ++k)
    {
        frameRects[(size_t) k] = { x1 + k * step, my + t, fw, h };
        // Index k + 4 lies right below k. Both rows have the same height; only the upper one is
        // moved down by t.
        frameRects[(size_t) (k + 4)] = { x1 + k * step, half + my, fw, h };
    }
}

void QelTrivexv2_ClockCurvePanelMain::resized()
{
    computeLayout();
    colourButton.setBounds (colourButtonRect);
    for (int i = 0; i < frames.size(); ++i)
        frames[i]->setBounds (frameRects[(size_t) i]);
}

void QelTrivexv2_ClockCurvePanelMain::valueChanged (juce::Value&)
{
    panelColours[6] = colourButton.currentColour;
    // The refresh runs at once, so one still waiting would only repeat it.
    cancelPendingUpdate();
    handleAsyncUpdate();
}

void QelTrivexv2_ClockCurvePanelMain::handleAsyncUpdate()
{
    updateColours();
}

void QelTrivexv2_ClockCurvePanelMain::updateColours()
{
    const auto c = panelColours[6];
    for (auto* frame : frames)
        frame->setBaseColour (c);

    colourButton.setColour (juce::TextButton::buttonOnColourId, c.brighter (0.2f).withAlpha ((juce::uint8) 0xcc));

    // Each refresh also passes the colour on as text; without such a parent it is not stored.
    if (auto* store = findParentComponentOfClass<QelUiStateStore>())
        store->setThemeColour (3, qelutils::colourToText (c));

    repaint();
}
