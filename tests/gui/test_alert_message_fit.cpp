#include "tests/gui/widget_style_test_support.h"

#include "gui/lookandfeel/MainStyle.h"

// An alert's message is broken where the alert can show it: the framework lays
// the text out up to 70 % of the display's width but draws it in that less its
// edges and the icon, so a wider line (a path) was cut at the alert's edge.
namespace
{
constexpr juce::juce_wchar noBreakSpace = 0x00a0;

// A path as the notices write it: no-break spaces for its blanks, so that no
// layout breaks it there.
juce::String withNoBreakSpaces (const juce::String& text)
{
    return text.replaceCharacter (' ', noBreakSpace);
}

const juce::String longFolder = "/home/musician/Music/live sets/winter tour 2026 (2nd leg)/rehearsal room 12/"
                                ".config/Qelwerk/QEL-Trivexv2 refused states/";
const juce::String fileName = "state 2026-12-17 10-00-00.bin";

juce::String keptStateNotice (const juce::String& folder)
{
    return "Saved state could not be read\n(its text is not a state the plug-in can read)\nIts bytes are kept in\n"
           + withNoBreakSpaces (folder) + "\n" + withNoBreakSpaces (fileName);
}

// One name of 300 characters, no '/' in it.
juce::String longName()
{
    juce::String name;
    for (int i = 0; i < 300; ++i)
        name += (juce::juce_wchar) ('a' + (i * 7) % 26);
    return name;
}

// One paragraph long enough that the framework lays it out as wide as the
// alert may be.
juce::String longParagraph()
{
    juce::String text;
    for (int i = 0; i < 40; ++i)
        text << "the pattern was kept as it was ";
    return text.trimEnd();
}

// The display widths an alert is laid out for: 1024 and 1366 pixel screens at
// display scales 1, 1.5 and 2 (logical pixels).
std::vector<int> parentWidths()
{
    std::vector<int> widths;
    for (float screen : { 1024.0f, 1366.0f })
        for (float scale : { 1.0f, 1.5f, 2.0f })
            widths.push_back ((int) (screen / scale));
    return widths;
}

// The width the alert draws its message in: 70 % of its parent, less 10 px
// edges and, beside an icon, the icon's 80 px.
float drawnWidth (int parentWidth, bool besideIcon)
{
    return (float) ((int) ((float) parentWidth * 0.7f) - 20 - (besideIcon ? 80 : 0));
}

juce::StringArray linesOf (const juce::String& text)
{
    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    return lines;
}

// Its characters without the blanks and line breaks a re-break takes or adds.
juce::String withoutBreaks (const juce::String& text)
{
    return text.removeCharacters (" \n");
}
} // namespace

class AlertMessageFit : public WidgetStyleTest
{
protected:
    juce::Font font() { return mainStyle.getAlertWindowMessageFont(); }
};

TEST_F (AlertMessageFit, EveryLineFitsWhereTheAlertDrawsIt)
{
    ASSERT_EQ (longFolder.length(), 120);
    const juce::String messages[] { keptStateNotice (longFolder), "Its bytes are kept in\n" + longName(), longParagraph() };

    for (const auto width : parentWidths())
    {
        for (const auto besideIcon : { true, false })
        {
            for (const auto& message : messages)
            {
                const auto fitted = fitAlertMessage (message, font(), width, besideIcon);
                const auto where = juce::String (width) + (besideIcon ? " icon " : " no icon ") + message.substring (0, 30);

                for (const auto& line : linesOf (fitted))
                    EXPECT_LE (font().getStringWidthFloat (line.trimEnd()), drawnWidth (width, besideIcon)) << where << ": " << line;

                EXPECT_EQ (withoutBreaks (fitted), withoutBreaks (message)) << where;

                // Never broken at a no-break space.
                EXPECT_FALSE (fitted.contains (juce::String::charToString (noBreakSpace) + "\n")) << where;
                EXPECT_FALSE (fitted.contains ("\n" + juce::String::charToString (noBreakSpace))) << where;
            }
        }
    }
}

TEST_F (AlertMessageFit, APathBreaksAfterASlash)
{
    // A 1366 pixel screen at scale 1: the folder is wider than the alert.
    const auto message = keptStateNotice (longFolder);
    const auto lines = linesOf (fitAlertMessage (message, font(), 1366, true));
    const auto original = linesOf (message);

    ASSERT_GT (lines.size(), original.size());

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (lines[i], original[i]);

    juce::String folder;
    for (int i = 3; i < lines.size() - 1; ++i)
    {
        EXPECT_TRUE (lines[i].endsWithChar ('/')) << lines[i];
        folder += lines[i];
    }

    EXPECT_EQ (folder, withNoBreakSpaces (longFolder));
    EXPECT_EQ (lines[lines.size() - 1], withNoBreakSpaces (fileName));
}

TEST_F (AlertMessageFit, AMessageThatFitsStaysAsItIs)
{
    const juce::String notices[] { "Preset folder not found", "Overwrite existing file?\r\nseq 1.xml ",
                                   keptStateNotice ("/home/musician/.config/Qelwerk/QEL-Trivexv2 refused states/"),
                                   {}, "\n\n" };

    for (const auto width : { 1024, 1366 })
        for (const auto& notice : notices)
            EXPECT_EQ (fitAlertMessage (notice, font(), width, true).toStdString(), notice.toStdString()) << width;
}
