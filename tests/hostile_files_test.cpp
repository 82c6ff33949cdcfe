// Damaged and hostile files, each opened as the viewer opens it: it loads or fails within a
// generous time, with the program alive, and a failed load leaves the image on screen as it
// was. The files are in tests/data/hostile (its README says where they come from).
#include "pipeline/ImageDocument.h"
#include "shell/AppStartup.h"
#include "shell/SettingsStore.h"
#include "support/TestSupport.h"
#include "support/ViewerFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Far beyond any honest load of these small files: only a hang trips it.
DWORD const WatchdogMs = 60000;

// The folder of the files as the program under Wine sees it.
std::wstring HostileFolder()
{
    std::string const unixPath = PELMORA_TEST_DATA_DIR "/hostile";
    std::wstring path = L"Z:";
    for (char c : unixPath)
        path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}

std::vector<std::wstring> HostileFileNames()
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE const search = FindFirstFileW((HostileFolder() + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring const name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || name == L"README.md" ||
            name == L"INDEX.tsv")
            continue;
        names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// A load that does not return in time cannot be caught: the watchdog names the file and ends
// the test process, which fails the run.
struct Watchdog {
    HANDLE done;
    HANDLE thread;
    std::string fileName;
};

DWORD WINAPI WatchdogThread(void* parameter)
{
    Watchdog* const watchdog = static_cast<Watchdog*>(parameter);
    if (WaitForSingleObject(watchdog->done, WatchdogMs) == WAIT_TIMEOUT) {
        fprintf(stderr, "hang: loading %s took more than %lu ms\n", watchdog->fileName.c_str(),
                static_cast<unsigned long>(WatchdogMs));
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    return 0;
}

LoadResult LoadUnderWatchdog(std::wstring const& path, std::string const& fileName, HWND view)
{
    Watchdog watchdog = {CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr, fileName};
    watchdog.thread = CreateThread(nullptr, 0, WatchdogThread, &watchdog, 0, nullptr);
    LoadResult const result = LoadImageFile(path.c_str(), view);
    SetEvent(watchdog.done);
    WaitForSingleObject(watchdog.thread, INFINITE);
    CloseHandle(watchdog.thread);
    CloseHandle(watchdog.done);
    return result;
}

TEST(HostileFilesTest, EachLoadsOrFailsAndAFailureChangesNothing)
{
    EnsureFreeImage();
    HWND const view = PrepareViewerForPipeline(800, 600);
    g_viewMode = Standard;
    g_settings.standardFitMode = FitLargeOnly;
    g_settings.interpolation = BSpline;

    TempFolder folder;
    std::wstring const previous = folder.File(L"previous.png");
    FIBITMAP* const pattern = MakePatternBitmap(320, 200, 32);
    ASSERT_TRUE(WriteImage(pattern, FIF_PNG, previous));
    FreeImage_Unload(pattern);

    std::vector<std::wstring> const names = HostileFileNames();
    ASSERT_FALSE(names.empty()) << "no files in " << std::string(HostileFolder().begin(),
                                                                 HostileFolder().end());
    for (std::wstring const& name : names) {
        std::string const fileName(name.begin(), name.end());
        SCOPED_TRACE(fileName);
        // Each failure is measured against a real image on screen.
        ASSERT_EQ(LoadImageFile(previous.c_str(), view), LoadOk);
        PipelineSnapshot const before = TakePipelineSnapshot();
        LoadResult const result =
            LoadUnderWatchdog(HostileFolder() + L"\\" + name, fileName, view);
        if (result == LoadOk) {
            EXPECT_NE(g_imageDocument.currentDecoded, nullptr);
            EXPECT_GT(g_imageDocument.sourceWidth, 0);
            EXPECT_GT(g_imageDocument.sourceHeight, 0);
        } else {
            EXPECT_EQ(result, LoadFailed);
            EXPECT_EQ(DifferencesFrom(before), "");
        }
    }
}

} // namespace
