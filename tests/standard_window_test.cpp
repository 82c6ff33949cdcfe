// The standard window in-process: its toolbar and command states, the image window's painting,
// scroll bars and panning, and the frame's layout and settings.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "folder/FolderList.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/LayoutMath.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/ImageWindow.h"
#include "shell/MainWindow.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"
#include "support/TestSupport.h"
#include "pipeline/PixelMemory.h"

namespace {

// Saved as the standard background colour at the start of every fixture test, and painted pixels
// are compared against it. Its red of 10 differs from the fixed red of 0x80 that PatternColor
// gives, so no image pixel can be mistaken for background.
COLORREF const Background = RGB(10, 20, 30);

// Dispatches every queued message without blocking, so sizing, painting and state changes that
// earlier calls queued take effect before a test checks them. WM_QUIT is removed but not
// dispatched, so a quit posted while a frame is destroyed does not stop later pumping.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Reads at most 1023 characters and truncates anything longer. The longest title tested is 259
// path characters plus " - Pelmora", which is 269 characters and fits.
std::wstring WindowText(HWND hwnd)
{
    wchar_t text[1024] = {};
    GetWindowTextW(hwnd, text, 1024);
    return text;
}

// TB_GETSTATE returns the button's state flags, or -1 when the command has no button. Tests
// compare the whole value, so any extra flag such as a pressed state makes a check fail.
int ButtonState(HWND toolbar, UINT command)
{
    return static_cast<int>(SendMessageW(toolbar, TB_GETSTATE, command, 0));
}

// The colour of a pixel of the buffer at (x, y) counted from the top, as painted.
COLORREF PatternColor(int x, int y)
{
    // Both coordinates wrap at 256 through & 0xFF. For example, PatternColor(1234, 777) is
    // RGB(0x80, 9, 210), because 777 - 768 = 9 and 1234 - 1024 = 210.
    return RGB(0x80, y & 0xFF, x & 0xFF);
}

// Reads a DWORD from HKCU\Software\Pelmora. When the value is missing or is not a DWORD, *present
// is false and the function returns 0.
DWORD ReadRegistryDword(wchar_t const* name, bool* present)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    *present = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Pelmora", name, RRF_RT_REG_DWORD,
                            nullptr, &value, &size) == ERROR_SUCCESS;
    return value;
}

// Builds the program's path from the test executable's path. It drops the file name, then the
// folder that held it, and appends Pelmora.exe, so the program is expected one folder above the
// tests. For example, a test at X:\out\tests\t.exe gives X:\out\Pelmora.exe.
std::wstring ProgramPath()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // Cuts the string at the last separator, which removes the executable's file name.
    folder.resize(folder.find_last_of(L"\\/"));
    // The second cut keeps the separator that comes before the tests' folder name, so the appended
    // file name joins correctly.
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder + L"Pelmora.exe";
}

