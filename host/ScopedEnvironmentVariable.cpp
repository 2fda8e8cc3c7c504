/*
 * Reads the variable's old value on construction and puts it back on destruction, so objects for
 * one name must end in reverse order of creation.
 */
#include "host/ScopedEnvironmentVariable.h"

#include <cstdlib>

ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* variableName)
    : name (variableName)
{
    if (const char* v = std::getenv (variableName))
        saved = v;
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* variableName, const std::string& value)
    : ScopedEnvironmentVariable (variableName)
{
    ::setenv (variableName, value.c_str(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    // Empty text and unset are different states; only a variable that was unset is removed.
    if (saved)
        ::setenv (name.c_str(), saved->c_str(), 1);
    else
        ::unsetenv (name.c_str());
}
