// Fit and zoom layout of the current view over the shared records.
#pragma once

#include "pipeline/LayoutMath.h"
#include "shell/AppStartup.h"

#include <windows.h>

#include <cstdint>

extern ViewGeometry g_viewGeometry;

// The view sizes the shell keeps up to date for the layout.
struct ViewSizes {
    RECT fullClientRect;
    // x, y, width, height of the full-screen toolbar.
    int32_t fullToolbarRect[4];
    RECT imageAreaRect;
    int32_t hScrollHeight;
    int32_t vScrollWidth;
};

extern ViewSizes g_viewSizes;

void ComputeFitLayout(int32_t fitMode, uint32_t orientation);
void LayoutFullScreenZoom(uint32_t orientation);
void LayoutStandardZoom();
void LayoutStandardView();
void CenterTarget();
void PlaceDisplayImage();

// After a failed rebuild in the standard window: lays the existing buffer out again.
void RestoreDisplayLayout();

// After a failed rebuild on the way from startMode to full screen or a slideshow: keeps the
// existing buffer when it fits the new view, else returns to startMode with an error box.
bool KeepDisplayedSize(ViewMode startMode);