// Builds a real standard window for each test from shared globals and destroys it afterwards.
// SetUp resets every piece of global view state, so each test starts with no image loaded.
class StandardWindowTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. It fills in the globals that window creation and painting
    // read: the instance, title, cursor, toolbar image list, two memory DCs and scroll bar
    // thicknesses. It then registers the window class and clears the saved maximized flag.
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX controls = {sizeof controls,
                                         ICC_LINK_CLASS | ICC_TAB_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        LoadSettings();
        g_windows.appInstance = GetModuleHandleW(nullptr);
        g_windows.appTitle = L"Pelmora";
        g_windows.arrowCursor = LoadCursorW(nullptr, IDC_ARROW);
        // Creates the list for 24×24 icons in 32-bit colour, with room for 22 images to start and
        // a grow step of 0.
        g_windows.toolbarImages = ImageList_Create(24, 24, ILC_COLOR32, 22, 0);
        // The program's own icons, as start-up loads them.
        HMODULE const program = LoadLibraryExW(
            ProgramPath().c_str(), nullptr,
            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        // If the program cannot be loaded as a data file, the program check ends the loop at once
        // and the toolbar gets no images.
        for (int id = IDI_TOOLBAR_FIRST; program && id < IDI_TOOLBAR_FIRST + TOOLBAR_IMAGE_COUNT;
             ++id) {
            HICON icon = static_cast<HICON>(
                LoadImageW(program, MAKEINTRESOURCEW(id), IMAGE_ICON, 24, 24, LR_DEFAULTCOLOR));
            // An index of -1 appends, so each icon's list index is its resource ID minus
            // IDI_TOOLBAR_FIRST. The list keeps its own copy of the icon, which is why the loaded
            // handle can be destroyed straight away.
            ImageList_ReplaceIcon(g_windows.toolbarImages, -1, icon);
            DestroyIcon(icon);
        }
        // Memory DCs compatible with the screen. MakeCompositeBitmap selects its DIB section into
        // compositeDC for 32-bit images.
        g_windows.compositeDC = CreateCompatibleDC(nullptr);
        g_windows.canvasDC = CreateCompatibleDC(nullptr);
        // The bar thicknesses that ShowImage passes to ReserveScrollBarSpace. They are the same
        // system metrics that ScrollBarsFitTheBuffer compares against.
        g_viewSizes.hScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
        g_viewSizes.vScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
        // An assertion failure here ends the suite's setup, so none of the fixture tests run.
        ASSERT_TRUE(RegisterStandardWindowClass());
        // The standard window must not stay maximized from an earlier run.
        SaveOptions(g_settings.options & ~OptionMaximized);
    }

    // Clears the shared view state so nothing carries over from an earlier test, then creates the
    // frame and a full-screen toolbar. It shows the frame and pumps messages, so that WM_SIZE has
    // laid out the toolbar and image area before any test reads their sizes.
    void SetUp() override
    {
        g_toolbarState = {};
        // Aggregate order matters here: the first member is set to true and all the others are
        // cleared.
        g_mainWindowState = {true, {}, {}, nullptr, nullptr, nullptr};
        g_scrollState = {};
        // The cbSize fields must be set again after zeroing, because the scroll info calls reject
        // a SCROLLINFO whose size is 0.
        g_scrollState.hScroll.cbSize = sizeof(SCROLLINFO);
        g_scrollState.vScroll.cbSize = sizeof(SCROLLINFO);
        g_imageDocument = {};
        g_displayImage = {};
        // ShowImage fills in only width, height and bit count, so the header's size and plane
        // count are set once here.
        g_displayImage.header.biSize = sizeof(BITMAPINFOHEADER);
        g_displayImage.header.biPlanes = 1;
        g_viewGeometry = {};
        g_viewMode = Standard;
        SaveStandardColor(Background);

        // Set before CreateStandardWindow, so the frame is created from this rectangle.
        g_settings.windowRect = {50, 50, 800, 600};
        ASSERT_NE(CreateStandardWindow(), nullptr);
        // A menu holding only Save. It is enough for SaveFollowsTheSaveRuleEverywhere to read
        // MF_GRAYED and for the context-menu tests to have something to open.
        g_windows.contextMenu = CreatePopupMenu();
        AppendMenuW(g_windows.contextMenu, MF_STRING, IDM_SAVE, L"Save\tCtrl+S");
        // The full-screen toolbar as its window would make it.
        fullHost_ = CreateWindowExW(0, L"STATIC", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr,
                                    nullptr, nullptr, nullptr);
        g_windows.fullWindow = fullHost_;
        g_windows.fullToolbar = CreateWindowExW(
            0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | TBSTYLE_FLAT | CCS_NOPARENTALIGN, 0, 0, 0,
            0, fullHost_, nullptr, nullptr, nullptr);
        // TB_BUTTONSTRUCTSIZE has to come before TB_ADDBUTTONSW so the toolbar knows the size of
        // TBBUTTON.
        SendMessageW(g_windows.fullToolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        TBBUTTON buttons[ToolbarButtonCount];
        // Fills ToolbarButtonCount buttons from FullToolbarButtons. ButtonsAtStartWithNoImage
        // expects 29 buttons on this toolbar.
        FillToolbarButtons(FullToolbarButtons, buttons);
        SendMessageW(g_windows.fullToolbar, TB_ADDBUTTONSW, ToolbarButtonCount,
                     reinterpret_cast<LPARAM>(buttons));
        ShowWindow(g_windows.mainWindow, SW_SHOWNORMAL);
        Pump();
    }

    // Destroys the frame, the host and the menu, then pumps so their destroy messages are handled.
    // Any WM_QUIT is dropped by Pump. Globals are cleared only after the windows that read them
    // are gone.
    void TearDown() override
    {
        DestroyWindow(g_windows.mainWindow);
        DestroyWindow(fullHost_);
        DestroyMenu(g_windows.contextMenu);
        Pump();
        g_imageDocument = {};
        g_displayImage = {};
        // The DC's original bitmap is selected back first, because a bitmap that is still selected
        // into a DC cannot be deleted.
        if (composite_) {
            SelectObject(g_windows.compositeDC, oldComposite_);
            DeleteObject(composite_);
        }
        g_windows.fullWindow = nullptr;
        g_windows.fullToolbar = nullptr;
    }

    // An image of width × height shown at actual size, as a load leaves it: laid out in the
    // image area, its display buffer built, then OnImageLoaded.
    void ShowImage(int32_t width, int32_t height, int bitsPerPixel = 24, BYTE alpha = 255)
    {
        g_imageDocument.currentDecoded = reinterpret_cast<FIBITMAP*>(&pixels_);
        g_imageDocument.pageCount = 1;
        g_imageDocument.sourceWidth = width;
        g_imageDocument.sourceHeight = height;

        // This is 3 bytes for 24-bit pixels and 4 bytes for 32-bit pixels.
        int32_t const bytesPerPixel = bitsPerPixel / 8;
        uint32_t const stride = static_cast<uint32_t>(RowStride(width, bytesPerPixel));
        // Stride times height bytes, zero-filled, so any bytes between the end of a row's pixels
        // and the stride stay 0.
        pixels_.assign(size_t{stride} * height, 0);
        for (int32_t y = 0; y < height; ++y) {
            // Rows are stored bottom-up to match the positive biHeight set later. Image row y goes
            // in buffer row height-1-y, so with a height of 30, row 0 is the last buffer row, 29.
            uint8_t* row = pixels_.data() + size_t{stride} * (height - 1 - y);
            for (int32_t x = 0; x < width; ++x) {
                COLORREF const color = PatternColor(x, y);
                // Bytes are in blue, green, red order, followed by alpha for 32-bit pixels. For
                // example, green 10 at alpha 128 is stored as 10*128/255 = 5.
                uint8_t* pixel = row + x * bytesPerPixel;
                // Premultiplied, as display buffers hold them.
                pixel[0] = static_cast<uint8_t>(GetBValue(color) * alpha / 255);
                pixel[1] = static_cast<uint8_t>(GetGValue(color) * alpha / 255);
                pixel[2] = static_cast<uint8_t>(GetRValue(color) * alpha / 255);
                // Only 32-bit pixels hold an alpha byte. A 24-bit call with alpha below 255 still
                // scales the colours but keeps no alpha.
                if (bytesPerPixel == 4)
                    pixel[3] = alpha;
            }
        }

        // The available size starts as the image area's client size. ReserveScrollBarSpace can
        // lower it through the two pointers, using the image size and the bar thicknesses.
        ViewGeometry& geometry = g_viewGeometry;
        RECT const& area = g_viewSizes.imageAreaRect;
        geometry.availableWidth = area.right;
        geometry.availableHeight = area.bottom;
        ReserveScrollBarSpace(width, height, g_viewSizes.hScrollHeight, g_viewSizes.vScrollWidth,
                              &geometry.availableWidth, &geometry.availableHeight);
        // At zoom 1.0 the oriented and target sizes are simply the source size.
        geometry.orientedWidth = geometry.targetWidth = width;
        geometry.orientedHeight = geometry.targetHeight = height;
        geometry.currentZoom = 1.0;
        // Must run before the display fields below, which copy fittedWidth, fittedHeight, offsetX
        // and offsetY from the geometry.
        CenterTarget(&geometry);

        DisplayImage& display = g_displayImage;
        display.pixels = pixels_.data();
        display.sourceBits = pixels_.data();
        display.displayStride = stride;
        display.builtWidth = width;
        display.builtHeight = height;
        display.visibleWidth = geometry.fittedWidth;
        display.visibleHeight = geometry.fittedHeight;
        // The image's rectangle in image-window client coordinates, with right and bottom
        // exclusive. A 101×61 image in a 500×300 area starts at (199, 119).
        display.placement = {geometry.offsetX, geometry.offsetY,
                             geometry.offsetX + geometry.fittedWidth,
                             geometry.offsetY + geometry.fittedHeight};
        display.header.biWidth = width;
        // A positive height marks the buffer as bottom-up, matching the row order written above.
        display.header.biHeight = display.visibleHeight;
        display.header.biBitCount = static_cast<WORD>(bitsPerPixel);
        // For 32-bit images, a composite bitmap of the visible size is ready in compositeDC before
        // OnImageLoaded leads to a paint.
        if (bitsPerPixel == 32)
            MakeCompositeBitmap(display.visibleWidth, display.visibleHeight);

        // UpdateWindow forces the paint now, so PixelAt reads the new image instead of the old
        // contents.
        OnImageLoaded(g_windows.imageWindow);
        UpdateWindow(g_windows.imageWindow);
    }

    // Makes a top-down 32-bit DIB section, using a negative height, and selects it into
    // compositeDC. The first call keeps the DC's original bitmap for TearDown. Later calls delete
    // the composite bitmap they replace, which is the one just deselected.
    void MakeCompositeBitmap(int32_t width, int32_t height)
    {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ previous = SelectObject(g_windows.compositeDC, bitmap);
        if (composite_)
            DeleteObject(previous);
        else
            oldComposite_ = previous;
        composite_ = bitmap;
    }

    static COLORREF PixelAt(int x, int y)
    {
        // Reads from the image window's stored DC. GetPixel returns CLR_INVALID for a point
        // outside the clipping region, which never equals a colour the tests expect.
        return GetPixel(g_windows.imageWindowDC, x, y);
    }

    // Resizes the frame so that its image area has this client size.
    static void SetImageAreaSize(int width, int height)
    {
        RECT frame = {0, 0, width, height};
        RECT toolbar;
        GetClientRect(g_windows.mainToolbar, &toolbar);
        // Adds the toolbar's client height plus one pixel below the image area, the same split
        // that ResizeLaysOutToolbarAndImageWindow checks. For example, a 400×300 area with a
        // 40-pixel toolbar needs a 400×341 client area.
        frame.bottom += toolbar.bottom + 1;
        // Converts the wanted client rectangle into outer window size for an overlapped window
        // with WS_EX_ACCEPTFILES and no menu.
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_ACCEPTFILES);
        SetWindowPos(g_windows.mainWindow, nullptr, 0, 0, frame.right - frame.left,
                     frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
        // Pumps so the frame's WM_SIZE, and the layout and repaint that follow it, are done before
        // the caller reads sizes or pixels.
        Pump();
    }

    // Parent of the full-screen toolbar, destroyed in TearDown.
    HWND fullHost_ = nullptr;
    // Backs the display buffer. display.pixels and sourceBits point into it, and each ShowImage
    // reassigns both after refilling it.
    std::vector<uint8_t> pixels_;
    // The composite bitmap selected into compositeDC by the last MakeCompositeBitmap in this test,
    // if any.
    HBITMAP composite_ = nullptr;
    // The bitmap compositeDC held before the first composite bitmap, selected back in TearDown.
    HGDIOBJ oldComposite_ = nullptr;
};

// ---- Commands, resources and command states ----

TEST(Commands, TooltipsAndMenuTexts)
{
    // A null tooltip or menu text means the command has none. Null is compared as an empty string,
    // so a command that should have no text fails if it has one.
    struct {
        UINT command;
        wchar_t const* tooltip;
        wchar_t const* menuText;
    } const cases[] = {
        {IDM_OPEN, L"Open (Ctrl+O)", nullptr},
        {IDM_PREVIOUS, L"Previous Image (\u2190)", L"Previous\t\u2190"},
        {IDM_NEXT, L"Next Image (\u2192)", L"Next\t\u2192"},
        {IDM_PREVIOUS_PAGE, L"Previous Page (Pg Up)", nullptr},
        {IDM_ZOOM_OUT, L"Zoom Out (-)", L"Zoom Out\t-"},
        {IDM_INITIAL_POSITION, nullptr, L"Initial Position\tI"},
        {IDM_ROTATE_LEFT, L"Rotate Left (L)", L"Rotate 90\u00B0 Left\tL"},
        {IDM_ROTATE_180, L"Rotate 180\u00B0 (T)", L"Rotate 180\u00B0\tT"},
        {IDM_CLOSE, L"Close the application (Alt+F4)", nullptr},
    };
    for (auto const& c : cases) {
        CommandInfo const* info = FindCommand(c.command);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->tooltip ? std::wstring(info->tooltip) : L"",
                  c.tooltip ? std::wstring(c.tooltip) : L"")
            << c.command;
        EXPECT_EQ(info->menuText ? std::wstring(info->menuText) : L"",
                  c.menuText ? std::wstring(c.menuText) : L"")
            << c.command;
    }
    // IDs outside the command table give null rather than a neighbouring entry.
    EXPECT_EQ(FindCommand(40000), nullptr);
    EXPECT_EQ(FindCommand(40029), nullptr);
}

