#pragma once

// The row edit commands the row tools call (rows 0 = SEQ1, 1 = SEQ2, 2 = SEQ3),
// each one undo step. The editor carries them out; the tools find them up
// their parent chain, so they need not know the editor.
class QelRowToolCommands
{
public:
    virtual ~QelRowToolCommands() = default;

    virtual void randomizeRow (int row, int mode) = 0;
    virtual void setAllSteps (int row, int target, float value) = 0;
    virtual void rotateRow (int row, int direction) = 0;
    virtual void duplicateRow (int row, int count) = 0;
};
