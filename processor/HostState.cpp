// The state XML: what the host keeps in its project, what a preset file and
// the clipboard copy hold, and how it is read back.
#include "processor/PluginProcessor.h"
#include "processor/StateXmlFormat.h"

#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"

#ifndef QEL_VERSION_TEXT
 #define QEL_VERSION_TEXT "1.0.58"
#endif

namespace
{
// Keeps restoringState set for the whole read, however it ends.
struct RestoringScope
{
    explicit RestoringScope (std::atomic<bool>& f) : flag (f) { flag.store (true); }
    ~RestoringScope() { flag.store (false); }
    std::atomic<bool>& flag;
};

// A normalised value from attribute text; a missing, non-numeric, NaN or
// infinite one gives the fallback, anything else is held to 0..1.
float proportionFromText (const juce::String* text, float fallback)
{
    double value = 0.0;
    if (text == nullptr || ! StateXmlFormat::parseNumber (*text, value))
        return fallback;
    return (float) juce::jlimit (0.0, 1.0, value);
}

// The element's parameter attributes by table index (the first of duplicates),
// gathered in one pass instead of one attribute search per parameter.
struct ParameterAttributes
{
    explicit ParameterAttributes (const juce::XmlElement& element)
    {
        juce::NamedValueSet all;
        all.setFromXmlAttributes (element);
        const auto& table = ParameterTables::shared();

        for (int k = 0; k < all.size(); ++k)
        {
            const int index = table.indexOf (all.getName (k).toString());
            if (index >= 0 && ! present[(size_t) index])
            {
                present[(size_t) index] = true;
                texts[(size_t) index] = all.getValueAt (k).toString();
            }
        }
    }

    const juce::String* text (int index) const
    {
        return present[(size_t) index] ? &texts[(size_t) index] : nullptr;
    }

    std::array<bool, ParameterTables::numParameters> present {};
    std::array<juce::String, ParameterTables::numParameters> texts;
};

int attributeWholeNumber (const juce::XmlElement& element, const juce::String& name)
{
    return StateXmlFormat::readWholeNumber (element.getStringAttribute (name));
}

// Which row engine records a step parameter: 0 SEQ1, 1 SEQ2, 2 SEQ3.
int rowOfStepIndex (int index) noexcept
{
    return index <= 141 ? 0 : (index <= 198 ? 1 : 2);
}
} // namespace

juce::AudioProcessorValueTreeState* Qeltrivexv2AudioProcessor::writeExtraStateProperties()
{
    valueTreeState->state.setProperty ("steplfo_path", stepLfoPresetFolder, nullptr);
    return valueTreeState.get();
}

//==============================================================================
void Qeltrivexv2AudioProcessor::buildStateXml (juce::XmlElement& element)
{
    // Hosts save from their own threads; the lock keeps a snapshot change or a
    // row tool on the message thread from being half-written into the state.
    const juce::ScopedLock lock (parameterTableLock);

    using StateXmlFormat::formatNumber;
    const auto& state = valueTreeState->state;

    // The version text read as a number stops at its second point: 1.
    element.setAttribute ("pluginVersion", formatNumber ((double) (float) juce::String (QEL_VERSION_TEXT).getDoubleValue()));
    element.setAttribute ("presetName", presetNameValue.toString());
    element.setAttribute ("lastPresetFolder", lastPresetFolder);

    for (auto& key : uiStateKeys)
        element.setAttribute (key, StateXmlFormat::readWholeNumber (state.getProperty (key).toString()));

    element.setAttribute ("scalelock", StateXmlFormat::readWholeNumber (state.getProperty ("scalelock").toString()));
    element.setAttribute ("wndwmode", windowMode ? 1 : 0);
    element.setAttribute ("midich", juce::jlimit (1, 16, midiChannel));

    // The snapshot selection is written as the slot the live step values
    // belong to. A selection changed an instant ago - its recall still waiting
    // for this lock, or for the message thread after host automation - would
    // name a slot whose values the state does not hold.
    for (int i = 0; i < ParameterTables::numParameters; ++i)
    {
        float proportion = normalisedParameterValue (i);
        if (i == ParamIndex::snapIndex)
            proportion = parameterTables.ranges[i].convertTo0to1 ((float) (currentSnapshotSlot % 12));
        else if (i == ParamIndex::snapBank)
            proportion = parameterTables.ranges[i].convertTo0to1 ((float) (currentSnapshotSlot / 12));
        element.setAttribute (parameterTables.ids[i], formatNumber ((double) proportion));
    }

    storeSnapshot (currentSnapshotSlot);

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
    juce::XmlElement element (stateTypeName);
    buildStateXml (element);
    StateXmlFormat::writeHostBlock (element, destData);
}

void Qeltrivexv2AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto element = StateXmlFormat::readHostBlock (data, sizeInBytes);
    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (stateTypeName))
        return;

    // A host arriving from another thread meets the same lock as snapshot
    // changes and row tools on the message thread.
    const juce::ScopedLock lock (parameterTableLock);
    restoreStateFromXml (*element);

    // Loading a project is not an edit the user can undo.
    undoManager.clearUndoHistory();
}

