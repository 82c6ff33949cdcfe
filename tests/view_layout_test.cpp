// Fit and zoom layout: the arithmetic from tables, then the operations over the shared records.
#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/LayoutMath.h"
#include "pipeline/ViewLayout.h"
#include "shell/AppStartup.h"
#include "shell/ImageWindow.h"
#include "shell/SettingsStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Scroll-bar sizes that differ from each other and from any system's, so a swap shows.
int32_t const HBar = 13;
// A height loses HBar and a width loses VBar, so an 800x600 area with both bars leaves 785x587.
// Both values are also written into every row's inputs by StandardInputs.
int32_t const VBar = 15;

// The standard window's inputs. Only the image area varies from row to row. The full-screen fields
// always carry a 1280x1024 client and a 40-pixel toolbar, so a layout that reads the wrong view
// produces visibly wrong numbers instead of a coincidental match.
LayoutInputs StandardInputs(int32_t sourceWidth, int32_t sourceHeight, int32_t areaWidth,
                            int32_t areaHeight)
{
    LayoutInputs inputs = {};
    inputs.sourceWidth = sourceWidth;
    inputs.sourceHeight = sourceHeight;
    inputs.standardView = true;
    inputs.imageAreaWidth = areaWidth;
    inputs.imageAreaHeight = areaHeight;
    inputs.fullClientWidth = 1280;
    inputs.fullClientHeight = 1024;
    inputs.fullToolbarHeight = 40;
    inputs.hScrollHeight = HBar;
    inputs.vScrollWidth = VBar;
    return inputs;
}

// These are full-screen inputs built on the standard ones. Their 300x200 image area must play no
// part in the result. When toolbar is true, its 40 rows come off the 1024, leaving 1280x984.
LayoutInputs FullInputs(int32_t sourceWidth, int32_t sourceHeight, bool toolbar)
{
    LayoutInputs inputs = StandardInputs(sourceWidth, sourceHeight, 300, 200);
    inputs.standardView = false;
    inputs.toolbarTakesSpace = toolbar;
    return inputs;
}

// One expected geometry, in the order ExpectGeometry checks it: the space left after any bars, the
// scaled page, its offset in that space, the visible part of it, and the zoom.
struct Expected {
    int32_t availableWidth, availableHeight;
    int32_t targetWidth, targetHeight;
    int32_t offsetX, offsetY;
    int32_t fittedWidth, fittedHeight;
    double zoom;
};

// Each field is checked on its own, so a failing row names the field that differs. The zoom uses
// EXPECT_DOUBLE_EQ because fit factors such as 984/512 are not whole numbers.
void ExpectGeometry(ViewGeometry const& g, Expected const& e)
{
    EXPECT_EQ(g.availableWidth, e.availableWidth);
    EXPECT_EQ(g.availableHeight, e.availableHeight);
    EXPECT_EQ(g.targetWidth, e.targetWidth);
    EXPECT_EQ(g.targetHeight, e.targetHeight);
    EXPECT_EQ(g.offsetX, e.offsetX);
    EXPECT_EQ(g.offsetY, e.offsetY);
    EXPECT_EQ(g.fittedWidth, e.fittedWidth);
    EXPECT_EQ(g.fittedHeight, e.fittedHeight);
    EXPECT_DOUBLE_EQ(g.currentZoom, e.zoom);
}

// A row of the fit table: the mode and orientation passed to ComputeFitLayoutFrom, and the name
// that SCOPED_TRACE prints when the row fails.
struct FitCase {
    char const* name;
    LayoutInputs inputs;
    int32_t fitMode;
    uint32_t orientation;
    Expected expected;
};

