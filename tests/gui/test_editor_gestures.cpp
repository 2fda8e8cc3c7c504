// Every control of the whole editor, operated with the mouse, writes its
// parameter only inside a change gesture of that parameter: hosts record
// automation only between a gesture's begin and end.
#include "editor_test_support.h"
#include "gui_test_support.h"

#include "gui/shell/QelPluginMenuPanel.h"
#include "gui/shell/QelColorChangeButton.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/rows/QelCurveEditorPanel.h"
#include "gui/settings/QelTrivexv2_Setting_CenterPanelDispSelectButton.h"
#include "gui/settings/QelTrivexv2_Setting_PatternSnapPanel.h"
#include "gui/modulation/MultiSlider_MouseCover.h"
#include "gui/modulation/QelStepLfo_Main.h"
#include "gui/modulation/QelTrivex_Mod_MainPanel.h"
#include "gui/modulation/QelTrivex_Mod_UnitPanel.h"

#include <functional>
#include <set>
#include <typeinfo>

namespace
{
using qeltest::leftButton;

// Listens to every parameter: a change of value counts as recorded only while
// a gesture of that parameter is open. A snapshot recall is the one change
// that sets other parameters: those follow the snapshot's own gesture, as a
// host plays them back.
struct GestureWatch : juce::AudioProcessorParameter::Listener
{
    // The processor must outlive the watch, which keeps a reference to its parameter list and
    // registers with each entry. The parameters that trigger a snapshot recall are looked up once
    // here, so that the value callback can test them by index.
    explicit GestureWatch (juce::AudioProcessor& p) : parameters (p.getParameters())
    {
        open.assign ((size_t) parameters.size(), 0);
        for (auto* parameter : parameters)
        {
            parameter->addListener (this);
            const auto id = idOf (parameter->getParameterIndex());
            if (id == "snap_index" || id == "snap_bank")
                recallIndexes.push_back (parameter->getParameterIndex());
        }
    }

    ~GestureWatch() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }

    juce::String idOf (int index) const
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[index]))
            return withId->paramID;
        return juce::String (index);
    }

    // The write counts as recorded if its own gesture is open or one of a recall parameter is.
    // With snap_index held open, a change of seqrow1_seqdir passes; with no gesture open, the same
    // change is a stray. A stray is kept once per parameter and control.
    void parameterValueChanged (int index, float) override
    {
        written.insert (idOf (index));
        bool recorded = open[(size_t) index] > 0;
        for (int r : recallIndexes)
            recorded = recorded || open[(size_t) r] > 0;
        if (! recorded)
            strays.addIfNotAlreadyThere (idOf (index) + " (" + control + ")");
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        // A begin adds 1 and an end takes 1 off. An end without a begin brings the count to -1 and
        // is reported at once, while nested gestures, 1 then 2, are accepted.
        if ((open[(size_t) index] += starting ? 1 : -1) < 0)
            unbalanced.addIfNotAlreadyThere (idOf (index) + " (" + control + ")");
    }

    // Read after the walk: a count above 0 is a gesture never ended, and one left below 0 is
    // listed too.
    juce::StringArray stillOpen() const
    {
        juce::StringArray ids;
        for (size_t i = 0; i < open.size(); ++i)
            if (open[i] != 0)
                ids.add (idOf ((int) i));
        return ids;
    }

    const juce::Array<juce::AudioProcessorParameter*>& parameters;
    // open has one counter per parameter, at the parameter's own index.
    std::vector<int> open, recallIndexes;
    std::set<juce::String> written;
    juce::StringArray strays, unbalanced;
    // Set by the test before each operation, so that a failure names the control that caused it.
    juce::String control;
};

juce::MouseEvent at (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods, juce::Point<float> down)
{
    // The last argument marks the pointer as moved as soon as it is away from the press position.
    return qeltest::mouseEventAt (c, p, mods, down, p != down);
}

