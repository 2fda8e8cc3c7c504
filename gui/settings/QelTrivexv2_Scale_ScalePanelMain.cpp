/*
 * Builds the scale area from a mode switch, a lock button and two scale panels that share one
 * rectangle, of which one is shown at a time. The switch is bound to the scale mode parameter, and
 * a change reaches resized() by two routes: the Value listener and a 300 ms timer that compares
 * selectedIndex with shownMode. The lock is not a parameter; it is read from a property of the
 * state tree and written through the enclosing QelUiStateStore. Accent colour changes enter at
 * updateColours(), which hands slot 6 on to the children.
 */
#include "gui/settings/QelTrivexv2_Scale_ScalePanelMain.h"
#include "processor/ParameterTables.h"
#include "gui/shell/QelUiStateStore.h"
#include "processor/StateXmlFormat.h"

QelTrivexv2_Scale_ScalePanelMain::QelTrivexv2_Scale_ScalePanelMain (juce::AudioProcessorValueTreeState& state,
                                                                    QelRootScaleHandler* scaleHandler)
{
    addAndMakeVisible (modeSwitch);
    modeSwitch.bindToParameter (state, ParamId::of (ParamIndex::scaleMode));

    // modeValue shares the Value inside the switch's slider, so a change of the slider also calls
    // valueChanged() and with it resized().
    modeValue.referTo (modeSwitch.valueSlider.getValueObject());
    modeValue.addListener (this);

    normalPanel = std::make_unique<QelTrivexv2_Scale_NormalScalePanel> (state, scaleHandler);
    addAndMakeVisible (*normalPanel);
    customPanel = std::make_unique<QelTrivexv2_Scale_CustomScalePanel> (state);
    addAndMakeVisible (*customPanel);

    addAndMakeVisible (lockButton);
    lockButton.setButtonText ("Lock");
    lockButton.setLookAndFeel (&lockButtonStyle);
    lockButton.setClickingTogglesState (true);
    lockButton.setTooltip ("Scale Lock  :  if lock is active, scale setting will not affected by preset changes");
    lockButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x25ffffff));
    lockButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0x35ffffff));
    // The cast picks the 0 to 255 overload of withAlpha(); a plain int would be ambiguous with the
    // float one. 0xcc is 204 of 255, so 80 % opaque.
    lockButton.setColour (juce::TextButton::buttonOnColourId, panelColours[6].withAlpha ((juce::uint8) 0xcc));
    lockButton.setColour (juce::TextButton::textColourOnId, panelColours[6].brighter (0.35f));

    const auto stored = state.state.getProperty ("scalelock").toString();
    // The restored state is set without notification and before the listener is added, so opening
    // the panel does not write the property back.
    lockButton.setToggleState (StateXmlFormat::readWholeNumber (stored) > 0, juce::dontSendNotification);
    lockButton.setComponentID ("scalelock");
    lockButton.addListener (this);

    startTimer (300);
}

QelTrivexv2_Scale_ScalePanelMain::~QelTrivexv2_Scale_ScalePanelMain()
{
    // Pending callbacks are stopped first, so neither handleAsyncUpdate() nor timerCallback() can
    // run once the panels are gone.
    cancelPendingUpdate();
    stopTimer();
    customPanel.reset();
    normalPanel.reset();
    modeValue.removeListener (this);
}

void QelTrivexv2_Scale_ScalePanelMain::paint (juce::Graphics& g)
{
    auto c = panelColours[8];
    if (sharedResources->isLightSkin())
        c = c.darker (0.6f);
    g.setColour (c);
    juce::Font f ("Bold", 1.0f, juce::Font::bold);
    g.setFont (f.withPointHeight (0.61f * (float) titleArea.getHeight()));
    g.drawFittedText ("Root/Scale", titleArea, juce::Justification::centred, 1, 0.3f);
}

void QelTrivexv2_Scale_ScalePanelMain::computeLayout()
{
    if (! updateCachedBounds())
        return;

    const int w = getWidth(), h = getHeight();
    const auto t = [] (int v, float k) { return (int) ((float) v * k); };

    // s is the height of the header strip: at h = 150, 150 - 109 = 41. The panel below then starts
    // at y = 43 and is 106 high, which leaves one pixel free at the bottom.
    const int s = h - t (h, 0.73f);
    panelArea = { 1, juce::jmin (s + 1, h) + 1, juce::jmax (w - 2, 0), juce::jmax (juce::jmax (h - (s + 1), 0) - 2, 0) };

    const int m = t (s, 0.15f);
    const int r = juce::jmax (s - 2 * m, 0);
    titleArea = { t (w, 0.03f), m, juce::jmax (t (w, 0.34f) - t (w, 0.03f), 0), r };
    const int g = juce::jmax (t (w, 0.05f), 1);
    lockArea = { titleArea.getRight() + g, m, t (w, 0.075f), r };
    const int l = t (w, 0.985f), a = lockArea.getRight() + g;
    switchArea = { juce::jmin (a, l), m, juce::jmax (l - a, 0), r };
}

void QelTrivexv2_Scale_ScalePanelMain::resized()
{
    computeLayout();
    modeSwitch.setBounds (switchArea);
    lockButton.setBounds (lockArea);

    // Index 0 means the normal panel, and other values show the custom one. The hidden panel is
    // disabled too, but still gets its bounds.
    const bool custom = modeSwitch.selectedIndex != 0;
    auto show = [this] (juce::Component* panel, bool on)
    {
        if (panel == nullptr)
            return;
        panel->setVisible (on);
        panel->setEnabled (on);
        panel->setBounds (panelArea);
    };
    show (customPanel.get(), custom);
    show (normalPanel.get(), ! custom);
}

void QelTrivexv2_Scale_ScalePanelMain::timerCallback()
{
    // shownMode starts at -1, so the first tick with a valid index lays the panel out once even if
    // nobody touched the switch.
    if (modeSwitch.selectedIndex != shownMode)
    {
        shownMode = modeSwitch.selectedIndex;
        resized();
    }
}

void QelTrivexv2_Scale_ScalePanelMain::buttonClicked (juce::Button* button)
{
    // The component ID doubles as the property name in the store. Without a QelUiStateStore among
    // the parents the button still toggles, but nothing is stored.
    if (button == nullptr || button->getComponentID() != "scalelock")
        return;
    const int on = button->getToggleState() ? 1 : 0;
    if (auto* store = findParentComponentOfClass<QelUiStateStore>())
        store->setUiStateProperty (button->getComponentID(), on);
}

void QelTrivexv2_Scale_ScalePanelMain::updateColours()
{
    lockButton.setColour (juce::TextButton::buttonOnColourId, panelColours[6].withAlpha ((juce::uint8) 0xcc));
    lockButton.setColour (juce::TextButton::textColourOnId, panelColours[6].brighter (0.35f));
    // The switch keeps its own colour table, so slot 6 must be copied before its updateColours()
    // is called.
    modeSwitch.panelColours[6] = panelColours[6];
    modeSwitch.updateColours();
    if (normalPanel != nullptr)
        normalPanel->setBaseColour (panelColours[6]);
    if (customPanel != nullptr)
        customPanel->setBaseColour (panelColours[6]);
    repaint();
}
