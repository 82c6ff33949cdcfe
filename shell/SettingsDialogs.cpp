/*
 * Runs the modal Settings and About dialogs. On opening, the Settings dialog copies the stored
 * settings into s_settings. Each control edits only that pending copy, and after every control
 * notification the copy is compared with the settings to enable Apply. Apply and OK pass the
 * differences to the Save functions and refresh the window of the current view mode. The four tabs
 * share one dialog: switching hides one row of s_tabControls and shows another, and the colour
 * controls edit the background of the selected view tab. The About dialog paints its icon and
 * title itself and opens its links through the shell.
 */
#include "shell/SettingsDialogs.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <cstdint>
#include <cwchar>

#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/FullScreenView.h"
#include "shell/Messages.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"

// The option bits the dialog edits; the others (the standard window's maximized state) are
// left as the window keeps them.
uint32_t const EditedOptions =
    OptionFullScreenAtStart | OptionFullPathInTitle | OptionNameInFullScreen | OptionNameInSlideshow;

// One bit per view in fitChanged, in the order of pendingFitMode.
uint32_t const StandardFitChanged = 1;
uint32_t const FullScreenFitChanged = 2;
uint32_t const SlideshowFitChanged = 4;

int const TabCount = 4;
// Longest interval text the edit accepts; eight digits reach at most 99999999, so
// ReadSlideInterval cannot overflow 32 bits.
int const IntervalDigits = 8;
// Frame colour of the owner-drawn colour button.
COLORREF const ColorButtonFrame = RGB(100, 100, 100);

// Controls of each tab, first the one that takes the focus. The colour controls belong to
// every tab but "General".
static int const s_tabControls[TabCount][5] = {
    {IDC_FULL_SCREEN_AT_START, IDC_FILTER_LABEL, IDC_FILTER_COMBO, IDC_FILE_ASSOCIATIONS, 0},
    {IDC_FULL_PATH, IDC_FIT_LABEL, IDC_FIT_COMBO, 0, 0},
    {IDC_FULL_SCREEN_FIT_ALL, IDC_FULL_SCREEN_NAME, IDC_CURSOR_LABEL, IDC_CURSOR_COMBO, 0},
    {IDC_SLIDESHOW_FIT_ALL, IDC_SLIDESHOW_NAME, IDC_INTERVAL_LABEL, IDC_INTERVAL_EDIT,
     IDC_INTERVAL_UNIT},
};

// Tab captions, in the order of the rows of s_tabControls.
static wchar_t const* const s_tabNames[TabCount] = {L"General", L"Standard view", L"Full screen",
                                                    L"Slideshow"};
// A combo box's selection index is the stored value itself: FillCombo adds these names in order
// and selects the stored value, and ComboSelection stores the index back.
static wchar_t const* const s_filterNames[] = {L"Linear", L"Catmull-Rom", L"Mitchell", L"B-spline"};
static wchar_t const* const s_fitModeNames[] = {L"Actual size", L"Fit only large images",
                                                L"Fit only small images", L"Fit all images"};
static wchar_t const* const s_cursorModeNames[] = {L"Always hidden", L"Hide after delay",
                                                   L"Always visible"};

// What the dialog has changed and not yet applied. Each opening starts from the settings.
static struct {
    // The whole options word; only the EditedOptions bits are ever compared or applied.
    uint32_t pendingOptions;
    // Standard, full-screen and slideshow fit modes, in the order of the stored value.
    uint8_t pendingFitMode[3];
    // StandardFitChanged, FullScreenFitChanged and SlideshowFitChanged bits for each view whose
    // pending fit mode differs from the stored one.
    uint32_t fitChanged;
    uint32_t pendingInterpolation;
    uint32_t pendingCursorMode;
    // Standard, full-screen and slideshow background; index = settingsTab - 1.
    COLORREF pendingColors[3];
    uint32_t pendingSlideInterval;
    // Some pending value differs from the settings; Apply is enabled exactly then.
    bool settingsDirty;
    // Tab on screen, 0 being "General"; it selects which pending colour the colour button shows
    // and edits.
    int32_t settingsTab;
    HWND dialog;
    HWND tabControl;
    HWND applyButton;
    HWND colorButton;
    // A system colour brush, returned for static controls.
    HBRUSH windowBrush;
} s_settings;

