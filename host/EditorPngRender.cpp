/*
 * Turns a command line into PNG pictures of the editor, one for a named file or a whole set for a
 * folder. run parses, checks the target and loads the state before it sets up the private folders,
 * and only then are processors created. Each picture comes from paintEditor with a processor of
 * its own, so nothing set for one view carries over to the next. pictureSize gives the size the
 * editor has to reach, and a picture of another size counts as a failure. The first failure ends
 * the run, and pictures already written to the folder stay there.
 */
#include "host/EditorPngRender.h"
#include "host/HostStateFile.h"
#include "host/ParameterListing.h"
#include "host/RenderOptions.h"
#include "host/ScopedEnvironmentVariable.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdio>
#include <cstdlib>
#include <string>

// createPluginFilter comes declared with the framework's processor module.

namespace editorpng
{
namespace
{
    constexpr int exitOk = 0, exitFailed = 1, exitBadInput = 2;
    constexpr int settleMs = 500;

    int refuse (const juce::String& message)
    {
        // Arguments are quoted in these messages and may hold line breaks; each becomes a space,
        // which keeps the message on one line.
        std::fprintf (stderr, "qel-trivexv2-render: %s\n", message.replaceCharacters ("\r\n", "  ").toRawUTF8());
        return exitBadInput;
    }

    juce::String quoted (const juce::String& s) { return "'" + s + "'"; }

    juce::File fileFromArgument (const juce::String& path)
    {
        // A relative path is taken from the working directory; getChildFile returns an absolute
        // one as it is.
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Points the settings and preset folders at a private temporary folder for
    // the run, so the user's settings are neither read nor written; the folder
    // and the previous values go when the run ends.
    class PrivateSettingsFolders
    {
    public:
        PrivateSettingsFolders()
            : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("qel-editor-png", {}, false)),
              configHome ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toStdString()),
              dataHome ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toStdString())
        {
            root.createDirectory();
        }

        // The body runs before the members are destroyed, so the folder is deleted while both
        // variable objects still exist.
        ~PrivateSettingsFolders() { root.deleteRecursively(); }

    private:
        // Has to stay ahead of the two variables: members are initialised in declaration order,
        // and both paths are built from root.
        juce::File root;
        ScopedEnvironmentVariable configHome, dataHome;
    };

    const juce::StringArray& midiOnlyOptions()
    {
        static const juce::StringArray names { "--out", "--print", "--midi-in", "--bars", "--bpm", "--sig",
                                               "--sample-rate", "--block", "--start-ppq", "--loop",
                                               "--save-state", "--list-parameters" };
        return names;
    }
} // namespace

bool isRequested (const juce::StringArray& args)
{
    // Compares whole arguments at any position, so a name standing as another option's value
    // counts too.
    return args.contains ("--editor-png") || args.contains ("--editor-png-dir");
}

