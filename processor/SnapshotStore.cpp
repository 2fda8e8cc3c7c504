/*
 * Moves step values between the live parameters and the snapshot tree, and builds snapshot
 * children from defaults or from XML. A change of bank or index enters at changeSnapshot, which
 * stores the live steps into the slot being left and then recalls the new one. Both directions
 * walk the same list of step indexes and use parameter IDs as property names, so what one writes
 * the other finds. Values travel as proportions from 0 to 1, and defaultProportion stands in for
 * those that are missing or unreadable. A child's position in the tree is its slot number, so the
 * order of children matters.
 */
#include "processor/QelParamBase.h"
#include "processor/StateXmlFormat.h"
#include "processor/StateXmlReader.h"
#include "processor/SnapshotTreeBuilder.h"

#include <cmath>

// The 48 snapshots of step values (12 in each of 4 banks). The parameters
// hold the live values of the current slot; the snapshot tree holds all 48.

const std::array<int, QelParamBase::numSnapshotSteps>& QelParamBase::snapshotStepIndexes()
{
    // Built once, on first use. The three ranges together must hold exactly numSnapshotSteps
    // indexes: the array has that fixed size, and the assertion runs only after the filling, in
    // debug builds.
    static const auto indexes = [] {
        std::array<int, numSnapshotSteps> list {};
        size_t n = 0;
        for (int i = ParamIndex::seq1StepsFirst; i <= ParamIndex::seq1StepsLast; ++i) list[n++] = i;
        for (int i = ParamIndex::seq2StepsFirst; i <= ParamIndex::seq2StepsLast; ++i) list[n++] = i;
        for (int i = ParamIndex::seq3StepsFirst; i <= ParamIndex::seq3StepsLast; ++i) list[n++] = i;
        jassert (n == list.size());
        return list;
    }();
    return indexes;
}

const std::array<juce::Identifier, ParameterTables::numParameters>& QelParamBase::parameterIdentifiers()
{
    // Making an Identifier looks its text up in a shared string pool, so the whole table is made
    // once and reused by each store and recall.
    static const auto identifiers = [] {
        std::array<juce::Identifier, ParameterTables::numParameters> list;
        const auto& table = ParameterTables::shared();
        for (int i = 0; i < ParameterTables::numParameters; ++i)
            list[(size_t) i] = juce::Identifier (table.ids[i]);
        return list;
    }();
    return identifiers;
}

float QelParamBase::normalisedParameterValue (int index) const
{
    if (valueTreeState == nullptr || index < 0 || index >= ParameterTables::numParameters)
        return 0.0f;

    // The processor holds the parameters in table order: the index reads its
    // parameter directly rather than searching the tree's map by ID (a state
    // save reads all 732).
    const auto& parameters = valueTreeState->processor.getParameters();
    return index < parameters.size() ? parameters.getUnchecked (index)->getValue() : 0.0f;
}

float QelParamBase::defaultProportion (int index) const
{
    if (index < 0 || index >= ParameterTables::numParameters)
        return 0.0f;

    // Dividing by the end alone takes the range to start at 0: a default of 3 with an end of 12
    // gives 0.25. An end of 0 gives 0 instead of a division by zero.
    const float end = parameterTables.ranges[index].end;
    return end > 0.0f ? parameterTables.defaults[index] / end : 0.0f;
}

void QelParamBase::storeSnapshot (int slot)
{
    if (slot < 0 || slot >= numSnapshotSlots || ! snapshotTree.isValid())
        return;

    auto child = snapshotTree.getChild (slot);
    if (! child.isValid())
        return;

    for (const int index : snapshotStepIndexes())
        child.setProperty (parameterIdentifiers()[(size_t) index], (double) normalisedParameterValue (index), nullptr);
}

