// Start-up, the message loop and shutdown, in-process: the program's own StartUp,
// RunMessageLoop and ShutDown with this executable's copy of the program's resources.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "folder/FolderList.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/FullScreenView.h"
#include "shell/Messages.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"
#include "support/TestSupport.h"
#include "support/ViewerSession.h"

namespace {

// Text of the message box expected when a command-line file cannot be opened; the Missing,
// Damaged, TooLong and TooLongWhenFull cases compare against it exactly, with an error icon.
wchar_t const LoadFailedText[] =
    L"Failed to open the file. Perhaps it has an unsupported format or is damaged.";
// Only the Empty case expects this text, and with a warning icon instead of an error icon.
wchar_t const EmptyFileText[] = L"The image cannot be loaded because the file is empty.";

// Quotes a path so that a folder or file name with spaces reaches StartViewer as one argument.
std::wstring Quoted(std::wstring const& path)
{
    return L"\"" + path + L"\"";
}

// Writes a FreeImage pattern bitmap as a PNG; the defaults give a 40×30 opaque 24-bit image.
// ASSERT_TRUE in a void helper returns only from this helper, so the calling test goes on after a
// failed write.
void WriteImageFile(std::wstring const& path, int width = 40, int height = 30, int bpp = 24,
                    bool opaque = true)
{
    FIBITMAP* bitmap = MakePatternBitmap(width, height, bpp, opaque);
    ASSERT_TRUE(WriteImage(bitmap, FIF_PNG, path));
    FreeImage_Unload(bitmap);
}

// TB_GETSTATE returns all of a button's state flags; the tests compare the whole value, so
// TBSTATE_ENABLED alone also means not pressed and not indeterminate.
int ButtonState(HWND toolbar, UINT command)
{
    return static_cast<int>(SendMessageW(toolbar, TB_GETSTATE, command, 0));
}

// Every test starts from cleared settings, Options stored as 0 and reset viewer globals, so no
// stored option of an earlier test reaches the next one.
class AppStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureFreeImage();
        ClearSettings();
        // With 0, the viewer neither opens maximized nor in full screen unless a test writes its
        // own Options value.
        WriteSettingsDword(L"Options", 0);
        ResetViewerState();
    }

    void TearDown() override
    {
        // Closes only a viewer whose standard window still exists; tests that end the viewer
        // themselves leave the handle null.
        if (g_windows.mainWindow)
            CloseViewer();
        // Moves off the current directory that MakesARelativePathFull and the TooLongWhenFull case
        // set to a temporary folder, which is removed with its fixture.
        SetCurrentDirectoryW(L"C:\\");
    }
};

// One case: the command line given to StartViewer and the Options value stored before start.
struct EmptyCommandLineCase {
    wchar_t const* commandLine;
    DWORD options;
};

class EmptyCommandLineTest : public AppStartupTest,
                             public ::testing::WithParamInterface<EmptyCommandLineCase> {};

// With nothing to open, the standard window is shown with no decoded image, whatever the options
// say, and is maximized exactly when OptionMaximized is set.
TEST_P(EmptyCommandLineTest, OpensTheStandardWindowWithNoImage)
{
    WriteSettingsDword(L"Options", GetParam().options);
    StartViewer(GetParam().commandLine);

    EXPECT_TRUE(IsWindowVisible(g_windows.mainWindow));
    EXPECT_FALSE(IsWindowVisible(g_windows.fullWindow));
    EXPECT_EQ(g_viewMode, Standard);
    EXPECT_FALSE(g_fullWindowState.startedInFullScreen);
    EXPECT_EQ(WindowTitle(g_windows.mainWindow), L"Pelmora");
    EXPECT_EQ(g_imageDocument.currentDecoded, nullptr);
    // Next is indeterminate alone, as there is no folder list to step through; Open stays plainly
    // enabled.
    EXPECT_EQ(ButtonState(g_windows.mainToolbar, IDM_NEXT), TBSTATE_INDETERMINATE);
    EXPECT_EQ(ButtonState(g_windows.mainToolbar, IDM_OPEN), TBSTATE_ENABLED);
    // Compared as bools because IsZoomed may return any nonzero BOOL.
    EXPECT_EQ(IsZoomed(g_windows.mainWindow) != FALSE,
              (GetParam().options & OptionMaximized) != 0);
}

// Empty text, only spaces and a tab, full screen at start without a file, and maximized.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, EmptyCommandLineTest,
    ::testing::Values(EmptyCommandLineCase{L"", 0}, EmptyCommandLineCase{L"  \t ", 0},
                      // Full screen at start needs an image on the command line.
                      EmptyCommandLineCase{L"", OptionFullScreenAtStart},
                      EmptyCommandLineCase{L"", OptionMaximized}));

