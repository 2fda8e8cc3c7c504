/*
 * Builds the plug-in's main menu and carries out what was chosen from it: presets, clipboard,
 * reset to defaults, window size, skin and OpenGL. One number comes back from the menu and
 * handleMainMenuResult reads it as a command, a window size or a position in presetList, so that
 * list must still be the one the menu was filled from. Saving changes the current preset name and
 * path only after the file is written, and loading parses the whole document before it touches the
 * processor. Choosers and questions answer through callbacks, which do nothing once the editor is
 * gone.
 */
#include "gui/shell/QelMainMenuHandler.h"
#include "gui/shell/OpenGLAvailability.h"
#include "gui/shell/QelFolderOpener.h"
#include "gui/shell/QelGuiSharedResources.h"
#include "gui/shell/QelPresetFiles.h"
#include "gui/shell/QelUserInteraction.h"
#include "processor/PluginProcessor.h"
#include "processor/Utf8Text.h"

#include <cmath>
#include <utility>

namespace
{
const juce::String siteAddress { JucePlugin_ManufacturerWebsite };
// Names the entry inside the archive and the extension shown in the save chooser; the file written
// to disk ends in ".zip" instead.
const juce::String presetEntryExtension { ".qelpreset" };

// Why a chosen file or folder is refused: its name is not text, so it could
// not be kept in the state or the settings and read back as the same name.
const juce::String notTextReason { "its name is not UTF-8 text; please rename it" };
} // namespace

// The three links are never shown from here: handleMainMenuResult opens their pages by triggering
// a click on them.
QelMainMenuHandler::QelMainMenuHandler (Qeltrivexv2AudioProcessor& p, juce::AudioProcessorEditor& e)
    : menuProcessor (p),
      menuEditor (e),
      homePageLink ("Visit Qelwerk", juce::URL (siteAddress)),
      manualLink ("Go to Manual Page", juce::URL (siteAddress + "/manual")),
      contactLink ("Bug Report", juce::URL (siteAddress + "/contact"))
{
    menuStyle.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xbb000000));
    menuStyle.setColour (juce::PopupMenu::textColourId, juce::Colour (0xffbbbbbb));
    menuStyle.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffb3b3b3));
    menuStyle.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff121212));
    menuStyle.setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xff121212));
}

QelMainMenuHandler::~QelMainMenuHandler() = default;

//==============================================================================
juce::PopupMenu QelMainMenuHandler::buildMainMenu (bool openGlOn, bool cornerResizerOn, int skin)
{
    juce::PopupMenu menu;
    // A menu refers to its look-and-feel without owning it, so menuStyle must outlive the menus
    // that use it. The submenus below are given it one by one.
    menu.setLookAndFeel (&menuStyle);

    menu.addItem (cmdSave, "Save");
    menu.addItem (cmdSaveAs, "Save as...");
    menu.addItem (cmdCopyToClipboard, "Copy to Clipboard");
    menu.addItem (cmdPasteFromClipboard, "Paste From Clipboard");
    menu.addSeparator();
    menu.addItem (cmdInitializeAll, "Initialize All Param Values");
    menu.addSeparator();
    menu.addItem (cmdSetPresetFolder, "Set Preset Folder Location");
    menu.addItem (cmdOpenPresetFolder, "Open Preset Folder");
    menu.addSeparator();
    menu.addItem (cmdUseCornerResizer, "Use Corner Resizer", true, cornerResizerOn);

    juce::PopupMenu resizeMenu;
    resizeMenu.setLookAndFeel (&menuStyle);

    // The label and the scale in resizeWindow come from the same offset and must stay in step:
    // offset 0 is "50%" and 0.5, offset 5 is "100%" and 1.0.
    for (int i = 0; i <= cmdResizeLast - cmdResizeFirst; ++i)
        resizeMenu.addItem (cmdResizeFirst + i, juce::String (50 + 10 * i) + "%");

    menu.addSubMenu ("Resize", resizeMenu);
    menu.addSeparator();

    juce::PopupMenu skinMenu;
    skinMenu.setLookAndFeel (&menuStyle);
    skinMenu.addItem (cmdSkinDark, "Dark", true, skin == 0);
    skinMenu.addItem (cmdSkinLight, "Light", true, skin == 1);
    menu.addSubMenu ("Skin", skinMenu);
    menu.addSeparator();

    menu.addItem (cmdUseOpenGL, "Use OpenGL", true, openGlOn);
    menu.addSeparator();
    menu.addItem (cmdResetWindowSize, "Reset Window Size");
    menu.addSeparator();
    menu.addItem (cmdVisitSite, "Visit Qelwerk");
    menu.addItem (cmdManualPage, "Go to Manual Page");
    menu.addItem (cmdBugReport, "Bug Report");
    menu.addSeparator();
    menu.addItem (cmdAbout, "About");
    return menu;
}

