// Opening files in-process: drops built in memory, and the Open dialog and the slideshow
// folder chooser driven from a timer inside their own modal loops.
#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "folder/FolderList.h"
#include "folder/FolderWatcher.h"
#include "folder/OpenFiles.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "shell/AppStartup.h"
#include "shell/SettingsStore.h"
#include "support/DropFiles.h"
#include "support/FolderFixtures.h"
#include "support/TestSupport.h"
#include "support/ViewerSession.h"

namespace {

// The three texts are compared with what the captured message boxes show, so any change to the
// viewer's wording must be made here too.
wchar_t const LoadFailedText[] =
    L"Failed to open the file. Perhaps it has an unsupported format or is damaged.";
wchar_t const EmptyFileText[] = L"The image cannot be loaded because the file is empty.";
wchar_t const NoImagesText[] = L"There are no supported images in this folder.";
// Key under HKEY_CURRENT_USER that the helpers below read and that the first test writes to
// directly, around the settings store.
wchar_t const SettingsKeyPath[] = L"Software\\Pelmora";

// Twelve bytes of plain text make a non-empty file that does not decode as an image. It is used
// under .txt names, and under .png names as a damaged image.
void WriteTextFile(std::wstring const& path)
{
    ASSERT_TRUE(WriteBytes(path, "not an image", 12));
}

// False when the value is missing or not a string.
bool ReadSettingsString(wchar_t const* name, std::wstring* value)
{
    // The buffer holds MAX_PATH * 2 wide characters and the size is given in bytes, as
    // RegGetValueW expects. A longer value fails with ERROR_MORE_DATA and so reads as missing.
    wchar_t text[MAX_PATH * 2] = {};
    DWORD size = sizeof text;
    // RRF_RT_REG_SZ limits the read to string values, so a DWORD stored under the same name also
    // gives false.
    if (RegGetValueW(HKEY_CURRENT_USER, SettingsKeyPath, name, RRF_RT_REG_SZ, nullptr, text,
                     &size) != ERROR_SUCCESS)
        return false;
    *value = text;
    return true;
}

bool SettingExists(wchar_t const* name)
{
    // With no buffer and no size the call only looks the value up, of any type. Any error,
    // including a missing key, counts as absent.
    return RegGetValueW(HKEY_CURRENT_USER, SettingsKeyPath, name, RRF_RT_ANY, nullptr, nullptr,
                        nullptr) == ERROR_SUCCESS;
}

// Runs an action on the first dialog box this thread shows, from a timer that fires inside
// the dialog's modal loop, at every tick until it says it is done.
class DialogDriver {
public:
    // The action and the state are static because the timer procedure gets no pointer back to the
    // object. Only one driver can work at a time, and a new one replaces the action of any other.
    explicit DialogDriver(std::function<bool(HWND dialog)> action)
    {
        s_action = std::move(action);
        s_done = false;
        s_seen = 0;
        // A thread timer with no window: its WM_TIMER is dispatched by whatever loop pumps this
        // thread, including the modal loop of a dialog opened later on the same thread. Ticks come
        // about every 50 ms. If SetTimer fails, timer_ stays 0 and Done stays false.
        timer_ = SetTimer(nullptr, 0, 50, Tick);
    }
    ~DialogDriver()
    {
        // Clearing the action too means a tick already queued before KillTimer finds nothing to
        // run.
        if (timer_)
            KillTimer(nullptr, timer_);
        s_action = nullptr;
    }
    bool Done() const { return s_done; }

private:
    // Enumeration callback. "#32770" is the window class of standard dialog boxes. Returning FALSE
    // stops at the first visible one and leaves its handle in `found`.
    static BOOL CALLBACK FindDialog(HWND hwnd, LPARAM found)
    {
        wchar_t className[16] = {};
        GetClassNameW(hwnd, className, 16);
        if (wcscmp(className, L"#32770") != 0 || !IsWindowVisible(hwnd))
            return TRUE;
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        // Once done, or once the action was cleared by the timeout or the destructor, ticks do
        // nothing.
        if (s_done || !s_action)
            return;
        HWND dialog = nullptr;
        // Only this thread's windows are searched, so dialogs of other programs are never driven.
        EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
        // A few ticks more, so the dialog has finished setting itself up.
        if (!dialog || ++s_seen < 4)
            return;
        // A dialog that never gets where the action waits for is cancelled, so the test ends.
        if (s_seen > 400) {
            // 400 ticks of 50 ms with a dialog present is about 20 seconds. Clearing the action
            // first keeps Done false, so the caller's check of Done reports the timeout.
            s_action = nullptr;
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        // The action returns false to be called again on the next tick. s_seen keeps counting
        // meanwhile, so the timeout still applies.
        s_done = s_action(dialog);
    }

    static std::function<bool(HWND)> s_action;
    static bool s_done;
    static int s_seen;
    // Stays 0 when SetTimer failed; only a non-zero timer is killed.
    UINT_PTR timer_ = 0;
};

std::function<bool(HWND)> DialogDriver::s_action;
bool DialogDriver::s_done;
int DialogDriver::s_seen;

// What the Open dialog showed when it came up.
struct OpenDialogSeen {
    // The folder the dialog reports through CDM_GETFOLDERPATH when the driver first acts.
    std::wstring folder;
    int filterCount = 0;
    // A zero-based combobox index, so a stored FilterIndex of 5 shows here as 4. It stays -1 until
    // read.
    int filterSelected = -1;
    // The text of every entry of the file-type combobox, in order.
    std::vector<std::wstring> filterTexts;
};

class OpenFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are cleared and Options written as 0 before any viewer starts. Each test
        // therefore begins from the same stored state, whatever an earlier test wrote.
        EnsureFreeImage();
        ClearSettings();
        WriteSettingsDword(L"Options", 0);
        ResetViewerState();
    }