// A stored window rectangle on no screen, as after a monitor was unplugged: the standard
// window opens where the system places a new one, on the screen.
TEST_F(AppStartupTest, AStoredRectangleOnNoScreenOpensTheWindowOnTheScreen)
{
    // Coordinates far outside any monitor, with a plain 640×480 size.
    WindowDimensions const offScreen = {-30000, 40000, 640, 480};
    // Stored as the raw bytes of the struct, the same REG_BINARY form the viewer reads back.
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Pelmora", L"WindowDimensions", REG_BINARY,
                    &offScreen, sizeof offScreen);
    StartViewer(L"");
    RECT window = {};
    GetWindowRect(g_windows.mainWindow, &window);
    // Only the primary screen's rectangle is checked; any overlap with it passes, the window need
    // not lie wholly on it.
    RECT const screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT common;
    EXPECT_TRUE(IntersectRect(&common, &window, &screen));
}

// The toolbar images are added as one strip; each must look exactly as its icon drawn by the
// system at the toolbar's size.
TEST_F(AppStartupTest, ToolbarImagesAreTheIconsAsTheSystemDrawsThem)
{
    StartViewer(L"");
    HIMAGELIST const images = g_windows.toolbarImages;
    // The strip must hold exactly one image per toolbar icon.
    ASSERT_EQ(ImageList_GetImageCount(images), TOOLBAR_IMAGE_COUNT);
    int width = 0;
    int height = 0;
    ImageList_GetIconSize(images, &width, &height);

    // One memory DC serves both drawings of each image, with a fresh DIB selected each time.
    HDC const dc = CreateCompatibleDC(nullptr);
    // Over a background of its own colour, so that wrong alpha shows.
    auto draw = [&](auto paint) {
        // Receives the DIB section's pixel memory, read after the drawing below.
        void* bits;
        HBITMAP const bitmap = CreateDibSection32(width, height, &bits);
        HGDIOBJ const old = SelectObject(dc, bitmap);
        RECT const all = {0, 0, width, height};
        // A fixed opaque colour; an image whose alpha is wrong blends into it differently from the
        // icon drawn by the system.
        HBRUSH const background = CreateSolidBrush(RGB(90, 160, 230));
        FillRect(dc, &all, background);
        DeleteObject(background);
        paint();
        // Batched GDI drawing must reach the DIB memory before it is read.
        GdiFlush();
        auto const* pixels = static_cast<uint32_t const*>(bits);
        // Copied before the bitmap is deleted, since `bits` points into that bitmap's memory.
        std::vector<uint32_t> copy(pixels, pixels + width * height);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        return copy;
    };
    for (int i = 0; i < TOOLBAR_IMAGE_COUNT; ++i) {
        SCOPED_TRACE(i);
        std::vector<uint32_t> const listed =
            draw([&] { ImageList_Draw(images, i, dc, 0, 0, ILD_NORMAL); });
        // The same icon resource, loaded at the image list's size, is the reference for image i.
        HICON const icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TOOLBAR_FIRST + i),
                       IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr);
        std::vector<uint32_t> const drawn =
            draw([&] { DrawIconEx(dc, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL); });
        DestroyIcon(icon);
        int differing = 0;
        for (size_t p = 0; p < drawn.size(); ++p) {
            // Shifts 0, 8 and 16 take blue, green and red of each 32-bit pixel; the alpha byte is
            // not compared. A channel differs when off by more than 2: 120 against 123 counts, 120
            // against 122 does not.
            for (int shift : {0, 8, 16}) {
                int const a = (listed[p] >> shift) & 0xFF;
                int const b = (drawn[p] >> shift) & 0xFF;
                differing += std::abs(a - b) > 2;
            }
        }
        EXPECT_EQ(differing, 0);
    }
    DeleteDC(dc);
}

