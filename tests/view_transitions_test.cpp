// Switching between the standard window, full screen and slideshows with the real windows,
// started by the program's own start-up: layouts and zoom states per view, windows, titles,
// cursor and toolbar, the slideshow timer, GIF animation across switches and failed rebuilds.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "folder/FolderList.h"
#include "folder/FolderWatcher.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/GifAnimator.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/LayoutMath.h"
#include "pipeline/PixelMemory.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/FullScreenView.h"
#include "shell/ImageWindow.h"
#include "shell/Messages.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"
#include "support/DialogDriver.h"
#include "support/FolderFixtures.h"
#include "support/TestSupport.h"
#include "support/ViewerSession.h"

namespace {

// The error text every refused rebuild is expected to show when the current buffer cannot be kept.
wchar_t const RebuildFailedText[] =
    L"An error occurred while loading the image. Perhaps there isn't enough free memory.";
// The slideshow background, written to the settings in SetUp. The empty-slideshow test compares
// painted pixels against it.
COLORREF const SlideshowColor = RGB(40, 50, 60);
int const ImageWidth = 300;
int const ImageHeight = 200;

// SendMessageW returns only after the window procedure has handled the command, so each check
// after a call sees its result.
void Command(HWND hwnd, UINT command)
{
    SendMessageW(hwnd, WM_COMMAND, command, 0);
}

// Escape goes only to the full window, as a key pressed there. The tests send it from full screen
// and from slideshows.
void PressEscape()
{
    SendMessageW(g_windows.fullWindow, WM_KEYDOWN, VK_ESCAPE, 0);
}

// A tick is sent straight to the full window with the slideshow timer's id, without waiting for
// the real timer to fire.
void SlideshowTick()
{
    SendMessageW(g_windows.fullWindow, WM_TIMER, SlideshowTimer, 0);
}

// Returns the button's TBSTATE flags, compared as whole values such as TBSTATE_ENABLED |
// TBSTATE_PRESSED.
int ButtonState(HWND toolbar, UINT command)
{
    return static_cast<int>(SendMessageW(toolbar, TB_GETSTATE, command, 0));
}

bool Visible(HWND hwnd)
{
    return IsWindowVisible(hwnd) != FALSE;
}

// The channel bytes become int before subtracting, so a difference can be negative and std::abs
// applies. Each channel must lie within the tolerance.
bool CloseTo(COLORREF a, COLORREF b, int tolerance)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

void WritePng(std::wstring const& path, int width, int height)
{
    // A 24-bit pattern bitmap is saved as PNG for the viewer to open, then unloaded.
    FIBITMAP* bitmap = MakePatternBitmap(width, height, 24, true);
    ASSERT_TRUE(WriteImage(bitmap, FIF_PNG, path));
    FreeImage_Unload(bitmap);
}

// What a zoom or turn command of the standard window leaves: the image at `zoom`, turned.
void ShowStandardAt(double zoom, uint32_t orientation)
{
    // The order matters. The target is set before LayoutStandardView, which places whatever target
    // it finds; the buffer is then built for that target; and the zoom box and bars are updated
    // last. For 300x200 at 0.5 turned a quarter: oriented 200x300, target 100x150.
    ViewGeometry& geometry = g_viewGeometry;
    geometry.standardZoomState = CustomZoom;
    geometry.currentZoom = zoom;
    OrientedSize(g_imageDocument.sourceWidth, g_imageDocument.sourceHeight, orientation,
                 &geometry.orientedWidth, &geometry.orientedHeight);
    // The target is derived from the oriented size, the same relation the layout tests require of
    // every layout.
    geometry.targetWidth = ScaleSize(geometry.orientedWidth, zoom);
    geometry.targetHeight = ScaleSize(geometry.orientedHeight, zoom);
    LayoutStandardView();
    ASSERT_TRUE(BuildDisplayImage(true, orientation, g_displayImage.sourceBits,
                                  g_displayImage.header.biBitCount));
    UpdateZoomAndScrollBars();
}

// What the folder watcher does when every file of the folder has gone.
void EmptyTheView()
{
    // The list is freed before the image is closed, so no file is left to step to.
    FreeFileList();
    CloseCurrentImage(g_windows.fullWindow);
}

// FitAllWidth and FitAllHeight apply the smaller of the two ratios, as FitAll does. For a 1280x984
// area, 300x200 takes min(984/200, 1280/300) = 4.27, giving width 1280 and height 200 x 1280/300 =
// 853.3, which rounds to 853.
int32_t FitAllWidth(int width, int height, int areaWidth, int areaHeight)
{
    double const byHeight = double(areaHeight) / height;
    double const byWidth = double(areaWidth) / width;
    return ScaleSize(width, byHeight < byWidth ? byHeight : byWidth);
}

int32_t FitAllHeight(int width, int height, int areaWidth, int areaHeight)
{
    double const byHeight = double(areaHeight) / height;
    double const byWidth = double(areaWidth) / width;
    return ScaleSize(height, byHeight < byWidth ? byHeight : byWidth);
}

// Answers the slideshow folder chooser: with no folder it is cancelled, else the folder is
// selected in its tree, as a click would, and chosen.
void AnswerFolderChooser(DialogDriver* driver, std::wstring const& folder)
{
    // The callback answers a dialog with this title and gets the chooser's window. An empty folder
    // cancels it, so the slideshow starts with nothing chosen.
    driver->OnDialog(L"Browse for Folder", [folder](HWND chooser) {
        if (folder.empty()) {
            SendMessageW(chooser, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        // The tree shows only the last part of the path. With no backslash, find_last_of gives
        // npos, npos + 1 wraps to 0, and the whole string is used.
        std::wstring const name = folder.substr(folder.find_last_of(L'\\') + 1);
        auto selected = [&] {
            return lstrcmpiW(SelectedFolderName(chooser).c_str(), name.c_str()) == 0;
        };
        // Wine's chooser now and then loses a selection made while its tree is still filling.
        for (int attempt = 0; attempt < 10 && !selected(); ++attempt) {
            // Each attempt selects by path and pumps messages for up to 500 ms until the tree's
            // selected name matches, ignoring case. At most 10 attempts are made before the choice
            // is confirmed anyway.
            SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE,
                         reinterpret_cast<LPARAM>(folder.c_str()));
            PumpMessagesUntil(selected, 500);
        }
        // It takes the selection over a moment after its tree shows it.
        PumpMessagesUntil([] { return false; }, 250);
        SendMessageW(chooser, WM_COMMAND, IDOK, 0);
    });
}

// An allocation gate that refuses every request. Tests install it to make display rebuilds fail
// and pass nullptr to remove it.
bool GateClosed(uint64_t)
{
    return false;
}

class ViewTransitionsTest : public ::testing::Test {
protected:
    // SetUp writes three decodable PNGs (a, b, c) and a damaged file that starts like a PNG but
    // cannot be decoded, so the slideshow has a file to pass over. Settings are then cleared, and
    // only the slideshow colour and an 800x600 window rectangle are written before the viewer
    // state is reset.
    void SetUp() override
    {
        EnsureFreeImage();
        for (wchar_t const* name : {L"a.png", L"b.png", L"c.png"})
            WritePng(folder_.File(name), ImageWidth, ImageHeight);
        ASSERT_TRUE(WriteBytes(folder_.File(L"bb-damaged.png"), "\x89PNG\r\n\x1a\n broken", 16));
        ClearSettings();
        WriteSettingsDword(L"SlideshowColor", SlideshowColor);
        // The standard window's stored size, so the standard image area is known to the tests at
        // start-up.
        WindowDimensions const rect = {0, 0, 800, 600};
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Pelmora", L"WindowDimensions",
                        REG_BINARY, &rect, sizeof rect);
        ResetViewerState();
    }

    // The gate is removed first in case a test stopped on a failed ASSERT between installing and
    // removing it. A viewer whose main window still exists is closed.
    void TearDown() override
    {
        SetAllocationGate(nullptr);
        if (g_windows.mainWindow && IsWindow(g_windows.mainWindow))
            CloseViewer();
    }

    // The viewer in the standard window (or in full screen with OptionFullScreenAtStart) with
    // `path` given on the command line.
    void Start(DWORD cursorMode, DWORD options, std::wstring const& path)
    {
        // Options and cursor mode must be in the settings before StartViewer. The path is quoted,
        // so a path with spaces stays one command-line argument.
        WriteSettingsDword(L"Options", options);
        WriteSettingsDword(L"CursorMode", cursorMode);
        StartViewer(L"\"" + path + L"\"");
        ASSERT_NE(g_imageDocument.currentDecoded, nullptr);
        // The full window's CursorNudgeTimer is killed right after start-up, so no such tick runs
        // during the checks.
        KillTimer(g_windows.fullWindow, CursorNudgeTimer);
    }

    void Start(DWORD cursorMode, DWORD options = 0)
    {
        Start(cursorMode, options, folder_.File(L"a.png"));
    }

    // Full-screen area of the cursor mode: the toolbar takes its height while always shown.
    int FullAreaHeight() const
    {
        // Element 3 of the toolbar rectangle is the height subtracted, e.g. a 1024-row client with
        // a 40-row toolbar leaves 984.
        int const client = g_viewSizes.fullClientRect.bottom;
        return g_settings.cursorMode == AlwaysVisible ? client - g_viewSizes.fullToolbarRect[3]
                                                      : client;
    }

    void ExpectBuilt(int width, int height, uint32_t orientation)
    {
        EXPECT_EQ(g_displayImage.builtWidth, width);
        EXPECT_EQ(g_displayImage.builtHeight, height);
        EXPECT_EQ(g_imageDocument.orientation, orientation);
    }

    // Centred in the full-screen area of the current mode.
    void ExpectCentredInFullScreen()
    {
        // In FullScreen the area depends on the cursor mode; in a slideshow it is the whole
        // client. The offsets use integer division, as the layout does.
        RECT const& placement = g_displayImage.placement;
        int const areaHeight =
            g_viewMode == FullScreen ? FullAreaHeight() : g_viewSizes.fullClientRect.bottom;
        EXPECT_EQ(placement.left, (g_viewSizes.fullClientRect.right - g_displayImage.builtWidth) / 2);
        EXPECT_EQ(placement.top, (areaHeight - g_displayImage.builtHeight) / 2);
    }

    // Standard shown means the main window is visible and the full window hidden, the cursor is
    // shown again, and no slideshow timer remains on the full window.
    void ExpectStandardShown()
    {
        EXPECT_EQ(g_viewMode, Standard);
        EXPECT_TRUE(Visible(g_windows.mainWindow));
        EXPECT_FALSE(Visible(g_windows.fullWindow));
        EXPECT_TRUE(g_fullWindowState.cursorShown);
        EXPECT_FALSE(TakeTimer(g_windows.fullWindow, SlideshowTimer));
    }

    void ExpectFullWindowShown(ViewMode mode)
    {
        EXPECT_EQ(g_viewMode, mode);
        EXPECT_TRUE(Visible(g_windows.fullWindow));
        EXPECT_FALSE(Visible(g_windows.mainWindow));
    }

    // Each test gets its own temporary folder for its images.
    TempFolder folder_{L"pelmora-transitions"};
};

// Standard at 0.5 turned a quarter builds 100x150. The full-screen custom 2.0 builds 400x600 with
// the same turn. Two rounds show that switching back and forth keeps each view's own zoom and
// state, and the turn, without drift.
TEST_F(ViewTransitionsTest, EachViewKeepsItsZoomAndBothKeepTheOrientation)
{
    Start(AlwaysHidden);
    ShowStandardAt(0.5, RotateQuarter);
    ExpectBuilt(100, 150, RotateQuarter);
    g_viewGeometry.fullScreenZoomState = CustomZoom;
    g_viewGeometry.fullScreenZoom = 2.0;

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The main window's full-screen command enters full screen; the same command in the full
        // window leaves it.
        Command(g_windows.mainWindow, IDM_FULL_SCREEN);
        ExpectFullWindowShown(FullScreen);
        ExpectBuilt(400, 600, RotateQuarter);
        ExpectCentredInFullScreen();
        EXPECT_EQ(g_viewGeometry.fullScreenZoom, 2.0);
        EXPECT_EQ(g_viewGeometry.fullScreenZoomState, CustomZoom);

        Command(g_windows.fullWindow, IDM_FULL_SCREEN);
        ExpectStandardShown();
        ExpectBuilt(100, 150, RotateQuarter);
        EXPECT_EQ(g_viewGeometry.standardZoomState, CustomZoom);
        EXPECT_STREQ(g_imageWindowState.zoomText, L"50%");
    }
}

