// The display buffer: strides, which buffers exist, which pixels are drawn for every
// orientation, and that a failed build changes nothing.
#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/LayoutMath.h"
#include "pipeline/PixelMemory.h"
#include "pipeline/ViewLayout.h"
#include "resample/Resample.h"
#include "shell/AppStartup.h"
#include "shell/SettingsStore.h"
#include "support/ViewerFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A picture stored as the pipeline stores it: bottom-up rows of RowStride bytes.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 3;
    uint32_t stride = 0;
    std::vector<uint8_t> bytes;

    uint8_t* At(int32_t x, int32_t yFromTop)
    {
        // Rows are stored bottom-up, so the top row is the last one in memory: with height 2,
        // yFromTop 0 reads memory row 1 and yFromTop 1 reads memory row 0.
        return bytes.data() + size_t(height - 1 - yFromTop) * stride + size_t(x) * bytesPerPixel;
    }
};

// Builds a bottom-up picture whose pixels record where they came from. Byte 0 holds x and byte 1
// holds y, both wrapping modulo 256. Byte 2 mixes the two, so pixels with swapped coordinates
// still differ: (1,2) gives 13 and (2,1) gives 17. Comparing a result with a reoriented copy
// therefore checks that each pixel was taken from the right place.
Picture MakePicture(int32_t width, int32_t height, int32_t bytesPerPixel)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.bytesPerPixel = bytesPerPixel;
    // The test of a page at its own size expects 3-byte rows of width 1 and width 5 to take 4 and
    // 16 bytes, so the stride can exceed width times bytesPerPixel.
    picture.stride = static_cast<uint32_t>(RowStride(width, bytesPerPixel));
    // Row padding is filled with 0xEE first; the pixel loop never writes it, and PixelBytes leaves
    // it out of every comparison.
    picture.bytes.assign(size_t(picture.stride) * height, 0xEE);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = picture.At(x, y);
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x * 7 + y * 3);
            // Four-byte pictures get an opaque alpha so the fourth byte is fixed, not left at the
            // fill value.
            if (bytesPerPixel == 4)
                p[3] = 255;
        }
    }
    return picture;
}

// The plain reading of an orientation: turn clockwise by the quarter turns of the two low
// bits, then mirror left-right for 8 and top-bottom for 16.
Picture Reoriented(Picture source, uint32_t orientation)
{
    // The low two bits count clockwise quarter turns, so orientation 19 turns three times and 8
    // turns none.
    for (uint32_t turn = 0; turn < (orientation & 3); ++turn) {
        // Each turn swaps width and height, and the new picture gets its own stride for the new
        // width.
        Picture turned = MakePicture(source.height, source.width, source.bytesPerPixel);
        for (int32_t y = 0; y < turned.height; ++y)
            for (int32_t x = 0; x < turned.width; ++x)
                std::memcpy(turned.At(x, y), source.At(y, source.height - 1 - x),
                            source.bytesPerPixel);
        // The next quarter turn reads this result, so three turns compose as 90 degrees applied
        // three times.
        source = turned;
    }
    // Starting from a copy gives the mirrored picture the same size and stride. Every pixel is
    // then overwritten, so when no mirror bit is set it stays an exact copy.
    Picture mirrored = source;
    for (int32_t y = 0; y < source.height; ++y) {
        for (int32_t x = 0; x < source.width; ++x) {
            // Both mirror bits may be set together: orientation 24 flips in both directions after
            // any quarter turns.
            int32_t const fromX = (orientation & MirrorLeftRight) ? source.width - 1 - x : x;
            int32_t const fromY = (orientation & MirrorTopBottom) ? source.height - 1 - y : y;
            std::memcpy(mirrored.At(x, y), source.At(fromX, fromY), source.bytesPerPixel);
        }
    }
    return mirrored;
}

// The picture's pixels without the padding at the end of each row.
std::vector<uint8_t> PixelBytes(uint8_t const* bytes, int32_t width, int32_t height,
                                uint32_t stride, int32_t bytesPerPixel)
{
    // Appends width*bytesPerPixel bytes from each row in memory order and drops the padding.
    // Buffers with different strides therefore compare equal exactly when their pixels do.
    std::vector<uint8_t> pixels;
    for (int32_t row = 0; row < height; ++row)
        pixels.insert(pixels.end(), bytes + size_t(row) * stride,
                      bytes + size_t(row) * stride + size_t(width) * bytesPerPixel);
    return pixels;
}

