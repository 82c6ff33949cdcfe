// The real Pelmora.exe, launched with an image from a folder of several: its window, its title
// as the keys step through the folder, its exit and the settings it leaves in the registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "shell/SettingsStore.h"
#include "support/TestSupport.h"
#include "support/ViewerSession.h"

namespace {

// Pelmora.exe is built next to the directory of the test executables.
std::wstring ProgramPath()
{
    // Takes the test executable's path and removes its file name and then one folder, keeping the
    // trailing separator. For example, build\tests\x.exe gives build\Pelmora.exe.
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.resize(folder.find_last_of(L"\\/"));
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder + L"Pelmora.exe";
}

// Carries the search through EnumWindows' LPARAM; found stays null until a window matches.
struct WindowSearch {
    DWORD processId;
    wchar_t const* className;
    HWND found;
};

// Returning TRUE continues the enumeration. The first visible window of the process with the
// wanted class is stored, and FALSE stops the search. Class names longer than 31 characters are
// truncated before the comparison.
BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(hwnd, &processId);
    wchar_t className[32] = {};
    GetClassNameW(hwnd, className, 32);
    if (processId != search->processId || wcscmp(className, search->className) != 0 ||
        !IsWindowVisible(hwnd))
        return TRUE;
    search->found = hwnd;
    return FALSE;
}

template <typename Condition>
bool WaitFor(Condition condition, DWORD timeoutMs = 20000)
{
    // Polls every 20 ms. The unsigned subtraction still gives the elapsed time when the tick count
    // wraps. Returns false once timeoutMs passes without the condition holding.
    DWORD const start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureFreeImage();
        // Natural order: 1, 2, 9, 10; 2.png is damaged.
        for (wchar_t const* name : {L"1.png", L"9.png", L"10.png"}) {
            FIBITMAP* bitmap = MakePatternBitmap(80, 60, 24, true);
            ASSERT_TRUE(WriteImage(bitmap, FIF_PNG, folder_.File(name)));
            FreeImage_Unload(bitmap);
        }
        // The damaged file has a PNG signature but no readable image, so the viewer must skip it
        // while stepping through the folder.
        ASSERT_TRUE(WriteBytes(folder_.File(L"2.png"), "\x89PNG\r\n\x1a\n broken", 15));
        // The settings are cleared so each test writes only the values it needs before launch.
        ClearSettings();
    }

    void TearDown() override
    {
        // A process still running after a failed test is terminated, and both handles from
        // CreateProcessW are closed.
        if (process_.hProcess) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }

    void Launch(std::wstring const& file, WORD showCommand)
    {
        std::wstring const program = ProgramPath();
        // Both paths are quoted because they may contain spaces. CreateProcessW may write into the
        // command line, so it gets the string's writable buffer.
        std::wstring commandLine = L"\"" + program + L"\" \"" + folder_.File(file) + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        // STARTF_USESHOWWINDOW makes wShowWindow the command for the program's first window, which
        // is how a test asks for a maximized start.
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = showCommand;
        ASSERT_TRUE(CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &process_))
            << "no " << std::string(program.begin(), program.end());
    }

    HWND FindViewerWindow(wchar_t const* className)
    {
        // Returns null if no matching window appears within the timeout, which the tests check
        // before sending keys.
        WindowSearch search = {process_.dwProcessId, className, nullptr};
        WaitFor([&] {
            EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        });
        return search.found;
    }

    bool TitleBecomes(HWND hwnd, std::wstring const& title)
    {
        return WaitFor([&] { return WindowTitle(hwnd) == title; });
    }

    void PressKey(HWND hwnd, WPARAM key)
    {
        // Posted rather than sent, so the call returns at once and TitleBecomes waits for the
        // result. The key-up lParam carries repeat count 1 with the previous-state and transition
        // bits set.
        PostMessageW(hwnd, WM_KEYDOWN, key, 1);
        PostMessageW(hwnd, WM_KEYUP, key, 0xC0000001);
    }

    DWORD WaitForExit()
    {
        EXPECT_EQ(WaitForSingleObject(process_.hProcess, 30000), WAIT_OBJECT_0);
        // STILL_ACTIVE remains as the result if the process has not ended or the exit code cannot
        // be read.
        DWORD exitCode = STILL_ACTIVE;
        GetExitCodeProcess(process_.hProcess, &exitCode);
        return exitCode;
    }

    TempFolder folder_{L"pelmora-end-to-end"};
    PROCESS_INFORMATION process_ = {};
};

TEST_F(EndToEndTest, StepsThroughTheFolderInNaturalOrderAndExitsCleanly)
{
    // Options starts at 0, so the only option found afterwards is the one the maximized start
    // writes.
    WriteSettingsDword(L"Options", 0);
    Launch(L"9.png", SW_SHOWMAXIMIZED);
    HWND const window = FindViewerWindow(L"StandardWindow");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(TitleBecomes(window, L"9.png - Pelmora")) << WindowTitle(window).c_str();

    struct Step {
        WPARAM key;
        wchar_t const* title;
    };
    // Wrapping at both ends, the damaged 2.png passed over.
    Step const steps[] = {
        {VK_RIGHT, L"10.png - Pelmora"}, {VK_RIGHT, L"1.png - Pelmora"},
        {VK_RIGHT, L"9.png - Pelmora"},  {VK_LEFT, L"1.png - Pelmora"},
        {VK_LEFT, L"10.png - Pelmora"},
    };
    for (Step const& step : steps) {
        PressKey(window, step.key);
        EXPECT_TRUE(TitleBecomes(window, step.title)) << WindowTitle(window).c_str();
    }

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(), 0u);
    // Shown maximized at the system's request: the option was written at once.
    DWORD options = 0;
    ASSERT_TRUE(ReadSettingsDword(L"Options", &options));
    // Exactly OptionMaximized: the maximized launch set that flag and nothing else.
    EXPECT_EQ(options, OptionMaximized);
}

TEST_F(EndToEndTest, OpensInFullScreenAndEscapeEndsIt)
{
    // The full-screen option makes the viewer open its FullWindow class instead of StandardWindow.
    WriteSettingsDword(L"Options", OptionFullScreenAtStart);
    WriteSettingsDword(L"CursorMode", AlwaysVisible);
    Launch(L"1.png", SW_SHOWNORMAL);
    HWND const window = FindViewerWindow(L"FullWindow");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(TitleBecomes(window, L"1.png - Pelmora")) << WindowTitle(window).c_str();
    PressKey(window, VK_RIGHT);
    EXPECT_TRUE(TitleBecomes(window, L"9.png - Pelmora")) << WindowTitle(window).c_str();

    PressKey(window, VK_ESCAPE);
    EXPECT_EQ(WaitForExit(), 0u);
    DWORD options = 0;
    ASSERT_TRUE(ReadSettingsDword(L"Options", &options));
    // Ending full screen with Escape leaves the stored option as it was at launch.
    EXPECT_EQ(options, OptionFullScreenAtStart);
}

}  // namespace