//==============================================================================
void Qeltrivexv2AudioProcessor::restoreStateFromXml (const juce::XmlElement& element)
{
    if (! element.getTagName().equalsIgnoreCase (stateTypeName))
        return;

    const juce::ScopedLock lock (parameterTableLock);
    const RestoringScope restoring (restoringState);
    discardPendingSnapshotChanges();
    auto& state = valueTreeState->state;

    presetNameValue = element.hasAttribute ("presetName") ? element.getStringAttribute ("presetName")
                                                          : juce::String ("Preset");

    // The path decides which file a later Save overwrites, so a path from
    // outside is taken only when it is a preset archive in the preset folder.
    if (element.hasAttribute ("lastPresetFolder"))
        acceptLastPresetPath (element.getStringAttribute ("lastPresetFolder"));

    for (auto& key : uiStateKeys)
        state.setProperty (key, attributeWholeNumber (element, key), nullptr);

    // The project's own window mode, channel and scale lock survive preset
    // loads and pastes; only the first restore takes them.
    const bool firstRestore = firstRestorePending;
    if (firstRestore)
    {
        state.setProperty ("scalelock", attributeWholeNumber (element, "scalelock"), nullptr);
        windowMode = attributeWholeNumber (element, "wndwmode") > 0;
        midiChannel = element.hasAttribute ("midich") ? juce::jlimit (1, 16, attributeWholeNumber (element, "midich")) : 1;
        engine->midiChannel.store (midiChannel);
    }

    // The snapshot position, before any parameter: the step values that
    // follow land in this record of the row engines.
    const ParameterAttributes attributes (element);
    const int snapIndex = juce::jlimit (0, 11, (int) (proportionFromText (attributes.text (ParamIndex::snapIndex), 0.0f) * 11.9999f));
    const int snapBank = juce::jlimit (0, 3, (int) (proportionFromText (attributes.text (ParamIndex::snapBank), 0.0f)
                                                    * rangeEnds[(size_t) ParamIndex::snapBank]));

    engine->keySnapshotIndex.store (snapIndex);
    for (QelTrivexv2_SEQEngineBase* row : { (QelTrivexv2_SEQEngineBase*) engine->seq1.get(),
                                            (QelTrivexv2_SEQEngineBase*) engine->seq2.get(),
                                            (QelTrivexv2_SEQEngineBase*) engine->seq3.get() })
    {
        row->snapshotIndex.store (snapIndex);
        row->bank.exchange (snapBank);
    }
    currentSnapshotSlot = snapIndex + 12 * snapBank;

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
            proportion = (float) snapIndex / rangeEnds[(size_t) i];
        else if (i == ParamIndex::snapBank)
            proportion = (float) snapBank / rangeEnds[(size_t) i];
        else
            proportion = proportionFromText (attributes.text (i), defaultProportion (i));

        setParamByIndex (i, proportion);
    }

    // The snapshot tree. A child that is not a snapshot tree keeps the one
    // the plug-in has, and the row engines keep the records that match it.
    if (auto* snapshotXml = element.getFirstChildElement())
    {
        auto restored = snapshotTreeFromXml (*snapshotXml);
        if (restored.isValid())
        {
            snapshotTree = restored;
            restoreSnapshots();
            engine->stateTree = snapshotTree;

            for (int b = 0; b < 4; ++b)
            {
                for (int s = 0; s < 12; ++s)
                {
                    if (b == snapBank && s == snapIndex)
                        continue;

                    const auto child = snapshotTree.getChild (12 * b + s);
                    for (const int index : snapshotStepIndexes())
                    {
                        const auto& id = parameterTables.ids[index];
                        const float plain = (float) (double) child.getProperty (id) * rangeEnds[(size_t) index];
                        switch (rowOfStepIndex (index))
                        {
                            case 0:  engine->seq1->setNoteRowParameter (b, s, id, plain); break;
                            case 1:  engine->seq2->setValueRowParameter (b, s, id, plain); break;
                            default: engine->seq3->setValueRowParameter (b, s, id, plain); break;
                        }
                    }
                }
            }
        }
    }

    // The record that plays now gets the live values, including those that
    // equalled the parameter's previous value and so sent no change.
    for (const int index : snapshotStepIndexes())
    {
        const auto& id = parameterTables.ids[index];
        const float plain = valueTreeState->getRawParameterValue (id)->load();
        switch (rowOfStepIndex (index))
        {
            case 0:  engine->seq1->setNoteRowParameter (snapBank, snapIndex, id, plain); break;
            case 1:  engine->seq2->setValueRowParameter (snapBank, snapIndex, id, plain); break;
            default: engine->seq3->setValueRowParameter (snapBank, snapIndex, id, plain); break;
        }
    }

    restoreSnapshots();
    firstRestorePending = false;

    // An edit made just before the load must not mark the loaded name as
    // modified when its timer fires.
    stopDeadlineTimer (3);
}