ParseResult parse (const juce::StringArray& args)
{
    // Parsing stops at the first error, and the options read up to then stay in the result, so a
    // caller has to look at error before using them.
    ParseResult result;
    auto& o = result.options;
    auto& error = result.error;
    bool havePng = false;
    juce::StringArray viewOptions;   // those that pick one view, which the folder walks itself

    static const juce::StringArray optionsWithValue { "--editor-png", "--editor-png-dir", "--scale", "--skin", "--centre-page",
                                                      "--bottom-page", "--mod-unit", "--state", "--set" };

    for (int i = 0; i < args.size() && error.isEmpty(); ++i)
    {
        const auto& option = args[i];

        // The one option without a value, so it is dealt with before the next argument is read as
        // one.
        if (option == "--compact") { o.compact = true; viewOptions.add (option); continue; }

        // Tested ahead of the general option check, so that these names get a message of their
        // own.
        if (midiOnlyOptions().contains (option))
        {
            error = option + " renders MIDI and cannot be used with --editor-png";
            break;
        }

        error = optionValueError (args, i, optionsWithValue);
        if (error.isNotEmpty())
            break;

        // Steps i onto the value, and the loop's own increment then moves to the next option: in
        // "--scale 2 --skin 1", i goes from 0 to 1 here and to 2 in the loop. option still refers
        // to the name.
        const auto value = args[++i];
        // --state and --set are left out because they go with a folder run, where they apply to
        // every page.
        if (option != "--editor-png" && option != "--editor-png-dir" && option != "--state" && option != "--set")
            viewOptions.add (option);
        const auto bad = [&] (const juce::String& why) { error = option + " " + quoted (value) + ": " + why; };
        // Reports a bad value itself through bad, so the callers below store a result when there
        // is one and otherwise leave the default.
        const auto wholeIn = [&] (int low, int high) -> std::optional<int>
        {
            const auto v = parseWholeNumber (value);
            if (! v || *v < low || *v > high)
            {
                bad ("must be a whole number from " + juce::String (low) + " to " + juce::String (high));
                return std::nullopt;
            }
            return v;
        };

        if (option == "--editor-png" || option == "--editor-png-dir")
        {
            if (havePng)
            {
                // Both sides agree when the same option comes again. After "--editor-png a.png", a
                // second --editor-png compares true with true and is "given twice", while
                // --editor-png-dir compares true with false and is a clash.
                bad (o.pngFile.isNotEmpty() == (option == "--editor-png") ? "given twice"
                                                                          : "--editor-png and --editor-png-dir exclude each other");
                break;
            }
            havePng = true;
            (option == "--editor-png" ? o.pngFile : o.pngDir) = value;
        }
        else if (option == "--state")   o.stateFile = value;
        else if (option == "--scale")
        {
            const auto v = parseFiniteNumber (value);
            if (! v || *v < 0.4 || *v > 8.0)  bad ("the scale must be a number from 0.4 to 8");
            else                              o.scale = (float) *v;
        }
        else if (option == "--skin")         { if (auto v = wholeIn (0, 1)) o.skin = *v; }
        else if (option == "--centre-page")  { if (auto v = wholeIn (0, 2)) o.centrePage = *v; }
        else if (option == "--bottom-page")  { if (auto v = wholeIn (0, 3)) o.bottomPage = *v; }
        else if (option == "--mod-unit")     { if (auto v = wholeIn (0, 1)) o.modUnit = *v; }
        else if (option == "--set")
        {
            // Just the form is checked here. Whether the ID exists and the value is in range can
            // be told only from a processor, so paintEditor does that.
            auto read = parseParameterSetting (value);
            if (read.setting)
                o.settings.push_back ({ read.setting->id, read.setting->value, read.setting->text });
            else
                bad (read.why);
        }
    }

    if (error.isEmpty() && o.pngFile.isEmpty() && o.pngDir.isEmpty())
        error = "--editor-png needs a file name";

    // Checked after the loop, so the order on the command line does not matter: "--skin 1
    // --editor-png-dir out" is refused just as the reverse is.
    if (error.isEmpty() && o.pngDir.isNotEmpty() && ! viewOptions.isEmpty())
        error = viewOptions[0] + " cannot be used with --editor-png-dir, which writes every view";

    return result;
}

namespace
{
    // One picture of the editor with the view options and parameter values
    // given: a fresh processor, its state, the values, the editor painted.
    // Returns the exit status; a bad --set is refused here, with its line.
    int paintEditor (const Options& options, const juce::MemoryBlock& stateBlock,
                     const std::vector<Options::Setting>& settingsToApply, juce::Image& picture)
    {
        std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
        // Borrowed from created, so it must not be used after the reset below.
        auto* processor = dynamic_cast<Qeltrivexv2AudioProcessor*> (created.get());
        if (processor == nullptr)
        {
            std::fprintf (stderr, "qel-trivexv2-render: the plug-in could not be created\n");
            return exitFailed;
        }

        // All settings are looked up and normalised before the first is applied, so a bad one is
        // refused before the state is restored or an editor built.
        std::vector<std::pair<juce::AudioProcessorParameter*, float>> settings;
        for (const auto& s : settingsToApply)
        {
            auto* parameter = parameterlisting::findParameter (*processor, s.id);
            if (parameter == nullptr)
                return refuse ("--set '" + s.text + "': unknown parameter ID '" + s.id + "'");

            const auto normalised = parameterlisting::normaliseIfInRange (*parameter, s.value);
            if (! normalised)
                return refuse ("--set '" + s.text + "': value outside the range "
                               + parameterlisting::describeRange (*parameter) + " of '" + s.id + "'");

            settings.emplace_back (parameter, *normalised);
        }

        auto* messageManager = juce::MessageManager::getInstance();

        // The state goes in before the values, so a --set wins over what the state holds for the
        // same parameter.
        if (! stateBlock.isEmpty())
        {
            // A refused --state leaves the defaults; the tool keeps and tells nothing.
            processor->restoreHostBlock (stateBlock.getData(), (int) stateBlock.getSize());
            messageManager->runDispatchLoopUntil (50);
        }

        for (const auto& [parameter, normalised] : settings)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (normalised);
            parameter->endChangeGesture();
        }
        if (! settings.empty())
            messageManager->runDispatchLoopUntil (50);

