#pragma once

// Common empty base of the matrix slots and the row engines: both are things a
// matrix assignment can point at.
class ModMatrixAssign
{
public:
    virtual ~ModMatrixAssign() = default;
};
