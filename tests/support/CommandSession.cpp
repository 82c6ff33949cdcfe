/*
 * Test helpers that start the viewer from a known settings state, size its image area, send
 * commands, read toolbar button states and sample painted pixels. Each start clears settings and
 * viewer state, writes options, cursor mode and three fit modes to the registry, then launches the
 * viewer on the quoted path.
 */
#include "support/CommandSession.h"

#include <commctrl.h>

#include <cstdlib>

#include "shell/AppStartup.h"
#include "shell/Messages.h"
#include "shell/SettingsStore.h"
#include "support/TestSupport.h"
#include "support/ViewerSession.h"

void WriteFitModes(BYTE standard, BYTE fullScreen, BYTE slideshow)
{
    // Byte order is standard, full screen, slideshow, stored as one three-byte binary value.
    BYTE const modes[3] = {standard, fullScreen, slideshow};
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Pelmora", L"FitMode", REG_BINARY, modes,
                    sizeof modes);
}

static void StartOn(std::wstring const& path, DWORD options, BYTE standardFit, BYTE fullFit)
{
    EnsureFreeImage();
    ClearSettings();
    ResetViewerState();
    WriteSettingsDword(L"Options", options);
    WriteSettingsDword(L"CursorMode", AlwaysHidden);
    WriteFitModes(standardFit, fullFit, FitAll);
    // Quotes keep a path with spaces as one argument.
    StartViewer(L"\"" + path + L"\"");
}

void StartStandardViewer(std::wstring const& path, BYTE fitMode, int width, int height)
{
    StartOn(path, 0, fitMode, FitLargeOnly);
    SetImageAreaSize(width, height);
}

void StartFullScreenViewer(std::wstring const& path, BYTE fitMode)
{
    StartOn(path, OptionFullScreenAtStart, ActualSize, fitMode);
    KillTimer(g_windows.fullWindow, CursorNudgeTimer);
}

void SetImageAreaSize(int width, int height)
{
    RECT frame = {0, 0, width, height};
    RECT toolbar;
    GetClientRect(g_windows.mainToolbar, &toolbar);
    // Adds toolbar height plus one so the image area gets the full height, e.g. height 300 with a
    // 28-pixel toolbar gives a 329-pixel client.
    frame.bottom += toolbar.bottom + 1;
    // Grows the client rectangle to outer window size for this style, with no menu.
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_ACCEPTFILES);
    SetWindowPos(g_windows.mainWindow, nullptr, 0, 0, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
    // Lets resize messages finish before the caller continues.
    PumpPendingMessages();
}

void SendCommand(HWND window, UINT command)
{
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

int ButtonState(HWND toolbar, UINT command)
{
    return static_cast<int>(SendMessageW(toolbar, TB_GETSTATE, command, 0));
}

static COLORREF PaintedPixel(HWND window, int x, int y)
{
    // Flushes any pending paint so the sampled pixel shows current drawing.
    UpdateWindow(window);
    HDC const dc = GetDC(window);
    COLORREF const color = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return color;
}

COLORREF ImageWindowPixel(int x, int y)
{
    return PaintedPixel(g_windows.imageWindow, x, y);
}

COLORREF FullWindowPixel(int x, int y)
{
    return PaintedPixel(g_windows.fullWindow, x, y);
}

bool NearColor(COLORREF a, COLORREF b, int tolerance)
{
    // Checks each channel separately, e.g. tolerance 2 accepts (100,50,0) against (102,49,1).
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}
