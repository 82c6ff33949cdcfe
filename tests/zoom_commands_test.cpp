// Zoom commands, the wheel and the zoom box of the real viewer in both views, and the zoom
// arithmetic behind them from tables.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/LayoutMath.h"
#include "pipeline/PixelMemory.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/ImageWindow.h"
#include "shell/SettingsStore.h"
#include "shell/ZoomMath.h"
#include "support/CommandSession.h"
#include "support/TestSupport.h"
#include "support/ViewerFixture.h"
#include "support/ViewerSession.h"

namespace {

// ---- Arithmetic ----

TEST(ZoomMath, FactorLimits)
{
    double const nan = std::nan("");
    // Each row gives the factor in force, the factor asked for, whether LimitZoomFactor accepts it
    // and, when it does, the factor it writes back; a request equal to the current factor, a NaN,
    // zero or a negative one is refused, and an infinite one is cut to 100.
    struct {
        double current;
        double requested;
        bool taken;
        double applied;
    } const cases[] = {
        {1.0, 1.25, true, 1.25},
        {1.0, 0.8, true, 0.8},
        // Zooming in past 10000 % stops there; at 10000 % and above it is refused.
        {90.0, 112.5, true, 100.0},
        {100.0, 125.0, false, 0},
        {200.0, 250.0, false, 0},
        {200.0, 160.0, true, 160.0},
        // Zooming out stops above 1 %; from below 1 % only steps back up are taken.
        {0.011, 0.0088, false, 0},
        {0.01, 0.008, false, 0},
        {0.005, 0.00625, true, 0.00625},
        {0.005, 0.004, false, 0},
        {1.0, 1.0, false, 0},
        {1.0, nan, false, 0},
        {1.0, 0.0, false, 0},
        {1.0, -2.0, false, 0},
        {1.0, HUGE_VAL, true, 100.0},
    };
    for (auto const& c : cases) {
        // Starts at -1 so a call that writes nothing is told apart; its value is only compared on
        // rows that are taken.
        double applied = -1;
        EXPECT_EQ(LimitZoomFactor(c.current, c.requested, &applied), c.taken)
            << c.current << " to " << c.requested;
        if (c.taken) {
            EXPECT_EQ(applied, c.applied) << c.current << " to " << c.requested;
        }
    }
}

TEST(ZoomMath, WheelFactorCountsWholeNotches)
{
    struct {
        int delta;
        double factor;
    } const cases[] = {
        {120, 1.25}, {-120, 0.8}, {60, 1.0}, {-119, 1.0}, {0, 1.0}, {240, 1.5625},
        {-240, 0.64}, {359, 1.5625},
    };
    for (auto const& c : cases)
        EXPECT_DOUBLE_EQ(WheelZoomFactor(c.delta), c.factor) << c.delta;
}

// ZoomedBufferPosition takes the scroll position, the cursor's client coordinate, the client
// coordinate where the buffer starts and the ratio of new to old factor, and returns the buffer
// column that must stay under the cursor; it is a long long and can be negative, as the second row
// shows.
TEST(ZoomMath, FixedPointOfAZoom)
{
    struct {
        int scroll, point, edge;
        double ratio;
        long long position;
    } const cases[] = {
        // Column 800 of a 2000-wide buffer (from 500, cursor at 300) is 1000 at 1.25.
        {500, 300, 0, 1.25, 1000},
        // A centred buffer starting at 100: the point left of it lies before column 0.
        {0, 40, 100, 2.0, -119},
        {0, 100, 100, 3.0, 0},
        {10, 0, 0, 0.8, 8},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ZoomedBufferPosition(c.scroll, c.point, c.edge, c.ratio), c.position);
}

// LeadingNumber reads the digits at the start of the text: a leading space is skipped, text
// without leading digits or with a minus sign gives 0, digits stop at the first other character,
// and a number too large for 64 bits saturates at UINT64_MAX.
TEST(ZoomMath, LeadingNumberOfTypedText)
{
    struct {
        wchar_t const* text;
        unsigned long long value;
    } const cases[] = {
        {L"125%", 125},  {L"0", 0},          {L"", 0},     {L"abc", 0},    {L"12ab", 12},
        {L" 50", 50},    {L"-5", 0},         {L"10000", 10000},
        {L"99999999999999999999999", UINT64_MAX},
    };
    for (auto const& c : cases)
        EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
}

// NextPreset looks for the nearest preset strictly larger or strictly smaller than the percent; it
// fails at the ends, so 10 has nothing smaller and 1000 nothing larger, while 5 goes up to 10 and
// 2000 down to 1000.
TEST(ZoomMath, NearestPresetInEachDirection)
{
    uint32_t const presets[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400,
                                500, 600, 700, 800, 900, 1000};
    struct {
        uint32_t percent;
        bool larger;
        bool found;
        uint32_t preset;
    } const cases[] = {
        {130, true, true, 150}, {130, false, true, 125}, {10, false, false, 0},
        {5, false, false, 0},   {5, true, true, 10},     {1000, true, false, 0},
        {2000, false, true, 1000},
    };
    for (auto const& c : cases) {
        uint32_t preset = 0;
        EXPECT_EQ(NextPreset(presets, 16, c.percent, c.larger, &preset), c.found) << c.percent;
        if (c.found) {
            EXPECT_EQ(preset, c.preset) << c.percent;
        }
    }
}

// ---- The standard window ----

COLORREF const Red = RGB(220, 30, 40);
// Red and blue fill the two sides of the test image, so a sampled screen pixel shows which side of
// the split column it came from.
COLORREF const Blue = RGB(30, 40, 220);
// The colour expected in the image window just past the drawn image.
COLORREF const White = RGB(255, 255, 255);

// Builds a two-colour PNG in a temporary folder, opens it in the standard viewer at a chosen image
// area size and fit mode, then drives it with commands, wheel messages and keystrokes into the
// zoom box while reading the viewer's globals.
class ZoomCommandsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The gate is cleared before closing so that a test stopped by a failed assertion while
        // allocations were refused does not leave them refused for the close or the next test.
        SetAllocationGate(nullptr);
        // Some tests close the viewer themselves, so it is closed only when a main window is still
        // there.
        if (g_windows.mainWindow)
            CloseViewer();
    }

    // A 24-bit PNG of width × height, red left of `split` and blue from it on.
    std::wstring WriteImageFile(int width, int height, int split, wchar_t const* name = L"a.png")
    {
        EnsureFreeImage();
        // A 24-bit bitmap holds three bytes per pixel; the FI_RGBA offsets give the position of
        // each channel within a pixel.
        FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
        for (int y = 0; y < height; ++y) {
            // The colour depends only on x, so the order in which FreeImage stores rows does not
            // matter here.
            BYTE* row = FreeImage_GetScanLine(bitmap, y);
            for (int x = 0; x < width; ++x) {
                COLORREF const color = x < split ? Red : Blue;
                row[3 * x + FI_RGBA_RED] = GetRValue(color);
                row[3 * x + FI_RGBA_GREEN] = GetGValue(color);
                row[3 * x + FI_RGBA_BLUE] = GetBValue(color);
            }
        }
        std::wstring const path = folder_.File(name);
        // EXPECT rather than ASSERT, so the bitmap is still unloaded when the write fails.
        EXPECT_TRUE(WriteImage(bitmap, FIF_PNG, path));
        FreeImage_Unload(bitmap);
        return path;
    }

    // Defaults: actual size, a 400 × 300 image area and the colour split at half the width.
    void ShowStandard(int width, int height, BYTE fitMode = ActualSize, int areaWidth = 400,
                      int areaHeight = 300, int split = -1)
    {
        StartStandardViewer(WriteImageFile(width, height, split < 0 ? width / 2 : split),
                            fitMode, areaWidth, areaHeight);
        // A fatal failure here returns only from this helper; the calling test still runs on,
        // which is why the pixels are checked as well as the mode.
        ASSERT_EQ(g_viewMode, Standard);
        ASSERT_NE(g_displayImage.pixels, nullptr);
    }

    // Sends to the main window; FullScreenZoomTest hides this with a Command of its own aimed at
    // the full screen window.
    void Command(UINT command) { SendCommand(g_windows.mainWindow, command); }

    // A wheel turn over the image window at client position (x, y).
    void Wheel(int delta, int x, int y)
    {
        // WM_MOUSEWHEEL carries screen coordinates, so the client point is converted first; the
        // delta goes in the high word of wParam and the message is sent to the main window, not
        // the image window.
        POINT point = {x, y};
        ClientToScreen(g_windows.imageWindow, &point);
        SendMessageW(g_windows.mainWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, delta),
                     MAKELPARAM(point.x, point.y));
    }

    static std::wstring ZoomBoxText()
    {
        return WindowTitle(g_windows.zoomEdit);
    }

    // Types into the zoom box and ends with `key` (Enter or Esc), as the edit receives them.
    static void TypeIntoZoomBox(wchar_t const* text, wchar_t key = L'\r')
    {
        // Focus goes to the edit first, the text is set in one go, and a single WM_CHAR of L'\r'
        // (Enter) or 27 (Esc) ends the entry.
        SetFocus(g_windows.zoomEdit);
        SetWindowTextW(g_windows.zoomEdit, text);
        SendMessageW(g_windows.zoomEdit, WM_CHAR, key, 0);
    }

    static LRESULT PresetSelected()
    {
        // The index of the chosen preset, or CB_ERR when the zoom in force is not a preset; in
        // these tests 125 % is index 5, 150 % index 6 and 200 % index 7.
        return SendMessageW(g_windows.zoomCombo, CB_GETCURSEL, 0, 0);
    }

    // Each test gets its own temporary folder for the image files it writes.
    TempFolder folder_{L"pelmora-zoom"};
};