TEST(Commands, TooltipRequestsGetTheCommandsTextOnly)
{
    wchar_t original[] = L"unchanged";
    // Runs from just below the spacer to just past Close, so IDs without a table entry are covered
    // as well as those with one.
    for (UINT command = IDM_TOOLBAR_SPACER - 1; command <= IDM_CLOSE + 1; ++command) {
        NMTTDISPINFOW info = {};
        info.hdr.idFrom = command;
        info.hdr.code = TTN_GETDISPINFOW;
        info.lpszText = original;
        OnToolbarGetDispInfo(&info);
        CommandInfo const* entry = FindCommand(command);
        if (entry && entry->tooltip) {
            EXPECT_STREQ(info.lpszText, entry->tooltip) << command;
        } else {
            // A pointer comparison: commands without a tooltip must leave lpszText exactly as it
            // was, not merely with the same text.
            EXPECT_EQ(info.lpszText, original) << command;
        }
    }
}

// The resources are linked into the program only: read them from Pelmora.exe.
class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded as a data file, so the resources can be read without running the program's code.
        module_ = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << "Pelmora.exe next to the tests' folder";
    }
    void TearDown() override
    {
        if (module_)
            FreeLibrary(module_);
    }

    // Width and bit count of every image of an icon group.
    std::vector<std::pair<int, int>> IconImages(int id)
    {
        std::vector<std::pair<int, int>> images;
        // A missing group returns an empty list, so the callers' checks fail instead of reading
        // through a null pointer.
        HRSRC const resource = FindResourceW(module_, MAKEINTRESOURCEW(id), RT_GROUP_ICON);
        if (!resource)
            return images;
        auto const* data = static_cast<uint8_t const*>(LockResource(LoadResource(module_, resource)));
        uint16_t count;
        // An icon group starts with a 6-byte header whose image count sits at offset 4. Entries of
        // 14 bytes follow, each with its width byte at offset 0 and its bit count at offset 6.
        // memcpy reads these values without relying on their alignment.
        memcpy(&count, data + 4, 2);
        for (int i = 0; i < count; ++i) {
            uint8_t const* entry = data + 6 + 14 * i;
            uint16_t bits;
            memcpy(&bits, entry + 6, 2);
            // A width byte of 0 in an icon group entry stands for 256 pixels.
            images.emplace_back(entry[0] == 0 ? 256 : entry[0], bits);
        }
        return images;
    }

    HMODULE module_ = nullptr;
};

TEST_F(ProgramResources, AcceleratorTableMatchesTheCommands)
{
    // The table is looked up by name in the loaded program.
    HACCEL const table = LoadAcceleratorsW(module_, L"ACCELERATORS_TABLE");
    ASSERT_NE(table, nullptr);
    ACCEL entries[32];
    // Copies at most 32 entries and returns how many were copied.
    int const count = CopyAcceleratorTableW(table, entries, 32);
    struct {
        WORD key;
        UINT command;
        bool control;
    } const expected[] = {
        {'A', 40014, false},       {VK_DELETE, 40004, false}, {'F', 40015, false},
        {'H', 40024, false},       {'V', 40025, false},       {VK_F11, 40006, false},
        {'I', 40020, false},       {VK_RIGHT, 40009, false},  {VK_NEXT, 40011, false},
        {'O', 40002, true},        {VK_LEFT, 40008, false},   {VK_PRIOR, 40010, false},
        {VK_F2, 40005, false},     {'T', 40023, false},       {'L', 40021, false},
        {'R', 40022, false},       {'S', 40003, true},        {VK_F5, 40007, false},
        {VK_ADD, 40016, false},    {VK_SUBTRACT, 40017, false},
    };
    // Checked before the loop so that expected[i] stays in bounds and the order of the table is
    // fixed.
    ASSERT_EQ(count, 20);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(entries[i].key, expected[i].key) << i;
        EXPECT_EQ(entries[i].cmd, expected[i].command) << i;
        BYTE const flags = FVIRTKEY | FNOINVERT | (expected[i].control ? FCONTROL : 0);
        // Bit 0x80 is masked off, so only the virtual-key, no-invert and Ctrl flags are compared.
        EXPECT_EQ(entries[i].fVirt & ~0x80, flags) << i;
        CommandInfo const* info = FindCommand(entries[i].cmd);
        ASSERT_NE(info, nullptr);
        // Each accelerator's key and Ctrl flag must also match the command table entry for the
        // same command.
        EXPECT_EQ(info->key, entries[i].key) << "command table and accelerators disagree";
        EXPECT_EQ(info->control, expected[i].control);
    }
    DestroyAcceleratorTable(table);
}

TEST_F(ProgramResources, IconsHoldTheirSizesIn32BitColour)
{
    // Every icon ID from IDI_OPEN to IDI_CLOSE needs 24 and 32 pixel images in 32-bit colour.
    for (int id = IDI_OPEN; id <= IDI_CLOSE; ++id) {
        auto const images = IconImages(id);
        auto has = [&](int size, int bits) {
            for (auto const& image : images)
                if (image.first == size && image.second == bits)
                    return true;
            return false;
        };
        EXPECT_TRUE(has(24, 32)) << id;
        EXPECT_TRUE(has(32, 32)) << id;
        // The context menu draws these at 16 pixels.
        bool const inMenu = (id >= 107 && id <= 109) || (id >= 111 && id <= 124);
        EXPECT_TRUE(!inMenu || has(16, 32)) << id;
    }
    auto const application = IconImages(IDI_APPLICATION_ICON);
    // The application icon needs seven images. Each one counts as present only when some image in
    // the group matches its size and bit count exactly.
    for (auto const& wanted : {std::make_pair(16, 8), std::make_pair(32, 8), std::make_pair(48, 8),
                               std::make_pair(16, 32), std::make_pair(32, 32),
                               std::make_pair(48, 32), std::make_pair(256, 32)}) {
        bool found = false;
        for (auto const& image : application)
            found = found || image == wanted;
        EXPECT_TRUE(found) << wanted.first << " pixels, " << wanted.second << " bits";
    }
}

TEST_F(StandardWindowTest, ButtonsAtStartWithNoImage)
{
    // Unavailable commands show as indeterminate, not as disabled. Each check compares the full
    // state, so the enabled flag must be absent for U.
    int const E = TBSTATE_ENABLED, U = TBSTATE_INDETERMINATE, H = TBSTATE_HIDDEN;
    struct {
        UINT command;
        int state;
    } const expected[] = {
        {IDM_OPEN, E},          {IDM_SAVE, U},         {IDM_DELETE, U},
        {IDM_RENAME, U},        {IDM_FULL_SCREEN, E},  {IDM_SLIDESHOW, E},
        {IDM_PREVIOUS, U},      {IDM_NEXT, U},         {IDM_PREVIOUS_PAGE, H},
        {IDM_NEXT_PAGE, H},     {IDM_PAGE_NUMBER, H},  {IDM_PAGE_SEPARATOR, H},
        {IDM_ACTUAL_SIZE, U},   {IDM_FIT_TO_WINDOW, U}, {IDM_ZOOM_IN, U},
        {IDM_ZOOM_OUT, U},      {IDM_ROTATE_LEFT, U},  {IDM_ROTATE_RIGHT, U},
        {IDM_ROTATE_180, U},    {IDM_FLIP_HORIZONTAL, U}, {IDM_FLIP_VERTICAL, U},
        {IDM_SETTINGS, E},      {IDM_ABOUT, E},
    };
    // Both toolbars must agree button by button.
    for (auto const& e : expected) {
        EXPECT_EQ(ButtonState(g_windows.mainToolbar, e.command), e.state) << e.command;
        EXPECT_EQ(ButtonState(g_windows.fullToolbar, e.command), e.state) << e.command;
    }
    EXPECT_EQ(ButtonState(g_windows.mainToolbar, IDM_ZOOM_SLOT), H);
    EXPECT_EQ(ButtonState(g_windows.fullToolbar, IDM_CLOSE), E);
    // The full-screen toolbar has no zoom slot and the main toolbar has no Close button, yet both
    // report 29 buttons.
    EXPECT_EQ(SendMessageW(g_windows.fullToolbar, TB_COMMANDTOINDEX, IDM_ZOOM_SLOT, 0), -1);
    EXPECT_EQ(SendMessageW(g_windows.mainToolbar, TB_COMMANDTOINDEX, IDM_CLOSE, 0), -1);
    EXPECT_EQ(SendMessageW(g_windows.mainToolbar, TB_COMMANDTOINDEX, IDM_ZOOM_SLOT, 0),
              ZoomSlotIndex);
    EXPECT_EQ(SendMessageW(g_windows.mainToolbar, TB_BUTTONCOUNT, 0, 0), 29);
    EXPECT_EQ(SendMessageW(g_windows.fullToolbar, TB_BUTTONCOUNT, 0, 0), 29);
    EXPECT_FALSE(IsWindowVisible(g_windows.zoomCombo));
    EXPECT_EQ(WindowText(g_windows.mainWindow), L"Pelmora");
}

