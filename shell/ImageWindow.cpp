/*
 * Runs the standard-mode image view, a child window that shows the visible part of the display
 * buffer. The scroll bars and left-button dragging change the positions in g_scrollState; each
 * change recomputes the first visible row's byte offset and repaints through PaintStandardImage,
 * which hands that offset and the first column to PaintDisplayBuffer. UpdateZoomAndScrollBars,
 * called after the zoom or layout changes, shows the zoom text and fits both bars to the built
 * buffer and the available space. PaintDisplayBuffer is also used by the full-screen window.
 */
#include "shell/ImageWindow.h"

#include <windowsx.h>

#include <cstdio>
#include <cstring>

#include "folder/FolderWatcher.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/GifAnimator.h"
#include "pipeline/ViewLayout.h"
#include "shell/AppStartup.h"
#include "shell/Messages.h"
#include "shell/ScrollMath.h"
#include "shell/SettingsStore.h"

// cbSize is filled in from the start because the scroll-info calls need it; both bars start hidden
// and no drag is active.
ScrollState g_scrollState = {{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0},
                             {sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0},
                             false, false, 0, false, 0};
ImageWindowState g_imageWindowState;

static wchar_t const ImageWindowClass[] = L"ImageWindow";

void RegisterImageWindowClass()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = ImageWindowProc;
    windowClass.hInstance = g_windows.appInstance;
    windowClass.hCursor = g_windows.arrowCursor;
    windowClass.lpszClassName = ImageWindowClass;
    RegisterClassExW(&windowClass);
}

// Called after anything that moves the vertical position or changes the vertical bar, so that
// painting starts at the first visible row.
static void UpdateRowByteOffset()
{
    ScrollState& scroll = g_scrollState;
    scroll.rowByteOffset =
        RowByteOffset(scroll.vScrollShown, g_displayImage.builtHeight, scroll.vScroll.nPos,
                      static_cast<int32_t>(scroll.vScroll.nPage), g_displayImage.displayStride);
}

// The visible columns of the visible rows as a 32-bit bitmap of their own, so that a paint
// never needs memory for the whole built width.
static HBITMAP CreateVisibleBitmap(uint8_t const* firstRow, int32_t firstColumn)
{
    DisplayImage const& display = g_displayImage;
    void* bits;
    // Returns null when the bitmap cannot be made, and the caller then falls back to an unblended
    // copy.
    HBITMAP const bitmap = CreateDibSection32(display.visibleWidth, display.visibleHeight, &bits);
    if (!bitmap)
        return nullptr;
    size_t const rowBytes = size_t{4} * static_cast<uint32_t>(display.visibleWidth);
    // Example: with firstColumn 100 the copy starts 400 bytes into the row. Each source row is
    // displayStride bytes after the last, while the bitmap's rows are packed at visibleWidth * 4
    // bytes.
    uint8_t const* source = firstRow + size_t{4} * static_cast<uint32_t>(firstColumn);
    uint8_t* destination = static_cast<uint8_t*>(bits);
    for (int32_t row = 0; row < display.visibleHeight; ++row) {
        memcpy(destination, source, rowBytes);
        destination += rowBytes;
        source += display.displayStride;
    }
    // Flushes any GDI calls still batched for this thread before the bitmap is handed back.
    GdiFlush();
    return bitmap;
}

