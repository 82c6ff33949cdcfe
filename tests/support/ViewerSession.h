// The whole viewer started in this process through the program's own start-up, for tests of
// start-up, the message loop, shutdown and the full-screen window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Deletes the settings key so that every value starts missing.
void ClearSettings();
void WriteSettingsDword(wchar_t const* name, DWORD value);
// False when the value is missing or not a DWORD.
bool ReadSettingsDword(wchar_t const* name, DWORD* value);

// Puts every shared record back to its state at process start, as a fresh program has it.
void ResetViewerState();

// StartUp with this executable's own resources, as wWinMain calls it.
void StartViewer(std::wstring const& commandLine, int showCommand = SW_SHOWNORMAL);
// Closes the shown top-level window as a user would, runs the message loop until it ends and
// shuts down; the cursor is shown again.
void CloseViewer();
// Runs the message loop until it ends (something must already have posted the quit), then
// shuts down.
void FinishViewer();

std::wstring WindowTitle(HWND hwnd);
// Whether a timer is armed on the window; the probe stops it.
bool TakeTimer(HWND hwnd, UINT_PTR timer);
