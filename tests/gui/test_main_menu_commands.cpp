/*
 * Checks what the main menu contains and what its command numbers do, then exercises the folder
 * opener on its own with real child processes. The menu tests send a number to the editor's
 * handler and compare settings, window size, parameters and the recorded dialogs, notices and
 * clipboard. The opener tests put a fake xdg-open first on PATH, take a baseline of this process's
 * children, pipes and sockets, open a folder, and run the message loop until nothing beyond the
 * baseline is left. PATH, signal handling and the working folder belong to the whole process, so
 * scoped objects change them and put them back. A last test repeats the framework's shutdown in a
 * separate process, which ends by its own exit code.
 */
#include "menu_handler_test_support.h"
#include "../support/MessagePump.h"
#include "gui/shell/QelFolderOpener.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// One menu entry cut down to what the tests compare. The defaulted equality lets a whole menu be
// checked with one vector comparison, so order, text, id and flags must all agree.
struct ItemRow
{
    juce::String text;
    int id;
    bool separator, ticked, subMenu;
    bool operator== (const ItemRow&) const = default;
};

// Lists the top level only. An entry with a submenu is marked by a flag, and the submenu's own
// rows have to be read separately through subMenuNamed.
std::vector<ItemRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<ItemRow> rows;
    juce::PopupMenu::MenuItemIterator it (menu);

    while (it.next())
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.text, item.itemID, item.isSeparator, item.isTicked, item.subMenu != nullptr });
    }
    return rows;
}

// The first entry with this text decides: the result is null when no entry has the name, and also
// when the entry found has no submenu. The pointer stays owned by the menu, so the menu must
// outlive its use.
const juce::PopupMenu* subMenuNamed (const juce::PopupMenu& menu, const juce::String& name)
{
    juce::PopupMenu::MenuItemIterator it (menu);

    while (it.next())
        if (it.getItem().text == name)
            return it.getItem().subMenu.get();
    return nullptr;
}

// Found by the test framework when a comparison fails, so that a differing row is printed as, say,
// "Use OpenGL 100000017 tick" and not as raw bytes.
std::ostream& operator<< (std::ostream& os, const ItemRow& r)
{
    return os << r.text << " " << r.id << (r.separator ? " sep" : "") << (r.ticked ? " tick" : "") << (r.subMenu ? " sub" : "");
}

// The processes this one started that have not been reaped yet, finished or not.
std::set<std::string> childProcesses()
{
    std::set<std::string> pids;
    // The kernel lists children under the thread that started them, so the lists of all threads
    // are joined; reading the main thread's alone would overlook a child started from another one.
    // A thread that ends meanwhile leaves a stream that does not open and adds nothing.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        std::ifstream children (task.getChildFile ("children").getFullPathName().toStdString());
        for (std::string pid; children >> pid;)
            pids.insert (pid);
    }
    return pids;
}

// How the process treats SIGCHLD, for the object's lifetime: as by default,
// ignored as some hosts have it (the kernel then reaps their children, and
// waiting on one fails with ECHILD), or with a handler that reaps every child
// that has ended, as other hosts do.
enum class ChildSignal { byDefault, ignored, reaped };

struct ScopedChildSignal
{
    explicit ScopedChildSignal (ChildSignal treatment)
    {
        struct sigaction action {};
        action.sa_handler = treatment == ChildSignal::ignored ? SIG_IGN
                          : treatment == ChildSignal::reaped  ? reapEveryChild
                                                              : SIG_DFL;
        // Without SA_RESTART a child's end could make a blocking call elsewhere in the test
        // process fail with EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset (&action.sa_mask);
        ::sigaction (SIGCHLD, &action, &saved);
    }
    ~ScopedChildSignal() { ::sigaction (SIGCHLD, &saved, nullptr); }

    static void reapEveryChild (int)
    {
        // The handler can interrupt code between a failed call and its look at errno. The last
        // waitpid here usually sets errno to ECHILD, so the old value is put back.
        const auto savedErrno = errno;
        // Loops because pending signals of one kind are merged: three children ending close
        // together may give a single SIGCHLD. WNOHANG makes the call return 0 when the children
        // left are still running, which ends the loop instead of blocking in a handler.
        while (::waitpid (-1, nullptr, WNOHANG) > 0) {}
        errno = savedErrno;
    }

    // The treatment found at construction, put back by the destructor. Objects of this type must
    // therefore end in the reverse order of their making.
    struct sigaction saved {};
};

// The pipes and sockets this process has open (listed by the standard
// library: the framework takes a socket's mode for a directory's).
std::set<std::string> openPipes()
{
    std::set<std::string> pipes;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator ("/proc/self/fd", error))
    {
        // The link reads like "pipe:[12345]", where the number identifies the pipe itself. Both
        // ends of one pipe share that text and make one entry in the set, so a pipe leaves the
        // result only when this process has closed both. A descriptor closed between listing and
        // reading gives an error and is passed over.
        const auto target = std::filesystem::read_symlink (fd.path(), error).string();
        if (! error && (target.starts_with ("pipe:") || target.starts_with ("socket:")))
            pipes.insert (target);
    }
    return pipes;
}

// A fake "xdg-open" first on PATH, running `body` once it has marked that it
// started.
struct FakeOpener
{
    // The members are initialised in the order they are declared, so bin has to stay ahead of
    // path, which is built from it. The previous PATH stays behind the fake's folder, as the
    // script bodies still need commands such as sleep and find. An interpreter that does not exist
    // gives a script that is found but cannot be executed.
    FakeOpener (const juce::File& root, const juce::String& body, const juce::String& interpreter = "/bin/sh")
        : bin (root.getChildFile ("bin")), started (root.getChildFile ("started")),
          path ("PATH", (bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {})).toStdString())
    {
        bin.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        // The redirection ": >" creates the marker without starting another process. The line
        // ending is fixed to "\n" because a carriage return after the #! line would become part of
        // the interpreter's name.
        script.replaceWithText ("#!" + interpreter + "\n: > '" + started.getFullPathName() + "'\n" + body + "\n", false, false, "\n");
        script.setExecutePermission (true);
    }

    juce::File bin, started;
    ScopedEnvironmentVariable path;
};

