// BMP files with each info header Windows and image editors write (40, 52, 56, 108 and 124
// bytes), written byte by byte here and read back by FreeImage's BMP reader; those of 16 and 32
// bits with every channel layout their masks give, also as the viewer shows them.
#include "pipeline/ImageDocument.h"
#include "support/TestSupport.h"
#include "support/ViewerFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// With the width odd, each depth needs row padding: 13 pixels at 24 bits take 39 bytes, which
// RowBytes pads to 40, and at 1 bit they take 13 bits, padded to 4 bytes.
int const Width = 13;  // odd, so every depth has padded rows
int const Height = 7;

// These are the values written into the header's compression field. WriteBmp, PixelValue,
// CarriesAlpha and PixelLayout compare against them to decide where masks go and what the fourth
// bytes mean.
uint32_t const BiRgb = 0;
uint32_t const BiBitfields = 3;
uint32_t const BiAlphaBitfields = 6;

// Describes one file to write. WriteBmp stores each mask only where the header size, or a
// BI_BITFIELDS or BI_ALPHABITFIELDS mask block after a 40-byte header, leaves room for it.
struct BmpCase {
    uint32_t headerSize;
    int bpp;
    uint32_t compression;
    uint32_t masks[4];  // red, green, blue, alpha as the header gives them
    // When set, the height is written negative, so the first row in the file is the top of the
    // picture.
    bool topDown;
};

// Only an alpha mask makes the fourth bytes alpha; the header has one from 56 bytes on.
bool CarriesAlpha(BmpCase const& c)
{
    // A 40-byte BI_BITFIELDS file with alpha mask 0xFF000000 gives false here, because WriteBmp
    // puts only three masks after that header.
    return (c.bpp == 16 || c.bpp == 32) && c.masks[3] != 0 &&
           (c.headerSize >= 56 || c.compression == BiAlphaBitfields);
}

// Depths of 8 bits and below get 1 << bpp entries (1 bit gives 2, 4 bits give 16, 8 bits give
// 256). Deeper files get no palette.
uint32_t PaletteSize(int bpp) { return bpp <= 8 ? 1u << bpp : 0; }

RGBQUAD PaletteColour(uint32_t index)
{
    // The fields are blue, green, red, then reserved, and the BYTE casts wrap. Index 5 gives blue
    // 272, which is stored as 16.
    return RGBQUAD{static_cast<BYTE>(index * 53 + 7), static_cast<BYTE>(index * 91 + 3),
                   static_cast<BYTE>(index * 37 + 11), 0};
}

// The picture written, as the bytes of one pixel in the file's own layout: a palette index,
// a 16-bit word, or blue, green, red (and alpha) bytes. y counts from the top.
uint32_t PixelValue(BmpCase const& c, int x, int y)
{
    // The modulo keeps each index inside the palette. At 1 bit, x = 1 and y = 0 give 3 % 2 = 1.
    if (c.bpp <= 8)
        return static_cast<uint32_t>(x * 3 + y * 5) % PaletteSize(c.bpp);
    if (c.bpp == 16)
        return static_cast<uint32_t>(x * 2741 + y * 1291 + 17) & 0x7FFF;
    // The three byte fields are built from x and y. The masks below keep 24 bits, and at 32 bits
    // they add a fourth byte.
    uint32_t const rgb = static_cast<uint32_t>(x * 37 + y * 11) |
                         static_cast<uint32_t>(x * 5 + y * 71) << 8 |
                         static_cast<uint32_t>(x * 13 + y * 29 + 100) << 16;
    if (c.bpp == 24)
        return rgb & 0xFFFFFF;
    // The fourth byte varies only for BI_BITFIELDS files that declare an alpha mask. Every other
    // 32-bit file gets 0xFF there.
    bool const alpha = c.compression == BiBitfields && c.masks[3] != 0;
    return (rgb & 0xFFFFFF) | (alpha ? static_cast<uint32_t>(x * 19 + y * 3) & 0xFF : 0xFF) << 24;
}

// The bits of a row are rounded up to whole 32-bit words: 13 × 4 = 52 bits become 2 words, or 8
// bytes.
unsigned RowBytes(int bpp) { return ((Width * bpp + 31) / 32) * 4; }

