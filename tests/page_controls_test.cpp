// The page controls of both toolbars and the page commands of the real viewer, on multi-page
// TIFF files written by the test.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/PixelMemory.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/FullScreenView.h"
#include "shell/ImageWindow.h"
#include "shell/Messages.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"
#include "support/CommandSession.h"
#include "support/TestSupport.h"
#include "support/ViewerSession.h"

namespace {

// Page i is filled with PageColors[i % 3], so a pixel colour identifies which page is on screen.
COLORREF const PageColors[] = {RGB(200, 30, 30), RGB(30, 200, 30), RGB(30, 30, 200)};
wchar_t const RangeMessage[] =
    L"The number should be in the range from 1 to the amount of the image pages.";

class PageControlsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Clears the gate and closes any viewer still open, so each test starts without a window
        // or a refusing allocator.
        SetAllocationGate(nullptr);
        if (g_windows.mainWindow)
            CloseViewer();
    }

    static FIBITMAP* SolidPage(int width, int height, COLORREF color)
    {
        FIBITMAP* page = FreeImage_Allocate(width, height, 24);
        // RGBQUAD holds blue, green, red in that order, so the COLORREF components are swapped
        // into it.
        RGBQUAD const fill = {GetBValue(color), GetGValue(color), GetRValue(color), 0};
        FreeImage_FillBackground(page, &fill, 0);
        return page;
    }

    // A TIFF of `count` pages, page i of 100 + 10 i by 80 pixels in PageColors[i % 3].
    std::wstring WriteTiff(int count, wchar_t const* name = L"pages.tif")
    {
        EnsureFreeImage();
        std::wstring const path = folder_.File(name);
        std::string const narrow(path.begin(), path.end());
        // Opened to create a new file, writable, with its cache in memory. The pages reach disk
        // when the bitmap is closed below.
        FIMULTIBITMAP* writer = FreeImage_OpenMultiBitmap(FIF_TIFF, narrow.c_str(), TRUE, FALSE,
                                                          TRUE, 0);
        EXPECT_NE(writer, nullptr);
        for (int i = 0; i < count; ++i) {
            // Page widths are 100, 110, 120, …; page 2 is 120 wide, which the three-page test
            // checks at actual size.
            FIBITMAP* page = SolidPage(100 + 10 * i, 80, PageColors[i % 3]);
            FreeImage_AppendPage(writer, page);
            // Appending does not consume the page, so it is unloaded here.
            FreeImage_Unload(page);
        }
        EXPECT_TRUE(FreeImage_CloseMultiBitmap(writer, 0));
        return path;
    }

    void ShowStandard(int pages, BYTE fitMode = ActualSize)
    {
        StartStandardViewer(WriteTiff(pages), fitMode, 500, 300);
        // Stops the test early if the TIFF did not load with every page or the page controls are
        // not shown.
        ASSERT_EQ(g_imageDocument.pageCount, static_cast<uint32_t>(pages));
        ASSERT_TRUE(g_toolbarState.pageControlsShown);
    }

    static std::wstring PageCountText()
    {
        ToolbarState const& state = g_toolbarState;
        // The count text is stored as a pointer with a length, so the string is built from both.
        return std::wstring(state.pageCountText, state.pageCountTextLength);
    }

    static void TypeIntoPageEdit(HWND edit, wchar_t const* text, wchar_t key = L'\r')
    {
        SetFocus(edit);
        SetWindowTextW(edit, text);
        // Enter confirms the typed text by default; callers pass 27 (Escape) to cancel it.
        SendMessageW(edit, WM_CHAR, key, 0);
    }

    static void ExpectButtons(HWND toolbar, int previous, int next)
    {
        EXPECT_EQ(ButtonState(toolbar, IDM_PREVIOUS_PAGE), previous);
        EXPECT_EQ(ButtonState(toolbar, IDM_NEXT_PAGE), next);
    }

    TempFolder folder_{L"pelmora-pages"};
};