// The clicking thread as a host may have it, for the object's lifetime: a
// signal blocked, SIGINT and SIGPIPE ignored, a descriptor not marked
// close-on-exec, and a working folder of its own (a USB stick's, say).
struct ScopedHostSignalsAndDescriptor
{
    explicit ScopedHostSignalsAndDescriptor (const juce::File& workingFolder)
        : savedFolder (juce::File::getCurrentWorkingDirectory())
    {
        EXPECT_TRUE (workingFolder.setAsCurrentWorkingDirectory());

        sigset_t blocked;
        sigemptyset (&blocked);
        sigaddset (&blocked, SIGUSR1);
        ::pthread_sigmask (SIG_BLOCK, &blocked, &savedMask);

        // Ignoring is used here, not a handler, because an ignored signal stays ignored across
        // exec while a handled one falls back to the default. The blocked mask is inherited too,
        // so both would reach an opener unless they are reset on the way.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        ::sigaction (SIGINT, &ignore, &savedInterrupt);
        ::sigaction (SIGPIPE, &ignore, &savedPipe);

        // Plain pipe() sets no close-on-exec flag, so these two descriptors survive an exec and
        // would show up in the opener if nothing closed them.
        EXPECT_EQ (::pipe (inherited), 0);
    }

    ~ScopedHostSignalsAndDescriptor()
    {
        ::close (inherited[0]);
        ::close (inherited[1]);
        ::sigaction (SIGPIPE, &savedPipe, nullptr);
        ::sigaction (SIGINT, &savedInterrupt, nullptr);
        ::pthread_sigmask (SIG_SETMASK, &savedMask, nullptr);
        savedFolder.setAsCurrentWorkingDirectory();
    }

    juce::File savedFolder;
    sigset_t savedMask {};
    struct sigaction savedInterrupt {}, savedPipe {};
    // Starts at -1 so that, if the pipe could not be made, the destructor's close calls fail
    // harmlessly and do not hit descriptor 0, 1 or 2.
    int inherited[2] { -1, -1 };
};

// The folder opener alone: how an opener's end is learnt, whatever the
// process does with SIGCHLD (the parameter).
class FolderOpenerTest : public ::testing::TestWithParam<ChildSignal>
{
protected:
    // Whether every process, pipe and socket started since the baseline has
    // gone (an earlier test's may go too, and are not waited for).
    static bool nothingLeftSince (const std::set<std::string>& children, const std::set<std::string>& pipes)
    {
        // True when everything in now was already in before. With before {10, 20}, now {20} passes
        // and now {20, 31} does not. std::includes needs both ranges sorted the same way, which
        // std::set gives.
        const auto within = [] (const std::set<std::string>& now, const std::set<std::string>& before)
        { return std::includes (before.begin(), before.end(), now.begin(), now.end()); };
        return within (childProcesses(), children) && within (openPipes(), pipes);
    }

    // Opens the folder with the opener running `body`, and waits until the
    // opener is done with: nothing of it left unreaped, its channel closed.
    // Returns how often it was told as failed.
    int timesToldFailed (const juce::String& body, const juce::String& interpreter = "/bin/sh")
    {
        const FakeOpener opener (folders.root, body, interpreter);
        // The baselines have to be taken before openFolder, otherwise the opener's own process and
        // channel would count as having been there already and the wait below would end at once.
        const auto children = childProcesses();
        const auto pipes = openPipes();

        int failed = 0;
        EXPECT_EQ (QelFolderOpener::openFolder (folders.root, [&] { ++failed; }), QelFolderOpener::Outcome::opened);
        // The loop must be pumped, not slept through, because the opener's end is noticed from a
        // timer on it. The failure count is read only after everything has gone, so a second
        // report made before then would be counted too.
        EXPECT_TRUE (qeltest::pumpUntil ([&] { return nothingLeftSince (children, pipes); }, 60000))
            << "the opener is still waited on";
        return failed;
    }

    ScopedSettingsFolders folders;
    // Declared after the folders, so the signal treatment is put back before they are removed. The
    // parameter is already set when the fixture is constructed, which is why GetParam can be used
    // here.
    ScopedChildSignal childSignal { GetParam() };
};
} // namespace

TEST_F (MenuHandlerTest, MenuHasTheItemsIdsSeparatorsAndTicksOfEverySwitchCombination)
{
    for (int combination = 0; combination < 8; ++combination)
    {
        // Bit 0 is OpenGL, bit 1 the corner resizer and bit 2 the skin. Combination 5, binary 101,
        // is OpenGL on, corner off, skin 1; eight rounds cover each mix once.
        const bool openGl = (combination & 1) != 0, corner = (combination & 2) != 0;
        const int skin = (combination >> 2) & 1;
        SCOPED_TRACE (combination);

        const auto menu = editor->buildMainMenu (openGl, corner, skin);
        const ItemRow sep { {}, 0, true, false, false };
        // The ids do not follow the order on screen: "Copy to Clipboard" is 15 past the base and
        // stands before "Initialize All Param Values" at 3. The two submenu entries carry id 0, as
        // choosing them is no command.
        const std::vector<ItemRow> expected {
            { "Save", 100000001, false, false, false },
            { "Save as...", 100000002, false, false, false },
            { "Copy to Clipboard", 100000015, false, false, false },
            { "Paste From Clipboard", 100000016, false, false, false },
            sep,
            { "Initialize All Param Values", 100000003, false, false, false },
            sep,
            { "Set Preset Folder Location", 100000006, false, false, false },
            { "Open Preset Folder", 100000007, false, false, false },
            sep,
            { "Use Corner Resizer", 100000018, false, corner, false },
            { "Resize", 0, false, false, true },
            sep,
            { "Skin", 0, false, false, true },
            sep,
            { "Use OpenGL", 100000017, false, openGl, false },
            sep,
            { "Reset Window Size", 100000014, false, false, false },
            sep,
            { "Visit Qelwerk", 100000008, false, false, false },
            { "Go to Manual Page", 100000009, false, false, false },
            { "Bug Report", 100000010, false, false, false },
            sep,
            { "About", 100000013, false, false, false },
        };
        EXPECT_EQ (rowsOf (menu), expected);

        std::vector<ItemRow> sizes;
        // Index 5 gives "100%" with id 100000024, and index 15 gives "200%" with id 100000034,
        // right below the first skin id. Adding a size would therefore run into the skin commands.
        for (int i = 0; i < 16; ++i)
            sizes.push_back ({ juce::String (50 + 10 * i) + "%", 100000019 + i, false, false, false });
        // An assertion that stops the test, since the next line dereferences the same pointer.
        ASSERT_NE (subMenuNamed (menu, "Resize"), nullptr);
        EXPECT_EQ (rowsOf (*subMenuNamed (menu, "Resize")), sizes);

        const std::vector<ItemRow> skins { { "Dark", 100000035, false, skin == 0, false },
                                           { "Light", 100000036, false, skin == 1, false } };
        ASSERT_NE (subMenuNamed (menu, "Skin"), nullptr);
        EXPECT_EQ (rowsOf (*subMenuNamed (menu, "Skin")), skins);
    }
}

