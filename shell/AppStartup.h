// Start-up, the message loop and shutdown, and the window objects that every part of the viewer
// addresses.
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

// A width or height at 96 DPI scaled to the screen, truncated.
int32_t ScaleX(float size);
int32_t ScaleY(float size);

// What both top-level window classes share: instance, application icon (the small one at a
// fixed 16 × 16) and the arrow cursor.
void FillTopLevelWindowClass(WNDCLASSEXW* windowClass);

// A 32-bit DIB section of width x height with its rows bottom-up, its pixels in *bits; null
// when it cannot be made.
HBITMAP CreateDibSection32(int32_t width, int32_t height, void** bits);

// Items of the context menu that carry a bitmap.
int const ContextMenuBitmapCount = 15;

// Everything up to the message loop: settings, shared GDI objects, both top-level windows (one
// of them shown), the context menu, FreeImage, the image named first on `commandLine` (the text
// behind the program name), COM and the accelerators. The image is decoded on a thread of its
// own while the windows are made, and shown where it would be loaded without that thread.
void StartUp(HINSTANCE instance, wchar_t const* commandLine, int showCommand);
// Runs until WM_QUIT; keys become commands only for the two top-level windows.
void RunMessageLoop();
// Releases everything StartUp made, in order; the top-level window still open is destroyed too.
void ShutDown();