    void TearDown() override
    {
        capture_.reset();
        if (g_windows.mainWindow)
            CloseViewer();
    }

    void StartEmpty() { StartViewer(L""); }

    void StartOn(std::wstring const& path)
    {
        // Quoted so that a path with spaces reaches the viewer as one argument.
        StartViewer(L"\"" + path + L"\"");
        ASSERT_NE(g_imageDocument.currentDecoded, nullptr);
    }

    HWND View() const { return g_windows.imageWindow; }

    std::wstring Title() const { return WindowTitle(g_windows.mainWindow); }

    // Opens the dialog and chooses `path` (nothing: cancel) with the filter entry
    // `filterIndex` (0: as it is).
    OpenDialogSeen ChooseInOpenDialog(std::wstring const& path, int filterIndex = 0)
    {
        // Filled by the driver's action inside the dialog's modal loop, and returned after the
        // dialog has closed.
        OpenDialogSeen seen;
        // Its hook would answer the dialog itself.
        capture_.reset();
        DialogDriver driver([&](HWND dialog) {
            wchar_t folder[MAX_PATH] = {};
            // Explorer-style Open dialogs answer CDM_GETFOLDERPATH with the folder they currently
            // show.
            SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
            seen.folder = folder;
            // cmb1 is the file-type combobox of the common Open dialog.
            HWND const types = GetDlgItem(dialog, cmb1);
            seen.filterCount = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
            seen.filterSelected = static_cast<int>(SendMessageW(types, CB_GETCURSEL, 0, 0));
            for (int i = 0; i < seen.filterCount; ++i) {
                wchar_t text[256] = {};
                SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                seen.filterTexts.push_back(text);
            }
            // An empty path cancels only after the dialog's state has been read, so a test can
            // inspect it without opening anything.
            if (path.empty()) {
                SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                return true;
            }
            if (filterIndex > 0) {
                // The combobox is zero-based, one less than the filter index the caller gives.
                // CB_SETCURSEL notifies no one by itself, so both notifications are sent by hand
                // for the dialog to take the new filter.
                SendMessageW(types, CB_SETCURSEL, filterIndex - 1, 0);
                for (WORD notification : {CBN_SELCHANGE, CBN_SELENDOK})
                    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, notification),
                                 reinterpret_cast<LPARAM>(types));
            }
            // cmb13 is the file-name combobox of the Explorer-style dialog. edt1, the edit box of
            // the older style, is tried when the first is missing.
            HWND name = GetDlgItem(dialog, cmb13);
            if (!name)
                name = GetDlgItem(dialog, edt1);
            SetWindowTextW(name, path.c_str());
            // The failure's message box comes up after the dialog has gone.
            capture_ = std::make_unique<MessageBoxCapture>();
            // OK with the typed path closes the dialog, and OpenImageWithDialog goes on from
            // there.
            SendMessageW(dialog, WM_COMMAND, IDOK, 0);
            return true;
        });
        // This call blocks in the dialog's modal loop while the driver's timer does the rest.
        OpenImageWithDialog(View());
        // Done is false if the dialog never came up or the driver timed out.
        EXPECT_TRUE(driver.Done());
        return seen;
    }

    std::vector<CapturedMessageBox> Boxes() const
    {
        // With no capture made, as when the dialog was cancelled, there are no boxes.
        return capture_ ? capture_->Boxes() : std::vector<CapturedMessageBox>{};
    }

    void ExpectShown(std::wstring const& path)
    {
        // Takes the text after the last backslash. With no backslash, rfind gives npos, and npos +
        // 1 wraps to 0, so the whole string is used.
        std::wstring const name = path.substr(path.rfind(L'\\') + 1);
        EXPECT_EQ(Narrow(g_currentFile.filePath), Narrow(path));
        EXPECT_EQ(Narrow(g_currentFile.fileName), Narrow(name));
        // The title is the file name followed by " - Pelmora".
        EXPECT_EQ(Narrow(Title()), Narrow(name + L" - Pelmora"));
        ASSERT_NE(g_folderList.currentNode, nullptr);
        EXPECT_EQ(Narrow(g_folderList.currentNode->name), Narrow(name));
        EXPECT_NE(g_imageDocument.currentDecoded, nullptr);
        // Showing a file also starts a watch of its folder.
        EXPECT_TRUE(g_folderWatchState.watchInProgress);
    }

    // The fixture gives each test its own temporary folder.
    TempFolder folder_{L"pelmora-open"};
    // Made by ChooseInOpenDialog just before OK, so it catches only the boxes shown after the
    // dialog closes.
    std::unique_ptr<MessageBoxCapture> capture_;
};

