// Every format FreeImage is expected to handle here: written with FreeImage's own writers and
// read back through C runtime streams and FreeImageIO callbacks, as the viewer reads files.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

unsigned DLL_CALLCONV StreamRead(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    return static_cast<unsigned>(fread(buffer, size, count, static_cast<FILE*>(handle)));
}

unsigned DLL_CALLCONV StreamWrite(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    return static_cast<unsigned>(fwrite(buffer, size, count, static_cast<FILE*>(handle)));
}

int DLL_CALLCONV StreamSeek(fi_handle handle, long offset, int origin)
{
    return fseek(static_cast<FILE*>(handle), offset, origin);
}

long DLL_CALLCONV StreamTell(fi_handle handle) { return ftell(static_cast<FILE*>(handle)); }

struct Loaded {
    FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
    FIBITMAP* dib = nullptr;
};

Loaded LoadThroughStream(const std::wstring& path, int flags = 0)
{
    Loaded loaded;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return loaded;
    FreeImageIO io = {StreamRead, StreamWrite, StreamSeek, StreamTell};
    loaded.fif = FreeImage_GetFileTypeFromHandle(&io, file, 0);
    if (loaded.fif != FIF_UNKNOWN && FreeImage_FIFSupportsReading(loaded.fif)) {
        fseek(file, 0, SEEK_SET);
        loaded.dib = FreeImage_LoadFromHandle(loaded.fif, &io, file, flags);
    }
    fclose(file);
    return loaded;
}

// Largest channel difference between the pattern and a 24- or 32-bit bitmap.
int PatternDifference(FIBITMAP* dib, bool withAlpha)
{
    int const width = static_cast<int>(FreeImage_GetWidth(dib));
    int const height = static_cast<int>(FreeImage_GetHeight(dib));
    int const bytesPerPixel = static_cast<int>(FreeImage_GetBPP(dib)) / 8;
    int worst = 0;
    for (int y = 0; y < height; ++y) {
        BYTE const* line = FreeImage_GetScanLine(dib, height - 1 - y);
        for (int x = 0; x < width; ++x) {
            RGBQUAD const expected = PatternPixel(x, y, withAlpha);
            BYTE const* p = line + x * bytesPerPixel;
            int diffs[] = {p[FI_RGBA_BLUE] - expected.rgbBlue, p[FI_RGBA_GREEN] - expected.rgbGreen,
                           p[FI_RGBA_RED] - expected.rgbRed,
                           bytesPerPixel == 4 ? p[FI_RGBA_ALPHA] - expected.rgbReserved : 0};
            for (int d : diffs)
                worst = std::max(worst, std::abs(d));
        }
    }
    return worst;
}

struct SingleFormatCase {
    const char* name;
    FREE_IMAGE_FORMAT fif;
    const wchar_t* extension;
    int bpp;                   // of the pattern written (96 = RGB float)
    int saveFlags;
    int maxDifference;         // -1: lossy or converted, compare size only
    // Detection by content names the first of the portable-anymap family for all of them.
    FREE_IMAGE_FORMAT detectedAs = FIF_UNKNOWN;
};

class SingleImageFormats : public ::testing::TestWithParam<SingleFormatCase> {};

