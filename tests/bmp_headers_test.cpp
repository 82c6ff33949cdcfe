// BMP files with each info header Windows and image editors write (40, 52, 56, 108 and 124
// bytes), written byte by byte here and read back by FreeImage's BMP reader.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

int const Width = 13;  // odd, so every depth has padded rows
int const Height = 7;

uint32_t const BiRgb = 0;
uint32_t const BiBitfields = 3;

struct BmpCase {
    uint32_t headerSize;
    int bpp;
    uint32_t compression;
    uint32_t masks[4];  // red, green, blue, alpha for BI_BITFIELDS
    bool topDown;
};

uint32_t PaletteSize(int bpp) { return bpp <= 8 ? 1u << bpp : 0; }

RGBQUAD PaletteColour(uint32_t index)
{
    return RGBQUAD{static_cast<BYTE>(index * 53 + 7), static_cast<BYTE>(index * 91 + 3),
                   static_cast<BYTE>(index * 37 + 11), 0};
}

// The picture written, as the bytes of one pixel in the file's own layout: a palette index,
// a 16-bit word, or blue, green, red (and alpha) bytes. y counts from the top.
uint32_t PixelValue(BmpCase const& c, int x, int y)
{
    if (c.bpp <= 8)
        return static_cast<uint32_t>(x * 3 + y * 5) % PaletteSize(c.bpp);
    if (c.bpp == 16)
        return static_cast<uint32_t>(x * 2741 + y * 1291 + 17) & 0x7FFF;
    uint32_t const rgb = static_cast<uint32_t>(x * 37 + y * 11) |
                         static_cast<uint32_t>(x * 5 + y * 71) << 8 |
                         static_cast<uint32_t>(x * 13 + y * 29 + 100) << 16;
    if (c.bpp == 24)
        return rgb & 0xFFFFFF;
    bool const alpha = c.compression == BiBitfields && c.masks[3] != 0;
    return (rgb & 0xFFFFFF) | (alpha ? static_cast<uint32_t>(x * 19 + y * 3) & 0xFF : 0xFF) << 24;
}

unsigned RowBytes(int bpp) { return ((Width * bpp + 31) / 32) * 4; }

