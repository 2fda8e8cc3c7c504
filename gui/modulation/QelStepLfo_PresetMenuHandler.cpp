#include "gui/modulation/QelStepLfo_PresetMenuHandler.h"
#include "gui/shell/QelFolderOpener.h"
#include "gui/shell/QelPresetFiles.h"
#include "gui/shell/QelUserInteraction.h"
#include "processor/BoundedFileReader.h"
#include "processor/PluginProcessor.h"
#include "processor/StateXmlFormat.h"
#include "processor/Utf8Text.h"

#include <set>

namespace
{
const char* const childTypes[] = { "stepwave", "steplock", "steprate", "steponoff", "numbsliders" };

// How one property of a child is read: a number clamped into lo..hi, kept
// whole or real; flags stay text (the panels read them as the framework's
// var does).
struct NumberRule
{
    juce::String prefix;   // followed by the step number 1..16, or the whole key
    bool perStep;
    double lo, hi;
    bool whole;
    bool asText;           // stored as decimal text (the step shape's suffix)
};

const std::vector<NumberRule>& rulesFor (int child)
{
    static const std::vector<NumberRule> rules[5] = {
        { { "wf_step", true, 0.0, 1.0, false, false }, { "wf_wave", true, 0.0, 12.0, true, true } },
        {},
        { { "rate_mode1_step", true, 1.0, 26.0, true, false }, { "rate_mode2_step", true, 0.0, 1.0, false, false } },
        {},
        { { "spd", false, 0.0, 24.0, true, false }, { "start", false, 0.0, 15.0, false, false },
          { "size", false, 0.0, 15.0, false, false }, { "swing", false, 0.0, 1.0, false, false } }
    };
    return rules[child];
}

// Checks and clamps the numbers of one child tree in place; false when one
// of them is not a readable finite number.
// The element as a tree that holds each property name once, with its first
// value, as a lookup in the tree finds it. The framework's own conversion
// keeps every repeat, and the panels and the preset writer look names up in
// that list: one name repeated through a file would cost the square of it.
juce::ValueTree treeOf (const juce::XmlElement& element)
{
    juce::NamedValueSet all;
    all.setFromXmlAttributes (element);

    juce::ValueTree tree (element.getTagName());
    // A pooled name has one address. Ordered: a hash table's buckets would
    // follow addresses, which the text's names and values lay out.
    std::set<const void*> named;
    for (int i = 0; i < all.size(); ++i)
        if (named.insert (all.getName (i).getCharPointer().getAddress()).second)
            tree.setProperty (all.getName (i), all.getValueAt (i), nullptr);

    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            tree.appendChild (treeOf (*child), nullptr);
    return tree;
}

bool clampNumbers (juce::ValueTree& tree, int child)
{
    for (const auto& rule : rulesFor (child))
    {
        for (int n = 1; n <= (rule.perStep ? 16 : 1); ++n)
        {
            const juce::Identifier key (rule.perStep ? rule.prefix + juce::String (n) : rule.prefix);

            if (! tree.hasProperty (key))
                continue;

            double value = 0.0;
            if (! StateXmlFormat::parseNumber (tree.getProperty (key).toString(), value))
                return false;

            value = juce::jlimit (rule.lo, rule.hi, value);

            if (rule.asText)
                tree.setProperty (key, juce::String ((int) value), nullptr);
            else if (rule.whole)
                tree.setProperty (key, (int) value, nullptr);
            else
                tree.setProperty (key, value, nullptr);
        }
    }
    return true;
}
} // namespace

QelStepLfo_PresetMenuHandler::QelStepLfo_PresetMenuHandler()
    : presetFolder (PluginSettingState::defaultStepLfoPresetFolder().getFullPathName())
{
    // As the framework's writer does (a temporary file renamed over the
    // target), with a temporary name that fits beside the longest file names.
    writePresetXml = [] (const juce::XmlElement& element, const juce::File& file)
    {
        juce::TemporaryFile scratch (file, QelPresetFiles::scratchFileBeside (file, false));
        {
            juce::FileOutputStream out (scratch.getFile());
            if (! out.openedOk())
                return false;

            element.writeTo (out, {});
            out.flush();
            if (out.getStatus().failed())
                return false;
        }
        return scratch.overwriteTargetFileWithTemporary();
    };
}

QelStepLfo_PresetMenuHandler::~QelStepLfo_PresetMenuHandler() = default;

