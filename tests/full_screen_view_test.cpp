// The full-screen window in-process, started by the program's own start-up in full screen:
// the cursor modes and their timers, Esc, command dispatch, painting and the context menu.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "folder/FolderList.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/FullScreenView.h"
#include "shell/Messages.h"
#include "shell/SettingsStore.h"
#include "support/TestSupport.h"
#include "support/ViewerSession.h"

namespace {

COLORREF const FullColor = RGB(10, 20, 30);
COLORREF const SlideshowColor = RGB(40, 50, 60);
int const ImageWidth = 64;
int const ImageHeight = 48;

LPARAM Position(int x, int y)
{
    return MAKELPARAM(x, y);
}

bool CloseTo(COLORREF a, COLORREF b, int tolerance = 2)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

class FullScreenViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureFreeImage();
        for (wchar_t const* name : {L"a.png", L"b.png"}) {
            // Each of the two opaque images is 24-bit. CommandsFollowTheViewMode steps between
            // a.png and b.png with Next and Previous, and z-alpha.png is opened only when a test
            // asks for it by name.
            FIBITMAP* bitmap = MakePatternBitmap(ImageWidth, ImageHeight, 24, true);
            // A failed ASSERT here returns from SetUp, and gtest then skips the test body.
            ASSERT_TRUE(WriteImage(bitmap, FIF_PNG, folder_.File(name)));
            FreeImage_Unload(bitmap);
        }
        FIBITMAP* alpha = MakePatternBitmap(ImageWidth, ImageHeight, 32);
        ASSERT_TRUE(WriteImage(alpha, FIF_PNG, folder_.File(L"z-alpha.png")));
        FreeImage_Unload(alpha);
        // The settings are cleared before the two colours are written, so no value left from an
        // earlier test survives. The viewer state is reset last, after the files and settings
        // exist.
        ClearSettings();
        WriteSettingsDword(L"FullColor", FullColor);
        WriteSettingsDword(L"SlideshowColor", SlideshowColor);
        ResetViewerState();
    }

    // Tests that end the program through Esc or Close call FinishViewer themselves instead of
    // leaving the window to TearDown.
    void TearDown() override
    {
        if (g_windows.fullWindow)
            CloseViewer();
    }

    void Start(DWORD cursorMode, DWORD options = 0, wchar_t const* file = L"a.png")
    {
        // OptionFullScreenAtStart is always added to the options, so the viewer opens straight
        // into full screen. The path is quoted so that it stays one argument even if it contains
        // spaces.
        WriteSettingsDword(L"Options", OptionFullScreenAtStart | options);
        WriteSettingsDword(L"CursorMode", cursorMode);
        StartViewer(L"\"" + folder_.File(file) + L"\"");
        ASSERT_EQ(g_viewMode, FullScreen);
        ASSERT_NE(g_displayImage.pixels, nullptr);
        // No nudge in these tests: its timer is driven by hand where it matters.
        KillTimer(g_windows.fullWindow, CursorNudgeTimer);
    }

    void MouseMove(HWND hwnd, LPARAM position)
    {
        // SendMessageW runs the handler before it returns, so the checks that follow see its
        // effect at once.
        SendMessageW(hwnd, WM_MOUSEMOVE, 0, position);
    }

    void Repaint()
    {
        // Erasing and then calling UpdateWindow forces WM_PAINT to run now, so a Pixel read right
        // afterwards sees the new drawing.
        InvalidateRect(g_windows.fullWindow, nullptr, TRUE);
        UpdateWindow(g_windows.fullWindow);
    }

    COLORREF Pixel(int x, int y)
    {
        HDC const dc = GetDC(g_windows.fullWindow);
        COLORREF const color = GetPixel(dc, x, y);
        ReleaseDC(g_windows.fullWindow, dc);
        return color;
    }

    // Columns of the band at the top where something other than the background is drawn.
    int RightmostTextColumn(COLORREF background)
    {
        // This scans the top 24 rows across the left half of the client area. A tolerance of 8
        // ignores small colour differences. If nothing differs from the background it returns -1.
        // If text ends at column 150, it returns 150.
        RECT const& client = g_viewSizes.fullClientRect;
        int rightmost = -1;
        HDC const dc = GetDC(g_windows.fullWindow);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < client.right / 2; ++x)
                if (!CloseTo(GetPixel(dc, x, y), background, 8))
                    rightmost = std::max(rightmost, x);
        ReleaseDC(g_windows.fullWindow, dc);
        return rightmost;
    }

    TempFolder folder_{L"pelmora-full-screen"};
};

