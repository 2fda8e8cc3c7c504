// The state XML: what the host keeps in its project, what a preset file and
// the clipboard copy hold, and how it is read back.
#include "processor/PluginProcessor.h"
#include "processor/ScopedMessageThreadHold.h"
#include "processor/StateXmlFormat.h"
#include "processor/StateXmlReader.h"
#include "processor/SnapshotTreeBuilder.h"

#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"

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

// Which row engine records a step parameter: 0 SEQ1, 1 SEQ2, 2 SEQ3.
int rowOfStepIndex (int index) noexcept
{
    return index <= ParamIndex::seq1StepsLast ? 0 : (index <= ParamIndex::seq2StepsLast ? 1 : 2);
}
} // namespace

juce::AudioProcessorValueTreeState* Qeltrivexv2AudioProcessor::writeExtraStateProperties()
{
    valueTreeState->state.setProperty ("steplfo_path", stepLfoPresetFolder, nullptr);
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
    element.setAttribute ("presetName", p.presetNameValue.toString());
    element.setAttribute ("lastPresetFolder", p.lastPresetFolder);

    for (auto& key : p.uiStateKeys)
        element.setAttribute (key, StateXmlFormat::readWholeNumber (state.getProperty (key).toString()));

    element.setAttribute ("scalelock", StateXmlFormat::readWholeNumber (state.getProperty ("scalelock").toString()));
    element.setAttribute ("wndwmode", p.windowMode ? 1 : 0);
    element.setAttribute ("midich", juce::jlimit (1, 16, p.midiChannel));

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
    restoreHostBlock (data, sizeInBytes);
}