TEST_F(PageControlsTest, ThreePagesStepWithoutWrapping)
{
    ShowStandard(3);
    for (HWND toolbar : {g_windows.mainToolbar, g_windows.fullToolbar}) {
        // On the first page Previous is indeterminate and Next enabled, on both toolbars.
        ExpectButtons(toolbar, TBSTATE_INDETERMINATE, TBSTATE_ENABLED);
        EXPECT_EQ(ButtonState(toolbar, IDM_PAGE_NUMBER), TBSTATE_INDETERMINATE);
        EXPECT_EQ(ButtonState(toolbar, IDM_PAGE_SEPARATOR), TBSTATE_ENABLED);
    }
    EXPECT_EQ(PageCountText(), L"/ 3");
    for (HWND edit : {g_windows.mainPageEdit, g_windows.fullPageEdit}) {
        EXPECT_EQ(WindowTitle(edit), L"1");
        // The edit accepts as many digits as the page count has: one here, two for twelve pages.
        EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 1);
    }
    EXPECT_TRUE(IsWindowVisible(g_windows.mainPageEdit));

    // Two Next commands reach zero-based page 2. Its 120-pixel width and its colour at the centre
    // of the placement show the new page was built and drawn.
    SendCommand(g_windows.mainWindow, IDM_NEXT_PAGE);
    SendCommand(g_windows.mainWindow, IDM_NEXT_PAGE);
    EXPECT_EQ(g_imageDocument.currentPage, 2u);
    EXPECT_EQ(g_displayImage.builtWidth, 120);
    ExpectButtons(g_windows.mainToolbar, TBSTATE_ENABLED, TBSTATE_INDETERMINATE);
    EXPECT_EQ(WindowTitle(g_windows.mainPageEdit), L"3");
    RECT const& p = g_displayImage.placement;
    EXPECT_TRUE(NearColor(ImageWindowPixel((p.left + p.right) / 2, (p.top + p.bottom) / 2),
                          PageColors[2]));
    // The other toolbar follows at the next view switch.
    ExpectButtons(g_windows.fullToolbar, TBSTATE_INDETERMINATE, TBSTATE_ENABLED);

    // Next on the last page leaves it there: paging does not wrap to the first page.
    SendCommand(g_windows.mainWindow, IDM_NEXT_PAGE);
    EXPECT_EQ(g_imageDocument.currentPage, 2u);
    SendCommand(g_windows.mainWindow, IDM_PREVIOUS_PAGE);
    EXPECT_EQ(g_imageDocument.currentPage, 1u);
    ExpectButtons(g_windows.mainToolbar, TBSTATE_ENABLED, TBSTATE_ENABLED);
    // The zoom box keeps showing 100% across page changes.
    EXPECT_EQ(WindowTitle(g_windows.zoomEdit), L"100%");
}

TEST_F(PageControlsTest, SlotHoldsTheEditAndTheCount)
{
    ShowStandard(12);
    ToolbarState const& state = g_toolbarState;
    EXPECT_EQ(PageCountText(), L"/ 12");
    EXPECT_EQ(SendMessageW(g_windows.mainPageEdit, EM_GETLIMITTEXT, 0, 0), 2);
    RECT slot = {};
    // Button index 12 is the slot holding the page edit and the count.
    SendMessageW(g_windows.fullToolbar, TB_GETITEMRECT, 12, reinterpret_cast<LPARAM>(&slot));
    RECT edit = {};
    GetWindowRect(g_windows.fullPageEdit, &edit);
    // Two points convert the edit's screen rectangle to toolbar client coordinates.
    MapWindowPoints(nullptr, g_windows.fullToolbar, reinterpret_cast<POINT*>(&edit), 2);
    int const textWidth = edit.right - edit.left;
    // The slot is two edit widths plus 20 scaled pixels wide: 8 scaled pixels before the edit, 4
    // between the edit and the count, and the rest after the count.
    EXPECT_EQ(slot.right - slot.left, 2 * textWidth + ScaleX(20));
    EXPECT_EQ(edit.left, slot.left + ScaleX(8));
    EXPECT_EQ(state.pageCountTextX, edit.right + ScaleX(4));
    EXPECT_EQ(edit.top, state.pageCountTextY);

    // The main toolbar's edit sits as far right as the centring spacer is wide.
    RECT mainEdit = {};
    GetWindowRect(g_windows.mainPageEdit, &mainEdit);
    MapWindowPoints(nullptr, g_windows.mainToolbar, reinterpret_cast<POINT*>(&mainEdit), 2);
    EXPECT_EQ(mainEdit.left, state.pageEditX + state.spacerWidth);
    EXPECT_EQ(mainEdit.right - mainEdit.left, textWidth);
}

