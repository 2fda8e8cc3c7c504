// What the plug-in calls to copy and paste text: the process's own selection
// owner where the framework runs on X11, the framework's clipboard elsewhere
// or where the owner cannot help.
#include "gui/shell/QelX11FrameworkDeclarations.h"

#include "gui/shell/QelSystemClipboard.h"

#include "gui/shell/QelPresetFiles.h"
#include "gui/shell/QelX11SelectionOwner.h"
#include "processor/Utf8Text.h"

#if JUCE_LINUX
 #include <algorithm>
 #include <string>

namespace
{
using ReadStatus = QelX11SelectionOwner::ReadStatus;
using ReadResult = QelX11SelectionOwner::ReadResult;

// The framework's clipboard hands other programs no text of this many bytes or more.
constexpr size_t frameworkLimitBytes = 1000000;

// Empty text for bytes that are no text, or more than the state reader's cap.
juce::String textFromBytes (const ReadResult& result)
{
    if (! result.latin1)
        return Utf8Text::read (result.bytes).value_or (juce::String());

    // Latin-1 becomes UTF-8 in one pass, each byte from 0x80 up as two bytes:
    // the size is known, and checked, before anything is converted.
    const auto high = (size_t) std::count_if (result.bytes.begin(), result.bytes.end(),
                                              [] (char c) { return (unsigned char) c >= 0x80; });
    if (result.bytes.size() + high > (size_t) QelPresetFiles::maxStateTextBytes)
        return {};

    std::string utf8;
    utf8.reserve (result.bytes.size() + high);

    for (const auto c : result.bytes)
    {
        const auto byte = (unsigned char) c;

        if (byte < 0x80)
        {
            utf8 += c;
        }
        else
        {
            utf8 += (char) (0xc0 | (byte >> 6));
            utf8 += (char) (0x80 | (byte & 0x3f));
        }
    }

    return Utf8Text::read (utf8).value_or (juce::String());
}

// Without a connection of our own, only what the framework's own window holds
// can be read (through the framework); another program's text could be a
// state, which the framework's clipboard cannot carry, so that is a read that
// failed, and an empty clipboard is empty. Asked on the framework's connection.
std::optional<juce::String> readWithoutOwnConnection()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    ::Window owner = None;

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        auto* x11 = juce::X11Symbols::getInstance();
        owner = x11->xGetSelectionOwner (windowSystem->getDisplay(), windowSystem->getAtoms().clipboard);
        if (owner == None)
            owner = x11->xGetSelectionOwner (windowSystem->getDisplay(), XA_PRIMARY);
    }

    if (owner == None)
        return juce::String();

    if (owner == juce::juce_messageWindowHandle)
        return juce::SystemClipboard::getTextFromClipboard();

    return std::nullopt;
}
} // namespace
#endif

bool QelSystemClipboard::copyTextToClipboard (const juce::String& text)
{
#if JUCE_LINUX
    if (auto* owner = QelX11SelectionOwner::get(); owner != nullptr && owner->own (text))
        return true;

    // Other programs would get nothing of it: the clipboard keeps what it had.
    if (QelX11SelectionOwner::frameworkOnX11() && text.getNumBytesAsUTF8() >= frameworkLimitBytes)
        return false;
#endif

    juce::SystemClipboard::copyTextToClipboard (text);
    return true;
}

std::optional<juce::String> QelSystemClipboard::getTextFromClipboard()
{
#if JUCE_LINUX
    auto* owner = QelX11SelectionOwner::get();

    if (owner == nullptr && QelX11SelectionOwner::frameworkOnX11())
        return readWithoutOwnConnection();

    if (owner != nullptr)
    {
        const auto result = owner->read();

        switch (result.status)
        {
            case ReadStatus::done:        return textFromBytes (result);
            case ReadStatus::framework:   return juce::SystemClipboard::getTextFromClipboard();
            case ReadStatus::unreachable: return readWithoutOwnConnection();
            case ReadStatus::failed:      return std::nullopt;
            case ReadStatus::refused:     break;
        }

        return juce::String();
    }
#endif

    return juce::SystemClipboard::getTextFromClipboard();
}
