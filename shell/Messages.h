// Private window messages and timer identifiers shared by the windows of the viewer.
#pragma once

#include <windows.h>

// Sent (not posted) by the folder-watcher thread to the view window: wParam points to the
// FILE_NOTIFY_INFORMATION records, valid only during the call, or is 0 when a read's records
// were lost; lParam is 0.
UINT const WM_FOLDER_CHANGED = WM_USER;

UINT_PTR const SlideshowTimer = 1;    // full-screen window: next slide
UINT_PTR const AnimationTimer = 2;    // view window: next GIF frame
UINT_PTR const AutoHideTimer = 3;     // full-screen window: hide toolbar and cursor
UINT_PTR const CursorNudgeTimer = 4;  // full-screen window: one-shot cursor nudge after start-up

// Milliseconds after the last mouse movement before the full-screen toolbar and cursor hide.
UINT const AutoHideDelay = 1000;
