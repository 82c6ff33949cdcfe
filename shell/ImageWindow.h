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
