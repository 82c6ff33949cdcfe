// The folder watcher in-process: the viewer started on an image of a temporary folder, files
// created, deleted and renamed there while the message loop is pumped, and batches of change
// records sent by hand where the system cannot be made to produce them on demand.
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "folder/FolderList.h"
#include "folder/FolderWatcher.h"
#include "folder/OpenFiles.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/GifAnimator.h"
#include "pipeline/ImageDocument.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/ImageWindow.h"
#include "shell/Messages.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"
#include "support/DropFiles.h"
#include "support/FolderFixtures.h"
#include "support/ImportPatch.h"
#include "support/TestSupport.h"
#include "support/ViewerSession.h"

namespace {

// Changes reach the list within milliseconds; the limit only ends a test that went wrong.
DWORD const ChangeTimeoutMs = 20000;

std::wstring CurrentNodeName()
{
    return g_folderList.currentNode ? g_folderList.currentNode->name : L"";
}

bool WaitFor(std::function<bool()> const& condition)
{
    return PumpMessagesUntil(condition, ChangeTimeoutMs);
}

// A batch of change records laid out as the system writes them.
class ChangeBatch {
public:
    ChangeBatch& Add(DWORD action, std::wstring const& name)
    {
        size_t const offset = bytes_.size();
        size_t const size = (offsetof(FILE_NOTIFY_INFORMATION, FileName) +
                             name.size() * sizeof(wchar_t) + 3) & ~size_t{3};
        bytes_.resize(offset + size);
        if (previous_ != SIZE_MAX)
            Record(previous_)->NextEntryOffset = static_cast<DWORD>(offset - previous_);
        FILE_NOTIFY_INFORMATION* record = Record(offset);
        record->NextEntryOffset = 0;
        record->Action = action;
        record->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
        memcpy(record->FileName, name.data(), name.size() * sizeof(wchar_t));
        previous_ = offset;
        return *this;
    }

    // Sent as the watcher thread sends it, as a batch of the watch in progress.
    void SendTo(HWND view) { SendAs(view, g_folderWatchState.watchNumber); }

    void SendAs(HWND view, uint32_t watch)
    {
        g_folderWatchState.deliveredWatch = watch;
        SendMessageW(view, WM_FOLDER_CHANGED, reinterpret_cast<WPARAM>(Record(0)), 0);
    }

private:
    FILE_NOTIFY_INFORMATION* Record(size_t offset)
    {
        return reinterpret_cast<FILE_NOTIFY_INFORMATION*>(bytes_.data() + offset);
    }

    std::vector<BYTE> bytes_;
    size_t previous_ = SIZE_MAX;
};

// While alive, a batch the watcher thread sends to the image window first runs the action
// given to Hold: the thread is held in its hand-over until the action returns. Each batch the
// thread sends is noted with the watch it was read for.
class HandOverHold {
public:
    HandOverHold()
    {
        s_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            g_windows.imageWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Procedure)));
        s_deliveredWatches.clear();
        s_emptyBatches = 0;
    }
    ~HandOverHold()
    {
        SetWindowLongPtrW(g_windows.imageWindow, GWLP_WNDPROC,
                          reinterpret_cast<LONG_PTR>(s_previous));
        s_action = nullptr;
    }
    HandOverHold(HandOverHold const&) = delete;
    HandOverHold& operator=(HandOverHold const&) = delete;

    void Hold(std::function<void()> action) { s_action = std::move(action); }
    bool Held() const { return !s_action; }
    // Batches sent without records: the read overflowed.
    static int EmptyBatches() { return s_emptyBatches; }
    static bool Delivered(uint32_t watch)
    {
        for (uint32_t delivered : s_deliveredWatches)
            if (delivered == watch)
                return true;
        return false;
    }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // InSendMessage: sent by the watcher thread, not by a test on this thread.
        if (message == WM_FOLDER_CHANGED && InSendMessage()) {
            s_deliveredWatches.push_back(g_folderWatchState.deliveredWatch);
            if (wParam == 0)
                ++s_emptyBatches;
            if (s_action) {
                std::function<void()> const action = std::move(s_action);
                s_action = nullptr;
                action();
            }
        }
        return CallWindowProcW(s_previous, hwnd, message, wParam, lParam);
    }

    static WNDPROC s_previous;
    static std::function<void()> s_action;
    static std::vector<uint32_t> s_deliveredWatches;
    static int s_emptyBatches;
};

WNDPROC HandOverHold::s_previous;
std::function<void()> HandOverHold::s_action;
std::vector<uint32_t> HandOverHold::s_deliveredWatches;
int HandOverHold::s_emptyBatches;

// Has the watcher thread send a batch for a file written into `folder` and leaves the thread
// waiting in that send: nothing here dispatches it.
void LeaveThreadInHandOver(std::wstring const& folder, std::wstring const& name)
{
    ASSERT_TRUE(WriteBytes(folder + L"\\" + name, "x", 1));
    DWORD const start = GetTickCount();
    while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)) {
        ASSERT_LT(GetTickCount() - start, ChangeTimeoutMs) << "no batch was sent";
        Sleep(5);
    }
}

// Waits until the watcher thread has ended, as the process may do after shutdown.
void WaitForWatcherThreadEnd()
{
    HANDLE const thread = OpenThread(SYNCHRONIZE, FALSE, g_folderWatchState.watcherThreadId);
    if (!thread)
        return;
    EXPECT_EQ(WaitForSingleObject(thread, ChangeTimeoutMs), WAIT_OBJECT_0);
    CloseHandle(thread);
}