void PaintDisplayBuffer(HDC dc, uint8_t const* source, int32_t sourceX, HBRUSH background)
{
    DisplayImage const& display = g_displayImage;
    int32_t const width = display.visibleWidth;
    int32_t const height = display.visibleHeight;
    BITMAPINFO const* const info = reinterpret_cast<BITMAPINFO const*>(&display.header);

    // Only 32-bit buffers are blended; 24-bit ones have no alpha and are copied.
    HBITMAP const visible = display.header.biBitCount == 24 ? nullptr
                                                            : CreateVisibleBitmap(source, sourceX);
    if (!visible) {
        // 24 bits, or no memory for the blend: a 32-bit buffer then shows as if over black,
        // which is what its premultiplied pixels are, rather than not at all.
        StretchDIBits(dc, display.placement.left, display.placement.top, width, height, sourceX,
                      0, width, height, source, info, DIB_RGB_COLORS, SRCCOPY);
        return;
    }
    RECT const visibleRect = {0, 0, width, height};
    // The background is laid down in the composite DC first and the pixels are blended over it, so
    // transparent parts show the view's brush; only the finished rectangle goes to the screen.
    FillRect(g_windows.compositeDC, &visibleRect, background);
    HGDIOBJ const kept = SelectObject(g_windows.canvasDC, visible);
    // AC_SRC_ALPHA with constant alpha 255 uses each pixel's own alpha, which AlphaBlend expects
    // to be premultiplied.
    BLENDFUNCTION const blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(g_windows.compositeDC, 0, 0, width, height, g_windows.canvasDC, 0, 0, width,
               height, blend);
    BitBlt(dc, display.placement.left, display.placement.top, width, height,
           g_windows.compositeDC, 0, 0, SRCCOPY);
    // The canvas DC's earlier bitmap goes back before the visible bitmap is deleted, since a
    // selected bitmap cannot be deleted.
    SelectObject(g_windows.canvasDC, kept);
    DeleteObject(visible);
}

void PaintStandardImage()
{
    DisplayImage const& display = g_displayImage;
    if (!display.pixels)
        return;
    // The horizontal position counts only while its bar is shown; a hidden bar's nPos is kept but
    // not used. It paints straight into the window's own DC, so scroll handlers can call it
    // outside WM_PAINT.
    int32_t const sourceX = g_scrollState.hScrollShown ? g_scrollState.hScroll.nPos : 0;
    PaintDisplayBuffer(g_windows.imageWindowDC, display.pixels + g_scrollState.rowByteOffset,
                       sourceX, g_settings.standardBrush);
}

static void ImageWindowOnCreate(HWND hwnd)
{
    g_windows.imageWindowDC = GetDC(hwnd);
    g_imageWindowState.handCursor = LoadCursorW(nullptr, IDC_HAND);
    // The bars start hidden, matching hScrollShown and vScrollShown being false.
    ShowScrollBar(hwnd, SB_BOTH, FALSE);
}

static void ImageWindowOnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    HDC const dc = g_windows.imageWindowDC;
    if (g_displayImage.pixels) {
        PaintStandardImage();
        HRGN const paintRegion = CreateRectRgnIndirect(&ps.rcPaint);
        HRGN const imageRegion = CreateRectRgnIndirect(&g_displayImage.placement);
        // As in full screen, only the part of the invalid area that the image does not cover is
        // filled.
        int const kind = CombineRgn(paintRegion, paintRegion, imageRegion, RGN_DIFF);
        if (kind == SIMPLEREGION || kind == COMPLEXREGION)
            FillRgn(dc, paintRegion, g_settings.standardBrush);
        DeleteObject(imageRegion);
        DeleteObject(paintRegion);
    } else {
        FillRect(dc, &ps.rcPaint, g_settings.standardBrush);
    }
    EndPaint(hwnd, &ps);
}

// Keys typed into the zoom box or the page box stay there; turning to the image hands the
// keyboard back to the accelerators.
static void HandFocusBack()
{
    HWND const focus = GetFocus();
    if (focus && (focus == g_windows.zoomEdit || focus == g_windows.mainPageEdit))
        SetFocus(g_windows.mainWindow);
}

static void ImageWindowOnContextMenu(HWND hwnd, int x, int y)
{
    if (!g_displayImage.pixels)
        return;
    if (x == -1 && y == -1) {
        // From the keyboard: open at the centre of the view rather than the screen's corner.
        RECT const& client = g_imageWindowState.imageClientRect;
        POINT centre = {client.right / 2, client.bottom / 2};
        ClientToScreen(hwnd, &centre);
        x = centre.x;
        y = centre.y;
    }
    // The menu is owned by the main window, so chosen commands go to its procedure rather than to
    // this one.
    TrackPopupMenuEx(g_windows.contextMenu, 0, x, y, g_windows.mainWindow, nullptr);
}