TEST_F(OpenFilesTest, TheOpenDialogShowsTheRememberedFolderAndFilter)
{
    TempFolder start(L"pelmora-open-start");
    // Written straight to the registry before the viewer starts and reads it. The size is in bytes
    // and includes the terminating null.
    RegSetKeyValueW(HKEY_CURRENT_USER, SettingsKeyPath, L"InitialDirectory", REG_SZ,
                    start.Path().c_str(),
                    static_cast<DWORD>((start.Path().size() + 1) * sizeof(wchar_t)));
    WriteSettingsDword(L"FilterIndex", 5);
    StartEmpty();
    // Confirms that the stored index was loaded at start-up, before the dialog is shown.
    ASSERT_EQ(g_settings.filterIndex, 5u);
    OpenDialogSeen const seen = ChooseInOpenDialog(L"");
    EXPECT_EQ(Narrow(seen.folder), Narrow(start.Path()));
    // Entry 4 is the fifth entry, matching the stored FilterIndex of 5.
    ASSERT_EQ(seen.filterCount, 35);
    EXPECT_EQ(seen.filterSelected, 4);
    EXPECT_EQ(Narrow(seen.filterTexts[0]), "Image Files");
    EXPECT_EQ(Narrow(seen.filterTexts[1]), "All Files");
    EXPECT_EQ(Narrow(seen.filterTexts[2]), "RAW camera image");
    EXPECT_EQ(Narrow(seen.filterTexts[4]), "JPEG (*.jpg;*.jpeg;*.jpe;*.jif)");
    EXPECT_EQ(Narrow(seen.filterTexts[34]), "Macintosh PICT (*.pct;*.pict;*.pic)");

    // Cancelled: nothing changes and nothing is written.
    EXPECT_EQ(g_imageDocument.currentDecoded, nullptr);
    // No folder list was built.
    EXPECT_EQ(g_folderList.firstNode, nullptr);
    DWORD filterIndex = 0;
    // The stored filter is left as it was.
    EXPECT_TRUE(ReadSettingsDword(L"FilterIndex", &filterIndex));
    EXPECT_EQ(filterIndex, 5u);
}

