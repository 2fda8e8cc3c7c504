/*
 * Runs the snapshot page: twelve snapshot buttons and four bank buttons bound to parameters, plus
 * a Copy and Paste pair that moves one snapshot as XML text through the clipboard. A click on the
 * pair finds the processor by way of the panel and its editor, then calls copySnapshot() or
 * pasteSnapshot(). Both work on the processor's currentSnapshotSlot and hold parameterTableLock
 * while they touch the snapshot tree; clipboard access and parsing of pasted text stay outside the
 * lock. Layout and colours pass from the panel down to its three children.
 */
#include "gui/settings/QelTrivexv2_Setting_PatternSnapPanel.h"
#include "processor/ParameterTables.h"
#include "processor/PluginProcessor.h"
#include "gui/shell/QelUserInteraction.h"
#include "processor/StateXmlFormat.h"
#include "processor/StateXmlReader.h"

using B = juce::Button;

namespace
{
const char* skinName (const QelTrivexv2_GuiCommon& c) { return c.sharedResources->skin != 0 ? "light" : "dark"; }

// First-time setup of both strips; later skin changes go through recolourSnapButtons(), which
// leaves the tooltips alone.
void dressSnapButtons (QelTrivexv2_RadioSelector& s, const juce::String& name, const juce::String& tip)
{
    const bool light = s.sharedResources->skin != 0;
    for (auto* b : s.buttons)
    {
        b->setName (light ? "light" : "dark");
        b->setName (name);
        b->setTooltip (tip);
    }
    s.setButtonColours (juce::Colour (0xffcccccc), s.panelColours[1].brighter (0.13f),
                        juce::Colour (light ? 0xff858585 : 0xff707070), juce::Colour (light ? 0xff252525 : 0xffd0d0d0));
    s.valueSlider.setName ("Snap Button");
}

void recolourSnapButtons (QelTrivexv2_RadioSelector& s)
{
    const bool light = s.sharedResources->skin != 0;
    for (auto* b : s.buttons)
        b->setName (light ? "light" : "dark");
    s.setButtonColours (juce::Colour (0xffcccccc), s.panelColours[1].brighter (0.13f),
                        juce::Colour (light ? 0xff858585 : 0xff707070), light ? juce::Colour (0xff252525) : s.panelColours[9]);
}

// Captions count from 1 while button indexes count from 0, so index 0 carries "1" and index 11
// carries "12".
juce::StringArray snapTexts()
{
    juce::StringArray t;
    for (int i = 1; i <= 12; ++i)
        t.add (juce::String (i));
    return t;
}

// The whole-state text is about 1.5 MB; nothing sensible is larger.
constexpr int maxPasteBytes = 16 * 1024 * 1024;
} // namespace

//==============================================================================
QelTrivexv2_SnapButton::QelTrivexv2_SnapButton()
    : QelTrivexv2_RadioSelector (snapTexts(), Arrangement::snapGrid)
{
    setButtonStyle (&style);
    dressSnapButtons (*this, "Snap", "Snapshots  :  snapshots for step values of SEQ1/2/3");
    // Sums of the ConnectedEdgeFlags left 1, right 2, top 4 and bottom 8, for three rows of four.
    // The first button has 10 = right + bottom, a middle one 15 = all four sides, and the last 5 =
    // left + top.
    setConnectedEdges ({ 10, 11, 11, 9, 14, 15, 15, 13, 6, 7, 7, 5 });
}

// The base class destroys the buttons after the style member is gone, so they drop the style here.
QelTrivexv2_SnapButton::~QelTrivexv2_SnapButton() { setButtonStyle (nullptr); }
void QelTrivexv2_SnapButton::updateColours() { recolourSnapButtons (*this); }

QelTrivexv2_BankButton::QelTrivexv2_BankButton()
    : QelTrivexv2_RadioSelector ({ "Bank1", "Bank2", "Bank3", "Bank4" }, Arrangement::bankColumn)
{
    setButtonStyle (&style);
    dressSnapButtons (*this, "Bank", "Bank  :  snapshot bank");
    // The same flags for a single column: 8 joins the bottom only, 12 top and bottom, 4 the top
    // only.
    setConnectedEdges ({ 8, 12, 12, 4 });
}

