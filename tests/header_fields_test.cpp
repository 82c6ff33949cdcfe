// Header fields no valid file carries, written byte by byte here: a GIF's LZW minimum code size
// beyond what 12-bit codes allow, PFM sizes too long for an int, a Radiance size its scanlines
// cannot fill, reversed PICT bounds. Such a file fails to load (or loads blank) instead of
// loading whatever a shifted or wrapped number makes of it; the same files with valid fields
// load. Also the grey percentages of colour names, which XPM files spell out.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Loads `bytes` as the format their content names, which must be `fif`.
FIBITMAP* LoadBytes(std::vector<BYTE>& bytes, FREE_IMAGE_FORMAT fif)
{
    EnsureFreeImage();
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    if (!memory)
        return nullptr;
    FIBITMAP* dib = nullptr;
    if (FreeImage_GetFileTypeFromMemory(memory, 0) == fif)
        dib = FreeImage_LoadFromMemory(fif, memory, 0);
    FreeImage_CloseMemory(memory);
    return dib;
}

struct GifCodeSizeCase {
    int minCodeSize;
    bool loads;
};

// A 2 x 1 GIF of two white pixels (index 1 of a black and white palette), its LZW data the codes
// clear, 1, 1, end, each one bit wider than the minimum code size (for sizes past 12, the
// codes of 12).
std::vector<BYTE> WriteGif(int minCodeSize)
{
    std::vector<BYTE> bytes = {'G', 'I', 'F', '8', '9', 'a'};
    AppendLe(bytes, 2, 2);
    AppendLe(bytes, 1, 2);
    bytes.insert(bytes.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    bytes.push_back(',');
    for (uint32_t field : {0u, 0u, 2u, 1u})
        AppendLe(bytes, field, 2);
    bytes.push_back(0);
    bytes.push_back(static_cast<BYTE>(minCodeSize));

    int const codeBits = std::min(minCodeSize, 12) + 1;
    uint64_t const clear = uint64_t(1) << (codeBits - 1);
    uint64_t packed = 0;
    int bits = 0;
    for (uint64_t code : {clear, uint64_t(1), uint64_t(1), clear + 1}) {
        packed |= code << bits;
        bits += codeBits;
    }
    int const dataBytes = (bits + 7) / 8;
    bytes.push_back(static_cast<BYTE>(dataBytes));
    for (int i = 0; i < dataBytes; ++i)
        bytes.push_back(static_cast<BYTE>(packed >> (8 * i)));
    bytes.push_back(0);
    bytes.push_back(';');
    return bytes;
}

class GifMinimumCodeSize : public ::testing::TestWithParam<GifCodeSizeCase> {};

TEST_P(GifMinimumCodeSize, LoadsOnlyWhenCodesFitTwelveBits)
{
    GifCodeSizeCase const& c = GetParam();
    std::vector<BYTE> bytes = WriteGif(c.minCodeSize);
    FIBITMAP* dib = LoadBytes(bytes, FIF_GIF);
    if (!c.loads) {
        EXPECT_EQ(dib, nullptr);
        FreeImage_Unload(dib);
        return;
    }
    ASSERT_NE(dib, nullptr);
    ASSERT_EQ(FreeImage_GetWidth(dib), 2u);
    ASSERT_EQ(FreeImage_GetHeight(dib), 1u);
    for (unsigned x = 0; x < 2; ++x) {
        BYTE index = 0;
        ASSERT_TRUE(FreeImage_GetPixelIndex(dib, x, 0, &index));
        EXPECT_EQ(index, 1) << "pixel " << x;
    }
    FreeImage_Unload(dib);
}

INSTANTIATE_TEST_SUITE_P(Headers, GifMinimumCodeSize,
                         ::testing::Values(GifCodeSizeCase{2, true}, GifCodeSizeCase{8, true},
                                           GifCodeSizeCase{11, true}, GifCodeSizeCase{12, false},
                                           GifCodeSizeCase{31, false}, GifCodeSizeCase{255, false}),
                         [](::testing::TestParamInfo<GifCodeSizeCase> const& param) {
                             return "MinimumCodeSize" + std::to_string(param.param.minCodeSize);
                         });

struct PfmSizeCase {
    const char* name;
    const char* size;  // width and height as the header spells them
    bool loads;
};

// A colour PFM whose header gives `size`, followed by one pixel's three floats: enough for a
// 1 x 1 image, which is what a size that wraps around to 1 would read.
std::vector<BYTE> WritePfm(const char* size)
{
    std::string const header = std::string("PF\n") + size + "\n-1.0\n";
    std::vector<BYTE> bytes(header.begin(), header.end());
    float const rgb[3] = {0.25f, 0.5f, 0.75f};
    BYTE raw[sizeof rgb];
    memcpy(raw, rgb, sizeof rgb);
    bytes.insert(bytes.end(), raw, raw + sizeof raw);
    return bytes;
}

class PfmHeaderNumbers : public ::testing::TestWithParam<PfmSizeCase> {};

TEST_P(PfmHeaderNumbers, RefusesSizesAnIntCannotHold)
{
    PfmSizeCase const& c = GetParam();
    std::vector<BYTE> bytes = WritePfm(c.size);
    FIBITMAP* dib = LoadBytes(bytes, FIF_PFM);
    if (!c.loads) {
        EXPECT_EQ(dib, nullptr);
        FreeImage_Unload(dib);
        return;
    }
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(FreeImage_GetImageType(dib), FIT_RGBF);
    EXPECT_EQ(FreeImage_GetWidth(dib), 1u);
    EXPECT_EQ(FreeImage_GetHeight(dib), 1u);
    FIRGBF const* pixel = reinterpret_cast<FIRGBF const*>(FreeImage_GetScanLine(dib, 0));
    EXPECT_EQ(pixel->red, 0.25f);
    EXPECT_EQ(pixel->blue, 0.75f);
    FreeImage_Unload(dib);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, PfmHeaderNumbers,
    ::testing::Values(PfmSizeCase{"Plain", "1 1", true},
                      PfmSizeCase{"LeadingZeros", "000000000001 1", true},
                      PfmSizeCase{"WidthWrapsToOne", "4294967297 1", false},
                      PfmSizeCase{"HeightWrapsToOne", "1 4294967297", false},
                      PfmSizeCase{"WidthWrapsPastTwoToThe64", "18446744073709551617 1", false}),
    [](::testing::TestParamInfo<PfmSizeCase> const& param) { return param.param.name; });

struct HdrSizeCase {
    const char* name;
    int width;
    int height;
    int storedRows;  // -1: all of them
    int cutBytes;    // taken off the end of the file
    bool loads;
};

// A Radiance file whose scanlines hold one colour (RGBE 128 64 32 129, which is 1.0 0.5 0.25),
// each as short as it can be: run-length coded in runs of 127 (widths 8 to 32767), else flat.
std::vector<BYTE> WriteHdr(int width, int height, int storedRows)
{
    std::string const header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) +
                               " +X " + std::to_string(width) + "\n";
    std::vector<BYTE> bytes(header.begin(), header.end());
    BYTE const rgbe[4] = {128, 64, 32, 129};
    bool const runLength = width >= 8 && width <= 0x7fff;
    for (int row = 0; row < (storedRows < 0 ? height : storedRows); ++row) {
        if (!runLength) {
            for (int x = 0; x < width; ++x)
                bytes.insert(bytes.end(), rgbe, rgbe + 4);
            continue;
        }
        bytes.insert(bytes.end(), {2, 2, static_cast<BYTE>(width >> 8), static_cast<BYTE>(width)});
        for (BYTE component : rgbe) {
            for (int left = width; left > 0; left -= 127) {
                bytes.push_back(static_cast<BYTE>(128 + std::min(left, 127)));
                bytes.push_back(component);
            }
        }
    }
    return bytes;
}

