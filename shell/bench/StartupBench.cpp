// Start-up and stepping benchmark. "generate DIR" writes four 24-megapixel photo-like JPEG
// files, mostly red and mostly blue in turn; "measure PELMORA DIR" starts the program on the
// first in a maximized standard window and times, from outside, process start to the first
// image painted and Right keys stepping through the folder, and prints beside them the decode
// time of the same files by FreeImage and by libjpeg-turbo alone.
#include "pipeline/bench/BenchSupport.h"

#include <windows.h>

#include <FreeImage.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

// After <cstdio>: it needs FILE declared.
#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;

// Smooth shading, edges and grain, so the codec works as on a photograph; `red` says which of
// red and blue dominates, so a painted pixel tells a file from the one before it; `seed` gives
// each file its own grain.
FIBITMAP* MakePhoto(int width, int height, bool red, uint32_t seed)
{
    FIBITMAP* dib = FreeImage_Allocate(width, height, 24);
    uint32_t noise = seed;
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            int const grain = static_cast<int>(noise >> 28) - 8;
            double const shade = 0.5 + 0.5 * std::sin(x * 0.003) * std::cos(y * 0.004);
            bool const edge = ((x / 400) + (y / 300)) % 2 == 0;
            int const strong = std::clamp(int(180 + shade * 60) + grain, 0, 255);
            int const weak = std::clamp(int(shade * 60) + grain, 0, 255);
            BYTE* p = line + x * 3;
            p[FI_RGBA_RED] = static_cast<BYTE>(red ? strong : weak);
            p[FI_RGBA_GREEN] = static_cast<BYTE>(std::clamp((edge ? 40 : 120) + grain, 0, 255));
            p[FI_RGBA_BLUE] = static_cast<BYTE>(red ? weak : strong);
        }
    }
    return dib;
}

// The folder stepped through: each file's dominant colour differs from the one before it,
// also when stepping wraps from the last to the first.
struct StepFile {
    wchar_t const* name;
    wchar_t const* title;
    bool red;
};
StepFile const StepFiles[] = {{L"a.jpg", L"a.jpg - Pelmora", true},
                              {L"b.jpg", L"b.jpg - Pelmora", false},
                              {L"c.jpg", L"c.jpg - Pelmora", true},
                              {L"d.jpg", L"d.jpg - Pelmora", false}};
int const StepFileCount = sizeof StepFiles / sizeof StepFiles[0];

bool Generate(std::wstring const& folder)
{
    bool ok = true;
    for (int i = 0; i < StepFileCount; ++i) {
        FIBITMAP* photo = MakePhoto(6000, 4000, StepFiles[i].red, 12345u + 7919u * i);
        std::wstring const path = folder + L"\\" + StepFiles[i].name;
        ok = ok && FreeImage_SaveU(FIF_JPEG, photo, path.c_str(), 90) != FALSE;
        FreeImage_Unload(photo);
    }
    return ok;
}

double DecodeMilliseconds(std::wstring const& path)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        Clock::time_point const start = Clock::now();
        FIBITMAP* dib = FreeImage_LoadU(FIF_JPEG, path.c_str(), JPEG_EXIFROTATE);
        times.push_back(Milliseconds(start));
        FreeImage_Unload(dib);
    }
    return Median(times);
}

// libjpeg-turbo alone, as FreeImage sets it up for the viewer (fast integer transform, plain
// upsampling, blue-green-red rows), from the file into a freshly allocated buffer.
double BareDecodeOnce(std::wstring const& path)
{
    Clock::time_point const start = Clock::now();
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return -1;
    jpeg_decompress_struct info = {};
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    size_t const stride = (size_t(info.output_width) * 3 + 3) & ~size_t(3);
    BYTE* const pixels = static_cast<BYTE*>(std::malloc(stride * info.output_height));
    JSAMPROW rows[16];
    while (pixels != nullptr && info.output_scanline < info.output_height) {
        JDIMENSION const count = std::min<JDIMENSION>(16, info.output_height - info.output_scanline);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = pixels + stride * (info.output_scanline + i);
        jpeg_read_scanlines(&info, rows, count);
    }
    if (pixels != nullptr)
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::free(pixels);
    fclose(file);
    return pixels != nullptr ? Milliseconds(start) : -1;
}

double BareDecodeMilliseconds(std::wstring const& path)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        times.push_back(BareDecodeOnce(path));
    return Median(times);
}

struct Viewer {
    DWORD processId;
    HWND window;
};

BOOL CALLBACK FindStandardWindow(HWND hwnd, LPARAM context)
{
    auto* viewer = reinterpret_cast<Viewer*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(hwnd, &processId);
    wchar_t className[32] = {};
    GetClassNameW(hwnd, className, 32);
    if (processId != viewer->processId || wcscmp(className, L"StandardWindow") != 0 ||
        !IsWindowVisible(hwnd))
        return TRUE;
    viewer->window = hwnd;
    return FALSE;
}

