#pragma once

// The built LV2 bundle's plug-in, instantiated as a host does, with its state
// interface: what the LV2 wrapper's fuzz target and the test of its answers
// share. Its state is one string property, "<length>.<the plug-in's block in
// the framework's base64>".

#include "BuiltPluginFuzzing.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <string>
#include <vector>

namespace builtplugin
{
class BuiltLv2Plugin
{
public:
    BuiltLv2Plugin (const char* binaryPath, const char* pluginUri)
    {
        library = openBinary (binaryPath);

        const auto descriptorOf = findFunction<const LV2_Descriptor* (*) (uint32_t)> (library, "lv2_descriptor");
        for (uint32_t i = 0; descriptor == nullptr; ++i)
        {
            const auto* candidate = descriptorOf (i);
            if (candidate == nullptr)
                fail (std::string ("the binary holds no plug-in ") + pluginUri);
            if (std::strcmp (candidate->URI, pluginUri) == 0)
                descriptor = candidate;
        }

        // The wrapper's property: the plug-in's URI, its separator (':') and a name.
        stateKey = map.map (map.handle, (std::string (pluginUri) + ":StateString").c_str());
        stringType = map.map (map.handle, LV2_ATOM__String);

        // What the wrapper requires: the URI map, bounded block lengths and the
        // maximum block length among the options.
        const int32_t maxBlockLength = 512;
        const LV2_Options_Option options[] {
            { LV2_OPTIONS_INSTANCE, 0, map.map (map.handle, LV2_BUF_SIZE__maxBlockLength),
              sizeof (maxBlockLength), map.map (map.handle, LV2_ATOM__Int), &maxBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr }
        };
        const LV2_Feature mapFeature { LV2_URID__map, &map };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        const LV2_Feature* const features[] { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

        const auto bundle = std::filesystem::path (binaryPath).parent_path().string() + "/";
        instance = descriptor->instantiate (descriptor, 44100.0, bundle.c_str(), features);
        if (instance == nullptr)
            fail ("the plug-in could not be instantiated");

        state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        if (state == nullptr)
            fail ("the plug-in has no state interface");
    }

    // Called before the plug-in's own statics go at exit.
    void unload()
    {
        descriptor->cleanup (instance);
        process.removeFolder();
    }

    // The restore's answer when the host hands it these bytes as the state
    // string: as an atom:String unless another type is named, nothing else
    // (a host's string ends with its terminating zero: restore (text) adds it).
    LV2_State_Status restoreBytes (std::string bytes, const char* typeUri = LV2_ATOM__String)
    {
        Retrieved retrieved { this, std::move (bytes), map.map (map.handle, typeUri) };
        return state->restore (instance, retrieveBytes, &retrieved, 0, nullptr);
    }

    LV2_State_Status restore (const std::string& text) { return restoreBytes (text + '\0'); }

    // What save hands the host: a length, a point and the block.
    std::string savedText()
    {
        Stored stored { this, {} };
        if (state->save (instance, storeText, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr) != LV2_STATE_SUCCESS)
            __builtin_trap();
        const auto point = stored.text.find ('.');
        if (point == 0 || point == std::string::npos || stored.text.find_first_not_of ("0123456789") != point)
            __builtin_trap();
        return std::move (stored.text);
    }

    ProcessSetting process;

private:
    // The host's URI table: a URI's id is its place in the list, from 1.
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = *static_cast<std::vector<std::string>*> (handle);
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) (i + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    struct Retrieved
    {
        BuiltLv2Plugin* plugin;
        std::string bytes;
        LV2_URID type;
    };

    static const void* retrieveBytes (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        const auto& retrieved = *static_cast<const Retrieved*> (handle);
        if (key != retrieved.plugin->stateKey)
            return nullptr;
        *size = retrieved.bytes.size();
        *type = retrieved.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return retrieved.bytes.data();
    }

    struct Stored
    {
        BuiltLv2Plugin* plugin;
        std::string text;
    };

    static LV2_State_Status storeText (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
    {
        auto& stored = *static_cast<Stored*> (handle);
        if (key != stored.plugin->stateKey || type != stored.plugin->stringType || size == 0)
            return LV2_STATE_ERR_BAD_TYPE;
        stored.text.assign (static_cast<const char*> (value), size - 1);
        return LV2_STATE_SUCCESS;
    }

    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    const LV2_State_Interface* state = nullptr;

    std::vector<std::string> uris;
    LV2_URID_Map map { &uris, mapUri };
    LV2_URID stateKey = 0, stringType = 0;
};

// A state string as the wrapper writes one: the length, a point, and the
// bytes in the framework's base64 (its own alphabet, six bits at a time from
// the lowest).
inline std::string stateText (std::string_view bytes)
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
} // namespace builtplugin
