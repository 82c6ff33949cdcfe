// Loading files into the current image: what a load sets, and that a failed load changes
// nothing at all. Fixtures are written by the test with FreeImage.
#include "pipeline/DisplayRenderer.h"
#include "pipeline/GifAnimator.h"
#include "pipeline/ImageDocument.h"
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
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A pattern page of the given depth: 8 bits is a quantised palette, 16 a greyscale ramp of
// 16-bit integers, 48 16-bit RGB, 32f a float greyscale page.
enum class Pixels { Rgb24, Rgba32, Palette8, TransparentPalette8, Grey16, Rgb48, Float32 };

// Builds a page the caller owns and must unload. The two palette kinds are a 24-bit pattern
// quantised to 64 colours by NeuQuant; the transparent kind also marks index 0 transparent. Grey16
// stores x * 1000 + y, so (3, 2) holds 3002. Float32 stores x / width, rising from 0 towards 1
// along each row. Rgb48 widens the 24-bit pattern. Only a value outside the enum reaches the final
// nullptr.
FIBITMAP* MakePage(Pixels pixels, int width, int height)
{
    switch (pixels) {
    case Pixels::Rgb24:
        return MakePatternBitmap(width, height, 24);
    case Pixels::Rgba32:
        return MakePatternBitmap(width, height, 32);
    case Pixels::Palette8:
    case Pixels::TransparentPalette8: {
        FIBITMAP* rgb = MakePatternBitmap(width, height, 24);
        FIBITMAP* palette = FreeImage_ColorQuantizeEx(rgb, FIQ_NNQUANT, 64);
        FreeImage_Unload(rgb);
        // A transparent index is what the still-image table expects to be shown at 32 bits, where
        // the opaque palette page is shown at 24.
        if (pixels == Pixels::TransparentPalette8)
            FreeImage_SetTransparentIndex(palette, 0);
        return palette;
    }
    case Pixels::Grey16:
    case Pixels::Float32: {
        // These two types are not FIT_BITMAP, so they are allocated by type and their rows are
        // filled by hand.
        FIBITMAP* page = FreeImage_AllocateT(pixels == Pixels::Grey16 ? FIT_UINT16 : FIT_FLOAT,
                                             width, height);
        for (int y = 0; y < height; ++y) {
            BYTE* line = FreeImage_GetScanLine(page, y);
            for (int x = 0; x < width; ++x) {
                // The largest grey value the tests ask for is 29 * 1000 + 29, at 30 x 30, which
                // still fits a WORD.
                if (pixels == Pixels::Grey16)
                    reinterpret_cast<WORD*>(line)[x] = static_cast<WORD>(x * 1000 + y);
                else
                    reinterpret_cast<float*>(line)[x] = static_cast<float>(x) / width;
            }
        }
        return page;
    }
    case Pixels::Rgb48: {
        FIBITMAP* rgb = MakePatternBitmap(width, height, 24);
        // The 48-bit page is made from the 24-bit pattern, so its high bytes follow the same
        // pattern that exactPattern compares after the display page is narrowed back to 24 bits.
        FIBITMAP* wide = FreeImage_ConvertToRGB16(rgb);
        FreeImage_Unload(rgb);
        return wide;
    }
    }
    return nullptr;
}