TEST_F(ZoomCommandsTest, ZoomInFromActualSizeGivesTheNextPresetAndTheRoundedSize)
{
    ShowStandard(10, 10);
    Command(IDM_ZOOM_IN);
    // 10 pixels at 1.25 are 12.5, rounded to 13 in both directions.
    EXPECT_EQ(g_displayImage.builtWidth, 13);
    EXPECT_EQ(g_displayImage.builtHeight, 13);
    EXPECT_EQ(g_viewGeometry.standardZoom, 1.25);
    EXPECT_EQ(g_viewGeometry.standardZoomState, CustomZoom);
    EXPECT_EQ(ZoomBoxText(), L"125%");
    EXPECT_EQ(PresetSelected(), 5);
    RECT const& placement = g_displayImage.placement;
    // The 13-pixel image is centred in the 400-wide area: (400 - 13) / 2 = 193.
    EXPECT_EQ(placement.left, (400 - 13) / 2);
    EXPECT_EQ(placement.right - placement.left, 13);
    // The leftmost column must still be red, the rightmost blue and the one past it background;
    // the tolerance of 8 allows for resampling.
    EXPECT_TRUE(NearColor(ImageWindowPixel(placement.left, placement.top + 6), Red, 8));
    EXPECT_TRUE(NearColor(ImageWindowPixel(placement.right - 1, placement.top + 6), Blue, 8));
    EXPECT_EQ(ImageWindowPixel(placement.right, placement.top + 6), White);

    Command(IDM_ZOOM_OUT);
    // 1.25 × 0.8 brings the factor back to exactly 1.0 and the size to 10.
    EXPECT_EQ(g_viewGeometry.standardZoom, 1.0);
    EXPECT_EQ(g_displayImage.builtWidth, 10);
    EXPECT_EQ(ZoomBoxText(), L"100%");
}