TEST_P(SingleImageFormats, WritesAndReadsBackThroughStreamCallbacks)
{
    SingleFormatCase const& c = GetParam();
    EnsureFreeImage();
    ASSERT_TRUE(FreeImage_FIFSupportsWriting(c.fif)) << c.name;
    ASSERT_TRUE(FreeImage_FIFSupportsReading(c.fif)) << c.name;
    TempFolder folder;
    int const width = 67, height = 49;  // JPEG 2000 wants 32 pixels for its 6 resolutions
    FIBITMAP* pattern = MakePatternBitmap(width, height, c.bpp == 96 ? 24 : c.bpp);
    ASSERT_NE(pattern, nullptr);
    FIBITMAP* toWrite = pattern;
    if (c.bpp == 96)
        toWrite = FreeImage_ConvertToRGBF(pattern);
    ASSERT_NE(toWrite, nullptr);
    std::wstring const path = folder.File(std::wstring(L"fixture.") + c.extension);
    ASSERT_TRUE(WriteImage(toWrite, c.fif, path, c.saveFlags)) << c.name;

    Loaded loaded = LoadThroughStream(path);
    EXPECT_EQ(loaded.fif, c.detectedAs != FIF_UNKNOWN ? c.detectedAs : c.fif) << c.name;
    ASSERT_NE(loaded.dib, nullptr) << c.name;
    EXPECT_EQ(FreeImage_GetWidth(loaded.dib), static_cast<unsigned>(width)) << c.name;
    EXPECT_EQ(FreeImage_GetHeight(loaded.dib), static_cast<unsigned>(height)) << c.name;
    if (c.maxDifference >= 0) {
        ASSERT_EQ(FreeImage_GetBPP(loaded.dib), static_cast<unsigned>(c.bpp)) << c.name;
        EXPECT_LE(PatternDifference(loaded.dib, c.bpp == 32), c.maxDifference) << c.name;
    }
    FreeImage_Unload(loaded.dib);
    if (toWrite != pattern)
        FreeImage_Unload(toWrite);
    FreeImage_Unload(pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SingleImageFormats,
    ::testing::Values(
        SingleFormatCase{"PngWithAlpha", FIF_PNG, L"png", 32, 0, 0},
        SingleFormatCase{"Jpeg", FIF_JPEG, L"jpg", 24, JPEG_QUALITYSUPERB, -1},
        SingleFormatCase{"Bmp", FIF_BMP, L"bmp", 24, 0, 0},
        SingleFormatCase{"Tiff", FIF_TIFF, L"tif", 24, TIFF_LZW, 0},
        SingleFormatCase{"WebpLossless", FIF_WEBP, L"webp", 24, WEBP_LOSSLESS, 0},
        SingleFormatCase{"Jp2", FIF_JP2, L"jp2", 24, 0, -1},
        SingleFormatCase{"J2k", FIF_J2K, L"j2k", 24, 0, -1},
        SingleFormatCase{"Exr", FIF_EXR, L"exr", 96, 0, -1},
        SingleFormatCase{"Jxr", FIF_JXR, L"jxr", 24, JXR_LOSSLESS, -1},
        SingleFormatCase{"Targa", FIF_TARGA, L"tga", 24, 0, 0},
        SingleFormatCase{"Ppm", FIF_PPM, L"ppm", 24, PNM_SAVE_RAW, -1, FIF_PBM},
        SingleFormatCase{"Hdr", FIF_HDR, L"hdr", 96, 0, -1},
        SingleFormatCase{"Pfm", FIF_PFM, L"pfm", 96, 0, -1}),
    [](const ::testing::TestParamInfo<SingleFormatCase>& param) { return param.param.name; });

// Multi-page files are read as the viewer reads them: the whole file in memory, as a multi-page
// bitmap, every page locked.
struct MultiPageCase {
    const char* name;
    FREE_IMAGE_FORMAT fif;
    const wchar_t* extension;
    int pageBpp;
    int pages;
};

class MultiPageFormats : public ::testing::TestWithParam<MultiPageCase> {};

FIBITMAP* PageFor(const MultiPageCase& c, int index)
{
    int const size = 16 + 8 * index;
    FIBITMAP* page = MakePatternBitmap(size, size, c.pageBpp == 8 ? 24 : c.pageBpp);
    if (c.pageBpp == 8) {
        FIBITMAP* quantized = FreeImage_ColorQuantize(page, FIQ_WUQUANT);
        FreeImage_Unload(page);
        page = quantized;
    }
    return page;
}

TEST_P(MultiPageFormats, ReadsEveryPageFromMemory)
{
    MultiPageCase const& c = GetParam();
    EnsureFreeImage();
    TempFolder folder;
    std::wstring const path = folder.File(std::wstring(L"pages.") + c.extension);
    std::string const narrowPath(path.begin(), path.end());  // ASCII temp path

    FIMULTIBITMAP* writer = FreeImage_OpenMultiBitmap(c.fif, narrowPath.c_str(), TRUE, FALSE, TRUE, 0);
    ASSERT_NE(writer, nullptr) << c.name;
    for (int i = 0; i < c.pages; ++i) {
        FIBITMAP* page = PageFor(c, i);
        ASSERT_NE(page, nullptr);
        if (c.fif == FIF_GIF) {
            // Animation keys: a frame delay of 100 ms.
            FITAG* tag = FreeImage_CreateTag();
            LONG delay = 100;
            FreeImage_SetTagKey(tag, "FrameTime");
            FreeImage_SetTagType(tag, FIDT_LONG);
            FreeImage_SetTagCount(tag, 1);
            FreeImage_SetTagLength(tag, 4);
            FreeImage_SetTagValue(tag, &delay);
            FreeImage_SetMetadata(FIMD_ANIMATION, page, FreeImage_GetTagKey(tag), tag);
            FreeImage_DeleteTag(tag);
        }
        FreeImage_AppendPage(writer, page);
        FreeImage_Unload(page);
    }
    ASSERT_TRUE(FreeImage_CloseMultiBitmap(writer, 0)) << c.name;

    std::vector<BYTE> bytes = ReadBytes(path);
    ASSERT_FALSE(bytes.empty());
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(FreeImage_GetFileTypeFromMemory(memory, 0), c.fif) << c.name;
    FIMULTIBITMAP* multi = FreeImage_LoadMultiBitmapFromMemory(c.fif, memory, 0);
    ASSERT_NE(multi, nullptr) << c.name;
    ASSERT_EQ(FreeImage_GetPageCount(multi), c.pages) << c.name;
    std::vector<FIBITMAP*> locked;
    for (int i = 0; i < c.pages; ++i) {
        FIBITMAP* page = FreeImage_LockPage(multi, i);
        ASSERT_NE(page, nullptr) << c.name << " page " << i;
        locked.push_back(page);
        if (c.fif != FIF_GIF) {  // GIF pages keep the logical screen size
            EXPECT_EQ(FreeImage_GetWidth(page), static_cast<unsigned>(16 + 8 * i)) << c.name;
        }
    }
    for (FIBITMAP* page : locked)
        FreeImage_UnlockPage(multi, page, FALSE);
    FreeImage_CloseMultiBitmap(multi, 0);
    FreeImage_CloseMemory(memory);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MultiPageFormats,
    ::testing::Values(MultiPageCase{"Tiff", FIF_TIFF, L"tif", 24, 3},
                      MultiPageCase{"AnimatedGif", FIF_GIF, L"gif", 8, 3},
                      MultiPageCase{"Ico", FIF_ICO, L"ico", 32, 2}),
    [](const ::testing::TestParamInfo<MultiPageCase>& param) { return param.param.name; });

TEST(CameraRaw, TinyDngLoadsAsRaw)
{
    EnsureFreeImage();
    TempFolder folder;
    std::wstring const path = folder.File(L"camera.dng");
    ASSERT_TRUE(WriteBytes(path, MakeTinyDng(32, 24)));
    Loaded loaded = LoadThroughStream(path);
    EXPECT_EQ(loaded.fif, FIF_RAW);
    ASSERT_NE(loaded.dib, nullptr);
    EXPECT_GT(FreeImage_GetWidth(loaded.dib), 0u);
    EXPECT_GT(FreeImage_GetHeight(loaded.dib), 0u);
    FreeImage_Unload(loaded.dib);
}

// A Canon RMF frame: "XPDS", the size at 0x800 (little-endian), and from 0x10000 its rows,
// uncompressed, one 32-bit word for every 3 pixels.
std::vector<BYTE> MakeRmfFrame(int width, int height, int storedRows)
{
    int const rows = storedRows < 0 ? height : storedRows;
    int const rowBytes = width / 3 * 4;
    std::vector<BYTE> file(0x10000 + static_cast<size_t>(rowBytes) * rows, 0);
    std::memcpy(file.data(), "XPDS", 4);
    std::memcpy(&file[0x800], "Canon", 5);  // make, 41 bytes
    BYTE* size = &file[0x800 + 41];
    size[0] = static_cast<BYTE>(height);
    size[1] = static_cast<BYTE>(height >> 8);
    size[2] = static_cast<BYTE>(width);
    size[3] = static_cast<BYTE>(width >> 8);
    std::memcpy(size + 4 + 56, "Test RMF", 8);  // model, 30 bytes
    for (size_t i = 0x10000; i < file.size(); ++i)
        file[i] = static_cast<BYTE>(i * 7);
    return file;
}

// A raw image of more than 2^24 pixels and more than 256 of them per byte of the file, one whose
// data starts at the end of the file, or an uncompressed RMF frame whose file cannot hold its rows
// is refused before LibRaw allocates and fills it; a header-only load still reports its size, and
// a raw whose data holds its pixels loads.
struct RawSizeCase {
    const char* name;
    int width;
    int height;
    int storedRows;  // -1: all the rows the header declares
    bool loads;
    std::vector<BYTE> (*make)(int width, int height, int storedRows) = MakeTinyDng;
};

class RawDataSize : public ::testing::TestWithParam<RawSizeCase> {};

std::string s_loadMessages;

// Loads as LoadThroughStream does, FreeImage's messages kept in s_loadMessages.
Loaded LoadKeepingMessages(const std::wstring& path)
{
    s_loadMessages.clear();
    FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT, const char* message) {
        s_loadMessages += message;
        s_loadMessages += '\n';
    });
    Loaded loaded = LoadThroughStream(path);
    FreeImage_SetOutputMessage(nullptr);
    return loaded;
}