QelTrivexv2_BankButton::~QelTrivexv2_BankButton() { setButtonStyle (nullptr); }
void QelTrivexv2_BankButton::updateColours() { recolourSnapButtons (*this); }

//==============================================================================
QelTrivexv2_SnapCopyPasteButton::QelTrivexv2_SnapCopyPasteButton()
{
    const bool light = sharedResources->skin != 0;
    int i = 0;
    for (auto* b : { &copyButton, &pasteButton })
    {
        addAndMakeVisible (*b);
        b->setLookAndFeel (&style);
        b->setTooltip ("Copy/Paste Snapshot  :  1 : select the snapshot you want to copy, 2 : click Copy button, "
                       "3 : select the snapshot you want to paste, 4 : click Paste button");
        b->setName (skinName (*this));
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffcccccc));
        b->setColour (juce::TextButton::buttonColourId, panelColours[1].brighter (0.13f));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (light ? 0xff858585 : 0xff707070));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff252525));
        // buttonClicked() tells the two buttons apart by this text, so a changed caption needs the
        // same change there.
        b->setButtonText (buttonTexts[i++]);
        b->addListener (this);
    }
    copyButton.setConnectedEdges (B::ConnectedOnBottom);
    pasteButton.setConnectedEdges (B::ConnectedOnTop);
}

QelTrivexv2_SnapCopyPasteButton::~QelTrivexv2_SnapCopyPasteButton() = default;

void QelTrivexv2_SnapCopyPasteButton::resized()
{
    computeLayout();
    copyButton.setBounds (copyRect);
    pasteButton.setBounds (pasteRect);
}

void QelTrivexv2_SnapCopyPasteButton::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const int a = juce::jmax (getWidth() - 2, 0);
    // Each button gets half of the inner height, rounded down. At a height of 51 that is 24 of 49
    // pixels, and the odd pixel stays empty at the bottom.
    const int h = (int) ((float) juce::jmax (getHeight() - 2, 0) * 0.5f);
    copyRect = { 1, 1, a, h };
    pasteRect = { 1, 1 + h, a, h };
}

void QelTrivexv2_SnapCopyPasteButton::updateColours()
{
    const bool light = sharedResources->skin != 0;
    for (auto* b : { &copyButton, &pasteButton })
    {
        b->setName (skinName (*this));
        b->setColour (juce::TextButton::textColourOnId, panelColours[9]);
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffcccccc));
        b->setColour (juce::TextButton::buttonColourId, panelColours[1].brighter (0.13f));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (light ? 0xff858585 : 0xff707070));
    }
}

// Acts on the captions "Copy" and "Paste" only. The processor is reached through the parent chain,
// so a click does nothing when the component is not inside the snapshot panel of an editor for
// this processor.
void QelTrivexv2_SnapCopyPasteButton::buttonClicked (juce::Button* button)
{
    const auto text = button != nullptr ? button->getButtonText() : juce::String();
    if (text != "Copy" && text != "Paste")
        return;

    auto* panel = findParentComponentOfClass<QelTrivexv2_Setting_PatternSnapPanel>();
    auto* editor = panel != nullptr ? panel->findParentComponentOfClass<juce::AudioProcessorEditor>() : nullptr;
    auto* processor = editor != nullptr ? dynamic_cast<Qeltrivexv2AudioProcessor*> (&editor->processor) : nullptr;
    if (processor == nullptr)
        return;
    auto& store = *processor;

    const auto tellFailure = [this] (const juce::String& message)
    {
        QelUserInteraction::get().showNotice (this, message, "ok", juce::MessageBoxIconType::WarningIcon);
    };

    // The clipboard is touched outside the table lock: X11 can stall, and a
    // host's state save waits on that lock.
    if (text == "Copy")
    {
        // An empty result means there was nothing to copy; the clipboard then keeps its content
        // and no notice appears.
        const auto snapshotText = copySnapshot (store);
        if (snapshotText.isNotEmpty() && ! QelUserInteraction::get().copyTextToClipboard (snapshotText))
            tellFailure ("Snapshot could not be copied to the clipboard");
    }
    else if (const auto pasted = QelUserInteraction::get().getTextFromClipboard())
    {
        // The result is not used, so a text without step values changes nothing and shows no
        // message. Only a clipboard that could not be read leads to the notice below.
        pasteSnapshot (store, *pasted);
    }
    else
    {
        tellFailure ("Snapshot could not be pasted\n(the clipboard could not be read)");
    }
}

