#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/shell/EditorWidgetStyles.h"

class Qeltrivexv2AudioProcessor;

// The editor's second base: builds the plug-in menu, carries out its commands
// and holds the preset list that the preset menu and the arrows step through.
//
// Everything runs on the message thread. Menus, questions and choosers are
// asynchronous (through QelUserInteraction); their continuations hold a
// SafePointer to the editor and do nothing once it has closed. They also use
// the handler itself, so the handler must be part of the editor it is given
// (its base, as in the plug-in's editor).
//
// The window-side effects go through the virtual operations below, which the
// editor overrides; the defaults act on a plain juce::AudioProcessorEditor so
// that the handler works (and can be tested) without the full editor.
class QelMainMenuHandler
{
public:
    enum CommandNumber
    {
        cmdSave = 100000001,
        cmdSaveAs = 100000002,
        cmdInitializeAll = 100000003,
        cmdSetPresetFolder = 100000006,
        cmdOpenPresetFolder = 100000007,
        cmdVisitSite = 100000008,
        cmdManualPage = 100000009,
        cmdBugReport = 100000010,
        cmdAbout = 100000013,
        cmdResetWindowSize = 100000014,
        cmdCopyToClipboard = 100000015,
        cmdPasteFromClipboard = 100000016,
        cmdUseOpenGL = 100000017,
        cmdUseCornerResizer = 100000018,
        cmdResizeFirst = 100000019,   // "50%"
        cmdResizeLast = 100000034,    // "200%"
        cmdSkinDark = 100000035,
        cmdSkinLight = 100000036
    };

    static constexpr int baseWidth = 880, fullHeight = 504, compactHeight = 283;

    QelMainMenuHandler (Qeltrivexv2AudioProcessor& processor, juce::AudioProcessorEditor& editor);
    virtual ~QelMainMenuHandler();

    // The plug-in menu with the ticks of the given switches (skin 0 dark, 1 light).
    juce::PopupMenu buildMainMenu (bool openGlOn, bool cornerResizerOn, int skin);
    // The plug-in menu as it stands: "Use OpenGL" is ticked while OpenGL draws
    // the window (whatever the setting), the other ticks follow the settings.
    juce::PopupMenu buildCurrentMainMenu();

    // The window reports that the OpenGL context it was asked to attach came
    // up (true) or gave up (false). A failed start detaches the context; when
    // the user had asked for it, the setting goes back off, while a start at
    // opening keeps the stored setting for the next time.
    void openGLStartFinished (bool rendering);

    // Runs a menu command, or loads preset n (1..length of the preset list).
    // Any other number does nothing.
    void handleMainMenuResult (int number);

    // Appends the preset folder's "*.zip" files to the preset list and to the
    // menu: each sub-folder (any depth, sorted by path) as a sub-menu of its
    // own files, then the folder's own files. Ticks the item whose path equals
    // currentPath ignoring case. `folder` gets a trailing separator. The caller
    // empties the preset list first.
    void scanPresetFolder (juce::PopupMenu& menu, juce::String& folder, const juce::String& currentPath);

    // Rescans and returns the number (1..N) of the preset before (direction 0)
    // or after (1) the current one, wrapping; 0 when there is none.
    int rebuildPresetList (int direction, const juce::String& currentPath, juce::String folder);

    // The top bar's arrows: direction 0 previous, 1 next.
    void stepPreset (int direction);

    // mode 0 Save (asks before overwriting the current file), 1 Save As.
    void savePreset (int mode);

    // The about box's text: product, version, maker, fonts and their licences.
    static juce::String getAboutText();

    juce::StringArray presetList;
    int stepPosition = -1;
    const juce::String presetWildcard { "*.zip" };

protected:
    //==========================================================================
    // Window-side hooks the editor overrides.

    // Names of the peer's rendering engines followed by "OpenGL Renderer".
    virtual juce::StringArray getRenderingEngines();
    // Engine by index; the OpenGL entry attaches the OpenGL context.
    virtual void setRenderingEngine (int index);
    // True only while the OpenGL context is attached and has come up, so
    // really renders the window (an off-screen window has none). Never waits.
    virtual bool isOpenGLRendering();
    // Detaches the OpenGL context when it is attached.
    virtual void detachOpenGL();
    // Re-colours the window after the skin changed (the caller already stored
    // the new skin in the processor and the shared resources).
    virtual void applySkin();
    // The Dark and Light commands: store the skin (0 dark, 1 light), save the
    // settings, make it the process's skin (the shared resources tell every
    // other open editor) and re-colour this one.
    virtual void selectSkin (int skin);
    // Gives the size constrainer the limits and fixed aspect ratio of the
    // current window mode.
    virtual void applyResizeLimits();
    // The window size the user picked from the menu; the editor keeps it as
    // the user's own size.
    virtual void resizeAsAsked (int width, int height);

    // Opens the stream a preset archive is written into (a temporary file
    // beside the target). Tests override it to make writes fail.
    virtual std::unique_ptr<juce::OutputStream> openPresetOutput (const juce::File& file);

    Qeltrivexv2AudioProcessor& menuProcessor;
    juce::AudioProcessorEditor& menuEditor;
    // Every menu shown in this style shares it: a menu still open when the
    // editor closes keeps its style until the framework deletes the menu.
    std::shared_ptr<QelCLAF_Trivexv2_Main> menuStyleOwner { std::make_shared<QelCLAF_Trivexv2_Main>() };
    QelCLAF_Trivexv2_Main& menuStyle { *menuStyleOwner };
    juce::HyperlinkButton homePageLink, manualLink, contactLink;
    std::unique_ptr<juce::FileChooser> fileChooser;

private:
    void initializeAllParameters();
    void copyStateToClipboard();
    void pasteStateFromClipboard();
    void chooseNewPresetFolder();
    void resizeWindow (int commandNumber);
    void resetWindowSize();
    void toggleCornerResizer();
    void toggleOpenGL();
    void saveOverCurrentPreset (const juce::String& currentPath);
    void saveAsChosenFile (juce::File chosen);
    bool writePresetFile (const juce::File& archive, const juce::String& name, const juce::String& newCurrentPath);
    void loadPresetNumber (int number);
    bool loadPresetFile (const juce::File& file);
    void addPresetItem (juce::PopupMenu& menu, const juce::File& file, const juce::String& currentPath);
    int currentWindowHeight() const;
    // A notice near the editor: failures carry the warning icon, the about box none.
    void tell (const juce::String& message, juce::MessageBoxIconType icon, const juce::String& button = "ok");

    juce::Component::SafePointer<juce::Component> safeEditor() const;

    // The user switched OpenGL on and the window has not yet said whether it came up.
    bool openGLRequestPending = false;

    JUCE_DECLARE_NON_COPYABLE (QelMainMenuHandler)
};
