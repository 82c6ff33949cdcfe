// FreeImage's JPEG reader against libjpeg-turbo called directly with the reader's settings:
// every pixel of every kind of JPEG file must come out exactly as the library decodes it.
// The files are written here with libjpeg-turbo.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void Quiet(j_common_ptr) {}

struct JpegCase {
    char const* name;
    int width;
    int height;
    J_COLOR_SPACE fileSpace;  // JCS_GRAYSCALE, JCS_YCbCr, JCS_RGB, JCS_CMYK or JCS_YCCK
    int lumaH;                // sampling factors of the first component
    int lumaV;
    bool progressive;
    int restartInterval;      // in MCUs; 0 for none
    int exifOrientation;      // 0: no EXIF block
    int loadFlags;
    bool blank = false;       // every sample mid-grey instead of the busy picture
    bool arithmetic = false;  // arithmetic-coded instead of Huffman-coded
};

// A picture with gradients, edges and noise in every channel; 4 channels for CMYK files.
std::vector<JSAMPLE> MakeSamples(JpegCase const& c, int components)
{
    std::vector<JSAMPLE> samples(static_cast<size_t>(c.width) * c.height * components, JSAMPLE(128));
    if (c.blank)
        return samples;
    uint32_t noise = 7919u * c.width + c.height;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            for (int k = 0; k < components; ++k) {
                noise = noise * 1664525u + 1013904223u;
                int const edge = ((x / 9) + (y / 7) + k) % 2 ? 90 : 0;
                int const value = (x * (3 + k) + y * (5 - k) + edge + int(noise >> 28) * 4) % 256;
                samples[(static_cast<size_t>(y) * c.width + x) * components + k] = JSAMPLE(value);
            }
        }
    }
    return samples;
}

// A minimal EXIF block whose only tag is Orientation.
std::vector<JOCTET> ExifOrientationBlock(int orientation)
{
    std::vector<JOCTET> block = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                 JOCTET(orientation), 0, 0, 0, 0, 0, 0, 0};
    return block;
}