// Commands and presets share one range of numbers. The single commands are matched first, then the
// resize range, and only then is the number taken as a 1-based position in presetList. A dismissed
// menu gives 0, which fails the last test and does nothing.
void QelMainMenuHandler::handleMainMenuResult (int number)
{
    switch (number)
    {
        case cmdSave:                savePreset (0); return;
        case cmdSaveAs:              savePreset (1); return;
        case cmdInitializeAll:       initializeAllParameters(); return;
        case cmdSetPresetFolder:     chooseNewPresetFolder(); return;
        case cmdOpenPresetFolder:
        {
            // With no preset folder set, the command ends without a message; a folder that is set
            // but missing is reported by openFolderOrTell.
            const auto folderText = menuProcessor.settings.presetFolder();

            if (folderText.isNotEmpty())
                QelFolderOpener::openFolderOrTell (&menuEditor, PluginSettingState::fileFromText (folderText));

            return;
        }
        case cmdVisitSite:           homePageLink.triggerClick(); return;
        case cmdManualPage:          manualLink.triggerClick(); return;
        case cmdBugReport:           contactLink.triggerClick(); return;
        case cmdAbout:               tell (getAboutText(), juce::MessageBoxIconType::NoIcon, "close"); return;
        case cmdResetWindowSize:     resetWindowSize(); return;
        case cmdCopyToClipboard:     copyStateToClipboard(); return;
        case cmdPasteFromClipboard:  pasteStateFromClipboard(); return;
        case cmdUseOpenGL:           toggleOpenGL(); return;
        case cmdUseCornerResizer:    toggleCornerResizer(); return;
        case cmdSkinDark:            selectSkin (0); return;
        case cmdSkinLight:           selectSkin (1); return;
        default:                     break;
    }

    if (number >= cmdResizeFirst && number <= cmdResizeLast)
        resizeWindow (number);
    else if (number >= 1 && number <= presetList.size())
        loadPresetNumber (number);
}

//==============================================================================
void QelMainMenuHandler::initializeAllParameters()
{
    auto& p = menuProcessor;

    // One undo step for all 732 writes.
    p.undoManager.beginNewTransaction();
    {
        // Held over the whole loop, so code that takes the same lock sees the parameters before or
        // after the reset and not half way through it.
        const juce::ScopedLock lock (p.parameterTableLock);

        for (int i = 0; i < ParameterTables::numParameters; ++i)
            p.setParamByIndex (i, p.defaultProportion (i));
    }
    // Closes the undo step, so the user's next edit is not joined to the reset and undone along
    // with it.
    p.undoManager.beginNewTransaction();

    p.settings.setPresetName (juce::String ("init*"));
    // The values no longer belong to a preset file. With the current path empty, rebuildPresetList
    // returns 0, so stepPreset has no preset to step from.
    p.settings.setLastPresetFolder ({});
}

void QelMainMenuHandler::copyStateToClipboard()
{
    // The root element is named by stateTypeName, the same name that pasteStateFromClipboard hands
    // to parseStateDocument, so text copied here is accepted there.
    juce::XmlElement element (menuProcessor.stateTypeName);
    menuProcessor.buildStateXml (element);

    if (! QelUserInteraction::get().copyTextToClipboard (element.toString()))
        tell ("State could not be copied to the clipboard", juce::MessageBoxIconType::WarningIcon);
}

