#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

// Every question, notice, file chooser and clipboard access of the editor goes
// through this one seam, so that tests can answer them. The default is the
// framework's: asynchronous alert windows with an empty title, the native
// chooser launched with launchAsync, and the system clipboard (QelSystemClipboard).
//
// Use:
//     QelUserInteraction::get().askQuestion (this, "Overwrite existing file?\n" + name, "yes", "no",
//         [safe = juce::Component::SafePointer<MyPanel> (this)] (bool yes) { if (safe != nullptr && yes) ... });
//
// - Message thread only. No operation blocks: every answer arrives through the
//   callback, later. A callback is never called for a dismissed or cancelled
//   dialog except where said. Callers capture a SafePointer to their component
//   and do nothing once it is gone.
// - The choosers take the caller's own `std::unique_ptr<juce::FileChooser>`
//   member: the chooser lives as long as the component that asked, and a new
//   request replaces a pending one.
// - Tests derive from this class, override what they answer and install it
//   with a ScopedReplacement for the test's duration.
class QelUserInteraction
{
public:
    virtual ~QelUserInteraction() = default;

    // Question with two buttons (question icon, empty title). onAnswer gets
    // true when the first button was chosen, false for the second or a dismissal.
    virtual void askQuestion (juce::Component* associatedComponent, const juce::String& message,
                              const juce::String& firstButton, const juce::String& secondButton,
                              std::function<void (bool firstChosen)> onAnswer);

    // Notice with one button, the given icon and an empty title; nothing to answer.
    virtual void showNotice (juce::Component* associatedComponent, const juce::String& message,
                             const juce::String& button, juce::MessageBoxIconType icon);

    // Notice with the given icon, an action button first and a closing one:
    // onAction only when the action button was chosen (not on a dismissal).
    virtual void showNoticeWithAction (juce::Component* associatedComponent, const juce::String& message,
                                       const juce::String& actionButton, const juce::String& closeButton,
                                       juce::MessageBoxIconType icon, std::function<void()> onAction);

    // Folder chooser (open mode, folders selectable). onChosen only when the
    // user confirms a folder.
    virtual void chooseFolder (std::unique_ptr<juce::FileChooser>& holder, const juce::String& title,
                               const juce::File& startLocation,
                               std::function<void (const juce::File&)> onChosen);

    // Save chooser (save mode, files selectable, overwrite warning). onChosen
    // only when the user confirms a file.
    virtual void chooseFileToSave (std::unique_ptr<juce::FileChooser>& holder, const juce::String& title,
                                   const juce::File& startLocation, const juce::String& filePatterns,
                                   std::function<void (const juce::File&)> onChosen);

    // Open chooser (open mode, files selectable). onChosen only when the user
    // confirms a file.
    virtual void chooseFileToOpen (std::unique_ptr<juce::FileChooser>& holder, const juce::String& title,
                                   const juce::File& startLocation, const juce::String& filePatterns,
                                   std::function<void (const juce::File&)> onChosen);

    // Plain text to and from the system clipboard. A copy gives false when
    // the text did not reach the clipboard; a read gives nothing when the
    // clipboard could not be read, and empty text when it holds none.
    virtual bool copyTextToClipboard (const juce::String& text);
    virtual std::optional<juce::String> getTextFromClipboard();

    // The seam in use: the innermost installed replacement, else the framework's.
    static QelUserInteraction& get();

    // Installs a replacement for its own lifetime (tests). Nest in order.
    class ScopedReplacement
    {
    public:
        explicit ScopedReplacement (QelUserInteraction& replacement);
        ~ScopedReplacement();

    private:
        QelUserInteraction* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedReplacement)
    };

private:
    static QelUserInteraction*& installed();
};