TEST_F (MenuHandlerTest, NumbersThatAreNeitherCommandNorPresetDoNothing)
{
    const auto before = stateText();
    editor->presetList = { presetFolder().getChildFile ("a.zip").getFullPathName() };

    // 100000004, 5, 11 and 12 are gaps between ids the menu uses, 100000000 lies just below the
    // first and 100000037 just above the last. 0 is also what a popup menu returns when it is
    // dismissed without a choice.
    for (int number : { 0, -1, 2, 4, 100000000, 100000004, 100000005, 100000011, 100000012, 100000037 })
        editor->handleMainMenuResult (number);

    EXPECT_EQ (stateText(), before);
    EXPECT_EQ (editor->getWidth(), 880);
    EXPECT_EQ (editor->getHeight(), 504);
    EXPECT_TRUE (dialogs.notices.isEmpty());
    EXPECT_TRUE (dialogs.questions.empty());
    EXPECT_TRUE (dialogs.choosers.empty());
}

TEST_F (MenuHandlerTest, ResizeGivesTheSixteenSizesInBothModesAndSavesOnlyAChangedScale)
{
    // 880 by 504 times the scale, with fractions cut off and not rounded: at 120% the height is
    // 604.8 and 604 is expected. The compact heights follow the same rule from 283, so 50% gives
    // 141.5 and then 141.
    const int full[16][2] = { { 440, 252 }, { 528, 302 }, { 616, 352 }, { 704, 403 }, { 792, 453 }, { 880, 504 },
                              { 968, 554 }, { 1056, 604 }, { 1144, 655 }, { 1232, 705 }, { 1320, 756 }, { 1408, 806 },
                              { 1496, 856 }, { 1584, 907 }, { 1672, 957 }, { 1760, 1008 } };
    const int compactHeights[16] = { 141, 169, 198, 226, 254, 283, 311, 339, 367, 396, 424, 452, 481, 509, 537, 566 };

    for (int mode = 0; mode < 2; ++mode)
    {
        processor->settings.setWindowMode (mode == 1);

        for (int i = 0; i < 16; ++i)
        {
            SCOPED_TRACE (juce::String (mode) + " " + juce::String (i));
            // 3.0 is none of the sixteen scales, so each command has a change to save, whatever
            // the round before left behind.
            processor->settings.setWindowScaleFactor (3.0f);
            EXPECT_TRUE (savesSettings ([&] { editor->handleMainMenuResult (100000019 + i); }));
            EXPECT_EQ (editor->getWidth(), full[i][0]);
            EXPECT_EQ (editor->getHeight(), mode == 0 ? full[i][1] : compactHeights[i]);
            // Compared exactly, so the stored value must equal this float expression. A scale
            // worked out another way, as a percentage divided by 100 for instance, can differ in
            // the last bit and fail here.
            EXPECT_EQ (processor->settings.windowScaleFactor(), 0.5f + 0.1f * (float) i);
        }
    }

    processor->settings.setWindowScaleFactor (1.0f);
    EXPECT_FALSE (savesSettings ([&] { editor->handleMainMenuResult (100000024); }));   // "100%" at scale 1

    // A comparison with NaN is false whichever side it stands on, so a check of the form "differs
    // by more than a little" would take NaN for unchanged and never replace it. The command has to
    // treat it as a change.
    processor->settings.setWindowScaleFactor (std::nanf (""));
    EXPECT_TRUE (savesSettings ([&] { editor->handleMainMenuResult (100000024); }));
    EXPECT_EQ (processor->settings.windowScaleFactor(), 1.0f);
}

TEST_F (MenuHandlerTest, ResetWindowSizeInCompactModeGives880By283AndScaleOne)
{
    processor->settings.setWindowMode (true);
    processor->settings.setWindowScaleFactor (1.7f);
    // The compact size at 170%, so both the size and the scale have something to return from. The
    // reset must keep the compact mode: 283 is expected below, not the 504 of the full window.
    editor->setSize (1496, 481);

    EXPECT_TRUE (savesSettings ([&] { editor->handleMainMenuResult (100000014); }));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 880, 283));
    EXPECT_EQ (processor->settings.windowScaleFactor(), 1.0f);
}

TEST_F (MenuHandlerTest, CornerResizerTwiceReturnsToTheFirstStateSavingEachTimeWithTheModesLimits)
{
    processor->settings.setResizeCornerOn (false);
    processor->settings.setWindowMode (true);
    editor->setResizable (false, false);
    const int layoutsBefore = editor->layouts;

    EXPECT_TRUE (savesSettings ([&] { editor->handleMainMenuResult (100000018); }));
    EXPECT_TRUE (processor->settings.resizeCornerOn());
    EXPECT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are 0.4 and 8 times the compact size: 880 * 0.4 is 352, 283 * 0.4 is 113.2 cut to
    // 113, and the maximum is 7040 by 2264. The aspect ratio comes from 880 by 283 itself, since
    // 352 / 113 would be slightly off.
    EXPECT_EQ (constrainer->getMinimumWidth(), 352);
    EXPECT_EQ (constrainer->getMinimumHeight(), 113);
    EXPECT_EQ (constrainer->getMaximumWidth(), 7040);
    EXPECT_EQ (constrainer->getMaximumHeight(), 2264);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 880.0 / 283.0, 1e-9);
    EXPECT_GT (editor->layouts, layoutsBefore);

    EXPECT_TRUE (savesSettings ([&] { editor->handleMainMenuResult (100000018); }));
    EXPECT_FALSE (processor->settings.resizeCornerOn());
    EXPECT_FALSE (editor->isResizable());
}

