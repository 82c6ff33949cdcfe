/*
 * Keeps the viewer's settings in one global record backed by a single current-user registry key.
 * LoadSettings opens the key, leaves it open in the record for the whole run, and reads each value
 * through one checked reader, so a missing, mistyped, wrongly sized or out-of-range value leaves
 * the default in place. After that, each Save function first updates its field and then writes
 * only that one value, and does so only while the key is open. The background brushes follow the
 * colour fields: CreateBackgroundBrushes needs the colours to be loaded first, and each colour
 * writer replaces its own brush.
 */
#include "shell/SettingsStore.h"

#include <shlobj.h>

#include <cstring>

ViewerSettings g_settings;

static wchar_t const SettingsKeyPath[] = L"Software\\Pelmora";

static_assert(sizeof(WindowDimensions) == 16, "WindowDimensions is stored as 16 bytes");

// Reads a value into `buffer` only when it has the expected type and its size is within
// [minBytes, maxBytes]; returns the byte count read, or -1. Nothing is written to the caller's
// field unless the value passes, so a short or mistyped value never fills half a field.
static long ReadValue(HKEY key, wchar_t const* name, DWORD expectedType, void* buffer,
                      DWORD minBytes, DWORD maxBytes)
{
    DWORD type = 0;
    // The buffer size caps the read, so a value longer than maxBytes fails the query (more data)
    // and is refused as a whole.
    DWORD size = maxBytes;
    if (RegQueryValueExW(key, name, nullptr, &type, static_cast<BYTE*>(buffer), &size)
        != ERROR_SUCCESS)
        return -1;
    // Callers pass a local buffer and copy from it only on success, so a refused value never
    // leaves partial bytes in a settings field.
    if (type != expectedType || size < minBytes || size > maxBytes)
        return -1;
    return static_cast<long>(size);
}

static bool ReadDword(HKEY key, wchar_t const* name, uint32_t* value)
{
    uint32_t read = 0;
    // Minimum and maximum are both 4, so only an exact REG_DWORD passes.
    if (ReadValue(key, name, REG_DWORD, &read, sizeof read, sizeof read) < 0)
        return false;
    *value = read;
    return true;
}

// A REG_SZ of at most SettingsPathLength units with its NUL. A stored string without its NUL
// is accepted when the NUL still fits; one that fills the whole field without it is refused.
static bool ReadPath(HKEY key, wchar_t const* name, wchar_t* field)
{
    wchar_t read[SettingsPathLength] = {};
    // A minimum of 0 lets an empty value through: units is then 0, the else-if branch writes
    // read[0], and the field becomes an empty string.
    long size = ReadValue(key, name, REG_SZ, read, 0, sizeof read);
    // An odd byte count, such as 7, cannot be whole UTF-16 units and is refused.
    if (size < 0 || size % sizeof(wchar_t) != 0)
        return false;
    size_t units = static_cast<size_t>(size) / sizeof(wchar_t);
    if (units > 0 && read[units - 1] == L'\0') {
        // Already terminated.
    } else if (units < SettingsPathLength) {
        read[units] = L'\0';
    } else {
        return false;
    }
    wcscpy(field, read);
    return true;
}

static void ReadColor(HKEY key, wchar_t const* name, COLORREF* field)
{
    uint32_t value;
    // Only the low three bytes of a COLORREF are accepted; a value with its top byte set is
    // ignored and the colour keeps its current value.
    if (ReadDword(key, name, &value) && value <= 0xFFFFFF)
        *field = value;
}

static bool IsFullScreenFitMode(unsigned mode)
{
    // Only these two modes pass; ActualSize and FitSmallOnly are refused for full screen and
    // slideshows.
    return mode == FitLargeOnly || mode == FitAll;
}

struct WorkAreaSearch {
    RECT window;
    bool met;
};

static BOOL CALLBACK FindWorkAreaMet(HMONITOR monitor, HDC, LPRECT, LPARAM context)
{
    auto* search = reinterpret_cast<WorkAreaSearch*>(context);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    RECT common;
    if (GetMonitorInfoW(monitor, &info) && IntersectRect(&common, &search->window, &info.rcWork))
        search->met = true;
    // Returning FALSE once a monitor has met the rectangle stops the enumeration early.
    return !search->met;
}

static LONG ClampedEdge(int32_t start, int32_t size)
{
    // The sum is done in 64 bits so that a hand-edited start near INT32_MAX with a large width
    // cannot overflow. For example, 2147483000 + 1000 is clamped to INT32_MAX.
    int64_t const edge = int64_t{start} + size;
    return static_cast<LONG>(edge > INT32_MAX ? INT32_MAX : edge < INT32_MIN ? INT32_MIN : edge);
}

