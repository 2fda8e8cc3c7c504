#pragma once

#include "gui/shell/QelMainMenuHandler.h"
#include "gui/shell/EditorWidgetStyles.h"
#include "gui/shell/MidiLearnClickSwitch.h"
#include "gui/shell/QelPluginMenuPanel.h"
#include "gui/shell/QelTrivexv2_CommonColor.h"
#include "gui/shell/QelGuiSharedResources.h"
#include "gui/shell/TooltipComponent.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include "gui/shell/QelUiStateStore.h"
#include "gui/shell/QelRowToolCommands.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

class Qeltrivexv2AudioProcessor;
class QelTrivexv2_GuiMain;
class QelPluginMenuPanel;
class QelSharedMainStyle;

// The plug-in's window: a title strip with the top bar, the main GUI component
// and a bottom strip with the info icon and the help line. It owns the window
// geometry (two window modes, scale = width / 880, limits, corner resizer),
// recolours itself on a skin change, switches OpenGL, and carries the commands
// that panels call on it (they find it by walking up their parent chain).
class Qeltrivexv2AudioProcessorEditor : public juce::AudioProcessorEditor,
                                        public QelMainMenuHandler,
                                        public QelTrivexv2_CommonColor,
                                        public juce::MultiTimer,
                                        public QelMidiLearnClickSwitch,
                                        public QelTopBarCommands,
                                        public QelUiStateStore,
                                        public QelRowToolCommands,
                                        private juce::ChangeListener
{
public:
    explicit Qeltrivexv2AudioProcessorEditor (Qeltrivexv2AudioProcessor&);
    ~Qeltrivexv2AudioProcessorEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback (int timerID) override;
    void parentHierarchyChanged() override;

    juce::StringArray getRenderingEngines() override;
    void setRenderingEngine (int index) override;
    bool isOpenGLRendering() override;
    void detachOpenGL() override;
    bool isOpenGLAttached() const { return openGLContext.isAttached(); }
    // The OpenGL context is attached and the window waits to hear whether it comes up.
    bool isOpenGLStarting() const { return isTimerRunning (openGLPollTimer); }

    // How long the window waits on screen for the context before it gives up.
    static constexpr int openGLGiveUpMs = 3000;

    // Brings the window in line with the processor's window-mode flag.
    void applyWindowMode();
    // Limits and fixed aspect ratio of the current window mode.
    void applyResizeLimits() override;
    // Recolours after the skin index changed (the caller has set it).
    void applySkin() override;
    // The Dark and Light commands: one skin for the process, so every open
    // editor recolours and every instance keeps the new skin.
    void selectSkin (int skin) override;

    bool isMidiLearnClickOn() const override { return midiLearnClickSwitch.getToggleState(); }

    // The top bar's commands.
    void handleTopBarMenuResult (int result) override;
    void stepTopBarPreset (int direction) override;
    juce::UndoManager& getTopBarUndoManager() override;
    juce::PopupMenu buildTopBarPluginMenu() override;
    bool buildTopBarPresetMenu (juce::PopupMenu& menu) override;
    void setOutputMidiChannel (int channel) override;
    int getTopBarWindowWidth() override { return getWidth(); }
    std::shared_ptr<const void> keepMenuStyleAlive() override;

    // Row edit commands of the row tools (rows 0 = SEQ1, 1 = SEQ2, 2 = SEQ3),
    // each one undo step.
    void randomizeRow (int row, int mode) override;
    void setAllSteps (int row, int target, float value) override;
    void rotateRow (int row, int direction) override;
    void duplicateRow (int row, int count) override;

    void setUiStateProperty (const juce::String& key, int value) override;

    void setThemeColour (int index, const juce::String& colourText) override;

    void setWindowMode (bool compact) override;

    QelTrivexv2_GuiMain* getMainComponent() noexcept { return mainComponent.get(); }
    QelPluginMenuPanel* getTopBar() noexcept { return topBar.get(); }
    TooltipComponent& getHelpLine() noexcept { return helpLine; }

    // Layout results, for whoever needs to know where the bands lie.
    juce::Rectangle<int> getMainArea() const noexcept     { return mainArea; }
    juce::Rectangle<int> getTitleArea() const noexcept    { return titleArea; }
    juce::Rectangle<int> getBottomStrip() const noexcept  { return bottomStrip; }
    juce::Rectangle<int> getInfoIconArea() const noexcept { return infoIconArea; }
    juce::Rectangle<int> getHelpLineArea() const noexcept { return helpLineArea; }
    juce::Rectangle<int> getTopBarArea() const noexcept   { return topBarArea; }
    float getDividerThickness() const noexcept;
    int getTitleFontHeight() const noexcept;

    static constexpr int baseWidth = 880;
    static constexpr int fullHeight = 504;
    static constexpr int compactHeight = 283;
    static constexpr float fullAspectRatio = 1.7460318f;
    static constexpr float compactAspectRatio = 3.1095407f;
    static constexpr float minScale = 0.4f, maxScale = 8.0f;

    // The window size for a scale and mode, as every size here is computed.
    static int widthForScale (float scale) noexcept;
    static int heightForScale (float scale, bool compact) noexcept;

    // The scale a window opens at on an area of that size: `scale` when its
    // window fits, else the largest scale whose window fits, never below
    // minScale (a display smaller than that gets the smallest window).
    static float scaleFittingArea (float scale, bool compact, int areaWidth, int areaHeight) noexcept;

    // The user area (without task bars and docks) of the display that a window
    // with these screen bounds lies on; empty when there is no display. Tests
    // replace it to open the window on a display of their own.
    using DisplayAreaFinder = std::function<juce::Rectangle<int> (juce::Rectangle<int> screenBounds)>;
    static DisplayAreaFinder& displayUserAreaFinder();

    // Whether a pointer button is held down on the display right now (asked
    // of the window system; no display, no button). Tests replace it.
    using PointerButtonQuery = std::function<bool()>;
    static PointerButtonQuery& pointerButtonHeld();

    // Whether a press asks for the MIDI-learn menu: ctrl or the right button,
    // read from the press's own modifiers.
    static bool isLearnClick (const juce::ModifierKeys& mods) noexcept;

    // The switch that enables the MIDI-learn click; on for the editor's life.
    juce::TextButton midiLearnClickSwitch;

    // Opens the learn menu for a learnable control that was pressed; the
    // processor's menu by default (tests look at the call instead).
    std::function<void (const juce::MouseEvent&, juce::Rectangle<int>)> openMidiLearnMenu;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    // Shows the notice of saved states the processor refused, if any wait.
    void tellRefusedStates();
    // One undo step around a row command on row 0..2.
    void runRowCommand (int row, const std::function<void()>& command);
    // One poll of a starting OpenGL context: reports it up, or gone, or given up.
    void pollOpenGLStart();
    // Once, when the window first shows: a stored scale too big for the display
    // it opens on gives way to the largest that fits (the frame around the
    // editor included); the standalone's window is also moved onto the display.
    void fitToDisplay();
    bool fittedToDisplay = false;

    void resizeAsAsked (int width, int height) override;
    // Stores the window's size and scale as the user's, when the user made it.
    void storeUserSize();
    // Only a size the user made is kept for the next opening: one dragged
    // (the corner, a window frame: a pointer button is held while it comes)
    // or picked from the menu. The sizes the editor gives itself (the stored
    // one, the window mode's, one fitted to the display) and those a window
    // system or host imposes while the window opens are not.
    bool userResized = false;
    bool sizingItself = false;
    bool resizeAskedFor = false;

    static constexpr int openGLPollTimer = 1, openGLPollMs = 20;
    // Window events read into the connection's queue elsewhere wait at most
    // this long for the loop.
    static constexpr int windowEventWakeTimer = 2, windowEventWakeMs = 20;
    int openGLShownWaitMs = 0;
    Qeltrivexv2AudioProcessor& pluginProcessor;

    juce::SharedResourcePointer<QelSharedMainStyle> mainLookAndFeel;
    QelCLAF_TooltipLabel helpLineStyle;
    QelCLAF_InfoIcon infoIconStyle;

    juce::Rectangle<int> mainArea, titleArea, bottomStrip, infoIconArea, helpLineArea, topBarArea;
    juce::Path dividerPath;

    // Tells from the render thread whether the OpenGL context really came up:
    // the framework's own test of that holds only on the render thread.
    struct OpenGLProbe : juce::OpenGLRenderer
    {
        std::atomic<bool> running { false };
        void newOpenGLContextCreated() override { running = true; }
        void renderOpenGL() override {}
        void openGLContextClosing() override { running = false; }
    };

    OpenGLProbe openGLProbe;
    juce::OpenGLContext openGLContext;
    juce::Label infoIcon;
    juce::SharedResourcePointer<QelGuiSharedResources> sharedResources;
    TooltipComponent helpLine { "tooltip", {} };
    std::unique_ptr<QelTrivexv2_GuiMain> mainComponent;
    std::unique_ptr<QelPluginMenuPanel> topBar;
    ScopedLookAndFeelRelease lookAndFeelRelease { &helpLine, &infoIcon };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Qeltrivexv2AudioProcessorEditor)
};
