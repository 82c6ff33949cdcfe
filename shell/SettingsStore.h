// The viewer's settings: one registry key of the current user, read once at start-up and
// written value by value as soon as a setting changes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Bits of ViewerSettings::options. Bits outside these are kept as read and written back.
uint32_t const OptionMaximized = 1;          // standard window was maximized when last used
uint32_t const OptionFullScreenAtStart = 2;  // start in full screen when given a file
uint32_t const OptionFullPathInTitle = 4;    // standard window's title shows the full path
uint32_t const OptionNameInFullScreen = 8;   // file name drawn in full screen
uint32_t const OptionNameInSlideshow = 16;   // file name drawn in a slideshow

// How a newly shown image is fitted to its view. Full screen and slideshows use only
// FitLargeOnly and FitAll.
enum FitMode : int32_t {
    ActualSize = 0,
    FitLargeOnly = 1,
    FitSmallOnly = 2,
    FitAll = 3,
};

// Filter used when enlarging; the cubic ones are B/C cubics.
enum InterpolationFilter : uint32_t {
    Linear = 0,
    CatmullRom = 1,  // B = 0, C = 0.5
    Mitchell = 2,    // B = C = 1/3
    BSpline = 3,     // B = 1, C = 0
};

// Cursor (and, in full screen, toolbar) visibility. A slideshow always hides both.
enum CursorMode : uint32_t {
    AlwaysHidden = 0,
    HideAfterDelay = 1,
    AlwaysVisible = 2,
};

uint32_t const MaxFilterIndex = 35;            // entries of the Open dialog's filter list
uint32_t const MaxSlideInterval = 99999999;    // milliseconds
size_t const SettingsPathLength = MAX_PATH;    // units of the directory fields, NUL included

// The standard window's rectangle in screen coordinates, stored as 16 bytes.
struct WindowDimensions {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct ViewerSettings {
    uint32_t options = OptionMaximized;
    int32_t standardFitMode = FitLargeOnly;
    int32_t fullScreenFitMode = FitLargeOnly;
    int32_t slideshowFitMode = FitAll;
    uint32_t slideInterval = 5000;
    uint32_t interpolation = BSpline;
    COLORREF standardColor = 0xFFFFFF;
    COLORREF fullColor = 0;
    COLORREF slideshowColor = 0;
    uint32_t cursorMode = HideAfterDelay;
    uint32_t filterIndex = 1;
    wchar_t initialDirectory[SettingsPathLength] = {};
    wchar_t slideshowDirectory[SettingsPathLength] = {};
    WindowDimensions windowRect = {static_cast<int32_t>(CW_USEDEFAULT),
                                   static_cast<int32_t>(CW_USEDEFAULT),
                                   static_cast<int32_t>(CW_USEDEFAULT),
                                   static_cast<int32_t>(CW_USEDEFAULT)};
    HKEY settingsKey = nullptr;  // null: nothing is ever written
    HBRUSH standardBrush = nullptr;
    HBRUSH fullBrush = nullptr;
    HBRUSH slideshowBrush = nullptr;
};

extern ViewerSettings g_settings;

// Opens or creates the key (kept open for the run) and reads every value; a value that is
// missing, of the wrong type or size, or out of range keeps its default.
void LoadSettings();
// Closes the key at shutdown; later writes change only the fields.
void CloseSettingsKey();

// The three background brushes made from the colours.
void CreateBackgroundBrushes();
void DeleteBackgroundBrushes();

// Writers: each sets its field, then writes that one value when the key is open. A colour
// writer also replaces that colour's brush.
void SaveOptions(uint32_t options);
void SaveFitModes(int32_t standardFitMode, int32_t fullScreenFitMode, int32_t slideshowFitMode);
void SaveInterpolation(uint32_t interpolation);
void SaveCursorMode(uint32_t cursorMode);
void SaveStandardColor(COLORREF color);
void SaveFullColor(COLORREF color);
void SaveSlideshowColor(COLORREF color);
void SaveSlideInterval(uint32_t slideInterval);
void SaveFilterIndex(uint32_t filterIndex);
// `length` characters of `folder` (no NUL needed); a folder of SettingsPathLength characters
// or more is refused and changes nothing.
void SaveInitialDirectory(wchar_t const* folder, size_t length);
void SaveSlideshowDirectory(wchar_t const* folder, size_t length);
void SaveWindowRect(WindowDimensions const& rect);
