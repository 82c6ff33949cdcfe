// Watching the current folder for files added, removed and renamed.
#pragma once

// Ends the watch in progress, if there is one; called whenever the file list is discarded.
void StopFolderWatch();