TEST_F(FullScreenViewTest, HideAfterDelayShowsOnMovementAndHidesOnTheTimer)
{
    // The baseline is read before Start. Every hide in this mode lowers the count by one below it,
    // and every matching show brings it back.
    int const hidden = CursorCount();
    Start(HideAfterDelay);
    HWND const full = g_windows.fullWindow;
    EXPECT_EQ(CursorCount(), hidden - 1);

    // The position last seen is no movement.
    MouseMove(full, static_cast<LPARAM>(g_fullWindowState.lastCursorPos));
    // A move message at the stored position does not count as movement: the cursor and toolbar
    // stay hidden and no delay is armed.
    EXPECT_FALSE(g_fullWindowState.cursorShown);
    EXPECT_FALSE(IsWindowVisible(g_windows.fullToolbar));
    EXPECT_FALSE(TakeTimer(full, AutoHideTimer));

    // A real move shows the cursor and the toolbar together, brings the count back to the
    // baseline, and arms the hide delay.
    MouseMove(full, Position(400, 300));
    EXPECT_TRUE(g_fullWindowState.cursorShown);
    EXPECT_TRUE(IsWindowVisible(g_windows.fullToolbar));
    EXPECT_EQ(CursorCount(), hidden);
    EXPECT_TRUE(TakeTimer(full, AutoHideTimer));

    // Over the toolbar the timer stops, so the toolbar stays.
    MouseMove(full, Position(401, 300));
    MouseMove(g_windows.fullToolbar, Position(10, 10));
    EXPECT_FALSE(TakeTimer(full, AutoHideTimer));

    // The expiry is sent directly, so the test never waits out the real delay.
    SendMessageW(full, WM_TIMER, AutoHideTimer, 0);
    EXPECT_FALSE(g_fullWindowState.cursorShown);
    EXPECT_FALSE(IsWindowVisible(g_windows.fullToolbar));
    EXPECT_EQ(CursorCount(), hidden - 1);
    // A second expiry changes nothing: each hide is paired with one show.
    SendMessageW(full, WM_TIMER, AutoHideTimer, 0);
    EXPECT_EQ(CursorCount(), hidden - 1);
}

TEST_F(FullScreenViewTest, NothingHidesWhileThePageEditHasTheFocus)
{
    Start(HideAfterDelay);
    HWND const full = g_windows.fullWindow;
    MouseMove(full, Position(400, 300));
    ShowWindow(g_windows.fullPageEdit, SW_SHOW);
    SetFocus(g_windows.fullPageEdit);
    ASSERT_EQ(GetFocus(), g_windows.fullPageEdit);

    // While the page edit has the focus, an expiry keeps both the cursor and the toolbar visible,
    // and the delay is not armed again.
    SendMessageW(full, WM_TIMER, AutoHideTimer, 0);
    EXPECT_TRUE(g_fullWindowState.cursorShown);
    EXPECT_TRUE(IsWindowVisible(g_windows.fullToolbar));
    EXPECT_FALSE(TakeTimer(full, AutoHideTimer));

    // A click on the image takes the focus back and starts the delay anew.
    SendMessageW(full, WM_LBUTTONDOWN, MK_LBUTTON, Position(400, 300));
    EXPECT_EQ(GetFocus(), full);
    EXPECT_TRUE(TakeTimer(full, AutoHideTimer));
}