// The folders this process has open, found by trying every small handle value.
int OpenDirectoryHandles()
{
    int count = 0;
    for (uintptr_t value = 4; value < 0x10000; value += 4) {
        HANDLE const handle = reinterpret_cast<HANDLE>(value);
        BY_HANDLE_FILE_INFORMATION information;
        if (GetFileType(handle) == FILE_TYPE_DISK &&
            GetFileInformationByHandle(handle, &information) &&
            (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ++count;
    }
    return count;
}

class FolderWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureFreeImage();
        ClearSettings();
        WriteSettingsDword(L"Options", 0);
        ResetViewerState();
    }

    void TearDown() override
    {
        if (g_windows.mainWindow)
            CloseViewer();
    }

    // Image files named in `images`, other files with text in them, and the viewer started
    // on `shown`.
    void Start(std::vector<std::wstring> const& images, std::vector<std::wstring> const& others,
               std::wstring const& shown, DWORD options = 0)
    {
        for (std::wstring const& name : images)
            WriteImageFile(folder_.File(name));
        for (std::wstring const& name : others)
            ASSERT_TRUE(WriteBytes(folder_.File(name), "not an image", 12));
        WriteSettingsDword(L"Options", options);
        StartViewer(L"\"" + folder_.File(shown) + L"\"");
        ASSERT_NE(g_imageDocument.currentDecoded, nullptr);
        ASSERT_TRUE(g_folderWatchState.watchInProgress);
        WaitUntilWatching(folder_.Path());
    }

    // Changes are reported in order: once a change of their own has come through, every
    // earlier one has too.
    static void WaitUntilWatching(std::wstring const& folder)
    {
        for (int attempt = 0; attempt < 40; ++attempt) {
            std::wstring const name = L"~watch-probe" + std::to_wstring(attempt);
            std::wstring const probe = folder + L"\\" + name;
            ASSERT_TRUE(WriteBytes(probe, "x", 1));
            bool const seen = PumpMessagesUntil([&] { return Listed(name); }, 500);
            ASSERT_TRUE(DeleteFileW(probe.c_str()));
            if (seen) {
                ASSERT_TRUE(WaitFor([&] { return !Listed(name); }));
                return;
            }
        }
        FAIL() << "the watch never reported a change";
    }

    HWND View() const
    {
        return g_viewMode == Standard ? g_windows.imageWindow : g_windows.fullWindow;
    }

    HWND TitleWindow() const
    {
        return g_viewMode == Standard ? g_windows.mainWindow : g_windows.fullWindow;
    }

    std::wstring Title() const { return WindowTitle(TitleWindow()); }

    void ExpectShown(std::wstring const& name) { ExpectShownIn(folder_, name); }

    void ExpectShownIn(TempFolder const& folder, std::wstring const& name)
    {
        EXPECT_EQ(Narrow(Title()), Narrow(name + L" - Pelmora"));
        EXPECT_EQ(Narrow(g_currentFile.fileName), Narrow(name));
        EXPECT_EQ(Narrow(g_currentFile.filePath), Narrow(folder.File(name)));
        EXPECT_EQ(Narrow(CurrentNodeName()), Narrow(name));
        EXPECT_NE(g_displayImage.pixels, nullptr);
    }

    void ExpectViewEmptied()
    {
        EXPECT_EQ(Narrow(Title()), "Pelmora");
        EXPECT_EQ(g_imageDocument.currentDecoded, nullptr);
        EXPECT_EQ(g_displayImage.pixels, nullptr);
        EXPECT_EQ(g_folderList.firstNode, nullptr);
        EXPECT_EQ(g_folderList.currentNode, nullptr);
        EXPECT_EQ(g_currentFile.directoryLength, 0);
        EXPECT_FALSE(g_toolbarState.imageControlsEnabled);
        EXPECT_FALSE(g_folderWatchState.watchInProgress);
    }

    void Next()
    {
        SendMessageW(TitleWindow(), WM_COMMAND, IDM_NEXT, 0);
    }

    void Previous()
    {
        SendMessageW(TitleWindow(), WM_COMMAND, IDM_PREVIOUS, 0);
    }

    // The names Next shows, from the file on screen until it comes round again.
    std::vector<std::wstring> StepRound()
    {
        std::vector<std::wstring> shown = {g_currentFile.fileName};
        for (size_t step = 0; step <= ListedNames().size(); ++step) {
            Next();
            if (shown.front() == g_currentFile.fileName)
                break;
            shown.push_back(g_currentFile.fileName);
        }
        return shown;
    }

    // Lists and watches the folder of `file` as opening it does, without loading it.
    static void ListAndWatch(std::wstring const& file)
    {
        FreeFileList();
        ASSERT_TRUE(SetCurrentFilePath(file.c_str()));
        wchar_t path[MAX_PATH + 1];
        wmemcpy(path, file.c_str(), file.size() + 1);
        WatchAndListFolder(path);
        FindCurrentNode();
    }

    TempFolder folder_{L"pelmora-watch"};
};

TEST_F(FolderWatcherTest, AddedFilesAreListedInOrderAndCanBeSteppedTo)
{
    Start({L"img1.png", L"img10.png"}, {}, L"img1.png");
    WriteImageFile(folder_.File(L"img2.png"));
    ASSERT_TRUE(WaitFor([] { return Listed(L"img2.png"); }));
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"img1.png", L"img2.png", L"img10.png"}));
    ExpectShown(L"img1.png");

    Next();
    ExpectShown(L"img2.png");
}

TEST_F(FolderWatcherTest, SubfoldersAndTheirContentsAreNotReported)
{
    Start({L"a.png"}, {}, L"a.png");
    ASSERT_TRUE(CreateDirectoryW(folder_.File(L"sub").c_str(), nullptr));
    WriteImageFile(folder_.File(L"sub\\inner.png"));
    // Changes are reported in order: once this one is in, the others would be too.
    WriteImageFile(folder_.File(L"b.png"));
    ASSERT_TRUE(WaitFor([] { return Listed(L"b.png"); }));
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"a.png", L"b.png"}));
}

TEST_F(FolderWatcherTest, RemovingAnotherFileLeavesTheViewAndIsPassedOverByNext)
{
    Start({L"a.png", L"b.png", L"c.png"}, {}, L"a.png");
    void const* const shownImage = g_imageDocument.currentDecoded;
    ASSERT_TRUE(DeleteFileW(folder_.File(L"b.png").c_str()));
    ASSERT_TRUE(WaitFor([] { return !Listed(L"b.png"); }));
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"a.png", L"c.png"}));
    EXPECT_EQ(g_imageDocument.currentDecoded, shownImage);
    ExpectShown(L"a.png");

    Next();
    ExpectShown(L"c.png");
}