juce::String QelTrivexv2_SnapCopyPasteButton::copySnapshot (QelParamBase& store)
{
    const juce::ScopedLock lock (store.parameterTableLock);
    // The live slot, not the lit buttons: they trail a key note by one message.
    const int slot = store.currentSnapshotSlot;
    auto child = store.snapshotTree.getChild (slot);
    // getChild() gives an invalid tree for an index out of range, so a slot without a stored child
    // ends in an empty text.
    if (! child.isValid())
        return {};
    // storeSnapshot() runs before the child is fetched again, so the copied XML is the slot as
    // that call leaves it.
    store.storeSnapshot (slot);
    auto xml = StateXmlFormat::treeToXml (store.snapshotTree.getChild (slot));
    return xml != nullptr ? StateXmlFormat::toSingleLineText (*xml) : juce::String();
}

// Returns true only when at least one step value was found and the slot exists. The text is parsed
// and checked in full before the lock is taken, so a rejected text leaves the tree untouched and a
// long parse does not block other users of the table.
bool QelTrivexv2_SnapCopyPasteButton::pasteSnapshot (QelParamBase& store, const juce::String& text)
{
    // The limit counts UTF-8 bytes, not characters, and is tested before any parsing work is done.
    if (text.isEmpty() || text.getNumBytesAsUTF8() > (size_t) maxPasteBytes)
        return false;

    auto content = std::make_unique<StateXmlReader::StateContent>();
    const auto utf8 = text.toStdString();
    if (! StateXmlReader::readText (utf8, *content))
    {
        auto xml = StateXmlFormat::parseDocument (text);
        if (xml == nullptr)
            return false;
        // The fallback starts with fresh content, so values from the failed readText() cannot mix
        // with those of the XML parser.
        content = std::make_unique<StateXmlReader::StateContent>();
        StateXmlReader::readElement (*xml, *content);
    }

    const auto& steps = QelParamBase::snapshotStepIndexes();
    const auto& ids = QelParamBase::parameterIdentifiers();
    // NaN marks a parameter that the text did not contain. One step value is enough to go on;
    // steps that are missing keep their present value in the slot.
    bool anyStep = false;
    for (int index : steps)
        anyStep = anyStep || ! std::isnan (content->parameters[(size_t) index]);
    if (! anyStep)
        return false;

    const juce::ScopedLock lock (store.parameterTableLock);
    // The slot is read only now, under the lock, so the paste goes to the one that is current
    // after parsing.
    const int slot = store.currentSnapshotSlot;
    auto child = store.snapshotTree.getChild (slot);
    if (! child.isValid())
        return false;
    // Only the step values enter the slot; its other properties stay.
    for (int index : steps)
    {
        const float v = content->parameters[(size_t) index];
        // The null undo manager keeps the paste out of any undo history.
        if (! std::isnan (v))
            child.setProperty (ids[(size_t) index], (double) v, nullptr);
    }
    // Recalled after the last property is written and still under the lock, so no other holder of
    // the lock sees a half-pasted slot. The lock is re-entrant, so the call may take it again on
    // this thread.
    store.recallSnapshot (slot);
    return true;
}

//==============================================================================
QelTrivexv2_Setting_PatternSnapPanel::QelTrivexv2_Setting_PatternSnapPanel (juce::AudioProcessorValueTreeState& tree)
{
    snapButton = std::make_unique<QelTrivexv2_SnapButton>();
    copyPaste = std::make_unique<QelTrivexv2_SnapCopyPasteButton>();
    bankButton = std::make_unique<QelTrivexv2_BankButton>();

    addAndMakeVisible (*snapButton);
    snapButton->bindToParameter (tree, ParamId::of (ParamIndex::snapIndex));
    for (auto* b : snapButton->buttons)
        b->setComponentID (ParamId::of (ParamIndex::snapIndex));

    addAndMakeVisible (*copyPaste);
    addAndMakeVisible (*bankButton);
    bankButton->bindToParameter (tree, ParamId::of (ParamIndex::snapBank));
}

