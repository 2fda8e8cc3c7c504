#include "processor/QelParamBase.h"

QelValueTreeHandler::QelValueTreeHandler()
{
    createParams (parameterTables);
}

QelValueTreeHandler::~QelValueTreeHandler() = default;

void QelValueTreeHandler::setParamByIndex (int index, float proportion)
{
    if (index < 0 || index >= (int) rangeEnds.size() || index >= parameterIds.size() || valueTreeState == nullptr)
        return;

    const float plain = proportion * rangeEnds[(size_t) index];

    if (auto* param = valueTreeState->getParameter (parameterIds[index]))
    {
        juce::ignoreUnused (param);
        auto child = valueTreeState->state.getChildWithProperty ("id", parameterIds[index]);
        if (child.isValid())
        {
            // Host automation and control attachments set the parameter first;
            // the framework copies it into the tree later. Bring the tree up to
            // date before writing, or a write equal to the stale tree value
            // would be dropped while the parameter keeps the other one.
            const float current = valueTreeState->getRawParameterValue (parameterIds[index])->load();
            if ((double) child.getProperty ("value") != (double) current)
                child.setProperty ("value", (double) current, &undoManager);

            child.getPropertyAsValue ("value", &undoManager) = (double) plain;
            return;
        }
    }
}

QelParamBase::QelParamBase() = default;
QelParamBase::~QelParamBase() = default;