// A fit state set for full screen is measured on the full-screen area of the cursor mode. FitAll
// enlarges 300x200 to that area, while FitLargeOnly leaves the smaller page at 300x200. Either way
// the stored factor is the zoom just used.
TEST_F(ViewTransitionsTest, FitStatesUseTheAreaOfTheViewEntered)
{
    struct Case {
        DWORD cursorMode;
        int32_t fullScreenState;
    };
    for (Case const& test : {Case{AlwaysVisible, FitAll}, Case{AlwaysHidden, FitAll},
                             Case{AlwaysVisible, FitLargeOnly}}) {
        // The trace value is cursor mode x 10 + state, used only to tell the rows apart.
        SCOPED_TRACE(test.cursorMode * 10 + test.fullScreenState);
        ResetViewerState();
        Start(test.cursorMode);
        ExpectBuilt(ImageWidth, ImageHeight, 0);
        g_viewGeometry.fullScreenZoomState = test.fullScreenState;
        Command(g_windows.mainWindow, IDM_FULL_SCREEN);
        int const areaWidth = g_viewSizes.fullClientRect.right;
        if (test.fullScreenState == FitAll)
            ExpectBuilt(FitAllWidth(ImageWidth, ImageHeight, areaWidth, FullAreaHeight()),
                        FitAllHeight(ImageWidth, ImageHeight, areaWidth, FullAreaHeight()), 0);
        else
            ExpectBuilt(ImageWidth, ImageHeight, 0);
        ExpectCentredInFullScreen();
        EXPECT_EQ(g_viewGeometry.fullScreenZoom, g_viewGeometry.currentZoom);

        // Back in the standard window, its own untouched state shows the image at 100% again.
        Command(g_windows.fullWindow, IDM_FULL_SCREEN);
        ExpectBuilt(ImageWidth, ImageHeight, 0);
        EXPECT_STREQ(g_imageWindowState.zoomText, L"100%");
        CloseViewer();
    }
}

