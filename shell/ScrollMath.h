// Scroll-bar and panning arithmetic of the image window, apart from the window system.
#pragma once

#include <cstdint>

// Scroll requests as the scroll bars send them (the low word of wParam of WM_HSCROLL and
// WM_VSCROLL); the values are the system's SB_ codes.
enum ScrollRequest : int {
    ScrollLineBack = 0,
    ScrollLineForward = 1,
    ScrollPageBack = 2,
    ScrollPageForward = 3,
    ScrollThumbTrack = 5,
};

// A bar position kept inside 0 .. built - page (0 when the image is not larger than the page).
int32_t ClampScrollPosition(int64_t wanted, int32_t builtSize, int32_t pageSize);

// Where a scroll request moves the bar, clamped; `trackPosition` is the 32-bit position of the
// thumb being dragged. False for requests that move nothing (thumb released, top, bottom, end).
bool ScrollRequestPosition(int request, int32_t position, int32_t pageSize, int32_t builtSize,
                           int32_t trackPosition, int32_t* newPosition);

// A pan step: the view follows the mouse from `anchor` to `current` (client coordinates of
// one axis), clamped to the bar's range.
int32_t PanPosition(int32_t position, int32_t anchor, int32_t current, int32_t builtSize,
                    int32_t pageSize);

// Byte offset of the lowest visible row in a bottom-up buffer whose top visible row is
// `topRow`; 0 while the whole height is visible.
uint64_t RowByteOffset(bool verticalBarShown, int32_t builtHeight, int32_t topRow,
                       int32_t pageHeight, uint32_t stride);

// The zoom factor as the whole percentage shown in the zoom box, rounded half up and kept
// within 32 bits.
uint32_t ZoomPercent(double zoom);
