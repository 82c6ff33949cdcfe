/*
 * Describes every command once, in a table indexed by the command's offset from the first
 * identifier. That table supplies toolbar images, tooltips and context-menu texts. A single slot
 * list describes both toolbars, and each kind drops the slots that belong only to the other, which
 * leaves 29 buttons per toolbar. When an image appears or goes away, the Enable and Disable
 * functions switch the image commands on both toolbars, the zoom box and the page controls. They
 * then re-centre the main toolbar. Centring changes a spacer button's width, and the zoom box,
 * page edit and page-count tooltip are positioned from that width.
 */
#include "shell/ToolbarState.h"

#include <cstdio>
#include <initializer_list>
#include <cwchar>

#include "folder/FolderList.h"
#include "pipeline/ImageDocument.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/FullScreenView.h"
#include "shell/ImageWindow.h"
#include "shell/MainWindow.h"
#include "shell/PageControls.h"
#include "pipeline/ViewLayout.h"
#include "shell/SettingsStore.h"

ToolbarState g_toolbarState;

// One row per command identifier, in identifier order.
static CommandInfo const s_commands[] = {
    {IDM_TOOLBAR_SPACER, 0, false, nullptr, nullptr, NoImage},
    {IDM_OPEN, 'O', true, nullptr, L"Open (Ctrl+O)", 0},
    {IDM_SAVE, 'S', true, L"Save\tCtrl+S", L"Save (Ctrl+S)", 1},
    {IDM_DELETE, VK_DELETE, false, L"Delete\tDel", L"Delete (Del)", 2},
    {IDM_RENAME, VK_F2, false, L"Rename...\tF2", L"Rename (F2)", 3},
    {IDM_FULL_SCREEN, VK_F11, false, L"Full Screen\tF11", L"Full Screen (F11)", 4},
    {IDM_SLIDESHOW, VK_F5, false, L"Slideshow\tF5", L"Slideshow (F5)", 5},
    {IDM_PREVIOUS, VK_LEFT, false, L"Previous\t\u2190", L"Previous Image (\u2190)", 6},
    {IDM_NEXT, VK_RIGHT, false, L"Next\t\u2192", L"Next Image (\u2192)", 7},
    {IDM_PREVIOUS_PAGE, VK_PRIOR, false, nullptr, L"Previous Page (Pg Up)", 8},
    {IDM_NEXT_PAGE, VK_NEXT, false, nullptr, L"Next Page (Pg Dn)", 9},
    {IDM_PAGE_NUMBER, 0, false, nullptr, nullptr, NoImage},
    {IDM_PAGE_SEPARATOR, 0, false, nullptr, nullptr, 0},
    {IDM_ACTUAL_SIZE, 'A', false, L"Actual Size\tA", L"Actual Size (A)", 10},
    {IDM_FIT_TO_WINDOW, 'F', false, L"Fit To Window\tF", L"Fit To Window (F)", 11},
    {IDM_ZOOM_IN, VK_ADD, false, L"Zoom In\t+", L"Zoom In (+)", 12},
    {IDM_ZOOM_OUT, VK_SUBTRACT, false, L"Zoom Out\t-", L"Zoom Out (-)", 13},
    {IDM_ZOOM_SLOT, 0, false, nullptr, nullptr, NoImage},
    {IDC_ZOOM_COMBO, 0, false, nullptr, nullptr, NoImage},
    {IDM_INITIAL_POSITION, 'I', false, L"Initial Position\tI", nullptr, NoImage},
    {IDM_ROTATE_LEFT, 'L', false, L"Rotate 90\u00B0 Left\tL", L"Rotate Left (L)", 14},
    {IDM_ROTATE_RIGHT, 'R', false, L"Rotate 90\u00B0 Right\tR", L"Rotate Right (R)", 15},
    {IDM_ROTATE_180, 'T', false, L"Rotate 180\u00B0\tT", L"Rotate 180\u00B0 (T)", 16},
    {IDM_FLIP_HORIZONTAL, 'H', false, L"Flip Horizontally\tH", L"Flip Horizontally (H)", 17},
    {IDM_FLIP_VERTICAL, 'V', false, L"Flip Vertically\tV", L"Flip Vertically (V)", 18},
    {IDM_SETTINGS, 0, false, nullptr, L"Settings", 19},
    {IDM_ABOUT, 0, false, nullptr, L"About", 20},
    {IDM_CLOSE, 0, false, nullptr, L"Close the application (Alt+F4)", 21},
};

