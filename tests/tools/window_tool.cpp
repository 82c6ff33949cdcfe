// Drives a running Pelmora from outside, for run.sh and end-to-end checks:
//   window_tool wait [SECONDS]   waits until a top-level Pelmora window is visible and painted
//   window_tool close [SECONDS]  sends it WM_CLOSE and waits until the process has ended
//   window_tool title            prints its title
// Exits 0 on success, 1 on a time-out or when there is no such window.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cstdlib>

static HWND FindViewerWindow()
{
    const wchar_t* const classes[] = {L"StandardWindow", L"FullWindow"};
    for (const wchar_t* className : classes) {
        HWND hwnd = FindWindowW(className, nullptr);
        if (hwnd && IsWindowVisible(hwnd))
            return hwnd;
    }
    return nullptr;
}

static bool IsPainted(HWND hwnd)
{
    // Painted: nothing of the window or its children is left to paint.
    if (GetUpdateRect(hwnd, nullptr, FALSE))
        return false;
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE))
            return false;
    return true;
}

static int Wait(DWORD seconds)
{
    DWORD const start = GetTickCount();
    int stableChecks = 0;
    while (GetTickCount() - start < seconds * 1000) {
        HWND hwnd = FindViewerWindow();
        stableChecks = hwnd && IsPainted(hwnd) ? stableChecks + 1 : 0;
        if (stableChecks >= 5)
            return 0;
        Sleep(100);
    }
    fwprintf(stderr, L"no painted Pelmora window after %lu s\n", seconds);
    return 1;
}

static int Close(DWORD seconds)
{
    HWND hwnd = FindViewerWindow();
    if (!hwnd) {
        fwprintf(stderr, L"no Pelmora window to close\n");
        return 1;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(hwnd, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    if (!process)
        return 0;
    DWORD const result = WaitForSingleObject(process, seconds * 1000);
    CloseHandle(process);
    if (result != WAIT_OBJECT_0) {
        fwprintf(stderr, L"Pelmora did not end within %lu s of WM_CLOSE\n", seconds);
        return 1;
    }
    return 0;
}

static int Title()
{
    HWND hwnd = FindViewerWindow();
    if (!hwnd)
        return 1;
    wchar_t title[1024] = {};
    GetWindowTextW(hwnd, title, 1024);
    wprintf(L"%ls\n", title);
    return 0;
}

int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    DWORD const seconds = argc > 2 ? static_cast<DWORD>(_wtoi(argv[2])) : 30;
    if (wcscmp(argv[1], L"wait") == 0)
        return Wait(seconds);
    if (wcscmp(argv[1], L"close") == 0)
        return Close(seconds);
    if (wcscmp(argv[1], L"title") == 0)
        return Title();
    return 2;
}
