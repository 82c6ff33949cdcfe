// TIFF tags that files may leave out or set to something other than the usual value: written
// by FreeImage's TIFF writer, then edited in place, and read as the viewer reads TIFF files
// (from memory, as a multi-page bitmap).
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

uint16_t const TagBitsPerSample = 258;
uint16_t const TagPhotometric = 262;
uint16_t const TagOrientation = 274;
uint16_t const TagSamplesPerPixel = 277;

// Offsets of the image directories of a little-endian TIFF, in page order.
std::vector<size_t> Directories(std::vector<BYTE> const& bytes)
{
    std::vector<size_t> directories;
    size_t at = GetLe(bytes, 4, 4);
    while (at != 0 && at + 2 <= bytes.size() && directories.size() < 64) {
        directories.push_back(at);
        size_t const count = GetLe(bytes, at, 2);
        at = GetLe(bytes, at + 2 + 12 * count, 4);
    }
    return directories;
}

// The byte offset of the entry for `tag` in the directory at `directory`, or 0.
size_t FindEntry(std::vector<BYTE> const& bytes, size_t directory, uint16_t tag)
{
    size_t const count = GetLe(bytes, directory, 2);
    for (size_t i = 0; i < count; ++i) {
        size_t const entry = directory + 2 + 12 * i;
        if (GetLe(bytes, entry, 2) == tag)
            return entry;
    }
    return 0;
}

// Takes the entry out of the directory; the directory's end moves up by one entry.
void RemoveTag(std::vector<BYTE>& bytes, size_t directory, uint16_t tag)
{
    size_t const entry = FindEntry(bytes, directory, tag);
    ASSERT_NE(entry, 0u) << "tag " << tag;
    size_t const count = GetLe(bytes, directory, 2);
    size_t const end = directory + 2 + 12 * count + 4;
    std::memmove(&bytes[entry], &bytes[entry + 12], end - entry - 12);
    std::memset(&bytes[end - 12], 0, 12);
    PutLe(bytes, directory, static_cast<uint32_t>(count - 1), 2);
}

void SetShortTag(std::vector<BYTE>& bytes, size_t directory, uint16_t tag, uint16_t value)
{
    size_t const entry = FindEntry(bytes, directory, tag);
    ASSERT_NE(entry, 0u) << "tag " << tag;
    PutLe(bytes, entry + 2, 3, 2);  // SHORT
    PutLe(bytes, entry + 4, 1, 4);
    PutLe(bytes, entry + 8, value, 4);
}

std::vector<BYTE> SaveToBytes(FIBITMAP* dib, int flags)
{
    std::vector<BYTE> bytes;
    FIMEMORY* memory = FreeImage_OpenMemory();
    if (FreeImage_SaveToMemory(FIF_TIFF, dib, memory, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        bytes.assign(data, data + size);
    }
    FreeImage_CloseMemory(memory);
    return bytes;
}

// Every page, as the viewer reads it, copied out of the multi-page bitmap.
std::vector<FIBITMAP*> LoadPages(std::vector<BYTE>& bytes)
{
    std::vector<FIBITMAP*> pages;
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    FIMULTIBITMAP* multi = FreeImage_LoadMultiBitmapFromMemory(FIF_TIFF, memory, 0);
    if (multi) {
        for (int i = 0; i < FreeImage_GetPageCount(multi); ++i) {
            FIBITMAP* page = FreeImage_LockPage(multi, i);
            pages.push_back(page ? FreeImage_Clone(page) : nullptr);
            FreeImage_UnlockPage(multi, page, FALSE);
        }
        FreeImage_CloseMultiBitmap(multi, 0);
    }
    FreeImage_CloseMemory(memory);
    return pages;
}

void UnloadAll(std::vector<FIBITMAP*> const& pages)
{
    for (FIBITMAP* page : pages)
        FreeImage_Unload(page);
}

// Number of pixels whose colours differ (both taken to 24 bits); -1 when the sizes differ.
int DifferentPixels(FIBITMAP* a, FIBITMAP* b, int tolerance = 0)
{
    unsigned const width = FreeImage_GetWidth(a);
    unsigned const height = FreeImage_GetHeight(a);
    if (width != FreeImage_GetWidth(b) || height != FreeImage_GetHeight(b))
        return -1;
    FIBITMAP* a24 = FreeImage_ConvertTo24Bits(a);
    FIBITMAP* b24 = FreeImage_ConvertTo24Bits(b);
    int different = 0;
    for (unsigned y = 0; y < height; ++y) {
        BYTE const* pa = FreeImage_GetScanLine(a24, y);
        BYTE const* pb = FreeImage_GetScanLine(b24, y);
        for (unsigned x = 0; x < width * 3; x += 3) {
            bool same = true;
            for (unsigned c = 0; c < 3; ++c)
                same = same && std::abs(pa[x + c] - pb[x + c]) <= tolerance;
            different += !same;
        }
    }
    FreeImage_Unload(a24);
    FreeImage_Unload(b24);
    return different;
}

enum class PictureKind { Grey8, Palette8, Bilevel, Rgb24 };

// An asymmetric picture with noise in it, so a turn, a mirror or a wrong channel shows.
FIBITMAP* MakePicture(PictureKind kind, int width, int height)
{
    int const bpp = kind == PictureKind::Bilevel ? 1 : kind == PictureKind::Rgb24 ? 24 : 8;
    FIBITMAP* dib = FreeImage_Allocate(width, height, bpp);
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    if (kind == PictureKind::Palette8) {
        for (int i = 0; i < 256; ++i)
            palette[i] = RGBQUAD{BYTE(i * 7), BYTE(255 - i), BYTE(i * 3 + 40), 0};
    } else if (kind == PictureKind::Bilevel) {
        palette[0] = RGBQUAD{255, 255, 255, 0};  // white is zero
        palette[1] = RGBQUAD{0, 0, 0, 0};
    }
    uint32_t noise = 2463534242u;
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib, height - 1 - y);
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // A bright corner at the top left and a ramp make the picture asymmetric.
            int const value = (x < width / 3 && y < height / 4) ? 250 : (x * 5 + y * 2 + int(noise % 60)) % 256;
            switch (kind) {
            case PictureKind::Bilevel:
                if (value > 128)
                    line[x / 8] |= BYTE(0x80 >> (x % 8));
                break;
            case PictureKind::Rgb24:
                line[x * 3 + FI_RGBA_RED] = BYTE(value);
                line[x * 3 + FI_RGBA_GREEN] = BYTE(noise >> 8);
                line[x * 3 + FI_RGBA_BLUE] = BYTE(255 - value);
                break;
            default:
                line[x] = BYTE(value);
            }
        }
    }
    return dib;
}

