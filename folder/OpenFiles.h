// Putting a new file on screen: the Open dialog, files dropped on a window, and the folder
// chosen for a slideshow when no image is shown.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "pipeline/ImageDocument.h"

// Command Open: the chosen file is loaded for the view window, which owns the dialog and the
// message boxes. The dialog's folder and filter entry are remembered.
void OpenImageWithDialog(HWND viewWindow);
// WM_DROPFILES: the first dropped file that loads is shown; releases the drop.
void OnDropFiles(HWND viewWindow, HDROP drop);
// Asks for a folder and shows its first file that loads, in a slideshow: the slideshow bit of
// the view mode is set only when this returns true. Called while no image is shown.
bool ChooseSlideshowFolder(HWND viewWindow);

// The message box of a failed load, owned by `owner`.
void ReportLoadFailure(HWND owner, LoadResult result);