// The colour chooser's custom colours live as long as the program.
static COLORREF s_customColors[16];

// Icon and title font of the About dialog, created on init and released on WM_DESTROY.
static struct {
    HICON icon;
    HFONT titleFont;
} s_about;

// Without a decoded image the apply steps only save and skip repainting and layout.
static bool ImageShown()
{
    return g_imageDocument.currentDecoded != nullptr;
}

static HWND SettingsControl(int id)
{
    return GetDlgItem(s_settings.dialog, id);
}

// If `selected` is outside the list, the combo shows no selection.
static void FillCombo(int id, wchar_t const* const* names, size_t count, uint32_t selected)
{
    HWND const combo = SettingsControl(id);
    for (size_t i = 0; i < count; ++i)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i]));
    SendMessageW(combo, CB_SETCURSEL, selected, 0);
}

// Fills the pending copy and the controls from the same settings, so the dialog opens with Apply
// not dirty.
static void SettingsDialogOnInit(HWND dialog)
{
    ViewerSettings const& settings = g_settings;
    s_settings.pendingOptions = settings.options;
    s_settings.pendingFitMode[0] = static_cast<uint8_t>(settings.standardFitMode);
    s_settings.pendingFitMode[1] = static_cast<uint8_t>(settings.fullScreenFitMode);
    s_settings.pendingFitMode[2] = static_cast<uint8_t>(settings.slideshowFitMode);
    s_settings.pendingInterpolation = settings.interpolation;
    s_settings.pendingCursorMode = settings.cursorMode;
    s_settings.pendingColors[0] = settings.standardColor;
    s_settings.pendingColors[1] = settings.fullColor;
    s_settings.pendingColors[2] = settings.slideshowColor;
    s_settings.pendingSlideInterval = settings.slideInterval;
    s_settings.settingsTab = 0;
    s_settings.fitChanged = 0;
    s_settings.settingsDirty = false;

    s_settings.dialog = dialog;
    s_settings.windowBrush = GetSysColorBrush(COLOR_WINDOW);
    s_settings.tabControl = SettingsControl(IDC_SETTINGS_TABS);
    s_settings.applyButton = SettingsControl(IDC_APPLY);
    s_settings.colorButton = SettingsControl(IDC_COLOR_BUTTON);

    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    for (int tab = 0; tab < TabCount; ++tab) {
        item.pszText = const_cast<wchar_t*>(s_tabNames[tab]);
        SendMessageW(s_settings.tabControl, TCM_INSERTITEMW, tab, reinterpret_cast<LPARAM>(&item));
    }

    FillCombo(IDC_FILTER_COMBO, s_filterNames, ARRAYSIZE(s_filterNames), settings.interpolation);
    FillCombo(IDC_FIT_COMBO, s_fitModeNames, ARRAYSIZE(s_fitModeNames),
              static_cast<uint32_t>(settings.standardFitMode));
    FillCombo(IDC_CURSOR_COMBO, s_cursorModeNames, ARRAYSIZE(s_cursorModeNames),
              settings.cursorMode);

    uint32_t const options = settings.options;
    CheckDlgButton(dialog, IDC_FULL_SCREEN_AT_START, (options & OptionFullScreenAtStart) != 0);
    CheckDlgButton(dialog, IDC_FULL_PATH, (options & OptionFullPathInTitle) != 0);
    CheckDlgButton(dialog, IDC_FULL_SCREEN_NAME, (options & OptionNameInFullScreen) != 0);
    CheckDlgButton(dialog, IDC_SLIDESHOW_NAME, (options & OptionNameInSlideshow) != 0);
    // The check box is set when the stored mode has the bit of value 2; toggling it stores FitAll
    // or FitLargeOnly.
    CheckDlgButton(dialog, IDC_FULL_SCREEN_FIT_ALL, (settings.fullScreenFitMode & 2) != 0);
    CheckDlgButton(dialog, IDC_SLIDESHOW_FIT_ALL, (settings.slideshowFitMode & 2) != 0);

    // The edit's change notification sets the pending interval.
    HWND const interval = SettingsControl(IDC_INTERVAL_EDIT);
    // Caps the text so the parsed interval stays within 32 bits.
    SendMessageW(interval, EM_LIMITTEXT, IntervalDigits, 0);
    // Ten digits of a 32-bit value fit with room to spare.
    wchar_t text[16];
    swprintf(text, ARRAYSIZE(text), L"%u", settings.slideInterval);
    SetWindowTextW(interval, text);

    // The dialog procedure returns FALSE for WM_INITDIALOG because of this explicit focus.
    SetFocus(SettingsControl(IDC_FULL_SCREEN_AT_START));
}

