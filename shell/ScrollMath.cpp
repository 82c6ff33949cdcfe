/*
 * Arithmetic for the image window's scroll bars, panning, bottom-up row offsets and zoom display,
 * kept apart from any window calls. Scroll and pan positions pass through ClampScrollPosition, and
 * sums are formed in 64 bits so that adding a page or a mouse delta to a 32-bit position cannot
 * overflow before clamping.
 */
#include "shell/ScrollMath.h"

#include <algorithm>
#include <cmath>

int32_t ClampScrollPosition(int64_t wanted, int32_t builtSize, int32_t pageSize)
{
    // For example, built 1000 and page 300 give a maximum of 700: wanted 750 returns 700 and
    // wanted -5 returns 0.
    int64_t const maximum = std::max<int64_t>(0, int64_t{builtSize} - pageSize);
    if (wanted <= 0)
        return 0;
    return static_cast<int32_t>(std::min(wanted, maximum));
}

bool ScrollRequestPosition(int request, int32_t position, int32_t pageSize, int32_t builtSize,
                           int32_t trackPosition, int32_t* newPosition)
{
    // A line step moves one unit; a page step moves by the page size.
    int64_t wanted;
    switch (request) {
    case ScrollLineBack:
        wanted = int64_t{position} - 1;
        break;
    case ScrollLineForward:
        wanted = int64_t{position} + 1;
        break;
    case ScrollPageBack:
        wanted = int64_t{position} - pageSize;
        break;
    case ScrollPageForward:
        wanted = int64_t{position} + pageSize;
        break;
    case ScrollThumbTrack:
        wanted = trackPosition;
        break;
    default:
        return false;
    }
    *newPosition = ClampScrollPosition(wanted, builtSize, pageSize);
    return true;
}

int32_t PanPosition(int32_t position, int32_t anchor, int32_t current, int32_t builtSize,
                    int32_t pageSize)
{
    // The view follows the drag: at position 100, moving the mouse from anchor 50 to current 30
    // gives 120.
    return ClampScrollPosition(int64_t{position} + anchor - current, builtSize, pageSize);
}

uint64_t RowByteOffset(bool verticalBarShown, int32_t builtHeight, int32_t topRow,
                       int32_t pageHeight, uint32_t stride)
{
    if (!verticalBarShown)
        return 0;
    // Rows below the visible bottom: built 1000, top 200, page 300 leaves 500 rows to skip from
    // the buffer's start.
    int64_t const rows = int64_t{builtHeight} - topRow - pageHeight;
    return rows > 0 ? static_cast<uint64_t>(rows) * stride : 0;
}

uint32_t ZoomPercent(double zoom)
{
    double const percent = zoom * 100.0 + 0.5;
    // A NaN zoom fails this test and gives 0.
    if (!(percent >= 0.0))
        return 0;
    if (percent >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(percent);
}
