#include "gui/shell/Qeltrivexv2AudioProcessorEditor.h"
#include "gui/shell/QelSharedMainStyle.h"
#include "gui/shell/OpenGLAvailability.h"
#include "gui/shell/WindowEventWake.h"
#include "gui/shell/ParameterGesture.h"
#include "gui/shell/QelUserInteraction.h"
#include "gui/shell/QelFolderOpener.h"
#include "gui/shell/QelTrivexv2_GuiMain.h"
#include "gui/shell/QelTrivexv2_CenterPanelMain.h"
#include "gui/settings/QelTrivexv2_Setting_SettingPanelMain.h"
#include "gui/rows/QelTrivexv2_SEQ_Row1PanelMain.h"
#include "processor/PluginProcessor.h"
#include "engine/QelTrivexv2_Engine_Main.h"
#include "engine/QelTrivexv2_SEQ1_Engine.h"
#include "engine/QelTrivexv2_SEQ23_Engine.h"

#include <cmath>
#include <utility>

namespace
{
// A stored scale that is not a number or out of range sizes the window as 1.
float usableScale (float scale)
{
    return std::isfinite (scale) ? juce::jlimit (Qeltrivexv2AudioProcessorEditor::minScale,
                                                 Qeltrivexv2AudioProcessorEditor::maxScale, scale)
                                 : 1.0f;
}

juce::Colour infoIconColour (bool lightSkin)
{
    return juce::Colour (lightSkin ? 0xff303030 : 0xffffffff);
}
} // namespace

int Qeltrivexv2AudioProcessorEditor::widthForScale (float scale) noexcept
{
    return (int) ((float) baseWidth * scale);
}

int Qeltrivexv2AudioProcessorEditor::heightForScale (float scale, bool compact) noexcept
{
    return compact ? (int) (scale * (float) compactHeight) : (int) ((float) fullHeight * scale);
}

float Qeltrivexv2AudioProcessorEditor::scaleFittingArea (float scale, bool compact, int areaWidth,
                                                          int areaHeight) noexcept
{
    const float height = (float) (compact ? compactHeight : fullHeight);
    float fit = juce::jmin ((float) areaWidth / (float) baseWidth, (float) areaHeight / height);

    // The sizes are truncated products: step down until they really fit.
    while (fit > minScale && (widthForScale (fit) > areaWidth || heightForScale (fit, compact) > areaHeight))
        fit = std::nextafter (fit, 0.0f);

    return juce::jmin (scale, juce::jmax (minScale, fit));
}

Qeltrivexv2AudioProcessorEditor::DisplayAreaFinder& Qeltrivexv2AudioProcessorEditor::displayUserAreaFinder()
{
    static DisplayAreaFinder finder = [] (juce::Rectangle<int> screenBounds)
    {
        if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenBounds))
            return display->userArea;
        return juce::Rectangle<int>();
    };
    return finder;
}

Qeltrivexv2AudioProcessorEditor::PointerButtonQuery& Qeltrivexv2AudioProcessorEditor::pointerButtonHeld()
{
    static PointerButtonQuery query = []
    {
        // The window system's own state: a frame drag in a host or window
        // manager holds the button in another program.
        return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    };
    return query;
}

bool Qeltrivexv2AudioProcessorEditor::isLearnClick (const juce::ModifierKeys& mods) noexcept
{
    return mods.isCtrlDown() || mods.isRightButtonDown();
}

