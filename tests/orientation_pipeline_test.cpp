// Half turns and flips of the display buffer: the picture drawn after a mirror is the one a
// full rebuild at the new orientation draws, the buffers follow the orientation, and a
// failure leaves everything as it was.
#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/LayoutMath.h"
#include "pipeline/PixelMemory.h"
#include "pipeline/ViewLayout.h"
#include "shell/AppStartup.h"
#include "shell/SettingsStore.h"
#include "support/ViewerFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Bottom-up rows of RowStride bytes with a pattern that tells every pixel apart.
std::vector<uint8_t> MakeSource(int32_t width, int32_t height, int32_t bytesPerPixel)
{
    // Rows are RowStride bytes apart, so any bytes past width × bytesPerPixel keep the 0xEE fill.
    // The channel values below wrap modulo 256; for example, pixel (2, 1) gets 10, 9 and 17.
    uint32_t const stride = static_cast<uint32_t>(RowStride(width, bytesPerPixel));
    std::vector<uint8_t> bytes(size_t(stride) * height, 0xEE);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = bytes.data() + size_t(y) * stride + size_t(x) * bytesPerPixel;
            p[0] = static_cast<uint8_t>(x * 5);
            p[1] = static_cast<uint8_t>(y * 9);
            p[2] = static_cast<uint8_t>(x * 7 + y * 3);
            // Only the four-byte layout has an alpha byte, set opaque; three-byte sources leave
            // nothing after the third channel.
            if (bytesPerPixel == 4)
                p[3] = 255;
        }
    }
    return bytes;
}

// Copies only builtWidth × bytesPerPixel bytes of each built row, so stride padding never takes
// part in a comparison. With no pixels the vector is empty, and two empty displays compare equal.
std::vector<uint8_t> DrawnPixels()
{
    DisplayImage const& display = g_displayImage;
    std::vector<uint8_t> pixels;
    if (display.pixels == nullptr)
        return pixels;
    for (int32_t row = 0; row < display.builtHeight; ++row) {
        uint8_t const* line = display.pixels + size_t(row) * display.displayStride;
        pixels.insert(pixels.end(), line, line + size_t(display.builtWidth) * display.bytesPerPixel);
    }
    return pixels;
}

class OrientationPipelineTest : public ::testing::Test {
protected:
    // The viewer state lives in globals shared by every test, so view mode, filter and allocation
    // gate are reset before each one.
    void SetUp() override
    {
        PrepareViewerForPipeline(4000, 4000);
        g_viewMode = Standard;
        g_settings.interpolation = CatmullRom;
        SetAllocationGate(nullptr);
    }
    // Clears the gate even after a failed assertion, so a denying gate cannot reach the next test.
    void TearDown() override { SetAllocationGate(nullptr); }

    // Lays the source out at `zoom` for the orientation, as the zoom and turn commands do.
    bool Build(std::vector<uint8_t>& source, int32_t width, int32_t height, int32_t bytesPerPixel,
               double zoom, uint32_t orientation)
    {
        g_imageDocument.sourceWidth = width;
        g_imageDocument.sourceHeight = height;
        g_viewGeometry.standardZoom = zoom;
        g_imageDocument.orientation = orientation;
        // Layout takes no arguments, so the document size, zoom and orientation must be stored
        // before it runs; the build then follows that layout. The last argument is bits per pixel.
        LayoutStandardZoom();
        return BuildDisplayImage(false, orientation, source.data(), bytesPerPixel * 8);
    }

    // What a full rebuild at the orientation draws, leaving the current buffers in place.
    std::vector<uint8_t> RebuiltPixels(std::vector<uint8_t>& source, int32_t width, int32_t height,
                                       int32_t bytesPerPixel, double zoom, uint32_t orientation)
    {
        // The current display is set aside during the fresh build and put back afterwards, so the
        // mirrored state under test is neither drawn over nor freed. Build also rewrites the
        // document fields, but with the same size, zoom and orientation.
        SetAsideDisplay aside;
        SetDisplayAside(&aside);
        EXPECT_TRUE(Build(source, width, height, bytesPerPixel, zoom, orientation));
        std::vector<uint8_t> const pixels = DrawnPixels();
        PutDisplayBack(aside);
        return pixels;
    }
};

