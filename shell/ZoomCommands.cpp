#include "shell/ZoomCommands.h"

#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "shell/AppStartup.h"
#include "shell/ImageWindow.h"
#include "shell/MainWindow.h"
#include "shell/ScrollMath.h"
#include "shell/SettingsStore.h"
#include "shell/ZoomMath.h"

static wchar_t const InvalidScaleCaption[] = L"Invalid scale";

static bool ImageLoaded()
{
    return g_imageDocument.currentDecoded != nullptr;
}

static bool RebuildDisplay(bool reuseIfSameSize)
{
    return BuildDisplayImage(reuseIfSameSize, g_imageDocument.orientation,
                             g_displayImage.sourceBits, g_displayImage.header.biBitCount);
}

static POINT ViewCentre()
{
    RECT const& client = g_imageWindowState.imageClientRect;
    return POINT{client.right / 2, client.bottom / 2};
}

static bool ZoomStandardAtCentre(double zoom)
{
    POINT const centre = ViewCentre();
    return ZoomStandardAt(zoom, centre.x, centre.y);
}

enum class ZoomResult { Zoomed, Refused, BuildFailed };

static ZoomResult ZoomStandardView(double zoom, int x, int y)
{
    ViewGeometry& geometry = g_viewGeometry;
    DisplayImage const& display = g_displayImage;
    double const current = geometry.standardZoom;
    if (!ImageLoaded() || !LimitZoomFactor(current, zoom, &zoom))
        return ZoomResult::Refused;
    int32_t const targetWidth = ScaleSize(geometry.orientedWidth, zoom);
    int32_t const targetHeight = ScaleSize(geometry.orientedHeight, zoom);
    if (targetWidth == display.builtWidth && targetHeight == display.builtHeight)
        return ZoomResult::Refused;

    ScrollState& scroll = g_scrollState;
    double const ratio = zoom / current;
    int64_t const px = ZoomedBufferPosition(scroll.hScrollShown ? scroll.hScroll.nPos : 0, x,
                                            display.placement.left, ratio);
    int64_t const py = ZoomedBufferPosition(scroll.vScrollShown ? scroll.vScroll.nPos : 0, y,
                                            display.placement.top, ratio);

    // A failed build must leave the whole layout as the buffer on screen has it.
    ViewGeometry const kept = geometry;
    geometry.currentZoom = zoom;
    geometry.targetWidth = targetWidth;
    geometry.targetHeight = targetHeight;
    LayoutStandardView();
    if (!RebuildDisplay(false)) {
        geometry = kept;
        return ZoomResult::BuildFailed;
    }
    geometry.standardZoomState = CustomZoom;
    scroll.hScroll.nPos = ClampScrollPosition(px - x, display.builtWidth, geometry.availableWidth);
    scroll.vScroll.nPos =
        ClampScrollPosition(py - y, display.builtHeight, geometry.availableHeight);
    UpdateZoomAndScrollBars();
    InvalidateRect(g_windows.imageWindow, nullptr, FALSE);
    return ZoomResult::Zoomed;
}

bool ZoomStandardAt(double zoom, int x, int y)
{
    return ZoomStandardView(zoom, x, y) == ZoomResult::Zoomed;
}

// Fits the standard view by `fitMode` through a zoom about the centre, so that the fit factor
// passes the factor limits. The state becomes `fitMode` unless the build failed: the state
// changes only with the picture, or the next resize would jump to a size never shown.
static void FitStandardView(int32_t fitMode)
{
    ViewGeometry& geometry = g_viewGeometry;
    ViewGeometry const kept = geometry;
    ComputeFitLayout(fitMode, g_imageDocument.orientation);
    POINT const centre = ViewCentre();
    ZoomResult const result = ZoomStandardView(geometry.currentZoom, centre.x, centre.y);
    if (result != ZoomResult::Zoomed)
        geometry = kept;
    if (result != ZoomResult::BuildFailed)
        geometry.standardZoomState = fitMode;
}