struct MissingTagsCase {
    char const* name;
    PictureKind kind;
    int saveFlags;
    std::vector<uint16_t> removed;
};

TEST(TiffTags, MissingTagsWithDefaultsLoadOpaqueWithTheFilesPixels)
{
    EnsureFreeImage();
    MissingTagsCase const cases[] = {
        {"grey", PictureKind::Grey8, TIFF_NONE, {}},
        {"grey without SamplesPerPixel", PictureKind::Grey8, TIFF_NONE, {TagSamplesPerPixel}},
        {"grey LZW without SamplesPerPixel", PictureKind::Grey8, TIFF_LZW, {TagSamplesPerPixel}},
        {"palette", PictureKind::Palette8, TIFF_NONE, {}},
        {"palette without SamplesPerPixel", PictureKind::Palette8, TIFF_NONE, {TagSamplesPerPixel}},
        {"bilevel", PictureKind::Bilevel, TIFF_NONE, {}},
        {"bilevel without SamplesPerPixel", PictureKind::Bilevel, TIFF_NONE, {TagSamplesPerPixel}},
        {"bilevel without BitsPerSample", PictureKind::Bilevel, TIFF_NONE, {TagBitsPerSample}},
        {"bilevel without SamplesPerPixel, BitsPerSample and Photometric",
         PictureKind::Bilevel, TIFF_NONE, {TagSamplesPerPixel, TagBitsPerSample, TagPhotometric}},
        {"G4 bilevel without SamplesPerPixel and BitsPerSample", PictureKind::Bilevel,
         TIFF_CCITTFAX4, {TagSamplesPerPixel, TagBitsPerSample}},
        {"RGB", PictureKind::Rgb24, TIFF_NONE, {}},
    };
    for (MissingTagsCase const& c : cases) {
        SCOPED_TRACE(c.name);
        FIBITMAP* picture = MakePicture(c.kind, 60, 40);
        std::vector<BYTE> bytes = SaveToBytes(picture, c.saveFlags);
        ASSERT_FALSE(bytes.empty());
        for (uint16_t tag : c.removed)
            RemoveTag(bytes, Directories(bytes).at(0), tag);
        std::vector<FIBITMAP*> pages = LoadPages(bytes);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_NE(pages[0], nullptr);
        EXPECT_EQ(FreeImage_GetBPP(pages[0]), FreeImage_GetBPP(picture));
        EXPECT_FALSE(FreeImage_IsTransparent(pages[0]));
        EXPECT_EQ(DifferentPixels(pages[0], picture), 0);
        UnloadAll(pages);
        FreeImage_Unload(picture);
    }
}

// The page to store with `orientation` so that it shows `upright`.
FIBITMAP* StoredFor(FIBITMAP* upright, int orientation)
{
    int const shownWidth = static_cast<int>(FreeImage_GetWidth(upright));
    int const shownHeight = static_cast<int>(FreeImage_GetHeight(upright));
    bool const transposed = orientation >= 5;
    int const width = transposed ? shownHeight : shownWidth;
    int const height = transposed ? shownWidth : shownHeight;
    unsigned const bpp = FreeImage_GetBPP(upright);
    FIBITMAP* stored = FreeImage_Allocate(width, height, static_cast<int>(bpp));
    std::memcpy(FreeImage_GetPalette(stored), FreeImage_GetPalette(upright),
                FreeImage_GetColorsUsed(upright) * sizeof(RGBQUAD));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int shownX, shownY;
            OrientedPosition(orientation, width, height, x, y, &shownX, &shownY);
            unsigned const from = static_cast<unsigned>(shownHeight - 1 - shownY);
            unsigned const to = static_cast<unsigned>(height - 1 - y);
            if (bpp <= 8) {
                BYTE index = 0;
                FreeImage_GetPixelIndex(upright, static_cast<unsigned>(shownX), from, &index);
                FreeImage_SetPixelIndex(stored, static_cast<unsigned>(x), to, &index);
            } else {
                RGBQUAD colour = {};
                FreeImage_GetPixelColor(upright, static_cast<unsigned>(shownX), from, &colour);
                FreeImage_SetPixelColor(stored, static_cast<unsigned>(x), to, &colour);
            }
        }
    }
    return stored;
}

// An uncompressed YCbCr TIFF (no subsampling) of a 24-bit page, which FreeImage reads through
// libtiff's RGBA interface; its Orientation is 1.
std::vector<BYTE> WriteYCbCrTiff(FIBITMAP* page)
{
    uint32_t const width = FreeImage_GetWidth(page);
    uint32_t const height = FreeImage_GetHeight(page);
    uint16_t const entries[][4] = {
        // tag, type (3 SHORT, 4 LONG), count, value; 0xFFFF: filled in below
        {256, 4, 1, 0xFFFF}, {257, 4, 1, 0xFFFF}, {258, 3, 3, 0xFFFF}, {259, 3, 1, 1},
        {262, 3, 1, 6}, {273, 4, 1, 0xFFFF}, {274, 3, 1, 1}, {277, 3, 1, 3},
        {278, 4, 1, 0xFFFF}, {279, 4, 1, 0xFFFF}, {284, 3, 1, 1}, {530, 3, 2, 0xFFFF},
    };
    size_t const count = sizeof entries / sizeof entries[0];
    size_t const bitsAt = 8 + 2 + 12 * count + 4;
    size_t const pixelsAt = bitsAt + 6;
    std::vector<BYTE> bytes(pixelsAt + width * height * 3, 0);
    bytes[0] = bytes[1] = 'I';
    PutLe(bytes, 2, 42, 2);
    PutLe(bytes, 4, 8, 4);
    PutLe(bytes, 8, static_cast<uint32_t>(count), 2);
    for (size_t i = 0; i < count; ++i) {
        size_t const at = 10 + 12 * i;
        uint32_t value = entries[i][3];
        switch (entries[i][0]) {
        case 256: value = width; break;
        case 257: case 278: value = height; break;
        case 258: value = static_cast<uint32_t>(bitsAt); break;
        case 273: value = static_cast<uint32_t>(pixelsAt); break;
        case 279: value = width * height * 3; break;
        case 530: value = 1 | 1 << 16; break;
        }
        PutLe(bytes, at, entries[i][0], 2);
        PutLe(bytes, at + 2, entries[i][1], 2);
        PutLe(bytes, at + 4, entries[i][2], 4);
        PutLe(bytes, at + 8, value, 4);
    }
    for (int i = 0; i < 3; ++i)
        PutLe(bytes, bitsAt + 2 * i, 8, 2);
    BYTE* out = &bytes[pixelsAt];
    for (uint32_t y = 0; y < height; ++y) {
        BYTE const* line = FreeImage_GetScanLine(page, height - 1 - y);
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            double const r = line[x * 3 + FI_RGBA_RED], g = line[x * 3 + FI_RGBA_GREEN],
                         b = line[x * 3 + FI_RGBA_BLUE];
            double const luma = 0.299 * r + 0.587 * g + 0.114 * b;
            double const values[] = {luma, 128 + (b - luma) / 1.772, 128 + (r - luma) / 1.402};
            for (int i = 0; i < 3; ++i)
                out[i] = BYTE(std::min(255.0, std::max(0.0, values[i] + 0.5)));
        }
    }
    return bytes;
}

