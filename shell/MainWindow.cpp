/*
 * Builds and runs the standard window, the framed top-level window of the viewer. WM_CREATE makes
 * its children in a fixed order: the image window, the bottom toolbar, the toolbar font, the zoom
 * combo box and the hidden page edit. It subclasses the zoom edit, the zoom list and the page
 * edit, and keeps their former procedures in g_mainWindowState until WM_DESTROY puts them back.
 * WM_SIZE docks the toolbar, gives the image window the rest of the client area and lays the image
 * out again. Other messages are routed to the file, page, zoom, orientation and settings routines,
 * and the toolbar background and page count are drawn here through custom draw.
 */
#include "shell/MainWindow.h"
#include "shell/PageControls.h"

#include <windowsx.h>
#include <commctrl.h>

#include "folder/FolderList.h"
#include "folder/OpenFiles.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/FileCommands.h"
#include "shell/ImageWindow.h"
#include "shell/OrientationCommands.h"
#include "pipeline/ImageSaver.h"
#include "shell/SettingsDialogs.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"
#include "shell/ViewTransitions.h"
#include "shell/ZoomCommands.h"

// The image window is created with WS_VISIBLE, so imageWindowShown starts true; the three previous
// procedures stay null until WM_CREATE subclasses the controls.
MainWindowState g_mainWindowState = {true, {}, {}, nullptr, nullptr, nullptr};

static wchar_t const StandardWindowClass[] = L"StandardWindow";

// Added in this order to the zoom box's drop-down list; the longest, "1000%", has five characters,
// the limit CreateZoomBox puts on the edit.
static wchar_t const* const s_zoomPresets[] = {
    L"10%",  L"25%",  L"50%",  L"75%",  L"100%", L"125%", L"150%", L"200%",
    L"300%", L"400%", L"500%", L"600%", L"700%", L"800%", L"900%", L"1000%",
};

// FillTopLevelWindowClass runs before the background and class name are set, so these two values
// are the ones registered whatever it fills in. COLOR_WINDOW + 1 is the form RegisterClassExW
// takes for a system colour brush. Returns false when registration fails.
bool RegisterStandardWindowClass()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = MainWindowProc;
    FillTopLevelWindowClass(&windowClass);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = StandardWindowClass;
    return RegisterClassExW(&windowClass) != 0;
}

// WM_CREATE runs inside CreateWindowExW and already stores the handle; this assignment repeats it,
// or stores null if creation failed. WS_CLIPCHILDREN keeps the frame from painting over the image
// window and the toolbar, and WS_EX_ACCEPTFILES lets WM_DROPFILES arrive.
HWND CreateStandardWindow()
{
    WindowDimensions const& rect = g_settings.windowRect;
    g_windows.mainWindow = CreateWindowExW(
        WS_EX_ACCEPTFILES, StandardWindowClass, g_windows.appTitle,
        WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect.x, rect.y, rect.width, rect.height, nullptr,
        nullptr, g_windows.appInstance, nullptr);
    return g_windows.mainWindow;
}

// A tooltip with one fixed text over the whole of `tool`, owned by `owner`.
static void AddFixedTooltip(HWND owner, HWND tool, wchar_t const* text)
{
    // The tip's handle is not kept. TTF_IDISHWND makes uId the tool's own handle, so the whole
    // tool is the hot area, and TTF_SUBCLASS lets the tip see the tool's mouse messages without
    // anyone relaying them.
    HWND const tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0,
                                     owner, nullptr, g_windows.appInstance, nullptr);
    TOOLINFOW info = {};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

// Returns the procedure it replaced; callers keep it both to forward unhandled messages with
// CallWindowProcW and to restore it in MainWindowOnDestroy.
static WNDPROC Subclass(HWND control, WNDPROC procedure)
{
    return reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

// Copies the toolbar's font, or the stock GUI font when the toolbar has none, and sets its cell
// height to 20 logical units times the vertical DPI scale: at a scale of 1.5 the height is 30. The
// caller owns the new font; MainWindowOnDestroy deletes it.
static HFONT CreateToolbarFont(HWND toolbar)
{
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(toolbar, WM_GETFONT, 0, 0));
    if (!font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW logFont = {};
    GetObjectW(font, sizeof logFont, &logFont);
    logFont.lfHeight = static_cast<LONG>(20 * g_dpiScaleY);
    return CreateFontIndirectW(&logFont);
}

// Measures with the toolbar font, the one the zoom and page controls are given, and puts the DC's
// former font back before releasing the DC.
static int MeasureTextWidth(HWND window, wchar_t const* text, int length)
{
    HDC const dc = GetDC(window);
    HGDIOBJ const previous = SelectObject(dc, g_windows.toolbarFont);
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, length, &size);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return size.cx;
}

