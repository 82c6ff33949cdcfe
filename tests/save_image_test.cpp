// Saving a turned or mirrored image over its file: every writable format holds the picture as
// shown, a JPEG is transformed losslessly where it can be and re-encoded upright where it
// cannot, and a save that fails leaves the file and the image on screen as they were.
#include "folder/FolderList.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ImageSaver.h"
#include "pipeline/JpegOrientation.h"
#include "pipeline/LayoutMath.h"
#include "pipeline/PixelMemory.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/OrientationCommands.h"
#include "shell/SettingsStore.h"
#include "support/ImportPatch.h"
#include "support/JpegFiles.h"
#include "support/OtherProgram.h"
#include "support/TestSupport.h"
#include "support/ViewerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A picture as plain top-down rows of packed pixels.
struct Grid {
    // Width and height in pixels; rows are kept top-down with no padding, so bytes holds exactly
    // width × height × bytesPerPixel values.
    int width = 0;
    int height = 0;
    int bytesPerPixel = 3;
    std::vector<uint8_t> bytes;

    // Offset of the pixel at column x of row y counted from the top, with no bounds check: in a
    // 37-wide grid of 3-byte pixels, (2, 1) starts at (37 + 2) × 3 = 117.
    uint8_t* At(int x, int y) { return bytes.data() + (size_t(y) * width + x) * bytesPerPixel; }
    uint8_t const* At(int x, int y) const
    {
        return bytes.data() + (size_t(y) * width + x) * bytesPerPixel;
    }
};

// FreeImage keeps scan lines bottom-up and pads each to a 4-byte stride, so row y is read from
// scan line height - 1 - y and only width × bytesPerPixel bytes of it are kept. Two grids then
// compare equal exactly when their visible pixels do, whatever the padding held.
Grid GridOf(FIBITMAP* bitmap)
{
    Grid grid;
    grid.width = static_cast<int>(FreeImage_GetWidth(bitmap));
    grid.height = static_cast<int>(FreeImage_GetHeight(bitmap));
    grid.bytesPerPixel = static_cast<int>(FreeImage_GetBPP(bitmap) / 8);
    for (int y = 0; y < grid.height; ++y) {
        BYTE const* line = FreeImage_GetScanLine(bitmap, grid.height - 1 - y);
        grid.bytes.insert(grid.bytes.end(), line, line + size_t(grid.width) * grid.bytesPerPixel);
    }
    return grid;
}

// Turned clockwise by the two low bits, then mirrored left-right (8) and top-bottom (16).
Grid Turned(Grid grid, uint32_t orientation)
{
    // Each pass turns a quarter clockwise: new pixel (x, y) comes from column y, row height - 1 -
    // x of the old grid, so the old bottom-left corner becomes the new top-left. A 37 × 23 grid
    // becomes 23 × 37 after one pass, and orientation 11 (8 + 3) takes three passes before the
    // left-right mirror.
    for (uint32_t turn = 0; turn < (orientation & 3); ++turn) {
        Grid next = grid;
        next.width = grid.height;
        next.height = grid.width;
        for (int y = 0; y < next.height; ++y)
            for (int x = 0; x < next.width; ++x)
                std::memcpy(next.At(x, y), grid.At(y, grid.height - 1 - x), grid.bytesPerPixel);
        grid = next;
    }
    // The mirrors run after all the turns, on the turned size, and both may apply at once: 24
    // mirrors both ways without a turn, which gives the same picture as a half turn.
    Grid mirrored = grid;
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
            int const fromX = (orientation & MirrorLeftRight) ? grid.width - 1 - x : x;
            int const fromY = (orientation & MirrorTopBottom) ? grid.height - 1 - y : y;
            std::memcpy(mirrored.At(x, y), grid.At(fromX, fromY), grid.bytesPerPixel);
        }
    }
    return mirrored;
}

// Mean absolute difference per byte, or 1e9 for grids of different size or with no bytes, so a
// picture of the wrong shape fails every threshold the tests use. For bytes {10, 20} against {13,
// 19} it is (3 + 1) / 2 = 2.
double MeanDifference(Grid const& a, Grid const& b)
{
    if (a.bytes.size() != b.bytes.size() || a.bytes.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.bytes.size(); ++i)
        sum += std::abs(int(a.bytes[i]) - int(b.bytes[i]));
    return sum / a.bytes.size();
}

// Reads the buffer the renderer last built into the global display image, row by row through its
// stride, keeping builtWidth × bytesPerPixel bytes per row so that stride padding cannot make two
// snapshots differ.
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

// The values of each quantisation table of a JPEG, sorted: a lossless turn keeps them (it
// transposes a table along with the blocks), quantising again at another quality does not.
std::vector<std::vector<BYTE>> QuantisationTables(std::vector<BYTE> const& jpeg)
{
    // Walks the segments after the two-byte start marker, each an FF, a marker byte and a
    // big-endian length that counts itself, and stops at the start of scan (DA), at a byte that is
    // not FF, or when fewer than four bytes remain. For a quantisation segment (DB) it skips
    // marker, length and the byte of precision and table number; a segment holding several tables
    // is kept as one list. Sorting makes the list blind to where each value sits.
    std::vector<std::vector<BYTE>> tables;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        size_t const length = (size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (jpeg[at + 1] == 0xDB && at + 2 + length <= jpeg.size()) {
            std::vector<BYTE> values(jpeg.begin() + at + 5, jpeg.begin() + at + 2 + length);
            std::sort(values.begin(), values.end());
            tables.push_back(values);
        }
        // A segment whose length runs past the end is not read, and the step past it then fails
        // the loop condition, ending the walk.
        at += 2 + length;
    }
    return tables;
}

// An Orientation entry of one SHORT, or of the given type (1 BYTE, 3 SHORT, 4 LONG) and count,
// its value in the entry's first byte.
std::vector<BYTE> WithExifOrientation(std::vector<BYTE> jpeg, uint16_t orientation, BYTE type = 3,
                                      BYTE count = 1)
{
    // The segment goes right after the start marker, ahead of every segment the encoder wrote.
    // Only the low byte of orientation is stored; the tests pass values from 1 to 8.
    std::vector<BYTE> const exif = {
        0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
        'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,
        0x01, 0x00,
        0x12, 0x01, type, 0x00, count, 0x00, 0x00, 0x00,
        static_cast<BYTE>(orientation), 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00};
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

// Reads the Orientation tag from the decoded picture's EXIF metadata, returning 1, upright, when
// there is none; the first two bytes of the value are taken in the machine's byte order.
uint32_t LoadedExifOrientation()
{
    FITAG* tag = nullptr;
    FreeImage_GetMetadata(FIMD_EXIF_MAIN, g_imageDocument.currentDecoded, "Orientation", &tag);
    if (tag == nullptr)
        return 1;
    uint16_t value;
    std::memcpy(&value, FreeImage_GetTagValue(tag), sizeof value);
    return value;
}

// Flat 8 × 8 blocks of distinct colours, stored without chroma subsampling at the finest
// quantisation: every block decodes to one exact colour, so turning the decoded picture and
// decoding the losslessly turned file must give the same bytes.
FIBITMAP* MakeBlockBitmap(int width, int height)
{
    // Each 8 × 8 block gets byte values from its block column bx and block row by: the block at bx
    // = 1, by = 2 holds 63, 92 and 200 − 11 − 34 = 155. Up to 64 × 48 pixels (bx ≤ 7, by ≤ 5)
    // every value lies between 30 and 201, so none wraps around.
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap, height - 1 - y);
        for (int x = 0; x < width; ++x) {
            int const bx = x / 8, by = y / 8;
            line[x * 3 + 0] = static_cast<BYTE>(40 + bx * 23);
            line[x * 3 + 1] = static_cast<BYTE>(30 + by * 31);
            line[x * 3 + 2] = static_cast<BYTE>(200 - bx * 11 - by * 17);
        }
    }
    return bitmap;
}