int const YCbCr = -1;  // save flags: written by WriteYCbCrTiff

struct OrientationCase {
    char const* name;
    PictureKind kind;
    int saveFlags;
    int tolerance;  // lossy compression or a colour conversion on the way
};

OrientationCase const OrientationCases[] = {
    {"G4 bilevel", PictureKind::Bilevel, TIFF_CCITTFAX4, 0},
    {"grey", PictureKind::Grey8, TIFF_LZW, 0},
    {"palette", PictureKind::Palette8, TIFF_NONE, 0},
    {"RGB", PictureKind::Rgb24, TIFF_NONE, 0},
    {"JPEG-compressed RGB", PictureKind::Rgb24, TIFF_JPEG, 12},
    {"YCbCr", PictureKind::Rgb24, YCbCr, 4},
};

// JPEG loses detail: its pages are checked on a picture of flat blocks, aligned with its
// 16-pixel blocks whichever way it is stored.
FIBITMAP* MakeOrientationPicture(OrientationCase const& c)
{
    int const width = 48, height = 32;
    if (c.saveFlags != TIFF_JPEG)
        return MakePicture(c.kind, width, height);
    FIBITMAP* dib = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib, height - 1 - y);
        for (int x = 0; x < width; ++x) {
            int const block = (y / 16) * 3 + x / 16;
            line[x * 3 + FI_RGBA_RED] = BYTE(block * 40);
            line[x * 3 + FI_RGBA_GREEN] = BYTE(200 - block * 30);
            line[x * 3 + FI_RGBA_BLUE] = BYTE(block % 2 ? 220 : 30);
        }
    }
    return dib;
}

TEST(TiffTags, EveryOrientationShowsThePictureUpright)
{
    EnsureFreeImage();
    for (OrientationCase const& c : OrientationCases) {
        FIBITMAP* upright = MakeOrientationPicture(c);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << c.name << ", orientation " << orientation);
            FIBITMAP* stored = StoredFor(upright, orientation);
            std::vector<BYTE> bytes = c.saveFlags == YCbCr ? WriteYCbCrTiff(stored)
                                                           : SaveToBytes(stored, c.saveFlags);
            ASSERT_FALSE(bytes.empty());
            SetShortTag(bytes, Directories(bytes).at(0), TagOrientation, static_cast<uint16_t>(orientation));
            std::vector<FIBITMAP*> pages = LoadPages(bytes);
            ASSERT_EQ(pages.size(), 1u);
            ASSERT_NE(pages[0], nullptr);
            EXPECT_EQ(DifferentPixels(pages[0], upright, c.tolerance), 0);
            UnloadAll(pages);
            FreeImage_Unload(stored);
        }
        FreeImage_Unload(upright);
    }
}

TEST(TiffTags, EachPageShowsUprightByItsOwnOrientation)
{
    EnsureFreeImage();
    TempFolder folder;
    std::wstring const path = folder.File(L"pages.tif");
    std::string const narrowPath(path.begin(), path.end());  // ASCII temp path
    int const orientations[] = {6, 1, 3, 8};
    std::vector<FIBITMAP*> uprights;
    FIMULTIBITMAP* writer = FreeImage_OpenMultiBitmap(FIF_TIFF, narrowPath.c_str(), TRUE, FALSE, TRUE, 0);
    ASSERT_NE(writer, nullptr);
    for (int i = 0; i < 4; ++i) {
        uprights.push_back(MakePicture(i % 2 ? PictureKind::Grey8 : PictureKind::Rgb24, 30 + 4 * i, 20));
        FIBITMAP* stored = StoredFor(uprights.back(), orientations[i]);
        FreeImage_AppendPage(writer, stored);
        FreeImage_Unload(stored);
    }
    ASSERT_TRUE(FreeImage_CloseMultiBitmap(writer, 0));
    std::vector<BYTE> bytes = ReadBytes(path);
    std::vector<size_t> const directories = Directories(bytes);
    ASSERT_EQ(directories.size(), 4u);
    for (int i = 0; i < 4; ++i)
        SetShortTag(bytes, directories[i], TagOrientation, static_cast<uint16_t>(orientations[i]));

    std::vector<FIBITMAP*> pages = LoadPages(bytes);
    ASSERT_EQ(pages.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "page " << i);
        ASSERT_NE(pages[i], nullptr);
        EXPECT_EQ(DifferentPixels(pages[i], uprights[i]), 0);
    }
    UnloadAll(pages);
    UnloadAll(uprights);
}