// A stored rectangle on no screen (a monitor since unplugged, values edited by hand) would
// open the window where nobody can see it; one partly on a screen is the user's choice.
static bool MeetsAWorkArea(WindowDimensions const& rect)
{
    WorkAreaSearch search = {{rect.x, rect.y, ClampedEdge(rect.x, rect.width),
                              ClampedEdge(rect.y, rect.height)},
                             false};
    EnumDisplayMonitors(nullptr, nullptr, FindWorkAreaMet, reinterpret_cast<LPARAM>(&search));
    return search.met;
}

void LoadSettings()
{
    HKEY key = nullptr;
    // Using create rather than open means the first run makes the key, so writes are possible even
    // when there is nothing to read yet.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return;
    g_settings.settingsKey = key;

    uint32_t value;
    if (ReadDword(key, L"Options", &value))
        g_settings.options = value;
    ReadColor(key, L"StandardColor", &g_settings.standardColor);
    ReadColor(key, L"FullColor", &g_settings.fullColor);
    ReadColor(key, L"SlideshowColor", &g_settings.slideshowColor);
    if (ReadDword(key, L"FilterIndex", &value))
        g_settings.filterIndex = value >= 1 && value <= MaxFilterIndex ? value : 1;
    if (ReadDword(key, L"Interpolation", &value))
        g_settings.interpolation = value <= BSpline ? value : BSpline;
    if (ReadDword(key, L"CursorMode", &value))
        g_settings.cursorMode = value <= AlwaysVisible ? value : HideAfterDelay;
    if (ReadDword(key, L"SlideInterval", &value))
        g_settings.slideInterval = value <= MaxSlideInterval ? value : 5000;

    if (!ReadPath(key, L"InitialDirectory", g_settings.initialDirectory)) {
        // Only a missing or refused stored path falls back to the user's Pictures folder, and an
        // empty string is used if that lookup fails too.
        if (!SHGetSpecialFolderPathW(nullptr, g_settings.initialDirectory, CSIDL_MYPICTURES,
                                     FALSE))
            g_settings.initialDirectory[0] = L'\0';
    }
    // A failed read leaves this field as it was, which after start-up is the empty default.
    ReadPath(key, L"SlideshowDirectory", g_settings.slideshowDirectory);

    // A shorter value sets only the fit modes whose bytes it holds.
    unsigned char fitModes[3];
    // Between 1 and 3 bytes are accepted. Example: a 2-byte value sets the standard and
    // full-screen modes, and the slideshow mode keeps its default.
    long fitBytes = ReadValue(key, L"FitMode", REG_BINARY, fitModes, 1, sizeof fitModes);
    if (fitBytes >= 1 && fitModes[0] <= FitAll)
        g_settings.standardFitMode = fitModes[0];
    if (fitBytes >= 2 && IsFullScreenFitMode(fitModes[1]))
        g_settings.fullScreenFitMode = fitModes[1];
    if (fitBytes >= 3 && IsFullScreenFitMode(fitModes[2]))
        g_settings.slideshowFitMode = fitModes[2];

    WindowDimensions rect;
    // Only an exact 16-byte value is considered, and it is dropped when no monitor's work area
    // meets it.
    if (ReadValue(key, L"WindowDimensions", REG_BINARY, &rect, sizeof rect, sizeof rect) >= 0 &&
        MeetsAWorkArea(rect))
        g_settings.windowRect = rect;
}

void CloseSettingsKey()
{
    if (g_settings.settingsKey) {
        RegCloseKey(g_settings.settingsKey);
        // Nulling the handle makes later writes update only the fields, and makes a second call do
        // nothing.
        g_settings.settingsKey = nullptr;
    }
}

static void ReplaceBrush(HBRUSH* brush, COLORREF color)
{
    // The old brush is deleted before its handle is overwritten, so calling this again with a new
    // colour does not keep two brushes.
    if (*brush)
        DeleteObject(*brush);
    *brush = CreateSolidBrush(color);
}

void CreateBackgroundBrushes()
{
    ReplaceBrush(&g_settings.standardBrush, g_settings.standardColor);
    ReplaceBrush(&g_settings.fullBrush, g_settings.fullColor);
    ReplaceBrush(&g_settings.slideshowBrush, g_settings.slideshowColor);
}