// Finest quality with full-resolution colour, which the test files need for an exact round trip
// through a lossless turn.
int const ExactJpegFlags = JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444;

// Every index of the palette used, in colours that are neither black, white nor grey, so that
// a palette put in place of the picture's own shows. Index 1 is transparent when asked for,
// index 2 half transparent.
FIBITMAP* MakePaletteBitmap(int width, int height, unsigned bpp, bool transparent)
{
    // For a 4-bit page, entry 3 for example gets 220 − 87 = 133, 40 + 291 % 150 = 181 and 30 + 159
    // = 189.
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, bpp);
    // colours is 2, 16 or 256 for the depths the tests pass; each index below is taken modulo it,
    // so it always fits the palette.
    unsigned const colours = 1u << bpp;
    RGBQUAD* const palette = FreeImage_GetPalette(bitmap);
    for (unsigned i = 0; i < colours; ++i) {
        palette[i].rgbRed = static_cast<BYTE>(220 - (i * 29) % 180);
        palette[i].rgbGreen = static_cast<BYTE>(40 + (i * 97) % 150);
        palette[i].rgbBlue = static_cast<BYTE>(30 + (i * 53) % 200);
        palette[i].rgbReserved = 0;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // At x = 3, y = 1 on a 4-bit page the index is (3 + 2 + 1) % 16 = 6.
            BYTE index = static_cast<BYTE>((x + 2 * y + x * y / 3) % colours);
            FreeImage_SetPixelIndex(bitmap, x, y, &index);
        }
    }
    if (transparent) {
        // Every index starts fully opaque; index 1 becomes fully transparent and, from 4 bits up,
        // index 2 half transparent. The table given is as long as the palette.
        BYTE table[256];
        std::fill(table, table + colours, BYTE{255});
        table[1] = 0;
        if (colours > 2)
            table[2] = 128;
        FreeImage_SetTransparencyTable(bitmap, table, static_cast<int>(colours));
    }
    return bitmap;
}

// The bytes with `count` bytes that belong to no segment inserted before the first marker
// `marker`, as some cameras write them.
std::vector<BYTE> WithJunkBefore(std::vector<BYTE> jpeg, BYTE marker, size_t count)
{
    // Scans byte by byte from just after the start marker for the first FF followed by marker and
    // inserts count zero bytes in front of that pair; with no such pair the bytes come back
    // unchanged.
    for (size_t at = 2; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == marker) {
            jpeg.insert(jpeg.begin() + at, count, BYTE{0});
            break;
        }
    }
    return jpeg;
}

// Each test works in its own temporary folder on an 800 × 600 view in the standard mode, where
// only images larger than the view are reduced to fit.
class SaveImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureFreeImage();
        view_ = PrepareViewerForPipeline(800, 600);
        g_viewMode = Standard;
        g_settings.standardFitMode = FitLargeOnly;
        g_settings.interpolation = BSpline;
        SetAllocationGate(nullptr);
    }
    // Clearing the gate here as well as in SetUp means a test that stops midway with a refusing
    // gate set cannot starve the tests after it.
    void TearDown() override { SetAllocationGate(nullptr); }

    std::wstring Write(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, std::wstring const& name,
                       int flags = 0)
    {
        // Writes into the test folder and frees the bitmap, so callers hand it over and must not
        // use it afterwards; the path comes back even when writing failed, which is reported as a
        // test failure.
        std::wstring const path = folder_.File(name);
        EXPECT_TRUE(WriteImage(bitmap, format, path, flags));
        FreeImage_Unload(bitmap);
        return path;
    }

    // Opens the file as the viewer does and turns it as the orientation commands do.
    void Open(std::wstring const& path, uint32_t orientation)
    {
        // The steps follow the viewer's order: decode the file, record it as current, compute the
        // fit layout with the orientation, then build the display from the decoded display bitmap
        // with that orientation.
        ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
        ASSERT_TRUE(SetCurrentFilePath(path.c_str()));
        ComputeFitLayout(g_viewGeometry.standardZoomState, orientation);
        FIBITMAP* display = g_imageDocument.currentDisplay;
        ASSERT_TRUE(BuildDisplayImage(false, orientation, FreeImage_GetBits(display),
                                      static_cast<int32_t>(FreeImage_GetBPP(display))));
    }

    int FilesInFolder() const { return FilesIn(folder_.Path()); }

    // Counts files directly in the folder, not subfolders, and 0 for a folder that cannot be
    // searched; a save that leaves a temporary file behind raises the count.
    static int FilesIn(std::wstring const& folder)
    {
        WIN32_FIND_DATAW found;
        HANDLE const search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        int count = 0;
        if (search == INVALID_HANDLE_VALUE)
            return 0;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ++count;
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return count;
    }

    // A save that must fail: the file, the image on screen and the folder stay as they were.
    void ExpectRefused(std::wstring const& path)
    {
        // Everything is captured before the save, so the checks after it compare the result, the
        // pipeline state, the file's bytes and the file count against what was there.
        std::vector<BYTE> const bytes = ReadBytes(path);
        int const files = FilesInFolder();
        PipelineSnapshot const before = TakePipelineSnapshot();
        EXPECT_EQ(SaveOrientedImage(), SaveResult::Failed);
        EXPECT_EQ(DifferencesFrom(before), "");
        EXPECT_TRUE(ReadBytes(path) == bytes);
        EXPECT_EQ(FilesInFolder(), files);
    }

    TempFolder folder_;
    HWND view_ = nullptr;
};

TEST_F(SaveImageTest, EveryWritableFormatHoldsThePictureAsShown)
{
    // Each case pairs a format and depth with an orientation, among them 11 (three quarter turns
    // and a left-right mirror), 9 (a quarter turn and that mirror) and 16 (the top-bottom mirror
    // alone).
    struct Case {
        char const* name;
        FREE_IMAGE_FORMAT format;
        wchar_t const* fileName;
        int bpp;
        uint32_t orientation;
    } const cases[] = {
        {"png 24", FIF_PNG, L"a.png", 24, 1},   {"png 32", FIF_PNG, L"b.png", 32, 11},
        {"bmp 24", FIF_BMP, L"c.bmp", 24, 2},   {"bmp 32", FIF_BMP, L"d.bmp", 32, 3},
        {"tga 24", FIF_TARGA, L"e.tga", 24, 8}, {"tga 32", FIF_TARGA, L"f.tga", 32, 16},
        {"ppm", FIF_PPMRAW, L"g.ppm", 24, 9},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Odd sizes, so that 24-bit rows are padded.
        std::wstring const path = Write(MakePatternBitmap(37, 23, c.bpp), c.format, c.fileName);
        Open(path, c.orientation);
        ASSERT_TRUE(g_imageDocument.canSave);
        // The expected picture, the drawn pixels and their placement are taken before saving; the
        // save must leave what is drawn exactly as it was while the file and document take the
        // turned picture.
        Grid const expected = Turned(GridOf(g_imageDocument.currentDecoded), c.orientation);
        std::vector<uint8_t> const shown = DrawnPixels();
        RECT const placement = g_displayImage.placement;

        // After a save the document counts as upright, no turned buffer is kept for display, and
        // the decoded picture and source width already match the new file, e.g. a width of 23 for
        // a 37 × 23 picture turned a quarter.
        ASSERT_EQ(SaveOrientedImage(), SaveResult::Saved);
        EXPECT_EQ(g_imageDocument.orientation, 0u);
        EXPECT_TRUE(DrawnPixels() == shown);
        EXPECT_TRUE(EqualRect(&g_displayImage.placement, &placement));
        EXPECT_EQ(g_displayImage.orientBuffer, nullptr);
        EXPECT_EQ(g_imageDocument.sourceWidth, expected.width);
        EXPECT_TRUE(GridOf(g_imageDocument.currentDecoded).bytes == expected.bytes);
        // &c − cases is the index of the case and each case has written one new file, so a
        // temporary file left over would push the count above index + 1.
        EXPECT_EQ(FilesInFolder(), int(&c - cases) + 1);

        // The file holds the same picture in its own format, straight alpha included.
        EXPECT_EQ(FreeImage_GetFileTypeU(path.c_str(), 0), g_imageDocument.imageFormat);
        // Loading afresh must give the same bytes and the same drawing, so the file itself, not
        // only the state in memory, holds the turned picture.
        ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
        EXPECT_TRUE(GridOf(g_imageDocument.currentDecoded).bytes == expected.bytes);
        EXPECT_TRUE(DrawnPixels() == shown);
    }
}

