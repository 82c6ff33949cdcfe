#include "shell/ViewTransitions.h"

#include <shlwapi.h>

#include "folder/FolderList.h"
#include "folder/OpenFiles.h"
#include "pipeline/AnimationMath.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/GifAnimator.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "shell/FullScreenView.h"
#include "shell/ImageWindow.h"
#include "shell/Messages.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"

static wchar_t const RebuildFailedText[] =
    L"An error occurred while loading the image. Perhaps there isn't enough free memory.";

static bool ImageLoaded()
{
    return g_imageDocument.currentDecoded != nullptr;
}

static bool AnimationPlaying()
{
    return ImageLoaded() && g_imageDocument.isAnimated;
}

static bool InSlideshow()
{
    return (g_viewMode & SlideshowFromStandard) != 0;
}

static bool Rebuild(uint32_t orientation)
{
    return BuildDisplayImage(true, orientation, g_displayImage.sourceBits,
                             g_displayImage.header.biBitCount);
}

static bool BuildFullScreenLayout()
{
    ViewGeometry const& geometry = g_viewGeometry;
    uint32_t const orientation = g_imageDocument.orientation;
    if (geometry.fullScreenZoomState == CustomZoom)
        LayoutFullScreenZoom(orientation);
    else
        ComputeFitLayout(geometry.fullScreenZoomState, orientation);
    return Rebuild(orientation);
}

// A slideshow shows the image unrotated, whatever it was turned to before.
static bool BuildSlideshowLayout()
{
    ComputeFitLayout(g_settings.slideshowFitMode, 0);
    if (!Rebuild(0))
        return false;
    UpdateSaveCommandState();
    return true;
}

// On failure the buffer that exists is laid out again for the standard view, at the zoom it
// was built with; false then, and the caller reports it once the switch is complete.
static bool BuildStandardLayout()
{
    ViewGeometry& geometry = g_viewGeometry;
    double const keptZoom = geometry.currentZoom;
    uint32_t const orientation = g_imageDocument.orientation;
    if (geometry.standardZoomState == CustomZoom)
        LayoutStandardZoom();
    else
        ComputeFitLayout(geometry.standardZoomState, orientation);
    if (Rebuild(orientation))
        return true;
    RestoreDisplayLayout();
    geometry.currentZoom = keptZoom;
    return false;
}

// After a failed rebuild on the way back to full screen: the slideshow's buffer stays, laid
// out for full screen at its own size. When it is larger than the area it is cut to it, and
// the user is told.
static void KeepSlideshowBuffer()
{
    ViewGeometry& geometry = g_viewGeometry;
    DisplayImage const& display = g_displayImage;
    OrientedSize(g_imageDocument.sourceWidth, g_imageDocument.sourceHeight,
                 g_imageDocument.orientation, &geometry.orientedWidth, &geometry.orientedHeight);
    geometry.targetWidth = display.builtWidth;
    geometry.targetHeight = display.builtHeight;
    geometry.currentZoom = display.builtZoom;
    bool const fits = display.builtWidth <= geometry.availableWidth &&
                      display.builtHeight <= geometry.availableHeight;
    CenterTarget();
    PlaceDisplayImage();
    if (fits)
        return;
    ShowCursor(TRUE);
    MessageBoxW(g_windows.fullWindow, RebuildFailedText, g_windows.appTitle, MB_ICONERROR);
    ShowCursor(FALSE);
}

static void MoveAnimationTimer(HWND from, HWND to)
{
    if (!AnimationPlaying())
        return;
    KillTimer(from, AnimationTimer);
    SetTimer(to, AnimationTimer, AnimationPeriod(g_animationCanvas.frameDelay), nullptr);
}

static void RestartAnimation(HWND viewWindow)
{
    if (!AnimationPlaying())
        return;
    g_imageDocument.currentPage = 0;
    AdvanceAnimation(viewWindow);
}

