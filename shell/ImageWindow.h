// The image window of the standard view: its scroll bars and panning.
#pragma once

#include <windows.h>

#include <cstdint>

struct ScrollState {
    SCROLLINFO hScroll;
    SCROLLINFO vScroll;
    bool hScrollShown;
    bool vScrollShown;
    // Where the lowest visible row starts in the bottom-up display buffer, in bytes.
    uint64_t rowByteOffset;
    bool dragging;
    // Packed as in a mouse message: x in the low 16 bits, y in the high 16 bits.
    uint32_t dragAnchor;
};

extern ScrollState g_scrollState;

// Room for "%u%%" of any 32-bit percentage and the terminator: fit modes can give factors far
// beyond the 10000 % that zooming reaches.
size_t const ZoomTextLength = 12;

struct ImageWindowState {
    // Client rectangle, taken at every WM_SIZE; the wheel zoom tests positions against it.
    RECT imageClientRect;
    // The zoom box text for the current zoom.
    wchar_t zoomText[ZoomTextLength];
    HCURSOR handCursor;
};

extern ImageWindowState g_imageWindowState;

// The window class "ImageWindow"; the standard window registers it when it is created.
void RegisterImageWindowClass();
LRESULT CALLBACK ImageWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The visible columns of the visible rows of a 32-bit display buffer as a bitmap of their own,
// so that a paint never needs memory for the whole built width; null when it cannot be made.
HBITMAP CreateVisibleBitmap(uint8_t const* firstRow, int32_t firstColumn);

// Draws the visible part of the display buffer at its placement; needs a display buffer.
void PaintStandardImage();

// Ends every layout of the standard view: the zoom box shows the zoom, and both scroll bars
// are fitted to the display buffer. Paints nothing.
void UpdateZoomAndScrollBars();