Qeltrivexv2AudioProcessorEditor::Qeltrivexv2AudioProcessorEditor (Qeltrivexv2AudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      QelMainMenuHandler (p, *this),
      pluginProcessor (p)
{
    // The learn click is reachable: ctrl-click or right-click on a learnable
    // control opens its learn menu.
    midiLearnClickSwitch.setClickingTogglesState (true);
    midiLearnClickSwitch.setToggleState (true, juce::dontSendNotification);

    openMidiLearnMenu = [this] (const juce::MouseEvent& e, juce::Rectangle<int> area)
    {
        // The menu draws in the shared main style, which must outlive it
        // even when this editor closes first.
        pluginProcessor.showMidiLearnMenu (e, area, std::make_shared<juce::SharedResourcePointer<QelSharedMainStyle>>());
    };

    // One skin per process: an editor opening beside others follows theirs.
    if (sharedResources.getReferenceCount() > 1)
        pluginProcessor.settings.setSkinTheme (sharedResources->isLightSkin() ? 1 : 0);
    else
        sharedResources->skin = pluginProcessor.settings.skinTheme();
    sharedResources->addChangeListener (this);

    // Main component with the values it follows.
    auto* engine = pluginProcessor.engine.get();
    auto stepValue = [&] (QelTrivexv2_SEQEngineBase* row)
    {
        juce::Value v;
        if (row != nullptr)
            v.referTo (row->getStepPositionValue());
        else
            v.referTo (pluginProcessor.spareStepPositionValue);
        return v;
    };

    QelRootScaleHandler* rootScale = nullptr;
    if (engine != nullptr)
        rootScale = engine->getRootScaleHandler();

    std::array<juce::Value, 4> unit1, unit2;
    for (size_t k = 0; k < 4; ++k)
    {
        unit1[k].referTo (pluginProcessor.modDisplayValues[0][k]);
        unit2[k].referTo (pluginProcessor.modDisplayValues[1][k]);
    }

    auto* parameters = pluginProcessor.writeExtraStateProperties();
    jassert (parameters != nullptr);

    mainComponent = std::make_unique<QelTrivexv2_GuiMain> (
        *parameters, rootScale, pluginProcessor.keyboardState,
        stepValue (engine != nullptr ? engine->getRow (0) : nullptr),
        stepValue (engine != nullptr ? engine->getRow (1) : nullptr),
        stepValue (engine != nullptr ? engine->getRow (2) : nullptr),
        unit1, unit2, pluginProcessor.settings.sectionColours());
    addAndMakeVisible (mainComponent.get());
    mainComponent->centrePanel->setUiStateStore (this);

    // Every click on a panel, including controls built later, reaches mouseDown.
    mainComponent->addMouseListener (this, true);

    topBar = std::make_unique<QelPluginMenuPanel>();
    addAndMakeVisible (topBar.get());
    topBar->channelMenu.setSelectedId (juce::jlimit (1, 16, pluginProcessor.outputMidiChannel()), juce::dontSendNotification);
    topBar->presetNameValue.referTo (pluginProcessor.settings.presetNameSource());
    topBar->presetNameValue.addListener (topBar.get());
    if (const auto name = pluginProcessor.settings.presetName(); name.isNotEmpty())
        topBar->presetButton.setButtonText (name);

    if (pluginProcessor.settings.resizeCornerOn())
    {
        setResizable (true, true);
        setResizeLimits (widthForScale (minScale), heightForScale (minScale, false),
                         widthForScale (maxScale), heightForScale (maxScale, false));
        getConstrainer()->setFixedAspectRatio (fullAspectRatio);
    }
    else
    {
        setResizable (false, false);
    }

    addAndMakeVisible (infoIcon);
    infoIcon.setEditable (false);
    infoIcon.setLookAndFeel (&infoIconStyle);
    infoIcon.setColour (juce::Label::textColourId, infoIconColour (sharedResources->isLightSkin()));

    addAndMakeVisible (helpLine);
    helpLine.setLookAndFeel (&helpLineStyle);
    helpLine.setJustificationType (juce::Justification::centredLeft);
    helpLine.setColour (juce::Label::backgroundColourId, juce::Colour (0x00ffffff));
    helpLine.setColour (juce::Label::textColourId, sharedResources->themeColour (3));

    if (pluginProcessor.settings.openGlOn())
        setRenderingEngine (getRenderingEngines().indexOf (openGLRendererName));

    {
        const juce::ScopedValueSetter<bool> ownSize (sizingItself, true);
        const float scale = usableScale (pluginProcessor.settings.windowScaleFactor());
        setBounds (getX(), getY(), widthForScale (scale), heightForScale (scale, false));
    }

    applyWindowMode();
    startTimer (windowEventWakeTimer, windowEventWakeMs);

    // The processor's pump publishes the steps and modulation display while this shows them.
    pluginProcessor.addDisplayViewer();

    // A saved state refused before the window opened is told once it has
    // been put up (the host places the editor after making it); one refused
    // while it is open, at once.
    pluginProcessor.refusedStates.addChangeListener (this);
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Qeltrivexv2AudioProcessorEditor> (this)]
    {
        if (safe != nullptr)
            safe->tellRefusedStates();
    });
}

