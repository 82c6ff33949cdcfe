// The Settings dialog driven in-process as a user would: tabs, check boxes, lists, the interval,
// the colour chooser, Apply, OK and Cancel; then the settings, the registry and the windows.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/FullScreenView.h"
#include "shell/Messages.h"
#include "shell/SettingsDialogs.h"
#include "shell/SettingsStore.h"
#include "support/DialogDriver.h"
#include "support/TestSupport.h"
#include "support/ViewerSession.h"

namespace {

// Captions the dialog driver waits for: the Settings dialog itself and the colour chooser that its
// colour button opens.
wchar_t const SettingsCaption[] = L"Settings";
wchar_t const ColorCaption[] = L"Color";
// Relative to HKEY_CURRENT_USER; ReadRegistry snapshots every value under it, so a test can
// compare what one dialog step wrote.
wchar_t const SettingsKeyPath[] = L"Software\\Pelmora";
// The colour chooser's red, green and blue edits.
int const ColorRedEdit = 706;
int const ColorGreenEdit = 707;
int const ColorBlueEdit = 708;

using Registry = std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>>;

// Collects each value of the settings key into a map from name to its type and raw bytes. A
// missing key gives an empty map, so comparing two readings also works before anything has been
// written. Enumeration goes by index until RegEnumValueW returns anything but success, which after
// the last value is ERROR_NO_MORE_ITEMS.
Registry ReadRegistry()
{
    Registry values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; ++index) {
        // Buffers and lengths are declared inside the loop so each call starts with full
        // capacities; the call overwrites nameLength and size with what it returned.
        wchar_t name[256];
        DWORD nameLength = 256;
        BYTE data[2048];
        DWORD size = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &size) !=
            ERROR_SUCCESS)
            break;
        // Only the first size bytes are kept, so a four-byte DWORD compares equal to Dword(x)
        // whatever else the buffer held.
        values[name] = {type, std::vector<BYTE>(data, data + size)};
    }
    RegCloseKey(key);
    return values;
}

// Names whose type or bytes differ between two readings.
std::vector<std::wstring> ChangedValues(Registry const& before, Registry const& after)
{
    std::vector<std::wstring> names;
    // Added or changed names come first, in the map's sorted order, then removed ones; the two
    // groups cannot overlap, so no name is listed twice.
    for (auto const& entry : after) {
        auto const old = before.find(entry.first);
        if (old == before.end() || old->second != entry.second)
            names.push_back(entry.first);
    }
    for (auto const& entry : before)
        if (!after.count(entry.first))
            names.push_back(entry.first);
    return names;
}

// The value's bytes in memory order, which on Windows' little-endian layout is how the registry
// holds a REG_DWORD: Dword(5000), 0x1388, gives {0x88, 0x13, 0, 0}.
std::vector<BYTE> Dword(DWORD value)
{
    BYTE const* bytes = reinterpret_cast<BYTE const*>(&value);
    return std::vector<BYTE>(bytes, bytes + sizeof value);
}

// The colour a GDI brush was created with, read back through its LOGBRUSH; if GetObjectW fills
// nothing, the zeroed struct reads as black.
COLORREF BrushColor(HBRUSH brush)
{
    LOGBRUSH logBrush = {};
    GetObjectW(brush, sizeof logBrush, &logBrush);
    return logBrush.lbColor;
}

// Samples one pixel of what is currently drawn in the window's client area, through a DC that is
// released again at once.
COLORREF WindowPixel(HWND hwnd, int x, int y)
{
    HDC const dc = GetDC(hwnd);
    COLORREF const color = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return color;
}

// The middle of the colour button, as drawn.
COLORREF ColorButtonPixel(HWND dialog)
{
    HWND const button = GetDlgItem(dialog, IDC_COLOR_BUTTON);
    // UpdateWindow paints any pending invalid region first, so the pixel shows a colour just
    // chosen rather than the earlier drawing.
    UpdateWindow(button);
    RECT rect = {};
    GetClientRect(button, &rect);
    return WindowPixel(button, rect.right / 2, rect.bottom / 2);
}