std::vector<uint8_t> PixelBytes(Picture const& picture)
{
    return PixelBytes(picture.bytes.data(), picture.width, picture.height, picture.stride,
                      picture.bytesPerPixel);
}

// Reads the built display through its own built size and stride, so the comparison covers only
// drawn pixels.
std::vector<uint8_t> DrawnPixels()
{
    return PixelBytes(g_displayImage.pixels, g_displayImage.builtWidth,
                      g_displayImage.builtHeight, g_displayImage.displayStride,
                      g_displayImage.bytesPerPixel);
}

// Runs the pipeline's own resampler on the reference picture. EXPECT rather than ASSERT lets the
// function return a value; a failed resample is reported and the picture is still returned.
Picture Resampled(Picture const& source, int32_t width, int32_t height, bool downscale)
{
    Picture result = MakePicture(width, height, source.bytesPerPixel);
    EXPECT_TRUE(ResampleImage(source.bytes.data(), source.width, source.height, source.stride,
                              result.bytes.data(), width, height, result.stride,
                              source.bytesPerPixel, downscale));
    return result;
}

class DisplayRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts from the same viewer state, Standard mode and CatmullRom
        // interpolation, with no allocation gate.
        PrepareViewerForPipeline(4000, 4000);
        g_viewMode = Standard;
        g_settings.interpolation = CatmullRom;
        SetAllocationGate(nullptr);
    }
    void TearDown() override
    {
        // Both limits are lifted here as well as inside the tests, so an assertion that ends a
        // test early cannot leave failing allocations for the next test.
        SetAllocationGate(nullptr);
        LimitAlignedAllocation(SIZE_MAX);
    }

    // Lays the picture out at the zoom for the orientation, as a zoom command would, and builds.
    bool Build(Picture& source, double zoom, uint32_t orientation)
    {
        // The document size and orientation are set before LayoutStandardZoom, so the layout is
        // computed for this picture and orientation rather than the previous one.
        g_imageDocument.sourceWidth = source.width;
        g_imageDocument.sourceHeight = source.height;
        g_viewGeometry.standardZoom = zoom;
        g_imageDocument.orientation = orientation;
        LayoutStandardZoom();
        // Passing false asks for a build from the source bits, unlike the reuse call with true,
        // which does not read the source. The bit count is bytesPerPixel*8.
        return BuildDisplayImage(false, orientation, source.bytes.data(), source.bytesPerPixel * 8);
    }
};

TEST_F(DisplayRendererTest, EveryOrientationMatchesTurningThenMirroring)
{
    // Zero to three quarter turns, each alone, with the left-right bit 8, with the top-bottom bit
    // 16, and several with both bits (24).
    uint32_t const orientations[] = {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 27};
    // Odd sizes that cross the 64-pixel tiles in both directions.
    for (int32_t bytesPerPixel : {3, 4}) {
        Picture source = MakePicture(131, 70, bytesPerPixel);
        for (uint32_t orientation : orientations) {
            SCOPED_TRACE(orientation);
            SCOPED_TRACE(bytesPerPixel);
            // At zoom 1.0 nothing is resampled, so only orientation can move pixels and no resize
            // buffer should exist.
            ASSERT_TRUE(Build(source, 1.0, orientation));
            Picture const expected = Reoriented(source, orientation);
            ASSERT_EQ(g_displayImage.builtWidth, expected.width);
            ASSERT_EQ(g_displayImage.builtHeight, expected.height);
            EXPECT_EQ(g_displayImage.displayStride, RowStride(expected.width, bytesPerPixel));
            EXPECT_TRUE(DrawnPixels() == PixelBytes(expected));
            EXPECT_EQ(g_imageDocument.orientation, orientation);
            // An orientation buffer is expected exactly when the orientation is nonzero;
            // orientation 0 draws without one.
            EXPECT_EQ(g_displayImage.orientBuffer != nullptr, orientation != 0);
            EXPECT_EQ(g_displayImage.resizeBuffer, nullptr);
        }
    }
}