// Compresses `samples` with libjpeg-turbo: `configure` sets the parameters over the defaults and
// `started` may write markers. Empty when the library refuses.
std::vector<BYTE> Compress(int width, int height, int components, J_COLOR_SPACE inSpace,
                           std::vector<JSAMPLE>& samples, std::function<void(j_compress_ptr)> const& configure,
                           std::function<void(j_compress_ptr)> const& started)
{
    jpeg_compress_struct info = {};
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpOnError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = inSpace;
    jpeg_set_defaults(&info);
    configure(&info);
    jpeg_start_compress(&info, TRUE);
    started(&info);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &samples[static_cast<size_t>(info.next_scanline) * width * components];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<BYTE> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// `exif`, when given and the case has no orientation, is written as the file's APP1 segment.
std::vector<BYTE> Encode(JpegCase const& c, std::vector<JOCTET> const& exif = {})
{
    bool const cmyk = c.fileSpace == JCS_CMYK || c.fileSpace == JCS_YCCK;
    int const components = c.fileSpace == JCS_GRAYSCALE ? 1 : cmyk ? 4 : 3;
    std::vector<JSAMPLE> samples = MakeSamples(c, components);
    J_COLOR_SPACE const inSpace = components == 1 ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    auto const configure = [&c](j_compress_ptr info) {
        jpeg_set_colorspace(info, c.fileSpace);
        jpeg_set_quality(info, 85, TRUE);
        info->comp_info[0].h_samp_factor = c.lumaH;
        info->comp_info[0].v_samp_factor = c.lumaV;
        for (int k = 1; k < info->num_components; ++k)
            info->comp_info[k].h_samp_factor = info->comp_info[k].v_samp_factor = 1;
        if (c.progressive)
            jpeg_simple_progression(info);
        info->restart_interval = static_cast<unsigned>(c.restartInterval);
        info->arith_code = c.arithmetic ? TRUE : FALSE;
    };
    std::vector<JOCTET> const segment = c.exifOrientation != 0 ? ExifOrientationBlock(c.exifOrientation) : exif;
    auto const started = [&segment](j_compress_ptr info) {
        if (!segment.empty())
            jpeg_write_marker(info, JPEG_APP0 + 1, segment.data(), static_cast<unsigned>(segment.size()));
    };
    return Compress(c.width, c.height, components, inSpace, samples, configure, started);
}

// The picture as libjpeg-turbo decodes it with the reader's settings, top row first, in the
// reader's channel order: blue, green, red for colour (CMYK turned into RGB as the reader
// does), one grey byte, or four CMYK bytes for JPEG_CMYK. Empty when the file does not decode.
struct Decoded {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    std::vector<BYTE> pixels;
};

Decoded DecodeDirectly(std::vector<BYTE> const& bytes, int loadFlags)
{
    Decoded decoded;
    jpeg_decompress_struct info = {};
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpOnError;
    error.manager.output_message = Quiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return Decoded();
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if ((loadFlags & JPEG_ACCURATE) == 0) {
        info.dct_method = JDCT_IFAST;
        info.do_fancy_upsampling = FALSE;
    }
    jpeg_start_decompress(&info);
    int const components = info.output_components;
    bool const cmyk = info.out_color_space == JCS_CMYK;
    std::vector<JSAMPLE> row(static_cast<size_t>(info.output_width) * components);
    decoded.width = static_cast<int>(info.output_width);
    decoded.height = static_cast<int>(info.output_height);
    decoded.bytesPerPixel = cmyk ? ((loadFlags & JPEG_CMYK) ? 4 : 3) : components;
    decoded.pixels.reserve(static_cast<size_t>(decoded.width) * decoded.height * decoded.bytesPerPixel);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        for (int x = 0; x < decoded.width; ++x) {
            JSAMPLE const* p = &row[static_cast<size_t>(x) * components];
            if (cmyk && (loadFlags & JPEG_CMYK)) {
                for (int k = 0; k < 4; ++k)
                    decoded.pixels.push_back(BYTE(~p[k]));
            } else if (cmyk) {
                unsigned const black = p[3];
                decoded.pixels.push_back(BYTE(black * p[2] / 255));
                decoded.pixels.push_back(BYTE(black * p[1] / 255));
                decoded.pixels.push_back(BYTE(black * p[0] / 255));
            } else if (components == 3) {
                decoded.pixels.insert(decoded.pixels.end(), {p[2], p[1], p[0]});
            } else {
                decoded.pixels.push_back(p[0]);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return decoded;
}

Decoded Oriented(Decoded const& decoded, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return decoded;
    Decoded shown = decoded;
    if (orientation >= 5)
        std::swap(shown.width, shown.height);
    for (int y = 0; y < decoded.height; ++y) {
        for (int x = 0; x < decoded.width; ++x) {
            int shownX, shownY;
            OrientedPosition(orientation, decoded.width, decoded.height, x, y, &shownX, &shownY);
            std::memcpy(&shown.pixels[(static_cast<size_t>(shownY) * shown.width + shownX) * shown.bytesPerPixel],
                        &decoded.pixels[(static_cast<size_t>(y) * decoded.width + x) * decoded.bytesPerPixel],
                        static_cast<size_t>(decoded.bytesPerPixel));
        }
    }
    return shown;
}

FIBITMAP* LoadWithFreeImage(std::vector<BYTE>& bytes, int flags)
{
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_JPEG, memory, flags);
    FreeImage_CloseMemory(memory);
    return dib;
}

// Pixels that differ from the reference, and padding bytes at the ends of rows that are not 0.
void Compare(FIBITMAP* dib, Decoded const& expected, int* wrongPixels, int* dirtyPadding)
{
    *wrongPixels = 0;
    *dirtyPadding = 0;
    unsigned const line = FreeImage_GetLine(dib);
    unsigned const pitch = FreeImage_GetPitch(dib);
    for (int y = 0; y < expected.height; ++y) {
        BYTE const* row = FreeImage_GetScanLine(dib, expected.height - 1 - y);
        BYTE const* want = &expected.pixels[static_cast<size_t>(y) * expected.width * expected.bytesPerPixel];
        for (int x = 0; x < expected.width; ++x) {
            size_t const at = static_cast<size_t>(x) * expected.bytesPerPixel;
            *wrongPixels += std::memcmp(row + at, want + at, static_cast<size_t>(expected.bytesPerPixel)) != 0;
        }
        for (unsigned i = line; i < pitch; ++i)
            *dirtyPadding += row[i] != 0;
    }
}

std::vector<JpegCase> AllCases()
{
    std::vector<JpegCase> cases = {
        {"baseline 4:2:0", 67, 49, JCS_YCbCr, 2, 2, false, 0, 0, JPEG_EXIFROTATE},
        {"baseline 4:2:2", 67, 49, JCS_YCbCr, 2, 1, false, 0, 0, JPEG_EXIFROTATE},
        {"baseline 4:4:4", 67, 49, JCS_YCbCr, 1, 1, false, 0, 0, JPEG_EXIFROTATE},
        {"baseline 4:4:0", 67, 49, JCS_YCbCr, 1, 2, false, 0, 0, JPEG_EXIFROTATE},
        {"progressive 4:2:0", 301, 203, JCS_YCbCr, 2, 2, true, 0, 0, JPEG_EXIFROTATE},
        {"progressive 4:4:4", 67, 49, JCS_YCbCr, 1, 1, true, 0, 0, JPEG_EXIFROTATE},
        {"restart markers 4:2:0", 67, 49, JCS_YCbCr, 2, 2, false, 1, 0, JPEG_EXIFROTATE},
        {"restart markers progressive 4:2:2", 67, 49, JCS_YCbCr, 2, 1, true, 2, 0, JPEG_EXIFROTATE},
        {"RGB colour space", 67, 49, JCS_RGB, 1, 1, false, 0, 0, JPEG_EXIFROTATE},
        {"greyscale", 67, 49, JCS_GRAYSCALE, 1, 1, false, 0, 0, JPEG_EXIFROTATE},
        {"greyscale progressive", 67, 49, JCS_GRAYSCALE, 1, 1, true, 0, 0, JPEG_EXIFROTATE},
        {"CMYK", 67, 49, JCS_CMYK, 1, 1, false, 0, 0, JPEG_EXIFROTATE},
        {"YCCK", 67, 49, JCS_YCCK, 2, 2, false, 0, 0, JPEG_EXIFROTATE},
        {"YCCK kept as CMYK", 67, 49, JCS_YCCK, 2, 2, false, 0, 0, JPEG_CMYK},
        {"1 x 1", 1, 1, JCS_YCbCr, 2, 2, false, 0, 0, JPEG_EXIFROTATE},
        {"17 x 9", 17, 9, JCS_YCbCr, 2, 2, false, 0, 0, JPEG_EXIFROTATE},
        {"17 x 9 greyscale", 17, 9, JCS_GRAYSCALE, 1, 1, false, 0, 0, JPEG_EXIFROTATE},
        {"accurate 4:2:0", 67, 49, JCS_YCbCr, 2, 2, false, 0, 0, JPEG_ACCURATE | JPEG_EXIFROTATE},
        {"accurate 4:2:2", 67, 49, JCS_YCbCr, 2, 1, false, 0, 0, JPEG_ACCURATE},
    };
    for (int orientation = 1; orientation <= 8; ++orientation)
        cases.push_back({"EXIF orientation", 37, 23, JCS_YCbCr, 2, 2, false, 0, orientation, JPEG_EXIFROTATE});
    cases.push_back({"EXIF orientation 6, not applied", 37, 23, JCS_YCbCr, 2, 2, false, 0, 6, 0});
    return cases;
}

TEST(JpegDecode, EveryKindOfFileDecodesExactlyAsTheLibraryDecodesIt)
{
    EnsureFreeImage();
    for (JpegCase const& c : AllCases()) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.width << " x " << c.height
                                        << ", orientation " << c.exifOrientation);
        std::vector<BYTE> bytes = Encode(c);
        ASSERT_FALSE(bytes.empty());
        Decoded const direct = DecodeDirectly(bytes, c.loadFlags);
        ASSERT_FALSE(direct.pixels.empty());
        Decoded const expected = (c.loadFlags & JPEG_EXIFROTATE) ? Oriented(direct, c.exifOrientation) : direct;
        FIBITMAP* dib = LoadWithFreeImage(bytes, c.loadFlags);
        ASSERT_NE(dib, nullptr);
        ASSERT_EQ(FreeImage_GetWidth(dib), static_cast<unsigned>(expected.width));
        ASSERT_EQ(FreeImage_GetHeight(dib), static_cast<unsigned>(expected.height));
        ASSERT_EQ(FreeImage_GetBPP(dib), static_cast<unsigned>(8 * expected.bytesPerPixel));
        int wrongPixels = 0, dirtyPadding = 0;
        Compare(dib, expected, &wrongPixels, &dirtyPadding);
        EXPECT_EQ(wrongPixels, 0);
        EXPECT_EQ(dirtyPadding, 0);
        FreeImage_Unload(dib);
    }
}

