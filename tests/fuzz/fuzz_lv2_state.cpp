// The LV2 plug-in's state restore as a host loading a project calls it: the
// built bundle's binary through the framework's LV2 wrapper, whose state is
// one string property, "<length>.<the plug-in's block in the framework's
// base64>". Whatever length the text claims, the restore must neither fail
// to allocate nor allocate far more than the text can hold, and the plug-in
// must still save its state afterwards: the same as before when the wrapper
// refused the text.
#include "BuiltPluginFuzzing.h"
#include "FuzzEntryPoints.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The host's URI table: a URI's id is its place in the list, from 1.
LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    auto& uris = *static_cast<std::vector<std::string>*> (handle);
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) (i + 1);
    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

struct LoadedPlugin
{
    builtplugin::ProcessSetting process;
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    const LV2_State_Interface* state = nullptr;

    std::vector<std::string> uris;
    std::string lastSaved;
    LV2_URID_Map map { &uris, mapUri };
    // The wrapper's property: the plug-in's URI, its separator (':') and a name.
    const LV2_URID stateKey = map.map (map.handle, QEL_LV2_URI ":StateString");
    const LV2_URID stringType = map.map (map.handle, LV2_ATOM__String);
};

LoadedPlugin& loaded()
{
    static LoadedPlugin instance;
    return instance;
}

// What a host hands the restore: the text as an atom:String (with its
// terminating zero, as a host's string always has), nothing else.
struct StoredText
{
    std::string text;
};

const void* retrieveText (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    if (key != loaded().stateKey)
        return nullptr;
    const auto& text = static_cast<const StoredText*> (handle)->text;
    *size = text.size() + 1;
    *type = loaded().stringType;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return text.c_str();
}

LV2_State_Status storeText (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
{
    if (key != loaded().stateKey || type != loaded().stringType || size == 0)
        return LV2_STATE_ERR_BAD_TYPE;
    static_cast<StoredText*> (handle)->text.assign (static_cast<const char*> (value), size - 1);
    return LV2_STATE_SUCCESS;
}

// What save hands the host: a length, a point and the block.
std::string savedText()
{
    StoredText stored;
    auto& plugin = loaded();
    if (plugin.state->save (plugin.instance, storeText, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr)
            != LV2_STATE_SUCCESS)
        __builtin_trap();
    const auto point = stored.text.find ('.');
    if (point == 0 || point == std::string::npos || stored.text.find_first_not_of ("0123456789") != point)
        __builtin_trap();
    return std::move (stored.text);
}

LV2_State_Status restore (std::string text)
{
    StoredText stored { std::move (text) };
    auto& plugin = loaded();
    return plugin.state->restore (plugin.instance, retrieveText, &stored, 0, nullptr);
}

// A state string as the wrapper writes one: the length, a point, and the
// bytes in the framework's base64 (its own alphabet, six bits at a time from
// the lowest).
std::string stateText (std::string_view bytes)
{
    static constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string text = std::to_string (bytes.size()) + ".";
    for (size_t bit = 0; bit < bytes.size() * 8; bit += 6)
    {
        unsigned value = 0;
        for (size_t i = 0; i < 6 && bit + i < bytes.size() * 8; ++i)
            value |= (((unsigned char) bytes[(bit + i) / 8] >> ((bit + i) % 8)) & 1u) << i;
        text += alphabet[value];
    }
    return text;
}

void unload()
{
    auto& plugin = loaded();
    plugin.descriptor->cleanup (plugin.instance);
    plugin.process.removeFolder();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    auto& plugin = loaded();
    plugin.library = builtplugin::openBinary (QEL_LV2_BINARY);

    const auto descriptorOf = builtplugin::findFunction<const LV2_Descriptor* (*) (uint32_t)> (plugin.library, "lv2_descriptor");
    for (uint32_t i = 0; plugin.descriptor == nullptr; ++i)
    {
        const auto* descriptor = descriptorOf (i);
        if (descriptor == nullptr)
            builtplugin::fail ("the binary holds no plug-in " QEL_LV2_URI);
        if (std::strcmp (descriptor->URI, QEL_LV2_URI) == 0)
            plugin.descriptor = descriptor;
    }

    // What the wrapper requires: the URI map, bounded block lengths and the
    // maximum block length among the options.
    const int32_t maxBlockLength = 512;
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, plugin.map.map (plugin.map.handle, LV2_BUF_SIZE__maxBlockLength),
          sizeof (maxBlockLength), plugin.map.map (plugin.map.handle, LV2_ATOM__Int), &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
    };
    const LV2_Feature mapFeature { LV2_URID__map, &plugin.map };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature* const features[] { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

    const auto bundle = std::filesystem::path (QEL_LV2_BINARY).parent_path().string() + "/";
    plugin.instance = plugin.descriptor->instantiate (plugin.descriptor, 44100.0, bundle.c_str(), features);
    if (plugin.instance == nullptr)
        builtplugin::fail ("the plug-in could not be instantiated");

    // Released before the plug-in's own statics go at exit.
    std::atexit (unload);

    plugin.state = static_cast<const LV2_State_Interface*> (plugin.descriptor->extension_data (LV2_STATE__interface));
    if (plugin.state == nullptr)
        builtplugin::fail ("the plug-in has no state interface");

    // What the plug-in saves, taken back as it is after a small state of its
    // own (which a restore that failed would leave in place); then a seed
    // (about 2 MB, too large for the corpus in git).
    const auto text = savedText();
    const std::string small = "<QELTRIVEXV2 presetName=\"Seed\"/>";
    if (restore (stateText (std::string ("VC2!") + (char) small.size() + std::string (3, '\0') + small + '\0'))
            != LV2_STATE_SUCCESS
        || savedText() == text)
        builtplugin::fail ("the plug-in did not take a small state");
    if (restore (text) != LV2_STATE_SUCCESS || savedText() != text)
        builtplugin::fail ("the plug-in did not take back its own state");
    plugin.lastSaved = text;

    builtplugin::addSeedInputs (argc, argv, { builtplugin::writeFile (plugin.process.root / "own_state.txt", text) });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& plugin = loaded();
    const bool refused = restore (std::string ((const char*) data, size)) != LV2_STATE_SUCCESS;
    auto saved = savedText();
    if (refused && saved != plugin.lastSaved)
        __builtin_trap();
    plugin.lastSaved = std::move (saved);
    return 0;
}