static void DeleteBrush(HBRUSH* brush)
{
    if (*brush) {
        // The handle is nulled so that a later ReplaceBrush or a repeated delete does not touch a
        // freed object.
        DeleteObject(*brush);
        *brush = nullptr;
    }
}

void DeleteBackgroundBrushes()
{
    DeleteBrush(&g_settings.standardBrush);
    DeleteBrush(&g_settings.fullBrush);
    DeleteBrush(&g_settings.slideshowBrush);
}

// A failed write is not reported: the field keeps the new value for the rest of the run.
static void WriteValue(wchar_t const* name, DWORD type, void const* data, DWORD bytes)
{
    if (g_settings.settingsKey)
        RegSetValueExW(g_settings.settingsKey, name, 0, type, static_cast<BYTE const*>(data),
                       bytes);
}

static void WriteDword(wchar_t const* name, uint32_t value)
{
    WriteValue(name, REG_DWORD, &value, sizeof value);
}

void SaveOptions(uint32_t options)
{
    g_settings.options = options;
    WriteDword(L"Options", options);
}

void SaveFitModes(int32_t standardFitMode, int32_t fullScreenFitMode, int32_t slideshowFitMode)
{
    g_settings.standardFitMode = standardFitMode;
    g_settings.fullScreenFitMode = fullScreenFitMode;
    g_settings.slideshowFitMode = slideshowFitMode;
    // Each mode is stored as one byte, in the three-byte layout that LoadSettings reads back.
    unsigned char bytes[3] = {static_cast<unsigned char>(standardFitMode),
                              static_cast<unsigned char>(fullScreenFitMode),
                              static_cast<unsigned char>(slideshowFitMode)};
    WriteValue(L"FitMode", REG_BINARY, bytes, sizeof bytes);
}

void SaveInterpolation(uint32_t interpolation)
{
    g_settings.interpolation = interpolation;
    WriteDword(L"Interpolation", interpolation);
}

void SaveCursorMode(uint32_t cursorMode)
{
    g_settings.cursorMode = cursorMode;
    WriteDword(L"CursorMode", cursorMode);
}

static void SaveColor(wchar_t const* name, COLORREF* field, HBRUSH* brush, COLORREF color)
{
    *field = color;
    // The order is field, then brush, then registry, so the brush matches the field even when the
    // key is closed and the write is skipped.
    ReplaceBrush(brush, color);
    WriteDword(name, color);
}

void SaveStandardColor(COLORREF color)
{
    SaveColor(L"StandardColor", &g_settings.standardColor, &g_settings.standardBrush, color);
}

void SaveFullColor(COLORREF color)
{
    SaveColor(L"FullColor", &g_settings.fullColor, &g_settings.fullBrush, color);
}

void SaveSlideshowColor(COLORREF color)
{
    SaveColor(L"SlideshowColor", &g_settings.slideshowColor, &g_settings.slideshowBrush, color);
}

void SaveSlideInterval(uint32_t slideInterval)
{
    g_settings.slideInterval = slideInterval;
    WriteDword(L"SlideInterval", slideInterval);
}

void SaveFilterIndex(uint32_t filterIndex)
{
    g_settings.filterIndex = filterIndex;
    WriteDword(L"FilterIndex", filterIndex);
}

static void SavePath(wchar_t const* name, wchar_t* field, wchar_t const* folder, size_t length)
{
    // Refused before anything is touched, so an overlong folder leaves both the field and the
    // stored value unchanged.
    if (length >= SettingsPathLength)
        return;
    // memmove allows `folder` to overlap the destination field.
    memmove(field, folder, length * sizeof(wchar_t));
    field[length] = L'\0';
    // The byte count includes the NUL. For example, a length of 5 writes 12 bytes, which ReadPath
    // accepts as already terminated.
    WriteValue(name, REG_SZ, field, static_cast<DWORD>((length + 1) * sizeof(wchar_t)));
}

void SaveInitialDirectory(wchar_t const* folder, size_t length)
{
    SavePath(L"InitialDirectory", g_settings.initialDirectory, folder, length);
}

void SaveSlideshowDirectory(wchar_t const* folder, size_t length)
{
    SavePath(L"SlideshowDirectory", g_settings.slideshowDirectory, folder, length);
}

void SaveWindowRect(WindowDimensions const& rect)
{
    g_settings.windowRect = rect;
    // Writes exactly sizeof(WindowDimensions) bytes, the only size LoadSettings accepts.
    WriteValue(L"WindowDimensions", REG_BINARY, &rect, sizeof rect);
}