TEST_F(PageControlsTest, TypedPageNumbers)
{
    ShowStandard(12);
    HWND const edit = g_windows.mainPageEdit;
    // Zero, one past the twelve pages, empty text and a number too large to be a page all give the
    // same range warning. The edit is reset to the shown page and the keyboard returns to the
    // window.
    for (wchar_t const* typed : {L"0", L"13", L"", L"99999999999"}) {
        MessageBoxCapture boxes;
        TypeIntoPageEdit(edit, typed);
        ASSERT_EQ(boxes.Boxes().size(), 1u) << typed;
        EXPECT_EQ(boxes.Boxes()[0].text, RangeMessage);
        EXPECT_EQ(boxes.Boxes()[0].caption, L"Pelmora");
        EXPECT_EQ(boxes.Boxes()[0].icon, UINT{MB_ICONWARNING});
        EXPECT_EQ(WindowTitle(edit), L"1");
        EXPECT_EQ(GetFocus(), g_windows.mainWindow);
        EXPECT_EQ(g_imageDocument.currentPage, 0u);
    }

    MessageBoxCapture boxes;
    // Typed numbers are one-based, so "7" shows zero-based page 6.
    TypeIntoPageEdit(edit, L"7");
    EXPECT_EQ(g_imageDocument.currentPage, 6u);
    EXPECT_EQ(WindowTitle(edit), L"7");
    EXPECT_EQ(GetFocus(), g_windows.mainWindow);

    // The page shown: nothing changes, but the keyboard goes back.
    uint8_t const* const pixels = g_displayImage.pixels;
    TypeIntoPageEdit(edit, L"7");
    // The pixel pointer is unchanged, so confirming the shown page rebuilds nothing.
    EXPECT_EQ(g_displayImage.pixels, pixels);
    EXPECT_EQ(GetFocus(), g_windows.mainWindow);

    // Escape drops the typed "3", restores "7" and keeps page 6.
    TypeIntoPageEdit(edit, L"3", 27);
    EXPECT_EQ(g_imageDocument.currentPage, 6u);
    EXPECT_EQ(WindowTitle(edit), L"7");
    EXPECT_EQ(GetFocus(), g_windows.mainWindow);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(PageControlsTest, FailedSwitchChangesNothingAndSaysNothing)
{
    // Fitted, so that every page needs a buffer of its own.
    ShowStandard(3, FitAll);
    MessageBoxCapture boxes;
    SetAllocationGate([](uint64_t) { return false; });
    SendCommand(g_windows.mainWindow, IDM_NEXT_PAGE);
    TypeIntoPageEdit(g_windows.mainPageEdit, L"3");
    SetAllocationGate(nullptr);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(g_imageDocument.currentPage, 0u);
    EXPECT_EQ(WindowTitle(g_windows.mainPageEdit), L"1");
    ExpectButtons(g_windows.mainToolbar, TBSTATE_INDETERMINATE, TBSTATE_ENABLED);
}

TEST_F(PageControlsTest, SinglePageImageHidesEverythingAndThePageKeysDoNothing)
{
    ShowStandard(3);
    EnsureFreeImage();
    FIBITMAP* single = SolidPage(40, 30, PageColors[0]);
    std::wstring const png = folder_.File(L"single.png");
    ASSERT_TRUE(WriteImage(single, FIF_PNG, png));
    FreeImage_Unload(single);
    // Loading a single-page PNG over the TIFF must hide all four page items on both toolbars, the
    // edit and the count tip.
    ASSERT_EQ(LoadImageFile(png.c_str(), g_windows.imageWindow), LoadOk);
    OnImageLoaded(g_windows.imageWindow);

    EXPECT_FALSE(g_toolbarState.pageControlsShown);
    for (HWND toolbar : {g_windows.mainToolbar, g_windows.fullToolbar})
        for (UINT command : {IDM_PREVIOUS_PAGE, IDM_NEXT_PAGE, IDM_PAGE_NUMBER, IDM_PAGE_SEPARATOR})
            EXPECT_EQ(ButtonState(toolbar, command), TBSTATE_HIDDEN) << command;
    EXPECT_FALSE(IsWindowVisible(g_windows.mainPageEdit));
    EXPECT_EQ(g_toolbarState.mainPageCountTip, nullptr);

    // Both messages are posted, so the key reaches the window ahead of WM_CLOSE; Page Down must
    // leave the single page at 0.
    PostMessageW(g_windows.mainWindow, WM_KEYDOWN, VK_NEXT, 1);
    PostMessageW(g_windows.mainWindow, WM_CLOSE, 0, 0);
    FinishViewer();
    EXPECT_EQ(g_imageDocument.currentPage, 0u);
}

TEST_F(PageControlsTest, FullScreenAndSlideshowTurnPagesOnTheirOwnToolbar)
{
    StartFullScreenViewer(WriteTiff(3), FitLargeOnly);
    ASSERT_TRUE(g_toolbarState.pageControlsShown);
    // In full screen the command updates the full-screen toolbar at once, while the main toolbar
    // keeps its page-1 states.
    SendCommand(g_windows.fullWindow, IDM_NEXT_PAGE);
    EXPECT_EQ(g_imageDocument.currentPage, 1u);
    EXPECT_EQ(WindowTitle(g_windows.fullPageEdit), L"2");
    ExpectButtons(g_windows.fullToolbar, TBSTATE_ENABLED, TBSTATE_ENABLED);
    ExpectButtons(g_windows.mainToolbar, TBSTATE_INDETERMINATE, TBSTATE_ENABLED);
    RECT const& p = g_displayImage.placement;
    EXPECT_TRUE(NearColor(FullWindowPixel((p.left + p.right) / 2, (p.top + p.bottom) / 2),
                          PageColors[1]));

    // The view mode is set directly to slideshow-from-full-screen, to check that page commands
    // still work in it before full screen is restored.
    g_viewMode = SlideshowFromFullScreen;
    SendCommand(g_windows.fullWindow, IDM_NEXT_PAGE);
    EXPECT_EQ(g_imageDocument.currentPage, 2u);
    SendCommand(g_windows.fullWindow, IDM_PREVIOUS_PAGE);
    g_viewMode = FullScreen;
    EXPECT_EQ(g_imageDocument.currentPage, 1u);

    MessageBoxCapture boxes;
    // "4" is out of range for three pages; the warning returns the keyboard to the full-screen
    // window, not the main one.
    TypeIntoPageEdit(g_windows.fullPageEdit, L"4");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, RangeMessage);
    EXPECT_EQ(GetFocus(), g_windows.fullWindow);
    TypeIntoPageEdit(g_windows.fullPageEdit, L"1");
    EXPECT_EQ(g_imageDocument.currentPage, 0u);
    ExpectButtons(g_windows.fullToolbar, TBSTATE_INDETERMINATE, TBSTATE_ENABLED);
}

