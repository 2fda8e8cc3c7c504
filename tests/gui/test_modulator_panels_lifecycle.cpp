// Every modulation panel built, sized, painted and destroyed for both units,
// with JUCE assertions failing the test; pictures for a look on request.
#include "gui/modulation/MultiSlider_MouseCover.h"
#include "gui/modulation/QelLfo_Main.h"
#include "gui/modulation/QelMod_RndRstButton.h"
#include "gui/modulation/QelSAH_MainPanel.h"
#include "gui/modulation/qelModulator_PopupWaveSelector.h"
#include "panel_test_support.h"

namespace
{
struct LifecycleTest : paneltest::PanelTest
{
    // Takes one panel through its whole life: bind, publish, size, paint, and destruction when
    // `panel` goes out of scope.
    template <typename Panel>
    void exercise (int unit, const char* name)
    {
        auto panel = std::make_unique<Panel>();
        panel->attachParameters (state, unit);
        // The setter numbers are not the slot numbers: sources 2, 3 and 4 read slots 0, 1 and 3.
        panel->setDisplayValueSource2 (displayValue (unit, 0));
        panel->setDisplayValueSource3 (displayValue (unit, 1));
        panel->setDisplayValueSource4 (displayValue (unit, 3));
        panel->setBaseColour (juce::Colour (0xffd2a059));

        displayValue (unit, 0) = 0.3;
        displayValue (unit, 1) = 0.6;
        displayValue (unit, 3) = 0.4;

        // The first three sizes leave no room for margins or cells, where a division by the width
        // or a negative rectangle would show up.
        for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (3, 3), juce::Point<int> (400, 150) })
        {
            panel->setSize (size.x, size.y);
            qeltest::pumpPosted();
            // An image needs at least one pixel each way, so the canvas stays 1 by 1 while the
            // panel itself is 0 by 0.
            juce::Image image (juce::Image::ARGB, juce::jmax (1, size.x), juce::jmax (1, size.y), true);
            juce::Graphics g (image);
            panel->paintEntireComponent (g, true);
        }

        // A look at the panel: QEL_PANEL_PNG_DIR=/tmp saves it there.
        const auto dir = juce::SystemStats::getEnvironmentVariable ("QEL_PANEL_PNG_DIR", {});
        if (dir.isNotEmpty())
        {
            panel->setSize (560, 210);
            // Slot 0 runs through two ramps from 0 to 0.95 and slot 3 swings between about 0.1 and
            // 0.9. Pumping after each pair delivers the steps one by one instead of just the last.
            for (int i = 0; i < 40; ++i)
            {
                displayValue (unit, 0) = (i % 20) / 20.0;
                displayValue (unit, 3) = 0.5 + 0.4 * std::sin (i * 0.7);
                qeltest::pumpPosted();
            }
            paneltest::paintToImage (*panel, juce::File (dir).getChildFile (juce::String (name) + "_unit" + juce::String (unit + 1) + ".png"));
        }
    }
};
} // namespace

TEST_F (LifecycleTest, EveryPanelOfBothUnitsAtAnySize)
{
    for (int unit = 0; unit < 2; ++unit)
    {
        exercise<QelLfo_Main> (unit, "lfo");
        exercise<QelSAH_MainPanel> (unit, "sah");
    }

    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (3, 3), juce::Point<int> (130, 20) })
    {
        qelModulator_PopupWaveSelector selector;
        QelMod_RndRstButton pair;
        QelLfo_WaveformDisp display;
        // The casts give the braced list one element type; three different pointer types would not
        // deduce.
        for (juce::Component* c : { (juce::Component*) &selector, (juce::Component*) &pair, (juce::Component*) &display })
        {
            c->setSize (size.x, size.y);
            qeltest::pumpPosted();
            juce::Image image (juce::Image::ARGB, juce::jmax (1, size.x), juce::jmax (1, size.y), true);
            juce::Graphics g (image);
            c->paintEntireComponent (g, true);
        }
    }
    // Building, binding, sizing and colouring wrote no parameter.
    EXPECT_TRUE (spy.events().empty()) << spy.trace().joinIntoString (" ");
}

TEST_F (LifecycleTest, PanelDestroyedWithUpdatesPendingAndValuesStillPublishing)
{
    auto panel = std::make_unique<QelSAH_MainPanel>();
    // Sized before it is bound, the reverse of exercise().
    panel->setSize (400, 150);
    panel->attachParameters (state, 1);
    panel->setDisplayValueSource2 (displayValue (1, 0));
    panel->setDisplayValueSource4 (displayValue (1, 3));
    panel->setBaseColour (juce::Colours::orange);
    displayValue (1, 3) = 0.123;
    paneltest::setFromHost (processor, "mod2_sah_srcwave", 6.0f);
    // Destroyed before pumping, so updates posted above are still queued. The writes that follow
    // go to sources that outlive the panel, and a callback still holding the panel would touch
    // freed memory.
    panel.reset();

    displayValue (1, 0) = 0.9;
    displayValue (1, 3) = 0.321;
    qeltest::pumpPosted();
    // The single entry is the host's own change; the panel wrote nothing back, neither while alive
    // nor through a late callback.
    EXPECT_EQ (spy.writtenIDs().joinIntoString (","), "mod2_sah_srcwave");
}