TEST_F(StandardWindowTest, FirstImageEnablesTheImageCommandsOnBothToolbars)
{
    ShowImage(40, 30);
    // The image-dependent commands that must all become enabled.
    UINT const imageCommands[] = {40004, 40005, 40008, 40009, 40014, 40015, 40016,
                                  40017, 40021, 40022, 40023, 40024, 40025};
    for (HWND toolbar : {g_windows.mainToolbar, g_windows.fullToolbar}) {
        for (UINT command : imageCommands)
            EXPECT_EQ(ButtonState(toolbar, command), TBSTATE_ENABLED) << command;
        // Save stays unavailable because SetUp cleared canSave and ShowImage does not set it.
        EXPECT_EQ(ButtonState(toolbar, IDM_SAVE), TBSTATE_INDETERMINATE);
    }
    // With an image, the zoom slot changes from hidden to indeterminate and the zoom box appears
    // in it.
    EXPECT_EQ(ButtonState(g_windows.mainToolbar, IDM_ZOOM_SLOT), TBSTATE_INDETERMINATE);
    EXPECT_TRUE(IsWindowVisible(g_windows.zoomCombo));

    // A second image refreshes only Save, the page controls and the centring.
    SendMessageW(g_windows.mainToolbar, TB_SETSTATE, IDM_DELETE, MAKELPARAM(TBSTATE_HIDDEN, 0));
    OnImageLoaded(g_windows.imageWindow);
    // Delete keeps the hidden state set just before, which shows that a further OnImageLoaded does
    // not reset it.
    EXPECT_EQ(ButtonState(g_windows.mainToolbar, IDM_DELETE), TBSTATE_HIDDEN);
}

TEST_F(StandardWindowTest, SaveFollowsTheSaveRuleEverywhere)
{
    ShowImage(40, 30);
    struct {
        bool canSave;
        uint32_t orientation;
        bool available;
    } const cases[] = {
        {true, 0, false}, {true, 1, true}, {true, 24, true}, {false, 1, false}, {false, 0, false},
    };
    for (auto const& c : cases) {
        g_imageDocument.canSave = c.canSave;
        g_imageDocument.orientation = c.orientation;
        UpdateSaveCommandState();
        int const state = c.available ? TBSTATE_ENABLED : TBSTATE_INDETERMINATE;
        EXPECT_EQ(ButtonState(g_windows.mainToolbar, IDM_SAVE), state);
        EXPECT_EQ(ButtonState(g_windows.fullToolbar, IDM_SAVE), state);
        // The context menu's Save item must be greyed exactly when the toolbar buttons are
        // unavailable.
        UINT const menu = GetMenuState(g_windows.contextMenu, IDM_SAVE, MF_BYCOMMAND);
        EXPECT_EQ((menu & MF_GRAYED) == 0, c.available);
    }
}

TEST_F(StandardWindowTest, ImageGoneMakesEverythingUnavailableAgain)
{
    ShowImage(40, 30);
    // Save is made available first, so the checks below show that DisableImageControls turns it
    // off again.
    g_imageDocument.canSave = true;
    g_imageDocument.orientation = 2;
    UpdateSaveCommandState();
    g_imageDocument = {};
    g_displayImage.pixels = nullptr;
    // The document and display pixels are cleared before the controls and title are updated, so
    // both updates see no image.
    DisableImageControls();
    UpdateWindowTitle();
    for (HWND toolbar : {g_windows.mainToolbar, g_windows.fullToolbar}) {
        for (UINT command : {40003u, 40004u, 40005u, 40008u, 40009u, 40014u, 40015u, 40016u,
                             40017u, 40021u, 40022u, 40023u, 40024u, 40025u})
            EXPECT_EQ(ButtonState(toolbar, command), TBSTATE_INDETERMINATE) << command;
        EXPECT_EQ(ButtonState(toolbar, IDM_OPEN), TBSTATE_ENABLED);
    }
    EXPECT_EQ(ButtonState(g_windows.mainToolbar, IDM_ZOOM_SLOT), TBSTATE_HIDDEN);
    EXPECT_FALSE(IsWindowVisible(g_windows.zoomCombo));
    EXPECT_EQ(WindowText(g_windows.mainWindow), L"Pelmora");
}

TEST_F(StandardWindowTest, TitleShowsNameOrFullPath)
{
    wchar_t const path[] = L"C:\\Pictures\\Holiday \u00E9t\u00E9\\beach.jpg";
    wcscpy(g_currentFile.filePath, path);
    // Counts up to and including the last backslash, so fileName points at "beach.jpg".
    g_currentFile.directoryLength = static_cast<WORD>(wcsrchr(path, L'\\') - path + 1);
    g_currentFile.fileName = g_currentFile.filePath + g_currentFile.directoryLength;
    ShowImage(40, 30);
    // The options in force are kept so the end of the test can save them back.
    uint32_t const options = g_settings.options;

    SaveOptions(options & ~OptionFullPathInTitle);
    UpdateWindowTitle();
    EXPECT_EQ(WindowText(g_windows.mainWindow), L"beach.jpg - Pelmora");

    SaveOptions(options | OptionFullPathInTitle);
    UpdateWindowTitle();
    EXPECT_EQ(WindowText(g_windows.mainWindow), std::wstring(path) + L" - Pelmora");

    // Full screen shows the name whatever the option says.
    g_viewMode = FullScreen;
    UpdateWindowTitle();
    EXPECT_EQ(WindowText(g_windows.fullWindow), L"beach.jpg - Pelmora");
    SaveOptions(options);
}

TEST_F(StandardWindowTest, TitleHoldsTheLongestPathWhole)
{
    std::wstring path = L"C:\\";
    // 3 + 250 + 6 characters, so the whole path is MAX_PATH - 1 = 259 characters, the most
    // filePath can hold with its terminator.
    path += std::wstring(MAX_PATH - 1 - path.size() - 6, L'd');
    path += L"\\a.png";
    ASSERT_EQ(path.size(), size_t{MAX_PATH - 1});
    wcscpy(g_currentFile.filePath, path.c_str());
    // Five characters from the end, so fileName points at "a.png".
    g_currentFile.directoryLength = static_cast<WORD>(path.size() - 5);
    g_currentFile.fileName = g_currentFile.filePath + g_currentFile.directoryLength;
    ShowImage(10, 10);
    uint32_t const options = g_settings.options;
    SaveOptions(options | OptionFullPathInTitle);
    UpdateWindowTitle();
    EXPECT_EQ(WindowText(g_windows.mainWindow), path + L" - Pelmora");
    SaveOptions(options);
}

TEST_F(StandardWindowTest, ToolbarIsCentredAndTheSpacerFollowsTheWidth)
{
    ShowImage(40, 30);
    SetImageAreaSize(1000, 300);
    // The spacer width at an area width of 1000, used again at the end.
    int const spacer = g_toolbarState.spacerWidth;
    ASSERT_GT(spacer, 0);
    EXPECT_EQ(ButtonState(g_windows.mainToolbar, IDM_TOOLBAR_SPACER), TBSTATE_INDETERMINATE);
    RECT first, last;
    // TB_GETITEMRECT takes button indexes: 1 is the button after the spacer and 28 is the last of
    // the 29.
    SendMessageW(g_windows.mainToolbar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&first));
    SendMessageW(g_windows.mainToolbar, TB_GETITEMRECT, 28, reinterpret_cast<LPARAM>(&last));
    RECT client;
    GetClientRect(g_windows.mainToolbar, &client);
    // The buttons after the spacer sit in the middle, give or take the odd pixel.
    EXPECT_NEAR(first.left - 0, client.right - last.right, 3);

    // The zoom box sits in the middle of its slot.
    RECT slot, combo;
    SendMessageW(g_windows.mainToolbar, TB_GETITEMRECT, ZoomSlotIndex,
                 reinterpret_cast<LPARAM>(&slot));
    GetWindowRect(g_windows.zoomCombo, &combo);
    MapWindowPoints(nullptr, g_windows.mainToolbar, reinterpret_cast<POINT*>(&combo), 2);
    // The zoom box's centre must lie within a pixel of its slot's centre.
    EXPECT_NEAR((combo.left + combo.right) / 2, (slot.left + slot.right) / 2, 1);

    // Narrower than the buttons: no spacer, the buttons start at the left edge.
    SetImageAreaSize(200, 300);
    EXPECT_EQ(g_toolbarState.spacerWidth, 0);
    EXPECT_EQ(ButtonState(g_windows.mainToolbar, IDM_TOOLBAR_SPACER), TBSTATE_HIDDEN);
    // Going back to 1000 pixels gives the same spacer, so the width is computed from the toolbar
    // width and is not accumulated.
    SetImageAreaSize(1000, 300);
    EXPECT_EQ(g_toolbarState.spacerWidth, spacer);
}