// The box is sized for "10000%", the widest zoom text it shows.
static void CreateZoomBox(HWND toolbar)
{
    HINSTANCE const instance = g_windows.appInstance;
    int const textWidth = MeasureTextWidth(toolbar, L"10000%", 6);
    // Created textWidth wide first, so that GetComboBoxInfo can report how much of that width the
    // edit part receives.
    HWND const combo = CreateWindowExW(0, WC_COMBOBOXW, nullptr, WS_CHILD | CBS_DROPDOWN, 0, 0,
                                       textWidth, 0, toolbar,
                                       reinterpret_cast<HMENU>(UINT_PTR{IDC_ZOOM_COMBO}), instance,
                                       nullptr);
    g_windows.zoomCombo = combo;
    SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(g_windows.toolbarFont), FALSE);
    COMBOBOXINFO info = {};
    info.cbSize = sizeof info;
    GetComboBoxInfo(combo, &info);
    g_windows.zoomEdit = info.hwndItem;
    g_windows.zoomList = info.hwndList;
    RECT& clientRect = g_mainWindowState.zoomComboClientRect;
    GetClientRect(combo, &clientRect);
    // With zero margins the edit's text area equals the measured text width.
    SendMessageW(g_windows.zoomEdit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);

    // The edit field as wide as the widest text it shows.
    int const boxWidth = textWidth - (info.rcItem.right - info.rcItem.left) + clientRect.right;
    // boxWidth adds to the text width whatever the combo spends outside its edit part. For
    // example, with text 50 wide, an edit part 30 wide and a client width of 50, boxWidth is 70
    // and the edit part grows to 50. The toolbar slot is 6 scaled pixels wider than the box.
    TBBUTTONINFOW slot = {};
    slot.cbSize = sizeof slot;
    slot.dwMask = TBIF_SIZE;
    slot.cx = static_cast<WORD>(6.0f * g_dpiScaleX + static_cast<float>(boxWidth));
    SendMessageW(toolbar, TB_SETBUTTONINFOW, IDM_ZOOM_SLOT, reinterpret_cast<LPARAM>(&slot));
    SetWindowPos(combo, HWND_TOP, 0, 0, boxWidth, clientRect.bottom, SWP_NOMOVE);
    // Measured again so the stored rectangle holds the final size.
    GetClientRect(combo, &clientRect);

    // EM_LIMITTEXT and ES_NUMBER restrict only what is typed, so the presets and the zoom text,
    // with their percent sign, can still be set.
    SendMessageW(g_windows.zoomEdit, EM_LIMITTEXT, 5, 0);
    for (wchar_t const* preset : s_zoomPresets)
        SendMessageW(g_windows.zoomList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(preset));
    AddFixedTooltip(g_windows.mainWindow, g_windows.zoomEdit, L"Image Scale");
    LONG_PTR const style = GetWindowLongPtrW(g_windows.zoomEdit, GWL_STYLE);
    SetWindowLongPtrW(g_windows.zoomEdit, GWL_STYLE, style | ES_NUMBER | ES_CENTER);
    // The former procedures saved here are the ones MainWindowOnDestroy restores, and the subclass
    // procedures forward to them.
    g_mainWindowState.zoomEditPrevProc = Subclass(g_windows.zoomEdit, ZoomEditSubclassProc);
    g_mainWindowState.zoomListPrevProc = Subclass(g_windows.zoomList, ZoomListSubclassProc);
}