TEST_F(AppStartupTest, BuildsTheContextMenuWithItsBitmaps)
{
    StartViewer(L"");
    HMENU const menu = g_windows.contextMenu;
    // 21 positions: 17 commands and 4 separators, listed in order in `rows`.
    ASSERT_EQ(GetMenuItemCount(menu), 21);

    MENUINFO menuInfo = {};
    menuInfo.cbSize = sizeof menuInfo;
    menuInfo.fMask = MIM_STYLE;
    ASSERT_TRUE(GetMenuInfo(menu, &menuInfo));
    // MNS_CHECKORBMP lets items share one column for a check mark or a bitmap.
    EXPECT_TRUE(menuInfo.dwStyle & MNS_CHECKORBMP);

    struct Row {
        UINT command;  // 0: separator
        bool bitmap;
    };
    // Fifteen rows expect a bitmap; only full screen and initial position have none.
    Row const rows[] = {
        {IDM_SAVE, true},          {IDM_DELETE, true},          {IDM_RENAME, true},
        {0, false},                {IDM_FULL_SCREEN, false},    {IDM_SLIDESHOW, true},
        {0, false},                {IDM_PREVIOUS, true},        {IDM_NEXT, true},
        {0, false},                {IDM_ACTUAL_SIZE, true},     {IDM_FIT_TO_WINDOW, true},
        {IDM_ZOOM_IN, true},       {IDM_ZOOM_OUT, true},        {0, false},
        {IDM_INITIAL_POSITION, false}, {IDM_ROTATE_LEFT, true}, {IDM_ROTATE_RIGHT, true},
        {IDM_ROTATE_180, true},    {IDM_FLIP_HORIZONTAL, true}, {IDM_FLIP_VERTICAL, true},
    };
    int bitmaps = 0;
    for (int position = 0; position < 21; ++position) {
        SCOPED_TRACE(position);
        Row const& row = rows[position];
        wchar_t text[64] = {};
        MENUITEMINFOW item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_BITMAP | MIIM_STATE;
        item.dwTypeData = text;
        item.cch = 64;
        // TRUE: the item is read by position, so the order of the menu is checked too.
        ASSERT_TRUE(GetMenuItemInfoW(menu, position, TRUE, &item));
        if (row.command == 0) {
            EXPECT_TRUE(item.fType & MFT_SEPARATOR);
            continue;
        }
        EXPECT_EQ(item.wID, row.command);
        // The text must be the command table's own menu text for that command.
        EXPECT_STREQ(text, FindCommand(row.command)->menuText);
        // In a viewer started without an image, no item starts checked, full screen included.
        EXPECT_FALSE(item.fState & MFS_CHECKED);
        if (!row.bitmap) {
            EXPECT_EQ(item.hbmpItem, nullptr);
            continue;
        }
        ++bitmaps;
        DIBSECTION section = {};
        // GetObjectW fills all of a DIBSECTION only for a DIB section, so equal sizes also prove
        // bmBits can be read below.
        ASSERT_EQ(GetObjectW(item.hbmpItem, sizeof section, &section), int{sizeof section});
        EXPECT_EQ(section.dsBm.bmWidth, ScaleX(16));
        EXPECT_EQ(section.dsBm.bmHeight, ScaleY(16));
        EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
        // The icon was drawn: some pixels are not transparent.
        auto const* pixels = static_cast<uint32_t const*>(section.dsBm.bmBits);
        int opaque = 0;
        // Counts pixels whose top byte, the alpha, is nonzero; a 16×16 bitmap has 256 pixels, so
        // more than 16 means the icon was drawn.
        for (int i = 0; i < section.dsBm.bmWidth * section.dsBm.bmHeight; ++i)
            opaque += (pixels[i] >> 24) != 0;
        EXPECT_GT(opaque, 16);
    }
    // The 15 bitmaps counted above must equal the viewer's own ContextMenuBitmapCount.
    EXPECT_EQ(bitmaps, ContextMenuBitmapCount);
}

TEST_F(AppStartupTest, MakesTheSharedObjects)
{
    StartViewer(L"");
    HDC const screen = GetDC(nullptr);
    // The scale is the logical DPI over 96: 144 DPI gives 1.5, 120 gives 1.25.
    EXPECT_FLOAT_EQ(g_dpiScaleX, GetDeviceCaps(screen, LOGPIXELSX) / 96.0f);
    EXPECT_FLOAT_EQ(g_dpiScaleY, GetDeviceCaps(screen, LOGPIXELSY) / 96.0f);
    ReleaseDC(nullptr, screen);

    EXPECT_EQ(g_windows.appInstance, GetModuleHandleW(nullptr));
    EXPECT_STREQ(g_windows.appTitle, L"Pelmora");
    EXPECT_EQ(g_windows.arrowCursor, LoadCursorW(nullptr, IDC_ARROW));
    // 22 images at the 24-pixel base size, scaled by the DPI just checked.
    EXPECT_EQ(ImageList_GetImageCount(g_windows.toolbarImages), 22);
    int width = 0;
    int height = 0;
    ImageList_GetIconSize(g_windows.toolbarImages, &width, &height);
    EXPECT_EQ(width, ScaleX(24));
    EXPECT_EQ(height, ScaleY(24));
    // Both drawing DCs exist from start-up as memory DCs, before any image is shown.
    EXPECT_EQ(GetObjectType(g_windows.compositeDC), static_cast<DWORD>(OBJ_MEMDC));
    EXPECT_EQ(GetObjectType(g_windows.canvasDC), static_cast<DWORD>(OBJ_MEMDC));
    EXPECT_EQ(g_viewSizes.hScrollHeight, GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(g_viewSizes.vScrollWidth, GetSystemMetrics(SM_CXVSCROLL));
    // Each of the three background brushes must be a live brush object.
    for (HBRUSH brush : {g_settings.standardBrush, g_settings.fullBrush, g_settings.slideshowBrush})
        EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));

    // The file-name font, selected into the full-screen window's own device context.
    HDC const fullDC = g_windows.fullWindowDC;
    ASSERT_NE(fullDC, nullptr);
    // The file-name font must be the font currently selected in that DC, with the text colour and
    // transparent mode set alongside it.
    EXPECT_EQ(GetCurrentObject(fullDC, OBJ_FONT), g_fullWindowState.fileNameFont);
    LOGFONTW font = {};
    GetObjectW(g_fullWindowState.fileNameFont, sizeof font, &font);
    // A positive height of 20 is a cell height in logical units, not scaled by these checks.
    EXPECT_EQ(font.lfHeight, 20);
    EXPECT_STREQ(font.lfFaceName, L"Verdana");
    EXPECT_EQ(GetTextColor(fullDC), FileNameColor);
    EXPECT_EQ(GetBkMode(fullDC), TRANSPARENT);
    EXPECT_EQ(GetObjectType(g_windows.toolbarFont), static_cast<DWORD>(OBJ_FONT));

    // Both window classes carry the shared arrow cursor and a large and a small icon.
    for (wchar_t const* className : {L"StandardWindow", L"FullWindow"}) {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        ASSERT_TRUE(GetClassInfoExW(g_windows.appInstance, className, &windowClass));
        EXPECT_EQ(windowClass.hCursor, g_windows.arrowCursor);
        EXPECT_NE(windowClass.hIcon, nullptr);
        EXPECT_NE(windowClass.hIconSm, nullptr);
    }
    // The full-screen window waits, hidden and maximized, with its toolbar hidden.
    EXPECT_TRUE(IsZoomed(g_windows.fullWindow));
    // The full-screen toolbar starts hidden, and the page edit box is its child.
    EXPECT_FALSE(IsWindowVisible(g_windows.fullToolbar));
    EXPECT_EQ(GetParent(g_windows.fullPageEdit), g_windows.fullToolbar);
}