TEST_P(RawDataSize, RefusesRawImagesTheFileCannotHold)
{
    RawSizeCase const& c = GetParam();
    EnsureFreeImage();
    TempFolder folder;
    std::wstring const path = folder.File(L"camera.dng");
    ASSERT_TRUE(WriteBytes(path, c.make(c.width, c.height, c.storedRows)));

    Loaded header = LoadThroughStream(path, FIF_LOAD_NOPIXELS);
    EXPECT_EQ(header.fif, FIF_RAW);
    ASSERT_NE(header.dib, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(header.dib), static_cast<unsigned>(c.width));
    EXPECT_EQ(FreeImage_GetHeight(header.dib), static_cast<unsigned>(c.height));
    FreeImage_Unload(header.dib);

    Loaded loaded = LoadKeepingMessages(path);
    if (c.loads) {
        ASSERT_NE(loaded.dib, nullptr) << s_loadMessages;
        EXPECT_EQ(FreeImage_GetWidth(loaded.dib), static_cast<unsigned>(c.width));
        EXPECT_EQ(FreeImage_GetHeight(loaded.dib), static_cast<unsigned>(c.height));
        FreeImage_Unload(loaded.dib);
    } else {
        EXPECT_EQ(loaded.dib, nullptr);
        FreeImage_Unload(loaded.dib);
        // Refused from the header, not after unpacking into a buffer of the declared size.
        EXPECT_NE(s_loadMessages.find("raw data too short"), std::string::npos) << s_loadMessages;
    }
}

INSTANTIATE_TEST_SUITE_P(
    CameraRaw, RawDataSize,
    ::testing::Values(RawSizeCase{"Tiny", 32, 24, -1, true},
                      RawSizeCase{"HoldsItsPixels", 640, 480, -1, true},
                      RawSizeCase{"DeclaresMoreThanItHolds", 8192, 8192, 0, false},
                      RawSizeCase{"HoldsAFewRowsOfMany", 8192, 8192, 4, false},
                      RawSizeCase{"HoldsNoneOfItsPixels", 1024, 1024, 0, false},
                      RawSizeCase{"RmfHoldsItsRows", 96, 64, -1, true, MakeRmfFrame},
                      RawSizeCase{"RmfHoldsAFewOfItsRows", 1536, 1024, 16, false, MakeRmfFrame}),
    [](const ::testing::TestParamInfo<RawSizeCase>& param) { return param.param.name; });

TEST(FileNames, NonAsciiNameLoads)
{
    EnsureFreeImage();
    TempFolder folder(L"pelmora-\u00e9t\u00e9-\u0444\u043e\u0442\u043e");
    ASSERT_FALSE(folder.Path().empty());
    std::wstring const path = folder.File(L"\u5199\u771f \u00fcn\u00efc\u00f6d\u00e9.png");
    FIBITMAP* pattern = MakePatternBitmap(9, 7, 24);
    ASSERT_TRUE(WriteImage(pattern, FIF_PNG, path));
    Loaded loaded = LoadThroughStream(path);
    EXPECT_EQ(loaded.fif, FIF_PNG);
    ASSERT_NE(loaded.dib, nullptr);
    EXPECT_EQ(PatternDifference(loaded.dib, false), 0);
    FreeImage_Unload(loaded.dib);
    FreeImage_Unload(pattern);
}

// Where the value of a single-part OpenEXR file's data window starts, and the NUL ending its header.
// OpenEXR's header fields are signed 32-bit.
int32_t GetLe32(const std::vector<BYTE>& bytes, size_t at)
{
    return static_cast<int32_t>(GetLe(bytes, at, 4));
}