static void MainWindowOnCreate(HWND hwnd)
{
    HINSTANCE const instance = g_windows.appInstance;
    // Stored before CreateWindowExW returns, because CreateZoomBox below makes the main window the
    // owner of the zoom box tooltip.
    g_windows.mainWindow = hwnd;
    RegisterImageWindowClass();
    // Created with zero size; MainWindowOnSize gives it the area above the toolbar.
    g_windows.imageWindow =
        CreateWindowExW(0, L"ImageWindow", nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL,
                        0, 0, 0, 0, hwnd, nullptr, instance, nullptr);

    // CCS_BOTTOM docks the toolbar at the frame's bottom edge. TBSTYLE_CUSTOMERASE adds the
    // CDDS_PREERASE stage, which MainWindowOnToolbarCustomDraw answers with the gradient.
    HWND const toolbar = CreateWindowExW(
        0, TOOLBARCLASSNAMEW, nullptr,
        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER | TBSTYLE_CUSTOMERASE | TBSTYLE_FLAT |
            TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_BOTTOM,
        0, 0, 0, 0, hwnd, nullptr, instance, nullptr);
    g_windows.mainToolbar = toolbar;
    SendMessageW(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(g_windows.toolbarImages));
    // TB_BUTTONSTRUCTSIZE has to be sent before any buttons are added.
    SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    TBBUTTON buttons[ToolbarButtonCount];
    FillToolbarButtons(MainToolbarButtons, buttons);
    SendMessageW(toolbar, TB_ADDBUTTONSW, ToolbarButtonCount, reinterpret_cast<LPARAM>(buttons));

    // The font must exist before CreateZoomBox, whose measurement and controls use it.
    g_windows.toolbarFont = CreateToolbarFont(toolbar);
    CreateZoomBox(toolbar);

    // Made without WS_VISIBLE; ShowPageControls shows it when the page controls appear.
    g_windows.mainPageEdit =
        CreateWindowExW(0, WC_EDITW, nullptr, WS_CHILD | ES_NUMBER | ES_CENTER, 0, 0, 0, 0,
                        toolbar, nullptr, instance, nullptr);
    SendMessageW(g_windows.mainPageEdit, WM_SETFONT,
                 reinterpret_cast<WPARAM>(g_windows.toolbarFont), FALSE);
    AddFixedTooltip(g_windows.mainPageEdit, g_windows.mainPageEdit, L"Current Page");
    g_mainWindowState.mainPageEditPrevProc =
        Subclass(g_windows.mainPageEdit, MainPageEditSubclassProc);
}

// Dispatches what is already queued for the frame, so the toolbar and the image window settle
// before the image is laid out again. Keyboard input stays queued: only the message loop
// applies the accelerators to it.
static void DispatchQueuedFrameMessages(HWND hwnd)
{
    MSG msg;
    // The two ranges skip WM_KEYFIRST..WM_KEYLAST, and the loop runs until neither range has a
    // message for hwnd left. Messages are dispatched without TranslateMessage.
    while (PeekMessageW(&msg, hwnd, 0, WM_KEYFIRST - 1, PM_REMOVE) ||
           PeekMessageW(&msg, hwnd, WM_KEYLAST + 1, UINT_MAX, PM_REMOVE))
        DispatchMessageW(&msg);
}

// Lays the image out again for the current image area, keeping a custom zoom factor or recomputing
// a fit mode, and rebuilds the display buffer.
static void RelayoutStandardImage(HWND hwnd)
{
    ViewGeometry& geometry = g_viewGeometry;
    ImageDocument const& document = g_imageDocument;
    // Saved before the layout changes it, so that after a failed build the zoom box shows the
    // factor that held on entry.
    double const keptZoom = geometry.currentZoom;
    if (geometry.standardZoomState == CustomZoom)
        LayoutStandardView();
    else
        ComputeFitLayout(geometry.standardZoomState, document.orientation);
    if (BuildDisplayImage(true, document.orientation, g_displayImage.sourceBits,
                          g_displayImage.header.biBitCount)) {
        UpdateZoomAndScrollBars();
        return;
    }
    RestoreDisplayLayout();
    geometry.currentZoom = keptZoom;
    UpdateZoomAndScrollBars();
    MessageBoxW(hwnd,
                L"An error occurred while loading the image. Perhaps there isn't enough free "
                L"memory.",
                g_windows.appTitle, MB_ICONERROR);
}