// The image window shows the file whose title is up: nothing left to paint, and its centre
// pixel has the file's dominant colour.
bool Painted(HWND window, wchar_t const* title, bool red)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    if (wcscmp(text, title) != 0)
        return false;
    HWND const image = FindWindowExW(window, nullptr, L"ImageWindow", nullptr);
    if (!image || GetUpdateRect(image, nullptr, FALSE))
        return false;
    RECT client = {};
    GetClientRect(image, &client);
    POINT point = {client.right / 2, client.bottom / 2};
    ClientToScreen(image, &point);
    HDC const screen = GetDC(nullptr);
    COLORREF const centre = GetPixel(screen, point.x, point.y);
    ReleaseDC(nullptr, screen);
    return red ? GetRValue(centre) > GetBValue(centre) + 60
               : GetBValue(centre) > GetRValue(centre) + 60;
}

template <typename Condition>
bool WaitFor(Condition condition)
{
    Clock::time_point const start = Clock::now();
    while (!condition()) {
        if (Milliseconds(start) > 60000)
            return false;
        Sleep(1);
    }
    return true;
}

void PressKey(HWND window, WPARAM key)
{
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

// Right keys one way through the folder, starting on its first file, with a pause before each
// as a person leaves; each step lasts from the key to the next file painted. False when a file
// is not painted.
bool MeasureSteps(HWND window, std::vector<double>* steps)
{
    int const stepCount = 12;
    for (int i = 1; i <= stepCount; ++i) {
        StepFile const& next = StepFiles[i % StepFileCount];
        Sleep(300);
        Clock::time_point const pressed = Clock::now();
        PressKey(window, VK_RIGHT);
        if (!WaitFor([&] { return Painted(window, next.title, next.red); }))
            return false;
        steps->push_back(Milliseconds(pressed));
    }
    return true;
}

void PrintSteps(std::vector<double> const& steps, double freeImageDecode, double bareDecode)
{
    double const median = Median(steps);
    double const worst = *std::max_element(steps.begin(), steps.end());
    std::printf("24-megapixel JPEG, decode alone (libjpeg-turbo): %8.1f ms\n", bareDecode);
    std::printf("Right key to next image painted:              %8.1f ms median, %.1f ms worst "
                "(%zu steps through %d files)\n", median, worst, steps.size(), StepFileCount);
    std::printf("step over decode: +%.1f %% (bar: at most +20 %%)\n",
                100.0 * (median - freeImageDecode) / freeImageDecode);
    std::printf("step over libjpeg-turbo decode: %.2f x median, %.2f x worst (bar: at most 1.35 x)\n",
                median / bareDecode, worst / bareDecode);
}

int Measure(std::wstring const& program, std::wstring const& folder)
{
    DWORD const maximized = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Pelmora", L"Options", REG_DWORD, &maximized,
                    sizeof maximized);
    std::wstring const first = folder + L"\\" + StepFiles[0].name;
    std::vector<double> freeImageDecodes, bareDecodes;
    for (StepFile const& file : StepFiles) {
        freeImageDecodes.push_back(DecodeMilliseconds(folder + L"\\" + file.name));
        bareDecodes.push_back(BareDecodeMilliseconds(folder + L"\\" + file.name));
    }

    std::wstring commandLine = L"\"" + program + L"\" \"" + first + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    Clock::time_point const launched = Clock::now();
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        std::fprintf(stderr, "cannot start the program\n");
        return 1;
    }
    Viewer viewer = {process.dwProcessId, nullptr};
    bool ok = WaitFor([&] {
        if (!viewer.window)
            EnumWindows(FindStandardWindow, reinterpret_cast<LPARAM>(&viewer));
        return viewer.window && Painted(viewer.window, L"a.jpg - Pelmora", true);
    });
    double const startToPaint = Milliseconds(launched);

    std::vector<double> steps;
    ok = ok && MeasureSteps(viewer.window, &steps);
    PostMessageW(viewer.window, WM_CLOSE, 0, 0);
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!ok) {
        wchar_t title[256] = {};
        GetWindowTextW(viewer.window, title, 256);
        std::fprintf(stderr, "the image was not painted (window %p, title %ls, %zu steps)\n",
                     static_cast<void*>(viewer.window), title, steps.size());
        return 1;
    }

    double const decode = Median(freeImageDecodes);
    std::printf("24-megapixel JPEG, decode alone (FreeImage):  %8.1f ms\n", decode);
    std::printf("process start to first image painted:         %8.1f ms\n", startToPaint);
    PrintSteps(steps, decode, Median(bareDecodes));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv)
{
    FreeImage_Initialise(FALSE);
    int result = 2;
    if (argc == 3 && wcscmp(argv[1], L"generate") == 0)
        result = Generate(argv[2]) ? 0 : 1;
    else if (argc == 4 && wcscmp(argv[1], L"measure") == 0)
        result = Measure(argv[2], argv[3]);
    FreeImage_DeInitialise();
    return result;
}
