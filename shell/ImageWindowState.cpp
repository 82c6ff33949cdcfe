/*
 * Zero-initialised scroll state: each SCROLLINFO has only its cbSize filled, no bar is shown and
 * no drag is under way.
 */
#include "shell/ImageWindow.h"

ScrollState g_scrollState = {{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0},
                             {sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0},
                             false, false, 0, false, 0};