// Only an unreadable clipboard is reported. The size limit is tested before parsing; it compares
// characters with a byte limit, and as a character takes at least one byte in UTF-8, text refused
// there is certainly over the limit.
void QelMainMenuHandler::pasteStateFromClipboard()
{
    const auto text = QelUserInteraction::get().getTextFromClipboard();

    if (! text)
    {
        tell ("State could not be pasted\n(the clipboard could not be read)", juce::MessageBoxIconType::WarningIcon);
        return;
    }

    // Anything but a state document is ignored without a message.
    if (text->length() > QelPresetFiles::maxStateTextBytes)
        return;

    auto element = QelPresetFiles::parseStateDocument (*text, menuProcessor.stateTypeName);

    if (element == nullptr)
        return;

    // The transactions before and after make the whole paste one undo step, separate from the
    // edits around it.
    menuProcessor.undoManager.beginNewTransaction();
    menuProcessor.restoreStateFromXml (*element);
    menuProcessor.undoManager.beginNewTransaction();
}

void QelMainMenuHandler::chooseNewPresetFolder()
{
    auto current = PluginSettingState::fileFromText (menuProcessor.settings.presetFolder());

    if (current == juce::File())
        current = Qeltrivexv2AudioProcessor::defaultUserPresetFolder();

    // The chooser starts in the parent directory, where the current preset folder is itself an
    // entry that can be picked.
    QelUserInteraction::get().chooseFolder (fileChooser, "Select Preset Folder of " JucePlugin_Name,
                                            current.getParentDirectory(),
                                            [this, safe = safeEditor()] (const juce::File& folder)
    {
        if (safe == nullptr)
            return;

        // Tested before anything is stored, so a refused folder leaves the previous setting in
        // force.
        if (! Utf8Text::isText (folder.getFullPathName()))
        {
            tell ("Preset folder could not be set\n" + Utf8Text::repaired (folder.getFullPathName()) + "\n(" + notTextReason + ")",
                  juce::MessageBoxIconType::WarningIcon);
            return;
        }

        menuProcessor.settings.setPresetFolder (folder.getFullPathName());
        menuProcessor.saveGlobalSettings();
    });
}

//==============================================================================
int QelMainMenuHandler::currentWindowHeight() const
{
    // The window mode changes the height only; both modes use baseWidth. Sizes and limits
    // therefore ask here each time instead of keeping a height.
    return menuProcessor.settings.windowMode() ? compactHeight : fullHeight;
}

void QelMainMenuHandler::resizeWindow (int commandNumber)
{
    const float scale = 0.5f + 0.1f * (float) (commandNumber - cmdResizeFirst);
    // The casts drop the fraction: a height of 333 at scale 0.5 becomes 166, not 167.
    resizeAsAsked ((int) ((float) baseWidth * scale), (int) ((float) currentWindowHeight() * scale));

    // The settings are saved only when the scale really changes; a stored NaN counts as a change
    // and is replaced.
    const float stored = menuProcessor.settings.windowScaleFactor();

    if (std::isnan (stored) || stored != scale)
    {
        menuProcessor.settings.setWindowScaleFactor (scale);
        menuProcessor.saveGlobalSettings();
    }
}

void QelMainMenuHandler::resetWindowSize()
{
    resizeAsAsked (baseWidth, currentWindowHeight());

    // The scale goes with the size: a later window-mode switch sizes the
    // window from it.
    menuProcessor.settings.setWindowScaleFactor (1.0f);
    menuProcessor.saveGlobalSettings();
}

void QelMainMenuHandler::toggleCornerResizer()
{
    auto& p = menuProcessor;
    p.settings.setResizeCornerOn (! p.settings.resizeCornerOn());
    p.saveGlobalSettings();

    if (p.settings.resizeCornerOn())
    {
        menuEditor.setResizable (true, true);
        // The limits go on again each time the corner is switched on, and they use the height of
        // the window mode in force at that moment.
        applyResizeLimits();
    }
    else
    {
        menuEditor.setResizable (false, false);
    }

    // Nothing above changes the editor's size, so the layout is asked for directly to take account
    // of the corner coming or going.
    menuEditor.resized();
}

