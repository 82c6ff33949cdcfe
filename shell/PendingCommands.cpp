#include "shell/PendingCommands.h"

#include "shell/FullScreenView.h"
#include "shell/MainWindow.h"

void SaveStandardImage() {}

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
