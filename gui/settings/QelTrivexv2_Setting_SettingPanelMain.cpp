/*
 * Assembles the lower settings area and connects its controls to the editor. The constructor
 * creates the selectors and the bottom pages, then restores the stored choices; showBottomPanel()
 * decides which page can be seen and used. A click on the window-size button goes up to the
 * enclosing QelUiStateStore, while setCompactMode() brings a mode back down without causing
 * another click. computeLayout() derives the areas and paths from the size, and resized() and
 * paint() use them.
 */
#include "gui/settings/QelTrivexv2_Setting_SettingPanelMain.h"
#include "gui/shell/QelUiStateStore.h"
#include "gui/shell/UiState.h"
#include "processor/PluginProcessor.h"
#include "gui/shell/LayoutScaling.h"

namespace
{
// Two arrows pointing inwards: the window is full, a click makes it compact.
const char* const minMaxShrinkSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
    R"(<path fill="#000000" d="M3 13h8v8h-2v-4.6l-4.6 4.6-1.4-1.4 4.6-4.6h-4.6z"/>)"
    R"(<path fill="#000000" d="M21 11h-8v-8h2v4.6l4.6-4.6 1.4 1.4-4.6 4.6h4.6z"/></svg>)";

// Two arrows pointing outwards: the window is compact, a click makes it full.
const char* const minMaxExpandSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
    R"(<path fill="#000000" d="M3 21v-8h2v4.6l4.6-4.6 1.4 1.4-4.6 4.6h4.6v2z"/>)"
    R"(<path fill="#000000" d="M21 3v8h-2v-4.6l-4.6 4.6-1.4-1.4 4.6-4.6h-4.6v-2z"/></svg>)";

} // namespace

QelTrivexv2_Setting_SettingPanelMain::QelTrivexv2_Setting_SettingPanelMain (juce::AudioProcessorValueTreeState& state,
                                                                            QelRootScaleHandler* scaleHandler,
                                                                            juce::MidiKeyboardState& keyboardState)
{
    centreSelector = std::make_unique<QelTrivexv2_Setting_CenterPanelDispSelectButton>();
    bottomSelector = std::make_unique<QelTrivexv2_SettingPanelSelButton>();

    seqSettingPanel = std::make_unique<QelTrivexv2_Setting_SeqSettingPanel> (state, scaleHandler);
    addAndMakeVisible (*seqSettingPanel);
    midiSettingPanel = std::make_unique<QelTrivexv2_Setting_MidiSettingPanel> (state, keyboardState);
    addAndMakeVisible (*midiSettingPanel);
    snapshotPanel = std::make_unique<QelTrivexv2_Setting_PatternSnapPanel> (state);
    addAndMakeVisible (*snapshotPanel);

    minMaxButton = std::make_unique<juce::DrawableButton> ("MinMax Button", juce::DrawableButton::ImageFitted);
    auto shrinkXml = juce::parseXML (minMaxShrinkSvg);
    auto expandXml = juce::parseXML (minMaxExpandSvg);
    // The icons are set only when both drawings parse; otherwise the button is still added and
    // works, but without images.
    if (shrinkXml != nullptr && expandXml != nullptr)
    {
        shrinkIcon = juce::Drawable::createFromSVG (*shrinkXml);
        expandIcon = juce::Drawable::createFromSVG (*expandXml);
        if (shrinkIcon != nullptr && expandIcon != nullptr)
        {
            // The drawings are filled in black, which is swapped for grey here, before setImages()
            // takes its copies.
            shrinkIcon->replaceColour (juce::Colour (0xff000000), juce::Colour (0xff6c6c6c));
            expandIcon->replaceColour (juce::Colour (0xff000000), juce::Colour (0xff6c6c6c));
            // The first image is for the untoggled state and the fifth for the toggled one.
            // Toggled means compact, so the outward arrows show while the window is compact.
            minMaxButton->setImages (shrinkIcon.get(), nullptr, nullptr, nullptr, expandIcon.get());
        }
    }
    addAndMakeVisible (*minMaxButton);
    minMaxButton->setEdgeIndent (1);
    // JUCE flips the toggle state before it calls the listener, so buttonClicked() reads the mode
    // being asked for, not the old one.
    minMaxButton->setClickingTogglesState (true);
    minMaxButton->addListener (this);
    minMaxButton->setComponentID ("minmax");
    minMaxButton->setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0x00000000));
    minMaxButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x00000000));

    // A stored choice out of range, from a foreign state, reads as 0.
    addAndMakeVisible (*centreSelector);
    centreSelector->showIndex (qelutils::readUiIndex (state.state, "ui_centerpanel", 3));
    addAndMakeVisible (*bottomSelector);
    bottomSelector->showIndex (qelutils::readUiIndex (state.state, "ui_bottompanel", 4));
    // The casts give both branches the same pointer type, as the two styles are objects of
    // different classes.
    bottomSelector->updateButtonTheme (sharedResources->isLightSkin() ? (juce::LookAndFeel*) &lightSelectorStyle
                                                                      : (juce::LookAndFeel*) &darkSelectorStyle);
    // The pages were all made visible above, so this call is what hides those not chosen. With
    // index 3 none remains.
    showBottomPanel (bottomSelector->selectedIndex);
}