//==============================================================================
juce::PopupMenu QelStepLfo_PresetMenuHandler::buildPresetMenu()
{
    juce::PopupMenu menu;
    menu.addItem (resultSave, "Save");
    menu.addItem (resultSaveAs, "Save as...");
    menu.addItem (resultCopy, "Copy to Clipboard");
    menu.addItem (resultPaste, "Paste From Clipboard");
    menu.addSeparator();

    presetFiles.clear();

    QelPresetFiles::FolderScanOptions options;
    options.wildcard = "*" + presetExtension;
    options.maxDepth = maxScanDepth;
    options.maxFiles = maxListedPresets;
    options.ignoreCase = true;
    const auto scan = QelPresetFiles::scanFolder (PluginSettingState::fileFromText (presetFolder), options);

    auto addPreset = [this] (juce::PopupMenu& m, const juce::File& file)
    {
        presetFiles.add (file.getFullPathName());
        m.addItem (firstPresetResult + presetFiles.size() - 1, file.getFileNameWithoutExtension());
    };

    for (const auto& sub : scan.subFolders)
    {
        juce::PopupMenu subMenu;
        for (const auto& file : sub.files)
            addPreset (subMenu, file);
        menu.addSubMenu (sub.folder.getFileName(), subMenu);
    }

    for (const auto& file : scan.files)
        addPreset (menu, file);

    menu.addSeparator();
    menu.addItem (resultOpenFolder, "Open Preset Folder");
    menu.addItem (resultSetFolder, "Set Preset Folder");
    return menu;
}

void QelStepLfo_PresetMenuHandler::handlePresetMenuResult (int result, juce::Component* associatedComponent)
{
    switch (result)
    {
        case resultSave:
        case resultSaveAs:      saveStepLfoPreset (result, associatedComponent); return;
        case resultCopy:        copyToClipboard (associatedComponent); return;
        case resultPaste:       pasteFromClipboard (associatedComponent); return;
        case resultOpenFolder:  openPresetFolder (associatedComponent); return;
        case resultSetFolder:   choosePresetFolder (associatedComponent); return;
        default:                break;
    }

    if (result >= firstPresetResult)
        loadPreset (result - firstPresetResult, associatedComponent);
}

//==============================================================================
juce::ValueTree QelStepLfo_PresetMenuHandler::panelStateCopy (int panel)
{
    qelModulator_GuiCommon* panels[] = { &stepPanel, &lockPanel, &ratePanel, &onOffPanel, &controlPanel };
    // A copy: the panel's own tree keeps no parent.
    return panels[panel]->getPanelState().createCopy();
}

std::unique_ptr<juce::XmlElement> QelStepLfo_PresetMenuHandler::buildPresetXml (const juce::String& rootType)
{
    juce::ValueTree tree { juce::Identifier (rootType) };

    for (int i = 0; i < 5; ++i)
        tree.appendChild (panelStateCopy (i), nullptr);

    return StateXmlFormat::treeToXml (tree);
}

std::optional<QelStepLfo_PresetMenuHandler::PresetContent> QelStepLfo_PresetMenuHandler::readPresetText (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > (size_t) maxPresetBytes)
        return std::nullopt;

    // Many text editors begin a file with a byte-order mark; it is not part
    // of the XML.
    const auto element = StateXmlFormat::parseDocument (text.startsWithChar ((juce::juce_wchar) 0xfeff) ? text.substring (1) : text);

    if (element == nullptr || (element->getTagName() != "wendra" && element->getTagName() != "steplfo"))
        return std::nullopt;

    PresetContent content;
    content.name = element->getStringAttribute ("presetname");

    // Children after the fifth are not read.
    for (int i = 0; i < juce::jmin (5, element->getNumChildElements()); ++i)
    {
        const auto* child = element->getChildElement (i);

        if (child == nullptr || child->getTagName() != childTypes[i])
            return std::nullopt;

        auto tree = treeOf (*child);

        if (! tree.isValid() || ! clampNumbers (tree, i))
            return std::nullopt;

        content.panelTrees[(size_t) i] = tree;
    }

    return content;
}

void QelStepLfo_PresetMenuHandler::applyPreset (const PresetContent& content)
{
    const juce::ValueTree* trees = content.panelTrees.data();

    if (trees[0].isValid()) stepPanel.setState (trees[0]);
    if (trees[1].isValid()) lockPanel.setState (trees[1]);
    if (trees[2].isValid()) ratePanel.setState (trees[2]);
    if (trees[3].isValid()) onOffPanel.setState (trees[3]);
    if (trees[4].isValid()) controlPanel.setState (trees[4]);

    stepLfoPresetName = content.name;
}

