// The two file commands: Delete sends the file on screen to the Recycle Bin, Rename lets the
// user give it a new name and extension. Both only start a shell file operation; the list and
// the view follow from what the folder watcher then reports.
#pragma once

#include <windows.h>

// Asks the shell, owned by `owner`, to move the file on screen to the Recycle Bin; the shell
// asks for confirmation. Does nothing while no image is shown.
void DeleteCurrentFile(HWND owner);

// The "Rename file" dialog for the file on screen; true when it was closed with OK (whether or
// not the name changed). Does nothing and returns false while no image is shown.
bool ShowRenameDialog(HWND owner);
