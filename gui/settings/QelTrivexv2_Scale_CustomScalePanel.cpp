/*
 * Ties twelve toggle buttons to twelve parameters, one for each pitch class. The buttons are
 * stored naturals first and then sharps, while the parameters run in semitone order. The
 * constructor and buttonForPitchClass cross between the two through buttonOfPitchClass, and
 * resized relies on the storage order.
 */
#include "gui/settings/QelTrivexv2_Scale_CustomScalePanel.h"
#include "processor/ParameterTables.h"

namespace
{
// Index into noteButtons of each pitch class.
constexpr int buttonOfPitchClass[12] = { 0, 7, 1, 8, 2, 3, 9, 4, 10, 5, 11, 6 };
// In button order, not semitone order: entry 7 is the first sharp.
const char* const noteNames[12] = { "'c'", "'d'", "'e'", "'f'", "'g'", "'a'", "'b'",
                                    "'c#'", "'d#'", "'f#'", "'g#'", "'a#'" };
} // namespace

QelTrivexv2_Scale_CustomScalePanel::QelTrivexv2_Scale_CustomScalePanel (juce::AudioProcessorValueTreeState& state)
{
    for (int k = 0; k < 12; ++k)
        noteParamIds.add (ParamId::of (ParamIndex::customScaleButton (k)));

    for (int i = 0; i < 12; ++i)
    {
        auto& b = noteButtons[(size_t) i];
        addAndMakeVisible (b);
        b.setLookAndFeel (&buttonStyle.get());
        lookAndFeelRelease.add (b);
        b.setClickingTogglesState (true);
        b.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        b.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (i < 7 ? 0xffddddddu : 0xff000000u));
        b.setTooltip ("custom scale : note " + juce::String (noteNames[i]) + " on/off");
    }

    // k is a pitch class on both sides: k = 1 takes the second ID and, through the table, button
    // 7, which is C#.
    for (int k = 0; k < 12; ++k)
        noteAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (
            state, noteParamIds[k], buttonForPitchClass (k)));
}

QelTrivexv2_Scale_CustomScalePanel::~QelTrivexv2_Scale_CustomScalePanel()
{
    cancelPendingUpdate();
    while (noteAttachments.size() > 0)
        noteAttachments.removeLast();
}

juce::TextButton& QelTrivexv2_Scale_CustomScalePanel::buttonForPitchClass (int pitchClass)
{
    // Out-of-range input is held to the octave: -1 gives C and 12 gives B.
    return noteButtons[(size_t) buttonOfPitchClass[juce::jlimit (0, 11, pitchClass)]];
}

void QelTrivexv2_Scale_CustomScalePanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int m = juce::jmax (1, juce::roundToInt ((float) w * 0.05f));
    const int k = (int) ((float) w * 0.14285715f);
    const int d = h - (int) ((float) h * 0.5f);
    const int rowH = h - 1 - d;
    // k is a seventh of the full width, so the bracket can go negative and the keys stay centred.
    // Width 200 gives m = 10, k = 28 and x0 = 10 - 8 = 2.
    const int x0 = m + (int) ((float) (juce::jmax (w - 2 * m, 0) - 7 * k) * 0.5f);
    const int h2 = (int) ((float) k * 0.5f);
    const int p = juce::jmax (1, juce::roundToInt ((float) w * 0.013f));

    for (int i = 0; i < 7; ++i)
        noteButtonAreas[(size_t) i] = { x0 + i * k, d, k, rowH };
    // Each sharp sits half a key right of its natural. Slot 2 is left out, as E has no sharp
    // before F.
    const int sharpSlots[5] = { 0, 1, 3, 4, 5 };
    for (int i = 0; i < 5; ++i)
        noteButtonAreas[(size_t) (7 + i)] = { x0 + h2 + sharpSlots[i] * k, 0, k, rowH };

    for (size_t i = 0; i < 12; ++i)
    {
        auto& r = noteButtonAreas[i];
        // Insets by p on each side: at width 200, p is 3 and a 28-pixel key becomes 22 wide.
        r = { r.getX() + p, r.getY() + p, juce::jmax (r.getWidth() - 2 * p, 0), juce::jmax (r.getHeight() - 2 * p, 0) };
        noteButtons[i].setBounds (r);
    }
}

void QelTrivexv2_Scale_CustomScalePanel::updateColours()
{
    for (auto& b : noteButtons)
        b.setColour (juce::TextButton::buttonOnColourId, panelColours[6]);
    repaint();
}