// FindCommand indexes rows by identifier offset, so one missing row would shift every later
// command's image and text.
static_assert(sizeof s_commands / sizeof s_commands[0] == IDM_CLOSE - IDM_TOOLBAR_SPACER + 1,
              "one row per command, in identifier order");

// Which toolbar a slot appears on: the main toolbar drops FullOnly slots, and the full-screen
// toolbar drops MainOnly ones.
enum ToolbarPresence { OnBoth, MainOnly, FullOnly };

// Both toolbars' buttons in one list; a command of 0 is a separator.
struct ToolbarSlot {
    UINT command;
    ToolbarPresence presence;
    // A toolbar button style, either BTNS_BUTTON or BTNS_SEP.
    BYTE style;
    // Initial toolbar state: TBSTATE_INDETERMINATE shows the image commands greyed until an image
    // is loaded.
    BYTE state;
};

// Each toolbar kind drops 2 of these 31 slots, leaving ToolbarButtonCount. In the main list the
// zoom slot is entry 19, which must stay equal to ZoomSlotIndex.
static ToolbarSlot const s_toolbarSlots[] = {
    {IDM_TOOLBAR_SPACER, MainOnly, BTNS_BUTTON, TBSTATE_HIDDEN},
    {IDM_OPEN, OnBoth, BTNS_BUTTON, TBSTATE_ENABLED},
    {IDM_SAVE, OnBoth, BTNS_BUTTON, TBSTATE_INDETERMINATE},
    {IDM_DELETE, OnBoth, BTNS_BUTTON, TBSTATE_INDETERMINATE},
    {IDM_RENAME, OnBoth, BTNS_BUTTON, TBSTATE_INDETERMINATE},
    {0, OnBoth, BTNS_SEP, TBSTATE_ENABLED},
    {IDM_FULL_SCREEN, OnBoth, BTNS_BUTTON, TBSTATE_ENABLED},
    {IDM_SLIDESHOW, OnBoth, BTNS_BUTTON, TBSTATE_ENABLED},
    {IDM_PREVIOUS, OnBoth, BTNS_BUTTON, TBSTATE_INDETERMINATE},
    {IDM_NEXT, OnBoth, BTNS_BUTTON, TBSTATE_INDETERMINATE},
    {0, OnBoth, BTNS_SEP, TBSTATE_ENABLED},
    {IDM_PREVIOUS_PAGE, OnBoth, BTNS_BUTTON, TBSTATE_HIDDEN},
    {IDM_NEXT_PAGE, OnBoth, BTNS_BUTTON, TBSTATE_HIDDEN},
    {IDM_PAGE_NUMBER, OnBoth, BTNS_BUTTON, TBSTATE_HIDDEN},
    {IDM_PAGE_SEPARATOR, OnBoth, BTNS_SEP, TBSTATE_HIDDEN},
    {IDM_ACTUAL_SIZE, OnBoth, BTNS_BUTTON, TBSTATE_INDETERMINATE},
    {IDM_FIT_TO_WINDOW, OnBoth, BTNS_BUTTON, TBSTATE_INDETERMINATE},
    {IDM_ZOOM_IN, OnBoth, BTNS_BUTTON, TBSTATE_INDETERMINATE},
    {IDM_ZOOM_OUT, OnBoth, BTNS_BUTTON, TBSTATE_INDETERMINATE},
    {IDM_ZOOM_SLOT, MainOnly, BTNS_BUTTON, TBSTATE_HIDDEN},
    {0, OnBoth, BTNS_SEP, TBSTATE_ENABLED},
    {IDM_ROTATE_LEFT, OnBoth, BTNS_BUTTON, TBSTATE_INDETERMINATE},
    {IDM_ROTATE_RIGHT, OnBoth, BTNS_BUTTON, TBSTATE_INDETERMINATE},
    {IDM_ROTATE_180, OnBoth, BTNS_BUTTON, TBSTATE_INDETERMINATE},
    {IDM_FLIP_HORIZONTAL, OnBoth, BTNS_BUTTON, TBSTATE_INDETERMINATE},
    {IDM_FLIP_VERTICAL, OnBoth, BTNS_BUTTON, TBSTATE_INDETERMINATE},
    {0, OnBoth, BTNS_SEP, TBSTATE_ENABLED},
    {IDM_SETTINGS, OnBoth, BTNS_BUTTON, TBSTATE_ENABLED},
    {IDM_ABOUT, OnBoth, BTNS_BUTTON, TBSTATE_ENABLED},
    {0, FullOnly, BTNS_SEP, TBSTATE_ENABLED},
    {IDM_CLOSE, FullOnly, BTNS_BUTTON, TBSTATE_ENABLED},
};