TEST_F(ZoomCommandsTest, StepThatKeepsThePixelSizeIsRefusedAndNeverAccumulates)
{
    // One pixel at 1.25 still rounds to one pixel, so each step is refused; had the factor been
    // kept anyway, three steps would reach 1.95 and a 2-pixel image.
    ShowStandard(1, 1);
    for (int i = 0; i < 3; ++i)
        Command(IDM_ZOOM_IN);
    EXPECT_EQ(g_viewGeometry.standardZoom, 1.0);
    EXPECT_EQ(g_viewGeometry.standardZoomState, ActualSize);
    EXPECT_EQ(ZoomBoxText(), L"100%");
}

TEST_F(ZoomCommandsTest, FitBeyondTheStepLimitOnlyZoomsBackTowardsIt)
{
    // Fitted to 150 times its size at load; a step in is refused, a step out is taken.
    ShowStandard(4, 4, FitAll, 800, 600);
    // 4 pixels fitted into a 600-high area are 600 / 4 = 150 times larger, above the 100 at which
    // steps in are refused.
    ASSERT_EQ(g_viewGeometry.standardZoom, 150.0);
    Command(IDM_ZOOM_IN);
    EXPECT_EQ(g_viewGeometry.standardZoom, 150.0);
    EXPECT_EQ(g_displayImage.builtWidth, 600);
    Command(IDM_ZOOM_OUT);
    // 150 × 0.8 = 120, so 4 pixels become 480 and the box shows 12000 %, which is no preset.
    EXPECT_EQ(g_viewGeometry.standardZoom, 120.0);
    EXPECT_EQ(g_displayImage.builtWidth, 480);
    EXPECT_EQ(ZoomBoxText(), L"12000%");
    EXPECT_EQ(PresetSelected(), CB_ERR);
}

TEST_F(ZoomCommandsTest, FitToWindowCommandCutsTheFitAtTheStepLimit)
{
    ShowStandard(4, 4, ActualSize, 800, 600);
    Command(IDM_FIT_TO_WINDOW);
    // The fit would be 150 but is cut to 100, giving 400 pixels, while the state still records a
    // fit.
    EXPECT_EQ(g_viewGeometry.standardZoom, 100.0);
    EXPECT_EQ(g_displayImage.builtWidth, 400);
    EXPECT_EQ(g_viewGeometry.standardZoomState, FitAll);
}