// Press at `from`, drag to `to` in steps, release; the framework's modifiers
// follow the press, as the step editors read them.
void dragAcross (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    const auto saved = juce::ModifierKeys::currentModifiers;
    // currentModifiers is shared by the whole process, so it is set for the press, emptied before
    // the release and put back at the end.
    juce::ModifierKeys::currentModifiers = leftButton;
    c.mouseDown (at (c, from, leftButton, from));
    // Eight equal moves, the last exactly on the target: from x 2 to 10 they are at 3, 4 and so
    // on. Equal ends send no move, which makes this a plain click.
    for (int i = 1; i <= 8 && to != from; ++i)
        c.mouseDrag (at (c, from + (to - from) * ((float) i / 8.0f), leftButton, from));
    juce::ModifierKeys::currentModifiers = {};
    c.mouseUp (at (c, to, {}, from));
    juce::ModifierKeys::currentModifiers = saved;
}

void clickAt (juce::Component& c, juce::Point<float> p)
{
    dragAcross (c, p, p);
}

void clickCentre (juce::Component& c)
{
    clickAt (c, c.getLocalBounds().getCentre().toFloat());
}

void wheel (juce::Component& c, float deltaY)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseWheelMove (at (c, centre, {}, centre), details);
}

void doubleClick (juce::Component& c)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // Built here by hand because the click count must be 2. No press or release is sent around it,
    // so the double-click handler runs alone.
    c.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, leftButton,
                                          juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                          now, centre, now, 2, false));
}

template <typename Owner>
bool isInside (const juce::Component& c)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (dynamic_cast<const Owner*> (p) != nullptr)
            return true;
    return false;
}