// Bars in the actual-size rows: a 900x500 page is wider than 800, so it takes the horizontal bar.
// 500 still fits in 600-13 = 587 rows, so there is no vertical bar, and the offset is (587-500)/2
// = 43. A 900x595 page no longer fits in 587 rows, so the vertical bar follows.
TEST(ViewLayoutMath, FitLayoutFollowsTheFitModeRules)
{
    // Worked rows: 1600x600 under FitAll takes min(800/1600, 600/600) = 0.5, giving 800x300 at
    // offset (600-300)/2 = 150. 3x1000 under FitLargeOnly takes 0.6; 3 x 0.6 = 1.8 rounds to 2, at
    // offset (800-2)/2 = 399. With the toolbar, 640x512 takes 984/512, and 640 x 984/512 = 1230,
    // at offset (1280-1230)/2 = 25.
    FitCase const cases[] = {
        {"actual size, page exactly the area: no bars", StandardInputs(800, 600, 800, 600),
         ActualSize, 0, {800, 600, 800, 600, 0, 0, 800, 600, 1.0}},
        {"actual size, as wide and taller: vertical bar, then horizontal",
         StandardInputs(800, 700, 800, 600), ActualSize, 0,
         {800 - VBar, 600 - HBar, 800, 700, 0, 0, 800 - VBar, 600 - HBar, 1.0}},
        {"actual size, wider, height fits only without the bar: horizontal, then vertical",
         StandardInputs(900, 595, 800, 600), ActualSize, 0,
         {800 - VBar, 600 - HBar, 900, 595, 0, 0, 800 - VBar, 600 - HBar, 1.0}},
        {"actual size, wider, height still fits: horizontal bar only",
         StandardInputs(900, 500, 800, 600), ActualSize, 0,
         {800, 600 - HBar, 900, 500, 0, (600 - HBar - 500) / 2, 800, 500, 1.0}},
        {"actual size, small page centred", StandardInputs(400, 300, 800, 600), ActualSize, 0,
         {800, 600, 400, 300, 200, 150, 400, 300, 1.0}},
        {"odd difference of 5 gives an offset of 2", StandardInputs(795, 600, 800, 600),
         ActualSize, 0, {800, 600, 795, 600, 2, 0, 795, 600, 1.0}},
        {"fit all, equal width and lower: scale 1, centred vertically",
         StandardInputs(800, 300, 800, 600), FitAll, 0, {800, 600, 800, 300, 0, 150, 800, 300, 1.0}},
        {"fit all, larger page: limited by width", StandardInputs(1600, 600, 800, 600), FitAll, 0,
         {800, 600, 800, 300, 0, 150, 800, 300, 0.5}},
        {"fit small only, smaller in both: enlarged until one side fills",
         StandardInputs(200, 100, 800, 600), FitSmallOnly, 0,
         {800, 600, 800, 400, 0, 100, 800, 400, 4.0}},
        {"fit small only, wider page: not scaled, bar space reserved",
         StandardInputs(1000, 100, 800, 600), FitSmallOnly, 0,
         {800, 600 - HBar, 1000, 100, 0, (600 - HBar - 100) / 2, 800, 100, 1.0}},
        {"fit large only, larger page halved", StandardInputs(1600, 1200, 800, 600), FitLargeOnly,
         0, {800, 600, 800, 600, 0, 0, 800, 600, 0.5}},
        {"fit large only, wide strip", StandardInputs(1000, 100, 800, 600), FitLargeOnly, 0,
         {800, 600, 800, 80, 0, 260, 800, 80, 0.8}},
        {"fit large only, smaller page untouched and no bars", StandardInputs(300, 200, 800, 600),
         FitLargeOnly, 0, {800, 600, 300, 200, 250, 200, 300, 200, 1.0}},
        {"fit large only, rounding of a narrow page", StandardInputs(3, 1000, 800, 600),
         FitLargeOnly, 0, {800, 600, 2, 600, 399, 0, 2, 600, 0.6}},
        {"fit large only, area no taller than the toolbar: empty target",
         StandardInputs(100, 100, 800, 0), FitLargeOnly, 0, {800, 0, 0, 0, 400, 0, 0, 0, 0.0}},
        {"negative area height is clamped", StandardInputs(100, 100, 800, -5), FitLargeOnly, 0,
         {800, 0, 0, 0, 400, 0, 0, 0, 0.0}},
        {"minimised window narrower than a bar: no negative sizes",
         StandardInputs(100, 100, 10, 5), ActualSize, 0, {0, 0, 100, 100, 0, 0, 0, 0, 1.0}},
        {"quarter turn swaps the page", StandardInputs(300, 100, 800, 600), FitLargeOnly, 1,
         {800, 600, 100, 300, 350, 150, 100, 300, 1.0}},
        {"three quarter turns swap it too", StandardInputs(300, 100, 800, 600), FitLargeOnly, 3,
         {800, 600, 100, 300, 350, 150, 100, 300, 1.0}},
        {"half turn keeps it", StandardInputs(300, 100, 800, 600), FitLargeOnly, 2,
         {800, 600, 300, 100, 250, 250, 300, 100, 1.0}},
        {"zero-sized page is not divided by", StandardInputs(0, 0, 800, 600), FitAll, 0,
         {800, 600, 0, 0, 400, 300, 0, 0, 1.0}},
        {"zero-height page is not divided by", StandardInputs(50, 0, 800, 600), FitSmallOnly, 0,
         {800, 600, 50, 0, 375, 300, 50, 0, 1.0}},
        {"full screen with a visible toolbar loses its height", FullInputs(640, 512, true), FitAll,
         0, {1280, 984, 1230, 984, 25, 0, 1230, 984, 984.0 / 512}},
        {"the same page in a slideshow uses the whole height", FullInputs(640, 512, false), FitAll,
         0, {1280, 1024, 1280, 1024, 0, 0, 1280, 1024, 2.0}},
        {"full screen never reserves bar space", FullInputs(2000, 100, false), ActualSize, 0,
         {1280, 1024, 2000, 100, 0, 462, 1280, 100, 1.0}},
    };
    for (FitCase const& c : cases) {
        SCOPED_TRACE(c.name);
        ViewGeometry geometry = {};
        // The geometry starts zeroed for each row, so no value carries over from the row before.
        ComputeFitLayoutFrom(&geometry, c.inputs, c.fitMode, c.orientation);
        ExpectGeometry(geometry, c.expected);
        int32_t w, h;
        // The expected oriented size is taken from OrientedSize itself, so the table states only
        // scaled results. Orientations 1 and 3 swap width and height; 0 and 2 keep them.
        OrientedSize(c.inputs.sourceWidth, c.inputs.sourceHeight, c.orientation, &w, &h);
        EXPECT_EQ(geometry.orientedWidth, w);
        EXPECT_EQ(geometry.orientedHeight, h);
        // The invariant the build relies on.
        EXPECT_EQ(geometry.targetWidth, ScaleSize(w, geometry.currentZoom));
        // Together with the width check above, this holds for every row, including the zero-sized
        // page, whose zoom stays 1.0 instead of coming from a division by zero.
        EXPECT_EQ(geometry.targetHeight, ScaleSize(h, geometry.currentZoom));
        // Fitted sizes must never be negative, including for the area smaller than a bar and the
        // negative area height.
        EXPECT_GE(geometry.fittedWidth, 0);
        EXPECT_GE(geometry.fittedHeight, 0);
    }
}