TEST_F(StandardWindowTest, ZoomSlotIsAsWideAsTheZoomBoxAndAMargin)
{
    RECT slot, combo;
    SendMessageW(g_windows.mainToolbar, TB_GETITEMRECT, ZoomSlotIndex,
                 reinterpret_cast<LPARAM>(&slot));
    // The zoom box's size is read while it is still hidden. The slot is measured again after an
    // image is shown.
    GetWindowRect(g_windows.zoomCombo, &combo);
    ShowImage(10, 10);
    SendMessageW(g_windows.mainToolbar, TB_GETITEMRECT, ZoomSlotIndex,
                 reinterpret_cast<LPARAM>(&slot));
    // The slot width is 6 scaled pixels, truncated together with the box's width. For example, a
    // scale of 1.5 and a 100-pixel box give 9 + 100 = 109.
    EXPECT_EQ(slot.right - slot.left,
              static_cast<int>(6.0f * g_dpiScaleX + static_cast<float>(combo.right - combo.left)));
    // The edit shows "10000%" whole.
    RECT edit;
    GetClientRect(g_windows.zoomEdit, &edit);
    HDC dc = GetDC(g_windows.zoomEdit);
    // The text is measured in the toolbar font, selected into the edit's DC and then put back.
    HGDIOBJ old = SelectObject(dc, g_windows.toolbarFont);
    SIZE text;
    GetTextExtentPoint32W(dc, L"10000%", 6, &text);
    SelectObject(dc, old);
    ReleaseDC(g_windows.zoomEdit, dc);
    EXPECT_GE(edit.right, text.cx);
}

// ---- The image window ----

TEST_F(StandardWindowTest, NoImagePaintsTheBackgroundEverywhere)
{
    // Invalidates without erasing, so the image window's own paint must cover every pixel.
    InvalidateRect(g_windows.imageWindow, nullptr, FALSE);
    UpdateWindow(g_windows.imageWindow);
    RECT const& client = g_imageWindowState.imageClientRect;
    // Guards against a zero-sized image area, where the pixel checks would read nothing.
    ASSERT_GT(client.right, 0);
    // Checks the top-left, bottom-right and centre pixels.
    for (POINT p : {POINT{0, 0}, POINT{client.right - 1, client.bottom - 1},
                    POINT{client.right / 2, client.bottom / 2}})
        EXPECT_EQ(PixelAt(p.x, p.y), Background) << p.x << "," << p.y;
}

TEST_F(StandardWindowTest, SmallImageIsCentredWithoutBarsOverTheBackground)
{
    SetImageAreaSize(500, 300);
    ShowImage(101, 61);
    EXPECT_FALSE(g_scrollState.hScrollShown);
    EXPECT_FALSE(g_scrollState.vScrollShown);
    // When no bar is needed, the window style must lose the scroll bar bits as well as the flags.
    EXPECT_EQ(GetWindowLongW(g_windows.imageWindow, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
    RECT const& placement = g_displayImage.placement;
    // (500 - 101) / 2 = 199 and (300 - 61) / 2 = 119. Integer division puts the odd pixel on the
    // right and bottom.
    EXPECT_EQ(placement.left, (500 - 101) / 2);
    EXPECT_EQ(placement.top, (300 - 61) / 2);
    EXPECT_EQ(PixelAt(placement.left, placement.top), PatternColor(0, 0));
    // The last image pixel is at right - 1 and bottom - 1, so placement's right and bottom are
    // exclusive.
    EXPECT_EQ(PixelAt(placement.right - 1, placement.bottom - 1), PatternColor(100, 60));
    EXPECT_EQ(PixelAt(placement.left - 1, placement.top), Background);
    EXPECT_EQ(PixelAt(placement.right, placement.bottom - 1), Background);
    EXPECT_EQ(PixelAt(0, 0), Background);
    EXPECT_EQ(PixelAt(499, 299), Background);

    // A click starts no drag.
    SendMessageW(g_windows.imageWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(250, 150));
    EXPECT_FALSE(g_scrollState.dragging);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(StandardWindowTest, ScrollBarsFitTheBuffer)
{
    int const vw = GetSystemMetrics(SM_CXVSCROLL);
    int const hh = GetSystemMetrics(SM_CYHSCROLL);
    SetImageAreaSize(400, 300);
    struct {
        int32_t width, height;
        bool horizontal, vertical;
    } const cases[] = {
        {400, 300, false, false},
        {401, 200, true, false},
        {300, 301, false, true},
        // Too tall, and then just too wide for what the vertical bar leaves.
        {400 - vw + 1, 1000, true, true},
        // Too wide; the horizontal bar then makes it too tall.
        {1000, 300 - hh + 1, true, true},
        {2000, 1500, true, true},
    };
    // Each ShowImage replaces the previous image in the same window, so the bars must also go away
    // when they are no longer needed.
    for (auto const& c : cases) {
        ShowImage(c.width, c.height);
        EXPECT_EQ(g_scrollState.hScrollShown, c.horizontal) << c.width << "x" << c.height;
        EXPECT_EQ(g_scrollState.vScrollShown, c.vertical) << c.width << "x" << c.height;
        RECT client;
        GetClientRect(g_windows.imageWindow, &client);
        // The client area shrinks by each bar that is shown.
        EXPECT_EQ(client.right, 400 - (c.vertical ? vw : 0));
        EXPECT_EQ(client.bottom, 300 - (c.horizontal ? hh : 0));
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        if (c.horizontal) {
            GetScrollInfo(g_windows.imageWindow, SB_HORZ, &info);
            EXPECT_EQ(info.nMin, 0);
            // The range runs from 0 to size - 1 with a page equal to the client size. The largest
            // position is therefore size - page.
            EXPECT_EQ(info.nMax, c.width - 1);
            EXPECT_EQ(static_cast<int>(info.nPage), client.right);
        }
        if (c.vertical) {
            GetScrollInfo(g_windows.imageWindow, SB_VERT, &info);
            EXPECT_EQ(info.nMax, c.height - 1);
            EXPECT_EQ(static_cast<int>(info.nPage), client.bottom);
        }
        // The top-left pixel shown is the buffer's first.
        EXPECT_EQ(PixelAt(g_displayImage.placement.left, g_displayImage.placement.top),
                  PatternColor(0, 0));
    }
}

TEST_F(StandardWindowTest, ScrollRequestsMoveAndPaintTheView)
{
    SetImageAreaSize(400, 300);
    ShowImage(300, 1000);
    ASSERT_TRUE(g_scrollState.vScrollShown);
    // The page is the client height. The image is 300 wide and fits across, so there is no
    // horizontal bar and the height is the full 300.
    int const page = static_cast<int>(g_scrollState.vScroll.nPage);
    // The highest scroll position, which puts the image's last row at the bottom of the view.
    int const maximum = 1000 - page;
    struct {
        int request;
        int thumb;
        int from;
        int expected;
    } const cases[] = {
        {SB_LINEUP, 0, 0, 0},
        {SB_LINEDOWN, 0, 0, 1},
        {SB_LINEDOWN, 0, maximum, maximum},
        {SB_PAGEDOWN, 0, 10, 10 + page},
        {SB_PAGEDOWN, 0, maximum - 5, maximum},
        {SB_PAGEUP, 0, 20, 0},
        {SB_THUMBTRACK, 500, 0, 500},
        {SB_THUMBTRACK, 999, 0, maximum},
        {SB_THUMBPOSITION, 300, 100, 100},
        {SB_ENDSCROLL, 0, 100, 100},
        {SB_TOP, 0, 100, 100},
        {SB_BOTTOM, 0, 100, 100},
    };
    for (auto const& c : cases) {
        g_scrollState.vScroll.nPos = c.from;
        g_scrollState.vScroll.fMask = SIF_POS;
        SetScrollInfo(g_windows.imageWindow, SB_VERT, &g_scrollState.vScroll, TRUE);
        // Each case starts from a consistent state. rowByteOffset is the byte offset of the bottom
        // visible row in the bottom-up buffer. For example, starting at 10 with a page of 300 it
        // is buffer row 690 times the stride.
        g_scrollState.rowByteOffset = uint64_t(1000 - c.from - page) * g_displayImage.displayStride;
        // The low word carries the request and the high word carries the thumb position.
        SendMessageW(g_windows.imageWindow, WM_VSCROLL, MAKEWPARAM(c.request, c.thumb), 0);
        EXPECT_EQ(g_scrollState.vScroll.nPos, c.expected) << c.request << " from " << c.from;
        EXPECT_EQ(GetScrollPos(g_windows.imageWindow, SB_VERT), c.expected);
        // Paging up from 20 clamps to 0, and a thumb at 999 clamps to the maximum. THUMBPOSITION,
        // ENDSCROLL, TOP and BOTTOM all leave the position at 100.
        EXPECT_EQ(g_scrollState.rowByteOffset,
                  uint64_t(1000 - c.expected - page) * g_displayImage.displayStride);
    }
    // What is painted at once is the new position's rows.
    SendMessageW(g_windows.imageWindow, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 321), 0);
    // Client row 0 shows image row 321 and client row page - 1 shows row 321 + page - 1, which
    // proves the new position is painted straight away.
    EXPECT_EQ(PixelAt(g_displayImage.placement.left + 7, 0), PatternColor(7, 321));
    EXPECT_EQ(PixelAt(g_displayImage.placement.left + 7, page - 1), PatternColor(7, 321 + page - 1));
}

TEST_F(StandardWindowTest, HorizontalScrollingShowsTheColumnsFromThePosition)
{
    SetImageAreaSize(400, 300);
    ShowImage(1000, 200);
    ASSERT_TRUE(g_scrollState.hScrollShown);
    ASSERT_FALSE(g_scrollState.vScrollShown);
    // From position 0, a page to the right moves the position by exactly one page.
    SendMessageW(g_windows.imageWindow, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), 0);
    int const position = g_scrollState.hScroll.nPos;
    EXPECT_EQ(position, static_cast<int>(g_scrollState.hScroll.nPage));
    // Client column 0 shows the image column at the scroll position. The image's 200 rows fit
    // vertically, so it stays offset by placement.top.
    EXPECT_EQ(PixelAt(0, g_displayImage.placement.top + 3), PatternColor(position, 3));
}

TEST_F(StandardWindowTest, DraggingPansWithinLimitsAndEndsWhenCaptureIsLost)
{
    SetImageAreaSize(400, 300);
    ShowImage(300, 1000);
    ASSERT_TRUE(g_scrollState.vScrollShown);
    ASSERT_FALSE(g_scrollState.hScrollShown);
    HWND const window = g_windows.imageWindow;
    int const maximum = 1000 - static_cast<int>(g_scrollState.vScroll.nPage);

    // The image is taller than the view, so pressing the button starts a drag and captures the
    // mouse.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 200));
    ASSERT_TRUE(g_scrollState.dragging);
    EXPECT_EQ(GetCapture(), window);
    // Up by 50: the view moves down by 50; sideways movement changes nothing without a bar.
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(160, 150));
    EXPECT_EQ(g_scrollState.vScroll.nPos, 50);
    EXPECT_EQ(g_scrollState.hScroll.nPos, 0);
    // The top client row now shows image row 50.
    EXPECT_EQ(PixelAt(g_displayImage.placement.left, 0), PatternColor(0, 50));
    // Far above the window (a negative coordinate): clamped at the end.
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(160, static_cast<WORD>(-2000)));
    EXPECT_EQ(g_scrollState.vScroll.nPos, maximum);
    // Dragging down moves the view back towards row 0, clamped there.
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(160, 5000));
    EXPECT_EQ(g_scrollState.vScroll.nPos, 0);

    // Another window takes the mouse: plain movement no longer pans.
    HWND const other = g_windows.mainToolbar;
    // Taking the capture sends WM_CAPTURECHANGED to the image window, which must end the drag.
    SetCapture(other);
    Pump();
    EXPECT_FALSE(g_scrollState.dragging);
    ReleaseCapture();
    // A wParam of 0 means no button is down. The position must not change.
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(160, 100));
    EXPECT_EQ(g_scrollState.vScroll.nPos, 0);

    // Pressing and then releasing leaves no drag and no capture behind.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 200));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(100, 200));
    EXPECT_FALSE(g_scrollState.dragging);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(StandardWindowTest, TransparentPixelsShowTheBackgroundColour)
{
    SetImageAreaSize(400, 300);
    // At alpha 0 every premultiplied byte is 0, so only the background colour can show.
    ShowImage(100, 80, 32, 0);
    RECT const& placement = g_displayImage.placement;
    EXPECT_EQ(PixelAt(placement.left + 10, placement.top + 10), Background);

    // Half transparent: the pattern blended over the background.
    ShowImage(100, 80, 32, 128);
    // The expected value is pattern*128/255 + background*127/255. For red that is (128*128 +
    // 10*127)/255 = 69, and for blue it is (10*128 + 30*127)/255 = 19, within 2.
    COLORREF const blended = PixelAt(placement.left + 10, placement.top + 10);
    COLORREF const pattern = PatternColor(10, 10);
    EXPECT_NEAR(GetRValue(blended), (GetRValue(pattern) * 128 + GetRValue(Background) * 127) / 255, 2);
    EXPECT_NEAR(GetBValue(blended), (GetBValue(pattern) * 128 + GetBValue(Background) * 127) / 255, 2);

    // A new background colour shows through at the next paint.
    COLORREF const other = RGB(200, 100, 50);
    SaveStandardColor(other);
    ShowImage(100, 80, 32, 0);
    // placement is a reference, so it follows the latest ShowImage. Transparent image pixels and
    // the area outside the image both take the new colour.
    EXPECT_EQ(PixelAt(placement.left + 10, placement.top + 10), other);
    EXPECT_EQ(PixelAt(0, 0), other);
    // The colour is saved back so the stored setting matches Background again.
    SaveStandardColor(Background);
}