// The commands that need an image, in the order their states are set.
static UINT const s_imageCommands[] = {
    IDM_DELETE,      IDM_RENAME,       IDM_PREVIOUS,   IDM_NEXT,
    IDM_ACTUAL_SIZE, IDM_FIT_TO_WINDOW, IDM_ZOOM_IN,   IDM_ZOOM_OUT,
    IDM_ROTATE_LEFT, IDM_ROTATE_RIGHT, IDM_ROTATE_180, IDM_FLIP_HORIZONTAL,
    IDM_FLIP_VERTICAL,
};

CommandInfo const* FindCommand(UINT command)
{
    // Identifiers outside the table give null, which OnToolbarGetDispInfo relies on for
    // notifications from other tools.
    if (command < IDM_TOOLBAR_SPACER || command > IDM_CLOSE)
        return nullptr;
    return &s_commands[command - IDM_TOOLBAR_SPACER];
}

void FillToolbarButtons(ToolbarKind kind, TBBUTTON (&buttons)[ToolbarButtonCount])
{
    // The full-screen toolbar skips the spacer and the zoom slot; the main toolbar skips the Close
    // button and its separator.
    ToolbarPresence const skipped = kind == MainToolbarButtons ? FullOnly : MainOnly;
    int count = 0;
    for (ToolbarSlot const& slot : s_toolbarSlots) {
        if (slot.presence == skipped)
            continue;
        TBBUTTON button = {};
        button.idCommand = static_cast<int>(slot.command);
        button.fsStyle = slot.style;
        button.fsState = slot.state;
        // For a separator the toolbar reads iBitmap as its width, and 0 gives the default. Every
        // button slot names a command inside the table, so FindCommand does not return null here.
        button.iBitmap = slot.style == BTNS_SEP ? 0 : FindCommand(slot.command)->image;
        buttons[count++] = button;
    }
}

static void SetButtonState(HWND toolbar, UINT command, BYTE state)
{
    // A toolbar that does not exist yet is skipped, so callers can update both toolbars without
    // checking either one.
    if (toolbar)
        SendMessageW(toolbar, TB_SETSTATE, command, MAKELPARAM(state, 0));
}

static bool ImageShown()
{
    return g_imageDocument.currentDecoded != nullptr;
}

