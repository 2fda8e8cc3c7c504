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

    const juce::Image::BitmapData pixelsA (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixelsB (b, juce::Image::BitmapData::readOnly);
    juce::String first;
    juce::Rectangle<int> where;
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto p = pixelsA.getPixelColour (x, y), q = pixelsB.getPixelColour (x, y); far (p, q))
            {
                if (count++ == 0)
                    first = juce::String (x) + ", " + juce::String (y) + " (" + p.toDisplayString (true) + " and "
                          + q.toDisplayString (true) + ")";
                where = count == 1 ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
            }

    return count == 0 ? juce::String()
                      : juce::String (count) + " pixels, first at " + first + ", within " + where.toString();
}

// Paints a component as a window on a display of the given scale does: only
// what was repainted since the last paint, widened to whole pixels of the
// screen, into a picture that is kept from one paint to the next.
class ScaledWindow
{
public:
    ScaledWindow (juce::Component& contentToShow, float displayScale) : content (contentToShow), scale (displayScale)
    {
        host.setSize (content.getWidth(), content.getHeight());
        host.setVisible (true);
        host.addAndMakeVisible (content);
        host.setCachedComponentImage (new RepaintRecorder (host, dirty));
        screen = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) host.getWidth() * scale),
                              juce::roundToInt ((float) host.getHeight() * scale), true);
        host.repaint();
    }

    ~ScaledWindow() { host.removeChildComponent (&content); }

    // The screen as the window leaves it after painting what is due.
    const juce::Image& paintDue()
    {
        juce::RectangleList<int> pixels;
        for (const auto& r : dirty)
            pixels.add ((r.toDouble() * (double) scale).getSmallestIntegerContainer());
        dirty.clear();

        if (! pixels.isEmpty())
        {
            for (const auto& r : pixels)
                screen.clear (r);
            juce::LowLevelGraphicsSoftwareRenderer context (screen, {}, pixels);
            context.addTransform (juce::AffineTransform::scale (scale));
            juce::Graphics g (context);
            host.paintEntireComponent (g, true);
        }
        return screen;
    }

private:
    // What reaches the window's repaint region.
    struct RepaintRecorder : juce::CachedComponentImage
    {
        RepaintRecorder (juce::Component& c, juce::RectangleList<int>& areas) : owner (c), recorded (areas) {}
        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
        bool invalidateAll() override { recorded.add (owner.getLocalBounds()); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { recorded.add (area); return true; }
        void releaseResources() override {}

        juce::Component& owner;
        juce::RectangleList<int>& recorded;
    };

    juce::Component host;
    juce::Component& content;
    const float scale;
    juce::RectangleList<int> dirty;
    juce::Image screen;
};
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

    for (const auto& run : runs)
    {
        const auto& change = *run.first;
        const auto displayScale = run.second;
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
        }, 60000);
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

// A page switch repaints the page buttons, which lie in the settings section:
// at a fractional display scale its image is copied up to half a pixel off
// its place, and what the window redraws must cover every screen pixel the
// image's redrawn pixels land on.
TEST_F (KeptImages, APageSwitchShowsAsInAFreshEditorAtEveryScale)
{
    for (const float displayScale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (displayScale);
        processor = std::make_unique<Qeltrivexv2AudioProcessor>();
        processor->settings.setSkinTheme (0);
        // Not the LFO on the Mod page: the style of its wave buttons keeps the
        // "Rnd" icon's line width for the icons it draws next, so how they look
        // depends on how often they were drawn, which differs from one editor
        // to another without any stale pixel.
        setParameter ("mod1_engine", 1.0f);

        auto kept = openEditor();
        qeltest::pumpPosted();
        ScaledWindow keptWindow (*kept, displayScale);
        keptWindow.paintDue();

        auto* main = kept->getMainComponent();
        auto* bottom = main->settingsPanel->bottomSelector.get();
        auto* centre = main->settingsPanel->centreSelector.get();
        ASSERT_TRUE (bottom != nullptr && centre != nullptr);
        const auto sections = kept->getLocalArea (main, main->getLocalBounds());
        const auto sectionPixels = (sections.toFloat() * displayScale).getSmallestIntegerContainer();

        // Every page of each selector in turn, then back to the first.
        std::vector<std::pair<juce::String, juce::Button*>> switches;
        for (auto* selector : { (QelTrivexv2_RadioSelector*) bottom, (QelTrivexv2_RadioSelector*) centre })
        {
            for (int i = 1; i < selector->buttons.size(); ++i)
                switches.emplace_back (selector->buttonTexts[i], selector->buttons[i]);
            switches.emplace_back (selector->buttonTexts[0], selector->buttons[0]);
        }

        for (const auto& [page, button] : switches)
        {
            SCOPED_TRACE (page);
            button->setToggleState (true, juce::sendNotification);   // as a click does
            qeltest::pumpPosted();

            auto fresh = openEditor();
            qeltest::pumpPosted();
            ScaledWindow freshWindow (*fresh, displayScale);
            juce::String differing;
            qeltest::pumpUntil ([&] {
                differing = differences (keptWindow.paintDue(), freshWindow.paintDue(), sectionPixels);
                return differing.isEmpty();
            }, 60000);
            EXPECT_EQ (differing, juce::String());
        }
    }
}
