#pragma once

// The built VST3 bundle's audio effect component, loaded as a host loads it,
// and a host's stream over a block in memory: what the VST3 wrapper's fuzz
// target and the test of its answers share. It defines the interfaces' ids,
// so a program includes it in one source file only.

#include "BuiltPluginFuzzing.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Steinberg
{
DEF_CLASS_IID (FUnknown)
DEF_CLASS_IID (IBStream)
DEF_CLASS_IID (ISizeableStream)
DEF_CLASS_IID (IPluginBase)
DEF_CLASS_IID (IPluginFactory)
namespace Vst
{
DEF_CLASS_IID (IComponent)
}
} // namespace Steinberg

namespace builtplugin
{
using namespace Steinberg;

// A host's stream over a block in memory, read or written from the start.
class BlockStream final : public IBStream, public ISizeableStream
{
public:
    // A stream that does not tell its size makes the wrapper read it in
    // chunks; one that hands at most readSize bytes a read, over several reads.
    explicit BlockStream (std::string contents, bool tellsSize = true, int32 readSize = std::numeric_limits<int32>::max())
        : bytes (std::move (contents)), sizeable (tellsSize), largestRead (readSize)
    {
    }
    virtual ~BlockStream() = default;

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IBStream::iid))
            *object = static_cast<IBStream*> (this);
        else if (sizeable && FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
            *object = static_cast<ISizeableStream*> (this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }

    // It lives on the caller's stack: references only count.
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto wanted = std::clamp<int32> (numBytes, 0, largestRead);
        const auto count = (size_t) std::clamp<int64> ((int64) bytes.size() - position, 0, wanted);
        std::memcpy (buffer, bytes.data() + position, count);
        position += (int64) count;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) count;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        bytes.resize (std::max (bytes.size(), (size_t) position + (size_t) numBytes));
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 offset, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? position : (int64) bytes.size());
        if (base + offset < 0 || base + offset > (int64) bytes.size())
            return kResultFalse;
        position = base + offset;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* result) override
    {
        if (result == nullptr)
            return kInvalidArgument;
        *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = (int64) bytes.size();
        return kResultOk;
    }

    tresult PLUGIN_API setStreamSize (int64) override { return kNotImplemented; }

    std::string bytes;

private:
    const bool sizeable;
    const int32 largestRead;
    int64 position = 0;
    int references = 1;
};

constexpr std::string_view trailerMagic = "JUCEPrivateData";

// The component of the binary at the path, with the plug-in's settings in a
// folder of its own, initialised and ready for states.
class BuiltVst3Component
{
public:
    explicit BuiltVst3Component (const char* binaryPath)
    {
        library = openBinary (binaryPath);

        // As Steinberg's hosts do on Linux: the module entry with its handle, then the factory.
        if (auto moduleEntry = findFunction<bool (*) (void*)> (library, "ModuleEntry", false))
            if (! moduleEntry (library))
                fail ("ModuleEntry refused");

        factory = findFunction<IPluginFactory* (*)()> (library, "GetPluginFactory")();
        if (factory == nullptr)
            fail ("no plug-in factory");

        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }

        // No host context: the wrapper takes none, and on Linux it then serves
        // its messages on a thread of its own, so this thread may call it.
        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            fail ("the audio effect component could not be made");
    }

    // Called before the plug-in's own statics go at exit.
    void unload()
    {
        component->terminate();
        component->release();
        factory->release();
        if (auto moduleExit = findFunction<bool (*)()> (library, "ModuleExit", false))
            moduleExit();
        process.removeFolder();
    }

    // setState's answer for these bytes, handed over as the stream says.
    tresult setState (std::string bytes, bool tellsSize = true, int32 readSize = std::numeric_limits<int32>::max())
    {
        BlockStream in (std::move (bytes), tellsSize, readSize);
        return component->setState (&in);
    }

    // What getState writes, with the wrapper's trailer at its end.
    std::string state()
    {
        BlockStream out ({});
        if (component->getState (&out) != kResultOk || out.bytes.size() <= trailerMagic.size()
            || ! out.bytes.ends_with (trailerMagic))
            __builtin_trap();
        return std::move (out.bytes);
    }

    ProcessSetting process;

private:
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
};

// The wrapper's trailer as it writes one after the plug-in's block: eight
// zero bytes, a value tree, the tree's length (64 bits, little-endian) and
// the magic word.
inline std::string withTrailer (std::string state, const std::string& tree, uint64_t length)
{
    state.append (8, '\0');
    state += tree;
    for (int shift = 0; shift < 64; shift += 8)
        state += (char) (length >> shift);
    state += trailerMagic;
    return state;
}

inline std::string withTrailer (std::string state, const std::string& tree)
{
    return withTrailer (std::move (state), tree, tree.size());
}

// The tree the wrapper writes for its bypass flag: its type, one property
// "Bypass" holding a bool (a var of one byte, 2 for true, 3 for false), no
// children; counts are written as a byte count and the bytes.
inline std::string bypassTree (bool bypassed)
{
    return std::string (trailerMagic) + std::string ("\0\1\1Bypass\0\1\1", 12) + (bypassed ? '\2' : '\3') + '\0';
}
} // namespace builtplugin