void OnImageLoaded(HWND viewWindow)
{
    // The full-screen window handles its own title and controls, and only the standard window has
    // a zoom box and scroll bars to update.
    if (g_viewMode != Standard) {
        UpdateFullScreenTitleAndControls();
    } else {
        UpdateWindowTitle();
        EnableImageControls();
        UpdateZoomAndScrollBars();
    }
    InvalidateRect(viewWindow, nullptr, FALSE);
}

void EnableImageControls()
{
    // Save is checked for every image, outside the transition guard, because whether it is
    // available depends on the current image.
    UpdateSaveCommandState();
    // The image commands and zoom box change only when going from no image to an image, so loading
    // the next image skips this.
    if (!g_toolbarState.imageControlsEnabled) {
        for (HWND toolbar : {g_windows.mainToolbar, g_windows.fullToolbar})
            for (UINT command : s_imageCommands)
                SetButtonState(toolbar, command, TBSTATE_ENABLED);
        // The zoom slot becomes visible but inert, which reserves room on the toolbar for the
        // combo box that sits over it.
        SetButtonState(g_windows.mainToolbar, IDM_ZOOM_SLOT, TBSTATE_INDETERMINATE);
        ShowWindow(g_windows.zoomCombo, SW_SHOW);
        g_toolbarState.imageControlsEnabled = true;
    }
    // Page buttons appear only for a multi-page image that is not animated.
    if (g_imageDocument.pageCount == 1 || g_imageDocument.isAnimated)
        HidePageControls();
    else
        ShowPageControls();
    // Runs last because showing or hiding buttons changes the toolbar's width.
    CenterMainToolbar();
}

void DisableImageControls()
{
    if (g_toolbarState.imageControlsEnabled) {
        for (HWND toolbar : {g_windows.mainToolbar, g_windows.fullToolbar}) {
            // Save is disabled directly here, because UpdateSaveCommandState would read the state
            // of the image that was just dropped.
            SetButtonState(toolbar, IDM_SAVE, TBSTATE_INDETERMINATE);
            for (UINT command : s_imageCommands)
                SetButtonState(toolbar, command, TBSTATE_INDETERMINATE);
        }
        SetButtonState(g_windows.mainToolbar, IDM_ZOOM_SLOT, TBSTATE_HIDDEN);
        // The zoom box is hidden through HideToolbarControl, so keyboard focus leaves it before it
        // disappears.
        HideToolbarControl(g_windows.zoomCombo);
        g_toolbarState.imageControlsEnabled = false;
    }
    HidePageControls();
    CenterMainToolbar();
}

void UpdateSaveCommandState()
{
    // orientation 0 means the image is neither turned nor flipped, so there is nothing to save.
    bool const available = g_imageDocument.canSave && g_imageDocument.orientation != 0;
    // The context menu may not exist yet; the toolbars are guarded inside SetButtonState.
    if (g_windows.contextMenu)
        EnableMenuItem(g_windows.contextMenu, IDM_SAVE,
                       MF_BYCOMMAND | (available ? MF_ENABLED : MF_GRAYED));
    BYTE const state = available ? TBSTATE_ENABLED : TBSTATE_INDETERMINATE;
    SetButtonState(g_windows.mainToolbar, IDM_SAVE, state);
    SetButtonState(g_windows.fullToolbar, IDM_SAVE, state);
}

void UpdateWindowTitle()
{
    bool const standard = g_viewMode == Standard;
    HWND const window = standard ? g_windows.mainWindow : g_windows.fullWindow;
    wchar_t const* const appTitle = g_windows.appTitle ? g_windows.appTitle : L"";
    if (!ImageShown()) {
        SetWindowTextW(window, appTitle);
        return;
    }
    // Falls back to the full path when there is no separate file name.
    wchar_t const* name = g_currentFile.fileName ? g_currentFile.fileName : g_currentFile.filePath;
    // The full-path option applies only to the standard window; full screen always shows the name.
    if (standard && (g_settings.options & OptionFullPathInTitle))
        name = g_currentFile.filePath;
    // A path of up to MAX_PATH - 1 characters, " - " and the product name, whole.
    wchar_t title[MAX_PATH + 64];
    swprintf(title, sizeof title / sizeof title[0], L"%ls - %ls", name, appTitle);
    SetWindowTextW(window, title);
}