TEST_F(FolderWatcherTest, RemovingTheFileOnScreenShowsTheNextThatLoads)
{
    // In natural order: a, b, b2 (damaged), c, notes.txt.
    Start({L"a.png", L"b.png", L"c.png"}, {L"b2.png", L"notes.txt"}, L"b.png");
    ASSERT_TRUE(DeleteFileW(folder_.File(L"b.png").c_str()));
    ASSERT_TRUE(WaitFor([] { return !Listed(L"b.png"); }));
    ExpectShown(L"c.png");
    EXPECT_EQ(ListedNames(),
              (std::vector<std::wstring>{L"a.png", L"b2.png", L"c.png", L"notes.txt"}));

    // At the end of the list it wraps to the first name.
    ASSERT_TRUE(DeleteFileW(folder_.File(L"c.png").c_str()));
    ASSERT_TRUE(WaitFor([] { return !Listed(L"c.png"); }));
    ExpectShown(L"a.png");
    EXPECT_TRUE(g_toolbarState.imageControlsEnabled);
}

TEST_F(FolderWatcherTest, RemovingTheLastImageEmptiesTheView)
{
    Start({L"a.png"}, {L"notes.txt"}, L"a.png");
    ASSERT_TRUE(IsWindowVisible(g_windows.zoomCombo));
    ASSERT_TRUE(DeleteFileW(folder_.File(L"a.png").c_str()));
    ASSERT_TRUE(WaitFor([] { return g_imageDocument.currentDecoded == nullptr; }));
    ExpectViewEmptied();
    EXPECT_FALSE(IsWindowVisible(g_windows.zoomCombo));
    EXPECT_EQ(SendMessageW(g_windows.mainToolbar, TB_GETSTATE, IDM_NEXT, 0),
              TBSTATE_INDETERMINATE);

    // Nothing is watched any more, and the empty view paints.
    WriteImageFile(folder_.File(L"b.png"));
    PumpMessagesUntil([] { return false; }, 300);
    EXPECT_EQ(g_folderList.firstNode, nullptr);
    EXPECT_EQ(g_imageDocument.currentDecoded, nullptr);
    UpdateWindow(g_windows.imageWindow);
}

TEST_F(FolderWatcherTest, RemovingTheLastImageOfALargeOneHidesTheScrollBars)
{
    FIBITMAP* bitmap = MakePatternBitmap(3000, 2500, 24, true);
    ASSERT_TRUE(WriteImage(bitmap, FIF_PNG, folder_.File(L"big.png")));
    FreeImage_Unload(bitmap);
    BYTE const fitModes[3] = {ActualSize, FitLargeOnly, FitAll};
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Pelmora", L"FitMode", REG_BINARY, fitModes,
                    sizeof fitModes);
    Start({}, {}, L"big.png");
    ASSERT_TRUE(g_scrollState.hScrollShown && g_scrollState.vScrollShown);
    ASSERT_TRUE(DeleteFileW(folder_.File(L"big.png").c_str()));
    ASSERT_TRUE(WaitFor([] { return g_imageDocument.currentDecoded == nullptr; }));
    ExpectViewEmptied();
    EXPECT_FALSE(g_scrollState.hScrollShown);
    EXPECT_FALSE(g_scrollState.vScrollShown);
    LONG const style = GetWindowLongW(g_windows.imageWindow, GWL_STYLE);
    EXPECT_EQ(style & (WS_HSCROLL | WS_VSCROLL), 0);
}

TEST_F(FolderWatcherTest, RemovingAPlayingAnimationStopsIt)
{
    ASSERT_TRUE(WriteAnimatedGif(folder_.File(L"anim.gif"), 3));
    Start({}, {}, L"anim.gif");
    ASSERT_TRUE(g_imageDocument.isAnimated);
    ASSERT_NE(g_animationCanvas.canvasOldBitmap, nullptr);
    ASSERT_TRUE(DeleteFileW(folder_.File(L"anim.gif").c_str()));
    ASSERT_TRUE(WaitFor([] { return g_imageDocument.currentDecoded == nullptr; }));
    ExpectViewEmptied();
    EXPECT_EQ(g_animationCanvas.canvasOldBitmap, nullptr);
    EXPECT_EQ(g_animationCanvas.backgroundBrush, nullptr);
    EXPECT_FALSE(TakeTimer(g_windows.imageWindow, AnimationTimer));
    EXPECT_EQ(g_displayImage.compositeOldBitmap, nullptr);
}

TEST_F(FolderWatcherTest, RenamingTheFileOnScreenMovesItAndTheTitleFollows)
{
    Start({L"a.png", L"b.png", L"c.png"}, {}, L"b.png");
    void const* const shownImage = g_imageDocument.currentDecoded;
    ASSERT_TRUE(MoveFileW(folder_.File(L"b.png").c_str(), folder_.File(L"z.png").c_str()));
    ASSERT_TRUE(WaitFor([] { return Listed(L"z.png"); }));
    ExpectShown(L"z.png");
    EXPECT_EQ(g_imageDocument.currentDecoded, shownImage);
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"a.png", L"c.png", L"z.png"}));

    // Another file's rename changes nothing on screen.
    ASSERT_TRUE(MoveFileW(folder_.File(L"a.png").c_str(), folder_.File(L"y.png").c_str()));
    ASSERT_TRUE(WaitFor([] { return Listed(L"y.png"); }));
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"c.png", L"y.png", L"z.png"}));
    ExpectShown(L"z.png");

    // Next goes on from the new place, wrapping.
    Next();
    ExpectShown(L"c.png");
}

