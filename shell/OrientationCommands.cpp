/*
 * Carries out the orientation commands on the image on screen, in the standard window and in full
 * screen. OrientationCommandStep picks the road. A quarter turn swaps width and height, so the
 * view is laid out again and the display buffer is rebuilt from the source bits. A mirror or a
 * half turn flips the buffer in place and only repaints. Both rotation routines copy
 * g_viewGeometry first, put the copy back when the build fails, and then warn.
 */
#include "shell/OrientationCommands.h"

#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/ImageWindow.h"
#include "shell/OrientationMath.h"
#include "shell/ToolbarState.h"

// In full screen these messages go through ShowFullScreenWarning, which shows the hidden cursor
// for the box.
static wchar_t const RotateFailure[] = L"Impossible to rotate the image \u2013 not enough free memory.";
static wchar_t const FlipFailure[] = L"Impossible to flip the image \u2013 not enough free memory.";
static wchar_t const RestoreFailure[] =
    L"Impossible to restore the initial position of the image \u2013 not enough free memory.";

static bool ImageLoaded()
{
    return g_imageDocument.currentDecoded != nullptr;
}

static bool BuildTurnedDisplay(uint32_t orientation)
{
    return BuildDisplayImage(false, NormalizeOrientation(orientation), g_displayImage.sourceBits,
                             g_displayImage.header.biBitCount);
}

static void ResetScrollPositions()
{
    g_scrollState.hScroll.nPos = 0;
    g_scrollState.vScroll.nPos = 0;
}

static void ShowFullScreenWarning(wchar_t const* text)
{
    // ShowCursor raises the display count so the pointer is visible over the box, and the second
    // call lowers it again afterwards.
    ShowCursor(TRUE);
    MessageBoxW(g_windows.fullWindow, text, g_windows.appTitle, MB_ICONWARNING);
    ShowCursor(FALSE);
}

void RotateStandard(uint32_t orientation)
{
    if (!ImageLoaded())
        return;
    ViewGeometry& geometry = g_viewGeometry;
    // Copied whole so a failed build can restore every field.
    ViewGeometry const kept = geometry;
    if (geometry.standardZoomState == CustomZoom) {
        // The factor stays; the buffer's size turns with the picture.
        geometry.orientedWidth = kept.orientedHeight;
        geometry.orientedHeight = kept.orientedWidth;
        // At a custom zoom the target is the built buffer's size turned: a buffer 400 wide and 300
        // high gives a target 300 wide and 400 high.
        geometry.targetWidth = g_displayImage.builtHeight;
        geometry.targetHeight = g_displayImage.builtWidth;
        LayoutStandardView();
    } else {
        ComputeFitLayout(geometry.standardZoomState, orientation);
    }
    if (!BuildTurnedDisplay(orientation)) {
        geometry = kept;
        MessageBoxW(g_windows.mainWindow, RotateFailure, g_windows.appTitle, MB_ICONWARNING);
        return;
    }
    // The new layout starts at scroll position 0 in both directions.
    ResetScrollPositions();
    UpdateSaveCommandState();
    UpdateZoomAndScrollBars();
    // FALSE: the image window is repainted without erasing its background first.
    InvalidateRect(g_windows.imageWindow, nullptr, FALSE);
}

void RotateFullScreen(uint32_t orientation)
{
    if (!ImageLoaded())
        return;
    ViewGeometry& geometry = g_viewGeometry;
    ViewGeometry const kept = geometry;
    if (geometry.fullScreenZoomState == CustomZoom)
        LayoutFullScreenZoom(orientation);
    else
        ComputeFitLayout(geometry.fullScreenZoomState, orientation);
    if (!BuildTurnedDisplay(orientation)) {
        geometry = kept;
        ShowFullScreenWarning(RotateFailure);
        return;
    }
    UpdateSaveCommandState();
    // A turned image fitted instead of zoomed keeps that factor, still as a custom zoom.
    geometry.fullScreenZoom = geometry.currentZoom;
    // For the standard view, once full screen is left.
    ResetScrollPositions();
    InvalidateRect(g_windows.fullWindow, nullptr, FALSE);
}

// The message for a mirror that failed; null for none.
static wchar_t const* MirrorFailureText(UINT command, bool fullScreen)
{
    switch (command) {
    case IDM_ROTATE_180:
        return RotateFailure;
    case IDM_FLIP_HORIZONTAL:
    case IDM_FLIP_VERTICAL:
        return FlipFailure;
    }
    // Initial Position: the standard window leaves the view as the mirror left it.
    return fullScreen ? RestoreFailure : nullptr;
}

void StandardOrientationCommand(UINT command)
{
    if (!ImageLoaded())
        return;
    OrientationStep const step = OrientationCommandStep(command, g_imageDocument.orientation);
    // NoOrientationChange does nothing, as for Initial Position from orientation 0.
    if (step.road == QuarterTurnRoad) {
        RotateStandard(step.orientation);
    } else if (step.road == MirrorRoad) {
        if (MirrorDisplayImage(step.orientation, step.axis)) {
            // Drawn at once: the layout and the scroll positions have not moved.
            PaintStandardImage();
        } else if (wchar_t const* text = MirrorFailureText(command, false)) {
            MessageBoxW(g_windows.mainWindow, text, g_windows.appTitle, MB_ICONWARNING);
        }
    }
}

void FullOrientationCommand(UINT command)
{
    if (!ImageLoaded())
        return;
    OrientationStep const step = OrientationCommandStep(command, g_imageDocument.orientation);
    if (step.road == QuarterTurnRoad) {
        RotateFullScreen(step.orientation);
    } else if (step.road == MirrorRoad) {
        // Only the placement rectangle is invalidated, since the layout has not moved.
        if (MirrorDisplayImage(step.orientation, step.axis))
            InvalidateRect(g_windows.fullWindow, &g_displayImage.placement, FALSE);
        else
            ShowFullScreenWarning(MirrorFailureText(command, true));
    }
}

wchar_t const* SaveFailureMessage(SaveResult result)
{
    // Only a file changed since it was opened gets its own text; every other result gets the
    // general one.
    if (result == SaveResult::FileChanged)
        return L"The file was changed or removed by another program since it was opened. It was "
               L"not saved.";
    return L"Failed to save the image.";
}
