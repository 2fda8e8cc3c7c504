/*
 * Joins the wave, step, lock, on/off, rate and control panels into one step sequencer editor. The
 * constructor wires the panels to each other and registers this object as listener;
 * attachParameters later binds the controls to one unit's parameters and brings the display up to
 * date. Clicks arrive in buttonClicked and are told apart by component id. The start and size
 * boxes define a window of steps that may wrap round, and dimming, randomizing, resetting and
 * shifting all work on that window. Colour changes pass through an async update, which hands them
 * on to the panels.
 */
#include "gui/modulation/QelStepLfo_Main.h"
#include "gui/shell/LayoutScaling.h"
#include "processor/ParameterTables.h"
#include "gui/shell/ParameterGesture.h"

namespace
{
using namespace qelsteplfo;

// For example, 0.25 is stored as 64 of 255 and read back as about 0.251. Compared as floats the
// two would differ each time, and the call would never be skipped.
void setAlphaIfChanged (juce::Component& c, float alpha)
{
    // Alpha is kept in 8 bits: compare at that precision.
    if (juce::roundToInt (c.getAlpha() * 255.0f) != juce::roundToInt (alpha * 255.0f))
        c.setAlpha (alpha);
}
} // namespace

QelStepLfo_Main::QelStepLfo_Main()
    : random (juce::Time::currentTimeMillis())
{
    stepPanel.setWaveSelector (&wavePanel);
    controlPanel.setRatePanel (&ratePanel);

    // A panel in this list must derive from qelModulator_GuiCommon, because the result of the cast
    // below is used directly.
    for (juce::Component* c : { (juce::Component*) &wavePanel, (juce::Component*) &stepPanel, (juce::Component*) &lockPanel,
                                (juce::Component*) &ratePanel, (juce::Component*) &onOffPanel, (juce::Component*) &controlPanel })
    {
        addAndMakeVisible (c);
        auto* common = dynamic_cast<qelModulator_GuiCommon*> (c);
        common->panelColours[6] = panelColours[6];
        common->updateColours();
    }

    for (int i = 0; i < numSteps; ++i)
    {
        // Lock ids count from 1, "lock1" for step 0. buttonClicked cuts off the first four
        // characters and uses the rest as key into lockMap, which attachParameters fills with the
        // same numbering.
        lockPanel.cells[i]->setComponentID ("lock" + juce::String (i + 1));
        lockPanel.cells[i]->addListener (this);
    }
    controlPanel.menuButton.addListener (this);
    // runRandomizeOrReset expects these names behind "rnd_" or "rst_". Their order must match the
    // titles that the control panel paints above the pairs.
    const char* suffixes[] = { "stepval", "steponoff", "steprate" };
    for (int i = 0; i < 3; ++i)
        controlPanel.pairs[i].setRndRstButtonIDs (this, suffixes[i]);
    controlPanel.leftArrow.setComponentID ("arrow_left");
    controlPanel.rightArrow.setComponentID ("arrow_right");
    controlPanel.leftArrow.addListener (this);
    controlPanel.rightArrow.addListener (this);
    controlPanel.startBox.addListener (this);
    controlPanel.sizeBox.addListener (this);

    // Shares the slider's own value object, so a newly chosen wave reaches the step panel without
    // passing through this class.
    stepPanel.waveSelection.referTo (wavePanel.waveSlider.getValueObject());
    stepPanel.waveSelection.addListener (&stepPanel);
    setOpaque (true);

    // Kept as a function object so that the way the menu is shown can be replaced. It must hand
    // the chosen item id to done, or 0 when the menu is dismissed.
    presentMenu = [] (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> done)
    {
        menu.showMenuAsync (options, std::move (done));
    };
}

QelStepLfo_Main::~QelStepLfo_Main()
{
    // A queued colour update must not run once the panels are being destroyed.
    cancelPendingUpdate();
    writeBackPresetFolder();
}

void QelStepLfo_Main::showPresetMenu()
{
    auto menu = buildPresetMenu();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&controlPanel.menuButton)
                             .withMinimumWidth (popupMenuMinimumWidth())
                             .withMaximumNumColumns (16)
                             .withStandardItemHeight (popupMenuItemHeight());

    // The menu is asynchronous and may outlive this panel, so the callback holds a SafePointer and
    // does nothing if the panel has gone.
    presentMenu (menu, options, [safe = juce::Component::SafePointer<QelStepLfo_Main> (this)] (int result)
    {
        if (safe == nullptr)
            return;

        // Done before the result is looked at, so the button returns to its normal look even when
        // nothing was chosen.
        safe->controlPanel.menuButton.setState (juce::Button::buttonNormal);

        if (result > 0)
            safe->handlePresetMenuResult (result, safe.getComponent());
    });
}