class HdrScanlines : public ::testing::TestWithParam<HdrSizeCase> {};

std::string s_messages;

// A file too short for its scanlines is refused from its header, before its bitmap is made
// (its size still reads without pixels); one that holds them, at the least, loads.
TEST_P(HdrScanlines, RefusesSizesTheFileCannotHold)
{
    HdrSizeCase const& c = GetParam();
    std::vector<BYTE> bytes = WriteHdr(c.width, c.height, c.storedRows);
    bytes.resize(bytes.size() - c.cutBytes);
    s_messages.clear();
    FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT, const char* message) {
        s_messages += message;
        s_messages += '\n';
    });
    FIBITMAP* dib = LoadBytes(bytes, FIF_HDR);
    FreeImage_SetOutputMessage(nullptr);
    if (!c.loads) {
        EXPECT_EQ(dib, nullptr);
        FreeImage_Unload(dib);
        EXPECT_NE(s_messages.find("Pixel data too short for the image size"), std::string::npos)
            << s_messages;
        return;
    }
    ASSERT_NE(dib, nullptr) << s_messages;
    EXPECT_EQ(FreeImage_GetImageType(dib), FIT_RGBF);
    EXPECT_EQ(FreeImage_GetWidth(dib), static_cast<unsigned>(c.width));
    EXPECT_EQ(FreeImage_GetHeight(dib), static_cast<unsigned>(c.height));
    FIRGBF const* last = reinterpret_cast<FIRGBF const*>(FreeImage_GetScanLine(dib, 0)) + c.width - 1;
    EXPECT_EQ(last->red, 1.0f);
    EXPECT_EQ(last->blue, 0.25f);
    FreeImage_Unload(dib);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HdrScanlines,
    ::testing::Values(HdrSizeCase{"RunLengthAtTheLeast", 300, 40, -1, 0, true},
                      HdrSizeCase{"RunLengthAByteShort", 300, 40, -1, 1, false},
                      HdrSizeCase{"RunLengthARowShort", 300, 40, 39, 0, false},
                      HdrSizeCase{"FlatNarrow", 5, 3, -1, 0, true},
                      HdrSizeCase{"FlatNarrowAByteShort", 5, 3, -1, 1, false},
                      HdrSizeCase{"HugeInAFewRows", 30000, 30000, 2, 0, false}),
    [](::testing::TestParamInfo<HdrSizeCase> const& param) { return param.param.name; });