// Three PNGs in one temporary folder, so an image opened from it has neighbours for Previous and
// Next.
class CommandLineImageTest : public AppStartupTest {
protected:
    void SetUp() override
    {
        AppStartupTest::SetUp();
        for (wchar_t const* name : {L"a.png", L"b.png", L"c.png"})
            WriteImageFile(folder_.File(name));
    }

    // Built with the fixture, before SetUp writes into it.
    TempFolder folder_{L"pelmora-startup"};
};

TEST_F(CommandLineImageTest, OpensTheFirstArgumentAndListsItsFolder)
{
    // Only b.png is opened; the second argument must not replace it.
    StartViewer(Quoted(folder_.File(L"b.png")) + L" " + Quoted(folder_.File(L"c.png")));

    EXPECT_EQ(WindowTitle(g_windows.mainWindow), L"b.png - Pelmora");
    EXPECT_EQ(std::wstring(g_currentFile.filePath), folder_.File(L"b.png"));
    EXPECT_STREQ(g_currentFile.fileName, L"b.png");
    // The directory part includes its trailing backslash: for a folder "C:\t\x" of 6 characters
    // the length is 7.
    EXPECT_EQ(g_currentFile.directoryLength, folder_.Path().size() + 1);
    ASSERT_NE(g_folderList.currentNode, nullptr);
    EXPECT_STREQ(g_folderList.currentNode->name, L"b.png");
    EXPECT_NE(g_displayImage.pixels, nullptr);
    // Next is enabled since c.png follows b.png in the folder.
    EXPECT_EQ(ButtonState(g_windows.mainToolbar, IDM_NEXT), TBSTATE_ENABLED);
}

// The file is decoded while the windows are made; what is shown must be what loading the same
// file into the same view shows, in the standard window and in full screen.
TEST_F(CommandLineImageTest, ShowsTheFileAsLoadingItIntoTheViewDoes)
{
    // A large 2400×1500 JPEG, so that the display is built through a resize buffer, as asserted
    // below.
    FIBITMAP* photo = MakePatternBitmap(2400, 1500, 24);
    std::wstring const path = folder_.File(L"photo.jpg");
    ASSERT_TRUE(WriteImage(photo, FIF_JPEG, path, JPEG_QUALITYGOOD));
    FreeImage_Unload(photo);
    // Once in the maximized standard window, once in full screen at start.
    for (DWORD options : {DWORD{OptionMaximized}, DWORD{OptionFullScreenAtStart}}) {
        SCOPED_TRACE(options);
        // Each pass starts from fresh globals, since the pass before closed its viewer at its end.
        ResetViewerState();
        WriteSettingsDword(L"Options", options);
        StartViewer(Quoted(path));
        // Loaded images go to the image child window in the standard view and to the full window
        // itself in full screen; the frame carries the title.
        HWND const view = options == OptionMaximized ? g_windows.imageWindow : g_windows.fullWindow;
        HWND const frame = options == OptionMaximized ? g_windows.mainWindow : g_windows.fullWindow;
        EXPECT_EQ(WindowTitle(frame), L"photo.jpg - Pelmora");
        ASSERT_NE(g_displayImage.resizeBuffer, nullptr);
        // Copies displayStride × builtHeight bytes, every row of the built display including its
        // padding.
        auto const shown = [] {
            DisplayImage const& display = g_displayImage;
            size_t const bytes = size_t{display.displayStride} * display.builtHeight;
            return std::vector<uint8_t>(display.pixels, display.pixels + bytes);
        };
        std::vector<uint8_t> const started = shown();
        // A copy, so the reload below cannot change what is compared.
        DisplayImage const startedDisplay = g_displayImage;
        double const startedZoom = g_viewGeometry.currentZoom;

        // Loading the same file into the same view must give the same built size, placement, zoom
        // and every byte as start-up did.
        ASSERT_EQ(LoadImageFile(path.c_str(), view), LoadOk);
        EXPECT_EQ(g_displayImage.builtWidth, startedDisplay.builtWidth);
        EXPECT_EQ(g_displayImage.builtHeight, startedDisplay.builtHeight);
        EXPECT_TRUE(EqualRect(&g_displayImage.placement, &startedDisplay.placement));
        EXPECT_EQ(g_viewGeometry.currentZoom, startedZoom);
        EXPECT_TRUE(shown() == started);
        CloseViewer();
    }
}