void PutLe32(std::vector<BYTE>& bytes, size_t at, int32_t value)
{
    PutLe(bytes, at, static_cast<uint32_t>(value), 4);
}

size_t ExrDataWindow(const std::vector<BYTE>& bytes, size_t* headerEnd)
{
    size_t at = 8, window = 0;
    while (bytes[at] != 0) {
        std::string const name(reinterpret_cast<const char*>(&bytes[at]));
        at += name.size() + 1;
        at += strlen(reinterpret_cast<const char*>(&bytes[at])) + 1;
        int32_t const size = GetLe32(bytes, at);
        at += 4;
        if (name == "dataWindow")
            window = at;
        at += size;
    }
    *headerEnd = at;
    return window;
}

// Rewrites an uncompressed single-part OpenEXR file as a writer free to choose its layout could
// have written it: its data window moved by (dx, dy), the y of each line's chunk with it, and
// an extra string attribute with a name longer than 31 bytes before the header ends.
std::vector<BYTE> RewriteExr(std::vector<BYTE> bytes, int dx, int dy, const std::string& extraName)
{
    size_t at = 0;
    size_t const window = ExrDataWindow(bytes, &at);
    int const lines = GetLe32(bytes, window + 12) - GetLe32(bytes, window + 4) + 1;
    for (int i = 0; i < 4; ++i)
        PutLe32(bytes, window + 4 * i, GetLe32(bytes, window + 4 * i) + (i % 2 == 0 ? dx : dy));
    std::vector<BYTE> extra(extraName.begin(), extraName.end());
    std::string const type = "string", value = "kept";
    extra.push_back(0);
    extra.insert(extra.end(), type.begin(), type.end());
    extra.push_back(0);
    extra.resize(extra.size() + 4);
    PutLe32(extra, extra.size() - 4, static_cast<int32_t>(value.size()));
    extra.insert(extra.end(), value.begin(), value.end());
    bytes.insert(bytes.begin() + at, extra.begin(), extra.end());
    at += extra.size() + 1;
    // One chunk a line, each at the offset the table gives, starting with its y.
    for (int line = 0; line < lines; ++line) {
        size_t const entry = at + 8 * line;
        int32_t const offset = GetLe32(bytes, entry) + static_cast<int32_t>(extra.size());
        PutLe32(bytes, entry, offset);
        PutLe32(bytes, offset, GetLe32(bytes, offset) + dy);
    }
    return bytes;
}

// Data windows need not start at 0, and names may be up to 255 bytes long: such files load the
// same pixels as the plain file.
TEST(OpenExr, WindowsAwayFromTheOriginAndLongNamesLoadTheSamePixels)
{
    EnsureFreeImage();
    TempFolder folder;
    FIBITMAP* pattern = MakePatternBitmap(23, 17, 24);
    FIBITMAP* rgbf = FreeImage_ConvertToRGBF(pattern);
    std::wstring const plainPath = folder.File(L"plain.exr");
    ASSERT_TRUE(WriteImage(rgbf, FIF_EXR, plainPath, EXR_NONE | EXR_FLOAT));
    std::vector<BYTE> const plain = ReadBytes(plainPath);
    Loaded expected = LoadThroughStream(plainPath);
    ASSERT_NE(expected.dib, nullptr);
    unsigned const lineBytes = FreeImage_GetLine(expected.dib);

    struct {
        int dx, dy;
        std::string extraName;
    } const cases[] = {
        {0, 0, "shortName"},
        {5, 1024, "shortName"},
        {-7, -300, std::string(40, 'n')},
        {100000, -1000000, std::string(255, 'n')},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy << ", " << c.extraName.size());
        std::wstring const path = folder.File(L"moved.exr");
        ASSERT_TRUE(WriteBytes(path, RewriteExr(plain, c.dx, c.dy, c.extraName)));
        Loaded loaded = LoadThroughStream(path);
        ASSERT_NE(loaded.dib, nullptr);
        ASSERT_EQ(FreeImage_GetWidth(loaded.dib), FreeImage_GetWidth(expected.dib));
        ASSERT_EQ(FreeImage_GetHeight(loaded.dib), FreeImage_GetHeight(expected.dib));
        for (unsigned y = 0; y < FreeImage_GetHeight(loaded.dib); ++y)
            ASSERT_EQ(memcmp(FreeImage_GetScanLine(loaded.dib, y),
                             FreeImage_GetScanLine(expected.dib, y), lineBytes),
                      0)
                << "line " << y;
        FreeImage_Unload(loaded.dib);
    }
    FreeImage_Unload(expected.dib);
    FreeImage_Unload(rgbf);
    FreeImage_Unload(pattern);
}

// A multi-part file's headers each end with a NUL, and the last with an empty header. Each of
// three parts here lists one channel; the third also declares a string longer than the file,
// which is refused before OpenEXR allocates it, whichever part it is in.
TEST(OpenExr, AnAttributeTooLongInALaterPartIsRefused)
{
    EnsureFreeImage();
    std::vector<BYTE> bytes = {0x76, 0x2F, 0x31, 0x01, 0x02, 0x10, 0x00, 0x00};
    auto attribute = [&bytes](const std::string& name, const std::string& type, int32_t size) {
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), type.begin(), type.end());
        bytes.push_back(0);
        bytes.resize(bytes.size() + 4);
        PutLe32(bytes, bytes.size() - 4, size);
    };
    for (int part = 0; part < 3; ++part) {
        attribute("channels", "chlist", 18);
        bytes.insert(bytes.end(), {'R', 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0});
        if (part == 2)
            attribute("comments", "string", 100000);
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.resize(bytes.size() + 64, 0);

    TempFolder folder;
    std::wstring const path = folder.File(L"parts.exr");
    ASSERT_TRUE(WriteBytes(path, bytes));
    Loaded loaded = LoadKeepingMessages(path);
    EXPECT_EQ(loaded.fif, FIF_EXR);
    EXPECT_EQ(loaded.dib, nullptr);
    FreeImage_Unload(loaded.dib);
    EXPECT_NE(s_loadMessages.find("Attribute size larger than the file"), std::string::npos) << s_loadMessages;
}

