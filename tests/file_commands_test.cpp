// Delete and Rename on the file on screen, in the viewer started in-process: the shell's file
// operation seen on the file system, the Rename dialog driven as a user would, and the message
// boxes of the names it refuses.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folder/FolderList.h"
#include "pipeline/ImageDocument.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"
#include "shell/FullScreenView.h"
#include "shell/Messages.h"
#include "shell/SettingsStore.h"
#include "support/DialogDriver.h"
#include "support/FolderFixtures.h"
#include "support/TestSupport.h"
#include "support/ViewerSession.h"

namespace {

wchar_t const RenameCaption[] = L"Rename file";
wchar_t const RefusedCaption[] = L"Impossible to rename";
wchar_t const EmptyText[] = L"File name can't be empty.";
wchar_t const TooLongText[] = L"File name or extension is too long.";
wchar_t const InvalidText[] =
    L"File name can't contain any of the following characters:\n\\ / : * ? \" < > |";
wchar_t const DotsText[] = L"File name can't consist of dots and spaces only.";

bool FileExists(std::wstring const& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class FileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureFreeImage();
        FIBITMAP* bitmap = MakePatternBitmap(32, 24, 24, true);
        ASSERT_TRUE(WriteImage(bitmap, FIF_PNG, folder_.File(L"photo.jpg")));
        FreeImage_Unload(bitmap);
        png_ = ReadBytes(folder_.File(L"photo.jpg"));
        ClearSettings();
        ResetViewerState();
    }

    void TearDown() override
    {
        if (g_windows.mainWindow || g_windows.fullWindow)
            CloseViewer();
    }

    void Start(DWORD options = 0, DWORD cursorMode = HideAfterDelay)
    {
        WriteSettingsDword(L"Options", options);
        WriteSettingsDword(L"CursorMode", cursorMode);
        StartViewer(L"\"" + folder_.File(L"photo.jpg") + L"\"");
        // Settings are written before StartViewer so the started viewer reads them. The path is
        // quoted as on a command line, which keeps a space in the temporary folder's path inside
        // one argument.
        ASSERT_NE(g_imageDocument.currentDecoded, nullptr);
        // Killing the cursor nudge timer keeps it from firing while a test runs.
        KillTimer(g_windows.fullWindow, CursorNudgeTimer);
    }

    // The window that receives commands in the current view.
    HWND CommandWindow() const
    {
        // Commands go to the main window in the standard view only. Every other mode, full screen
        // and the slideshows among them, takes them on the full-screen window.
        return g_viewMode == Standard ? g_windows.mainWindow : g_windows.fullWindow;
    }

    void Command(UINT command)
    {
        // SendMessageW runs the command to completion before returning. Any dialog or box it opens
        // must therefore be answered by a DialogDriver script registered beforehand, or the test
        // would wait.
        SendMessageW(CommandWindow(), WM_COMMAND, command, 0);
    }

    // A file with the image's bytes, made the file on screen (the image stays loaded).
    std::wstring ShowAs(std::wstring const& folder, std::wstring const& name)
    {
        // The copy has png_'s bytes under a new name. Only the current path moves to it; the
        // decoded image from the start stays. The commands then act on a file the viewer never
        // loaded.
        std::wstring const path = folder + L"\\" + name;
        EXPECT_TRUE(WriteBytes(path, png_));
        EXPECT_TRUE(SetCurrentFilePath(path.c_str()));
        return path;
    }

    // Opens the Rename dialog, types the name and extension and presses OK.
    void Rename(DialogDriver& driver, std::wstring const& name, std::wstring const& extension)
    {
        // The script is registered before the command is sent, and runs when a window with the
        // Rename caption appears. If OK was refused, the dialog is still open after the click, and
        // Cancel closes it so that Command can return.
        driver.OnDialog(RenameCaption, [&](HWND dialog) {
            SetControlText(dialog, IDC_RENAME_NAME, name);
            SetControlText(dialog, IDC_RENAME_EXTENSION, extension);
            ClickButton(dialog, IDOK);
            if (IsWindow(dialog))
                ClickButton(dialog, IDCANCEL);
        });
        Command(IDM_RENAME);
    }

