/*
 * Runs the window used for full screen and for slideshows: it registers and creates the window,
 * builds its bottom-centred toolbar and page-number box, and handles the window's messages.
 * Commands go through FullWindowOnCommand, which picks the slideshow set or the full-screen set
 * from g_viewMode and ignores them in any other mode. Painting, cursor hiding and toolbar layout
 * share g_fullWindowState, g_viewSizes and the display buffer with the rest of the shell. In full
 * screen with HideAfterDelay, pointer movement shows the toolbar and cursor and AutoHideTimer
 * hides them again; destroying the window posts the quit message.
 */
#include "shell/FullScreenView.h"

#include <windowsx.h>
#include <commctrl.h>

#include <cwchar>

#include "folder/FolderList.h"
#include "folder/FolderWatcher.h"
#include "folder/OpenFiles.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/GifAnimator.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/FileCommands.h"
#include "shell/ImageWindow.h"
#include "shell/OrientationCommands.h"
#include "shell/PageControls.h"
#include "shell/Messages.h"
#include "pipeline/ImageSaver.h"
#include "shell/SettingsDialogs.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"
#include "shell/ViewTransitions.h"
#include "shell/ZoomCommands.h"

// cursorShown starts true because the program has not hidden the cursor yet; the handles and saved
// procedures stay null until WM_CREATE fills them.
FullWindowState g_fullWindowState = {true, 0, false, nullptr, nullptr, nullptr, nullptr};

static wchar_t const FullWindowClass[] = L"FullWindow";
static wchar_t const NoSlideshowImages[] = L"There are no images for the slideshow.";

// Each coordinate is cut to 16 bits, as in a mouse message, so negative values wrap: (10, 20)
// packs to 0x0014000A and (-1, 5) to 0x0005FFFF. The result is compared with WM_MOUSEMOVE's
// lParam.
uint32_t PackCursorPosition(POINT point)
{
    return static_cast<uint32_t>(static_cast<uint16_t>(point.x)) |
           static_cast<uint32_t>(static_cast<uint16_t>(point.y)) << 16;
}

void RegisterFullWindowClass()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    // Registered once: every registration would load another small icon.
    if (GetClassInfoExW(g_windows.appInstance, FullWindowClass, &windowClass))
        return;
    // CS_OWNDC gives the window one lasting DC, so the font and text colour chosen once in
    // WM_CREATE stay selected for every paint.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = FullWindowProc;
    FillTopLevelWindowClass(&windowClass);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = FullWindowClass;
    RegisterClassExW(&windowClass);
}

HWND CreateFullWindow()
{
    // Created with no size and without WS_VISIBLE, so it stays hidden; WS_MAXIMIZE sizes it when
    // shown. WM_CREATE runs inside this call, before the handle is stored here.
    g_windows.fullWindow = CreateWindowExW(WS_EX_ACCEPTFILES, FullWindowClass, g_windows.appTitle,
                                           WS_POPUP | WS_CLIPCHILDREN | WS_MAXIMIZE, 0, 0, 0, 0,
                                           nullptr, nullptr, g_windows.appInstance, nullptr);
    return g_windows.fullWindow;
}

static bool InSlideshow()
{
    // Any mode with the SlideshowFromStandard bit set counts as a slideshow; plain full screen is
    // tested elsewhere by equality with FullScreen.
    return (g_viewMode & SlideshowFromStandard) != 0;
}

static HBRUSH BackgroundBrush()
{
    return InSlideshow() ? g_settings.slideshowBrush : g_settings.fullBrush;
}