// A timer stopped now may already have put its tick in the queue.
static void DiscardQueuedTimerMessages(HWND hwnd)
{
    MSG msg;
    while (PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
}

static void ShowFullWindowForStandard()
{
    ShowWindow(g_windows.fullWindow, SW_SHOW);
    UpdateWindow(g_windows.fullWindow);
    ShowWindow(g_windows.mainWindow, SW_HIDE);
}

static void HideFullScreenCursor()
{
    ShowCursor(FALSE);
    g_fullWindowState.cursorShown = false;
}

static void HideScrollBar(int bar, bool* shown)
{
    if (!*shown)
        return;
    ShowScrollBar(g_windows.imageWindow, bar, FALSE);
    *shown = false;
}

// Title, commands, zoom box and scroll bars of the standard window for what it now shows.
static void RefreshStandardWindow()
{
    UpdateWindowTitle();
    if (ImageLoaded()) {
        EnableImageControls();
        UpdateZoomAndScrollBars();
        return;
    }
    DisableImageControls();
    HideScrollBar(SB_HORZ, &g_scrollState.hScrollShown);
    HideScrollBar(SB_VERT, &g_scrollState.vScrollShown);
}

// Lays the image out and builds it for `mode`, entered from the standard window. False, with
// the standard window and its layout left as they were, when the buffer that exists does not
// fit the new view either.
static bool SwitchFromStandard(ViewMode mode, bool (*build)())
{
    ViewGeometry const standardGeometry = g_viewGeometry;
    g_viewMode = mode;
    if (build() || KeepDisplayedSize(Standard))
        return true;
    g_viewGeometry = standardGeometry;
    return false;
}

// With no image, a slideshow starts on the first image of a folder the user chooses; the
// commands come up to date as after any other newly shown file.
static bool ShowChosenFolder(HWND viewWindow)
{
    if (!ChooseSlideshowFolder(viewWindow))
        return false;
    UpdateWindowTitle();
    EnableImageControls();
    return true;
}

static void ReportRebuildFailure()
{
    MessageBoxW(g_windows.mainWindow, RebuildFailedText, g_windows.appTitle, MB_ICONERROR);
}

void EnterFullScreen()
{
    if (g_viewMode != Standard)
        return;
    if (ImageLoaded()) {
        if (!SwitchFromStandard(FullScreen, BuildFullScreenLayout))
            return;
        MoveAnimationTimer(g_windows.imageWindow, g_windows.fullWindow);
        UpdateFullScreenTitleAndControls();
    } else {
        g_viewMode = FullScreen;
        UpdateWindowTitle();
    }
    ShowFullWindowForStandard();
    if (g_settings.cursorMode == AlwaysVisible)
        ShowWindow(g_windows.fullToolbar, SW_SHOW);
    else
        HideFullScreenCursor();
}

void LeaveFullScreen()
{
    if (g_viewMode != FullScreen)
        return;
    HWND const full = g_windows.fullWindow;
    if (g_settings.cursorMode == HideAfterDelay)
        KillTimer(full, AutoHideTimer);
    if (AnimationPlaying())
        KillTimer(full, AnimationTimer);
    DiscardQueuedTimerMessages(full);
    g_viewMode = Standard;

    bool rebuilt = true;
    if (ImageLoaded()) {
        rebuilt = BuildStandardLayout();
        if (AnimationPlaying())
            SetTimer(g_windows.imageWindow, AnimationTimer,
                     AnimationPeriod(g_animationCanvas.frameDelay), nullptr);
    }
    RefreshStandardWindow();
    ShowWindow(g_windows.mainWindow,
               (g_settings.options & OptionMaximized) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    ShowWindow(full, SW_HIDE);
    g_fullWindowState.startedInFullScreen = false;
    if (g_fullWindowState.cursorShown) {
        ShowWindow(g_windows.fullToolbar, SW_HIDE);
    } else {
        ShowCursor(TRUE);
        g_fullWindowState.cursorShown = true;
    }
    if (!rebuilt)
        ReportRebuildFailure();
}

static void StartSlideshowFromStandard()
{
    HWND const full = g_windows.fullWindow;
    if (ImageLoaded()) {
        if (!SwitchFromStandard(SlideshowFromStandard, BuildSlideshowLayout))
            return;
    } else if (!ShowChosenFolder(g_windows.imageWindow)) {
        return;
    }
    if (AnimationPlaying()) {
        KillTimer(g_windows.imageWindow, AnimationTimer);
        RestartAnimation(full);
    }
    UpdateWindowTitle();
    ShowFullWindowForStandard();
    HideFullScreenCursor();
    ArmSlideshowTimer();
}

static void StartSlideshowFromFullScreen()
{
    HWND const full = g_windows.fullWindow;
    if (ImageLoaded()) {
        ViewGeometry const fullScreenGeometry = g_viewGeometry;
        g_viewMode = SlideshowFromFullScreen;
        if (!BuildSlideshowLayout()) {
            // Its message, like every message box in full screen, comes with the cursor.
            ShowCursor(TRUE);
            bool const kept = KeepDisplayedSize(FullScreen);
            ShowCursor(FALSE);
            if (!kept) {
                g_viewMode = FullScreen;
                g_viewGeometry = fullScreenGeometry;
                return;
            }
        }
        RestartAnimation(full);
    } else {
        ShowCursor(TRUE);
        bool const chosen = ShowChosenFolder(full);
        ShowCursor(FALSE);
        if (!chosen)
            return;
    }
    if (g_settings.cursorMode == HideAfterDelay)
        KillTimer(full, AutoHideTimer);
    if (g_fullWindowState.cursorShown) {
        ShowWindow(g_windows.fullToolbar, SW_HIDE);
        HideFullScreenCursor();
    }
    InvalidateRect(full, nullptr, FALSE);
    ArmSlideshowTimer();
}

void StartSlideshow(ViewMode origin)
{
    if (g_viewMode != origin)
        return;
    if (origin == Standard)
        StartSlideshowFromStandard();
    else if (origin == FullScreen)
        StartSlideshowFromFullScreen();
}

static void ReturnToFullScreen()
{
    HWND const full = g_windows.fullWindow;
    if (ImageLoaded()) {
        if (!BuildFullScreenLayout())
            KeepSlideshowBuffer();
        // The zoom commands start from the factor shown, not from the slideshow's.
        g_viewGeometry.fullScreenZoom = g_viewGeometry.currentZoom;
        RestartAnimation(full);
    }
    InvalidateRect(full, nullptr, FALSE);
    uint32_t const cursorMode = g_settings.cursorMode;
    if (cursorMode == AlwaysHidden)
        return;
    if (ImageLoaded())
        EnableImageControls();
    if (cursorMode == AlwaysVisible) {
        ShowWindow(g_windows.fullToolbar, SW_SHOW);
        ShowCursor(TRUE);
        g_fullWindowState.cursorShown = true;
    }
}

static void ReturnToStandard()
{
    bool rebuilt = true;
    if (ImageLoaded()) {
        rebuilt = BuildStandardLayout();
        RestartAnimation(g_windows.imageWindow);
    }
    RefreshStandardWindow();
    ShowWindow(g_windows.mainWindow, SW_SHOW);
    ShowWindow(g_windows.fullWindow, SW_HIDE);
    ShowCursor(TRUE);
    g_fullWindowState.cursorShown = true;
    if (!rebuilt)
        ReportRebuildFailure();
}

void StopSlideshow()
{
    if (!InSlideshow())
        return;
    HWND const full = g_windows.fullWindow;
    StopSlideshowTimer();
    if (AnimationPlaying())
        KillTimer(full, AnimationTimer);
    DiscardQueuedTimerMessages(full);
    g_viewMode = static_cast<ViewMode>(g_viewMode & ~SlideshowFromStandard);
    if (g_viewMode == FullScreen)
        ReturnToFullScreen();
    else
        ReturnToStandard();
}

void AdvanceSlideshow()
{
    StopSlideshowTimer();
    if (!InSlideshow())
        return;
    // A folder where only the file on screen loads is tried again at every interval.
    if (ShowNextFile(g_windows.fullWindow) ||
        (ImageLoaded() && PathFileExistsW(g_currentFile.filePath)))
        ArmSlideshowTimer();
}

static void StepSlide(bool (*step)(HWND viewWindow))
{
    if (!InSlideshow())
        return;
    StopSlideshowTimer();
    step(g_windows.fullWindow);
    ArmSlideshowTimer();
}

void ShowPreviousSlide()
{
    StepSlide(ShowPreviousFile);
}

void ShowNextSlide()
{
    StepSlide(ShowNextFile);
}

void ArmSlideshowTimer()
{
    SetTimer(g_windows.fullWindow, SlideshowTimer, g_settings.slideInterval, nullptr);
}

void StopSlideshowTimer()
{
    KillTimer(g_windows.fullWindow, SlideshowTimer);
}