// A click on a tab, as the tab control reports it.
void SelectTab(HWND dialog, int tab)
{
    HWND const tabs = GetDlgItem(dialog, IDC_SETTINGS_TABS);
    // TCM_SETCURSEL changes the selection without sending TCN_SELCHANGE, so the notification a
    // click would raise is sent to the dialog by hand after it.
    SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    // The header carries the tab control's window, its id and the change code, as the control
    // fills it in for a real click.
    NMHDR header = {tabs, IDC_SETTINGS_TABS, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(dialog, WM_NOTIFY, IDC_SETTINGS_TABS, reinterpret_cast<LPARAM>(&header));
}

// Apply accepts input only while some edited value differs from the stored one, so the tests read
// it as that state.
bool ApplyEnabled(HWND dialog)
{
    return ControlEnabled(dialog, IDC_APPLY);
}

// Each test starts from cleared settings and viewer state with one 64 x 48 PNG in its own
// temporary folder; helpers start the viewer, script the Settings dialog through the driver and
// read back the registry and windows.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because MakeImage builds and writes the file with FreeImage.
        EnsureFreeImage();
        MakeImage(L"small.png", 64, 48);
        ClearSettings();
        ResetViewerState();
    }

    void TearDown() override
    {
        // A test that closed the viewer itself leaves both windows null, so it is closed here only
        // if one is still open.
        if (g_windows.mainWindow || g_windows.fullWindow)
            CloseViewer();
    }

    void MakeImage(wchar_t const* name, int width, int height)
    {
        FIBITMAP* bitmap = MakePatternBitmap(width, height, 24, true);
        // A failed write stops only this helper, since a gtest fatal assertion returns from the
        // function it is in; the test goes on.
        ASSERT_TRUE(WriteImage(bitmap, FIF_PNG, folder_.File(name)));
        FreeImage_Unload(bitmap);
    }

    // Options defaults to 0, so unless a test asks otherwise the viewer starts with every option
    // flag clear, OptionMaximized included, and only the flags a test changes show up later.
    void Start(DWORD options = 0, DWORD cursorMode = HideAfterDelay,
               wchar_t const* file = L"small.png")
    {
        WriteSettingsDword(L"Options", options);
        WriteSettingsDword(L"CursorMode", cursorMode);
        StartViewer(L"\"" + folder_.File(file) + L"\"");
        ASSERT_NE(g_imageDocument.currentDecoded, nullptr);
        // Removing this timer keeps its message from arriving in the middle of a test's own steps.
        KillTimer(g_windows.fullWindow, CursorNudgeTimer);
    }

    HWND CommandWindow() const
    {
        // IDM_SETTINGS goes to the main window in standard mode and to the full-screen window in
        // every other mode.
        return g_viewMode == Standard ? g_windows.mainWindow : g_windows.fullWindow;
    }

    // Opens the dialog from the view's window and runs `script` in it; the script ends it.
    void RunDialog(std::function<void(HWND)> script)
    {
        // The script is registered before the command is sent, because the dialog appears while
        // the command is being handled.
        bool ran = false;
        driver_.OnDialog(SettingsCaption, [&](HWND dialog) {
            ran = true;
            script(dialog);
        });
        // SendMessageW returns only once the window procedure has handled the command, so the
        // script has run and ended the dialog by then.
        SendMessageW(CommandWindow(), WM_COMMAND, IDM_SETTINGS, 0);
        // Fails when the command opened no window with the Settings caption, for instance in a
        // slideshow.
        EXPECT_TRUE(ran);
    }

    // Chooses `color` for the selected tab through the colour chooser, confirming it.
    void ChooseColor(HWND dialog, COLORREF color, int answer = IDOK)
    {
        // Registered before the click because the chooser opens from within it; the handler types
        // each channel into its edit and presses answer, IDOK to keep the colour or IDCANCEL to
        // drop it.
        driver_.OnDialog(ColorCaption, [=](HWND chooser) {
            SetControlText(chooser, ColorRedEdit, std::to_wstring(GetRValue(color)));
            SetControlText(chooser, ColorGreenEdit, std::to_wstring(GetGValue(color)));
            SetControlText(chooser, ColorBlueEdit, std::to_wstring(GetBValue(color)));
            ClickButton(chooser, answer);
        });
        ClickButton(dialog, IDC_COLOR_BUTTON);
    }

    // Holds the test images; File gives a name's full path inside it.
    TempFolder folder_{L"pelmora-settings-dialog"};
    // Runs each script registered with OnDialog when a window with that caption appears.
    DialogDriver driver_;
};