// The file of `c` whose pixels are `pixel(x, y)`, y counted from the top.
std::vector<BYTE> WriteBmp(BmpCase const& c, std::function<uint32_t(int, int)> const& pixel)
{
    // A 40-byte header has no mask fields, so bitfield masks follow it as separate words.
    bool const masksAfterHeader =
        (c.compression == BiBitfields || c.compression == BiAlphaBitfields) && c.headerSize == 40;
    int const masksAfter = masksAfterHeader ? (c.compression == BiAlphaBitfields ? 4 : 3) : 0;
    // The pixels start after the 14-byte file header, the info header, any trailing masks and the
    // palette. A 40-byte 8-bit file gives 14 + 40 + 1024 = 1078, and a 40-byte 32-bit BI_BITFIELDS
    // file gives 14 + 40 + 12 = 66.
    uint32_t const pixelsAt = 14 + c.headerSize + 4 * masksAfter + 4 * PaletteSize(c.bpp);
    unsigned const rowBytes = RowBytes(c.bpp);
    // The buffer starts zeroed, so padding and unwritten header fields stay zero and packed pixels
    // can be ORed in.
    std::vector<BYTE> bytes(pixelsAt + rowBytes * Height, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The total size goes at offset 2 and the pixel offset at 10 of the 14-byte file header.
    PutLe(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
    PutLe(bytes, 10, pixelsAt, 4);
    size_t const h = 14;
    PutLe(bytes, h, c.headerSize, 4);
    PutLe(bytes, h + 4, Width, 4);
    // A negative height becomes its two's complement, so −7 is stored as 0xFFFFFFF9.
    PutLe(bytes, h + 8, static_cast<uint32_t>(c.topDown ? -Height : Height), 4);
    PutLe(bytes, h + 12, 1, 2);
    PutLe(bytes, h + 14, static_cast<uint32_t>(c.bpp), 2);
    PutLe(bytes, h + 16, c.compression, 4);
    // The image size counts padded rows, so the 24-bit case gives 40 × 7 = 280.
    PutLe(bytes, h + 20, rowBytes * Height, 4);
    PutLe(bytes, h + 24, 2835, 4);
    PutLe(bytes, h + 28, 2835, 4);
    // Masks start at h + 40 both inside a header of 52 bytes or more and right after a 40-byte
    // header, so one loop serves both. It writes three masks, or masksAfter of them after a
    // 40-byte header.
    if (c.headerSize >= 52 || masksAfterHeader) {
        for (int i = 0; i < (masksAfterHeader ? masksAfter : 3); ++i)
            PutLe(bytes, h + 40 + 4 * i, c.masks[i], 4);
    }
    // The alpha mask field exists only from the 56-byte header on.
    if (c.headerSize >= 56)
        PutLe(bytes, h + 52, c.masks[3], 4);
    // These fields fill the header up to byte 108.
    if (c.headerSize >= 108) {
        PutLe(bytes, h + 56, 0x73524742, 4);  // 'sRGB': the colour space fields that follow are unused
        for (size_t at = h + 60; at < h + 108; at += 4)
            PutLe(bytes, at, 0x12345678, 4);
    }
    // Only the 124-byte header has the intent field and the profile offset and size. The last two
    // are zero, so no profile is read, and the reserved field stays zero from the fill.
    if (c.headerSize == 124) {
        PutLe(bytes, h + 108, 4, 4);  // LCS_GM_IMAGES
        PutLe(bytes, h + 112, 0, 4);
        PutLe(bytes, h + 116, 0, 4);
    }
    // The palette follows any trailing masks.
    size_t const palette = 14 + c.headerSize + 4 * masksAfter;
    for (uint32_t i = 0; i < PaletteSize(c.bpp); ++i) {
        RGBQUAD const colour = PaletteColour(i);
        // Entries are stored blue, green, red, and the zero fill leaves the fourth byte zero.
        bytes[palette + 4 * i] = colour.rgbBlue;
        bytes[palette + 4 * i + 1] = colour.rgbGreen;
        bytes[palette + 4 * i + 2] = colour.rgbRed;
    }
    for (int y = 0; y < Height; ++y) {
        // Bottom-up files store the top row last, so y = 0 lands in file row 6.
        int const fileRow = c.topDown ? y : Height - 1 - y;
        BYTE* row = &bytes[pixelsAt + fileRow * rowBytes];
        for (int x = 0; x < Width; ++x) {
            uint32_t const value = pixel(x, y);
            // Pixels narrower than a byte are packed from the high bits down. At 4 bits, x = 3
            // starts at bit 12, which is byte 1, shifted by 8 − 4 − 4 = 0, so it lands in the low
            // nibble.
            if (c.bpp < 8) {
                int const bit = x * c.bpp;
                row[bit / 8] |= static_cast<BYTE>(value << (8 - c.bpp - bit % 8));
            } else {
                // Wider pixels are written low byte first, so a 16-bit word is stored
                // little-endian and 24-bit values come out as blue, green, red.
                for (int i = 0; i < c.bpp / 8; ++i)
                    row[x * c.bpp / 8 + i] = static_cast<BYTE>(value >> (8 * i));
            }
        }
    }
    return bytes;
}

std::vector<BYTE> WriteBmp(BmpCase const& c)
{
    // Writes the file with the picture that PixelValue defines.
    return WriteBmp(c, [&c](int x, int y) { return PixelValue(c, x, y); });
}

FIBITMAP* LoadBmp(std::vector<BYTE>& bytes)
{
    // The memory stream is closed right after loading. The returned bitmap, null on failure, is
    // the caller's to unload.
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_BMP, memory, 0);
    FreeImage_CloseMemory(memory);
    return dib;
}

// The loaded pixel at (x, y from the top) in the file's layout, as PixelValue gives it.
uint32_t LoadedValue(FIBITMAP* dib, int bpp, int x, int y)
{
    // FreeImage keeps scan lines bottom-up, so row y from the top is line Height − 1 − y.
    BYTE const* line = FreeImage_GetScanLine(dib, Height - 1 - y);
    // This undoes WriteBmp's packing, from the high bits down.
    if (bpp < 8)
        return (line[x * bpp / 8] >> (8 - bpp - (x * bpp) % 8)) & ((1u << bpp) - 1);
    uint32_t value = 0;
    // The bytes are read little-endian, so a 32-bit value includes the fourth byte as loaded.
    for (int i = 0; i < bpp / 8; ++i)
        value |= static_cast<uint32_t>(line[x * bpp / 8 + i]) << (8 * i);
    return value;
}

// Each header size gets the six BI_RGB depths, 565 and 555 at 16 bits, 32 bits with and without an
// alpha mask, and a top-down 24-bit file. That is 11 cases per size, 55 in all.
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

// Each case is written in memory, loaded, and compared pixel by pixel, and also on its palette,
// masks or transparency where its depth has them.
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
        // This is an ASSERT because LoadedValue reads the lines at c.bpp and would misread another
        // depth.
        ASSERT_EQ(FreeImage_GetBPP(dib), static_cast<unsigned>(c.bpp));
        // Fourth bytes without an alpha mask are no alpha: the pixels load opaque.
        uint32_t const opaque = c.bpp == 32 && !CarriesAlpha(c) ? 0xFF000000u : 0;
        int wrong = 0;
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x)
                wrong += LoadedValue(dib, c.bpp, x, y) != (PixelValue(c, x, y) | opaque);
        }
        EXPECT_EQ(wrong, 0);
        // Only blue, green and red are compared, not the reserved byte.
        if (c.bpp <= 8) {
            RGBQUAD const* palette = FreeImage_GetPalette(dib);
            for (uint32_t i = 0; i < PaletteSize(c.bpp); ++i) {
                RGBQUAD const expected = PaletteColour(i);
                EXPECT_EQ(std::memcmp(&palette[i], &expected, 3), 0) << "palette entry " << i;
            }
        }
        // BI_RGB 16-bit files are expected to load with the 555 masks, and bitfield files with
        // their own masks.
        if (c.bpp == 16) {
            bool const bitfields = c.compression == BiBitfields;
            EXPECT_EQ(FreeImage_GetRedMask(dib), bitfields ? c.masks[0] : FI16_555_RED_MASK);
            EXPECT_EQ(FreeImage_GetGreenMask(dib), bitfields ? c.masks[1] : FI16_555_GREEN_MASK);
            EXPECT_EQ(FreeImage_GetBlueMask(dib), bitfields ? c.masks[2] : FI16_555_BLUE_MASK);
        }
        if (c.bpp == 32) {
            // Transparency is expected exactly when CarriesAlpha holds.
            EXPECT_EQ(FreeImage_IsTransparent(dib) != FALSE, CarriesAlpha(c));
        }
        FreeImage_Unload(dib);
    }
}