void QelStepLfo_Main::paint (juce::Graphics& g) { g.fillAll (backgroundColour()); }

// The control strip is measured from the bottom edge, the other rows from the top down; the on/off
// and rate rows share what is left between. Several gaps depend on the height hS of the step area,
// so changing that moves the rows below as well.
void QelStepLfo_Main::computeLayout()
{
    const int W = getWidth(), H = getHeight();
    const float fW = (float) W, fH = (float) H;
    const int b = scaleAndTruncate (H, 0.13f);
    const int yB = H - b;

    waveArea = { 0.01f * fW, 0.03f * fH, juce::jmax (fW - 2.0f * (0.01f * fW), 0.0f), 0.098f * fH };

    const int xS = juce::roundToInt (0.01f * fW);
    const int wS = juce::roundToInt (juce::jmax (fW - 2.0f * (0.01f * fW), 0.0f));
    // A gap of 4.5%, the 3% top margin and the 9.8% wave row put the steps at about 17.3% of the
    // height. They end at 59%, so in a height of 1000 they get about 417.
    const int top = (int) ((float) juce::jmax (scaleAndTruncate (H, 0.045f), 1) + 0.03f * fH + 0.098f * fH);
    const int bottom = scaleAndTruncate (H, 0.59f);
    // If the minimum gap pushes top past bottom in a tiny panel, the area collapses to height 0
    // instead of turning negative.
    const int yS = juce::jmin (top, bottom), hS = juce::jmax (bottom - top, 0);
    stepArea = { xS, yS, wS, hS };

    const int yL = yS + hS + scaleAndTruncate (hS, 0.067f);
    const int hL = scaleAndTruncate (hS, 0.118f);
    lockArea = { xS, yL, wS, hL };

    const int m = scaleAndTruncate (W, 0.009f);
    const int bw = juce::jmax (W - 2 * m, 0);
    const int topO = yL + hL + juce::jmax (scaleAndTruncate (hS, 0.065f), 1);
    const int bottomO = yB - juce::jmax (scaleAndTruncate (H, 0.027f), 1);
    // The space for the on/off and rate rows. With 300 available, an on/off row of 99 and a gap of
    // 25, the rate row is left with 176.
    const int avail = juce::jmax (bottomO - topO, 0);
    const int yO = bottomO > topO ? topO : bottomO;
    const int hO = scaleAndTruncate (avail, 0.33f);
    onOffArea = { m, yO, bw, hO };

    const int topR = yO + hO + juce::jmax (scaleAndTruncate (hS, 0.06f), 1);
    const int bottomR = yO + avail;
    rateArea = { m, bottomR > topR ? topR : bottomR, bw, juce::jmax (bottomR - topR, 0) };

    const int left = scaleAndTruncate (W, 0.015f);
    const int right = (int) (0.989 * (double) W);
    const int ctop = yB + juce::jmax (scaleAndTruncate (H, 0.015f), 1);
    const int cbottom = scaleAndTruncate (H, 0.995f);
    controlArea = { right > left ? left : right, cbottom > ctop ? ctop : cbottom,
                    juce::jmax (right - left, 0), juce::jmax (cbottom - ctop, 0) };
}

void QelStepLfo_Main::resized()
{
    computeLayout();
    wavePanel.setBounds (waveArea.toNearestInt());
    stepPanel.setBounds (stepArea);
    lockPanel.setBounds (lockArea);
    ratePanel.setBounds (rateArea);
    onOffPanel.setBounds (onOffArea);
    controlPanel.setBounds (controlArea);
}

void QelStepLfo_Main::handleAsyncUpdate()
{
    for (qelModulator_GuiCommon* c : { (qelModulator_GuiCommon*) &stepPanel, (qelModulator_GuiCommon*) &wavePanel,
                                       (qelModulator_GuiCommon*) &lockPanel, (qelModulator_GuiCommon*) &onOffPanel,
                                       (qelModulator_GuiCommon*) &ratePanel, (qelModulator_GuiCommon*) &controlPanel })
    {
        // Entry 6 must be copied before updateColours, which may derive other colours from it.
        c->panelColours[6] = panelColours[6];
        c->updateColours();
        c->repaint();
    }
}