TEST_F(OpenFilesTest, TheChosenFileIsShownListedAndWatched)
{
    // Written in reverse order, so the listed order below shows sorting by name rather than by
    // creation.
    WriteImageFile(folder_.File(L"b.png"));
    WriteImageFile(folder_.File(L"a.png"));
    // Files the viewer cannot show are listed too.
    WriteTextFile(folder_.File(L"notes.txt"));
    StartEmpty();
    // Filter argument 10 selects combobox entry 9, and the setting is stored one-based as 10.
    ChooseInOpenDialog(folder_.File(L"b.png"), 10);
    ExpectShown(folder_.File(L"b.png"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"a.png", L"b.png", L"notes.txt"}));

    std::wstring initialDirectory;
    EXPECT_TRUE(ReadSettingsString(L"InitialDirectory", &initialDirectory));
    // The chosen file's folder is remembered without a trailing backslash.
    EXPECT_EQ(Narrow(initialDirectory), Narrow(folder_.Path()));
    DWORD filterIndex = 0;
    EXPECT_TRUE(ReadSettingsDword(L"FilterIndex", &filterIndex));
    EXPECT_EQ(filterIndex, 10u);
    EXPECT_EQ(g_settings.filterIndex, 10u);

    // Another file of the same folder: the list and the watch stay.
    FileNode* const firstNode = g_folderList.firstNode;
    // The same first node and watch number afterwards show that the list and the watch were kept,
    // not rebuilt.
    uint32_t const watch = g_folderWatchState.watchNumber;
    // Filter argument 0 leaves the combobox as it was.
    ChooseInOpenDialog(folder_.File(L"a.png"));
    ExpectShown(folder_.File(L"a.png"));
    EXPECT_EQ(g_folderList.firstNode, firstNode);
    EXPECT_EQ(g_folderWatchState.watchNumber, watch);
}

TEST_F(OpenFilesTest, AFileThatFailsIsReportedAndTheFolderAndFilterAreStillRemembered)
{
    WriteImageFile(folder_.File(L"a.png"));
    TempFolder other(L"pelmora-open-other");
    // A text file under a .png name: it is found, but it fails to decode.
    WriteTextFile(other.File(L"damaged.png"));
    StartOn(folder_.File(L"a.png"));
    // Kept to show that the failure leaves the shown image in place.
    void const* const shownImage = g_imageDocument.currentDecoded;

    // Filter argument 2 is chosen together with the failing file.
    ChooseInOpenDialog(other.File(L"damaged.png"), 2);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Narrow(Boxes()[0].text), Narrow(LoadFailedText));
    EXPECT_EQ(Narrow(Boxes()[0].caption), "Pelmora");
    EXPECT_EQ(Boxes()[0].icon, static_cast<UINT>(MB_ICONERROR));

    EXPECT_EQ(g_imageDocument.currentDecoded, shownImage);
    ExpectShown(folder_.File(L"a.png"));
    std::wstring initialDirectory;
    EXPECT_TRUE(ReadSettingsString(L"InitialDirectory", &initialDirectory));
    // The folder and the filter are stored even though the file failed.
    EXPECT_EQ(Narrow(initialDirectory), Narrow(other.Path()));
    DWORD filterIndex = 0;
    EXPECT_TRUE(ReadSettingsDword(L"FilterIndex", &filterIndex));
    EXPECT_EQ(filterIndex, 2u);
}

TEST_F(OpenFilesTest, AFileInADriveRootRemembersTheRootItself)
{
    // A file right in the drive root, deleted at the end of the test.
    std::wstring const path = L"C:\\pelmora-open-root.png";
    WriteImageFile(path);
    StartEmpty();
    ChooseInOpenDialog(path);
    std::wstring initialDirectory;
    EXPECT_TRUE(ReadSettingsString(L"InitialDirectory", &initialDirectory));
    // Here the remembered folder keeps its backslash. A bare "C:" would name the drive's current
    // directory instead.
    EXPECT_EQ(Narrow(initialDirectory), "C:\\");
    EXPECT_EQ(Narrow(g_currentFile.filePath), Narrow(path));
    // Three characters: "C:\\", the directory part including its separator.
    EXPECT_EQ(g_currentFile.directoryLength, 3);
    CloseViewer();
    DeleteFileW(path.c_str());
}

// One row of the drop table.
struct DropCase {
    char const* what;
    std::vector<std::wstring> files;  // names in the folder, or a full path
    wchar_t const* shown;             // the name expected on screen, or null
    wchar_t const* message;           // the box expected, or null
    // The icon flag of the expected box, or 0 when no box is expected.
    UINT icon;
};

