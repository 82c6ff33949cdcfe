// The About dialog in-process: how it closes, its links, and the icon and product name it
// draws itself at two DPI scales.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "pipeline/ImageDocument.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/Messages.h"
#include "shell/SettingsStore.h"
#include "support/DialogDriver.h"
#include "support/TestSupport.h"
#include "support/ViewerSession.h"

namespace {

wchar_t const AboutCaption[] = L"About Pelmora";

struct Box {
    int left = INT_MAX;
    int top = INT_MAX;
    int right = -1;
    int bottom = -1;

    void Add(int x, int y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
};

// The extent of the pixels in `area` of the dialog's client area that `wanted` accepts.
Box FindPixels(HWND dialog, RECT area, std::function<bool(COLORREF)> const& wanted)
{
    Box box;
    HDC const dc = GetDC(dialog);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (wanted(GetPixel(dc, x, y)))
                box.Add(x, y);
    ReleaseDC(dialog, dc);
    return box;
}

// The product name's colour, antialiased against the dialog's face.
bool IsTitleGreen(COLORREF color)
{
    return GetGValue(color) > GetRValue(color) + 30 && GetGValue(color) > GetBValue(color) + 30;
}

class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearSettings();
        ResetViewerState();
    }

    void TearDown() override
    {
        if (g_windows.mainWindow || g_windows.fullWindow)
            CloseViewer();
    }

    // Opens the dialog from the view's window and runs `script` in it; the script ends it.
    void RunDialog(std::function<void(HWND)> script)
    {
        bool ran = false;
        driver_.OnDialog(AboutCaption, [&](HWND dialog) {
            ran = true;
            script(dialog);
        });
        HWND const owner = g_viewMode == Standard ? g_windows.mainWindow : g_windows.fullWindow;
        SendMessageW(owner, WM_COMMAND, IDM_ABOUT, 0);
        EXPECT_TRUE(ran);
    }

    DialogDriver driver_;
};

// Each way out ends the dialog: the call returns.
TEST_F(AboutDialogTest, CloseEscapeAndEnterCloseIt)
{
    StartViewer(L"");
    RunDialog([](HWND dialog) {
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDCLOSE));
        ClickButton(dialog, IDCLOSE);
    });
    for (WPARAM key : {VK_ESCAPE, VK_RETURN}) {
        SCOPED_TRACE(key);
        RunDialog([=](HWND dialog) {
            // Through the dialog's own loop, as typed keys arrive.
            PostMessageW(GetFocus(), WM_KEYDOWN, key, 0);
            PostMessageW(GetFocus(), WM_KEYUP, key, 0);
            (void)dialog;
        });
    }
    EXPECT_TRUE(driver_.Boxes().empty());
}

TEST_F(AboutDialogTest, LinksShowTheirAddressesAndLeaveTheDialogOpen)
{
    StartViewer(L"");
    RunDialog([](HWND dialog) {
        for (int id : {IDC_WEBSITE_LINK, IDC_FREEIMAGE_LINK, IDC_ICONS_LINK}) {
            SCOPED_TRACE(id);
            HWND const link = GetDlgItem(dialog, id);
            ASSERT_NE(link, nullptr) << "links need the common controls of the manifest";
            LITEM item = {};
            item.mask = LIF_ITEMINDEX | LIF_URL;
            ASSERT_TRUE(SendMessageW(link, LM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)));
            std::wstring const url = item.szUrl;
            EXPECT_EQ(url.rfind(L"https://", 0), 0u) << url;
            EXPECT_EQ(ControlText(dialog, id), L"<a href=\"" + url + L"\">" + url + L"</a>");
        }
        // A click on a link whose address opens nothing: the dialog stays.
        NMLINK click = {};
        click.hdr.hwndFrom = GetDlgItem(dialog, IDC_ICONS_LINK);
        click.hdr.idFrom = IDC_ICONS_LINK;
        click.hdr.code = NM_CLICK;
        wcscpy(click.item.szUrl, L"pelmora-test-no-such-scheme:nothing");
        SendMessageW(dialog, WM_NOTIFY, IDC_ICONS_LINK, reinterpret_cast<LPARAM>(&click));
        EXPECT_TRUE(IsWindowVisible(dialog));
        ClickButton(dialog, IDCLOSE);
    });
}

