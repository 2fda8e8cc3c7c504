/*
 * Lays out the top bar and turns its clicks into calls on the window around it. The constructor
 * gives the clickable buttons component names, and buttonClicked dispatches on them after looking
 * up the nearest parent that implements QelTopBarCommands; without one, a click does nothing.
 * Save, undo, redo and the arrows act at once, while the two menus go through presentTopBarMenu,
 * whose answer arrives later and may find the window gone. The channel box and the preset name
 * come in through their own listener callbacks. resized works out the cells from the width first
 * and then places the components in them.
 */
#include "gui/shell/QelPluginMenuPanel.h"
#include <cmath>

namespace
{
// The nearest integer to a single-precision product, halves to the even one.
int rnd (float f, int w) { return (int) std::nearbyint (f * (float) w); }
// Cuts toward zero where rnd rounds: with w = 48, a factor of 1.1f gives 52.8 and so 52, while rnd
// would give 53.
int trunc (float f, int w) { return (int) (f * (float) w); }
} // namespace

QelPluginMenuPanel::QelPluginMenuPanel()
{
    // The name is the key that buttonClicked compares, so a name changed here must change there
    // too. The version text has an empty one, which matches no branch.
    struct Spec { juce::TextButton* button; const char* text; const char* name; const char* tooltip; };
    const Spec specs[] {
        { &versionText,       "", "", "" },
        { &menuButton,        "Menu", "menu", "Menu  :  opens the plugin menu" },
        { &presetButton,      "Preset", "preset", "Preset  :  " },
        { &presetLeftButton,  "<", "preset_left", "Preset Select Arrow  :  " },
        { &presetRightButton, "<", "preset_right", "Preset Select Arrow  :  " },
        { &saveButton,        "Save", "save", "Save  :  overwrites current active preset" },
        { &saveAsButton,      "Save As", "saveas", "Save as  :  creats a preset with a new name" },
        { &undoButton,        "Undo", "undo", "Undo  :  negates the last edit" },
        { &redoButton,        "Redo", "redo", "Redo  :  negates the last redo" },
    };

    for (const auto& s : specs)
    {
        addAndMakeVisible (s.button);
        // The button does not own the style. lookAndFeelRelease is the last member of the class,
        // so it is destroyed first, while the styles and the buttons still exist.
        s.button->setLookAndFeel (&menuButtonStyle);
        s.button->addListener (this);
        s.button->setButtonText (s.text);
        s.button->setName (s.name);
        s.button->setTooltip (s.tooltip);
    }

    versionText.setButtonText ("ver " + juce::String (QEL_VERSION_TEXT));
    versionText.setInterceptsMouseClicks (false, false);

    // The highlighted row swaps the two colours: its text takes the background colour and its
    // background the text colour. They are set on the style, from which the drop-down list draws,
    // and updateColours leaves them alone.
    channelMenuStyle.setColour (juce::PopupMenu::backgroundColourId, panelColours[11]);
    channelMenuStyle.setColour (juce::PopupMenu::highlightedTextColourId, panelColours[11]);
    channelMenuStyle.setColour (juce::PopupMenu::textColourId, panelColours[12]);
    channelMenuStyle.setColour (juce::PopupMenu::highlightedBackgroundColourId, panelColours[12]);

    channelMenu.setTooltip ("Midi CH  :  sets the output midi channel");
    addAndMakeVisible (channelMenu);
    channelMenu.setLookAndFeel (&channelMenuStyle);
    channelMenu.setEditableText (false);
    channelMenu.setJustificationType (juce::Justification::centredLeft);
    channelMenu.setScrollWheelEnabled (true);
    // Item ids equal the channel numbers. They start at 1 because a combo box keeps id 0 for
    // "nothing selected".
    for (int n = 1; n <= 16; ++n)
        channelMenu.addItem ("CH " + juce::String (n), n);
    channelMenu.addListener (this);

    // showMenuAsync returns before the user has chosen; a later result of 0 means that the menu
    // closed without a choice.
    presentMenu = [] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> done)
    {
        menu.showMenuAsync (options, std::move (done));
    };

    updateColours();
}

QelPluginMenuPanel::~QelPluginMenuPanel()
{
    presetNameValue.removeListener (this);
}

std::array<juce::TextButton*, 9> QelPluginMenuPanel::allButtons()
{
    return { &versionText, &menuButton, &presetButton, &presetLeftButton, &presetRightButton,
             &saveButton, &saveAsButton, &undoButton, &redoButton };
}

