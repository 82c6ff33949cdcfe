// Start-up and the window objects that every part of the viewer addresses.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

enum ViewMode : int32_t {
    Standard = 0,
    FullScreen = 1,
    // Bit value 2 marks a slideshow.
    SlideshowFromStandard = 2,
    SlideshowFromFullScreen = 3,
};

struct ViewerWindows {
    HINSTANCE appInstance;
    HWND mainWindow;
    HWND fullWindow;
    HWND imageWindow;
    HWND mainToolbar;
    HWND fullToolbar;
    HMENU contextMenu;
    HWND zoomCombo;
    HWND zoomEdit;
    HWND zoomList;
    HWND mainPageEdit;
    HWND fullPageEdit;
    HDC compositeDC;
    HDC canvasDC;
    HDC imageWindowDC;
    HDC fullWindowDC;
    HIMAGELIST toolbarImages;
    HFONT toolbarFont;
    wchar_t const* appTitle;
    HCURSOR arrowCursor;
};

extern ViewerWindows g_windows;
// LOGPIXELSX and LOGPIXELSY of the screen over 96: sizes at 96 DPI are multiplied by these.
extern float g_dpiScaleX;
extern float g_dpiScaleY;
extern ViewMode g_viewMode;