// On FAT and exFAT volumes a file renamed to a longer name can get another file index; the
// identity recorded at load is made to differ in the index alone, as such a volume's would
// after the rename.
TEST_F(FolderWatcherTest, TheFileOnScreenRenamedByAnotherProgramStillSavesUnlessChanged)
{
    std::wstring const longer = L"b, a picture given a much longer name.png";
    for (bool const changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        Start({L"a.png", L"b.png"}, {}, L"b.png");
        SendMessageW(TitleWindow(), WM_COMMAND, IDM_ROTATE_RIGHT, 0);
        ASSERT_EQ(g_imageDocument.orientation, 1u);
        g_imageDocument.fileIdentity.fileIndex ^= 0x5A5A;
        std::vector<BYTE> theirs = ReadBytes(folder_.File(L"b.png"));
        if (changed) {
            theirs.push_back(0);
            ASSERT_TRUE(WriteBytes(folder_.File(L"b.png"), theirs));
        }
        ASSERT_TRUE(MoveFileW(folder_.File(L"b.png").c_str(), folder_.File(longer).c_str()));
        ASSERT_TRUE(WaitFor([&] { return Listed(longer); }));
        ExpectShown(longer);

        MessageBoxCapture capture;
        SendMessageW(TitleWindow(), WM_COMMAND, IDM_SAVE, 0);
        if (changed) {
            ASSERT_EQ(capture.Boxes().size(), 1u);
            EXPECT_EQ(capture.Boxes()[0].text, L"The file was changed or removed by another "
                                               L"program since it was opened. It was not saved.");
            EXPECT_EQ(g_imageDocument.orientation, 1u);
            EXPECT_TRUE(ReadBytes(folder_.File(longer)) == theirs);
        } else {
            EXPECT_TRUE(capture.Boxes().empty());
            EXPECT_EQ(g_imageDocument.orientation, 0u);
            EXPECT_FALSE(ReadBytes(folder_.File(longer)) == theirs);
        }
        CloseViewer();
        ResetViewerState();
        ASSERT_TRUE(DeleteFileW(folder_.File(longer).c_str()));
        ASSERT_TRUE(DeleteFileW(folder_.File(L"a.png").c_str()));
    }
}

TEST_F(FolderWatcherTest, RenamingTheOnlyFileKeepsItShown)
{
    Start({L"a.png"}, {}, L"a.png");
    ASSERT_TRUE(MoveFileW(folder_.File(L"a.png").c_str(), folder_.File(L"b.png").c_str()));
    ASSERT_TRUE(WaitFor([] { return Listed(L"b.png"); }));
    ExpectShown(L"b.png");
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"b.png"}));
}

TEST_F(FolderWatcherTest, ANameTooLongForThePathIsListedButLeftLikeAFileThatDoesNotLoad)
{
    Start({L"a.png", L"b.png"}, {}, L"a.png");
    std::wstring const longName =
        std::wstring(MaxFilePathLength - folder_.Path().size(), L'x') + L".png";
    ASSERT_TRUE(MoveFileW(folder_.File(L"a.png").c_str(), folder_.File(longName).c_str()));
    ASSERT_TRUE(WaitFor([&] { return Listed(longName); }));
    ExpectShown(L"b.png");
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"b.png", longName}));

    // With no other file to show, the view is emptied.
    ASSERT_TRUE(MoveFileW(folder_.File(L"b.png").c_str(),
                          folder_.File(longName + L"2").c_str()));
    ASSERT_TRUE(WaitFor([] { return g_imageDocument.currentDecoded == nullptr; }));
    ExpectViewEmptied();
}

TEST_F(FolderWatcherTest, InFullScreenARenameRedrawsTheNameOnlyWhereItIsDrawn)
{
    struct Case {
        DWORD options;
        ViewMode mode;
        bool redrawn;
    };
    Case const cases[] = {
        {OptionNameInFullScreen, FullScreen, true},
        {0, FullScreen, false},
        {OptionNameInSlideshow, SlideshowFromFullScreen, true},
        {OptionNameInFullScreen, SlideshowFromFullScreen, false},
    };
    Start({L"a.png", L"b.png"}, {}, L"a.png", OptionFullScreenAtStart);
    HWND const full = g_windows.fullWindow;
    std::wstring shown = L"a.png";
    int step = 0;
    for (Case const& row : cases) {
        SCOPED_TRACE(step);
        g_settings.options = OptionFullScreenAtStart | row.options;
        g_viewMode = row.mode;
        UpdateWindow(full);
        std::wstring const renamed = L"a" + std::to_wstring(++step) + L".png";
        ChangeBatch()
            .Add(FILE_ACTION_RENAMED_OLD_NAME, shown)
            .Add(FILE_ACTION_RENAMED_NEW_NAME, renamed)
            .SendTo(full);
        shown = renamed;
        EXPECT_EQ(Narrow(WindowTitle(full)), Narrow(renamed + L" - Pelmora"));
        EXPECT_EQ(GetUpdateRect(full, nullptr, FALSE) != FALSE, row.redrawn);
    }
    g_viewMode = FullScreen;
}

TEST_F(FolderWatcherTest, SlideshowTimerFollowsTheRemovalOfTheFileOnScreen)
{
    Start({L"a.png", L"b.png"}, {}, L"a.png", OptionFullScreenAtStart);
    HWND const full = g_windows.fullWindow;
    g_viewMode = SlideshowFromFullScreen;
    SetTimer(full, SlideshowTimer, 60000, nullptr);

    ASSERT_TRUE(DeleteFileW(folder_.File(L"a.png").c_str()));
    ASSERT_TRUE(WaitFor([] { return !Listed(L"a.png"); }));
    ExpectShown(L"b.png");
    EXPECT_TRUE(TakeTimer(full, SlideshowTimer)) << "armed again after the step";

    SetTimer(full, SlideshowTimer, 60000, nullptr);
    ASSERT_TRUE(DeleteFileW(folder_.File(L"b.png").c_str()));
    ASSERT_TRUE(WaitFor([] { return g_imageDocument.currentDecoded == nullptr; }));
    ExpectViewEmptied();
    EXPECT_FALSE(TakeTimer(full, SlideshowTimer));
    EXPECT_EQ(g_viewMode, SlideshowFromFullScreen);
    g_viewMode = FullScreen;
}