// Minimizing and other size types are ignored, as is any resize outside the standard view, so only
// a restored or maximized frame is laid out.
static void MainWindowOnSize(HWND hwnd, WPARAM sizeType)
{
    if (g_viewMode != Standard || (sizeType != SIZE_RESTORED && sizeType != SIZE_MAXIMIZED))
        return;
    RECT& area = g_viewSizes.imageAreaRect;
    GetClientRect(hwnd, &area);
    // On WM_SIZE the toolbar docks itself again at the new width; its height is read only after
    // that.
    SendMessageW(g_windows.mainToolbar, WM_SIZE, 0, 0);
    GetClientRect(g_windows.mainToolbar, &g_mainWindowState.mainToolbarClientRect);
    // GetClientRect gives left and top of 0. For an 800 by 600 client and a toolbar 40 high, the
    // bottom becomes 600 - (40 + 1) = 559.
    area.bottom -= g_mainWindowState.mainToolbarClientRect.bottom + 1;
    CenterMainToolbar();
    DispatchQueuedFrameMessages(hwnd);

    // The queued messages may have closed the image.
    if (g_imageDocument.currentDecoded)
        RelayoutStandardImage(hwnd);

    bool& shown = g_mainWindowState.imageWindowShown;
    // An empty area hides the image window instead of sizing it to nothing, and imageWindowShown
    // keeps ShowWindow from being repeated. Passing right and bottom as the width and height works
    // because left and top are 0.
    if (area.left < area.right && area.top < area.bottom) {
        if (!shown) {
            ShowWindow(g_windows.imageWindow, SW_SHOW);
            shown = true;
        }
        MoveWindow(g_windows.imageWindow, area.left, area.top, area.right, area.bottom, TRUE);
    } else if (shown) {
        ShowWindow(g_windows.imageWindow, SW_HIDE);
        shown = false;
    }

    // The maximized option is saved only when the frame's state differs from it; the XOR flips
    // just that bit.
    bool const maximized = (g_settings.options & OptionMaximized) != 0;
    if ((sizeType == SIZE_MAXIMIZED) != maximized)
        SaveOptions(g_settings.options ^ OptionMaximized);
}

// A click on the toolbar moves the keyboard focus off the zoom and page edits back to the frame,
// where the accelerators act.
static void HandFocusToFrame()
{
    HWND const focus = GetFocus();
    if (focus && (focus == g_windows.zoomEdit || focus == g_windows.mainPageEdit))
        SetFocus(g_windows.mainWindow);
}

// Fills a vertical gradient from ToolbarTopColor at the client top to ToolbarBottomColor at the
// client bottom; horizontally it covers only the given rectangle.
static void FillToolbarGradient(HDC dc, RECT rect)
{
    RECT const& client = g_mainWindowState.mainToolbarClientRect;
    // Wine leaves the erase notification's rectangle empty.
    if (IsRectEmpty(&rect))
        rect = client;
    TRIVERTEX vertices[2] = {};
    vertices[0].x = rect.left;
    vertices[0].y = client.top;
    // COLOR16 channels are 16-bit, so each 8-bit value moves into the high byte: 0xF5 becomes
    // 0xF500.
    vertices[0].Red = static_cast<COLOR16>(GetRValue(ToolbarTopColor) << 8);
    vertices[0].Green = static_cast<COLOR16>(GetGValue(ToolbarTopColor) << 8);
    vertices[0].Blue = static_cast<COLOR16>(GetBValue(ToolbarTopColor) << 8);
    vertices[1].x = rect.right;
    vertices[1].y = client.bottom;
    vertices[1].Red = static_cast<COLOR16>(GetRValue(ToolbarBottomColor) << 8);
    vertices[1].Green = static_cast<COLOR16>(GetGValue(ToolbarBottomColor) << 8);
    vertices[1].Blue = static_cast<COLOR16>(GetBValue(ToolbarBottomColor) << 8);
    // Vertex 0 is the upper left corner and vertex 1 the lower right.
    GRADIENT_RECT gradient = {0, 1};
    GradientFill(dc, vertices, 2, &gradient, 1, GRADIENT_FILL_RECT_V);
}