void QelPluginMenuPanel::updateColours()
{
    // The components store copies of these colours, so this has to run again whenever the theme
    // changes.
    const auto& theme = sharedResources->currentColours();

    for (auto* b : allButtons())
    {
        b->setColour (juce::TextButton::buttonColourId, theme[5]);
        b->setColour (juce::TextButton::buttonOnColourId, theme[4]);
        b->setColour (juce::TextButton::textColourOffId, theme[7]);
        b->setColour (juce::TextButton::textColourOnId, theme[6]);
    }

    channelMenu.setColour (juce::ComboBox::backgroundColourId, theme[5]);
    channelMenu.setColour (juce::ComboBox::textColourId, theme[7]);
    channelMenu.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    repaint();
}

void QelPluginMenuPanel::resized()
{
    const int W = getWidth(), H = getHeight();

    // One pixel stays free at each edge: R is the row height between the margins and E the first x
    // past the usable width, 879 for W = 880. The clamps keep sizes from going negative in a tiny
    // window.
    const int R = juce::jmax (0, H - 2);
    const int E = 1 + juce::jmax (0, W - 2);

    // A gap is at least one pixel, so neighbouring cells stay apart however narrow the bar is. At
    // W = 880 the gaps are 5, 4 and 34.
    const int g1 = juce::jmax (1, rnd (0.006f, W));
    const int g2 = juce::jmax (1, rnd (0.004f, W));
    const int g3 = juce::jmax (1, rnd (0.039f, W));

    const int a = rnd (0.1f, W), b = rnd (0.068f, W), c = rnd (0.255f, W), d = rnd (0.023f, W),
              e = rnd (0.064f, W), f = rnd (0.08f, W), u = rnd (0.055f, W);

    // Each x builds on the already rounded cell before it, so the gaps stay exact. At W = 880:
    // version 10, empty 103, menu 196, preset 261, arrows 489 and 513, save 538, save as 599, undo
    // 703, redo 756.
    const int x0 = rnd (0.011f, W);
    cells[versionCell] = { x0, 1, a, R };
    cells[emptyCell] = { x0 + a + g1, 1, a, R };
    cells[menuCell] = { x0 + 2 * (a + g1), 1, b, R };
    cells[presetCell] = { cells[menuCell].getX() + b + g1, 1, c, R };
    cells[leftCell] = { cells[presetCell].getX() + c + g2, 1, d, R };
    cells[rightCell] = { cells[leftCell].getX() + d + g2, 1, d, R };
    cells[saveCell] = { cells[rightCell].getX() + d + g1, 1, e, R };
    cells[saveAsCell] = { cells[saveCell].getX() + e + g1, 1, f, R };

    // These cells start one pixel lower and are one pixel shorter, so they end on the same bottom
    // line as the others.
    const int lowH = juce::jmax (0, R - 1);
    cells[undoCell] = { cells[saveAsCell].getX() + f + g3, 2, u, lowH };
    cells[redoCell] = { cells[undoCell].getX() + u + g1, 2, u, lowH };

    int x = cells[redoCell].getX() + u + juce::jmax (1, trunc (0.4f, u));
    int v = trunc (1.1f, u);
    // The channel box takes what is left when it would reach the margin. At W = 880 it starts at
    // 823 with width 52 and ends at 875, so it fits; otherwise its right edge is pulled to E - 1,
    // down to a width of 0.
    if (x + v >= E)
    {
        x = juce::jmin (x, E - 1);
        v = E - 1 - x;
    }
    cells[channelCell] = { x, 2, v, lowH };

    versionText.setBounds (cells[versionCell]);
    menuButton.setBounds (cells[menuCell]);
    presetButton.setBounds (cells[presetCell]);
    presetLeftButton.setBounds (cells[leftCell]);

    // Both arrows carry "<"; the right one is mirrored about its centre line.
    const float cx = (float) (cells[rightCell].getX() + d / 2);
    // The transform maps x to 2 * cx - x in the panel's coordinates. With the cell at 513 and 20
    // wide, cx is 523, so 513 and 533 change places and the button stays in its cell.
    presetRightButton.setTransform (juce::AffineTransform (-1.0f, 0.0f, 2.0f * cx, 0.0f, 1.0f, 0.0f));
    presetRightButton.setBounds (cells[rightCell]);

    saveButton.setBounds (cells[saveCell]);
    saveAsButton.setBounds (cells[saveAsCell]);
    undoButton.setBounds (cells[undoCell]);
    redoButton.setBounds (cells[redoCell]);
    channelMenu.setBounds (cells[channelCell]);
}

