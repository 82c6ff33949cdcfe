#include "shell/ScrollMath.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct ScrollCase {
    int request;
    int32_t position;
    int32_t track;
    bool moves;
    int32_t expected;
};

// A bar over 1000 pixels with a page of 300: positions 0 .. 700.
TEST(ScrollMath, RequestsMoveWithinTheRange)
{
    ScrollCase const cases[] = {
        {ScrollLineBack, 0, 0, true, 0},
        {ScrollLineBack, 5, 0, true, 4},
        {ScrollLineForward, 699, 0, true, 700},
        {ScrollLineForward, 700, 0, true, 700},
        {ScrollPageBack, 250, 0, true, 0},
        {ScrollPageBack, 650, 0, true, 350},
        {ScrollPageForward, 500, 0, true, 700},
        {ScrollPageForward, 100, 0, true, 400},
        {ScrollThumbTrack, 0, 123, true, 123},
        {ScrollThumbTrack, 0, 900, true, 700},
        {4 /* thumb released */, 10, 500, false, 0},
        {6 /* top */, 10, 0, false, 0},
        {7 /* bottom */, 10, 0, false, 0},
        {8 /* end scroll */, 10, 0, false, 0},
    };
    for (ScrollCase const& c : cases) {
        int32_t position = -1;
        bool const moves = ScrollRequestPosition(c.request, c.position, 300, 1000, c.track, &position);
        EXPECT_EQ(moves, c.moves) << "request " << c.request << " at " << c.position;
        if (c.moves) {
            EXPECT_EQ(position, c.expected) << "request " << c.request << " at " << c.position;
        }
    }
}

TEST(ScrollMath, ThumbTrackingKeepsPositionsBeyondSixteenBits)
{
    // 800 pixels at 10000 %: 80000 built, far beyond what a 16-bit position can hold.
    int32_t position = 0;
    ASSERT_TRUE(ScrollRequestPosition(ScrollThumbTrack, 0, 1000, 80000, 70000, &position));
    EXPECT_EQ(position, 70000);
}

TEST(ScrollMath, PanningFollowsTheMouseAndStopsAtBothEnds)
{
    struct {
        int32_t position, anchor, current, expected;
    } const cases[] = {
        {100, 50, 80, 70},     // dragged right: towards column 0
        {100, 80, 50, 130},    // dragged left
        {10, 0, 400, 0},       // far past the window's left edge
        {600, 400, -300, 700}, // captured movement with a negative coordinate
        {700, 10, 0, 700},     // already at the end
    };
    for (auto const& c : cases)
        EXPECT_EQ(PanPosition(c.position, c.anchor, c.current, 1000, 300), c.expected)
            << c.position << " " << c.anchor << " -> " << c.current;
}

TEST(ScrollMath, LowestVisibleRowOfABottomUpBuffer)
{
    // 1000 rows, 300 visible from row 200 (from the top): the lowest visible row is 500 rows
    // above the buffer's first row.
    EXPECT_EQ(RowByteOffset(true, 1000, 200, 300, 4000), uint64_t{500} * 4000);
    EXPECT_EQ(RowByteOffset(true, 1000, 700, 300, 4000), 0u);
    EXPECT_EQ(RowByteOffset(false, 1000, 200, 300, 4000), 0u);
    // Offsets of large buffers need 64 bits.
    EXPECT_EQ(RowByteOffset(true, 100000, 0, 1000, 400000), uint64_t{99000} * 400000);
}

TEST(ScrollMath, ZoomPercentRoundsHalfUpAndCoversFitFactors)
{
    struct {
        double zoom;
        uint32_t percent;
    } const cases[] = {
        {1.0, 100}, {1.25, 125}, {1.3, 130}, {0.004, 0}, {0.005, 1}, {100.0, 10000},
        {2500.0, 250000}, {1e12, UINT32_MAX}, {-1.0, 0},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ZoomPercent(c.zoom), c.percent) << c.zoom;
}

} // namespace