static LRESULT MainWindowOnToolbarCustomDraw(NMTBCUSTOMDRAW* draw)
{
    NMCUSTOMDRAW& common = draw->nmcd;
    switch (common.dwDrawStage) {
    case CDDS_PREPAINT:
        // Item notifications are needed only while the page slot is shown, since that slot is the
        // one item drawn here.
        return g_toolbarState.pageControlsShown ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
    case CDDS_PREERASE:
        FillToolbarGradient(common.hdc, common.rc);
        // Skipping the default erase keeps the gradient.
        return CDRF_SKIPDEFAULT;
    case CDDS_ITEMPREPAINT:
        if (common.dwItemSpec == IDM_PAGE_NUMBER) {
            HGDIOBJ const previous = SelectObject(common.hdc, g_windows.toolbarFont);
            SetBkMode(common.hdc, TRANSPARENT);
            // pageCountTextX is in full-screen toolbar coordinates, and spacerWidth shifts it onto
            // the main toolbar, as SendMainPageCountTool does for the tooltip. The transparent
            // mode lets the gradient show behind the text.
            TextOutW(common.hdc, g_toolbarState.pageCountTextX + g_toolbarState.spacerWidth,
                     g_toolbarState.pageCountTextY, g_toolbarState.pageCountText,
                     g_toolbarState.pageCountTextLength);
            SelectObject(common.hdc, previous);
            // The toolbar draws nothing of its own in the slot.
            return CDRF_SKIPDEFAULT;
        }
        return CDRF_DODEFAULT;
    }
    return CDRF_DODEFAULT;
}

// Handles tooltip text requests, toolbar clicks and the main toolbar's custom draw; custom draw
// from any other sender gets the default.
static LRESULT MainWindowOnNotify(NMHDR* header)
{
    switch (header->code) {
    case TTN_GETDISPINFOW:
        OnToolbarGetDispInfo(reinterpret_cast<NMTTDISPINFOW*>(header));
        return 0;
    case NM_LDOWN:
        HandFocusToFrame();
        return 0;
    case NM_CUSTOMDRAW:
        if (header->hwndFrom == g_windows.mainToolbar)
            return MainWindowOnToolbarCustomDraw(reinterpret_cast<NMTBCUSTOMDRAW*>(header));
        return CDRF_DODEFAULT;
    }
    return 0;
}

static void MainWindowOnSave(HWND hwnd)
{
    // Orientation 0 is the picture as loaded, so there is nothing to save.
    if (!g_imageDocument.currentDecoded || g_imageDocument.orientation == 0)
        return;
    SaveResult const result = SaveOrientedImage();
    if (result != SaveResult::Saved)
        MessageBoxW(hwnd, SaveFailureMessage(result), g_windows.appTitle, MB_ICONERROR);
}

// notification is read only for the zoom combo, where CBN_SELENDOK means a list entry was
// accepted. The file and navigation routines get the image window as their view.
static void MainWindowOnCommand(HWND hwnd, UINT command, UINT notification)
{
    HWND const view = g_windows.imageWindow;
    switch (command) {
    case IDM_OPEN:
        OpenImageWithDialog(view);
        break;
    case IDM_SAVE:
        MainWindowOnSave(hwnd);
        break;
    case IDM_DELETE:
        DeleteCurrentFile(hwnd);
        break;
    case IDM_RENAME:
        ShowRenameDialog(hwnd);
        break;
    case IDM_FULL_SCREEN:
        EnterFullScreen();
        break;
    case IDM_SLIDESHOW:
        StartSlideshow(Standard);
        break;
    case IDM_PREVIOUS:
        ShowPreviousFile(view);
        break;
    case IDM_NEXT:
        ShowNextFile(view);
        break;
    case IDM_PREVIOUS_PAGE:
        ShowPreviousPageStandard();
        break;
    case IDM_NEXT_PAGE:
        ShowNextPageStandard();
        break;
    case IDM_ACTUAL_SIZE:
        StandardActualSize();
        break;
    case IDM_FIT_TO_WINDOW:
        StandardFitToWindow();
        break;
    case IDM_ZOOM_IN:
        StandardZoomIn();
        break;
    case IDM_ZOOM_OUT:
        StandardZoomOut();
        break;
    case IDC_ZOOM_COMBO:
        if (notification == CBN_SELENDOK)
            OnZoomPresetChosen();
        break;
    case IDM_INITIAL_POSITION:
    case IDM_ROTATE_LEFT:
    case IDM_ROTATE_RIGHT:
    case IDM_ROTATE_180:
    case IDM_FLIP_HORIZONTAL:
    case IDM_FLIP_VERTICAL:
        StandardOrientationCommand(command);
        break;
    case IDM_SETTINGS:
        ShowSettingsDialog(hwnd);
        break;
    case IDM_ABOUT:
        ShowAboutDialog(hwnd);
        break;
    }
}