void QelPluginMenuPanel::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    auto* host = findParentComponentOfClass<QelTopBarCommands>();
    if (host == nullptr)
        return;

    const auto name = button->getName();

    if (name == "save")              host->handleTopBarMenuResult (firstSaveCommand);
    else if (name == "saveas")       host->handleTopBarMenuResult (saveAsCommand);
    else if (name == "undo")         { auto& um = host->getTopBarUndoManager(); if (um.canUndo()) um.undo(); }
    else if (name == "redo")         { auto& um = host->getTopBarUndoManager(); if (um.canRedo()) um.redo(); }
    else if (name == "menu")         showPluginMenu (*button, *host);
    else if (name == "preset")       showPresetMenu (*button, *host);
    else if (name == "preset_left")  host->stepTopBarPreset (0);
    else if (name == "preset_right") host->stepTopBarPreset (1);
}

void QelPluginMenuPanel::showPluginMenu (juce::Button& clicked, QelTopBarCommands& host)
{
    auto menu = host.buildTopBarPluginMenu();
    presentTopBarMenu (menu, clicked, host, 0.2f, 16, false);
}

void QelPluginMenuPanel::showPresetMenu (juce::Button& clicked, QelTopBarCommands& host)
{
    juce::PopupMenu menu;

    if (! host.buildTopBarPresetMenu (menu))
    {
        // No menu opens here, so no callback will release the button later.
        clicked.setState (juce::Button::buttonNormal);
        return;
    }

    presentTopBarMenu (menu, clicked, host, 0.18f, 8, true);
}

void QelPluginMenuPanel::presentTopBarMenu (juce::PopupMenu& menu, juce::Button& clicked, QelTopBarCommands& host,
                                            float minimumWidthRatio, int maximumColumns, bool unfocusAfterChoice)
{
    // Sizes follow the window, not the button: at a width of 880 the plug-in menu is at least 176
    // wide, the preset menu 158, and items are 21 high.
    const int wd = host.getTopBarWindowWidth();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&clicked)
                             .withMinimumWidth (trunc (minimumWidthRatio, wd))
                             .withMaximumNumColumns (maximumColumns)
                             .withStandardItemHeight (trunc (0.024f, wd));

    // The menu outlives this call: the window may be closed before it answers.
    juce::Component::SafePointer<juce::Button> button (&clicked);
    juce::Component::SafePointer<juce::Component> window (dynamic_cast<juce::Component*> (&host));

    // It keeps the menu style alive, which the editor owns.
    presentMenu (menu, options, [button, window, unfocusAfterChoice, style = host.keepMenuStyleAlive()] (int result) {
        // A SafePointer turns null when its component is deleted. The button is tested again
        // further down because the command run in between may itself close the window.
        if (window == nullptr || button == nullptr)
            return;

        if (result > 0)
            if (auto* commands = dynamic_cast<QelTopBarCommands*> (window.getComponent()))
            {
                commands->handleTopBarMenuResult (result);
                if (unfocusAfterChoice)
                    juce::Component::unfocusAllComponents();
            }

        // While the menu was up the framework dropped the button's mouse exit,
        // and it was last drawn with the pointer over it: its state follows
        // where the pointer is now, and it is drawn again, whatever closed the
        // menu.
        if (button != nullptr)
        {
            button->setState (button->isMouseOver() ? juce::Button::buttonOver : juce::Button::buttonNormal);
            button->repaint();
        }
    });
}

void QelPluginMenuPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &channelMenu)
        return;

    // The id is 0 while nothing is selected, and that is not passed on. The host gets the channel
    // counted from 1.
    const int channel = channelMenu.getSelectedId();
    if (channel < 1 || channel > 16)
        return;

    if (auto* host = findParentComponentOfClass<QelTopBarCommands>())
        host->setOutputMidiChannel (channel);
}

void QelPluginMenuPanel::valueChanged (juce::Value& value)
{
    // An empty text leaves the last shown name on the button.
    const auto text = value.toString();
    if (text.isNotEmpty())
        presetButton.setButtonText (text);
}