bool Qeltrivexv2AudioProcessor::restoreHostBlock (const void* data, int sizeInBytes)
{
    const auto text = StateXmlFormat::hostBlockText (data, sizeInBytes);
    if (text.empty())
        return false;

    // A block this plug-in wrote is read straight from its text; anything the
    // direct reading does not take goes through the framework's parser with
    // its checks, as it always has.
    StateXmlReader::StateContent content;
    if (! StateXmlReader::readText (text, content))
    {
        const auto element = StateXmlFormat::parseHostBlockText (text);
        if (element == nullptr || ! element->getTagName().equalsIgnoreCase (stateTypeName))
            return false;
        StateXmlReader::readElement (*element, content);
    }

    if (! content.tagName.equalsIgnoreCase (stateTypeName))
        return false;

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
void restoreStateContent (Qeltrivexv2AudioProcessor& p, const StateXmlReader::StateContent& content)
{
    if (! content.tagName.equalsIgnoreCase (p.stateTypeName))
        return;

    const juce::ScopedLock lock (p.parameterTableLock);
    const RestoringScope restoring (p.restoringState);
    p.discardPendingSnapshotChanges();
    auto& state = p.valueTreeState->state;
    auto& engine = *p.engine;

    const auto* presetName = content.attribute ("presetName");
    p.presetNameValue = presetName != nullptr ? *presetName : juce::String ("Preset");

    // The path decides which file a later Save overwrites, so a path from
    // outside is taken only when it is a preset archive in the preset folder.
    // A state without one (or with one refused) has no preset file: the
    // previous path must not survive it, or Save would overwrite that file
    // with this state.
    const auto* path = content.attribute ("lastPresetFolder");
    p.acceptLastPresetPath (path != nullptr ? *path : juce::String());

    for (auto& key : p.uiStateKeys)
        state.setProperty (key, wholeNumberAttribute (content, key.toRawUTF8()), nullptr);

    // The project's own window mode, channel and scale lock survive preset
    // loads and pastes; only the first restore takes them.
    const bool firstRestore = p.firstRestorePending;
    if (firstRestore)
    {
        state.setProperty ("scalelock", wholeNumberAttribute (content, "scalelock"), nullptr);
        p.windowMode = wholeNumberAttribute (content, "wndwmode") > 0;
        p.midiChannel = content.attribute ("midich") != nullptr ? juce::jlimit (1, 16, wholeNumberAttribute (content, "midich")) : 1;
        engine.midiChannel.store (p.midiChannel);
    }

    // A parameter's value from the state, or the fallback when the state has
    // none that reads as a number.
    auto parameterValue = [&content] (int index, float fallback) {
        const float value = content.parameters[(size_t) index];
        return std::isnan (value) ? fallback : value;
    };

    // The snapshot position, before any parameter: the step values that
    // follow land in this record of the row engines.
    const int snapIndex = juce::jlimit (0, SnapshotGeometry::perBank - 1,
                                        (int) (parameterValue (ParamIndex::snapIndex, 0.0f) * 11.9999f));
    const int snapBank = juce::jlimit (0, SnapshotGeometry::numBanks - 1,
                                       (int) (parameterValue (ParamIndex::snapBank, 0.0f)
                                              * p.rangeEnds[(size_t) ParamIndex::snapBank]));

    engine.keySnapshotIndex.store (snapIndex);
    for (QelTrivexv2_SEQEngineBase* row : { (QelTrivexv2_SEQEngineBase*) engine.seq1.get(),
                                            (QelTrivexv2_SEQEngineBase*) engine.seq2.get(),
                                            (QelTrivexv2_SEQEngineBase*) engine.seq3.get() })
    {
        row->snapshotIndex.store (snapIndex);
        row->bank.exchange (snapBank);
    }
    p.currentSnapshotSlot = SnapshotGeometry::slot (snapIndex, snapBank);

    // Parameters in table order. A missing or unreadable value gives the
    // parameter its default; the snapshot selection is written as the
    // position taken above, so parameters, engine and slot agree.
    const bool scaleLocked = ! firstRestore
                             && StateXmlFormat::readWholeNumber (state.getProperty ("scalelock").toString()) > 0;

    for (int i = 0; i < ParameterTables::numParameters; ++i)
    {
        if (scaleLocked && i >= ParamIndex::scaleFirst && i <= ParamIndex::scaleLast)
            continue;

        float proportion;
        if (i == ParamIndex::snapIndex)
            proportion = (float) snapIndex / p.rangeEnds[(size_t) i];
        else if (i == ParamIndex::snapBank)
            proportion = (float) snapBank / p.rangeEnds[(size_t) i];
        else
            proportion = parameterValue (i, p.defaultProportion (i));

        p.setParamByIndex (i, proportion);
    }

    // The snapshot tree. A first child that is not a snapshot tree keeps the
    // one the plug-in has, and the row engines keep the records that match it.
    if (! content.slots.empty())
    {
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
                if (b == snapBank && s == snapIndex)
                    continue;

                const auto& values = slots[(size_t) SnapshotGeometry::slot (s, b)];
                for (const int index : QelParamBase::snapshotStepIndexes())
                {
                    const int position = engine.rowParameterPosition (index);
                    const float plain = values[(size_t) index] * p.rangeEnds[(size_t) index];
                    switch (rowOfStepIndex (index))
                    {
                        case 0:  engine.seq1->setNoteRowParameter (b, s, position, plain); break;
                        case 1:  engine.seq2->setValueRowParameter (b, s, position, plain); break;
                        default: engine.seq3->setValueRowParameter (b, s, position, plain); break;
                    }
                }
            }
        }
    }

    // The record that plays now gets the live values, including those that
    // equalled the parameter's previous value and so sent no change.
    for (const int index : QelParamBase::snapshotStepIndexes())
    {
        const int position = engine.rowParameterPosition (index);
        const float plain = p.valueTreeState->getRawParameterValue (p.parameterTables.ids[index])->load();
        switch (rowOfStepIndex (index))
        {
            case 0:  engine.seq1->setNoteRowParameter (snapBank, snapIndex, position, plain); break;
            case 1:  engine.seq2->setValueRowParameter (snapBank, snapIndex, position, plain); break;
            default: engine.seq3->setValueRowParameter (snapBank, snapIndex, position, plain); break;
        }
    }

    p.restoreSnapshots();
    p.firstRestorePending = false;

    // An edit made just before the load must not mark the loaded name as
    // modified when its timer fires.
    p.stopDeadlineTimer (Qeltrivexv2AudioProcessor::DeadlineTimer::presetMark);
}
} // namespace