TEST_F(FullScreenViewTest, OtherCursorModesIgnoreMovement)
{
    struct Case {
        DWORD cursorMode;
        bool shown;
    };
    for (Case const& test : {Case{AlwaysHidden, false}, Case{AlwaysVisible, true}}) {
        SCOPED_TRACE(test.cursorMode);
        // The viewer starts once per case. Each case therefore resets the state first and closes
        // the viewer at the end.
        ResetViewerState();
        Start(test.cursorMode);
        MouseMove(g_windows.fullWindow, Position(400, 300));
        EXPECT_EQ(g_fullWindowState.cursorShown, test.shown);
        EXPECT_EQ(IsWindowVisible(g_windows.fullToolbar) != FALSE, test.shown);
        // Neither fixed mode ever arms the hide delay, whatever the mouse does.
        EXPECT_FALSE(TakeTimer(g_windows.fullWindow, AutoHideTimer));
        CloseViewer();
    }
}

TEST_F(FullScreenViewTest, TheNudgeStoresWhereTheCursorReallyIs)
{
    Start(HideAfterDelay);
    HWND const full = g_windows.fullWindow;
    // This is the last pixel column of the primary screen.
    int const right = GetSystemMetrics(SM_CXSCREEN) - 1;
    struct Case {
        int x;
        int expectedX;
    };
    // At the right edge the cursor cannot move.
    for (Case const& test : {Case{200, 201}, Case{right, right}}) {
        SCOPED_TRACE(test.x);
        SetCursorPos(test.x, 100);
        SendMessageW(full, WM_TIMER, CursorNudgeTimer, 0);
        POINT cursor = {};
        GetCursorPos(&cursor);
        EXPECT_EQ(cursor.x, test.expectedX);
        EXPECT_EQ(g_fullWindowState.lastCursorPos, PackCursorPosition(cursor));
        // The move message that the nudge provokes arrives at the stored position, so it must not
        // show the cursor.
        MouseMove(full, Position(cursor.x, cursor.y));
        EXPECT_FALSE(g_fullWindowState.cursorShown);
    }

    // Back in the standard window the nudge does nothing.
    g_viewMode = Standard;
    // With the mode set to Standard, the handler leaves the cursor at 200. The mode is set back to
    // full screen afterwards.
    SetCursorPos(200, 100);
    SendMessageW(full, WM_TIMER, CursorNudgeTimer, 0);
    POINT cursor = {};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 200);
    g_viewMode = FullScreen;
}

TEST_F(FullScreenViewTest, EscapeEndsTheProgramOnlyWhenItStartedInFullScreen)
{
    struct Case {
        ViewMode mode;
        bool startedInFullScreen;
        bool ends;
    };
    Start(HideAfterDelay);
    HWND const full = g_windows.fullWindow;
    // Ending the program comes last.
    for (Case const& test : {Case{FullScreen, false, false},
                             Case{SlideshowFromFullScreen, true, false},
                             Case{FullScreen, true, true}}) {
        // Mode and flag are combined into one number only so that a failure names its case.
        SCOPED_TRACE(test.mode * 2 + test.startedInFullScreen);
        g_viewMode = test.mode;
        g_fullWindowState.startedInFullScreen = test.startedInFullScreen;
        SendMessageW(full, WM_KEYDOWN, VK_ESCAPE, 0);
        // Esc ends the program only in plain full screen when the program started that way. After
        // the third case the window is gone.
        EXPECT_EQ(!IsWindow(full), test.ends);
        g_viewMode = FullScreen;
    }
    FinishViewer();
}