void QelStepLfo_Main::updateColours()
{
    // Only queues the work: several colour changes in a row end in a single pass over the panels,
    // using the colours in force when it runs.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

// Lists the steps of the window in playing order, wrapping past the last step. With 16 steps,
// start 14 and size 3 give 14, 15, 0, 1. The list has at least one entry, since size 0 still adds
// the start step; buttonClicked relies on that.
juce::Array<int> QelStepLfo_Main::windowSteps() const
{
    auto clampBox = [] (const juce::Slider& s)
    {
        const double v = s.getValue();
        // Infinity and NaN count as 0, because converting them to int is undefined.
        return std::isfinite (v) ? juce::jlimit (0, 15, (int) v) : 0;
    };
    const int start = clampBox (controlPanel.startBox), size = clampBox (controlPanel.sizeBox);
    juce::Array<int> steps;
    for (int k = 0; k <= size; ++k)
        steps.add ((start + k) % numSteps);
    return steps;
}

// Steps outside the window are faded in all rows, but only their value sliders are disabled; the
// lock, rate and on/off controls are not disabled here.
void QelStepLfo_Main::applyWindowDimming()
{
    const auto window = windowSteps();
    for (int i = 0; i < numSteps; ++i)
    {
        const bool in = window.contains (i);
        auto* s = stepPanel.stepSliders[i];
        setAlphaIfChanged (*s, in ? 1.0f : 0.2f);
        s->setEnabled (in);
        setAlphaIfChanged (*lockPanel.cells[i], in ? 1.0f : 0.25f);
        setAlphaIfChanged (*ratePanel.menus[i], in ? 1.0f : 0.25f);
        setAlphaIfChanged (*ratePanel.boxes[i], in ? 1.0f : 0.25f);
        setAlphaIfChanged (*onOffPanel.cells[i], in ? 1.0f : 0.25f);
    }
}

void QelStepLfo_Main::sliderValueChanged (juce::Slider* s)
{
    const auto id = s->getComponentID();
    if (id == "stepstart" || id == "stepsize")
        applyWindowDimming();
}

// Applies one action to the steps of the window that are not locked. The id names both the action
// and the row, as in "rnd_steprate"; an unknown id writes no step.
void QelStepLfo_Main::runRandomizeOrReset (const juce::String& id)
{
    juce::Array<int> steps;
    for (int step : windowSteps())
        if (! lockPanel.cells[step]->getToggleState())
            steps.add (step);
    // With the whole window locked nothing may change, not even the wave selection below.
    if (steps.isEmpty())
        return;

    // Needed for randomizing and resetting values alike, since both also write a wave for each
    // step. Done once, before the first step is written.
    if (id.endsWith ("stepval"))
        wavePanel.switchToLock();

    for (int step : steps)
    {
        if (id == "rnd_stepval")
        {
            // Drawn in separate statements because the evaluation order of function arguments is
            // not fixed. The value lies in 0 to just under 1, the wave in 0 to 12.
            const float value = random.nextFloat();
            const int wave = random.nextInt (13);
            stepPanel.setStepValue (wave, step, value);
        }
        else if (id == "rst_stepval")
        {
            stepPanel.setStepValue (0, step, 0.0f);
        }
        else if (id == "rnd_steponoff")
        {
            // About seven steps in ten come out switched on.
            onOffPanel.cells[step]->setToggleState (random.nextFloat() > 0.3f, juce::sendNotificationSync);
        }
        else if (id == "rst_steponoff")
        {
            onOffPanel.cells[step]->setToggleState (true, juce::sendNotificationSync);
        }
        else if (id == "rnd_steprate")
        {
            const float r = random.nextFloat();
            QelParameterGesture::setBoundSlider (*ratePanel.boxes[step], r);
            // The same draw sets the rate for both modes. r = 0 gives id 1, r = 0.5 gives 13.5,
            // cut to 13, and r = 0.99 gives 25.
            ratePanel.menus[step]->setSelectedId (juce::jlimit (1, 26, (int) (r * 25.0f + 1.0f)), juce::sendNotificationSync);
        }
        else if (id == "rst_steprate")
        {
            // 0.5 is also the double-click value that attachParameters gives these boxes; keep the
            // two equal.
            QelParameterGesture::setBoundSlider (*ratePanel.boxes[step], 0.5);
            ratePanel.menus[step]->setSelectedId (1, juce::sendNotificationSync);
        }
    }
}

void QelStepLfo_Main::buttonClicked (juce::Button* b)
{
    const auto id = b->getComponentID();

    if (id.startsWith ("rnd_") || id.startsWith ("rst_"))
    {
        runRandomizeOrReset (id);
    }
    else if (id == "arrow_left" || id == "arrow_right")
    {
        const auto window = windowSteps();
        // The size is passed on as in the size box, one less than the number of steps: a window of
        // four steps gives 3.
        const int start = window.getFirst(), size = window.size() - 1;
        const int direction = id == "arrow_left" ? 0 : 1;
        // All four rows turn by the same window, so that a step's value, lock, rate and on/off
        // state move together.
        stepPanel.rotateInWindow (direction, start, size);
        lockPanel.rotateInWindow (direction, start, size);
        ratePanel.rotateInWindow (direction, start, size);
        onOffPanel.rotateInWindow (direction, start, size);
    }
    else if (id == "preset")
    {
        showPresetMenu();
    }
    else if (id.startsWith ("lock"))
    {
        const auto key = id.substring (4);
        // The test keeps operator[] from adding an entry for a key the map does not hold.
        if (stepPanel.lockMap.count (key) != 0)
            stepPanel.lockMap[key] = b->getToggleState();
    }
}

void QelStepLfo_Main::attachParameters (juce::AudioProcessorValueTreeState& state, int unitIndex)
{
    // Binding happens once per object; a later call is ignored, even with another state or unit
    // index.
    if (attached)
        return;
    attached = true;

    using ParamIndex::ModSetting;
    using ParamIndex::ModFamily;
    auto id = [unitIndex] (ModSetting setting) -> const juce::String& { return ParamId::mod (unitIndex, setting); };
    auto stepId = [unitIndex] (ModFamily family, int step) -> const juce::String& { return ParamId::mod (unitIndex, family, step); };

    wavePanel.attachments.add (new QelSliderAttachment (state, id (ModSetting::stepWave), wavePanel.waveSlider));
    wavePanel.showWave (wavePanel.currentWave());

    for (int i = 0; i < numSteps; ++i)
    {
        stepPanel.attachments.add (new QelSliderAttachment (state, stepId (ModFamily::stepWaveOf, i), *stepPanel.waveSliders[i]));
        // The listener is added after the attachment has been made, so updateSuffix below brings
        // the step's suffix in line with the stored wave.
        stepPanel.waveSliders[i]->addListener (&stepPanel);
        stepPanel.attachments.add (new QelSliderAttachment (state, stepId (ModFamily::stepValue, i), *stepPanel.stepSliders[i]));
        // An alt-press draws here; it must not reset the step.
        stepPanel.stepSliders[i]->setDoubleClickReturnValue (false, 0.0);
        stepPanel.updateSuffix (i);
    }
    for (int i = 0; i < numSteps; ++i)
        lockPanel.attachments.add (new QelButtonAttachment (state, stepId (ModFamily::stepLock, i), *lockPanel.cells[i]));
    for (int i = 0; i < numSteps; ++i)
    {
        ratePanel.menuAttachments.add (new QelComboBoxAttachment (state, stepId (ModFamily::stepModeOneRate, i), *ratePanel.menus[i]));
        ratePanel.boxAttachments.add (new QelSliderAttachment (state, stepId (ModFamily::stepModeTwoRate, i), *ratePanel.boxes[i]));
        // Has to follow the attachment, as a JUCE slider attachment sets a double-click value of
        // its own. The empty modifiers turn off the slider's default reset by alt-click.
        ratePanel.boxes[i]->setDoubleClickReturnValue (true, 0.5, {});
    }
    for (int i = 0; i < numSteps; ++i)
        onOffPanel.attachments.add (new QelButtonAttachment (state, stepId (ModFamily::stepOn, i), *onOffPanel.cells[i]));

    auto& strip = controlPanel;
    strip.sliderAttachments.add (new QelSliderAttachment (state, id (ModSetting::stepStart), strip.startBox));
    strip.sliderAttachments.add (new QelSliderAttachment (state, id (ModSetting::stepSize), strip.sizeBox));
    strip.speedAttachment = std::make_unique<QelComboBoxAttachment> (state, id (ModSetting::stepSpeed), strip.speedMenu);
    strip.rateModeAttachment = std::make_unique<QelButtonAttachment> (state, id (ModSetting::stepRateMode), strip.rateModeSwitch);
    strip.sliderAttachments.add (new QelSliderAttachment (state, id (ModSetting::stepSwing), strip.swingBox));

    // The attachment only notifies when a value moves; the stored window may not.
    ratePanel.rateMode = strip.rateModeSwitch.getToggleState() ? 1 : 0;
    ratePanel.updateRateModeVisibility();
    // Copies the lock states into the map under the keys "1", "2" and so on, the form
    // buttonClicked looks up.
    for (int i = 0; i < numSteps; ++i)
        stepPanel.lockMap[juce::String (i + 1)] = lockPanel.cells[i]->getToggleState();
    // Comes after the start and size boxes have been attached, because the window is read from
    // them.
    applyWindowDimming();

    readPresetFolderSetting (state);
}

void QelStepLfo_Main::setDisplayValueSource2 (juce::Value& source)
{
    // Refers to the source instead of copying its value, so the step panel follows later changes
    // directly.
    stepPanel.stepPosition.referTo (source);
}