TEST_F (MenuHandlerTest, UseOpenGLAsksTheWindowAndTheTickShowsWhatDraws)
{
    // Builds the menu anew at each call, because a menu already built keeps the tick it was made
    // with.
    auto openGlTicked = [this]
    {
        for (const auto& row : rowsOf (editor->buildCurrentMainMenu()))
            if (row.id == 100000017)
                return row.ticked;
        return false;
    };

    processor->settings.setOpenGlOn (false);

    // The context attaches and the command returns; the window tells later.
    editor->handleMainMenuResult (100000017);
    EXPECT_TRUE (editor->attached);
    EXPECT_FALSE (openGlTicked()) << "nothing draws with OpenGL yet";
    // A second click while the context is still starting must neither queue another request nor
    // switch it off again, which is why the request count stays at 1.
    editor->handleMainMenuResult (100000017);   // still unticked: already on its way
    EXPECT_EQ (editor->engineRequests.size(), 1);
    editor->openGLStartFinished (false);        // it never came up
    EXPECT_FALSE (processor->settings.openGlOn());
    EXPECT_FALSE (editor->attached);
    EXPECT_FALSE (openGlTicked());

    // No OpenGL renderer offered at all.
    editor->openGLOffered = false;
    editor->handleMainMenuResult (100000017);
    EXPECT_FALSE (processor->settings.openGlOn());

    editor->openGLOffered = true;
    editor->openGLWorks = true;
    editor->handleMainMenuResult (100000017);
    editor->openGLStartFinished (true);
    EXPECT_TRUE (processor->settings.openGlOn());
    EXPECT_TRUE (openGlTicked());
    // Asking for the engine is recorded apart from storing the setting: the setting is on only now
    // that the start has been reported as successful.
    EXPECT_EQ (editor->engineRequests.getLast(), 1);

    editor->handleMainMenuResult (100000017);
    EXPECT_FALSE (processor->settings.openGlOn());
    EXPECT_FALSE (editor->attached);
    EXPECT_FALSE (openGlTicked());

    // Opened with the setting on where OpenGL does not come up: no tick, the
    // stored setting stays, and the command (unticked) switches it on again.
    processor->settings.setOpenGlOn (true);
    editor->openGLWorks = false;
    // Here the failure comes from opening the window, not from a command, so the stored choice
    // survives. The command after it must go by the tick: going by the stored setting, which is
    // on, it would switch OpenGL off.
    editor->setRenderingEngine (1);             // as the window does when it opens
    editor->openGLStartFinished (false);
    EXPECT_TRUE (processor->settings.openGlOn());
    EXPECT_FALSE (editor->attached);
    EXPECT_FALSE (openGlTicked());
    editor->openGLWorks = true;
    editor->handleMainMenuResult (100000017);
    editor->openGLStartFinished (true);
    EXPECT_TRUE (processor->settings.openGlOn());
    EXPECT_TRUE (openGlTicked());
}

TEST_F (MenuHandlerTest, SkinCommandsStoreSaveAndRecolour)
{
    // Light comes first so that the Dark command after it is sure to change the stored theme, from
    // 1 to 0. The count of two at the end shows that each command recoloured the editor once.
    EXPECT_TRUE (savesSettings ([&] { editor->handleMainMenuResult (100000036); }));
    EXPECT_EQ (processor->settings.skinTheme(), 1);
    EXPECT_TRUE (savesSettings ([&] { editor->handleMainMenuResult (100000035); }));
    EXPECT_EQ (processor->settings.skinTheme(), 0);
    EXPECT_EQ (editor->skinApplications, 2);
}

TEST_F (MenuHandlerTest, AboutShowsProductVersionMakerAndFonts)
{
    editor->handleMainMenuResult (100000013);
    ASSERT_EQ (dialogs.notices.size(), 1);
    for (auto* text : { "QEL-Trivexv2", QEL_VERSION_TEXT, "Qelwerk", "Roboto", "Apache License 2.0", "Passero One",
                        "SIL Open Font License 1.1", "[close]" })
        EXPECT_TRUE (dialogs.notices[0].contains (text)) << text;
    EXPECT_EQ (dialogs.noticeIcons, std::vector { juce::MessageBoxIconType::NoIcon });
}

//==============================================================================
TEST_F (MenuHandlerTest, InitializeAllSetsDefaultsInOneUndoStepAndTheNextSaveAsksForAName)
{
    const auto& tables = ParameterTables::shared();
    processor->undoManager.beginNewTransaction();
    // Every seventh parameter goes to the end of its range farther from its default: a default of
    // 0.8 becomes 0, one of 0.2 becomes 1. The reset then has a distance of at least 0.5 to cover
    // for each, which a rounding error could not hide.
    for (int i = 0; i < ParameterTables::numParameters; i += 7)
        processor->setParamByIndex (i, processor->defaultProportion (i) > 0.5f ? 0.0f : 1.0f);
    processor->settings.setPresetName ("Bass");
    processor->settings.setLastPresetFolder (presetFolder().getChildFile ("Bass.zip").getFullPathName());
    // Closes the edits above into a transaction of their own. Without it the single undo further
    // down could take them back together with the reset, and the values in changed would not
    // return.
    processor->undoManager.beginNewTransaction();

    std::vector<float> changed;
    for (int i = 0; i < ParameterTables::numParameters; ++i)
        changed.push_back (normalisedValue (*processor, i));

    editor->handleMainMenuResult (100000003);

    for (int i = 0; i < ParameterTables::numParameters; ++i)
        ASSERT_NEAR (normalisedValue (*processor, i), processor->defaultProportion (i), 1e-6f) << tables.ids[i];
    EXPECT_EQ (processor->settings.presetName(), "init*");
    EXPECT_TRUE (processor->settings.lastPresetFolder().isEmpty());

    processor->undoManager.undo();
    for (int i = 0; i < ParameterTables::numParameters; ++i)
        ASSERT_NEAR (normalisedValue (*processor, i), changed[(size_t) i], 1e-6f) << tables.ids[i];

    // The undo brought back the parameters but not the path of the last preset. With that path
    // empty there is no file to ask about overwriting, so Save goes straight to the chooser, as
    // Save as does.
    editor->handleMainMenuResult (100000001);
    EXPECT_TRUE (dialogs.questions.empty());
    ASSERT_EQ (dialogs.choosers.size(), 1u);
    EXPECT_EQ (dialogs.choosers[0].kind, "save");
}

