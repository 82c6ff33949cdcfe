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

// Draws the visible part of the display buffer, from `source` (its lowest visible row) and
// column `sourceX`, at its placement on `dc`; a 32-bit buffer is blended over `background`.
void PaintDisplayBuffer(HDC dc, uint8_t const* source, int32_t sourceX, HBRUSH background);

// Draws the visible part of the display buffer at its placement; needs a display buffer.
void PaintStandardImage();

// Ends every layout of the standard view: the zoom box shows the zoom, and both scroll bars
// are fitted to the display buffer. Paints nothing.
void UpdateZoomAndScrollBars();
