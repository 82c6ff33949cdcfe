// The page controls of both toolbars (Previous Page, Next Page, the page number with the page
// count, and their separator) and the page commands of both top-level windows.
#pragma once

#include <windows.h>

// Shows and lays out the controls for the image on screen, which has more than one page and
// is not animated; called after every image shown and every view switch.
void ShowPageControls();
void HidePageControls();

// After a page switch, each for its own toolbar; the standard window's also refreshes the zoom
// box and the scroll bars.
void UpdateMainPageControls();
void UpdateFullPageControls();

// Commands 40010 and 40011: the standard window, and the full-screen window in full screen and
// in slideshows.
void ShowPreviousPageStandard();
void ShowNextPageStandard();
void ShowPreviousPageFull();
void ShowNextPageFull();

LRESULT CALLBACK MainPageEditSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK FullPageEditSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
