// The standard window: the framed top-level window with the image window, the bottom toolbar,
// its zoom box and page box.
#pragma once

#include <windows.h>

// Gradient of the toolbar background, top to bottom.
COLORREF const ToolbarTopColor = RGB(0xF5, 0xF9, 0xFF);
COLORREF const ToolbarBottomColor = RGB(0xB3, 0xC4, 0xD8);

struct MainWindowState {
    // The image window is shown; it is hidden while the area above the toolbar is empty.
    bool imageWindowShown;
    // The toolbar's client rectangle at the last handled WM_SIZE; bounds its gradient.
    RECT mainToolbarClientRect;
    // The zoom box's client rectangle, measured once its size is final.
    RECT zoomComboClientRect;
    WNDPROC zoomEditPrevProc;
    WNDPROC zoomListPrevProc;
    WNDPROC mainPageEditPrevProc;
};

extern MainWindowState g_mainWindowState;

// The window class "StandardWindow", with the application icon of `appInstance`.
bool RegisterStandardWindowClass();
// The standard window at the saved window rectangle, not yet shown; its WM_CREATE makes the
// children. Needs `toolbarImages`, `arrowCursor` and the DPI scale.
HWND CreateStandardWindow();

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
