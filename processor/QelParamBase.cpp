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

    if (valueTreeState->getParameter (parameterIds[index]) == nullptr)
        return;

    // The parameter's child of the tree (its "value" property, with the undo
    // manager), through the framework's own map: searching the tree's 732
    // children for it made a state restore quadratic.
    auto value = valueTreeState->getParameterAsValue (parameterIds[index]);

    // Host automation and control attachments set the parameter first;
    // the framework copies it into the tree later. Bring the tree up to
    // date before writing, or a write equal to the stale tree value
    // would be dropped while the parameter keeps the other one.
    const float current = valueTreeState->getRawParameterValue (parameterIds[index])->load();
    if ((double) value.getValue() != (double) current)
        value = (double) current;

    value = (double) plain;
}

QelParamBase::QelParamBase() = default;
QelParamBase::~QelParamBase() = default;