TEST_F(SaveImageTest, ThirtyTwoBitBmpWithoutAlphaStaysOpaqueAtThirtyTwoBits)
{
    // The fourth bytes left zero, as most programs write them.
    std::wstring const path = Write(MakePatternBitmap(37, 23, 32, true), FIF_BMP, L"zero.bmp");
    std::vector<BYTE> bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 14u);
    // GetLe reads the four-byte offset of the pixel data at byte 10 of the BMP header; 32-bit rows
    // need no padding, so from that offset + 3 every fourth byte is a pixel's fourth byte, and all
    // are set to zero.
    for (size_t at = GetLe(bytes, 10, 4) + 3; at < bytes.size(); at += 4)
        bytes[at] = 0;
    ASSERT_TRUE(WriteBytes(path, bytes));

    Open(path, 3);
    EXPECT_EQ(g_imageDocument.decodedBpp, 32);
    Grid const shownGrid = GridOf(g_imageDocument.currentDisplay);
    // Counts pixels whose colour differs from the pattern or whose alpha is not 255, so a display
    // that read the zero fourth bytes as alpha would count every pixel.
    int wrong = 0;
    for (int y = 0; y < shownGrid.height; ++y) {
        for (int x = 0; x < shownGrid.width; ++x) {
            RGBQUAD const pixel = PatternPixel(x, y, false);
            uint8_t const* shown = shownGrid.At(x, y);
            uint8_t const alpha = shownGrid.bytesPerPixel == 4 ? shown[FI_RGBA_ALPHA] : 255;
            wrong += shown[FI_RGBA_BLUE] != pixel.rgbBlue ||
                     shown[FI_RGBA_GREEN] != pixel.rgbGreen || shown[FI_RGBA_RED] != pixel.rgbRed ||
                     alpha != 255;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The expected picture is the opaque display turned three quarters, taken before the save.
    Grid const expected = Turned(shownGrid, 3);
    std::vector<uint8_t> const shown = DrawnPixels();

    // The reloaded file must still be 32 bits deep and match the turned opaque picture, so the
    // save neither dropped a depth nor turned the zero bytes into transparency.
    ASSERT_EQ(SaveOrientedImage(), SaveResult::Saved);
    ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
    EXPECT_EQ(g_imageDocument.decodedBpp, 32);
    EXPECT_TRUE(GridOf(g_imageDocument.currentDisplay).bytes == expected.bytes);
    EXPECT_TRUE(DrawnPixels() == shown);
}

TEST_F(SaveImageTest, JpegIsTransformedLosslesslyThroughItsExifOrientation)
{
    std::wstring const plain = Write(MakeBlockBitmap(64, 48), FIF_JPEG, L"plain.jpg", ExactJpegFlags);
    std::vector<BYTE> const plainBytes = ReadBytes(plain);
    // Each quarter-turn count, each mirror alone, and turns with mirrors, 27 being three quarter
    // turns with both mirrors; with every EXIF value from 1 to 8 that makes 72 saves, each of a
    // file written afresh.
    uint32_t const orientations[] = {1, 2, 3, 8, 16, 9, 11, 27, 19};
    for (uint16_t exif = 1; exif <= 8; ++exif) {
        for (uint32_t orientation : orientations) {
            SCOPED_TRACE(exif);
            SCOPED_TRACE(orientation);
            std::wstring const path = folder_.File(L"photo.jpg");
            ASSERT_TRUE(WriteBytes(path, WithExifOrientation(plainBytes, exif)));
            Open(path, orientation);
            // The expected picture is the one the load produced, turned further by the chosen
            // orientation.
            Grid const expected = Turned(GridOf(g_imageDocument.currentDecoded), orientation);
            std::vector<uint8_t> const shown = DrawnPixels();

            ASSERT_EQ(SaveOrientedImage(), SaveResult::Saved);
            EXPECT_EQ(g_imageDocument.orientation, 0u);
            EXPECT_TRUE(DrawnPixels() == shown);
            std::vector<BYTE> const saved = ReadBytes(path);
            // Equal sorted tables show the blocks were not quantised again, as a re-encoding would
            // bring other tables.
            EXPECT_TRUE(QuantisationTables(saved) == QuantisationTables(plainBytes));

            // The file keeps its EXIF orientation and, turned upright by it, decodes to
            // exactly the picture that was shown.
            ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
            // The EXIF value is kept, so the lossless operation must have combined it with the
            // chosen orientation; an exact match for all 72 pairs checks every combination.
            EXPECT_EQ(LoadedExifOrientation(), exif);
            Grid const loaded = GridOf(g_imageDocument.currentDecoded);
            EXPECT_EQ(loaded.width, expected.width);
            EXPECT_TRUE(loaded.bytes == expected.bytes);
        }
    }
}

// An Orientation that is not one SHORT does not turn the picture when it is loaded, so a
// lossless save must not count it either.
TEST_F(SaveImageTest, ExifOrientationOfAnotherTypeOrCountCountsAsUpright)
{
    std::wstring const plain = Write(MakeBlockBitmap(64, 48), FIF_JPEG, L"plain.jpg", ExactJpegFlags);
    std::vector<BYTE> const plainBytes = ReadBytes(plain);
    struct Case {
        BYTE type;
        BYTE count;
    } const cases[] = {{3, 2}, {1, 2}, {4, 1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << ", count " << int(c.count));
        std::wstring const path = folder_.File(L"photo.jpg");
        // 5 mirrors, so counting it would change the lossless operation of a quarter turn.
        ASSERT_TRUE(WriteBytes(path, WithExifOrientation(plainBytes, 5, c.type, c.count)));
        Open(path, 1);
        // A width of 64 shows the load ignored the entry: EXIF orientation 5 swaps width and
        // height, which would have made the 64 × 48 picture 48 wide.
        EXPECT_EQ(FreeImage_GetWidth(g_imageDocument.currentDecoded), 64u);
        Grid const expected = Turned(GridOf(g_imageDocument.currentDecoded), 1);

        ASSERT_EQ(SaveOrientedImage(), SaveResult::Saved);
        // Unchanged tables show the save stayed lossless, and the reload must show a plain quarter
        // turn, so the entry was ignored there too.
        EXPECT_TRUE(QuantisationTables(ReadBytes(path)) == QuantisationTables(plainBytes));
        ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
        Grid const loaded = GridOf(g_imageDocument.currentDecoded);
        EXPECT_EQ(loaded.width, expected.width);
        EXPECT_TRUE(loaded.bytes == expected.bytes);
    }
}

TEST_F(SaveImageTest, PhotoJpegTurnsWithoutNewLoss)
{
    // A picture with detail everywhere, 4:2:0 as cameras store it, a multiple of the 16-pixel MCU.
    FIBITMAP* photo = MakePatternBitmap(160, 96, 24);
    // Quality 90: tables that are not symmetric, and not those of a re-encoding.
    std::wstring const path = Write(photo, FIF_JPEG, L"photo.jpg", 90);
    std::vector<BYTE> const original = ReadBytes(path);
    // 160 × 96 is ten by six 16-pixel units, so a perfect quarter turn exists for 4:2:0 data even
    // though the encoder was given quality 90.
    Open(path, 1);
    Grid const expected = Turned(GridOf(g_imageDocument.currentDecoded), 1);
    ASSERT_EQ(SaveOrientedImage(), SaveResult::Saved);
    // The tables match the original's, so the blocks were moved rather than quantised anew.
    EXPECT_TRUE(QuantisationTables(ReadBytes(path)) == QuantisationTables(original));
    ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
    // The blocks are the same; only the decoder's rounding of the turned blocks may differ.
    EXPECT_LT(MeanDifference(GridOf(g_imageDocument.currentDecoded), expected), 0.5);
}

TEST_F(SaveImageTest, JpegWithoutAPerfectTransformIsReencodedUpright)
{
    struct Case {
        uint16_t exif;
        uint32_t orientation;
    } const cases[] = {{1, 1}, {1, 2}, {6, 1}, {6, 8}, {3, 3}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.exif);
        SCOPED_TRACE(c.orientation);
        // The file is written afresh for each case, since the previous case replaced it with an
        // upright re-encoding.
        std::wstring const plain =
            Write(MakeBlockBitmap(61, 45), FIF_JPEG, L"odd.jpg", ExactJpegFlags);
        std::vector<BYTE> const plainBytes = ReadBytes(plain);
        ASSERT_TRUE(WriteBytes(plain, WithExifOrientation(plainBytes, c.exif)));
        Open(plain, c.orientation);
        Grid const expected = Turned(GridOf(g_imageDocument.currentDecoded), c.orientation);
        ASSERT_EQ(SaveOrientedImage(), SaveResult::Saved);
        std::vector<BYTE> const saved = ReadBytes(plain);
        // Different tables show the picture was quantised anew rather than transformed.
        EXPECT_FALSE(QuantisationTables(saved) == QuantisationTables(plainBytes));

        // Written upright, so its EXIF no longer turns it, now or at the next lossless save.
        EXPECT_EQ(LoadedExifOrientation(), 1u);
        ASSERT_EQ(LoadImageFile(plain.c_str(), view_), LoadOk);
        EXPECT_EQ(LoadedExifOrientation(), 1u);
        Grid const loaded = GridOf(g_imageDocument.currentDecoded);
        // The full turned size, 45 × 61 for a quarter turn; nothing is trimmed.
        EXPECT_EQ(loaded.width, expected.width);
        EXPECT_EQ(loaded.height, expected.height);
        // Quantised again, so only close; turned the wrong way it would be far off.
        EXPECT_LT(MeanDifference(loaded, expected), 8.0);
    }
}