// What the bits outside the colour masks of a 16- or 32-bit file hold.
enum class Fill { Zero, Junk, Alpha };

// name labels the trace. fill chooses what MaskedValue puts in the bits no colour mask covers.
struct MaskedCase {
    char const* name;
    BmpCase file;
    Fill fill;
};

// The picture of the masked files, 8 bits a channel, y counted from the top.
RGBQUAD MaskedPicture(int x, int y)
{
    // The fourth field is the alpha used by Fill::Alpha.
    return RGBQUAD{static_cast<BYTE>(x * 19 + y * 31 + 5), static_cast<BYTE>(x * 7 + y * 43),
                   static_cast<BYTE>(250 - x * 11 - y * 17), static_cast<BYTE>(x * 19 + y * 3)};
}

// Returns the index of the lowest set bit, or 0 for an empty mask. For example, 0x03E0 gives 5.
int LowestBit(uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask >> shift & 1) == 0)
        ++shift;
    return shift;
}

// An 8-bit channel quantised to a mask, rounded (a 1-bit alpha is set from 128), placed in it.
uint32_t Quantised(BYTE channel, uint32_t mask)
{
    // max is the field's largest value, so 0x07E0 gives 63. A zero mask yields 0 before max is
    // used.
    uint32_t const max = mask >> LowestBit(mask);
    if (mask == 0)
        return 0;
    // Rounds to the nearest level: 200 into a 5-bit field gives (6200 + 127) / 255 = 24. The
    // 64-bit product keeps wide masks from overflowing.
    return static_cast<uint32_t>((uint64_t(channel) * max + 127) / 255) << LowestBit(mask);
}

