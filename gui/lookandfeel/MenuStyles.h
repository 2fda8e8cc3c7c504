#pragma once

#include "QelCLAF_Base.h"

// Popup menus and combo boxes: one family of eight operations that four
// styles share, each with its own proportions.
namespace qelmenu
{
struct Settings
{
    bool veiledBackground;        // a dark veil under the fill and no outline
    const char* itemTypeface;
    float itemFontFactor;         // K: item font height = K x item height
    float itemFontCeilingDivisor; // D: ... at most the inner height / D
    float arrowInset;             // a: combo arrows, fraction of the button width
    float comboFontFactor;        // F: combo point height = F x box height
    float comboTextCut;           // P: combo text width = box width - P x box width
};

extern const Settings mainSettings, flatMenuSettings, moduleFlatMenuSettings, unitPanelSettings;

// Item font height for an item of this height: the value the item is drawn with.
float itemFontHeight (const Settings&, int itemHeight);

void drawMenuBackground (juce::LookAndFeel&, const Settings&, juce::Graphics&, int width, int height);
void drawMenuItem (juce::LookAndFeel&, const Settings&, juce::Graphics&, const juce::Rectangle<int>& area,
                   bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                   const juce::String& text, const juce::String& shortcutKeyText,
                   const juce::Drawable* icon, const juce::Colour* textColour);
juce::Font menuFont();
void idealMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                        int& idealWidth, int& idealHeight);
void drawComboBox (const Settings&, juce::Graphics&, int width, int height,
                   int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&);
juce::Font comboBoxFont (const Settings&, juce::ComboBox&);
void positionComboBoxText (const Settings&, juce::ComboBox&, juce::Label&);
// The text shown while nothing is chosen, in the box's own text colour: the
// framework's default takes the style's colour at half alpha, which the light
// skin's boxes would all but hide.
void drawTextWhenNothingSelected (juce::LookAndFeel&, juce::Graphics&, juce::ComboBox&, juce::Label&);
}

// The eight overrides of the family, for a style's class body.
#define QEL_MENU_FAMILY_OVERRIDES                                                                           \
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;                         \
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,            \
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,              \
                            const juce::String& text, const juce::String& shortcutKeyText,                  \
                            const juce::Drawable* icon, const juce::Colour* textColour) override;           \
    juce::Font getPopupMenuFont() override;                                                                 \
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,  \
                                    int& idealWidth, int& idealHeight) override;                            \
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, \
                       int buttonW, int buttonH, juce::ComboBox&) override;                                 \
    juce::Font getComboBoxFont (juce::ComboBox&) override;                                                  \
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;                                     \
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

// Their definitions, driven by one settings table.
#define QEL_MENU_FAMILY_DEFINITIONS(Style, settingsTable)                                                   \
    void Style::drawPopupMenuBackground (juce::Graphics& g, int w, int h)                                  \
    { qelmenu::drawMenuBackground (*this, settingsTable, g, w, h); }                                        \
    void Style::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool sep,           \
                                   bool active, bool highlighted, bool ticked, bool sub,                    \
                                   const juce::String& text, const juce::String& shortcut,                  \
                                   const juce::Drawable* icon, const juce::Colour* textColour)              \
    { qelmenu::drawMenuItem (*this, settingsTable, g, area, sep, active, highlighted, ticked, sub,          \
                             text, shortcut, icon, textColour); }                                           \
    juce::Font Style::getPopupMenuFont() { return qelmenu::menuFont(); }                                    \
    void Style::getIdealPopupMenuItemSize (const juce::String& text, bool sep, int standard, int& w, int& h)\
    { qelmenu::idealMenuItemSize (text, sep, standard, w, h); }                                             \
    void Style::drawComboBox (juce::Graphics& g, int w, int h, bool, int bx, int by, int bw, int bh,        \
                              juce::ComboBox& box)                                                          \
    { qelmenu::drawComboBox (settingsTable, g, w, h, bx, by, bw, bh, box); }                                \
    juce::Font Style::getComboBoxFont (juce::ComboBox& box) { return qelmenu::comboBoxFont (settingsTable, box); } \
    void Style::positionComboBoxText (juce::ComboBox& box, juce::Label& label)                              \
    { qelmenu::positionComboBoxText (settingsTable, box, label); }                                          \
    void Style::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label) \
    { qelmenu::drawTextWhenNothingSelected (*this, g, box, label); }

// The combo boxes and menus inside the panels: veiled background, bold items.
class QelCLAF_Trivexv2_FlatMenu : public QelCLAF_Base
{
public:
    QelCLAF_Trivexv2_FlatMenu() = default;
    ~QelCLAF_Trivexv2_FlatMenu() override = default;
    QEL_MENU_FAMILY_OVERRIDES
};

// The top bar's output-channel box: the flat style, but "CH 10" .. "CH 16"
// also take the label's right margin (the blank before the arrows), so in the
// narrow box they are squeezed no more than "CH 1" .. "CH 9" and the space
// before the number stays visible.
class QelCLAF_Trivexv2_ChannelMenu : public QelCLAF_Trivexv2_FlatMenu
{
public:
    QelCLAF_Trivexv2_ChannelMenu() = default;
    ~QelCLAF_Trivexv2_ChannelMenu() override = default;
    juce::BorderSize<int> getLabelBorderSize (juce::Label&) override;
};

// The step-LFO panel's preset menu and control panel.
class QelModule_CLAF_FlatMenu : public QelCLAF_Base
{
public:
    QelModule_CLAF_FlatMenu() = default;
    ~QelModule_CLAF_FlatMenu() override = default;
    QEL_MENU_FAMILY_OVERRIDES
};

// The modulator panels' common base.
class QelModule_CLAF_UnitPanel : public QelCLAF_Base
{
public:
    QelModule_CLAF_UnitPanel() = default;
    ~QelModule_CLAF_UnitPanel() override = default;
    QEL_MENU_FAMILY_OVERRIDES
};