TEST_F(SaveImageTest, ImagesThatCannotBeSavedAreRefused)
{
    std::wstring const tiff = Write(MakePatternBitmap(20, 10, 24), FIF_TIFF, L"page.tif");
    std::wstring const gif = Write(FreeImage_ColorQuantize(MakePatternBitmap(20, 10, 24), FIQ_WUQUANT),
                                   FIF_GIF, L"frame.gif");
    // A small camera raw file from the test support, next to a TIFF page and a GIF frame.
    std::wstring const raw = folder_.File(L"camera.dng");
    ASSERT_TRUE(WriteBytes(raw, MakeTinyDng(32, 24)));
    // Each is opened with a half turn; none may be saved, and the failed save must change nothing.
    for (std::wstring const& path : {tiff, gif, raw}) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        Open(path, 2);
        EXPECT_FALSE(g_imageDocument.canSave);
        ExpectRefused(path);
    }
}

TEST_F(SaveImageTest, DepthFreeImageCannotTurnSavesOnlyMirrors)
{
    FIBITMAP* pattern = MakePatternBitmap(21, 13, 24);
    // A 4-bit page made from the pattern, freed of the 24-bit original before writing.
    FIBITMAP* sixteenColours = FreeImage_ConvertTo4Bits(pattern);
    FreeImage_Unload(pattern);
    std::wstring const path = Write(sixteenColours, FIF_BMP, L"four.bmp");
    // The format can be written, but a 4-bit page cannot be given a quarter turn, so this save is
    // refused with nothing changed.
    Open(path, 1);
    ASSERT_TRUE(g_imageDocument.canSave);
    ExpectRefused(path);

    // Reopened with only a left-right mirror, which works at 4 bits; the file must come back 4
    // bits deep and mirrored.
    Open(path, 8);
    Grid const expected = Turned(GridOf(g_imageDocument.currentDisplay), 8);
    ASSERT_EQ(SaveOrientedImage(), SaveResult::Saved);
    ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
    EXPECT_EQ(FreeImage_GetBPP(g_imageDocument.currentDecoded), 4u);
    EXPECT_TRUE(GridOf(g_imageDocument.currentDisplay).bytes == expected.bytes);
}

TEST_F(SaveImageTest, FileThatCannotBeReplacedKeepsItsContent)
{
    std::wstring const path = Write(MakePatternBitmap(30, 20, 24), FIF_PNG, L"kept.png");

    Open(path, 2);
    // A read-only file cannot be replaced, and the refused save must leave it and the screen as
    // they were.
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    ExpectRefused(path);
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));

    // Another program has it open and shares nothing.
    HANDLE const locked = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    // With no sharing granted, every other open of the file fails until this handle is closed.
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    ExpectRefused(path);
    CloseHandle(locked);

    // Once free again it is saved, and what the user set on the file stays.
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    // The hidden attribute set beforehand must survive the replacement, and the folder must hold
    // only the one file.
    EXPECT_EQ(SaveOrientedImage(), SaveResult::Saved);
    DWORD const attributes = GetFileAttributesW(path.c_str());
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(SaveImageTest, SaveControlsFollowTheOrientation)
{
    // A popup menu with a greyed Save item is installed as the context menu; the test reads its
    // grey state to see what the program enabled.
    HMENU const menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | MF_GRAYED, IDM_SAVE, L"Save");
    g_windows.contextMenu = menu;
    auto saveAvailable = [menu] {
        return (GetMenuState(menu, IDM_SAVE, MF_BYCOMMAND) & MF_GRAYED) == 0;
    };
    std::wstring const path = Write(MakePatternBitmap(30, 20, 24), FIF_PNG, L"menu.png");
    Open(path, 0);
    // Save must be available after the first and third calls and greyed after the second,
    // following whether the shown picture differs from the file.
    ASSERT_TRUE(MirrorDisplayImage(8, 1));
    EXPECT_TRUE(saveAvailable());
    ASSERT_TRUE(MirrorDisplayImage(0, 1));
    EXPECT_FALSE(saveAvailable());
    ASSERT_TRUE(MirrorDisplayImage(16, 0));
    EXPECT_TRUE(saveAvailable());

    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    // A failed save leaves Save available so it can be tried again; a successful one greys it,
    // since the file now matches what is shown.
    EXPECT_EQ(SaveOrientedImage(), SaveResult::Failed);
    EXPECT_TRUE(saveAvailable());
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(SaveOrientedImage(), SaveResult::Saved);
    EXPECT_FALSE(saveAvailable());
    // Detached before it is destroyed, so the program keeps no handle to a destroyed menu.
    g_windows.contextMenu = nullptr;
    DestroyMenu(menu);
}

TEST_F(SaveImageTest, NoMemoryForTheNewDisplayKeepsFileAndImage)
{
    // Reduced to fit, so the new display needs a buffer of its own.
    for (int bpp : {24, 32}) {
        SCOPED_TRACE(bpp);
        // 1201 × 901 exceeds the 800 × 600 view in both directions, so the display is reduced;
        // orientation 24 mirrors both ways without a quarter turn.
        std::wstring const path = Write(MakePatternBitmap(1201, 901, bpp), FIF_PNG, L"big.png");
        Open(path, 24);
        // Every allocation asked of the gate is refused, so building the new display fails and the
        // save must leave file and screen as before.
        SetAllocationGate([](uint64_t) { return false; });
        ExpectRefused(path);
        SetAllocationGate(nullptr);
    }
}