TEST(JpegDecode, TruncatedFileFailsInItsHeadersAndDecodesAsTheLibraryInItsData)
{
    EnsureFreeImage();
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        std::vector<BYTE> const whole = Encode({"", 301, 203, JCS_YCbCr, 2, 2, progressive, 0, 0, 0});
        ASSERT_FALSE(whole.empty());

        std::vector<BYTE> headers(whole.begin(), whole.begin() + 100);
        EXPECT_EQ(LoadWithFreeImage(headers, JPEG_EXIFROTATE), nullptr);

        std::vector<BYTE> half(whole.begin(), whole.begin() + whole.size() / 2);
        Decoded const expected = DecodeDirectly(half, JPEG_EXIFROTATE);
        ASSERT_FALSE(expected.pixels.empty());
        FIBITMAP* dib = LoadWithFreeImage(half, JPEG_EXIFROTATE);
        ASSERT_NE(dib, nullptr);
        int wrongPixels = 0, dirtyPadding = 0;
        Compare(dib, expected, &wrongPixels, &dirtyPadding);
        EXPECT_EQ(wrongPixels, 0);
        EXPECT_EQ(dirtyPadding, 0);
        FreeImage_Unload(dib);
    }
}

// A frame of `components` components of no particular colour space, as a camera or scanner may
// write; more than four go one to a scan, the most a scan may hold.
std::vector<BYTE> EncodeUnknownComponents(int components, bool progressive)
{
    JpegCase const c = {"", 23, 17, JCS_UNKNOWN, 1, 1, progressive, 0, 0, 0};
    std::vector<JSAMPLE> samples = MakeSamples(c, components);
    std::vector<jpeg_scan_info> scans(static_cast<size_t>(components));
    auto const configure = [&](j_compress_ptr info) {
        if (progressive) {
            jpeg_simple_progression(info);
        } else if (components > MAX_COMPS_IN_SCAN) {
            for (int k = 0; k < components; ++k)
                scans[static_cast<size_t>(k)] = {1, {k}, 0, 63, 0, 0};
            info->scan_info = scans.data();
            info->num_scans = components;
        }
    };
    return Compress(c.width, c.height, components, JCS_UNKNOWN, samples, configure, [](j_compress_ptr) {});
}

