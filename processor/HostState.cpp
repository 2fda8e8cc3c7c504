// The state XML: what the host keeps in its project, what a preset file and
// the clipboard copy hold, and how it is read back.
#include "processor/PluginProcessor.h"
#include "processor/ScopedMessageThreadHold.h"
#include "processor/StateXmlFormat.h"
#include "processor/StateXmlReader.h"
#include "processor/SnapshotTreeBuilder.h"

#include "engine/QelTrivexv2_Engine_Main.h"

#include <cmath>
#include <cstring>

namespace
{
// Keeps restoringState set for the whole read, however it ends.
struct RestoringScope
{
    explicit RestoringScope (std::atomic<bool>& f) : flag (f) { flag.store (true); }
    ~RestoringScope() { flag.store (false); }
    std::atomic<bool>& flag;
};

// A whole-number attribute as atoi reads it; a missing one reads as 0.
int wholeNumberAttribute (const StateXmlReader::StateContent& content, const char* name)
{
    const auto* text = content.attribute (name);
    return StateXmlFormat::readWholeNumber (text != nullptr ? *text : juce::String());
}

// Applies what a state element holds (nothing unless its tag is the state type).
void restoreStateContent (Qeltrivexv2AudioProcessor& p, const StateXmlReader::StateContent& content);

// Why a block fails the framing checks, in a few words.
juce::String hostBlockFramingFault (const void* data, int sizeInBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    if (bytes == nullptr || sizeInBytes < 4 || juce::ByteOrder::littleEndianInt (bytes) != StateXmlFormat::hostBlockMagic)
        return "it is not this plug-in's state";
    if (sizeInBytes < 9)
        return "it is cut short";
    if ((juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4) < 0)
        return "its length field is damaged";
    return "its text is empty";
}

// Which row engine records a step parameter: 0 SEQ1, 1 SEQ2, 2 SEQ3.
int rowOfStepIndex (int index) noexcept
{
    return index <= ParamIndex::seq1StepsLast ? 0 : (index <= ParamIndex::seq2StepsLast ? 1 : 2);
}
} // namespace

juce::AudioProcessorValueTreeState* Qeltrivexv2AudioProcessor::writeExtraStateProperties()
{
    valueTreeState->state.setProperty ("steplfo_path", settings.stepLfoPresetFolder(), nullptr);
    return valueTreeState.get();
}

//==============================================================================
namespace
{
// Everything of the state element but its snapshot child, after storing the
// live step values into the current slot. The caller holds the table lock.
void writeStateAttributes (Qeltrivexv2AudioProcessor& p, juce::XmlElement& element)
{
    using StateXmlFormat::formatNumber;
    const auto& state = p.valueTreeState->state;

    // The version text read as a number stops at its second point: 1.
    element.setAttribute ("pluginVersion", formatNumber ((double) (float) juce::String (QEL_VERSION_TEXT).getDoubleValue()));
    element.setAttribute ("presetName", p.settings.presetName());
    element.setAttribute ("lastPresetFolder", p.settings.lastPresetFolder());

    for (auto& key : p.uiStateKeys)
        element.setAttribute (key, StateXmlFormat::readWholeNumber (state.getProperty (key).toString()));

    element.setAttribute ("scalelock", StateXmlFormat::readWholeNumber (state.getProperty ("scalelock").toString()));
    element.setAttribute ("wndwmode", p.settings.windowMode() ? 1 : 0);
    element.setAttribute ("midich", juce::jlimit (1, 16, p.engine->getOutputChannel()));

    // The snapshot selection is written as the slot the live step values
    // belong to. A selection changed an instant ago - its recall still waiting
    // for this lock, or for the message thread after host automation - would
    // name a slot whose values the state does not hold.
    const int slot = p.currentSnapshotSlot;
    for (int i = 0; i < ParameterTables::numParameters; ++i)
    {
        float proportion = p.normalisedParameterValue (i);
        if (i == ParamIndex::snapIndex)
            proportion = p.parameterTables.ranges[i].convertTo0to1 ((float) (slot % SnapshotGeometry::perBank));
        else if (i == ParamIndex::snapBank)
            proportion = p.parameterTables.ranges[i].convertTo0to1 ((float) (slot / SnapshotGeometry::perBank));
        element.setAttribute (QelParamBase::parameterIdentifiers()[(size_t) i], formatNumber ((double) proportion));
    }

    p.storeSnapshot (slot);
}
} // namespace

