// Paging through multi-page TIFF and icon files: each page is laid out for the view with the
// view's zoom state and the current orientation, and a failed switch changes nothing.
#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/LayoutMath.h"
#include "pipeline/PixelMemory.h"
#include "pipeline/ViewLayout.h"
#include "shell/AppStartup.h"
#include "shell/ImageWindow.h"
#include "shell/SettingsStore.h"
#include "support/TestSupport.h"
#include "support/ViewerFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives every test the same 800 × 600 viewer and the same global view and fit settings, because
// ShowPage lays each page out from these globals and the expected sizes below are computed against
// them.
class PageSwitchingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureFreeImage();
        // The 800 × 600 area is what the fit expectations use: the 1200 × 900 page fits at 600 /
        // 900, giving 800 × 600.
        view_ = PrepareViewerForPipeline(800, 600);
        g_viewMode = Standard;
        g_settings.standardFitMode = FitLargeOnly;
        g_settings.fullScreenFitMode = FitLargeOnly;
        // Only the slideshow fits all images; the slideshow case in EveryViewKeepsItsZoomState
        // relies on this to enlarge page 1.
        g_settings.slideshowFitMode = FitAll;
        g_settings.interpolation = BSpline;
        g_settings.cursorMode = HideAfterDelay;
        // Clears any allocation gate left by an earlier test.
        SetAllocationGate(nullptr);
    }
    void TearDown() override
    {
        // Runs even when an assertion ended a test early, so a refusing gate or a changed view
        // mode never reaches the next test.
        SetAllocationGate(nullptr);
        g_viewMode = Standard;
    }

    // Writes the given bitmaps, in order, as the pages of a new file in the temporary folder and
    // returns its path; the bitmaps are unloaded here, so the caller must not use them afterwards.
    std::wstring WritePages(FREE_IMAGE_FORMAT format, std::wstring const& name,
                            std::vector<FIBITMAP*> const& pages)
    {
        std::wstring const path = folder_.File(name);
        std::string const narrowPath(path.begin(), path.end());
        // Arguments: create a new file, not read-only, keep the page cache in memory.
        FIMULTIBITMAP* writer =
            FreeImage_OpenMultiBitmap(format, narrowPath.c_str(), TRUE, FALSE, TRUE, 0);
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_NE(writer, nullptr);
        for (FIBITMAP* page : pages) {
            FreeImage_AppendPage(writer, page);
            FreeImage_Unload(page);
        }
        // The pages are written when the multi-page bitmap is closed; a failed close means the
        // file is incomplete.
        EXPECT_TRUE(FreeImage_CloseMultiBitmap(writer, 0));
        return path;
    }

    // Pages of different sizes and depths: one that fits the 800 × 600 area, one that must be
    // reduced to fit, one small 24-bit page.
    void LoadThreePageTiff()
    {
        std::wstring const path = WritePages(
            FIF_TIFF, L"pages.tif",
            {MakePatternBitmap(300, 200, 24), MakePatternBitmap(1200, 900, 32),
             MakePatternBitmap(50, 41, 24)});
        ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
        ASSERT_EQ(g_imageDocument.pageCount, 3u);
    }

    // Turns the image as the quarter-turn command does: a layout and a build at the orientation.
    void Turn(uint32_t orientation)
    {
        // The layout must be computed at the new orientation before the build, which reads it; the
        // build uses the bits and depth of the page currently shown.
        ComputeFitLayout(g_viewGeometry.standardZoomState, orientation);
        ASSERT_TRUE(BuildDisplayImage(false, orientation,
                                      FreeImage_GetBits(g_imageDocument.currentDisplay),
                                      static_cast<int32_t>(FreeImage_GetBPP(g_imageDocument.currentDisplay))));
    }

    TempFolder folder_;
    HWND view_ = nullptr;
};

// The pattern page as drawn at zoom 1 and turned 90° clockwise, bottom-up rows.
std::vector<uint8_t> TurnedPattern(int width, int height)
{
    // Three bytes per pixel in blue, green, red order with no row padding, the form DrawnPixels
    // produces. For a clockwise turn, turned pixel (x, yFromTop) comes from source column yFromTop
    // and source row height − 1 − x; for the 50 × 41 page, memory row 0 is yFromTop 49, the last
    // source column.
    std::vector<uint8_t> pixels;
    // Turned picture: height columns by width rows; row 0 in memory is its bottom row.
    for (int row = 0; row < width; ++row) {
        int const yFromTop = width - 1 - row;
        for (int x = 0; x < height; ++x) {
            RGBQUAD const p = PatternPixel(yFromTop, height - 1 - x, false);
            pixels.push_back(p.rgbBlue);
            pixels.push_back(p.rgbGreen);
            pixels.push_back(p.rgbRed);
        }
    }
    return pixels;
}