// Zero entries pad the shorter rows and are skipped.
static void ShowTabControls(int tab, int showCommand)
{
    for (int id : s_tabControls[tab])
        if (id)
            ShowWindow(SettingsControl(id), showCommand);
    if (tab == 0) {
        // The colour controls do the opposite of the General tab: hiding General shows them,
        // showing it hides them. Between two view tabs they stay shown.
        int const colorCommand = showCommand == SW_SHOW ? SW_HIDE : SW_SHOW;
        ShowWindow(SettingsControl(IDC_COLOR_LABEL), colorCommand);
        ShowWindow(s_settings.colorButton, colorCommand);
    }
}

static void SettingsDialogOnTabChange()
{
    // Hides the rows of the tab stored in settingsTab, before that field is overwritten with the
    // new selection.
    ShowTabControls(s_settings.settingsTab, SW_HIDE);
    int const tab = static_cast<int>(SendMessageW(s_settings.tabControl, TCM_GETCURSEL, 0, 0));
    if (tab < 0 || tab >= TabCount)
        return;
    s_settings.settingsTab = tab;
    // It now shows another view's colour.
    if (tab != 0)
        InvalidateRect(s_settings.colorButton, nullptr, FALSE);
    ShowTabControls(tab, SW_SHOW);
    // Keyboard switching keeps the focus on the tab control; otherwise the new tab's first control
    // takes it.
    if (GetFocus() != s_settings.tabControl)
        SetFocus(SettingsControl(s_tabControls[tab][0]));
}

// Paints the button as a framed rectangle in the pending colour of the current view tab. Selection
// changes get no drawing of their own.
static void DrawColorButton(DRAWITEMSTRUCT const& item)
{
    HDC const dc = item.hDC;
    RECT focus = item.rcItem;
    InflateRect(&focus, -1, -1);
    if (item.itemAction == ODA_DRAWENTIRE) {
        int const tab = s_settings.settingsTab;
        // On "General" the button is hidden, so the colour there does not matter.
        COLORREF const color = tab > 0 ? s_settings.pendingColors[tab - 1] : 0;
        HPEN const pen = CreatePen(PS_SOLID, 1, ColorButtonFrame);
        HBRUSH const brush = CreateSolidBrush(color);
        HGDIOBJ const oldPen = SelectObject(dc, pen);
        HGDIOBJ const oldBrush = SelectObject(dc, brush);
        RECT const& r = item.rcItem;
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
        // The focus rectangle is drawn and removed by inverting: a whole redraw while focused
        // must draw it too, or the next focus change would leave it on an unfocused button.
        if (item.itemState & ODS_FOCUS)
            DrawFocusRect(dc, &focus);
    } else if (item.itemAction == ODA_FOCUS) {
        DrawFocusRect(dc, &focus);
    }
}

// Tab 2 (full screen), for example, edits pendingColors[1]. If the chooser is cancelled, the
// pending colour is kept.
static void ChooseBackgroundColor()
{
    int const tab = s_settings.settingsTab;
    if (tab < 1 || tab >= TabCount)
        return;
    CHOOSECOLORW chooser = {};
    chooser.lStructSize = sizeof chooser;
    chooser.hwndOwner = s_settings.dialog;
    chooser.rgbResult = s_settings.pendingColors[tab - 1];
    // Custom colours chosen in one opening are offered again in the next.
    chooser.lpCustColors = s_customColors;
    chooser.Flags = CC_FULLOPEN | CC_RGBINIT;
    if (ChooseColorW(&chooser)) {
        s_settings.pendingColors[tab - 1] = chooser.rgbResult;
        InvalidateRect(s_settings.colorButton, nullptr, FALSE);
    }
}