TEST_F(CommandLineImageTest, MakesARelativePathFull)
{
    // A bare name is resolved against this directory; TearDown moves off it again.
    ASSERT_TRUE(SetCurrentDirectoryW(folder_.Path().c_str()));
    StartViewer(L"c.png");

    EXPECT_EQ(std::wstring(g_currentFile.filePath), folder_.File(L"c.png"));
    EXPECT_STREQ(g_currentFile.fileName, L"c.png");
    ASSERT_NE(g_folderList.currentNode, nullptr);
    EXPECT_STREQ(g_folderList.currentNode->name, L"c.png");
}

TEST_F(CommandLineImageTest, FindsAFileNamedInAnotherCase)
{
    // Named in upper case; the folder list and title must use the name as it is stored, b.png.
    StartViewer(Quoted(folder_.File(L"B.PNG")));

    ASSERT_NE(g_folderList.currentNode, nullptr);
    EXPECT_STREQ(g_folderList.currentNode->name, L"b.png");
    EXPECT_EQ(WindowTitle(g_windows.mainWindow), L"b.png - Pelmora");
}

TEST_F(CommandLineImageTest, OpensInFullScreenWhenTheOptionSaysSo)
{
    struct Case {
        DWORD cursorMode;
        bool toolbarShown;
    };
    // AlwaysVisible shows the toolbar and cursor at once; the two other modes start hidden and set
    // the nudge timer.
    for (Case const& test : {Case{AlwaysHidden, false}, Case{HideAfterDelay, false},
                             Case{AlwaysVisible, true}}) {
        SCOPED_TRACE(test.cursorMode);
        ResetViewerState();
        WriteSettingsDword(L"Options", OptionFullScreenAtStart | OptionMaximized);
        WriteSettingsDword(L"CursorMode", test.cursorMode);
        StartViewer(Quoted(folder_.File(L"a.png")));

        EXPECT_EQ(g_viewMode, FullScreen);
        EXPECT_TRUE(IsWindowVisible(g_windows.fullWindow));
        EXPECT_FALSE(IsWindowVisible(g_windows.mainWindow));
        EXPECT_TRUE(g_fullWindowState.startedInFullScreen);
        EXPECT_EQ(WindowTitle(g_windows.fullWindow), L"a.png - Pelmora");
        EXPECT_TRUE(GetMenuState(g_windows.contextMenu, IDM_FULL_SCREEN, MF_BYCOMMAND) &
                    MF_CHECKED);
        EXPECT_EQ(ButtonState(g_windows.fullToolbar, IDM_FULL_SCREEN),
                  TBSTATE_ENABLED | TBSTATE_PRESSED);
        EXPECT_EQ(IsWindowVisible(g_windows.fullToolbar) != FALSE, test.toolbarShown);
        EXPECT_EQ(g_fullWindowState.cursorShown, test.toolbarShown);
        // The cursor nudge timer must be pending exactly when the cursor starts hidden.
        EXPECT_EQ(TakeTimer(g_windows.fullWindow, CursorNudgeTimer), !test.toolbarShown);

        // Esc ends the program that opened in full screen.
        SendMessageW(g_windows.fullWindow, WM_KEYDOWN, VK_ESCAPE, 0);
        // Escape destroys the full window before SendMessageW returns.
        EXPECT_FALSE(IsWindow(g_windows.fullWindow));
        // Finishes this run, whose windows Escape has already destroyed.
        FinishViewer();
    }
}

TEST_F(CommandLineImageTest, NudgesTheCursorAfterOpeningInFullScreen)
{
    WriteSettingsDword(L"Options", OptionFullScreenAtStart);
    WriteSettingsDword(L"CursorMode", HideAfterDelay);
    // A known start, so the one-pixel nudge shows as x going from 300 to 301.
    SetCursorPos(300, 200);
    StartViewer(Quoted(folder_.File(L"a.png")));

    POINT cursor = {};
    // Pumps messages for up to 3000 ms until the timer has moved the cursor one pixel right.
    EXPECT_TRUE(PumpMessagesUntil([&] {
        GetCursorPos(&cursor);
        return cursor.x == 301;
    }, 3000));
    EXPECT_EQ(cursor.y, 200);
    // The stored position is the nudged one, so the mouse message it causes compares equal to it.
    EXPECT_EQ(g_fullWindowState.lastCursorPos, PackCursorPosition(cursor));
    // Runs 300 ms more so that mouse message is handled before the checks.
    PumpMessagesUntil([] { return false; }, 300);
    // The mouse message that follows the nudge is no movement: nothing is shown.
    EXPECT_FALSE(g_fullWindowState.cursorShown);
    EXPECT_FALSE(IsWindowVisible(g_windows.fullToolbar));
}