TEST_F(DisplayRendererTest, QuarterTurnOfASmallPagePutsTheTopLeftAtTheTopRight)
{
    // A 3x2 page with one quarter turn becomes 2x3, small enough to locate a single pixel by hand.
    Picture source = MakePicture(3, 2, 3);
    ASSERT_TRUE(Build(source, 1.0, 1));
    EXPECT_EQ(g_displayImage.builtWidth, 2);
    EXPECT_EQ(g_displayImage.builtHeight, 3);
    // Top row of the buffer is its last row in memory; its right pixel is column 1.
    uint8_t const* topRight = g_displayImage.pixels + 2 * g_displayImage.displayStride + 3;
    // Bytes 0 and 1 of a MakePicture pixel are its source x and y, so 0 and 0 mean the source's
    // top-left pixel.
    EXPECT_EQ(topRight[0], 0);
    EXPECT_EQ(topRight[1], 0);
}

TEST_F(DisplayRendererTest, ReducesBeforeOrientingAndEnlargesAfter)
{
    struct Case {
        int32_t width, height, bytesPerPixel;
        double zoom;
        uint32_t orientation;
    } const cases[] = {
        {150, 97, 3, 0.37, 0}, {150, 97, 4, 0.37, 1}, {150, 97, 3, 0.5, 19},
        {33, 21, 3, 2.6, 0},   {33, 21, 4, 2.6, 3},   {33, 21, 3, 1.7, 24},
        {100, 1000, 3, 0.999, 9},
    };
    // With zoom below 1 the reference resamples first and then orients. Otherwise it orients first
    // and enlarges to the oriented size, which is the order the pipeline is expected to follow.
    // Zoom 0.999 on 100x1000 still counts as a reduction.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.zoom);
        SCOPED_TRACE(c.orientation);
        Picture source = MakePicture(c.width, c.height, c.bytesPerPixel);
        ASSERT_TRUE(Build(source, c.zoom, c.orientation));
        int32_t const scaledWidth = ScaleSize(c.width, c.zoom);
        int32_t const scaledHeight = ScaleSize(c.height, c.zoom);
        bool const reduced = c.zoom < 1.0;
        Picture const expected =
            reduced ? Reoriented(Resampled(source, scaledWidth, scaledHeight, true), c.orientation)
                    : [&] {
                          Picture const turned = Reoriented(source, c.orientation);
                          int32_t w, h;
                          // The scaled size is expressed in the oriented frame, which is the
                          // target the enlargement of the turned picture must reach.
                          OrientedSize(scaledWidth, scaledHeight, c.orientation, &w, &h);
                          return Resampled(turned, w, h, false);
                      }();
        DisplayImage const& display = g_displayImage;
        // scaledFirst records which order was chosen, and scaledWidth/Height stay in unoriented
        // source terms either way.
        EXPECT_EQ(display.scaledFirst, reduced);
        EXPECT_EQ(display.scaledWidth, scaledWidth);
        EXPECT_EQ(display.scaledHeight, scaledHeight);
        ASSERT_EQ(display.builtWidth, expected.width);
        ASSERT_EQ(display.builtHeight, expected.height);
        EXPECT_EQ(display.sourceStride, RowStride(c.width, c.bytesPerPixel));
        EXPECT_EQ(display.displayStride, RowStride(display.builtWidth, c.bytesPerPixel));
        if (reduced) {
            EXPECT_EQ(display.intermediateStride, RowStride(scaledWidth, c.bytesPerPixel));
            // After a reduction the buffer holds exactly the final display: displayStride rows
            // times builtHeight.
            EXPECT_EQ(display.bufferBytes, uint64_t(display.displayStride) * display.builtHeight);
            // When reducing, a turned image ends in the orientation buffer and an unturned one
            // stays in the resize buffer.
            EXPECT_EQ(display.pixels,
                      c.orientation != 0 ? display.orientBuffer : display.resizeBuffer);
        } else {
            EXPECT_EQ(display.intermediateStride,
                      RowStride(g_viewGeometry.orientedWidth, c.bytesPerPixel));
            // When enlarging, the size is counted from the intermediate, oriented stride and the
            // layout's oriented height.
            EXPECT_EQ(display.bufferBytes,
                      uint64_t(display.intermediateStride) * g_viewGeometry.orientedHeight);
            EXPECT_EQ(display.pixels, display.resizeBuffer);
        }
        // No case here has zoom 1.0, so each one resamples and needs a resize buffer.
        EXPECT_NE(display.resizeBuffer, nullptr);
        EXPECT_EQ(display.orientBuffer != nullptr, c.orientation != 0);
        EXPECT_TRUE(DrawnPixels() == PixelBytes(expected));
        EXPECT_EQ(display.header.biWidth, display.builtWidth);
        EXPECT_EQ(display.header.biBitCount, c.bytesPerPixel * 8);
    }
}