TEST_F(OpenFilesTest, DropsShowTheFirstFileThatLoadsOrReportTheLastFailure)
{
    WriteImageFile(folder_.File(L"good.png"));
    WriteImageFile(folder_.File(L"other.png"));
    WriteTextFile(folder_.File(L"text.png"));
    ASSERT_TRUE(WriteBytes(folder_.File(L"empty.png"), "", 0));
    ASSERT_TRUE(CreateDirectoryW(folder_.File(L"folder.png").c_str(), nullptr));
    // A file whose path is as long as a path may be, and a longer path that begins with it:
    // cut short, the longer one would name the file.
    std::wstring const longest =
        folder_.File(std::wstring(MaxFilePathLength - folder_.Path().size() - 5, L'l') + L".png");
    // The name has MaxFilePathLength - folder length - 5 letters. Adding the folder, its backslash
    // and ".png" gives folder + 1 + (Max - folder - 5) + 4 = MaxFilePathLength.
    ASSERT_EQ(longest.size(), MaxFilePathLength);
    WriteImageFile(longest);

    // Only the last failure of a drop is reported, so the two rows with two failures differ in
    // which one comes last.
    DropCase const cases[] = {
        {"second of three loads", {L"text.png", L"good.png", L"other.png"}, L"good.png",
         nullptr, 0},
        {"first loads", {L"other.png", L"good.png"}, L"other.png", nullptr, 0},
        {"last is empty", {L"text.png", L"empty.png"}, nullptr, EmptyFileText, MB_ICONWARNING},
        {"last is damaged", {L"empty.png", L"text.png"}, nullptr, LoadFailedText, MB_ICONERROR},
        {"a folder", {L"folder.png"}, nullptr, LoadFailedText, MB_ICONERROR},
        {"a missing file", {L"missing.png"}, nullptr, LoadFailedText, MB_ICONERROR},
        {"a path longer than a path may be", {longest + L"-too-long.png"}, nullptr,
         LoadFailedText, MB_ICONERROR},
        {"the longest path", {longest}, longest.c_str() + folder_.Path().size() + 1, nullptr, 0},
    };
    for (DropCase const& row : cases) {
        SCOPED_TRACE(row.what);
        // Each row starts from a reset state and an empty viewer, and closes that viewer at its
        // end.
        ResetViewerState();
        StartEmpty();
        std::vector<std::wstring> paths;
        for (std::wstring const& file : row.files)
            paths.push_back(file.find(L'\\') == std::wstring::npos ? folder_.File(file) : file);
        // Scoped to the row, so one row's boxes are not counted in the next.
        MessageBoxCapture capture;
        // The drop is built in memory and handed straight to the handler; no shell is involved.
        OnDropFiles(View(), MakeDrop(paths));
        if (row.shown) {
            // For the longest path, `shown` points past the folder and its backslash, so
            // folder_.File rebuilds the full path.
            ExpectShown(folder_.File(row.shown));
        } else {
            // A drop where nothing loads leaves no image, no list and no directory, and only the
            // bare title.
            EXPECT_EQ(g_imageDocument.currentDecoded, nullptr);
            EXPECT_EQ(g_folderList.firstNode, nullptr);
            EXPECT_EQ(g_currentFile.directoryLength, 0);
            EXPECT_EQ(Narrow(Title()), "Pelmora");
        }
        if (row.message) {
            ASSERT_EQ(capture.Boxes().size(), 1u);
            EXPECT_EQ(Narrow(capture.Boxes()[0].text), Narrow(row.message));
            EXPECT_EQ(Narrow(capture.Boxes()[0].caption), "Pelmora");
            EXPECT_EQ(capture.Boxes()[0].icon, row.icon);
        } else {
            // When an unexpected box appears, the stream prints its text.
            EXPECT_TRUE(capture.Boxes().empty())
                << Narrow(capture.Boxes().empty() ? L"" : capture.Boxes()[0].text);
        }
        CloseViewer();
    }
}