// Grey, colour and CMYK frames decode (above); a frame of any other number of components is
// refused from its header, since no bitmap holds its pixels, nor reads them as the file means.
TEST(JpegDecode, FramesOfOtherComponentCountsAreRefused)
{
    EnsureFreeImage();
    for (int components : {2, 5, 6, 7, 8, 9, 10}) {
        for (bool progressive : {false, true}) {
            SCOPED_TRACE(testing::Message() << components << " components" << (progressive ? ", progressive" : ""));
            std::vector<BYTE> bytes = EncodeUnknownComponents(components, progressive);
            ASSERT_FALSE(bytes.empty());
            // libjpeg-turbo 2.1 looks for a scan's components among the frame's first four only,
            // so it decodes no more than a frame of up to four
            if (components <= 4) {
                EXPECT_FALSE(DecodeDirectly(bytes, 0).pixels.empty()) << "the library itself decodes the file";
            }
            for (int flags : {0, FIF_LOAD_NOPIXELS}) {
                FIBITMAP* dib = LoadWithFreeImage(bytes, flags);
                EXPECT_EQ(dib, nullptr) << "flags " << flags;
                if (dib != nullptr)
                    FreeImage_Unload(dib);
            }
        }
    }
}

// Overwrites the width and height of the frame header, so that the file declares a picture its
// scans do not hold.
void DeclareFrameSize(std::vector<BYTE>& bytes, int width, int height)
{
    size_t at = 2;
    while (at + 9 < bytes.size() && bytes[at] == 0xFF) {
        BYTE const marker = bytes[at + 1];
        bool const frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            bytes[at + 5] = BYTE(height >> 8);
            bytes[at + 6] = BYTE(height);
            bytes[at + 7] = BYTE(width >> 8);
            bytes[at + 8] = BYTE(width);
            return;
        }
        at += 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
    }
    ADD_FAILURE() << "no frame header";
}