//==============================================================================
TEST_F (MenuHandlerTest, CopyThenPasteRestoresTheStateAsOneUndoStep)
{
    processor->setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.7f);
    const auto copied = stateText();

    editor->handleMainMenuResult (100000015);
    EXPECT_TRUE (dialogs.clipboard.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (dialogs.clipboard.contains ("DOCTYPE"));
    EXPECT_GT (juce::StringArray::fromLines (dialogs.clipboard).size(), 3);

    // The two edits need a transaction separate from the paste. The undo below must then land on
    // 0.2 and 0.1, the values right before the paste, and not on the copied state.
    processor->undoManager.beginNewTransaction();
    processor->setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.2f);
    processor->setParamByIndex (paramIndex ("seqrow1_stp_vel5"), 0.1f);
    processor->settings.setPresetName ("changed");
    processor->undoManager.beginNewTransaction();

    editor->handleMainMenuResult (100000016);
    EXPECT_EQ (stateText(), copied);

    processor->undoManager.undo();
    EXPECT_NEAR (normalisedValue (*processor, paramIndex ("seqrow1_stp_ptch3")), 0.2f, 1e-6f);
    EXPECT_NEAR (normalisedValue (*processor, paramIndex ("seqrow1_stp_vel5")), 0.1f, 1e-6f);
}

TEST_F (MenuHandlerTest, PasteRefusesAnythingButAStateDocumentSilently)
{
    editor->handleMainMenuResult (100000015);
    const auto valid = dialogs.clipboard;
    // Moves the state away from the copied text. The oversized entry below is that text with
    // padding added, so if it were accepted the parameter would leave 0.5 and the comparison would
    // show it.
    processor->setParamByIndex (paramIndex ("seqrow1_stp_ptch3"), 0.5f);
    const auto before = stateText();

    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<QELTRIVEXV2>";

    // Covers text that is empty, not XML, cut short or under a foreign root, entity declarations,
    // 5000 nested elements never closed, a binary attribute stating a size of 99999999 before four
    // characters, an otherwise valid state with 16 MiB of padding, and control characters. Each
    // must be turned down without a notice and without a partial change.
    const juce::String refused[] = {
        {},
        "not xml at all",
        "<QELTRIVEXV2",
        "<OTHER presetName=\"x\"/>",
        "<!DOCTYPE QELTRIVEXV2 [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><QELTRIVEXV2 presetName=\"&b;\"/>",
        deep,
        "<QELTRIVEXV2 base64:x=\"99999999.AAAA\"/>",
        valid.replace ("<QELTRIVEXV2", "<QELTRIVEXV2 pad=\"" + juce::String::repeatedString ("x", 16 * 1024 * 1024) + "\""),
        juce::String::fromUTF8 ("\xef\xbf\xbf\x01\x02 <QELTRIVEXV2/"),
    };

    for (const auto& text : refused)
    {
        dialogs.clipboard = text;
        editor->handleMainMenuResult (100000016);
        ASSERT_EQ (stateText(), before) << text.substring (0, 80);
    }
    EXPECT_TRUE (dialogs.notices.isEmpty());
}

TEST_F (MenuHandlerTest, ACopyOrPasteTheClipboardFailsIsToldAndChangesNothing)
{
    // The text has to survive the failed copy. The paste is then tried against the same failing
    // clipboard, so each command gives one notice, in the order they were sent.
    dialogs.clipboard = "kept";
    dialogs.clipboardFails = true;
    const auto before = stateText();

    editor->handleMainMenuResult (100000015);
    editor->handleMainMenuResult (100000016);

    EXPECT_EQ (stateText(), before);
    EXPECT_EQ (dialogs.clipboard, "kept");
    EXPECT_EQ (dialogs.notices, (juce::StringArray { "State could not be copied to the clipboard [ok]",
                                                     "State could not be pasted\n(the clipboard could not be read) [ok]" }));
    EXPECT_EQ (dialogs.noticeIcons, std::vector (2, juce::MessageBoxIconType::WarningIcon));
}

//==============================================================================
TEST_F (MenuHandlerTest, SetPresetFolderStartsAboveTheCurrentOneAndStoresTheChoice)
{
    const auto current = folders.root.getChildFile ("presets/current");
    processor->settings.setPresetFolder (current.getFullPathName());

    editor->handleMainMenuResult (100000006);
    ASSERT_EQ (dialogs.choosers.size(), 1u);
    EXPECT_EQ (dialogs.choosers[0].kind, "folder");
    EXPECT_EQ (dialogs.choosers[0].title, "Select Preset Folder of QEL-Trivexv2");
    EXPECT_EQ (dialogs.choosers[0].start, current.getParentDirectory());

    const auto chosen = folders.root.getChildFile ("elsewhere");
    // Saving is measured around the answer, not around the menu command: the command only opens
    // the chooser, and the folder is stored when the choice comes back.
    EXPECT_TRUE (savesSettings ([&] { dialogs.choose (chosen); }));
    EXPECT_EQ (processor->settings.presetFolder(), chosen.getFullPathName());
}

TEST_F (MenuHandlerTest, ContinuationsDoNothingOnceTheEditorHasClosed)
{
    // With a last preset known, Save asks a question first; without one it would open a chooser,
    // and the answers given below would no longer match the dialogs.
    processor->settings.setLastPresetFolder (presetFolder().getChildFile ("a.zip").getFullPathName());
    editor->handleMainMenuResult (100000001);   // question open
    editor->handleMainMenuResult (100000002);   // chooser open
    editor->handleMainMenuResult (100000006);   // chooser open
    editor.reset();

    // The three answers arrive after the editor is destroyed, so a continuation must notice this
    // before touching it. The processor is still alive, which is why a folder stored too late
    // would show in its settings.
    dialogs.answer (true);
    dialogs.choose (presetFolder().getChildFile ("b.qelpreset"));
    dialogs.choose (folders.root.getChildFile ("other"));

    EXPECT_FALSE (presetFolder().getChildFile ("a.zip").exists());
    EXPECT_FALSE (presetFolder().getChildFile ("b.zip").exists());
    EXPECT_NE (processor->settings.presetFolder(), folders.root.getChildFile ("other").getFullPathName());
}


