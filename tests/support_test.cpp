// The test helpers themselves, under Wine: message boxes are seen and answered, temporary
// folders come and go.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// Each case gets its own capture; MessageBoxW must return the capture's answer, e.g. IDNO for the
// yes/no box, and exactly one box is recorded.
TEST(MessageBoxCapture, RecordsTextCaptionAndIconAndAnswers)
{
    struct {
        UINT style;
        int answer;
        UINT icon;
    } const cases[] = {
        {MB_OK | MB_ICONERROR, IDOK, MB_ICONERROR},
        {MB_OK | MB_ICONWARNING, IDOK, MB_ICONWARNING},
        {MB_YESNO | MB_ICONQUESTION, IDNO, MB_ICONQUESTION},
    };
    for (auto const& c : cases) {
        MessageBoxCapture capture(c.answer);
        int const result = MessageBoxW(nullptr, L"Line one\nLine two", L"Pelmora", c.style);
        EXPECT_EQ(result, c.answer);
        ASSERT_EQ(capture.Boxes().size(), 1u);
        EXPECT_EQ(capture.Boxes()[0].text, L"Line one\nLine two");
        EXPECT_EQ(capture.Boxes()[0].caption, L"Pelmora");
        EXPECT_EQ(capture.Boxes()[0].icon, c.icon);
    }
}

TEST(TempFolder, UnicodeFolderIsCreatedAndRemoved)
{
    std::wstring path;
    {
        // Non-ASCII characters check wide path handling; the folder's destructor runs at the
        // closing brace.
        TempFolder folder(L"\u00e9\u5199\u771f");
        path = folder.Path();
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(WriteBytes(folder.File(L"a.bin"), "xyz", 3));
        EXPECT_EQ(ReadBytes(folder.File(L"a.bin")).size(), 3u);
    }
    // INVALID_FILE_ATTRIBUTES shows that the folder and the file it held were removed.
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Set by the window procedure and read by the pump's condition; cleared before each post.
static bool s_delivered;

static LRESULT CALLBACK FlagWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP)
        s_delivered = true;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(PumpMessagesUntil, DeliversPostedMessagesAndTimesOut)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = FlagWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"PumpTestWindow";
    RegisterClassW(&windowClass);
    // HWND_MESSAGE makes a message-only window, which receives posted messages without being
    // shown.
    HWND hwnd = CreateWindowW(L"PumpTestWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              windowClass.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    s_delivered = false;
    PostMessageW(hwnd, WM_APP, 0, 0);
    // The first pump must dispatch the posted WM_APP within 2 seconds; the second's condition
    // never holds, so it must give up after 50 ms.
    EXPECT_TRUE(PumpMessagesUntil([] { return s_delivered; }, 2000));
    EXPECT_FALSE(PumpMessagesUntil([] { return false; }, 50));
    DestroyWindow(hwnd);
}
