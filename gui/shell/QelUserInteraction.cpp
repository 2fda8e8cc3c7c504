/*
 * Turns each question, notice and file request into an asynchronous framework dialog and hands
 * clipboard calls to QelSystemClipboard. The two-button dialogs share showTwoButtons, the choosers
 * share launchChooser, and both kinds of alert are built on alertOptions. Callers come in through
 * get(), which reads the pointer behind installed() at each call, so a ScopedReplacement takes
 * effect at once and ends with its own lifetime. That pointer is shared by the whole process and
 * has no lock.
 */
#include "gui/shell/QelUserInteraction.h"

#include "gui/shell/QelSystemClipboard.h"

namespace
{
// Holds no button yet: callers append their own, and the order of those withButton calls decides
// which result number a button answers with.
juce::MessageBoxOptions alertOptions (juce::Component* associatedComponent, const juce::String& message,
                                      juce::MessageBoxIconType icon)
{
    return juce::MessageBoxOptions()
        .withIconType (icon)
        .withTitle ({})
        .withMessage (message)
        .withAssociatedComponent (associatedComponent);
}

// Two buttons: with two the framework answers 1 for the first and 0 for the
// second (and for a dismissal).
void showTwoButtons (juce::Component* associatedComponent, const juce::String& message,
                     const juce::String& firstButton, const juce::String& secondButton,
                     juce::MessageBoxIconType icon, std::function<void (bool)> onAnswer)
{
    // Returns before anything is answered, so the callback is moved into the lambda, which
    // outlives this call.
    juce::AlertWindow::showAsync (alertOptions (associatedComponent, message, icon)
                                      .withButton (firstButton)
                                      .withButton (secondButton),
                                  [callback = std::move (onAnswer)] (int result)
                                  {
                                      // Calling an empty std::function throws, hence the test.
                                      // With "yes" and "no", "yes" arrives as 1 and gives true,
                                      // "no" as 0 and gives false.
                                      if (callback)
                                          callback (result == 1);
                                  });
}

void launchChooser (std::unique_ptr<juce::FileChooser>& holder, const juce::String& title,
                    const juce::File& startLocation, const juce::String& filePatterns, int flags,
                    std::function<void (const juce::File&)> onChosen)
{
    // The chooser must outlive this function, so it goes into the caller's holder before it is
    // launched; a local one would be destroyed on return. The assignment destroys the chooser held
    // until now.
    holder = std::make_unique<juce::FileChooser> (title, startLocation, filePatterns);
    holder->launchAsync (flags, [callback = std::move (onChosen)] (const juce::FileChooser& chooser)
    {
        const auto result = chooser.getResult();

        // A cancelled chooser gives a default File, so a cancel ends here without a call.
        if (result != juce::File() && callback)
            callback (result);
    });
}
} // namespace

void QelUserInteraction::askQuestion (juce::Component* associatedComponent, const juce::String& message,
                                      const juce::String& firstButton, const juce::String& secondButton,
                                      std::function<void (bool)> onAnswer)
{
    showTwoButtons (associatedComponent, message, firstButton, secondButton, juce::MessageBoxIconType::QuestionIcon,
                    std::move (onAnswer));
}

void QelUserInteraction::showNoticeWithAction (juce::Component* associatedComponent, const juce::String& message,
                                               const juce::String& actionButton, const juce::String& closeButton,
                                               juce::MessageBoxIconType icon, std::function<void()> onAction)
{
    showTwoButtons (associatedComponent, message, actionButton, closeButton, icon,
                    [callback = std::move (onAction)] (bool actionChosen)
                    {
                        // False stands for the closing button and for a dismissal alike; neither
                        // is reported to the caller.
                        if (actionChosen && callback)
                            callback();
                    });
}

void QelUserInteraction::showNotice (juce::Component* associatedComponent, const juce::String& message,
                                     const juce::String& button, juce::MessageBoxIconType icon)
{
    // The cast picks the overload that takes a callback object; null means nobody is told when the
    // notice closes.
    juce::AlertWindow::showAsync (alertOptions (associatedComponent, message, icon)
                                      .withButton (button),
                                  static_cast<juce::ModalComponentManager::Callback*> (nullptr));
}

void QelUserInteraction::chooseFolder (std::unique_ptr<juce::FileChooser>& holder, const juce::String& title,
                                       const juce::File& startLocation,
                                       std::function<void (const juce::File&)> onChosen)
{
    // No file patterns are needed, since the flags let only directories be selected.
    launchChooser (holder, title, startLocation, {},
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                   std::move (onChosen));
}

void QelUserInteraction::chooseFileToSave (std::unique_ptr<juce::FileChooser>& holder, const juce::String& title,
                                           const juce::File& startLocation, const juce::String& filePatterns,
                                           std::function<void (const juce::File&)> onChosen)
{
    // The chooser itself asks before it accepts an existing file, so the file given to onChosen
    // may already exist.
    launchChooser (holder, title, startLocation, filePatterns,
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting,
                   std::move (onChosen));
}

void QelUserInteraction::chooseFileToOpen (std::unique_ptr<juce::FileChooser>& holder, const juce::String& title,
                                           const juce::File& startLocation, const juce::String& filePatterns,
                                           std::function<void (const juce::File&)> onChosen)
{
    launchChooser (holder, title, startLocation, filePatterns,
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   std::move (onChosen));
}

bool QelUserInteraction::copyTextToClipboard (const juce::String& text)
{
    return QelSystemClipboard::copyTextToClipboard (text);
}

std::optional<juce::String> QelUserInteraction::getTextFromClipboard()
{
    return QelSystemClipboard::getTextFromClipboard();
}

// Returns a reference to the pointer itself, so that ScopedReplacement can both read and overwrite
// it. Null means no replacement is installed.
QelUserInteraction*& QelUserInteraction::installed()
{
    static QelUserInteraction* current = nullptr;
    return current;
}

QelUserInteraction& QelUserInteraction::get()
{
    static QelUserInteraction framework;

    // The reference returned here is good only while the replacement lives, so call get() afresh
    // rather than keep it.
    if (auto* replacement = installed())
        return *replacement;

    return framework;
}

// The initialiser saves the current pointer before the body overwrites it. Only the address is
// kept, so the replacement must outlive this object.
QelUserInteraction::ScopedReplacement::ScopedReplacement (QelUserInteraction& replacement)
    : previous (installed())
{
    installed() = &replacement;
}

QelUserInteraction::ScopedReplacement::~ScopedReplacement()
{
    // With A installed and then B, B's end brings back A, and A's end brings back null. Ended in
    // the other order, B would put back A after A's scope was over.
    installed() = previous;
}