// With OptionFullPathInTitle, the standard window shows the full path. The full window shows only
// the file name, in slideshows too, and the title follows IDM_NEXT across the switch back.
TEST_F(ViewTransitionsTest, TitlesFollowTheWindowShown)
{
    Start(AlwaysVisible, OptionFullPathInTitle);
    std::wstring const fullPath = folder_.File(L"a.png") + L" - Pelmora";
    EXPECT_EQ(WindowTitle(g_windows.mainWindow), fullPath);
    Command(g_windows.mainWindow, IDM_FULL_SCREEN);
    EXPECT_EQ(WindowTitle(g_windows.fullWindow), L"a.png - Pelmora");
    Command(g_windows.fullWindow, IDM_NEXT);
    EXPECT_EQ(WindowTitle(g_windows.fullWindow), L"b.png - Pelmora");
    Command(g_windows.fullWindow, IDM_FULL_SCREEN);
    EXPECT_EQ(WindowTitle(g_windows.mainWindow), folder_.File(L"b.png") + L" - Pelmora");
    Command(g_windows.mainWindow, IDM_SLIDESHOW);
    EXPECT_EQ(WindowTitle(g_windows.fullWindow), L"b.png - Pelmora");
    PressEscape();
    EXPECT_EQ(WindowTitle(g_windows.mainWindow), folder_.File(L"b.png") + L" - Pelmora");
}

// Only AlwaysVisible shows the full-screen toolbar and keeps the cursor. The other modes hide the
// cursor once, so CursorCount is one lower. The full-screen button shows pressed and the menu item
// checked.
TEST_F(ViewTransitionsTest, CursorAndToolbarFollowTheCursorMode)
{
    struct Case {
        DWORD cursorMode;
        bool toolbarShown;
    };
    for (Case const& test : {Case{AlwaysHidden, false}, Case{HideAfterDelay, false},
                             Case{AlwaysVisible, true}}) {
        SCOPED_TRACE(test.cursorMode);
        ResetViewerState();
        // The count is read before start-up, so after each round it must be back at this value.
        int const shown = CursorCount();
        Start(test.cursorMode);
        Command(g_windows.mainWindow, IDM_FULL_SCREEN);
        EXPECT_EQ(Visible(g_windows.fullToolbar), test.toolbarShown);
        EXPECT_EQ(g_fullWindowState.cursorShown, test.toolbarShown);
        EXPECT_EQ(CursorCount(), test.toolbarShown ? shown : shown - 1);
        EXPECT_EQ(ButtonState(g_windows.fullToolbar, IDM_FULL_SCREEN),
                  TBSTATE_ENABLED | TBSTATE_PRESSED);
        EXPECT_EQ(ButtonState(g_windows.fullToolbar, IDM_NEXT), TBSTATE_ENABLED);
        EXPECT_TRUE(GetMenuState(g_windows.contextMenu, IDM_FULL_SCREEN, MF_BYCOMMAND) &
                    MF_CHECKED);

        // Under HideAfterDelay a movement shows the toolbar, so leaving full screen is tested with
        // it on screen and its auto-hide timer running.
        if (test.cursorMode == HideAfterDelay) {
            // Shown by a movement; leaving hides the toolbar and keeps the cursor.
            SendMessageW(g_windows.fullWindow, WM_MOUSEMOVE, 0, MAKELPARAM(400, 300));
            ASSERT_TRUE(Visible(g_windows.fullToolbar));
        }
        Command(g_windows.fullWindow, IDM_FULL_SCREEN);
        ExpectStandardShown();
        EXPECT_EQ(CursorCount(), shown);
        // The style bit is read directly, giving the toolbar's own flag whatever the state of the
        // windows around it.
        EXPECT_FALSE(GetWindowLongW(g_windows.fullToolbar, GWL_STYLE) & WS_VISIBLE);
        // No auto-hide timer may survive leaving full screen.
        EXPECT_FALSE(TakeTimer(g_windows.fullWindow, AutoHideTimer));
        EXPECT_FALSE(GetMenuState(g_windows.contextMenu, IDM_FULL_SCREEN, MF_BYCOMMAND) &
                     MF_CHECKED);
        CloseViewer();
    }
}

// Leaving full screen maximizes the standard window only when OptionMaximized is set.
TEST_F(ViewTransitionsTest, LeavingFullScreenMaximizesExactlyWhenTheOptionSaysSo)
{
    for (bool maximized : {false, true}) {
        SCOPED_TRACE(maximized);
        ResetViewerState();
        Start(AlwaysHidden, maximized ? OptionMaximized : 0);
        Command(g_windows.mainWindow, IDM_FULL_SCREEN);
        Command(g_windows.fullWindow, IDM_FULL_SCREEN);
        EXPECT_EQ(IsZoomed(g_windows.mainWindow) != FALSE, maximized);
        // A slideshow gives the window back in the state it was hidden in, whatever the option.
        Command(g_windows.mainWindow, IDM_SLIDESHOW);
        // The option is flipped during the slideshow, so the return shows it is not read there.
        g_settings.options ^= OptionMaximized;
        PressEscape();
        EXPECT_EQ(IsZoomed(g_windows.mainWindow) != FALSE, maximized);
        CloseViewer();
    }
}