TEST_F(FolderWatcherTest, AFolderOpenedElsewhereEndsTheOldWatch)
{
    Start({L"a.png"}, {}, L"a.png");
    TempFolder other(L"pelmora-watch-other");
    WriteImageFile(other.File(L"m.png"));
    uint32_t const firstWatch = g_folderWatchState.watchNumber;
    OnDropFiles(g_windows.imageWindow, MakeDrop({other.File(L"m.png")}));
    ASSERT_EQ(Narrow(g_currentFile.filePath), Narrow(other.File(L"m.png")));
    EXPECT_EQ(g_folderWatchState.watchNumber, firstWatch + 1);
    WaitUntilWatching(other.Path());

    WriteImageFile(folder_.File(L"old-folder.png"));
    WriteImageFile(other.File(L"n.png"));
    ASSERT_TRUE(WaitFor([] { return Listed(L"n.png"); }));
    PumpMessagesUntil([] { return false; }, 300);
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"m.png", L"n.png"}));

    // Back in the first folder the watch starts again there.
    OnDropFiles(g_windows.imageWindow, MakeDrop({folder_.File(L"a.png")}));
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"a.png", L"old-folder.png"}));
    WaitUntilWatching(folder_.Path());
    WriteImageFile(folder_.File(L"b.png"));
    ASSERT_TRUE(WaitFor([] { return Listed(L"b.png"); }));
    WriteImageFile(other.File(L"o.png"));
    PumpMessagesUntil([] { return false; }, 300);
    EXPECT_FALSE(Listed(L"o.png"));
    CloseViewer();
}

TEST_F(FolderWatcherTest, AFileInADriveRootIsWatched)
{
    std::wstring const first = L"C:\\pelmora-root-a.png";
    std::wstring const second = L"C:\\pelmora-root-b.png";
    WriteImageFile(first);
    DeleteFileW(second.c_str());
    StartViewer(L"\"" + first + L"\"");
    ASSERT_TRUE(g_folderWatchState.watchInProgress);
    WaitUntilWatching(L"C:");
    WriteImageFile(second);
    bool const listed = WaitFor([&] { return Listed(L"pelmora-root-b.png"); });
    CloseViewer();
    DeleteFileW(first.c_str());
    DeleteFileW(second.c_str());
    EXPECT_TRUE(listed);
}

TEST_F(FolderWatcherTest, AnOverflowedReadListsTheFolderAgain)
{
    Start({L"a.png", L"b.png"}, {}, L"a.png");
    void const* const shownImage = g_imageDocument.currentDecoded;
    HandOverHold hold;
    std::wstring const stem(120, L'f');
    std::vector<std::wstring> expected = {L"a.png", L"b.png"};
    // While the thread waits in a hand-over the system collects far more records than the
    // read's buffer holds, with `change` among them.
    auto flood = [&](wchar_t const* held, int first, std::function<void()> const& change) {
        int const emptyBefore = HandOverHold::EmptyBatches();
        LeaveThreadInHandOver(folder_.Path(), held);
        for (int i = first; i < first + 600; ++i) {
            std::wstring const name = stem + std::to_wstring(i) + L".txt";
            ASSERT_TRUE(WriteBytes(folder_.File(name), "x", 1));
            expected.push_back(name);
        }
        change();
        expected.push_back(held);
        ASSERT_TRUE(WaitFor([&] { return HandOverHold::EmptyBatches() > emptyBefore; }))
            << "the flood was expected to overflow";
        WaitUntilWatching(folder_.Path());
        std::sort(expected.begin(), expected.end(), [](auto const& x, auto const& y) {
            return StrCmpLogicalW(x.c_str(), y.c_str()) < 0;
        });
        EXPECT_EQ(ListedNames(), expected);
    };

    // The file on screen stays, and so does its node.
    flood(L"held1.txt", 0, [] {});
    ExpectShown(L"a.png");
    EXPECT_EQ(g_imageDocument.currentDecoded, shownImage);
    Next();
    ExpectShown(L"b.png");

    // The file on screen went with the lost records: the next one that loads is shown.
    flood(L"held2.txt", 600, [&] {
        ASSERT_TRUE(DeleteFileW(folder_.File(L"b.png").c_str()));
        expected.erase(std::find(expected.begin(), expected.end(), L"b.png"));
    });
    ExpectShown(L"a.png");
}

TEST_F(FolderWatcherTest, RemovalOfTheFileOnScreenWithNoOtherImageEndsTheBatch)
{
    Start({L"a.png"}, {L"notes.txt"}, L"a.png");
    ASSERT_TRUE(DeleteFileW(folder_.File(L"a.png").c_str()));
    ChangeBatch().Add(FILE_ACTION_REMOVED, L"a.png").Add(FILE_ACTION_ADDED, L"new.png")
        .SendTo(g_windows.imageWindow);
    ExpectViewEmptied();
}

TEST_F(FolderWatcherTest, ARenameSplitAcrossTwoBatchesIsStillARename)
{
    Start({L"a.png", L"b.png"}, {}, L"a.png");
    ChangeBatch().Add(FILE_ACTION_RENAMED_OLD_NAME, L"a.png").SendTo(g_windows.imageWindow);
    ChangeBatch().Add(FILE_ACTION_RENAMED_NEW_NAME, L"c.png").SendTo(g_windows.imageWindow);
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"b.png", L"c.png"}));
    EXPECT_EQ(Narrow(CurrentNodeName()), "c.png");
    EXPECT_EQ(Narrow(g_currentFile.fileName), "c.png");
    EXPECT_EQ(Narrow(Title()), "c.png - Pelmora");
}

