/*
 * Holds the render tool's usage text and the check for whether it is wanted. main() makes that
 * check once the arguments are decoded, before it starts JUCE or parses options, so help is
 * printed with a success code even when other options are wrong.
 */
#pragma once

#include <juce_core/juce_core.h>

// The tool's usage, as the README's "The render tool" section shows it (a test
// keeps the two the same).
namespace renderusage
{
// A raw string, so line breaks and spaces print exactly as they stand here. The text begins right
// after the opening bracket to avoid a blank first line, and ends with a line break because fputs
// adds none.
inline constexpr const char* text = R"(qel-trivexv2-render [options]
  -h, --help               print this usage and exit
  --list-parameters        one line per parameter in table order:
                           index<TAB>id<TAB>name<TAB>start<TAB>end<TAB>interval<TAB>default<TAB>automatable(1/0)
  --set ID=VALUE           set a parameter to a value in its own units before rendering (repeatable)
  --state FILE             restore a state XML file first
  --save-state FILE        write the state XML after rendering
  --bpm N                  tempo (default 120; 1 to 999)
  --sig N/D                time signature (default 4/4)
  --sample-rate N          (default 48000; 8000 to 768000)
  --block N                block size (default 512; 1 to 65536)
  --bars N                 length to render (default 4)
  --start-ppq X            transport position at the first block (default 0)
  --loop A:B               host loop in quarter notes
  --midi-in FILE.mid       incoming MIDI, placed on the same timeline
  --out FILE.mid           write the generated events as a standard MIDI file
  --print                  one line per generated event: sample<TAB>channel<TAB>kind<TAB>number<TAB>value
                           kind is on, off, cc or pb; number is the note or controller (0 for pb);
                           value is the velocity, controller value or 14-bit pitch-bend value

qel-trivexv2-render --editor-png FILE [--scale X] [--skin N] [--centre-page N]
                    [--bottom-page N] [--mod-unit N] [--compact]
                    [--state FILE] [--set ID=VALUE]...

qel-trivexv2-render --editor-png-dir FOLDER [--state FILE] [--set ID=VALUE]...
)";

// "--help" or "-h" anywhere asks for the usage, whatever else is given.
inline bool isRequested (const juce::StringArray& args)
{
    // Matches whole arguments and is case-sensitive. Position does not matter, so "--out -h"
    // prints the usage instead of taking "-h" as a file name.
    return args.contains ("--help") || args.contains ("-h");
}
} // namespace renderusage