// The picture as shown is what a re-encoded file holds: it must load as shown again, not be
// turned a second time by an Orientation carried over from the original.
TEST(TiffTags, TurnedAndSavedPageReopensAsShown)
{
    EnsureFreeImage();
    FIBITMAP* upright = MakePicture(PictureKind::Rgb24, 36, 20);
    FIBITMAP* stored = StoredFor(upright, 6);
    std::vector<BYTE> bytes = SaveToBytes(stored, TIFF_LZW);
    SetShortTag(bytes, Directories(bytes).at(0), TagOrientation, 6);
    std::vector<FIBITMAP*> pages = LoadPages(bytes);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_NE(pages[0], nullptr);

    // FreeImage turns counter-clockwise for positive angles: this is a quarter turn clockwise.
    FIBITMAP* shown = FreeImage_Rotate(pages[0], -90.0, nullptr);
    ASSERT_NE(shown, nullptr);
    FIBITMAP* expected = FreeImage_Rotate(upright, -90.0, nullptr);
    EXPECT_EQ(DifferentPixels(shown, expected), 0);
    std::vector<BYTE> saved = SaveToBytes(shown, 0);
    ASSERT_FALSE(saved.empty());
    size_t const entry = FindEntry(saved, Directories(saved).at(0), TagOrientation);
    EXPECT_TRUE(entry == 0 || GetLe(saved, entry + 8, 2) == 1);
    std::vector<FIBITMAP*> reopened = LoadPages(saved);
    ASSERT_EQ(reopened.size(), 1u);
    ASSERT_NE(reopened[0], nullptr);
    EXPECT_EQ(DifferentPixels(reopened[0], expected), 0);

    UnloadAll(reopened);
    FreeImage_Unload(expected);
    FreeImage_Unload(shown);
    UnloadAll(pages);
    FreeImage_Unload(stored);
    FreeImage_Unload(upright);
}

// A page whose directory declares its size and its strips or tiles, written by hand so that
// its data can be left short of what the page needs or out of the file. Every strip or tile
// points at the same data, which the file holds `held` bytes of (zeros), and says it has
// `pieceBytes` of it; `pastEnd` puts the data's offset past the end of the file.
struct DeclaredPage {
    uint32_t width;
    uint32_t height;
    uint16_t bitsPerSample;
    uint16_t compression;
    uint32_t tileSize;  // 0 for one strip of the whole page
    uint32_t pieceBytes;
    uint32_t held;
    bool pastEnd;
};

uint16_t const CompressionNone = 1;
uint16_t const CompressionFaxG3 = 3;
uint16_t const CompressionFaxG4 = 4;
uint16_t const CompressionLzw = 5;
uint16_t const CompressionAdobeDeflate = 8;
uint16_t const CompressionPackBits = 32773;
uint16_t const CompressionDeflate = 32946;

// One directory; returns where its next-directory link lies.
size_t AppendDirectory(std::vector<BYTE>& bytes, DeclaredPage const& page, uint32_t pieces,
                       uint32_t arraysAt, uint32_t dataAt)
{
    uint16_t const Short = 3, Long = 4;
    bool const tiled = page.tileSize != 0;
    uint32_t const offsets = pieces == 1 ? dataAt : arraysAt;
    uint32_t const counts = pieces == 1 ? page.pieceBytes : arraysAt + 4 * pieces;
    std::vector<DirectoryEntry> entries = {
        {256, Long, 1, page.width},
        {257, Long, 1, page.height},
        {TagBitsPerSample, Short, 1, page.bitsPerSample},
        {259, Short, 1, page.compression},
        {TagPhotometric, Short, 1, page.bitsPerSample == 1 ? 0u : 1u},
    };
    if (tiled) {
        entries.insert(entries.end(), {{TagSamplesPerPixel, Short, 1, 1},
                                       {322, Long, 1, page.tileSize},
                                       {323, Long, 1, page.tileSize},
                                       {324, Long, pieces, offsets},
                                       {325, Long, pieces, counts}});
    } else {
        entries.insert(entries.end(), {{273, Long, 1, offsets},
                                       {TagSamplesPerPixel, Short, 1, 1},
                                       {278, Long, 1, page.height},
                                       {279, Long, 1, counts}});
    }
    AppendDirectoryEntries(bytes, entries);
    AppendLe(bytes, 0, 4);
    return bytes.size() - 4;
}

uint32_t Pieces(DeclaredPage const& page)
{
    if (page.tileSize == 0)
        return 1;
    uint32_t const across = (page.width + page.tileSize - 1) / page.tileSize;
    uint32_t const down = (page.height + page.tileSize - 1) / page.tileSize;
    return across * down;
}

// A TIFF of the declared page, after a whole 8 x 8 grey page when `smallPageFirst`.
std::vector<BYTE> MakeDeclaredTiff(DeclaredPage const& page, bool smallPageFirst)
{
    std::vector<BYTE> bytes = {'I', 'I', 42, 0};
    AppendLe(bytes, 8, 4);
    if (smallPageFirst) {
        DeclaredPage const small = {8, 8, 8, CompressionNone, 0, 64, 64, false};
        size_t const link = AppendDirectory(bytes, small, 1, 0, static_cast<uint32_t>(bytes.size()) + 2 + 9 * 12 + 4);
        bytes.resize(bytes.size() + 64, 0x80);
        PutLe(bytes, link, static_cast<uint32_t>(bytes.size()), 4);
    }
    uint32_t const pieces = Pieces(page);
    uint32_t const entries = page.tileSize != 0 ? 10 : 9;
    uint32_t const arraysAt = static_cast<uint32_t>(bytes.size()) + 2 + 12 * entries + 4;
    uint32_t const dataAt = arraysAt + (pieces == 1 ? 0 : 8 * pieces);
    AppendDirectory(bytes, page, pieces, arraysAt, page.pastEnd ? dataAt + 0x100000 : dataAt);
    if (pieces > 1) {
        for (uint32_t i = 0; i < pieces; ++i)
            AppendLe(bytes, page.pastEnd ? dataAt + 0x100000 : dataAt, 4);
        for (uint32_t i = 0; i < pieces; ++i)
            AppendLe(bytes, page.pieceBytes, 4);
    }
    bytes.resize(bytes.size() + page.held, 0);
    return bytes;
}

std::string s_tiffMessages;

struct DeclaredSizeCase {
    char const* name;
    DeclaredPage page;
    bool smallPageFirst;
    bool loads;
};