// Started in full screen, startedInFullScreen is cleared on the first return to the standard
// window. After that, Escape from full screen returns to the standard window and the full window
// still exists.
TEST_F(ViewTransitionsTest, FullScreenLeftOnceEndsTheProgramNoMoreOnEscape)
{
    Start(AlwaysHidden, OptionFullScreenAtStart);
    ASSERT_EQ(g_viewMode, FullScreen);
    ASSERT_TRUE(g_fullWindowState.startedInFullScreen);
    Command(g_windows.fullWindow, IDM_FULL_SCREEN);
    ExpectStandardShown();
    EXPECT_FALSE(g_fullWindowState.startedInFullScreen);
    // The title shows the file name only, since the options hold no OptionFullPathInTitle.
    EXPECT_EQ(WindowTitle(g_windows.mainWindow), L"a.png - Pelmora");
    EXPECT_EQ(ButtonState(g_windows.mainToolbar, IDM_NEXT), TBSTATE_ENABLED);

    Command(g_windows.mainWindow, IDM_FULL_SCREEN);
    PressEscape();
    ExpectStandardShown();
    EXPECT_TRUE(IsWindow(g_windows.fullWindow));
}

// Four rounds run on one viewer: a slideshow started from each view and ended either by Escape or
// by the slideshow command. Each round ends in the standard window, ready for the next.
TEST_F(ViewTransitionsTest, EscapeAndTheSlideshowKeyReturnToTheModeStartedFrom)
{
    struct Case {
        ViewMode origin;
        bool escape;
    };
    Start(AlwaysHidden);
    for (Case const& test : {Case{Standard, true}, Case{Standard, false}, Case{FullScreen, true},
                             Case{FullScreen, false}}) {
        // The trace value is origin x 2 + escape, used only to tell the rounds apart.
        SCOPED_TRACE(test.origin * 2 + test.escape);
        if (test.origin == FullScreen)
            Command(g_windows.mainWindow, IDM_FULL_SCREEN);
        HWND const startWindow =
            test.origin == FullScreen ? g_windows.fullWindow : g_windows.mainWindow;
        Command(startWindow, IDM_SLIDESHOW);
        ExpectFullWindowShown(test.origin == FullScreen ? SlideshowFromFullScreen
                                                        : SlideshowFromStandard);
        // Commands of the view started from do nothing in the slideshow.
        Command(g_windows.fullWindow, IDM_FULL_SCREEN);
        // The test treats this bit as set in both slideshow modes, so the check holds whichever
        // view the slideshow started from.
        EXPECT_NE(g_viewMode & SlideshowFromStandard, 0);
        if (test.escape)
            PressEscape();
        else
            Command(g_windows.fullWindow, IDM_SLIDESHOW);
        EXPECT_EQ(g_viewMode, test.origin);
        EXPECT_FALSE(TakeTimer(g_windows.fullWindow, SlideshowTimer));
        // A slideshow from full screen returns there, so a second Escape is needed to reach the
        // standard window.
        if (test.origin == FullScreen) {
            EXPECT_TRUE(Visible(g_windows.fullWindow));
            PressEscape();
        }
        ExpectStandardShown();
    }
}

// The second full-screen command and the slideshow command reach the main window while it is
// hidden and change nothing. The cursor was hidden only once, so the count is shown - 1, not shown
// - 2.
TEST_F(ViewTransitionsTest, CommandsQueuedForTheHiddenWindowSwitchNothing)
{
    int const shown = CursorCount();
    Start(AlwaysHidden);
    Command(g_windows.mainWindow, IDM_FULL_SCREEN);
    Command(g_windows.mainWindow, IDM_FULL_SCREEN);
    Command(g_windows.mainWindow, IDM_SLIDESHOW);
    ExpectFullWindowShown(FullScreen);
    EXPECT_EQ(CursorCount(), shown - 1);

    // The slideshow command then sent to the hidden main window is ignored too. One Escape ends
    // the slideshow and the next ends full screen.
    Command(g_windows.fullWindow, IDM_SLIDESHOW);
    Command(g_windows.mainWindow, IDM_SLIDESHOW);
    ExpectFullWindowShown(SlideshowFromFullScreen);
    PressEscape();
    PressEscape();
    ExpectStandardShown();
    EXPECT_EQ(CursorCount(), shown);
}