// The file with its data window made `width` x `height` pixels, its chunks left as they are.
std::vector<BYTE> ResizeExr(std::vector<BYTE> bytes, int width, int height)
{
    size_t headerEnd = 0;
    size_t const window = ExrDataWindow(bytes, &headerEnd);
    PutLe32(bytes, window + 8, GetLe32(bytes, window) + width - 1);
    PutLe32(bytes, window + 12, GetLe32(bytes, window + 4) + height - 1);
    return bytes;
}

// OpenEXR sizes its line buffers for a whole block of lines (32 for PIZ and B44, 16 for ZIP and
// PXR24) however few the image has, and PIZ and the like add buffers of that size; the bitmap of
// a large image costs as much. A file that declares a block or an image of more than 2^24 pixels
// yet is smaller than its pixels packed at its compression's best ratio is refused from its
// header, before any of those exist. Large images whose files hold their pixels, even blank ones
// that pack as well as they can, load.
struct ExrBlockCase {
    const char* name;
    int saveFlags;
    int writtenWidth, writtenHeight;
    int width, height;  // declared; the written size when equal
    bool loads;
};

class ExrBlockBuffers : public ::testing::TestWithParam<ExrBlockCase> {};

TEST_P(ExrBlockBuffers, RefusesFilesTooSmallForTheirPixels)
{
    ExrBlockCase const& c = GetParam();
    EnsureFreeImage();
    TempFolder folder;
    FIBITMAP* blank = FreeImage_AllocateT(FIT_RGBF, c.writtenWidth, c.writtenHeight);
    ASSERT_NE(blank, nullptr);
    std::wstring const path = folder.File(L"wide.exr");
    ASSERT_TRUE(WriteImage(blank, FIF_EXR, path, c.saveFlags));
    if (c.width != c.writtenWidth || c.height != c.writtenHeight) {
        ASSERT_TRUE(WriteBytes(path, ResizeExr(ReadBytes(path), c.width, c.height)));
    }

    Loaded loaded = LoadKeepingMessages(path);
    EXPECT_EQ(loaded.fif, FIF_EXR);
    if (c.loads) {
        ASSERT_NE(loaded.dib, nullptr) << s_loadMessages;
        ASSERT_EQ(FreeImage_GetWidth(loaded.dib), static_cast<unsigned>(c.width));
        ASSERT_EQ(FreeImage_GetHeight(loaded.dib), static_cast<unsigned>(c.height));
        EXPECT_EQ(memcmp(FreeImage_GetBits(loaded.dib), FreeImage_GetBits(blank),
                         FreeImage_GetLine(blank)),
                  0);
    } else {
        EXPECT_EQ(loaded.dib, nullptr);
        // Refused from the header, not after OpenEXR's buffers were made and the chunk read.
        EXPECT_NE(s_loadMessages.find("Pixel data too short"), std::string::npos) << s_loadMessages;
    }
    FreeImage_Unload(loaded.dib);
    FreeImage_Unload(blank);
}

INSTANTIATE_TEST_SUITE_P(
    OpenExr, ExrBlockBuffers,
    ::testing::Values(
        ExrBlockCase{"PizDeclaring1000000x1", EXR_PIZ, 8, 1, 1000000, 1, false},
        ExrBlockCase{"ZipDeclaring1100000x1", EXR_ZIP, 8, 1, 1100000, 1, false},
        ExrBlockCase{"Pxr24FloatDeclaring1100000x1", EXR_PXR24 | EXR_FLOAT, 8, 1, 1100000, 1, false},
        ExrBlockCase{"B44Declaring600000x1", EXR_B44, 8, 1, 600000, 1, false},
        ExrBlockCase{"UncompressedDeclaring17000000x1", EXR_NONE, 8, 1, 17000000, 1, false},
        ExrBlockCase{"ZipDeclaring4096x8192", EXR_ZIP, 8, 1, 4096, 8192, false},
        ExrBlockCase{"B44Declaring8192x2100", EXR_B44, 8, 1, 8192, 2100, false},
        ExrBlockCase{"BlankPiz600000x1", EXR_PIZ, 600000, 1, 600000, 1, true},
        ExrBlockCase{"BlankZip1100000x1", EXR_ZIP, 1100000, 1, 1100000, 1, true},
        ExrBlockCase{"BlankB44600000x1", EXR_B44, 600000, 1, 600000, 1, true},
        ExrBlockCase{"BlankZip4100x4100", EXR_ZIP, 4100, 4100, 4100, 4100, true}),
    [](const ::testing::TestParamInfo<ExrBlockCase>& param) { return param.param.name; });