TEST_F(ZoomCommandsTest, WheelKeepsThePointUnderTheCursor)
{
    // A 2000 × 100 image in a 1000-wide area, blue from column 800, needs a horizontal bar.
    ShowStandard(2000, 100, ActualSize, 1000, 300, 800);
    ASSERT_TRUE(g_scrollState.hScrollShown);
    // SB_THUMBTRACK carries the new position in the high word of wParam.
    SendMessageW(g_windows.imageWindow, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 500), 0);
    ASSERT_EQ(g_scrollState.hScroll.nPos, 500);
    Wheel(120, 300, 50);
    // 2000 × 1.25 = 2500; column 800 under x = 300 at position 500 becomes 1000, so the bar moves
    // to 1000 - 300 = 700.
    EXPECT_EQ(g_displayImage.builtWidth, 2500);
    EXPECT_EQ(g_scrollState.hScroll.nPos, 700);
    // The bar the window shows must agree with the position kept in g_scrollState.
    EXPECT_EQ(GetScrollPos(g_windows.imageWindow, SB_HORZ), 700);
    EXPECT_EQ(g_viewGeometry.standardZoomState, CustomZoom);
    // Column 800, the first blue one, is now 1000 and still under the cursor.
    int const y = g_displayImage.placement.top + 10;
    // The tolerance of 30 allows for the blend of red and blue that resampling leaves near the
    // split.
    EXPECT_TRUE(NearColor(ImageWindowPixel(296, y), Red, 30));
    EXPECT_TRUE(NearColor(ImageWindowPixel(304, y), Blue, 30));

    // Half a notch is no step; whole notches down zoom out by 0.8 each.
    Wheel(60, 300, 50);
    EXPECT_EQ(g_viewGeometry.standardZoom, 1.25);
    Wheel(-240, 300, 50);
    // Two notches down: 1.25 × 0.64 = 0.8, so 2000 pixels become 1600.
    EXPECT_DOUBLE_EQ(g_viewGeometry.standardZoom, 0.8);
    EXPECT_EQ(g_displayImage.builtWidth, 1600);
    // Column 1000 at 1.25 is 640 at 0.8: 640 - 300.
    EXPECT_EQ(g_scrollState.hScroll.nPos, 340);
}

TEST_F(ZoomCommandsTest, WheelPositionStopsAtTheEndsOfTheBar)
{
    ShowStandard(2000, 100, ActualSize, 1000, 300);
    // From position 0, column 10 at 1.25 lies at 12.5, so the bar moves to 3 to keep it under x =
    // 10.
    Wheel(120, 10, 50);
    EXPECT_EQ(g_scrollState.hScroll.nPos, 3);
    // At width 2500 in a 1000-wide area, 1500 is the last position.
    SendMessageW(g_windows.imageWindow, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 1500), 0);
    ASSERT_EQ(g_scrollState.hScroll.nPos, 1500);
    // Zooming out about the left edge from the far right would need a position past the end.
    Wheel(-120, 0, 50);
    EXPECT_EQ(g_displayImage.builtWidth, 2000);
    // Column 1500 at 0.8 would be 1200, less x = 0 gives 1200, but a 2000-wide buffer in 1000
    // pixels stops at 1000.
    EXPECT_EQ(g_scrollState.hScroll.nPos, 1000);
    Wheel(-120, 0, 50);
    EXPECT_EQ(g_displayImage.builtWidth, 1600);
    // Column 1000 becomes 800, past the 1600 - 1000 = 600 at which the bar stops.
    EXPECT_EQ(g_scrollState.hScroll.nPos, 600);
    // Outside the image window's client area the wheel does nothing.
    Wheel(120, 1200, 50);
    // The two steps out left the factor at 1.25 × 0.8 × 0.8 = 0.8, and the wheel outside the
    // window changes nothing.
    EXPECT_DOUBLE_EQ(g_viewGeometry.standardZoom, 0.8);
}

TEST_F(ZoomCommandsTest, ActualSizeAndFitToWindowSetTheirStatesOnce)
{
    // 1000 × 500 in 400 × 300 fits at 0.4, giving 400 × 200.
    ShowStandard(1000, 500, FitLargeOnly, 400, 300);
    ASSERT_EQ(g_viewGeometry.standardZoomState, FitLargeOnly);
    ASSERT_EQ(g_displayImage.builtWidth, 400);
    Command(IDM_ACTUAL_SIZE);
    EXPECT_EQ(g_viewGeometry.standardZoomState, ActualSize);
    EXPECT_EQ(g_displayImage.builtWidth, 1000);
    EXPECT_EQ(g_viewGeometry.standardZoom, 1.0);
    // At actual size 1000 × 500 outgrows 400 × 300 in both directions, so both bars show.
    EXPECT_TRUE(g_scrollState.hScrollShown);
    EXPECT_TRUE(g_scrollState.vScrollShown);
    EXPECT_EQ(ZoomBoxText(), L"100%");

    Command(IDM_FIT_TO_WINDOW);
    EXPECT_EQ(g_viewGeometry.standardZoomState, FitAll);
    EXPECT_EQ(g_displayImage.builtWidth, 400);
    EXPECT_EQ(g_displayImage.builtHeight, 200);
    EXPECT_FALSE(g_scrollState.hScrollShown);
    EXPECT_FALSE(g_scrollState.vScrollShown);
    EXPECT_EQ(ZoomBoxText(), L"40%");

    // A zoom away and the state is custom; the commands apply again.
    Command(IDM_ZOOM_IN);
    EXPECT_EQ(g_viewGeometry.standardZoomState, CustomZoom);
    Command(IDM_FIT_TO_WINDOW);
    EXPECT_EQ(g_displayImage.builtWidth, 400);
    EXPECT_EQ(g_viewGeometry.standardZoomState, FitAll);
}