TEST_F(FolderWatcherTest, ASaveNeverMovesTheViewAway)
{
    Start({L"a.png", L"b.png", L"c.png"}, {}, L"b.png");
    void const* const shownImage = g_imageDocument.currentDecoded;
    HWND const view = g_windows.imageWindow;
    // How file systems report the written file renamed over the file on screen.
    ChangeBatch().Add(FILE_ACTION_REMOVED, L"b.png")
        .Add(FILE_ACTION_RENAMED_OLD_NAME, L"pel1A2B.tmp")
        .Add(FILE_ACTION_RENAMED_NEW_NAME, L"b.png")
        .SendTo(view);
    ExpectShown(L"b.png");
    EXPECT_EQ(g_imageDocument.currentDecoded, shownImage);
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"a.png", L"b.png", L"c.png"}));

    ChangeBatch().Add(FILE_ACTION_RENAMED_OLD_NAME, L"pel.tmp")
        .Add(FILE_ACTION_RENAMED_NEW_NAME, L"b.png")
        .SendTo(view);
    ChangeBatch().Add(FILE_ACTION_ADDED, L"pel3C4D.tmp").SendTo(view);
    ChangeBatch().Add(FILE_ACTION_RENAMED_OLD_NAME, L"pel3C4D.tmp")
        .Add(FILE_ACTION_RENAMED_NEW_NAME, L"b.png")
        .SendTo(view);
    ExpectShown(L"b.png");
    EXPECT_EQ(g_imageDocument.currentDecoded, shownImage);
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"a.png", L"b.png", L"c.png"}));

    // A removal of a file that is gone moves on.
    ASSERT_TRUE(DeleteFileW(folder_.File(L"b.png").c_str()));
    ChangeBatch().Add(FILE_ACTION_REMOVED, L"b.png").SendTo(view);
    ExpectShown(L"c.png");
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"a.png", L"c.png"}));
}

TEST_F(FolderWatcherTest, TheFileOnScreenReplacedStaysShownOnlyWhenThisProgramSavedIt)
{
    // Another program's new content, different in size from the file it replaces.
    auto const writeTheirs = [](std::wstring const& path, std::wstring const& from) {
        std::vector<BYTE> bytes = ReadBytes(from);
        bytes.insert(bytes.end(), 8, BYTE{0});
        ASSERT_TRUE(WriteBytes(path, bytes));
    };
    struct {
        char const* name;
        std::function<void(std::wstring const&)> replace;
    } const cases[] = {
        {"written beside it and renamed over it",
         [&](std::wstring const& path) {
             writeTheirs(path + L".new", path);
             ASSERT_TRUE(MoveFileExW((path + L".new").c_str(), path.c_str(),
                                     MOVEFILE_REPLACE_EXISTING));
         }},
        {"deleted and written anew",
         [&](std::wstring const& path) {
             writeTheirs(path + L".new", path);
             ASSERT_TRUE(DeleteFileW(path.c_str()));
             ASSERT_TRUE(MoveFileW((path + L".new").c_str(), path.c_str()));
         }},
    };
    // How file systems report a file renamed over the file on screen.
    auto const reportReplaced = [](HWND view) {
        ChangeBatch().Add(FILE_ACTION_REMOVED, L"b.png")
            .Add(FILE_ACTION_RENAMED_OLD_NAME, L"pel1A2B.tmp")
            .Add(FILE_ACTION_RENAMED_NEW_NAME, L"b.png")
            .SendTo(view);
    };
    // Also where which file a handle is cannot be told: sizes and times alone tell the files
    // apart then.
    for (bool const indexUnreadable : {false, true}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(indexUnreadable ? "file index unreadable" : "file index read");
            std::unique_ptr<FileInformationUnavailable> unavailable;
            if (indexUnreadable)
                unavailable.reset(new FileInformationUnavailable);
            Start({L"a.png", L"b.png", L"c.png"}, {}, L"b.png");
            HWND const view = g_windows.imageWindow;
            SendMessageW(TitleWindow(), WM_COMMAND, IDM_ROTATE_RIGHT, 0);
            SendMessageW(TitleWindow(), WM_COMMAND, IDM_SAVE, 0);
            ASSERT_EQ(g_imageDocument.orientation, 0u);
            void const* const savedImage = g_imageDocument.currentDecoded;
            // The records of the save itself come through first.
            WaitUntilWatching(folder_.Path());
            reportReplaced(view);
            ExpectShown(L"b.png");
            EXPECT_EQ(g_imageDocument.currentDecoded, savedImage);

            c.replace(folder_.File(L"b.png"));
            WaitUntilWatching(folder_.Path());
            reportReplaced(view);
            ExpectShown(L"c.png");
            EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"a.png", L"b.png", L"c.png"}));
            CloseViewer();
            ResetViewerState();
        }
    }
}

TEST_F(FolderWatcherTest, EachNameIsListedOnce)
{
    Start({L"a.png", L"b.png", L"c.png", L"d.png"}, {}, L"a.png");
    // The file on screen moved over another listed file.
    ASSERT_TRUE(MoveFileExW(folder_.File(L"a.png").c_str(), folder_.File(L"b.png").c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(WaitFor([] { return std::wstring(g_currentFile.fileName) == L"b.png"; }));
    PumpMessagesUntil([] { return false; }, 300);
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"b.png", L"c.png", L"d.png"}));
    // The same as records, however the system reports it.
    ChangeBatch().Add(FILE_ACTION_RENAMED_OLD_NAME, L"b.png")
        .Add(FILE_ACTION_RENAMED_NEW_NAME, L"c.png")
        .SendTo(g_windows.imageWindow);
    ExpectShown(L"c.png");
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"c.png", L"d.png"}));
    // An added record for a file that was listed already.
    ChangeBatch().Add(FILE_ACTION_ADDED, L"d.png").SendTo(g_windows.imageWindow);
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"c.png", L"d.png"}));

    EXPECT_EQ(StepRound(), (std::vector<std::wstring>{L"c.png", L"d.png"}));
}

TEST_F(FolderWatcherTest, ABatchIsAppliedToTheViewShownWhenItIsHandled)
{
    ASSERT_TRUE(WriteAnimatedGif(folder_.File(L"b.gif"), 3));
    Start({L"a.png"}, {}, L"a.png", OptionFullScreenAtStart);
    HWND const full = g_windows.fullWindow;
    HWND const image = g_windows.imageWindow;
    g_viewMode = SlideshowFromFullScreen;
    SetTimer(full, SlideshowTimer, 60000, nullptr);
    // Sent to the image window, as the watcher did while the standard window was shown.
    ASSERT_TRUE(DeleteFileW(folder_.File(L"a.png").c_str()));
    ChangeBatch().Add(FILE_ACTION_REMOVED, L"a.png").SendTo(image);
    ExpectShown(L"b.gif");
    EXPECT_TRUE(TakeTimer(full, SlideshowTimer));
    EXPECT_TRUE(TakeTimer(full, AnimationTimer));
    EXPECT_FALSE(TakeTimer(image, SlideshowTimer));
    EXPECT_FALSE(TakeTimer(image, AnimationTimer));
    g_viewMode = FullScreen;
}

