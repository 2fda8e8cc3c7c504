// Pixel checks on the whole editor painted off screen, as the render tool
// paints it, in both skins at the window scales where the faults showed.
#include "editor_test_support.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1PanelMain.h"
#include "gui/rows/QelTrivexv2_SEQ_SetAllPanel.h"
#include "gui/rows/QelTrivexv2_SEQ_RotatePanel.h"
#include "gui/modulation/QelDrawableLfo_MainPanel.h"
#include "gui/modulation/QelStepLfo_Main.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace
{
struct View
{
    int skin;
    float scale;
};

const View views[] { { 0, 0.75f }, { 0, 1.0f }, { 1, 0.75f }, { 1, 1.0f } };

juce::String describe (View v) { return "skin " + juce::String (v.skin) + ", scale " + juce::String (v.scale); }

// The largest difference of the three colour channels.
int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

// How close the area comes to the colour: the distance of its nearest pixel.
int nearest (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int best = 256;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmin (best, distance (image.getPixelAt (x, y), colour));
    return best;
}

// The first component of the class on view: it and its parents visible (the
// editor is off screen, so the framework's own test would say no).
template <typename T>
T* findShown (juce::Component& c)
{
    if (! c.isVisible())
        return nullptr;
    if (auto* found = dynamic_cast<T*> (&c))
        return found;
    for (auto* child : c.getChildren())
        if (auto* found = findShown<T> (*child))
            return found;
    return nullptr;
}

bool isShownIn (const juce::Component& editor, const juce::Component& c)
{
    for (auto* p = &c; p != &editor; p = p->getParentComponent())
        if (p == nullptr || ! p->isVisible())
            return false;
    return true;
}

struct EditorPictures : EditorTestBase
{
    std::unique_ptr<Qeltrivexv2AudioProcessorEditor> editor;
    juce::Image picture;

    // Opens the editor in the view, with the UI-state properties and parameter
    // values given, lets its timers settle and paints it.
    void open (View v, std::map<juce::String, juce::var> uiState, std::map<juce::String, float> parameters = {})
    {
        editor.reset();
        for (auto& [id, value] : parameters)
        {
            auto* p = processor->valueTreeState->getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }
        for (auto& [key, value] : uiState)
            processor->valueTreeState->state.setProperty (juce::Identifier (key), value, nullptr);
        processor->settings.setSkinTheme (v.skin);
        processor->settings.setWindowScaleFactor (v.scale);
        qeltest::pumpPosted();
        editor = openEditor();
        // The first reads of its panels run on their own timers (up to 300 ms).
        // The editor's own, 300 ms after its last resize, fires after every
        // one started before it with no longer a delay.
        EXPECT_TRUE (qeltest::pumpUntil ([&] { return ! editor->isTimerRunning (0); })) << describe (v);
        qeltest::pumpPosted();
        picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    juce::Rectangle<int> inEditor (juce::Component& c, juce::Rectangle<int> local) const
    {
        return editor->getLocalArea (&c, local);
    }

    juce::Rectangle<int> inEditor (juce::Component& c) const { return inEditor (c, c.getLocalBounds()); }

    template <typename T>
    T& showing()
    {
        T* found = nullptr;
        for (auto* child : editor->getChildren())
            if (found == nullptr)
                found = findShown<T> (*child);
        if (found == nullptr)
            throw std::runtime_error ("component not shown");
        return *found;
    }
};
} // namespace

// "----" of an empty tool menu is drawn in the box's own text colour (near
// black in the light skin, light grey in the dark one), not half-transparent.
TEST_F (EditorPictures, AnEmptyToolMenuShowsItsDashesInTheBoxTextColour)
{
    struct Tool
    {
        int index;
        std::function<juce::ComboBox& (QelTrivexv2_SEQ_Row1PanelMain&)> menu;
    };
    const Tool tools[] {
        { 1, [] (QelTrivexv2_SEQ_Row1PanelMain& p) -> juce::ComboBox& { return p.setAllPanel->targetMenu; } },
        { 2, [] (QelTrivexv2_SEQ_Row1PanelMain& p) -> juce::ComboBox& { return p.rotatePanel->sizeMenu; } },
    };

    for (auto v : views)
        for (const auto& tool : tools)
        {
            SCOPED_TRACE (describe (v) + ", tool " + juce::String (tool.index));
            open (v, { { "ui_seq1_bottompanel", tool.index } });
            auto& box = tool.menu (*editor->getMainComponent()->seq1Panel);
            ASSERT_TRUE (isShownIn (*editor, box));
            ASSERT_EQ (box.getSelectedId(), 0);
            const auto text = box.findColour (juce::ComboBox::textColourId);
            EXPECT_EQ (text, juce::Colour (v.skin == 1 ? 0xff202020 : 0xffdddddd));

            // The text label's area holds the dashes alone (the arrows lie right
            // of it). They are thin, so some pixel comes at least half the way
            // from the ground to the text colour.
            auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
            ASSERT_NE (label, nullptr);
            const auto area = inEditor (box, label->getBounds());
            const auto ground = picture.getPixelAt (area.getX(), area.getY());
            EXPECT_LE (2 * nearest (picture, area, text), distance (ground, text));
        }
}

// The draw-LFO's value texts end in their unit, not in "...", when the window
// is small: the last glyph of "0.447Hz" and "050%" stands above the baseline.
TEST_F (EditorPictures, DrawLfoValueTextsAreWholeAtSmallScales)
{
    for (auto v : views)
    {
        SCOPED_TRACE (describe (v));
        open (v, { { "ui_centerpanel", 1 }, { "ui_modunit", 0 } }, { { "mod1_engine", 1.0f }, { "mod1_dlfo_phase", 0.5f } });
        auto& panel = showing<QelDrawableLfo_MainPanel>();
        EXPECT_EQ (panel.rateText.getText(), "0.447Hz");
        EXPECT_EQ (panel.phaseText.getText(), "050%");

        for (auto* label : { &panel.rateText, &panel.phaseText })
        {
            const auto area = inEditor (*label);
            const auto ground = label->findColour (juce::Label::backgroundColourId);
            juce::Rectangle<int> ink;
            std::vector<juce::Point<int>> inked;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (distance (picture.getPixelAt (x, y), ground) > 0x30)
                        inked.push_back ({ x, y });
            ASSERT_FALSE (inked.empty()) << label->getText();
            ink = { inked.front(), inked.front() };
            for (auto p : inked)
                ink = ink.getUnion ({ p.x, p.y, 1, 1 });

            // An ellipsis would leave only dots low in the last fifth of the text.
            const int tailX = ink.getRight() - juce::jmax (2, ink.getWidth() / 5);
            const int upperY = ink.getY() + (int) (0.4f * (float) ink.getHeight());
            const bool tallTail = std::any_of (inked.begin(), inked.end(),
                                               [&] (auto p) { return p.x >= tailX && p.y < upperY; });
            EXPECT_TRUE (tallTail) << label->getText() << " in " << area.toString();
        }
    }
}

// The speed menu opens in its own colours: near-black ground with light text,
// and a light grey highlight with near-black text.
TEST_F (EditorPictures, StepLfoSpeedMenuPopsUpInItsOwnColours)
{
    for (auto v : views)
    {
        SCOPED_TRACE (describe (v));
        open (v, { { "ui_centerpanel", 1 }, { "ui_modunit", 0 } }, { { "mod1_engine", 3.0f } });
        auto& lf = showing<QelStepLfo_Main>().controlPanel.speedMenu.getLookAndFeel();

        const int w = 90, itemHeight = juce::roundToInt (22.0f * v.scale);
        juce::Image menu (juce::Image::ARGB, w, 2 * itemHeight + 8, true);
        {
            juce::Graphics g (menu);
            lf.drawPopupMenuBackground (g, menu.getWidth(), menu.getHeight());
            lf.drawPopupMenuItem (g, { 0, 4, w, itemHeight }, false, true, false, false, false, "1/8", {}, nullptr, nullptr);
            lf.drawPopupMenuItem (g, { 0, 4 + itemHeight, w, itemHeight }, false, true, true, false, false, "1/4", {}, nullptr, nullptr);
        }

        const juce::Rectangle<int> plainItem (0, 4, w, itemHeight), litItem (0, 4 + itemHeight, w, itemHeight);
        EXPECT_EQ (menu.getPixelAt (w / 2, 2).getARGB(), 0xff121212u);
        EXPECT_EQ (menu.getPixelAt (w - 4, plainItem.getCentreY()).getARGB(), 0xff121212u);
        EXPECT_LE (nearest (menu, plainItem, juce::Colour (0xffdddddd)), 0x18);
        EXPECT_EQ (menu.getPixelAt (w - 4, litItem.getCentreY()).getARGB(), 0xff9f9f9fu);
        EXPECT_LE (nearest (menu, litItem, juce::Colour (0xff010101)), 0x18);
    }
}

// A step is drawn as its shape on a faint ground: no frame round it.
TEST_F (EditorPictures, StepLfoStepsHaveNoFrame)
{
    for (auto v : views)
    {
        SCOPED_TRACE (describe (v));
        open (v, { { "ui_centerpanel", 1 }, { "ui_modunit", 0 } }, { { "mod1_engine", 3.0f } });
        auto& step = *showing<QelStepLfo_Main>().stepPanel.stepSliders[5];
        ASSERT_EQ (step.getValue(), 0.0);   // a flat line along the bottom, the rest plain ground
        const auto r = inEditor (step);
        ASSERT_GT (r.getWidth(), 4);

        const auto inside = picture.getPixelAt (r.getCentreX(), r.getY() + 4);
        for (auto edge : { juce::Point<int> (r.getCentreX(), r.getY()), juce::Point<int> (r.getX(), r.getCentreY()),
                           juce::Point<int> (r.getRight() - 1, r.getCentreY()), juce::Point<int> (r.getX(), r.getY()) })
            EXPECT_EQ (picture.getPixelAt (edge.x, edge.y), inside) << edge.toString();
    }
}