void StandardActualSize()
{
    ViewGeometry const& geometry = g_viewGeometry;
    if (!ImageLoaded() || geometry.standardZoomState == ActualSize)
        return;
    if (geometry.orientedWidth != g_displayImage.builtWidth ||
        geometry.orientedHeight != g_displayImage.builtHeight)
        FitStandardView(ActualSize);
    else
        g_viewGeometry.standardZoomState = ActualSize;
}

void StandardFitToWindow()
{
    if (!ImageLoaded() || g_viewGeometry.standardZoomState == FitAll)
        return;
    int32_t const w = g_displayImage.builtWidth;
    int32_t const h = g_displayImage.builtHeight;
    RECT const& client = g_imageWindowState.imageClientRect;
    if (w > client.right || h > client.bottom || (w < client.right && h < client.bottom))
        FitStandardView(FitAll);
    else
        g_viewGeometry.standardZoomState = FitAll;
}

void StandardZoomIn()
{
    ZoomStandardAtCentre(g_viewGeometry.standardZoom * ZoomInStep);
}

void StandardZoomOut()
{
    ZoomStandardAtCentre(g_viewGeometry.standardZoom * ZoomOutStep);
}

// The number a zoom-list entry starts with ("125%" gives 125); 0 when it cannot be read.
static uint64_t ZoomListEntryNumber(LRESULT index)
{
    HWND const list = g_windows.zoomList;
    LRESULT const length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    wchar_t text[16] = {};
    if (length == LB_ERR || length >= 16)
        return 0;
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return LeadingNumber(text);
}

void OnZoomPresetChosen()
{
    LRESULT const index = SendMessageW(g_windows.zoomList, LB_GETCURSEL, 0, 0);
    if (index == LB_ERR)
        return;
    uint64_t const percent = ZoomListEntryNumber(index);
    if (percent != g_viewGeometry.zoomPercent)
        ZoomStandardAtCentre(static_cast<double>(percent) / 100.0);
}

void StandardWheelZoom(int wheelDelta, POINT point)
{
    ZoomStandardAt(g_viewGeometry.standardZoom * WheelZoomFactor(wheelDelta), point.x, point.y);
}

// The zoom box gives the keyboard back to the frame, showing the zoom in force.
static void LeaveZoomEdit(HWND edit)
{
    SetWindowTextW(edit, g_imageWindowState.zoomText);
    SetFocus(g_windows.mainWindow);
}

static void ApplyTypedZoom(HWND edit)
{
    wchar_t text[7] = {};
    GetWindowTextW(edit, text, 7);
    uint64_t const percent = LeadingNumber(text);
    if (percent < SmallestZoomPercent || percent > LargestZoomPercent)
        MessageBoxW(g_windows.mainWindow, L"The scale value should be between 1 and 10000.",
                    InvalidScaleCaption, MB_ICONWARNING);
    else if (percent != g_viewGeometry.zoomPercent &&
             !ZoomStandardAtCentre(static_cast<double>(percent) / 100.0))
        MessageBoxW(g_windows.mainWindow, L"Impossible to apply this scale.",
                    InvalidScaleCaption, MB_ICONWARNING);
    LeaveZoomEdit(edit);
}

LRESULT CALLBACK ZoomEditSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR && wParam == L'\r') {
        ApplyTypedZoom(hwnd);
        return 0;
    }
    if (message == WM_CHAR && wParam == 27) {
        LeaveZoomEdit(hwnd);
        return 0;
    }
    return CallWindowProcW(g_mainWindowState.zoomEditPrevProc, hwnd, message, wParam, lParam);
}

// Up and Down in the list while the zoom is none of the presets: to the nearest preset in
// that direction (the presets ascend, so Down means larger).
static void StepToNearestPreset(bool larger)
{
    uint32_t presets[32];
    LRESULT const count = SendMessageW(g_windows.zoomList, LB_GETCOUNT, 0, 0);
    size_t used = 0;
    for (LRESULT i = 0; i < count && used < 32; ++i) {
        uint64_t const number = ZoomListEntryNumber(i);
        presets[used++] = number > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(number);
    }
    uint32_t preset;
    if (NextPreset(presets, used, g_viewGeometry.zoomPercent, larger, &preset))
        ZoomStandardAtCentre(preset / 100.0);
}