// The page keeps the custom factor only while the scaled page fits the full-screen area. Otherwise
// this pass falls back to fit-all. For example, 641 x 2 = 1282 > 1280, so the zoom becomes
// 1280/641, the height 512 x 1280/641 = 1022.4 rounds to 1022, and the offset is (1024-1022)/2 =
// 1.
TEST(ViewLayoutMath, FullScreenZoomKeepsTheFactorOnlyWhileItFits)
{
    // Each case gives the source size, whether the toolbar takes height, and the custom factor
    // stored before the call.
    struct Case {
        char const* name;
        int32_t sourceWidth, sourceHeight;
        bool toolbar;
        double zoom;
        Expected expected;
    } const cases[] = {
        {"exactly the client size stays at the zoom", 640, 512, false, 2.0,
         {1280, 1024, 1280, 1024, 0, 0, 1280, 1024, 2.0}},
        {"one pixel wider falls back to fit all", 641, 512, false, 2.0,
         {1280, 1024, 1280, 1022, 0, 1, 1280, 1022, 1280.0 / 641}},
        {"the toolbar's height counts when it is always visible", 640, 512, true, 2.0,
         {1280, 984, 1230, 984, 25, 0, 1230, 984, 984.0 / 512}},
        {"a small zoom is centred", 100, 50, false, 1.5,
         {1280, 1024, 150, 75, 565, 474, 150, 75, 1.5}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ViewGeometry geometry = {};
        // The stored factor and its CustomZoom state are inputs. The last two checks show that
        // even the fallback rows leave both as they were.
        geometry.fullScreenZoom = c.zoom;
        geometry.fullScreenZoomState = CustomZoom;
        LayoutInputs inputs = FullInputs(c.sourceWidth, c.sourceHeight, c.toolbar);
        // Right after the standard window was shown: the full-screen sizes still rule.
        inputs.standardView = true;
        LayoutFullScreenZoomFrom(&geometry, inputs, 0);
        ExpectGeometry(geometry, c.expected);
        EXPECT_EQ(geometry.fullScreenZoom, c.zoom);
        EXPECT_EQ(geometry.fullScreenZoomState, CustomZoom);
    }
}

// LayoutStandardZoomFrom scales by the stored standard factor and the given orientation.
// LayoutStandardViewFrom only places the target and zoom it finds.
TEST(ViewLayoutMath, StandardZoomAndViewReserveBarsForTheTarget)
{
    ViewGeometry geometry = {};
    geometry.standardZoom = 1.5;
    // 200x100 turned a quarter is 100x200; at 1.5 that is 150x300, centred at (800-150)/2 = 325
    // and (600-300)/2 = 150 with no bars.
    LayoutStandardZoomFrom(&geometry, StandardInputs(200, 100, 800, 600), RotateQuarter);
    ExpectGeometry(geometry, {800, 600, 150, 300, 325, 150, 150, 300, 1.5});
    EXPECT_EQ(geometry.orientedWidth, 100);
    EXPECT_EQ(geometry.orientedHeight, 200);

    // The target and zoom are set by hand and are unrelated to the page, so the next call's
    // results show it neither scales nor recomputes the zoom.
    geometry.targetWidth = 1000;
    geometry.targetHeight = 500;
    geometry.currentZoom = 0.25;
    // The 1000-wide target needs the horizontal bar, leaving 587 rows for the 500-high target:
    // offset (587-500)/2 = 43, visible part 800x500, and the zoom still 0.25.
    LayoutStandardViewFrom(&geometry, StandardInputs(200, 100, 800, 600));
    ExpectGeometry(geometry, {800, 600 - HBar, 1000, 500, 0, (600 - HBar - 500) / 2, 800, 500, 0.25});

    // The area can shrink below the bars: nothing goes negative.
    LayoutStandardViewFrom(&geometry, StandardInputs(200, 100, 3, 4));
    // The 3x4 area is smaller than either bar, so the space and visible part clamp to zero while
    // the target stays.
    ExpectGeometry(geometry, {0, 0, 1000, 500, 0, 0, 0, 0, 0.25});
}

TEST(ViewLayoutMath, ScaleSizeRoundsHalvesUp)
{
    // Rounding and limits: 100 x 0.999 = 99.9 gives 100, 10 x 0.04 = 0.4 gives 0, and 5 x 0.5 =
    // 2.5 gives 3. 1000000 x 1e9 is beyond int32 and saturates to INT32_MAX, and a negative factor
    // gives 0.
    struct Case {
        int32_t size;
        double factor;
        int32_t expected;
    } const cases[] = {
        {100, 0.999, 100}, {1000, 0.999, 999}, {10, 0.04, 0}, {5, 0.5, 3}, {3, 0.5, 2},
        {7, 1.0, 7}, {0, 100.0, 0}, {65535, 100.0, 6553500}, {1000000, 1e9, INT32_MAX},
        {10, -1.0, 0},
    };
    for (Case const& c : cases)
        EXPECT_EQ(ScaleSize(c.size, c.factor), c.expected) << c.size << " x " << c.factor;
}

// A row is width x bytes per pixel, padded up to a multiple of 4. Width 5 at 3 bytes is 15 bytes,
// padded to 16. At 4 bytes per pixel no padding is needed.
TEST(ViewLayoutMath, RowStridePadsTwentyFourBitRows)
{
    // The width is 64-bit and so is the result. INT32_MAX x 3 = 6442450941 pads to 6442450944
    // without wrapping, where a 32-bit product would overflow.
    struct Case {
        int64_t width;
        int32_t bytesPerPixel;
        uint64_t expected;
    } const cases[] = {
        {1, 3, 4}, {2, 3, 8}, {3, 3, 12}, {4, 3, 12}, {5, 3, 16}, {1, 4, 4}, {5, 4, 20}, {0, 3, 0},
        {INT32_MAX, 3, 6442450944ull}, {INT32_MAX, 4, 8589934588ull},
    };
    for (Case const& c : cases)
        EXPECT_EQ(RowStride(c.width, c.bytesPerPixel), c.expected) << c.width;
}

// The operations read the view sizes the shell keeps; these tests play the shell's part.
class ViewLayoutOperations : public ::testing::Test {
protected:
    // The operations read the globals the shell keeps. SetUp saves the records TearDown restores,
    // then lays out a standard image area of 800x600 and a full client of 1280x1024.
    void SetUp() override
    {
        savedGeometry_ = g_viewGeometry;
        savedSizes_ = g_viewSizes;
        savedMode_ = g_viewMode;
        savedCursorMode_ = g_settings.cursorMode;
        g_viewSizes = {};
        // The bar sizes are the system's own, so the expected sizes in these tests are computed
        // from GetSystemMetrics rather than written as numbers.
        g_viewSizes.hScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
        g_viewSizes.vScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
        g_viewSizes.imageAreaRect = {0, 0, 800, 600};
        g_viewSizes.fullClientRect = {0, 0, 1280, 1024};
        // Element 3 of the toolbar rectangle is taken as the toolbar height in full screen: 1024 -
        // 40 = 984 in the expectations below.
        g_viewSizes.fullToolbarRect[3] = 40;
        // A 900x700 page exceeds the 800x600 area both ways, so an actual-size standard layout
        // needs both bars.
        g_imageDocument.sourceWidth = 900;
        g_imageDocument.sourceHeight = 700;
        g_imageDocument.orientation = 0;
    }
    // The records are written back in full, so values a test set in the globals do not reach the
    // next test.
    void TearDown() override
    {
        g_viewGeometry = savedGeometry_;
        g_viewSizes = savedSizes_;
        g_viewMode = savedMode_;
        g_settings.cursorMode = savedCursorMode_;
    }

private:
    // Copies taken in SetUp; cursorMode is saved because tests switch it to change whether the
    // toolbar counts.
    ViewGeometry savedGeometry_;
    ViewSizes savedSizes_;
    ViewMode savedMode_;
    uint32_t savedCursorMode_;
};

TEST_F(ViewLayoutOperations, FitLayoutUsesTheViewOfTheCurrentMode)
{
    // Both bar sizes must be positive, or the expectations below could not tell a bar from no bar.
    int32_t const hBar = GetSystemMetrics(SM_CYHSCROLL);
    int32_t const vBar = GetSystemMetrics(SM_CXVSCROLL);
    ASSERT_GT(hBar, 0);
    ASSERT_GT(vBar, 0);

    g_viewMode = Standard;
    ComputeFitLayout(ActualSize, 0);
    EXPECT_EQ(g_viewGeometry.availableWidth, 800 - vBar);
    EXPECT_EQ(g_viewGeometry.availableHeight, 600 - hBar);

    // In full screen the toolbar takes its 40 rows only with AlwaysVisible. HideAfterDelay leaves
    // the whole 1024, and a slideshow from full screen ignores the toolbar even with
    // AlwaysVisible.
    g_viewMode = FullScreen;
    g_settings.cursorMode = AlwaysVisible;
    ComputeFitLayout(FitLargeOnly, 0);
    EXPECT_EQ(g_viewGeometry.availableWidth, 1280);
    EXPECT_EQ(g_viewGeometry.availableHeight, 984);

    g_settings.cursorMode = HideAfterDelay;
    ComputeFitLayout(FitLargeOnly, 0);
    EXPECT_EQ(g_viewGeometry.availableHeight, 1024);

    g_viewMode = SlideshowFromFullScreen;
    g_settings.cursorMode = AlwaysVisible;
    ComputeFitLayout(FitLargeOnly, 0);
    EXPECT_EQ(g_viewGeometry.availableHeight, 1024);

    // 900x700 turned becomes 700x900, and at 0.5 that is 350x450, which fits without bars: offsets
    // (800-350)/2 = 225 and (600-450)/2 = 75.
    g_viewMode = Standard;
    g_imageDocument.orientation = 1;
    g_viewGeometry.standardZoom = 0.5;
    LayoutStandardZoom();
    EXPECT_EQ(g_viewGeometry.targetWidth, 350);
    EXPECT_EQ(g_viewGeometry.targetHeight, 450);
    EXPECT_EQ(g_viewGeometry.offsetX, 225);
    EXPECT_EQ(g_viewGeometry.offsetY, 75);
}

// The built buffer is exactly the 1280x1024 client, and HideAfterDelay gives the toolbar no rows,
// so the buffer fits and the full-screen mode is kept.
TEST_F(ViewLayoutOperations, KeepDisplayedSizeKeepsABufferThatFits)
{
    g_displayImage.builtWidth = 1280;
    g_displayImage.builtHeight = 1024;
    g_displayImage.builtZoom = 0.75;
    g_viewMode = FullScreen;
    g_settings.cursorMode = HideAfterDelay;
    g_imageDocument.sourceWidth = 1024;
    g_imageDocument.sourceHeight = 1280;
    // Orientation 1 turns 1024x1280 into 1280x1024, the oriented size expected after the call.
    g_imageDocument.orientation = 1;
    // The failed layout was made unturned, as a slideshow does.
    ComputeFitLayout(FitAll, 0);

    // This path must show no message box. Standard is the mode it would fall back to, and the mode
    // stays FullScreen because the buffer fits.
    MessageBoxCapture boxes;
    EXPECT_TRUE(KeepDisplayedSize(Standard));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(g_viewMode, FullScreen);
    // The kept buffer sets the layout: the oriented size follows the document's turn, the target
    // is the built size, and the zoom is the built zoom, 0.75.
    EXPECT_EQ(g_viewGeometry.orientedWidth, 1280);
    EXPECT_EQ(g_viewGeometry.orientedHeight, 1024);
    EXPECT_EQ(g_viewGeometry.targetWidth, 1280);
    EXPECT_EQ(g_viewGeometry.targetHeight, 1024);
    EXPECT_EQ(g_viewGeometry.offsetX, 0);
    EXPECT_EQ(g_viewGeometry.offsetY, 0);
    EXPECT_DOUBLE_EQ(g_viewGeometry.currentZoom, 0.75);
    // The placement and visible height show the buffer laid out to fill the whole client.
    EXPECT_EQ(g_displayImage.placement.right, 1280);
    EXPECT_EQ(g_displayImage.visibleHeight, 1024);
}

// A width of 1281 is beyond the 1280 client in full screen. A height of 1025 is beyond 1024 even
// in a slideshow, where no toolbar counts. Both rows therefore fail whatever cursor mode the
// globals hold.
TEST_F(ViewLayoutOperations, KeepDisplayedSizeGoesBackWhenTheBufferIsTooLarge)
{
    struct Case {
        int32_t builtWidth, builtHeight;
        ViewMode startMode;
    } const cases[] = {
        {1281, 1024, Standard},
        {1280, 1025, FullScreen},
    };
    for (Case const& c : cases) {
        g_displayImage.builtWidth = c.builtWidth;
        g_displayImage.builtHeight = c.builtHeight;
        // Each row stands one step into a transition: from Standard, already in full screen; from
        // FullScreen, already in a slideshow from full screen.
        g_viewMode = c.startMode == Standard ? FullScreen : SlideshowFromFullScreen;
        ComputeFitLayout(FitAll, 0);
        // A copy of the failed layout, so the target width can be checked as unchanged after the
        // refusal.
        ViewGeometry const before = g_viewGeometry;
        MessageBoxCapture boxes;
        // A refusal returns false and puts the mode back to the one passed. It also shows exactly
        // one error box, with the memory text, the program's caption and an error icon.
        EXPECT_FALSE(KeepDisplayedSize(c.startMode));
        EXPECT_EQ(g_viewMode, c.startMode);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text,
                  L"An error occurred while loading the image. Perhaps there isn't enough free memory.");
        EXPECT_EQ(boxes.Boxes()[0].caption, L"Pelmora");
        EXPECT_EQ(boxes.Boxes()[0].icon, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(g_viewGeometry.targetWidth, before.targetWidth);
    }
}

// The 1000x300 buffer is already built. The target becomes its size and the zoom stays 3.0. The
// horizontal bar is reserved because 1000 > 800, the image is centred in the 600 - hBar rows left,
// and both scroll positions go back to 0.
TEST_F(ViewLayoutOperations, RestoreDisplayLayoutLaysTheBuiltBufferOutAgain)
{
    g_viewMode = Standard;
    g_displayImage.builtWidth = 1000;
    g_displayImage.builtHeight = 300;
    g_viewGeometry.currentZoom = 3.0;
    // Non-zero positions, so the reset to 0 is visible.
    g_scrollState.hScroll.nPos = 40;
    g_scrollState.vScroll.nPos = 7;
    // The header height is expected to equal the built height, 300, after the call.
    RestoreDisplayLayout();
    int32_t const hBar = GetSystemMetrics(SM_CYHSCROLL);
    EXPECT_EQ(g_viewGeometry.targetWidth, 1000);
    EXPECT_EQ(g_viewGeometry.availableWidth, 800);
    EXPECT_EQ(g_viewGeometry.availableHeight, 600 - hBar);
    EXPECT_EQ(g_viewGeometry.offsetY, (600 - hBar - 300) / 2);
    EXPECT_DOUBLE_EQ(g_viewGeometry.currentZoom, 3.0);
    EXPECT_EQ(g_displayImage.placement.left, 0);
    EXPECT_EQ(g_displayImage.placement.top, (600 - hBar - 300) / 2);
    EXPECT_EQ(g_displayImage.visibleWidth, 800);
    EXPECT_EQ(g_displayImage.header.biHeight, 300);
    EXPECT_EQ(g_scrollState.hScroll.nPos, 0);
    EXPECT_EQ(g_scrollState.vScroll.nPos, 0);
}

} // namespace