TEST_F(SaveImageTest, TurnedPaletteImagesKeepTheirColours)
{
    struct Case {
        char const* name;
        FREE_IMAGE_FORMAT format;
        wchar_t const* extension;
        unsigned bpp;
        bool transparent;
    } const cases[] = {
        {"bmp 1", FIF_BMP, L".bmp", 1, false},
        {"bmp 4", FIF_BMP, L".bmp", 4, false},
        {"bmp 8", FIF_BMP, L".bmp", 8, false},
        {"png 1", FIF_PNG, L".png", 1, false},
        {"png 1 transparent", FIF_PNG, L".png", 1, true},
        {"png 4", FIF_PNG, L".png", 4, false},
        {"png 4 transparent", FIF_PNG, L".png", 4, true},
        {"png 8", FIF_PNG, L".png", 8, false},
        {"png 8 transparent", FIF_PNG, L".png", 8, true},
        {"tiff 1", FIF_TIFF, L".tif", 1, false},
        {"tiff 4", FIF_TIFF, L".tif", 4, false},
        {"tiff 8", FIF_TIFF, L".tif", 8, false},
    };
    // Each orientation of each case writes a new numbered file, 72 in all, so no case reads
    // another's file.
    int file = 0;
    for (Case const& c : cases) {
        for (uint32_t orientation : {1u, 2u, 3u, 8u, 16u, 9u}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(orientation);
            std::wstring const path = Write(MakePaletteBitmap(13, 7, c.bpp, c.transparent),
                                            c.format, std::to_wstring(++file) + c.extension);
            Open(path, orientation);
            // FreeImage loads a 1-bit PNG with a transparent index at 8 bits.
            int32_t const bpp = g_imageDocument.decodedBpp;
            Grid const expected = Turned(GridOf(g_imageDocument.currentDisplay), orientation);
            std::vector<uint8_t> const shown = DrawnPixels();

            // FreeImage turns no 4-bit page; it mirrors one.
            bool const turnable = bpp != 4 || (orientation & 3) == 0;
            // TurnedCopy must fail exactly for a quarter or three-quarter turn of a 4-bit page;
            // when it succeeds, its display copy must match the turned display, so the palette
            // came along.
            FIBITMAP* const copy = TurnedCopy(g_imageDocument.currentDecoded, orientation);
            ASSERT_EQ(copy != nullptr, turnable);
            if (copy != nullptr) {
                FIBITMAP* const display = MakeDisplayCopy(copy);
                ASSERT_NE(display, nullptr);
                EXPECT_TRUE(GridOf(display).bytes == expected.bytes);
                // MakeDisplayCopy may hand back the bitmap it was given, and unloading that twice
                // would free it twice.
                if (display != copy)
                    FreeImage_Unload(display);
                FreeImage_Unload(copy);
            }
            // A TIFF is a multi-page document, never saved.
            if (!g_imageDocument.canSave)
                continue;
            // A 4-bit page that needs a turn is writable but cannot be turned, so the save must be
            // refused with nothing changed.
            if (!turnable) {
                ExpectRefused(path);
                continue;
            }
            ASSERT_EQ(SaveOrientedImage(), SaveResult::Saved);
            ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
            // Same depth and same pixels after reload: the palette and transparency were written
            // with the turned indices.
            EXPECT_EQ(g_imageDocument.decodedBpp, bpp);
            EXPECT_TRUE(GridOf(g_imageDocument.currentDisplay).bytes == expected.bytes);
            EXPECT_TRUE(DrawnPixels() == shown);
        }
    }

    // A 1-bit page with a transparent index and a background colour, as no file loads one.
    FIBITMAP* const twoColours = MakePaletteBitmap(13, 7, 1, true);
    // The background is palette entry 1, which is also the transparent one, so a turned copy that
    // lost either would show it.
    RGBQUAD background = FreeImage_GetPalette(twoColours)[1];
    ASSERT_TRUE(FreeImage_SetBackgroundColor(twoColours, &background));
    FIBITMAP* const turned = TurnedCopy(twoColours, 1);
    ASSERT_NE(turned, nullptr);
    // Both entries of the 1-bit palette must be carried over unchanged.
    EXPECT_EQ(std::memcmp(FreeImage_GetPalette(turned), FreeImage_GetPalette(twoColours),
                          2 * sizeof(RGBQUAD)),
              0);
    EXPECT_TRUE(FreeImage_IsTransparent(turned));
    EXPECT_EQ(FreeImage_GetTransparentIndex(turned), 1);
    RGBQUAD turnedBackground = {};
    EXPECT_TRUE(FreeImage_GetBackgroundColor(turned, &turnedBackground));
    EXPECT_EQ(turnedBackground.rgbRed, background.rgbRed);
    EXPECT_EQ(turnedBackground.rgbBlue, background.rgbBlue);
    FreeImage_Unload(turned);
    FreeImage_Unload(twoColours);
}

TEST_F(SaveImageTest, FilesInFoldersWithLongPathsAreSaved)
{
    std::wstring const name = L"p.png";
    // Full path lengths from 240 to 259 characters, all below 260, with neighbouring lengths to
    // catch an off-by-one.
    for (size_t length : {240u, 247u, 248u, 255u, 259u}) {
        SCOPED_TRACE(length);
        // Folders this deep are made, and later removed, through the long form of their path.
        std::wstring folder = folder_.Path() + L"\\" + std::to_wstring(length);
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
        // Room is left for a separator and the five-character name: for 248 the folder part is 242
        // characters.
        size_t const folderLength = length - name.size() - 1;
        while (folder.size() < folderLength) {
            size_t const remaining = folderLength - folder.size();
            // Each step adds a separator and part characters. When the rest fits in one name of up
            // to 100 it is filled exactly; otherwise at most 100 are taken while at least 2 are
            // left, so the last name is never empty. With 102 remaining, 99 are taken, leaving 2:
            // a separator and a one-character name.
            size_t const part =
                remaining - 1 <= 100 ? remaining - 1 : std::min<size_t>(100, remaining - 3);
            folder += L"\\" + std::wstring(part, L'd');
            ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
        }
        std::wstring const path = folder + L"\\" + name;
        // The built path must have exactly the intended length.
        ASSERT_EQ(path.size(), length);
        FIBITMAP* const bitmap = MakePatternBitmap(21, 13, 24);
        ASSERT_TRUE(WriteImage(bitmap, FIF_PNG, path));
        FreeImage_Unload(bitmap);

        Open(path, 1);
        Grid const expected = Turned(GridOf(g_imageDocument.currentDecoded), 1);
        EXPECT_EQ(SaveOrientedImage(), SaveResult::Saved);
        ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
        EXPECT_TRUE(GridOf(g_imageDocument.currentDecoded).bytes == expected.bytes);
        // The long form reaches the deep folder, and exactly one file must remain in it.
        EXPECT_EQ(FilesIn(L"\\\\?\\" + folder), 1);
    }
}

