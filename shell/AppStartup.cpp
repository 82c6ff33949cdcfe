#include "shell/AppStartup.h"

ViewerWindows g_windows;
ViewMode g_viewMode = Standard;