// A 400-wide image in a 400-wide area already fits at 1.0, so the fit keeps the same pixel buffer
// and only the state changes.
TEST_F(ZoomCommandsTest, FitToWindowOfAnImageTouchingOneSideDoesNotRebuild)
{
    ShowStandard(400, 100, ActualSize, 400, 300);
    uint8_t const* const pixels = g_displayImage.pixels;
    Command(IDM_FIT_TO_WINDOW);
    EXPECT_EQ(g_viewGeometry.standardZoomState, FitAll);
    EXPECT_EQ(g_displayImage.pixels, pixels);
    EXPECT_EQ(g_viewGeometry.standardZoom, 1.0);
}

TEST_F(ZoomCommandsTest, FailedRebuildChangesNothing)
{
    ShowStandard(200, 100, ActualSize, 400, 300);
    PipelineSnapshot const before = TakePipelineSnapshot();
    // The gate refuses every allocation, so both the command and the wheel fail to build a new
    // buffer.
    SetAllocationGate([](uint64_t) { return false; });
    Command(IDM_ZOOM_IN);
    Wheel(120, 100, 100);
    SetAllocationGate(nullptr);
    EXPECT_EQ(DifferencesFrom(before), "");
    EXPECT_EQ(ZoomBoxText(), L"100%");
    // The next zoom starts from the factor on screen.
    Command(IDM_ZOOM_IN);
    // 200 × 1.25 = 250, computed from the 1.0 still shown and not from a factor tried while
    // allocations were refused.
    EXPECT_EQ(g_displayImage.builtWidth, 250);
}

// Actual Size and Fit To Window whose rebuild fails keep the zoom state of the picture on
// screen, so the next resize lays out what is shown rather than jumping.
TEST_F(ZoomCommandsTest, FailedActualSizeOrFitKeepsTheZoomState)
{
    // Turned, so that even the actual size needs memory of its own.
    struct {
        BYTE fitAtLoad;
        bool turned;
        UINT command;
        int32_t builtBefore;
        int32_t builtAfterResize;
    } const cases[] = {
        {FitLargeOnly, true, IDM_ACTUAL_SIZE, 150, 175},
        {ActualSize, false, IDM_FIT_TO_WINDOW, 1000, 1000},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command);
        ShowStandard(1000, 500, c.fitAtLoad, 400, 300);
        if (c.turned)
            Command(IDM_ROTATE_RIGHT);
        ASSERT_EQ(g_displayImage.builtWidth, c.builtBefore);
        PipelineSnapshot const before = TakePipelineSnapshot();
        SetAllocationGate([](uint64_t) { return false; });
        Command(c.command);
        SetAllocationGate(nullptr);
        EXPECT_EQ(DifferencesFrom(before), "");
        // The state remains that of the load, so the resize below lays out according to it.
        EXPECT_EQ(g_viewGeometry.standardZoomState, c.fitAtLoad);
        SetImageAreaSize(500, 350);
        EXPECT_EQ(g_displayImage.builtWidth, c.builtAfterResize);
        // Closed at the end of each row so the next row opens a fresh viewer; TearDown then finds
        // no main window.
        CloseViewer();
    }
}