static void ImageWindowOnScroll(HWND hwnd, int bar, int request, int thumbPosition)
{
    HandFocusBack();
    bool const horizontal = bar == SB_HORZ;
    SCROLLINFO& info = horizontal ? g_scrollState.hScroll : g_scrollState.vScroll;
    int32_t const built = horizontal ? g_displayImage.builtWidth : g_displayImage.builtHeight;
    int32_t track = thumbPosition;
    // Example: a thumb dragged to 70000 arrives as 4464 (70000 minus 65536); nTrackPos 70000 has
    // the same low 16 bits, so 70000 is used. A track position whose low bits differ is not taken.
    if (request == SB_THUMBTRACK) {
        // The message carries only 16 bits of the position; the bar has all 32 while its
        // thumb is dragged.
        SCROLLINFO tracked = {};
        tracked.cbSize = sizeof tracked;
        tracked.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(hwnd, bar, &tracked) && (tracked.nTrackPos & 0xFFFF) == thumbPosition)
            track = tracked.nTrackPos;
    }
    int32_t position;
    // Nothing happens for a request ScrollRequestPosition does not handle, or when the position
    // stays the same, so there is no needless repaint.
    if (!ScrollRequestPosition(request, info.nPos, static_cast<int32_t>(info.nPage), built, track,
                               &position) ||
        position == info.nPos)
        return;
    info.nPos = position;
    info.fMask = SIF_POS;
    SetScrollInfo(hwnd, bar, &info, TRUE);
    // Only a vertical move changes the starting row; the horizontal position is read at paint
    // time.
    if (!horizontal)
        UpdateRowByteOffset();
    PaintStandardImage();
}

static void ImageWindowOnLButtonDown(HWND hwnd, LPARAM position)
{
    HandFocusBack();
    // Without a scroll bar there is nothing to pan, so no drag starts.
    if (!g_scrollState.hScrollShown && !g_scrollState.vScrollShown)
        return;
    // Capture keeps mouse moves coming when the pointer leaves the window during the drag.
    SetCapture(hwnd);
    SetCursor(g_imageWindowState.handCursor);
    g_scrollState.dragAnchor = static_cast<uint32_t>(position);
    g_scrollState.dragging = true;
}

static void ImageWindowOnMouseMove(HWND hwnd, LPARAM position)
{
    ScrollState& scroll = g_scrollState;
    if (!scroll.dragging)
        return;
    // GET_X_LPARAM and GET_Y_LPARAM sign-extend, so positions left of or above the captured window
    // come out negative.
    LPARAM const anchor = static_cast<LPARAM>(scroll.dragAnchor);
    bool moved = false;
    if (scroll.hScrollShown) {
        int32_t const x = PanPosition(scroll.hScroll.nPos, GET_X_LPARAM(anchor),
                                      GET_X_LPARAM(position), g_displayImage.builtWidth,
                                      static_cast<int32_t>(scroll.hScroll.nPage));
        if (x != scroll.hScroll.nPos) {
            scroll.hScroll.nPos = x;
            scroll.hScroll.fMask = SIF_POS;
            SetScrollInfo(hwnd, SB_HORZ, &scroll.hScroll, TRUE);
            moved = true;
        }
    }
    if (scroll.vScrollShown) {
        int32_t const y = PanPosition(scroll.vScroll.nPos, GET_Y_LPARAM(anchor),
                                      GET_Y_LPARAM(position), g_displayImage.builtHeight,
                                      static_cast<int32_t>(scroll.vScroll.nPage));
        if (y != scroll.vScroll.nPos) {
            scroll.vScroll.nPos = y;
            scroll.vScroll.fMask = SIF_POS;
            SetScrollInfo(hwnd, SB_VERT, &scroll.vScroll, TRUE);
            UpdateRowByteOffset();
            moved = true;
        }
    }
    // One repaint covers movement on both axes.
    if (moved)
        PaintStandardImage();
    // The anchor follows the pointer, so each message pans by the movement since the previous one.
    scroll.dragAnchor = static_cast<uint32_t>(position);
}

static void EndDrag()
{
    g_scrollState.dragging = false;
    SetCursor(g_windows.arrowCursor);
}

static void ImageWindowOnLButtonUp()
{
    if (!g_scrollState.dragging)
        return;
    // EndDrag runs before ReleaseCapture, so the WM_CAPTURECHANGED that the release sends finds no
    // drag left to end.
    EndDrag();
    ReleaseCapture();
}

