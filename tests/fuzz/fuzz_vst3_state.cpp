// The VST3 component's setState as a host loading a project calls it: the
// built bundle's binary through the framework's VST3 wrapper, which reads a
// trailer of its own off the end of the state (a value tree, its length and a
// magic word) before the plug-in sees the rest. Whatever the trailer claims,
// the restore must neither read outside the block nor recurse or take time
// without bound, and the component must still save its state afterwards: the
// same as before when setState answered that it was refused.
//
// Inputs come through a stream that tells its size, as most hosts' do: the
// wrapper copies it into a block of exactly that size, so reading past its
// end is caught. The other ways a host hands a state over (over several
// reads, or without a size) are checked once, at start, with the plug-in's own state.
#include "BuiltVst3Component.h"
#include "FuzzEntryPoints.h"

namespace
{
using namespace builtplugin;

BuiltVst3Component& loaded()
{
    static BuiltVst3Component component (QEL_VST3_BINARY);
    return component;
}

// What the plug-in saved after the last input.
std::string lastSaved;

void unload()
{
    loaded().unload();
}

void appendCompressedInt (std::string& out, uint32_t value)
{
    std::string bytes;
    for (; value != 0; value >>= 8)
        bytes += (char) (value & 0xff);
    out += (char) bytes.size();
    out += bytes;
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

    // Released before the plug-in's own statics go at exit.
    std::atexit (unload);

    // What the plug-in writes is taken back as it is, however the host hands
    // it over, after a small state of its own (which a stream that lost some
    // of the state would leave in place).
    const auto state = plugin.state();
    const auto smallState = smallPluginState();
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
        if (plugin.setState (smallState) != kResultTrue || plugin.state() == state)
            fail ("the component did not take a small state");

        if (plugin.setState (state, way.tellsSize, way.readSize) != kResultTrue || plugin.state() != state)
            fail (std::string ("the component did not take back its own state handed over ") + way.name);
    }

    // Two hostile trailers too large for the corpus in git, after that small
    // state: 100,000 levels (they overflowed the stack) and 80,000 properties
    // (they took seconds). They are not the wrapper's own, so the whole block
    // goes to the plug-in, whose reader takes its small state from the front.
    // With the plug-in's own state they are seeds.
    const auto deep = withTrailer (smallState, deepTree (100000));
    const auto wide = withTrailer (smallState, wideTree (80000));
    if (plugin.setState (smallState) != kResultTrue)
        fail ("the component did not take a small state");
    const auto smallSaved = plugin.state();
    for (const auto* crafted : { &deep, &wide })
    {
        if (plugin.setState (state) != kResultTrue || plugin.setState (*crafted) != kResultTrue
            || plugin.state() != smallSaved)
            fail ("the component did not take the intact block before a crafted trailer");
    }
    lastSaved = smallSaved;

    const auto& folder = plugin.process.root;
    addSeedInputs (argc, argv,
                   { writeFile (folder / "own_state.bin", state),
                     writeFile (folder / "trailer_deep.bin", deep),
                     writeFile (folder / "trailer_wide.bin", wide) });
    return 0;
}

// A state refused (answered kResultFalse) leaves what the plug-in saves as it was.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& plugin = loaded();
    const bool refused = plugin.setState (std::string ((const char*) data, size)) != kResultTrue;
    auto saved = plugin.state();
    if (refused && saved != lastSaved)
        __builtin_trap();
    lastSaved = std::move (saved);
    return 0;
}