    TempFolder folder_{L"pelmora-file-commands"};
    std::vector<BYTE> png_;
};

TEST_F(FileCommandsTest, TheDialogSplitsTheNameAtItsLastDot)
{
    Start();
    // The folder name holds a dot itself. A split at the first dot of the whole path would cut
    // inside the directory rather than the name.
    TempFolder dotted(L"my.pictures");
    struct Case {
        wchar_t const* file;
        wchar_t const* name;
        wchar_t const* extension;
    };
    // The split is at the last dot of the name alone. "archive.tar.gz" keeps "archive.tar" as the
    // name, "README" gets an empty extension, and ".hidden" gets an empty name with "hidden" as
    // the extension.
    Case const cases[] = {
        {L"photo.jpg", L"photo", L"jpg"},
        {L"archive.tar.gz", L"archive.tar", L"gz"},
        {L"README", L"README", L""},
        {L".hidden", L"", L"hidden"},
    };
    DialogDriver driver;
    for (Case const& test : cases) {
        SCOPED_TRACE(test.file);
        // None of these files is created. The dialog's fields come from the current path alone.
        ASSERT_TRUE(SetCurrentFilePath((dotted.Path() + L"\\" + test.file).c_str()));
        // The "?" start values tell a script that never ran apart from a field that is empty.
        std::wstring name = L"?";
        std::wstring extension = L"?";
        bool nameFocused = false;
        driver.OnDialog(RenameCaption, [&](HWND dialog) {
            name = ControlText(dialog, IDC_RENAME_NAME);
            extension = ControlText(dialog, IDC_RENAME_EXTENSION);
            nameFocused = GetFocus() == GetDlgItem(dialog, IDC_RENAME_NAME);
            ClickButton(dialog, IDCANCEL);
        });
        Command(IDM_RENAME);
        EXPECT_EQ(name, test.name);
        EXPECT_EQ(extension, test.extension);
        EXPECT_TRUE(nameFocused);
    }
    // One script ran for each of the four cases, and no warning box appeared in any of them.
    EXPECT_EQ(driver.ScriptsRun(), 4);
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(FileCommandsTest, OkRenamesWithTheFieldsAsTyped)
{
    Start();
    struct Case {
        wchar_t const* name;
        wchar_t const* extension;
        wchar_t const* result;
    };
    // The result joins the fields with a dot only when the extension is not empty. "photo" with no
    // extension gives "photo", and an empty name with "jpg" gives ".jpg". Dots and spaces inside a
    // field are kept as typed.
    Case const cases[] = {
        {L"holiday", L"jpg", L"holiday.jpg"},
        {L"photo", L"png", L"photo.png"},
        {L"photo", L"", L"photo"},
        {L"", L"jpg", L".jpg"},
        {L"a.b c", L"tar.gz", L"a.b c.tar.gz"},
        {L"\u00e9t\u00e9 \u65e5\u672c", L"jpg", L"\u00e9t\u00e9 \u65e5\u672c.jpg"},
    };
    int folderNumber = 0;
    for (Case const& test : cases) {
        SCOPED_TRACE(test.result);
        // Each case gets its own numbered subfolder. FolderNames then shows exactly the one file
        // the rename left.
        std::wstring const folder = folder_.File(std::to_wstring(++folderNumber));
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        ShowAs(folder, L"photo.jpg");
        DialogDriver driver;
        Rename(driver, test.name, test.extension);
        EXPECT_EQ(driver.ScriptsRun(), 1);
        EXPECT_TRUE(driver.Boxes().empty());
        EXPECT_EQ(FolderNames(folder), std::vector<std::wstring>{test.result});
        // The renamed file still holds the original bytes.
        EXPECT_EQ(ReadBytes(folder + L"\\" + test.result), png_);
        // The file on screen changes only when the folder watcher reports the rename.
        EXPECT_EQ(std::wstring(g_currentFile.fileName), L"photo.jpg");
    }
}

TEST_F(FileCommandsTest, OkWithTheSameNameClosesAndKeepsTheFile)
{
    // Typing the current name and extension back unchanged closes the dialog without a box and
    // leaves the folder as it was.
    Start();
    DialogDriver driver;
    Rename(driver, L"photo", L"jpg");
    EXPECT_EQ(driver.ScriptsRun(), 1);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(FolderNames(folder_.Path()), std::vector<std::wstring>{L"photo.jpg"});
}

TEST_F(FileCommandsTest, CancelRenamesNothing)
{
    Start();
    DialogDriver driver;
    // The name is changed before Cancel. This shows that typed text alone renames nothing.
    driver.OnDialog(RenameCaption, [](HWND dialog) {
        SetControlText(dialog, IDC_RENAME_NAME, L"other");
        ClickButton(dialog, IDCANCEL);
    });
    Command(IDM_RENAME);
    EXPECT_EQ(driver.ScriptsRun(), 1);
    EXPECT_EQ(FolderNames(folder_.Path()), std::vector<std::wstring>{L"photo.jpg"});
}

// Each refused input leaves the dialog open with the fields as typed, and moves nothing: a
// separator or a name of dots would put the file into another folder.
TEST_F(FileCommandsTest, RefusedNamesKeepTheDialogOpen)
{
    Start();
    std::wstring const subfolder = folder_.File(L"sub");
    ASSERT_TRUE(CreateDirectoryW(subfolder.c_str(), nullptr));
    struct Case {
        wchar_t const* name;
        wchar_t const* extension;
        wchar_t const* text;
    };
    Case const cases[] = {
        {L"", L"", EmptyText},
        {L"sub\\photo", L"jpg", InvalidText},
        {L"..\\photo", L"jpg", InvalidText},
        {L"photo", L"\\..\\x", InvalidText},
        {L"sub/photo", L"jpg", InvalidText},
        {L"C:photo", L"jpg", InvalidText},
        {L"photo", L"jpg:stream", InvalidText},
        {L"what?", L"jpg", InvalidText},
        {L"star*", L"jpg", InvalidText},
        {L"say \"hi\"", L"jpg", InvalidText},
        {L"<less", L"jpg", InvalidText},
        {L"more>", L"jpg", InvalidText},
        {L"pipe|", L"jpg", InvalidText},
        {L"tab\there", L"jpg", InvalidText},
        {L"..", L"", DotsText},
        {L"", L".", DotsText},
        {L".", L"", DotsText},
        {L"  ", L"", DotsText},
        {L". ", L" .", DotsText},
    };
    // One dialog stays open through all cases. Boxes are cleared before each case so that exactly
    // one warning can be counted per refused OK.
    DialogDriver driver;
    size_t checked = 0;
    driver.OnDialog(RenameCaption, [&](HWND dialog) {
        for (Case const& test : cases) {
            SCOPED_TRACE(std::wstring(test.name) + L"|" + test.extension);
            driver.ClearBoxes();
            SetControlText(dialog, IDC_RENAME_NAME, test.name);
            SetControlText(dialog, IDC_RENAME_EXTENSION, test.extension);
            ClickButton(dialog, IDOK);
            ASSERT_TRUE(IsWindow(dialog));
            ASSERT_EQ(driver.Boxes().size(), 1u);
            CapturedMessageBox const& box = driver.Boxes()[0];
            EXPECT_EQ(box.text, test.text);
            EXPECT_EQ(box.caption, RefusedCaption);
            EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONWARNING));
            EXPECT_EQ(ControlText(dialog, IDC_RENAME_NAME), test.name);
            EXPECT_EQ(ControlText(dialog, IDC_RENAME_EXTENSION), test.extension);
            ++checked;
        }
        ClickButton(dialog, IDCANCEL);
    });
    Command(IDM_RENAME);
    EXPECT_EQ(checked, sizeof cases / sizeof cases[0]);
    // Nothing left the top folder and nothing arrived in "sub". A separator in either field was
    // not followed as a path.
    EXPECT_EQ(FolderNames(folder_.Path()), (std::vector<std::wstring>{L"photo.jpg", L"sub"}));
    EXPECT_TRUE(FolderNames(subfolder).empty());
}