void QelParamBase::recallSnapshot (int slot)
{
    // changeSnapshot already holds this lock when it calls here; the lock is re-entrant, so the
    // same thread may take it twice.
    const juce::ScopedLock lock (parameterTableLock);

    if (slot < 0 || slot >= numSnapshotSlots || ! snapshotTree.isValid())
        return;

    // A slot the tree does not hold leaves the live values alone rather than
    // zeroing every step.
    const auto child = snapshotTree.getChild (slot);
    if (! child.isValid())
        return;

    for (const int index : snapshotStepIndexes())
    {
        // A number outside the range is clamped, so 1.3 recalls as 1.0; only a property that does
        // not read as a number takes the default.
        double value = 0.0;
        const float proportion = StateXmlFormat::readNumber (child.getProperty (parameterIdentifiers()[(size_t) index]), value)
                                     ? (float) juce::jlimit (0.0, 1.0, value)
                                     : defaultProportion (index);
        setParamByIndex (index, proportion);
    }
}

void QelParamBase::changeSnapshot (int value, int selector)
{
    const juce::ScopedLock lock (parameterTableLock);

    if (valueTreeState == nullptr)
        return;

    // A nonzero selector means value is the bank, otherwise it is the index; the other half comes
    // from its live parameter.
    const bool isBank = selector != 0;
    int index = 0, bank = 0;

    if (isBank)
    {
        bank = value;
        index = (int) (normalisedParameterValue (ParamIndex::snapIndex) * parameterTables.ranges[ParamIndex::snapIndex].end);
    }
    else
    {
        index = value;
        bank = (int) (normalisedParameterValue (ParamIndex::snapBank) * parameterTables.ranges[ParamIndex::snapBank].end);
    }

    // Clamping keeps the slot inside the tree's range: index 15 becomes 11, and bank 5 becomes 3.
    const int newSlot = SnapshotGeometry::slot (juce::jlimit (0, SnapshotGeometry::perBank - 1, index),
                                               juce::jlimit (0, SnapshotGeometry::numBanks - 1, bank));
    if (newSlot == currentSnapshotSlot)
        return;

    const int oldSlot = currentSnapshotSlot;
    currentSnapshotSlot = newSlot;
    // Storing must come before recalling, which overwrites the live parameters, the only place the
    // old slot's latest edits exist.
    storeSnapshot (oldSlot);
    recallSnapshot (newSlot);
}

juce::ValueTree QelParamBase::makeDefaultSnapshot (int slot) const
{
    SnapshotTreeBuilder::ParameterValues values;
    for (int i = 0; i < ParameterTables::numParameters; ++i)
        values[(size_t) i] = defaultProportion (i);
    return SnapshotTreeBuilder::makeChild (slot, values);
}

void QelParamBase::restoreSnapshots()
{
    if (! snapshotTree.isValid())
        return;

    // Only the tail is filled: with 45 children present, slots 45 to 47 are added and the earlier
    // ones keep their values.
    for (int k = snapshotTree.getNumChildren(); k < numSnapshotSlots; ++k)
        snapshotTree.addChild (makeDefaultSnapshot (k), k, nullptr);
}

juce::ValueTree QelParamBase::snapshotTreeFromXml (const juce::XmlElement& xml) const
{
    std::vector<SnapshotTreeBuilder::ParameterValues> slots;
    StateXmlReader::readSnapshotElement (xml, slots);

    // No slot at all is not a snapshot tree: keeping the current one beats
    // resetting all 48 snapshots to their defaults.
    if (slots.empty())
        return {};

    juce::ValueTree tree ("parent");
    for (size_t k = 0; k < slots.size(); ++k)
    {
        // Missing or unreadable values take the entry's default.
        auto values = slots[k];
        // NaN marks a value the reader could not supply; replacing it here keeps it out of the
        // tree.
        for (int i = 0; i < ParameterTables::numParameters; ++i)
            if (std::isnan (values[(size_t) i]))
                values[(size_t) i] = defaultProportion (i);

        tree.appendChild (SnapshotTreeBuilder::makeChild ((int) k, values), nullptr);
    }

    return tree;
}
