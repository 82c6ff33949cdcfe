// Start-up benchmark: "startup_times MINIMAL JPEG PELMORA..." times, from outside, process start
// to the first paint of a maximized window for the minimal window program and, for each build
// of the program given, with no file and opening the JPEG, in alternating rounds; it prints
// the medians against their bars beside the bare libjpeg-turbo decode of the same file.
#include "pipeline/bench/BenchSupport.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

// After <cstdio>: the header uses FILE without including it.
#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;

// Rounds counted; STARTUP_ROUNDS asks for more on a busy machine.
int CountedRounds()
{
    char const* const asked = std::getenv("STARTUP_ROUNDS");
    int const rounds = asked ? std::atoi(asked) : 0;
    return rounds > 0 ? rounds : 7;
}

// libjpeg-turbo alone, as FreeImage drives it: the file read and decoded to 24-bit BGR rows,
// no orientation, no conversion. The median of five.
double BareJpegDecodeMilliseconds(std::wstring const& path)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        Clock::time_point const start = Clock::now();
        FILE* const file = _wfopen(path.c_str(), L"rb");
        if (!file)
            return -1;
        jpeg_decompress_struct info = {};
        jpeg_error_mgr errors = {};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&info);
        size_t const stride = (size_t{info.output_width} * 3 + 3) & ~size_t{3};
        std::vector<JSAMPLE> pixels(stride * info.output_height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &pixels[stride * (info.output_height - 1 - info.output_scanline)];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        fclose(file);
        times.push_back(Milliseconds(start));
    }
    return Median(times);
}

// What has to be on screen for a run to count as painted.
struct FirstPaint {
    wchar_t const* frameClass;
    wchar_t const* title;
    // The child whose client area shows the picture; null: the frame's own client area.
    wchar_t const* viewClass;
    // The colour the centre of that area must have.
    bool (*centreColour)(COLORREF);
};

bool White(COLORREF colour)
{
    return colour == RGB(255, 255, 255);
}

// The benchmark's JPEG is mostly red.
bool Red(COLORREF colour)
{
    return GetRValue(colour) > GetBValue(colour) + 60;
}

// The area is shown, nothing of it is left to paint and its centre has the wanted colour.
bool Painted(HWND frame, FirstPaint const& paint)
{
    wchar_t text[256] = {};
    GetWindowTextW(frame, text, 256);
    if (wcscmp(text, paint.title) != 0)
        return false;
    HWND const view = paint.viewClass ? FindWindowExW(frame, nullptr, paint.viewClass, nullptr)
                                      : frame;
    if (!view || !IsWindowVisible(view) || GetUpdateRect(view, nullptr, FALSE))
        return false;
    RECT client = {};
    GetClientRect(view, &client);
    if (client.right < 2 || client.bottom < 2)
        return false;
    POINT point = {client.right / 2, client.bottom / 2};
    ClientToScreen(view, &point);
    HDC const screen = GetDC(nullptr);
    COLORREF const centre = GetPixel(screen, point.x, point.y);
    ReleaseDC(nullptr, screen);
    return paint.centreColour(centre);
}

// Milliseconds from CreateProcess to the first paint, or -1; the program is closed after.
double StartToFirstPaint(std::wstring const& program, std::wstring const& argument,
                         FirstPaint const& paint)
{
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!argument.empty())
        commandLine += L" \"" + argument + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    Clock::time_point const launched = Clock::now();
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return -1;
    HWND frame = nullptr;
    double elapsed = -1;
    while (Milliseconds(launched) < 60000) {
        if (!frame)
            frame = FindProcessWindow(process.dwProcessId, paint.frameClass);
        if (frame && Painted(frame, paint)) {
            elapsed = Milliseconds(launched);
            break;
        }
        Sleep(1);
    }
    if (frame)
        PostMessageW(frame, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return elapsed;
}

int Measure(std::wstring const& minimal, std::wstring const& jpeg,
            std::vector<std::wstring> const& programs)
{
    // Both the program and the yardstick open maximized.
    DWORD const maximized = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Pelmora", L"Options", REG_DWORD, &maximized,
                    sizeof maximized);
    std::wstring const name = jpeg.substr(jpeg.find_last_of(L'\\') + 1);
    std::wstring const jpegTitle = name + L" - Pelmora";
    FirstPaint const minimalPaint = {L"MinimalWindow", L"Minimal", nullptr, White};
    FirstPaint const emptyPaint = {L"StandardWindow", L"Pelmora", L"ImageWindow", White};
    FirstPaint const jpegPaint = {L"StandardWindow", jpegTitle.c_str(), L"ImageWindow", Red};

    std::vector<double> minimalTimes;
    // For each program: with no file, with the JPEG.
    std::vector<std::vector<double>> programTimes(2 * programs.size());
    int const rounds = CountedRounds();
    // Round 0 warms the file cache and Wine's own start-up; it is not counted.
    for (int round = 0; round <= rounds; ++round) {
        std::vector<double> times = {StartToFirstPaint(minimal, L"", minimalPaint)};
        for (std::wstring const& program : programs) {
            times.push_back(StartToFirstPaint(program, L"", emptyPaint));
            times.push_back(StartToFirstPaint(program, jpeg, jpegPaint));
        }
        for (double time : times) {
            if (time < 0) {
                std::fprintf(stderr, "a window was not painted in round %d\n", round);
                return 1;
            }
        }
        if (round == 0)
            continue;
        minimalTimes.push_back(times[0]);
        for (size_t i = 0; i < programTimes.size(); ++i)
            programTimes[i].push_back(times[i + 1]);
    }
    double const decode = BareJpegDecodeMilliseconds(jpeg);
    double const base = Median(minimalTimes);
    std::printf("process start to first paint, median of %d (maximized window):\n", rounds);
    std::printf("  minimal Win32 window program:          %8.1f ms\n", base);
    for (size_t i = 0; i < programs.size(); ++i) {
        std::printf("  %ls\n", programs[i].c_str());
        std::printf("    no file:                             %8.1f ms (bar: at most %.1f)\n",
                    Median(programTimes[2 * i]), 2 * base);
        std::printf("    24-megapixel JPEG:                   %8.1f ms (bar: at most %.1f)\n",
                    Median(programTimes[2 * i + 1]), base + decode + 150);
    }
    std::printf("  bare libjpeg-turbo decode of the JPEG: %8.1f ms\n", decode);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: startup_times MINIMAL JPEG PELMORA...\n");
        return 2;
    }
    return Measure(argv[1], argv[2], std::vector<std::wstring>(argv + 3, argv + argc));
}