// A tick already posted when the slideshow stops must be gone: PeekMessageW with PM_NOREMOVE finds
// no WM_TIMER for the full window. The same holds for an auto-hide tick when full screen is left.
TEST_F(ViewTransitionsTest, TicksAlreadyQueuedAreDroppedWithTheirTimers)
{
    Start(HideAfterDelay);
    HWND const full = g_windows.fullWindow;
    Command(g_windows.mainWindow, IDM_SLIDESHOW);
    PostMessageW(full, WM_TIMER, SlideshowTimer, 0);
    PressEscape();
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, full, WM_TIMER, WM_TIMER, PM_NOREMOVE));

    Command(g_windows.mainWindow, IDM_FULL_SCREEN);
    SendMessageW(full, WM_MOUSEMOVE, 0, MAKELPARAM(400, 300));
    PostMessageW(full, WM_TIMER, AutoHideTimer, 0);
    Command(full, IDM_FULL_SCREEN);
    EXPECT_FALSE(PeekMessageW(&msg, full, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_FALSE(TakeTimer(full, AutoHideTimer));
}

// The slideshow builds the image unturned, in its own fit mode, over the whole client. Save is
// indeterminate there although canSave is true. Back in the standard window the image is still
// unturned but at the kept 0.5: 150x100.
TEST_F(ViewTransitionsTest, ASlideshowShowsTheImageUnturnedInItsOwnFitMode)
{
    struct Case {
        int32_t slideshowFitMode;
        DWORD cursorMode;
    };
    for (Case const& test : {Case{FitAll, AlwaysVisible}, Case{FitLargeOnly, HideAfterDelay}}) {
        SCOPED_TRACE(test.slideshowFitMode);
        ResetViewerState();
        int const shown = CursorCount();
        Start(test.cursorMode);
        g_settings.slideshowFitMode = test.slideshowFitMode;
        ShowStandardAt(0.5, RotateQuarter | MirrorLeftRight);
        // Save is enabled in the standard toolbar first, so its state in the slideshow is a
        // visible change.
        g_imageDocument.canSave = true;
        UpdateSaveCommandState();
        ASSERT_EQ(ButtonState(g_windows.mainToolbar, IDM_SAVE), TBSTATE_ENABLED);

        Command(g_windows.mainWindow, IDM_SLIDESHOW);
        ExpectFullWindowShown(SlideshowFromStandard);
        RECT const& client = g_viewSizes.fullClientRect;
        // A slideshow never leaves room for the toolbar.
        if (test.slideshowFitMode == FitAll)
            ExpectBuilt(FitAllWidth(ImageWidth, ImageHeight, client.right, client.bottom),
                        FitAllHeight(ImageWidth, ImageHeight, client.right, client.bottom), 0);
        else
            ExpectBuilt(ImageWidth, ImageHeight, 0);
        ExpectCentredInFullScreen();
        EXPECT_EQ(ButtonState(g_windows.fullToolbar, IDM_SAVE), TBSTATE_INDETERMINATE);
        EXPECT_FALSE(Visible(g_windows.fullToolbar));
        EXPECT_FALSE(g_fullWindowState.cursorShown);
        EXPECT_EQ(CursorCount(), shown - 1);
        EXPECT_TRUE(TakeTimer(g_windows.fullWindow, SlideshowTimer));

        PressEscape();
        ExpectStandardShown();
        ExpectBuilt(50 * ImageWidth / 100, 50 * ImageHeight / 100, 0);
        EXPECT_EQ(CursorCount(), shown);
        CloseViewer();
    }
}

// The 60-second interval keeps the real timer from firing during the test. Each tick steps once
// and arms the timer again. From a.png the steps go to b, then c, passing the damaged file, then
// wrap to a.
TEST_F(ViewTransitionsTest, TheSlideshowAdvancesOnItsTimerPastFilesThatDoNotLoad)
{
    Start(AlwaysHidden);
    g_settings.slideInterval = 60000;
    Command(g_windows.mainWindow, IDM_SLIDESHOW);
    HWND const full = g_windows.fullWindow;
    for (wchar_t const* expected : {L"b.png", L"c.png", L"a.png"}) {
        SCOPED_TRACE(expected);
        SlideshowTick();
        EXPECT_EQ(WindowTitle(full), std::wstring(expected) + L" - Pelmora");
        EXPECT_TRUE(TakeTimer(full, SlideshowTimer));
        ExpectCentredInFullScreen();
    }
    // A tick that arrives after the slideshow has stopped steps nothing.
    PressEscape();
    // A tick after Escape changes nothing: the standard window still shows a.png.
    SlideshowTick();
    EXPECT_EQ(WindowTitle(g_windows.mainWindow), L"a.png - Pelmora");
}

// Besides only.png there is only other.png, which does not decode. A tick finds nothing else to
// show, stays on only.png and arms the timer again.
TEST_F(ViewTransitionsTest, AloneInItsFolderTheSlideshowWaitsWhileTheFileExists)
{
    TempFolder alone(L"pelmora-transitions-alone");
    WritePng(alone.File(L"only.png"), 40, 30);
    ASSERT_TRUE(WriteBytes(alone.File(L"other.png"), "not an image", 12));
    Start(AlwaysHidden, 0, alone.File(L"only.png"));
    HWND const full = g_windows.fullWindow;
    Command(g_windows.mainWindow, IDM_SLIDESHOW);
    SlideshowTick();
    EXPECT_TRUE(TakeTimer(full, SlideshowTimer));
    EXPECT_EQ(WindowTitle(full), L"only.png - Pelmora");

    // Right and Left postpone the next step also when nothing else loads.
    for (UINT command : {IDM_NEXT, IDM_PREVIOUS}) {
        Command(full, command);
        EXPECT_TRUE(TakeTimer(full, SlideshowTimer));
    }
    // The page keys leave the timer alone.
    Command(full, IDM_NEXT_PAGE);
    EXPECT_FALSE(TakeTimer(full, SlideshowTimer));

    // Once the shown file itself is deleted, a tick leaves the timer unarmed.
    ASSERT_TRUE(DeleteFileW(alone.File(L"only.png").c_str()));
    SlideshowTick();
    EXPECT_FALSE(TakeTimer(full, SlideshowTimer));
    // The last image's pixels stay in the display buffer.
    EXPECT_NE(g_displayImage.pixels, nullptr);
    PressEscape();
}

// In a slideshow from full screen, each step command shows the next or previous file and arms the
// timer again.
TEST_F(ViewTransitionsTest, PreviousAndNextStepAndArmTheTimerAgain)
{
    Start(AlwaysHidden);
    HWND const full = g_windows.fullWindow;
    Command(g_windows.mainWindow, IDM_FULL_SCREEN);
    Command(full, IDM_SLIDESHOW);
    struct Case {
        UINT command;
        wchar_t const* title;
    };
    for (Case const& test : {Case{IDM_NEXT, L"b.png - Pelmora"}, Case{IDM_NEXT, L"c.png - Pelmora"},
                             Case{IDM_PREVIOUS, L"b.png - Pelmora"}}) {
        ASSERT_TRUE(TakeTimer(full, SlideshowTimer));
        Command(full, test.command);
        EXPECT_EQ(WindowTitle(full), test.title);
        EXPECT_TRUE(TakeTimer(full, SlideshowTimer));
        // The timer is armed again so the next round's ASSERT finds it.
        SetTimer(full, SlideshowTimer, 60000, nullptr);
    }
    // In full screen Right steps without any slideshow timer.
    PressEscape();
    Command(full, IDM_NEXT);
    EXPECT_EQ(WindowTitle(full), L"c.png - Pelmora");
    EXPECT_FALSE(TakeTimer(full, SlideshowTimer));
}

// A full-screen factor of 1.5 gives 450x300. The slideshow rebuilds with FitAll over the whole
// client, hides toolbar and cursor, and drops the auto-hide timer. Returning rebuilds 450x300 and
// shows toolbar and cursor as the cursor mode says.
TEST_F(ViewTransitionsTest, ASlideshowFromFullScreenReturnsToItsZoomToolbarAndCursor)
{
    struct Case {
        DWORD cursorMode;
        bool toolbarAfter;
    };
    for (Case const& test : {Case{AlwaysVisible, true}, Case{HideAfterDelay, false},
                             Case{AlwaysHidden, false}}) {
        SCOPED_TRACE(test.cursorMode);
        ResetViewerState();
        int const shown = CursorCount();
        Start(test.cursorMode);
        HWND const full = g_windows.fullWindow;
        g_viewGeometry.fullScreenZoomState = CustomZoom;
        g_viewGeometry.fullScreenZoom = 1.5;
        Command(g_windows.mainWindow, IDM_FULL_SCREEN);
        ExpectBuilt(450, 300, 0);
        if (test.cursorMode == HideAfterDelay) {
            SendMessageW(full, WM_MOUSEMOVE, 0, MAKELPARAM(400, 300));
            ASSERT_TRUE(Visible(g_windows.fullToolbar));
        }

        Command(full, IDM_SLIDESHOW);
        ExpectFullWindowShown(SlideshowFromFullScreen);
        EXPECT_FALSE(Visible(g_windows.fullToolbar));
        EXPECT_FALSE(g_fullWindowState.cursorShown);
        EXPECT_EQ(CursorCount(), shown - 1);
        EXPECT_FALSE(TakeTimer(full, AutoHideTimer));
        EXPECT_TRUE(TakeTimer(full, SlideshowTimer));
        RECT const& client = g_viewSizes.fullClientRect;
        ExpectBuilt(FitAllWidth(ImageWidth, ImageHeight, client.right, client.bottom),
                    FitAllHeight(ImageWidth, ImageHeight, client.right, client.bottom), 0);

        Command(full, IDM_SLIDESHOW);
        ExpectFullWindowShown(FullScreen);
        ExpectBuilt(450, 300, 0);
        ExpectCentredInFullScreen();
        EXPECT_EQ(Visible(g_windows.fullToolbar), test.toolbarAfter);
        EXPECT_EQ(g_fullWindowState.cursorShown, test.toolbarAfter);
        EXPECT_EQ(CursorCount(), test.toolbarAfter ? shown : shown - 1);
        // Under HideAfterDelay a movement after the slideshow brings the toolbar back, so the
        // mode's handling still works.
        if (test.cursorMode == HideAfterDelay) {
            SendMessageW(full, WM_MOUSEMOVE, 0, MAKELPARAM(420, 300));
            EXPECT_TRUE(Visible(g_windows.fullToolbar));
        }
        // Leaving full screen gives the cursor count back to its value before start-up.
        Command(full, IDM_FULL_SCREEN);
        EXPECT_EQ(CursorCount(), shown);
        CloseViewer();
    }
}

// Next in the slideshow shows b.png at a fit-all factor.
TEST_F(ViewTransitionsTest, ZoomingAfterASlideshowStartsFromTheZoomShown)
{
    Start(AlwaysHidden);
    HWND const full = g_windows.fullWindow;
    Command(g_windows.mainWindow, IDM_FULL_SCREEN);
    Command(full, IDM_SLIDESHOW);
    Command(full, IDM_NEXT);
    // During the slideshow the stored full-screen factor holds that fit-all factor, above 2. After
    // Escape it is 1.0 again.
    ASSERT_GT(g_viewGeometry.fullScreenZoom, 2.0);
    PressEscape();
    ExpectBuilt(ImageWidth, ImageHeight, 0);
    EXPECT_EQ(g_viewGeometry.fullScreenZoom, 1.0);
    // Zoom in then gives 375x250, a factor of 1.25, counted from 1.0 rather than from the
    // slideshow factor.
    Command(full, IDM_ZOOM_IN);
    ExpectBuilt(375, 250, 0);
}

// Without an image, the slideshow command asks for a folder. Cancelling leaves view, cursor and
// title as they were, with no timer. Choosing the fixture folder starts at a.png in the slideshow
// mode of the view started from.
TEST_F(ViewTransitionsTest, WithoutAnImageASlideshowStartsOnAChosenFolder)
{
    for (ViewMode origin : {Standard, FullScreen}) {
        SCOPED_TRACE(origin);
        ResetViewerState();
        WriteSettingsDword(L"Options", 0);
        WriteSettingsDword(L"CursorMode", AlwaysHidden);
        int const shown = CursorCount();
        // An empty command line starts with no image, so the built size is 0x0.
        StartViewer(L"");
        HWND const full = g_windows.fullWindow;
        if (origin == FullScreen)
            Command(g_windows.mainWindow, IDM_FULL_SCREEN);
        ExpectBuilt(0, 0, 0);
        HWND const startWindow = origin == FullScreen ? full : g_windows.mainWindow;
        // The count is read after entering the view, so the cancelled chooser must leave exactly
        // this count.
        int const startCursor = CursorCount();
        {
            DialogDriver driver;
            AnswerFolderChooser(&driver, L"");
            Command(startWindow, IDM_SLIDESHOW);
            EXPECT_EQ(driver.ScriptsRun(), 1);
            EXPECT_TRUE(driver.Boxes().empty());
        }
        EXPECT_EQ(g_viewMode, origin);
        EXPECT_TRUE(Visible(startWindow));
        EXPECT_EQ(CursorCount(), startCursor);
        EXPECT_FALSE(TakeTimer(full, SlideshowTimer));
        EXPECT_EQ(WindowTitle(startWindow), L"Pelmora");

        {
            DialogDriver driver;
            AnswerFolderChooser(&driver, folder_.Path());
            Command(startWindow, IDM_SLIDESHOW);
            EXPECT_EQ(driver.ScriptsRun(), 1);
            EXPECT_TRUE(driver.Boxes().empty());
        }
        ExpectFullWindowShown(origin == FullScreen ? SlideshowFromFullScreen
                                                   : SlideshowFromStandard);
        EXPECT_EQ(WindowTitle(full), L"a.png - Pelmora");
        // shown - 1 from both views: in the full-screen round, the cursor hidden on entering full
        // screen is not hidden a second time.
        EXPECT_EQ(CursorCount(), shown - 1);
        EXPECT_TRUE(TakeTimer(full, SlideshowTimer));
        ExpectCentredInFullScreen();

        // Back in the view started from, the image's commands are available.
        PressEscape();
        EXPECT_EQ(g_viewMode, origin);
        HWND const toolbar = origin == FullScreen ? g_windows.fullToolbar : g_windows.mainToolbar;
        EXPECT_EQ(ButtonState(toolbar, IDM_NEXT), TBSTATE_ENABLED);
        EXPECT_EQ(WindowTitle(startWindow), L"a.png - Pelmora");
        CloseViewer();
    }
}

// In an empty slideshow, after the list is freed and the image closed, the full window still
// paints. Escape returns to the view started from with the image commands indeterminate.
TEST_F(ViewTransitionsTest, AnEmptySlideshowSaysSoAndStopsIntoAnEmptyView)
{
    for (ViewMode origin : {Standard, FullScreen}) {
        SCOPED_TRACE(origin);
        ResetViewerState();
        Start(AlwaysVisible);
        // Scroll bars shown in the standard window, to be hidden once it is empty.
        ShowStandardAt(4.0, 0);
        ASSERT_TRUE(g_scrollState.hScrollShown);
        HWND const full = g_windows.fullWindow;
        if (origin == FullScreen)
            Command(g_windows.mainWindow, IDM_FULL_SCREEN);
        Command(origin == FullScreen ? full : g_windows.mainWindow, IDM_SLIDESHOW);
        EmptyTheView();

        UpdateWindow(full);
        RECT const& client = g_viewSizes.fullClientRect;
        HDC const dc = GetDC(full);
        int drawn = 0;
        // This counts pixels in a 200x20 band round the centre that differ from the background by
        // more than 8 in some channel. Some must differ, while the corner at (5,5) keeps the
        // background colour.
        for (int y = client.bottom / 2 - 10; y < client.bottom / 2 + 10; ++y)
            for (int x = client.right / 2 - 100; x < client.right / 2 + 100; ++x)
                drawn += !CloseTo(GetPixel(dc, x, y), SlideshowColor, 8);
        EXPECT_TRUE(CloseTo(GetPixel(dc, 5, 5), SlideshowColor, 2));
        ReleaseDC(full, dc);
        EXPECT_GT(drawn, 0);

        PressEscape();
        EXPECT_EQ(g_viewMode, origin);
        HWND const toolbar = origin == FullScreen ? g_windows.fullToolbar : g_windows.mainToolbar;
        EXPECT_EQ(ButtonState(toolbar, IDM_NEXT), TBSTATE_INDETERMINATE);
        EXPECT_EQ(ButtonState(toolbar, IDM_ZOOM_IN), TBSTATE_INDETERMINATE);
        // Back in an empty standard window: a plain title, no zoom box, no scroll bars, and
        // WS_HSCROLL cleared from the image window's style.
        if (origin == Standard) {
            EXPECT_EQ(WindowTitle(g_windows.mainWindow), L"Pelmora");
            EXPECT_FALSE(Visible(g_windows.zoomCombo));
            EXPECT_FALSE(g_scrollState.hScrollShown);
            EXPECT_FALSE(g_scrollState.vScrollShown);
            EXPECT_FALSE(GetWindowLongW(g_windows.imageWindow, GWL_STYLE) & WS_HSCROLL);
        } else {
            // AlwaysVisible keeps the full-screen toolbar shown in the empty full-screen view.
            EXPECT_TRUE(Visible(g_windows.fullToolbar));
            PressEscape();
            ExpectStandardShown();
            EXPECT_EQ(WindowTitle(g_windows.mainWindow), L"Pelmora");
        }
        CloseViewer();
    }
}

// A three-frame GIF: one animation tick moves from page 1 to page 2. Full screen keeps the page
// and moves the timer to the full window and back. A slideshow restarts at page 1, and leaving it
// does too.
TEST_F(ViewTransitionsTest, AnimationPlaysOnAcrossFullScreenAndRestartsWithASlideshow)
{
    ASSERT_TRUE(WriteAnimatedGif(folder_.File(L"anim.gif"), 3));
    Start(AlwaysHidden, 0, folder_.File(L"anim.gif"));
    ASSERT_TRUE(g_imageDocument.isAnimated);
    HWND const image = g_windows.imageWindow;
    HWND const full = g_windows.fullWindow;
    SendMessageW(image, WM_TIMER, AnimationTimer, 0);
    ASSERT_EQ(g_imageDocument.currentPage, 2u);

    Command(g_windows.mainWindow, IDM_FULL_SCREEN);
    EXPECT_EQ(g_imageDocument.currentPage, 2u);
    EXPECT_FALSE(TakeTimer(image, AnimationTimer));
    EXPECT_TRUE(TakeTimer(full, AnimationTimer));
    Command(full, IDM_FULL_SCREEN);
    EXPECT_EQ(g_imageDocument.currentPage, 2u);
    EXPECT_TRUE(TakeTimer(image, AnimationTimer));
    EXPECT_FALSE(TakeTimer(full, AnimationTimer));

    // From the first frame again, each time on the window that shows the new mode.
    SetTimer(image, AnimationTimer, 100, nullptr);
    // The image window's timer was armed again just before, so the checks below show the slideshow
    // moving it to the full window.
    Command(g_windows.mainWindow, IDM_SLIDESHOW);
    EXPECT_EQ(g_imageDocument.currentPage, 1u);
    EXPECT_FALSE(TakeTimer(image, AnimationTimer));
    EXPECT_TRUE(TakeTimer(full, AnimationTimer));
    SendMessageW(full, WM_TIMER, AnimationTimer, 0);
    ASSERT_EQ(g_imageDocument.currentPage, 2u);
    PressEscape();
    EXPECT_EQ(g_imageDocument.currentPage, 1u);
    EXPECT_TRUE(TakeTimer(image, AnimationTimer));
    EXPECT_FALSE(TakeTimer(full, AnimationTimer));
}

// With FitAll, the full-screen rebuild is refused memory, but the 300x200 buffer fits. The view
// still switches and shows it centred at 1.0, with no message.
TEST_F(ViewTransitionsTest, AFailedRebuildKeepsABufferThatFitsTheNewView)
{
    Start(AlwaysHidden);
    g_viewGeometry.fullScreenZoomState = FitAll;
    MessageBoxCapture boxes;
    SetAllocationGate(GateClosed);
    Command(g_windows.mainWindow, IDM_FULL_SCREEN);
    ExpectFullWindowShown(FullScreen);
    ExpectBuilt(ImageWidth, ImageHeight, 0);
    ExpectCentredInFullScreen();
    // The stored factor records the zoom of the kept buffer.
    EXPECT_EQ(g_viewGeometry.fullScreenZoom, 1.0);

    // The same on the way into a slideshow from full screen.
    Command(g_windows.fullWindow, IDM_SLIDESHOW);
    ExpectFullWindowShown(SlideshowFromFullScreen);
    ExpectBuilt(ImageWidth, ImageHeight, 0);
    ExpectCentredInFullScreen();
    EXPECT_TRUE(TakeTimer(g_windows.fullWindow, SlideshowTimer));
    SetAllocationGate(nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Standard at 6.0 builds 1800x1200, and the test expects it not to fit the full client. With
// allocations refused, the switch is refused too: one error box, the standard window kept, the
// geometry unchanged byte for byte, the placement unchanged and the cursor count restored.
TEST_F(ViewTransitionsTest, ABufferThatDoesNotFitKeepsTheStandardWindowAndSaysSo)
{
    for (UINT command : {IDM_FULL_SCREEN, IDM_SLIDESHOW}) {
        SCOPED_TRACE(command);
        ResetViewerState();
        int const shown = CursorCount();
        Start(HideAfterDelay);
        ShowStandardAt(6.0, 0);
        // Fit modes that enlarge, so that the rebuild needs memory.
        g_viewGeometry.fullScreenZoomState = FitAll;
        ViewGeometry const before = g_viewGeometry;
        RECT const placement = g_displayImage.placement;
        MessageBoxCapture boxes;
        SetAllocationGate(GateClosed);
        Command(g_windows.mainWindow, command);
        SetAllocationGate(nullptr);

        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, RebuildFailedText);
        EXPECT_EQ(boxes.Boxes()[0].caption, L"Pelmora");
        EXPECT_EQ(boxes.Boxes()[0].icon, UINT{MB_ICONERROR});
        ExpectStandardShown();
        // The whole geometry record is compared as raw bytes against the copy taken before the
        // command.
        EXPECT_EQ(std::memcmp(&g_viewGeometry, &before, sizeof before), 0);
        EXPECT_TRUE(EqualRect(&g_displayImage.placement, &placement));
        ExpectBuilt(6 * ImageWidth, 6 * ImageHeight, 0);
        EXPECT_EQ(CursorCount(), shown);
        CloseViewer();
    }
}

// Both views enlarge under FitAll, so returning to the standard window needs a new buffer.
// Refused, the full-screen buffer stays at its zoom and is laid out in the standard window, with
// the horizontal bar at position 0 and an error box.
TEST_F(ViewTransitionsTest, BackInTheStandardWindowAFailedRebuildKeepsTheBufferAndSaysSo)
{
    for (bool slideshow : {false, true}) {
        SCOPED_TRACE(slideshow);
        ResetViewerState();
        int const shown = CursorCount();
        Start(AlwaysHidden);
        HWND const full = g_windows.fullWindow;
        g_viewGeometry.fullScreenZoomState = FitAll;
        // Enlarging, so that the rebuild needs memory.
        g_viewGeometry.standardZoomState = FitAll;
        Command(g_windows.mainWindow, slideshow ? IDM_SLIDESHOW : IDM_FULL_SCREEN);
        int32_t const builtWidth = g_displayImage.builtWidth;
        int32_t const builtHeight = g_displayImage.builtHeight;
        double const zoom = g_viewGeometry.currentZoom;
        // The full-screen buffer must be wider than the image, or the return would need no new
        // memory.
        ASSERT_GT(builtWidth, ImageWidth);

        MessageBoxCapture boxes;
        SetAllocationGate(GateClosed);
        if (slideshow)
            PressEscape();
        else
            Command(full, IDM_FULL_SCREEN);
        SetAllocationGate(nullptr);

        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, RebuildFailedText);
        EXPECT_EQ(boxes.Boxes()[0].icon, UINT{MB_ICONERROR});
        ExpectStandardShown();
        EXPECT_EQ(CursorCount(), shown);
        ExpectBuilt(builtWidth, builtHeight, 0);
        EXPECT_EQ(g_viewGeometry.currentZoom, zoom);
        EXPECT_EQ(g_viewGeometry.targetWidth, builtWidth);
        EXPECT_EQ(g_displayImage.placement.left, 0);
        EXPECT_TRUE(g_scrollState.hScrollShown);
        EXPECT_EQ(g_scrollState.hScroll.nPos, 0);
        CloseViewer();
    }
}

// The tall 200x300 page at 2.0 gives 400x600, and the slideshow fits it to the whole height. With
// the rebuild refused on Escape, AlwaysHidden keeps the buffer centred without a message.
// AlwaysVisible cuts it at the top to the area above the toolbar and shows the error.
TEST_F(ViewTransitionsTest, BackInFullScreenAFailedRebuildKeepsTheSlideshowBuffer)
{
    // Taller than wide: in a slideshow it fills the whole height, which the toolbar shortens.
    WritePng(folder_.File(L"tall.png"), 200, 300);
    struct Case {
        DWORD cursorMode;
        bool fits;
    };
    for (Case const& test : {Case{AlwaysHidden, true}, Case{AlwaysVisible, false}}) {
        SCOPED_TRACE(test.cursorMode);
        ResetViewerState();
        int const shown = CursorCount();
        Start(test.cursorMode, 0, folder_.File(L"tall.png"));
        HWND const full = g_windows.fullWindow;
        // Enlarged in full screen, so that the rebuild on return needs memory.
        g_viewGeometry.fullScreenZoomState = CustomZoom;
        g_viewGeometry.fullScreenZoom = 2.0;
        Command(g_windows.mainWindow, IDM_FULL_SCREEN);
        ExpectBuilt(400, 600, 0);
        Command(full, IDM_SLIDESHOW);
        int32_t const builtWidth = g_displayImage.builtWidth;
        int32_t const builtHeight = g_displayImage.builtHeight;
        // The slideshow buffer is exactly the client height, so back in full screen it fits only
        // while no toolbar takes rows.
        ASSERT_EQ(builtHeight, g_viewSizes.fullClientRect.bottom);

        MessageBoxCapture boxes;
        SetAllocationGate(GateClosed);
        PressEscape();
        SetAllocationGate(nullptr);
        ExpectFullWindowShown(FullScreen);
        ExpectBuilt(builtWidth, builtHeight, 0);
        // Both the current and the stored full-screen zoom become the zoom the kept buffer was
        // built at.
        EXPECT_EQ(g_viewGeometry.currentZoom, g_displayImage.builtZoom);
        EXPECT_EQ(g_viewGeometry.fullScreenZoom, g_displayImage.builtZoom);
        // A message box appears only in the case where the buffer must be cut.
        EXPECT_EQ(boxes.Boxes().size(), test.fits ? 0u : 1u);
        if (test.fits) {
            ExpectCentredInFullScreen();
        } else {
            EXPECT_EQ(boxes.Boxes()[0].text, RebuildFailedText);
            EXPECT_EQ(boxes.Boxes()[0].icon, UINT{MB_ICONERROR});
            // Cut to the area above the toolbar.
            EXPECT_EQ(g_displayImage.placement.top, 0);
            EXPECT_EQ(g_displayImage.visibleHeight, FullAreaHeight());
        }
        Command(full, IDM_FULL_SCREEN);
        EXPECT_EQ(CursorCount(), shown);
        CloseViewer();
    }
}

}  // namespace
