#pragma once

#include <optional>
#include <string>

// What an environment variable holds (or its absence) comes back when the
// object goes; the second form also sets it for the object's lifetime.
class ScopedEnvironmentVariable
{
public:
    explicit ScopedEnvironmentVariable (const char* name);
    ScopedEnvironmentVariable (const char* name, const std::string& value);
    ~ScopedEnvironmentVariable();

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    std::string name;
    std::optional<std::string> saved;
};