// Drops a queued async update before the child components are destroyed.
QelTrivexv2_Setting_PatternSnapPanel::~QelTrivexv2_Setting_PatternSnapPanel() { cancelPendingUpdate(); }

void QelTrivexv2_Setting_PatternSnapPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff393939));
    g.fillRect (labelBlock);
    g.setColour (juce::Colour (0xff909090));
    // The font size is taken from the first line and used for all three, which have equal heights.
    g.setFont (juce::Font ("Medium", 10.0f, juce::Font::bold).withPointHeight (0.78f * (float) labelLine1.getHeight()));
    g.drawFittedText ("Snapshots for", labelLine1, juce::Justification::centred, 1, 0.3f);
    g.drawFittedText ("Step Values of", labelLine2, juce::Justification::centred, 1, 0.3f);
    g.drawFittedText ("SEQ1/2/3", labelLine3, juce::Justification::centred, 1, 0.3f);
}

void QelTrivexv2_Setting_PatternSnapPanel::resized()
{
    computeLayout();
    bankButton->setBounds (bankRect);
    snapButton->setBounds (snapRect);
    copyPaste->setBounds (copyPasteRect);
}

void QelTrivexv2_Setting_PatternSnapPanel::computeLayout()
{
    if (! updateCachedBounds())
        return;
    const float W = (float) getWidth(), H = (float) getHeight();
    const int t = (int) (0.15f * H), w13 = (int) (0.13f * W);
    // The label block keeps the same distance t from the left, top and bottom. At 810 x 110, t is
    // 16 and the block is 89 wide and 78 high.
    labelBlock = { juce::jmin (w13, t), t, juce::jmax (w13 - t, 0), juce::jmax (getHeight() - 2 * t, 0) };

    const int bw = labelBlock.getWidth(), bh = labelBlock.getHeight();
    const int m = (int) (0.1f * (float) bw);
    const int lh = (int) (0.23f * (float) bh), g = (int) (0.06f * (float) bh);
    // Centres three lines and two gaps in the block. For a block 78 high at y = 16, lh is 17 and g
    // is 4, so the lines start at 25, 46 and 67.
    const int y1 = labelBlock.getY() + (int) ((float) (bh - 3 * lh - 2 * g) * 0.5f);
    labelLine1 = { labelBlock.getX() + m, y1, juce::jmax (bw - 2 * m, 0), lh };
    labelLine2 = labelLine1.translated (0, lh + g);
    labelLine3 = labelLine1.translated (0, 2 * (lh + g));

    const int s = juce::jmax ((int) (0.03f * W), 1), v = (int) (0.1f * H);
    const int ch = juce::jmax (getHeight() - 2 * v, 0);
    // From here each column starts at the right edge of the one before plus a gap of at least one
    // pixel, so a wider column pushes the later ones to the right.
    bankRect = { labelBlock.getRight() + s, v, (int) (0.055f * W), ch };
    snapRect = { bankRect.getRight() + s, v, (int) (0.21f * W), ch };
    const int c10 = (int) (0.1f * (float) ch);
    // The copy and paste column is inset by a tenth of the column height at top and bottom, so it
    // is shorter than its neighbours.
    copyPasteRect = { snapRect.getRight() + juce::jmax ((int) (0.025f * W), 1), v + c10, (int) (0.1f * W),
                      juce::jmax (ch - 2 * c10, 0) };
}

void QelTrivexv2_Setting_PatternSnapPanel::updateColours()
{
    // The casts give the braced list one common pointer type; without them the loop does not
    // compile.
    for (QelTrivexv2_GuiCommon* child : { (QelTrivexv2_GuiCommon*) snapButton.get(), (QelTrivexv2_GuiCommon*) copyPaste.get(),
                                          (QelTrivexv2_GuiCommon*) bankButton.get() })
    {
        // The accent colour is stored in the child first, so that it is in place when the child's
        // updateColours() runs.
        child->panelColours[6] = panelColours[6];
        child->updateColours();
    }
    repaint();
}
