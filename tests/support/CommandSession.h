// The real viewer started in this process on one image, for tests of the commands of both
// windows: set-up in either view, commands, pixels and toolbar states.
#pragma once

#include <windows.h>

#include <string>

// Writes the three fit modes (standard window, full screen, slideshow) to the settings.
void WriteFitModes(BYTE standard, BYTE fullScreen, BYTE slideshow);

// Starts the viewer on `path` in the standard window (not maximized) with the standard fit
// mode given, then sizes the frame so that its image area is width × height.
void StartStandardViewer(std::wstring const& path, BYTE fitMode, int width, int height);

// Starts the viewer on `path` in full screen with the full-screen fit mode given and the
// cursor always hidden, so the toolbar takes no room.
void StartFullScreenViewer(std::wstring const& path, BYTE fitMode);

// Resizes the standard window so that its image area has this client size.
void SetImageAreaSize(int width, int height);

void SendCommand(HWND window, UINT command);
int ButtonState(HWND toolbar, UINT command);

// A pixel of the image window (client coordinates), painted first.
COLORREF ImageWindowPixel(int x, int y);
// A pixel of the full-screen window, painted first.
COLORREF FullWindowPixel(int x, int y);

// Whether two colours differ by at most `tolerance` in every channel.
bool NearColor(COLORREF a, COLORREF b, int tolerance = 2);