TEST_F(PageControlsTest, FullScreenEditArmsTheToolbarHidingOnlyAwayFromTheToolbar)
{
    StartFullScreenViewer(WriteTiff(3), FitLargeOnly);
    g_settings.cursorMode = HideAfterDelay;
    ShowWindow(g_windows.fullToolbar, SW_SHOW);
    RECT toolbar = {};
    GetWindowRect(g_windows.fullToolbar, &toolbar);

    // With the cursor over the toolbar, confirming a page must not arm the auto-hide timer. The
    // second case moves the cursor 200 pixels above the toolbar, where cancelling with Escape does
    // arm it.
    SetCursorPos((toolbar.left + toolbar.right) / 2, (toolbar.top + toolbar.bottom) / 2);
    TypeIntoPageEdit(g_windows.fullPageEdit, L"2");
    EXPECT_EQ(g_imageDocument.currentPage, 1u);
    EXPECT_FALSE(TakeTimer(g_windows.fullWindow, AutoHideTimer));

    SetCursorPos(toolbar.left + 5, toolbar.top - 200);
    TypeIntoPageEdit(g_windows.fullPageEdit, L"3", 27);
    EXPECT_EQ(g_imageDocument.currentPage, 1u);
    EXPECT_TRUE(TakeTimer(g_windows.fullWindow, AutoHideTimer));
}