Qeltrivexv2AudioProcessorEditor::~Qeltrivexv2AudioProcessorEditor()
{
    pluginProcessor.refusedStates.removeChangeListener (this);
    pluginProcessor.removeDisplayViewer();
    stopTimer (windowEventWakeTimer);
    // The render thread must stop before any child goes.
    detachOpenGL();

    // A size the user made just before closing is kept too.
    stopTimer (0);
    storeUserSize();
    pluginProcessor.saveGlobalSettings();

    sharedResources->removeChangeListener (this);

    if (mainComponent != nullptr)
        mainComponent->removeMouseListener (this);

    topBar.reset();
    mainComponent.reset();
}

//==============================================================================
void Qeltrivexv2AudioProcessorEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    const bool compact = pluginProcessor.settings.windowMode();

    // Shares of the top strip, the bottom strip and the title inset.
    const float a = compact ? 0.085f : 0.048f;
    const float b = compact ? 0.073f : 0.043f;
    const float c = compact ? 0.0105f : 0.005f;

    const int topH = (int) ((float) H * a);
    const int mainH = juce::jmax (H - topH, 0) - (int) ((float) H * b);

    mainArea = { 0, topH, W, mainH };
    bottomStrip = { 0, juce::jmin (topH + mainH, H), W, juce::jmax (H - topH - mainH, 0) };
    const int hB = bottomStrip.getHeight();

    dividerPath.clear();
    dividerPath.startNewSubPath (0.0f, (float) topH);
    dividerPath.lineTo ((float) W, (float) topH);
    dividerPath.startNewSubPath (0.0f, (float) (topH + mainH));
    dividerPath.lineTo ((float) W, (float) (topH + mainH));

    const int mx = juce::jmax (juce::roundToInt ((float) W * 0.013f), 1);
    const int t = (int) ((float) juce::jmax (topH - 1, 0) * 0.88f);
    const int p = juce::jmax ((int) ((float) H * c), 1);
    titleArea = { mx, juce::jmin (p, t), juce::jmax (W - 2 * mx, 0), juce::jmax (t - p, 0) };

    const int dx = (int) ((float) W * 0.15f);
    const int dy = (int) ((float) H * 0.003f);
    topBarArea = { (int) ((double) (titleArea.getX() + dx) * 0.88), titleArea.getY() + dy,
                   juce::jmax (titleArea.getWidth() - 2 * dx, 0), juce::jmax (titleArea.getHeight() - 2 * dy, 0) };

    const int q = juce::jmax ((int) ((float) hB * 0.15f), 1);
    const int side = juce::jmax (hB - 2 * q, 0);
    infoIconArea = { q, bottomStrip.getY() + q, side, side };

    const int g = juce::jmax ((int) ((float) W * 0.0085f), 1);
    const int e = (int) ((float) hB * 0.1f);
    const int x1 = infoIconArea.getX() + side + g;
    const int x2 = (int) ((float) W * 0.7f);
    helpLineArea = { juce::jmin (x1, x2), infoIconArea.getY() + e, juce::jmax (x2 - x1, 0), juce::jmax (side - 2 * e, 0) };

    if (mainComponent != nullptr)
        mainComponent->setBounds (mainArea);
    if (topBar != nullptr)
        topBar->setBounds (topBarArea);
    infoIcon.setBounds (infoIconArea);
    helpLine.setBounds (helpLineArea);

    // The button is asked of the window system only when the size could be kept.
    if (! sizingItself && pluginProcessor.settings.resizeCornerOn() && (resizeAskedFor || pointerButtonHeld()()))
        userResized = true;

    startTimer (0, 300);
}