static WNDPROC Subclass(HWND control, WNDPROC procedure)
{
    // Returns the procedure it replaces, which the caller keeps both to chain messages to and to
    // put back on destroy.
    return reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

static void CreateFullToolbar(HWND hwnd)
{
    TBBUTTON buttons[ToolbarButtonCount];
    FillToolbarButtons(FullToolbarButtons, buttons);
    // CCS_NOPARENTALIGN keeps the toolbar where FullWindowOnSize puts it, and without WS_VISIBLE
    // it starts hidden until the pointer moves.
    HWND const toolbar = CreateWindowExW(
        0, TOOLBARCLASSNAMEW, nullptr,
        WS_CHILD | WS_CLIPCHILDREN | TBSTYLE_CUSTOMERASE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS |
            CCS_NODIVIDER | CCS_NOPARENTALIGN,
        0, 0, 0, 0, hwnd, nullptr, g_windows.appInstance, nullptr);
    g_windows.fullToolbar = toolbar;
    SendMessageW(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(g_windows.toolbarImages));
    SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(toolbar, TB_ADDBUTTONSW, ToolbarButtonCount, reinterpret_cast<LPARAM>(buttons));
    // The size is read only after the buttons are added and the toolbar has had a WM_SIZE.
    SendMessageW(toolbar, WM_SIZE, 0, 0);

    RECT bounds = {};
    GetWindowRect(toolbar, &bounds);
    SIZE size = {};
    SendMessageW(toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    // Only the width (from TB_GETMAXSIZE, without page controls) and the height are recorded here;
    // FullWindowOnSize computes the left and top entries from the client size.
    int32_t* const rect = g_viewSizes.fullToolbarRect;
    rect[2] = size.cx;
    rect[3] = bounds.bottom - bounds.top;
    g_fullWindowState.toolbarPrevProc = Subclass(toolbar, FullToolbarSubclassProc);
}

static void CreateFullPageEdit()
{
    // A child of the toolbar, so it moves and hides with it; ES_NUMBER lets only digits be typed.
    HWND const edit =
        CreateWindowExW(0, WC_EDITW, nullptr, WS_CHILD | ES_NUMBER | ES_CENTER, 0, 0, 0, 0,
                        g_windows.fullToolbar, nullptr, g_windows.appInstance, nullptr);
    g_windows.fullPageEdit = edit;
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(g_windows.toolbarFont), FALSE);

    HWND const tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0,
                                     edit, nullptr, g_windows.appInstance, nullptr);
    TOOLINFOW info = {};
    info.cbSize = sizeof info;
    // TTF_SUBCLASS makes the tooltip subclass the edit to see the mouse messages it needs; the
    // program's own subclass is installed after it, on top.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.uId = reinterpret_cast<UINT_PTR>(edit);
    info.lpszText = const_cast<wchar_t*>(L"Current Page");
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    g_fullWindowState.pageEditPrevProc = Subclass(edit, FullPageEditSubclassProc);
}

static void FullWindowOnCreate(HWND hwnd)
{
    // Set here because WM_CREATE runs before CreateWindowExW returns, and the toolbar subclass
    // procedure reads this handle.
    g_windows.fullWindow = hwnd;
    HDC const dc = GetDC(hwnd);
    g_windows.fullWindowDC = dc;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, FileNameColor);
    g_fullWindowState.fileNameFont =
        CreateFontW(20, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                    L"Verdana");
    // The font that was selected first is kept so it can go back into the DC before the file-name
    // font is deleted.
    g_fullWindowState.previousFont = SelectObject(dc, g_fullWindowState.fileNameFont);
    // The toolbar is made first because the page edit is created as its child.
    CreateFullToolbar(hwnd);
    CreateFullPageEdit();
}

static void FullWindowOnDestroy()
{
    FullWindowState& state = g_fullWindowState;
    // The saved procedures go back on the toolbar and the edit, which are destroyed after their
    // parent.
    SetWindowLongPtrW(g_windows.fullToolbar, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(state.toolbarPrevProc));
    SetWindowLongPtrW(g_windows.fullPageEdit, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(state.pageEditPrevProc));
    // A font still selected into a DC cannot be deleted, so the previous one is put back first.
    SelectObject(g_windows.fullWindowDC, state.previousFont);
    DeleteObject(state.fileNameFont);
    state.fileNameFont = nullptr;
    // Closing this window ends the message loop and with it the program.
    PostQuitMessage(0);
}

static void FullWindowOnSize(HWND hwnd)
{
    RECT& client = g_viewSizes.fullClientRect;
    GetClientRect(hwnd, &client);
    int32_t* const rect = g_viewSizes.fullToolbarRect;
    // Narrower than the toolbar: x goes negative and the toolbar overhangs both edges.
    rect[0] = (client.right - rect[2]) / 2;
    rect[1] = client.bottom - rect[3];
    if (!g_toolbarState.pageControlsShown) {
        MoveWindow(g_windows.fullToolbar, rect[0], rect[1], rect[2], rect[3], TRUE);
        return;
    }
    // The page controls widen the toolbar beyond the size kept for it without them.
    SIZE shown = {};
    SendMessageW(g_windows.fullToolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&shown));
    MoveWindow(g_windows.fullToolbar, (client.right - shown.cx) / 2, rect[1], shown.cx, rect[3],
               TRUE);
}