// On opening: owned by the main window, Apply off, focus on the General tab's first control, four
// tabs and every control at its default; OK with no change writes nothing.
TEST_F(SettingsDialogTest, OpensOnTheGeneralTabAndOkWithoutAChangeWritesNothing)
{
    Start();
    // Taken after Start, so the Options and CursorMode values Start wrote are part of the
    // baseline.
    Registry const before = ReadRegistry();
    RunDialog([](HWND dialog) {
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), g_windows.mainWindow);
        EXPECT_FALSE(ApplyEnabled(dialog));
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_FULL_SCREEN_AT_START));
        EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_SETTINGS_TABS, TCM_GETITEMCOUNT, 0, 0), 4);
        // The built-in defaults the store loads: BSpline filter, large-only fit, hide after delay,
        // a 5000 interval and slideshow fit-all ticked.
        EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_FILTER_COMBO, CB_GETCURSEL, 0, 0), BSpline);
        EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_FIT_COMBO, CB_GETCURSEL, 0, 0), FitLargeOnly);
        EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_CURSOR_COMBO, CB_GETCURSEL, 0, 0),
                  HideAfterDelay);
        EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_FIT_COMBO, CB_GETCOUNT, 0, 0), 4);
        EXPECT_EQ(ControlText(dialog, IDC_INTERVAL_EDIT), L"5000");
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FULL_SCREEN_FIT_ALL), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SLIDESHOW_FIT_ALL), BST_CHECKED);
        ClickButton(dialog, IDOK);
    });
    // An OK with nothing changed must leave every value's type and bytes as they were.
    EXPECT_TRUE(ChangedValues(before, ReadRegistry()).empty());
    // The driver recorded no boxes during the run.
    EXPECT_TRUE(driver_.Boxes().empty());
}

// Each tab shows exactly its own controls and puts the focus on its first one, whichever tab was
// shown before.
TEST_F(SettingsDialogTest, EachTabShowsItsOwnControls)
{
    Start();
    // Row n lists tab n's controls, the first being the one expected to take the focus; unused
    // entries of a shorter row are zero.
    int const tabControls[4][7] = {
        {IDC_FULL_SCREEN_AT_START, IDC_FILTER_LABEL, IDC_FILTER_COMBO, IDC_FILE_ASSOCIATIONS},
        {IDC_FULL_PATH, IDC_FIT_LABEL, IDC_FIT_COMBO, IDC_COLOR_LABEL, IDC_COLOR_BUTTON},
        {IDC_FULL_SCREEN_FIT_ALL, IDC_FULL_SCREEN_NAME, IDC_CURSOR_LABEL, IDC_CURSOR_COMBO,
         IDC_COLOR_LABEL, IDC_COLOR_BUTTON},
        {IDC_SLIDESHOW_FIT_ALL, IDC_SLIDESHOW_NAME, IDC_INTERVAL_LABEL, IDC_INTERVAL_EDIT,
         IDC_INTERVAL_UNIT, IDC_COLOR_LABEL, IDC_COLOR_BUTTON},
    };
    RunDialog([&](HWND dialog) {
        // The order moves both forwards and backwards and revisits tabs 0 and 3, so the previous
        // tab's controls must be hidden from several starting tabs.
        for (int tab : {0, 2, 1, 3, 0, 3}) {
            SCOPED_TRACE(tab);
            SelectTab(dialog, tab);
            // Every id in this range must be visible exactly when the selected tab's row lists it,
            // so a control left showing by an earlier tab fails here.
            for (int id = IDC_FULL_SCREEN_AT_START; id <= IDC_COLOR_BUTTON; ++id) {
                bool shown = false;
                for (int member : tabControls[tab])
                    shown = shown || member == id;
                EXPECT_EQ(ControlVisible(dialog, id), shown) << id;
            }
            // The tab control does not take the focus on a click: its first control does.
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, tabControls[tab][0]));
        }
        // From the keyboard the focus stays on the tabs.
        SetFocus(GetDlgItem(dialog, IDC_SETTINGS_TABS));
        SelectTab(dialog, 1);
        // Selected while the tabs had the focus, the new tab leaves it there instead of moving it
        // to its first control.
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_SETTINGS_TABS));
        // Switching tabs alone changes no setting, so Apply stays off.
        EXPECT_FALSE(ApplyEnabled(dialog));
        ClickButton(dialog, IDCANCEL);
    });
}

