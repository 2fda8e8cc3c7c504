/*
 * Checks the key settings page on its own, with a MIDI keyboard state that the test owns and a
 * real processor behind it. The keyboard tests send pointer events or hold a note, then read back
 * the note state or the painted pixels. Binding is tested both ways: a click must reach the
 * parameter, and a parameter change must reach the buttons once the posted messages have been
 * pumped. The last test uses sizes where the layout arithmetic would otherwise go negative.
 */
#include "settings_test_support.h"

#include "gui/settings/QelTrivexv2_Setting_MidiSettingPanel.h"

using namespace settingstest;

namespace
{
struct KeyPage : EditorTestBase
{
    // Declared before the page, which is built with a reference to it, so the state exists first
    // and is destroyed last.
    juce::MidiKeyboardState keys;
    QelTrivexv2_Setting_MidiSettingPanel page { *processor->valueTreeState, keys };
    KeyPage() { page.setSize (800, 100); page.setVisible (true); }

    bool anyNoteOn() const
    {
        // The mask 0xffff has one bit for each of the 16 channels, so a note held on any channel
        // counts.
        for (int n = 0; n < 128; ++n)
            if (keys.isNoteOnForChannels (0xffff, n))
                return true;
        return false;
    }
};
} // namespace

TEST_F (KeyPage, KeyboardIsDisplayOnly)
{
    EXPECT_FALSE (page.keyboard.getWantsKeyboardFocus());
    // Clicks and drags on the keyboard's area reach the page, never a key.
    const auto centre = page.keyboard.getBounds().getCentre();
    auto* hit = page.getComponentAt (centre);
    ASSERT_NE (hit, &page.keyboard);
    ASSERT_NE (hit, nullptr);
    const auto at = centre.toFloat();
    hit->mouseDown (qeltest::mouseEventAt (*hit, at, qeltest::leftButton, at));
    hit->mouseDrag (qeltest::mouseEventAt (*hit, at + juce::Point<float> (50.0f, 0.0f), qeltest::leftButton, at, true));
    hit->mouseUp (qeltest::mouseEventAt (*hit, at, {}, at));
    qeltest::pumpPosted();
    EXPECT_FALSE (anyNoteOn());
    EXPECT_FALSE (page.keyboard.getWantsKeyboardFocus());
}

TEST_F (KeyPage, HeldKeyShowsTheKeyDownColourAfterASectionColourChange)
{
    keys.noteOn (1, 48, 1.0f);
    // The recolour comes after the note so that it has a held key to act on; the pixel must still
    // be 0xff59bed2, not something derived from 0xff123456.
    page.setBaseColour (juce::Colour (0xff123456));
    auto& kb = page.keyboard;
    const auto area = kb.getRectangleForKey (48);
    juce::Image image (juce::Image::ARGB, kb.getWidth(), kb.getHeight(), true);
    {
        juce::Graphics g (image);
        kb.paintEntireComponent (g, false);
    }
    const auto pixel = image.getPixelAt ((int) area.getCentreX(), (int) (area.getBottom() - 1));   // below the note name
    EXPECT_EQ (pixel.getARGB(), 0xff59bed2u);
}

TEST_F (KeyPage, SwitchesAndTriggerModeAreBound)
{
    const char* ids[] = { "key_snapchange", "key_transp", "key_seqtrig" };
    for (int i = 0; i < 3; ++i)
    {
        auto& s = page.switches[(size_t) i];
        EXPECT_EQ (s.getComponentID(), ids[i]);
        click (s);
        EXPECT_EQ (plain (*processor, ids[i]) > 0.5f, s.getToggleState()) << ids[i];
    }

    auto& mode = page.trigModeSelector;
    // Ending on 1 leaves button 1 lit, which the lit-button click below depends on.
    for (int v : { 2, 0, 1 })
    {
        setPlain (*processor, "key_seqtrigmode", (float) v);
        qeltest::pumpPosted();
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ (mode.buttons[b]->getToggleState(), b == v) << v << b;
    }
    WriteSpy spy (*processor);
    click (*mode.buttons[1]);   // lit
    EXPECT_TRUE (spy.writes.isEmpty());
    click (*mode.buttons[2]);
    EXPECT_EQ (plain (*processor, "key_seqtrigmode"), 2.0f);
}

TEST_F (KeyPage, LayoutEdges)
{
    page.setSize (80, 100);   // floor (57 / 29) = 1, held at 2
    EXPECT_FLOAT_EQ (page.keyboard.getKeyWidth(), 2.03f);

    page.setSize (800, 1);   // the strip top would pass its bottom
    EXPECT_EQ (page.zoneSnapRect.getHeight(), 0);

    page.setSize (3, 100);   // L >= R: switches keep their size at W - 1
    EXPECT_EQ (page.switchRects[0].getX(), 2);
    // 0.224 * 79 is 17.696, cut to 17, so the switch reaches past the 3-pixel page while its label
    // gets no width.
    EXPECT_EQ (page.switchRects[0].getWidth(), (int) (0.224f * 79));
    EXPECT_EQ (page.switchLabelRects[0].getWidth(), 0);
    EXPECT_EQ (page.selectorRect.getWidth(), 0);

    for (int size = 0; size <= 10; ++size)
        page.setSize (size, size);
}
