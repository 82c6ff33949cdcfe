// Loading benchmark. "generate DIR" writes a 24-megapixel photo-like JPEG, a 24-megapixel
// 32-bit PNG and a four-page TIFF; "measure FILE" loads one of them for a 1920 x 1080 standard
// view and prints FreeImage's decode time alone, the whole load's time and the peak memory of
// the first load against the bytes the loaded image must hold; for a file that does not load,
// the time and peak memory it took to fail.
#include "pipeline/bench/BenchSupport.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "shell/AppStartup.h"

#include <windows.h>
#include <psapi.h>

#include <FreeImage.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Smooth shading, edges and a little grain, so the JPEG codec works as on a photograph.
FIBITMAP* MakePhoto(int width, int height, int bpp)
{
    FIBITMAP* dib = FreeImage_Allocate(width, height, bpp);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            int const grain = static_cast<int>(noise >> 28) - 8;
            double const shade = 0.5 + 0.5 * std::sin(x * 0.003) * std::cos(y * 0.004);
            bool const edge = ((x / 400) + (y / 300)) % 2 == 0;
            BYTE* p = line + x * (bpp / 8);
            p[FI_RGBA_BLUE] = static_cast<BYTE>(std::clamp(int(shade * 200) + grain, 0, 255));
            p[FI_RGBA_GREEN] = static_cast<BYTE>(std::clamp((edge ? 40 : 160) + grain, 0, 255));
            p[FI_RGBA_RED] = static_cast<BYTE>(std::clamp(int(255 - shade * 180) + grain, 0, 255));
            if (bpp == 32)
                p[FI_RGBA_ALPHA] = static_cast<BYTE>(edge ? 255 : (x + y) % 256);
        }
    }
    return dib;
}

bool Generate(std::wstring const& folder)
{
    FIBITMAP* photo = MakePhoto(6000, 4000, 24);
    bool ok = FreeImage_SaveU(FIF_JPEG, photo, (folder + L"\\photo.jpg").c_str(), 90) != FALSE;
    FreeImage_Unload(photo);
    FIBITMAP* alpha = MakePhoto(6000, 4000, 32);
    ok = ok && FreeImage_SaveU(FIF_PNG, alpha, (folder + L"\\alpha.png").c_str(),
                               PNG_Z_BEST_SPEED) != FALSE;
    FreeImage_Unload(alpha);
    std::wstring const tiff = folder + L"\\pages.tif";
    std::string const narrowTiff(tiff.begin(), tiff.end());
    FIMULTIBITMAP* pages = FreeImage_OpenMultiBitmap(FIF_TIFF, narrowTiff.c_str(), TRUE, FALSE,
                                                     TRUE, TIFF_LZW);
    ok = ok && pages != nullptr;
    for (int i = 0; ok && i < 4; ++i) {
        FIBITMAP* page = MakePhoto(3000 - 200 * i, 2000, 24);
        FreeImage_AppendPage(pages, page);
        FreeImage_Unload(page);
    }
    ok = ok && FreeImage_CloseMultiBitmap(pages, TIFF_LZW);
    return ok;
}

