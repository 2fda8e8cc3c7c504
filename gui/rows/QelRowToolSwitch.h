#pragma once

// What a row's tool selector asks of the row around it: show the tool panel
// the selector now names. The note row and the value rows implement it, so
// the selector, shared by all three, need not know either.
class QelRowToolSwitch
{
public:
    virtual ~QelRowToolSwitch() = default;

    virtual void showSelectedTool() = 0;
};