// OpenEXR checks that a large line-offset table fits the file before allocating it, by seeking
// to its last entry and reading it. A file of a few hundred bytes declaring 2^28 or 2^29 lines
// asks for a 2 or 4 GB table: the seek goes past what a 32-bit position can take, and must fail
// the load there rather than be dropped (the table was then allocated). The file is padded to
// the least its pixels could pack to, so that the header check lets it reach OpenEXR.
TEST(OpenExr, LineOffsetTableThePositionCannotReachIsRefusedBeforeItIsMade)
{
    EnsureFreeImage();
    TempFolder folder;
    FIBITMAP* line = FreeImage_AllocateT(FIT_RGBF, 1, 1);
    ASSERT_NE(line, nullptr);
    std::wstring const path = folder.File(L"tall.exr");
    ASSERT_TRUE(WriteImage(line, FIF_EXR, path, EXR_NONE));
    FreeImage_Unload(line);
    std::vector<BYTE> const written = ReadBytes(path);
    for (int32_t const lines : {1 << 28, 1 << 29}) {
        SCOPED_TRACE(lines);
        std::vector<BYTE> bytes = written;
        size_t headerEnd = 0;
        size_t const window = ExrDataWindow(bytes, &headerEnd);
        PutLe32(bytes, window + 12, GetLe32(bytes, window + 4) + lines - 1);
        bytes.resize(bytes.size() + size_t(lines) * 6 / 256);
        ASSERT_TRUE(WriteBytes(path, bytes));

        Loaded loaded = LoadKeepingMessages(path);
        EXPECT_EQ(loaded.fif, FIF_EXR);
        EXPECT_EQ(loaded.dib, nullptr);
        EXPECT_NE(s_loadMessages.find("Seek past the end of the file"), std::string::npos)
            << s_loadMessages;
        FreeImage_Unload(loaded.dib);
    }
}

TEST(DamagedFiles, FailCleanly)
{
    EnsureFreeImage();
    TempFolder folder;
    FIBITMAP* pattern = MakePatternBitmap(64, 48, 24);
    struct {
        FREE_IMAGE_FORMAT fif;
        const wchar_t* name;
    } const formats[] = {{FIF_PNG, L"cut.png"}, {FIF_JPEG, L"cut.jpg"}, {FIF_TIFF, L"cut.tif"},
                         {FIF_BMP, L"cut.bmp"}, {FIF_WEBP, L"cut.webp"}, {FIF_JP2, L"cut.jp2"}};
    for (auto const& format : formats) {
        std::wstring const path = folder.File(format.name);
        ASSERT_TRUE(WriteImage(pattern, format.fif, path));
        std::vector<BYTE> bytes = ReadBytes(path);
        // Keep the header, drop most of the data: the reader must fail or return a bitmap, not crash.
        bytes.resize(std::min<size_t>(bytes.size(), 64));
        ASSERT_TRUE(WriteBytes(path, bytes));
        Loaded loaded = LoadThroughStream(path);
        if (loaded.dib)
            FreeImage_Unload(loaded.dib);
    }
    FreeImage_Unload(pattern);
}

// Formats FreeImage reads but cannot write, made byte by byte: a whole file loads, one cut short
// fails instead of showing whatever memory held the pixels it lacks.
std::vector<BYTE> KoalaFile()
{
    // Load address, 8000 bytes of bitmap (all pixels 0: the background), 1000 + 1000 bytes of
    // colour cells, the background colour.
    std::vector<BYTE> bytes = {0x00, 0x60};
    bytes.resize(2 + 8000, 0);
    bytes.resize(2 + 10000, 0x12);
    bytes.push_back(6);
    return bytes;
}

std::vector<BYTE> PhotoCdFile()
{
    // The base image (768 x 512) starts at 0x30000; each pair of rows is two lines of luma and
    // one line holding both chroma halves. One flat grey.
    std::vector<BYTE> bytes(0x30000, 0);
    for (int pair = 0; pair < 256; ++pair) {
        bytes.insert(bytes.end(), 2 * 768, 128);
        bytes.insert(bytes.end(), 384, 156);
        bytes.insert(bytes.end(), 384, 137);
    }
    return bytes;
}

// True when every pixel of the bitmap has the same bytes as the first one.
bool IsFlat(FIBITMAP* dib)
{
    unsigned const width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
    unsigned const bpp = FreeImage_GetBPP(dib);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            if (bpp <= 8) {
                BYTE first = 0, index = 0;
                FreeImage_GetPixelIndex(dib, 0, 0, &first);
                FreeImage_GetPixelIndex(dib, x, y, &index);
                if (index != first)
                    return false;
            } else if (memcmp(FreeImage_GetScanLine(dib, y) + x * bpp / 8,
                              FreeImage_GetScanLine(dib, 0), bpp / 8) != 0) {
                return false;
            }
        }
    }
    return true;
}

TEST(ReadOnlyFormats, WholeFilesLoadAndFilesCutShortFail)
{
    EnsureFreeImage();
    TempFolder folder;
    struct {
        const char* name;
        FREE_IMAGE_FORMAT fif;
        std::vector<BYTE> bytes;
        unsigned width, height;
    } const cases[] = {{"Koala", FIF_KOALA, KoalaFile(), 320, 200},
                       {"Photo CD", FIF_PCD, PhotoCdFile(), 768, 512}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring const path = folder.File(L"picture");
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        FIBITMAP* whole = FreeImage_LoadU(c.fif, path.c_str(), 0);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(FreeImage_GetWidth(whole), c.width);
        EXPECT_EQ(FreeImage_GetHeight(whole), c.height);
        EXPECT_TRUE(IsFlat(whole));
        FreeImage_Unload(whole);
        for (size_t keep : {c.bytes.size() - 1, c.bytes.size() * 9 / 10, size_t(1)}) {
            SCOPED_TRACE(keep);
            ASSERT_TRUE(WriteBytes(path, c.bytes.data(), keep));
            FIBITMAP* cut = FreeImage_LoadU(c.fif, path.c_str(), 0);
            EXPECT_EQ(cut, nullptr);
            if (cut != nullptr)
                FreeImage_Unload(cut);
        }
    }
}

// A TGA 2.0 file's postage stamp is found through its extension area, both named by the footer.
// The loader must take the stamp only from an extension area it could read, and only as many
// pixels as the stamp's bytes hold; the picture itself loads either way.
int const TgaWidth = 8, TgaHeight = 6;
size_t const TgaHeaderSize = 18, TgaExtensionSize = 495, TgaStampOffsetField = 486;