TEST_F(OpenFilesTest, AFailedDropLeavesTheImageListAndWatchAlone)
{
    WriteImageFile(folder_.File(L"a.png"));
    TempFolder other(L"pelmora-open-other");
    WriteTextFile(other.File(L"text.png"));
    StartOn(folder_.File(L"a.png"));
    void const* const shownImage = g_imageDocument.currentDecoded;
    // Kept, together with the watch number, to compare after the failed drop.
    FileNode* const firstNode = g_folderList.firstNode;
    uint32_t const watch = g_folderWatchState.watchNumber;

    MessageBoxCapture capture;
    // A one-file drop, from another folder, that fails to decode.
    OnDropFiles(View(), MakeDrop({other.File(L"text.png")}));
    EXPECT_EQ(capture.Boxes().size(), 1u);
    EXPECT_EQ(g_imageDocument.currentDecoded, shownImage);
    EXPECT_EQ(g_folderList.firstNode, firstNode);
    EXPECT_EQ(g_folderWatchState.watchNumber, watch);
    ExpectShown(folder_.File(L"a.png"));
}

TEST_F(OpenFilesTest, ADropInAnotherLetterCaseIsShownUnderItsStoredName)
{
    // The file is stored as "Photo.png" and dropped below in upper case.
    WriteImageFile(folder_.File(L"Photo.png"));
    WriteImageFile(folder_.File(L"second.png"));
    StartEmpty();
    OnDropFiles(View(), MakeDrop({folder_.File(L"PHOTO.PNG")}));
    // ExpectShown compares exact names, so the shown path and name must be taken from the listing,
    // not from the dropped text.
    ExpectShown(folder_.File(L"Photo.png"));
    SendMessageW(g_windows.mainWindow, WM_COMMAND, 40009, 0);
    ExpectShown(folder_.File(L"second.png"));
}

TEST_F(OpenFilesTest, AFolderWhoseListWasDroppedIsListedAgain)
{
    WriteImageFile(folder_.File(L"a.png"));
    WriteImageFile(folder_.File(L"b.png"));
    StartOn(folder_.File(L"a.png"));
    // Freeing the list also ends the folder's watch, as the next line checks.
    FreeFileList();
    ASSERT_FALSE(g_folderWatchState.watchInProgress);
    // A drop from the same folder must list that folder again, even though one of its files was
    // shown before.
    OnDropFiles(View(), MakeDrop({folder_.File(L"b.png")}));
    ExpectShown(folder_.File(L"b.png"));
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"a.png", L"b.png"}));
}

// Chooses `folder` in the slideshow folder chooser (nothing: cancel). The chooser is opened
// on it as on the stored slideshow folder, which is set in memory only, so that a write of the
// setting shows in the registry. The boxes shown after the chooser go into `capture`.
bool ChooseSlideshow(HWND view, std::wstring const& folder,
                     std::unique_ptr<MessageBoxCapture>* capture)
{
    wcscpy(g_settings.slideshowDirectory, folder.c_str());
    // Counts the ticks at which the chooser's selection is not yet the wanted folder.
    int ticksWithoutFolder = 0;
    DialogDriver driver([&](HWND dialog) {
        if (folder.empty()) {
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return true;
        }
        // The chooser finds the folder in its tree a moment after it came up. Wine's chooser
        // now and then never shows that first selection (about one run in twenty); after a few
        // seconds the test then goes to the folder itself, as a person would.
        if (lstrcmpiW(SelectedFolderName(dialog).c_str(), PathFindFileNameW(folder.c_str())) != 0) {
            // The names are compared without case, because the folder may be given in another
            // case. Every 60 such ticks, about 3 seconds at 50 ms, the selection is set by path;
            // BFFM_SETSELECTIONW with TRUE takes the path as a string.
            if (++ticksWithoutFolder % 60 == 0)
                SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                             reinterpret_cast<LPARAM>(folder.c_str()));
            // False keeps the driver ticking. Its 400-tick limit still cancels a chooser that
            // never gets there.
            return false;
        }
        *capture = std::make_unique<MessageBoxCapture>();
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        return true;
    });
    // The tests expect true when a folder's image was shown, and false on cancel or for a folder
    // with no images.
    bool const result = ChooseSlideshowFolder(view);
    EXPECT_TRUE(driver.Done());
    return result;
}