struct FailureCase {
    char const* name;
    // Builds the command line in the folder.
    std::wstring (*commandLine)(TempFolder const& folder);
    wchar_t const* text;
    UINT icon;
};

class CommandLineFailureTest : public AppStartupTest,
                               public ::testing::WithParamInterface<FailureCase> {
protected:
    TempFolder folder_{L"pelmora-startup-failure"};
};

TEST_P(CommandLineFailureTest, IsReportedAndTheViewerRunsWithoutImage)
{
    // Each failure is tried in the standard window and with full screen at start.
    for (DWORD options : {DWORD{0}, DWORD{OptionFullScreenAtStart}}) {
        SCOPED_TRACE(options);
        ResetViewerState();
        WriteSettingsDword(L"Options", options);
        // Captures the message boxes of this pass only; it ends with the iteration.
        MessageBoxCapture boxes;
        StartViewer(GetParam().commandLine(folder_));

        // With full screen at start, the full window is shown and owns the box even though no
        // image was loaded.
        HWND const view = options ? g_windows.fullWindow : g_windows.mainWindow;
        // Exactly one box per failed start.
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, GetParam().text);
        EXPECT_EQ(boxes.Boxes()[0].caption, L"Pelmora");
        EXPECT_EQ(boxes.Boxes()[0].icon, GetParam().icon);
        // Over the window shown, which is already on screen.
        EXPECT_EQ(boxes.Boxes()[0].owner, view);
        EXPECT_TRUE(boxes.Boxes()[0].ownerVisible);
        EXPECT_EQ(g_imageDocument.currentDecoded, nullptr);
        // No directory, folder list or decoded image is kept from the failed file.
        EXPECT_EQ(g_currentFile.directoryLength, 0);
        EXPECT_EQ(g_folderList.firstNode, nullptr);
        EXPECT_TRUE(IsWindowVisible(view));
        EXPECT_EQ(WindowTitle(view), L"Pelmora");
        CloseViewer();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CommandLineFailureTest,
    ::testing::Values(
        FailureCase{"Missing",
                    [](TempFolder const& folder) { return Quoted(folder.File(L"none.png")); },
                    LoadFailedText, MB_ICONERROR},
        FailureCase{"Empty",
                    [](TempFolder const& folder) {
                        // A file of zero bytes.
                        WriteBytes(folder.File(L"empty.png"), "", 0);
                        return Quoted(folder.File(L"empty.png"));
                    },
                    EmptyFileText, MB_ICONWARNING},
        FailureCase{"Damaged",
                    [](TempFolder const& folder) {
                        // The 8-byte PNG signature followed by text; 17 bytes also writes the
                        // literal's terminating null.
                        WriteBytes(folder.File(L"bad.png"), "\x89PNG\r\n\x1a\n garbage", 17);
                        return Quoted(folder.File(L"bad.png"));
                    },
                    LoadFailedText, MB_ICONERROR},
        // Longer than a stored path may be: refused before anything is read.
        FailureCase{"TooLong",
                    [](TempFolder const& folder) {
                        // 300 characters in the name alone make the path longer than MAX_PATH,
                        // 260.
                        return Quoted(folder.Path() + L"\\" + std::wstring(300, L'x') + L".png");
                    },
                    LoadFailedText, MB_ICONERROR},
        // Short as typed, too long once made full.
        FailureCase{"TooLongWhenFull",
                    [](TempFolder const& folder) {
                        SetCurrentDirectoryW(folder.Path().c_str());
                        // Characters a bare name may have once the folder and its backslash are
                        // joined in front: a 40-character folder leaves 260 - 1 - 41 = 218.
                        size_t const room = MAX_PATH - 1 - (folder.Path().size() + 1);
                        // One more than fits, unquoted, so it is short as typed but too long once
                        // joined with the current directory set above.
                        return std::wstring(room + 1, L'y');
                    },
                    LoadFailedText, MB_ICONERROR}),
    [](::testing::TestParamInfo<FailureCase> const& test) { return std::string(test.param.name); });

TEST_F(CommandLineImageTest, TurnsKeysIntoCommandsOnlyForTheTopLevelWindows)
{
    StartViewer(Quoted(folder_.File(L"a.png")));
    ASSERT_STREQ(g_currentFile.fileName, L"a.png");

    // Typed into the zoom box, Right stays a key of the edit.
    PostMessageW(g_windows.zoomEdit, WM_KEYDOWN, VK_RIGHT, 1);
    // lParam 0xC0000001: repeat count 1 with the previous-state and transition bits set, as on a
    // real key release.
    PostMessageW(g_windows.zoomEdit, WM_KEYUP, VK_RIGHT, 0xC0000001);
    // Posted after the keys, so RunMessageLoop dispatches both and then returns.
    PostQuitMessage(0);
    RunMessageLoop();
    // Still a.png: Right in the zoom edit did not become Next.
    EXPECT_STREQ(g_currentFile.fileName, L"a.png");

    // The same key sent to the standard window becomes Next, which opens b.png.
    PostMessageW(g_windows.mainWindow, WM_KEYDOWN, VK_RIGHT, 1);
    PostMessageW(g_windows.mainWindow, WM_KEYUP, VK_RIGHT, 0xC0000001);
    PostQuitMessage(0);
    RunMessageLoop();
    EXPECT_STREQ(g_currentFile.fileName, L"b.png");
    EXPECT_EQ(WindowTitle(g_windows.mainWindow), L"b.png - Pelmora");
}