// FreeImage alone, as the load calls it, with nothing laid out or built.
void DecodeOnly(std::wstring const& path)
{
    FREE_IMAGE_FORMAT const format = FreeImage_GetFileTypeU(path.c_str(), 0);
    if (format != FIF_TIFF) {
        FIBITMAP* dib = FreeImage_LoadU(format, path.c_str(), format == FIF_JPEG ? JPEG_EXIFROTATE : 0);
        FreeImage_Unload(dib);
        return;
    }
    FILE* file = _wfopen(path.c_str(), L"rb");
    fseek(file, 0, SEEK_END);
    long const size = ftell(file);
    fseek(file, 0, SEEK_SET);
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    fread(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    FIMULTIBITMAP* multi = FreeImage_LoadMultiBitmapFromMemory(format, memory, 0);
    for (int i = 0; i < FreeImage_GetPageCount(multi); ++i)
        FreeImage_LockPage(multi, i);
    FreeImage_CloseMultiBitmap(multi, 0);
    FreeImage_CloseMemory(memory);
}

uint64_t BitmapBytes(FIBITMAP* dib)
{
    return uint64_t(FreeImage_GetPitch(dib)) * FreeImage_GetHeight(dib);
}

// What the loaded image must hold: its decoded pages, the display copies that differ from
// them, the display buffers and, for a multi-page file, its copy in memory during the load.
uint64_t RequiredBytes(uint64_t fileSize)
{
    ImageDocument const& document = g_imageDocument;
    uint64_t bytes = 0;
    if (document.multiBitmap != nullptr) {
        bytes += fileSize;
        for (uint32_t i = 0; i < document.pageCount; ++i) {
            bytes += BitmapBytes(document.decodedPages[i]);
            if (document.displayPages[i] != document.decodedPages[i])
                bytes += BitmapBytes(document.displayPages[i]);
        }
    } else {
        bytes += BitmapBytes(document.currentDecoded);
        if (document.currentDisplay != document.currentDecoded)
            bytes += BitmapBytes(document.currentDisplay);
    }
    DisplayImage const& display = g_displayImage;
    if (display.resizeBuffer != nullptr)
        bytes += display.scaledFirst ? uint64_t(display.intermediateStride) * display.scaledHeight
                                     : uint64_t(display.displayStride) * display.builtHeight;
    if (display.orientBuffer != nullptr)
        bytes += display.bufferBytes;
    return bytes;
}

int Measure(std::wstring const& path)
{
    PrepareBenchView();

    WIN32_FILE_ATTRIBUTE_DATA attributes;
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes);
    uint64_t const fileSize = (uint64_t(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;

    PROCESS_MEMORY_COUNTERS before = {};
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
    auto start = std::chrono::steady_clock::now();
    if (LoadImageFile(path.c_str(), nullptr) != LoadOk) {
        // How long a damaged file keeps the viewer busy before it says so counts too.
        double const failed = Milliseconds(start);
        PROCESS_MEMORY_COUNTERS after = {};
        GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
        std::fwprintf(stderr, L"%ls does not load: failed in %.1f ms, peak %.1f MB\n",
                      path.c_str(), failed,
                      double(after.PeakWorkingSetSize - before.WorkingSetSize) / 1048576.0);
        return 1;
    }
    double const firstLoad = Milliseconds(start);
    PROCESS_MEMORY_COUNTERS after = {};
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    uint64_t const peak = after.PeakWorkingSetSize - before.WorkingSetSize;
    uint64_t const required = RequiredBytes(fileSize);

    std::vector<double> decodeTimes, loadTimes;
    for (int run = 0; run < 5; ++run) {
        start = std::chrono::steady_clock::now();
        DecodeOnly(path);
        decodeTimes.push_back(Milliseconds(start));
        start = std::chrono::steady_clock::now();
        LoadImageFile(path.c_str(), nullptr);
        loadTimes.push_back(Milliseconds(start));
    }
    double const decode = Median(decodeTimes);
    double const load = Median(loadTimes);
    std::wstring const name = path.substr(path.find_last_of(L'\\') + 1);
    std::wprintf(L"%-10ls %5dx%-5d %2u page(s) %2d bpp  decode %7.1f ms  load %7.1f ms (first %7.1f)"
                 L"  load/decode %.3f  peak %7.1f MB  required %7.1f MB  peak/required %.3f\n",
                 name.c_str(), g_imageDocument.sourceWidth, g_imageDocument.sourceHeight,
                 g_imageDocument.pageCount, g_displayImage.header.biBitCount, decode, load,
                 firstLoad, load / decode, peak / 1048576.0, required / 1048576.0,
                 double(peak) / double(required));
    ReleaseImage();
    ReleaseDisplayBuffers();
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fwprintf(stderr, L"usage: pipeline_bench generate FOLDER | measure FILE\n");
        return 2;
    }
    FreeImage_Initialise(FALSE);
    std::wstring const command = argv[1];
    int result = 2;
    if (command == L"generate")
        result = Generate(argv[2]) ? 0 : 1;
    else if (command == L"measure")
        result = Measure(argv[2]);
    FreeImage_DeInitialise();
    return result;
}