static bool FileNameWanted()
{
    uint32_t const options = g_settings.options;
    // In full screen only the full-screen option counts, in a slideshow only the slideshow option,
    // and in any other mode no name is drawn.
    if (g_viewMode == FullScreen)
        return (options & OptionNameInFullScreen) != 0;
    return InSlideshow() && (options & OptionNameInSlideshow) != 0;
}

static void FullWindowOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    // Paints into the window's own DC rather than ps.hdc, since that DC carries the file-name font
    // and colour.
    HDC const dc = g_windows.fullWindowDC;
    HBRUSH const background = BackgroundBrush();
    RECT& client = g_viewSizes.fullClientRect;
    if (g_displayImage.pixels) {
        PaintDisplayBuffer(dc, g_displayImage.pixels, 0, background);
        HRGN const paintRegion = CreateRectRgnIndirect(&ps.rcPaint);
        HRGN const imageRegion = CreateRectRgnIndirect(&g_displayImage.placement);
        // CombineRgn gives NULLREGION when the image covers the whole invalid area and ERROR when
        // it fails; only a non-empty remainder gets the background.
        int const kind = CombineRgn(paintRegion, paintRegion, imageRegion, RGN_DIFF);
        if (kind == SIMPLEREGION || kind == COMPLEXREGION)
            FillRgn(dc, paintRegion, background);
        DeleteObject(imageRegion);
        DeleteObject(paintRegion);
        // No prefix processing: an "&" in a file name is a character like any other.
        if (FileNameWanted() && g_currentFile.fileName)
            DrawTextW(dc, g_currentFile.fileName, -1, &client, DT_END_ELLIPSIS | DT_NOPREFIX);
    } else {
        // With no image only the background is painted, and a slideshow also says in the centre
        // that it has no images.
        FillRect(dc, &ps.rcPaint, background);
        if (InSlideshow())
            DrawTextW(dc, NoSlideshowImages, -1, &client, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    EndPaint(hwnd, &ps);
}

static void FullWindowOnShowWindow(bool shown)
{
    if (shown) {
        // The pointer's position when the window appears is recorded, so that
        // FullWindowOnMouseMove does not take a mouse message at the unchanged position as
        // movement.
        POINT cursor = {};
        GetCursorPos(&cursor);
        g_fullWindowState.lastCursorPos = PackCursorPosition(cursor);
        CheckMenuItem(g_windows.contextMenu, IDM_FULL_SCREEN, MF_BYCOMMAND | MF_CHECKED);
        // The toolbar's full-screen button is shown pressed while this window is up; on hiding
        // only the menu check is cleared.
        SendMessageW(g_windows.fullToolbar, TB_SETSTATE, IDM_FULL_SCREEN,
                     MAKELPARAM(TBSTATE_ENABLED | TBSTATE_PRESSED, 0));
    } else {
        CheckMenuItem(g_windows.contextMenu, IDM_FULL_SCREEN, MF_BYCOMMAND | MF_UNCHECKED);
    }
}

static void FillToolbarBackground(HWND toolbar, HDC dc, RECT rect)
{
    // Wine leaves the erase notification's rectangle empty.
    if (IsRectEmpty(&rect))
        GetClientRect(toolbar, &rect);
    // Filled with the full-screen brush in slideshows as well.
    FillRect(dc, &rect, g_settings.fullBrush);
}

static LRESULT FullWindowOnToolbarCustomDraw(NMTBCUSTOMDRAW* draw)
{
    NMCUSTOMDRAW& common = draw->nmcd;
    switch (common.dwDrawStage) {
    case CDDS_PREPAINT:
        // Per-item notifications are asked for only while the page controls are shown, since only
        // the page-number item is drawn by hand.
        return g_toolbarState.pageControlsShown ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
    case CDDS_PREERASE:
        FillToolbarBackground(common.hdr.hwndFrom, common.hdc, common.rc);
        // CDRF_SKIPDEFAULT stops the toolbar from erasing over the fill.
        return CDRF_SKIPDEFAULT;
    case CDDS_ITEMPREPAINT:
        if (common.dwItemSpec == IDM_PAGE_NUMBER) {
            HGDIOBJ const previous = SelectObject(common.hdc, g_windows.toolbarFont);
            SetBkMode(common.hdc, TRANSPARENT);
            SetTextColor(common.hdc, FileNameColor);
            // The page count text and its position come from g_toolbarState; the toolbar font is
            // put back afterwards, and the button's own drawing is skipped.
            TextOutW(common.hdc, g_toolbarState.pageCountTextX, g_toolbarState.pageCountTextY,
                     g_toolbarState.pageCountText, g_toolbarState.pageCountTextLength);
            SelectObject(common.hdc, previous);
            return CDRF_SKIPDEFAULT;
        }
        return CDRF_DODEFAULT;
    }
    return CDRF_DODEFAULT;
}

static LRESULT FullWindowOnNotify(HWND hwnd, NMHDR* header)
{
    switch (header->code) {
    case TTN_GETDISPINFOW:
        OnToolbarGetDispInfo(reinterpret_cast<NMTTDISPINFOW*>(header));
        return 0;
    case NM_LDOWN:
        // A press on the toolbar takes the keyboard from the page box back to this window, so keys
        // reach the window again.
        if (GetFocus() == g_windows.fullPageEdit)
            SetFocus(hwnd);
        return 0;
    case NM_CUSTOMDRAW:
        // Only the full toolbar's custom draw is handled; any other control draws by default.
        if (header->hwndFrom == g_windows.fullToolbar)
            return FullWindowOnToolbarCustomDraw(reinterpret_cast<NMTBCUSTOMDRAW*>(header));
        return CDRF_DODEFAULT;
    }
    return 0;
}

static void FullWindowOnContextMenu(HWND hwnd, int x, int y)
{
    // No menu in a slideshow or when no image is shown.
    if (g_viewMode != FullScreen || !g_displayImage.pixels)
        return;
    // WM_CONTEXTMENU carries (-1, -1) when the menu is opened from the keyboard.
    if (x == -1 && y == -1) {
        // From the keyboard: the centre of the screen rather than its corner.
        RECT const& client = g_viewSizes.fullClientRect;
        POINT centre = {client.right / 2, client.bottom / 2};
        ClientToScreen(hwnd, &centre);
        x = centre.x;
        y = centre.y;
    }
    // ShowCursor keeps a count, so this pair restores whatever state the cursor had. The auto-hide
    // timer is stopped so it cannot hide the toolbar and cursor while the menu is open; a chosen
    // item comes back to this window as WM_COMMAND.
    ShowCursor(TRUE);
    KillTimer(hwnd, AutoHideTimer);
    TrackPopupMenuEx(g_windows.contextMenu, 0, x, y, hwnd, nullptr);
    ShowCursor(FALSE);
}

static void FullWindowOnEscape(HWND hwnd)
{
    // A slideshow ends first; a program started in full screen closes on Esc; otherwise the view
    // returns to the standard window.
    if (InSlideshow())
        StopSlideshow();
    else if (g_fullWindowState.startedInFullScreen)
        DestroyWindow(hwnd);
    else
        LeaveFullScreen();
}

static bool ImageLoaded()
{
    return g_imageDocument.currentDecoded != nullptr;
}

static void SaveFromFullScreen(HWND hwnd)
{
    // Nothing is saved without a decoded image or with orientation 0; a failure is reported with
    // the cursor shown for the message box.
    if (!ImageLoaded() || g_imageDocument.orientation == 0)
        return;
    SaveResult const result = SaveOrientedImage();
    if (result == SaveResult::Saved)
        return;
    ShowCursor(TRUE);
    MessageBoxW(hwnd, SaveFailureMessage(result), g_windows.appTitle, MB_ICONERROR);
    ShowCursor(FALSE);
}

// The program's own dialogs come up with the cursor shown, whatever the cursor mode.
template <typename Open>
static void OpenWithCursorShown(Open open, HWND owner)
{
    // ShowCursor counts up and down, so showing and then hiding puts the count back where it was.
    ShowCursor(TRUE);
    open(owner);
    ShowCursor(FALSE);
}

// The shell asks before it deletes: the user needs the pointer to answer.
static void DeleteWithCursorShown(HWND hwnd)
{
    if (ImageLoaded())
        OpenWithCursorShown(DeleteCurrentFile, hwnd);
}

static void FullScreenOnCommand(HWND hwnd, UINT command)
{
    switch (command) {
    case IDM_OPEN:
        OpenWithCursorShown(OpenImageWithDialog, hwnd);
        break;
    case IDM_SAVE:
        SaveFromFullScreen(hwnd);
        break;
    case IDM_DELETE:
        DeleteWithCursorShown(hwnd);
        break;
    case IDM_RENAME:
        if (ImageLoaded())
            OpenWithCursorShown(ShowRenameDialog, hwnd);
        break;
    // In this view the full-screen command switches full screen off.
    case IDM_FULL_SCREEN:
        LeaveFullScreen();
        break;
    case IDM_SLIDESHOW:
        StartSlideshow(FullScreen);
        break;
    case IDM_PREVIOUS:
        ShowPreviousFile(hwnd);
        break;
    case IDM_NEXT:
        ShowNextFile(hwnd);
        break;
    case IDM_PREVIOUS_PAGE:
        ShowPreviousPageFull();
        break;
    case IDM_NEXT_PAGE:
        ShowNextPageFull();
        break;
    case IDM_ACTUAL_SIZE:
        FullScreenActualSize();
        break;
    case IDM_FIT_TO_WINDOW:
        FullScreenFitToWindow();
        break;
    case IDM_ZOOM_IN:
        // 0.8 is the inverse of 1.25, so zooming in and then out returns to the same zoom: 1.0
        // becomes 1.25 and then 1.0 again.
        ZoomFullScreen(g_viewGeometry.fullScreenZoom * 1.25);
        break;
    case IDM_ZOOM_OUT:
        ZoomFullScreen(g_viewGeometry.fullScreenZoom * 0.8);
        break;
    case IDM_INITIAL_POSITION:
    case IDM_ROTATE_LEFT:
    case IDM_ROTATE_RIGHT:
    case IDM_ROTATE_180:
    case IDM_FLIP_HORIZONTAL:
    case IDM_FLIP_VERTICAL:
        FullOrientationCommand(command);
        break;
    case IDM_SETTINGS:
        OpenWithCursorShown(ShowSettingsDialog, hwnd);
        break;
    case IDM_ABOUT:
        OpenWithCursorShown(ShowAboutDialog, hwnd);
        break;
    // Destroying the window posts the quit message in FullWindowOnDestroy.
    case IDM_CLOSE:
        DestroyWindow(hwnd);
        break;
    }
}

static void SlideshowOnCommand(HWND hwnd, UINT command)
{
    // A slideshow accepts only deleting, stopping, and paging through slides and pages; every
    // other command is ignored.
    switch (command) {
    case IDM_DELETE:
        DeleteWithCursorShown(hwnd);
        break;
    case IDM_SLIDESHOW:
        StopSlideshow();
        break;
    case IDM_PREVIOUS:
        ShowPreviousSlide();
        break;
    case IDM_NEXT:
        ShowNextSlide();
        break;
    case IDM_PREVIOUS_PAGE:
        ShowPreviousPageFull();
        break;
    case IDM_NEXT_PAGE:
        ShowNextPageFull();
        break;
    }
}

static void FullWindowOnCommand(HWND hwnd, UINT command)
{
    // Commands that arrive in the standard mode are ignored here.
    if (InSlideshow())
        SlideshowOnCommand(hwnd, command);
    else if (g_viewMode == FullScreen)
        FullScreenOnCommand(hwnd, command);
}

static void HideToolbarAndCursor()
{
    // Clears cursorShown so that the next real movement shows both again with a single
    // ShowCursor(TRUE).
    ShowWindow(g_windows.fullToolbar, SW_HIDE);
    ShowCursor(FALSE);
    g_fullWindowState.cursorShown = false;
}

static void FullWindowOnAutoHideTimer(HWND hwnd)
{
    // Killed first so the timer fires once per arming. Nothing hides while the page box has the
    // focus, so typing a page number keeps the toolbar up; the cursorShown test keeps the
    // ShowCursor count from going down twice.
    KillTimer(hwnd, AutoHideTimer);
    if (g_fullWindowState.cursorShown && GetFocus() != g_windows.fullPageEdit)
        HideToolbarAndCursor();
}

static void FullWindowOnCursorNudgeTimer(HWND hwnd)
{
    // One-shot, and ignored in the standard mode.
    KillTimer(hwnd, CursorNudgeTimer);
    if (g_viewMode == Standard)
        return;
    POINT cursor = {};
    GetCursorPos(&cursor);
    SetCursorPos(cursor.x + 1, cursor.y);
    // At the right edge of the screen the cursor does not move: keep where it really is, or
    // the mouse message that follows would count as a movement.
    GetCursorPos(&cursor);
    g_fullWindowState.lastCursorPos = PackCursorPosition(cursor);
}

static void FullWindowOnTimer(HWND hwnd, UINT_PTR timer)
{
    switch (timer) {
    case SlideshowTimer:
        AdvanceSlideshow();
        break;
    case AnimationTimer:
        // In the standard mode the image window's own procedure advances the animation instead.
        if (g_viewMode != Standard)
            AdvanceAnimation(hwnd);
        break;
    case AutoHideTimer:
        FullWindowOnAutoHideTimer(hwnd);
        break;
    case CursorNudgeTimer:
        FullWindowOnCursorNudgeTimer(hwnd);
        break;
    }
}

static void FullWindowOnMouseMove(HWND hwnd, uint32_t position)
{
    FullWindowState& state = g_fullWindowState;
    // Only a changed position in full screen with HideAfterDelay counts; SetTimer with the same id
    // restarts the delay, so the toolbar hides AutoHideDelay after the last movement.
    if (g_viewMode == FullScreen && g_settings.cursorMode == HideAfterDelay &&
        position != state.lastCursorPos) {
        if (!state.cursorShown) {
            ShowWindow(g_windows.fullToolbar, SW_SHOW);
            ShowCursor(TRUE);
            state.cursorShown = true;
        }
        SetTimer(hwnd, AutoHideTimer, AutoHideDelay, nullptr);
    }
    // Updated for every message, so the next comparison is with the last position seen.
    state.lastCursorPos = position;
}

static void FullWindowOnLButtonDown(HWND hwnd)
{
    // Only a click while the page box has the focus matters: the focus returns to the window, and
    // the auto-hide delay, which was skipped while the box had the focus, starts again.
    if (GetFocus() != g_windows.fullPageEdit)
        return;
    SetFocus(hwnd);
    if (g_settings.cursorMode == HideAfterDelay)
        SetTimer(hwnd, AutoHideTimer, AutoHideDelay, nullptr);
}

LRESULT CALLBACK FullWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        FullWindowOnCreate(hwnd);
        return 0;
    case WM_DESTROY:
        FullWindowOnDestroy();
        return 0;
    case WM_SIZE:
        FullWindowOnSize(hwnd);
        return 0;
    case WM_PAINT:
        FullWindowOnPaint(hwnd);
        return 0;
    case WM_SHOWWINDOW:
        FullWindowOnShowWindow(wParam != FALSE);
        return 0;
    case WM_NOTIFY:
        return FullWindowOnNotify(hwnd, reinterpret_cast<NMHDR*>(lParam));
    case WM_CONTEXTMENU:
        FullWindowOnContextMenu(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            FullWindowOnEscape(hwnd);
        return 0;
    case WM_COMMAND:
        FullWindowOnCommand(hwnd, LOWORD(wParam));
        return 0;
    case WM_TIMER:
        FullWindowOnTimer(hwnd, wParam);
        return 0;
    case WM_MOUSEMOVE:
        FullWindowOnMouseMove(hwnd, static_cast<uint32_t>(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        FullWindowOnLButtonDown(hwnd);
        return 0;
    case WM_MOUSEWHEEL:
        // Wheel messages carry screen coordinates, which are passed on unchanged; without an image
        // the wheel does nothing.
        if (g_displayImage.pixels)
            FullWheelZoom(GET_WHEEL_DELTA_WPARAM(wParam),
                          POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_DROPFILES:
        OnDropFiles(hwnd, reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_FOLDER_CHANGED:
        OnFolderChanged(hwnd, reinterpret_cast<FILE_NOTIFY_INFORMATION const*>(wParam));
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK FullToolbarSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pointer over the toolbar keeps it shown.
    if (message == WM_MOUSEMOVE)
        KillTimer(g_windows.fullWindow, AutoHideTimer);
    // Every message, including those mouse moves, still goes on to the toolbar's own procedure.
    return CallWindowProcW(g_fullWindowState.toolbarPrevProc, hwnd, message, wParam, lParam);
}

void UpdateFullScreenTitleAndControls()
{
    // Copying currentZoom makes the next zoom-in or zoom-out multiply from the zoom the image was
    // just shown at.
    UpdateWindowTitle();
    EnableImageControls();
    g_viewGeometry.fullScreenZoom = g_viewGeometry.currentZoom;
}
