// Switching between the standard window, full screen and slideshows, and the slideshow timer.
#pragma once

#include "shell/AppStartup.h"

// Each does nothing unless the viewer is in the mode it leaves, so a command queued for the
// window that a switch has just hidden cannot switch a second time.
void EnterFullScreen();
void LeaveFullScreen();
// `origin` is Standard or FullScreen: the mode the slideshow starts from and returns to.
void StartSlideshow(ViewMode origin);
void StopSlideshow();

// SlideshowTimer expiry: the next file that loads, and the timer again while there is
// something to go on with.
void AdvanceSlideshow();
// Previous and Next during a slideshow: the next automatic step comes a full interval later.
void ShowPreviousSlide();
void ShowNextSlide();

// SlideshowTimer on the full-screen window, at the slide interval of the settings.
void ArmSlideshowTimer();
void StopSlideshowTimer();