// True on systems whose version is at least 10.0 with service pack 0.
bool FileAssociationsInSettingsApp()
{
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    version.dwMajorVersion = 10;
    version.dwMinorVersion = 0;
    version.wServicePackMajor = 0;
    ULONGLONG condition = 0;
    condition = VerSetConditionMask(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                              condition) != FALSE;
}

// Failures are not reported: the user sees no association window and can try again.
static void OpenFileAssociations()
{
    // There the shell opens the default-apps page of the system settings. Otherwise the
    // association window comes from the COM registration UI, which needs COM initialised on this
    // thread; if creation fails, nothing opens.
    if (FileAssociationsInSettingsApp()) {
        ShellExecuteW(nullptr, L"open", L"ms-settings:defaultapps", nullptr, nullptr,
                      SW_SHOWMAXIMIZED);
        return;
    }
    IApplicationAssociationRegistrationUI* ui = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ApplicationAssociationRegistrationUI, nullptr,
                                   CLSCTX_INPROC_SERVER, IID_IApplicationAssociationRegistrationUI,
                                   reinterpret_cast<void**>(&ui)))) {
        ui->LaunchAdvancedAssociationUI(L"Pelmora");
        ui->Release();
    }
}

// Fit modes are compared through fitChanged, and options only in the edited bits.
static bool PendingDiffers()
{
    ViewerSettings const& settings = g_settings;
    return ((s_settings.pendingOptions ^ settings.options) & EditedOptions) != 0 ||
           s_settings.fitChanged != 0 || s_settings.pendingInterpolation != settings.interpolation ||
           s_settings.pendingCursorMode != settings.cursorMode ||
           s_settings.pendingSlideInterval != settings.slideInterval ||
           s_settings.pendingColors[0] != settings.standardColor ||
           s_settings.pendingColors[1] != settings.fullColor ||
           s_settings.pendingColors[2] != settings.slideshowColor;
}

// Touches the button only when the dirty state flips.
static void UpdateApplyButton()
{
    bool const differs = PendingDiffers();
    if (differs != s_settings.settingsDirty) {
        EnableWindow(s_settings.applyButton, differs);
        s_settings.settingsDirty = differs;
    }
}

// The unedited bits come from g_settings, not from the pending copy, so a change to them made
// while the dialog is open is kept.
static void ApplyOptions()
{
    uint32_t const options =
        (g_settings.options & ~EditedOptions) | (s_settings.pendingOptions & EditedOptions);
    uint32_t const changed = options ^ g_settings.options;
    if (!changed)
        return;
    SaveOptions(options);
    if (!ImageShown())
        return;
    // The title shows the path only in the standard view, and the name is drawn only in full
    // screen, so each view repaints just for its own option.
    if (g_viewMode == Standard && (changed & OptionFullPathInTitle))
        UpdateWindowTitle();
    if (g_viewMode == FullScreen && (changed & OptionNameInFullScreen))
        InvalidateRect(g_windows.fullWindow, nullptr, FALSE);
}

static void ApplyFitModes()
{
    if (!s_settings.fitChanged)
        return;
    // The image on screen keeps its layout; the next one shown uses the new modes.
    uint8_t const* fit = s_settings.pendingFitMode;
    SaveFitModes(fit[0], fit[1], fit[2]);
    // The pending modes are now the stored ones; clearing the bits lets PendingDiffers report no
    // change.
    s_settings.fitChanged = 0;
}