TEST_F(StandardWindowTest, LargeTransparentImageScrollsAndPaintsOnlyItsVisiblePart)
{
    SetImageAreaSize(400, 300);
    // A 32-bit image much larger than the view. Its composite bitmap covers only the visible size.
    ShowImage(3000, 2000, 32, 255);
    ASSERT_TRUE(g_scrollState.hScrollShown && g_scrollState.vScrollShown);
    SendMessageW(g_windows.imageWindow, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 1234), 0);
    SendMessageW(g_windows.imageWindow, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 777), 0);
    // Client (0, 0) shows image pixel (1234, 777), which is RGB(0x80, 9, 210).
    EXPECT_EQ(PixelAt(0, 0), PatternColor(1234, 777));
    // Five columns right and nine rows down gives (1239, 786), which confirms the mapping holds
    // across the visible part.
    EXPECT_EQ(PixelAt(5, 9), PatternColor(1239, 786));
}

TEST_F(StandardWindowTest, TurningToTheImageGivesTheKeyboardBack)
{
    SetImageAreaSize(400, 300);
    ShowImage(300, 1000);
    // A scroll request and a click both take the keyboard from the zoom edit and give it to the
    // frame.
    for (UINT message : {UINT{WM_VSCROLL}, UINT{WM_LBUTTONDOWN}}) {
        SetFocus(g_windows.zoomEdit);
        ASSERT_EQ(GetFocus(), g_windows.zoomEdit);
        // For WM_VSCROLL the wParam is SB_LINEDOWN and the lParam is ignored. For the click it is
        // MK_LBUTTON at (10, 10).
        SendMessageW(g_windows.imageWindow, message, message == WM_VSCROLL ? SB_LINEDOWN : MK_LBUTTON,
                     MAKELPARAM(10, 10));
        EXPECT_EQ(GetFocus(), g_windows.mainWindow) << message;
        // Ends the drag that the click started, because the image is taller than the view.
        SendMessageW(g_windows.imageWindow, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    }
    // A click in the toolbar does the same.
    SetFocus(g_windows.zoomEdit);
    NMMOUSE click = {};
    click.hdr.hwndFrom = g_windows.mainToolbar;
    click.hdr.code = NM_LDOWN;
    // An NM_LDOWN notification from the main toolbar, sent to the frame as the toolbar would send
    // it.
    SendMessageW(g_windows.mainWindow, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(GetFocus(), g_windows.mainWindow);
}

TEST_F(StandardWindowTest, ZoomBoxShowsThePercentage)
{
    ShowImage(50, 50);
    struct {
        double zoom;
        wchar_t const* text;
        int selection;
    } const cases[] = {
        {1.25, L"125%", 5},
        {1.0, L"100%", 4},
        {0.1, L"10%", 0},
        {1.3, L"130%", -1},
        {0.01, L"1%", -1},
        // A fit mode can go far beyond what the box's presets and typing reach.
        {2500.0, L"250000%", -1},
    };
    for (auto const& c : cases) {
        g_viewGeometry.currentZoom = c.zoom;
        UpdateZoomAndScrollBars();
        EXPECT_EQ(std::wstring(g_imageWindowState.zoomText), c.text);
        EXPECT_EQ(WindowText(g_windows.zoomEdit), c.text);
        EXPECT_EQ(SendMessageW(g_windows.zoomCombo, CB_GETCURSEL, 0, 0), c.selection) << c.text;
        // The update also stores currentZoom as standardZoom. The comparison is exact.
        EXPECT_EQ(g_viewGeometry.standardZoom, c.zoom);
    }
}

TEST_F(StandardWindowTest, PositionStaysInsideTheBufferWhenABarComesBack)
{
    SetImageAreaSize(400, 300);
    ShowImage(300, 600);
    SendMessageW(g_windows.imageWindow, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 300), 0);
    // With a 600-row image in a 300-row view, the position can go up to 300.
    ASSERT_EQ(g_scrollState.vScroll.nPos, 300);
    // The view grows past the image: the bar goes.
    SetImageAreaSize(400, 650);
    EXPECT_FALSE(g_scrollState.vScrollShown);
    // With the bar gone, the whole image fits and the bottom-row offset is reset to 0.
    EXPECT_EQ(g_scrollState.rowByteOffset, 0u);
    EXPECT_EQ(PixelAt(g_displayImage.placement.left, g_displayImage.placement.top),
              PatternColor(0, 0));
    // It shrinks again, less than before: the bar comes back at a position that still fits.
    SetImageAreaSize(400, 500);
    EXPECT_TRUE(g_scrollState.vScrollShown);
    // The old position of 300 is clamped to the new maximum, 600 - 500 = 100.
    EXPECT_EQ(g_scrollState.vScroll.nPos, 600 - 500);
    EXPECT_EQ(GetScrollPos(g_windows.imageWindow, SB_VERT), 600 - 500);
    // The bottom client row, 499, shows the image's last row, 599.
    EXPECT_EQ(PixelAt(g_displayImage.placement.left, 499), PatternColor(0, 599));
}

TEST_F(StandardWindowTest, FailedRebuildOnResizeKeepsTheImageAndSaysSo)
{
    SetImageAreaSize(400, 300);
    ShowImage(200, 100);
    // In fit mode a resize rebuilds the buffer. Going from 400 to 500 wide lets the 200×100 image
    // grow, which the assertion below confirms.
    g_viewGeometry.standardZoomState = FitAll;
    SetImageAreaSize(500, 300);
    int32_t const builtWidth = g_displayImage.builtWidth;
    double const zoom = g_viewGeometry.currentZoom;
    ASSERT_GT(builtWidth, 200);

    // Collects the message boxes raised while it exists, read back through Boxes().
    MessageBoxCapture boxes;
    // The gate answers false for every requested size during this one resize, and is removed
    // straight afterwards.
    SetAllocationGate([](uint64_t) { return false; });
    SetImageAreaSize(700, 350);
    SetAllocationGate(nullptr);
    // Exactly one box is expected, not one per attempt.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              L"An error occurred while loading the image. Perhaps there isn't enough free "
              L"memory.");
    EXPECT_EQ(boxes.Boxes()[0].caption, L"Pelmora");
    EXPECT_EQ(boxes.Boxes()[0].icon, UINT{MB_ICONERROR});
    // The failed rebuild keeps the old buffer, its width and the zoom.
    EXPECT_NE(g_displayImage.pixels, nullptr);
    EXPECT_EQ(g_displayImage.builtWidth, builtWidth);
    EXPECT_EQ(g_viewGeometry.currentZoom, zoom);
    UpdateWindow(g_windows.imageWindow);
    // The old image is still painted where it was placed.
    EXPECT_NE(PixelAt(g_displayImage.placement.left + 1, g_displayImage.placement.top + 1),
              Background);
}