void QelMainMenuHandler::toggleOpenGL()
{
    auto& p = menuProcessor;

    // The command does what the tick promised: ticked (OpenGL draws) switches
    // it off, unticked switches it on, also when the setting was already on
    // but OpenGL never came up.
    if (isOpenGLRendering())
    {
        // Clears a request still under way, so a later openGLStartFinished does not treat it as
        // the user's and the next toggle is not ignored.
        openGLRequestPending = false;
        detachOpenGL();
        p.settings.setOpenGlOn (false);
        return;
    }

    if (openGLRequestPending)
        return;   // already on its way

    const auto index = getRenderingEngines().indexOf (openGLRendererName);

    if (index < 0)
    {
        detachOpenGL();
        p.settings.setOpenGlOn (false);
        return;
    }

    // The window attaches the context and tells later, through
    // openGLStartFinished, whether it came up: nothing waits for it here.
    p.settings.setOpenGlOn (true);
    // Set before the engine is chosen, so openGLStartFinished would find it even if it were called
    // from within setRenderingEngine.
    openGLRequestPending = true;
    setRenderingEngine (index);
}

void QelMainMenuHandler::openGLStartFinished (bool rendering)
{
    // Read and cleared in one step, whatever the outcome. If it stayed set, toggleOpenGL would
    // take every later request as already on its way.
    const bool requestedByUser = std::exchange (openGLRequestPending, false);

    if (rendering)
        return;

    detachOpenGL();

    // Only a start asked for in the menu switches the setting off when it fails. Any other failed
    // start leaves the stored wish as it was.
    if (requestedByUser)
        menuProcessor.settings.setOpenGlOn (false);
}

juce::PopupMenu QelMainMenuHandler::buildCurrentMainMenu()
{
    // The OpenGL tick shows whether OpenGL is drawing now, not what the setting says; toggleOpenGL
    // relies on that. The other ticks come from the settings.
    return buildMainMenu (isOpenGLRendering(), menuProcessor.settings.resizeCornerOn(), menuProcessor.settings.skinTheme());
}

//==============================================================================
void QelMainMenuHandler::savePreset (int mode)
{
    // Despite its name, this setting holds the full path of the current preset file, not a folder.
    const auto currentPath = menuProcessor.settings.lastPresetFolder();

    // Mode 0 overwrites the current preset after a question. Any other mode, or having no current
    // preset, goes through the chooser, which starts in the last "save as" folder or, without one,
    // in the preset folder.
    if (mode != 0 || PluginSettingState::fileFromText (currentPath) == juce::File())
    {
        auto start = PluginSettingState::fileFromText (menuProcessor.settings.lastSaveAsFolder());

        if (start == juce::File())
            start = PluginSettingState::fileFromText (menuProcessor.settings.presetFolder());

        QelUserInteraction::get().chooseFileToSave (fileChooser, "save preset as...", start, "*.qelpreset",
                                                    [this, safe = safeEditor()] (const juce::File& chosen)
        {
            if (safe != nullptr)
                saveAsChosenFile (chosen);
        });
        return;
    }

    // The path is captured by value, so a "yes" applies to the file the question named even if
    // another preset has become current in the meantime.
    QelUserInteraction::get().askQuestion (&menuEditor,
                                           "Overwrite existing file?\n" + juce::File (currentPath).getFileName(),
                                           "yes", "no",
                                           [this, safe = safeEditor(), currentPath] (bool yes)
    {
        if (safe != nullptr && yes)
            saveOverCurrentPreset (currentPath);
    });
}

