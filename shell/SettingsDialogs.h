// The Settings dialog, which edits the settings on four tabs and stores them through the settings
// store, and the About dialog.
#pragma once

#include <windows.h>

// The Settings dialog owned by `owner`; true when it was closed with OK. OK and Apply apply and
// store what was changed; Cancel drops what was not applied.
bool ShowSettingsDialog(HWND owner);

// Whether the system keeps its file associations in the Settings app (Windows 10 and later)
// rather than in the association window of earlier versions.
bool FileAssociationsInSettingsApp();

void ShowAboutDialog(HWND owner);