// The directory, the name, a dot and the extension must fit a path of 259 characters; the dot
// counts even when there is no extension.
TEST_F(FileCommandsTest, TheLengthLimitCountsDirectoryNameDotAndExtension)
{
    Start();
    // A directory part of 200 characters with its trailing backslash.
    std::wstring const base = folder_.Path() + L"\\";
    // base.size() plus 200 - base.size() - 1 letters gives a folder path of 199 characters. With
    // its backslash, the directory part is 200, which the assertion below checks against the
    // current file.
    std::wstring const folder = base + std::wstring(200 - base.size() - 1, L'd');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    struct Case {
        size_t nameLength;
        wchar_t const* extension;
        bool renamed;
    };
    // After the 200-character directory, name, dot and extension may take 59 characters. 55 + 1 +
    // 3 = 59 is accepted, while 56 + 1 + 3 and 55 + 1 + 4 make 60 and are refused. Without an
    // extension the dot still counts: 58 + 1 is accepted and 59 + 1 is not.
    Case const cases[] = {
        {55, L"png", true},   // 258
        {56, L"png", false},  // 259
        {55, L"pngx", false},
        {58, L"", true},
        {59, L"", false},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.nameLength);
        // A fresh x.png is written for every case. The cleanup at the end of each case removes
        // whichever of the two names survived, so the folder starts each case with one file.
        std::wstring const old = ShowAs(folder, L"x.png");
        ASSERT_EQ(g_currentFile.directoryLength, 200);
        std::wstring const name(test.nameLength, L'n');
        std::wstring const result =
            *test.extension ? name + L"." + test.extension : name;
        DialogDriver driver;
        Rename(driver, name, test.extension);
        // Exactly one of the old and new names exists after each case, depending on whether the
        // rename was accepted.
        EXPECT_EQ(FileExists(folder + L"\\" + result), test.renamed);
        EXPECT_EQ(FileExists(old), !test.renamed);
        if (test.renamed) {
            EXPECT_TRUE(driver.Boxes().empty());
            DeleteFileW((folder + L"\\" + result).c_str());
        } else {
            ASSERT_EQ(driver.Boxes().size(), 1u);
            EXPECT_EQ(driver.Boxes()[0].text, TooLongText);
            DeleteFileW(old.c_str());
        }
    }
}