void QelMainMenuHandler::saveOverCurrentPreset (const juce::String& currentPath)
{
    // The file the question named: a current path is a ".zip" file in any
    // letter case.
    const juce::File current (currentPath);
    const auto archive = current.hasFileExtension ("zip") ? current : current.withFileExtension ("zip");

    // The current path stays what it was, as when the preset was loaded.
    writePresetFile (archive, current.getFileNameWithoutExtension(), currentPath);
}

// Takes the file by value because the extension may be added to it. Choosing "Lead" gives
// "Lead.qelpreset", which is written as the archive "Lead.zip" with the preset name "Lead" and the
// entry "Lead.qelpreset" inside.
void QelMainMenuHandler::saveAsChosenFile (juce::File chosen)
{
    if (! Utf8Text::isText (chosen.getFullPathName()))
    {
        tell ("Preset could not be saved\n" + Utf8Text::repaired (chosen.getFullPathName()) + "\n(" + notTextReason + ")",
              juce::MessageBoxIconType::WarningIcon);
        return;
    }

    // The chooser's pattern is "*.qelpreset": any other name gets the
    // extension added (so "N.zip" becomes the preset "N.zip" in N.zip.zip).
    if (! chosen.hasFileExtension (presetEntryExtension))
        chosen = juce::File (chosen.getFullPathName() + presetEntryExtension);

    const auto archive = chosen.withFileExtension ("zip");
    const auto name = chosen.getFileNameWithoutExtension();

    // Holds copies of the file, archive and name, since it may run from the question's answer,
    // long after this method has returned. The folder is remembered for the next "save as" only
    // when the write succeeded.
    auto write = [this, chosen, archive, name]
    {
        if (writePresetFile (archive, name, archive.getFullPathName()))
            menuProcessor.settings.setLastSaveAsFolder (chosen.getParentDirectory().getFullPathName());
    };

    // The chooser warned about the name it showed, not about the archive.
    if (! archive.exists())
    {
        write();
        return;
    }

    QelUserInteraction::get().askQuestion (&menuEditor, "Overwrite existing file?\n" + archive.getFileName(),
                                           "yes", "no",
                                           [safe = safeEditor(), write] (bool yes)
    {
        if (safe != nullptr && yes)
            write();
    });
}

// Returns false after telling the user, with the live preset name and path untouched, so the
// caller need only skip its own follow-up.
bool QelMainMenuHandler::writePresetFile (const juce::File& archive, const juce::String& name,
                                          const juce::String& newCurrentPath)
{
    auto& p = menuProcessor;

    // The document carries the name and path it is saved under; the live
    // values change only once the file is safely written.
    auto state = p.getStateXml();
    state->setAttribute ("presetName", name);
    state->setAttribute ("lastPresetFolder", newCurrentPath);

    // The entry is named after the preset, and the output stream is obtained through
    // openPresetOutput.
    const auto result = QelPresetFiles::writeArchive (archive, name + presetEntryExtension, state->toString(),
                                                      [this] (const juce::File& f) { return openPresetOutput (f); });

    if (result.failed())
    {
        tell ("Preset could not be saved\n" + archive.getFullPathName() + "\n(" + result.getErrorMessage() + ")",
              juce::MessageBoxIconType::WarningIcon);
        return false;
    }

    p.settings.setPresetName (name);
    p.settings.setLastPresetFolder (newCurrentPath);
    return true;
}

//==============================================================================
void QelMainMenuHandler::loadPresetNumber (int number)
{
    // Menu numbers start at 1 and the list at 0, so number 1 is presetList[0]. Both callers check
    // the number against the list's size first.
    loadPresetFile (PluginSettingState::fileFromText (presetList[number - 1]));
}