// A mask's field back at 8 bits.
BYTE Widened(uint32_t value, uint32_t mask)
{
    uint32_t const max = mask >> LowestBit(mask);
    if (mask == 0)
        return 0;
    // Scales back by truncation, so 24 of 31 gives 6120 / 31 = 197.
    return static_cast<BYTE>(uint64_t((value & mask) >> LowestBit(mask)) * 255 / max);
}

// Where the channels lie: BI_RGB files have the standard layout, others their masks.
void PixelLayout(BmpCase const& c, uint32_t layout[4])
{
    // The alpha layout always comes from the alpha mask, even for BI_RGB files.
    bool const rgb = c.compression == BiRgb;
    layout[0] = rgb ? (c.bpp == 16 ? 0x7C00 : 0xFF0000) : c.masks[0];
    layout[1] = rgb ? (c.bpp == 16 ? 0x03E0 : 0x00FF00) : c.masks[1];
    layout[2] = rgb ? (c.bpp == 16 ? 0x001F : 0x0000FF) : c.masks[2];
    layout[3] = c.masks[3];
}

uint32_t MaskedValue(MaskedCase const& c, int x, int y)
{
    uint32_t layout[4];
    PixelLayout(c.file, layout);
    RGBQUAD const colour = MaskedPicture(x, y);
    uint32_t value = Quantised(colour.rgbRed, layout[0]) | Quantised(colour.rgbGreen, layout[1]) |
                     Quantised(colour.rgbBlue, layout[2]);
    // The spare bits are those inside the pixel that no colour mask covers. 565 has none, 555 has
    // bit 15, and XRGB has the top byte.
    uint32_t const spare = ~(layout[0] | layout[1] | layout[2]) &
                           (c.file.bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu);
    // Alpha puts the quantised alpha under the alpha mask. Junk puts a pattern that varies per
    // pixel into the spare bits only, and Zero leaves them clear.
    if (c.fill == Fill::Alpha)
        value |= Quantised(colour.rgbReserved, layout[3]);
    else if (c.fill == Fill::Junk)
        value |= (0x9E3779B9u * static_cast<uint32_t>(x + y * Width + 1)) & spare;
    return value;
}

