#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// HOME and every XDG base folder of the whole process in a folder of its own.
// The plug-in keeps its settings and the states it refuses under
// XDG_CONFIG_HOME, the standalone its settings under ~/.config, and the
// libraries below the framework cache fonts and shaders under
// XDG_CACHE_HOME; a user's session may name any of these, so none is left as
// the caller had it. Plain C++, no framework: the programs that load only the
// built plug-in binaries use it too. Its layout is tests/support/private_home.sh's.
namespace qeltest
{
// Points the variables at folders inside root, made here (the runtime folder
// readable by its owner only, as its readers want it). False when one could
// not be made.
inline bool pointHomeAt (const std::filesystem::path& root)
{
    namespace fs = std::filesystem;

    const std::pair<const char*, const char*> folders[] = { { "HOME", "" },
                                                            { "XDG_CONFIG_HOME", "config" },
                                                            { "XDG_DATA_HOME", "data" },
                                                            { "XDG_CACHE_HOME", "cache" },
                                                            { "XDG_STATE_HOME", "state" },
                                                            { "XDG_RUNTIME_DIR", "runtime" } };
    bool made = true;

    for (const auto& [name, child] : folders)
    {
        const auto folder = root / child;
        std::error_code error;
        fs::create_directories (folder, error);
        made = made && ! error && fs::is_directory (folder);
        ::setenv (name, folder.c_str(), 1);
    }

    std::error_code ignored;
    fs::permissions (root / "runtime", fs::perms::owner_all, fs::perm_options::replace, ignored);
    return made;
}

// A fresh temporary folder as the process's home for the object's lifetime:
// the variables come back as they were and the folder goes with it. A program
// that cannot have one stops: it would write into the user's folders.
class PrivateHome
{
public:
    PrivateHome()
    {
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR" })
        {
            const char* value = std::getenv (name);
            saved.emplace_back (name, value != nullptr ? std::optional<std::string> (value) : std::nullopt);
        }

        // A random name: programs of the suite run side by side.
        std::string pattern = (std::filesystem::temp_directory_path() / "qel-home-XXXXXX").string();

        if (::mkdtemp (pattern.data()) == nullptr || ! pointHomeAt (pattern))
        {
            std::perror ("cannot make a private home for the test program");
            std::abort();
        }

        root = pattern;
    }

    ~PrivateHome()
    {
        for (const auto& [name, value] : saved)
        {
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }

        std::error_code ignored;
        std::filesystem::remove_all (root, ignored);
    }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    std::filesystem::path root;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
} // namespace qeltest
