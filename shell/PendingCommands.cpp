#include "shell/PendingCommands.h"

#include "shell/FullScreenView.h"
#include "shell/MainWindow.h"

void OpenImageWithDialog(HWND) {}
void OnDropFiles(HWND, HDROP drop)
{
    DragFinish(drop);
}

void SaveStandardImage() {}
void DeleteCurrentFile(HWND) {}
void ShowRenameDialog(HWND) {}

void EnterFullScreen() {}
void LeaveFullScreen() {}
void StartSlideshow(ViewMode) {}
void StopSlideshow() {}
void AdvanceSlideshow() {}
void ShowPreviousSlide() {}
void ShowNextSlide() {}

bool SaveOrientedImage()
{
    return true;
}

void ShowPreviousPageStandard() {}
void ShowNextPageStandard() {}
void ShowPageControls() {}
void HidePageControls() {}

LRESULT CALLBACK MainPageEditSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW(g_mainWindowState.mainPageEditPrevProc, hwnd, message, wParam, lParam);
}

void ShowPreviousPageFull() {}
void ShowNextPageFull() {}

LRESULT CALLBACK FullPageEditSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW(g_fullWindowState.pageEditPrevProc, hwnd, message, wParam, lParam);
}

void StandardActualSize() {}
void StandardFitToWindow() {}
void StandardZoomIn() {}
void StandardZoomOut() {}
void OnZoomPresetChosen() {}
void StandardWheelZoom(int, POINT) {}

LRESULT CALLBACK ZoomEditSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW(g_mainWindowState.zoomEditPrevProc, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ZoomListSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW(g_mainWindowState.zoomListPrevProc, hwnd, message, wParam, lParam);
}

void FullScreenActualSize() {}
void FullScreenFitToWindow() {}
void ZoomFullScreen(double) {}
void FullWheelZoom(int, POINT) {}

void StandardOrientationCommand(UINT) {}
void FullOrientationCommand(UINT) {}

void ShowSettingsDialog(HWND) {}
void ShowAboutDialog(HWND) {}

void OnFolderChanged(HWND, FILE_NOTIFY_INFORMATION const*) {}
