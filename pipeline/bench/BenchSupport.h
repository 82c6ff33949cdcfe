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
