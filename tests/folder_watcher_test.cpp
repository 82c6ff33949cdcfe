// The folder watcher in-process: the viewer started on an image of a temporary folder, files
// created, deleted and renamed there while the message loop is pumped, and batches of change
// records sent by hand where the system cannot be made to produce them on demand.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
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

    // The thread issues its first read a moment after the watch starts; what changes before
    // that is not reported, so the tests wait until a change of their own has come through.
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

    void ExpectShown(std::wstring const& name)
    {
        EXPECT_EQ(Narrow(Title()), Narrow(name + L" - Pelmora"));
        EXPECT_EQ(Narrow(g_currentFile.fileName), Narrow(name));
        EXPECT_EQ(Narrow(g_currentFile.filePath), Narrow(folder_.File(name)));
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
    ASSERT_NE(g_folderWatchState.directoryHandle, INVALID_HANDLE_VALUE);
    WaitUntilWatching(L"C:");
    WriteImageFile(second);
    bool const listed = WaitFor([&] { return Listed(L"pelmora-root-b.png"); });
    CloseViewer();
    DeleteFileW(first.c_str());
    DeleteFileW(second.c_str());
    EXPECT_TRUE(listed);
}

TEST_F(FolderWatcherTest, AnOverflowedReadHandsNothingOverAndTheWatchGoesOn)
{
    Start({L"a.png"}, {}, L"a.png");
    // The thread hands this one over and waits until the loop runs again; meanwhile the
    // system collects far more records than its buffer holds.
    ASSERT_TRUE(WriteBytes(folder_.File(L"first.txt"), "x", 1));
    Sleep(200);
    std::wstring const stem(120, L'f');
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(WriteBytes(folder_.File(stem + std::to_wstring(i) + L".txt"), "x", 1));
    ASSERT_TRUE(WaitFor([] { return Listed(L"first.txt"); }));
    // Under Wine a change made right after the overflow is now and then not reported; the
    // next one is.
    bool goesOn = false;
    for (int i = 0; i < 20 && !goesOn; ++i) {
        std::wstring const name = L"later" + std::to_wstring(i) + L".png";
        WriteImageFile(folder_.File(name));
        goesOn = PumpMessagesUntil([&] { return Listed(name); }, 1000);
    }
    ASSERT_TRUE(goesOn);
    // Whatever the overflowed read held is lost, and nothing else was made up.
    std::vector<std::wstring> const names = ListedNames();
    EXPECT_LT(names.size(), 600u + 3u) << "the flood was expected to overflow";
    for (std::wstring const& name : names)
        EXPECT_TRUE(name == L"a.png" || name == L"first.txt" || name.compare(0, 5, L"later") == 0 ||
                    name.compare(0, stem.size(), stem) == 0)
            << Narrow(name);
}

TEST_F(FolderWatcherTest, RemovalOfTheFileOnScreenWithNoOtherImageEndsTheBatch)
{
    Start({L"a.png"}, {L"notes.txt"}, L"a.png");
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

}  // namespace