// Apply is enabled exactly while some value differs from the stored one.
TEST_F(SettingsDialogTest, ApplyIsEnabledExactlyWhileSomethingDiffers)
{
    // Apply follows the comparison with the stored settings, not whether a control was touched: a
    // change undone turns it off again.
    Start();
    RunDialog([](HWND dialog) {
        ClickButton(dialog, IDC_FULL_SCREEN_AT_START);
        EXPECT_TRUE(ApplyEnabled(dialog));
        // The second click restores the stored value, so nothing differs any more.
        ClickButton(dialog, IDC_FULL_SCREEN_AT_START);
        EXPECT_FALSE(ApplyEnabled(dialog));

        SelectTab(dialog, 1);
        SelectComboItem(dialog, IDC_FIT_COMBO, FitAll);
        EXPECT_TRUE(ApplyEnabled(dialog));
        SelectComboItem(dialog, IDC_FIT_COMBO, FitLargeOnly);
        EXPECT_FALSE(ApplyEnabled(dialog));

        SelectTab(dialog, 2);
        ClickButton(dialog, IDC_FULL_SCREEN_FIT_ALL);
        ClickButton(dialog, IDC_FULL_SCREEN_NAME);
        EXPECT_TRUE(ApplyEnabled(dialog));
        // One of the two changes on this tab is undone; the other still differs, so Apply stays
        // on.
        ClickButton(dialog, IDC_FULL_SCREEN_FIT_ALL);
        EXPECT_TRUE(ApplyEnabled(dialog));
        ClickButton(dialog, IDC_FULL_SCREEN_NAME);
        EXPECT_FALSE(ApplyEnabled(dialog));

        SelectTab(dialog, 3);
        // One more than the stored 5000 is enough to differ.
        SetControlText(dialog, IDC_INTERVAL_EDIT, L"5001");
        EXPECT_TRUE(ApplyEnabled(dialog));
        SetControlText(dialog, IDC_INTERVAL_EDIT, L"5000");
        EXPECT_FALSE(ApplyEnabled(dialog));
        ClickButton(dialog, IDOK);
    });
}

// Each control, changed alone and confirmed with OK, changes its setting and writes exactly its
// registry value.
TEST_F(SettingsDialogTest, EachControlStoresItsOwnValue)
{
    // label names the case in the trace, tab is selected first, change edits one control, and
    // value, type and bytes describe the only registry value that may change.
    struct Case {
        wchar_t const* label;
        int tab;
        std::function<void(HWND)> change;
        wchar_t const* value;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    // Factories returning the change step for a case: a click on a box, a combo choice, or text
    // typed into the interval edit.
    auto click = [](int id) { return [id](HWND dialog) { ClickButton(dialog, id); }; };
    auto choose = [](int id, int index) {
        return [id, index](HWND dialog) { SelectComboItem(dialog, id, index); };
    };
    auto type = [](wchar_t const* text) {
        return [text](HWND dialog) { SetControlText(dialog, IDC_INTERVAL_EDIT, text); };
    };
    // FitMode is three bytes, standard, full screen, slideshow, starting from {1, 1, 3}:
    // FitSmallOnly for standard gives {2, 1, 3}, ticking full-screen fit-all gives {1, 3, 3} and
    // unticking slideshow fit-all gives {1, 1, 1}. An empty interval is stored as 0 and the
    // largest eight-digit entry as MaxSlideInterval.
    Case const cases[] = {
        {L"full screen at start", 0, click(IDC_FULL_SCREEN_AT_START), L"Options", REG_DWORD,
         Dword(OptionFullScreenAtStart)},
        {L"filter", 0, choose(IDC_FILTER_COMBO, Linear), L"Interpolation", REG_DWORD, Dword(0)},
        {L"full path", 1, click(IDC_FULL_PATH), L"Options", REG_DWORD,
         Dword(OptionFullPathInTitle)},
        {L"standard fit", 1, choose(IDC_FIT_COMBO, FitSmallOnly), L"FitMode", REG_BINARY,
         {2, 1, 3}},
        {L"full-screen fit", 2, click(IDC_FULL_SCREEN_FIT_ALL), L"FitMode", REG_BINARY, {1, 3, 3}},
        {L"full-screen name", 2, click(IDC_FULL_SCREEN_NAME), L"Options", REG_DWORD,
         Dword(OptionNameInFullScreen)},
        {L"cursor", 2, choose(IDC_CURSOR_COMBO, AlwaysVisible), L"CursorMode", REG_DWORD,
         Dword(AlwaysVisible)},
        {L"slideshow fit", 3, click(IDC_SLIDESHOW_FIT_ALL), L"FitMode", REG_BINARY, {1, 1, 1}},
        {L"slideshow name", 3, click(IDC_SLIDESHOW_NAME), L"Options", REG_DWORD,
         Dword(OptionNameInSlideshow)},
        {L"interval", 3, type(L"12345"), L"SlideInterval", REG_DWORD, Dword(12345)},
        {L"interval 0", 3, type(L"0"), L"SlideInterval", REG_DWORD, Dword(0)},
        {L"interval empty", 3, type(L""), L"SlideInterval", REG_DWORD, Dword(0)},
        {L"interval of 8 digits", 3, type(L"99999999"), L"SlideInterval", REG_DWORD,
         Dword(MaxSlideInterval)},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.label);
        // Each case starts from cleared settings and a fresh viewer, so an earlier case's change
        // never reaches the baseline or the dialog's starting values.
        ClearSettings();
        ResetViewerState();
        Start();
        Registry const before = ReadRegistry();
        RunDialog([&](HWND dialog) {
            SelectTab(dialog, test.tab);
            test.change(dialog);
            EXPECT_TRUE(ApplyEnabled(dialog));
            ClickButton(dialog, IDOK);
        });
        Registry const after = ReadRegistry();
        // The chosen control writes its own value and nothing else.
        EXPECT_EQ(ChangedValues(before, after), std::vector<std::wstring>{test.value});
        auto const value = after.find(test.value);
        ASSERT_NE(value, after.end());
        EXPECT_EQ(value->second.first, test.type);
        EXPECT_EQ(value->second.second, test.bytes);
        // Closed so the next case can Start again; TearDown then finds no window open.
        CloseViewer();
    }
}

