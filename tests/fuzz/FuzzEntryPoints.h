#pragma once

#include <cstddef>
#include <cstdint>

// The entry points libFuzzer calls, declared once so that every target
// defines them against the same prototypes.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
