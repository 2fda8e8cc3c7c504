#pragma once

#include <gtest/gtest.h>

#include "PersistenceSupport.h"
#include "ReaderShapes.h"

namespace readershapes
{
// A parameterised suite that shares one processor, its settings folders and
// the texts' generator for all its cases: building them costs far more than
// a reading. Suite is the deriving class, so each suite has its own.
template <typename Suite, typename Param>
class SharedProcessorSuite : public ::testing::TestWithParam<Param>
{
public:
    static void SetUpTestSuite() { shared = new Shared(); }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

protected:
    struct Shared
    {
        ScopedSettingsFolders folders;
        Qeltrivexv2AudioProcessor processor;
        Generator generator { processor };
        Rig rig { processor, folders.root };
    };
    static inline Shared* shared = nullptr;
};
} // namespace readershapes