// Collects only the pixel bytes of each built row, leaving out the padding up to displayStride, so
// the result compares with a packed buffer.
std::vector<uint8_t> DrawnPixels()
{
    DisplayImage const& display = g_displayImage;
    std::vector<uint8_t> pixels;
    for (int32_t row = 0; row < display.builtHeight; ++row) {
        uint8_t const* line = display.pixels + size_t(row) * display.displayStride;
        pixels.insert(pixels.end(), line, line + size_t(display.builtWidth) * display.bytesPerPixel);
    }
    return pixels;
}

TEST_F(PageSwitchingTest, EachPageIsFittedForItselfAndScrollsFromTheStart)
{
    LoadThreePageTiff();
    // Pages are visited 1, 2, 0 so each switch replaces a page of another size and depth. Under
    // FitLargeOnly only the 1200 × 900 page is reduced, to 800 × 600; the others stay at zoom 1.
    struct Expected {
        uint32_t page;
        int32_t width, height;
        double zoom;
        int32_t bitsPerPixel;
    } const steps[] = {
        {1, 800, 600, 600.0 / 900.0, 32},
        {2, 50, 41, 1.0, 24},
        {0, 300, 200, 1.0, 24},
    };
    for (Expected const& step : steps) {
        SCOPED_TRACE(step.page);
        // Non-zero scroll positions before each switch show that ShowPage resets them to 0.
        g_scrollState.hScroll.nPos = 7;
        g_scrollState.vScroll.nPos = 9;
        ASSERT_TRUE(ShowPage(view_, step.page));
        ImageDocument const& document = g_imageDocument;
        EXPECT_EQ(document.currentPage, step.page);
        EXPECT_EQ(document.currentDecoded, document.decodedPages[step.page]);
        EXPECT_EQ(document.currentDisplay, document.displayPages[step.page]);
        EXPECT_EQ(g_displayImage.builtWidth, step.width);
        EXPECT_EQ(g_displayImage.builtHeight, step.height);
        EXPECT_DOUBLE_EQ(g_viewGeometry.currentZoom, step.zoom);
        EXPECT_EQ(g_displayImage.header.biBitCount, step.bitsPerPixel);
        // A 24-bit buffer needs no compositing surface.
        EXPECT_EQ(g_displayImage.compositeOldBitmap != nullptr, step.bitsPerPixel == 32);
        EXPECT_EQ(g_scrollState.hScroll.nPos, 0);
        EXPECT_EQ(g_scrollState.vScroll.nPos, 0);
        EXPECT_FALSE(document.canSave);
    }
}

TEST_F(PageSwitchingTest, EveryViewKeepsItsZoomState)
{
    // Page 1 gives: custom zoom 0.25 → 300 × 225, 0.5 → 600 × 450; actual size and full-screen fit
    // large → 1200 × 900; the slideshow fits all by min(1280 / 1200, 1024 / 900) = 1280 / 1200,
    // giving 1280 × 960 whatever the custom zoom.
    struct Case {
        char const* name;
        ViewMode mode;
        int32_t zoomState;
        double zoom;
        // Page 1 is 1200 × 900.
        int32_t width, height;
    } const cases[] = {
        {"standard, custom zoom", Standard, CustomZoom, 0.25, 300, 225},
        {"standard, actual size", Standard, ActualSize, 0.0, 1200, 900},
        {"full screen, custom zoom", FullScreen, CustomZoom, 0.5, 600, 450},
        {"full screen, fit large", FullScreen, FitLargeOnly, 0.0, 1200, 900},
        // The slideshow's own fit mode: fit all to 1280 × 1024.
        {"slideshow", SlideshowFromStandard, CustomZoom, 0.1, 1280, 960},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Reloading starts each case at page 0, so page 1 is always a real switch.
        LoadThreePageTiff();
        g_viewMode = c.mode;
        // The view not under test gets FitLargeOnly, so reading the wrong view's state would give
        // another size.
        g_viewGeometry.standardZoomState = c.mode == Standard ? c.zoomState : FitLargeOnly;
        g_viewGeometry.fullScreenZoomState = c.mode == FullScreen ? c.zoomState : FitLargeOnly;
        g_viewGeometry.standardZoom = c.zoom;
        g_viewGeometry.fullScreenZoom = c.zoom;
        ASSERT_TRUE(ShowPage(view_, 1));
        EXPECT_EQ(g_displayImage.builtWidth, c.width);
        EXPECT_EQ(g_displayImage.builtHeight, c.height);
        // Switching must leave both zoom states as they were.
        EXPECT_EQ(g_viewGeometry.standardZoomState, c.mode == Standard ? c.zoomState : FitLargeOnly);
        EXPECT_EQ(g_viewGeometry.fullScreenZoomState, c.mode == FullScreen ? c.zoomState : FitLargeOnly);
        g_viewMode = Standard;
    }
}