// In full screen the toolbar and the cursor follow the new mode at once, and the image is laid
// out again for the height the toolbar leaves.
static void ApplyCursorMode()
{
    uint32_t const mode = s_settings.pendingCursorMode;
    if (mode == g_settings.cursorMode)
        return;
    SaveCursorMode(mode);
    if (g_viewMode != FullScreen)
        return;
    FullWindowState& state = g_fullWindowState;
    // A hide already scheduled would otherwise take the toolbar away under "Always visible".
    if (mode != HideAfterDelay)
        KillTimer(g_windows.fullWindow, AutoHideTimer);
    if (mode == AlwaysHidden && state.cursorShown) {
        ShowWindow(g_windows.fullToolbar, SW_HIDE);
        ShowCursor(FALSE);
        state.cursorShown = false;
    } else if (mode == AlwaysVisible && !state.cursorShown) {
        ShowWindow(g_windows.fullToolbar, SW_SHOW);
        ShowCursor(TRUE);
        state.cursorShown = true;
    }
    if (!ImageShown())
        return;

    // Kept so that a failed rebuild can restore the layout.
    ViewGeometry const before = g_viewGeometry;
    uint32_t const orientation = g_imageDocument.orientation;
    // A custom zoom is laid out again at its zoom; other states recompute the fit for the new
    // height.
    if (g_viewGeometry.fullScreenZoomState == CustomZoom)
        LayoutFullScreenZoom(orientation);
    else
        ComputeFitLayout(g_viewGeometry.fullScreenZoomState, orientation);
    // If the target size matches the buffer already built, nothing needs rebuilding.
    if (g_viewGeometry.targetWidth == g_displayImage.builtWidth &&
        g_viewGeometry.targetHeight == g_displayImage.builtHeight)
        return;
    if (BuildDisplayImage(false, orientation, g_displayImage.sourceBits,
                          g_displayImage.header.biBitCount))
        InvalidateRect(g_windows.fullWindow, nullptr, FALSE);
    else
        // The buffer on screen stays, so does the layout that describes it.
        g_viewGeometry = before;
}

static void ApplyColors()
{
    COLORREF const* colors = s_settings.pendingColors;
    if (colors[0] != g_settings.standardColor) {
        SaveStandardColor(colors[0]);
        if (g_viewMode == Standard)
            InvalidateRect(g_windows.imageWindow, nullptr, FALSE);
    }
    if (colors[1] != g_settings.fullColor) {
        SaveFullColor(colors[1]);
        if (g_viewMode == FullScreen) {
            InvalidateRect(g_windows.fullWindow, nullptr, FALSE);
            // The toolbar is invalidated with erasing, so its background is redrawn as well.
            InvalidateRect(g_windows.fullToolbar, nullptr, TRUE);
        }
    }
    // No slideshow runs while the dialog is open: nothing to repaint.
    if (colors[2] != g_settings.slideshowColor)
        SaveSlideshowColor(colors[2]);
}

// Each step compares its pending value with the stored one and saves only what differs.
static void ApplySettings()
{
    ApplyOptions();
    ApplyFitModes();
    if (s_settings.pendingInterpolation != g_settings.interpolation)
        SaveInterpolation(s_settings.pendingInterpolation);
    ApplyCursorMode();
    ApplyColors();
    // The next slideshow step uses the new interval.
    if (s_settings.pendingSlideInterval != g_settings.slideInterval)
        SaveSlideInterval(s_settings.pendingSlideInterval);
}

// Reads the box's current state rather than toggling the bit, so the pending bit always matches
// what is shown.
static void SetPendingOption(int checkBox, uint32_t bit)
{
    if (IsDlgButtonChecked(s_settings.dialog, checkBox) == BST_CHECKED)
        s_settings.pendingOptions |= bit;
    else
        s_settings.pendingOptions &= ~bit;
}

// Choosing the stored mode again clears the view's bit, so Apply can turn off again.
static void SetPendingFitMode(int index, uint8_t mode, int32_t stored, uint32_t changedBit)
{
    s_settings.pendingFitMode[index] = mode;
    if (mode != stored)
        s_settings.fitChanged |= changedBit;
    else
        s_settings.fitChanged &= ~changedBit;
}

static uint8_t CheckedFitMode(int checkBox)
{
    return IsDlgButtonChecked(s_settings.dialog, checkBox) == BST_CHECKED ? FitAll : FitLargeOnly;
}

// Called only on CBN_SELCHANGE, when the combo has a selection.
static uint32_t ComboSelection(int id)
{
    return static_cast<uint32_t>(SendMessageW(SettingsControl(id), CB_GETCURSEL, 0, 0));
}

