#pragma once

#include "gui/shell/QelTrivexv2_GuiCommon.h"
#include "gui/shell/EditorWidgetStyles.h"
#include "gui/shell/ScopedLookAndFeelRelease.h"
#include <array>

// What the top bar asks of the window it sits in. The editor answers it; the
// bar finds it by walking up its parent chain.
class QelTopBarCommands
{
public:
    virtual ~QelTopBarCommands() = default;

    virtual void handleTopBarMenuResult (int result) = 0;
    virtual void stepTopBarPreset (int direction) = 0;
    virtual juce::UndoManager& getTopBarUndoManager() = 0;
    virtual juce::PopupMenu buildTopBarPluginMenu() = 0;
    // Fills the preset menu; false when there is no preset folder to show.
    virtual bool buildTopBarPresetMenu (juce::PopupMenu& menu) = 0;
    virtual void setOutputMidiChannel (int channel) = 0;
    virtual int getTopBarWindowWidth() = 0;
    // What the menus' drawing needs; each open menu holds it until it is gone.
    virtual std::shared_ptr<const void> keepMenuStyleAlive() { return {}; }
};

// The strip across the top of the window: version text, Menu, the preset name
// with its arrows, Save, Save As, Undo, Redo and the output MIDI channel.
class QelPluginMenuPanel : public QelTrivexv2_GuiCommon
{
public:
    QelPluginMenuPanel();
    ~QelPluginMenuPanel() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void valueChanged (juce::Value&) override;
    void updateColours() override;

    enum Cell { versionCell, emptyCell, menuCell, presetCell, leftCell, rightCell, saveCell, saveAsCell,
                undoCell, redoCell, channelCell, numCells };

    QelCLAF_MenuButton menuButtonStyle;
    QelCLAF_Trivexv2_ChannelMenu channelMenuStyle;
    std::array<juce::Rectangle<int>, numCells> cells;
    juce::Value presetNameValue;

    juce::TextButton versionText, menuButton, presetButton, presetLeftButton, presetRightButton,
                     saveButton, saveAsButton, undoButton, redoButton;
    juce::ComboBox channelMenu;

    // Shows a menu and answers through the callback; the framework's
    // asynchronous menu by default (tests answer it themselves).
    std::function<void (juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>)> presentMenu;

    static constexpr int firstSaveCommand = 100000001;
    static constexpr int saveAsCommand = 100000002;

private:
    std::array<juce::TextButton*, 9> allButtons();
    void showPluginMenu (juce::Button& clicked, QelTopBarCommands& host);
    void showPresetMenu (juce::Button& clicked, QelTopBarCommands& host);
    // Shows the menu under the clicked button, sized from the window width;
    // a choice goes to the window, if it is still there, and the button is
    // released and drawn again, lit only if the pointer is over it, however
    // the menu closed. The preset menu also gives up the keyboard focus after
    // a choice.
    void presentTopBarMenu (juce::PopupMenu& menu, juce::Button& clicked, QelTopBarCommands& host,
                            float minimumWidthRatio, int maximumColumns, bool unfocusAfterChoice);
    ScopedLookAndFeelRelease lookAndFeelRelease { &channelMenu, &versionText, &menuButton, &presetButton,
                                                  &presetLeftButton, &presetRightButton, &saveButton,
                                                  &saveAsButton, &undoButton, &redoButton };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelPluginMenuPanel)
};
