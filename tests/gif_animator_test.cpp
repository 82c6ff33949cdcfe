// Animated GIF files: frames composed on the canvas step by step, with their positions, delays
// and disposal methods, and the canvas re-rendered into the display buffer at every zoom and
// orientation. The GIF files are written by the test with FreeImage's GIF writer.
#include "pipeline/AnimationMath.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/GifAnimator.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/PixelMemory.h"
#include "pipeline/ViewLayout.h"
#include "resample/Resample.h"
#include "shell/AppStartup.h"
#include "shell/SettingsStore.h"
#include "support/TestSupport.h"
#include "support/ViewerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Plain arithmetic.

TEST(AnimationMath, CanvasCoversTheLogicalScreenAndEveryFrame)
{
    // Each case starts from a logical screen and one frame given as left, top, width, height, and
    // the canvas grows to the frame's far edges. For example, a 10 × 8 screen with a frame at (8,
    // 6) sized 5 × 5 reaches 8 + 5 = 13 by 6 + 5 = 11. The last case shows the sum 131070 fits, so
    // no 16-bit wrap occurs.
    struct Case {
        int32_t logicalWidth, logicalHeight;
        FrameBounds frame;
        int32_t width, height;
    } const cases[] = {
        {10, 8, {0, 0, 10, 8}, 10, 8},
        {10, 8, {2, 3, 4, 4}, 10, 8},
        {0, 0, {0, 0, 3, 2}, 3, 2},
        {0, 0, {5, 7, 3, 2}, 8, 9},
        {10, 8, {8, 6, 5, 5}, 13, 11},
        {65535, 65535, {65535, 65535, 65535, 65535}, 131070, 131070},
    };
    // IncludeFrame only ever widens the size it is given, so width and height start as the logical
    // screen and are updated in place.
    for (Case const& c : cases) {
        int32_t width = c.logicalWidth, height = c.logicalHeight;
        IncludeFrame(c.frame, &width, &height);
        EXPECT_EQ(width, c.width) << c.frame.left << "," << c.frame.top;
        EXPECT_EQ(height, c.height) << c.frame.left << "," << c.frame.top;
    }
}