void Qeltrivexv2AudioProcessor::buildStateXml (juce::XmlElement& element)
{
    // Hosts save from their own threads; the lock keeps a snapshot change or a
    // row tool on the message thread from being half-written into the state.
    const juce::ScopedLock lock (parameterTableLock);

    writeStateAttributes (*this, element);

    if (snapshotTree.isValid())
        if (auto snapshots = StateXmlFormat::treeToXml (snapshotTree.createCopy()))
            element.addChildElement (snapshots.release());
}

std::unique_ptr<juce::XmlElement> Qeltrivexv2AudioProcessor::getStateXml()
{
    auto element = std::make_unique<juce::XmlElement> (stateTypeName);
    buildStateXml (*element);
    return element;
}

void Qeltrivexv2AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The same block as StateXmlFormat::writeHostBlock (getStateXml()) gives,
    // with the snapshot tree's text kept between saves (SnapshotTreeText).
    // A whole state is about 1.5 MB; the text's length goes in once written.
    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    out.preallocate (2 << 20);
    out.writeInt ((int) StateXmlFormat::hostBlockMagic);
    out.writeInt (0);

    {
        const juce::ScopedLock lock (parameterTableLock);

        juce::XmlElement element (stateTypeName);
        writeStateAttributes (*this, element);
        const auto head = StateXmlFormat::toSingleLineText (element);   // <QELTRIVEXV2 .../>

        if (snapshotTree.isValid())
        {
            out << head.dropLastCharacters (2) << '>';
            snapshotTreeText.appendText (out);
            out << "</" << stateTypeName << '>';
        }
        else
        {
            out << head;
        }
    }

    const auto textLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (out.getDataSize() - 8));
    out.writeByte (0);
    out.flush();
    std::memcpy (static_cast<char*> (destData.getData()) + 4, &textLength, sizeof (textLength));
}

void Qeltrivexv2AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    setStateInformationAnswered (data, sizeInBytes);
}

bool Qeltrivexv2AudioProcessor::setStateInformationAnswered (const void* data, int sizeInBytes,
                                                              const void* asSaved, size_t asSavedSize)
{
    juce::String whyRefused;
    if (data != nullptr && sizeInBytes > 0)
    {
        if (restoreHostBlock (data, sizeInBytes, &whyRefused))
            return true;
    }
    else if (asSaved != nullptr)
    {
        whyRefused = StateXmlFormat::whyBlockTextGivesNoBlock (asSaved, asSavedSize);
    }

    // What the host or the settings held is kept, not what was decoded from
    // it: a character too many or too few in a text shifts all that follows.
    if (asSaved != nullptr)
        refuseStateInformation (asSaved, asSavedSize, whyRefused);
    else if (data != nullptr && sizeInBytes > 0)
        keepRefusedState (data, (size_t) sizeInBytes, whyRefused);
    return false;
}

void Qeltrivexv2AudioProcessor::refuseStateInformation (const void* data, size_t sizeInBytes, const juce::String& reason)
{
    if (data != nullptr && sizeInBytes > 0)
        keepRefusedState (data, sizeInBytes, reason);
}

void Qeltrivexv2AudioProcessor::keepRefusedState (const void* data, size_t sizeInBytes, const juce::String& reason)
{
    refusedStates.add (reason, RefusedStateFiles::keep (refusedStateFolder(), data, sizeInBytes, juce::Time::getCurrentTime()));
}

bool Qeltrivexv2AudioProcessor::restoreHostBlock (const void* data, int sizeInBytes, juce::String* whyRefused)
{
    const auto refuse = [whyRefused] (const juce::String& reason)
    {
        if (whyRefused != nullptr)
            *whyRefused = reason;
        return false;
    };

    const auto text = StateXmlFormat::hostBlockText (data, sizeInBytes);
    if (text.empty())
        return refuse (hostBlockFramingFault (data, sizeInBytes));

    // A block this plug-in wrote is read straight from its text; anything the
    // direct reading does not take goes through the framework's parser with
    // its checks, as it always has.
    StateXmlReader::StateContent content;
    if (! StateXmlReader::readText (text, content))
    {
        const auto element = StateXmlFormat::parseHostBlockText (text);
        if (element == nullptr)
            return refuse ("its text is not a state the plug-in can read");
        if (! element->getTagName().equalsIgnoreCase (stateTypeName))
            return refuse ("it is not this plug-in's state");
        StateXmlReader::readElement (*element, content);
    }

    if (! content.tagName.equalsIgnoreCase (stateTypeName))
        return refuse ("it is not this plug-in's state");

    // A host restores on a thread of its own while the plug-in's message
    // thread runs the parameter tree's timer (which writes the same tree and
    // undo manager as the restore does) and the processor's pump (undo steps,
    // snapshot switches). Holding that thread keeps all of them out of the
    // restore. The hold comes before the table lock: the pump takes the lock
    // inside a message, so the other order deadlocks.
    const ScopedMessageThreadHold messageThreadHeld;
    const juce::ScopedLock lock (parameterTableLock);
    restoreStateContent (*this, content);

    // Loading a project is not an edit the user can undo.
    undoManager.clearUndoHistory();
    return true;
}