TEST_F(SaveImageTest, JpegWithHarmlessWarningsIsStillTurnedLosslessly)
{
    std::wstring const clean =
        Write(MakeBlockBitmap(64, 48), FIF_JPEG, L"clean.jpg", ExactJpegFlags);
    std::vector<BYTE> const cleanBytes = ReadBytes(clean);
    std::wstring const turned = folder_.File(L"turned.jpg");
    // The reference: the clean file turned a quarter by a perfect lossless transform, whose
    // coefficients the camera-style files must reproduce exactly.
    ASSERT_TRUE(TransformJpegFile(clean.c_str(), turned.c_str(), FIJPEG_OP_ROTATE_90, PerfectOnly));
    std::vector<short> const lossless = JpegCoefficients(turned);
    ASSERT_FALSE(lossless.empty());

    // Three zero bytes before the first quantisation segment, then before the start of scan; the
    // blocks themselves are intact, so the save must still be lossless.
    for (BYTE marker : {BYTE{0xDB}, BYTE{0xDA}}) {
        SCOPED_TRACE(marker);
        std::wstring const path = folder_.File(L"camera.jpg");
        std::vector<BYTE> const junk = WithJunkBefore(cleanBytes, marker, 3);
        ASSERT_EQ(junk.size(), cleanBytes.size() + 3);
        ASSERT_TRUE(WriteBytes(path, junk));
        Open(path, 1);
        ASSERT_EQ(SaveOrientedImage(), SaveResult::Saved);
        EXPECT_TRUE(JpegCoefficients(path) == lossless);
    }

    // Damaged image data (a marker in the middle of the scan, so the decoder fills the rest)
    // is not trusted: the picture is encoded again.
    std::vector<BYTE> broken = cleanBytes;
    // Walks the segment headers to the start of scan, each step adding 2 for the marker plus its
    // big-endian length; the next line steps over the scan header itself, leaving scanStart at the
    // first byte of coded data.
    size_t scanStart = 2;
    while (scanStart + 4 <= broken.size() && broken[scanStart + 1] != 0xDA)
        scanStart += 2 + ((size_t(broken[scanStart + 2]) << 8) | broken[scanStart + 3]);
    scanStart += 2 + ((size_t(broken[scanStart + 2]) << 8) | broken[scanStart + 3]);
    // Halfway between the start of coded data and the end of the file; the check keeps the two
    // bytes written and a few after them inside the file.
    size_t const scanMiddle = (scanStart + broken.size()) / 2;
    ASSERT_LT(scanMiddle + 4, broken.size());
    // Overwriting two bytes with FF D3 plants a marker inside the coded data.
    broken[scanMiddle] = 0xFF;
    broken[scanMiddle + 1] = 0xD3;
    std::wstring const damaged = folder_.File(L"damaged.jpg");
    ASSERT_TRUE(WriteBytes(damaged, broken));
    Open(damaged, 1);
    ASSERT_EQ(SaveOrientedImage(), SaveResult::Saved);
    // Different tables show the damaged file was encoded anew instead of transformed.
    EXPECT_FALSE(QuantisationTables(ReadBytes(damaged)) == QuantisationTables(cleanBytes));
}

// While alive, a virus scanner or indexer is always quicker than the program: whenever the
// program opens by name a file it created with CREATE_NEW, the scanner has opened it first,
// without sharing, and holds it until that open is over.
class QuickScanner {
public:
    // Hooks both ways the program opens files by name; PatchImport returns the function it
    // replaced, which is kept to call through and to restore. The state is static because the
    // hooks are plain functions with no object to reach, so only one scanner can be alive at a
    // time.
    QuickScanner()
    {
        // Reset, so the counts cover only this scanner's lifetime.
        s_created.clear();
        s_scans = 0;
        s_createFile = reinterpret_cast<CreateFileFunction*>(
            PatchImport("CreateFileW", reinterpret_cast<void*>(CreateFileHook)));
        s_wfopen = reinterpret_cast<WfopenFunction*>(
            PatchImport("_wfopen", reinterpret_cast<void*>(WfopenHook)));
    }
    ~QuickScanner()
    {
        PatchImport("CreateFileW", reinterpret_cast<void*>(s_createFile));
        PatchImport("_wfopen", reinterpret_cast<void*>(s_wfopen));
    }
    // Copying is removed so that the imports are restored once only.
    QuickScanner(QuickScanner const&) = delete;
    QuickScanner& operator=(QuickScanner const&) = delete;

    // False when a patch returned nothing to call through; the test then cannot rely on the hooks.
    bool Hooked() const { return s_createFile != nullptr && s_wfopen != nullptr; }
    // Files made with CREATE_NEW while it was alive.
    static size_t Created() { return s_created.size(); }
    // Opens of such files by name that met the scanner.
    static int Scans() { return s_scans; }

private:
    using CreateFileFunction = HANDLE WINAPI(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                                             DWORD, HANDLE);
    using WfopenFunction = FILE* __cdecl(wchar_t const*, wchar_t const*);

    // Only paths recorded by a CREATE_NEW during this lifetime are scanned, matched by their exact
    // text. The scan is a read open through the real function with no sharing, held across the
    // caller's own open, so that open fails.
    static HANDLE Scan(wchar_t const* path)
    {
        if (s_created.count(path) == 0)
            return INVALID_HANDLE_VALUE;
        ++s_scans;
        return s_createFile(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    }

    static void EndScan(HANDLE scan)
    {
        if (scan != INVALID_HANDLE_VALUE)
            CloseHandle(scan);
    }

    static HANDLE WINAPI CreateFileHook(LPCWSTR path, DWORD access, DWORD sharing,
                                        LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                        DWORD flags, HANDLE model)
    {
        // A CREATE_NEW call makes the file and so is never scanned; every other disposition meets
        // the scan first, so reopening a temporary file by name would fail.
        HANDLE const scan = disposition == CREATE_NEW ? INVALID_HANDLE_VALUE : Scan(path);
        HANDLE const file =
            s_createFile(path, access, sharing, security, disposition, flags, model);
        // Taken before EndScan, because CloseHandle can change it, and restored so the caller sees
        // the error of its own open.
        DWORD const error = GetLastError();
        // Only creations that succeeded are recorded.
        if (disposition == CREATE_NEW && file != INVALID_HANDLE_VALUE)
            s_created.insert(path);
        EndScan(scan);
        SetLastError(error);
        return file;
    }

    static FILE* __cdecl WfopenHook(wchar_t const* path, wchar_t const* mode)
    {
        // Opens through the C runtime meet the same scan as opens through CreateFileW.
        HANDLE const scan = Scan(path);
        FILE* const file = s_wfopen(path, mode);
        EndScan(scan);
        return file;
    }

    static CreateFileFunction* s_createFile;
    static WfopenFunction* s_wfopen;
    static std::set<std::wstring> s_created;
    static int s_scans;
};

QuickScanner::CreateFileFunction* QuickScanner::s_createFile;
QuickScanner::WfopenFunction* QuickScanner::s_wfopen;
std::set<std::wstring> QuickScanner::s_created;
int QuickScanner::s_scans;

TEST_F(SaveImageTest, AScannerQuickerThanTheProgramCannotStopTheWriting)
{
    struct {
        char const* name;
        FIBITMAP* bitmap;
        FREE_IMAGE_FORMAT format;
        wchar_t const* fileName;
        int flags;
    } const cases[] = {
        {"encoded", MakePatternBitmap(37, 23, 24), FIF_PNG, L"a.png", 0},
        {"lossless", MakeBlockBitmap(64, 48), FIF_JPEG, L"b.jpg", ExactJpegFlags},
        // No perfect transformation: encoded after the lossless attempt.
        {"lossless refused", MakeBlockBitmap(61, 45), FIF_JPEG, L"c.jpg", ExactJpegFlags},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring const path = Write(c.bitmap, c.format, c.fileName, c.flags);
        Open(path, 1);
        int const files = FilesInFolder();
        unsigned const width = FreeImage_GetWidth(g_imageDocument.currentDecoded);
        SaveResult saved;
        {
            // Alive only around the save, so writing the test file and reading it back are
            // unaffected.
            QuickScanner scanner;
            ASSERT_TRUE(scanner.Hooked());
            saved = SaveOrientedImage();
            // One file created with CREATE_NEW and no open of it by name; any such open would have
            // been counted and would have failed.
            EXPECT_EQ(QuickScanner::Created(), 1u);
            EXPECT_EQ(QuickScanner::Scans(), 0);
        }
        // Saved, no file left over, and the new height equals the old width: 37 for the 37 × 23
        // PNG, 61 for the re-encoded 61 × 45 JPEG.
        EXPECT_EQ(saved, SaveResult::Saved);
        EXPECT_EQ(FilesInFolder(), files);
        FIBITMAP* const written = FreeImage_LoadU(c.format, path.c_str(), 0);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(FreeImage_GetHeight(written), width);
        FreeImage_Unload(written);
    }
}

// While alive, sees what a save does through the system before it replaces the file: the
// temporary files it makes beside it (CreateFileW with CREATE_NEW) and the files it opens
// through the C runtime (the lossless transformation reads the JPEG file so). The action
// given runs once, as soon as the first temporary file has been made: another program acting
// while the save is at work.
class SaveSpy {
public:
    // Installs hooks like QuickScanner's; the action is stored statically and run at most once,
    // and both counts start at zero.
    explicit SaveSpy(std::function<void()> whileWriting = nullptr)
    {
        s_whileWriting = std::move(whileWriting);
        s_temporaryFiles = 0;
        s_opens = 0;
        s_createFile = reinterpret_cast<CreateFileFunction*>(
            PatchImport("CreateFileW", reinterpret_cast<void*>(CreateFileHook)));
        s_wfopen = reinterpret_cast<WfopenFunction*>(
            PatchImport("_wfopen", reinterpret_cast<void*>(WfopenHook)));
    }
    ~SaveSpy()
    {
        PatchImport("CreateFileW", reinterpret_cast<void*>(s_createFile));
        PatchImport("_wfopen", reinterpret_cast<void*>(s_wfopen));
        // Clears an action that never ran, releasing whatever it captured.
        s_whileWriting = nullptr;
    }
    SaveSpy(SaveSpy const&) = delete;
    SaveSpy& operator=(SaveSpy const&) = delete;