float Qeltrivexv2AudioProcessorEditor::getDividerThickness() const noexcept
{
    return juce::jmax ((float) getHeight() * 0.0025f, 1.1f);
}

int Qeltrivexv2AudioProcessorEditor::getTitleFontHeight() const noexcept
{
    return (int) ((float) titleArea.getHeight() * (sharedResources->isLightSkin() ? 0.61f : 0.58f));
}

void Qeltrivexv2AudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (sharedResources->themeColour (0));

    g.setColour (panelColours[2]);
    g.strokePath (dividerPath, juce::PathStrokeType (getDividerThickness()));

    g.setColour (sharedResources->themeColour (1));
    g.setFont (juce::Font ("Bold", (float) getTitleFontHeight(), juce::Font::bold));
    g.drawFittedText (JucePlugin_Name, titleArea, juce::Justification::left, 1, 0.3f);
    g.drawFittedText ("Qelwerk", titleArea, juce::Justification::right, 1, 0.3f);
}

void Qeltrivexv2AudioProcessorEditor::timerCallback (int timerID)
{
    if (timerID == openGLPollTimer)
    {
        pollOpenGLStart();
        return;
    }

    if (timerID == windowEventWakeTimer)
    {
        wakeForWaitingWindowEvents();
        return;
    }

    if (timerID != 0)
        return;

    stopTimer (0);

    if (! userResized)
        return;

    storeUserSize();
    pluginProcessor.saveGlobalSettings();
}

void Qeltrivexv2AudioProcessorEditor::storeUserSize()
{
    if (! std::exchange (userResized, false) || ! pluginProcessor.settings.resizeCornerOn())
        return;

    if (pluginProcessor.settings.windowWidth() != getWidth())
    {
        pluginProcessor.settings.setWindowWidth (getWidth());
        pluginProcessor.settings.setWindowHeight (getHeight());
    }

    const float s = (float) getWidth() / (float) baseWidth;
    if (! (s == pluginProcessor.settings.windowScaleFactor()))
        pluginProcessor.settings.setWindowScaleFactor (s);
}

void Qeltrivexv2AudioProcessorEditor::resizeAsAsked (int width, int height)
{
    const juce::ScopedValueSetter<bool> asked (resizeAskedFor, true);
    setSize (width, height);
}

void Qeltrivexv2AudioProcessorEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();

    // At once, so that a window far too big is never drawn, and again on the
    // next pass of the message loop: a window that is put on screen before
    // its content (the standalone's) has sized itself around the editor by
    // then, so its frame can be measured.
    if (! fittedToDisplay && getPeer() != nullptr)
    {
        fittedToDisplay = true;
        fitToDisplay();
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Qeltrivexv2AudioProcessorEditor> (this)]
        {
            if (safe != nullptr)
                safe->fitToDisplay();
        });
    }
}