TEST_F(ZoomCommandsTest, TypedScaleIsAppliedAndTheKeyboardGoesBack)
{
    ShowStandard(100, 100);
    // Collects the message boxes the viewer raises, so none has to be answered and each can be
    // checked.
    MessageBoxCapture boxes;
    TypeIntoZoomBox(L"150");
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(g_viewGeometry.standardZoom, 1.5);
    // 150 % of 100 pixels are 150.
    EXPECT_EQ(g_displayImage.builtWidth, 150);
    EXPECT_EQ(ZoomBoxText(), L"150%");
    EXPECT_EQ(GetFocus(), g_windows.mainWindow);

    // The zoom in force: nothing to do, and no message.
    TypeIntoZoomBox(L"150");
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(GetFocus(), g_windows.mainWindow);

    // Esc puts the zoom in force back.
    TypeIntoZoomBox(L"37", 27);
    EXPECT_EQ(ZoomBoxText(), L"150%");
    EXPECT_EQ(g_viewGeometry.standardZoom, 1.5);
    EXPECT_EQ(GetFocus(), g_windows.mainWindow);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ZoomCommandsTest, TypedScaleOutOfRangeOrRefusedIsReported)
{
    ShowStandard(10, 10);
    struct {
        wchar_t const* typed;
        wchar_t const* message;
    } const cases[] = {
        {L"0", L"The scale value should be between 1 and 10000."},
        {L"", L"The scale value should be between 1 and 10000."},
        {L"xyz", L"The scale value should be between 1 and 10000."},
        {L"10001", L"The scale value should be between 1 and 10000."},
        {L"999999", L"The scale value should be between 1 and 10000."},
        // 10 pixels at 101 % are still 10 pixels.
        {L"101", L"Impossible to apply this scale."},
    };
    for (auto const& c : cases) {
        // A fresh capture per row, so each row sees only its own box.
        MessageBoxCapture boxes;
        TypeIntoZoomBox(c.typed);
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.typed;
        EXPECT_EQ(boxes.Boxes()[0].text, c.message);
        EXPECT_EQ(boxes.Boxes()[0].caption, L"Invalid scale");
        EXPECT_EQ(boxes.Boxes()[0].icon, UINT{MB_ICONWARNING});
        // After each report the box shows the zoom in force, focus is back on the main window and
        // the factor is unchanged.
        EXPECT_EQ(ZoomBoxText(), L"100%");
        EXPECT_EQ(GetFocus(), g_windows.mainWindow);
        EXPECT_EQ(g_viewGeometry.standardZoom, 1.0);
    }
}

TEST_F(ZoomCommandsTest, RebuildFailureOfATypedScaleIsReported)
{
    ShowStandard(100, 100);
    MessageBoxCapture boxes;
    SetAllocationGate([](uint64_t) { return false; });
    // 300 is in range but the buffer for it cannot be made, which is reported with the same text
    // as a refused scale.
    TypeIntoZoomBox(L"300");
    SetAllocationGate(nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, L"Impossible to apply this scale.");
    // The image stays at its 100 pixels.
    EXPECT_EQ(g_displayImage.builtWidth, 100);
    EXPECT_EQ(ZoomBoxText(), L"100%");
}