QelTrivexv2_Setting_SettingPanelMain::~QelTrivexv2_Setting_SettingPanelMain()
{
    // A queued update would run updateColours() on the pages and selectors, so it is cancelled
    // before they go.
    cancelPendingUpdate();
    minMaxButton.reset();
    expandIcon.reset();
    shrinkIcon.reset();
    snapshotPanel.reset();
    midiSettingPanel.reset();
    seqSettingPanel.reset();
    // The bottom selector's buttons may use this panel's styles.
    bottomSelector.reset();
    centreSelector.reset();
}

// Walks through all the pages on each call, so the former page needs no record. A page not chosen
// is disabled as well as hidden, and any k outside 0 to 2 matches no page.
void QelTrivexv2_Setting_SettingPanelMain::showBottomPanel (int k)
{
    juce::Component* pages[] = { seqSettingPanel.get(), midiSettingPanel.get(), snapshotPanel.get() };
    for (int i = 0; i < (int) std::size (pages); ++i)
    {
        if (pages[i] == nullptr)
            continue;
        pages[i]->setEnabled (i == k);
        pages[i]->setVisible (i == k);
    }
}

// Setting the toggle without a notification keeps buttonClicked() from sending the mode back to
// the store. The repaint is needed because paint() picks the tab's colour from compactMode.
void QelTrivexv2_Setting_SettingPanelMain::setCompactMode (bool compact)
{
    compactMode = compact;
    if (minMaxButton != nullptr)
        minMaxButton->setToggleState (compact, juce::dontSendNotification);
    repaint();
}