// The folder watcher may replace the file on screen while the dialog is open; the name typed is
// still given to the file the dialog was opened for.
TEST_F(FileCommandsTest, RenamesTheFileTheDialogWasOpenedFor)
{
    Start();
    // ShowAs makes other.jpg current, and photo.jpg is then made current again. The dialog thus
    // opens for photo.jpg while other.jpg exists beside it.
    std::wstring const other = ShowAs(folder_.Path(), L"other.jpg");
    ASSERT_TRUE(SetCurrentFilePath(folder_.File(L"photo.jpg").c_str()));
    DialogDriver driver;
    driver.OnDialog(RenameCaption, [&](HWND dialog) {
        // Inside the open dialog the current file is switched, as a watcher report could do. The
        // rename must still reach photo.jpg, and other.jpg must stay untouched.
        SetCurrentFilePath(other.c_str());
        SetControlText(dialog, IDC_RENAME_NAME, L"renamed");
        ClickButton(dialog, IDOK);
    });
    Command(IDM_RENAME);
    EXPECT_EQ(FolderNames(folder_.Path()), (std::vector<std::wstring>{L"other.jpg", L"renamed.jpg"}));
}

// On FAT and exFAT volumes a file renamed to a longer name can get another file index. The
// identity recorded at load is made to differ in the index alone, as such a volume's would
// after the rename; the rename must not make the next save refuse a file nobody changed.
TEST_F(FileCommandsTest, AFileRenamedHereStillSavesUnlessAnotherProgramChangedIt)
{
    enum class Change { None, BeforeTheRename, AfterTheRename };
    struct {
        char const* name;
        Change change;
    } const cases[] = {
        {"unchanged", Change::None},
        {"changed before the rename", Change::BeforeTheRename},
        {"changed after the rename", Change::AfterTheRename},
    };
    std::wstring const renamed = folder_.File(L"photo taken on a long summer holiday.jpg");
    // Each case starts the viewer afresh from a new photo.jpg and ends by closing it and deleting
    // the renamed file. Cases therefore never see one another's files or identity.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteBytes(folder_.File(L"photo.jpg"), png_));
        Start();
        // One rotation right gives the document a pending change, with orientation 1, so that the
        // save has something to write. A successful save turns the 32 by 24 pattern into 24 by 32
        // and sets the orientation back to 0.
        Command(IDM_ROTATE_RIGHT);
        ASSERT_EQ(g_imageDocument.orientation, 1u);
        // XOR flips bits of the file index alone. The recorded identity then differs from the
        // file's in nothing else.
        g_imageDocument.fileIdentity.fileIndex ^= 0x5A5A;
        // Another program's content: a different size.
        std::vector<BYTE> theirs = png_;
        // One appended byte gives the other program's content a different size.
        theirs.push_back(0);
        if (c.change == Change::BeforeTheRename) {
            ASSERT_TRUE(WriteBytes(folder_.File(L"photo.jpg"), theirs));
        }

        DialogDriver driver;
        Rename(driver, L"photo taken on a long summer holiday", L"jpg");
        // Taken again at once, whether or not the watch has reported the new name yet; a file
        // changed before the rename keeps the identity it was read with.
        EXPECT_EQ(SameFileIdentity(g_imageDocument.fileIdentity,
                                   ReadFileIdentityAt(renamed.c_str())),
                  c.change != Change::BeforeTheRename);
        // Waits until the watcher's report has made the renamed path the current file, before any
        // later write or the save.
        ASSERT_TRUE(PumpMessagesUntil(
            [&] { return renamed == g_currentFile.filePath; }, 20000));
        if (c.change == Change::AfterTheRename) {
            ASSERT_TRUE(WriteBytes(renamed, theirs));
        }
        Command(IDM_SAVE);

        if (c.change == Change::None) {
            EXPECT_TRUE(driver.Boxes().empty());
            EXPECT_EQ(g_imageDocument.orientation, 0u);
            FIBITMAP* const saved = FreeImage_LoadU(FIF_PNG, renamed.c_str(), 0);
            ASSERT_NE(saved, nullptr);
            EXPECT_EQ(FreeImage_GetWidth(saved), 24u);
            EXPECT_EQ(FreeImage_GetHeight(saved), 32u);
            FreeImage_Unload(saved);
        } else {
            // Both kinds of outside change must stop the save with one box. The pending rotation
            // stays, and the other program's bytes stay on disk.
            ASSERT_EQ(driver.Boxes().size(), 1u);
            EXPECT_EQ(driver.Boxes()[0].text, L"The file was changed or removed by another "
                                              L"program since it was opened. It was not saved.");
            EXPECT_EQ(g_imageDocument.orientation, 1u);
            EXPECT_EQ(ReadBytes(renamed), theirs);
        }
        EXPECT_EQ(FolderNames(folder_.Path()),
                  std::vector<std::wstring>{L"photo taken on a long summer holiday.jpg"});
        CloseViewer();
        ResetViewerState();
        ASSERT_TRUE(DeleteFileW(renamed.c_str()));
    }
}