TEST_F(DisplayRendererTest, PageAtItsOwnSizeIsDrawnFromItsOwnBits)
{
    // Width 1 and width 5 at 3 bytes need 4 and 16 bytes per row, so both strides include padding.
    for (int32_t width : {1, 5}) {
        Picture source = MakePicture(width, 9, 3);
        ASSERT_TRUE(Build(source, 1.0, 0));
        // At zoom 1.0 without orientation, the display points straight at the source bits and
        // nothing is copied.
        EXPECT_EQ(g_displayImage.pixels, source.bytes.data());
        EXPECT_EQ(g_displayImage.sourceBits, source.bytes.data());
        EXPECT_EQ(g_displayImage.resizeBuffer, nullptr);
        EXPECT_EQ(g_displayImage.orientBuffer, nullptr);
        EXPECT_EQ(g_displayImage.displayStride, width == 1 ? 4u : 16u);
        EXPECT_EQ(g_displayImage.bufferBytes, uint64_t(g_displayImage.sourceStride) * 9);
    }
}

TEST_F(DisplayRendererTest, ZeroScaledSizeGivesAnEmptyDisplayThatDescribesThisImage)
{
    // An image built first leaves old values behind, so the checks below show that every field was
    // replaced by the tiny image's values.
    Picture previous = MakePicture(300, 200, 3);
    ASSERT_TRUE(Build(previous, 0.5, 0));
    Picture tiny = MakePicture(10, 50, 4);
    // At zoom 0.04 the test expects a scaled size of 0x2 for the 10x50 picture. Three quarter
    // turns swap this to a built size of 2x0, so no pixels or buffers exist.
    ASSERT_TRUE(Build(tiny, 0.04, 3));
    DisplayImage const& display = g_displayImage;
    EXPECT_EQ(display.pixels, nullptr);
    EXPECT_EQ(display.resizeBuffer, nullptr);
    EXPECT_EQ(display.orientBuffer, nullptr);
    EXPECT_EQ(display.scaledWidth, 0);
    EXPECT_EQ(display.scaledHeight, 2);
    EXPECT_EQ(display.builtWidth, 2);
    EXPECT_EQ(display.builtHeight, 0);
    EXPECT_EQ(g_imageDocument.orientation, 3u);
    // A later zoom rebuilds from what is recorded here, not from the previous image.
    EXPECT_EQ(display.sourceBits, tiny.bytes.data());
    // 10 pixels at 4 bytes gives 40 bytes, the tiny image's source stride.
    EXPECT_EQ(display.sourceStride, 40u);
    EXPECT_EQ(display.bytesPerPixel, 4);
    EXPECT_EQ(display.header.biBitCount, 32);

    g_viewGeometry.standardZoom = 1.0;
    LayoutStandardZoom();
    // Rebuilding at zoom 1.0 from only the recorded bits and bit count must reproduce the tiny
    // picture turned three times.
    ASSERT_TRUE(BuildDisplayImage(false, 3, display.sourceBits, display.header.biBitCount));
    EXPECT_TRUE(DrawnPixels() == PixelBytes(Reoriented(tiny, 3)));
}

TEST_F(DisplayRendererTest, ReuseMovesThePlacementWithoutTouchingPixels)
{
    Picture source = MakePicture(400, 300, 4);
    ASSERT_TRUE(Build(source, 1.5, 1));
    uint8_t* const pixels = g_displayImage.pixels;
    std::vector<uint8_t> const drawn = DrawnPixels();
    // One quarter turn makes the 300-pixel height the width, and 300*1.5 gives 450.
    ASSERT_EQ(g_displayImage.visibleWidth, 450);

    PrepareViewerForPipeline(300, 200);
    LayoutStandardView();
    // The source is not read on reuse.
    ASSERT_TRUE(BuildDisplayImage(true, 1, nullptr, 0));
    EXPECT_EQ(g_displayImage.pixels, pixels);
    EXPECT_TRUE(DrawnPixels() == drawn);
    EXPECT_EQ(g_displayImage.visibleWidth, g_viewGeometry.fittedWidth);
    EXPECT_EQ(g_displayImage.visibleHeight, g_viewGeometry.fittedHeight);
    EXPECT_EQ(g_displayImage.header.biHeight, g_displayImage.visibleHeight);
    EXPECT_EQ(g_displayImage.placement.right, g_viewGeometry.offsetX + g_viewGeometry.fittedWidth);
    BITMAP composite = {};
    // The composite surface is resized to the new visible size at 32 bits per pixel.
    GetObjectW(GetCurrentObject(g_windows.compositeDC, OBJ_BITMAP), sizeof composite, &composite);
    EXPECT_EQ(composite.bmWidth, g_displayImage.visibleWidth);
    EXPECT_EQ(composite.bmHeight, g_displayImage.visibleHeight);
    EXPECT_EQ(composite.bmBitsPixel, 32);
}

