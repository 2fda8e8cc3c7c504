#pragma once

#include "../support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <cmath>
#include <vector>

// Finds every place of a component tree where text can be typed and types
// bad text into each: empty, not a number, out of range, very long.
namespace textinput
{
inline const juce::StringArray& badTexts()
{
    static const juce::StringArray texts {
        "", "   ", "abc", "12abc", "-", ".", "1e999", "-1e999", "nan", "inf", "-inf",
        "99999999999999999999999", "-2147483649", "0x7fffffff", "1,5", "\t\n",
        juce::String::fromUTF8 ("\xc2\xbd \xe2\x80\x94 \xf0\x9f\x8e\xb9"),
        juce::String::repeatedString ("9", 100000),
        juce::String::repeatedString ("x", 100000),
    };
    return texts;
}

struct TextInputs
{
    std::vector<juce::Component::SafePointer<juce::Label>> labels;
    std::vector<juce::Component::SafePointer<juce::TextEditor>> editors;

    size_t size() const { return labels.size() + editors.size(); }
};

// Editable labels (among them the text boxes of sliders) and text editors that
// are not a label's own editor.
inline void collectTextInputs (juce::Component& c, TextInputs& found)
{
    if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && (label->isEditable()))
        found.labels.emplace_back (label);
    else if (auto* editor = dynamic_cast<juce::TextEditor*> (&c); editor != nullptr && ! editor->isReadOnly()
             && dynamic_cast<juce::Label*> (c.getParentComponent()) == nullptr)
        found.editors.emplace_back (editor);

    for (auto* child : c.getChildren())
        collectTextInputs (*child, found);
}

// Types (or pastes) the text over the input's whole text and commits it, as
// return does; the editor's own filters see it as they see typing.
inline void typeInto (juce::Label& label, const juce::String& text)
{
    label.showEditor();
    if (auto* editor = label.getCurrentTextEditor())
    {
        editor->selectAll();
        editor->insertTextAtCaret (text);
        label.hideEditor (false);
    }
    else
    {
        label.setText (text, juce::sendNotificationSync);
    }
}

inline void typeInto (juce::TextEditor& editor, const juce::String& text)
{
    editor.selectAll();
    editor.insertTextAtCaret (text);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
}

inline void expectSliderInRange (juce::Component* c, const juce::String& text)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (auto* slider = dynamic_cast<juce::Slider*> (c))
        {
            const auto v = slider->getValue();
            EXPECT_TRUE (std::isfinite (v)) << text.substring (0, 20);
            EXPECT_GE (v, slider->getMinimum()) << text.substring (0, 20);
            EXPECT_LE (v, slider->getMaximum()) << text.substring (0, 20);
            return;
        }
}

inline void feedBadTexts (TextInputs& inputs)
{
    for (const auto& text : badTexts())
    {
        for (auto& label : inputs.labels)
            if (label != nullptr)
            {
                typeInto (*label, text);
                expectSliderInRange (label.getComponent(), text);
            }

        for (auto& editor : inputs.editors)
            if (editor != nullptr)
            {
                typeInto (*editor, text);
                expectSliderInRange (editor.getComponent(), text);
            }

        // What the text posted (value and change notifications) arrives before the next one.
        qeltest::pumpPosted();
    }
}
} // namespace textinput
