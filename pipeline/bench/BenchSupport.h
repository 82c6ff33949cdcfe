// What the benchmarks share: timing, and the set-up the shell would make before a load.
#pragma once

#include "pipeline/ViewLayout.h"
#include "shell/AppStartup.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <vector>

inline double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct ProcessWindowSearch {
    DWORD processId;
    wchar_t const* className;
    HWND window;
};

inline BOOL CALLBACK FindProcessWindowProc(HWND hwnd, LPARAM context)
{
    auto* search = reinterpret_cast<ProcessWindowSearch*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(hwnd, &processId);
    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    if (processId != search->processId || lstrcmpW(className, search->className) != 0 ||
        !IsWindowVisible(hwnd))
        return TRUE;
    search->window = hwnd;
    return FALSE;
}

// The shown top-level window of this class that the process owns, or null.
inline HWND FindProcessWindow(DWORD processId, wchar_t const* className)
{
    ProcessWindowSearch search = {processId, className, nullptr};
    EnumWindows(FindProcessWindowProc, reinterpret_cast<LPARAM>(&search));
    return search.window;
}

// The two memory device contexts and a 1920 x 1080 standard view.
inline void PrepareBenchView()
{
    g_windows.compositeDC = CreateCompatibleDC(nullptr);
    g_windows.canvasDC = CreateCompatibleDC(nullptr);
    g_viewMode = Standard;
    g_viewSizes.imageAreaRect = {0, 0, 1920, 1080};
    g_viewSizes.hScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    g_viewSizes.vScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
}
