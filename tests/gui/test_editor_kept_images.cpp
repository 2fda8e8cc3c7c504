// The editor's sections are redrawn from kept images. After a change made
// while the editor is open, it must show what an editor opened afresh in the
// same state shows.
#include "editor_test_support.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/shell/QelTrivexv2_CenterPanelMain.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1PanelMain.h"
#include "gui/rows/QelTrivexv2_SEQ_Row23PanelMain.h"
#include "gui/settings/QelTrivexv2_Setting_SettingPanelMain.h"

#include <functional>
#include <utility>
#include <vector>

namespace
{
struct KeptImages : EditorTestBase
{
    // At a display scale: a HiDPI screen paints the window scaled.
    static juce::Image snapshot (juce::Component& editor, float displayScale = 1.0f)
    {
        return editor.createComponentSnapshot (editor.getLocalBounds(), true, displayScale);
    }

    void setParameter (const juce::String& id, float value)
    {
        auto* p = processor->valueTreeState->getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
};

// The pixels of the area that differ by more than 2 in a channel, and the
// first of them; "" when there are none. Redrawing only what was repainted
// may move an edge pixel's rounding by one where the repainted area ends, as
// a window's partial repaint does; a stale picture differs by far more.
juce::String differences (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    if (a.getBounds() != b.getBounds())
        return "sizes " + a.getBounds().toString() + " and " + b.getBounds().toString();

    const auto far = [] (juce::Colour p, juce::Colour q)
    {
        return std::abs (p.getRed() - q.getRed()) > 2 || std::abs (p.getGreen() - q.getGreen()) > 2
            || std::abs (p.getBlue() - q.getBlue()) > 2 || std::abs (p.getAlpha() - q.getAlpha()) > 2;
    };

    juce::String first;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (far (a.getPixelAt (x, y), b.getPixelAt (x, y)) && count++ == 0)
                first = juce::String (x) + ", " + juce::String (y);

    return count == 0 ? juce::String() : juce::String (count) + " pixels, first at " + first;
}
} // namespace

TEST_F (KeptImages, AChangeWhileOpenShowsAsInAFreshEditor)
{
    struct Change
    {
        const char* name;
        std::function<void (KeptImages&, Qeltrivexv2AudioProcessorEditor&)> apply;
    };

    const Change changes[] {
        { "SEQ1 knob", [] (KeptImages& t, auto&) { t.setParameter ("seqrow1_stp_ptch3", 0.9f); } },
        { "SEQ1 velocity", [] (KeptImages& t, auto&) { t.setParameter ("seqrow1_stp_vel7", 0.1f); } },
        { "SEQ2 knob", [] (KeptImages& t, auto&) { t.setParameter ("seqrow2_stp_val5", 0.8f); } },
        { "SEQ3 step off", [] (KeptImages& t, auto&) { t.setParameter ("seqrow3_stp_onoff2", 0.0f); } },
        { "settings value", [] (KeptImages& t, auto&) { t.setParameter ("seq1set_transp", 20.0f); } },
        { "light skin", [] (KeptImages&, auto& e) { e.selectSkin (1); } },
        { "row colours", [] (KeptImages&, auto& e) {
              auto* main = e.getMainComponent();
              const juce::Colour picks[] { juce::Colour (0xff112233), juce::Colour (0xff445566), juce::Colour (0xffcc2266) };
              QelColorChangeButton* buttons[] { &main->seq1Panel->getColourButton(),
                                                &main->centrePanel->rowPanels[0]->getColourButton(),
                                                &main->centrePanel->rowPanels[1]->getColourButton() };
              for (size_t i = 0; i < 3; ++i)
              {
                  buttons[i]->currentColour = picks[i];
                  buttons[i]->pickedValue = (int) picks[i].getARGB();
              } } },
    };

    // At a fractional display scale as well: the images are kept in the
    // screen's pixels there too.
    std::vector<std::pair<const Change*, float>> runs;
    for (const float displayScale : { 1.0f, 1.5f })
        for (const auto& change : changes)
            runs.emplace_back (&change, displayScale);

    for (const auto& [changeToApply, displayScale] : runs)
    {
        const auto& change = *changeToApply;
        SCOPED_TRACE (change.name);
        SCOPED_TRACE (displayScale);
        processor = std::make_unique<Qeltrivexv2AudioProcessor>();
        processor->settings.setSkinTheme (0);

        auto kept = openEditor();
        qeltest::pumpPosted();
        snapshot (*kept, displayScale);   // the images are made here

        change.apply (*this, *kept);
        qeltest::pumpPosted();
        const auto sections = kept->getLocalArea (kept->getMainComponent(), kept->getMainComponent()->getLocalBounds());
        const auto sectionPixels = (sections.toFloat() * displayScale).getSmallestIntegerContainer();

        // Both editors read some of the state on their timers: the kept one
        // must come to show what the fresh one shows, a stale image never does.
        // The sections, not the top bar: it tells an edited preset from a
        // loaded one, which an editor opened afresh cannot know.
        auto fresh = openEditor();
        juce::String differing;
        qeltest::pumpUntil ([&] {
            differing = differences (snapshot (*kept, displayScale), snapshot (*fresh, displayScale), sectionPixels);
            return differing.isEmpty();
        });
        EXPECT_EQ (differing, juce::String());
        fresh.reset();
        kept.reset();
    }
}

// A repaint at any display scale copies each section from its kept image,
// which stays the same image object (an OpenGL context uploads an image
// again only when it is another one or has changed), and draws nothing of
// the section again.
TEST_F (KeptImages, RepaintsCopyTheSameImagesAtEveryScale)
{
    auto editor = openEditor();
    qeltest::pumpPosted();

    struct PaintCounter : juce::Component
    {
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    } counter;
    editor->getMainComponent()->settingsPanel->addAndMakeVisible (counter);
    counter.setBounds (0, 0, 4, 4);

    struct ImageRecorder : juce::LowLevelGraphicsSoftwareRenderer
    {
        using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

        void drawImage (const juce::Image& image, const juce::AffineTransform& transform) override
        {
            drawn.push_back (image.getPixelData());
            juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, transform);
        }

        std::vector<juce::ImagePixelData*> drawn;
    };

    for (const float displayScale : { 1.0f, 2.0f, 1.5f })
    {
        SCOPED_TRACE (displayScale);
        const auto paintEditor = [&]
        {
            juce::Image target (juce::Image::ARGB, juce::roundToInt ((float) editor->getWidth() * displayScale),
                                juce::roundToInt ((float) editor->getHeight() * displayScale), true);
            ImageRecorder context (target);
            {
                juce::Graphics g (context);
                g.addTransform (juce::AffineTransform::scale (displayScale));
                editor->paintEntireComponent (g, true);
            }
            return context.drawn;
        };

        const int paintsBefore = counter.paints;
        const auto first = paintEditor();
        EXPECT_EQ (counter.paints, paintsBefore + 1);   // the images are made at this scale
        const auto again = paintEditor();
        EXPECT_EQ (counter.paints, paintsBefore + 1);
        EXPECT_GE (again.size(), 3u);
        EXPECT_EQ (again, first);
    }

    editor->getMainComponent()->settingsPanel->removeChildComponent (&counter);
}