// An unusable file name, a failed read and a document that is no preset all end in the one result,
// so a single notice covers them. Nothing in the processor has changed by then, and a failed load
// keeps the current sound.
bool QelMainMenuHandler::loadPresetFile (const juce::File& file)
{
    auto& p = menuProcessor;
    juce::String text;
    auto result = Utf8Text::isText (file.getFullPathName()) ? QelPresetFiles::readFirstEntryText (file, text)
                                                            : juce::Result::fail (notTextReason);
    std::unique_ptr<juce::XmlElement> state;

    if (result.wasOk())
    {
        state = QelPresetFiles::parseStateDocument (text, p.stateTypeName);

        if (state == nullptr)
            result = juce::Result::fail ("it holds no preset");
    }

    if (result.failed())
    {
        // The user picked this file: say why nothing happened.
        tell ("Preset could not be loaded\n" + Utf8Text::repaired (file.getFileName()) + ": " + result.getErrorMessage(),
              juce::MessageBoxIconType::WarningIcon);
        return false;
    }

    // Starts a new undo step, and the call after the restore ends it, so one undo takes back the
    // whole preset and nothing else.
    p.undoManager.beginNewTransaction();
    p.restoreStateFromXml (*state);
    p.undoManager.beginNewTransaction();

    // A file renamed on disk keeps the name stored in it but is found where it is now.
    p.settings.setLastPresetFolder (file.getFullPathName());
    return true;
}

//==============================================================================
void QelMainMenuHandler::addPresetItem (juce::PopupMenu& menu, const juce::File& file, const juce::String& currentPath)
{
    const auto path = file.getFullPathName();
    // The path is added before the item, so the list's new size is the item's 1-based number: the
    // first file gets 1, never 0, which a menu keeps for "nothing chosen".
    presetList.add (path);
    menu.addItem (presetList.size(), file.getFileNameWithoutExtension(), true, path.equalsIgnoreCase (currentPath));
}

// Numbers run on from what presetList already holds, so a caller starting afresh must clear it
// first. Subfolder files come before those of the folder itself: with subfolders of 3 and 2 files,
// the folder's own first file is number 6. The caller's folder text gains a trailing separator if
// it had none.
void QelMainMenuHandler::scanPresetFolder (juce::PopupMenu& menu, juce::String& folder, const juce::String& currentPath)
{
    const auto separator = juce::File::getSeparatorString();

    if (! folder.endsWith (separator))
        folder += separator;

    const auto scan = QelPresetFiles::scanFolder (PluginSettingState::fileFromText (folder), { presetWildcard });

    for (const auto& subFolder : scan.subFolders)
    {
        juce::PopupMenu subMenu;
        subMenu.setLookAndFeel (&menuStyle);

        for (const auto& file : subFolder.files)
            addPresetItem (subMenu, file, currentPath);

        menu.addSubMenu (subFolder.folder.getFileName(), subMenu);
    }

    for (const auto& file : scan.files)
        addPresetItem (menu, file, currentPath);
}

// Works out the number of the next or previous preset without loading it; 0 means there is nothing
// to step to. The folder is a copy because scanPresetFolder may append to it.
int QelMainMenuHandler::rebuildPresetList (int direction, const juce::String& currentPath, juce::String folder)
{
    if (currentPath.isEmpty())
        return 0;

    presetList.clear();
    // Only the paths collected in presetList are wanted; the menu is filled because
    // scanPresetFolder does both together, which also keeps the stepping order equal to the menu
    // order.
    juce::PopupMenu discarded;
    scanPresetFolder (discarded, folder, currentPath);

    const int count = presetList.size();

    if (count == 0)
        return 0;

    // The current preset's place in the fresh list wins. If it is not listed, say because it lies
    // in another folder, stepping goes on from the last position instead.
    const int found = presetList.indexOf (currentPath);

    if (found >= 0)
        stepPosition = found;
    else if (stepPosition >= count)
        stepPosition = -1;   // files went away since the last step: start over

    const int i = stepPosition;
    // Both directions wrap round. With 5 files, forward from 4 gives 0 and backward from 0 gives
    // 4. From -1, forward gives 0, the first file, and backward gives 4, the last.
    const int next = direction == 1 ? (i < count - 1 ? i + 1 : 0)
                                    : (i > 0 ? i - 1 : count - 1);
    stepPosition = next;
    // Turned into the 1-based number that loadPresetNumber expects.
    return next + 1;
}