// The screen changes size while a multi-page image is shown in full screen: the toolbar is
// placed again for the width of what it shows, page controls, About and Close included.
TEST_F(PageControlsTest, FullScreenToolbarKeepsItsWidthAcrossADisplayChange)
{
    StartFullScreenViewer(WriteTiff(3), FitLargeOnly);
    ASSERT_TRUE(g_toolbarState.pageControlsShown);
    HWND const toolbar = g_windows.fullToolbar;
    SIZE shown = {};
    SendMessageW(toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&shown));
    // The toolbar's wanted width exceeds the stored rectangle value, so placement must use the
    // shown items' width. The Close button's rectangle then bounds the last item.
    ASSERT_GT(shown.cx, g_viewSizes.fullToolbarRect[2]);
    RECT close = {};
    SendMessageW(toolbar, TB_GETITEMRECT, ToolbarButtonCount - 1,
                 reinterpret_cast<LPARAM>(&close));

    for (SIZE const screen : {SIZE{1024, 768}, SIZE{1280, 1024}}) {
        SCOPED_TRACE(screen.cx);
        SetWindowPos(g_windows.fullWindow, nullptr, 0, 0, screen.cx, screen.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_EQ(g_viewSizes.fullClientRect.right, screen.cx);
        RECT placed = {};
        GetWindowRect(toolbar, &placed);
        // Centred on the wanted width: for example, 1024 wide with a width of 900 gives a left
        // edge of 62. The bottom stays flush with the screen.
        EXPECT_EQ(placed.left, (screen.cx - shown.cx) / 2);
        EXPECT_EQ(placed.bottom, screen.cy);
        // Wine widens a toolbar to its parent; Windows keeps the width it is given.
        EXPECT_GE(placed.right - placed.left, shown.cx);
        // The last button, Close, must still end on the screen after the change.
        EXPECT_LE(placed.left + close.right, screen.cx);
    }
}

// The file on screen, the last image of its folder, removed from outside while a box of the
// toolbar has the keyboard: the box goes and the keyboard goes back to the window, where the
// accelerators are.
TEST_F(PageControlsTest, EmptiedViewTakesTheKeyboardOutOfTheHiddenBoxes)
{
    // Runs once per box through member pointers, with a fresh viewer each time that is closed at
    // the end of the iteration.
    for (HWND ViewerWindows::*box : {&ViewerWindows::zoomEdit, &ViewerWindows::mainPageEdit}) {
        ShowStandard(3);
        HWND const control = g_windows.*box;
        SetFocus(control);
        ASSERT_EQ(GetFocus(), control);
        ASSERT_TRUE(DeleteFileW(folder_.File(L"pages.tif").c_str()));
        // The deletion is noticed through the message loop, so messages are pumped until the
        // decoded page is gone before the box and focus are checked.
        ASSERT_TRUE(PumpMessagesUntil([] { return g_imageDocument.currentDecoded == nullptr; }));
        EXPECT_FALSE(IsWindowVisible(control));
        EXPECT_EQ(GetFocus(), g_windows.mainWindow);
        CloseViewer();
    }
}

}  // namespace