TEST_F(FullScreenViewTest, CommandsFollowTheViewMode)
{
    Start(AlwaysVisible);
    HWND const full = g_windows.fullWindow;
    SendMessageW(full, WM_COMMAND, IDM_NEXT, 0);
    // The window title follows each step between a.png and b.png.
    EXPECT_EQ(WindowTitle(full), L"b.png - Pelmora");
    SendMessageW(full, WM_COMMAND, IDM_PREVIOUS, 0);
    EXPECT_EQ(WindowTitle(full), L"a.png - Pelmora");
    // The title of full screen never shows the path.
    SaveOptions(g_settings.options | OptionFullPathInTitle);
    SendMessageW(full, WM_COMMAND, IDM_NEXT, 0);
    EXPECT_EQ(WindowTitle(full), L"b.png - Pelmora");
    // After navigating in full screen, the current zoom equals the stored full-screen zoom.
    EXPECT_EQ(g_viewGeometry.fullScreenZoom, g_viewGeometry.currentZoom);

    // Close does nothing in a slideshow, and ends the program in full screen.
    g_viewMode = SlideshowFromFullScreen;
    SendMessageW(full, WM_COMMAND, IDM_CLOSE, 0);
    EXPECT_TRUE(IsWindow(full));
    g_viewMode = FullScreen;
    SendMessageW(full, WM_COMMAND, IDM_CLOSE, 0);
    EXPECT_FALSE(IsWindow(full));
    FinishViewer();
}

