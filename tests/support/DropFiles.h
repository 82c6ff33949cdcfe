// A drop handle as the shell hands it to WM_DROPFILES, built in memory.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

// Wide paths in a DROPFILES block; DragFinish frees it.
HDROP MakeDrop(std::vector<std::wstring> const& paths);