// A canvas is made up to 2^24 pixels whatever its frames, beyond that while its frames hold a
// 256th of its pixels, and never beyond FreeImage's limit of 2^31 - 1.
TEST(AnimationMath, CanvasIsMadeOnlyForFramesThatCanFillIt)
{
    // The threshold is frames × 256 ≥ canvas pixels. 4096 × 4097 is 16781312 pixels, and 65552 ×
    // 256 equals it exactly, while 65551 falls 256 short. 65535 × 32768 = 2147450880 is still
    // under 2^31 - 1, but 65536 × 32768 = 2^31 is not. A zero side is refused.
    struct Case {
        int32_t width, height;
        uint64_t framePixels;
        bool made;
    } const cases[] = {
        {40, 30, 1, true},
        {4096, 4096, 1, true},
        {4096, 4097, 65551, false},
        {4096, 4097, 65552, true},
        {8192, 8192, 2, false},
        {8192, 8192, 8192 * 8192, true},
        {65535, 32768, 65535ull * 32768, true},
        {65536, 32768, 65536ull * 32768, false},
        {65535, 65535, 65535ull * 65535, false},
        {0, 30, 1, false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(CanvasWorthMaking(c.width, c.height, c.framePixels), c.made)
            << c.width << " x " << c.height << ", frames of " << c.framePixels << " pixels";
    }
}

// The canvas here is 10 × 8. A rectangle starting left of or above it loses the part outside: (-2,
// -1) sized 4 × 4 becomes (0, 0) sized 2 × 3. Any rectangle with no area left, including one
// starting exactly at the canvas's right or bottom edge, comes back as all zeros.
TEST(AnimationMath, RectanglesAreClippedToTheCanvas)
{
    struct Case {
        FrameBounds rect;
        FrameBounds clipped;
    } const cases[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
        {{8, 6, 5, 5}, {8, 6, 2, 2}},
        {{-2, -1, 4, 4}, {0, 0, 2, 3}},
        {{10, 0, 1, 1}, {0, 0, 0, 0}},
        {{0, 8, 1, 1}, {0, 0, 0, 0}},
        {{0, 0, 0, 5}, {0, 0, 0, 0}},
    };
    for (Case const& c : cases) {
        FrameBounds const clipped = ClipToCanvas(c.rect, 10, 8);
        EXPECT_EQ(clipped.left, c.clipped.left);
        EXPECT_EQ(clipped.top, c.clipped.top);
        EXPECT_EQ(clipped.width, c.clipped.width);
        EXPECT_EQ(clipped.height, c.clipped.height);
        // RectBytes counts four bytes per pixel of the clipped rectangle, so an empty clip costs
        // nothing.
        EXPECT_EQ(RectBytes(clipped), uint64_t(c.clipped.width) * c.clipped.height * 4);
    }
}

// A frame hanging over the canvas's bottom right corner: only the part on the canvas is drawn,
// row for row, with premultiplied pixels laid over what was there.
TEST(AnimationMath, FrameIsLaidOverTheCanvasFromTheTopOfThePicture)
{
    // The canvas pixel 0xFF102030 is opaque with red 0x10, green 0x20 and blue 0x30, stored
    // little-endian BGRA and bottom-up.
    int32_t const width = 3, height = 3;
    std::vector<uint32_t> canvas(width * height, 0xFF102030u);
    // Frame rows bottom-up: the bottom row is cut off, as is the right column.
    uint32_t const frame[2][2] = {
        {0xFF0000FFu, 0xFF0000FFu},   // picture row 1: off the canvas
        {0x80004000u, 0x00000000u},   // picture row 0: half-transparent green, transparent
    };
    // The frame's stride of 8 bytes is two 4-byte pixels per row. Its rows are bottom-up like the
    // canvas's.
    CanvasPixels const pixels = {reinterpret_cast<uint8_t*>(canvas.data()), width, height};
    // The frame sits at (2, 2), sized 2 × 2, so on a 3 × 3 canvas only its top-left pixel lands,
    // at the picture's bottom-right corner.
    ComposeFrame(pixels, {2, 2, 2, 2}, reinterpret_cast<uint8_t const*>(frame), 8);
    // Canvas row 0 is the bottom of the picture: (2, 2) from the top.
    uint32_t const blended = canvas[2];
    // A source over with alpha 0x80 keeps 127/255 of the destination, rounded by adding 127 before
    // dividing. Alpha is 0x80 + (0xFF × 127 + 127) / 255 = 128 + 127 = 0xFF. The colours are the
    // source's premultiplied value plus the scaled destination.
    EXPECT_EQ(blended >> 24, 0xFFu);
    EXPECT_EQ((blended >> 16) & 0xFF, (0x10 * 127 + 127) / 255);
    EXPECT_EQ((blended >> 8) & 0xFF, 0x40 + (0x20 * 127 + 127) / 255);
    EXPECT_EQ(blended & 0xFF, (0x30 * 127 + 127) / 255);
    for (int32_t i = 0; i < width * height; ++i) {
        if (i != 2) {
            EXPECT_EQ(canvas[i], 0xFF102030u) << i;
        }
    }

    // Rectangles are in top-down picture coordinates: the picture's top row is the last row in
    // memory. So (0, 0) sized 2 × 1 clears indices 6 and 7 and leaves index 8.
    FillCanvasRect(pixels, {0, 0, 2, 1}, 0);
    EXPECT_EQ(canvas[6], 0u);
    EXPECT_EQ(canvas[7], 0u);
    EXPECT_EQ(canvas[8], 0xFF102030u);
}

TEST(AnimationMath, TimerPeriod)
{
    // A positive delay is used as the timer period unchanged. Zero or a negative delay falls back
    // to ZeroDelayCyclePeriod.
    EXPECT_EQ(AnimationPeriod(100), 100u);
    EXPECT_EQ(AnimationPeriod(1), 1u);
    EXPECT_EQ(AnimationPeriod(0), ZeroDelayCyclePeriod);
    EXPECT_EQ(AnimationPeriod(-5), ZeroDelayCyclePeriod);
    // OpaquePixel packs alpha into the top byte, then red, green and blue, matching the canvas's
    // BGRA byte order.
    EXPECT_EQ(OpaquePixel(255, 0, 0), 0xFFFF0000u);
}

// ---------------------------------------------------------------------------------------------
// GIF fixtures: frames drawn with letters. '.' is transparent; '*' in an expected canvas is
// the background (the GIF's background colour, else transparent black).

struct Colour {
    char letter;
    BYTE red, green, blue;
};

// The entry order sets the palette indices. Index 0 is '.', the only index MakeFrame marks
// transparent.
Colour const Palette[] = {
    {'.', 1, 2, 3},   {'R', 255, 0, 0}, {'G', 0, 255, 0},   {'B', 0, 0, 255},
    {'W', 255, 255, 255}, {'Y', 255, 255, 0}, {'C', 0, 255, 255}, {'M', 255, 0, 255},
};
// PaletteSize must equal the number of Palette entries. IndexOf searches that many, and MakeFrame
// copies that many into each frame's palette and the global palette.
int const PaletteSize = 8;
// Cyan is the background colour, which is why the brush is checked against RGB(0, 255, 255).
char const BackgroundLetter = 'C';

// A linear search by letter. An unknown letter records a non-fatal failure and yields index 0, the
// transparent entry.
BYTE IndexOf(char letter)
{
    for (int i = 0; i < PaletteSize; ++i) {
        if (Palette[i].letter == letter)
            return static_cast<BYTE>(i);
    }
    ADD_FAILURE() << "no colour " << letter;
    return 0;
}

// The premultiplied canvas pixel a letter stands for, little-endian BGRA.
uint32_t PixelOf(char letter, bool background)
{
    // '*' is the background: the background letter's colour when the GIF has one, otherwise '_',
    // which is transparent black.
    if (letter == '*')
        letter = background ? BackgroundLetter : '_';
    if (letter == '_')
        return 0;
    Colour const& colour = Palette[IndexOf(letter)];
    return OpaquePixel(colour.red, colour.green, colour.blue);
}

// left and top place the frame on the logical screen. rows are top-down strings of equal length.
// delay and disposal are written as the frame's FrameTime and DisposalMethod tags.
struct FrameParams {
    int left, top;
    std::vector<std::string> rows;
    int32_t delay;
    uint8_t disposal;
};

// canvas is top-down, one letter per canvas pixel. delay is the frameDelay the canvas must report
// after the step.
struct StepParams {
    std::vector<std::string> canvas;
    int32_t delay;
};

struct AnimationParams {
    std::string name;
    int logicalWidth, logicalHeight;
    // Writes a global palette on every page and a background colour on the first page. The
    // expected canvases then read '*' as cyan.
    bool background;
    // Frames take their colours from the global palette (needs a background colour).
    bool noLocalPalette;
    std::vector<FrameParams> frames;
    // The canvas after the load's own step, then after every further step.
    std::vector<StepParams> steps;
};

// Builds one 8-bit page for WriteGif from a frame's letter rows, carrying its placement, timing
// and disposal in animation tags.
FIBITMAP* MakeFrame(AnimationParams const& gif, size_t index)
{
    FrameParams const& frame = gif.frames[index];
    int const width = static_cast<int>(frame.rows[0].size());
    int const height = static_cast<int>(frame.rows.size());
    // An 8-bit FreeImage bitmap has a 256-entry palette. Only the first PaletteSize entries are
    // set, and the letters never index past them.
    FIBITMAP* dib = FreeImage_Allocate(width, height, 8);
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    RGBQUAD colours[PaletteSize] = {};
    for (int i = 0; i < PaletteSize; ++i) {
        colours[i].rgbRed = Palette[i].red;
        colours[i].rgbGreen = Palette[i].green;
        colours[i].rgbBlue = Palette[i].blue;
        palette[i] = colours[i];
    }
    bool transparent = false;
    for (int y = 0; y < height; ++y) {
        // FreeImage stores scanlines bottom-up, so the frame's top row y goes to scanline height -
        // 1 - y.
        BYTE* line = FreeImage_GetScanLine(dib, height - 1 - y);
        for (int x = 0; x < width; ++x) {
            line[x] = IndexOf(frame.rows[y][x]);
            // A transparency table is written only when some '.' occurs, so fully opaque frames
            // carry none.
            transparent = transparent || frame.rows[y][x] == '.';
        }
    }
    if (transparent) {
        // All 256 entries are opaque except index 0, the '.' entry.
        BYTE table[256];
        std::memset(table, 255, sizeof table);
        table[0] = 0;
        FreeImage_SetTransparencyTable(dib, table, 256);
    }
    // WORD holds positions up to 65535, which the large-canvas test relies on.
    WORD const left = static_cast<WORD>(frame.left), top = static_cast<WORD>(frame.top);
    LONG const delay = frame.delay;
    BYTE const disposal = frame.disposal, noLocalPalette = gif.noLocalPalette ? 1 : 0;
    // Each tag gets an element count and a byte length matching its type: 2 bytes for SHORT, 4 for
    // LONG, 1 for BYTE.
    SetAnimationTag(dib, "FrameLeft", FIDT_SHORT, &left, 1, 2);
    SetAnimationTag(dib, "FrameTop", FIDT_SHORT, &top, 1, 2);
    SetAnimationTag(dib, "FrameTime", FIDT_LONG, &delay, 1, 4);
    SetAnimationTag(dib, "DisposalMethod", FIDT_BYTE, &disposal, 1, 1);
    SetAnimationTag(dib, "NoLocalPalette", FIDT_BYTE, &noLocalPalette, 1, 1);
    // The writer passes every page through a GIF of its own, so a page without a local
    // palette needs the global one too.
    if (gif.background)
        SetAnimationTag(dib, "GlobalPalette", FIDT_PALETTE, colours, PaletteSize,
                        PaletteSize * 4);
    // Only the first page carries the logical screen size, the loop count and the background
    // colour.
    if (index == 0) {
        WORD const logicalWidth = static_cast<WORD>(gif.logicalWidth);
        WORD const logicalHeight = static_cast<WORD>(gif.logicalHeight);
        LONG const loop = 0;
        SetAnimationTag(dib, "LogicalWidth", FIDT_SHORT, &logicalWidth, 1, 2);
        SetAnimationTag(dib, "LogicalHeight", FIDT_SHORT, &logicalHeight, 1, 2);
        SetAnimationTag(dib, "Loop", FIDT_LONG, &loop, 1, 4);
        if (gif.background) {
            RGBQUAD colour = colours[IndexOf(BackgroundLetter)];
            FreeImage_SetBackgroundColor(dib, &colour);
        }
    }
    return dib;
}

// Appends one page per frame in order, so page index equals frame index. Returns true only if the
// file was opened and closing it succeeded.
bool WriteGif(AnimationParams const& gif, std::wstring const& path)
{
    // Each wide character is narrowed to one char for FreeImage's char-based file name.
    std::string const narrowPath(path.begin(), path.end());
    FIMULTIBITMAP* writer = FreeImage_OpenMultiBitmap(FIF_GIF, narrowPath.c_str(), TRUE, FALSE,
                                                      TRUE, 0);
    if (writer == nullptr)
        return false;
    for (size_t i = 0; i < gif.frames.size(); ++i) {
        FIBITMAP* frame = MakeFrame(gif, i);
        // MakeFrame's bitmap is unloaded right after appending, so each frame is built and
        // released within one pass of the loop.
        FreeImage_AppendPage(writer, frame);
        FreeImage_Unload(frame);
    }
    return FreeImage_CloseMultiBitmap(writer, 0) != FALSE;
}

// Frames with every disposal method over a canvas whose last row only the background fills.
AnimationParams Disposals(bool background)
{
    // On a 6 × 5 screen, the red first frame leaves row 4 to the background. The green frame is
    // cleared to background on the next step, leaving R** over R**. The blue frame is undone to
    // what it covered, bringing back RRR and the background row. The white frame stays. The fifth
    // step wraps round: the canvas starts over from background and shows only the first frame
    // again.
    return {background ? "disposals, background colour" : "disposals, no background colour",
            6, 5, background, false,
            {{0, 0, {"RRRRRR", "RRRRRR", "RRRRRR", "RRRRRR"}, 100, DisposalLeave},
             {1, 1, {"GG", "G."}, 200, DisposalBackground},
             {3, 2, {"BB", "BB", "BB"}, 300, DisposalPrevious},
             {0, 4, {"WWW"}, 400, DisposalNone}},
            {{{"RRRRRR", "RRRRRR", "RRRRRR", "RRRRRR", "******"}, 100},
             {{"RRRRRR", "RGGRRR", "RGRRRR", "RRRRRR", "******"}, 200},
             {{"RRRRRR", "R**RRR", "R**BBR", "RRRBBR", "***BB*"}, 300},
             {{"RRRRRR", "R**RRR", "R**RRR", "RRRRRR", "WWW***"}, 400},
             {{"RRRRRR", "RRRRRR", "RRRRRR", "RRRRRR", "******"}, 100},
             {{"RRRRRR", "RGGRRR", "RGRRRR", "RRRRRR", "******"}, 200}}};
}

// A frame placed down from the top, shown only together with the frame after it.
AnimationParams ZeroDelayAndFrameTop()
{
    // The red frame's delay is 0, so the step after the load composes it and the green frame
    // together and reports 70. There is no step showing red over yellow without green. Frames use
    // the global palette only.
    return {"frame top and a zero delay, global palette",
            4, 6, true, true,
            {{0, 0, {"YYYY", "YYYY", "YYYY", "YYYY", "YYYY", "YYYY"}, 50, DisposalLeave},
             {1, 3, {"RR", "RR"}, 0, DisposalLeave},
             {0, 5, {"GGGG"}, 70, DisposalLeave}},
            {{{"YYYY", "YYYY", "YYYY", "YYYY", "YYYY", "YYYY"}, 50},
             {{"YYYY", "YYYY", "YYYY", "YRRY", "YRRY", "GGGG"}, 70},
             {{"YYYY", "YYYY", "YYYY", "YYYY", "YYYY", "YYYY"}, 50}}};
}

// A logical screen of 0 × 0 and a frame beyond the first: the canvas covers both frames.
AnimationParams EmptyLogicalScreen(bool background)
{
    // The canvas is max(3, 2 + 3) = 5 wide and max(2, 1 + 3) = 4 high. The green frame's '.' at
    // (3, 2) lies beyond the red frame, so background shows through.
    return {background ? "0 x 0 logical screen, background colour"
                       : "0 x 0 logical screen, no background colour",
            0, 0, background, false,
            {{0, 0, {"RRR", "RRR"}, 10, DisposalLeave},
             {2, 1, {"GGG", "G.G", "GGG"}, 20, DisposalLeave}},
            {{{"RRR**", "RRR**", "*****", "*****"}, 10},
             {{"RRR**", "RRGGG", "**G*G", "**GGG"}, 20},
             {{"RRR**", "RRR**", "*****", "*****"}, 10}}};
}

// Every delay 0: each step composes the whole cycle.
AnimationParams AllZeroDelays(bool background)
{
    // Each step composes all three frames. The red frame's two '.' and the green pixel, disposed
    // to background, leave '*'. Every step therefore ends on the same canvas with delay 0.
    return {background ? "all delays 0, background colour" : "all delays 0, no background colour",
            4, 4, background, false,
            {{0, 0, {"RRRR", "R..R", "RRRR", "RRRR"}, 0, DisposalLeave},
             {0, 0, {"G"}, 0, DisposalBackground},
             {3, 3, {"B"}, 0, DisposalLeave}},
            {{{"*RRR", "R**R", "RRRR", "RRRB"}, 0},
             {{"*RRR", "R**R", "RRRR", "RRRB"}, 0},
             {{"*RRR", "R**R", "RRRR", "RRRB"}, 0}}};
}

std::vector<AnimationParams> Animations()
{
    return {Disposals(true),          Disposals(false),         ZeroDelayAndFrameTop(),
            EmptyLogicalScreen(true), EmptyLogicalScreen(false), AllZeroDelays(true),
            AllZeroDelays(false)};
}

// How the view shows the GIF while it plays.
struct ViewCase {
    // zoom is the standard zoom, orientation goes to the document and the display build as given,
    // and interpolation becomes the setting while the view plays.
    char const* name;
    double zoom;
    uint32_t orientation;
    uint32_t interpolation;
};

// The first entry leaves the view untouched, so the display uses the canvas bits directly.
// Views[1], [4] and [5] are reused by later tests for their reduce, turn or enlarge paths.
ViewCase const Views[] = {
    {"zoom 1", 1.0, 0, BSpline},
    {"reduced", 0.6, 0, BSpline},
    {"enlarged", 3.5, 0, BSpline},
    {"turned", 1.0, 1, BSpline},
    {"reduced and turned", 0.7, 3, BSpline},
    {"enlarged, turned and mirrored", 2.5, 9, Linear},
};

// Reads canvas pixel (x, y) counted from the picture's top. The canvas is bottom-up with rows of
// exactly width × 4 bytes.
uint32_t CanvasPixel(int x, int y)
{
    int32_t const width = g_animationCanvas.canvasRect.right;
    int32_t const height = g_animationCanvas.canvasRect.bottom;
    uint32_t pixel;
    std::memcpy(&pixel, g_animationCanvas.canvasBits + (size_t(height - 1 - y) * width + x) * 4, 4);
    return pixel;
}

// Reads display pixel (x, y) counted from the top. The display is bottom-up with its own
// displayStride, which may exceed builtWidth × 4.
uint32_t DisplayPixel(int x, int y)
{
    DisplayImage const& display = g_displayImage;
    uint32_t pixel;
    std::memcpy(&pixel,
                display.pixels + size_t(display.builtHeight - 1 - y) * display.displayStride + x * 4,
                4);
    return pixel;
}

// Copies the whole built display so it can be compared byte for byte after the buffer is
// rewritten. With no display pixels the copy is empty.
std::vector<uint8_t> DisplayBytes()
{
    DisplayImage const& display = g_displayImage;
    if (display.pixels == nullptr)
        return {};
    return std::vector<uint8_t>(display.pixels,
                                display.pixels + size_t(display.displayStride) * display.builtHeight);
}

// Reads a whole file, cuts or spoils it, and writes it back.
std::vector<BYTE> DamagedFrameData(std::vector<BYTE> gif, int damagedFrame)
{
    // Walks the GIF block layout: a 6-byte header, then a 7-byte logical screen descriptor whose
    // packed byte is at its offset 4. A global colour table follows if the top bit is set, holding
    // 3 × 2^(n+1) bytes. For n = 7 that is 3 × 256 = 768 bytes.
    size_t at = 6;
    BYTE const screenFlags = gif[at + 4];
    at += 7;
    if (screenFlags & 0x80)
        at += 3 * (size_t(2) << (screenFlags & 7));
    int frame = 0;
    // Blocks run until the trailer byte 0x3B or the end of the data.
    while (at < gif.size() && gif[at] != 0x3B) {
        bool spoil = false;
        if (gif[at] == 0x21) {
            // An extension is its introducer and label, then data sub-blocks that the loop below
            // skips.
            at += 2;
        } else {
            // An image descriptor is 10 bytes with its packed byte last. An optional local colour
            // table sized as above follows, then one byte of minimum code size before the image
            // data sub-blocks.
            BYTE const imageFlags = gif[at + 9];
            at += 10;
            if (imageFlags & 0x80)
                at += 3 * (size_t(2) << (imageFlags & 7));
            at += 1;
            // Images are counted from 0. Only the chosen image's data bytes are overwritten, so
            // the block lengths and the rest of the file still parse.
            spoil = frame++ == damagedFrame;
        }
        // Sub-blocks are a length byte and that many data bytes. A zero length ends the chain and
        // is skipped after the loop.
        while (gif[at] != 0) {
            size_t const length = gif[at];
            if (spoil)
                std::memset(&gif[at + 1], 0xFF, length);
            at += 1 + length;
        }
        at += 1;
    }
    return gif;
}

class GifAnimatorTest : public ::testing::Test {
protected:
    // Every test starts at actual size in standard mode with B-spline interpolation and no
    // allocation limits.
    void SetUp() override
    {
        EnsureFreeImage();
        view_ = PrepareViewerForPipeline(800, 600);
        g_viewMode = Standard;
        g_settings.standardFitMode = ActualSize;
        g_settings.fullScreenFitMode = FitLargeOnly;
        g_settings.interpolation = BSpline;
        SetAllocationGate(nullptr);
        LimitAlignedAllocation(SIZE_MAX);
    }

    // Lifts any allocation limit a failed assertion left behind, and stops the animation timer so
    // it cannot fire into the next test.
    void TearDown() override
    {
        SetAllocationGate(nullptr);
        LimitAlignedAllocation(SIZE_MAX);
        KillTimer(view_, AnimationTimer);
    }

    // A write failure is recorded against the GIF's name, but the path is still returned, so the
    // load that follows reports the failure as well.
    std::wstring Write(AnimationParams const& gif, std::wstring const& name)
    {
        std::wstring const path = folder_.File(name);
        EXPECT_TRUE(WriteGif(gif, path)) << gif.name;
        return path;
    }

    // Turns and zooms the playing GIF as the view commands do, and starts it again from its
    // first frame.
    void ShowAs(ViewCase const& view)
    {
        // The interpolation is set even for the untouched view. That view needs no rebuild, since
        // the display already shows the canvas.
        g_settings.interpolation = view.interpolation;
        if (view.zoom == 1.0 && view.orientation == 0)
            return;
        g_imageDocument.orientation = view.orientation;
        g_viewGeometry.standardZoom = view.zoom;
        LayoutStandardZoom();
        // The display is rebuilt from the canvas through the new zoom and orientation before the
        // animation restarts. The buffers a step re-renders into therefore already exist.
        ASSERT_TRUE(BuildDisplayImage(false, view.orientation, g_displayImage.sourceBits, 32));
        // With currentPage at 0, AdvanceAnimation composes the first frame again, so the caller
        // checks steps[0] under the new view.
        g_imageDocument.currentPage = 0;
        AdvanceAnimation(view_);
    }

    // canvasRect's right and bottom are the canvas size. The first differing pixel stops the check
    // with its position.
    static void ExpectCanvas(AnimationParams const& gif, StepParams const& step)
    {
        int const height = static_cast<int>(step.canvas.size());
        int const width = static_cast<int>(step.canvas[0].size());
        ASSERT_EQ(g_animationCanvas.canvasRect.right, width);
        ASSERT_EQ(g_animationCanvas.canvasRect.bottom, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(CanvasPixel(x, y), PixelOf(step.canvas[y][x], gif.background))
                    << "canvas (" << x << ", " << y << ")";
        }
        EXPECT_EQ(g_animationCanvas.frameDelay, step.delay);
    }

    // The display buffer as re-rendered by the step must be exactly what a full build makes of
    // the same canvas.
    void ExpectDisplay(AnimationParams const& gif, StepParams const& step, ViewCase const& view)
    {
        DisplayImage const& display = g_displayImage;
        ASSERT_NE(display.pixels, nullptr);
        // At zoom 1 without turning, the display must point at the canvas itself, so each composed
        // frame shows without a copy.
        if (view.zoom == 1.0 && view.orientation == 0) {
            EXPECT_EQ(display.pixels, g_animationCanvas.canvasBits);
            return;
        }
        // The display is height × width. Display pixel (x, y) shows canvas column y, row height -
        // 1 - x: the picture's bottom-left pixel becomes the top-left one.
        if (view.zoom == 1.0 && view.orientation == 1) {
            // Turned clockwise: the picture's left column becomes its top row.
            int const height = static_cast<int>(step.canvas.size());
            int const width = static_cast<int>(step.canvas[0].size());
            ASSERT_EQ(display.builtWidth, height);
            ASSERT_EQ(display.builtHeight, width);
            for (int y = 0; y < width; ++y) {
                for (int x = 0; x < height; ++x)
                    ASSERT_EQ(DisplayPixel(x, y),
                              PixelOf(step.canvas[height - 1 - x][y], gif.background))
                        << "display (" << x << ", " << y << ")";
            }
            return;
        }
        // For zoomed or turned views, the stepped bytes are saved, the display is built again from
        // scratch, and the two must match exactly.
        std::vector<uint8_t> const stepped = DisplayBytes();
        ASSERT_TRUE(BuildDisplayImage(false, view.orientation, g_displayImage.sourceBits, 32));
        EXPECT_TRUE(stepped == DisplayBytes()) << "the step's display differs from a full build";
    }

    TempFolder folder_;
    HWND view_ = nullptr;
};

TEST_F(GifAnimatorTest, FramesAreComposedAndShownStepByStep)
{
    int file = 0;
    // Each GIF is written once, then reloaded for each view, so every view starts from the load's
    // own step.
    for (AnimationParams const& gif : Animations()) {
        std::wstring const path = Write(gif, L"anim" + std::to_wstring(file++) + L".gif");
        for (ViewCase const& view : Views) {
            SCOPED_TRACE(gif.name + ", " + view.name);
            // A previous view may have left Linear set, and the load must see the fixture's
            // interpolation.
            g_settings.interpolation = BSpline;
            ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
            ASSERT_TRUE(g_imageDocument.isAnimated);
            ASSERT_EQ(g_imageDocument.pageCount, gif.frames.size());
            if (gif.background) {
                LOGBRUSH brush = {};
                // GetObjectW returns the bytes it filled. Getting the full LOGBRUSH size shows the
                // background brush is a live brush.
                ASSERT_EQ(GetObjectW(g_animationCanvas.backgroundBrush, sizeof brush, &brush),
                          static_cast<int>(sizeof brush));
                EXPECT_EQ(brush.lbColor, RGB(0, 255, 255));
            } else {
                EXPECT_EQ(g_animationCanvas.backgroundBrush, nullptr);
            }
            ShowAs(view);
            for (size_t s = 0; s < gif.steps.size(); ++s) {
                SCOPED_TRACE("step " + std::to_string(s + 1));
                if (s > 0)
                    AdvanceAnimation(view_);
                ExpectCanvas(gif, gif.steps[s]);
                ExpectDisplay(gif, gif.steps[s], view);
                // An ASSERT inside ExpectCanvas or ExpectDisplay returns only from that helper, so
                // the test stops here instead.
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

TEST_F(GifAnimatorTest, StepsAllocateNothingAndKeepTheDisplayBuffers)
{
    AnimationParams const gif = Disposals(true);
    std::wstring const path = Write(gif, L"buffers.gif");
    ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
    // Views[4] both reduces and turns, so the step needs both the resize buffer and the orient
    // buffer.
    ShowAs(Views[4]);
    ASSERT_NE(g_displayImage.resizeBuffer, nullptr);
    ASSERT_NE(g_displayImage.orientBuffer, nullptr);
    PipelineSnapshot const before = TakePipelineSnapshot();

    // With every allocation refused, any step that tried to allocate would fail. The unchanged
    // pointers and composite bitmap show each step reuses what the load built.
    SetAllocationGate([](uint64_t) { return false; });
    for (size_t s = 1; s < gif.steps.size(); ++s) {
        AdvanceAnimation(view_);
        ExpectCanvas(gif, gif.steps[s]);
        EXPECT_EQ(g_displayImage.pixels, before.display.pixels);
        EXPECT_EQ(g_displayImage.resizeBuffer, before.display.resizeBuffer);
        EXPECT_EQ(g_displayImage.orientBuffer, before.display.orientBuffer);
        EXPECT_EQ(GetCurrentObject(g_windows.compositeDC, OBJ_BITMAP), before.compositeBitmap);
    }
    // The gate is lifted before ExpectDisplay, whose full build may allocate.
    SetAllocationGate(nullptr);
    ExpectDisplay(gif, gif.steps.back(), Views[4]);
}

// Without memory for the resampler the step still composes; the view keeps the frame before
// until the next step succeeds.
TEST_F(GifAnimatorTest, FailedResamplingKeepsThePreviousFrameShown)
{
    AnimationParams const gif = Disposals(true);
    std::wstring const path = Write(gif, L"resample.gif");
    // A reduced B-spline view and an enlarged Linear view, so the failure is tried on each
    // resampling direction.
    for (ViewCase const& view : {Views[1], Views[5]}) {
        SCOPED_TRACE(view.name);
        ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
        ShowAs(view);
        std::vector<uint8_t> const shown = DisplayBytes();
        // Only the aligned allocations used for resampling are refused, for this one step.
        LimitAlignedAllocation(0);
        AdvanceAnimation(view_);
        LimitAlignedAllocation(SIZE_MAX);
        ExpectCanvas(gif, gif.steps[1]);
        EXPECT_TRUE(DisplayBytes() == shown);
        AdvanceAnimation(view_);
        ExpectCanvas(gif, gif.steps[2]);
        ExpectDisplay(gif, gif.steps[2], view);
    }
}

// Zoomed out to nothing: the frames go on being composed, nothing is drawn, and zooming back
// in shows the frame the animation has reached.
TEST_F(GifAnimatorTest, EmptyDisplayKeepsComposing)
{
    AnimationParams const gif = Disposals(false);
    std::wstring const path = Write(gif, L"empty.gif");
    ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
    // On the 6 × 5 canvas, a zoom of 0.05 makes a display under one pixel each way, which builds
    // with no pixels.
    g_viewGeometry.standardZoom = 0.05;
    LayoutStandardZoom();
    ASSERT_TRUE(BuildDisplayImage(false, 0, g_displayImage.sourceBits, 32));
    ASSERT_EQ(g_displayImage.pixels, nullptr);
    AdvanceAnimation(view_);
    AdvanceAnimation(view_);
    ExpectCanvas(gif, gif.steps[2]);
    EXPECT_EQ(g_displayImage.pixels, nullptr);
    // The timer is still running after steps with nothing to draw. KillTimer succeeds only for a
    // live timer.
    EXPECT_TRUE(KillTimer(view_, AnimationTimer));

    g_viewGeometry.standardZoom = 2.0;
    LayoutStandardZoom();
    ASSERT_TRUE(BuildDisplayImage(false, 0, g_displayImage.sourceBits, 32));
    // One more step after zooming in lands on the fourth canvas, drawn at the new zoom.
    AdvanceAnimation(view_);
    ExpectCanvas(gif, gif.steps[3]);
    ExpectDisplay(gif, gif.steps[3], {"enlarged", 2.0, 0, BSpline});
}

// Polls up to 5000 ms for the view's animation timer message. Unsigned subtraction keeps the
// elapsed time right across a tick-count wrap. WM_TIMER messages of other timers are removed and
// dropped.
bool WaitForAnimationTimer(HWND view)
{
    DWORD const start = GetTickCount();
    MSG message;
    while (GetTickCount() - start < 5000) {
        if (PeekMessageW(&message, view, WM_TIMER, WM_TIMER, PM_REMOVE) &&
            message.wParam == AnimationTimer)
            return true;
        Sleep(5);
    }
    return false;
}

TEST_F(GifAnimatorTest, TimerRunsAtTheDelayOfTheLastComposedFrame)
{
    AnimationParams const gif = ZeroDelayAndFrameTop();
    std::wstring const path = Write(gif, L"timer.gif");
    ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
    // After the load, the first frame is composed, currentPage names the next page to compose, and
    // page 0 is the one shown.
    EXPECT_EQ(g_animationCanvas.frameDelay, 50);
    EXPECT_EQ(g_imageDocument.currentPage, 1u);
    EXPECT_EQ(g_imageDocument.currentDecoded, g_imageDocument.decodedPages[0]);
    ASSERT_TRUE(WaitForAnimationTimer(view_));

    AdvanceAnimation(view_);
    // The zero-delay page 1 and page 2 were composed in one step. The delay is page 2's 70, the
    // shown pages are page 2's, and currentPage has wrapped to 0.
    EXPECT_EQ(g_animationCanvas.frameDelay, 70);
    EXPECT_EQ(g_imageDocument.currentPage, 0u);
    EXPECT_EQ(g_imageDocument.currentDecoded, g_imageDocument.decodedPages[2]);
    EXPECT_EQ(g_imageDocument.currentDisplay, g_imageDocument.displayPages[2]);
    ASSERT_TRUE(WaitForAnimationTimer(view_));

    // A GIF of only zero delays keeps running, composing a whole cycle per step.
    std::wstring const zero = Write(AllZeroDelays(true), L"zero.gif");
    ASSERT_EQ(LoadImageFile(zero.c_str(), view_), LoadOk);
    // A zero frameDelay still leaves a timer running, with the period AnimationPeriod gives for 0.
    EXPECT_EQ(g_animationCanvas.frameDelay, 0);
    EXPECT_EQ(g_imageDocument.currentPage, 0u);
    EXPECT_TRUE(WaitForAnimationTimer(view_));

    // A one-frame GIF is a still image: no canvas, no brush, no timer.
    AnimationParams still = Disposals(true);
    // One frame is left, so the page count is 1.
    still.frames.resize(1);
    std::wstring const single = Write(still, L"single.gif");
    ASSERT_EQ(LoadImageFile(single.c_str(), view_), LoadOk);
    EXPECT_FALSE(g_imageDocument.isAnimated);
    EXPECT_EQ(g_animationCanvas.canvasOldBitmap, nullptr);
    EXPECT_EQ(g_animationCanvas.canvasBits, nullptr);
    EXPECT_EQ(g_animationCanvas.backgroundBrush, nullptr);
    EXPECT_EQ(g_animationCanvas.savedPixels, nullptr);
    EXPECT_FALSE(KillTimer(view_, AnimationTimer));
    // A still image is shown from its own page's bits, with no canvas in between.
    EXPECT_EQ(g_displayImage.sourceBits, FreeImage_GetBits(g_imageDocument.currentDisplay));
}

// A frame whose image data is garbage decodes to nothing drawable; the animation goes on.
TEST_F(GifAnimatorTest, DamagedFrameIsDrawnAsFarAsItDecodes)
{
    // The damaged green frame changes no pixel, so step 2 matches step 1. Its delay of 20 still
    // applies, and the blue frame is drawn next.
    AnimationParams const gif = {"damaged",
                                4, 3, true, false,
                                {{0, 0, {"RRRR", "RRRR", "RRRR"}, 10, DisposalLeave},
                                 {1, 1, {"G.", "GG"}, 20, DisposalLeave},
                                 {0, 0, {"B"}, 30, DisposalLeave}},
                                {{{"RRRR", "RRRR", "RRRR"}, 10},
                                 {{"RRRR", "RRRR", "RRRR"}, 20},
                                 {{"BRRR", "RRRR", "RRRR"}, 30}}};
    std::wstring const path = Write(gif, L"damaged.gif");
    // Frame index 1 is the green frame. Its image data becomes 0xFF bytes while the file still
    // holds three images.
    ASSERT_TRUE(WriteBytes(path, DamagedFrameData(ReadBytes(path), 1)));
    ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
    ASSERT_EQ(g_imageDocument.pageCount, 3u);
    for (size_t s = 0; s < gif.steps.size(); ++s) {
        SCOPED_TRACE("step " + std::to_string(s + 1));
        if (s > 0)
            AdvanceAnimation(view_);
        ExpectCanvas(gif, gif.steps[s]);
    }
}

// Records the largest pixel memory or surface asked for, and refuses anything from 1 GB.
struct Requests {
    // Static, so the captureless Gate can be passed as the allocation gate. It is reset before
    // each load.
    static uint64_t largest;
    static bool Gate(uint64_t bytes)
    {
        largest = std::max(largest, bytes);
        // Requests below 2^30 bytes are allowed, so the small canvases of the passing cases can
        // still be made.
        return bytes < (uint64_t(1) << 30);
    }
};
uint64_t Requests::largest = 0;

// A tiny GIF declaring a canvas beyond the pixel limit, or one far larger than its frames,
// fails to load without anything being asked for the canvas; one whose frames can fill it, or
// of at most 2^24 pixels, loads with its logical screen as the canvas.
TEST_F(GifAnimatorTest, CanvasFarLargerThanItsFramesIsNotMade)
{
    // 256 rows of 512: each frame holds 131072 pixels, two of them 262144. That is at least the
    // 2^25 / 256 = 131072 an 8192 × 4096 canvas needs.
    std::vector<std::string> const wide(256, std::string(512, 'R'));
    struct Case {
        AnimationParams gif;
        LoadResult expected;
        int32_t canvasWidth, canvasHeight;
    } const cases[] = {
        {{"65535 x 65535 logical screen", 65535, 65535, false, false,
          {{0, 0, {"R"}, 10, DisposalLeave}, {0, 0, {"G"}, 10, DisposalLeave}}, {}},
         LoadFailed, 0, 0},
        {{"frame at 65535, 65535 of a 1 x 1 logical screen", 1, 1, false, false,
          {{0, 0, {"R"}, 10, DisposalLeave}, {65535, 65535, {"G"}, 10, DisposalLeave}}, {}},
         LoadFailed, 0, 0},
        {{"8192 x 8192 logical screen, 1 x 1 frames", 8192, 8192, true, false,
          {{0, 0, {"R"}, 10, DisposalLeave}, {5, 5, {"G"}, 10, DisposalLeave}}, {}},
         LoadFailed, 0, 0},
        {{"4096 x 4096 logical screen, 1 x 1 frames", 4096, 4096, true, false,
          {{0, 0, {"R"}, 10, DisposalLeave}, {5, 5, {"G"}, 10, DisposalLeave}}, {}},
         LoadOk, 4096, 4096},
        {{"8192 x 4096 logical screen, 512 x 256 frames", 8192, 4096, false, false,
          {{0, 0, wide, 10, DisposalLeave}, {100, 100, wide, 10, DisposalLeave}}, {}},
         LoadOk, 8192, 4096},
    };
    // Cases in order: 65535 × 65535 is past the pixel limit; a frame at (65535, 65535) grows the
    // canvas to 65536 × 65536; 8192 × 8192 with two pixels of frames is too sparse; 4096 × 4096 is
    // 2^24 and needs no frames to fill it.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.gif.name);
        std::wstring const path = Write(c.gif, L"large.gif");
        std::wstring const previous = Write(Disposals(true), L"previous.gif");
        // A playing animation is loaded first, so a failed load can be checked against it.
        ASSERT_EQ(LoadImageFile(previous.c_str(), view_), LoadOk);
        PipelineSnapshot const before = TakePipelineSnapshot();
        Requests::largest = 0;
        SetAllocationGate(Requests::Gate);
        EXPECT_EQ(LoadImageFile(path.c_str(), view_), c.expected);
        SetAllocationGate(nullptr);
        if (c.expected == LoadOk) {
            EXPECT_EQ(g_animationCanvas.canvasRect.right, c.canvasWidth);
            EXPECT_EQ(g_animationCanvas.canvasRect.bottom, c.canvasHeight);
            // The document's source size is the canvas, not the first frame.
            EXPECT_EQ(g_imageDocument.sourceWidth, c.canvasWidth);
            continue;
        }
        // A refused canvas leaves the previous animation as it was, and no request reached 1 MB,
        // so the canvas was refused before any memory was asked for it.
        EXPECT_EQ(DifferencesFrom(before), "");
        EXPECT_LT(Requests::largest, uint64_t(1) << 20);
    }
}
// A GIF cut short, or one whose canvas or restore store cannot be made, fails to load and
// leaves the playing animation exactly as it was.
TEST_F(GifAnimatorTest, FailedLoadLeavesThePlayingAnimationAlone)
{
    AnimationParams const gif = Disposals(true);
    std::wstring const path = Write(gif, L"playing.gif");
    ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
    // After one step, the playing animation shows the second canvas.
    AdvanceAnimation(view_);

    std::wstring const cut = folder_.File(L"cut.gif");
    std::vector<BYTE> bytes = ReadBytes(path);
    // Dropping the last 6 bytes removes the trailer and part of the last frame's data.
    bytes.resize(bytes.size() - 6);
    ASSERT_TRUE(WriteBytes(cut, bytes));
    std::wstring const other = Write(ZeroDelayAndFrameTop(), L"other.gif");

    PipelineSnapshot const before = TakePipelineSnapshot();
    EXPECT_EQ(LoadImageFile(cut.c_str(), view_), LoadFailed);
    EXPECT_EQ(DifferencesFrom(before), "");
    // No surface of the 4 × 6 picture can be made: neither its canvas nor its composite.
    SetAllocationGate([](uint64_t size) { return size != 4 * 6 * 4; });
    EXPECT_EQ(LoadImageFile(other.c_str(), view_), LoadFailed);
    // Nor the store for the 2 × 3 frame that restores what it covered.
    std::wstring const restoring = Write(Disposals(false), L"restoring.gif");
    // 2 × 3 × 4 = 24 bytes, the blue frame's area, which its restore disposal must save. No other
    // surface of this 6 × 5 GIF has that size.
    SetAllocationGate([](uint64_t size) { return size != 2 * 3 * 4; });
    EXPECT_EQ(LoadImageFile(restoring.c_str(), view_), LoadFailed);
    SetAllocationGate(nullptr);
    EXPECT_EQ(DifferencesFrom(before), "");
    // The timer is still live after three failed loads, and this stops it.
    EXPECT_TRUE(KillTimer(view_, AnimationTimer));

    // The next step continues from the second canvas to the third, as if the failed loads never
    // happened.
    AdvanceAnimation(view_);
    ExpectCanvas(gif, gif.steps[2]);
}

}  // namespace