// WM_MOUSEWHEEL comes to the frame with screen coordinates. The point is turned into image-window
// client coordinates, and the wheel zooms only inside the client rectangle stored at that window's
// last WM_SIZE. Without display pixels there is nothing to zoom.
static void MainWindowOnMouseWheel(int wheelDelta, int x, int y)
{
    if (!g_displayImage.pixels)
        return;
    POINT point = {x, y};
    ScreenToClient(g_windows.imageWindow, &point);
    if (PtInRect(&g_imageWindowState.imageClientRect, point))
        StandardWheelZoom(wheelDelta, point);
}

// Shift+F10 and the Menu key reach the window with the keyboard, the frame: they ask for the
// image's menu, which the image window opens at the view's centre. A right click reaches the
// image window itself; one on the caption is the system's (its window menu).
static bool MainWindowOnContextMenu(int x, int y)
{
    // A request made with the mouse has real coordinates; returning false passes it on to
    // DefWindowProcW.
    if (x != -1 || y != -1)
        return false;
    HWND const image = g_windows.imageWindow;
    // The -1, -1 coordinates are passed on unchanged, so the image window also sees a keyboard
    // request.
    SendMessageW(image, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(image), MAKELPARAM(x, y));
    return true;
}

// Called at every step of a drag; SaveWindowRect runs only when the position or size differs from
// the stored one.
static void MainWindowOnSizingOrMoving(RECT const* dragged)
{
    WindowDimensions const& stored = g_settings.windowRect;
    // Turns the edges into position and size: edges 100, 50, 900, 650 give 100, 50 and 800 by 600.
    WindowDimensions const rect = {dragged->left, dragged->top, dragged->right - dragged->left,
                                   dragged->bottom - dragged->top};
    if (rect.x != stored.x || rect.y != stored.y || rect.width != stored.width ||
        rect.height != stored.height)
        SaveWindowRect(rect);
}

static void MainWindowOnDestroy()
{
    // The frame gets WM_DESTROY before its children are destroyed, so the controls still exist
    // when their former procedures are put back.
    SetWindowLongPtrW(g_windows.mainPageEdit, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(g_mainWindowState.mainPageEditPrevProc));
    SetWindowLongPtrW(g_windows.zoomList, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(g_mainWindowState.zoomListPrevProc));
    SetWindowLongPtrW(g_windows.zoomEdit, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(g_mainWindowState.zoomEditPrevProc));
    // The font was created in MainWindowOnCreate and is owned here.
    DeleteObject(g_windows.toolbarFont);
    g_windows.toolbarFont = nullptr;
    // Closing the standard window ends the message loop.
    PostQuitMessage(0);
}

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        MainWindowOnCreate(hwnd);
        return 0;
    case WM_SIZE:
        MainWindowOnSize(hwnd, wParam);
        return 0;
    case WM_NOTIFY:
        return MainWindowOnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_COMMAND:
        // LOWORD is the command identifier and HIWORD the notification code.
        MainWindowOnCommand(hwnd, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        MainWindowOnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam), GET_X_LPARAM(lParam),
                               GET_Y_LPARAM(lParam));
        return 0;
    case WM_CONTEXTMENU:
        if (MainWindowOnContextMenu(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
            return 0;
        break;
    case WM_SIZING:
    case WM_MOVING:
        MainWindowOnSizingOrMoving(reinterpret_cast<RECT const*>(lParam));
        // The dragged rectangle is left as it is.
        return TRUE;
    case WM_DROPFILES:
        OnDropFiles(g_windows.imageWindow, reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_DESTROY:
        MainWindowOnDestroy();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