// A page of more than 2^24 pixels is refused, before its bitmap is allocated, when its strips
// or tiles hold within the file less than a 256th of the least data it needs: all of its bytes
// uncompressed, a 128th of them with PackBits, a 2048th with LZW or Deflate. Pages that hold
// that much load (blank where data is missing), and the fax codings, which can code a blank
// page in almost nothing, are never refused.
TEST(TiffTags, PagesWhoseDataCannotHoldTheirSizeAreRefused)
{
    EnsureFreeImage();
    // 4097 x 4097 grey bytes need 65569 bytes uncompressed, 513 PackBits and 33 LZW or Deflate.
    uint32_t const side = 4097;
    uint32_t const raw = side * side;
    DeclaredSizeCase const cases[] = {
        {"uncompressed, a 256th held", {side, side, 8, CompressionNone, 0, raw, 65569, false}, false, true},
        {"uncompressed, a byte short of a 256th", {side, side, 8, CompressionNone, 0, raw, 65568, false}, false, false},
        {"uncompressed, strip past the end", {side, side, 8, CompressionNone, 0, raw, 0, true}, false, false},
        {"16-bit uncompressed, a 256th of the 8-bit size", {side, side, 16, CompressionNone, 0, 2 * raw, 65569, false}, false, false},
        {"PackBits, 513 bytes", {side, side, 8, CompressionPackBits, 0, 513, 513, false}, false, true},
        {"PackBits, 512 bytes", {side, side, 8, CompressionPackBits, 0, 512, 512, false}, false, false},
        {"LZW, 33 bytes", {side, side, 8, CompressionLzw, 0, 33, 33, false}, false, true},
        {"LZW, 32 bytes", {side, side, 8, CompressionLzw, 0, 32, 32, false}, false, false},
        {"Deflate, 32 bytes", {side, side, 8, CompressionDeflate, 0, 32, 32, false}, false, false},
        {"Adobe Deflate, 33 bytes", {side, side, 8, CompressionAdobeDeflate, 0, 33, 33, false}, false, true},
        {"Adobe Deflate, 8 bytes", {side, side, 8, CompressionAdobeDeflate, 0, 8, 8, false}, false, false},
        {"tiled, every tile whole", {side, side, 8, CompressionNone, 256, 65536, 65536, false}, false, true},
        {"tiled, tiles past the end", {side, side, 8, CompressionNone, 256, 65536, 0, true}, false, false},
        {"tiled LZW, 8 bytes", {side, side, 8, CompressionLzw, 4112, 8, 8, false}, false, false},
        {"second page past the end", {side, side, 8, CompressionNone, 0, raw, 0, true}, true, false},
        {"2^24 pixels without data", {4096, 4096, 8, CompressionNone, 0, 4096 * 4096, 0, true}, false, true},
        {"G4 bilevel, 8 bytes", {side, side, 1, CompressionFaxG4, 0, 8, 8, false}, false, true},
        {"G3 bilevel, 8 bytes", {side, side, 1, CompressionFaxG3, 0, 8, 8, false}, false, true},
    };
    for (DeclaredSizeCase const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes = MakeDeclaredTiff(c.page, c.smallPageFirst);
        s_tiffMessages.clear();
        FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT, const char* message) {
            s_tiffMessages += message;
            s_tiffMessages += '\n';
        });
        std::vector<FIBITMAP*> pages = LoadPages(bytes);
        FreeImage_SetOutputMessage(nullptr);
        ASSERT_EQ(pages.size(), c.smallPageFirst ? 2u : 1u);
        FIBITMAP* const page = pages.back();
        if (c.loads) {
            ASSERT_NE(page, nullptr) << s_tiffMessages;
            EXPECT_EQ(FreeImage_GetWidth(page), c.page.width);
            EXPECT_EQ(FreeImage_GetHeight(page), c.page.height);
        } else {
            EXPECT_EQ(page, nullptr);
            // Refused from the directory, not after allocating and reading the page.
            EXPECT_NE(s_tiffMessages.find("data too short"), std::string::npos) << s_tiffMessages;
        }
        if (c.smallPageFirst) {
            EXPECT_NE(pages.front(), nullptr);
        }
        UnloadAll(pages);
    }
}

// A tag of a hand-made TIFF, its value given as the bytes the file holds.
struct RawTag {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<BYTE> value;
};

uint16_t const TypeShort = 3, TypeLong = 4, TypeUndefined = 7;
uint16_t const TagExifDirectory = 34665;
uint16_t const TagIccProfile = 34675;
uint16_t const TagRichTiffIptc = 33723;

std::vector<BYTE> Field(uint32_t value, int size, bool bigEndian)
{
    std::vector<BYTE> bytes(size);
    PutLe(bytes, 0, value, size);
    if (bigEndian)
        std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// One directory at `at`; values of more than four bytes follow it.
std::vector<BYTE> RawDirectory(std::vector<RawTag> tags, bool bigEndian, uint32_t at)
{
    std::sort(tags.begin(), tags.end(), [](RawTag const& a, RawTag const& b) { return a.tag < b.tag; });
    std::vector<BYTE> directory = Field(static_cast<uint32_t>(tags.size()), 2, bigEndian);
    std::vector<BYTE> values;
    uint32_t const valuesAt = at + 2 + 12 * static_cast<uint32_t>(tags.size()) + 4;
    for (RawTag const& t : tags) {
        for (std::vector<BYTE> const& field :
             {Field(t.tag, 2, bigEndian), Field(t.type, 2, bigEndian), Field(t.count, 4, bigEndian)})
            directory.insert(directory.end(), field.begin(), field.end());
        if (t.value.size() <= 4) {
            directory.insert(directory.end(), t.value.begin(), t.value.end());
            directory.resize(directory.size() + 4 - t.value.size(), 0);
        } else {
            std::vector<BYTE> const offset = Field(valuesAt + static_cast<uint32_t>(values.size()), 4, bigEndian);
            directory.insert(directory.end(), offset.begin(), offset.end());
            values.insert(values.end(), t.value.begin(), t.value.end());
            values.resize((values.size() + 1) / 2 * 2, 0);
        }
    }
    directory.resize(directory.size() + 4, 0);  // no next directory
    directory.insert(directory.end(), values.begin(), values.end());
    return directory;
}

// A 4 x 2 grey TIFF in either byte order with the given tags, and an EXIF directory of a few
// numbers when `withExif`: its pixels, then the EXIF directory, then the page's directory.
std::vector<BYTE> MakeTaggedTiff(bool bigEndian, std::vector<RawTag> tags, bool withExif)
{
    std::vector<BYTE> bytes = bigEndian ? std::vector<BYTE>{'M', 'M', 0, 42} : std::vector<BYTE>{'I', 'I', 42, 0};
    bytes.resize(8, 0);
    uint32_t const pixelsAt = 8, exifAt = 16;
    for (BYTE value : {10, 60, 110, 160, 200, 150, 100, 50})
        bytes.push_back(value);
    auto const shortTag = [&](uint16_t tag, uint32_t value) {
        return RawTag{tag, TypeShort, 1, Field(value, 2, bigEndian)};
    };
    auto const longTag = [&](uint16_t tag, uint32_t value) {
        return RawTag{tag, TypeLong, 1, Field(value, 4, bigEndian)};
    };
    if (withExif) {
        // ExposureProgram and ISOSpeedRatings
        std::vector<BYTE> const exif = RawDirectory({shortTag(34850, 2), shortTag(34855, 100)}, bigEndian, exifAt);
        bytes.insert(bytes.end(), exif.begin(), exif.end());
        tags.push_back(longTag(TagExifDirectory, exifAt));
    }
    for (RawTag const& t : {longTag(256, 4), longTag(257, 2), shortTag(TagBitsPerSample, 8), shortTag(259, 1),
                            shortTag(TagPhotometric, 1), longTag(273, pixelsAt), shortTag(TagSamplesPerPixel, 1),
                            longTag(278, 2), longTag(279, 8)})
        tags.push_back(t);
    uint32_t const directoryAt = static_cast<uint32_t>(bytes.size());
    std::vector<BYTE> const header = Field(directoryAt, 4, bigEndian);
    std::copy(header.begin(), header.end(), bytes.begin() + 4);
    std::vector<BYTE> const directory = RawDirectory(tags, bigEndian, directoryAt);
    bytes.insert(bytes.end(), directory.begin(), directory.end());
    return bytes;
}

// libtiff frees a directory's values when it reads another: the ICC profile must be copied
// before the EXIF directory is read.
TEST(TiffTags, IccProfileIsKeptWhenTheFileHasExif)
{
    EnsureFreeImage();
    std::vector<BYTE> profile(600);
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i] = static_cast<BYTE>(i * 37 + 11);
    for (bool const bigEndian : {false, true}) {
        for (bool const withExif : {false, true}) {
            SCOPED_TRACE(testing::Message() << (bigEndian ? "big-endian" : "little-endian")
                                            << (withExif ? ", EXIF" : ", no EXIF"));
            std::vector<BYTE> bytes = MakeTaggedTiff(
                bigEndian, {{TagIccProfile, TypeUndefined, static_cast<uint32_t>(profile.size()), profile}}, withExif);
            std::vector<FIBITMAP*> pages = LoadPages(bytes);
            ASSERT_EQ(pages.size(), 1u);
            ASSERT_NE(pages[0], nullptr);
            EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_EXIF, pages[0]) > 0, withExif);
            FIICCPROFILE const* icc = FreeImage_GetICCProfile(pages[0]);
            ASSERT_NE(icc, nullptr);
            ASSERT_EQ(icc->size, profile.size());
            EXPECT_EQ(std::vector<BYTE>(static_cast<BYTE*>(icc->data), static_cast<BYTE*>(icc->data) + icc->size),
                      profile);
            UnloadAll(pages);
        }
    }
}

