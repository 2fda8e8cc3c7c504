/*
 * Binds MIDI controllers to parameters by learning. Each slot of midiCcMap stands for a controller
 * and holds a parameter's table index, or -1 when unbound. The menu arms a learn for one
 * parameter; the next controller passed to bindControllerIfLearning takes it, unless the deadline
 * ends the learn first. The atomics carry the request from the menu side to the binding side.
 */
#include "processor/QelMidiLearnHandler.h"
#include "processor/ParameterTables.h"

namespace
{
// The parameters that may be learnt, as IDs in a fixed order and as flags by table index, so a
// check by index compares no strings. Of the rows, only row 0 is included.
struct LearnableSet
{
    juce::StringArray ids;
    std::array<bool, ParameterTables::numParameters> byIndex {};

    LearnableSet()
    {
        using namespace ParamIndex;
        for (int n = 0; n < stepsPerRow; ++n)
            for (auto field : { NoteStep::pitch, NoteStep::octave, NoteStep::velocity, NoteStep::gate,
                                NoteStep::probability, NoteStep::tie, NoteStep::mute })
                ids.add (ParamId::seq1Step (field, n));

        for (auto setting : { RowSetting::onOff, RowSetting::clockCurve, RowSetting::direction, RowSetting::speed,
                              RowSetting::start, RowSetting::size })
            ids.add (ParamId::row (0, setting));

        const auto& table = ParameterTables::shared();
        for (auto& id : ids)
        {
            const int index = table.indexOf (id);
            jassert (index >= 0);
            if (index >= 0)
                byIndex[(size_t) index] = true;
        }
    }
};

const LearnableSet& learnableSet()
{
    // Built on the first call and constant afterwards.
    static const LearnableSet set;
    return set;
}
} // namespace

QelMidiLearnHandler::QelMidiLearnHandler()
{
    // Zero would not do as the empty mark, since it is a valid table index.
    for (auto& slot : midiCcMap)
        slot.store (-1);
}

QelMidiLearnHandler::~QelMidiLearnHandler() = default;

// Returns true whenever a learn was armed, even if the controller number is out of range and
// nothing gets bound; either way the learn is over.
bool QelMidiLearnHandler::bindControllerIfLearning (int controllerNumber) noexcept
{
    if (! midiLearnArmed.load())
        return false;

    const int waiting = midiLearnWaitingIndex.load();

    if (controllerNumber >= 0 && controllerNumber < numControllers && waiting >= 0)
    {
        for (auto& slot : midiCcMap)
        {
            // Set anew for each slot, because a failed exchange overwrites it with what the slot
            // held.
            int expected = waiting;
            if (slot.compare_exchange_strong (expected, -1))
                break;
        }
        // Whatever this controller drove before loses it. If controller 1 holds parameter 30 and
        // controller 7 holds 12, learning 30 on controller 7 empties slot 1 and leaves 12 unbound.
        midiCcMap[(size_t) controllerNumber].store (waiting);
    }

    midiLearnWaitingIndex.store (-1);
    midiLearnArmed.store (false);
    return true;
}

int QelMidiLearnHandler::parameterIndexForController (int controllerNumber) const noexcept
{
    if (controllerNumber < 0 || controllerNumber >= numControllers)
        return -1;
    return midiCcMap[(size_t) controllerNumber].load();
}

const juce::StringArray& QelMidiLearnHandler::midiLearnableIds()
{
    return learnableSet().ids;
}

bool QelMidiLearnHandler::isLearnableIndex (int tableIndex) noexcept
{
    // The range check has to come first, as a failed lookup passes a negative index in here.
    return tableIndex >= 0 && tableIndex < ParameterTables::numParameters
           && learnableSet().byIndex[(size_t) tableIndex];
}

int QelMidiLearnHandler::learnableIndexOf (const juce::String& parameterId)
{
    const int index = ParameterTables::shared().indexOf (parameterId);
    return isLearnableIndex (index) ? index : -1;
}

int QelMidiLearnHandler::learnableIndexForComponent (const juce::Component* component)
{
    if (component == nullptr)
        return -1;

    const int own = learnableIndexOf (component->getComponentID());
    if (own >= 0)
        return own;

    // The click may land on a child of the control that carries the ID, so the direct parent is
    // tried, but nothing further up.
    if (auto* parent = component->getParentComponent())
        return learnableIndexOf (parent->getComponentID());

    return -1;
}

