/*
 * Lets the user choose where a value row sends its output and how far that output reaches. The
 * outer panel holds the section label and two sliders for minimum and range, and owns an inner
 * panel with the target menu; both get the same row number, from which outputId finds the
 * parameters to attach to. Each panel works out its rectangles in computeLayout, called from
 * resized, and reuses them in paint. Base colour changes start in the outer updateColours, which
 * passes them to the inner panel.
 */
#include "gui/settings/QelTrivexv2_Setting_Seq23SettingPanel.h"
#include "processor/ParameterTables.h"

namespace
{
// Returns a reference, so it relies on ParamId::of giving out a string that outlives the call. Row
// and setting together pick the parameter, which lets one class serve several rows.
const juce::String& outputId (int row, ParamIndex::ValueRowOutput setting) { return ParamId::of (ParamIndex::valueRowOutput (row, setting)); }
}

//==============================================================================
QelTrivexv2_Setting_Seq23AssignPanel::QelTrivexv2_Setting_Seq23AssignPanel (juce::AudioProcessorValueTreeState& tree, int rowIndex)
    : row (rowIndex)
{
    // The highlighted item is shown inverted.
    style.setColour (juce::PopupMenu::backgroundColourId, panelColours[11]);
    style.setColour (juce::PopupMenu::textColourId, panelColours[12]);
    style.setColour (juce::PopupMenu::highlightedTextColourId, panelColours[11]);
    style.setColour (juce::PopupMenu::highlightedBackgroundColourId, panelColours[12]);

    addAndMakeVisible (targetMenu);
    targetMenu.setName ("SEQ1 Menu");
    targetMenu.setLookAndFeel (&style);
    targetMenu.setEditableText (false);
    targetMenu.setJustificationType (juce::Justification::centredLeft);
    targetMenu.setTooltip ("Target Param  :  sets the target param");
    const bool light = sharedResources->skin != 0;
    targetMenu.setColour (juce::ComboBox::backgroundColourId, juce::Colour (light ? 0xff3f3f3f : 0xff2a2a2a));
    targetMenu.setColour (juce::ComboBox::textColourId, panelColours[6].brighter (0.3f));
    targetMenu.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff505050));
    const char* items[] = { "----", "Oct", "Velo", "Gate", "Prob", "Slur", "Mute",
                            "SEQ1 Curv", "SEQ1 Dir", "SEQ1 KnobRng", "SEQ1 Size", "----", "----" };
    // Item IDs start at 1 because a ComboBox keeps 0 for "nothing selected"; "Gate", at index 3,
    // gets ID 4. The position in the list carries the meaning, so inserting or reordering entries
    // would change what a selection stands for.
    for (int i = 0; i < 13; ++i)
        targetMenu.addItem (items[i], i + 1);

    const auto& id = outputId (row, ParamIndex::ValueRowOutput::target);
    // Attached once the list is filled, so that a selection made on attaching has an entry to land
    // on.
    attachments.add (new QelComboBoxAttachment (tree, id, targetMenu));
    targetMenu.setComponentID (id);
}

QelTrivexv2_Setting_Seq23AssignPanel::~QelTrivexv2_Setting_Seq23AssignPanel()
{
    // Drops a colour update that is still queued, then the attachment, while the menu it refers to
    // is alive.
    cancelPendingUpdate();
    attachments.clear();
}

void QelTrivexv2_Setting_Seq23AssignPanel::paint (juce::Graphics& g)
{
    const bool light = sharedResources->skin != 0;
    auto c = panelColours[8];
    // Darkens the title for the light skin by scaling each colour channel to five ninths, so 200
    // becomes 111; alpha is kept.
    if (light)
        c = juce::Colour ((juce::uint8) (c.getRed() * 0.5555556f), (juce::uint8) (c.getGreen() * 0.5555556f),
                          (juce::uint8) (c.getBlue() * 0.5555556f), c.getAlpha());
    g.setColour (c);
    g.setFont (juce::Font ("Bold", 10.0f, juce::Font::bold).withPointHeight (0.6f * (float) titleRect.getHeight()));
    g.drawFittedText ("Target Param", titleRect, juce::Justification::centred, 1, 0.3f);
}

void QelTrivexv2_Setting_Seq23AssignPanel::resized()
{
    computeLayout();
    targetMenu.setBounds (menuRect);
}