LRESULT CALLBACK ZoomListSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) &&
        SendMessageW(hwnd, LB_GETCURSEL, 0, 0) == LB_ERR) {
        StepToNearestPreset(wParam == VK_DOWN);
        return 0;
    }
    return CallWindowProcW(g_mainWindowState.zoomListPrevProc, hwnd, message, wParam, lParam);
}

// Zooms the full-screen window's picture from `current`, the factor of the view, to `zoom`, or
// to the fit-all size when that is smaller; false, with the layout as it was, when the factor
// is refused, the size does not change or the build fails.
static bool ZoomFullWindow(double current, double zoom)
{
    ViewGeometry& geometry = g_viewGeometry;
    if (!ImageLoaded() || !LimitZoomFactor(current, zoom, &zoom))
        return false;
    ViewGeometry const kept = geometry;
    geometry.targetWidth = ScaleSize(geometry.orientedWidth, zoom);
    geometry.targetHeight = ScaleSize(geometry.orientedHeight, zoom);
    if (geometry.targetWidth > geometry.availableWidth ||
        geometry.targetHeight > geometry.availableHeight) {
        ComputeFitLayout(FitAll, g_imageDocument.orientation);
    } else {
        geometry.currentZoom = zoom;
        CenterTarget();
    }
    if ((geometry.targetWidth == g_displayImage.builtWidth &&
         geometry.targetHeight == g_displayImage.builtHeight) ||
        !RebuildDisplay(false)) {
        geometry = kept;
        return false;
    }
    InvalidateRect(g_windows.fullWindow, nullptr, FALSE);
    return true;
}

void ZoomFullScreen(double zoom)
{
    ViewGeometry& geometry = g_viewGeometry;
    if (!ZoomFullWindow(geometry.fullScreenZoom, zoom))
        return;
    geometry.fullScreenZoom = geometry.currentZoom;
    geometry.fullScreenZoomState = CustomZoom;
}

// Lays the full-screen view out by `fitMode` and builds it; false, with the layout as it
// was, when the build fails.
static bool FitFullScreenView(int32_t fitMode, bool reuseIfSameSize)
{
    ViewGeometry& geometry = g_viewGeometry;
    ViewGeometry const kept = geometry;
    ComputeFitLayout(fitMode, g_imageDocument.orientation);
    if (!RebuildDisplay(reuseIfSameSize)) {
        geometry = kept;
        return false;
    }
    geometry.fullScreenZoom = geometry.currentZoom;
    InvalidateRect(g_windows.fullWindow, nullptr, FALSE);
    return true;
}

void FullScreenActualSize()
{
    ViewGeometry& geometry = g_viewGeometry;
    if (!ImageLoaded() || geometry.fullScreenZoomState == FitLargeOnly)
        return;
    if ((geometry.orientedWidth != g_displayImage.builtWidth ||
         geometry.orientedHeight != g_displayImage.builtHeight) &&
        !FitFullScreenView(FitLargeOnly, true))
        return;
    geometry.fullScreenZoomState = FitLargeOnly;
}

void FullScreenFitToWindow()
{
    ViewGeometry& geometry = g_viewGeometry;
    if (!ImageLoaded() || geometry.fullScreenZoomState == FitAll)
        return;
    if (g_displayImage.builtWidth < geometry.availableWidth &&
        g_displayImage.builtHeight < geometry.availableHeight && !FitFullScreenView(FitAll, false))
        return;
    geometry.fullScreenZoomState = FitAll;
}

void FullWheelZoom(int wheelDelta, POINT)
{
    double const factor = WheelZoomFactor(wheelDelta);
    if (g_viewMode == FullScreen) {
        ZoomFullScreen(g_viewGeometry.fullScreenZoom * factor);
        return;
    }
    if ((g_viewMode & SlideshowFromStandard) == 0)
        return;
    // A slide is zoomed from the factor it is shown at; full screen's own zoom and zoom state
    // stay for the return to it.
    double const shown = g_viewGeometry.currentZoom;
    ZoomFullWindow(shown, shown * factor);
}
