#pragma once

// The framework's X11 declarations (its symbol table and windowing class)
// come with its module header only when asked for before its first include:
// the clipboard's sources include this header first. They compile outside
// the unity batches for that reason.
#if defined(__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
namespace juce
{
// The framework's hidden message window, the owner of what the framework's
// own clipboard copied (text fields). Defined in its X11 windowing code.
extern ::Window juce_messageWindowHandle;
}
#endif