// The pixel the viewer shows: blue, green, red, alpha, premultiplied as 32-bit pages are.
RGBQUAD ShownPixel(MaskedCase const& c, int x, int y)
{
    uint32_t layout[4];
    PixelLayout(c.file, layout);
    uint32_t const value = MaskedValue(c, x, y);
    // Files that carry alpha but have all-zero alpha (Fill::Zero) are expected to be shown opaque,
    // as are fourth bytes that carry no alpha.
    bool const alpha = CarriesAlpha(c.file) && c.fill == Fill::Alpha;
    BYTE const a = alpha ? Widened(value, layout[3]) : 255;
    // Premultiplies with rounding: a = 128 and channel 200 give (25600 + 127) / 255 = 100.
    auto premultiplied = [a](BYTE channel) { return static_cast<BYTE>((a * channel + 127) / 255); };
    return RGBQUAD{premultiplied(Widened(value, layout[2])),
                   premultiplied(Widened(value, layout[1])),
                   premultiplied(Widened(value, layout[0])), a};
}

// A file whose alpha is zero everywhere is shown opaque; so are fourth bytes that no alpha mask
// makes alpha, whatever they hold.
TEST(BmpHeaders, MaskedPixelsShowTheirColoursAndOnlyTheAlphaTheyCarry)
{
    EnsureFreeImage();
    // LoadImageFile below loads into g_imageDocument for this view, where the shown pixels are
    // read.
    HWND const view = PrepareViewerForPipeline();
    TempFolder folder;
    uint32_t const argb[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    uint32_t const abgr[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    uint32_t const rgba[4] = {0xFF000000, 0xFF0000, 0xFF00, 0xFF};
    uint32_t const xrgb[4] = {0xFF0000, 0xFF00, 0xFF, 0};
    uint32_t const xbgr[4] = {0xFF, 0xFF00, 0xFF0000, 0};
    uint32_t const rgbx[4] = {0xFF000000, 0xFF0000, 0xFF00, 0};
    uint32_t const a2rgb10[4] = {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000};
    uint32_t const alphaOnly[4] = {0, 0, 0, 0xFF000000};
    uint32_t const none[4] = {0, 0, 0, 0};
    uint32_t const rgb565[4] = {0xF800, 0x07E0, 0x001F, 0};
    uint32_t const rgb555[4] = {0x7C00, 0x03E0, 0x001F, 0};
    uint32_t const rgb444[4] = {0x0F00, 0x00F0, 0x000F, 0};
    uint32_t const argb4444[4] = {0x0F00, 0x00F0, 0x000F, 0xF000};
    uint32_t const argb1555[4] = {0x7C00, 0x03E0, 0x001F, 0x8000};
    // Copies the masks into a bottom-up BmpCase.
    auto file = [](uint32_t headerSize, int bpp, uint32_t compression, uint32_t const masks[4]) {
        return BmpCase{headerSize, bpp, compression, {masks[0], masks[1], masks[2], masks[3]},
                       false};
    };
    MaskedCase const cases[] = {
        {"32 BI_RGB, fourth bytes zero", file(40, 32, BiRgb, none), Fill::Zero},
        {"32 BI_RGB, fourth bytes set", file(40, 32, BiRgb, none), Fill::Junk},
        {"32 BI_RGB V5, fourth bytes zero", file(124, 32, BiRgb, none), Fill::Zero},
        {"32 BI_RGB V5 with an alpha mask", file(124, 32, BiRgb, alphaOnly), Fill::Alpha},
        {"32 XRGB", file(40, 32, BiBitfields, xrgb), Fill::Zero},
        {"32 XRGB, fourth bytes set", file(40, 32, BiBitfields, xrgb), Fill::Junk},
        {"32 XBGR", file(40, 32, BiBitfields, xbgr), Fill::Zero},
        {"32 XBGR V2", file(52, 32, BiBitfields, xbgr), Fill::Junk},
        {"32 RGBX", file(40, 32, BiBitfields, rgbx), Fill::Zero},
        {"32 RGBA without an alpha mask", file(40, 32, BiBitfields, rgbx), Fill::Junk},
        {"32 RGBA V5", file(124, 32, BiBitfields, rgba), Fill::Alpha},
        {"32 RGBA V5, alpha zero everywhere", file(124, 32, BiBitfields, rgba), Fill::Zero},
        {"32 ARGB V3", file(56, 32, BiBitfields, argb), Fill::Alpha},
        {"32 ARGB V4", file(108, 32, BiBitfields, argb), Fill::Alpha},
        {"32 ARGB V4, alpha zero everywhere", file(108, 32, BiBitfields, argb), Fill::Zero},
        {"32 ABGR V5", file(124, 32, BiBitfields, abgr), Fill::Alpha},
        {"32 ABGR V5, alpha zero everywhere", file(124, 32, BiBitfields, abgr), Fill::Zero},
        {"32 XBGR V5", file(124, 32, BiBitfields, xbgr), Fill::Junk},
        {"32 ARGB alpha bitfields", file(40, 32, BiAlphaBitfields, argb), Fill::Alpha},
        {"32 ABGR alpha bitfields, alpha zero", file(40, 32, BiAlphaBitfields, abgr), Fill::Zero},
        {"32 A2R10G10B10 V5", file(124, 32, BiBitfields, a2rgb10), Fill::Alpha},
        {"16 BI_RGB", file(40, 16, BiRgb, none), Fill::Junk},
        {"16 RGB565", file(40, 16, BiBitfields, rgb565), Fill::Zero},
        {"16 RGB555 V4", file(108, 16, BiBitfields, rgb555), Fill::Junk},
        {"16 RGB444", file(40, 16, BiBitfields, rgb444), Fill::Junk},
        {"16 ARGB4444 V5", file(124, 16, BiBitfields, argb4444), Fill::Alpha},
        {"16 ARGB4444 V5, alpha zero everywhere", file(124, 16, BiBitfields, argb4444), Fill::Zero},
        {"16 ARGB1555 alpha bitfields", file(40, 16, BiAlphaBitfields, argb1555), Fill::Alpha},
    };
    for (MaskedCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own file, named by its index in the table.
        std::wstring const path = folder.File(std::to_wstring(&c - cases) + L".bmp");
        ASSERT_TRUE(WriteBytes(path, WriteBmp(c.file, [&c](int x, int y) {
            return MaskedValue(c, x, y);
        })));
        ASSERT_EQ(LoadImageFile(path.c_str(), view), LoadOk);
        // A 32-bit file stays a 32-bit picture, so saving it keeps its depth.
        if (c.file.bpp == 32) {
            EXPECT_EQ(g_imageDocument.decodedBpp, 32);
        }
        // The displayed bitmap may be 24 or 32 bits, so its depth sets the pixel stride.
        FIBITMAP* const shown = g_imageDocument.currentDisplay;
        unsigned const bytesPerPixel = FreeImage_GetBPP(shown) / 8;
        int wrong = 0;
        for (int y = 0; y < Height; ++y) {
            // Scan lines are bottom-up here as well.
            BYTE const* line = FreeImage_GetScanLine(shown, Height - 1 - y);
            for (int x = 0; x < Width; ++x) {
                RGBQUAD const expected = ShownPixel(c, x, y);
                BYTE const* pixel = line + x * bytesPerPixel;
                // A 24-bit display has no alpha byte, so it matches only when the expected alpha
                // is 255.
                BYTE const alpha = bytesPerPixel == 4 ? pixel[FI_RGBA_ALPHA] : 255;
                wrong += pixel[FI_RGBA_BLUE] != expected.rgbBlue ||
                         pixel[FI_RGBA_GREEN] != expected.rgbGreen ||
                         pixel[FI_RGBA_RED] != expected.rgbRed || alpha != expected.rgbReserved;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(BmpHeaders, HeaderCutShortOrOfUnknownSizeFails)
{
    EnsureFreeImage();
    // Each file ends before its announced header is complete.
    for (uint32_t headerSize : {52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(testing::Message() << "header " << headerSize);
        std::vector<BYTE> bytes = WriteBmp({headerSize, 24, BiRgb, {0, 0, 0, 0}, false});
        // The file ends four bytes before the end of the header it announces.
        bytes.resize(14 + headerSize - 4);
        EXPECT_EQ(LoadBmp(bytes), nullptr);
    }
    // A complete 32-bit file is reused below, with only its header size field, at offset 14,
    // rewritten.
    std::vector<BYTE> bytes = WriteBmp({124, 32, BiBitfields, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false});
    // These sizes are not among the header sizes written above, and the last is far larger than
    // the file.
    for (uint32_t headerSize : {44u, 100u, 128u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(testing::Message() << "declared header " << headerSize);
        PutLe(bytes, 14, headerSize, 4);
        FIBITMAP* dib = LoadBmp(bytes);
        EXPECT_EQ(dib, nullptr);
        FreeImage_Unload(dib);
    }
}

}  // namespace