TEST_F(OrientationPipelineTest, MirrorsDrawWhatAFullRebuildDraws)
{
    // Each step passes orientation and axis to MirrorDisplayImage and then checks the result
    // against a from-scratch build.
    struct Step {
        uint32_t orientation;
        int32_t axis;
    };
    struct Sequence {
        char const* name;
        uint32_t start;
        std::vector<Step> steps;
    } const sequences[] = {
        {"flip and back", 0, {{8, 1}, {0, 1}}},
        {"both flips then a half turn", 0, {{16, 0}, {24, 1}, {26, 2}}},
        {"half turn of a quarter turn", 1, {{3, 2}, {11, 1}, {27, 0}}},
        {"top-bottom flip then back", 0, {{16, 0}, {0, 0}}},
        {"half turn then left-right", 0, {{2, 2}, {10, 1}, {2, 1}}},
    };
    // Own size, reduced and enlarged, with odd sizes.
    double const zooms[] = {1.0, 0.37, 2.3};
    // 37 × 23 is odd in both directions, for both pixel sizes, so rows may carry padding and
    // halving cannot land on whole pixels.
    for (int32_t bytesPerPixel : {3, 4}) {
        int32_t const width = 37, height = 23;
        std::vector<uint8_t> source = MakeSource(width, height, bytesPerPixel);
        for (double zoom : zooms) {
            for (Sequence const& sequence : sequences) {
                SCOPED_TRACE(sequence.name);
                SCOPED_TRACE(zoom);
                SCOPED_TRACE(bytesPerPixel);
                // Each sequence restarts from a fresh build at its start orientation. The geometry
                // and placement taken here let every mirror be checked for not moving or resizing
                // the picture.
                ASSERT_TRUE(Build(source, width, height, bytesPerPixel, zoom, sequence.start));
                ViewGeometry const geometry = g_viewGeometry;
                RECT const placement = g_displayImage.placement;
                for (Step const& step : sequence.steps) {
                    SCOPED_TRACE(step.orientation);
                    ASSERT_TRUE(MirrorDisplayImage(step.orientation, step.axis));
                    // A target of 26 is expected to be stored as 0; every other target is stored
                    // as given.
                    uint32_t const recorded = step.orientation == 26 ? 0 : step.orientation;
                    EXPECT_EQ(g_imageDocument.orientation, recorded);
                    // An orientation buffer exists exactly when the recorded orientation is not 0,
                    // so returning to 0 must release it.
                    EXPECT_EQ(g_displayImage.orientBuffer != nullptr, recorded != 0);
                    EXPECT_TRUE(DrawnPixels() == RebuiltPixels(source, width, height,
                                                               bytesPerPixel, zoom, recorded));
                    // At orientation 0 and own size the display points straight into the source
                    // memory instead of keeping a copy.
                    if (recorded == 0 && zoom == 1.0) {
                        EXPECT_EQ(g_displayImage.pixels, source.data());
                    }
                    // Compares the whole ViewGeometry byte for byte, so any field a mirror touches
                    // fails the check.
                    EXPECT_EQ(std::memcmp(&g_viewGeometry, &geometry, sizeof geometry), 0);
                    EXPECT_TRUE(EqualRect(&g_displayImage.placement, &placement));
                }
            }
        }
    }
}

