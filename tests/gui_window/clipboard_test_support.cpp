/*
 * Lets a test step in between the clipboard owner's thread and the X server. Three XCB functions
 * are defined here under the library's own names; they consult `requestHold` or
 * `beforeServerGrab`, then forward to the library. The other helpers run `xclip`, answer X
 * requests and measure the process's memory and descriptors, so that a test can compare them
 * before and after.
 */
#include <gtest/gtest.h>

#include "clipboard_test_support.h"
#include "../support/SanitizerBuild.h"

#include <dlfcn.h>

#if QEL_UNDER_SANITIZER
 #include <sanitizer/allocator_interface.h>
#else
 #include <malloc.h>
#endif

#include <filesystem>

namespace clipboardtest
{
// Shared between threads through their atomics: a test assigns `action` before it sets `armed`,
// which publishes it to the thread that runs it.
RequestHold requestHold;
BeforeServerGrab beforeServerGrab;

std::string xclip (const juce::StringArray& arguments, int seconds)
{
    // `timeout` ends a hung `xclip`, which closes the pipe and so ends the read loop below.
    juce::StringArray command { "timeout", juce::String (seconds), "xclip" };
    command.addArray (arguments);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    std::string output;
    char buffer[65536];
    for (int n; (n = process.readProcessOutput (buffer, sizeof (buffer))) > 0;)
        output.append (buffer, (size_t) n);
    // Its output ends as it exits.
    process.waitForProcessToFinish (hangMs);
    return output;
}

xcb_atom_t internAtom (xcb_connection_t* connection, const char* name)
{
    // The 0 has the server create a name it does not know yet, so XCB_NONE means that the request
    // failed.
    auto* reply = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name), nullptr);
    const auto atom = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_NONE;
    std::free (reply);
    return atom;
}

xcb_selection_notify_event_t answerTo (const xcb_selection_request_event_t& request)
{
    xcb_selection_notify_event_t reply {};
    reply.response_type = XCB_SELECTION_NOTIFY;
    reply.time = request.time;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    return reply;
}

size_t allocatedBytes()
{
#if QEL_UNDER_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    // glibc counts blocks it maps directly, as it does large ones, in `hblkhd` and not in
    // `uordblks`; a big clipboard text would be missed without the sum.
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

std::map<int, std::string> openPipesAndSockets()
{
    std::map<int, std::string> open;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
    {
        // A descriptor may close between the listing and this read; the error code skips it
        // instead of throwing.
        std::error_code error;
        const auto target = std::filesystem::read_symlink (entry.path(), error).string();
        if (! error && (target.starts_with ("pipe:") || target.starts_with ("socket:")))
            open[std::stoi (entry.path().filename().string())] = target;
    }
    return open;
}

juce::File writeTemp (const juce::File& folder, const char* name, const std::string& bytes)
{
    auto file = folder.getChildFile (name);
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

::Window clipboardWindow()
{
    return XclipOwner::owner();
}

bool listensForPropertyChanges (::Window window)
{
    // Opened on the first call and then kept, so that call adds a socket to what
    // openPipesAndSockets() lists.
    static Display* const display = XOpenDisplay (nullptr);
    XWindowAttributes attributes {};
    return display != nullptr && XGetWindowAttributes (display, window, &attributes) != 0
        && (attributes.all_event_masks & PropertyChangeMask) != 0;
}
} // namespace clipboardtest

namespace
{
template <typename Function>
Function* libraryFunction (const char* name)
{
    // RTLD_NEXT searches after this program's own definitions; a plain lookup could return the
    // wrapper, which would then call itself.
    return reinterpret_cast<Function*> (::dlsym (RTLD_NEXT, name));
}
} // namespace

// The owner's requests pass through these on their way to the library's
// (the program's own definitions come first), where a test may hold them.
extern "C" xcb_void_cookie_t xcb_change_property (xcb_connection_t* c, uint8_t mode, xcb_window_t window,
                                                  xcb_atom_t property, xcb_atom_t type, uint8_t format,
                                                  uint32_t length, const void* data)
{
    static auto* const library = libraryFunction<decltype (xcb_change_property)> ("xcb_change_property");
    if (property == clipboardtest::requestHold.timeProperty)
        clipboardtest::requestHold.reach (clipboardtest::RequestHold::At::serverTime);
    return library (c, mode, window, property, type, format, length, data);
}

extern "C" xcb_void_cookie_t xcb_set_selection_owner (xcb_connection_t* c, xcb_window_t owner, xcb_atom_t selection,
                                                      xcb_timestamp_t time)
{
    static auto* const library = libraryFunction<decltype (xcb_set_selection_owner)> ("xcb_set_selection_owner");
    // Giving the selection up (XCB_NONE) is not held. The tests' own XCB owners pass here too, so
    // arming the hold while one claims the clipboard would catch that claim.
    if (owner != XCB_NONE && selection == clipboardtest::requestHold.clipboard)
        clipboardtest::requestHold.reach (clipboardtest::RequestHold::At::clipboard);
    return library (c, owner, selection, time);
}

extern "C" xcb_void_cookie_t xcb_grab_server (xcb_connection_t* c)
{
    static auto* const library = libraryFunction<decltype (xcb_grab_server)> ("xcb_grab_server");
    // reach() disarms before it runs the action, so an action that grabs the server itself does
    // not run again.
    clipboardtest::beforeServerGrab.reach();
    return library (c);
}