// Shown in the editor's current view (the editor itself is on no screen).
bool isShownInEditor (const juce::Component& c)
{
    // The loop ends before the outermost component, whose own flag is not tested; one hidden
    // ancestor below it hides the control.
    for (auto* p = &c; p != nullptr && p->getParentComponent() != nullptr; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return true;
}

bool takesClicks (juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

// How each kind of control is operated, first match wins. The step editors
// and cell rows take the mouse for their bars and cells, which take none.
struct Operation
{
    const char* kind;
    // operate is called only on a component that takes has accepted, so its reference casts do not
    // fail.
    std::function<bool (juce::Component&)> takes;
    std::function<void (juce::Component&)> operate;
};

const std::vector<Operation>& operations()
{
    // The order matters. The command entry comes first, so that menu and clipboard buttons meet
    // its empty operation instead of being clicked by the last entry. The table is built once and
    // never changed, so pointers into it stay valid.
    static const std::vector<Operation> table {
        { "command (no parameter of its own: clipboard, menus, colour picker, window size, top bar)",
          [] (juce::Component& c)
          {
              if (isInside<QelPluginMenuPanel> (c) || isInside<QelColorChangeButton> (c))
                  return true;
              if (dynamic_cast<juce::Button*> (&c) == nullptr)
                  return false;
              return isInside<QelTrivexv2_SnapCopyPasteButton> (c) || c.getComponentID() == "preset"
                     || c.getComponentID() == "minmax" || dynamic_cast<juce::Button&> (c).getButtonText() == "Menu"
                     || c.getName() == "Menu Button";
          },
          [] (juce::Component&) {} },
        { "step-LFO steps", [] (juce::Component& c) { return dynamic_cast<QelStepLfo_StepPanel*> (&c) != nullptr; },
          [] (juce::Component& c)
          {
              auto& steps = dynamic_cast<QelStepLfo_StepPanel&> (c);
              const float w = (float) c.getWidth(), h = (float) c.getHeight();
              // The override holds for the drag and is cleared before the wheel turns, so that
              // later operations run without it.
              steps.pointerHeldForTest = true;
              dragAcross (c, { 2.0f, 0.3f * h }, { w - 2.0f, 0.7f * h });
              steps.pointerHeldForTest.reset();
              wheel (c, 0.3f);
          } },
        { "bars swept by the mouse (draw-LFO steps, P-LFO weights)",
          [] (juce::Component& c) { return dynamic_cast<MultiSlider_MouseCover*> (&c) != nullptr; },
          [] (juce::Component& c)
          {
              // The sweep runs between points 2 pixels inside the left and right edges, from 30 to
              // 70 % of the height, so it crosses the bars at different heights.
              const float w = (float) c.getWidth(), h = (float) c.getHeight();
              dragAcross (c, { 2.0f, 0.3f * h }, { w - 2.0f, 0.7f * h });
              clickAt (c, { 0.5f * w, 0.2f * h });
              wheel (c, 0.3f);
          } },
        { "step-LFO cell row", [] (juce::Component& c) { return dynamic_cast<QelStepLfo_ToggleRow*> (&c) != nullptr; },
          [] (juce::Component& c)
          {
              // The click lies at 70 % of the width and the sweep ends at 50 %, so the sweep stays
              // clear of the clicked spot.
              const float w = (float) c.getWidth(), y = 0.5f * (float) c.getHeight();
              clickAt (c, { 0.7f * w, y });
              dragAcross (c, { 2.0f, y }, { 0.5f * w, y });
          } },
        { "curve point", [] (juce::Component& c) { return dynamic_cast<CurvePointComp*> (&c) != nullptr; },
          [] (juce::Component& c)
          {
              const auto centre = c.getLocalBounds().getCentre().toFloat();
              dragAcross (c, centre, centre + juce::Point<float> (12.0f, -9.0f));
          } },
        { "slider", [] (juce::Component& c) { return dynamic_cast<juce::Slider*> (&c) != nullptr && takesClicks (c); },
          [] (juce::Component& c)
          {
              // The drag moves along both axes, so horizontal and vertical sliders both see
              // movement.
              const auto centre = c.getLocalBounds().getCentre().toFloat();
              dragAcross (c, centre, centre + juce::Point<float> (9.0f, -25.0f));
              doubleClick (c);
              wheel (c, -0.4f);
          } },
        { "combo box", [] (juce::Component& c) { return dynamic_cast<juce::ComboBox*> (&c) != nullptr; },
          [] (juce::Component& c) { wheel (c, -0.4f); wheel (c, 0.4f); } },
        { "button", [] (juce::Component& c) { return dynamic_cast<juce::Button*> (&c) != nullptr && takesClicks (c); },
          [] (juce::Component& c) { clickCentre (c); } },
    };
    return table;
}

const Operation* operationFor (juce::Component& c)
{
    // Null means that no entry claims the component; collect then looks among its children.
    for (auto& op : operations())
        if (op.takes (c))
            return &op;
    return nullptr;
}

// The controls under `root`, depth first; a control's own parts are its own.
void collect (juce::Component& root, std::vector<juce::Component*>& found)
{
    for (auto* child : root.getChildren())
    {
        // A claimed control is not searched further, so the bars of a step editor are not operated
        // as separate sliders.
        if (operationFor (*child) != nullptr)
            found.push_back (child);
        else
            collect (*child, found);
    }
}

template <typename Selector>
Selector* findIn (juce::Component& root)
{
    if (auto* s = dynamic_cast<Selector*> (&root))
        return s;
    for (auto* child : root.getChildren())
        if (auto* s = findIn<Selector> (*child))
            return s;
    return nullptr;
}

template <typename Selector>
std::vector<Selector*> findAllIn (juce::Component& root)
{
    std::vector<Selector*> all;
    if (auto* s = dynamic_cast<Selector*> (&root))
        all.push_back (s);
    // Matches keep tree order, and the search goes on below a match.
    for (auto* child : root.getChildren())
        for (auto* s : findAllIn<Selector> (*child))
            all.push_back (s);
    return all;
}

juce::String describe (juce::Component& c, const char* kind)
{
    juce::String path;
    // Type names are put in front while walking up, so the path reads from the outside in. It
    // stops growing once it has 200 characters.
    for (auto* p = &c; p != nullptr && path.length() < 200; p = p->getParentComponent())
        path = typeid (*p).name() + juce::String ("/") + path;
    return juce::String (kind) + " '" + c.getName() + "' #" + c.getComponentID() + " " + path;
}
} // namespace

struct EditorGestures : EditorTestBase {};

TEST_F (EditorGestures, EveryControlWritesInsideItsGesture)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    editor->setSize (880, 504);
    qeltest::pumpPosted();

    // Created after the editor is open, so writes made while opening it are not judged.
    GestureWatch watch (*processor);
    // Addresses serve as marks that a control has had its turn; they are not followed.
    std::set<juce::Component*> operated;
    int count = 0;

    auto operateShown = [&] (const juce::String& view)
    {
        std::vector<juce::Component*> found;
        collect (*editor, found);
        // Operating one control may delete others (a curve mode rebuilds its points).
        const std::vector<juce::Component::SafePointer<juce::Component>> controls (found.begin(), found.end());
        for (const auto& safe : controls)
        {
            // Looked up again at each turn, since an earlier operation may have deleted the
            // component, hidden it or changed the view.
            auto* c = safe.getComponent();
            if (c == nullptr || operated.count (c) != 0 || ! isShownInEditor (*c) || ! c->isEnabled())
                continue;
            operated.insert (c);
            auto* op = operationFor (*c);
            // The label must be set before operating, as the watch's callbacks read it during the
            // operation.
            watch.control = view + ": " + describe (*c, op->kind);
            op->operate (*c);
            ++count;
        }
        qeltest::pumpPosted();
    };

    auto* main = editor->getMainComponent();
    ASSERT_NE (main, nullptr);
    auto* centre = findIn<QelTrivexv2_Setting_CenterPanelDispSelectButton> (*main);
    auto* bottom = findIn<QelTrivexv2_SettingPanelSelButton> (*main);
    auto* units = findIn<QelTrivexv2_Mod_UnitButton> (*main);
    auto engines = findAllIn<QelTrivexv2_Mod_ModEngineSelButton> (*main);
    // The selectors are used through raw pointers below, so the test stops here if one was not
    // found.
    ASSERT_TRUE (centre != nullptr && bottom != nullptr && units != nullptr);
    // One engine selector per unit, in tree order, so engines[u] goes with unitButtons[u].
    ASSERT_EQ (engines.size(), 2u);

    // Every centre page with every bottom page, then each engine of each unit.
    for (int c = 0; c < centre->buttons.size(); ++c)
        for (int b = 0; b < bottom->buttons.size(); ++b)
        {
            // Both pages are chosen anew for each pair, because operateShown may press these
            // selector buttons too and leave another page open.
            clickCentre (*centre->buttons[c]);
            clickCentre (*bottom->buttons[b]);
            qeltest::pumpPosted();
            operateShown ("centre " + juce::String (c) + ", bottom " + juce::String (b));
        }

    // Centre page 1 is opened once, then 2 units with 6 engines give 12 views.
    clickCentre (*centre->buttons[1]);
    for (int u = 0; u < 2; ++u)
        for (int e = 0; e < 6; ++e)
        {
            clickCentre (units->unitButtons[u]);
            clickCentre (engines[(size_t) u]->engineButtons[e]);
            qeltest::pumpPosted();
            operateShown ("unit " + juce::String (u + 1) + ", engine " + juce::String (e));
        }

    // What no view showed (controls of another mode) is operated all the same.
    std::vector<juce::Component*> found;
    collect (*editor, found);
    const std::vector<juce::Component::SafePointer<juce::Component>> all (found.begin(), found.end());
    int hidden = 0;
    // Visibility is not asked here, but a disabled control is still passed over.
    for (const auto& safe : all)
        if (auto* c = safe.getComponent(); c != nullptr && operated.count (c) == 0 && c->isEnabled())
        {
            operated.insert (c);
            auto* op = operationFor (*c);
            watch.control = "not shown: " + describe (*c, op->kind);
            op->operate (*c);
            ++hidden;
        }
    qeltest::pumpPosted();

    EXPECT_TRUE (watch.strays.isEmpty()) << watch.strays.size() << " written outside a gesture:\n"
                                         << watch.strays.joinIntoString ("\n");
    EXPECT_TRUE (watch.unbalanced.isEmpty()) << watch.unbalanced.joinIntoString ("\n");
    EXPECT_TRUE (watch.stillOpen().isEmpty()) << watch.stillOpen().joinIntoString (" ");

    // The walk reached the controls of every panel: each of these was written.
    for (const char* id : { "mod1_engine", "mod2_engine", "mod1_dlfo_interp", "mod2_dlfo_interp", "modmtrx_u1_dstmain",
                            "modmtrx_u8_dstmain", "mod1_lfo_wave", "mod2_sah_srcwave", "mod1_dlfo_stp1", "mod2_dlfo_stp16",
                            "mod1_slfo_wave", "mod1_slfo_vl1", "mod2_plfo_wp1", "seqrow1_seqdir", "seqrow3_seqdir",
                            "snap_index", "snap_bank", "scale_mode", "key_seqtrigmode", "seq1set_transp_prepost" })
        EXPECT_EQ (watch.written.count (id), 1u) << id;
    // If the visibility test turned everything away, the last loop would still operate the
    // controls and the checks above could pass; this shows that most were operated while shown.
    EXPECT_GT (count, hidden);
}
