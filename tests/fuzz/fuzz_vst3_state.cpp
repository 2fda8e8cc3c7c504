// The VST3 component's setState as a host loading a project calls it: the
// built bundle's binary through the framework's VST3 wrapper, which reads a
// trailer of its own off the end of the state (a value tree, its length and a
// magic word) before the plug-in sees the rest. Whatever the trailer claims,
// the restore must neither read outside the block nor recurse or take time
// without bound, and the component must still save its state afterwards.
//
// Inputs come through a stream that tells its size, as most hosts' do: the
// wrapper copies it into a block of exactly that size, so reading past its
// end is caught. The other ways a host hands a state over (over several
// reads, or without a size) are checked once, at start, with the plug-in's own state.
#include "BuiltPluginFuzzing.h"
#include "FuzzEntryPoints.h"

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

namespace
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

struct LoadedComponent
{
    builtplugin::ProcessSetting process;
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
};

LoadedComponent& loaded()
{
    static LoadedComponent instance;
    return instance;
}

// What getState writes, with the wrapper's trailer at its end.
std::string savedState()
{
    BlockStream out ({});
    if (loaded().component->getState (&out) != kResultOk || out.bytes.size() <= trailerMagic.size()
        || ! out.bytes.ends_with (trailerMagic))
        __builtin_trap();
    return std::move (out.bytes);
}

void unload()
{
    auto& plugin = loaded();
    plugin.component->terminate();
    plugin.component->release();
    plugin.factory->release();
    if (auto moduleExit = builtplugin::findFunction<bool (*)()> (plugin.library, "ModuleExit", false))
        moduleExit();
    plugin.process.removeFolder();
}

//==============================================================================
// The wrapper's trailer as it writes one: eight zero bytes, a value tree, the
// tree's length (64 bits, little-endian) and the magic word.
void appendCompressedInt (std::string& out, uint32_t value)
{
    std::string bytes;
    for (; value != 0; value >>= 8)
        bytes += (char) (value & 0xff);
    out += (char) bytes.size();
    out += bytes;
}

std::string withTrailer (std::string state, const std::string& tree)
{
    state.append (8, '\0');
    state += tree;
    for (int shift = 0; shift < 64; shift += 8)
        state += (char) ((uint64_t) tree.size() >> shift);
    state += trailerMagic;
    return state;
}

// A tree nested this deep (the reader recurses once for each level).
std::string deepTree (int levels)
{
    const std::string level ("T\0\0\1\1", 5);   // type, no properties, one child
    std::string tree;
    tree.reserve ((size_t) levels * level.size());
    for (int i = 1; i < levels; ++i)
        tree += level;
    tree += std::string ("T\0\0\0", 4);
    return tree;
}

// A tree of this many differently named empty properties (the reader looks
// each name up among those before it).
std::string wideTree (int properties)
{
    std::string tree (trailerMagic);
    tree += '\0';
    appendCompressedInt (tree, (uint32_t) properties);
    for (int i = 0; i < properties; ++i)
    {
        for (int n = i, digit = 0; digit < 3; ++digit, n /= 52)
            tree += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 52];
        tree += '\0';
        tree += '\0';   // a void value
    }
    tree += '\0';   // no children
    return tree;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    auto& plugin = loaded();
    plugin.library = builtplugin::openBinary (QEL_VST3_BINARY);

    // As Steinberg's hosts do on Linux: the module entry with its handle, then the factory.
    if (auto moduleEntry = builtplugin::findFunction<bool (*) (void*)> (plugin.library, "ModuleEntry", false))
        if (! moduleEntry (plugin.library))
            builtplugin::fail ("ModuleEntry refused");

    plugin.factory = builtplugin::findFunction<IPluginFactory* (*)()> (plugin.library, "GetPluginFactory")();
    if (plugin.factory == nullptr)
        builtplugin::fail ("no plug-in factory");

    for (int32 i = 0; i < plugin.factory->countClasses() && plugin.component == nullptr; ++i)
    {
        PClassInfo info;
        if (plugin.factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            plugin.factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&plugin.component));
    }

    // No host context: the wrapper takes none, and on Linux it then serves
    // its messages on a thread of its own, so this thread may call it.
    if (plugin.component == nullptr || plugin.component->initialize (nullptr) != kResultOk)
        builtplugin::fail ("the audio effect component could not be made");

    // Released before the plug-in's own statics go at exit.
    std::atexit (unload);

    // What the plug-in writes is taken back as it is, however the host hands
    // it over, after a small state of its own (which a stream that lost some
    // of the state would leave in place). Then it and two hostile trailers
    // too large for the corpus in git are seeds, those after that small
    // state: 100,000 levels (they overflowed the stack) and 80,000
    // properties (they took seconds).
    const auto state = savedState();
    const std::string text = "<QELTRIVEXV2 presetName=\"Seed\"/>";
    const auto smallState = std::string ("VC2!") + (char) text.size() + std::string (3, '\0') + text + '\0';
    const struct
    {
        const char* name;
        bool tellsSize;
        int32 readSize;
    } ways[] { { "whole", true, std::numeric_limits<int32>::max() },
               { "over several reads", true, 4096 },
               { "without its size", false, std::numeric_limits<int32>::max() } };
    for (const auto& way : ways)
    {
        BlockStream small (smallState);
        if (plugin.component->setState (&small) != kResultTrue || savedState() == state)
            builtplugin::fail ("the component did not take a small state");

        BlockStream in (state, way.tellsSize, way.readSize);
        if (plugin.component->setState (&in) != kResultTrue || savedState() != state)
            builtplugin::fail (std::string ("the component did not take back its own state handed over ") + way.name);
    }

    const auto& folder = plugin.process.root;
    builtplugin::addSeedInputs (argc, argv,
                                { builtplugin::writeFile (folder / "own_state.bin", state),
                                  builtplugin::writeFile (folder / "trailer_deep.bin", withTrailer (smallState, deepTree (100000))),
                                  builtplugin::writeFile (folder / "trailer_wide.bin", withTrailer (smallState, wideTree (80000))) });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    BlockStream in (std::string ((const char*) data, size));
    loaded().component->setState (&in);
    savedState();
    return 0;
}