// The leading digits of the edit; empty gives 0.
static uint32_t ReadSlideInterval()
{
    // Stops at the first non-digit: "12a3" gives 12, and "250" builds 2, 25, 250.
    wchar_t text[IntervalDigits + 1] = {};
    GetWindowTextW(SettingsControl(IDC_INTERVAL_EDIT), text, IntervalDigits + 1);
    uint32_t value = 0;
    for (wchar_t const* digit = text; *digit >= L'0' && *digit <= L'9'; ++digit)
        value = value * 10 + static_cast<uint32_t>(*digit - L'0');
    return value;
}

// Whatever the control, the Apply button is updated afterwards from the new pending state.
static void SettingsDialogOnControl(int id, int notification)
{
    switch (id) {
    case IDC_APPLY:
        ApplySettings();
        // Apply is about to be disabled; the focus must not stay on it. The dialog window
        // itself would hand the focus straight back to the control that last had it.
        SendMessageW(s_settings.dialog, WM_NEXTDLGCTL,
                     reinterpret_cast<WPARAM>(SettingsControl(IDOK)), TRUE);
        break;
    case IDC_FULL_SCREEN_AT_START:
        SetPendingOption(id, OptionFullScreenAtStart);
        break;
    case IDC_FULL_PATH:
        SetPendingOption(id, OptionFullPathInTitle);
        break;
    case IDC_FULL_SCREEN_NAME:
        SetPendingOption(id, OptionNameInFullScreen);
        break;
    case IDC_SLIDESHOW_NAME:
        SetPendingOption(id, OptionNameInSlideshow);
        break;
    case IDC_FILTER_COMBO:
        if (notification == CBN_SELCHANGE)
            s_settings.pendingInterpolation = ComboSelection(id);
        break;
    case IDC_FIT_COMBO:
        if (notification == CBN_SELCHANGE)
            SetPendingFitMode(0, static_cast<uint8_t>(ComboSelection(id)),
                              g_settings.standardFitMode, StandardFitChanged);
        break;
    case IDC_FULL_SCREEN_FIT_ALL:
        SetPendingFitMode(1, CheckedFitMode(id), g_settings.fullScreenFitMode,
                          FullScreenFitChanged);
        break;
    case IDC_SLIDESHOW_FIT_ALL:
        SetPendingFitMode(2, CheckedFitMode(id), g_settings.slideshowFitMode, SlideshowFitChanged);
        break;
    case IDC_CURSOR_COMBO:
        if (notification == CBN_SELCHANGE)
            s_settings.pendingCursorMode = ComboSelection(id);
        break;
    case IDC_INTERVAL_EDIT:
        if (notification == EN_CHANGE)
            s_settings.pendingSlideInterval = ReadSlideInterval();
        break;
    // An owner-drawn button also reports double clicks; only a click opens a window.
    case IDC_COLOR_BUTTON:
        if (notification == BN_CLICKED)
            ChooseBackgroundColor();
        break;
    case IDC_FILE_ASSOCIATIONS:
        if (notification == BN_CLICKED)
            OpenFileAssociations();
        break;
    }
    UpdateApplyButton();
}

// OK applies only when something differs. Cancel discards the pending copy, and the next opening
// reloads it from the settings.
static void SettingsDialogOnCommand(HWND dialog, int id, int notification)
{
    switch (id) {
    case IDOK:
        if (s_settings.settingsDirty)
            ApplySettings();
        EndDialog(dialog, IDOK);
        break;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        break;
    default:
        SettingsDialogOnControl(id, notification);
        break;
    }
}

// Labels and check boxes draw with a transparent text background on the system window-colour
// brush.
static INT_PTR SettingsDialogOnCtlColorStatic(HDC dc)
{
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return reinterpret_cast<INT_PTR>(s_settings.windowBrush);
}

static INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SettingsDialogOnInit(dialog);
        // FALSE keeps the focus set by SettingsDialogOnInit.
        return FALSE;
    case WM_NOTIFY:
        if (reinterpret_cast<NMHDR const*>(lParam)->code == TCN_SELCHANGE)
            SettingsDialogOnTabChange();
        return TRUE;
    case WM_DRAWITEM:
        if (wParam == IDC_COLOR_BUTTON)
            DrawColorButton(*reinterpret_cast<DRAWITEMSTRUCT const*>(lParam));
        return TRUE;
    case WM_COMMAND:
        SettingsDialogOnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_CTLCOLORSTATIC:
        return SettingsDialogOnCtlColorStatic(reinterpret_cast<HDC>(wParam));
    }
    return FALSE;
}