TEST_F(CommandLineImageTest, ClosingEitherTopLevelWindowEndsTheLoop)
{
    StartViewer(Quoted(folder_.File(L"a.png")));
    // Closing the standard window must end RunMessageLoop by itself, without a posted quit.
    PostMessageW(g_windows.mainWindow, WM_CLOSE, 0, 0);
    RunMessageLoop();
    EXPECT_FALSE(IsWindow(g_windows.mainWindow));
    // ShutDown also clears the full window handle, though that window was never shown.
    ShutDown();
    EXPECT_EQ(g_windows.fullWindow, nullptr);

    ResetViewerState();
    WriteSettingsDword(L"Options", OptionFullScreenAtStart);
    WriteSettingsDword(L"CursorMode", AlwaysVisible);
    StartViewer(Quoted(folder_.File(L"a.png")));
    // The full-screen Close button.
    PostMessageW(g_windows.fullWindow, WM_COMMAND, IDM_CLOSE, 0);
    RunMessageLoop();
    EXPECT_FALSE(IsWindow(g_windows.fullWindow));
    ShutDown();
    EXPECT_EQ(g_windows.mainWindow, nullptr);
}

// Every GDI object of a run, with the image on screen: a 32-bit one, so that the compositing
// bitmap exists too.
TEST_F(CommandLineImageTest, ShutDownReleasesEveryGdiObject)
{
    // A 32-bit image with transparency, so the compositing bitmap is made as well.
    WriteImageFile(folder_.File(L"alpha.png"), 60, 50, 32, false);
    HANDLE const process = GetCurrentProcess();
    // One cycle first: what a process keeps once (classes, cached system objects) is made.
    StartViewer(Quoted(folder_.File(L"alpha.png")));
    CloseViewer();
    // Baselines taken after the warm-up run, so objects a process makes once are not counted as
    // leaks.
    DWORD const gdiBefore = GetGuiResources(process, GR_GDIOBJECTS);
    DWORD const userBefore = GetGuiResources(process, GR_USEROBJECTS);

    for (DWORD options : {DWORD{0}, DWORD{OptionFullScreenAtStart}}) {
        ResetViewerState();
        WriteSettingsDword(L"Options", options);
        StartViewer(Quoted(folder_.File(L"alpha.png")));
        // A replaced bitmap is kept only when compositing, which this image must have set up.
        ASSERT_NE(g_displayImage.compositeOldBitmap, nullptr);
        // Eight fixed objects: three brushes, two fonts, the two memory DCs and the bitmap
        // selected into the compositing DC.
        std::vector<HGDIOBJ> objects = {
            g_settings.standardBrush, g_settings.fullBrush,     g_settings.slideshowBrush,
            g_windows.toolbarFont,    g_fullWindowState.fileNameFont, g_windows.compositeDC,
            g_windows.canvasDC,       GetCurrentObject(g_windows.compositeDC, OBJ_BITMAP)};
        // Separators and items without a bitmap give null and are not added.
        for (int position = 0; position < 21; ++position) {
            MENUITEMINFOW item = {};
            item.cbSize = sizeof item;
            item.fMask = MIIM_BITMAP;
            GetMenuItemInfoW(g_windows.contextMenu, position, TRUE, &item);
            if (item.hbmpItem)
                objects.push_back(item.hbmpItem);
        }
        HMENU const menu = g_windows.contextMenu;
        // Each object is alive now, so that its check after shutdown can fail on a leak.
        for (HGDIOBJ object : objects)
            ASSERT_NE(GetObjectType(object), 0u) << object;
        // Eight plus one per menu bitmap, so a missing or extra handle fails here.
        ASSERT_EQ(objects.size(), 8u + ContextMenuBitmapCount);
        ASSERT_TRUE(IsMenu(menu));
        CloseViewer();

        // GetObjectType returns 0 for a handle that is no longer valid, so each must have been
        // deleted.
        for (HGDIOBJ object : objects)
            EXPECT_EQ(GetObjectType(object), 0u) << object;
        EXPECT_FALSE(IsMenu(menu));
        // The image list and the saved compositing bitmap handle must be cleared, not just freed.
        EXPECT_EQ(g_windows.toolbarImages, nullptr);
        EXPECT_EQ(g_displayImage.compositeOldBitmap, nullptr);
    }
    // Wine keeps no such counts (both read 0), so there the checks of each object above are
    // what finds a leak; on Windows the counts must come back as well.
    EXPECT_EQ(GetGuiResources(process, GR_GDIOBJECTS), gdiBefore);
    // USER objects such as menus and windows are counted apart from GDI objects.
    EXPECT_EQ(GetGuiResources(process, GR_USEROBJECTS), userBefore);
}

