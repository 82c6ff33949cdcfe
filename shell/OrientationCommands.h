// Initial Position, the quarter turns, the half turn and the flips (commands 40020 to 40025)
// of the image on screen, in the standard window and in full screen.
#pragma once

#include <windows.h>

#include <cstdint>

#include "pipeline/ImageSaver.h"

void StandardOrientationCommand(UINT command);
void FullOrientationCommand(UINT command);

// Shows the image at `orientation`, whose quarter turn differs from the one on screen, laid
// out anew; a failure is reported and leaves everything as it was.
void RotateStandard(uint32_t orientation);
void RotateFullScreen(uint32_t orientation);

// What the user is told when saving the turned or mirrored image did not succeed.
wchar_t const* SaveFailureMessage(SaveResult result);