// A Huffman-coded file of more than 2^24 pixels holding less than a byte per 256 of its blocks
// is refused before its pixels are made up; files cut short that hold more, and arithmetic-coded
// files however small, decode as the library decodes them.
struct DataSizeCase {
    char const* name;
    JpegCase image;
    int declaredWidth;  // 0: the encoded size
    int declaredHeight;
    int keptPart;       // the file is cut to this fraction of its bytes: 1 keeps it whole
    bool loads;
};

std::string s_jpegMessages;

TEST(JpegDecode, FilesFarTooSmallForTheSizeTheyDeclareAreRefused)
{
    EnsureFreeImage();
    DataSizeCase const cases[] = {
        {"baseline grey declaring 12000 x 12000", {"", 64, 48, JCS_GRAYSCALE, 1, 1, false, 0, 0, 0}, 12000, 12000, 1, false},
        {"baseline 4:2:0 declaring 8192 x 8192", {"", 64, 48, JCS_YCbCr, 2, 2, false, 0, 0, 0}, 8192, 8192, 1, false},
        {"progressive 4:2:0 declaring 8192 x 8192", {"", 64, 48, JCS_YCbCr, 2, 2, true, 0, 0, 0}, 8192, 8192, 1, false},
        {"progressive 4:2:0 cut in half", {"", 64, 48, JCS_YCbCr, 2, 2, true, 0, 0, 0}, 0, 0, 2, true},
        {"blank grey 4200 x 4200", {"", 4200, 4200, JCS_GRAYSCALE, 1, 1, false, 0, 0, 0, true}, 0, 0, 1, true},
        {"blank 4:2:0 4200 x 4200 cut to a 64th", {"", 4200, 4200, JCS_YCbCr, 2, 2, false, 0, 0, 0, true}, 0, 0, 64, true},
        {"blank progressive 4:2:0 4200 x 4200", {"", 4200, 4200, JCS_YCbCr, 2, 2, true, 0, 0, 0, true}, 0, 0, 1, true},
        {"blank arithmetic-coded grey 4200 x 4200", {"", 4200, 4200, JCS_GRAYSCALE, 1, 1, false, 0, 0, 0, true, true}, 0, 0, 1, true},
    };
    for (DataSizeCase const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes = Encode(c.image);
        ASSERT_FALSE(bytes.empty());
        if (c.declaredWidth != 0)
            DeclareFrameSize(bytes, c.declaredWidth, c.declaredHeight);
        bytes.resize(bytes.size() / static_cast<size_t>(c.keptPart));

        s_jpegMessages.clear();
        FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT, char const* message) {
            s_jpegMessages += message;
            s_jpegMessages += '\n';
        });
        FIBITMAP* dib = LoadWithFreeImage(bytes, 0);
        FreeImage_SetOutputMessage(nullptr);
        if (!c.loads) {
            EXPECT_EQ(dib, nullptr);
            // Refused from the header, not after decoding rows of the declared size.
            EXPECT_NE(s_jpegMessages.find("too short for the image size"), std::string::npos) << s_jpegMessages;
            FreeImage_Unload(dib);
            continue;
        }
        ASSERT_NE(dib, nullptr) << s_jpegMessages;
        Decoded const expected = DecodeDirectly(bytes, 0);
        ASSERT_EQ(FreeImage_GetWidth(dib), static_cast<unsigned>(expected.width));
        ASSERT_EQ(FreeImage_GetHeight(dib), static_cast<unsigned>(expected.height));
        int wrongPixels = 0, dirtyPadding = 0;
        Compare(dib, expected, &wrongPixels, &dirtyPadding);
        EXPECT_EQ(wrongPixels, 0);
        EXPECT_EQ(dirtyPadding, 0);
        FreeImage_Unload(dib);
    }
}

