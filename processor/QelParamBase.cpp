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
            child.getPropertyAsValue ("value", &undoManager) = (double) plain;
            return;
        }
    }
}

QelParamBase::QelParamBase() = default;
QelParamBase::~QelParamBase() = default;
