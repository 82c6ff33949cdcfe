#include "shell/AppStartup.h"

#include <objbase.h>
#include <shellapi.h>

#include <FreeImage.h>

#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "folder/FolderList.h"
#include "folder/FolderWatcher.h"
#include "folder/OpenFiles.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/GifAnimator.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/FullScreenView.h"
#include "shell/MainWindow.h"
#include "shell/Messages.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"

ViewerWindows g_windows;
ViewMode g_viewMode = Standard;
float g_dpiScaleX = 1.0f;
float g_dpiScaleY = 1.0f;

static wchar_t const AppTitle[] = L"Pelmora";
UINT const CursorNudgeDelay = 200;

// A row of the context menu: a command with its icon (0: none), or a separator (command 0).
struct ContextMenuItem {
    UINT command;
    int icon;
};

static ContextMenuItem const s_contextMenuItems[] = {
    {IDM_SAVE, IDI_SAVE},
    {IDM_DELETE, IDI_DELETE},
    {IDM_RENAME, IDI_RENAME},
    {0, 0},
    {IDM_FULL_SCREEN, 0},
    {IDM_SLIDESHOW, IDI_SLIDESHOW},
    {0, 0},
    {IDM_PREVIOUS, IDI_PREVIOUS},
    {IDM_NEXT, IDI_NEXT},
    {0, 0},
    {IDM_ACTUAL_SIZE, IDI_ACTUAL_SIZE},
    {IDM_FIT_TO_WINDOW, IDI_FIT_TO_WINDOW},
    {IDM_ZOOM_IN, IDI_ZOOM_IN},
    {IDM_ZOOM_OUT, IDI_ZOOM_OUT},
    {0, 0},
    {IDM_INITIAL_POSITION, 0},
    {IDM_ROTATE_LEFT, IDI_ROTATE_LEFT},
    {IDM_ROTATE_RIGHT, IDI_ROTATE_RIGHT},
    {IDM_ROTATE_180, IDI_ROTATE_180},
    {IDM_FLIP_HORIZONTAL, IDI_FLIP_HORIZONTAL},
    {IDM_FLIP_VERTICAL, IDI_FLIP_VERTICAL},
};

static struct {
    HACCEL accelerators;
    // A slot is null when its bitmap could not be made.
    HBITMAP menuBitmaps[ContextMenuBitmapCount];
} s_startup;

int32_t ScaleX(float size)
{
    return static_cast<int32_t>(size * g_dpiScaleX);
}

int32_t ScaleY(float size)
{
    return static_cast<int32_t>(size * g_dpiScaleY);
}