BYTE TgaPixelByte(int x, int y, int channel)
{
    return static_cast<BYTE>(1 + (x * 3 + y * 5 + channel) % 7);
}

// An extension area, empty but for its size and the stamp's offset.
std::vector<BYTE> TgaExtensionArea(uint32_t stampOffset)
{
    std::vector<BYTE> area(TgaExtensionSize, 0);
    PutLe(area, 0, TgaExtensionSize, 2);
    PutLe(area, TgaStampOffsetField, stampOffset, 4);
    return area;
}

struct TgaStampCase {
    const char* name;
    int stampWidth, stampHeight;  // declared by the stamp; 0: no extension area in the file
    size_t stampBytes;            // of pixel data the stamp holds
    bool extensionPastEnd;        // the footer names an extension area past the end of the file
    unsigned shownWidth, shownHeight;  // of the thumbnail; 0: none
};

// 24 bits, stored bottom-up, then an extension area and its stamp, then the footer.
std::vector<BYTE> TgaFile(TgaStampCase const& c)
{
    std::vector<BYTE> bytes(TgaHeaderSize, 0);
    bytes[2] = 2;  // uncompressed true colour
    PutLe(bytes, 12, TgaWidth, 2);
    PutLe(bytes, 14, TgaHeight, 2);
    bytes[16] = 24;
    for (int y = 0; y < TgaHeight; ++y)
        for (int x = 0; x < TgaWidth; ++x)
            for (int channel = 0; channel < 3; ++channel)
                bytes.push_back(TgaPixelByte(x, y, channel));
    uint32_t extensionOffset = 0;
    if (c.extensionPastEnd) {
        extensionOffset = 1 << 20;
    } else if (c.stampWidth > 0) {
        extensionOffset = static_cast<uint32_t>(bytes.size());
        std::vector<BYTE> const area = TgaExtensionArea(extensionOffset + TgaExtensionSize);
        bytes.insert(bytes.end(), area.begin(), area.end());
        bytes.push_back(static_cast<BYTE>(c.stampWidth));
        bytes.push_back(static_cast<BYTE>(c.stampHeight));
        bytes.insert(bytes.end(), c.stampBytes, 0x55);
    }
    AppendLe(bytes, extensionOffset, 4);
    AppendLe(bytes, 0, 4);  // no developer directory
    char const signature[] = "TRUEVISION-XFILE.";
    bytes.insert(bytes.end(), signature, signature + sizeof signature);
    return bytes;
}

// A file in memory whose reads past its end fail, leaving in the buffer not nothing but an
// extension area whose stamp lies on the first pixels, 1 x 2 by their bytes: it stands in for
// the uninitialised memory a loader that does not check the read would use.
struct TgaStream {
    std::vector<BYTE> bytes;
    size_t position = 0;
};

unsigned DLL_CALLCONV TgaStreamRead(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    TgaStream* stream = static_cast<TgaStream*>(handle);
    size_t const wanted = size_t(size) * count;
    if (size == 0 || stream->position + wanted > stream->bytes.size()) {
        std::vector<BYTE> const stale = TgaExtensionArea(TgaHeaderSize);
        memcpy(buffer, stale.data(), std::min(wanted, stale.size()));
        stream->position = stream->bytes.size();
        return 0;
    }
    memcpy(buffer, stream->bytes.data() + stream->position, wanted);
    stream->position += wanted;
    return count;
}

int DLL_CALLCONV TgaStreamSeek(fi_handle handle, long offset, int origin)
{
    TgaStream* stream = static_cast<TgaStream*>(handle);
    long const base = origin == SEEK_SET ? 0
                      : origin == SEEK_CUR ? static_cast<long>(stream->position)
                                           : static_cast<long>(stream->bytes.size());
    if (base + offset < 0)
        return -1;
    stream->position = static_cast<size_t>(base + offset);
    return 0;
}

long DLL_CALLCONV TgaStreamTell(fi_handle handle)
{
    return static_cast<long>(static_cast<TgaStream*>(handle)->position);
}

class TgaPostageStamps : public ::testing::TestWithParam<TgaStampCase> {};

TEST_P(TgaPostageStamps, PictureLoadsAndOnlyAStampTheFileHoldsIsShown)
{
    TgaStampCase const& c = GetParam();
    EnsureFreeImage();
    TgaStream stream;
    stream.bytes = TgaFile(c);
    FreeImageIO io = {TgaStreamRead, nullptr, TgaStreamSeek, TgaStreamTell};
    FIBITMAP* dib = FreeImage_LoadFromHandle(FIF_TARGA, &io, &stream, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_EQ(FreeImage_GetWidth(dib), unsigned(TgaWidth));
    ASSERT_EQ(FreeImage_GetHeight(dib), unsigned(TgaHeight));
    ASSERT_EQ(FreeImage_GetBPP(dib), 24u);
    int wrong = 0;
    for (int y = 0; y < TgaHeight; ++y) {
        BYTE const* line = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < TgaWidth; ++x)
            for (int channel = 0; channel < 3; ++channel)
                wrong += line[x * 3 + channel] != TgaPixelByte(x, y, channel);
    }
    EXPECT_EQ(wrong, 0);
    FIBITMAP* thumbnail = FreeImage_GetThumbnail(dib);
    if (c.shownWidth == 0) {
        EXPECT_EQ(thumbnail, nullptr);
    } else {
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(FreeImage_GetWidth(thumbnail), c.shownWidth);
        EXPECT_EQ(FreeImage_GetHeight(thumbnail), c.shownHeight);
    }
    FreeImage_Unload(dib);
}