//==============================================================================
void QelStepLfo_PresetMenuHandler::saveStepLfoPreset (const int& result, juce::Component* associatedComponent)
{
    const auto current = PluginSettingState::fileFromText (currentPresetFile);

    if (result == resultSaveAs || current == juce::File())
    {
        saveAs (associatedComponent);
        return;
    }

    QelUserInteraction::get().askQuestion (associatedComponent, "Overwrite existing file?\n" + current.getFileName(),
                                           "OK", "Cancel",
                                           [this, safe = juce::Component::SafePointer<juce::Component> (associatedComponent),
                                            current] (bool ok)
    {
        // "Save" keeps the file's name out of it: the name is the file's own.
        if (safe != nullptr && ok)
            writePresetFile (current, {}, safe.getComponent());
    });
}

void QelStepLfo_PresetMenuHandler::saveAs (juce::Component* associatedComponent)
{
    const auto startText = lastSaveFolder.isNotEmpty() ? lastSaveFolder : presetFolder;
    const auto start = PluginSettingState::fileFromText (startText);

    if (start == juce::File())
    {
        tell (associatedComponent, "Preset folder not found");
        return;
    }

    // Only the factory folder is created; a folder the user chose is theirs.
    if (start == PluginSettingState::defaultStepLfoPresetFolder() && ! start.isDirectory())
        start.createDirectory();

    QelUserInteraction::get().chooseFileToSave (chooser, "save preset as...", start, "*" + presetExtension,
                                                [this, safe = juce::Component::SafePointer<juce::Component> (associatedComponent)]
                                                (const juce::File& chosen)
    {
        if (safe != nullptr)
            saveAsChosenFile (chosen, safe.getComponent());
    });
}

void QelStepLfo_PresetMenuHandler::saveAsChosenFile (const juce::File& chosen, juce::Component* associatedComponent)
{
    // The name goes into the file and the clipboard text: it must be text.
    if (! Utf8Text::isText (chosen.getFullPathName()))
    {
        tell (associatedComponent, "Preset could not be saved\n" + Utf8Text::repaired (chosen.getFullPathName())
                                       + "\n(its name is not UTF-8 text; please rename it)");
        return;
    }

    // Another extension (or none) gets ours appended; ours in other letter
    // case stays as chosen.
    const bool appended = ! chosen.getFileExtension().equalsIgnoreCase (presetExtension);
    const auto target = appended ? juce::File (chosen.getFullPathName() + presetExtension) : chosen;

    auto write = [this, target, safe = juce::Component::SafePointer<juce::Component> (associatedComponent)]
    {
        if (safe == nullptr)
            return;

        const auto name = target.getFileNameWithoutExtension();

        if (writePresetFile (target, name, safe.getComponent()))
        {
            currentPresetFile = target.getFullPathName();
            lastSaveFolder = target.getParentDirectory().getFullPathName();
            stepLfoPresetName = name;
        }
    };

    // The chooser warned about the name it showed, not about the one written.
    if (! appended || ! target.exists())
    {
        write();
        return;
    }

    QelUserInteraction::get().askQuestion (associatedComponent, "Overwrite existing file?\n" + target.getFileName(),
                                           "OK", "Cancel",
                                           [write, safe = juce::Component::SafePointer<juce::Component> (associatedComponent)] (bool ok)
    {
        if (safe != nullptr && ok)
            write();
    });
}

bool QelStepLfo_PresetMenuHandler::writePresetFile (const juce::File& file, const juce::String& name,
                                                    juce::Component* associatedComponent)
{
    auto element = buildPresetXml ("wendra");

    if (name.isNotEmpty())
        element->setAttribute ("presetname", name);

    if (file.isDirectory() || ! writePresetXml (*element, file))
    {
        tell (associatedComponent, "Preset could not be saved\n" + file.getFullPathName());
        return false;
    }

    return true;
}

//==============================================================================
void QelStepLfo_PresetMenuHandler::copyToClipboard (juce::Component* associatedComponent)
{
    auto element = buildPresetXml ("steplfo");
    element->setAttribute ("presetname", stepLfoPresetName.toString());

    if (! QelUserInteraction::get().copyTextToClipboard (StateXmlFormat::toSingleLineText (*element)))
        tell (associatedComponent, "Step-LFO preset could not be copied to the clipboard");
}