// Ten digits are typed but the edit keeps eight, and OK stores the number it holds.
TEST_F(SettingsDialogTest, AtMostEightDigitsAreTyped)
{
    Start();
    RunDialog([](HWND dialog) {
        SelectTab(dialog, 3);
        HWND const edit = GetDlgItem(dialog, IDC_INTERVAL_EDIT);
        SetFocus(edit);
        // Selecting all of the present 5000 makes the first typed digit replace it.
        SendMessageW(edit, EM_SETSEL, 0, -1);
        for (wchar_t digit : std::wstring(L"1234567890"))
            SendMessageW(edit, WM_CHAR, digit, 0);
        // The ninth and tenth digits are not taken.
        EXPECT_EQ(ControlText(dialog, IDC_INTERVAL_EDIT), L"12345678");
        ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(g_settings.slideInterval, 12345678u);
}

// Apply writes at once and turns itself off; Cancel afterwards keeps what was applied and drops
// only the later full-path and fit changes, in memory and in the registry.
TEST_F(SettingsDialogTest, ApplyStoresAtOnceAndCancelDropsOnlyWhatWasNotApplied)
{
    Start();
    RunDialog([](HWND dialog) {
        ClickButton(dialog, IDC_FULL_SCREEN_AT_START);
        ClickButton(dialog, IDC_APPLY);
        // Once applied, nothing differs from the stored settings.
        EXPECT_FALSE(ApplyEnabled(dialog));
        // With Apply disabled, the focus is on OK.
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));
        DWORD options = 0;
        EXPECT_TRUE(ReadSettingsDword(L"Options", &options));
        EXPECT_EQ(options & OptionFullScreenAtStart, OptionFullScreenAtStart);

        SelectTab(dialog, 1);
        ClickButton(dialog, IDC_FULL_PATH);
        SelectComboItem(dialog, IDC_FIT_COMBO, FitAll);
        EXPECT_TRUE(ApplyEnabled(dialog));
        // Full path and fit were changed after Apply, so Cancel discards both.
        ClickButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(g_settings.options & (OptionFullScreenAtStart | OptionFullPathInTitle),
              OptionFullScreenAtStart);
    EXPECT_EQ(g_settings.standardFitMode, FitLargeOnly);
    DWORD options = 0;
    EXPECT_TRUE(ReadSettingsDword(L"Options", &options));
    EXPECT_EQ(options & OptionFullPathInTitle, 0u);

    // The next opening starts from the settings as they are now.
    RunDialog([](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FULL_SCREEN_AT_START), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FULL_PATH), BST_UNCHECKED);
        // The dialog opens from the settings as they are now, so it matches them and Apply starts
        // off.
        EXPECT_FALSE(ApplyEnabled(dialog));
        ClickButton(dialog, IDCANCEL);
    });
}

// The dialog edits only its own option bits: the window's maximized state is left as it is.
TEST_F(SettingsDialogTest, TheMaximizedBitIsLeftToTheWindow)
{
    // OptionMaximized is the only option set at startup.
    Start(OptionMaximized);
    RunDialog([](HWND dialog) {
        ClickButton(dialog, IDC_FULL_SCREEN_AT_START);
        // The window changes its own bit while the dialog is open.
        SaveOptions(g_settings.options & ~OptionMaximized);
        ClickButton(dialog, IDOK);
    });
    // Had the dialog written back the options it read on opening, OptionMaximized would be set
    // again; only the dialog's own flag remains.
    EXPECT_EQ(g_settings.options, OptionFullScreenAtStart);
}