std::vector<BYTE> WriteBmp(BmpCase const& c)
{
    bool const masksAfterHeader = c.compression == BiBitfields && c.headerSize == 40;
    uint32_t const pixelsAt = 14 + c.headerSize + (masksAfterHeader ? 12 : 0) +
                              4 * PaletteSize(c.bpp);
    unsigned const rowBytes = RowBytes(c.bpp);
    std::vector<BYTE> bytes(pixelsAt + rowBytes * Height, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLe(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
    PutLe(bytes, 10, pixelsAt, 4);
    size_t const h = 14;
    PutLe(bytes, h, c.headerSize, 4);
    PutLe(bytes, h + 4, Width, 4);
    PutLe(bytes, h + 8, static_cast<uint32_t>(c.topDown ? -Height : Height), 4);
    PutLe(bytes, h + 12, 1, 2);
    PutLe(bytes, h + 14, static_cast<uint32_t>(c.bpp), 2);
    PutLe(bytes, h + 16, c.compression, 4);
    PutLe(bytes, h + 20, rowBytes * Height, 4);
    PutLe(bytes, h + 24, 2835, 4);
    PutLe(bytes, h + 28, 2835, 4);
    if (c.headerSize >= 52 || masksAfterHeader) {
        for (int i = 0; i < 3; ++i)
            PutLe(bytes, h + 40 + 4 * i, c.masks[i], 4);
    }
    if (c.headerSize >= 56)
        PutLe(bytes, h + 52, c.masks[3], 4);
    if (c.headerSize >= 108) {
        PutLe(bytes, h + 56, 0x73524742, 4);  // 'sRGB': the colour space fields that follow are unused
        for (size_t at = h + 60; at < h + 108; at += 4)
            PutLe(bytes, at, 0x12345678, 4);
    }
    if (c.headerSize == 124) {
        PutLe(bytes, h + 108, 4, 4);  // LCS_GM_IMAGES
        PutLe(bytes, h + 112, 0, 4);
        PutLe(bytes, h + 116, 0, 4);
    }
    size_t const palette = 14 + c.headerSize + (masksAfterHeader ? 12 : 0);
    for (uint32_t i = 0; i < PaletteSize(c.bpp); ++i) {
        RGBQUAD const colour = PaletteColour(i);
        bytes[palette + 4 * i] = colour.rgbBlue;
        bytes[palette + 4 * i + 1] = colour.rgbGreen;
        bytes[palette + 4 * i + 2] = colour.rgbRed;
    }
    for (int y = 0; y < Height; ++y) {
        int const fileRow = c.topDown ? y : Height - 1 - y;
        BYTE* row = &bytes[pixelsAt + fileRow * rowBytes];
        for (int x = 0; x < Width; ++x) {
            uint32_t const value = PixelValue(c, x, y);
            if (c.bpp < 8) {
                int const bit = x * c.bpp;
                row[bit / 8] |= static_cast<BYTE>(value << (8 - c.bpp - bit % 8));
            } else {
                for (int i = 0; i < c.bpp / 8; ++i)
                    row[x * c.bpp / 8 + i] = static_cast<BYTE>(value >> (8 * i));
            }
        }
    }
    return bytes;
}

FIBITMAP* LoadBmp(std::vector<BYTE>& bytes)
{
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_BMP, memory, 0);
    FreeImage_CloseMemory(memory);
    return dib;
}

// The loaded pixel at (x, y from the top) in the file's layout, as PixelValue gives it.
uint32_t LoadedValue(FIBITMAP* dib, int bpp, int x, int y)
{
    BYTE const* line = FreeImage_GetScanLine(dib, Height - 1 - y);
    if (bpp < 8)
        return (line[x * bpp / 8] >> (8 - bpp - (x * bpp) % 8)) & ((1u << bpp) - 1);
    uint32_t value = 0;
    for (int i = 0; i < bpp / 8; ++i)
        value |= static_cast<uint32_t>(line[x * bpp / 8 + i]) << (8 * i);
    return value;
}

std::vector<BmpCase> AllCases()
{
    uint32_t const none[4] = {0, 0, 0, 0};
    std::vector<BmpCase> cases;
    for (uint32_t headerSize : {40u, 52u, 56u, 108u, 124u}) {
        for (int bpp : {1, 4, 8, 16, 24, 32})
            cases.push_back({headerSize, bpp, BiRgb, {none[0], none[1], none[2], none[3]}, false});
        cases.push_back({headerSize, 16, BiBitfields, {0xF800, 0x07E0, 0x001F, 0}, false});
        cases.push_back({headerSize, 16, BiBitfields, {0x7C00, 0x03E0, 0x001F, 0}, false});
        cases.push_back({headerSize, 32, BiBitfields, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false});
        cases.push_back({headerSize, 32, BiBitfields, {0xFF0000, 0xFF00, 0xFF, 0}, false});
        cases.push_back({headerSize, 24, BiRgb, {0, 0, 0, 0}, true});
    }
    return cases;
}

TEST(BmpHeaders, EveryHeaderSizeAndDepthLoadsThePictureWritten)
{
    EnsureFreeImage();
    for (BmpCase const& c : AllCases()) {
        SCOPED_TRACE(testing::Message() << "header " << c.headerSize << ", " << c.bpp
                                        << " bits, compression " << c.compression << " masks "
                                        << std::hex << c.masks[0] << "/" << c.masks[3]
                                        << (c.topDown ? ", top-down" : ""));
        std::vector<BYTE> bytes = WriteBmp(c);
        FIBITMAP* dib = LoadBmp(bytes);
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(FreeImage_GetWidth(dib), static_cast<unsigned>(Width));
        EXPECT_EQ(FreeImage_GetHeight(dib), static_cast<unsigned>(Height));
        ASSERT_EQ(FreeImage_GetBPP(dib), static_cast<unsigned>(c.bpp));
        int wrong = 0;
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x)
                wrong += LoadedValue(dib, c.bpp, x, y) != PixelValue(c, x, y);
        }
        EXPECT_EQ(wrong, 0);
        if (c.bpp <= 8) {
            RGBQUAD const* palette = FreeImage_GetPalette(dib);
            for (uint32_t i = 0; i < PaletteSize(c.bpp); ++i) {
                RGBQUAD const expected = PaletteColour(i);
                EXPECT_EQ(std::memcmp(&palette[i], &expected, 3), 0) << "palette entry " << i;
            }
        }
        if (c.bpp == 16) {
            bool const bitfields = c.compression == BiBitfields;
            EXPECT_EQ(FreeImage_GetRedMask(dib), bitfields ? c.masks[0] : FI16_555_RED_MASK);
            EXPECT_EQ(FreeImage_GetGreenMask(dib), bitfields ? c.masks[1] : FI16_555_GREEN_MASK);
            EXPECT_EQ(FreeImage_GetBlueMask(dib), bitfields ? c.masks[2] : FI16_555_BLUE_MASK);
        }
        if (c.bpp == 32) {
            bool const alpha = c.compression == BiBitfields && c.masks[3] != 0;
            EXPECT_EQ(FreeImage_IsTransparent(dib) != FALSE, alpha);
        }
        FreeImage_Unload(dib);
    }
}

TEST(BmpHeaders, HeaderCutShortOrOfUnknownSizeFails)
{
    EnsureFreeImage();
    for (uint32_t headerSize : {52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(testing::Message() << "header " << headerSize);
        std::vector<BYTE> bytes = WriteBmp({headerSize, 24, BiRgb, {0, 0, 0, 0}, false});
        // The file ends four bytes before the end of the header it announces.
        bytes.resize(14 + headerSize - 4);
        EXPECT_EQ(LoadBmp(bytes), nullptr);
    }
    std::vector<BYTE> bytes = WriteBmp({124, 32, BiBitfields, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false});
    for (uint32_t headerSize : {44u, 100u, 128u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(testing::Message() << "declared header " << headerSize);
        PutLe(bytes, 14, headerSize, 4);
        FIBITMAP* dib = LoadBmp(bytes);
        EXPECT_EQ(dib, nullptr);
        FreeImage_Unload(dib);
    }
}

}  // namespace