// EXIF segments made by hand: "Exif", two zero bytes, then a little-endian TIFF header whose
// first directory is at 16, after the string "Maker" at 8. Offsets count from the TIFF header.
uint16_t const ExifByte = 1, ExifAscii = 2, ExifShort = 3, ExifLong = 4;
DirectoryEntry const MakeEntry = {0x010F, ExifAscii, 6, 8};

std::vector<BYTE> ExifStart()
{
    return {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 16, 0, 0, 0, 'M', 'a', 'k', 'e', 'r', 0, 0, 0};
}

uint32_t TiffOffset(std::vector<BYTE> const& segment)
{
    return static_cast<uint32_t>(segment.size() - 6);
}

// A directory of `entries` with its next-directory offset, or without it when `next` is
// negative (the segment then ends where the offset would be).
void AppendDirectory(std::vector<BYTE>& segment, std::vector<DirectoryEntry> const& entries, int64_t next = 0)
{
    AppendDirectoryEntries(segment, entries);
    if (next >= 0)
        AppendLe(segment, static_cast<uint32_t>(next), 4);
}

uint32_t const DirectorySize1 = 2 + 12 + 4;  // a directory of one entry and its next offset

// IFD0 (Make) and IFD1 pointing at a thumbnail JPEG that follows it; `size` from its offset
// gives the size IFD1 declares.
std::vector<BYTE> WithThumbnail(std::vector<BYTE> const& thumbnail, uint32_t (*size)(uint32_t, uint32_t))
{
    std::vector<BYTE> segment = ExifStart();
    uint32_t const ifd1 = TiffOffset(segment) + DirectorySize1;
    AppendDirectory(segment, {MakeEntry}, ifd1);
    uint32_t const at = ifd1 + 2 + 2 * 12 + 4;
    uint32_t const length = static_cast<uint32_t>(thumbnail.size());
    AppendDirectory(segment, {{0x0201, ExifLong, 1, at}, {0x0202, ExifLong, 1, size(at, length)}});
    segment.insert(segment.end(), thumbnail.begin(), thumbnail.end());
    return segment;
}

std::string TagString(FIBITMAP* dib, FREE_IMAGE_MDMODEL model, char const* key)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(model, dib, key, &tag) || tag == nullptr)
        return "(none)";
    if (FreeImage_GetTagType(tag) == FIDT_ASCII)
        return static_cast<char const*>(FreeImage_GetTagValue(tag));
    return "(type " + std::to_string(FreeImage_GetTagType(tag)) + ")";
}