void Qeltrivexv2AudioProcessorEditor::fitToDisplay()
{
    auto* window = getTopLevelComponent();
    const auto area = displayUserAreaFinder() (window->getScreenBounds());

    if (area.isEmpty())
        return;

    // What the window adds around the editor: its own frame and, with a native
    // title bar, the one the system draws.
    auto* peer = window->getPeer();
    juce::BorderSize<int> nativeFrame;
    if (peer != nullptr)
        if (const auto frame = peer->getFrameSizeIfPresent())
            nativeFrame = *frame;
    const int frameWidth = juce::jmax (0, window->getWidth() - getWidth()) + nativeFrame.getLeftAndRight();
    const int frameHeight = juce::jmax (0, window->getHeight() - getHeight()) + nativeFrame.getTopAndBottom();

    const bool compact = pluginProcessor.settings.windowMode();
    const float scale = (float) getWidth() / (float) baseWidth;
    const float fitted = scaleFittingArea (scale, compact, area.getWidth() - frameWidth, area.getHeight() - frameHeight);

    if (fitted < scale)
    {
        // For this display only: the stored scale stays for a larger one.
        const juce::ScopedValueSetter<bool> ownSize (sizingItself, true);
        setSize (widthForScale (fitted), heightForScale (fitted, compact));
    }

    if (window != this && processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        window->setBounds (window->getBounds().constrainedWithin (area));
}

void Qeltrivexv2AudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! midiLearnClickSwitch.getToggleState())
        return;

    // The press's own modifiers: the same state the real-time query gives.
    if (! isLearnClick (e.mods))
        return;

    if (QelMidiLearnHandler::learnableIndexForComponent (e.originalComponent) < 0)
        return;

    if (openMidiLearnMenu != nullptr)
        openMidiLearnMenu (e, getLocalBounds());
}

//==============================================================================
void Qeltrivexv2AudioProcessorEditor::applyWindowMode()
{
    const bool compact = pluginProcessor.settings.windowMode();

    if (mainComponent != nullptr)
    {
        mainComponent->compactMode = compact;
        if (auto* settings = mainComponent->settingsPanel.get())
            settings->setCompactMode (compact);
    }

    applyResizeLimits();

    const juce::ScopedValueSetter<bool> ownSize (sizingItself, true);
    const float scale = usableScale (pluginProcessor.settings.windowScaleFactor());
    setBounds (getX(), getY(), getWidth(), heightForScale (scale, compact));
    resized();
}

void Qeltrivexv2AudioProcessorEditor::applyResizeLimits()
{
    const bool compact = pluginProcessor.settings.windowMode();
    const int hm = compact ? compactHeight : fullHeight;

    // Only the limits and the ratio: whether the window can be resized stays
    // as the corner-resizer setting left it.
    if (auto* limits = getConstrainer())
    {
        limits->setSizeLimits ((int) ((float) baseWidth * minScale), (int) (minScale * (float) hm),
                               (int) ((float) baseWidth * maxScale), (int) ((float) hm * maxScale));
        limits->setFixedAspectRatio (juce::jmax (0.0, (double) (compact ? compactAspectRatio : fullAspectRatio)));
    }
}

void Qeltrivexv2AudioProcessorEditor::applySkin()
{
    repaint();
    helpLine.setColour (juce::Label::textColourId, sharedResources->themeColour (3));
    infoIcon.setColour (juce::Label::textColourId, infoIconColour (sharedResources->isLightSkin()));

    if (mainComponent != nullptr)
    {
        if (mainComponent->seq1Panel != nullptr)
            mainComponent->seq1Panel->triggerAsyncUpdate();
        if (mainComponent->settingsPanel != nullptr)
            mainComponent->settingsPanel->triggerAsyncUpdate();
        mainComponent->repaint();
    }

    if (topBar != nullptr)
        topBar->updateColours();
}

void Qeltrivexv2AudioProcessorEditor::selectSkin (int skin)
{
    pluginProcessor.settings.setSkinTheme (skin != 0 ? 1 : 0);
    sharedResources->setSkin (pluginProcessor.settings.skinTheme());
    applySkin();
    pluginProcessor.saveGlobalSettings();
}

void Qeltrivexv2AudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &pluginProcessor.refusedStates)
    {
        tellRefusedStates();
        return;
    }

    // The skin is one per process: every instance keeps it, so an editor
    // closing later does not write the old one back.
    pluginProcessor.settings.setSkinTheme (sharedResources->skin != 0 ? 1 : 0);
    applySkin();
}