TEST_F(FolderWatcherTest, AFileOpenedBeforeItsAddedRecordCanBeSteppedFrom)
{
    Start({L"a.png", L"c.png"}, {}, L"a.png");
    // A file of the folder that the list does not know yet.
    WriteImageFile(folder_.File(L"b.png"));
    ASSERT_TRUE(WaitFor([] { return Listed(L"b.png"); }));
    ChangeBatch().Add(FILE_ACTION_REMOVED, L"b.png").SendTo(g_windows.imageWindow);
    ASSERT_FALSE(Listed(L"b.png"));

    OnDropFiles(g_windows.imageWindow, MakeDrop({folder_.File(L"b.png")}));
    ExpectShown(L"b.png");
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"a.png", L"b.png", L"c.png"}));
    Next();
    ExpectShown(L"c.png");
    Previous();
    Previous();
    ExpectShown(L"a.png");
    // And the folder is still watched.
    WaitUntilWatching(folder_.Path());
}

TEST_F(FolderWatcherTest, StopsThatComeTogetherAreEachTakenIntoAccount)
{
    Start({L"a.png"}, {}, L"a.png");
    TempFolder folderB(L"pelmora-watch-b");
    TempFolder folderC(L"pelmora-watch-c");
    WriteImageFile(folderB.File(L"b.png"));
    WriteImageFile(folderC.File(L"c.png"));
    HandOverHold hold;

    // While the thread hands a batch of this folder over: this watch stops, another starts
    // and stops at once, as an open whose lookup fails does.
    uint32_t watchB = 0;
    hold.Hold([&] {
        ListAndWatch(folderB.File(L"b.png"));
        watchB = g_folderWatchState.watchNumber;
        FreeFileList();
    });
    ASSERT_TRUE(WriteBytes(folder_.File(L"held.txt"), "x", 1));
    ASSERT_TRUE(PumpMessagesUntil([&] { return hold.Held(); }, ChangeTimeoutMs));
    // Give the thread the time to take up the stopped watch, if it does.
    for (int i = 0; i < 10 && !HandOverHold::Delivered(watchB); ++i) {
        std::wstring const probe = folderB.File(L"probe" + std::to_wstring(i));
        ASSERT_TRUE(WriteBytes(probe, "x", 1));
        PumpMessagesUntil([&] { return HandOverHold::Delivered(watchB); }, 100);
        DeleteFileW(probe.c_str());
    }
    EXPECT_FALSE(HandOverHold::Delivered(watchB)) << "a stopped watch was served";

    OnDropFiles(g_windows.imageWindow, MakeDrop({folderC.File(L"c.png")}));
    ASSERT_EQ(Narrow(g_currentFile.filePath), Narrow(folderC.File(L"c.png")));
    WaitUntilWatching(folderC.Path());
    WriteImageFile(folderC.File(L"d.png"));
    EXPECT_TRUE(WaitFor([] { return Listed(L"d.png"); }));
}

TEST_F(FolderWatcherTest, TheThreadServesTheWatchStartedLastWhateverTheInterleaving)
{
    Start({L"a.png"}, {}, L"a.png");
    std::vector<std::unique_ptr<TempFolder>> folders;
    for (int i = 0; i < 3; ++i) {
        folders.push_back(std::make_unique<TempFolder>(L"pelmora-watch-" + std::to_wstring(i)));
        WriteImageFile(folders.back()->File(L"x.png"));
    }
    HandOverHold hold;
    // The folder watched now is open, and no other one of the watcher's.
    int const directoriesBefore = OpenDirectoryHandles();
    ASSERT_GE(directoriesBefore, 1);
    // Wine reports no handle count: 0.
    DWORD handlesBefore = 0;
    bool const handlesCounted =
        GetProcessHandleCount(GetCurrentProcess(), &handlesBefore) && handlesBefore != 0;

    std::mt19937 random(11);
    auto pick = [&](unsigned count) { return static_cast<unsigned>(random() % count); };
    auto stopOrStart = [&] {
        if (g_folderWatchState.watchInProgress && pick(3) != 0)
            FreeFileList();
        else
            ListAndWatch(folders[pick(3)]->File(L"x.png"));
    };
    size_t last = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // A few stops and starts, some while the thread is held in a hand-over, some with
        // the thread let run in between.
        int const steps = 1 + static_cast<int>(pick(4));
        bool const held = pick(2) == 0;
        if (held) {
            hold.Hold([&] {
                for (int step = 0; step < steps; ++step)
                    stopOrStart();
            });
            if (g_folderWatchState.watchInProgress) {
                std::wstring const busy =
                    std::wstring(g_currentFile.filePath, g_currentFile.directoryLength) +
                    L"busy.txt";
                WriteBytes(busy, "x", 1);
                PumpMessagesUntil([&] { return hold.Held(); }, 100);
                DeleteFileW(busy.c_str());
            }
            hold.Hold(nullptr);
        } else {
            for (int step = 0; step < steps; ++step) {
                stopOrStart();
                if (pick(2) == 0)
                    PumpMessagesUntil([] { return false; }, pick(3));
            }
        }
        FreeFileList();
        last = pick(3);
        ListAndWatch(folders[last]->File(L"x.png"));
        if (round % 20 == 19)
            WaitUntilWatching(folders[last]->Path());
    }
    WaitUntilWatching(folders[last]->Path());
    WriteImageFile(folders[last]->File(L"last.png"));
    EXPECT_TRUE(WaitFor([] { return Listed(L"last.png"); }));
    EXPECT_EQ(OpenDirectoryHandles(), directoriesBefore) << "folder handles left open";
    DWORD handlesAfter = 0;
    if (handlesCounted && GetProcessHandleCount(GetCurrentProcess(), &handlesAfter)) {
        EXPECT_EQ(handlesAfter, handlesBefore);
    }
}