void QelTrivexv2_Setting_Seq23AssignPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const int W = getWidth(), H = getHeight();
    // The same margin on both sides, with the width clamped at 0. At 210 x 110 the margin is 23
    // and both rectangles are 164 wide; the title covers y 13 to 41 and, after a gap of 8, the
    // menu y 49 to 79.
    const int m = (int) (0.11f * (float) W), w = juce::jmax (W - 2 * m, 0);
    const int ty = (int) (0.12f * (float) H), th = (int) (0.255f * (float) H);
    titleRect = { m, ty, w, th };
    menuRect = { m, ty + th + juce::jmax ((int) (0.08f * (float) H), 1), w, (int) (0.28f * (float) H) };
}

void QelTrivexv2_Setting_Seq23AssignPanel::updateColours()
{
    targetMenu.setColour (juce::ComboBox::textColourId, panelColours[6].brighter (0.3f));
    targetMenu.setColour (juce::ComboBox::backgroundColourId,
                          juce::Colour (sharedResources->skin != 0 ? 0xff3f3f3f : 0xff2a2a2a));
    repaint();
}

//==============================================================================
QelTrivexv2_Setting_Seq23SettingPanel::QelTrivexv2_Setting_Seq23SettingPanel (juce::AudioProcessorValueTreeState& tree, int rowIndex)
    : row (rowIndex)
{
    assignPanel = std::make_unique<QelTrivexv2_Setting_Seq23AssignPanel> (tree, row);
    addAndMakeVisible (*assignPanel);

    dressLabel();
    // Row 0 is labelled SEQ2 and row 1 SEQ3.
    sectionLabel.setText ("SEQ" + juce::String (row + 2), juce::dontSendNotification);

    const bool light = sharedResources->skin != 0;
    for (auto* box : { &minBox, &rangeBox })
    {
        addAndMakeVisible (*box);
        box->setLookAndFeel (&numberBoxStyle);
        box->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        box->setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
        box->setRotaryParameters (juce::MathConstants<float>::pi * 1.3f, juce::MathConstants<float>::pi * 2.7f, false);
        box->setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
        box->setRange (0.0, 1.0, 0.01);
        box->setColour (juce::Slider::backgroundColourId, sharedResources->themeColour (18));
        box->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (light ? 0xff202020 : 0xffaaaaaa));
        box->setColour (juce::Slider::textBoxTextColourId, juce::Colour (light ? 0xff121212 : 0xffd0d0d0));
    }
    minBox.setName ("Min");
    minBox.setTooltip ("Output Min :  sets the minimum value of seq23 output");
    rangeBox.setName ("Range");
    rangeBox.setTooltip ("Output Range  :  sets the value range of seq23 output (0 to 100%)");

    // The attachments come after the setup loop, since they replace its 0 to 1 range with that of
    // the parameter. The parameter ID doubles as the component ID.
    const auto& minId = outputId (row, ParamIndex::ValueRowOutput::minimum);
    attachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (tree, minId, minBox));
    minBox.setComponentID (minId);
    const auto& rangeId = outputId (row, ParamIndex::ValueRowOutput::range);
    attachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (tree, rangeId, rangeBox));
    rangeBox.setComponentID (rangeId);
}

QelTrivexv2_Setting_Seq23SettingPanel::~QelTrivexv2_Setting_Seq23SettingPanel()
{
    // Same order as in the inner panel: first the pending update, then the attachments, and the
    // sliders only after this body has finished.
    cancelPendingUpdate();
    attachments.clear();
}

// Called by the constructor and again on each colour change, so everything in it must bear
// repeating: adding a label that is already a child of this panel has no effect. The text is left
// out because it depends only on the row.
void QelTrivexv2_Setting_Seq23SettingPanel::dressLabel()
{
    const bool light = sharedResources->skin != 0;
    addAndMakeVisible (sectionLabel);
    sectionLabel.setLookAndFeel (&labelStyle);
    sectionLabel.setEditable (false, false);
    sectionLabel.setComponentID (light ? "light" : "dark");
    sectionLabel.setColour (juce::Label::textColourId, light ? juce::Colour (0xff202020) : panelColours[6]);
    sectionLabel.setColour (juce::Label::backgroundColourId, panelColours[6]);
}