INSTANTIATE_TEST_SUITE_P(
    Tga, TgaPostageStamps,
    ::testing::Values(TgaStampCase{"NoExtensionArea", 0, 0, 0, false, 0, 0},
                      TgaStampCase{"StampThatFits", 4, 3, 4 * 3 * 3, false, 4, 3},
                      TgaStampCase{"StampDeclaringMoreThanItsData", 200, 200, 4 * 3 * 3, false, 0, 0},
                      TgaStampCase{"StampOneByteShort", 4, 3, 4 * 3 * 3 - 1, false, 0, 0},
                      TgaStampCase{"ExtensionAreaPastTheEnd", 0, 0, 0, true, 0, 0}),
    [](const ::testing::TestParamInfo<TgaStampCase>& param) { return param.param.name; });

// A JPEG XR file cut short fails at the first macroblock row that needs bytes it lacks. jxrlib
// used to decode the rest of the image from whatever its read buffer held and return it, a
// whole image of 16 megapixels from a few hundred bytes. Whole files load as they always did.
struct JpegXrCutCase {
    const char* name;
    unsigned bpp;
    int saveFlags;
    size_t keepPercent;  // of the whole file
    size_t dropBytes;    // then off its end
    bool loads;
};

class JpegXrCutShort : public ::testing::TestWithParam<JpegXrCutCase> {};

TEST_P(JpegXrCutShort, FailsAtTheFirstRowItCannotHold)
{
    JpegXrCutCase const& c = GetParam();
    EnsureFreeImage();
    TempFolder folder;
    // One flat colour: some 4 bits a macroblock, 33 KB for 4096 x 4096 pixels.
    unsigned const size = 4096;
    BYTE const colour[4] = {40, 120, 200, 255};
    FIBITMAP* flat = FreeImage_Allocate(size, size, c.bpp);
    ASSERT_NE(flat, nullptr);
    if (c.bpp == 8) {
        RGBQUAD* palette = FreeImage_GetPalette(flat);
        for (int i = 0; i < 256; ++i)
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
    }
    for (unsigned y = 0; y < size; ++y) {
        BYTE* line = FreeImage_GetScanLine(flat, y);
        for (unsigned x = 0; x < size * c.bpp / 8; ++x)
            line[x] = c.bpp == 8 ? colour[2] : colour[x % (c.bpp / 8)];
    }
    std::wstring const path = folder.File(L"flat.jxr");
    ASSERT_TRUE(WriteImage(flat, FIF_JXR, path, c.saveFlags));
    FreeImage_Unload(flat);

    std::vector<BYTE> bytes = ReadBytes(path);
    bytes.resize(bytes.size() * c.keepPercent / 100 - c.dropBytes);
    ASSERT_TRUE(WriteBytes(path, bytes));
    Loaded loaded = LoadThroughStream(path);
    EXPECT_EQ(loaded.fif, FIF_JXR);
    if (!c.loads) {
        EXPECT_EQ(loaded.dib, nullptr);
        FreeImage_Unload(loaded.dib);
        return;
    }
    ASSERT_NE(loaded.dib, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(loaded.dib), size);
    EXPECT_EQ(FreeImage_GetHeight(loaded.dib), size);
    ASSERT_EQ(FreeImage_GetBPP(loaded.dib), c.bpp);
    int worst = 0;
    for (unsigned y = 0; y < size; ++y) {
        BYTE const* line = FreeImage_GetScanLine(loaded.dib, y);
        for (unsigned x = 0; x < size * c.bpp / 8; ++x)
            worst = std::max(worst, std::abs(line[x] - (c.bpp == 8 ? colour[2] : colour[x % (c.bpp / 8)])));
    }
    EXPECT_LE(worst, (c.saveFlags & 0x7F) == JXR_LOSSLESS ? 0 : 3);
    FreeImage_Unload(loaded.dib);
}

INSTANTIATE_TEST_SUITE_P(
    Jxr, JpegXrCutShort,
    ::testing::Values(JpegXrCutCase{"Whole", 24, 80, 100, 0, true},
                      JpegXrCutCase{"WholeProgressive", 24, 80 | JXR_PROGRESSIVE, 100, 0, true},
                      JpegXrCutCase{"WholeGrey", 8, 80, 100, 0, true},
                      JpegXrCutCase{"WholeLosslessWithAlpha", 32, JXR_LOSSLESS, 100, 0, true},
                      JpegXrCutCase{"LastByteMissing", 24, 80, 100, 1, false},
                      JpegXrCutCase{"Half", 24, 80, 50, 0, false},
                      JpegXrCutCase{"HalfProgressive", 24, 80 | JXR_PROGRESSIVE, 50, 0, false},
                      JpegXrCutCase{"HalfGrey", 8, 80, 50, 0, false},
                      JpegXrCutCase{"HeaderAndATenth", 24, 80, 10, 0, false},
                      JpegXrCutCase{"LosslessWithAlphaLastByteMissing", 32, JXR_LOSSLESS, 100, 1,
                                    false}),
    [](const ::testing::TestParamInfo<JpegXrCutCase>& param) { return param.param.name; });

// Loaders take a bitmap's depth from the file and write rows of that depth into it: a standard
// bitmap is made only at a depth it can have, never quietly at another.
TEST(Bitmaps, AreMadeAtTheDepthAskedForOrNotAtAll)
{
    EnsureFreeImage();
    for (int bpp : {1, 4, 8, 16, 24, 32, 0, 2, 3, 12, 40, 48, 64, 72}) {
        SCOPED_TRACE(bpp);
        bool const possible = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
        FIBITMAP* dib = FreeImage_AllocateT(FIT_BITMAP, 5, 3, bpp);
        if (possible) {
            ASSERT_NE(dib, nullptr);
            EXPECT_EQ(FreeImage_GetBPP(dib), unsigned(bpp));
        } else {
            EXPECT_EQ(dib, nullptr);
        }
        if (dib != nullptr)
            FreeImage_Unload(dib);
    }
}

}  // namespace
