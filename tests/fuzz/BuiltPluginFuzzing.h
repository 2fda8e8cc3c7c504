#pragma once

// What the fuzz targets of the format wrappers share: they load the built
// plug-in binary as a host does, so the only framework in the process is the
// plug-in's own, and nothing here may use it.

#include "../support/PrivateHome.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace builtplugin
{
// Stops the run when the plug-in cannot be set up: nothing after that would
// test anything.
[[noreturn]] inline void fail (const std::string& message)
{
    std::fprintf (stderr, "fuzz target setup failed: %s\n", message.c_str());
    std::abort();
}

// The plug-in's settings file and preset folders, with HOME and the other XDG
// folders, in a temporary folder, and no X server: the plug-in's message
// thread opens the display, and with no DISPLAY the framework goes to :0,
// which may be someone's desktop.
class ProcessSetting
{
public:
    ProcessSetting()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qel-fuzz-XXXXXX").string();
        if (::mkdtemp (pattern.data()) == nullptr)
            fail ("cannot make a temporary folder");
        root = pattern;
        if (! qeltest::pointHomeAt (root))
            fail ("cannot make the folders of a private home");
        ::setenv ("DISPLAY", ":none", 1);
    }

    void removeFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (root, ignored);
    }

    std::filesystem::path root;
};

inline void* openBinary (const char* path)
{
    // RTLD_NOW: a missing symbol shows here, not in the middle of a run.
    void* handle = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        fail (std::string ("cannot load ") + path + ": " + ::dlerror());
    return handle;
}

template <typename Function>
Function findFunction (void* handle, const char* name, bool required = true)
{
    auto* address = ::dlsym (handle, name);
    if (address == nullptr && required)
        fail (std::string ("the plug-in exports no ") + name);
    return reinterpret_cast<Function> (address);
}

inline std::filesystem::path writeFile (const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out (path, std::ios::binary);
    out.write (bytes.data(), (std::streamsize) bytes.size());
    if (! out)
        fail ("cannot write " + path.string());
    return path;
}

// A small block of the plug-in's own state, not its default: its magic, its
// text's length (little-endian), the text and a zero.
inline std::string smallPluginState()
{
    const std::string text = "<QELTRIVEXV2 presetName=\"Seed\"/>";
    return std::string ("VC2!") + (char) text.size() + std::string (3, '\0') + text + '\0';
}

// Seeds too large for the corpus in git (what the plug-in itself writes is
// about 1.5 MB) are made by the target at start and handed to libFuzzer as
// -seed_inputs: it reads its flags after LLVMFuzzerInitialize, which may
// change them. The files must live until the seed corpus has been read.
inline void addSeedInputs (int* argc, char*** argv, const std::vector<std::filesystem::path>& files)
{
    static std::vector<std::string> storage;
    static std::vector<char*> arguments;

    std::string list;
    for (const auto& file : files)
        list += (list.empty() ? "" : ",") + file.string();

    storage.clear();
    bool merged = false;
    for (int i = 0; i < *argc; ++i)
    {
        std::string argument = (*argv)[i];
        // A list given on the command line keeps its files, ours join it.
        if (argument.rfind ("-seed_inputs=", 0) == 0 && ! merged)
        {
            argument += "," + list;
            merged = true;
        }
        storage.push_back (argument);
    }
    if (! merged)
        storage.push_back ("-seed_inputs=" + list);

    arguments.clear();
    for (auto& argument : storage)
        arguments.push_back (argument.data());
    arguments.push_back (nullptr);

    *argc = (int) storage.size();
    *argv = arguments.data();
}
} // namespace builtplugin