void FillTopLevelWindowClass(WNDCLASSEXW* windowClass)
{
    windowClass->hInstance = g_windows.appInstance;
    windowClass->hIcon =
        LoadIconW(g_windows.appInstance, MAKEINTRESOURCEW(IDI_APPLICATION_ICON));
    windowClass->hIconSm = static_cast<HICON>(LoadImageW(g_windows.appInstance,
                                                         MAKEINTRESOURCEW(IDI_APPLICATION_ICON),
                                                         IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    windowClass->hCursor = g_windows.arrowCursor;
}

HBITMAP CreateDibSection32(int32_t width, int32_t height, void** bits)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    *bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

static void ReadDpiScale()
{
    HDC const screen = GetDC(nullptr);
    g_dpiScaleX = static_cast<float>(GetDeviceCaps(screen, LOGPIXELSX)) / 96.0f;
    g_dpiScaleY = static_cast<float>(GetDeviceCaps(screen, LOGPIXELSY)) / 96.0f;
    ReleaseDC(nullptr, screen);
}

static void InitControlClasses()
{
    INITCOMMONCONTROLSEX controls = {sizeof controls,
                                     ICC_LINK_CLASS | ICC_TAB_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
}

// The image of an icon resource at exactly width x height in 32 bits, as the resource holds
// it (rows bottom-up, blue, green, red, alpha); null when the icon has none (another DPI).
static uint32_t const* FindExactIconImage(int icon, int width, int height)
{
    HINSTANCE const instance = g_windows.appInstance;
    HRSRC const group = FindResourceW(instance, MAKEINTRESOURCEW(icon), RT_GROUP_ICON);
    HGLOBAL const groupData = group ? LoadResource(instance, group) : nullptr;
    auto* const directory = groupData ? static_cast<BYTE*>(LockResource(groupData)) : nullptr;
    if (!directory)
        return nullptr;
    int const id = LookupIconIdFromDirectoryEx(directory, TRUE, width, height, LR_DEFAULTCOLOR);
    HRSRC const entry = FindResourceW(instance, MAKEINTRESOURCEW(id), RT_ICON);
    HGLOBAL const entryData = entry ? LoadResource(instance, entry) : nullptr;
    auto const* const header =
        entryData ? static_cast<BITMAPINFOHEADER const*>(LockResource(entryData)) : nullptr;
    size_t const pixelBytes = size_t{4} * static_cast<size_t>(width) * height;
    if (!header || SizeofResource(instance, entry) < sizeof *header + pixelBytes ||
        header->biSize != sizeof *header || header->biWidth != width ||
        header->biHeight != 2 * height || header->biBitCount != 32 ||
        header->biCompression != BI_RGB || header->biClrUsed != 0)
        return nullptr;
    return reinterpret_cast<uint32_t const*>(header + 1);
}

// All toolbar images side by side in one bitmap, added at once: adding the icons one by one
// has the system copy each icon and make bitmaps for it, a large part of start-up under Wine.
// False, with nothing added, when an icon has no image of exactly this size.
static bool AddToolbarImageStrip(HIMAGELIST images, int width, int height)
{
    uint32_t const* sources[TOOLBAR_IMAGE_COUNT];
    for (int i = 0; i < TOOLBAR_IMAGE_COUNT; ++i) {
        sources[i] = FindExactIconImage(IDI_TOOLBAR_FIRST + i, width, height);
        if (!sources[i])
            return false;
    }
    void* bits;
    HBITMAP const strip = CreateDibSection32(width * TOOLBAR_IMAGE_COUNT, height, &bits);
    if (!strip)
        return false;
    auto* const pixels = static_cast<uint32_t*>(bits);
    size_t const rowBytes = size_t{4} * static_cast<size_t>(width);
    for (size_t i = 0; i < TOOLBAR_IMAGE_COUNT; ++i)
        for (size_t row = 0; row < static_cast<size_t>(height); ++row)
            memcpy(pixels + (row * TOOLBAR_IMAGE_COUNT + i) * width, sources[i] + row * width,
                   rowBytes);
    bool const added = ImageList_Add(images, strip, nullptr) == 0;
    DeleteObject(strip);
    return added;
}

// The toolbar icons 106 to 127; the icon 106 + i gets the index i.
static void CreateToolbarImages()
{
    int const width = ScaleX(24);
    int const height = ScaleY(24);
    HIMAGELIST const images =
        ImageList_Create(width, height, ILC_COLOR32, TOOLBAR_IMAGE_COUNT, 0);
    g_windows.toolbarImages = images;
    if (AddToolbarImageStrip(images, width, height))
        return;
    // At a DPI the icons hold no image for, the system scales the nearest one.
    for (int i = 0; i < TOOLBAR_IMAGE_COUNT; ++i) {
        HICON const icon = static_cast<HICON>(
            LoadImageW(g_windows.appInstance, MAKEINTRESOURCEW(IDI_TOOLBAR_FIRST + i), IMAGE_ICON,
                       width, height, LR_DEFAULTCOLOR));
        ImageList_ReplaceIcon(images, -1, icon);
        DestroyIcon(icon);
    }
}

static void RegisterWindowClasses()
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    // Registered once per process: each registration would load another small icon.
    if (!GetClassInfoExW(g_windows.appInstance, L"StandardWindow", &existing))
        RegisterStandardWindowClass();
    RegisterFullWindowClass();
}

static void ShowFirstWindow(bool fullScreen, int showCommand)
{
    if (fullScreen) {
        g_viewMode = FullScreen;
        ShowWindow(g_windows.fullWindow, SW_SHOW);
        g_fullWindowState.startedInFullScreen = true;
    } else {
        g_viewMode = Standard;
        ShowWindow(g_windows.mainWindow,
                   (g_settings.options & OptionMaximized) ? SW_SHOWMAXIMIZED : showCommand);
    }
}

// The shown window is sized and painted, empty, before anything is decoded.
static void DispatchQueuedMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

static void SetUpFullScreenCursor()
{
    if (g_viewMode != FullScreen)
        return;
    if (g_settings.cursorMode == AlwaysVisible) {
        ShowWindow(g_windows.fullToolbar, SW_SHOW);
        return;
    }
    ShowCursor(FALSE);
    g_fullWindowState.cursorShown = false;
    SetTimer(g_windows.fullWindow, CursorNudgeTimer, CursorNudgeDelay, nullptr);
}

// A 32-bit bitmap of the menu's bitmap size with the icon drawn centred in it, or null.
static HBITMAP CreateMenuBitmap(int icon)
{
    int const width = ScaleX(16);
    int const height = ScaleY(16);
    int const iconWidth = width - width % 8;
    int const iconHeight = height - height % 8;
    void* bits;
    HBITMAP const bitmap = CreateDibSection32(width, height, &bits);
    if (!bitmap)
        return nullptr;
    HDC const dc = g_windows.canvasDC;
    HGDIOBJ const initial = SelectObject(dc, bitmap);
    HICON const image = static_cast<HICON>(LoadImageW(g_windows.appInstance,
                                                      MAKEINTRESOURCEW(icon), IMAGE_ICON,
                                                      iconWidth, iconHeight, LR_DEFAULTCOLOR));
    DrawIconEx(dc, (width % 8) / 2, (height % 8) / 2, image, iconWidth, iconHeight, 0, nullptr,
               DI_NORMAL);
    DestroyIcon(image);
    SelectObject(dc, initial);
    return bitmap;
}

static void BuildContextMenu()
{
    HMENU const menu = CreatePopupMenu();
    g_windows.contextMenu = menu;
    for (ContextMenuItem const& item : s_contextMenuItems) {
        if (item.command == 0)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(menu, MF_STRING, item.command, FindCommand(item.command)->menuText);
    }
    MENUINFO menuInfo = {};
    menuInfo.cbSize = sizeof menuInfo;
    menuInfo.fMask = MIM_STYLE;
    menuInfo.dwStyle = MNS_CHECKORBMP;
    SetMenuInfo(menu, &menuInfo);

    int slot = 0;
    for (ContextMenuItem const& item : s_contextMenuItems) {
        if (item.icon == 0)
            continue;
        HBITMAP const bitmap = CreateMenuBitmap(item.icon);
        s_startup.menuBitmaps[slot++] = bitmap;
        if (!bitmap)
            continue;
        MENUITEMINFOW itemInfo = {};
        itemInfo.cbSize = sizeof itemInfo;
        itemInfo.fMask = MIIM_BITMAP;
        itemInfo.hbmpItem = bitmap;
        SetMenuItemInfoW(menu, item.command, FALSE, &itemInfo);
    }
    if (g_viewMode == FullScreen)
        CheckMenuItem(menu, IDM_FULL_SCREEN, MF_BYCOMMAND | MF_CHECKED);
    // Made after the command-line file is shown: Save takes the state of the image.
    UpdateSaveCommandState();
}

static void ShowLoadFailure(HWND owner, LoadResult result)
{
    ShowCursor(TRUE);
    ReportLoadFailure(owner, result);
    ShowCursor(FALSE);
}

// The full path of `argument` (a relative one is taken from the current folder) into `path`;
// false when it is longer than a stored path may be.
static bool GetFullFilePath(wchar_t const* argument, wchar_t (&path)[MAX_PATH + 1])
{
    if (wcslen(argument) > MaxFilePathLength)
        return false;
    DWORD const length = GetFullPathNameW(argument, MAX_PATH + 1, path, nullptr);
    return length != 0 && length <= MaxFilePathLength;
}

// The first argument of the command line, decoded on a thread of its own while the windows
// are made: the decoding is the longest step of a start-up with a file.
static struct {
    // CommandLineToArgvW split the command line; else nothing is opened.
    bool split;
    // The first argument made a full path short enough to keep; else it fails to load.
    bool havePath;
    wchar_t path[MAX_PATH + 1];
    // Null when the thread could not be started: the file is then decoded where it is loaded.
    HANDLE decodeThread;
    DecodedFile* decoded;
} s_commandLineFile;

static DWORD WINAPI DecodeCommandLineFile(void*)
{
    s_commandLineFile.decoded = DecodeImageFile(s_commandLineFile.path);
    return 0;
}

// Only the decoding runs ahead: it reads nothing the GUI thread writes and shows nothing.
static void StartCommandLineDecode(wchar_t const* commandLine)
{
    s_commandLineFile = {};
    int count = 0;
    wchar_t** const arguments = CommandLineToArgvW(commandLine, &count);
    if (!arguments)
        return;
    s_commandLineFile.split = true;
    s_commandLineFile.havePath = count > 0 && GetFullFilePath(arguments[0], s_commandLineFile.path);
    LocalFree(arguments);
    if (s_commandLineFile.havePath)
        s_commandLineFile.decodeThread =
            CreateThread(nullptr, 0, DecodeCommandLineFile, nullptr, 0, nullptr);
}

// What the decoding made, once it has ended.
static DecodedFile* TakeDecodedCommandLineFile()
{
    HANDLE const thread = s_commandLineFile.decodeThread;
    if (!thread)
        return DecodeImageFile(s_commandLineFile.path);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    s_commandLineFile.decodeThread = nullptr;
    return s_commandLineFile.decoded;
}

static void OpenCommandLineFile()
{
    if (!s_commandLineFile.split)
        return;
    HWND const view = g_viewMode == FullScreen ? g_windows.fullWindow : g_windows.imageWindow;
    wchar_t* const path = s_commandLineFile.path;
    LoadResult const result = s_commandLineFile.havePath
                                  ? LoadDecodedFile(TakeDecodedCommandLineFile(), view)
                                  : LoadFailed;
    if (result == LoadOk) {
        SetCurrentFilePath(path);
        WatchAndListFolder(path);
        // Before the title is made: the lookup may give the file its stored name.
        FindCurrentNode();
        OnImageLoaded(view);
    } else {
        ShowLoadFailure(view, result);
    }
}

void StartUp(HINSTANCE instance, wchar_t const* commandLine, int showCommand)
{
    g_windows.appInstance = instance;
    // Blanks alone count as no command line.
    while (*commandLine == L' ' || *commandLine == L'\t')
        ++commandLine;
    bool const haveCommandLine = *commandLine != L'\0';
    if (haveCommandLine) {
        FreeImage_Initialise(FALSE);
        StartCommandLineDecode(commandLine);
    }
    LoadSettings();
    g_windows.appTitle = AppTitle;
    ReadDpiScale();
    CreateBackgroundBrushes();
    g_windows.arrowCursor = LoadCursorW(nullptr, IDC_ARROW);
    InitControlClasses();
    CreateToolbarImages();
    RegisterWindowClasses();
    CreateStandardWindow();

    // What the first paint does not show is made after it: the full-screen window (unless it
    // is the one shown), the context menu, COM and the accelerators.
    bool const fullScreenFirst =
        haveCommandLine && (g_settings.options & OptionFullScreenAtStart) != 0;
    if (fullScreenFirst)
        CreateFullWindow();
    ShowFirstWindow(fullScreenFirst, showCommand);
    SetCursor(g_windows.arrowCursor);
    DispatchQueuedMessages();
    if (!fullScreenFirst)
        CreateFullWindow();
    SetUpFullScreenCursor();

    g_windows.canvasDC = CreateCompatibleDC(nullptr);
    g_windows.compositeDC = CreateCompatibleDC(nullptr);
    g_viewSizes.hScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    g_viewSizes.vScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    if (haveCommandLine) {
        OpenCommandLineFile();
        UpdateWindow(g_viewMode == FullScreen ? g_windows.fullWindow : g_windows.mainWindow);
    } else {
        FreeImage_Initialise(FALSE);
    }
    BuildContextMenu();
    CoInitialize(nullptr);
    s_startup.accelerators = LoadAcceleratorsW(instance, L"ACCELERATORS_TABLE");
}

void RunMessageLoop()
{
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        HWND const target = msg.hwnd;
        bool const topLevel = target && (target == g_windows.mainWindow ||
                                         target == g_windows.fullWindow);
        if (topLevel && TranslateAcceleratorW(target, s_startup.accelerators, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The window left open at the end; its destruction posts one more WM_QUIT, taken off again.
static void DestroyRemainingWindows()
{
    for (HWND* window : {&g_windows.fullWindow, &g_windows.mainWindow}) {
        if (*window && IsWindow(*window))
            DestroyWindow(*window);
        *window = nullptr;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

void ShutDown()
{
    CoUninitialize();
    ReleaseImage();
    ReleaseDisplayBuffers();
    FreeImage_DeInitialise();
    FreeFileList();
    EndFolderWatchThread();
    CloseSettingsKey();
    DestroyRemainingWindows();

    AnimationCanvas& canvas = g_animationCanvas;
    if (canvas.canvasOldBitmap) {
        DeleteObject(SelectObject(g_windows.canvasDC, canvas.canvasOldBitmap));
        canvas.canvasOldBitmap = nullptr;
    }
    DeleteCompositeBitmap();
    DestroyMenu(g_windows.contextMenu);
    g_windows.contextMenu = nullptr;
    for (HBITMAP& bitmap : s_startup.menuBitmaps) {
        if (bitmap)
            DeleteObject(bitmap);
        bitmap = nullptr;
    }
    ImageList_Destroy(g_windows.toolbarImages);
    g_windows.toolbarImages = nullptr;
    if (canvas.backgroundBrush) {
        DeleteObject(canvas.backgroundBrush);
        canvas.backgroundBrush = nullptr;
    }
    DeleteBackgroundBrushes();
    DeleteDC(g_windows.compositeDC);
    DeleteDC(g_windows.canvasDC);
    g_windows.compositeDC = nullptr;
    g_windows.canvasDC = nullptr;
}
