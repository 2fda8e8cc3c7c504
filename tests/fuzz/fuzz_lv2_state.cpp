// The LV2 plug-in's state restore as a host loading a project calls it: the
// built bundle's binary through the framework's LV2 wrapper, whose state is
// one string property, "<length>.<the plug-in's block in the framework's
// base64>". Whatever length the text claims, the restore must neither fail
// to allocate nor allocate far more than the text can hold, and the plug-in
// must still save its state afterwards: the same as before when the restore
// answered that it was refused.
#include "BuiltLv2Plugin.h"
#include "FuzzEntryPoints.h"

namespace
{
using namespace builtplugin;

BuiltLv2Plugin& loaded()
{
    static BuiltLv2Plugin plugin (QEL_LV2_BINARY, QEL_LV2_URI);
    return plugin;
}

// What the plug-in saved after the last input.
std::string lastSaved;

void unload()
{
    loaded().unload();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    auto& plugin = loaded();

    // Released before the plug-in's own statics go at exit.
    std::atexit (unload);

    // What the plug-in saves, taken back as it is after a small state of its
    // own (which a restore that failed would leave in place); then a seed
    // (about 2 MB, too large for the corpus in git).
    const auto text = plugin.savedText();
    if (plugin.restore (stateText (smallPluginState())) != LV2_STATE_SUCCESS || plugin.savedText() == text)
        fail ("the plug-in did not take a small state");
    if (plugin.restore (text) != LV2_STATE_SUCCESS || plugin.savedText() != text)
        fail ("the plug-in did not take back its own state");
    lastSaved = text;

    addSeedInputs (argc, argv, { writeFile (plugin.process.root / "own_state.txt", text) });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& plugin = loaded();
    const bool refused = plugin.restore (std::string ((const char*) data, size)) != LV2_STATE_SUCCESS;
    auto saved = plugin.savedText();
    if (refused && saved != lastSaved)
        __builtin_trap();
    lastSaved = std::move (saved);
    return 0;
}