    bool Hooked() const { return s_createFile != nullptr && s_wfopen != nullptr; }
    static int TemporaryFiles() { return s_temporaryFiles; }
    static int Opens() { return s_opens; }

private:
    using CreateFileFunction = HANDLE WINAPI(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                                             DWORD, HANDLE);
    using WfopenFunction = FILE* __cdecl(wchar_t const*, wchar_t const*);

    static HANDLE WINAPI CreateFileHook(LPCWSTR path, DWORD access, DWORD sharing,
                                        LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                        DWORD flags, HANDLE model)
    {
        // The real call runs first; only a successful CREATE_NEW counts as a temporary file.
        HANDLE const file =
            s_createFile(path, access, sharing, security, disposition, flags, model);
        if (disposition == CREATE_NEW && file != INVALID_HANDLE_VALUE) {
            DWORD const error = GetLastError();
            ++s_temporaryFiles;
            if (s_whileWriting) {
                // The action is moved out and cleared before it runs, so if it creates a file this
                // way itself, it cannot start again.
                std::function<void()> const action = std::move(s_whileWriting);
                s_whileWriting = nullptr;
                action();
            }
            // The caller reads the error of its own call, not of whatever the action did.
            SetLastError(error);
        }
        return file;
    }

    static FILE* __cdecl WfopenHook(wchar_t const* path, wchar_t const* mode)
    {
        // Every open through the C runtime counts, whatever the file.
        ++s_opens;
        return s_wfopen(path, mode);
    }