// Every directory, value and thumbnail the reader follows must lie inside the segment; what lies
// outside is ignored and the picture loads with the metadata inside. The faults that read only a
// few bytes past the segment cannot be seen here, without a sanitizer: these cases show what can
// (a value or thumbnail taken from beyond the segment) and that the rest is still read.
TEST(JpegDecode, ExifIsReadOnlyFromInsideItsSegment)
{
    EnsureFreeImage();
    JpegCase const picture = {"", 37, 23, JCS_YCbCr, 2, 2, false, 0, 0, JPEG_EXIFROTATE};
    std::vector<BYTE> const thumbnail = Encode({"", 8, 8, JCS_YCbCr, 1, 1, false, 0, 0, 0});
    ASSERT_FALSE(thumbnail.empty());

    struct Case {
        char const* name;
        std::vector<BYTE> segment;
        bool turned;  // by an Orientation of 6 inside the segment
        char const* exifTag;  // a tag of the Exif directory, or the Model, that must be absent
        bool thumbnail;
    };
    std::vector<Case> cases;
    {
        std::vector<BYTE> s = ExifStart();
        AppendDirectory(s, {MakeEntry, {0x0112, ExifShort, 1, 6}}, -1);
        cases.push_back({"IFD0 ending at the segment's end, without its next-IFD offset", s, true, nullptr, false});
    }
    {
        std::vector<BYTE> s = ExifStart();
        uint32_t const end = TiffOffset(s) + 2 + 2 * 12 + 4;
        AppendDirectory(s, {MakeEntry, {0x8769, ExifLong, 1, end - 1}});
        cases.push_back({"Exif IFD at the segment's last byte", s, false, nullptr, false});
    }
    {
        std::vector<BYTE> s = ExifStart();
        uint32_t const exif = TiffOffset(s) + 2 + 2 * 12 + 4;
        AppendDirectory(s, {MakeEntry, {0x8769, ExifLong, 1, exif}});
        AppendDirectory(s, {{0xA002, ExifLong, 1, 0x01020304}}, -1);
        s.resize(s.size() - 2);
        cases.push_back({"Exif IFD whose entry ends 2 bytes past the segment", s, false, "PixelXDimension", false});
    }
    {
        std::vector<BYTE> s = ExifStart();
        uint32_t const end = TiffOffset(s) + 2 + 2 * 12 + 4;
        AppendDirectory(s, {MakeEntry, {0x0110, ExifAscii, 100, end - 10}});
        cases.push_back({"Model whose value runs past the segment", s, false, "Model", false});
    }
    cases.push_back({"thumbnail inside the segment",
                     WithThumbnail(thumbnail, [](uint32_t, uint32_t length) { return length; }), false,
                     nullptr, true});
    // Offset plus size wraps around to 1; the reader took 4 GB from the offset on.
    cases.push_back({"thumbnail whose offset plus size wraps past 2^32",
                     WithThumbnail(thumbnail, [](uint32_t at, uint32_t) { return 0u - at + 1; }), false,
                     nullptr, false});

    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes = Encode(picture, c.segment);
        ASSERT_FALSE(bytes.empty());
        FIBITMAP* dib = LoadWithFreeImage(bytes, JPEG_EXIFROTATE);
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(FreeImage_GetWidth(dib), c.turned ? 23u : 37u);
        EXPECT_EQ(TagString(dib, FIMD_EXIF_MAIN, "Make"), "Maker");
        if (c.exifTag != nullptr) {
            EXPECT_EQ(TagString(dib, FIMD_EXIF_EXIF, c.exifTag), "(none)");
            EXPECT_EQ(TagString(dib, FIMD_EXIF_MAIN, c.exifTag), "(none)");
        }
        FIBITMAP* const shownThumbnail = FreeImage_GetThumbnail(dib);
        EXPECT_EQ(shownThumbnail != nullptr, c.thumbnail);
        if (c.thumbnail && shownThumbnail != nullptr) {
            EXPECT_EQ(FreeImage_GetWidth(shownThumbnail), 8u);
        }
        FreeImage_Unload(dib);
    }
}

// Orientation is one SHORT. Any other type or count turns nothing: a single BYTE was read
// together with the byte after its value, the others by their first two bytes.
TEST(JpegDecode, OnlyASingleShortExifOrientationTurnsThePicture)
{
    EnsureFreeImage();
    JpegCase const picture = {"", 37, 23, JCS_YCbCr, 2, 2, false, 0, 0, JPEG_EXIFROTATE};
    struct Case {
        char const* name;
        uint16_t type;
        uint32_t count;
        bool turned;
    } const cases[] = {
        {"SHORT, 1 value", ExifShort, 1, true},
        {"SHORT, 2 values", ExifShort, 2, false},
        {"BYTE, 1 value", ExifByte, 1, false},
        {"BYTE, 2 values", ExifByte, 2, false},
        {"LONG, 1 value", ExifLong, 1, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The value 6 (turn a quarter clockwise) in the entry, zero bytes after it.
        std::vector<BYTE> segment = ExifStart();
        AppendDirectory(segment, {MakeEntry, {0x0112, c.type, c.count, 6}});
        std::vector<BYTE> bytes = Encode(picture, segment);
        ASSERT_FALSE(bytes.empty());
        FIBITMAP* dib = LoadWithFreeImage(bytes, JPEG_EXIFROTATE);
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(FreeImage_GetWidth(dib), c.turned ? 23u : 37u);
        EXPECT_EQ(FreeImage_GetHeight(dib), c.turned ? 37u : 23u);
        FreeImage_Unload(dib);
    }
}

}  // namespace
