#pragma once

#include "../support/PersistenceSupport.h"
#include "gui/shell/QelMainMenuHandler.h"
#include "gui/shell/QelUserInteraction.h"

#include <deque>

// Answers the editor's questions, choosers and clipboard from the test. Every
// request is recorded and kept until the test answers it, as the framework's
// asynchronous dialogs would.
struct ScriptedInteraction : QelUserInteraction
{
    struct Question { juce::String message, first, second; std::function<void (bool)> answer; };
    struct Chooser { juce::String kind, title, patterns; juce::File start; std::function<void (const juce::File&)> choose; };

    void askQuestion (juce::Component*, const juce::String& message, const juce::String& first,
                      const juce::String& second, std::function<void (bool)> onAnswer) override
    {
        questions.push_back ({ message, first, second, std::move (onAnswer) });
    }

    void showNotice (juce::Component*, const juce::String& message, const juce::String& button,
                     juce::MessageBoxIconType icon) override
    {
        notices.add (message + " [" + button + "]");
        noticeIcons.push_back (icon);
    }

    // Recorded among the notices with both buttons; its action waits for the test.
    void showNoticeWithAction (juce::Component*, const juce::String& message, const juce::String& action,
                               const juce::String& close, juce::MessageBoxIconType icon,
                               std::function<void()> onAction) override
    {
        notices.add (message + " [" + action + "|" + close + "]");
        noticeIcons.push_back (icon);
        noticeActions.push_back (std::move (onAction));
    }

    void chooseFolder (std::unique_ptr<juce::FileChooser>&, const juce::String& title, const juce::File& start,
                       std::function<void (const juce::File&)> onChosen) override
    {
        choosers.push_back ({ "folder", title, {}, start, std::move (onChosen) });
    }

    void chooseFileToSave (std::unique_ptr<juce::FileChooser>&, const juce::String& title, const juce::File& start,
                           const juce::String& patterns, std::function<void (const juce::File&)> onChosen) override
    {
        choosers.push_back ({ "save", title, patterns, start, std::move (onChosen) });
    }

    void chooseFileToOpen (std::unique_ptr<juce::FileChooser>&, const juce::String& title, const juce::File& start,
                           const juce::String& patterns, std::function<void (const juce::File&)> onChosen) override
    {
        choosers.push_back ({ "open", title, patterns, start, std::move (onChosen) });
    }

    // A clipboard that cannot be reached while `clipboardFails`.
    bool copyTextToClipboard (const juce::String& text) override
    {
        if (! clipboardFails)
            clipboard = text;
        return ! clipboardFails;
    }

    std::optional<juce::String> getTextFromClipboard() override
    {
        return clipboardFails ? std::nullopt : std::optional (clipboard);
    }

    // Answers the oldest open question.
    void answer (bool yes)
    {
        ASSERT_FALSE (questions.empty());
        auto question = std::move (questions.front());
        questions.pop_front();
        question.answer (yes);
    }

    // Confirms the oldest open chooser with a file.
    void choose (const juce::File& file)
    {
        ASSERT_FALSE (choosers.empty());
        auto chooser = std::move (choosers.front());
        choosers.pop_front();
        chooser.choose (file);
    }

    std::deque<Question> questions;
    std::deque<Chooser> choosers;
    juce::StringArray notices;
    std::vector<juce::MessageBoxIconType> noticeIcons;   // one per notice
    std::vector<std::function<void()>> noticeActions;    // one per notice with an action
    juce::String clipboard;
    bool clipboardFails = false;
};