// Reflected CRC-32 with polynomial 0xEDB88320, as PNG chunks carry it. The value is inverted on
// entry and on exit, so passing an earlier result as `crc` continues that checksum over more data.
uint32_t Crc32(uint8_t const* data, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in only for a set bit, with no branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Writes four bytes, most significant first, the order PNG and JPEG 2000 use for sizes. For
// example, 13 becomes 00 00 00 0D.
void AppendBigEndian(std::vector<BYTE>* bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes->push_back(static_cast<BYTE>(value >> shift));
}

// A PNG whose header claims width × height pixels and that holds no image data at all.
std::vector<BYTE> PngHeaderOnly(uint32_t width, uint32_t height)
{
    // The eight-byte PNG signature, the part of the file by which its type is recognised.
    std::vector<BYTE> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The chunk's type and data are gathered apart from its length because the CRC covers the type
    // and data but not the length.
    std::vector<BYTE> chunk = {'I', 'H', 'D', 'R'};
    AppendBigEndian(&chunk, width);
    AppendBigEndian(&chunk, height);
    // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace all 0.
    chunk.insert(chunk.end(), {8, 2, 0, 0, 0});
    // 13 is the IHDR data length: two four-byte sizes plus five one-byte fields.
    AppendBigEndian(&png, 13);
    png.insert(png.end(), chunk.begin(), chunk.end());
    AppendBigEndian(&png, Crc32(chunk.data(), chunk.size()));
    BYTE const end[] = {'I', 'E', 'N', 'D'};
    // A zero-length IEND comes straight after IHDR, with no IDAT, so a decoder that reaches the
    // pixels finds none.
    AppendBigEndian(&png, 0);
    png.insert(png.end(), end, end + 4);
    AppendBigEndian(&png, Crc32(end, 4));
    return png;
}

// An RLE8 or RLE4 BMP of width × height pixels with the given RLE data, the palette all black.
std::vector<BYTE> BmpRle(uint32_t width, uint32_t height, uint16_t bits, std::vector<BYTE> const& data)
{
    // One four-byte palette entry per index: 8 bits give 1024 bytes (256 entries), 4 bits give 64
    // bytes (16 entries).
    uint32_t const paletteBytes = 4u << bits;
    // Pixel data starts after the 14-byte file header, the 40-byte info header and the palette.
    uint32_t const dataOffset = 14 + 40 + paletteBytes;
    std::vector<BYTE> bmp = {'B', 'M'};
    // File size field: everything up to the data plus the RLE bytes.
    AppendLe(bmp, dataOffset + static_cast<uint32_t>(data.size()), 4);
    AppendLe(bmp, 0, 4);
    AppendLe(bmp, dataOffset, 4);
    // Header size 40, then width and a positive height, which makes the rows bottom-up.
    for (uint32_t value : {40u, width, height})
        AppendLe(bmp, value, 4);
    AppendLe(bmp, 1, 2);
    AppendLe(bmp, bits, 2);
    // Compression 1 is BI_RLE8 and 2 is BI_RLE4; any other `bits` gets 2.
    uint32_t const compression = bits == 8 ? 1u : 2u;
    // Image size is the RLE byte count, then 2835 pixels per metre on both axes, and no count of
    // used or important colours.
    for (uint32_t value : {compression, static_cast<uint32_t>(data.size()), 2835u, 2835u, 0u, 0u})
        AppendLe(bmp, value, 4);
    // The palette is left zero, so every index is black and only the index values themselves can
    // be checked.
    bmp.resize(bmp.size() + paletteBytes, 0);
    bmp.insert(bmp.end(), data.begin(), data.end());
    return bmp;
}

// An RLE8 or RLE4 BMP of width × height pixels whose data is only the end-of-bitmap code.
std::vector<BYTE> BmpEndOfBitmapOnly(uint32_t width, uint32_t height, uint16_t bits)
{
    // 0, 1 is the RLE escape for end of bitmap, so no pixel is encoded at all.
    return BmpRle(width, height, bits, {0, 1});
}

// An uncompressed BMP of width × height pixels (top-down when height is negative) that holds
// only the first dataBytes bytes of its pixel data, byte i being i % 251 + 1. 16 and 24 bits are
// BI_RGB, 32 bits BI_BITFIELDS with the masks after the header.
std::vector<BYTE> BmpUncompressed(uint32_t width, int32_t height, uint16_t bits, size_t dataBytes)
{
    // Only 32-bit files are BI_BITFIELDS, and they carry three 4-byte masks between the header and
    // the data.
    uint32_t const masksBytes = bits == 32 ? 12 : 0;
    uint32_t const dataOffset = 14 + 40 + masksBytes;
    std::vector<BYTE> bmp = {'B', 'M'};
    // Size field: the offset plus the bytes actually written, not the bytes the dimensions call
    // for.
    AppendLe(bmp, dataOffset + static_cast<uint32_t>(dataBytes), 4);
    AppendLe(bmp, 0, 4);
    AppendLe(bmp, dataOffset, 4);
    // A negative height becomes its two's complement here, the BMP way of marking top-down rows.
    for (uint32_t value : {40u, width, static_cast<uint32_t>(height)})
        AppendLe(bmp, value, 4);
    AppendLe(bmp, 1, 2);
    AppendLe(bmp, bits, 2);
    uint32_t const compression = bits == 32 ? 3u : 0u;
    // The image size field is left at 0, so only the width, height and bits describe how much data
    // there should be.
    for (uint32_t value : {compression, 0u, 2835u, 2835u, 0u, 0u})
        AppendLe(bmp, value, 4);
    if (bits == 32) {
        // Red, green and blue masks with no alpha mask, which is why the truncated-BMP test
        // expects every fourth byte of a 32-bit pixel to load as 255.
        for (uint32_t mask : {0xFF0000u, 0xFF00u, 0xFFu})
            AppendLe(bmp, mask, 4);
    }
    // Byte values run from 1 to 251 and are never 0, so a byte read from the file can be told
    // apart from the blank 0 of the rows the file lacks.
    for (size_t i = 0; i < dataBytes; ++i)
        bmp.push_back(static_cast<BYTE>(i % 251 + 1));
    return bmp;
}

// An OS/2 1.x BMP (12-byte header, no compression field) of width × height 24-bit pixels that
// holds none of its pixel data.
std::vector<BYTE> Os2BmpWithoutData(uint16_t width, uint16_t height)
{
    // 26 is both the file size and the data offset: 14 + 12 header bytes, so the file ends where
    // its pixels would begin.
    std::vector<BYTE> bmp = {'B', 'M'};
    // File size, reserved, data offset, then the 12-byte header size that marks OS/2 1.x.
    for (uint32_t value : {26u, 0u, 26u, 12u})
        AppendLe(bmp, value, 4);
    // OS/2 1.x stores width, height, planes and bit count as 16-bit fields.
    for (uint16_t value : {width, height, uint16_t(1), uint16_t(24)})
        AppendLe(bmp, value, 2);
    return bmp;
}

// The bytes of a 256th of the pixel data of an uncompressed BMP, rounded up.
size_t BmpDataShare(uint32_t width, uint32_t height, uint16_t bits)
{
    // Rows are padded to a multiple of 4 bytes. For example, 4096 pixels at 24 bits give (98304 +
    // 31) / 32 * 4 = 12288 bytes.
    size_t const rowBytes = (size_t(width) * bits + 31) / 32 * 4;
    // For 4096 x 4097 at 24 bits, 12288 * 4097 = 50343936 bytes, and a 256th of that is exactly
    // 196656 bytes: 16 full rows plus 48 bytes.
    return (rowBytes * height + 255) / 256;
}

// Two bytes, most significant first, for the 16-bit fields of JPEG 2000 marker segments.
void AppendBigEndian16(std::vector<BYTE>* bytes, uint16_t value)
{
    bytes->push_back(static_cast<BYTE>(value >> 8));
    bytes->push_back(static_cast<BYTE>(value));
}

// A JPEG 2000 codestream of one 8-bit component, width × height pixels in tiles of tileWidth ×
// tileHeight, no wavelet levels. Its first tileParts tiles have a tile-part of one empty packet,
// the others none (openjpeg decodes them blank). A comment in the main header pads the file to
// fileBytes when it would be shorter.
std::vector<BYTE> J2kTiled(uint32_t width, uint32_t height, uint32_t tileWidth, uint32_t tileHeight,
                           uint32_t tileParts, size_t fileBytes = 0)
{
    // The start-of-codestream marker, followed by the SIZ marker.
    std::vector<BYTE> j2k = {0xFF, 0x4F, 0xFF, 0x51};
    // Lsiz is 38 bytes plus 3 per component; there is one component here.
    AppendBigEndian16(&j2k, 41);
    AppendBigEndian16(&j2k, 0);
    // Image size, image offset, tile size and tile offset, in that order. Both offsets are 0, so
    // there are ceil(width / tileWidth) * ceil(height / tileHeight) tiles.
    for (uint32_t value : {width, height, 0u, 0u, tileWidth, tileHeight, 0u, 0u})
        AppendBigEndian(&j2k, value);
    // One component.
    AppendBigEndian16(&j2k, 1);
    // The precision byte 7 gives the 8-bit samples named above; both subsampling factors are 1.
    j2k.insert(j2k.end(), {7, 1, 1});
    // COD: LRCP, one layer, no transform, 0 levels, 64 x 64 code-blocks, reversible filter.
    j2k.insert(j2k.end(), {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 0, 4, 4, 0, 1});
    // QCD: no quantisation, one guard bit, one band.
    j2k.insert(j2k.end(), {0xFF, 0x5C, 0, 4, 0x20, 8 << 3});
    // Each tile-part is 15 bytes: a 12-byte SOT segment, the 2-byte SOD marker and a 1-byte empty
    // packet. The extra 2 bytes are the closing EOC marker.
    size_t const tilePartsBytes = size_t(tileParts) * 15 + 2;
    // 6 is the COM marker, its length and its Rcme field. Padding is added only when the target
    // leaves room for it. For example, 4097 tiles, one tile-part and a target of 3585 bytes: the
    // 65 header bytes and 17 tile-part bytes leave 3497 bytes of text.
    if (fileBytes >= j2k.size() + 6 + tilePartsBytes) {
        size_t const text = fileBytes - j2k.size() - 6 - tilePartsBytes;
        j2k.insert(j2k.end(), {0xFF, 0x64});
        // Lcom counts itself, Rcme and the text.
        AppendBigEndian16(&j2k, static_cast<uint16_t>(4 + text));
        // Rcme 1 marks the comment as Latin text.
        AppendBigEndian16(&j2k, 1);
        j2k.insert(j2k.end(), text, 'x');
    }
    // Only tiles 0 to tileParts - 1 get data, so with one tile-part every other declared tile is
    // absent from the file.
    for (uint32_t tile = 0; tile < tileParts; ++tile) {
        j2k.insert(j2k.end(), {0xFF, 0x90, 0, 10});
        // Isot: the index of the tile this tile-part belongs to.
        AppendBigEndian16(&j2k, static_cast<uint16_t>(tile));
        // Psot: the length of the whole tile-part, from SOT up to and including its packet byte.
        AppendBigEndian(&j2k, 15);
        // Part 0 of 1, the SOD marker, then one zero byte, which is an empty packet header.
        j2k.insert(j2k.end(), {0, 1, 0xFF, 0x93, 0});
    }
    // EOC ends the codestream.
    j2k.insert(j2k.end(), {0xFF, 0xD9});
    return j2k;
}

// The codestream in a JP2 file of one greyscale component: signature, file type, header and
// codestream boxes.
std::vector<BYTE> Jp2Around(std::vector<BYTE> const& codestream, uint32_t width, uint32_t height)
{
    // The 12-byte signature box; an ftyp box with brand jp2, minor version 0 and jp2 as its one
    // compatible brand; then the 45-byte jp2h box and the start of its 22-byte ihdr box.
    std::vector<BYTE> jp2 = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A,
                             0, 0, 0, 20, 'f', 't', 'y', 'p', 'j', 'p', '2', ' ',
                             0, 0, 0, 0, 'j', 'p', '2', ' ',
                             0, 0, 0, 45, 'j', 'p', '2', 'h', 0, 0, 0, 22, 'i', 'h', 'd', 'r'};
    // ihdr stores the height before the width.
    AppendBigEndian(&jp2, height);
    AppendBigEndian(&jp2, width);
    // One component, precision byte 7, compression type 7, and both flags 0. Then a 15-byte colr
    // box: method 1 (enumerated), precedence and approximation 0, colour space 17 (greyscale).
    jp2.insert(jp2.end(), {0, 1, 7, 7, 0, 0, 0, 0, 0, 15, 'c', 'o', 'l', 'r', 1, 0, 0, 0, 0, 0, 17});
    // The jp2c box length counts its own 8-byte header as well as the codestream.
    AppendBigEndian(&jp2, static_cast<uint32_t>(8 + codestream.size()));
    jp2.insert(jp2.end(), {'j', 'p', '2', 'c'});
    jp2.insert(jp2.end(), codestream.begin(), codestream.end());
    return jp2;
}

// The least bytes a file of that many tiles must hold: a 16th of 14 bytes a tile, rounded up.
size_t J2kTileShare(uint64_t tiles)
{
    // ceil(tiles * 14 / 16). For example, 4097 tiles give 57358 / 16 = 3584.875, so 3585 bytes.
    return static_cast<size_t>((tiles * 14 + 15) / 16);
}

// A binary PGM header declaring width × height pixels, followed by a few samples.
std::vector<BYTE> PgmHeader(uint32_t width, uint32_t height, size_t samples)
{
    // Binary PGM ("P5"), maxval 255, with whitespace-separated fields and a single newline before
    // the samples.
    std::string const header =
        "P5 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
    std::vector<BYTE> pgm(header.begin(), header.end());
    // Only `samples` bytes follow, far fewer than width * height.
    pgm.resize(pgm.size() + samples, 0x40);
    return pgm;
}

// An uncompressed TIFF of width × height pixels of 8-bit samples whose one strip holds 8 bytes.
// Photometric 6 (YCbCr) is read through the RGBA path, 1 (greyscale) through the strip path.
std::vector<BYTE> TiffOneShortStrip(uint32_t width, uint32_t height, uint16_t photometric,
                                    uint16_t samples)
{
    // Each entry is {tag, type, count, value}, where type 3 is SHORT and 4 is LONG. The tags are
    // width, height, 8 bits per sample, no compression, photometric, strip offset 8, samples per
    // pixel, rows per strip equal to the height (so one strip), and a strip byte count of 8.
    uint32_t const entries[][4] = {{256, 4, 1, width},     {257, 4, 1, height},
                                   {258, 3, 1, 8},         {259, 3, 1, 1},
                                   {262, 3, 1, photometric}, {273, 4, 1, 8},
                                   {277, 3, 1, samples},   {278, 4, 1, height},
                                   {279, 4, 1, 8}};
    // Little-endian "II", the number 42, then the first IFD at offset 16.
    std::vector<BYTE> tiff = {'I', 'I', 42, 0, 16, 0, 0, 0};
    // Bytes 8 to 15 are zeros, the 8 bytes that the one strip's offset and byte count point at.
    tiff.resize(16, 0);
    // Entry count: 9.
    AppendLe(tiff, sizeof entries / sizeof entries[0], 2);
    for (auto const& entry : entries) {
        AppendLe(tiff, entry[0], 2);
        AppendLe(tiff, entry[1], 2);
        AppendLe(tiff, entry[2], 4);
        AppendLe(tiff, entry[3], 4);
    }
    // A next-IFD offset of 0 ends the chain after one page.
    AppendLe(tiff, 0, 4);
    return tiff;
}