//==============================================================================
void Qeltrivexv2AudioProcessor::restoreStateFromXml (const juce::XmlElement& element)
{
    if (! element.getTagName().equalsIgnoreCase (stateTypeName))
        return;

    StateXmlReader::StateContent content;
    StateXmlReader::readElement (element, content);
    restoreStateContent (*this, content);
}

//==============================================================================
namespace
{
// A parameter's value from the state, or the fallback when the state has none
// that reads as a number.
float parameterValue (const StateXmlReader::StateContent& content, int index, float fallback)
{
    const float value = content.parameters[(size_t) index];
    return std::isnan (value) ? fallback : value;
}

struct SnapshotPosition
{
    int index = 0, bank = 0;
};

// The preset name, and the path that decides which file a later Save overwrites.
void restorePresetNameAndPath (Qeltrivexv2AudioProcessor& p, const StateXmlReader::StateContent& content)
{
    const auto* presetName = content.attribute ("presetName");
    p.settings.setPresetName (presetName != nullptr ? *presetName : juce::String ("Preset"));

    // A path from outside is taken only when it is a preset archive in the
    // preset folder. A state without one (or with one refused) has no preset
    // file: the previous path must not survive it, or Save would overwrite
    // that file with this state.
    const auto* path = content.attribute ("lastPresetFolder");
    p.acceptLastPresetPath (path != nullptr ? *path : juce::String());
}

// The editor's panel selections; on the first restore only, the project's own
// window mode, channel and scale lock, which survive preset loads and pastes.
void restoreEditorState (Qeltrivexv2AudioProcessor& p, const StateXmlReader::StateContent& content, bool firstRestore)
{
    auto& state = p.valueTreeState->state;

    for (auto& key : p.uiStateKeys)
        state.setProperty (key, wholeNumberAttribute (content, key.toRawUTF8()), nullptr);

    if (firstRestore)
    {
        state.setProperty ("scalelock", wholeNumberAttribute (content, "scalelock"), nullptr);
        p.settings.setWindowMode (wholeNumberAttribute (content, "wndwmode") > 0);
        p.engine->setOutputChannel (content.attribute ("midich") != nullptr
                                        ? juce::jlimit (1, 16, wholeNumberAttribute (content, "midich"))
                                        : 1);
    }
}

// The snapshot position, taken before any parameter: the step values that
// follow land in this record of the row engines.
SnapshotPosition selectRestoredSnapshot (Qeltrivexv2AudioProcessor& p, const StateXmlReader::StateContent& content)
{
    // A stored proportion times its scale, truncated: the index scales by just
    // under the snapshot count (1.0 stays on the last snapshot), the bank by
    // its range end.
    constexpr float indexScale = (float) SnapshotGeometry::perBank - 0.0001f;
    constexpr float bankScale = (float) (SnapshotGeometry::numBanks - 1);
    const auto positionOf = [&content] (int tableIndex, float scale, int count)
    {
        return juce::jlimit (0, count - 1, (int) (parameterValue (content, tableIndex, 0.0f) * scale));
    };

    SnapshotPosition position;
    position.index = positionOf (ParamIndex::snapIndex, indexScale, SnapshotGeometry::perBank);
    position.bank = positionOf (ParamIndex::snapBank, bankScale, SnapshotGeometry::numBanks);

    p.engine->selectSnapshot (position.index, position.bank);
    p.currentSnapshotSlot = SnapshotGeometry::slot (position.index, position.bank);
    return position;
}

// Parameters in table order. A missing or unreadable value gives the
// parameter its default; the snapshot selection is written as the position
// taken before, so parameters, engine and slot agree. A scale lock set before
// this restore keeps the scale parameters.
void restoreParameters (Qeltrivexv2AudioProcessor& p, const StateXmlReader::StateContent& content,
                        SnapshotPosition position, bool firstRestore)
{
    const bool scaleLocked = ! firstRestore
                             && StateXmlFormat::readWholeNumber (p.valueTreeState->state.getProperty ("scalelock").toString()) > 0;

    for (int i = 0; i < ParameterTables::numParameters; ++i)
    {
        if (scaleLocked && i >= ParamIndex::scaleFirst && i <= ParamIndex::scaleLast)
            continue;

        float proportion;
        if (i == ParamIndex::snapIndex)
            proportion = (float) position.index / p.rangeEnds[(size_t) i];
        else if (i == ParamIndex::snapBank)
            proportion = (float) position.bank / p.rangeEnds[(size_t) i];
        else
            proportion = parameterValue (content, i, p.defaultProportion (i));

        p.setParamByIndex (i, proportion);
    }
}

// The snapshot tree and the row engines' records of every slot but the one
// that plays. A state whose first child is not a snapshot tree keeps the tree
// the plug-in has, and the row engines keep the records that match it.
void restoreSnapshotSlots (Qeltrivexv2AudioProcessor& p, const StateXmlReader::StateContent& content,
                           SnapshotPosition position)
{
    if (content.slots.empty())
        return;

    // Every slot's values, those the state lacks at their defaults; the
    // tree and the row engines' records are both made from them.
    SnapshotTreeBuilder::ParameterValues defaults;
    for (int i = 0; i < ParameterTables::numParameters; ++i)
        defaults[(size_t) i] = p.defaultProportion (i);

    std::vector<SnapshotTreeBuilder::ParameterValues> slots (QelParamBase::numSnapshotSlots, defaults);
    juce::ValueTree restored ("parent");

    for (size_t k = 0; k < content.slots.size(); ++k)
    {
        for (int i = 0; i < ParameterTables::numParameters; ++i)
            if (const float v = content.slots[k][(size_t) i]; ! std::isnan (v))
                slots[k][(size_t) i] = v;

        restored.appendChild (SnapshotTreeBuilder::makeChild ((int) k, slots[k]), nullptr);
    }

    p.snapshotTree = restored;
    p.restoreSnapshots();

    for (int b = 0; b < SnapshotGeometry::numBanks; ++b)
    {
        for (int s = 0; s < SnapshotGeometry::perBank; ++s)
        {
            if (b == position.bank && s == position.index)
                continue;

            const auto& values = slots[(size_t) SnapshotGeometry::slot (s, b)];
            for (const int index : QelParamBase::snapshotStepIndexes())
                p.engine->setRowStepRecord (rowOfStepIndex (index), b, s, index,
                                            values[(size_t) index] * p.rangeEnds[(size_t) index]);
        }
    }
}

// The record that plays now gets the live values, including those that
// equalled the parameter's previous value and so sent no change.
void storeLiveStepValues (Qeltrivexv2AudioProcessor& p, SnapshotPosition position)
{
    for (const int index : QelParamBase::snapshotStepIndexes())
    {
        p.engine->setRowStepRecord (rowOfStepIndex (index), position.bank, position.index, index,
                                    p.valueTreeState->getRawParameterValue (p.parameterTables.ids[index])->load());
    }
}

void restoreStateContent (Qeltrivexv2AudioProcessor& p, const StateXmlReader::StateContent& content)
{
    if (! content.tagName.equalsIgnoreCase (p.stateTypeName))
        return;

    const juce::ScopedLock lock (p.parameterTableLock);
    const RestoringScope restoring (p.restoringState);
    p.discardPendingSnapshotChanges();

    const bool firstRestore = p.firstRestorePending;
    restorePresetNameAndPath (p, content);
    restoreEditorState (p, content, firstRestore);
    const auto position = selectRestoredSnapshot (p, content);
    restoreParameters (p, content, position, firstRestore);
    restoreSnapshotSlots (p, content, position);
    storeLiveStepValues (p, position);

    p.restoreSnapshots();
    p.firstRestorePending = false;

    // An edit made just before the load must not mark the loaded name as
    // modified when its timer fires.
    p.stopDeadlineTimer (Qeltrivexv2AudioProcessor::DeadlineTimer::presetMark);
}
} // namespace