void Qeltrivexv2AudioProcessorEditor::tellRefusedStates()
{
    const auto notice = pluginProcessor.refusedStates.take (pluginProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone
                                                                ? RefusedStateFiles::Keeper::standalone
                                                                : RefusedStateFiles::Keeper::plugIn);
    if (notice.text.isEmpty())
        return;

    if (notice.folder == juce::File())
    {
        QelUserInteraction::get().showNotice (this, notice.text, "ok", juce::MessageBoxIconType::WarningIcon);
        return;
    }

    QelUserInteraction::get().showNoticeWithAction (
        this, notice.text, "open folder", "ok", juce::MessageBoxIconType::WarningIcon,
        // The alert outlives the window it was shown over: its button opens
        // the folder still, and tells a missing one over no window.
        [safe = juce::Component::SafePointer<Qeltrivexv2AudioProcessorEditor> (this), folder = notice.folder]
        {
            QelFolderOpener::openFolderOrTell (safe.getComponent(), folder, "Folder not found",
                                               "Folder could not be opened");
        });
}

//==============================================================================
juce::StringArray Qeltrivexv2AudioProcessorEditor::getRenderingEngines()
{
    juce::StringArray engines;

    if (auto* peer = getPeer())
        engines = peer->getAvailableRenderingEngines();

    engines.add (openGLRendererName);
    return engines;
}

void Qeltrivexv2AudioProcessorEditor::setRenderingEngine (int index)
{
    const auto engines = getRenderingEngines();
    const auto name = juce::isPositiveAndBelow (index, engines.size()) ? engines[index] : juce::String();

    if (name == openGLRendererName)
    {
        // Without a usable pixel format the framework's render thread would
        // crash making the context: OpenGL stays off.
        if (! qelDisplayCanMakeOpenGLContext())
        {
            openGLStartFinished (false);
            return;
        }

        if (! openGLContext.isAttached())
        {
            openGLProbe.running = false;
            openGLContext.setRenderer (&openGLProbe);
            openGLContext.attachTo (*this);
        }

        // The render thread makes the context a moment later, or never: the
        // outcome is polled, so the message thread never waits for it.
        openGLShownWaitMs = 0;
        startTimer (openGLPollTimer, openGLPollMs);
        return;
    }

    detachOpenGL();

    if (auto* peer = getPeer())
        peer->setCurrentRenderingEngine (index);
}

bool Qeltrivexv2AudioProcessorEditor::isOpenGLRendering()
{
    // The framework's isActive() asks whether the context is current on the
    // calling thread, which on Linux is never the message thread: OpenGL
    // would always count as failed. The probe hears it from the render thread.
    return openGLContext.isAttached() && openGLProbe.running;
}

void Qeltrivexv2AudioProcessorEditor::detachOpenGL()
{
    stopTimer (openGLPollTimer);

    if (openGLContext.isAttached())
        openGLContext.detach();
}

void Qeltrivexv2AudioProcessorEditor::pollOpenGLStart()
{
    if (openGLProbe.running || ! openGLContext.isAttached())
    {
        stopTimer (openGLPollTimer);
        openGLStartFinished (isOpenGLRendering());
        return;
    }

    // Only time on screen counts: a host may show the window well after
    // opening it, and the context is made only once it shows.
    if (isShowing())
        openGLShownWaitMs += openGLPollMs;

    if (openGLShownWaitMs >= openGLGiveUpMs)
    {
        stopTimer (openGLPollTimer);
        openGLStartFinished (false);
    }
}

//==============================================================================
void Qeltrivexv2AudioProcessorEditor::randomizeRow (int row, int mode)
{
    runRowCommand (row, [&] { pluginProcessor.randomizeRow (row, mode); });
}

void Qeltrivexv2AudioProcessorEditor::setAllSteps (int row, int target, float value)
{
    runRowCommand (row, [&] { pluginProcessor.setAllSteps (row, target, value); });
}

void Qeltrivexv2AudioProcessorEditor::rotateRow (int row, int direction)
{
    runRowCommand (row, [&] { pluginProcessor.rotateRow (row, direction); });
}

