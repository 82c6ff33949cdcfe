#include "shell/FileCommands.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <cwchar>

#include "folder/FolderList.h"
#include "pipeline/ImageDocument.h"
#include "resources/resource.h"
#include "shell/AppStartup.h"

static wchar_t const RenameCaption[] = L"Impossible to rename";
static wchar_t const EmptyNameText[] = L"File name can't be empty.";
static wchar_t const TooLongText[] = L"File name or extension is too long.";
static wchar_t const InvalidCharacterText[] =
    L"File name can't contain any of the following characters:\n\\ / : * ? \" < > |";
static wchar_t const DotsOnlyText[] = L"File name can't consist of dots and spaces only.";

// The shell takes lists of names, each ended by a NUL and the list by a second NUL: one path of
// up to MaxFilePathLength characters, its NUL and the list's NUL.
size_t const ShellPathListLength = MaxFilePathLength + 2;

// The file being renamed, copied when the dialog opens: the folder watcher may replace the
// file on screen while the dialog is open, and the typed name is meant for this one.
static struct {
    HWND nameField;
    HWND extensionField;
    wchar_t filePath[ShellPathListLength];
    size_t directoryLength;
} s_rename;

static bool ImageShown()
{
    return g_imageDocument.currentDecoded != nullptr;
}

// `path` followed by the second NUL of a one-name list; false when it does not fit.
static bool MakeShellPathList(wchar_t const* path, wchar_t (&list)[ShellPathListLength])
{
    size_t const length = wcslen(path);
    if (length > MaxFilePathLength)
        return false;
    wmemcpy(list, path, length);
    list[length] = L'\0';
    list[length + 1] = L'\0';
    return true;
}

void DeleteCurrentFile(HWND owner)
{
    if (!ImageShown())
        return;
    wchar_t from[ShellPathListLength];
    if (!MakeShellPathList(g_currentFile.filePath, from))
        return;
    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = owner;
    operation.wFunc = FO_DELETE;
    operation.pFrom = from;
    operation.fFlags = FOF_ALLOWUNDO | FOF_SILENT;
    // The shell confirms and reports errors itself; the watcher reports the removal.
    SHFileOperationW(&operation);
}

static void RenameDialogOnInit(HWND dialog)
{
    s_rename.nameField = GetDlgItem(dialog, IDC_RENAME_NAME);
    s_rename.extensionField = GetDlgItem(dialog, IDC_RENAME_EXTENSION);
    wchar_t const* const fileName = s_rename.filePath + s_rename.directoryLength;
    // Looks at the name only, so dots in folder names never count.
    wchar_t const* const extension = PathFindExtensionW(fileName);
    if (*extension == L'.') {
        wchar_t name[MAX_PATH];
        size_t const nameLength = static_cast<size_t>(extension - fileName);
        wmemcpy(name, fileName, nameLength);
        name[nameLength] = L'\0';
        SetWindowTextW(s_rename.nameField, name);
        SetWindowTextW(s_rename.extensionField, extension + 1);
    } else {
        SetWindowTextW(s_rename.nameField, fileName);
    }
}

static bool HasInvalidCharacter(wchar_t const* text)
{
    for (; *text; ++text)
        if (*text < L' ' || wcschr(L"\\/:*?\"<>|", *text))
            return true;
    return false;
}

// The system drops trailing dots and spaces from a name, so such a name would mean the folder
// itself, or with ".." its parent.
static bool IsDotsAndSpacesOnly(wchar_t const* name)
{
    return name[wcsspn(name, L". ")] == L'\0';
}

static void RefuseRename(HWND dialog, wchar_t const* text)
{
    MessageBoxW(dialog, text, RenameCaption, MB_ICONWARNING | MB_OK);
}

// A rename can give the file another index (on FAT volumes), so the identity the next save
// checks is taken again at once, while the image on screen is still the renamed file, whether
// or not the folder's watch has reported the new name yet.
static void FollowRenamedFile(wchar_t const* newPath)
{
    if (wcscmp(g_currentFile.filePath, s_rename.filePath) != 0 &&
        wcscmp(g_currentFile.filePath, newPath) != 0)
        return;
    g_imageDocument.fileIdentity = IdentityAfterRename(g_imageDocument.fileIdentity, newPath);
}

static void RenameDialogOnOk(HWND dialog)
{
    int const nameLength = GetWindowTextLengthW(s_rename.nameField);
    int const extensionLength = GetWindowTextLengthW(s_rename.extensionField);
    int const directoryLength = static_cast<int>(s_rename.directoryLength);
    if (nameLength == 0 && extensionLength == 0) {
        RefuseRename(dialog, EmptyNameText);
        return;
    }
    // The "." is counted even when there is no extension.
    if (MAX_PATH - directoryLength - nameLength - extensionLength <= 1) {
        RefuseRename(dialog, TooLongText);
        return;
    }

    wchar_t name[MAX_PATH];
    wchar_t extension[MAX_PATH];
    GetWindowTextW(s_rename.nameField, name, MAX_PATH);
    int const extensionRead = GetWindowTextW(s_rename.extensionField, extension, MAX_PATH);
    if (HasInvalidCharacter(name) || HasInvalidCharacter(extension)) {
        RefuseRename(dialog, InvalidCharacterText);
        return;
    }
    wchar_t newName[MAX_PATH];
    if (extensionRead > 0)
        swprintf(newName, MAX_PATH, L"%ls.%ls", name, extension);
    else
        swprintf(newName, MAX_PATH, L"%ls", name);
    if (IsDotsAndSpacesOnly(newName)) {
        RefuseRename(dialog, DotsOnlyText);
        return;
    }

    if (wcscmp(newName, s_rename.filePath + s_rename.directoryLength) != 0) {
        // Zero-filled, so the list's second NUL follows whatever fits.
        wchar_t to[ShellPathListLength] = {};
        swprintf(to, MaxFilePathLength + 1, L"%.*ls%ls", directoryLength, s_rename.filePath,
                 newName);
        SHFILEOPSTRUCTW operation = {};
        operation.hwnd = dialog;
        operation.wFunc = FO_RENAME;
        operation.pFrom = s_rename.filePath;
        operation.pTo = to;
        // The shell reports a name it cannot use, an existing file or a failure itself.
        operation.fFlags = FOF_SILENT;
        if (SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted)
            FollowRenamedFile(to);
    }
    EndDialog(dialog, IDOK);
}

static INT_PTR CALLBACK RenameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        RenameDialogOnInit(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            RenameDialogOnOk(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

bool ShowRenameDialog(HWND owner)
{
    if (!ImageShown() || !MakeShellPathList(g_currentFile.filePath, s_rename.filePath))
        return false;
    s_rename.directoryLength = g_currentFile.directoryLength;
    return DialogBoxParamW(g_windows.appInstance, MAKEINTRESOURCEW(IDD_RENAME), owner,
                           RenameDialogProc, 0) == IDOK;
}