// Puts a recording "xdg-open" first on PATH for the test's duration.
struct RecordingOpener
{
    explicit RecordingOpener (const juce::File& root)
        : bin (root.getChildFile ("bin")), record (root.getChildFile ("opened.txt"))
    {
        bin.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n: > '" + record.getFullPathName() + ".part'\n"
                                "for a in \"$@\"; do printf '%s\\n--\\n' \"$a\" >> '" + record.getFullPathName() + ".part'; done\n"
                                "mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", (bin.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    ~RecordingOpener() { ::setenv ("PATH", savedPath.toRawUTF8(), 1); }

    // The arguments the opener got, once it has run (waits up to 10 s).
    juce::StringArray arguments() const
    {
        for (int i = 0; i < 1000 && ! record.existsAsFile(); ++i)
            juce::Thread::sleep (10);

        juce::StringArray args;
        args.addTokens (record.loadFileAsString(), "\n", {});
        args.removeEmptyStrings();
        args.removeString ("--");
        return args;
    }

    juce::File bin, record;
    juce::String savedPath;
};

// Puts an "xdg-open" first on PATH for the test's duration that waits
// `seconds`, then ends with `status`: 3 and xdg-open's words on stderr, as on
// a desktop with no file browser for it, or 0. `finished` is there once it
// has ended.
struct ExitingOpener
{
    ExitingOpener (const juce::File& root, int status, const char* seconds = "0")
        : bin (root.getChildFile ("exiting-bin")), finished (root.getChildFile ("opener finished"))
    {
        bin.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nsleep " + juce::String (seconds) + "\n"
                                + (status != 0 ? "echo \"xdg-open: no method available for opening '$1'\" >&2\n" : "")
                                + ": > '" + finished.getFullPathName() + "'\nexit " + juce::String (status) + "\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", (bin.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    ~ExitingOpener() { ::setenv ("PATH", savedPath.toRawUTF8(), 1); }

    juce::File bin, finished;
    juce::String savedPath;
};

// The handler as the editor's second base, off-screen, with hooks that record.
struct FakeEditor : juce::AudioProcessorEditor, QelMainMenuHandler
{
    explicit FakeEditor (Qeltrivexv2AudioProcessor& p)
        : juce::AudioProcessorEditor (p), QelMainMenuHandler (p, *this)
    {
        setSize (880, 504);
    }

    void resized() override { ++layouts; }

    juce::StringArray getRenderingEngines() override
    {
        return openGLOffered ? juce::StringArray { "Software Renderer", "OpenGL Renderer" }
                             : juce::StringArray { "Software Renderer" };
    }
    void setRenderingEngine (int index) override { engineRequests.add (index); attached = index == 1; }
    bool isOpenGLRendering() override { return attached && openGLWorks; }
    void detachOpenGL() override { attached = false; ++detaches; }
    void applySkin() override { ++skinApplications; }

    std::unique_ptr<juce::OutputStream> openPresetOutput (const juce::File& file) override
    {
        if (failingWrites)
            return std::make_unique<FailingStream>();
        return QelMainMenuHandler::openPresetOutput (file);
    }

    // Takes the first bytes, then reports every write as failed (a full disk).
    struct FailingStream : juce::OutputStream
    {
        void flush() override {}
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return written; }
        bool write (const void*, size_t n) override
        {
            if (written > 10)
                return false;
            written += (juce::int64) n;
            return written <= 10;
        }
        juce::int64 written = 0;
    };

    using QelMainMenuHandler::applyResizeLimits;

    bool openGLOffered = true, openGLWorks = false, attached = false, failingWrites = false;
    juce::Array<int> engineRequests;
    int detaches = 0, skinApplications = 0, layouts = 0;
};

// A processor with its settings and presets in a temporary XDG folder, an
// off-screen fake editor and the scripted dialogs installed.
class MenuHandlerTest : public ::testing::Test
{
protected:
    MenuHandlerTest()
    {
        processor = std::make_unique<Qeltrivexv2AudioProcessor>();
        editor = std::make_unique<FakeEditor> (*processor);
    }

    ~MenuHandlerTest() override
    {
        editor.reset();
        processor.reset();
    }

    juce::String stateText() { return processor->getStateXml()->toString(); }

    juce::File presetFolder() const { return folders.presetFolder(); }

    // Whether the settings file is written by `action`.
    template <typename Action>
    bool savesSettings (Action&& action)
    {
        folders.settingsFile().deleteFile();
        action();
        return folders.settingsFile().existsAsFile();
    }

    ScopedSettingsFolders folders;
    ScriptedInteraction dialogs;
    QelUserInteraction::ScopedReplacement replacement { dialogs };
    std::unique_ptr<Qeltrivexv2AudioProcessor> processor;
    std::unique_ptr<FakeEditor> editor;
};