// The colour button shows the colour of the selected tab's view; colours are kept per tab until OK
// stores them together and replaces the brushes, while an untouched or cancelled colour writes no
// value.
TEST_F(SettingsDialogTest, ColoursAreChosenPerViewAndAppliedTogether)
{
    Start();
    COLORREF const standard = RGB(200, 10, 20);
    COLORREF const full = RGB(30, 160, 40);
    RunDialog([&](HWND dialog) {
        SelectTab(dialog, 1);
        // Default standard background.
        EXPECT_EQ(ColorButtonPixel(dialog), RGB(255, 255, 255));
        ChooseColor(dialog, standard);
        EXPECT_EQ(ColorButtonPixel(dialog), standard);
        EXPECT_TRUE(ApplyEnabled(dialog));

        SelectTab(dialog, 2);
        // The full-screen tab shows its own colour, black by default, not the one just chosen on
        // tab 1.
        EXPECT_EQ(ColorButtonPixel(dialog), RGB(0, 0, 0));
        ChooseColor(dialog, full);
        // A cancelled chooser changes nothing.
        SelectTab(dialog, 3);
        // The slideshow colour keeps its default black.
        ChooseColor(dialog, RGB(1, 2, 3), IDCANCEL);
        EXPECT_EQ(ColorButtonPixel(dialog), RGB(0, 0, 0));
        SelectTab(dialog, 1);
        EXPECT_EQ(ColorButtonPixel(dialog), standard);
        ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(g_settings.standardColor, standard);
    EXPECT_EQ(g_settings.fullColor, full);
    EXPECT_EQ(g_settings.slideshowColor, RGB(0, 0, 0));
    EXPECT_EQ(BrushColor(g_settings.standardBrush), standard);
    EXPECT_EQ(BrushColor(g_settings.fullBrush), full);
    DWORD stored = 0;
    EXPECT_TRUE(ReadSettingsDword(L"StandardColor", &stored));
    EXPECT_EQ(stored, standard);
    EXPECT_TRUE(ReadSettingsDword(L"FullColor", &stored));
    EXPECT_EQ(stored, full);
    // The slideshow colour never changed, so no value was written for it.
    EXPECT_FALSE(ReadSettingsDword(L"SlideshowColor", &stored));

    // The image window shows the new background at once.
    UpdateWindow(g_windows.imageWindow);
    EXPECT_EQ(WindowPixel(g_windows.imageWindow, 2, 2), standard);
}

TEST_F(SettingsDialogTest, TheFullPathOptionRetitlesTheStandardWindowAtOnce)
{
    Start();
    std::wstring const path = folder_.File(L"small.png");
    ASSERT_EQ(WindowTitle(g_windows.mainWindow), L"small.png - Pelmora");
    RunDialog([&](HWND dialog) {
        SelectTab(dialog, 1);
        ClickButton(dialog, IDC_FULL_PATH);
        ClickButton(dialog, IDC_APPLY);
        // Apply retitles the standard window at once with the full path.
        EXPECT_EQ(WindowTitle(g_windows.mainWindow), path + L" - Pelmora");
        // Unticked again before OK, so the stored option returns to off.
        ClickButton(dialog, IDC_FULL_PATH);
        ClickButton(dialog, IDOK);
    });
    // The title goes back to the file name alone.
    EXPECT_EQ(WindowTitle(g_windows.mainWindow), L"small.png - Pelmora");
}

// With no open key the changes reach the in-memory settings only, and the registry stays as it
// was.
TEST_F(SettingsDialogTest, WithoutARegistryKeyTheSettingsChangeForTheRunOnly)
{
    Start();
    Registry const before = ReadRegistry();
    HKEY const key = g_settings.settingsKey;
    // The handle is kept so it can be put back after the dialog.
    g_settings.settingsKey = nullptr;
    RunDialog([&](HWND dialog) {
        ClickButton(dialog, IDC_FULL_SCREEN_AT_START);
        SelectTab(dialog, 3);
        SetControlText(dialog, IDC_INTERVAL_EDIT, L"700");
        ChooseColor(dialog, RGB(9, 8, 7));
        ClickButton(dialog, IDOK);
    });
    // Restored so the checks below and the fixture's teardown use the real key again.
    g_settings.settingsKey = key;
    EXPECT_EQ(g_settings.options & OptionFullScreenAtStart, OptionFullScreenAtStart);
    EXPECT_EQ(g_settings.slideInterval, 700u);
    EXPECT_EQ(g_settings.slideshowColor, RGB(9, 8, 7));
    // Nothing was written while the key was missing.
    EXPECT_TRUE(ChangedValues(before, ReadRegistry()).empty());
}

// FileAssociationsInSettingsApp is true exactly from major version 10; pressing the button leaves
// the dialog open with nothing changed.
TEST_F(SettingsDialogTest, FileAssociationsTestsTheWindowsVersion)
{
    // The true version, whatever the manifest says.
    using RtlGetVersionProc = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto const rtlGetVersion = reinterpret_cast<RtlGetVersionProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    ASSERT_NE(rtlGetVersion, nullptr);
    OSVERSIONINFOW version = {};
    // RtlGetVersion reads the size member to know which structure it fills, so it is set before
    // the call.
    version.dwOSVersionInfoSize = sizeof version;
    rtlGetVersion(&version);
    // The function is judged against the version from ntdll.
    EXPECT_EQ(FileAssociationsInSettingsApp(), version.dwMajorVersion >= 10);

    // What the system then opens is its own; the dialog stays as it was.
    Start();
    // Whatever the system opens, Cancel afterwards still finds the dialog and Apply off.
    RunDialog([](HWND dialog) {
        ClickButton(dialog, IDC_FILE_ASSOCIATIONS);
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_FALSE(ApplyEnabled(dialog));
        ClickButton(dialog, IDCANCEL);
    });
}

// Starts the viewer in full-screen mode with a chosen cursor mode, and changes that mode through
// the dialog.
class FullScreenSettingsTest : public SettingsDialogTest {
protected:
    // OptionFullScreenAtStart makes the viewer open full screen; a failed assertion stops only
    // this helper, so the test continues regardless.
    void StartFull(DWORD cursorMode, wchar_t const* file = L"small.png")
    {
        Start(OptionFullScreenAtStart, cursorMode, file);
        ASSERT_EQ(g_viewMode, FullScreen);
    }

    // Picks the mode on the full-screen tab and confirms it with OK, so the mode is stored and
    // applied to the open window.
    void ChooseCursorMode(DWORD mode)
    {
        RunDialog([=](HWND dialog) {
            SelectTab(dialog, 2);
            // The combo's item index is the mode value itself.
            SelectComboItem(dialog, IDC_CURSOR_COMBO, static_cast<int>(mode));
            ClickButton(dialog, IDOK);
        });
    }
};

// While the dialog is open the cursor count is raised by exactly one, and closing the dialog
// lowers it again.
TEST_F(FullScreenSettingsTest, TheCursorIsShownWhileTheDialogIsOpen)
{
    StartFull(AlwaysHidden);
    // The test expects a negative count while the cursor is hidden.
    int const hidden = CursorCount();
    ASSERT_LT(hidden, 0);
    // A value the script overwrites; if the script never ran, the check against hidden + 1 fails.
    int during = -100;
    RunDialog([&](HWND dialog) {
        during = CursorCount();
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), g_windows.fullWindow);
        ClickButton(dialog, IDCANCEL);
    });
    // Raised by one while the dialog was open, not set to a fixed value.
    EXPECT_EQ(during, hidden + 1);
    EXPECT_EQ(CursorCount(), hidden);
}