TEST_F(DisplayRendererTest, PagesTooSmallForTheFilterCannotBeEnlarged)
{
    struct Case {
        int32_t size;
        uint32_t interpolation;
        bool built;
    } const cases[] = {
        {1, Linear, false}, {2, Linear, true}, {3, CatmullRom, false}, {3, Mitchell, false},
        {3, BSpline, false}, {4, BSpline, true},
    };
    Picture previous = MakePicture(60, 40, 3);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.size);
        // Each case begins from a fresh successful build, so the snapshot holds a valid display to
        // compare against.
        ASSERT_TRUE(Build(previous, 0.5, 0));
        g_settings.interpolation = c.interpolation;
        Picture small = MakePicture(c.size, c.size, 3);
        PipelineSnapshot const before = TakePipelineSnapshot();
        EXPECT_EQ(Build(small, 2.0, 0), c.built);
        if (!c.built) {
            // The caller puts the layout back; the buffer itself must not have moved.
            g_imageDocument.sourceWidth = before.document.sourceWidth;
            g_imageDocument.sourceHeight = before.document.sourceHeight;
            g_imageDocument.orientation = before.document.orientation;
            g_viewGeometry = before.geometry;
            // An empty string from DifferencesFrom means the snapshot and the current state agree.
            EXPECT_EQ(DifferencesFrom(before), "");
        }
    }
}

struct Countdown {
    static int remaining;
    // Allows remaining calls and then refuses: with remaining at 2, calls see 2 and 1 and pass,
    // and the third sees 0 and fails. The requested size is ignored.
    static bool Gate(uint64_t) { return remaining-- > 0; }
};
int Countdown::remaining = 0;

TEST_F(DisplayRendererTest, EveryFailedAllocationKeepsThePreviousBuffer)
{
    struct Case {
        int32_t bytesPerPixel;
        double zoom;
        uint32_t orientation;
        // Buffers and surfaces the build makes: 32 bits need a composite surface too.
        int allocations;
    } const cases[] = {
        {4, 0.5, 1, 3}, {4, 2.0, 3, 3}, {3, 0.5, 8, 2}, {3, 1.0, 16, 1}, {4, 1.0, 0, 1},
        {3, 1.0, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.zoom);
        SCOPED_TRACE(c.orientation);
        Picture previous = MakePicture(90, 70, 4);
        ASSERT_TRUE(Build(previous, 0.75, 2));
        Picture source = MakePicture(77, 65, c.bytesPerPixel);
        // Allows 0, 1, 2… allocations until the build succeeds, so each possible failure point is
        // tried once.
        for (int allowed = 0;; ++allowed) {
            SCOPED_TRACE(allowed);
            // The previous image was built with orientation 2. Resetting it before each snapshot
            // keeps every attempt starting from that state.
            g_imageDocument.orientation = 2;
            PipelineSnapshot const before = TakePipelineSnapshot();
            Countdown::remaining = allowed;
            SetAllocationGate(Countdown::Gate);
            g_imageDocument.sourceWidth = source.width;
            g_imageDocument.sourceHeight = source.height;
            g_viewGeometry.standardZoom = c.zoom;
            // The layout is computed for c.orientation directly, leaving
            // g_imageDocument.orientation alone, so that only a successful build changes it.
            LayoutStandardZoomFrom(&g_viewGeometry, {source.width, source.height, true, false,
                                                     4000, 4000, 0, 0, 0, 0, 0},
                                   c.orientation);
            bool const built = BuildDisplayImage(false, c.orientation, source.bytes.data(),
                                                 c.bytesPerPixel * 8);
            // The gate is removed before any assertion can end the test, so the checks themselves
            // allocate normally.
            SetAllocationGate(nullptr);
            // The build must fail while fewer than the needed allocations are allowed. The loop
            // stops at the first success, so larger counts are never tried.
            ASSERT_EQ(built, allowed == c.allocations);
            if (built)
                break;
            // The caller's part of undoing a failed build is restoring the size and geometry;
            // nothing else may differ afterwards.
            g_imageDocument.sourceWidth = before.document.sourceWidth;
            g_imageDocument.sourceHeight = before.document.sourceHeight;
            g_viewGeometry = before.geometry;
            EXPECT_EQ(DifferencesFrom(before), "");
            // The most any case needs is 3 allocations, so this bound stops a build that never
            // succeeds from looping forever.
            ASSERT_LT(allowed, 5);
        }
    }
}