        // Written after the state is restored and before the editor is created. A page option that
        // was not given leaves the property as the state or the defaults have it.
        if (auto* tree = processor->valueTreeState.get())
        {
            if (options.centrePage) tree->state.setProperty ("ui_centerpanel", *options.centrePage, nullptr);
            if (options.bottomPage) tree->state.setProperty ("ui_bottompanel", *options.bottomPage, nullptr);
            if (options.modUnit)    tree->state.setProperty ("ui_modunit", *options.modUnit, nullptr);
        }

        // Unlike the page choices, these are written every time, so without options the picture
        // has skin 0 and scale 1 whatever the state says.
        processor->settings.setWindowMode (options.compact);
        processor->settings.setSkinTheme (options.skin);
        processor->settings.setWindowScaleFactor (options.scale);
        // The editor is painted into an image and no window is opened for it here, so OpenGL would
        // have nothing to attach to.
        processor->settings.setOpenGlOn (false);

        // The caller owns the returned editor. A return added between here and the delete below
        // would leak it and destroy the processor first.
        auto* editor = processor->createEditorIfNeeded();
        if (editor == nullptr)
        {
            std::fprintf (stderr, "qel-trivexv2-render: the editor could not be created\n");
            return exitFailed;
        }

        // Timers and asynchronous colour updates settle.
        messageManager->runDispatchLoopUntil (settleMs);

        const auto size = pictureSize (options);

        // The editor is already scaled, so the snapshot factor stays 1: at scale 2 it is 1760 x
        // 1008 itself. At a wrong size the picture stays invalid, and the check after the teardown
        // reports it.
        if (editor->getWidth() == size.x && editor->getHeight() == size.y)
            picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        // The order matters: the processor is told first, as JUCE expects, then the editor goes,
        // then pending messages run while the processor still exists, and the processor goes last.
        processor->editorBeingDeleted (editor);
        delete editor;
        messageManager->runDispatchLoopUntil (10);
        created.reset();

        if (! picture.isValid() || picture.getWidth() != size.x || picture.getHeight() != size.y)
        {
            std::fprintf (stderr, "qel-trivexv2-render: the editor did not take the size %dx%d\n", size.x, size.y);
            return exitFailed;
        }

        return exitOk;
    }

    // Writes through a temporary file, so a failed write leaves no half file.
    bool writePng (const juce::Image& picture, const juce::File& target)
    {
        juce::TemporaryFile temporary (target);
        {
            // The inner scope closes the stream before the temporary file replaces the target.
            juce::FileOutputStream stream (temporary.getFile());
            juce::PNGImageFormat png;

            // The stream buffers its output, so a full disk may show only at the flush; the status
            // is therefore read after it.
            if (! stream.openedOk() || ! png.writeImageToStream (picture, stream)
                || (stream.flush(), stream.getStatus().failed()))
                return false;
        }

        return temporary.overwriteTargetFileWithTemporary();
    }
} // namespace

juce::Point<int> pictureSize (const Options& options)
{
    // The casts cut off fractions: scale 0.4 gives 352 x 201 from 201.6, and compact at 0.5 gives
    // 440 x 141 from 141.5. paintEditor wants an exact match, so this has to agree with the
    // editor's own arithmetic to the pixel.
    return { (int) (880.0f * options.scale),
             options.compact ? (int) (options.scale * 283.0f) : (int) (504.0f * options.scale) };
}

