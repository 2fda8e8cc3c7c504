#pragma once

// The instructions a piece of code executes, as callgrind counts them: the
// linear check's measure (see linear_main.cpp, which starts the program
// under callgrind, and test_reader_linear.cpp).
#include <cstdint>
#include <string>
#include <type_traits>

namespace linearcount
{
// The instructions `read` executed on this thread, as counted by callgrind
// (instrumented and collected only while it runs). A failure to count is
// told as a test failure and gives 0.
uint64_t instructionsOf (void (*read) (void*), void* context);

// The folder of this process's counts (empty outside callgrind), where what
// was made beforehand lies too.
std::string countsFolder();

// Made natively before valgrind starts the tests (by the tests' program, in
// a child of the first process, with a home and the framework of its own):
// what the tests to be run (their arguments) need and never count, left in
// `folder`. False when it failed; the tests then make it themselves.
bool prepareNatively (const std::string& folder, int argc, char** argv);

// While one stands, a reading runs uncounted (and gives 0).
struct Uncounted
{
    Uncounted();
    ~Uncounted();
    Uncounted (const Uncounted&) = delete;
    Uncounted& operator= (const Uncounted&) = delete;
};

template <typename Read>
uint64_t instructions (Read&& read)
{
    return instructionsOf ([] (void* r) { (*static_cast<std::remove_reference_t<Read>*> (r))(); }, &read);
}
} // namespace linearcount