TEST_F(PageSwitchingTest, TurnedImageShowsTheNextPageTurnedTheSameWay)
{
    LoadThreePageTiff();
    // After the turn at orientation 1, page 2 (50 × 41) must come out as 41 × 50 with its pixels
    // turned the same way.
    Turn(1);
    ASSERT_TRUE(ShowPage(view_, 2));
    EXPECT_EQ(g_imageDocument.orientation, 1u);
    EXPECT_EQ(g_viewGeometry.orientedWidth, 41);
    EXPECT_EQ(g_viewGeometry.orientedHeight, 50);
    ASSERT_EQ(g_displayImage.builtWidth, 41);
    ASSERT_EQ(g_displayImage.builtHeight, 50);
    EXPECT_TRUE(DrawnPixels() == TurnedPattern(50, 41));
    EXPECT_FALSE(g_imageDocument.canSave);
}

TEST_F(PageSwitchingTest, IconPagesSwitchAtTheirOwnDepth)
{
    std::wstring const path = WritePages(
        FIF_ICO, L"icons.ico", {MakePatternBitmap(16, 16, 32), MakePatternBitmap(48, 48, 32)});
    ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
    ASSERT_TRUE(ShowPage(view_, 1));
    EXPECT_EQ(g_imageDocument.sourceWidth, 48);
    EXPECT_EQ(g_displayImage.header.biBitCount, 32);
    // The drawn pixels are expected to be the stored display page's own bits, not another buffer.
    EXPECT_EQ(g_displayImage.pixels, FreeImage_GetBits(g_imageDocument.displayPages[1]));
    EXPECT_NE(g_displayImage.compositeOldBitmap, nullptr);
}

TEST_F(PageSwitchingTest, FailedSwitchLeavesThePageOnScreen)
{
    LoadThreePageTiff();
    Turn(1);
    g_scrollState.hScroll.nPos = 5;
    g_scrollState.vScroll.nPos = 6;
    PipelineSnapshot const before = TakePipelineSnapshot();
    // The gate answers false for every size it is asked about.
    SetAllocationGate([](uint64_t) { return false; });
    EXPECT_FALSE(ShowPage(view_, 1));
    EXPECT_FALSE(ShowPage(view_, 2));
    SetAllocationGate(nullptr);
    // Both failed switches must leave the turned page, scroll positions and the rest of the
    // snapshot exactly as before.
    EXPECT_EQ(DifferencesFrom(before), "");

    // A page beyond the file, or paging a single image, is refused the same way.
    EXPECT_FALSE(ShowPage(view_, 3));
    // Page 3 is past the last page, as pages run from 0 to 2.
    EXPECT_EQ(DifferencesFrom(before), "");
    FIBITMAP* still = MakePatternBitmap(20, 10, 24);
    std::wstring const png = folder_.File(L"still.png");
    ASSERT_TRUE(WriteImage(still, FIF_PNG, png));
    FreeImage_Unload(still);
    // A single PNG image; even its page 0 is refused by ShowPage.
    ASSERT_EQ(LoadImageFile(png.c_str(), view_), LoadOk);
    PipelineSnapshot const single = TakePipelineSnapshot();
    EXPECT_FALSE(ShowPage(view_, 0));
    EXPECT_EQ(DifferencesFrom(single), "");
}

}  // namespace
