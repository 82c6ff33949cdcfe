// Operations the windows dispatch to whose behaviour is built elsewhere. Each does nothing
// yet; the component that carries one out replaces its definition here.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "pipeline/ImageSaver.h"
#include "shell/AppStartup.h"

// Saving the file on screen, from the standard window.
void SaveStandardImage();