TEST_F(OrientationPipelineTest, FlipOfAReducedPageMirrorsTheReductionWithoutResampling)
{
    std::vector<uint8_t> source = MakeSource(150, 97, 3);
    ASSERT_TRUE(Build(source, 150, 97, 3, 0.5, 0));
    uint8_t* const reduction = g_displayImage.resizeBuffer;
    std::vector<uint8_t> const reduced = DrawnPixels();
    // No allocation but the orientation buffer's may happen: resampling would need more.
    uint64_t const orientationBytes = g_displayImage.bufferBytes;
    // Kept static so the gate lambda can read the size without capturing anything.
    static uint64_t s_allowed;
    s_allowed = orientationBytes;
    SetAllocationGate([](uint64_t bytes) { return bytes == s_allowed; });
    ASSERT_TRUE(MirrorDisplayImage(8, 1));
    // The reduction buffer stays the same, so the flip reuses the reduced pixels rather than
    // resampling the source.
    EXPECT_EQ(g_displayImage.resizeBuffer, reduction);
    EXPECT_EQ(g_displayImage.pixels, g_displayImage.orientBuffer);
    std::vector<uint8_t> const mirrored = DrawnPixels();
    int32_t const width = g_displayImage.builtWidth;
    // DrawnPixels packs rows without padding, so a row is width × 3 bytes. If builtWidth were 75,
    // x = 0 would be compared with reduced x = 74.
    size_t const row = size_t(width) * 3;
    for (int32_t y = 0; y < g_displayImage.builtHeight; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(mirrored[y * row + x * 3 + c], reduced[y * row + (width - 1 - x) * 3 + c]);
}

TEST_F(OrientationPipelineTest, EmptyDisplayRecordsOnlyTheOrientation)
{
    std::vector<uint8_t> source = MakeSource(10, 10, 3);
    // At zoom 0.04 a 10 × 10 page builds no pixels, as the assertion below requires.
    ASSERT_TRUE(Build(source, 10, 10, 3, 0.04, 0));
    ASSERT_EQ(g_displayImage.pixels, nullptr);
    PipelineSnapshot const before = TakePipelineSnapshot();
    // With nothing drawn, each mirror only records the orientation. The steps 16, 24, 26 end at 0,
    // so the snapshot taken at 0 must match in full.
    ASSERT_TRUE(MirrorDisplayImage(16, 0));
    EXPECT_EQ(g_imageDocument.orientation, 16u);
    ASSERT_TRUE(MirrorDisplayImage(24, 1));
    ASSERT_TRUE(MirrorDisplayImage(26, 2));
    EXPECT_EQ(g_imageDocument.orientation, 0u);
    EXPECT_EQ(DifferencesFrom(before), "");
}

TEST_F(OrientationPipelineTest, FailuresLeaveThePictureAndOrientation)
{
    struct Case {
        char const* name;
        int32_t size;
        double zoom;
        uint32_t start;
        uint32_t next;
        int32_t axis;
        bool denyMemory;
    } const cases[] = {
        {"no memory for the orientation buffer", 37, 1.0, 0, 8, 1, true},
        {"no memory, reduced page", 150, 0.5, 0, 16, 0, true},
        // Built with the linear filter, which enlarges a 3 × 3 page; the cubic one cannot.
        {"enlargement fails, new orientation buffer", 3, 3.0, 0, 8, 1, false},
        {"enlargement fails, mirrored in place", 3, 3.0, 8, 24, 0, false},
        {"enlargement fails on the way back", 3, 3.0, 16, 0, 0, false},
        {"a quarter turn is not a mirror", 37, 1.0, 0, 1, 2, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t bytesPerPixel : {3, 4}) {
            std::vector<uint8_t> source = MakeSource(c.size, c.size, bytesPerPixel);
            // The page is built with the linear filter, and the cubic filter is restored before
            // mirroring, so any rebuild inside MirrorDisplayImage uses the cubic one.
            g_settings.interpolation = Linear;
            ASSERT_TRUE(Build(source, c.size, c.size, bytesPerPixel, c.zoom, c.start));
            g_settings.interpolation = CatmullRom;
            // The snapshot is taken after the build, so only changes made by the failed mirror
            // show up.
            PipelineSnapshot const before = TakePipelineSnapshot();
            if (c.denyMemory)
                SetAllocationGate([](uint64_t) { return false; });
            EXPECT_FALSE(MirrorDisplayImage(c.next, c.axis));
            // The gate is cleared before comparing, so that neither the comparison nor later
            // iterations are refused memory.
            SetAllocationGate(nullptr);
            EXPECT_EQ(DifferencesFrom(before), "");
        }
    }
}

}  // namespace