// The DPI is the system's, read when a process starts: these run in a child process started
// after the test has set the DPI in the registry.
char const DpiChildVariable[] = "PELMORA_STARTUP_DPI";

// In a normal run the variable is unset and this skips; the child started by StartsAtHigherDpi
// sets it to the DPI written in the registry.
TEST_F(AppStartupTest, ScalesIconsAndMenuBitmapsInAChildAtTheSetDpi)
{
    char const* const expected = std::getenv(DpiChildVariable);
    if (!expected)
        GTEST_SKIP() << "runs in the child started by StartsAtHigherDpi";
    int const dpi = std::atoi(expected);
    HDC const screen = GetDC(nullptr);
    // Confirms the child really started at that DPI before sizes are judged.
    ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSX), dpi);
    ReleaseDC(nullptr, screen);

    StartViewer(L"");
    // Integer scaling: at 120 DPI 24×120/96 = 30 and 16×120/96 = 20; at 144 DPI, 36 and 24.
    int const iconSize = 24 * dpi / 96;
    int const bitmapSize = 16 * dpi / 96;
    int width = 0;
    int height = 0;
    ImageList_GetIconSize(g_windows.toolbarImages, &width, &height);
    EXPECT_EQ(width, iconSize);
    EXPECT_EQ(height, iconSize);

    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_BITMAP;
    // FALSE: the item is found by command id, not by position.
    ASSERT_TRUE(GetMenuItemInfoW(g_windows.contextMenu, IDM_SAVE, FALSE, &item));
    DIBSECTION section = {};
    ASSERT_TRUE(GetObjectW(item.hbmpItem, sizeof section, &section));
    ASSERT_EQ(section.dsBm.bmWidth, bitmapSize);
    ASSERT_EQ(section.dsBm.bmHeight, bitmapSize);
    // The icon is drawn at a multiple of 8 pixels, centred: the margin stays transparent.
    int const margin = (bitmapSize % 8) / 2;
    auto const* pixels = static_cast<uint32_t const*>(section.dsBm.bmBits);
    for (int y = 0; y < bitmapSize; ++y) {
        for (int x = 0; x < bitmapSize; ++x) {
            // The margin plus the size rounded down to a multiple of 8: 2 + 16 = 18 for a 20-pixel
            // bitmap.
            int const end = margin + bitmapSize - bitmapSize % 8;
            if (x < margin || y < margin || x >= end || y >= end) {
                // Pixels outside that square must have an alpha of 0.
                EXPECT_EQ(pixels[y * bitmapSize + x] >> 24, 0u) << x << "," << y;
            }
        }
    }
}

// Writes LogPixels under both keys for its lifetime; destruction deletes the values rather than
// restoring earlier ones.
class DpiRegistry {
public:
    explicit DpiRegistry(DWORD dpi)
    {
        for (Place const& place : places_)
            RegSetKeyValueW(place.root, place.path, L"LogPixels", REG_DWORD, &dpi, sizeof dpi);
    }
    ~DpiRegistry()
    {
        for (Place const& place : places_)
            RegDeleteKeyValueW(place.root, place.path, L"LogPixels");
    }

private:
    struct Place {
        HKEY root;
        wchar_t const* path;
    };
    // The per-user desktop key and the current configuration's fonts key, each given the same
    // value.
    Place const places_[2] = {{HKEY_CURRENT_USER, L"Control Panel\\Desktop"},
                              {HKEY_CURRENT_CONFIG, L"Software\\Fonts"}};
};

TEST_F(AppStartupTest, StartsAtHigherDpi)
{
    // The child has the variable set; this parent test skips there so it does not start children
    // of its own.
    if (std::getenv(DpiChildVariable)) {
        GTEST_SKIP();
    }
    // 144 gives a 24-pixel menu bitmap, a multiple of 8; 120 gives 20, which needs a margin.
    for (DWORD dpi : {DWORD{144}, DWORD{120}}) {
        SCOPED_TRACE(dpi);
        DpiRegistry setting(dpi);
        // The child inherits this process's environment, since CreateProcessW gets none of its
        // own; it is cleared right after so later tests here do not see it.
        SetEnvironmentVariableA(DpiChildVariable, std::to_string(dpi).c_str());
        wchar_t program[MAX_PATH];
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        // The filter runs only the child test in the new process.
        std::wstring commandLine = Quoted(program) +
                                   L" --gtest_filter=AppStartupTest."
                                   L"ScalesIconsAndMenuBitmapsInAChildAtTheSetDpi";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child = {};
        ASSERT_TRUE(CreateProcessW(program, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &child));
        SetEnvironmentVariableA(DpiChildVariable, nullptr);
        // Waits up to two minutes for the child.
        EXPECT_EQ(WaitForSingleObject(child.hProcess, 120000), WAIT_OBJECT_0);
        // Starts at 1 so that a failed GetExitCodeProcess still reads as a failed child.
        DWORD exitCode = 1;
        GetExitCodeProcess(child.hProcess, &exitCode);
        EXPECT_EQ(exitCode, 0u) << "the child's output above says what failed";
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
}

}  // namespace