// The IPTC records of a page as key and text.
std::vector<std::pair<std::string, std::string>> IptcRecords(FIBITMAP* dib)
{
    std::vector<std::pair<std::string, std::string>> records;
    FITAG* tag = nullptr;
    FIMETADATA* search = FreeImage_FindFirstMetadata(FIMD_IPTC, dib, &tag);
    if (search) {
        do {
            char const* value = static_cast<char const*>(FreeImage_GetTagValue(tag));
            records.emplace_back(FreeImage_GetTagKey(tag), std::string(value, value + FreeImage_GetTagLength(tag)));
        } while (FreeImage_FindNextMetadata(search, &tag));
        FreeImage_FindCloseMetadata(search);
    }
    std::sort(records.begin(), records.end());
    return records;
}

struct IptcCase {
    char const* name;
    bool bigEndian;
    uint16_t type;
};

// libtiff gives the tag's size in bytes, whatever type the file gives it; a big-endian file's
// LONG values come swapped to this machine's order, which the loader undoes in a copy. The
// last record declares more bytes than the tag holds and is dropped: nothing past the tag is
// read.
TEST(TiffTags, IptcRecordsAreReadFromTheTagAndNothingPastIt)
{
    EnsureFreeImage();
    std::vector<BYTE> iptc;
    for (auto const& record : {std::make_pair(5, std::string("Name")), std::make_pair(120, std::string("Hello")),
                               std::make_pair(105, std::string("abc"))}) {
        iptc.insert(iptc.end(), {0x1C, 0x02, static_cast<BYTE>(record.first), 0});
        iptc.push_back(static_cast<BYTE>(record.first == 105 ? 64 : record.second.size()));
        iptc.insert(iptc.end(), record.second.begin(), record.second.end());
    }
    iptc.resize((iptc.size() + 3) / 4 * 4, 0);
    std::vector<std::pair<std::string, std::string>> const expected = {{"Caption-Abstract", "Hello"},
                                                                      {"ObjectName", "Name"}};
    IptcCase const cases[] = {
        {"little-endian, UNDEFINED", false, TypeUndefined},
        {"little-endian, LONG", false, TypeLong},
        {"big-endian, LONG", true, TypeLong},
    };
    for (IptcCase const& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t const count = static_cast<uint32_t>(c.type == TypeLong ? iptc.size() / 4 : iptc.size());
        std::vector<BYTE> bytes = MakeTaggedTiff(c.bigEndian, {{TagRichTiffIptc, c.type, count, iptc}}, false);
        std::vector<FIBITMAP*> pages = LoadPages(bytes);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_NE(pages[0], nullptr);
        EXPECT_EQ(IptcRecords(pages[0]), expected);
        UnloadAll(pages);
    }
}


struct ResolutionCase {
    char const* name;
    uint16_t unit;  // 2 inch, 3 centimetre
    uint32_t x, y;
    unsigned dotsPerMeterX, dotsPerMeterY;
};

