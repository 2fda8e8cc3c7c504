#pragma once

#include "gui/modulation/QelStepLfo_ControlPanel.h"
#include "gui/modulation/QelStepLfo_StepPanel.h"
#include "gui/modulation/QelStepLfo_StepRatePanel.h"
#include "gui/modulation/QelStepLfo_ToggleRow.h"

#include <array>
#include <functional>
#include <optional>

class Qeltrivexv2AudioProcessor;

// The step-LFO editor's preset side: it owns the four step rows and the
// control strip and carries out the editor's preset menu. A preset is the
// state of those five panels, not the parameters themselves; loading sets the
// controls with notification and the attachments make the parameters follow.
//
// Files (".qelwendra") hold the tree under the root "wendra" as XML text;
// the clipboard holds it under "steplfo" on one line. Reading (files and
// paste) takes at most maxPresetBytes, refuses anything that is not such a
// tree with the right child types and readable numbers, and clamps each
// number into its control's range; a refused text changes nothing.
//
// Message thread only. Questions and choosers are asynchronous (through
// QelUserInteraction); their continuations hold a SafePointer to the
// component given to handlePresetMenuResult, which must be the editor panel
// this handler is a base of, and do nothing once it is gone.
class QelStepLfo_PresetMenuHandler
{
public:
    enum MenuResult
    {
        resultSave = 1000,
        resultSaveAs = 1001,
        resultCopy = 1002,
        resultPaste = 1003,
        resultOpenFolder = 1004,
        resultSetFolder = 1005,
        firstPresetResult = 1006
    };

    static constexpr int maxPresetBytes = 1024 * 1024;
    static constexpr int maxScanDepth = 8;
    static constexpr int maxListedPresets = 1000;

    QelStepLfo_PresetMenuHandler();
    ~QelStepLfo_PresetMenuHandler();

    // The preset menu: the four commands, the presets of the folder (each
    // sub-folder as a sub-menu, then the folder's own files), the two folder
    // commands. Rebuilds presetFiles: entry k is item firstPresetResult + k.
    juce::PopupMenu buildPresetMenu();

    // Carries out a menu result; anything unknown does nothing.
    void handlePresetMenuResult (int result, juce::Component* associatedComponent);
    // Save (resultSave) or Save as... (resultSaveAs).
    void saveStepLfoPreset (const int& result, juce::Component* associatedComponent);

    // The five panels' states as one element under rootType ("wendra" or
    // "steplfo"), built from copies of the panels' trees.
    std::unique_ptr<juce::XmlElement> buildPresetXml (const juce::String& rootType);

    // A checked and clamped preset: the trees for panels 0..4 (invalid where
    // the text has no such child) and the "presetname" text.
    struct PresetContent
    {
        std::array<juce::ValueTree, 5> panelTrees;
        juce::String name;
    };

    // Reads file or clipboard text; nothing when it is refused.
    static std::optional<PresetContent> readPresetText (const juce::String& text);

    // Gives each present tree to its panel and takes the name.
    void applyPreset (const PresetContent& content);

    juce::String presetFolder;
    juce::String currentPresetFile;
    juce::String lastSaveFolder;
    juce::StringArray presetFiles;
    juce::Value stepLfoPresetName;
    const juce::String presetExtension { ".qelwendra" };

    QelStepLfo_StepPanel stepPanel;
    QelStepLfo_LockButtonPanel lockPanel;
    QelStepLfo_StepRatePanel ratePanel;
    QelStepLfo_StepOnOffPanel onOffPanel;
    QelStepLfo_ControlPanel controlPanel;

    // Writes a preset file; the default is the framework's writer (temporary
    // file and rename, CR LF, wrap at 60). Tests replace it to make a write fail.
    std::function<bool (const juce::XmlElement&, const juce::File&)> writePresetXml;

protected:
    // Takes the folder from the plug-in state ("steplfo_path", else the
    // default folder) and remembers whose settings it belongs to.
    void readPresetFolderSetting (juce::AudioProcessorValueTreeState& state);
    // Hands a folder that differs from the one last read or stored back to
    // the processor (not to the settings file: the editor saved it already).
    void writeBackPresetFolder();

    Qeltrivexv2AudioProcessor* folderOwner = nullptr;
    juce::String folderInSettings;
    std::unique_ptr<juce::FileChooser> chooser;

private:
    void saveAs (juce::Component* associatedComponent);
    void saveAsChosenFile (const juce::File& chosen, juce::Component* associatedComponent);
    bool writePresetFile (const juce::File& file, const juce::String& name, juce::Component* associatedComponent);
    void copyToClipboard (juce::Component* associatedComponent);
    void pasteFromClipboard (juce::Component* associatedComponent);
    void openPresetFolder (juce::Component* associatedComponent);
    void choosePresetFolder (juce::Component* associatedComponent);
    void loadPreset (int index, juce::Component* associatedComponent);
    juce::ValueTree panelStateCopy (int panel);
    // Every notice here reports a failure: warning icon, button "OK".
    static void tell (juce::Component* associatedComponent, const juce::String& message);

    JUCE_DECLARE_NON_COPYABLE (QelStepLfo_PresetMenuHandler)
};