void QelStepLfo_PresetMenuHandler::pasteFromClipboard (juce::Component* associatedComponent)
{
    const auto text = QelUserInteraction::get().getTextFromClipboard();

    if (! text)
    {
        tell (associatedComponent, "Step-LFO preset could not be pasted\n(the clipboard could not be read)");
        return;
    }

    // Text that is not a step-LFO preset is ignored without a message.
    if (const auto content = readPresetText (*text))
        applyPreset (*content);
}

void QelStepLfo_PresetMenuHandler::loadPreset (int index, juce::Component* associatedComponent)
{
    if (index < 0 || index >= presetFiles.size())
        return;

    const auto file = PluginSettingState::fileFromText (presetFiles[index]);
    std::optional<PresetContent> content;

    // Only a regular file is opened (a device or a pipe could be endless or
    // block), its size is checked before anything is read, and no more than
    // the limit is read even if it grows meanwhile.
    juce::MemoryBlock bytes;

    if (BoundedFileReader::read (file, maxPresetBytes, bytes) == BoundedFileReader::Outcome::ok)
        if (const auto text = Utf8Text::read (bytes.getData(), bytes.getSize()))
            content = readPresetText (*text);

    if (! content)
    {
        tell (associatedComponent, "Preset could not be loaded\n" + file.getFileName());
        return;
    }

    applyPreset (*content);
    currentPresetFile = file.getFullPathName();
}

//==============================================================================
void QelStepLfo_PresetMenuHandler::openPresetFolder (juce::Component* associatedComponent)
{
    // An opener that starts and then fails is told as one that could not start.
    const auto tellFailed = [safe = juce::Component::SafePointer<juce::Component> (associatedComponent)]
    {
        tell (safe.getComponent(), "Preset folder could not be opened");
    };

    switch (QelFolderOpener::openFolder (PluginSettingState::fileFromText (presetFolder), tellFailed))
    {
        case QelFolderOpener::Outcome::opened:         break;
        case QelFolderOpener::Outcome::notADirectory:  tell (associatedComponent, "Preset folder not found"); break;
        case QelFolderOpener::Outcome::couldNotStart:  tell (associatedComponent, "Preset folder could not be opened"); break;
    }
}

void QelStepLfo_PresetMenuHandler::choosePresetFolder (juce::Component* associatedComponent)
{
    QelUserInteraction::get().chooseFolder (chooser, "Select Preset Folder", {},
                                            [this, safe = juce::Component::SafePointer<juce::Component> (associatedComponent)]
                                            (const juce::File& folder)
    {
        if (safe == nullptr)
            return;

        // The folder goes into the settings file: its name must be text.
        if (! Utf8Text::isText (folder.getFullPathName()))
        {
            tell (safe.getComponent(), "Preset folder could not be set\n" + Utf8Text::repaired (folder.getFullPathName())
                                           + "\n(its name is not UTF-8 text; please rename it)");
            return;
        }

        presetFolder = folder.getFullPathName();

        // Saved at once: the other unit's panel and the next editor read it
        // from the processor.
        if (folderOwner != nullptr)
        {
            folderOwner->settings.setStepLfoPresetFolder (presetFolder);
            folderOwner->writeExtraStateProperties();
            folderOwner->saveGlobalSettings();
            folderInSettings = presetFolder;
        }
    });
}

void QelStepLfo_PresetMenuHandler::readPresetFolderSetting (juce::AudioProcessorValueTreeState& state)
{
    folderOwner = dynamic_cast<Qeltrivexv2AudioProcessor*> (&state.processor);

    const auto& tree = state.state;
    presetFolder = tree.isValid() && tree.hasProperty ("steplfo_path")
                       ? tree.getProperty ("steplfo_path").toString()
                       : PluginSettingState::defaultStepLfoPresetFolder().getFullPathName();
    folderInSettings = presetFolder;
}

void QelStepLfo_PresetMenuHandler::writeBackPresetFolder()
{
    if (folderOwner != nullptr && presetFolder.isNotEmpty() && presetFolder != folderInSettings)
        folderOwner->settings.setStepLfoPresetFolder (presetFolder);
}

void QelStepLfo_PresetMenuHandler::tell (juce::Component* associatedComponent, const juce::String& message)
{
    QelUserInteraction::get().showNotice (associatedComponent, message, "OK", juce::MessageBoxIconType::WarningIcon);
}