// A 200 x 3000 image fitted to the screen height: when AlwaysVisible shows the toolbar the image
// is rebuilt to the height above it, and AlwaysHidden hides the toolbar and rebuilds it to the
// full client height.
TEST_F(FullScreenSettingsTest, AlwaysVisibleShowsTheToolbarAndFitsTheImageAboveIt)
{
    MakeImage(L"tall.png", 200, 3000);
    StartFull(AlwaysHidden, L"tall.png");
    int const clientHeight = g_viewSizes.fullClientRect.bottom;
    int const toolbarHeight = g_viewSizes.fullToolbarRect[3];
    // With the toolbar hidden, the fitted image fills the whole client height.
    ASSERT_EQ(g_displayImage.builtHeight, clientHeight);
    int const hidden = CursorCount();

    // Shows the toolbar and the cursor, one step up in the count.
    ChooseCursorMode(AlwaysVisible);
    EXPECT_TRUE(g_fullWindowState.cursorShown);
    EXPECT_TRUE(IsWindowVisible(g_windows.fullToolbar));
    EXPECT_EQ(CursorCount(), hidden + 1);
    // The image is rebuilt for the height left above the toolbar and placed within it.
    EXPECT_EQ(g_displayImage.builtHeight, clientHeight - toolbarHeight);
    EXPECT_LE(g_displayImage.placement.bottom, clientHeight - toolbarHeight);

    // Reverses every change and stores the mode in the registry.
    ChooseCursorMode(AlwaysHidden);
    EXPECT_FALSE(g_fullWindowState.cursorShown);
    EXPECT_FALSE(IsWindowVisible(g_windows.fullToolbar));
    EXPECT_EQ(CursorCount(), hidden);
    EXPECT_EQ(g_displayImage.builtHeight, clientHeight);
    DWORD stored = 0;
    EXPECT_TRUE(ReadSettingsDword(L"CursorMode", &stored));
    EXPECT_EQ(stored, static_cast<DWORD>(AlwaysHidden));
}

