#include "shell/AppStartup.h"

ViewerWindows g_windows;
ViewMode g_viewMode = Standard;
float g_dpiScaleX = 1.0f;
float g_dpiScaleY = 1.0f;