TEST_F (MenuHandlerTest, OpenPresetFolderPassesAHostileNameAsOneArgumentAndRunsNothingElse)
{
    RecordingOpener opener (folders.root);
    const auto work = folders.root.getChildFile ("work");
    work.createDirectory();
    // The name holds quotes, spaces and two forms of command substitution. Passed through a shell
    // it would split into several arguments or run touch. The working folder is set to work
    // because the touched names are relative and would appear there.
    const auto folder = work.getChildFile ("a\"$(touch pwned)\"b `touch pwned2` 'q'");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    processor->settings.setPresetFolder (folder.getFullPathName());

    const auto previousDirectory = juce::File::getCurrentWorkingDirectory();
    work.setAsCurrentWorkingDirectory();
    editor->handleMainMenuResult (100000007);
    const auto args = opener.arguments();
    previousDirectory.setAsCurrentWorkingDirectory();

    // The arguments are joined with "|", so a name split at a space would show up as extra bars
    // instead of blending into the same text.
    EXPECT_EQ (args.joinIntoString ("|").toStdString(), folder.getFullPathName().toStdString());
    EXPECT_FALSE (work.getChildFile ("pwned").exists());
    EXPECT_FALSE (work.getChildFile ("pwned2").exists());
    EXPECT_TRUE (dialogs.notices.isEmpty());
}

TEST_F (MenuHandlerTest, OpenPresetFolderRefusesWhatIsNotAFolder)
{
    RecordingOpener opener (folders.root);
    // An executable script in place of a folder: if the path itself were launched, it would leave
    // the file ran behind. That shows a different mistake from calling the opener, which the
    // record would show.
    const auto file = folders.root.getChildFile ("runme");
    file.replaceWithText ("#!/bin/sh\ntouch '" + folders.root.getChildFile ("ran").getFullPathName() + "'\n", false, false, "\n");
    file.setExecutePermission (true);

    const auto before = childProcesses();
    for (const auto& path : { file.getFullPathName(), folders.root.getChildFile ("missing").getFullPathName(),
                              juce::String ("relative/folder") })
    {
        processor->settings.setPresetFolder (path);
        editor->handleMainMenuResult (100000007);

        // Nothing was started: a process started here would still be listed,
        // as the opener reaps the ones it started only from its timer.
        for (const auto& pid : childProcesses())
            EXPECT_EQ (before.count (pid), 1u) << path << " started process " << pid;
    }

    EXPECT_EQ (dialogs.notices, juce::StringArray ({ "Preset folder not found [ok]", "Preset folder not found [ok]",
                                                     "Preset folder not found [ok]" }));
    EXPECT_EQ (dialogs.noticeIcons, std::vector (3, juce::MessageBoxIconType::NoIcon)) << "the plug-in menu's alert has no icon";
    EXPECT_FALSE (opener.record.exists());
    EXPECT_FALSE (folders.root.getChildFile ("ran").exists());

    // An empty folder text does nothing at all.
    processor->settings.setPresetFolder (juce::String());
    editor->handleMainMenuResult (100000007);
    EXPECT_EQ (dialogs.notices.size(), 3);
}

// An opener that starts and fails (xdg-open's 3 on a desktop with no file
// browser) is told too, when it has ended.
TEST_F (MenuHandlerTest, OpenPresetFolderTellsAnOpenerThatStartsAndFails)
{
    ExitingOpener opener (folders.root, 3);
    processor->settings.setPresetFolder (folders.root.getFullPathName());
    editor->handleMainMenuResult (100000007);
    // The notice cannot be expected as soon as the command returns, because the failure is known
    // only once the opener has ended and the message loop has run.
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return ! dialogs.notices.isEmpty(); }, 60000));
    EXPECT_TRUE (opener.finished.exists());
    EXPECT_EQ (dialogs.notices, juce::StringArray ("Preset folder could not be opened [ok]"));
    EXPECT_EQ (dialogs.noticeIcons, std::vector { juce::MessageBoxIconType::WarningIcon });
}

TEST_F (MenuHandlerTest, OpenPresetFolderTellsWhenNoOpenerCanBeStarted)
{
    const auto savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    const auto emptyBin = folders.root.getChildFile ("emptybin");
    // PATH holds nothing but this empty folder, so no real xdg-open can be found. It is put back
    // right after the command and the notice is checked without pumping, so this failure has to be
    // told before the command returns.
    emptyBin.createDirectory();
    ::setenv ("PATH", emptyBin.getFullPathName().toRawUTF8(), 1);

    processor->settings.setPresetFolder (folders.root.getFullPathName());
    editor->handleMainMenuResult (100000007);
    ::setenv ("PATH", savedPath.toRawUTF8(), 1);

    EXPECT_EQ (dialogs.notices, juce::StringArray ("Preset folder could not be opened [ok]"));
    EXPECT_EQ (dialogs.noticeIcons, std::vector { juce::MessageBoxIconType::WarningIcon });
}

// What the opener's end is told as, however the host reaps: a non-zero
// status (xdg-open's 3 with no file browser for the folder), an end by a
// signal, and an opener that cannot be executed are failures; 0 is not.
TEST_P (FolderOpenerTest, AnOpenerIsToldAsFailedUnlessItExitsWithZero)
{
    // With the interpreter missing, the script is found on PATH and openFolder still answers
    // opened; only the exec fails, so it is reported through the same callback as a bad exit
    // status. "kill -KILL $$" makes the shell end itself by a signal, leaving no exit status to
    // read.
    struct Case { const char* name; juce::String body, interpreter; int toldFailed; };
    const Case cases[] {
        { "exits 3", "exit 3", "/bin/sh", 1 },
        { "killed by a signal", "kill -KILL $$", "/bin/sh", 1 },
        { "interpreter missing", "exit 0", "/nonexistent/sh", 1 },
        { "exits 0", "exit 0", "/bin/sh", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (timesToldFailed (c.body, c.interpreter), c.toldFailed);
    }
}

// The process between the plug-in and the opener ended before it could say
// how the opener ended: that is a failure, and the opener is not waited on.
TEST_P (FolderOpenerTest, AnOpenerWhoseEndCannotBeLearntIsToldAsFailed)
{
    // Runs until the test's folder is removed.
    const FakeOpener opener (folders.root, "while [ -e \"$1\" ]; do sleep 0.1; done");
    const auto children = childProcesses();
    const auto pipes = openPipes();

    int failed = 0;
    ASSERT_EQ (QelFolderOpener::openFolder (folders.root, [&] { ++failed; }), QelFolderOpener::Outcome::opened);
    // Waits for the fake's marker, so the process in between is killed while the opener is already
    // running and not before it was started.
    ASSERT_TRUE (qeltest::pumpUntil ([&] { return opener.started.exists(); }, 60000));

    // The opener is a child of the process in between and so is absent from this list. Exactly one
    // new entry is expected, and it is the one to kill.
    std::set<std::string> started;
    for (const auto& pid : childProcesses())
        if (children.count (pid) == 0)
            started.insert (pid);
    ASSERT_EQ (started.size(), 1u);
    ASSERT_EQ (::kill (std::stoi (*started.begin()), SIGKILL), 0);

    // The fake is still looping here, as its folder exists until the test ends. The wait succeeds
    // only if the plug-in's side gives up its child and channel without waiting for the opener.
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return nothingLeftSince (children, pipes); }, 60000));
    EXPECT_EQ (failed, 1);
}