bool ShowSettingsDialog(HWND owner)
{
    // True whenever the dialog was closed with OK, whether or not anything changed.
    return DialogBoxParamW(g_windows.appInstance, MAKEINTRESOURCEW(IDD_SETTINGS), owner,
                           SettingsDialogProc, 0) == IDOK;
}

// The icon and the title font follow the DPI scale; the places they are drawn at do not,
// except the title's left edge.
int const AboutIconSize = 48;
int const AboutIconX = 14;
int const AboutIconY = 17;
// Title font height before DPI scaling.
int const AboutTitleHeight = 26;
int const AboutTitleX = 74;
int const AboutTitleY = 8;
COLORREF const AboutTitleColor = RGB(0, 0x5E, 0);
// Drawn by AboutDialogOnPaint; the length passed there leaves out the terminator.
static wchar_t const AboutTitle[] = L"Pelmora";

static void AboutDialogOnInit()
{
    // The icon is loaded at the scaled size, so drawing it with zero width and height shows it at
    // that size.
    s_about.icon = static_cast<HICON>(LoadImageW(
        g_windows.appInstance, MAKEINTRESOURCEW(IDI_APPLICATION_ICON), IMAGE_ICON,
        ScaleX(AboutIconSize), ScaleY(AboutIconSize), LR_DEFAULTCOLOR));
    s_about.titleFont =
        CreateFontW(ScaleY(AboutTitleHeight), 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE,
                    ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                    DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
}

static void AboutDialogOnPaint(HWND dialog)
{
    PAINTSTRUCT ps;
    HDC const dc = BeginPaint(dialog, &ps);
    HGDIOBJ const oldFont = SelectObject(dc, s_about.titleFont);
    SetTextColor(dc, AboutTitleColor);
    SetBkMode(dc, TRANSPARENT);
    // A width and height of 0 draw the icon at its own size.
    DrawIconEx(dc, AboutIconX, AboutIconY, s_about.icon, 0, 0, 0, nullptr, DI_NORMAL);
    TextOutW(dc, ScaleX(AboutTitleX), AboutTitleY, AboutTitle, ARRAYSIZE(AboutTitle) - 1);
    SelectObject(dc, oldFont);
    EndPaint(dialog, &ps);
}

// Reacts only to a click or Enter on one of the three link controls.
static void AboutDialogOnNotify(NMHDR const& header)
{
    bool const fromLink = header.idFrom == IDC_WEBSITE_LINK ||
                          header.idFrom == IDC_FREEIMAGE_LINK || header.idFrom == IDC_ICONS_LINK;
    if (!fromLink || (header.code != NM_CLICK && header.code != NM_RETURN))
        return;
    NMLINK const& link = reinterpret_cast<NMLINK const&>(header);
    // Opens the URL carried by the clicked link.
    ShellExecuteW(nullptr, L"open", link.item.szUrl, nullptr, nullptr, SW_SHOWMAXIMIZED);
}

static INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        AboutDialogOnInit();
        return TRUE;
    case WM_PAINT:
        AboutDialogOnPaint(dialog);
        return TRUE;
    case WM_NOTIFY:
        AboutDialogOnNotify(*reinterpret_cast<NMHDR const*>(lParam));
        return TRUE;
    case WM_COMMAND:
        // Any command closes the dialog, whether from a button or from Escape.
        EndDialog(dialog, IDCLOSE);
        return TRUE;
    case WM_DESTROY:
        // Releases what AboutDialogOnInit created and zeroes the handles for the next opening.
        DestroyIcon(s_about.icon);
        DeleteObject(s_about.titleFont);
        s_about = {};
        return TRUE;
    }
    return FALSE;
}

void ShowAboutDialog(HWND owner)
{
    // Modal; the result is not used.
    DialogBoxParamW(g_windows.appInstance, MAKEINTRESOURCEW(IDD_ABOUT), owner, AboutDialogProc, 0);
}