void QelTrivexv2_Setting_SettingPanelMain::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int w = getWidth(), h = getHeight();
    // Example for 990 by 210: tw is 207 (from 207.9) and th is 67 (from 67.2). The margin s is
    // then 12, the square button is 67 - 24 = 43 wide and starts at x 4.
    const int tw = scaleAndTruncate (w, 0.21f), th = scaleAndTruncate (h, 0.32f);
    tabArea = { 0, 0, tw, th };

    tabPath.clear();
    tabPath.startNewSubPath (0.0f, 0.0f);
    tabPath.lineTo ((float) tw, 0.0f);
    // The right edge slants: the tab is 9 percent narrower at the bottom than at the top.
    tabPath.lineTo (0.91f * (float) tw, (float) th);
    tabPath.lineTo (0.0f, (float) th);
    tabPath.closeSubPath();

    const int s = juce::jmax (scaleAndTruncate (th, 0.19f), 1);
    const int side = juce::jmax (th - 2 * s, 0);
    minMaxArea = { scaleAndTruncate (tw, 0.02f), s, side, side };

    const int gap = juce::jmax (scaleAndTruncate (side, 0.8f), 1);
    // In the same example gap is 34, so the selector runs from 4 + 43 + 34 = 81 to 175, 94 wide.
    // If the button leaves no room, left passes right and the selector gets zero width at right
    // instead of a negative one.
    const int left = minMaxArea.getX() + side + gap, right = scaleAndTruncate (tw, 0.85f);
    centreSelectorArea = { juce::jmin (left, right), s + 1, juce::jmax (right - left, 0), juce::jmax (side - 2, 0) };

    // The left margin follows the height, not the width.
    bottomSelectorArea = { scaleAndTruncate (h, 0.2f), scaleAndTruncate (h, 0.485f), scaleAndTruncate (w, 0.18f), scaleAndTruncate (h, 0.32f) };

    // The pages start slightly to the right of the tab (210 against 207 in the example) and end
    // one pixel before the panel's right edge.
    const int a = scaleAndTruncate (w, 0.213f), e = w - 1;
    bottomPanelArea = { e - a > 0 ? a : e, 0, juce::jmax (e - a, 0), h };

    linePath.clear();
    linePath.startNewSubPath ((float) bottomPanelArea.getX(), 1.0f);
    linePath.lineTo ((float) bottomPanelArea.getX(), (float) h);
    // The second line runs along the top edge, from the tab's upper right corner to the panel's
    // right edge.
    linePath.startNewSubPath ((float) tw, 0.45f);
    linePath.lineTo ((float) w, 0.45f);
}

void QelTrivexv2_Setting_SettingPanelMain::resized()
{
    computeLayout();
    if (minMaxButton != nullptr)
        minMaxButton->setBounds (minMaxArea);
    // Hidden pages get their bounds too, so showBottomPanel() can switch pages without a new
    // layout.
    for (juce::Component* page : { (juce::Component*) seqSettingPanel.get(), (juce::Component*) midiSettingPanel.get(),
                                   (juce::Component*) snapshotPanel.get() })
        if (page != nullptr)
            page->setBounds (bottomPanelArea);
    if (centreSelector != nullptr)
        centreSelector->setBounds (centreSelectorArea);
    if (bottomSelector != nullptr)
        bottomSelector->setBounds (bottomSelectorArea);
}

void QelTrivexv2_Setting_SettingPanelMain::paint (juce::Graphics& g)
{
    const bool lighterTab = sharedResources->isLightSkin() && compactMode;
    g.setColour (lighterTab ? panelColours[4].brighter (0.1f) : panelColours[4]);
    g.fillPath (tabPath);

    g.setColour (panelColours[2]);
    g.strokePath (linePath, juce::PathStrokeType (juce::jmax (0.012f * cachedBoundsF.getHeight(), 1.0f),
                                                  juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// Passes the button's new state to the nearest enclosing store. Without such a parent the click
// changes only the button itself; compactMode is not set here in either case.
void QelTrivexv2_Setting_SettingPanelMain::buttonClicked (juce::Button*)
{
    auto* store = findParentComponentOfClass<QelUiStateStore>();
    if (store == nullptr || minMaxButton == nullptr)
        return;
    store->setWindowMode (minMaxButton->getToggleState());
}

void QelTrivexv2_Setting_SettingPanelMain::updateColours()
{
    if (snapshotPanel != nullptr)
        snapshotPanel->setBaseColour (panelColours[6]);
    if (seqSettingPanel != nullptr)
        seqSettingPanel->setBaseColour (panelColours[6]);
    if (midiSettingPanel != nullptr)
        midiSettingPanel->setBaseColour (panelColours[6]);
    // The skin may have changed between light and dark, so the style is chosen again along with
    // the colours.
    if (bottomSelector != nullptr)
        bottomSelector->updateButtonTheme (sharedResources->isLightSkin() ? (juce::LookAndFeel*) &lightSelectorStyle
                                                                          : (juce::LookAndFeel*) &darkSelectorStyle);
    repaint();
}