LRESULT CALLBACK ImageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        ImageWindowOnCreate(hwnd);
        return 0;
    case WM_SIZE:
        // The client size is kept for centring the context menu opened from the keyboard.
        GetClientRect(hwnd, &g_imageWindowState.imageClientRect);
        return 0;
    case WM_PAINT:
        ImageWindowOnPaint(hwnd);
        return 0;
    case WM_CONTEXTMENU:
        ImageWindowOnContextMenu(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_TIMER:
        // Full screen and slideshows advance the animation from their own window's timer instead.
        if (wParam == AnimationTimer && g_viewMode == Standard)
            AdvanceAnimation(hwnd);
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        ImageWindowOnScroll(hwnd, message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam),
                            HIWORD(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        ImageWindowOnLButtonDown(hwnd, lParam);
        return 0;
    case WM_MOUSEMOVE:
        ImageWindowOnMouseMove(hwnd, lParam);
        return 0;
    case WM_LBUTTONUP:
        ImageWindowOnLButtonUp();
        return 0;
    case WM_CAPTURECHANGED:
        // A menu, a task switch or another window took the mouse: the drag is over, or plain
        // mouse movement would go on panning.
        if (g_scrollState.dragging && reinterpret_cast<HWND>(lParam) != hwnd)
            EndDrag();
        return 0;
    case WM_FOLDER_CHANGED:
        OnFolderChanged(hwnd, reinterpret_cast<FILE_NOTIFY_INFORMATION const*>(wParam));
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Shows, sizes and positions one bar for a buffer of `built` pixels in `available` pixels, or
// hides it when the buffer fits.
static void FitScrollBar(int bar, SCROLLINFO* info, bool* shown, int32_t built, int32_t available)
{
    HWND const window = g_windows.imageWindow;
    if (built > available) {
        info->nMin = 0;
        // Example: built 3000 and available 1000 give the range 0 to 2999 with a 1000-pixel page,
        // so the thumb spans a third of the bar.
        info->nMax = built - 1;
        info->fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        // A negative available size becomes an empty page.
        info->nPage = static_cast<UINT>(available > 0 ? available : 0);
        if (!*shown) {
            // The bar is shown only on the change, tracked through *shown, so fitting again does
            // not show it again.
            ShowScrollBar(window, bar, TRUE);
            *shown = true;
        }
        // The kept position is clamped to the new sizes before it is set, since a zoom can shrink
        // the buffer under it.
        info->nPos = ClampScrollPosition(info->nPos, built, available);
        SetScrollInfo(window, bar, info, TRUE);
    } else if (*shown) {
        // A hidden bar keeps its old position; the paint code ignores it while the bar is hidden.
        ShowScrollBar(window, bar, FALSE);
        *shown = false;
    }
}

void UpdateZoomAndScrollBars()
{
    ViewGeometry& geometry = g_viewGeometry;
    // The current zoom becomes the standard view's zoom, and its percentage is written as text
    // such as "150%".
    geometry.standardZoom = geometry.currentZoom;
    geometry.zoomPercent = ZoomPercent(geometry.currentZoom);
    wchar_t* const text = g_imageWindowState.zoomText;
    swprintf(text, ZoomTextLength, L"%u%%", geometry.zoomPercent);
    // When a list entry matches the text it is selected; otherwise the list selection is cleared
    // and the text goes into the edit box as it is.
    if (SendMessageW(g_windows.zoomCombo, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(text)) == CB_ERR) {
        SendMessageW(g_windows.zoomList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SetWindowTextW(g_windows.zoomEdit, text);
    }
    ScrollState& scroll = g_scrollState;
    FitScrollBar(SB_HORZ, &scroll.hScroll, &scroll.hScrollShown, g_displayImage.builtWidth,
                 geometry.availableWidth);
    FitScrollBar(SB_VERT, &scroll.vScroll, &scroll.vScrollShown, g_displayImage.builtHeight,
                 geometry.availableHeight);
    // Recomputed last, because the vertical bar's position and page may have changed above.
    UpdateRowByteOffset();
}