// The icon's place and the name's top are pixels; the icon's size, the name's height and its
// left edge follow the DPI scale.
TEST_F(AboutDialogTest, DrawsTheIconAndTheNameAtTheDpiScale)
{
    StartViewer(L"");
    struct Case {
        float scale;
        int iconSize;
        int titleX;
        int titleHeight;
    };
    for (Case const& test : {Case{1.0f, 48, 74, 26}, Case{1.5f, 72, 111, 39}}) {
        SCOPED_TRACE(test.scale);
        g_dpiScaleX = test.scale;
        g_dpiScaleY = test.scale;
        RunDialog([&](HWND dialog) {
            // Only what the dialog draws itself: the controls go out of the way. The test
            // scales the drawing but not the dialog units, so they would overlap at 1.5.
            EnumChildWindows(
                dialog,
                [](HWND child, LPARAM) {
                    ShowWindow(child, SW_HIDE);
                    return TRUE;
                },
                0);
            InvalidateRect(dialog, nullptr, TRUE);
            UpdateWindow(dialog);
            COLORREF const face = GetSysColor(COLOR_BTNFACE);
            Box const icon = FindPixels(dialog, RECT{0, 0, test.titleX - 1, 140},
                                        [face](COLORREF color) { return color != face; });
            EXPECT_GE(icon.left, 14);
            EXPECT_GE(icon.top, 17);
            EXPECT_LE(icon.right, 14 + test.iconSize);
            EXPECT_LE(icon.bottom, 17 + test.iconSize);
            // The Tango artwork leaves a thin margin inside its square.
            EXPECT_GE(icon.right - icon.left, test.iconSize * 3 / 4);

            Box const title = FindPixels(dialog, RECT{test.titleX - 10, 0, 400, 8 + test.titleHeight},
                                         IsTitleGreen);
            ASSERT_GE(title.right, 0) << "the name is drawn";
            EXPECT_GE(title.left, test.titleX);
            EXPECT_LE(title.left, test.titleX + test.titleHeight / 4);
            EXPECT_GE(title.top, 8);
            // Capitals and descenders fill most of the cell height.
            EXPECT_GE(title.bottom - title.top, test.titleHeight / 2);
            ClickButton(dialog, IDCLOSE);
        });
    }
    g_dpiScaleX = 1.0f;
    g_dpiScaleY = 1.0f;
}

TEST_F(AboutDialogTest, FullScreenShowsTheCursorWhileItIsOpen)
{
    EnsureFreeImage();
    TempFolder folder(L"pelmora-about");
    FIBITMAP* bitmap = MakePatternBitmap(40, 30, 24, true);
    ASSERT_TRUE(WriteImage(bitmap, FIF_PNG, folder.File(L"a.png")));
    FreeImage_Unload(bitmap);
    WriteSettingsDword(L"Options", OptionFullScreenAtStart);
    WriteSettingsDword(L"CursorMode", AlwaysHidden);
    StartViewer(L"\"" + folder.File(L"a.png") + L"\"");
    ASSERT_EQ(g_viewMode, FullScreen);
    KillTimer(g_windows.fullWindow, CursorNudgeTimer);
    int const hidden = CursorCount();
    int during = -100;
    RunDialog([&](HWND dialog) {
        during = CursorCount();
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), g_windows.fullWindow);
        ClickButton(dialog, IDCLOSE);
    });
    EXPECT_EQ(during, hidden + 1);
    EXPECT_EQ(CursorCount(), hidden);

    // Not in a slideshow.
    g_viewMode = SlideshowFromFullScreen;
    driver_.OnDialog(AboutCaption, [](HWND dialog) { ClickButton(dialog, IDCLOSE); });
    SendMessageW(g_windows.fullWindow, WM_COMMAND, IDM_ABOUT, 0);
    EXPECT_EQ(driver_.ScriptsRun(), 1);
    g_viewMode = FullScreen;
}

}  // namespace