TEST_F(StandardWindowTest, LoadedFileIsShownAtItsPlacement)
{
    // Prepares FreeImage before any of its calls.
    EnsureFreeImage();
    TempFolder folder;
    // A 120×90 24-bit pattern is written as a PNG into a temporary folder, then unloaded. The
    // program must read it back from disk.
    FIBITMAP* bitmap = MakePatternBitmap(120, 90, 24);
    std::wstring const path = folder.File(L"pattern.png");
    ASSERT_TRUE(WriteImage(bitmap, FIF_PNG, path));
    FreeImage_Unload(bitmap);
    SetImageAreaSize(400, 300);
    // Decodes the file, records its path for the title, and finishes the load the same way
    // ShowImage does.
    ASSERT_EQ(LoadImageFile(path.c_str(), g_windows.imageWindow), LoadOk);
    ASSERT_TRUE(SetCurrentFilePath(path.c_str()));
    OnImageLoaded(g_windows.imageWindow);
    UpdateWindow(g_windows.imageWindow);
    EXPECT_EQ(WindowText(g_windows.mainWindow), L"pattern.png - Pelmora");
    EXPECT_EQ(WindowText(g_windows.zoomEdit), L"100%");
    RECT const& placement = g_displayImage.placement;
    // (400 - 120) / 2 = 140.
    EXPECT_EQ(placement.left, (400 - 120) / 2);
    // The pixel colour that the support code's pattern has at (7, 5).
    RGBQUAD const expected = PatternPixel(7, 5, false);
    EXPECT_EQ(PixelAt(placement.left + 7, placement.top + 5),
              RGB(expected.rgbRed, expected.rgbGreen, expected.rgbBlue));
    EXPECT_EQ(PixelAt(placement.left - 1, placement.top), Background);
    // Releases the decoded image and clears the document before TearDown runs.
    ReleaseImage();
    g_imageDocument = {};
}

// The context menu is modal: a timer records whether it opened, and where, and closes it.
bool s_menuOpened;
// The screen rectangle of the popup menu window, recorded while it was open.
RECT s_menuRect;
// A timer callback that runs inside the menu's modal loop. It records the state, closes the menu
// so TrackPopupMenu returns, and kills its own timer so it fires only once.
void CALLBACK CloseMenu(HWND, UINT, UINT_PTR id, DWORD)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(0, &info);
    // Wine reports the menu mode, Windows also the popup-menu mode.
    s_menuOpened = s_menuOpened || (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE)) != 0;
    // #32768 is the system class of popup menu windows.
    if (HWND const menu = FindWindowW(L"#32768", nullptr))
        GetWindowRect(menu, &s_menuRect);
    EndMenu();
    KillTimer(nullptr, id);
}

TEST_F(StandardWindowTest, ContextMenuOnlyWithAnImage)
{
    POINT screen = {20, 20};
    ClientToScreen(g_windows.imageWindow, &screen);
    // Screen coordinates of the point (20, 20) inside the image window.
    LPARAM const where = MAKELPARAM(screen.x, screen.y);
    s_menuOpened = false;
    // With no image no menu opens, so the timer never fires inside the send and is killed
    // afterwards.
    UINT_PTR timer = SetTimer(nullptr, 0, 100, CloseMenu);
    SendMessageW(g_windows.imageWindow, WM_CONTEXTMENU, 0, where);
    EXPECT_FALSE(s_menuOpened);
    KillTimer(nullptr, timer);

    ShowImage(50, 50);
    s_menuOpened = false;
    // This timer kills itself in CloseMenu once the menu has opened.
    SetTimer(nullptr, 0, 100, CloseMenu);
    SendMessageW(g_windows.imageWindow, WM_CONTEXTMENU, 0, where);
    EXPECT_TRUE(s_menuOpened);
}

// Shift+F10 and the Menu key go to the frame, which has the keyboard: it passes them on, and
// the image's menu opens at the centre of the view.
TEST_F(StandardWindowTest, ContextMenuFromTheKeyboardOpensAtTheViewCentre)
{
    ShowImage(50, 50);
    HWND const frame = g_windows.mainWindow;
    SetFocus(frame);
    s_menuOpened = false;
    s_menuRect = {};
    SetTimer(nullptr, 0, 100, CloseMenu);
    // A position of (-1, -1) marks a request from the keyboard, so the menu is placed at the
    // view's centre rather than at a mouse point.
    SendMessageW(frame, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(frame), MAKELPARAM(-1, -1));
    ASSERT_TRUE(s_menuOpened);
    RECT const& client = g_imageWindowState.imageClientRect;
    POINT centre = {client.right / 2, client.bottom / 2};
    ClientToScreen(g_windows.imageWindow, &centre);
    // The menu's top-left corner is the centre of the image client area in screen coordinates. For
    // a 400×300 client that is client point (200, 150).
    EXPECT_EQ(s_menuRect.left, centre.x);
    EXPECT_EQ(s_menuRect.top, centre.y);

    // A right click on the toolbar is no request for the image's menu.
    POINT toolbar = {5, 5};
    ClientToScreen(g_windows.mainToolbar, &toolbar);
    s_menuOpened = false;
    UINT_PTR const timer = SetTimer(nullptr, 0, 100, CloseMenu);
    // wParam names the toolbar as the window that was clicked, so the frame must not open the
    // image's menu.
    SendMessageW(frame, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(g_windows.mainToolbar),
                 MAKELPARAM(toolbar.x, toolbar.y));
    EXPECT_FALSE(s_menuOpened);
    KillTimer(nullptr, timer);
}

// ---- The frame ----