// The opener runs with nothing of the host: its standard streams on
// /dev/null and no other descriptor (the shell reading its script aside), no
// blocked or ignored signal, a session of its own, so a terminal's Ctrl-C to
// the host does not reach it, and / as its working folder, so the file
// browser it starts holds no folder of the host's (a stick stays unmountable).
TEST_P (FolderOpenerTest, TheOpenerGetsNoDescriptorSignalStateSessionOrWorkingFolderOfTheHost)
{
    // The signal state is read first, by the shell itself: the shell sets
    // its own mask anew once it has started a command.
    const auto view = folders.root.getChildFile ("view"), descriptorList = folders.root.getChildFile ("descriptors");
    // The report is written under this name and renamed at the end, so the file called view exists
    // only when the report is complete.
    const auto part = view.getFullPathName() + ".part";
    // "Sig[BI]*" picks the SigBlk and SigIgn lines of the status file. $$ stays the shell's own
    // process id inside the commands it starts, so find, cut and readlink describe the opener and
    // not themselves. Field 6 of the stat file is the session id, and "%f %l" prints a
    // descriptor's number and target, such as "0 /dev/null".
    const auto body = "while read -r line; do case $line in Sig[BI]*) echo \"$line\";; esac; done < /proc/$$/status > '" + part + "'\n"
                      "find /proc/$$/fd -mindepth 1 -fprintf '" + descriptorList.getFullPathName() + "' '%f %l\\n'\n"
                      "echo \"Sid: $(cut -d ' ' -f 6 /proc/$$/stat)\" >> '" + part + "'\n"
                      "echo \"Cwd: $(readlink /proc/$$/cwd)\" >> '" + part + "'\n"
                      "mv '" + part + "' '" + view.getFullPathName() + "'";
    {
        const auto hostFolder = folders.root.getChildFile ("host's folder");
        ASSERT_TRUE (hostFolder.createDirectory().wasOk());
        // Limited to this block, so the mask, the ignored signals and the working folder are back
        // to normal before the results are read.
        const ScopedHostSignalsAndDescriptor host (hostFolder);
        EXPECT_EQ (timesToldFailed (body), 0);
    }
    ASSERT_TRUE (view.existsAsFile());

    const auto script = folders.root.getChildFile ("bin/xdg-open").getFullPathName();
    juce::StringArray descriptors, signalState;
    juce::String session, workingFolder;
    for (const auto& line : juce::StringArray::fromLines ((view.loadFileAsString() + descriptorList.loadFileAsString()).trim()))
    {
        if (line.startsWith ("Sig"))
            signalState.add (line);
        else if (line.startsWith ("Sid: "))
            session = line.fromFirstOccurrenceOf ("Sid: ", false, false);
        else if (line.startsWith ("Cwd: "))
            workingFolder = line.fromFirstOccurrenceOf ("Cwd: ", false, false);
        else if (! line.endsWith (" " + script))
            descriptors.add (line);
    }
    // find lists the entries in the order the kernel gives them, so they are sorted before being
    // compared as one text.
    descriptors.sort (false);

    EXPECT_EQ (descriptors.joinIntoString ("|").toStdString(), "0 /dev/null|1 /dev/null|2 /dev/null");
    // Each signal is one bit, counted from 1. In the usual Linux numbering the blocked SIGUSR1
    // (10) would show as 200 at the end, and ignored SIGINT (2) and SIGPIPE (13) as 1002. The runs
    // with SIGCHLD ignored need that signal reset as well.
    EXPECT_EQ (signalState.joinIntoString ("|").toStdString(), "SigBlk:\t0000000000000000|SigIgn:\t0000000000000000");
    // The check for text is needed because containsOnly is also true for an empty string, which is
    // what a lost "Sid: " line would leave.
    EXPECT_TRUE (session.containsOnly ("0123456789") && session.isNotEmpty()) << session;
    EXPECT_NE (session.getIntValue(), (int) ::getsid (0));
    EXPECT_EQ (workingFolder.toStdString(), "/");
}