TEST_F(FolderWatcherTest, RecordsNobodyCanApplyAreIgnored)
{
    Start({L"a.png", L"b.png"}, {}, L"a.png");
    HWND const view = g_windows.imageWindow;
    struct Case {
        char const* what;
        ChangeBatch batch;
        std::vector<std::wstring> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"unknown names and actions",
                     ChangeBatch()
                         .Add(FILE_ACTION_REMOVED, L"A.png")
                         .Add(FILE_ACTION_REMOVED, L"a.pn")
                         .Add(FILE_ACTION_MODIFIED, L"a.png")
                         .Add(9, L"b.png")
                         .Add(FILE_ACTION_RENAMED_OLD_NAME, L"missing.png")
                         .Add(FILE_ACTION_RENAMED_NEW_NAME, L"c.png"),
                     {L"a.png", L"b.png", L"c.png"}});
    for (Case& row : cases) {
        SCOPED_TRACE(row.what);
        row.batch.SendTo(view);
        EXPECT_EQ(ListedNames(), row.expected);
        ExpectShown(L"a.png");
    }

    // A batch of a watch that has ended, still on its way when another began.
    ChangeBatch().Add(FILE_ACTION_REMOVED, L"a.png")
        .SendAs(view, g_folderWatchState.watchNumber - 1);
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"a.png", L"b.png", L"c.png"}));
    ExpectShown(L"a.png");
}

TEST_F(FolderWatcherTest, ChangesWhileAFolderIsOpenedAreNotLost)
{
    Start({L"a.png"}, {}, L"a.png");
    TempFolder other(L"pelmora-watch-other");
    WriteImageFile(other.File(L"m.png"));
    ASSERT_TRUE(WriteBytes(other.File(L"gone.txt"), "x", 1));
    HandOverHold hold;
    // A batch of the old folder is still on its way when a file of the other folder is
    // dropped, so the new watch can only begin once that batch is handed over: these changes
    // come in the middle of the open.
    hold.Hold([&] {
        WriteBytes(other.File(L"during.txt"), "x", 1);
        DeleteFileW(other.File(L"gone.txt").c_str());
    });
    LeaveThreadInHandOver(folder_.Path(), L"held.txt");
    OnDropFiles(g_windows.imageWindow, MakeDrop({other.File(L"m.png")}));
    ASSERT_EQ(Narrow(g_currentFile.filePath), Narrow(other.File(L"m.png")));
    // And one right after it.
    ASSERT_TRUE(WriteBytes(other.File(L"after.txt"), "x", 1));

    WaitUntilWatching(other.Path());
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"after.txt", L"during.txt", L"m.png"}));
    ExpectShownIn(other, L"m.png");
}

TEST_F(FolderWatcherTest, ChangesBetweenWatchingAndListingAreSeenOnce)
{
    Start({L"a.png"}, {}, L"a.png");
    TempFolder other(L"pelmora-watch-other");
    for (wchar_t const* name : {L"m.png", L"old.txt", L"later.txt"})
        ASSERT_TRUE(WriteBytes(other.File(name), "x", 1));
    // A batch of the old folder is still on its way when the new folder is watched, so the
    // thread can take up the new watch only once that batch is handed over, and nothing here
    // dispatches it: WatchFolder itself must wait until the new watch collects changes.
    LeaveThreadInHandOver(folder_.Path(), L"held.txt");
    FreeFileList();
    std::wstring const file = other.File(L"m.png");
    ASSERT_TRUE(SetCurrentFilePath(file.c_str()));
    wchar_t folder[MAX_PATH + 1];
    wmemcpy(folder, file.c_str(), file.size() + 1);
    WatchFolder(folder);
    // Watched first, listed next: each of these is both listed and reported, or reported for a
    // name that was never listed.
    ASSERT_TRUE(WriteBytes(other.File(L"new.txt"), "x", 1));
    ASSERT_TRUE(WriteBytes(other.File(L"brief.txt"), "x", 1));
    ASSERT_TRUE(DeleteFileW(other.File(L"brief.txt").c_str()));
    ASSERT_TRUE(DeleteFileW(other.File(L"old.txt").c_str()));
    wchar_t path[MAX_PATH + 1];
    wmemcpy(path, file.c_str(), file.size() + 1);
    BuildFileList(path);
    FindCurrentNode();
    ASSERT_EQ(Narrow(CurrentNodeName()), "m.png");
    // Once listed, the folder's changes are known only from the watch.
    ASSERT_TRUE(WriteBytes(other.File(L"after.txt"), "x", 1));
    ASSERT_TRUE(DeleteFileW(other.File(L"later.txt").c_str()));

    WaitUntilWatching(other.Path());
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"after.txt", L"m.png", L"new.txt"}));
}

TEST_F(FolderWatcherTest, TheThreadNeverClosesAnEventShutdownStillSets)
{
    FolderWatchState& watch = g_folderWatchState;
    std::wstring const file = folder_.File(L"x.png");
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(SetCurrentFilePath(file.c_str()));
        wchar_t path[MAX_PATH + 1];
        wmemcpy(path, file.c_str(), file.size() + 1);
        WatchFolder(path);
        ASSERT_NE(watch.watcherThread, nullptr);
        HANDLE const requestEvent = watch.requestEvent;
        if (round == 0) {
            // The thread takes the stop's signal late, after shutdown has cleared the run flag,
            // and gets to its end before shutdown sets the event: the order that can otherwise
            // only happen by chance, as in the rounds after this one.
            AcquireSRWLockExclusive(&watch.lock);
            watch.keepRunning = false;
            ReleaseSRWLockExclusive(&watch.lock);
            StopFolderWatch();
            WaitForWatcherThreadEnd();
        } else {
            StopFolderWatch();
        }
        SetLastError(ERROR_SUCCESS);
        EndFolderWatchThread();
        EXPECT_EQ(GetLastError(), DWORD{ERROR_SUCCESS}) << "a call of the shutdown failed";
        WaitForWatcherThreadEnd();
        // Closed, once both threads are done with it.
        DWORD flags = 0;
        EXPECT_FALSE(GetHandleInformation(requestEvent, &flags));
        watch = FolderWatchState{};
    }
}

}  // namespace
