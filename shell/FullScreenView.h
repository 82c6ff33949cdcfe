// The full-screen window: the view of full screen and slideshows, with its own toolbar, the
// file name, and the cursor that hides itself.
#pragma once

#include <windows.h>

#include <cstdint>

// Colour of the file name, of the empty-slideshow text and of the full-screen page count.
COLORREF const FileNameColor = RGB(0, 217, 0);

struct FullWindowState {
    // The program has not hidden the cursor. In full screen with the cursor mode HideAfterDelay
    // or AlwaysVisible, the toolbar is shown too.
    bool cursorShown;
    // The last mouse position this window has seen, packed as in a mouse message.
    uint32_t lastCursorPos;
    // Set when the program opened in full screen; Esc then ends the program.
    bool startedInFullScreen;
    HFONT fileNameFont;
    HGDIOBJ previousFont;
    WNDPROC toolbarPrevProc;
    WNDPROC pageEditPrevProc;
};

extern FullWindowState g_fullWindowState;

// The window class "FullWindow", registered once per process.
void RegisterFullWindowClass();
// The full-screen window, maximized and hidden; its WM_CREATE makes the toolbar and page edit.
// Needs `toolbarImages` and `toolbarFont`.
HWND CreateFullWindow();

LRESULT CALLBACK FullWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK FullToolbarSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// After an image was shown in full screen or a slideshow: the title, the command states and
// the zoom the full-screen zoom commands start from.
void UpdateFullScreenTitleAndControls();

// A position packed as in a mouse message: x in the low 16 bits, y in the high 16 bits.
uint32_t PackCursorPosition(POINT point);