// What stands between the plug-in and the opener holds nothing of the host:
// a listening socket, a locked file and a pipe the host closes (close-on-exec
// all, as a host opens them) while an opener runs are free at once: the port
// binds again, another open file takes the lock, the reader sees the end.
TEST_P (FolderOpenerTest, TheHostsDescriptorsAreFreeAtOnceWhenItClosesThemWhileAnOpenerRuns)
{
    const FakeOpener opener (folders.root, "while [ -e \"$1\" ]; do sleep 0.1; done");
    const auto shown = folders.root.getChildFile ("shown");
    ASSERT_TRUE (shown.createDirectory().wasOk());

    // Close-on-exec takes effect only at an exec. A forked process that lives on without one keeps
    // its copies of these descriptors, and that is what this test would catch.
    const int listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE (listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    ASSERT_EQ (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    ASSERT_EQ (::listen (listener, 1), 0);
    // The address was bound with port 0, which lets the kernel pick a free one. This call writes
    // the chosen port back into address, so the later bind asks for exactly the same port.
    ASSERT_EQ (::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length), 0);

    const auto lockPath = folders.root.getChildFile ("locked").getFullPathName().toStdString();
    const int locked = ::open (lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE (locked, 0);
    // A flock lock belongs to the open file, which a forked copy of the descriptor shares, so
    // closing it here frees the lock only if no other process holds a copy. LOCK_NB makes the
    // later attempt fail at once instead of hanging.
    ASSERT_EQ (::flock (locked, LOCK_EX | LOCK_NB), 0);

    int pipeEnds[2];
    // Non-blocking so the read below cannot hang: it returns 0 at the end of the pipe, but -1 if
    // some process still holds the write end.
    ASSERT_EQ (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);

    // Taken with the listener and the pipe already open. Closing them later only shrinks the set,
    // which still counts as nothing left over.
    const auto children = childProcesses();
    const auto pipes = openPipes();
    int failed = 0;
    ASSERT_EQ (QelFolderOpener::openFolder (shown, [&] { ++failed; }), QelFolderOpener::Outcome::opened);

    ::close (listener);
    ::close (locked);
    ::close (pipeEnds[1]);

    const int again = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE (again, 0);
    // SO_REUSEADDR is not set, so the bind fails if any process still has the listening socket
    // open.
    EXPECT_EQ (::bind (again, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0) << std::strerror (errno);
    ::close (again);

    const int other = ::open (lockPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (other, 0);
    EXPECT_EQ (::flock (other, LOCK_EX | LOCK_NB), 0) << std::strerror (errno);
    ::close (other);

    char byte;
    EXPECT_EQ (::read (pipeEnds[0], &byte, 1), 0) << "the pipe's write end is still held";
    ::close (pipeEnds[0]);

    // The opener ends with its folder; nothing of it is left then.
    ASSERT_TRUE (shown.deleteRecursively());
    EXPECT_TRUE (qeltest::pumpUntil ([&] { return nothingLeftSince (children, pipes); }, 60000));
    EXPECT_EQ (failed, 0);
}

// The names become part of each test's name, where letters and digits are allowed but spaces are
// not, and they must differ from one another.
INSTANTIATE_TEST_SUITE_P (ChildSignal, FolderOpenerTest,
                          ::testing::Values (ChildSignal::byDefault, ChildSignal::ignored, ChildSignal::reaped),
                          [] (const auto& param)
                          {
                              return param.param == ChildSignal::ignored  ? "Ignored"
                                   : param.param == ChildSignal::reaped   ? "ReapedByTheHost"
                                                                          : "Default";
                          });

namespace
{
// The framework's shutdown (the last instance gone, the host living on) with
// an opener still running, in a death test's process of its own: nothing of
// ours is left there, running or unreaped; the opener lives on. Ends the
// process with 0 when so, else 1 with what was wrong on stderr.
[[noreturn]] void shutDownWhileAnOpenerRuns (ChildSignal treatment)
{
    // Stays empty while all is well and decides the exit code. The inner block exists because the
    // process ends through _Exit, which runs no destructors: the folders, PATH and the signal
    // treatment are put back at its closing brace.
    std::string fault;
    {
        const ScopedSettingsFolders folders;
        const ScopedChildSignal childSignal (treatment);
        const auto pidFile = folders.root.getChildFile ("opener.pid");
        // The script writes its own process id first. The wait below looks for the trailing
        // newline, so a file that exists but is not fully written is not taken for a number.
        const FakeOpener opener (folders.root, "echo $$ > '" + pidFile.getFullPathName() + "'\n"
                                               "while [ -e \"$1\" ]; do sleep 0.1; done");
        const auto before = childProcesses();

        if (QelFolderOpener::openFolder (folders.root) != QelFolderOpener::Outcome::opened)
            fault = "not opened";
        else if (! qeltest::pumpUntil ([&] { return pidFile.loadFileAsString().endsWith ("\n"); }, 60000))
            fault = "the opener never started";
        else
        {
            // Deletes the framework's shutdown objects, as happens when its last instance goes.
            // The message loop is not pumped afterwards, so the cleanup has to be finished when
            // this call returns.
            juce::DeletedAtShutdown::deleteAll();

            for (const auto& pid : childProcesses())
                if (before.count (pid) == 0)
                    fault += "process " + pid + " is left as a child; ";
            // Signal 0 delivers nothing and only tests whether the process exists. The opener must
            // still be there, since shutting down the plug-in should not close the user's file
            // browser.
            if (::kill (pidFile.loadFileAsString().trim().getIntValue(), 0) != 0)
                fault += "the opener was ended; ";
        }
    }   // The opener ends with its folder.

    // The process ends without unwinding main: the private home main made
    // for it goes here.
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (const char* home = std::getenv ("HOME"); home != nullptr)
    {
        // A path ending in a slash has no file name: "/tmp/qel-home-1/" is first reduced to
        // "/tmp/qel-home-1", so that the name and the parent folder can be checked.
        auto folder = fs::path (home).lexically_normal();
        if (! folder.has_filename())
            folder = folder.parent_path();
        // Both conditions protect a real home folder from the recursive delete: the name must have
        // the prefix, and the parent must be the temporary folder. equivalent compares the folders
        // themselves and not their spelling, so a symlinked path passes; on an error it gives
        // false and nothing is deleted.
        if (folder.filename().string().starts_with ("qel-home-")
            && fs::equivalent (folder.parent_path(), fs::temp_directory_path(), ignored))
            fs::remove_all (folder, ignored);
    }

    std::fputs (fault.c_str(), stderr);
    std::fflush (stderr);
    // Skips static destructors and exit handlers, which would otherwise run in a process whose
    // framework has already been taken down. Buffered output may be lost this way, hence the flush
    // before it.
    std::_Exit (fault.empty() ? 0 : 1);
}
} // namespace

TEST (FolderOpenerShutdownTest, NothingOfOursIsLeftWhenTheFrameworkShutsDownWhileAnOpenerRuns)
{
    // Started afresh: a fork of this process would lack the framework's threads.
    const std::string style = GTEST_FLAG_GET (death_test_style);
    // The flag applies to the whole test program, so the former style is kept and set again after
    // the loop for the tests that follow.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (const auto treatment : { ChildSignal::byDefault, ChildSignal::ignored, ChildSignal::reaped })
    {
        SCOPED_TRACE ((int) treatment);
        // The empty pattern accepts whatever is on stderr, so the exit code alone decides. The
        // fault text is still shown by the framework when the code is not 0.
        EXPECT_EXIT (shutDownWhileAnOpenerRuns (treatment), ::testing::ExitedWithCode (0), "");
    }
    GTEST_FLAG_SET (death_test_style, style);
}