// The page's dots per meter come from its resolution tags; a resolution that no count of dots
// per meter can hold keeps the bitmap's default of 72 dots per inch (2835 per meter), and the
// other direction still gets its own.
TEST(TiffTags, AResolutionNoCountOfDotsPerMeterCanHoldKeepsTheDefault)
{
    EnsureFreeImage();
    uint16_t const TypeRational = 5, TagXResolution = 282, TagYResolution = 283, TagResolutionUnit = 296;
    ResolutionCase const cases[] = {
        {"300 dpi", 2, 300, 300, 11811, 11811},
        {"118 dots per cm", 3, 118, 118, 11800, 11800},
        {"100 million dpi still fits", 2, 100000000, 72, 3937007874u, 2835},
        {"110 million dpi does not", 2, 110000000, 300, 2835, 11811},
        {"50 million dots per cm do not", 3, 300, 50000000, 30000, 2835},
        {"4 billion dpi", 2, 4000000000u, 4000000000u, 2835, 2835},
    };
    for (bool const bigEndian : {false, true}) {
        for (ResolutionCase const& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (bigEndian ? ", big-endian" : ", little-endian"));
            auto const rational = [&](uint16_t tag, uint32_t value) {
                std::vector<BYTE> bytes = Field(value, 4, bigEndian);
                std::vector<BYTE> const one = Field(1, 4, bigEndian);
                bytes.insert(bytes.end(), one.begin(), one.end());
                return RawTag{tag, TypeRational, 1, bytes};
            };
            std::vector<BYTE> bytes =
                MakeTaggedTiff(bigEndian,
                               {rational(TagXResolution, c.x), rational(TagYResolution, c.y),
                                {TagResolutionUnit, TypeShort, 1, Field(c.unit, 2, bigEndian)}},
                               false);
            std::vector<FIBITMAP*> pages = LoadPages(bytes);
            ASSERT_EQ(pages.size(), 1u);
            ASSERT_NE(pages[0], nullptr);
            EXPECT_EQ(FreeImage_GetDotsPerMeterX(pages[0]), c.dotsPerMeterX);
            EXPECT_EQ(FreeImage_GetDotsPerMeterY(pages[0]), c.dotsPerMeterY);
            UnloadAll(pages);
        }
    }
}

struct PlanesCase {
    char const* name;
    PictureKind kind;
    uint16_t bitsPerSample, samplesPerPixel, planarConfiguration;
    bool loads;
};

// A page of one sample per pixel is the same whether the file calls it one plane or several. A
// page whose samples or pixels are narrower than a byte, and would have to be spread over the
// bitmap's channels one by one, is refused: such a copy never moved on.
TEST(TiffTags, NarrowSamplesLoadFromEitherPlanarConfigurationOrAreRefused)
{
    EnsureFreeImage();
    uint16_t const TagPlanarConfiguration = 284, Contiguous = 1, Separate = 2;
    PlanesCase const cases[] = {
        {"bilevel in one plane", PictureKind::Bilevel, 1, 1, Contiguous, true},
        {"bilevel in separate planes", PictureKind::Bilevel, 1, 1, Separate, true},
        {"grey in separate planes", PictureKind::Grey8, 8, 1, Separate, true},
        {"palette in separate planes", PictureKind::Palette8, 8, 1, Separate, true},
        {"eight 1-bit samples in one plane", PictureKind::Grey8, 1, 8, Contiguous, false},
        {"two 4-bit samples in separate planes", PictureKind::Grey8, 4, 2, Separate, false},
    };
    for (PlanesCase const& c : cases) {
        SCOPED_TRACE(c.name);
        FIBITMAP* picture = MakePicture(c.kind, 60, 40);
        std::vector<BYTE> bytes = SaveToBytes(picture, TIFF_NONE);
        ASSERT_FALSE(bytes.empty());
        size_t const directory = Directories(bytes).at(0);
        SetShortTag(bytes, directory, TagBitsPerSample, c.bitsPerSample);
        SetShortTag(bytes, directory, TagSamplesPerPixel, c.samplesPerPixel);
        SetShortTag(bytes, directory, TagPlanarConfiguration, c.planarConfiguration);
        std::vector<FIBITMAP*> pages = LoadPages(bytes);
        ASSERT_EQ(pages.size(), 1u);
        if (c.loads) {
            ASSERT_NE(pages[0], nullptr);
            EXPECT_EQ(FreeImage_GetBPP(pages[0]), FreeImage_GetBPP(picture));
            EXPECT_EQ(DifferentPixels(pages[0], picture), 0);
        } else {
            EXPECT_EQ(pages[0], nullptr);
        }
        UnloadAll(pages);
        FreeImage_Unload(picture);
    }
}

// A 7 x 5 page of the given layout, uncompressed, in one strip per plane or in one 16 x 16 tile,
// little-endian. A sample of whole bytes holds `SampleByte(pixel, sample, byte)` in each byte;
// samples narrower than a byte are packed into rows of those bytes; 16-bit CIELab alternates
// between black and white.
struct SampleLayout {
    char const* name;
    uint16_t photometric, samplesPerPixel, bitsPerSample, planarConfiguration, sampleFormat;
    bool tiled;
    int copiedSamples;  // samples the bitmap holds of each pixel, the first ones; 0: refused
    unsigned onlyBpp;   // when not 0: loads at this depth, its pixels not checked
};

int const LayoutWidth = 7, LayoutHeight = 5;

BYTE SampleByte(int pixel, int sample, int byte)
{
    return BYTE(17 + pixel * 9 + sample * 61 + byte * 3);
}

bool Lighter(int pixel)
{
    return (pixel % LayoutWidth + pixel / LayoutWidth) % 2 == 0;
}

std::vector<BYTE> LayoutPlane(SampleLayout const& c, int plane)
{
    bool const separate = c.planarConfiguration == 2;
    int const columns = c.tiled ? 16 : LayoutWidth, rows = c.tiled ? 16 : LayoutHeight;
    int const samples = separate ? 1 : c.samplesPerPixel;
    std::vector<BYTE> bytes;
    for (int y = 0; y < rows; ++y) {
        if (c.bitsPerSample < 8) {
            for (int b = 0; b < (columns * samples * c.bitsPerSample + 7) / 8; ++b)
                bytes.push_back(SampleByte(y * columns, plane, b));
            continue;
        }
        for (int x = 0; x < columns; ++x) {
            int const pixel = y * LayoutWidth + x;
            for (int s = 0; s < samples; ++s) {
                int const sample = separate ? plane : s;
                for (int b = 0; b < c.bitsPerSample / 8; ++b) {
                    bool const lab = c.photometric == 8;
                    bytes.push_back(lab ? BYTE(sample == 0 && Lighter(pixel) ? 0xFF : 0) : SampleByte(pixel, sample, b));
                }
            }
        }
    }
    return bytes;
}