int QelMidiLearnHandler::assignedController (int tableIndex) const noexcept
{
    // Without this, -1 would match the first unbound slot.
    if (tableIndex < 0)
        return -1;

    for (int c = 0; c < numControllers; ++c)
        if (midiCcMap[(size_t) c].load() == tableIndex)
            return c;

    return -1;
}

void QelMidiLearnHandler::armMidiLearn (int tableIndex)
{
    if (! isLearnableIndex (tableIndex))
        return;

    // The index goes in before the flag, because the binding side reads them in the opposite
    // order. Armed first, a controller arriving in between could find -1 and end the learn with
    // nothing bound.
    midiLearnWaitingIndex.store (tableIndex);
    midiLearnArmed.store (true);
    learnWindowDeadline = juce::Time::getMillisecondCounter() + (juce::uint32) learnWindowMs;
    learnWindowRunning = true;
    learnWindowOpened();
}

void QelMidiLearnHandler::unlearnParameter (int tableIndex)
{
    const int controller = assignedController (tableIndex);
    if (controller < 0)
        return;

    int expected = tableIndex;
    // Clears the slot only if it still holds this parameter, so a binding made since the lookup
    // survives.
    midiCcMap[(size_t) controller].compare_exchange_strong (expected, -1);
    // Ends a learn in progress too, whichever parameter is waiting.
    midiLearnArmed.store (false);
    learnWindowRunning = false;
}

void QelMidiLearnHandler::handleMidiLearnMenuResult (int tableIndex, int choice)
{
    if (choice == menuLearn)
        armMidiLearn (tableIndex);
    else if (choice == menuUnlearn)
        unlearnParameter (tableIndex);
}

// The waiting index may stay behind: it is not read while the flag is off, and arming replaces it.
void QelMidiLearnHandler::midiLearnTimerExpired()
{
    learnWindowRunning = false;
    midiLearnArmed.store (false);
}

void QelMidiLearnHandler::runLearnWindowDeadline (juce::uint32 nowMs)
{
    // The signed difference keeps working when the 32-bit counter wraps. With the deadline at
    // 0x00000010 and the time at 0xFFFFFFF0 it is -32, so the window stays open.
    if (learnWindowRunning && (juce::int32) (nowMs - learnWindowDeadline) >= 0)
        midiLearnTimerExpired();
}

juce::PopupMenu QelMidiLearnHandler::buildMidiLearnMenu (int tableIndex) const
{
    const int controller = assignedController (tableIndex);

    juce::PopupMenu menu;
    menu.addItem (menuLearn, "Midi Learn", true, false);
    menu.addItem (menuUnlearn, "Midi UnLearn", true, false);
    menu.addSeparator();
    // Disabled, as it only shows the current binding.
    menu.addItem (menuAssigned, "Assigned CC: " + (controller >= 0 ? juce::String (controller) : juce::String ("---")),
                  false, false);
    return menu;
}

void QelMidiLearnHandler::showMidiLearnMenu (const juce::MouseEvent& event, juce::Rectangle<int> area,
                                             std::shared_ptr<const void> keepAlive)
{
    auto* pressed = event.originalComponent;
    const int tableIndex = learnableIndexForComponent (pressed);
    if (tableIndex < 0)
        return;

    // Sizes follow the given area and are cut to whole pixels: 838 by 497 gives a minimum width of
    // 16 and items 39 high.
    auto options = juce::PopupMenu::Options()
                       .withMinimumWidth ((int) ((float) area.getWidth() * 0.02f))
                       .withMaximumNumColumns (4)
                       .withStandardItemHeight ((int) ((float) area.getHeight() * 0.08f))
                       .withTargetComponent (pressed);

    // The menu outlives this call; the processor may be gone when it closes.
    juce::WeakReference<QelMidiLearnHandler> self (this);
    // The callback holds a copy of keepAlive, so what it owns lasts at least as long as the
    // callback.
    buildMidiLearnMenu (tableIndex).showMenuAsync (options, [self, tableIndex, keepAlive] (int choice) {
        if (auto* handler = self.get())
            handler->handleMidiLearnMenuResult (tableIndex, choice);
    });
}