// 64 x 48 fits whether or not the toolbar takes space, so showing it keeps the same pixel buffer
// and the same placement.
TEST_F(FullScreenSettingsTest, ASmallImageIsNeitherRebuiltNorMoved)
{
    StartFull(AlwaysHidden);
    uint8_t const* const pixels = g_displayImage.pixels;
    RECT const placement = g_displayImage.placement;
    ChooseCursorMode(AlwaysVisible);
    EXPECT_TRUE(IsWindowVisible(g_windows.fullToolbar));
    // The same buffer pointer means the image was not rebuilt.
    EXPECT_EQ(g_displayImage.pixels, pixels);
    EXPECT_TRUE(EqualRect(&g_displayImage.placement, &placement));
}

// A hide already scheduled by the last mouse movement must not take the toolbar away once the
// mode says it is always visible.
TEST_F(FullScreenSettingsTest, AlwaysVisibleCancelsAPendingHide)
{
    // A mouse movement under HideAfterDelay shows the cursor and schedules AutoHideTimer;
    // switching to AlwaysVisible must remove that timer and leave the cursor shown only once.
    StartFull(HideAfterDelay);
    // A movement inside the window, as the mouse would report it.
    SendMessageW(g_windows.fullWindow, WM_MOUSEMOVE, 0, MAKELPARAM(400, 300));
    ASSERT_TRUE(g_fullWindowState.cursorShown);
    int const shown = CursorCount();
    ChooseCursorMode(AlwaysVisible);
    // TakeTimer finds no pending AutoHideTimer, so the hide cannot run later.
    EXPECT_FALSE(TakeTimer(g_windows.fullWindow, AutoHideTimer));
    EXPECT_TRUE(IsWindowVisible(g_windows.fullToolbar));
    // The cursor was already shown, so the count is not raised a second time.
    EXPECT_EQ(CursorCount(), shown);
}

// Switching from AlwaysHidden to HideAfterDelay leaves the cursor and toolbar hidden until the
// mouse moves.
TEST_F(FullScreenSettingsTest, HideAfterDelayChangesNothingUntilTheMouseMoves)
{
    StartFull(AlwaysHidden);
    int const hidden = CursorCount();
    ChooseCursorMode(HideAfterDelay);
    EXPECT_FALSE(g_fullWindowState.cursorShown);
    EXPECT_FALSE(IsWindowVisible(g_windows.fullToolbar));
    EXPECT_EQ(CursorCount(), hidden);
}

// A new full-screen colour repaints the open full-screen window at once.
TEST_F(FullScreenSettingsTest, TheFullScreenColourRepaintsAtOnce)
{
    StartFull(AlwaysHidden);
    COLORREF const color = RGB(120, 30, 200);
    UpdateWindow(g_windows.fullWindow);
    // The full-screen background starts black.
    ASSERT_EQ(WindowPixel(g_windows.fullWindow, 3, 3), RGB(0, 0, 0));
    RunDialog([&](HWND dialog) {
        SelectTab(dialog, 2);
        ChooseColor(dialog, color);
        ClickButton(dialog, IDOK);
    });
    UpdateWindow(g_windows.fullWindow);
    EXPECT_EQ(WindowPixel(g_windows.fullWindow, 3, 3), color);
}

// The full-path option is stored but does not change the full-screen window's title.
TEST_F(FullScreenSettingsTest, TheFullPathOptionLeavesTheFullScreenTitle)
{
    StartFull(AlwaysHidden);
    std::wstring const title = WindowTitle(g_windows.fullWindow);
    RunDialog([](HWND dialog) {
        SelectTab(dialog, 1);
        ClickButton(dialog, IDC_FULL_PATH);
        ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(g_settings.options & OptionFullPathInTitle, OptionFullPathInTitle);
    // Only the standard window's title uses the option.
    EXPECT_EQ(WindowTitle(g_windows.fullWindow), title);
}

// In a slideshow the Settings command is ignored and no dialog opens.
TEST_F(FullScreenSettingsTest, ASlideshowDoesNotOpenTheDialog)
{
    StartFull(AlwaysHidden);
    // Set directly, so the viewer believes a slideshow is running.
    g_viewMode = SlideshowFromFullScreen;
    driver_.OnDialog(SettingsCaption, [](HWND dialog) { ClickButton(dialog, IDCANCEL); });
    SendMessageW(g_windows.fullWindow, WM_COMMAND, IDM_SETTINGS, 0);
    // The Settings script never ran, so no dialog with that caption appeared.
    EXPECT_EQ(driver_.ScriptsRun(), 0);
    // Puts back the mode StartFull asserted before TearDown runs.
    g_viewMode = FullScreen;
}

}  // namespace
