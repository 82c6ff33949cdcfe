/*
 * Shows, hides and updates the page controls of both toolbars together: the previous and next page
 * buttons, the page number edit and the page count drawn beside it. ShowPageControls measures the
 * count text, sizes the page slot from it, places the edits and adds a tooltip over the count on
 * each toolbar. HidePageControls hides these items and destroys the tips. pageControlsShown tells
 * them, and StepPage, which state holds. Both page edits are subclassed: Enter applies the typed
 * number, Esc discards it, and either gives the focus back to the owning window.
 */
#include "shell/PageControls.h"

#include <commctrl.h>

#include <cwchar>
#include <initializer_list>

#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/FullScreenView.h"
#include "shell/ImageWindow.h"
#include "shell/MainWindow.h"
#include "shell/Messages.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"
#include "shell/ZoomMath.h"

// Position of the page slot 40012 in the full-screen toolbar.
int const PageSlotIndex = 12;
// Room for the ten digits of any 32-bit number and the terminator.
size_t const PageNumberLength = 11;

// Both edits are set back to this text after Enter or Esc.
static struct {
    // The page on screen, 1-based, as both page edits show it.
    wchar_t pageNumberText[PageNumberLength];
} s_pages;

static wchar_t const PageRangeMessage[] =
    L"The number should be in the range from 1 to the amount of the image pages.";

static void SetButtonState(HWND toolbar, UINT command, BYTE state)
{
    SendMessageW(toolbar, TB_SETSTATE, command, MAKELPARAM(state, 0));
}

// Unavailable buttons lose TBSTATE_ENABLED, so they take no clicks, and TBSTATE_INDETERMINATE
// draws them greyed.
static BYTE AvailableState(bool available)
{
    return available ? TBSTATE_ENABLED : TBSTATE_INDETERMINATE;
}

// The page buttons of one toolbar and the page number of its edit.
static void UpdatePageButtons(HWND toolbar)
{
    ImageDocument const& document = g_imageDocument;
    // Previous is available past the first page and next while another page follows: with 3 pages,
    // page index 2 disables next.
    SetButtonState(toolbar, IDM_PREVIOUS_PAGE, AvailableState(document.currentPage != 0));
    SetButtonState(toolbar, IDM_NEXT_PAGE,
                   AvailableState(document.currentPage + 1 < document.pageCount));
}

static void UpdatePageNumberText()
{
    swprintf(s_pages.pageNumberText, PageNumberLength, L"%u", g_imageDocument.currentPage + 1);
}

// Measured with the toolbar font, the same font MainWindowOnToolbarCustomDraw draws the text with.
static SIZE MeasurePageCountText()
{
    HWND const toolbar = g_windows.mainToolbar;
    HDC const dc = GetDC(toolbar);
    HGDIOBJ const previous = SelectObject(dc, g_windows.toolbarFont);
    SIZE size = {};
    GetTextExtentPoint32W(dc, g_toolbarState.pageCountText, g_toolbarState.pageCountTextLength,
                          &size);
    SelectObject(dc, previous);
    ReleaseDC(toolbar, dc);
    return size;
}

static HWND CreatePageCountTip(HWND owner)
{
    return CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, owner,
                           nullptr, g_windows.appInstance, nullptr);
}

// Gives the page-count tool to the main toolbar's tip with `message`, then takes the tool's
// rectangle back to full-screen toolbar coordinates.
static void SendMainPageCountTool(UINT message)
{
    ToolbarState& state = g_toolbarState;
    TOOLINFOW& tool = state.pageCountToolInfo;
    tool.hwnd = g_windows.mainToolbar;
    // pageCountToolInfo is kept in full-screen toolbar coordinates. spacerWidth moves it onto the
    // main toolbar, and the shift is undone after the send so the stored rectangle stays as it
    // was.
    tool.rect.left += state.spacerWidth;
    tool.rect.right += state.spacerWidth;
    SendMessageW(state.mainPageCountTip, message, 0, reinterpret_cast<LPARAM>(&tool));
    tool.rect.left -= state.spacerWidth;
    tool.rect.right -= state.spacerWidth;
}