void QelMainMenuHandler::stepPreset (int direction)
{
    const int number = rebuildPresetList (direction, menuProcessor.settings.lastPresetFolder(),
                                          menuProcessor.settings.presetFolder());

    if (number >= 1 && number <= presetList.size())
        loadPresetNumber (number);
}

//==============================================================================
juce::String QelMainMenuHandler::getAboutText()
{
    // Starting from a juce::String makes each + join text; two plain string literals cannot be
    // added.
    return juce::String (JucePlugin_Name) + "\n"
         + "Version " + QEL_VERSION_TEXT + "\n"
         + "by " + JucePlugin_Manufacturer + "\n\n"
         + "Typefaces:\n"
         + "Roboto (Apache License 2.0)\n"
         + "Passero One (SIL Open Font License 1.1)";
}

void QelMainMenuHandler::tell (const juce::String& message, juce::MessageBoxIconType icon, const juce::String& button)
{
    QelUserInteraction::get().showNotice (&menuEditor, message, button, icon);
}

juce::Component::SafePointer<juce::Component> QelMainMenuHandler::safeEditor() const
{
    // Becomes null when the editor is deleted. Callbacks test it before using this handler as
    // well, so the handler must live as long as its editor.
    return juce::Component::SafePointer<juce::Component> (&menuEditor);
}

//==============================================================================
juce::StringArray QelMainMenuHandler::getRenderingEngines()
{
    juce::StringArray names;

    // An editor that is not yet in a window has no peer; the list then holds the OpenGL entry
    // alone.
    if (auto* peer = menuEditor.getPeer())
        names = peer->getAvailableRenderingEngines();

    // Must stay last: setRenderingEngine takes the final index to be OpenGL and the ones before it
    // to be the peer's own engines.
    names.add (openGLRendererName);
    return names;
}

void QelMainMenuHandler::setRenderingEngine (int index)
{
    // Only the peer's own engines are set here. With two of them the list has 3 entries, so
    // indexes 0 and 1 pass, while 2, the OpenGL entry, is not handed to a peer that does not know
    // it.
    if (auto* peer = menuEditor.getPeer(); peer != nullptr && index < getRenderingEngines().size() - 1)
        peer->setCurrentRenderingEngine (index);
}

bool QelMainMenuHandler::isOpenGLRendering() { return false; }

void QelMainMenuHandler::detachOpenGL() {}

void QelMainMenuHandler::applySkin() { menuEditor.repaint(); }

void QelMainMenuHandler::selectSkin (int skin)
{
    menuProcessor.settings.setSkinTheme (skin);
    menuProcessor.saveGlobalSettings();
    // Reaches the other editors of the process through the change message, which is sent only if
    // the skin differs.
    juce::SharedResourcePointer<QelGuiSharedResources>()->setSkin (skin);
    // This editor is refreshed directly, so it neither waits for the message nor depends on the
    // skin having changed.
    applySkin();
}

// Allows 0.4 to 8 times the base size and fixes the proportions to the current window mode. Since
// the height depends on that mode, limits set in one mode do not fit the other. Without a
// constrainer nothing is done.
void QelMainMenuHandler::applyResizeLimits()
{
    if (auto* constrainer = menuEditor.getConstrainer())
    {
        const int height = currentWindowHeight();
        constrainer->setSizeLimits ((int) ((float) baseWidth * 0.4f), (int) (0.4f * (float) height),
                                    baseWidth * 8, height * 8);
        constrainer->setFixedAspectRatio ((double) baseWidth / (double) height);
    }
}

void QelMainMenuHandler::resizeAsAsked (int width, int height)
{
    // Both resizeWindow and resetWindowSize end here, so a menu resize takes the same way
    // whichever command asked for it.
    menuEditor.setSize (width, height);
}

std::unique_ptr<juce::OutputStream> QelMainMenuHandler::openPresetOutput (const juce::File& file)
{
    // Gives null when the file cannot be opened. JUCE opens an existing file at its end and does
    // not empty it, so replacing old contents is up to the caller. The number is the stream's
    // buffer size in bytes.
    return file.createOutputStream (16384);
}
