// Every parameter-bound control of the editor found its parameter: no binder
// reported a failed lookup, and each parameter moves a control in some view.
#include "editor_test_support.h"
#include "gui/modulation/QelStepLfo_StepPanel.h"
#include "processor/ParameterTables.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace
{
// The framework reports a failed lookup of an attachment as an assertion,
// which a debug build writes to the current logger.
struct AssertionCounter : juce::Logger
{
    juce::StringArray reports;
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            reports.add (message);
    }
};

struct ScopedLogger
{
    explicit ScopedLogger (juce::Logger& l) { juce::Logger::setCurrentLogger (&l); }
    ~ScopedLogger() { juce::Logger::setCurrentLogger (nullptr); }
};

using Reading = std::array<double, 3>;

bool isControl (juce::Component& c)
{
    return dynamic_cast<juce::Slider*> (&c) != nullptr || dynamic_cast<juce::Button*> (&c) != nullptr
           || dynamic_cast<juce::ComboBox*> (&c) != nullptr;
}

Reading read (juce::Component& c)
{
    if (auto* s = dynamic_cast<juce::Slider*> (&c))
    {
        if (s->isTwoValue())
            return { 0.0, s->getMinValue(), s->getMaxValue() };
        if (s->isThreeValue())
            return { s->getValue(), s->getMinValue(), s->getMaxValue() };
        return { s->getValue(), 0.0, 0.0 };
    }
    if (auto* b = dynamic_cast<juce::Button*> (&c))
        return { b->getToggleState() ? 1.0 : 0.0, 0.0, 0.0 };
    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        return { (double) box->getSelectedId(), 0.0, 0.0 };
    return {};
}

void collect (juce::Component& parent, std::vector<juce::Component::SafePointer<juce::Component>>& controls)
{
    for (auto* child : parent.getChildren())
    {
        if (isControl (*child))
            controls.emplace_back (child);
        // The step wave choices live in sliders the step cells show, outside the tree.
        if (auto* steps = dynamic_cast<QelStepLfo_StepPanel*> (child))
            for (auto* s : steps->waveSliders)
                controls.emplace_back (s);
        collect (*child, controls);
    }
}

struct BindingCensus
{
    std::set<juce::Component*> boundControls;   // of the current view, moved by some parameter
    int boundInAllViews = 0;
    std::set<int> reachedParameters;            // moved some control
};

// Moves every parameter in turn and sees which controls follow it.
void takeCensus (Qeltrivexv2AudioProcessorEditor& editor, Qeltrivexv2AudioProcessor& processor, BindingCensus& census)
{
    std::vector<juce::Component::SafePointer<juce::Component>> controls;
    collect (editor, controls);
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), ParameterTables::numParameters);

    for (int index = 0; index < parameters.size(); ++index)
    {
        std::vector<Reading> before;
        for (auto& c : controls)
            before.push_back (c != nullptr ? read (*c) : Reading {});

        auto* parameter = parameters[index];
        const float old = parameter->getValue();
        parameter->setValueNotifyingHost (old < 0.5f ? 1.0f : 0.0f);
        qeltest::pumpPosted();

        bool rebuilt = false;
        for (size_t k = 0; k < controls.size(); ++k)
        {
            if (controls[k] == nullptr)
            {
                rebuilt = true;
                continue;
            }
            if (read (*controls[k]) != before[k])
            {
                census.boundControls.insert (controls[k].getComponent());
                census.reachedParameters.insert (index);
            }
        }

        parameter->setValueNotifyingHost (old);
        qeltest::pumpPosted();

        // A parameter that swaps panels (the engine choice) leaves new controls.
        if (rebuilt || std::any_of (controls.begin(), controls.end(), [] (auto& c) { return c == nullptr; }))
        {
            census.reachedParameters.insert (index);
            controls.clear();
            collect (editor, controls);
        }
    }
}
} // namespace

using EditorParameterBinding = EditorTestBase;

TEST_F (EditorParameterBinding, EveryBoundControlFindsItsParameter)
{
    AssertionCounter assertions;
    const ScopedLogger logging (assertions);
    BindingCensus census;

    // The views that build different panels: each centre page and bottom
    // page, and every engine of both modulation units.
    struct View { int centre, bottom, unit, engine; };
    std::vector<View> views;
    for (int centre = 0; centre < 3; ++centre)
        views.push_back ({ centre, 0, 0, 0 });
    for (int bottom = 1; bottom < 4; ++bottom)
        views.push_back ({ 0, bottom, 0, 0 });
    for (int unit = 0; unit < 2; ++unit)
        for (int engine = 0; engine < 5; ++engine)
            views.push_back ({ 1, 0, unit, engine });

    for (const auto& view : views)
    {
        SCOPED_TRACE (juce::String (view.centre) + "/" + juce::String (view.bottom) + "/" + juce::String (view.unit) + "/"
                      + juce::String (view.engine));
        auto& state = processor->valueTreeState->state;
        state.setProperty ("ui_centerpanel", view.centre, nullptr);
        state.setProperty ("ui_bottompanel", view.bottom, nullptr);
        state.setProperty ("ui_modunit", view.unit, nullptr);
        auto* engineParameter = processor->valueTreeState->getParameter (ParamId::mod (view.unit, ParamIndex::ModSetting::engine));
        ASSERT_NE (engineParameter, nullptr);
        engineParameter->setValueNotifyingHost (engineParameter->convertTo0to1 ((float) view.engine));

        auto editor = openEditor();
        ASSERT_NE (editor, nullptr);
        qeltest::pumpPosted();
        census.boundControls.clear();
        takeCensus (*editor, *processor, census);
        census.boundControls.erase (nullptr);
        census.boundInAllViews += (int) census.boundControls.size();
    }

    // No binder reported a parameter it could not find.
    EXPECT_TRUE (assertions.reports.isEmpty()) << assertions.reports.joinIntoString ("\n");

    // Every parameter moves a control, but those with no control of the
    // kinds read here: the curve points (dragged on the curve surface) and
    // the key quantise setting, which no view shows.
    std::vector<int> unreached;
    for (int index = 0; index < ParameterTables::numParameters; ++index)
    {
        const bool curvePoint = index >= ParamIndex::curvesFirst && index < ParamIndex::curvesFirst + 5 * ParamIndex::numCurves
                                && (index - ParamIndex::curvesFirst) % 5 != 0;
        if (! census.reachedParameters.count (index) && ! curvePoint && index != ParamIndex::keyQuantize)
            unreached.push_back (index);
    }

    juce::StringArray names;
    for (const int index : unreached)
        names.add (ParamId::of (index));
    EXPECT_TRUE (unreached.empty()) << names.joinIntoString (", ");

    std::printf ("[ census ] %d views, %d controls bound to a parameter over all views, %d parameters reached, %d lookups failed\n",
                 (int) views.size(), census.boundInAllViews, (int) census.reachedParameters.size(), assertions.reports.size());
}
