// A fault in a window procedure ends the process at once instead of being swallowed on the
// way back from the procedure, so nothing runs on from memory that may be corrupt.
#include "shell/FaultGuard.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

namespace {

UINT const WM_FAULT = WM_APP;
int const Survived = 7;

LRESULT CALLBACK FaultingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_FAULT) {
        *reinterpret_cast<int volatile*>(lParam) = 1;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CreateFaultingWindow()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = FaultingWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"PelmoraFaultingWindow";
    RegisterClassExW(&windowClass);
    return CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                           nullptr, nullptr, windowClass.hInstance, nullptr);
}

// Both ways a message reaches a window procedure: dispatched from the queue, and sent.
void FaultInDispatchedMessage()
{
    EndProcessOnFatalFaults();
    HWND const window = CreateFaultingWindow();
    PostMessageW(window, WM_FAULT, 0, 0);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    _exit(Survived);
}

void FaultInSentMessage()
{
    EndProcessOnFatalFaults();
    HWND const window = CreateFaultingWindow();
    SendMessageW(window, WM_FAULT, 0, 0);
    _exit(Survived);
}

int const AccessViolation = static_cast<int>(EXCEPTION_ACCESS_VIOLATION);

TEST(FaultGuardDeathTest, AccessViolationInAWindowProcedureEndsTheProcess)
{
    EXPECT_EXIT(FaultInDispatchedMessage(), testing::ExitedWithCode(AccessViolation), "");
    EXPECT_EXIT(FaultInSentMessage(), testing::ExitedWithCode(AccessViolation), "");
}

} // namespace