    static CreateFileFunction* s_createFile;
    static WfopenFunction* s_wfopen;
    static std::function<void()> s_whileWriting;
    static int s_temporaryFiles;
    static int s_opens;
};

SaveSpy::CreateFileFunction* SaveSpy::s_createFile;
SaveSpy::WfopenFunction* SaveSpy::s_wfopen;
std::function<void()> SaveSpy::s_whileWriting;
int SaveSpy::s_temporaryFiles;
int SaveSpy::s_opens;

// The ways another program changes the file, with a file re-encoded and a JPEG turned
// losslessly (a perfect transformation exists for 64 x 48 pixels).
struct ChangedFileCase {
    char const* name;
    OtherWrite way;
    bool jpeg;
};

// Four ways for a PNG that is encoded anew and two for a JPEG with a perfect transform.
ChangedFileCase const ChangedFileCases[] = {
    {"in place, new size", OtherWrite::InPlaceNewSize, false},
    {"in place, new time", OtherWrite::InPlaceNewTime, false},
    {"renamed over", OtherWrite::AsideRenamedOver, false},
    {"removed", OtherWrite::Removed, false},
    {"jpeg in place", OtherWrite::InPlaceNewSize, true},
    {"jpeg removed", OtherWrite::Removed, true},
};

TEST_F(SaveImageTest, AFileChangedSinceItWasOpenedIsRefusedBeforeAnyWork)
{
    for (ChangedFileCase const& c : ChangedFileCases) {
        SCOPED_TRACE(c.name);
        std::wstring const path =
            c.jpeg ? Write(MakeBlockBitmap(64, 48), FIF_JPEG, L"early.jpg", ExactJpegFlags)
                   : Write(MakePatternBitmap(30, 20, 24), FIF_PNG, L"early.png");
        Open(path, 1);
        // The other program acts after the open and before the save starts; theirs holds what it
        // left behind.
        std::vector<BYTE> const theirs = WriteAsAnotherProgram(path, c.way);
        int const files = FilesInFolder();
        PipelineSnapshot const before = TakePipelineSnapshot();
        SaveResult saved;
        {
            SaveSpy spy;
            ASSERT_TRUE(spy.Hooked());
            saved = SaveOrientedImage();
            // No temporary file and no open through the C runtime: the change must be found before
            // any writing, and before the JPEG is read for a lossless turn.
            EXPECT_EQ(SaveSpy::TemporaryFiles(), 0);
            EXPECT_EQ(SaveSpy::Opens(), 0);
        }
        EXPECT_EQ(saved, SaveResult::FileChanged);
        EXPECT_STREQ(SaveFailureMessage(saved), L"The file was changed or removed by another "
                                                L"program since it was opened. It was not saved.");
        // The screen, the file the other program left and the folder must all be as they were
        // before the save.
        EXPECT_EQ(DifferencesFrom(before), "");
        EXPECT_TRUE(ReadBytes(path) == theirs);
        EXPECT_EQ(FilesInFolder(), files);
        // Removed so the next case starts from a fresh write under the same name.
        DeleteFileW(path.c_str());
    }
}

TEST_F(SaveImageTest, AFileChangedWhileTheSaveWorksIsStillLeftAsTheOtherProgramLeftIt)
{
    for (ChangedFileCase const& c : ChangedFileCases) {
        SCOPED_TRACE(c.name);
        std::wstring const path =
            c.jpeg ? Write(MakeBlockBitmap(64, 48), FIF_JPEG, L"late.jpg", ExactJpegFlags)
                   : Write(MakePatternBitmap(30, 20, 24), FIF_PNG, L"late.png");
        Open(path, 1);
        int const files = FilesInFolder();
        PipelineSnapshot const before = TakePipelineSnapshot();
        std::vector<BYTE> theirs;
        SaveResult saved;
        {
            // Runs as the first temporary file is made, so the file changes while the save is
            // under way.
            SaveSpy spy([&] { theirs = WriteAsAnotherProgram(path, c.way); });
            ASSERT_TRUE(spy.Hooked());
            saved = SaveOrientedImage();
            // One temporary file was made before the change was found.
            EXPECT_EQ(SaveSpy::TemporaryFiles(), 1);
        }
        EXPECT_EQ(saved, SaveResult::FileChanged);
        EXPECT_EQ(DifferencesFrom(before), "");
        EXPECT_TRUE(ReadBytes(path) == theirs);
        // After a removal the folder has lost the original; otherwise the count is unchanged, so
        // the temporary file is gone in both outcomes.
        EXPECT_EQ(FilesInFolder(), c.way == OtherWrite::Removed ? files - 1 : files);
        DeleteFileW(path.c_str());
    }
}

TEST_F(SaveImageTest, WhereTheFileIndexCannotBeReadSizeAndTimeStillGuardTheFile)
{
    for (OtherWrite const way :
         {OtherWrite::InPlaceNewSize, OtherWrite::InPlaceNewTime, OtherWrite::Removed}) {
        // Each way is checked twice: with the file's index unreadable when it was opened, and when
        // this program last saved it.
        SCOPED_TRACE(static_cast<int>(way));
        // Unreadable when the image was read.
        std::wstring const path = Write(MakePatternBitmap(30, 20, 24), FIF_PNG, L"g.png");
        {
            // The file is opened while the index cannot be read, so its identity is recorded
            // without it.
            FileInformationUnavailable const unavailable;
            ASSERT_TRUE(unavailable.Hooked());
            Open(path, 1);
        }
        // A new size, a new time or a removal must still be seen without the index.
        std::vector<BYTE> theirs = WriteAsAnotherProgram(path, way);
        EXPECT_EQ(SaveOrientedImage(), SaveResult::FileChanged);
        EXPECT_TRUE(ReadBytes(path) == theirs);
        DeleteFileW(path.c_str());

        // Unreadable right after this program's own save.
        Write(MakePatternBitmap(30, 20, 24), FIF_PNG, L"g.png");
        Open(path, 1);
        {
            FileInformationUnavailable const unavailable;
            ASSERT_EQ(SaveOrientedImage(), SaveResult::Saved);
        }
        // A mirror gives the next save something to write before another program changes the file.
        ASSERT_TRUE(MirrorDisplayImage(8, 1));
        theirs = WriteAsAnotherProgram(path, way);
        EXPECT_EQ(SaveOrientedImage(), SaveResult::FileChanged);
        EXPECT_TRUE(ReadBytes(path) == theirs);
        DeleteFileW(path.c_str());
    }

    // Unchanged, the file saves again and again, its identity read from the directory alone
    // or from the directory once and in full the next time.
    std::wstring const path = Write(MakePatternBitmap(30, 20, 24), FIF_PNG, L"g.png");
    {
        // Two saves with no index and a last one with the index back; an unchanged file must never
        // be taken for a changed one in any of them.
        FileInformationUnavailable const unavailable;
        Open(path, 1);
        ASSERT_EQ(SaveOrientedImage(), SaveResult::Saved);
        ASSERT_TRUE(MirrorDisplayImage(8, 1));
        ASSERT_EQ(SaveOrientedImage(), SaveResult::Saved);
        ASSERT_TRUE(MirrorDisplayImage(8, 1));
    }
    EXPECT_EQ(SaveOrientedImage(), SaveResult::Saved);
    // A single file: each save replaced the original without leaving a temporary file.
    EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(SaveImageTest, LosslessTransformOfFiles)
{
    std::wstring const path = Write(MakeBlockBitmap(64, 48), FIF_JPEG, L"t.jpg", ExactJpegFlags);
    // The expected picture is the plain decode turned a quarter.
    FIBITMAP* before = FreeImage_LoadU(FIF_JPEG, path.c_str(), 0);
    Grid const expected = Turned(GridOf(before), 1);
    FreeImage_Unload(before);

    // In place.
    ASSERT_TRUE(TransformJpegFile(path.c_str(), path.c_str(), FIJPEG_OP_ROTATE_90, PerfectOnly));
    // Source and target are the same path, so the transform replaces its own input.
    FIBITMAP* after = FreeImage_LoadU(FIF_JPEG, path.c_str(), 0);
    EXPECT_TRUE(GridOf(after).bytes == expected.bytes);
    FreeImage_Unload(after);

    // Partial blocks: refused when only a perfect transform will do, dropped otherwise.
    std::wstring const odd = Write(MakeBlockBitmap(61, 45), FIF_JPEG, L"odd.jpg", ExactJpegFlags);
    std::wstring const target = folder_.File(L"target.jpg");
    // Three known bytes show whether a refused transform touches the target.
    ASSERT_TRUE(WriteBytes(target, std::vector<BYTE>{1, 2, 3}));
    EXPECT_FALSE(TransformJpegFile(odd.c_str(), target.c_str(), FIJPEG_OP_ROTATE_90, PerfectOnly));
    EXPECT_TRUE(ReadBytes(target) == (std::vector<BYTE>{1, 2, 3}));
    // With TrimEdges the partial edge is dropped: the 45-pixel height, trimmed to 40 (five whole
    // 8-pixel block rows), becomes the new width, while the 61-pixel width becomes the height
    // unchanged.
    ASSERT_TRUE(TransformJpegFile(odd.c_str(), target.c_str(), FIJPEG_OP_ROTATE_90, TrimEdges));
    FIBITMAP* trimmed = FreeImage_LoadU(FIF_JPEG, target.c_str(), 0);
    EXPECT_EQ(FreeImage_GetWidth(trimmed), 40u);
    EXPECT_EQ(FreeImage_GetHeight(trimmed), 61u);
    FreeImage_Unload(trimmed);

    // A damaged source writes nothing.
    std::vector<BYTE> cut = ReadBytes(path);
    // Half the file, so the coded data ends early.
    cut.resize(cut.size() / 2);
    std::wstring const damaged = folder_.File(L"damaged.jpg");
    ASSERT_TRUE(WriteBytes(damaged, cut));
    EXPECT_FALSE(TransformJpegFile(damaged.c_str(), damaged.c_str(), FIJPEG_OP_FLIP_H, PerfectOnly));
    EXPECT_TRUE(ReadBytes(damaged) == cut);
    // Four files, t.jpg, odd.jpg, target.jpg and damaged.jpg: none of the transforms left a
    // temporary file.
    EXPECT_EQ(FilesInFolder(), 4);
}

TEST(JpegOrientationTest, OrientationsOutsideTheExifRangeCountAsUpright)
{
    // Turn counts, mirrors and their mixes, up to 27, three quarter turns with both mirrors.
    for (uint32_t orientation : {1u, 2u, 3u, 8u, 9u, 10u, 11u, 16u, 17u, 18u, 19u, 24u, 25u, 27u}) {
        SCOPED_TRACE(orientation);
        // 0 and 9 lie just outside the EXIF range 1 to 8 and 65535 is the largest SHORT; each must
        // give the same operation as 1.
        for (uint32_t exif : {0u, 9u, 65535u})
            EXPECT_EQ(LosslessJpegOperation(orientation, exif), LosslessJpegOperation(orientation, 1));
    }
}

TEST(JpegOrientationTest, ResetsTheOrientationEntryOnly)
{
    // Two entries before it, in either byte order; the value is a SHORT in the entry.
    std::vector<uint8_t> const little = {
        'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 3, 0,
        0x0F, 0x01, 2, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0,
        0x10, 0x01, 2, 0, 4, 0, 0, 0, 'x', 'y', 'z', 0,
        0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0,
        0, 0, 0, 0};
    // The expected block is the input with one byte set to 1; every other byte, the two entries
    // before included, must stay.
    std::vector<uint8_t> expected = little;
    expected[48] = 1;
    std::vector<uint8_t> block = little;
    ASSERT_TRUE(ResetExifOrientation(block.data(), block.size()));
    EXPECT_TRUE(block == expected);

    // In big-endian order a SHORT of 1 is the bytes 0 then 1, so both must be written.
    std::vector<uint8_t> big = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(ResetExifOrientation(big.data(), big.size()));
    EXPECT_EQ(big[24], 0);
    EXPECT_EQ(big[25], 1);

    // Damaged or foreign blocks are left alone.
    std::vector<std::vector<uint8_t>> const refused = {
        {},
        std::vector<uint8_t>(little.begin(), little.begin() + 40),                 // cut short
        {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0x7F, 0, 0},  // far offset
        {'J', 'F', 'I', 'F', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0},
    };
    // Each refused block must be rejected and come back unchanged; the empty one checks a size of
    // zero.
    for (std::vector<uint8_t> const& original : refused) {
        std::vector<uint8_t> bytes = original;
        EXPECT_FALSE(ResetExifOrientation(bytes.data(), bytes.size()));
        EXPECT_TRUE(bytes == original);
    }
}

}  // namespace