TEST_F(ZoomCommandsTest, ArrowsInTheListStepToTheNearestPreset)
{
    ShowStandard(100, 100);
    HWND const list = g_windows.zoomList;
    TypeIntoZoomBox(L"130");
    // 130 is no preset, so the list has no selection.
    ASSERT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    // Down steps to the nearest larger preset, 150 at index 6; Up steps to the nearest smaller
    // one, 125.
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(g_viewGeometry.standardZoom, 1.5);
    EXPECT_EQ(PresetSelected(), 6);

    TypeIntoZoomBox(L"130");
    SendMessageW(list, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(g_viewGeometry.standardZoom, 1.25);

    // Nothing below 10 % nor above 1000 %.
    TypeIntoZoomBox(L"8");
    // Up from 8 % finds no smaller preset and Down from 1200 % no larger one, so the factor typed
    // before stays.
    SendMessageW(list, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(g_viewGeometry.standardZoom, 0.08);
    TypeIntoZoomBox(L"1200");
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(g_viewGeometry.standardZoom, 12.0);
}

TEST_F(ZoomCommandsTest, ChosenPresetZoomsAboutTheCentre)
{
    ShowStandard(100, 100);
    // Selects 200 % in the list and then sends the notice the combo box sends when a choice is
    // made.
    SendMessageW(g_windows.zoomList, LB_SETCURSEL, 7, 0);
    SendMessageW(g_windows.mainWindow, WM_COMMAND, MAKEWPARAM(IDC_ZOOM_COMBO, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(g_windows.zoomCombo));
    EXPECT_EQ(g_viewGeometry.standardZoom, 2.0);
    EXPECT_EQ(g_displayImage.builtWidth, 200);
    EXPECT_EQ(g_viewGeometry.standardZoomState, CustomZoom);
}

TEST_F(ZoomCommandsTest, AcceleratorKeysReachTheCommands)
{
    ShowStandard(100, 100);
    // Two presses of the numeric plus and one of the numeric minus: 1.25 × 1.25 × 0.8 = 1.25.
    for (WPARAM key : {WPARAM{VK_ADD}, WPARAM{VK_ADD}, WPARAM{VK_SUBTRACT}}) {
        PostMessageW(g_windows.mainWindow, WM_KEYDOWN, key, 1);
        // The lParam marks the key as released and previously down, with a repeat count of 1.
        PostMessageW(g_windows.mainWindow, WM_KEYUP, key, 0xC0000001);
    }
    PostMessageW(g_windows.mainWindow, WM_NULL, 0, 0);
    // The program's own loop applies the accelerators; a posted close ends it.
    PostMessageW(g_windows.mainWindow, WM_CLOSE, 0, 0);
    // Runs the program's message loop, which handles the posted keys and then the close.
    FinishViewer();
    EXPECT_EQ(g_viewGeometry.standardZoom, 1.25);
}

// ---- Full screen ----

class FullScreenZoomTest : public ZoomCommandsTest {
protected:
    // Full screen fits large images by default; the screen size is asserted because every number
    // in these tests assumes 1280 × 1024.
    void ShowFullScreen(int width, int height, BYTE fitMode = FitLargeOnly)
    {
        StartFullScreenViewer(WriteImageFile(width, height, width / 2), fitMode);
        ASSERT_EQ(g_viewMode, FullScreen);
        ASSERT_NE(g_displayImage.pixels, nullptr);
        ASSERT_EQ(g_viewSizes.fullClientRect.right, 1280);
        ASSERT_EQ(g_viewSizes.fullClientRect.bottom, 1024);
    }

    // Hides the base fixture's Command so commands reach the full screen window.
    void Command(UINT command) { SendCommand(g_windows.fullWindow, command); }
};

TEST_F(FullScreenZoomTest, ZoomingInStopsAtTheScreenSize)
{
    ShowFullScreen(640, 512);
    Command(IDM_ZOOM_IN);
    // 640 × 512 is smaller than the screen and shown at 1.0, so one step gives 800.
    EXPECT_EQ(g_displayImage.builtWidth, 800);
    EXPECT_EQ(g_viewGeometry.fullScreenZoom, 1.25);
    EXPECT_EQ(g_viewGeometry.fullScreenZoomState, CustomZoom);
    EXPECT_EQ(g_displayImage.placement.left, (1280 - 800) / 2);
    Command(IDM_ZOOM_IN);
    Command(IDM_ZOOM_IN);
    // Three steps give 1.25³ ≈ 1.95, and 640 × 1.95 = 1250.
    ASSERT_EQ(g_displayImage.builtWidth, 1250);
    // 2.44 would outgrow the screen: fitted instead, and that factor is remembered.
    Command(IDM_ZOOM_IN);
    EXPECT_EQ(g_displayImage.builtWidth, 1280);
    EXPECT_EQ(g_displayImage.builtHeight, 1024);
    // The fit that replaces the step is 1280 / 640 = 2.0, and that is the factor kept.
    EXPECT_EQ(g_viewGeometry.fullScreenZoom, 2.0);
    EXPECT_EQ(g_viewGeometry.fullScreenZoomState, CustomZoom);
    PipelineSnapshot const before = TakePipelineSnapshot();
    Command(IDM_ZOOM_IN);
    // A further step in changes nothing at all.
    EXPECT_EQ(DifferencesFrom(before), "");
    Command(IDM_ZOOM_OUT);
    // 2.0 × 0.8 = 1.6 gives 1024 pixels, centred with 128 pixels to each side.
    EXPECT_EQ(g_displayImage.builtWidth, 1024);
    EXPECT_TRUE(NearColor(FullWindowPixel(128 + 10, 512), Red, 8));
    EXPECT_TRUE(NearColor(FullWindowPixel(1280 - 128 - 10, 512), Blue, 8));
}

TEST_F(FullScreenZoomTest, ActualSizeShowsALargeImageFitted)
{
    // 2560 × 1024 fitted to the screen is 0.5, and the step out brings it to 0.4, 1024 wide.
    ShowFullScreen(2560, 1024, FitAll);
    Command(IDM_ZOOM_OUT);
    ASSERT_EQ(g_displayImage.builtWidth, 1024);
    Command(IDM_ACTUAL_SIZE);
    // Actual size in full screen is recorded as fitting large images only, so 2560 pixels are
    // shown at the fitted 0.5.
    EXPECT_EQ(g_viewGeometry.fullScreenZoomState, FitLargeOnly);
    EXPECT_EQ(g_displayImage.builtWidth, 1280);
    EXPECT_EQ(g_viewGeometry.fullScreenZoom, 0.5);
}

TEST_F(FullScreenZoomTest, FitToWindowEnlargesOnlyASmallerImage)
{
    ShowFullScreen(320, 256);
    Command(IDM_FIT_TO_WINDOW);
    EXPECT_EQ(g_viewGeometry.fullScreenZoomState, FitAll);
    EXPECT_EQ(g_displayImage.builtWidth, 1280);
    // 320 pixels stretched to the 1280-wide screen give a factor of 4.0.
    EXPECT_EQ(g_viewGeometry.fullScreenZoom, 4.0);
    Command(IDM_ACTUAL_SIZE);
    EXPECT_EQ(g_displayImage.builtWidth, 320);
    EXPECT_EQ(g_viewGeometry.fullScreenZoom, 1.0);
    EXPECT_EQ(g_viewGeometry.fullScreenZoomState, FitLargeOnly);
}

TEST_F(FullScreenZoomTest, FailedFitKeepsTheStateAndTheImage)
{
    ShowFullScreen(320, 256);
    PipelineSnapshot const before = TakePipelineSnapshot();
    SetAllocationGate([](uint64_t) { return false; });
    Command(IDM_FIT_TO_WINDOW);
    Command(IDM_ZOOM_IN);
    SetAllocationGate(nullptr);
    EXPECT_EQ(DifferencesFrom(before), "");
    // Both the fit and the step in fail, so the state stays what the load set.
    EXPECT_EQ(g_viewGeometry.fullScreenZoomState, FitLargeOnly);
}

TEST_F(FullScreenZoomTest, WheelZoomsAboutTheCentreInFullScreenAndSlideshows)
{
    ShowFullScreen(640, 512);
    // The cursor at (5, 5) is ignored: the 512-pixel result (640 × 0.8) is centred.
    SendMessageW(g_windows.fullWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(5, 5));
    EXPECT_EQ(g_displayImage.builtWidth, 512);
    EXPECT_EQ(g_displayImage.placement.left, (1280 - 512) / 2);
    EXPECT_EQ(g_viewGeometry.fullScreenZoomState, CustomZoom);

    // A slideshow takes only the wheel.
    g_viewMode = SlideshowFromFullScreen;
    Command(IDM_ZOOM_IN);
    Command(IDM_ACTUAL_SIZE);
    EXPECT_EQ(g_displayImage.builtWidth, 512);
    SendMessageW(g_windows.fullWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(5, 5));
    EXPECT_EQ(g_displayImage.builtWidth, 640);
    // Put back so the viewer is in full screen again when TearDown closes it.
    g_viewMode = FullScreen;
}

// A real slideshow, started from either view: the wheel zooms the slide from the factor it is
// shown at, and stopping gives the view it returns to its own zoom and zoom state.
TEST_F(FullScreenZoomTest, WheelInASlideshowZoomsTheSlideFromItsOwnFactor)
{
    // The slideshow always runs in the full screen window, whichever view it started from.
    auto wheel = [](int delta) {
        SendMessageW(g_windows.fullWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, delta),
                     MAKELPARAM(5, 5));
    };
    struct {
        bool fromFullScreen;
        ViewMode slideshow;
    } const cases[] = {{false, SlideshowFromStandard}, {true, SlideshowFromFullScreen}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.fromFullScreen ? "from full screen" : "from the standard window");
        HWND viewWindow;
        if (c.fromFullScreen) {
            ShowFullScreen(320, 256);
            // A zoom of full screen's own, to be found again after the slideshow.
            Command(IDM_ZOOM_IN);
            ASSERT_EQ(g_displayImage.builtWidth, 400);
            viewWindow = g_windows.fullWindow;
        } else {
            ShowStandard(320, 256, ActualSize, 400, 300);
            viewWindow = g_windows.mainWindow;
        }
        // The geometry of the view before the slideshow, to compare with what the view gets back.
        ViewGeometry const before = g_viewGeometry;
        SendCommand(viewWindow, IDM_SLIDESHOW);
        ASSERT_EQ(g_viewMode, c.slideshow);
        // Fitted to the 1280 x 1024 screen: four times the image.
        ASSERT_EQ(g_displayImage.builtWidth, 1280);

        wheel(-120);
        // From the fitted 4.0, one notch down is 3.2, so 320 pixels become 1024, centred.
        EXPECT_EQ(g_displayImage.builtWidth, 1024);
        EXPECT_EQ(g_displayImage.placement.left, (1280 - 1024) / 2);
        wheel(120);
        EXPECT_EQ(g_displayImage.builtWidth, 1280);
        // Beyond the screen: the slide stays fitted.
        wheel(120);
        EXPECT_EQ(g_displayImage.builtWidth, 1280);
        wheel(-240);
        // Two notches down from the 4.0 shown, not from 5.0: 4.0 × 0.64 = 2.56, and 320 × 2.56 =
        // 819.2, shown 819 wide.
        EXPECT_EQ(g_displayImage.builtWidth, 819);

        // The same command, sent to the full screen window, stops the slideshow.
        SendCommand(g_windows.fullWindow, IDM_SLIDESHOW);
        ASSERT_EQ(g_viewMode, c.fromFullScreen ? FullScreen : Standard);
        EXPECT_EQ(g_viewGeometry.fullScreenZoomState, before.fullScreenZoomState);
        EXPECT_EQ(g_viewGeometry.fullScreenZoom, before.fullScreenZoom);
        EXPECT_EQ(g_viewGeometry.standardZoomState, before.standardZoomState);
        EXPECT_EQ(g_viewGeometry.standardZoom, before.standardZoom);
        // Full screen returns to its own 1.25 (400 pixels) and the standard window to its actual
        // size (320).
        EXPECT_EQ(g_displayImage.builtWidth, c.fromFullScreen ? 400 : 320);
        CloseViewer();
    }
}


}  // namespace