void ShowPageControls()
{
    ToolbarState& state = g_toolbarState;
    HWND const fullToolbar = g_windows.fullToolbar;
    for (HWND toolbar : {g_windows.mainToolbar, fullToolbar}) {
        UpdatePageButtons(toolbar);
        SetButtonState(toolbar, IDM_PAGE_SEPARATOR, TBSTATE_ENABLED);
    }
    UpdatePageNumberText();

    // The count text is "/ " followed by the page count: 120 pages give "/ 120", length 5, and
    // each edit then takes at most 3 digits.
    state.pageCountText[0] = L'/';
    state.pageCountText[1] = L' ';
    int const digits = swprintf(state.pageCountText + 2, 11, L"%u", g_imageDocument.pageCount);
    state.pageCountTextLength = digits + 2;
    for (HWND edit : {g_windows.mainPageEdit, g_windows.fullPageEdit})
        SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(digits), 0);
    // This width is also used for each page edit, so each edit is as wide as the count.
    SIZE const text = MeasurePageCountText();

    // The slot: a margin, the edit, a gap, the count as wide as the edit, and a margin.
    TBBUTTONINFOW slot = {};
    slot.cbSize = sizeof slot;
    slot.dwMask = TBIF_SIZE | TBIF_STATE;
    slot.fsState = TBSTATE_INDETERMINATE;
    // 2 * text.cx holds the edit and the count; ScaleX(20) covers the two margins of 8 and the gap
    // of 4 before the count.
    slot.cx = static_cast<WORD>(2 * text.cx + ScaleX(20));
    for (HWND toolbar : {g_windows.mainToolbar, fullToolbar})
        SendMessageW(toolbar, TB_SETBUTTONINFOW, IDM_PAGE_NUMBER,
                     reinterpret_cast<LPARAM>(&slot));
    RECT slotRect = {};
    // The slot rectangle comes from the full-screen toolbar, so every x position below is in its
    // coordinates.
    SendMessageW(fullToolbar, TB_GETITEMRECT, PageSlotIndex, reinterpret_cast<LPARAM>(&slotRect));

    state.pageEditX = slotRect.left + ScaleX(8);
    // Centres the text vertically in the slot; the full-screen edit uses the same top.
    state.pageCountTextY = (slotRect.bottom - text.cy) / 2;
    SetWindowPos(g_windows.mainPageEdit, nullptr, 0, 0, text.cx, text.cy,
                 SWP_NOMOVE | SWP_NOZORDER);
    MoveWindow(g_windows.fullPageEdit, state.pageEditX, state.pageCountTextY, text.cx, text.cy,
               TRUE);
    for (HWND edit : {g_windows.mainPageEdit, g_windows.fullPageEdit})
        SetWindowTextW(edit, s_pages.pageNumberText);
    state.pageCountTextX = state.pageEditX + text.cx + ScaleX(4);

    // The full-screen toolbar has grown by the slot; fullToolbarRect keeps its size without.
    SIZE toolbarSize = {};
    SendMessageW(fullToolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&toolbarSize));
    int32_t const* const toolbarRect = g_viewSizes.fullToolbarRect;
    // Centres the grown toolbar in the full-screen client area: a client 1920 wide and a toolbar
    // 600 wide give x 660. The top and height come from the stored rectangle.
    MoveWindow(fullToolbar, (g_viewSizes.fullClientRect.right - toolbarSize.cx) / 2,
               toolbarRect[1], toolbarSize.cx, toolbarRect[3], TRUE);

    // Over the digits of the count rather than the "/ ".
    TOOLINFOW& tool = state.pageCountToolInfo;
    tool.hwnd = fullToolbar;
    // Starts 7 scaled pixels into the count text and runs to the slot's right edge.
    tool.rect.left = state.pageCountTextX + ScaleX(7);
    tool.rect.right = slotRect.right;
    // When the controls are already shown the tools exist, so only their rectangles move to the
    // new count's width.
    if (state.pageControlsShown) {
        SendMessageW(state.fullPageCountTip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMainPageCountTool(TTM_NEWTOOLRECTW);
        return;
    }
    for (HWND edit : {g_windows.mainPageEdit, g_windows.fullPageEdit})
        ShowWindow(edit, SW_SHOW);
    state.mainPageCountTip = CreatePageCountTip(g_windows.mainToolbar);
    state.fullPageCountTip = CreatePageCountTip(fullToolbar);
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS;
    tool.uId = 0;
    tool.hinst = nullptr;
    tool.lpszText = const_cast<wchar_t*>(L"Page Count");
    // Top and bottom are set only here; later calls keep them and change only left and right.
    tool.rect.top = slotRect.top;
    tool.rect.bottom = slotRect.bottom;
    SendMessageW(state.fullPageCountTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMainPageCountTool(TTM_ADDTOOLW);
    state.pageControlsShown = true;
}

void HidePageControls()
{
    ToolbarState& state = g_toolbarState;
    // A second call does nothing, so the tips are destroyed only once.
    if (!state.pageControlsShown)
        return;
    for (HWND toolbar : {g_windows.mainToolbar, g_windows.fullToolbar})
        for (UINT command : {IDM_PREVIOUS_PAGE, IDM_NEXT_PAGE, IDM_PAGE_NUMBER, IDM_PAGE_SEPARATOR})
            SetButtonState(toolbar, command, TBSTATE_HIDDEN);
    int32_t const* const rect = g_viewSizes.fullToolbarRect;
    // Back to the stored rectangle, the full-screen toolbar's size without the page slot.
    MoveWindow(g_windows.fullToolbar, rect[0], rect[1], rect[2], rect[3], TRUE);
    DestroyWindow(state.mainPageCountTip);
    DestroyWindow(state.fullPageCountTip);
    state.mainPageCountTip = nullptr;
    state.fullPageCountTip = nullptr;
    HideToolbarControl(g_windows.mainPageEdit);
    HideToolbarControl(g_windows.fullPageEdit);
    state.pageControlsShown = false;
}

void UpdateMainPageControls()
{
    UpdatePageButtons(g_windows.mainToolbar);
    UpdatePageNumberText();
    SetWindowTextW(g_windows.mainPageEdit, s_pages.pageNumberText);
    // The standard view ends with the zoom box and scroll bars refitted; the full-screen update
    // has no such step.
    UpdateZoomAndScrollBars();
}

void UpdateFullPageControls()
{
    UpdatePageButtons(g_windows.fullToolbar);
    UpdatePageNumberText();
    SetWindowTextW(g_windows.fullPageEdit, s_pages.pageNumberText);
}

// The page controls of one top-level window.
struct PageView {
    // Gets the focus back and owns the range warning.
    HWND owner;
    // Handed to ShowPage; in full screen it is the same window as owner.
    HWND view;
    // Runs after a page was shown.
    void (*refresh)();
};

static PageView MainPageView()
{
    return {g_windows.mainWindow, g_windows.imageWindow, UpdateMainPageControls};
}

static PageView FullPageView()
{
    return {g_windows.fullWindow, g_windows.fullWindow, UpdateFullPageControls};
}

static void ShowPageIn(PageView const& pages, uint32_t page)
{
    // The controls are refreshed only when ShowPage reports success.
    if (ShowPage(pages.view, page))
        pages.refresh();
}

// Without wrapping: nothing happens at either end, nor while the controls do not apply.
static void StepPage(PageView const& pages, bool forward)
{
    ImageDocument const& document = g_imageDocument;
    // Nothing happens while the page controls are hidden. With 5 pages, going forward from index 4
    // or back from index 0 does nothing.
    if (!g_toolbarState.pageControlsShown)
        return;
    if (forward && document.currentPage + 1 < document.pageCount)
        ShowPageIn(pages, document.currentPage + 1);
    else if (!forward && document.currentPage != 0)
        ShowPageIn(pages, document.currentPage - 1);
}

void ShowPreviousPageStandard()
{
    StepPage(MainPageView(), false);
}

void ShowNextPageStandard()
{
    StepPage(MainPageView(), true);
}

void ShowPreviousPageFull()
{
    StepPage(FullPageView(), false);
}

void ShowNextPageFull()
{
    StepPage(FullPageView(), true);
}

static void ApplyTypedPage(HWND edit, PageView const& pages)
{
    wchar_t text[PageNumberLength] = {};
    GetWindowTextW(edit, text, PageNumberLength);
    uint64_t const number = LeadingNumber(text);
    ImageDocument const& document = g_imageDocument;
    // Any number outside 1 to pageCount, 0 included, gets the range warning; typing the number of
    // the page on screen changes nothing.
    if (number < 1 || number > document.pageCount) {
        // The full-screen window hides the cursor, so it is shown for the box and hidden again.
        bool const fullScreen = pages.owner == g_windows.fullWindow;
        if (fullScreen)
            ShowCursor(TRUE);
        MessageBoxW(pages.owner, PageRangeMessage, g_windows.appTitle, MB_ICONWARNING);
        if (fullScreen)
            ShowCursor(FALSE);
    } else if (number - 1 != document.currentPage) {
        // The typed number is 1-based: 3 shows page index 2.
        ShowPageIn(pages, static_cast<uint32_t>(number - 1));
    }
}

// Enter and Esc hand the keyboard back to the window, whose accelerators then work again.
static bool OnPageEditChar(HWND edit, WPARAM character, PageView const& pages)
{
    // 27 is Esc. Other characters go on to the edit.
    if (character != L'\r' && character != 27)
        return false;
    if (character == L'\r')
        ApplyTypedPage(edit, pages);
    // After a page was shown, refresh has already renewed this text, so the edit shows the new
    // page; otherwise the edit goes back to the page on screen.
    SetWindowTextW(edit, s_pages.pageNumberText);
    SetFocus(pages.owner);
    // Returning true swallows the character, so the edit never inserts it.
    return true;
}

LRESULT CALLBACK MainPageEditSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR && OnPageEditChar(hwnd, wParam, MainPageView()))
        return 0;
    return CallWindowProcW(g_mainWindowState.mainPageEditPrevProc, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK FullPageEditSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR && OnPageEditChar(hwnd, wParam, FullPageView())) {
        // The toolbar hides again after the delay unless the pointer rests on it.
        POINT cursor = {};
        RECT toolbar = {};
        GetCursorPos(&cursor);
        GetWindowRect(g_windows.fullToolbar, &toolbar);
        // The timer restarts only in the hide-after-delay cursor mode.
        if (g_settings.cursorMode == HideAfterDelay && !PtInRect(&toolbar, cursor))
            SetTimer(g_windows.fullWindow, AutoHideTimer, AutoHideDelay, nullptr);
        return 0;
    }
    return CallWindowProcW(g_fullWindowState.pageEditPrevProc, hwnd, message, wParam, lParam);
}