// Inserts an EXIF segment with the given orientation right after the JPEG's start marker.
std::vector<BYTE> WithExifOrientation(std::vector<BYTE> jpeg, uint16_t orientation)
{
    // APP1 length 0x22 = 34 counts the length field, "Exif\0\0", the 8-byte TIFF header, the entry
    // count, one 12-byte entry and the 4-byte next-IFD offset, but not the FF E1 marker.
    std::vector<BYTE> const exif = {
        0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
        'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,                     // little-endian TIFF
        0x01, 0x00,                                                       // one entry
        0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,                   // Orientation, SHORT, 1
        static_cast<BYTE>(orientation), 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00};                                          // no next IFD
    // Offset 2 is just after the FF D8 start-of-image marker, where the segment goes.
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

// Pixel (x, y) of a bottom-up bitmap, y counted from the top.
BYTE const* PixelAt(FIBITMAP* bitmap, int x, int y)
{
    // FreeImage's scanline 0 is the bottom row, so the row from the top is height - 1 - y. The
    // byte offset assumes whole-byte pixels, as in the 24-bit pages it is used on.
    int const height = static_cast<int>(FreeImage_GetHeight(bitmap));
    return FreeImage_GetScanLine(bitmap, height - 1 - y) + x * (FreeImage_GetBPP(bitmap) / 8);
}

// Tests share globals (view mode, settings, document, display), so SetUp puts them back to the
// same start before each test.
class ImageDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureFreeImage();
        view_ = PrepareViewerForPipeline(800, 600);
        g_viewMode = Standard;
        g_settings.standardFitMode = FitLargeOnly;
        g_settings.fullScreenFitMode = FitLargeOnly;
        g_settings.slideshowFitMode = FitAll;
        g_settings.interpolation = BSpline;
        g_settings.cursorMode = HideAfterDelay;
        // The allocation gate is cleared both here and in TearDown. An ASSERT that returns between
        // setting the gate and clearing it would otherwise leave later tests refusing allocations.
        SetAllocationGate(nullptr);
    }
    void TearDown() override { SetAllocationGate(nullptr); }

public:

    // Uses EXPECT rather than ASSERT because gtest's ASSERT needs a void function. The path is
    // returned even when writing failed, and the load that follows then fails.
    std::wstring WritePage(Pixels pixels, int width, int height, FREE_IMAGE_FORMAT format,
                           std::wstring const& name, int flags = 0)
    {
        FIBITMAP* page = MakePage(pixels, width, height);
        EXPECT_NE(page, nullptr);
        std::wstring const path = folder_.File(name);
        EXPECT_TRUE(WriteImage(page, format, path, flags)) << std::string(name.begin(), name.end());
        FreeImage_Unload(page);
        return path;
    }

    // Takes ownership of `pages`: each one is unloaded once it is appended.
    std::wstring WritePages(FREE_IMAGE_FORMAT format, std::wstring const& name,
                            std::vector<FIBITMAP*> const& pages)
    {
        std::wstring const path = folder_.File(name);
        // Narrows each wchar_t on its own, which holds only for ASCII paths such as the temp
        // folder's.
        std::string const narrowPath(path.begin(), path.end());
        // Arguments: create new, not read-only, keep the cache in memory, no flags.
        FIMULTIBITMAP* writer = FreeImage_OpenMultiBitmap(format, narrowPath.c_str(), TRUE, FALSE,
                                                          TRUE, 0);
        EXPECT_NE(writer, nullptr);
        for (FIBITMAP* page : pages) {
            FreeImage_AppendPage(writer, page);
            FreeImage_Unload(page);
        }
        // The file is written on close.
        EXPECT_TRUE(FreeImage_CloseMultiBitmap(writer, 0));
        return path;
    }

    // Something on screen to lose: a 32-bit image reduced into its own buffer.
    void LoadPreviousImage()
    {
        // 1000 x 900 exceeds the 800 x 600 view, so FitLargeOnly reduces it into a resize buffer.
        // Its 32 bits give it a composite bitmap. The failure tests thus compare against a state
        // in which both exist.
        std::wstring const path = WritePage(Pixels::Rgba32, 1000, 900, FIF_PNG, L"previous.png");
        ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
        ASSERT_NE(g_displayImage.resizeBuffer, nullptr);
        ASSERT_NE(g_displayImage.compositeOldBitmap, nullptr);
        // Distinct scroll positions, so a failed load that resets them shows up in a snapshot
        // comparison.
        g_scrollState.hScroll.nPos = 12;
        g_scrollState.vScroll.nPos = 34;
    }

protected:
    TempFolder folder_;
    HWND view_ = nullptr;
};

struct StillCase {
    char const* name;
    Pixels pixels;
    FREE_IMAGE_FORMAT format;
    wchar_t const* fileName;
    int saveFlags;
    // The depth of the page the viewer draws.
    int displayBpp;
    // The depth the file decodes to.
    int decodedBpp;
    // Whether the load goes through a multi-page bitmap: TIFF, GIF and ICO do, even with one page.
    bool multiPage;
    bool canSave;
    // The display page holds the pattern exactly (lossless and not re-quantised).
    bool exactPattern;
};