std::vector<BYTE> MakeLayoutTiff(SampleLayout const& c)
{
    std::vector<BYTE> bytes = {'I', 'I', 42, 0, 0, 0, 0, 0};
    std::vector<uint32_t> offsets, counts;
    for (int plane = 0; plane < (c.planarConfiguration == 2 ? c.samplesPerPixel : 1); ++plane) {
        std::vector<BYTE> const data = LayoutPlane(c, plane);
        offsets.push_back(static_cast<uint32_t>(bytes.size()));
        counts.push_back(static_cast<uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    auto const shorts = [](uint16_t tag, std::vector<uint32_t> const& values) {
        RawTag t{tag, TypeShort, static_cast<uint32_t>(values.size()), {}};
        for (uint32_t v : values)
            t.value.insert(t.value.end(), {BYTE(v), BYTE(v >> 8)});
        return t;
    };
    auto const longs = [](uint16_t tag, std::vector<uint32_t> const& values) {
        RawTag t{tag, TypeLong, static_cast<uint32_t>(values.size()), {}};
        for (uint32_t v : values)
            t.value.insert(t.value.end(), {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)});
        return t;
    };
    auto const perSample = [&](uint32_t value) { return std::vector<uint32_t>(c.samplesPerPixel, value); };
    std::vector<RawTag> tags = {
        longs(256, {LayoutWidth}), longs(257, {LayoutHeight}), shorts(TagBitsPerSample, perSample(c.bitsPerSample)),
        shorts(259, {1}), shorts(TagPhotometric, {c.photometric}), shorts(TagSamplesPerPixel, {c.samplesPerPixel}),
        shorts(284, {c.planarConfiguration}), shorts(339, perSample(c.sampleFormat))};
    if (c.photometric == 3) {
        std::vector<uint32_t> colours;
        for (uint32_t i = 0; i < 3u << c.bitsPerSample; ++i)
            colours.push_back(i * 4099 % 65536);
        tags.push_back(shorts(320, colours));
    }
    if (c.tiled) {
        for (RawTag const& t : {longs(322, {16}), longs(323, {16}), longs(324, offsets), longs(325, counts)})
            tags.push_back(t);
    } else {
        for (RawTag const& t : {longs(273, offsets), longs(278, {LayoutHeight}), longs(279, counts)})
            tags.push_back(t);
    }
    uint32_t const directoryAt = static_cast<uint32_t>(bytes.size());
    PutLe(bytes, 4, directoryAt, 4);
    std::vector<BYTE> const directory = RawDirectory(tags, false, directoryAt);
    bytes.insert(bytes.end(), directory.begin(), directory.end());
    return bytes;
}

// Samples of whole bytes that differ from the file's first `c.copiedSamples` of each pixel.
int DifferentSamples(FIBITMAP* page, SampleLayout const& c)
{
    int const sampleBytes = c.bitsPerSample / 8;
    bool const swapped = FreeImage_GetImageType(page) == FIT_BITMAP && c.copiedSamples >= 3;
    int wrong = 0;
    for (int pixel = 0; pixel < LayoutWidth * LayoutHeight; ++pixel) {
        BYTE const* row = FreeImage_GetScanLine(page, LayoutHeight - 1 - pixel / LayoutWidth);
        for (int k = 0; k < c.copiedSamples; ++k) {
            int const channel = swapped && k != 1 && k < 3 ? 2 - k : k;
            for (int b = 0; b < sampleBytes; ++b)
                wrong += row[(pixel % LayoutWidth * c.copiedSamples + channel) * sampleBytes + b] != SampleByte(pixel, k, b);
        }
    }
    return wrong;
}

// Where a page's rows and the bitmap's differ, the loader copies each channel from a sample of
// its width, within both rows; a page whose samples cannot be mapped onto the bitmap it made is
// refused instead of read past its rows, written past the bitmap's, or copied without end. A
// bitmap with no room for a palette gets none.
TEST(TiffTags, SamplesAreCopiedIntoChannelsOfTheirWidthOrThePageIsRefused)
{
    EnsureFreeImage();
    uint16_t const Grey = 1, Rgb = 2, Palette = 3, Separated = 5, CieLab = 8;
    uint16_t const Contiguous = 1, Separate = 2, Unsigned = 1, Float = 3;
    SampleLayout const cases[] = {
        {"RGB in separate planes", Rgb, 3, 8, Separate, Unsigned, false, 3, 0},
        {"CMYK in separate planes", Separated, 4, 8, Separate, Unsigned, false, 0, 24},
        {"two 8-bit samples called RGB", Rgb, 2, 8, Contiguous, Unsigned, false, 1, 0},
        {"two 8-bit samples called RGB in separate planes", Rgb, 2, 8, Separate, Unsigned, false, 1, 0},
        {"two 32-bit floats of grey", Grey, 2, 32, Contiguous, Float, false, 1, 0},
        {"two 32-bit floats of grey in separate planes", Grey, 2, 32, Separate, Float, false, 1, 0},
        {"six 4-bit samples of grey", Grey, 6, 4, Contiguous, Unsigned, false, 0, 0},
        {"two 8-bit samples called separated", Separated, 2, 8, Contiguous, Unsigned, false, 0, 0},
        {"two 8-bit samples called separated in separate planes", Separated, 2, 8, Separate, Unsigned, false, 0, 0},
        {"three 16-bit floats called separated", Separated, 3, 16, Contiguous, Float, false, 0, 0},
        {"three 16-bit floats called separated in separate planes", Separated, 3, 16, Separate, Float, false, 0, 0},
        {"eight 16-bit floats called separated in separate planes", Separated, 8, 16, Separate, Float, false, 0, 0},
        {"three 16-bit floats of grey", Grey, 3, 16, Contiguous, Float, false, 0, 0},
        {"two 8-bit samples called RGB in tiles", Rgb, 2, 8, Contiguous, Unsigned, true, 0, 0},
        {"two 32-bit floats of grey in tiles", Grey, 2, 32, Contiguous, Float, true, 0, 0},
        {"four 4-bit palette samples", Palette, 4, 4, Contiguous, Unsigned, false, 0, 16},
        {"sixteen 1-bit samples of grey", Grey, 16, 1, Contiguous, Unsigned, false, 0, 16},
        {"16-bit CIELab", CieLab, 3, 16, Contiguous, Unsigned, false, 0, 24},
    };
    for (SampleLayout const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes = MakeLayoutTiff(c);
        std::vector<FIBITMAP*> pages = LoadPages(bytes);
        ASSERT_EQ(pages.size(), 1u);
        FIBITMAP* const page = pages[0];
        if (c.onlyBpp != 0) {
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(FreeImage_GetBPP(page), c.onlyBpp);
        } else if (c.copiedSamples == 0) {
            EXPECT_EQ(page, nullptr);
        } else {
            ASSERT_NE(page, nullptr);
            ASSERT_EQ(FreeImage_GetBPP(page), unsigned(c.bitsPerSample * c.copiedSamples));
            EXPECT_EQ(DifferentSamples(page, c), 0);
        }
        UnloadAll(pages);
    }
}

}  // namespace