TEST_F(FullScreenViewTest, PlacesTheToolbarAtTheBottomCentre)
{
    Start(AlwaysVisible);
    HWND const full = g_windows.fullWindow;
    // The asserts below read the rect as left, top, width and height. The width must equal the
    // toolbar's maximum size.
    int32_t const* rect = g_viewSizes.fullToolbarRect;
    SIZE size = {};
    SendMessageW(g_windows.fullToolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    EXPECT_EQ(rect[2], size.cx);
    for (int width : {GetSystemMetrics(SM_CXSCREEN), 300}) {
        SCOPED_TRACE(width);
        // Resizing the window lays the toolbar out again. With width 300 and a 400-wide toolbar,
        // left = (300 - 400) / 2 = -50. Top is 600 minus the toolbar's height, so the toolbar's
        // bottom edge sits on the window's bottom edge.
        SetWindowPos(full, nullptr, 0, 0, width, 600, SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(rect[0], (width - rect[2]) / 2);
        EXPECT_EQ(rect[1], 600 - rect[3]);
        RECT placed = {};
        GetWindowRect(g_windows.fullToolbar, &placed);
        EXPECT_EQ(placed.left, rect[0]);
        EXPECT_EQ(placed.top, rect[1]);
    }
    // Narrower than the toolbar, it overhangs both edges.
    EXPECT_LT(rect[0], 0);
}

TEST_F(FullScreenViewTest, PaintsTheImageOverTheBackgroundOfTheMode)
{
    Start(AlwaysHidden);
    RECT const& placement = g_displayImage.placement;
    EXPECT_EQ(placement.right - placement.left, ImageWidth);
    Repaint();
    // Five pixels left of the image shows the full-screen background, and image pixel (3,2)
    // matches the opaque pattern.
    EXPECT_TRUE(CloseTo(Pixel(placement.left - 5, placement.top), FullColor));
    RGBQUAD const expected = PatternPixel(3, 2, false);
    EXPECT_TRUE(CloseTo(Pixel(placement.left + 3, placement.top + 2),
                        RGB(expected.rgbRed, expected.rgbGreen, expected.rgbBlue)));

    // Switching to slideshow mode changes only the background colour around the image.
    g_viewMode = SlideshowFromFullScreen;
    Repaint();
    EXPECT_TRUE(CloseTo(Pixel(placement.left - 5, placement.top), SlideshowColor));
    g_viewMode = FullScreen;
}

TEST_F(FullScreenViewTest, BlendsATransparentImageOverTheBackground)
{
    Start(AlwaysHidden, 0, L"z-alpha.png");
    // The 32-bit depth shows that the alpha channel was kept for display.
    ASSERT_EQ(g_displayImage.header.biBitCount, 32);
    Repaint();
    RECT const& placement = g_displayImage.placement;
    for (POINT point : {POINT{1, 1}, POINT{30, 20}, POINT{60, 40}}) {
        SCOPED_TRACE(point.x);
        RGBQUAD const pixel = PatternPixel(point.x, point.y, true);
        // The expected colour is a plain alpha blend. For red 200 at alpha 128 over background red
        // 10: (200·128 + 10·127) / 255 = 26870 / 255 = 105. The tolerance of 3 allows for
        // rounding.
        auto blend = [&](int channel, int background) {
            return (channel * pixel.rgbReserved + background * (255 - pixel.rgbReserved)) / 255;
        };
        COLORREF const expected = RGB(blend(pixel.rgbRed, GetRValue(FullColor)),
                                      blend(pixel.rgbGreen, GetGValue(FullColor)),
                                      blend(pixel.rgbBlue, GetBValue(FullColor)));
        EXPECT_TRUE(CloseTo(Pixel(placement.left + point.x, placement.top + point.y), expected, 3));
    }
}

TEST_F(FullScreenViewTest, WritesTheFileNameOnlyWhereTheOptionsAskForIt)
{
    struct Case {
        DWORD options;
        ViewMode mode;
        bool written;
    };
    // Each option applies only in its own mode. The option for the other mode writes nothing.
    Case const cases[] = {
        {0, FullScreen, false},
        {OptionNameInFullScreen, FullScreen, true},
        {OptionNameInFullScreen, SlideshowFromFullScreen, false},
        {OptionNameInSlideshow, SlideshowFromFullScreen, true},
        {OptionNameInSlideshow, FullScreen, false},
    };
    Start(AlwaysHidden);
    for (Case const& test : cases) {
        SCOPED_TRACE(test.options * 4 + test.mode);
        // The options are changed in place, so no restart is needed. The full-screen start flag is
        // kept.
        g_settings.options = OptionFullScreenAtStart | test.options;
        g_viewMode = test.mode;
        Repaint();
        // The background must match the mode, or the background itself would be taken for text.
        COLORREF const background = test.mode == FullScreen ? FullColor : SlideshowColor;
        EXPECT_EQ(RightmostTextColumn(background) >= 0, test.written);
    }
    g_viewMode = FullScreen;
}

TEST_F(FullScreenViewTest, AnAmpersandInTheFileNameIsWrittenAsItIs)
{
    Start(AlwaysHidden, OptionNameInFullScreen);
    // With prefix processing each pair would show as one character, half as wide.
    wchar_t const name[] = L"&&&&&&&&&&&&&&&&";
    // This replaces the displayed name directly, so no file named this way is needed.
    wcscpy(g_currentFile.fileName, name);
    Repaint();
    SIZE extent = {};
    // The width is measured with the window's own DC. The text must span at least nine tenths of
    // it: for an extent of 160, the rightmost column must exceed 144.
    GetTextExtentPoint32W(g_windows.fullWindowDC, name, 16, &extent);
    EXPECT_GT(RightmostTextColumn(FullColor), extent.cx * 9 / 10);
}

TEST_F(FullScreenViewTest, AnEmptySlideshowSaysSoInTheMiddle)
{
    Start(AlwaysHidden);
    uint8_t* const pixels = g_displayImage.pixels;
    // Clearing the pixels stands for having no image. The buffer is put back at the end so that
    // closing the viewer finds it.
    g_displayImage.pixels = nullptr;
    RECT const& client = g_viewSizes.fullClientRect;
    auto textInMiddle = [&](COLORREF background) {
        HDC const dc = GetDC(g_windows.fullWindow);
        int drawn = 0;
        // The scan covers 20 rows by 200 columns around the centre of the client area.
        for (int y = client.bottom / 2 - 10; y < client.bottom / 2 + 10; ++y)
            for (int x = client.right / 2 - 100; x < client.right / 2 + 100; ++x)
                drawn += !CloseTo(GetPixel(dc, x, y), background, 8);
        ReleaseDC(g_windows.fullWindow, dc);
        return drawn > 0;
    };
    g_viewMode = SlideshowFromFullScreen;
    Repaint();
    EXPECT_TRUE(textInMiddle(SlideshowColor));
    // Away from the message, the slideshow background still fills the window.
    EXPECT_TRUE(CloseTo(Pixel(5, 5), SlideshowColor));

    g_viewMode = FullScreen;
    Repaint();
    // Plain full screen with no image shows no message.
    EXPECT_FALSE(textInMiddle(FullColor));
    g_displayImage.pixels = pixels;
}

// Where the context menu came up, found and closed from inside its modal loop.
struct MenuProbe {
    bool seen;
    RECT rect;
    int cursorCount;
};
// This is a global because a timer callback receives no pointer to the test.
MenuProbe s_menuProbe;

// The timer keeps firing inside the menu's modal loop until a visible menu window appears. The
// callback then kills itself, records where the menu is and the cursor count, and closes the menu
// with EndMenu so that the sending call returns.
void CALLBACK CloseOpenMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND const menu = FindWindowW(L"#32768", nullptr);
    if (!menu || !IsWindowVisible(menu))
        return;
    KillTimer(nullptr, timer);
    s_menuProbe.seen = true;
    GetWindowRect(menu, &s_menuProbe.rect);
    s_menuProbe.cursorCount = CursorCount();
    EndMenu();
}

TEST_F(FullScreenViewTest, TheContextMenuFromTheKeyboardOpensAtTheCentre)
{
    int const hidden = CursorCount();
    Start(HideAfterDelay);
    HWND const full = g_windows.fullWindow;
    MouseMove(full, Position(400, 300));
    s_menuProbe = {};
    // A thread timer with no window and a 20 ms interval, so it is dispatched while the menu runs
    // its loop.
    UINT_PTR const timer = SetTimer(nullptr, 0, 20, CloseOpenMenu);
    // Coordinates of -1,-1 mark a context menu requested from the keyboard. The menu is expected
    // at the centre of the client area.
    SendMessageW(full, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(full), MAKELPARAM(-1, -1));
    KillTimer(nullptr, timer);

    ASSERT_TRUE(s_menuProbe.seen);
    RECT const& client = g_viewSizes.fullClientRect;
    EXPECT_EQ(s_menuProbe.rect.left, client.right / 2);
    EXPECT_EQ(s_menuProbe.rect.top, client.bottom / 2);
    // While the menu is open the cursor count is zero or above. Afterwards no hide delay is armed,
    // and the cursor stays shown at the baseline count.
    EXPECT_GE(s_menuProbe.cursorCount, 0);
    EXPECT_FALSE(TakeTimer(full, AutoHideTimer));
    EXPECT_EQ(CursorCount(), hidden);
}

TEST_F(FullScreenViewTest, NoContextMenuInASlideshowOrWithoutImage)
{
    Start(AlwaysHidden);
    HWND const full = g_windows.fullWindow;
    uint8_t* const pixels = g_displayImage.pixels;
    struct Case {
        ViewMode mode;
        bool image;
    };
    for (Case const& test : {Case{SlideshowFromFullScreen, true}, Case{FullScreen, false}}) {
        g_viewMode = test.mode;
        g_displayImage.pixels = test.image ? pixels : nullptr;
        s_menuProbe = {};
        UINT_PTR const timer = SetTimer(nullptr, 0, 20, CloseOpenMenu);
        SendMessageW(full, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(full), MAKELPARAM(100, 100));
        // The pump never stops early, so the timer gets about 100 ms of chances. If a menu had
        // opened, the probe would have seen it.
        PumpMessagesUntil([] { return false; }, 100);
        KillTimer(nullptr, timer);
        EXPECT_FALSE(s_menuProbe.seen);
    }
    g_viewMode = FullScreen;
    g_displayImage.pixels = pixels;
}

TEST_F(FullScreenViewTest, TheFullScreenItemIsCheckedExactlyWhileTheWindowIsShown)
{
    Start(AlwaysVisible);
    // This reads the check state of the Full Screen item in the context menu. Hiding the window
    // clears the check, and showing it sets the check again.
    auto checked = [] {
        return (GetMenuState(g_windows.contextMenu, IDM_FULL_SCREEN, MF_BYCOMMAND) & MF_CHECKED) !=
               0;
    };
    EXPECT_TRUE(checked());
    ShowWindow(g_windows.fullWindow, SW_HIDE);
    EXPECT_FALSE(checked());
    ShowWindow(g_windows.fullWindow, SW_SHOW);
    EXPECT_TRUE(checked());
}

}  // namespace
