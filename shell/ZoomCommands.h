// Zoom commands, the mouse wheel and the zoom box, in the standard window and in full screen.
#pragma once

#include <windows.h>

// Zooms the standard view to `zoom`, keeping the image point at (x, y) of the image window
// where it is. False when the factor was refused or the rebuild failed; nothing visible has
// changed then.
bool ZoomStandardAt(double zoom, int x, int y);

// Zooms the full-screen view to `zoom`, or to the fit-all size when that is smaller.
void ZoomFullScreen(double zoom);

// Commands 40014 to 40017, the preset chosen in the zoom box and the wheel (the point in
// image-window client coordinates) of the standard window.
void StandardActualSize();
void StandardFitToWindow();
void StandardZoomIn();
void StandardZoomOut();
void OnZoomPresetChosen();
void StandardWheelZoom(int wheelDelta, POINT point);

// Commands 40014 and 40015 in full screen; the wheel of the full-screen window in any mode.
void FullScreenActualSize();
void FullScreenFitToWindow();
void FullWheelZoom(int wheelDelta, POINT point);

LRESULT CALLBACK ZoomEditSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ZoomListSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