std::wstring Lowercase(std::wstring text)
{
    // Lowers the string in place; the count is in characters.
    CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

TEST_F(OpenFilesTest, ASlideshowFolderShowsItsFirstFileThatLoads)
{
    WriteTextFile(folder_.File(L"a-notes.txt"));
    WriteImageFile(folder_.File(L"b.png"));
    WriteImageFile(folder_.File(L"c.png"));
    // A subfolder whose name sorts first. It is neither listed nor shown.
    ASSERT_TRUE(CreateDirectoryW(folder_.File(L"0-sub").c_str(), nullptr));
    StartEmpty();
    // Given in another case, the folder comes back as stored, so it differs from the setting.
    EXPECT_TRUE(ChooseSlideshow(View(), Lowercase(folder_.Path()), &capture_));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(g_viewMode, SlideshowFromStandard);
    EXPECT_EQ(Narrow(g_currentFile.filePath), Narrow(folder_.File(L"b.png")));
    // The directory part of the path, its backslash included.
    EXPECT_EQ(g_currentFile.directoryLength, folder_.Path().size() + 1);
    ASSERT_NE(g_folderList.currentNode, nullptr);
    EXPECT_EQ(Narrow(g_folderList.currentNode->name), "b.png");
    // The text file is listed but skipped for display; b.png is the first file that loads.
    EXPECT_EQ(ListedNames(), (std::vector<std::wstring>{L"a-notes.txt", L"b.png", L"c.png"}));
    EXPECT_TRUE(g_folderWatchState.watchInProgress);
    std::wstring stored;
    EXPECT_TRUE(ReadSettingsString(L"SlideshowDirectory", &stored));
    EXPECT_EQ(Narrow(stored), Narrow(folder_.Path()));
    EXPECT_EQ(Narrow(g_settings.slideshowDirectory), Narrow(folder_.Path()));
    // Put back to the standard view before TearDown closes the viewer.
    g_viewMode = Standard;
}

TEST_F(OpenFilesTest, TheChooserOpensOnTheStoredFolderAndChoosingItAgainWritesNothing)
{
    WriteImageFile(folder_.File(L"a.png"));
    StartEmpty();
    EXPECT_TRUE(ChooseSlideshow(View(), folder_.Path(), &capture_));
    EXPECT_EQ(Narrow(g_currentFile.filePath), Narrow(folder_.File(L"a.png")));
    // SetUp cleared the settings, so a value here could only come from a write. Choosing the
    // folder that is already stored writes none.
    EXPECT_FALSE(SettingExists(L"SlideshowDirectory"));
    g_viewMode = Standard;
}

TEST_F(OpenFilesTest, ASlideshowFolderWithoutImagesIsReportedAndLeavesNothingBehind)
{
    // This folder holds only a subfolder, so no files at all.
    TempFolder emptyFolder(L"pelmora-open-empty");
    ASSERT_TRUE(CreateDirectoryW(emptyFolder.File(L"sub").c_str(), nullptr));
    WriteTextFile(folder_.File(L"a.txt"));
    // A text file under a .png name, so this folder has files but none that loads.
    WriteTextFile(folder_.File(L"b.png"));
    for (std::wstring const& folder : {emptyFolder.Path(), folder_.Path()}) {
        SCOPED_TRACE(Narrow(folder));
        // Each folder gets a fresh viewer state and a fresh viewer.
        ResetViewerState();
        StartEmpty();
        EXPECT_FALSE(ChooseSlideshow(View(), folder, &capture_));
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Narrow(Boxes()[0].text), Narrow(NoImagesText));
        EXPECT_EQ(Narrow(Boxes()[0].caption), "Pelmora");
        EXPECT_EQ(Boxes()[0].icon, static_cast<UINT>(MB_ICONWARNING));
        // The capture ends here, before the viewer is closed.
        capture_.reset();
        EXPECT_EQ(g_viewMode, Standard);
        EXPECT_EQ(g_folderList.firstNode, nullptr);
        EXPECT_EQ(g_currentFile.directoryLength, 0);
        EXPECT_FALSE(g_folderWatchState.watchInProgress);
        // Nothing is written for a folder that showed nothing.
        EXPECT_FALSE(SettingExists(L"SlideshowDirectory"));
        CloseViewer();
    }
}

TEST_F(OpenFilesTest, ACancelledChooserChangesNothing)
{
    StartEmpty();
    // An empty folder makes the driver cancel.
    EXPECT_FALSE(ChooseSlideshow(View(), L"", &capture_));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(g_viewMode, Standard);
    EXPECT_EQ(g_folderList.firstNode, nullptr);
}

}  // namespace