void Qeltrivexv2AudioProcessorEditor::duplicateRow (int row, int count)
{
    runRowCommand (row, [&] { pluginProcessor.duplicateRow (row, count); });
}

//==============================================================================
void Qeltrivexv2AudioProcessorEditor::setUiStateProperty (const juce::String& key, int value)
{
    if (key.isEmpty())
        return;

    if (pluginProcessor.valueTreeState != nullptr)
        pluginProcessor.setUiStateProperty (juce::Identifier (key), value);
}

void Qeltrivexv2AudioProcessorEditor::runRowCommand (int row, const std::function<void()>& command)
{
    // One gesture and one undo step for the whole command, on every step
    // parameter of the row: the processor sets them through their tree.
    // Closing it also copies each parameter into its tree now: a stepped
    // parameter (octave, slur, on/off ...) snaps the value written there, and
    // the framework's own later copy would make a second undo step of the click.
    auto& undo = pluginProcessor.undoManager;
    undo.beginNewTransaction();
    QelParameterGesture rowCommand;
    if (auto* parameters = pluginProcessor.valueTreeState.get(); parameters != nullptr && juce::isPositiveAndBelow (row, 3))
    {
        const int firstStep[] = { ParamIndex::seq1StepsFirst, ParamIndex::seq2StepsFirst, ParamIndex::seq3StepsFirst };
        const int lastStep[] = { ParamIndex::seq1StepsLast, ParamIndex::seq2StepsLast, ParamIndex::seq3StepsLast };
        for (int index = firstStep[row]; index <= lastStep[row]; ++index)
            rowCommand.write (parameters, parameters->getParameter (ParamId::of (index)), nullptr);
    }

    command();
    rowCommand.end();
    undo.beginNewTransaction();
}

void Qeltrivexv2AudioProcessorEditor::setThemeColour (int index, const juce::String& colourText)
{
    if (! juce::isPositiveAndBelow (index, PluginSettings::numSectionColours))
        return;

    // Every recolouring pass sends the colour again: save only a change.
    if (pluginProcessor.settings.sectionColour (index) == colourText)
        return;

    pluginProcessor.settings.setSectionColour (index, colourText);
    pluginProcessor.saveGlobalSettings();
}

void Qeltrivexv2AudioProcessorEditor::setWindowMode (bool compact)
{
    pluginProcessor.settings.setWindowMode (compact);
    applyWindowMode();
}

//==============================================================================
void Qeltrivexv2AudioProcessorEditor::handleTopBarMenuResult (int result)
{
    handleMainMenuResult (result);
}

void Qeltrivexv2AudioProcessorEditor::stepTopBarPreset (int direction)
{
    stepPreset (direction);
}

std::shared_ptr<const void> Qeltrivexv2AudioProcessorEditor::keepMenuStyleAlive()
{
    struct Styles
    {
        std::shared_ptr<QelCLAF_Trivexv2_Main> menu;
        juce::SharedResourcePointer<QelSharedMainStyle> main;
    };
    return std::make_shared<Styles> (Styles { menuStyleOwner, {} });
}

juce::UndoManager& Qeltrivexv2AudioProcessorEditor::getTopBarUndoManager()
{
    return pluginProcessor.undoManager;
}

juce::PopupMenu Qeltrivexv2AudioProcessorEditor::buildTopBarPluginMenu()
{
    return buildCurrentMainMenu();
}

bool Qeltrivexv2AudioProcessorEditor::buildTopBarPresetMenu (juce::PopupMenu& menu)
{
    auto folder = pluginProcessor.settings.presetFolder();
    if (folder.isEmpty())
        return false;

    presetList.clear();
    menu.setLookAndFeel (&menuStyle);
    scanPresetFolder (menu, folder, pluginProcessor.settings.lastPresetFolder());
    return true;
}

void Qeltrivexv2AudioProcessorEditor::setOutputMidiChannel (int channel)
{
    pluginProcessor.setOutputMidiChannel (channel);
}
