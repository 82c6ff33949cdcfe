// TIFF tags that files may leave out or set to something other than the usual value: written
// by FreeImage's TIFF writer, then edited in place, and read as the viewer reads TIFF files
// (from memory, as a multi-page bitmap).
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

uint16_t const TagBitsPerSample = 258;
uint16_t const TagPhotometric = 262;
uint16_t const TagSamplesPerPixel = 277;

uint32_t GetLe(std::vector<BYTE> const& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

void PutLe(std::vector<BYTE>& bytes, size_t at, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
}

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

}  // namespace