void QelTrivexv2_Setting_Seq23SettingPanel::paint (juce::Graphics& g)
{
    const float fontHeight = 0.7f * (float) outputTitleRect.getHeight();
    if (sharedResources->skin != 0)
    {
        // lightColours is a pointer, so the operator is called by name; a plain [7] would index
        // the pointer itself.
        g.setColour (sharedResources->lightColours->operator[] (7).darker (0.9f));
        g.setFont (juce::Font ("Bold", 10.0f, juce::Font::bold).withPointHeight (fontHeight));
    }
    else
    {
        // The dark skin first lays a bar of about 10 % white under the title, then switches to the
        // stronger white for the text.
        g.setColour (juce::Colour (0x19ffffff));
        g.fillRect (outputTitleRect);
        g.setColour (juce::Colour (0xbbffffff));
        g.setFont (juce::Font ("Medium", 10.0f, juce::Font::bold).withPointHeight (fontHeight));
    }
    g.drawFittedText ("Output", outputTitleRect, juce::Justification::centred, 1, 0.3f);
}

void QelTrivexv2_Setting_Seq23SettingPanel::resized()
{
    computeLayout();
    minBox.setBounds (minRect);
    rangeBox.setBounds (rangeRect);
    if (assignPanel != nullptr)
        assignPanel->setBounds (assignRect);
    sectionLabel.setBounds (labelRect);
}

void QelTrivexv2_Setting_Seq23SettingPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const int W = getWidth(), H = getHeight();
    const float w = (float) W, h = (float) H;
    const int a = (int) (0.07f * h), b = (int) (0.185f * w);
    labelRect = { a, a, b, (int) (0.265f * h) };
    // e is where the inner panel starts: margin, label, a small gap and 31 % of the width for the
    // sliders. At 610 x 130 that is 9 + 112 + 6 + 189 = 316, leaving 294 pixels for the inner
    // panel. On a narrow panel it is clamped to the right edge with width 0.
    const int e = a + b + juce::jmax ((int) (0.01f * w), 1) + (int) (0.31f * w);
    assignRect = { juce::jmin (e, W), 0, juce::jmax (W - e, 0), H };
    const int l = a + b + juce::jmax ((int) (0.03f * w), 1);
    const int r = juce::jmin (e, W) - juce::jmax ((int) (0.015f * w), 1);
    // The slider column lies between l and r, with clamps for the case that they cross. At 610 x
    // 130 it starts at 139 and is 168 wide.
    const int x = juce::jmin (l, r), cw = juce::jmax (r - l, 0);
    const int bottom = (int) (0.93f * h);
    outputTitleRect = { x, juce::jmin ((int) (0.125f * h), bottom), cw, (int) (0.2f * h) };
    const int top = outputTitleRect.getY() + (int) (0.2f * h) + juce::jmax (a, 1);
    const int avail = juce::jmax (bottom - top, 0), y0 = juce::jmin (top, bottom);
    // Splits the space below the title into two boxes and a gap, then centres them. At height 130,
    // avail is 120 - 51 = 69, so the boxes are 24 high with a gap of 13; the 8 pixels left over
    // put the first at y 55 and the second at y 92.
    const int bh = (int) (0.35f * (float) avail), g = juce::jmax ((int) (0.2f * (float) avail), 2);
    const int y1 = y0 + (int) ((float) (avail - 2 * bh - g) * 0.5f);
    minRect = { x, y1, cw, bh };
    rangeRect = { x, y1 + bh + g, cw, bh };
}

void QelTrivexv2_Setting_Seq23SettingPanel::updateColours()
{
    dressLabel();
    // The inner panel keeps its own palette, so the base colour has to be handed on to it here.
    if (assignPanel != nullptr)
        assignPanel->setBaseColour (panelColours[6]);
    const bool light = sharedResources->skin != 0;
    for (auto* box : { &minBox, &rangeBox })
    {
        box->setColour (juce::Slider::backgroundColourId, sharedResources->themeColour (18));
        box->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (light ? 0xff202020 : 0xffaaaaaa));
        box->setColour (juce::Slider::textBoxTextColourId, juce::Colour (light ? 0xffcccccc : 0xffd0d0d0));
    }
    // Emptying the cached bounds gets past the early return in computeLayout, so resized works the
    // rectangles out afresh and places the children again even when the size is the same.
    cachedBounds = {};
    resized();
    repaint();
}