void CenterMainToolbar()
{
    HWND const toolbar = g_windows.mainToolbar;
    if (!toolbar)
        return;
    SIZE total = {};
    // The measured width includes the spacer's current width, which is why it is added back before
    // the leftover room is halved.
    SendMessageW(toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&total));
    // Example: an image area 1000 wide, a current spacer of 100 and a total of 700 give buttons
    // 600 wide, so the spacer becomes (1000 + 100 - 700) / 2 = 200.
    int32_t const spacer = (g_viewSizes.imageAreaRect.right + g_toolbarState.spacerWidth - total.cx) / 2;

    TBBUTTONINFOW info = {};
    info.cbSize = sizeof info;
    if (spacer > 0) {
        info.dwMask = TBIF_STATE | TBIF_SIZE;
        info.fsState = TBSTATE_INDETERMINATE;
        info.cx = static_cast<WORD>(spacer);
        g_toolbarState.spacerWidth = spacer;
    } else {
        info.dwMask = TBIF_STATE;
        info.fsState = TBSTATE_HIDDEN;
        g_toolbarState.spacerWidth = 0;
    }
    SendMessageW(toolbar, TB_SETBUTTONINFOW, IDM_TOOLBAR_SPACER, reinterpret_cast<LPARAM>(&info));

    RECT slot = {};
    // The spacer must already be resized so that the slot rectangle reflects the new centring.
    SendMessageW(toolbar, TB_GETITEMRECT, ZoomSlotIndex, reinterpret_cast<LPARAM>(&slot));
    RECT const& combo = g_mainWindowState.zoomComboClientRect;
    // zoomComboClientRect is a client rectangle, so its right and bottom are the combo box's width
    // and height, and this centres the box in the slot.
    SetWindowPos(g_windows.zoomCombo, HWND_TOP,
                 slot.left + (slot.right - slot.left - combo.right) / 2,
                 (slot.bottom - combo.bottom) / 2, 0, 0, SWP_NOSIZE);

    if (g_toolbarState.pageControlsShown) {
        int32_t const shift = g_toolbarState.spacerWidth;
        // The stored page positions are in full-screen toolbar coordinates, and on the main
        // toolbar they sit spacerWidth further right.
        SetWindowPos(g_windows.mainPageEdit, HWND_TOP, g_toolbarState.pageEditX + shift,
                     g_toolbarState.pageCountTextY, 0, 0, SWP_NOSIZE);
        TOOLINFOW& tool = g_toolbarState.pageCountToolInfo;
        tool.rect.left += shift;
        tool.rect.right += shift;
        SendMessageW(g_toolbarState.mainPageCountTip, TTM_NEWTOOLRECTW, 0,
                     reinterpret_cast<LPARAM>(&tool));
        // The shift is undone so that the stored tool rectangle stays in full-screen coordinates
        // for the next call.
        tool.rect.left -= shift;
        tool.rect.right -= shift;
    }
}

void HideToolbarControl(HWND control)
{
    HWND const focus = GetFocus();
    // The focus test includes children, because the focus may rest in a child of the control, such
    // as the edit part of a combo box.
    if (focus && (focus == control || IsChild(control, focus)))
        SetFocus(GetAncestor(control, GA_ROOT));
    ShowWindow(control, SW_HIDE);
}

void OnToolbarGetDispInfo(NMTTDISPINFOW* info)
{
    CommandInfo const* const command = FindCommand(static_cast<UINT>(info->hdr.idFrom));
    // A command without a tooltip leaves the text the toolbar already supplied.
    if (command && command->tooltip)
        info->lpszText = const_cast<wchar_t*>(command->tooltip);
}