TEST_F(FileCommandsTest, DeleteSendsTheFileAwayOnlyWhenConfirmed)
{
    Start();
    std::wstring const photo = folder_.File(L"photo.jpg");
    {
        // The driver answers the shell's confirmation with No first, then with Yes. Only the
        // second command may remove the file.
        DialogDriver driver(IDNO);
        Command(IDM_DELETE);
        EXPECT_EQ(driver.Boxes().size(), 1u) << "the shell asks first";
        EXPECT_TRUE(FileExists(photo));
    }
    {
        DialogDriver driver(IDYES);
        Command(IDM_DELETE);
        EXPECT_EQ(driver.Boxes().size(), 1u);
        EXPECT_FALSE(FileExists(photo));
    }
    // The list and the view follow only from the folder watcher's report.
    EXPECT_NE(g_imageDocument.currentDecoded, nullptr);
    EXPECT_EQ(std::wstring(g_currentFile.filePath), photo);
}

TEST_F(FileCommandsTest, DeleteTakesOnlyTheFileOnScreen)
{
    Start();
    // Names that a path list could read as more than one entry, or as a pattern.
    std::wstring const folder = folder_.File(L"a b");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    for (wchar_t const* name : {L"x.jpg", L"x.jpg.bak", L"xy.jpg", L"y.jpg"})
        ASSERT_TRUE(WriteBytes(folder + L"\\" + name, png_));
    ASSERT_TRUE(SetCurrentFilePath((folder + L"\\x.jpg").c_str()));
    DialogDriver driver(IDYES);
    Command(IDM_DELETE);
    EXPECT_EQ(FolderNames(folder), (std::vector<std::wstring>{L"x.jpg.bak", L"xy.jpg", L"y.jpg"}));
}

