/*
 * Lays out the current view by building LayoutInputs afresh from the document, the view mode, the
 * settings and the sizes the shell keeps. It then runs the plain layout arithmetic into
 * g_viewGeometry. Placement turns the fitted size into a composite surface for 32-bit buffers.
 * Both recovery paths lay out the buffer already built, by copying its built size into the target,
 * instead of computing a new one.
 */
#include "pipeline/ViewLayout.h"

#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "shell/AppStartup.h"
#include "shell/ImageWindow.h"
#include "shell/SettingsStore.h"

ViewGeometry g_viewGeometry;
ViewSizes g_viewSizes;

static LayoutInputs CurrentLayoutInputs()
{
    LayoutInputs inputs = {};
    inputs.sourceWidth = g_imageDocument.sourceWidth;
    inputs.sourceHeight = g_imageDocument.sourceHeight;
    inputs.standardView = g_viewMode == Standard;
    inputs.toolbarTakesSpace = g_viewMode == FullScreen && g_settings.cursorMode == AlwaysVisible;
    // The rects' right and bottom are read as width and height.
    inputs.imageAreaWidth = g_viewSizes.imageAreaRect.right;
    inputs.imageAreaHeight = g_viewSizes.imageAreaRect.bottom;
    inputs.fullClientWidth = g_viewSizes.fullClientRect.right;
    inputs.fullClientHeight = g_viewSizes.fullClientRect.bottom;
    // Index 3 is the toolbar's height.
    inputs.fullToolbarHeight = g_viewSizes.fullToolbarRect[3];
    inputs.hScrollHeight = g_viewSizes.hScrollHeight;
    inputs.vScrollWidth = g_viewSizes.vScrollWidth;
    return inputs;
}

void ComputeFitLayout(int32_t fitMode, uint32_t orientation)
{
    ComputeFitLayoutFrom(&g_viewGeometry, CurrentLayoutInputs(), fitMode, orientation);
}

void LayoutFullScreenZoom(uint32_t orientation)
{
    LayoutFullScreenZoomFrom(&g_viewGeometry, CurrentLayoutInputs(), orientation);
}

void LayoutStandardZoom()
{
    LayoutStandardZoomFrom(&g_viewGeometry, CurrentLayoutInputs(), g_imageDocument.orientation);
}

void LayoutStandardView()
{
    LayoutStandardViewFrom(&g_viewGeometry, CurrentLayoutInputs());
}

void CenterTarget()
{
    CenterTarget(&g_viewGeometry);
}

void PlaceDisplayImage()
{
    HBITMAP composite = nullptr;
    // Only a 32-bit buffer gets a composite bitmap of the fitted size. Any other buffer is placed
    // with null.
    if (g_displayImage.header.biBitCount == 32)
        CreateCompositeBitmap(g_viewGeometry.fittedWidth, g_viewGeometry.fittedHeight, &composite);
    ApplyDisplayPlacement(composite);
}

void RestoreDisplayLayout()
{
    // The target must equal the existing buffer before the layout, so that scroll bars are
    // reserved for what is actually drawn.
    g_viewGeometry.targetWidth = g_displayImage.builtWidth;
    g_viewGeometry.targetHeight = g_displayImage.builtHeight;
    LayoutStandardView();
    PlaceDisplayImage();
    g_scrollState.hScroll.nPos = 0;
    g_scrollState.vScroll.nPos = 0;
}

bool KeepDisplayedSize(ViewMode startMode)
{
    // Compared against the area that the latest layout computed for the new view.
    if (g_displayImage.builtWidth > g_viewGeometry.availableWidth ||
        g_displayImage.builtHeight > g_viewGeometry.availableHeight) {
        g_viewMode = startMode;
        MessageBoxW(g_windows.mainWindow,
                    L"An error occurred while loading the image. Perhaps there isn't enough free memory.",
                    L"Pelmora", MB_ICONERROR);
        return false;
    }
    OrientedSize(g_imageDocument.sourceWidth, g_imageDocument.sourceHeight,
                 g_imageDocument.orientation, &g_viewGeometry.orientedWidth,
                 &g_viewGeometry.orientedHeight);
    g_viewGeometry.targetWidth = g_displayImage.builtWidth;
    g_viewGeometry.targetHeight = g_displayImage.builtHeight;
    // Later re-renders and zoom steps start from the zoom of the buffer that stays.
    g_viewGeometry.currentZoom = g_displayImage.builtZoom;
    CenterTarget();
    PlaceDisplayImage();
    return true;
}
