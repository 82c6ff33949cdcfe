// Start-up and stepping benchmark. "generate DIR" writes two 24-megapixel photo-like JPEG files,
// one mostly red and one mostly blue; "measure PELMORA DIR" starts the program on the first in
// a maximized standard window and times, from outside, process start to the first image
// painted and a Right key to the next image painted, and prints FreeImage's decode time of the
// same files beside them.
#include "pipeline/bench/BenchSupport.h"

#include <windows.h>

#include <FreeImage.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Smooth shading, edges and grain, so the codec works as on a photograph; `red` says which of
// red and blue dominates, so a painted pixel tells the two files apart.
FIBITMAP* MakePhoto(int width, int height, bool red)
{
    FIBITMAP* dib = FreeImage_Allocate(width, height, 24);
    uint32_t noise = red ? 12345 : 54321;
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

bool Generate(std::wstring const& folder)
{
    bool ok = true;
    for (bool red : {true, false}) {
        FIBITMAP* photo = MakePhoto(6000, 4000, red);
        std::wstring const path = folder + (red ? L"\\a.jpg" : L"\\b.jpg");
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

int Measure(std::wstring const& program, std::wstring const& folder)
{
    DWORD const maximized = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Pelmora", L"Options", REG_DWORD, &maximized,
                    sizeof maximized);
    std::wstring const first = folder + L"\\a.jpg";
    double const decodeFirst = DecodeMilliseconds(first);
    double const decodeSecond = DecodeMilliseconds(folder + L"\\b.jpg");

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
    for (int i = 0; ok && i < 10; ++i) {
        bool const toSecond = i % 2 == 0;
        Clock::time_point const pressed = Clock::now();
        PressKey(viewer.window, toSecond ? VK_RIGHT : VK_LEFT);
        ok = WaitFor([&] {
            return Painted(viewer.window, toSecond ? L"b.jpg - Pelmora" : L"a.jpg - Pelmora",
                           !toSecond);
        });
        steps.push_back(Milliseconds(pressed));
    }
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

    double const decode = (decodeFirst + decodeSecond) / 2;
    double const step = Median(steps);
    std::printf("24-megapixel JPEG, decode alone (FreeImage):  %8.1f ms\n", decode);
    std::printf("process start to first image painted:         %8.1f ms\n", startToPaint);
    std::printf("Right or Left key to next image painted:      %8.1f ms (median of %zu)\n", step,
                steps.size());
    std::printf("step over decode: +%.1f %% (bar: at most +20 %%)\n",
                100.0 * (step - decode) / decode);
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