TEST_F(FileCommandsTest, WithoutAnImageBothCommandsDoNothing)
{
    // Started with an empty command line, no image is decoded, yet a current path is set. Both
    // commands must still show nothing and leave the file in place.
    StartViewer(L"");
    ASSERT_EQ(g_imageDocument.currentDecoded, nullptr);
    ASSERT_TRUE(SetCurrentFilePath(folder_.File(L"photo.jpg").c_str()));
    DialogDriver driver(IDYES);
    driver.OnDialog(RenameCaption, [](HWND dialog) { ClickButton(dialog, IDCANCEL); });
    Command(IDM_DELETE);
    Command(IDM_RENAME);
    EXPECT_EQ(driver.ScriptsRun(), 0);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_TRUE(FileExists(folder_.File(L"photo.jpg")));
}

TEST_F(FileCommandsTest, FullScreenShowsTheCursorWhileRenamingOrConfirmingADelete)
{
    // The count is taken before the viewer starts. Closing the viewer must bring it back to that
    // value.
    int const before = CursorCount();
    Start(OptionFullScreenAtStart, AlwaysHidden);
    ASSERT_EQ(g_viewMode, FullScreen);
    ASSERT_LT(CursorCount(), 0);
    int const hidden = CursorCount();
    int during = -100;
    DialogDriver driver;
    // While Rename is open the cursor count is one above its hidden value, and the dialog is owned
    // by the full-screen window. After Cancel the count drops back.
    driver.OnDialog(RenameCaption, [&](HWND dialog) {
        during = CursorCount();
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), g_windows.fullWindow);
        ClickButton(dialog, IDCANCEL);
    });
    Command(IDM_RENAME);
    EXPECT_EQ(driver.ScriptsRun(), 1);
    EXPECT_EQ(during, hidden + 1);
    EXPECT_EQ(CursorCount(), hidden);

    // The shell asks before it deletes, and the user needs the pointer to answer.
    driver.SetAnswer(IDYES);
    Command(IDM_DELETE);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].cursorCount, hidden + 1);
    EXPECT_FALSE(FileExists(folder_.File(L"photo.jpg")));
    EXPECT_EQ(CursorCount(), hidden);
    CloseViewer();
    EXPECT_EQ(CursorCount(), before);
}

TEST_F(FileCommandsTest, ASlideshowDeletesButDoesNotRename)
{
    Start(OptionFullScreenAtStart);
    // The slideshow mode is set directly. Its timer interval of 60000 keeps it from firing during
    // the test.
    g_viewMode = SlideshowFromFullScreen;
    SetTimer(g_windows.fullWindow, SlideshowTimer, 60000, nullptr);
    DialogDriver driver(IDYES);
    driver.OnDialog(RenameCaption, [](HWND dialog) { ClickButton(dialog, IDCANCEL); });
    // Rename does nothing in a slideshow, so no script runs.
    Command(IDM_RENAME);
    EXPECT_EQ(driver.ScriptsRun(), 0);
    int const hidden = CursorCount();
    Command(IDM_DELETE);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].cursorCount, hidden + 1);
    EXPECT_EQ(CursorCount(), hidden);
    EXPECT_FALSE(FileExists(folder_.File(L"photo.jpg")));
    // After the delete the test expects TakeTimer to find the slideshow timer still set on the
    // full-screen window.
    EXPECT_TRUE(TakeTimer(g_windows.fullWindow, SlideshowTimer));
    // The mode returns to full screen before the fixture closes the viewer.
    g_viewMode = FullScreen;
}

}  // namespace
