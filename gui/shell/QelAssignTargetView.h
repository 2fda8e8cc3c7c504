#pragma once

// What a matrix row's target-type strip asks of the row around it: show the
// target editor of the type now selected. The row implements it, so the
// strip need not know the row.
class QelAssignTargetView
{
public:
    virtual ~QelAssignTargetView() = default;

    virtual void updateTargetView() = 0;
};