TEST_F(StandardWindowTest, ResizeLaysOutToolbarAndImageWindow)
{
    SetImageAreaSize(640, 360);
    RECT client, toolbar, image;
    GetClientRect(g_windows.mainWindow, &client);
    GetClientRect(g_windows.mainToolbar, &toolbar);
    RECT const& area = g_viewSizes.imageAreaRect;
    // The image area spans the full client width. Its height leaves out the toolbar and one more
    // pixel.
    EXPECT_EQ(area.right, client.right);
    EXPECT_EQ(area.bottom, client.bottom - toolbar.bottom - 1);
    GetWindowRect(g_windows.imageWindow, &image);
    MapWindowPoints(nullptr, g_windows.mainWindow, reinterpret_cast<POINT*>(&image), 2);
    // The image window sits at the frame's client origin and is exactly the size of the area.
    EXPECT_EQ(image.left, 0);
    EXPECT_EQ(image.top, 0);
    EXPECT_EQ(image.right, area.right);
    EXPECT_EQ(image.bottom, area.bottom);
    RECT bar;
    GetWindowRect(g_windows.mainToolbar, &bar);
    MapWindowPoints(nullptr, g_windows.mainWindow, reinterpret_cast<POINT*>(&bar), 2);
    // Wine's bottom-aligned toolbar with a border can sit one pixel high.
    EXPECT_NEAR(bar.bottom, client.bottom, 1);
}

TEST_F(StandardWindowTest, AreaAboveTheToolbarEmptyHidesTheImageWindow)
{
    RECT toolbar;
    GetClientRect(g_windows.mainToolbar, &toolbar);
    // A client area only as tall as the toolbar, which leaves no room for the image window.
    RECT frame = {0, 0, 300, toolbar.bottom};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_ACCEPTFILES);
    SetWindowPos(g_windows.mainWindow, nullptr, 0, 0, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    // Both the state flag and the window's visibility must follow the empty area.
    EXPECT_FALSE(g_mainWindowState.imageWindowShown);
    EXPECT_FALSE(IsWindowVisible(g_windows.imageWindow));
    SetImageAreaSize(300, 200);
    EXPECT_TRUE(g_mainWindowState.imageWindowShown);
    EXPECT_TRUE(IsWindowVisible(g_windows.imageWindow));
    RECT client;
    GetClientRect(g_windows.imageWindow, &client);
    // Shown again, the image window takes the full 200-pixel height.
    EXPECT_EQ(client.bottom, 200);
}

TEST_F(StandardWindowTest, MaximizedStateIsKeptInOptions)
{
    HWND const frame = g_windows.mainWindow;
    bool present = false;
    uint32_t const start = g_settings.options;
    // SetUpTestSuite cleared the flag, so the test starts from a restored frame.
    ASSERT_EQ(start & OptionMaximized, 0u);

    // Minimising, SIZE_MAXSHOW and SIZE_MAXHIDE change nothing.
    RECT const areaBefore = g_viewSizes.imageAreaRect;
    for (WPARAM type : {WPARAM{SIZE_MINIMIZED}, WPARAM{SIZE_MAXSHOW}, WPARAM{SIZE_MAXHIDE}}) {
        // Sent directly with a zero size. Options and the image area must stay as they were.
        SendMessageW(frame, WM_SIZE, type, MAKELPARAM(0, 0));
        EXPECT_EQ(g_settings.options, start);
        EXPECT_TRUE(EqualRect(&areaBefore, &g_viewSizes.imageAreaRect));
    }

    ShowWindow(frame, SW_MAXIMIZE);
    Pump();
    EXPECT_NE(g_settings.options & OptionMaximized, 0u);
    // The value written to the registry matches the in-memory options.
    EXPECT_EQ(ReadRegistryDword(L"Options", &present), g_settings.options);
    EXPECT_TRUE(present);

    // A further SIZE_MAXIMIZED writes nothing.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Pelmora", L"Options");
    SendMessageW(frame, WM_SIZE, SIZE_MAXIMIZED, 0);
    ReadRegistryDword(L"Options", &present);
    EXPECT_FALSE(present);

    // Restoring clears the flag and writes the options again.
    ShowWindow(frame, SW_RESTORE);
    Pump();
    EXPECT_EQ(g_settings.options & OptionMaximized, 0u);
    EXPECT_EQ(ReadRegistryDword(L"Options", &present), g_settings.options);
    EXPECT_TRUE(present);
}

TEST_F(StandardWindowTest, ResizingInFullScreenChangesNothing)
{
    RECT const before = g_viewSizes.imageAreaRect;
    // In full-screen mode a resize of the frame must not lay out the standard view again. The mode
    // is set back before TearDown.
    g_viewMode = FullScreen;
    SetWindowPos(g_windows.mainWindow, nullptr, 0, 0, 300, 250, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    EXPECT_TRUE(EqualRect(&before, &g_viewSizes.imageAreaRect));
    g_viewMode = Standard;
}

TEST_F(StandardWindowTest, DraggedRectangleIsWrittenWhenItChanges)
{
    HWND const frame = g_windows.mainWindow;
    // Reads the stored binary rectangle. It fails when the value is absent.
    auto readStored = [](WindowDimensions* rect) {
        DWORD size = sizeof *rect;
        return RegGetValueW(HKEY_CURRENT_USER, L"Software\\Pelmora", L"WindowDimensions",
                            RRF_RT_REG_BINARY, nullptr, rect, &size) == ERROR_SUCCESS;
    };
    // x and y are taken from left and top, and the size is 910 - 110 = 800 by 720 - 120 = 600.
    RECT moving = {110, 120, 910, 720};
    EXPECT_EQ(SendMessageW(frame, WM_MOVING, 0, reinterpret_cast<LPARAM>(&moving)), TRUE);
    WindowDimensions stored = {};
    ASSERT_TRUE(readStored(&stored));
    EXPECT_EQ(stored.x, 110);
    EXPECT_EQ(stored.y, 120);
    EXPECT_EQ(stored.width, 800);
    EXPECT_EQ(stored.height, 600);

    // The same rectangle again writes nothing.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Pelmora", L"WindowDimensions");
    // The same rectangle sent as WM_SIZING matches what was last written, so nothing is written
    // again.
    EXPECT_EQ(SendMessageW(frame, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&moving)), TRUE);
    EXPECT_FALSE(readStored(&stored));

    RECT sizing = {110, 120, 1000, 720};
    // The new width is 1000 - 110 = 890, which differs, so the rectangle is written.
    SendMessageW(frame, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&sizing));
    ASSERT_TRUE(readStored(&stored));
    EXPECT_EQ(stored.width, 890);
    EXPECT_EQ(sizing.right, 1000);  // the rectangle itself is left alone
}

TEST_F(StandardWindowTest, KeysQueuedDuringAResizeStayForTheAccelerators)
{
    HWND const frame = g_windows.mainWindow;
    // A key posted before the resize must still be queued afterwards, so that the message loop's
    // accelerators get it.
    PostMessageW(frame, WM_KEYDOWN, VK_RIGHT, 0);
    SetWindowPos(frame, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
    MSG msg;
    // Filters for the frame's WM_KEYDOWN only, so other queued messages do not interfere.
    EXPECT_TRUE(PeekMessageW(&msg, frame, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(msg.wParam, WPARAM{VK_RIGHT});
}

TEST_F(StandardWindowTest, ToolbarBackgroundIsAVerticalGradient)
{
    // Erasing is requested so that the toolbar's background is drawn again.
    InvalidateRect(g_windows.mainToolbar, nullptr, TRUE);
    UpdateWindow(g_windows.mainToolbar);
    RECT client;
    GetClientRect(g_windows.mainToolbar, &client);
    HDC dc = GetDC(g_windows.mainToolbar);
    // Left of the buttons only the background is drawn; the rows next to the edges may be
    // covered by the image window or the border.
    COLORREF const top = GetPixel(dc, 1, client.top + 2);
    COLORREF const bottom = GetPixel(dc, 1, client.bottom - 2);
    ReleaseDC(g_windows.mainToolbar, dc);
    // The top and bottom rows are compared with fixed channel values. The bottom gets a wider
    // tolerance.
    EXPECT_NEAR(GetRValue(top), 0xF5, 6);
    EXPECT_NEAR(GetBValue(top), 0xFF, 6);
    EXPECT_NEAR(GetRValue(bottom), 0xB3, 8);
    EXPECT_NEAR(GetGValue(bottom), 0xC4, 8);
    EXPECT_NEAR(GetBValue(bottom), 0xD8, 8);
}

TEST_F(StandardWindowTest, DestroyingTheFrameEndsTheProgram)
{
    // Destroying the frame must post WM_QUIT and release the toolbar font, leaving its handle
    // null.
    DestroyWindow(g_windows.mainWindow);
    MSG msg;
    // Peeks right away with no Pump, which would have dropped the WM_QUIT.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(g_windows.toolbarFont, nullptr);
}

} // namespace
