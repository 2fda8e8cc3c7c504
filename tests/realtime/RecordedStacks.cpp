/*
 * Keeps a small fixed table of distinct call stacks and turns it into readable text. Recording
 * captures the caller's stack, then under a spin flag either raises the hits of an equal entry or
 * fills the next free one. Clearing takes the same flag, while describing reads the table without
 * it, so it must not overlap either.
 */
#include "RecordedStacks.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>

namespace
{
// backtrace() loads its unwinder on first use, which allocates and locks: do it before any scope.
[[maybe_unused]] const bool unwinderReady = []
{
    void* frames[2];
    backtrace (frames, 2);
    return true;
}();
} // namespace

void RecordedStacks::record (int scope) noexcept
{
    void* frames[maxFrames];
    const int n = backtrace (frames, maxFrames);

    // The stack is captured before this wait, so the flag is held only for the search and the
    // copy.
    while (writing.exchange (true, std::memory_order_acquire)) {}

    const int count = numStacks.load();
    bool found = false;
    for (int i = 0; i < count && ! found; ++i)
    {
        auto& s = stacks[(size_t) i];
        // Scope is not compared: a stack met again in another scope adds to the entry's hits under
        // its first scope.
        if (s.numFrames == n && std::memcmp (s.frames.data(), frames, sizeof (void*) * (size_t) n) == 0)
        {
            ++s.hits;
            found = true;
        }
    }

    if (! found && count < capacity)
    {
        auto& s = stacks[(size_t) count];
        std::memcpy (s.frames.data(), frames, sizeof (void*) * (size_t) n);
        s.numFrames = n;
        s.scope = scope;
        s.hits = 1;
        // Raised last, so a counted entry is already filled in.
        numStacks.store (count + 1);
    }

    writing.store (false, std::memory_order_release);
}

void RecordedStacks::clear() noexcept
{
    while (writing.exchange (true, std::memory_order_acquire)) {}
    numStacks.store (0);
    writing.store (false, std::memory_order_release);
}

std::string RecordedStacks::describe (std::span<const char* const> scopeNames) const
{
    std::string text;
    const int count = numStacks.load();

    for (int i = 0; i < count; ++i)
    {
        const auto& s = stacks[(size_t) i];
        // The cast turns a negative scope into a huge index, which also yields "?".
        const char* scopeName = (size_t) s.scope < scopeNames.size() ? scopeNames[(size_t) s.scope] : "?";
        text += "--- " + std::to_string (s.hits) + " x in " + scopeName + ":\n";

        char** symbols = backtrace_symbols (s.frames.data(), s.numFrames);

        for (int f = 0; f < s.numFrames; ++f)
        {
            std::string line = symbols != nullptr ? symbols[f] : "?";

            // "binary(mangled+0x12) [0x...]": demangle the part in brackets.
            const auto open = line.find ('('), plus = line.find ('+', open == std::string::npos ? 0 : open);
            // For "prog(_Z3foov+0x12)", open is 4 and plus 12, giving the 7 characters "_Z3foov";
            // "prog(+0x12)" has no name and stays as it is.
            if (open != std::string::npos && plus != std::string::npos && plus > open + 1)
            {
                int status = 0;
                const auto mangled = line.substr (open + 1, plus - open - 1);
                if (char* demangled = abi::__cxa_demangle (mangled.c_str(), nullptr, nullptr, &status))
                {
                    line = line.substr (0, open + 1) + demangled + line.substr (plus);
                    std::free (demangled);
                }
            }

            text += "    " + line + "\n";
        }

        // One free suffices, as the strings share the array's block.
        std::free (symbols);
    }

    return text;
}