TEST_F(ImageDocumentTest, StillImagesLoadAtTheirDisplayDepth)
{
    // A palette PNG decodes to 8 bits but is shown at 24, or at 32 once it has a transparent
    // index. A 48-bit PNG is shown at 24 and cannot be saved, and neither can any of the
    // multi-page formats.
    StillCase const cases[] = {
        {"24-bit PNG", Pixels::Rgb24, FIF_PNG, L"a.png", 0, 24, 24, false, true, true},
        {"32-bit PNG", Pixels::Rgba32, FIF_PNG, L"b.png", 0, 32, 32, false, true, false},
        {"opaque palette PNG", Pixels::Palette8, FIF_PNG, L"c.png", 0, 24, 8, false, true, false},
        {"transparent palette PNG", Pixels::TransparentPalette8, FIF_PNG, L"d.png", 0, 32, 8,
         false, true, false},
        {"48-bit PNG", Pixels::Rgb48, FIF_PNG, L"e.png", 0, 24, 48, false, false, true},
        {"JPEG", Pixels::Rgb24, FIF_JPEG, L"f.jpg", JPEG_QUALITYSUPERB, 24, 24, false, true, false},
        {"BMP", Pixels::Rgb24, FIF_BMP, L"g.bmp", 0, 24, 24, false, true, true},
        {"32-bit Targa", Pixels::Rgba32, FIF_TARGA, L"h.tga", 0, 32, 32, false, true, false},
        {"lossless WebP", Pixels::Rgb24, FIF_WEBP, L"i.webp", WEBP_LOSSLESS, 24, 24, false, true,
         true},
        {"JPEG 2000", Pixels::Rgb24, FIF_JP2, L"j.jp2", 0, 24, 24, false, true, false},
        {"JPEG XR", Pixels::Rgb24, FIF_JXR, L"k.jxr", JXR_LOSSLESS, 24, 24, false, true, false},
        {"one-page TIFF", Pixels::Rgb24, FIF_TIFF, L"l.tif", 0, 24, 24, true, false, true},
        {"one-frame GIF", Pixels::Palette8, FIF_GIF, L"m.gif", 0, 24, 8, true, false, false},
        {"ICO", Pixels::Rgba32, FIF_ICO, L"n.ico", 0, 32, 32, true, false, false},
    };
    for (StillCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // The icon writer wants a square.
        int const width = c.format == FIF_ICO ? 32 : 48, height = 32;
        std::wstring const path = WritePage(c.pixels, width, height, c.format, c.fileName,
                                            c.saveFlags);
        // Orientation 9 and scroll positions 5 and 6 are planted so the checks below can see that
        // the load resets them to 0.
        g_imageDocument.orientation = 9;
        g_scrollState.hScroll.nPos = 5;
        g_scrollState.vScroll.nPos = 6;
        ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
        ImageDocument const& document = g_imageDocument;
        EXPECT_EQ(document.imageFormat, c.format);
        EXPECT_EQ(document.decodedBpp, c.decodedBpp);
        EXPECT_EQ(static_cast<int>(FreeImage_GetBPP(document.currentDisplay)), c.displayBpp);
        EXPECT_EQ(FreeImage_GetImageType(document.currentDisplay), FIT_BITMAP);
        EXPECT_EQ(document.multiBitmap != nullptr, c.multiPage);
        EXPECT_EQ(document.pageCount, 1u);
        EXPECT_EQ(document.currentPage, 0u);
        EXPECT_FALSE(document.isAnimated);
        EXPECT_EQ(document.canSave, c.canSave);
        EXPECT_EQ(document.orientation, 0u);
        EXPECT_EQ(document.sourceWidth, width);
        EXPECT_EQ(document.sourceHeight, height);
        EXPECT_EQ(g_scrollState.hScroll.nPos, 0);
        EXPECT_EQ(g_scrollState.vScroll.nPos, 0);
        // At its own size and unturned the page's own pixels are drawn.
        EXPECT_EQ(g_displayImage.pixels, FreeImage_GetBits(document.currentDisplay));
        EXPECT_EQ(g_displayImage.resizeBuffer, nullptr);
        EXPECT_EQ(g_displayImage.orientBuffer, nullptr);
        EXPECT_EQ(g_displayImage.header.biBitCount, c.displayBpp);
        // Only a 32-bit display page needs the composite bitmap.
        EXPECT_EQ(g_displayImage.compositeOldBitmap != nullptr, c.displayBpp == 32);
        if (c.exactPattern) {
            // Samples every 7th row and every 5th column: 5 rows by 10 columns of the 48 x 32
            // page.
            for (int y = 0; y < height; y += 7) {
                for (int x = 0; x < width; x += 5) {
                    RGBQUAD const expected = PatternPixel(x, y, false);
                    BYTE const* p = PixelAt(document.currentDisplay, x, y);
                    ASSERT_EQ(p[FI_RGBA_BLUE], expected.rgbBlue) << x << "," << y;
                    ASSERT_EQ(p[FI_RGBA_GREEN], expected.rgbGreen) << x << "," << y;
                    ASSERT_EQ(p[FI_RGBA_RED], expected.rgbRed) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(ImageDocumentTest, CameraRawLoadsForDisplay)
{
    // MakeTinyDng's exact decoded size and depth are not pinned down; the checks allow either
    // display depth and only need a positive width.
    std::wstring const path = folder_.File(L"camera.dng");
    ASSERT_TRUE(WriteBytes(path, MakeTinyDng(32, 24)));
    ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
    EXPECT_EQ(g_imageDocument.imageFormat, FIF_RAW);
    EXPECT_EQ(g_imageDocument.multiBitmap, nullptr);
    EXPECT_GT(g_imageDocument.sourceWidth, 0);
    unsigned const bpp = FreeImage_GetBPP(g_imageDocument.currentDisplay);
    EXPECT_TRUE(bpp == 24 || bpp == 32);
}

TEST_F(ImageDocumentTest, SingleImageKeepsStraightAlphaAndShowsAPremultipliedClone)
{
    std::wstring const path = WritePage(Pixels::Rgba32, 37, 23, FIF_PNG, L"alpha.png");
    ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
    // Both pointers are taken after the load, so they are the pages that g_imageDocument keeps.
    FIBITMAP* decoded = g_imageDocument.currentDecoded;
    FIBITMAP* display = g_imageDocument.currentDisplay;
    // A 32-bit single image needs a display page of its own, because premultiplying the decoded
    // page in place would lose its straight alpha.
    ASSERT_NE(decoded, display);

    FIBITMAP* expected = MakePatternBitmap(37, 23, 32);
    FIBITMAP* premultiplied = FreeImage_Clone(expected);
    FreeImage_PreMultiplyWithAlpha(premultiplied);
    // Pitch times rows compares each whole buffer, row padding included.
    size_t const bytes = size_t(FreeImage_GetPitch(expected)) * 23;
    EXPECT_EQ(std::memcmp(FreeImage_GetBits(decoded), FreeImage_GetBits(expected), bytes), 0);
    EXPECT_EQ(std::memcmp(FreeImage_GetBits(display), FreeImage_GetBits(premultiplied), bytes), 0);
    // The drawn pixels hold the premultiplied bytes too, at the same size and unturned.
    EXPECT_EQ(std::memcmp(g_displayImage.pixels, FreeImage_GetBits(premultiplied), bytes), 0);
    FreeImage_Unload(premultiplied);
    FreeImage_Unload(expected);
}

TEST_F(ImageDocumentTest, MultiPageTiffConvertsEveryPageAndPremultipliesInPlace)
{
    std::wstring const path = WritePages(
        FIF_TIFF, L"pages.tif",
        {MakePage(Pixels::Rgb24, 40, 30), MakePage(Pixels::Rgba32, 20, 50),
         MakePage(Pixels::Palette8, 17, 9)});
    ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
    ImageDocument const& document = g_imageDocument;
    ASSERT_NE(document.multiBitmap, nullptr);
    ASSERT_EQ(document.pageCount, 3u);
    EXPECT_FALSE(document.canSave);
    EXPECT_FALSE(document.isAnimated);
    // decodedBpp and the source size are those of page 0, the current page.
    EXPECT_EQ(document.decodedBpp, 24);
    EXPECT_EQ(document.currentDecoded, document.decodedPages[0]);
    EXPECT_EQ(document.currentDisplay, document.displayPages[0]);
    EXPECT_EQ(document.sourceWidth, 40);
    EXPECT_EQ(document.sourceHeight, 30);

    // A 24-bit page is shown as it stands, with no copy.
    EXPECT_EQ(document.displayPages[0], document.decodedPages[0]);
    // The 32-bit page is its own display page, premultiplied in place.
    ASSERT_EQ(document.displayPages[1], document.decodedPages[1]);
    FIBITMAP* expected = MakePatternBitmap(20, 50, 32);
    FreeImage_PreMultiplyWithAlpha(expected);
    EXPECT_EQ(std::memcmp(FreeImage_GetBits(document.displayPages[1]), FreeImage_GetBits(expected),
                          size_t(FreeImage_GetPitch(expected)) * 50),
              0);
    FreeImage_Unload(expected);
    // The palette page gets a separate 24-bit display page at its own width.
    EXPECT_NE(document.displayPages[2], document.decodedPages[2]);
    EXPECT_EQ(FreeImage_GetBPP(document.displayPages[2]), 24u);
    EXPECT_EQ(FreeImage_GetWidth(document.displayPages[2]), 17u);
}

TEST_F(ImageDocumentTest, AnimatedGifShowsItsCanvasAndAStillImageReleasesIt)
{
    std::vector<FIBITMAP*> frames = {MakePage(Pixels::Palette8, 30, 20),
                                     MakePage(Pixels::Palette8, 30, 20)};
    // Each frame gets a FrameTime tag of one LONG (4 bytes).
    for (FIBITMAP* frame : frames) {
        LONG const delay = 100;
        SetAnimationTag(frame, "FrameTime", FIDT_LONG, &delay, 1, 4);
    }
    std::wstring const gif = WritePages(FIF_GIF, L"anim.gif", frames);
    ASSERT_EQ(LoadImageFile(gif.c_str(), view_), LoadOk);
    ImageDocument const& document = g_imageDocument;
    EXPECT_TRUE(document.isAnimated);
    EXPECT_EQ(document.pageCount, 2u);
    EXPECT_FALSE(document.canSave);
    for (uint32_t i = 0; i < document.pageCount; ++i)
        EXPECT_EQ(FreeImage_GetBPP(document.displayPages[i]), 32u) << i;
    EXPECT_EQ(document.sourceWidth, 30);
    EXPECT_EQ(document.sourceHeight, 20);
    // An animation selects a canvas bitmap into canvasDC and keeps the one it replaced in
    // canvasOldBitmap.
    EXPECT_NE(g_animationCanvas.canvasOldBitmap, nullptr);
    EXPECT_EQ(g_animationCanvas.canvasRect.right, 30);
    // Reads the DIB section now selected into canvasDC to find its pixel memory.
    HGDIOBJ const canvas = GetCurrentObject(g_windows.canvasDC, OBJ_BITMAP);
    DIBSECTION section = {};
    ASSERT_EQ(GetObjectW(canvas, sizeof section, &section), static_cast<int>(sizeof section));
    // What is drawn is the canvas's memory, not any one frame page.
    EXPECT_EQ(g_displayImage.sourceBits, section.dsBm.bmBits);

    // Loading a still image afterwards must restore canvasDC's old bitmap and free the background
    // brush.
    std::wstring const still = WritePage(Pixels::Rgb24, 10, 10, FIF_PNG, L"still.png");
    ASSERT_EQ(LoadImageFile(still.c_str(), view_), LoadOk);
    EXPECT_EQ(g_animationCanvas.canvasOldBitmap, nullptr);
    EXPECT_EQ(g_animationCanvas.backgroundBrush, nullptr);
}

TEST_F(ImageDocumentTest, IconPagesAreAllKept)
{
    // Two 32-bit icon pages of different sizes; the source size is page 0's 16 x 16.
    std::wstring const path = WritePages(
        FIF_ICO, L"icons.ico", {MakePage(Pixels::Rgba32, 16, 16), MakePage(Pixels::Rgba32, 32, 32)});
    ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
    ImageDocument const& document = g_imageDocument;
    ASSERT_NE(document.multiBitmap, nullptr);
    EXPECT_EQ(document.pageCount, 2u);
    EXPECT_FALSE(document.canSave);
    EXPECT_EQ(FreeImage_GetWidth(document.displayPages[1]), 32u);
    EXPECT_EQ(FreeImage_GetBPP(document.displayPages[1]), 32u);
    EXPECT_EQ(document.sourceWidth, 16);
}

TEST_F(ImageDocumentTest, FailedLoadKeepsAPlayingAnimation)
{
    std::wstring const gif = WritePages(
        FIF_GIF, L"playing.gif",
        {MakePage(Pixels::Palette8, 24, 16), MakePage(Pixels::TransparentPalette8, 24, 16)});
    ASSERT_EQ(LoadImageFile(gif.c_str(), view_), LoadOk);
    ASSERT_TRUE(g_imageDocument.isAnimated);
    HGDIOBJ const canvas = GetCurrentObject(g_windows.canvasDC, OBJ_BITMAP);

    // This image is never loaded: every allocation is refused below.
    std::wstring const other = WritePage(Pixels::Rgba32, 2000, 100, FIF_PNG, L"wide.png");
    PipelineSnapshot const before = TakePipelineSnapshot();
    // A gate that returns false refuses every pixel or surface allocation the load asks for.
    SetAllocationGate([](uint64_t) { return false; });
    EXPECT_EQ(LoadImageFile(other.c_str(), view_), LoadFailed);
    // Cleared straight after the load, so the checks run without refusals.
    SetAllocationGate(nullptr);
    EXPECT_EQ(DifferencesFrom(before), "");
    // The animation's canvas bitmap is still the one selected, so the failed load did not tear the
    // animation down.
    EXPECT_EQ(GetCurrentObject(g_windows.canvasDC, OBJ_BITMAP), canvas);
}

TEST_F(ImageDocumentTest, JpegIsTurnedUprightByItsExifOrientation)
{
    std::wstring const plain = WritePage(Pixels::Rgb24, 40, 20, FIF_JPEG, L"plain.jpg",
                                         JPEG_QUALITYSUPERB);
    std::wstring const turned = folder_.File(L"turned.jpg");
    // Orientation 6 turns the 40 x 20 JPEG a quarter turn, so it loads as 20 x 40.
    ASSERT_TRUE(WriteBytes(turned, WithExifOrientation(ReadBytes(plain), 6)));
    ASSERT_EQ(LoadImageFile(turned.c_str(), view_), LoadOk);
    // The turn is applied while loading, so the source size is the upright one and the orientation
    // left to apply is 0.
    EXPECT_EQ(g_imageDocument.sourceWidth, 20);
    EXPECT_EQ(g_imageDocument.sourceHeight, 40);
    EXPECT_EQ(g_imageDocument.orientation, 0u);
}

TEST_F(ImageDocumentTest, LoadSetsBothZoomStatesFromSettingsInEveryView)
{
    // Each view gets a different fit mode, so every zoom state can be told apart from the others.
    g_settings.standardFitMode = ActualSize;
    g_settings.fullScreenFitMode = FitAll;
    g_settings.slideshowFitMode = FitLargeOnly;
    std::wstring const path = WritePage(Pixels::Rgb24, 100, 80, FIF_PNG, L"zoom.png");
    // The 100 x 80 image: Standard is ActualSize, so 1.0. Full screen fits all, so 1024 / 80 =
    // 12.8. Both slideshows use FitLargeOnly, which leaves a small image at 1.0.
    struct Case {
        ViewMode mode;
        double zoom;
    } const cases[] = {
        {Standard, 1.0},
        {FullScreen, 1024.0 / 80},
        {SlideshowFromStandard, 1.0},
        {SlideshowFromFullScreen, 1.0},
    };
    for (Case const& c : cases) {
        g_viewMode = c.mode;
        // Both states start as CustomZoom, so the checks show that every load rewrites both of
        // them, whatever the current view.
        g_viewGeometry.standardZoomState = CustomZoom;
        g_viewGeometry.fullScreenZoomState = CustomZoom;
        ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk) << c.mode;
        EXPECT_EQ(g_viewGeometry.standardZoomState, ActualSize) << c.mode;
        EXPECT_EQ(g_viewGeometry.fullScreenZoomState, FitAll) << c.mode;
        EXPECT_DOUBLE_EQ(g_viewGeometry.currentZoom, c.zoom) << c.mode;
    }
}

TEST_F(ImageDocumentTest, TwentyFourBitImageDeletesTheCompositeBitmap)
{
    std::wstring const alpha = WritePage(Pixels::Rgba32, 300, 200, FIF_PNG, L"alpha.png");
    ASSERT_EQ(LoadImageFile(alpha.c_str(), view_), LoadOk);
    ASSERT_NE(g_displayImage.compositeOldBitmap, nullptr);
    BITMAP composite = {};
    // After a 32-bit load, compositeDC holds a 300 x 200 32-bit bitmap matching the image.
    GetObjectW(GetCurrentObject(g_windows.compositeDC, OBJ_BITMAP), sizeof composite, &composite);
    EXPECT_EQ(composite.bmWidth, 300);
    EXPECT_EQ(composite.bmHeight, 200);
    EXPECT_EQ(composite.bmBitsPixel, 32);

    std::wstring const opaque = WritePage(Pixels::Rgb24, 30, 20, FIF_BMP, L"opaque.bmp");
    ASSERT_EQ(LoadImageFile(opaque.c_str(), view_), LoadOk);
    // A 24-bit image needs no composite bitmap, so the old one is put back.
    EXPECT_EQ(g_displayImage.compositeOldBitmap, nullptr);
    BITMAP own = {};
    GetObjectW(GetCurrentObject(g_windows.compositeDC, OBJ_BITMAP), sizeof own, &own);
    // Width 1 is the 1 x 1 bitmap a memory DC starts with: the composite bitmap was deleted, not
    // just deselected.
    EXPECT_EQ(own.bmWidth, 1);
}

struct FailureCase {
    char const* name;
    // Builds the case's file, or a path with no file, and returns the path. The fixture is passed
    // for the cases that need WritePage or WritePages.
    std::function<std::wstring(ImageDocumentTest*, TempFolder&)> makePath;
    LoadResult expected;
};

// A case whose file holds the given bytes under the given name.
std::function<std::wstring(ImageDocumentTest*, TempFolder&)> FileOf(wchar_t const* name,
                                                                    std::vector<BYTE> bytes)
{
    // Captures the literal name and a copy of the bytes. The file is written only when the case
    // runs, after the previous image has loaded.
    return [name, bytes](ImageDocumentTest*, TempFolder& folder) {
        std::wstring const path = folder.File(name);
        WriteBytes(path, bytes);
        return path;
    };
}

TEST_F(ImageDocumentTest, FailedLoadsChangeNothing)
{
    // A single path component of MAX_PATH characters already takes the whole path past the limit.
    std::wstring const tooLong = folder_.Path() + L"\\" + std::wstring(MAX_PATH, L'x') + L".png";
    FailureCase const cases[] = {
        {"empty file", FileOf(L"empty.png", {}), LoadEmptyFile},
        {"missing file", [](ImageDocumentTest*, TempFolder& folder) { return folder.File(L"none.png"); },
         LoadFailed},
        {"folder",
         [](ImageDocumentTest*, TempFolder& folder) {
             // A folder named like a PNG, so only the attempt to open it can fail.
             std::wstring const path = folder.File(L"sub.png");
             CreateDirectoryW(path.c_str(), nullptr);
             return path;
         },
         LoadFailed},
        {"path longer than the limit", [&](ImageDocumentTest*, TempFolder&) { return tooLong; },
         LoadFailed},
        {"text with an image extension",
         [](ImageDocumentTest*, TempFolder& folder) {
             std::wstring const path = folder.File(L"notes.png");
             // sizeof text - 1 leaves out the terminating NUL.
             char const text[] = "just some words, not a picture\n";
             WriteBytes(path, text, sizeof text - 1);
             return path;
         },
         LoadFailed},
        {"PNG signature followed by garbage",
         [](ImageDocumentTest*, TempFolder& folder) {
             std::vector<BYTE> bytes = PngHeaderOnly(16, 16);
             // Keeps only the eight signature bytes, so the file is recognised as PNG but its
             // first chunk is 0xA5 bytes.
             bytes.resize(8);
             bytes.insert(bytes.end(), 200, 0xA5);
             std::wstring const path = folder.File(L"damaged.png");
             WriteBytes(path, bytes);
             return path;
         },
         LoadFailed},
        {"truncated PNG",
         [](ImageDocumentTest* test, TempFolder& folder) {
             std::wstring const whole =
                 test->WritePage(Pixels::Rgb24, 64, 64, FIF_PNG, L"whole.png");
             std::vector<BYTE> bytes = ReadBytes(whole);
             // Half of a 64 x 64 PNG: its IDAT and IEND are cut.
             bytes.resize(bytes.size() / 2);
             std::wstring const path = folder.File(L"half.png");
             WriteBytes(path, bytes);
             return path;
         },
         LoadFailed},
        {"truncated multi-page TIFF",
         [](ImageDocumentTest* test, TempFolder& folder) {
             std::wstring const whole = test->WritePages(
                 FIF_TIFF, L"whole.tif",
                 {MakePage(Pixels::Rgb24, 64, 64), MakePage(Pixels::Rgb24, 64, 64)});
             std::vector<BYTE> bytes = ReadBytes(whole);
             // A third of a two-page TIFF.
             bytes.resize(bytes.size() / 3);
             std::wstring const path = folder.File(L"third.tif");
             WriteBytes(path, bytes);
             return path;
         },
         LoadFailed},
        {"header claiming 300000 x 300000 pixels",
         FileOf(L"huge.png", PngHeaderOnly(300000, 300000)), LoadFailed},
        // Tiny files declaring more pixels than FreeImage allocates: they fail before anything
        // is allocated for the pixels.
        {"RLE8 BMP declaring 60000 x 60000 pixels",
         FileOf(L"rle8.bmp", BmpEndOfBitmapOnly(60000, 60000, 8)), LoadFailed},
        {"RLE4 BMP declaring 60000 x 60000 pixels",
         FileOf(L"rle4.bmp", BmpEndOfBitmapOnly(60000, 60000, 4)), LoadFailed},
        // Below the cap, but far more pixels than their RLE data could encode.
        {"RLE8 BMP declaring 8192 x 8192 pixels",
         FileOf(L"blank8.bmp", BmpEndOfBitmapOnly(8192, 8192, 8)), LoadFailed},
        {"RLE4 BMP declaring 8192 x 8192 pixels",
         FileOf(L"blank4.bmp", BmpEndOfBitmapOnly(8192, 8192, 4)), LoadFailed},
        {"RLE8 BMP declaring 4096 x 4097 pixels",
         FileOf(L"over8.bmp", BmpEndOfBitmapOnly(4096, 4097, 8)), LoadFailed},
        // Uncompressed, below the cap, but holding less than a 256th of the pixel data they
        // declare.
        {"24-bit BMP declaring 8192 x 8192 pixels",
         FileOf(L"short24.bmp", BmpUncompressed(8192, 8192, 24, 64)), LoadFailed},
        {"32-bit bitfields BMP declaring 8192 x 8192 pixels",
         FileOf(L"short32.bmp", BmpUncompressed(8192, 8192, 32, 64)), LoadFailed},
        {"16-bit BMP declaring 8192 x 8192 pixels",
         FileOf(L"short16.bmp", BmpUncompressed(8192, 8192, 16, 64)), LoadFailed},
        {"top-down 24-bit BMP declaring 8192 x 8192 pixels",
         FileOf(L"short-top-down.bmp", BmpUncompressed(8192, -8192, 24, 64)), LoadFailed},
        {"OS/2 1.x 24-bit BMP declaring 8192 x 8192 pixels",
         FileOf(L"short-os2.bmp", Os2BmpWithoutData(8192, 8192)), LoadFailed},
        {"24-bit BMP of 4096 x 4097 pixels a byte short of a 256th of its data",
         FileOf(L"short-by-one.bmp",
                BmpUncompressed(4096, 4097, 24, BmpDataShare(4096, 4097, 24) - 1)),
         LoadFailed},
        {"PNG declaring 65536 x 32768 pixels, just beyond the cap",
         FileOf(L"over.png", PngHeaderOnly(65536, 32768)), LoadFailed},
        {"greyscale TIFF declaring 60000 x 60000 pixels",
         FileOf(L"huge-grey.tif", TiffOneShortStrip(60000, 60000, 1, 1)), LoadFailed},
        {"YCbCr TIFF declaring 60000 x 60000 pixels",
         FileOf(L"huge-ycbcr.tif", TiffOneShortStrip(60000, 60000, 6, 3)), LoadFailed},
        {"PGM declaring 60000 x 60000 pixels", FileOf(L"huge.pgm", PgmHeader(60000, 60000, 64)),
         LoadFailed},
        {"16-bit greyscale page",
         [](ImageDocumentTest* test, TempFolder&) {
             // A 16-bit greyscale page is a FIT_UINT16 page, which this load refuses rather than
             // shows.
             return test->WritePage(Pixels::Grey16, 20, 20, FIF_PNG, L"grey16.png");
         },
         LoadFailed},
        {"32-bit float page",
         [](ImageDocumentTest* test, TempFolder&) {
             // A FIT_FLOAT page fails the same way.
             return test->WritePage(Pixels::Float32, 20, 20, FIF_TIFF, L"float.tif");
         },
         LoadFailed},
        {"RGB float page",
         [](ImageDocumentTest*, TempFolder& folder) {
             // An RGB float page written as EXR also fails.
             FIBITMAP* rgb = MakePatternBitmap(20, 20, 24);
             FIBITMAP* rgbf = FreeImage_ConvertToRGBF(rgb);
             std::wstring const path = folder.File(L"float.exr");
             WriteImage(rgbf, FIF_EXR, path);
             FreeImage_Unload(rgbf);
             FreeImage_Unload(rgb);
             return path;
         },
         LoadFailed},
        {"TIFF whose last page cannot be converted",
         [](ImageDocumentTest* test, TempFolder&) {
             // The first two pages convert but the third does not, and the whole load still fails
             // with nothing changed.
             return test->WritePages(FIF_TIFF, L"mixed.tif",
                                     {MakePage(Pixels::Rgb24, 30, 30),
                                      MakePage(Pixels::Rgba32, 30, 30),
                                      MakePage(Pixels::Grey16, 30, 30)});
         },
         LoadFailed},
    };
    // Loaded once: a failing case leaves it in place, so each case is compared against the same
    // image.
    LoadPreviousImage();
    for (FailureCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is made before the snapshot is taken, so writing it is not part of what the
        // load may change.
        std::wstring const path = c.makePath(this, folder_);
        PipelineSnapshot const before = TakePipelineSnapshot();
        EXPECT_EQ(LoadImageFile(path.c_str(), view_), c.expected);
        EXPECT_EQ(DifferencesFrom(before), "");
    }
}

// RLE BMPs whose data encodes their pixels load however large they are, and sparse ones load
// with the pixels that end-of-line, delta and end-of-bitmap codes skip left at index 0, up to
// 2^24 pixels.
TEST_F(ImageDocumentTest, RleBmpsLoadWhenTheirDataCanHoldTheirPixels)
{
    // 5000 x 4000 of index 7, every pixel in runs of at most 255: 168 KB of data.
    std::vector<BYTE> uniform;
    // 5000 pixels make 19 runs of 255 and one of 155. That is 20 two-byte runs plus a two-byte
    // escape, 42 bytes a row, and 4000 rows give 168000 bytes.
    for (int y = 0; y < 4000; ++y) {
        for (int left = 5000; left > 0; left -= 255)
            uniform.insert(uniform.end(), {static_cast<BYTE>(left < 255 ? left : 255), 7});
        // Every row ends with end of line (0, 0) except the last, which ends with end of bitmap
        // (0, 1).
        uniform.insert(uniform.end(), {0, static_cast<BYTE>(y == 3999 ? 1 : 0)});
    }
    // A run on row 0, a delta of 10 right and 3 up to another run, an end of line, a last run.
    std::vector<BYTE> const sparse8 = {4, 1, 0, 2, 10, 3, 2, 2, 0, 0, 3, 3, 0, 1};
    // The same codes in RLE4, where a run alternates its byte's two nibbles: 0x12 paints 1, 2, 1,
    // 2 and 0x45 paints 4, 5, 4.
    std::vector<BYTE> const sparse4 = {4, 0x12, 0, 2, 10, 3, 2, 0x33, 0, 0, 3, 0x45, 0, 1};
    struct Painted {
        int x, y, index;
    };
    std::vector<Painted> const sparsePixels8 = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1},
                                                {14, 3, 2}, {15, 3, 2},
                                                {0, 4, 3}, {1, 4, 3}, {2, 4, 3}};
    std::vector<Painted> const sparsePixels4 = {{0, 0, 1}, {1, 0, 2}, {2, 0, 1}, {3, 0, 2},
                                                {14, 3, 3}, {15, 3, 3},
                                                {0, 4, 4}, {1, 4, 5}, {2, 4, 4}};
    struct Case {
        char const* name;
        std::vector<BYTE> file;
        int width, height, bits;
        // Rows counted from the bottom, as the RLE data counts them; every other pixel is 0.
        std::vector<Painted> painted;
        // The index expected for every pixel not in `painted`.
        int everyPixel;
    } const cases[] = {
        {"uniform RLE8, 5000 x 4000", BmpRle(5000, 4000, 8, uniform), 5000, 4000, 8, {}, 7},
        {"sparse RLE8", BmpRle(64, 32, 8, sparse8), 64, 32, 8, sparsePixels8, 0},
        {"sparse RLE4", BmpRle(64, 32, 4, sparse4), 64, 32, 4, sparsePixels4, 0},
        {"blank RLE8 of 4096 x 4096 pixels", BmpEndOfBitmapOnly(4096, 4096, 8), 4096, 4096, 8, {}, 0},
        {"blank RLE4 of 4096 x 4096 pixels", BmpEndOfBitmapOnly(4096, 4096, 4), 4096, 4096, 4, {}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file.
        std::wstring const path = folder_.File(L"rle.bmp");
        ASSERT_TRUE(WriteBytes(path, c.file));
        ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
        FIBITMAP* const decoded = g_imageDocument.currentDecoded;
        ASSERT_EQ(FreeImage_GetWidth(decoded), static_cast<unsigned>(c.width));
        ASSERT_EQ(FreeImage_GetHeight(decoded), static_cast<unsigned>(c.height));
        ASSERT_EQ(FreeImage_GetBPP(decoded), static_cast<unsigned>(c.bits));
        // Row-major from the bottom row, matching both GetScanLine and the RLE data's row order.
        std::vector<int> expected(size_t(c.width) * c.height, c.everyPixel);
        for (Painted const& p : c.painted)
            expected[size_t(p.y) * c.width + p.x] = p.index;
        size_t wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            BYTE const* line = FreeImage_GetScanLine(decoded, y);
            for (int x = 0; x < c.width; ++x) {
                // In 4-bit rows the high nibble is the left pixel, so even x shifts by 4.
                int const index = c.bits == 8 ? line[x] : (line[x / 2] >> (x % 2 ? 0 : 4)) & 15;
                wrong += index != expected[size_t(y) * c.width + x];
            }
        }
        // Wrong pixels are counted rather than asserted one by one, so 20 million comparisons give
        // one failure line.
        EXPECT_EQ(wrong, 0u);
    }
}

// Uncompressed BMPs cut short load with the rows they hold and the rest blank, as long as they
// hold a 256th of the pixel data they declare or have no more than 2^24 pixels.
TEST_F(ImageDocumentTest, TruncatedBmpsLoadWhenTheyHoldA256thOfTheirData)
{
    struct Case {
        char const* name;
        uint32_t width;
        int32_t height;
        uint16_t bits;
        // Bytes of pixel data the file holds, from the start of the data.
        size_t dataBytes;
    } const cases[] = {
        {"24-bit, 4096 x 4097", 4096, 4097, 24, BmpDataShare(4096, 4097, 24)},
        {"32-bit bitfields, 4096 x 4097", 4096, 4097, 32, BmpDataShare(4096, 4097, 32)},
        {"top-down 24-bit, 4096 x 4097", 4096, -4097, 24, BmpDataShare(4096, 4097, 24) + 5},
        {"16-bit, 4099 x 4097, odd rows", 4099, 4097, 16, BmpDataShare(4099, 4097, 16)},
        {"24-bit of 4096 x 4096 pixels without data", 4096, 4096, 24, 0},
        {"24-bit, 100 x 50, half its data", 100, 50, 24, 100 * 3 * 25},
    };
    // Each 4096 x 4097 case holds exactly a 256th, or 5 bytes more. For 24 bits that is 196656
    // bytes: 16 full rows of 12288 and 48 bytes of row 16. 4099 x 16 bits pads every row from 8198
    // to 8200 bytes. 4096 x 4096 is exactly 2^24 pixels, so it loads with no data. 100 x 50 holds
    // 25 of its 300-byte rows.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring const path = folder_.File(L"truncated.bmp");
        ASSERT_TRUE(WriteBytes(path, BmpUncompressed(c.width, c.height, c.bits, c.dataBytes)));
        ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
        FIBITMAP* const decoded = g_imageDocument.currentDecoded;
        // A top-down height is negative; the bitmap's height is its magnitude.
        unsigned const height = static_cast<unsigned>(c.height < 0 ? -c.height : c.height);
        ASSERT_EQ(FreeImage_GetWidth(decoded), c.width);
        ASSERT_EQ(FreeImage_GetHeight(decoded), height);
        ASSERT_EQ(FreeImage_GetBPP(decoded), c.bits);
        // Byte i of the data lands in row i / pitch of the file, counted from the bottom unless
        // the bitmap is top-down; the rows the file lacks are blank. The fourth bytes of 32-bit
        // pixels without an alpha mask are no alpha: every pixel is opaque.
        size_t const pitch = FreeImage_GetPitch(decoded);
        // Takes the bitmap's pitch as the file's row stride, since both pad rows to 4 bytes.
        size_t wrong = 0;
        for (unsigned y = 0; y < height; ++y) {
            BYTE const* line = FreeImage_GetScanLine(decoded, y);
            // A top-down file's first row is the top one, while scanline 0 is the bottom.
            size_t const fileRow = c.height < 0 ? height - 1 - y : y;
            // Only pixel bytes are checked; row padding is skipped.
            for (size_t x = 0; x < size_t(c.width) * c.bits / 8; ++x) {
                size_t const i = fileRow * pitch + x;
                // The fourth byte of each 32-bit pixel.
                if (c.bits == 32 && x % 4 == 3)
                    wrong += line[x] != 255;
                else
                    wrong += line[x] != (i < c.dataBytes ? BYTE(i % 251 + 1) : 0);
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// openjpeg sets up every tile a codestream declares before it reads a single tile-part, so a file
// of a few dozen bytes declaring tens of thousands of tiles took seconds and hundreds of
// megabytes to load blank. More than 4096 tiles in a file holding less than a 16th of the 14
// bytes each tile's tile-part needs are refused; the rest load as before, the tiles the file
// lacks blank.
TEST_F(ImageDocumentTest, JpegTwoThousandFilesMustHoldTheirTiles)
{
    // Tiles are 1 x 2 pixels and the image is 2 rows high, so the width is the tile count.
    uint32_t const height = 2;
    // 27596 tiles with one tile-part and no padding come to 82 bytes. 4096 tiles are not more than
    // 4096, so they load on one tile-part. 4100 tiles all present hold 4100 * 15 bytes, well over
    // the share.
    struct Case {
        char const* name;
        bool jp2;
        uint32_t width;  // tiles of 1 x 2 pixels
        uint32_t tileParts;
        size_t fileBytes;
        LoadResult expected;
    } const cases[] = {
        {"27596 tiles in a bare codestream", false, 27596, 1, 0, LoadFailed},
        {"27596 tiles in a JP2 file", true, 27596, 1, 0, LoadFailed},
        {"4097 tiles a byte short of a 16th of their bytes", false, 4097, 1,
         J2kTileShare(4097) - 1, LoadFailed},
        {"4097 tiles holding a 16th of their bytes", false, 4097, 1, J2kTileShare(4097), LoadOk},
        {"4097 tiles holding a 16th of their bytes in a JP2 file", true, 4097, 1,
         J2kTileShare(4097), LoadOk},
        {"4096 tiles, one of them there", false, 4096, 1, 0, LoadOk},
        {"4100 tiles, all of them there", false, 4100, 4100, 0, LoadOk},
        {"4100 tiles, all of them there, in a JP2 file", true, 4100, 4100, 0, LoadOk},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The JP2 cases wrap the codestream afterwards, so the 4097-tile JP2 file is larger than
        // the 3585 bytes the codestream alone holds.
        std::vector<BYTE> bytes = J2kTiled(c.width, height, 1, height, c.tileParts, c.fileBytes);
        if (c.jp2)
            bytes = Jp2Around(bytes, c.width, height);
        std::wstring const path = folder_.File(c.jp2 ? L"tiled.jp2" : L"tiled.j2k");
        ASSERT_TRUE(WriteBytes(path, bytes));
        ASSERT_EQ(LoadImageFile(path.c_str(), view_), c.expected);
        // A refused file has nothing to check beyond the result.
        if (c.expected != LoadOk)
            continue;
        FIBITMAP* const decoded = g_imageDocument.currentDecoded;
        EXPECT_EQ(g_imageDocument.imageFormat, c.jp2 ? FIF_JP2 : FIF_J2K);
        EXPECT_EQ(FreeImage_GetWidth(decoded), c.width);
        EXPECT_EQ(FreeImage_GetHeight(decoded), height);
    }
}

// Both the size and the filter decide: 1 pixel fails with Linear but 2 load; 3 pixels fail with
// CatmullRom, and with BSpline under FitSmallOnly, while 4 load with Mitchell. FitLargeOnly and
// ActualSize do not enlarge these pages, so 1 and 3 load there.
TEST_F(ImageDocumentTest, PagesTooSmallToEnlargeFailOnlyWhenEnlarged)
{
    struct Case {
        int size;
        uint32_t interpolation;
        int32_t fitMode;
        LoadResult expected;
    } const cases[] = {
        {1, Linear, FitAll, LoadFailed},
        {2, Linear, FitAll, LoadOk},
        {3, CatmullRom, FitAll, LoadFailed},
        {3, BSpline, FitSmallOnly, LoadFailed},
        {4, Mitchell, FitAll, LoadOk},
        {1, BSpline, FitLargeOnly, LoadOk},
        {3, BSpline, ActualSize, LoadOk},
    };
    // Gives each failing case a real image to keep.
    LoadPreviousImage();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.fitMode);
        g_settings.interpolation = c.interpolation;
        g_settings.standardFitMode = c.fitMode;
        // Each size gets its own file name.
        std::wstring const path = WritePage(Pixels::Rgb24, c.size, c.size, FIF_PNG,
                                            L"small" + std::to_wstring(c.size) + L".png");
        PipelineSnapshot const before = TakePipelineSnapshot();
        EXPECT_EQ(LoadImageFile(path.c_str(), view_), c.expected);
        // A failure must leave the previous image untouched; a success shows the small page at its
        // own size.
        if (c.expected != LoadOk)
            EXPECT_EQ(DifferencesFrom(before), "");
        else
            EXPECT_EQ(g_imageDocument.sourceWidth, c.size);
    }
}

// What a successful load shows, without the addresses that differ from one load to another.
std::string ShownImage(PipelineSnapshot const& s)
{
    // Reduces a snapshot to text, so that two loads can be compared by what they show, not by
    // where their buffers lie.
    ImageDocument const& d = s.document;
    DisplayImage const& b = s.display;
    ViewGeometry const& g = s.geometry;
    std::string text = std::to_string(d.imageFormat) + " bpp " + std::to_string(d.decodedBpp) +
                       " pages " + std::to_string(d.pageCount) + " save " + std::to_string(d.canSave) +
                       " animated " + std::to_string(d.isAnimated) + " orientation " +
                       std::to_string(d.orientation) + " source " + std::to_string(d.sourceWidth) +
                       "x" + std::to_string(d.sourceHeight) + " built " + std::to_string(b.builtWidth) +
                       "x" + std::to_string(b.builtHeight) + " depth " +
                       std::to_string(b.header.biBitCount) + " stride " + std::to_string(b.displayStride) +
                       " visible " + std::to_string(b.visibleWidth) + "x" + std::to_string(b.visibleHeight) +
                       " at " + std::to_string(b.placement.left) + "," + std::to_string(b.placement.top) +
                       " zoom " + std::to_string(g.currentZoom) + " states " +
                       std::to_string(g.standardZoomState) + "/" + std::to_string(g.fullScreenZoomState) +
                       " scroll " + std::to_string(s.scroll.hScroll.nPos) + "," +
                       std::to_string(s.scroll.vScroll.nPos) + " composite " +
                       std::to_string(s.compositeWidth) + "x" + std::to_string(s.compositeHeight);
    // The drawn pixels enter as a CRC, so two loads that draw different bytes give different text.
    return text + " pixels " + std::to_string(Crc32(s.drawnBytes.data(), s.drawnBytes.size()));
}

// Start-up decodes the command line's file on another thread while it makes the windows, and
// loads it from what that decoding made: the result, and what is shown or kept, must be those
// of LoadImageFile for the same file.
TEST_F(ImageDocumentTest, ADecodeOnAnotherThreadLoadsAsLoadImageFileDoes)
{
    // 1200 x 700 exceeds the view, so the turned JPEG is both reduced and reoriented.
    std::wstring const plain = WritePage(Pixels::Rgb24, 1200, 700, FIF_JPEG, L"plain.jpg",
                                         JPEG_QUALITYSUPERB);
    std::wstring const turned = folder_.File(L"turned.jpg");
    ASSERT_TRUE(WriteBytes(turned, WithExifOrientation(ReadBytes(plain), 6)));
    std::vector<FIBITMAP*> frames = {MakePage(Pixels::Palette8, 30, 20),
                                     MakePage(Pixels::TransparentPalette8, 30, 20)};
    for (FIBITMAP* frame : frames) {
        LONG const delay = 100;
        SetAnimationTag(frame, "FrameTime", FIDT_LONG, &delay, 1, 4);
    }
    // An empty file and a damaged PNG, made as in the failure cases, check the failing results
    // too.
    std::wstring const empty = folder_.File(L"empty.png");
    WriteBytes(empty, nullptr, 0);
    std::vector<BYTE> garbage = PngHeaderOnly(16, 16);
    garbage.resize(8);
    garbage.insert(garbage.end(), 200, 0xA5);
    std::wstring const damaged = folder_.File(L"damaged.png");
    WriteBytes(damaged, garbage);
    struct File {
        char const* name;
        std::wstring path;
    } const files[] = {
        {"reduced JPEG turned by its EXIF orientation", turned},
        {"32-bit PNG", WritePage(Pixels::Rgba32, 1000, 900, FIF_PNG, L"alpha.png")},
        {"multi-page TIFF", WritePages(FIF_TIFF, L"pages.tif",
                                       {MakePage(Pixels::Rgba32, 900, 700),
                                        MakePage(Pixels::Palette8, 17, 9)})},
        {"animated GIF", WritePages(FIF_GIF, L"anim.gif", frames)},
        {"empty file", empty},
        {"missing file", folder_.File(L"none.png")},
        {"damaged PNG", damaged},
    };
    for (File const& file : files) {
        SCOPED_TRACE(file.name);
        // The direct load starts from the previous image, as the threaded one does, so both begin
        // from the same state.
        LoadPreviousImage();
        LoadResult const direct = LoadImageFile(file.path.c_str(), view_);
        std::string const shownDirectly = ShownImage(TakePipelineSnapshot());

        LoadPreviousImage();
        PipelineSnapshot const before = TakePipelineSnapshot();
        DecodedFile* decoded = nullptr;
        // Decoding runs on its own thread, and join() completes before `decoded` is read on this
        // one.
        std::thread([&] { decoded = DecodeImageFile(file.path.c_str()); }).join();
        // A record is expected even for an empty, missing or damaged file; its failure is reported
        // by LoadDecodedFile.
        ASSERT_NE(decoded, nullptr);
        // The result must match LoadImageFile's for the same file, LoadEmptyFile included.
        EXPECT_EQ(LoadDecodedFile(decoded, view_), direct);
        if (direct == LoadOk)
            EXPECT_EQ(ShownImage(TakePipelineSnapshot()), shownDirectly);
        else
            EXPECT_EQ(DifferencesFrom(before), "");
    }

    // Nothing decoded (no memory for the record) fails like a file that does not load.
    PipelineSnapshot const before = TakePipelineSnapshot();
    // A null record stands for a decode that had no memory for the record itself.
    EXPECT_EQ(LoadDecodedFile(nullptr, view_), LoadFailed);
    EXPECT_EQ(DifferencesFrom(before), "");
}

// FreeImage allocates the pixels of a bitmap up to FREEIMAGE_MAX_PIXELS pixels; 1-bit pages keep
// the allowed ones at 256 MB.
TEST_F(ImageDocumentTest, FreeImageAllocatesPixelsUpToTheCapOnly)
{
    // 2147483647 is 2^31 - 1.
    static_assert(FREEIMAGE_MAX_PIXELS == 2147483647, "the cases sit at this cap");
    // 65535 * 32768 = 2147450880 is within the cap, 65536 * 32768 = 2^31 is one past it, 46341^2 =
    // 2147488281 just exceeds it, and 60000^2 far exceeds it. At 1 bit the largest allowed case is
    // 8192-byte rows times 32768 rows, 256 MB.
    struct Case {
        int width;
        int height;
        bool allocated;
    } const cases[] = {
        {65535, 32768, true},
        {65536, 32768, false},
        {46341, 46341, false},
        {60000, 60000, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // 1 bit per pixel keeps the one allocation that succeeds at 256 MB.
        FIBITMAP* const bitmap = FreeImage_Allocate(c.width, c.height, 1);
        EXPECT_EQ(bitmap != nullptr, c.allocated);
        if (bitmap != nullptr)
            FreeImage_Unload(bitmap);
    }
}

TEST_F(ImageDocumentTest, ImagesFarBeyondAHundredMegapixelsStillLoad)
{
    // 12000 x 9000 is 108 million 8-bit pixels.
    FIBITMAP* const page = FreeImage_Allocate(12000, 9000, 8);
    ASSERT_NE(page, nullptr);
    // Every 100th row is set to 200, 90 rows in all, so the page has content to compress.
    for (int y = 0; y < 9000; y += 100)
        memset(FreeImage_GetScanLine(page, y), 200, 12000);
    std::wstring const path = folder_.File(L"large.png");
    // The fastest compression level keeps writing a 108-megapixel PNG short.
    ASSERT_TRUE(WriteImage(page, FIF_PNG, path, PNG_Z_BEST_SPEED));
    FreeImage_Unload(page);

    ASSERT_EQ(LoadImageFile(path.c_str(), view_), LoadOk);
    EXPECT_EQ(g_imageDocument.sourceWidth, 12000);
    EXPECT_EQ(g_imageDocument.sourceHeight, 9000);
    EXPECT_NE(g_displayImage.pixels, nullptr);
}

// Refuses the nth allocation of pixel memory or GDI surface from now on.
struct AllocationCountdown {
    // Allocations still to allow. Gate decrements it on every call, so with n the first n calls
    // pass and every later one fails, because the count stays at or below 0.
    static int remaining;
    static bool Gate(uint64_t) { return remaining-- > 0; }
};
int AllocationCountdown::remaining = 0;

TEST_F(ImageDocumentTest, EveryAllocationFailureLeavesThePreviousImage)
{
    // A multi-page file (its copy in memory) shown reduced (a buffer) with 32 bits (a surface).
    std::wstring const path =
        WritePages(FIF_TIFF, L"big.tif",
                   {MakePage(Pixels::Rgba32, 1600, 300), MakePage(Pixels::Rgb24, 10, 10)});
    LoadPreviousImage();
    // Allowing n allocations fails at the (n + 1)th, so the loop steps through a failure at each
    // allocation in turn until the load needs no more than it is allowed.
    int allowed = 0;
    for (;; ++allowed) {
        SCOPED_TRACE(allowed);
        AllocationCountdown::remaining = allowed;
        // Set just before the snapshot and the load, so only the load's own allocations are
        // counted.
        SetAllocationGate(AllocationCountdown::Gate);
        PipelineSnapshot const before = TakePipelineSnapshot();
        LoadResult const result = LoadImageFile(path.c_str(), view_);
        SetAllocationGate(nullptr);
        if (result == LoadOk)
            break;
        EXPECT_EQ(result, LoadFailed);
        EXPECT_EQ(DifferencesFrom(before), "");
        // Stops a load that never succeeds from looping on forever.
        ASSERT_LT(allowed, 20);
    }
    // Success at `allowed` after a failure at allowed - 1 means the load makes exactly `allowed`
    // gated allocations. At least 3 means the memory copy, the buffer and the surface were each
    // refused once.
    EXPECT_GE(allowed, 3);
    // The load that finally succeeds is the whole two-page file.
    EXPECT_EQ(g_imageDocument.pageCount, 2u);
}

} // namespace