void AppendBe(std::vector<BYTE>& bytes, uint32_t value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// A version 2 PICT holding one DirectBitsRect of `pixelSize` bits whose bounds run from left 40
// back to right 8 (an empty rectangle), followed by zeros enough for 32 x 4 pixels of rows.
std::vector<BYTE> WriteReversedPict(int pixelSize)
{
    std::vector<BYTE> bytes(512, 0);
    AppendBe(bytes, 0, 2);  // version 1 size
    for (uint32_t edge : {0u, 0u, 4u, 32u})
        AppendBe(bytes, edge, 2);  // frame
    bytes.insert(bytes.end(), {0x00, 0x11, 0x02, 0xFF});
    AppendBe(bytes, 0x9A, 2);
    AppendBe(bytes, 0xFF, 4);  // base address
    AppendBe(bytes, 0x8000, 2);  // row bytes
    for (uint32_t edge : {0u, 40u, 4u, 8u})
        AppendBe(bytes, edge, 2);  // bounds: top, left, bottom, right
    AppendBe(bytes, 0, 2);  // version
    AppendBe(bytes, 4, 2);  // pack type
    AppendBe(bytes, 0, 4);  // pack size
    AppendBe(bytes, 72, 4);  // horizontal resolution
    AppendBe(bytes, 72, 4);  // vertical resolution
    AppendBe(bytes, 16, 2);  // pixel type: direct
    AppendBe(bytes, static_cast<uint32_t>(pixelSize), 2);
    AppendBe(bytes, pixelSize == 32 ? 3 : 1, 2);  // components
    AppendBe(bytes, pixelSize == 32 ? 8 : static_cast<uint32_t>(pixelSize), 2);
    AppendBe(bytes, 0, 4);  // plane bytes
    AppendBe(bytes, 0, 4);  // colour table
    AppendBe(bytes, 0, 4);  // reserved
    for (int rect = 0; rect < 2; ++rect) {
        for (uint32_t edge : {0u, 0u, 4u, 32u})
            AppendBe(bytes, edge, 2);  // source, then destination
    }
    AppendBe(bytes, 0, 2);  // transfer mode
    bytes.resize(bytes.size() + 4 * (32 * 4 + 2), 0);
    return bytes;
}

class PictReversedBounds : public ::testing::TestWithParam<int> {};

// Each way of unpacking rows (32-bit planes, 8-bit bytes, packed bits) meets an empty rectangle:
// the picture loads blank at the bounds' magnitude, with no line sized from a negative width.
TEST_P(PictReversedBounds, LoadBlankWithoutUnpackingRows)
{
    int const pixelSize = GetParam();
    std::vector<BYTE> bytes = WriteReversedPict(pixelSize);
    // PICT files carry no signature: the viewer knows them by name.
    EnsureFreeImage();
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    ASSERT_NE(memory, nullptr);
    FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_PICT, memory, 0);
    FreeImage_CloseMemory(memory);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(dib), 32u);
    EXPECT_EQ(FreeImage_GetHeight(dib), 4u);
    unsigned const lineBytes = FreeImage_GetLine(dib);
    for (unsigned y = 0; y < 4; ++y) {
        BYTE const* line = FreeImage_GetScanLine(dib, y);
        EXPECT_EQ(std::count(line, line + lineBytes, BYTE(0)), static_cast<long>(lineBytes)) << y;
    }
    FreeImage_Unload(dib);
}

INSTANTIATE_TEST_SUITE_P(Headers, PictReversedBounds, ::testing::Values(32, 8, 1),
                         [](::testing::TestParamInfo<int> const& param) {
                             return "Bits" + std::to_string(param.param);
                         });

struct GreyNameCase {
    const char* name;
    BYTE level;
};

class GreyColourNames : public ::testing::TestWithParam<GreyNameCase> {};

// grey0 to grey100 are percentages of white (grey100 is 254, as it always was); a number past
// either end counts as that end instead of wrapping around in the conversion to a byte.
TEST_P(GreyColourNames, PercentagesStayWithinBlackAndWhite)
{
    GreyNameCase const& c = GetParam();
    EnsureFreeImage();
    using Lookup = BOOL(DLL_CALLCONV*)(const char*, BYTE*, BYTE*, BYTE*);
    for (Lookup lookup : {Lookup(FreeImage_LookupX11Color), Lookup(FreeImage_LookupSVGColor)}) {
        BYTE red = 1, green = 2, blue = 3;
        ASSERT_TRUE(lookup(c.name, &red, &green, &blue)) << c.name;
        EXPECT_EQ(red, c.level) << c.name;
        EXPECT_EQ(green, c.level) << c.name;
        EXPECT_EQ(blue, c.level) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, GreyColourNames,
    ::testing::Values(GreyNameCase{"grey0", 0}, GreyNameCase{"gray50", 127},
                      GreyNameCase{"Grey100", 254}, GreyNameCase{"grey150", 254},
                      GreyNameCase{"gray99999999999", 254}, GreyNameCase{"grey-20", 0}),
    [](::testing::TestParamInfo<GreyNameCase> const& param) {
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), '-', 'm');
        return name;
    });

}  // namespace
