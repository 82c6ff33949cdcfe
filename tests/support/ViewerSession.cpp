/*
 * Runs the whole viewer inside the test process. It reads and writes settings under a per-user
 * registry key, resets every shared global to a fresh-process state and starts through StartUp. It
 * then ends through the message loop and ShutDown. A test resets state, may write settings, starts
 * the viewer, then ends with CloseViewer or, when a quit is already posted, FinishViewer.
 */
#include "support/ViewerSession.h"

#include "folder/FolderList.h"
#include "folder/FolderWatcher.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/GifAnimator.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "shell/AppStartup.h"
#include "shell/FullScreenView.h"
#include "shell/ImageWindow.h"
#include "shell/MainWindow.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"

// Relative to HKEY_CURRENT_USER for all three settings helpers.
static wchar_t const SettingsKeyPath[] = L"Software\\Pelmora";

void ClearSettings()
{
    // Deletes the key with its subkeys; the result is ignored, so an already missing key is fine.
    RegDeleteTreeW(HKEY_CURRENT_USER, SettingsKeyPath);
}

void WriteSettingsDword(wchar_t const* name, DWORD value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, SettingsKeyPath, name, REG_DWORD, &value, sizeof value);
}

bool ReadSettingsDword(wchar_t const* name, DWORD* value)
{
    DWORD size = sizeof *value;
    // RRF_RT_REG_DWORD makes the read fail for a value of another type as well as for a missing
    // one.
    return RegGetValueW(HKEY_CURRENT_USER, SettingsKeyPath, name, RRF_RT_REG_DWORD, nullptr,
                        value, &size) == ERROR_SUCCESS;
}

// A watcher thread of an earlier viewer in this process is ended and waited for, so that the
// next start-up starts a thread of its own.
static void ResetFolderWatcher()
{
    FolderWatchState& watch = g_folderWatchState;
    // The thread is opened by id and waited for up to 10 seconds; it is stopped first only while
    // keepRunning is set. The state is cleared in every case.
    if (watch.watcherThread) {
        if (watch.keepRunning) {
            StopFolderWatch();
            EndFolderWatchThread();
        }
        HANDLE const thread = OpenThread(SYNCHRONIZE, FALSE, watch.watcherThreadId);
        if (thread) {
            WaitForSingleObject(thread, 10000);
            CloseHandle(thread);
        }
    }
    watch = FolderWatchState{};
}

void ResetViewerState()
{
    ResetFolderWatcher();
    g_windows = {};
    g_viewMode = Standard;
    g_settings = ViewerSettings{};
    // Positional initialisers: their order must follow the record's field order.
    g_fullWindowState = {true, 0, false, nullptr, nullptr, nullptr, nullptr};
    g_mainWindowState = {true, {}, {}, nullptr, nullptr, nullptr};
    g_toolbarState = {};
    g_imageDocument = {};
    g_displayImage = {};
    // The header is zeroed above, so its size and plane count are set again.
    g_displayImage.header.biSize = sizeof(BITMAPINFOHEADER);
    g_displayImage.header.biPlanes = 1;
    g_viewGeometry = {};
    g_viewSizes = {};
    g_scrollState = {};
    g_scrollState.hScroll.cbSize = sizeof(SCROLLINFO);
    g_scrollState.vScroll.cbSize = sizeof(SCROLLINFO);
    g_animationCanvas = {};
    g_folderList = {};
    // fileName points into filePath, so an empty path also gives an empty name.
    g_currentFile.filePath[0] = L'\0';
    g_currentFile.fileName = g_currentFile.filePath;
    g_currentFile.directoryLength = 0;
}

void StartViewer(std::wstring const& commandLine, int showCommand)
{
    StartUp(GetModuleHandleW(nullptr), commandLine.c_str(), showCommand);
}

void FinishViewer()
{
    RunMessageLoop();
    ShutDown();
    // ShowCursor returns the new count. A positive count after one call is taken back; a negative
    // one is raised until 0. E.g. -2 becomes -1, then 0.
    int count = ShowCursor(TRUE);
    if (count > 0)
        ShowCursor(FALSE);
    while (count < 0)
        count = ShowCursor(TRUE);
}

void CloseViewer()
{
    // The WM_CLOSE goes to the full-screen window when it is visible, else to the main window.
    HWND const shown =
        IsWindowVisible(g_windows.fullWindow) ? g_windows.fullWindow : g_windows.mainWindow;
    PostMessageW(shown, WM_CLOSE, 0, 0);
    FinishViewer();
}

std::wstring WindowTitle(HWND hwnd)
{
    wchar_t title[1024] = {};
    GetWindowTextW(hwnd, title, 1024);
    return title;
}

bool TakeTimer(HWND hwnd, UINT_PTR timer)
{
    // KillTimer succeeds only for a timer that exists, so probing also removes it.
    return KillTimer(hwnd, timer) != FALSE;
}