std::vector<Page> allPages()
{
    std::vector<Page> pages;
    // Each page starts from default options, so adjust states just what differs. The name becomes
    // the file name and has to be unique, or a later page would overwrite an earlier one.
    const auto add = [&] (const juce::String& name, auto&& adjust)
    {
        Page page;
        page.name = name;
        adjust (page);
        pages.push_back (page);
    };

    // The position in the array is the page index, and the loop count is written out separately,
    // so a new name needs both changed, along with the range parse accepts.
    const char* centreNames[] { "seq23", "mod", "curve" };
    for (int k = 0; k < 3; ++k)
        add ("centre-" + juce::String (k) + "-" + centreNames[k], [k] (Page& p) { p.view.centrePage = k; });

    const char* bottomNames[] { "seq", "key", "snap", "none" };
    for (int k = 0; k < 4; ++k)
        add ("bottom-" + juce::String (k) + "-" + bottomNames[k], [k] (Page& p) { p.view.bottomPage = k; });

    // Each engine panel in the first unit, and the second unit's own view.
    const char* engineNames[] { "lfo", "dlfo", "plfo", "slfo", "sah", "off" };
    // The engine is a parameter and not a view property, so it travels in the page's settings. For
    // e = 2 the page is "mod-unit1-engine2-plfo", and its text ends in "=2" for use in an error
    // message.
    for (int e = 0; e < 6; ++e)
        add ("mod-unit1-engine" + juce::String (e) + "-" + engineNames[e], [e] (Page& p)
        {
            p.view.centrePage = 1;
            p.view.modUnit = 0;
            const auto& engineId = ParamId::mod (0, ParamIndex::ModSetting::engine);
            p.settings.push_back ({ engineId, (double) e, engineId + "=" + juce::String (e) });
        });
    add ("mod-unit2", [] (Page& p) { p.view.centrePage = 1; p.view.modUnit = 1; });

    for (int skin = 0; skin < 2; ++skin)
        add ("skin-" + juce::String (skin), [skin] (Page& p) { p.view.skin = skin; });

    add ("main-scale-0.5", [] (Page& p) { p.view.scale = 0.5f; });
    add ("main-scale-2", [] (Page& p) { p.view.scale = 2.0f; });
    return pages;
}

int run (const juce::StringArray& args)
{
    const auto parsed = parse (args);
    if (parsed.error.isNotEmpty())
        return refuse (parsed.error);

    const auto& options = parsed.options;
    const bool toFolder = options.pngDir.isNotEmpty();
    const auto option = toFolder ? juce::String ("--editor-png-dir") : juce::String ("--editor-png");
    const auto named = toFolder ? options.pngDir : options.pngFile;
    const auto target = fileFromArgument (named);

    if (toFolder)
    {
        if (! target.isDirectory())
            return refuse (option + " " + quoted (named) + ": the folder does not exist");
    }
    else
    {
        if (target.isDirectory())
            return refuse (option + " " + quoted (named) + ": is a directory");
        if (! target.getParentDirectory().isDirectory())
            return refuse (option + " " + quoted (named) + ": the folder does not exist");
    }

    // Read once and shared by every page. Without --state it stays empty, which paintEditor takes
    // as nothing to restore.
    juce::MemoryBlock stateBlock;
    if (options.stateFile.isNotEmpty())
    {
        juce::String error;
        const auto block = hoststate::loadStateFile (fileFromArgument (options.stateFile), "QELTRIVEXV2", error);
        if (! block)
            return refuse (error);
        stateBlock = *block;
    }

    // Has to exist before the first processor is created and to outlast the last one, so it lives
    // until run returns.
    const PrivateSettingsFolders privateFolders;

    if (! toFolder)
    {
        juce::Image picture;
        if (const auto status = paintEditor (options, stateBlock, options.settings, picture); status != exitOk)
            return status;

        return writePng (picture, target) ? exitOk : refuse (option + " " + quoted (named) + ": cannot be written");
    }

    for (const auto& page : allPages())
    {
        // The page's own values come last and win: a --set of the engine shown does not change
        // which panel an engine page pictures.
        auto settings = options.settings;
        settings.insert (settings.end(), page.settings.begin(), page.settings.end());

        juce::Image picture;
        // Takes the page's view and not the command line's, which parse has made sure holds no
        // view choice in a folder run.
        if (const auto status = paintEditor (page.view, stateBlock, settings, picture); status != exitOk)
            return status;

        const auto file = target.getChildFile (page.name + ".png");
        if (! writePng (picture, file))
            return refuse (option + " " + quoted (named) + ": " + file.getFileName() + " cannot be written");
    }

    return exitOk;
}
} // namespace editorpng