TEST_F(DisplayRendererTest, ResamplerOutOfMemoryKeepsThePreviousBuffer)
{
    Picture previous = MakePicture(90, 70, 3);
    ASSERT_TRUE(Build(previous, 0.75, 0));
    PipelineSnapshot const before = TakePipelineSnapshot();
    Picture source = MakePicture(1200, 900, 3);
    // A zero limit makes the resampler's aligned allocations fail; zoom 0.3 on 1200x900 makes sure
    // the resampler runs.
    LimitAlignedAllocation(0);
    bool const built = Build(source, 0.3, 0);
    LimitAlignedAllocation(SIZE_MAX);
    EXPECT_FALSE(built);
    g_imageDocument.sourceWidth = before.document.sourceWidth;
    g_imageDocument.sourceHeight = before.document.sourceHeight;
    g_viewGeometry = before.geometry;
    EXPECT_EQ(DifferencesFrom(before), "");
}

TEST_F(DisplayRendererTest, LayoutThatDoesNotDescribeTheSourceIsRefused)
{
    Picture source = MakePicture(40, 30, 3);
    ASSERT_TRUE(Build(source, 1.0, 0));
    PipelineSnapshot const before = TakePipelineSnapshot();
    // Laid out unturned, built turned: the turn would read outside the page.
    EXPECT_FALSE(BuildDisplayImage(false, 1, source.bytes.data(), 24));
    // A 16-bit count, which does not describe the 24-bit page that was laid out, is refused as
    // well.
    EXPECT_FALSE(BuildDisplayImage(false, 0, source.bytes.data(), 16));
    EXPECT_EQ(DifferencesFrom(before), "");
}

TEST_F(DisplayRendererTest, CompositeBitmapFollowsTheVisibleSizeOnlyForThirtyTwoBits)
{
    Picture alpha = MakePicture(120, 80, 4);
    ASSERT_TRUE(Build(alpha, 1.0, 0));
    // The first 32-bit image creates a composite DIB section of its own 120x80 size.
    HGDIOBJ const first = GetCurrentObject(g_windows.compositeDC, OBJ_BITMAP);
    DIBSECTION section = {};
    ASSERT_EQ(GetObjectW(first, sizeof section, &section), static_cast<int>(sizeof section));
    EXPECT_EQ(section.dsBm.bmWidth, 120);
    EXPECT_EQ(section.dsBm.bmHeight, 80);

    Picture opaque = MakePicture(50, 50, 3);
    ASSERT_TRUE(Build(opaque, 1.0, 0));
    // A 24-bit image leaves the existing composite bitmap selected, and recreating it keeps the
    // same object.
    EXPECT_EQ(GetCurrentObject(g_windows.compositeDC, OBJ_BITMAP), first);
    EXPECT_TRUE(RecreateCompositeBitmap());
    EXPECT_EQ(GetCurrentObject(g_windows.compositeDC, OBJ_BITMAP), first);
}

TEST(OrientImageMirror, WorksInPlaceWithoutAQuarterTurn)
{
    for (uint32_t orientation : {2u, 8u, 10u, 16u, 18u, 24u}) {
        SCOPED_TRACE(orientation);
        Picture picture = MakePicture(67, 5, 3);
        // A half turn equals both mirrors together. So 10 (half turn plus left-right) equals
        // top-bottom 16, 18 equals left-right 8, and 2 equals 24.
        Picture const expected = Reoriented(picture, orientation == 10   ? 16
                                                     : orientation == 18 ? 8
                                                     : orientation == 2  ? 24
                                                                         : orientation);
        // The source and destination are the same buffer; the odd 67-pixel width gives a middle
        // column that maps onto itself.
        ASSERT_TRUE(OrientImage(orientation, 67, 5, picture.bytes.data(), picture.stride,
                                picture.bytes.data(), picture.stride, 3));
        EXPECT_TRUE(PixelBytes(picture) == PixelBytes(expected));
    }
}

} // namespace
