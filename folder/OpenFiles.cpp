#include "folder/OpenFiles.h"

#include <commdlg.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cwchar>
#include <string>

#include "folder/FolderList.h"
#include "folder/FolderWatcher.h"
#include "shell/AppStartup.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"

struct FileType {
    wchar_t const* description;
    wchar_t const* patterns;
};

// Filter entries 3 to 35 of the Open dialog; entry 1 joins the patterns of 4 to 35 and then
// those of 3, entry 2 is every file.
static FileType const s_fileTypes[] = {
    {L"RAW camera image",
     L"*.3fr;*.arw;*.bay;*.bmq;*.cap;*.cine;*.cr2;*.crw;*.cs1;*.dc2;*.dcr;*.drf;*.dsc;*.dng;"
     L"*.erf;*.fff;*.ia;*.iiq;*.k25;*.kc2;*.kdc;*.mdc;*.mef;*.mos;*.mrw;*.nef;*.nrw;*.orf;"
     L"*.pef;*.ptx;*.pxn;*.qtk;*.raf;*.raw;*.rdc;*.rw2;*.rwl;*.rwz;*.sr2;*.srf;*.srw;*.sti;"
     L"*.x3f"},
    {L"Bitmap (*.bmp)", L"*.bmp"},
    {L"JPEG (*.jpg;*.jpeg;*.jpe;*.jif)", L"*.jpg;*.jpeg;*.jpe;*.jif"},
    {L"JPEG XR (*.jxr;*.wdp;*.hdp)", L"*.jxr;*.wdp;*.hdp"},
    {L"JPEG Network Graphics (*.jng)", L"*.jng"},
    {L"JPEG 2000 codestream (*.j2k;*.j2c)", L"*.j2k;*.j2c"},
    {L"JPEG 2000 File Format (*.jp2)", L"*.jp2"},
    {L"Portable Network Graphics (*.png)", L"*.png"},
    {L"Graphics Interchange Format (*.gif)", L"*.gif"},
    {L"Tagged Image File Format (*.tif;*.tiff)", L"*.tif;*.tiff"},
    {L"Icon (*.ico)", L"*.ico"},
    {L"Google WebP (*.webp)", L"*.webp"},
    {L"C64 Koala Graphics (*.koa)", L"*.koa"},
    {L"IFF Interleaved Bitmap (*.iff;*.lbm)", L"*.iff;*.lbm"},
    {L"Portable Bitmap (*.pbm)", L"*.pbm"},
    {L"Kodak Photo CD (*.pcd)", L"*.pcd"},
    {L"Zsoft Paintbrush (*.pcx)", L"*.pcx"},
    {L"Portable Greymap (*.pgm)", L"*.pgm"},
    {L"Portable Pixelmap (*.ppm)", L"*.ppm"},
    {L"Sun Raster Image (*.ras)", L"*.ras"},
    {L"Truevision Targa (*.tga;*.targa)", L"*.tga;*.targa"},
    {L"Wireless Bitmap (*.wap;*.wbmp;*.wbm)", L"*.wap;*.wbmp;*.wbm"},
    {L"Adobe Photoshop (*.psd;*.psb)", L"*.psd;*.psb"},
    {L"Dr. Halo (*.cut)", L"*.cut"},
    {L"X11 Bitmap Format (*.xbm)", L"*.xbm"},
    {L"X11 Pixmap Format (*.xpm)", L"*.xpm"},
    {L"DirectX Surface (*.dds)", L"*.dds"},
    {L"High Dynamic Range Image (*.hdr)", L"*.hdr"},
    {L"Raw fax format CCITT G.3 (*.g3)", L"*.g3"},
    {L"SGI (*.sgi;*.rgb;*.rgba;*.bw)", L"*.sgi;*.rgb;*.rgba;*.bw"},
    {L"ILM OpenEXR (*.exr)", L"*.exr"},
    {L"Portable floatmap (*.pfm)", L"*.pfm"},
    {L"Macintosh PICT (*.pct;*.pict;*.pic)", L"*.pct;*.pict;*.pic"},
};

// The filter list in the dialog's form: description, NUL, patterns, NUL, ..., and a final NUL.
static std::wstring const& OpenDialogFilter()
{
    static std::wstring filter;
    if (!filter.empty())
        return filter;
    std::wstring allImages;
    size_t const count = sizeof s_fileTypes / sizeof s_fileTypes[0];
    for (size_t i = 1; i <= count; ++i) {
        if (!allImages.empty())
            allImages += L';';
        allImages += s_fileTypes[i % count].patterns;
    }
    auto add = [](wchar_t const* description, std::wstring const& patterns) {
        filter.append(description).push_back(L'\0');
        filter.append(patterns).push_back(L'\0');
    };
    add(L"Image Files", allImages);
    add(L"All Files", L"*");
    for (FileType const& type : s_fileTypes)
        add(type.description, type.patterns);
    return filter;
}

void ReportLoadFailure(HWND owner, LoadResult result)
{
    if (result == LoadEmptyFile)
        MessageBoxW(owner, L"The image cannot be loaded because the file is empty.",
                    g_windows.appTitle, MB_ICONWARNING);
    else
        MessageBoxW(owner,
                    L"Failed to open the file. Perhaps it has an unsupported format or is "
                    L"damaged.",
                    g_windows.appTitle, MB_ICONERROR);
}

// The loaded file becomes the file on screen. `path` is the operation's own buffer of
// MAX_PATH + 1 units, holding a path of at most MaxFilePathLength characters; its folder is
// watched and listed (both write into it) when it is another folder than the current one.
static void TakeOverLoadedFile(HWND viewWindow, wchar_t* path, size_t directoryLength)
{
    CurrentFile& current = g_currentFile;
    size_t const folderLength = directoryLength > 0 ? directoryLength - 1 : 0;
    // Without a list (the last lookup dropped it) the folder is listed again, so the file
    // can be stepped from.
    bool const folderChanged = directoryLength != current.directoryLength ||
                               wmemcmp(path, current.filePath, folderLength) != 0 ||
                               !g_folderList.firstNode;
    wmemcpy(current.filePath, path, wcslen(path) + 1);
    if (folderChanged) {
        current.directoryLength = static_cast<WORD>(directoryLength);
        current.fileName = current.filePath + directoryLength;
        FreeFileList();
        WatchAndListFolder(path);
    }
    // Before the title is made: the lookup may give the file its stored name.
    FindCurrentNode();
    if (!g_folderList.firstNode && !folderChanged) {
        // The file came to the folder after it was listed, and its added record has not been
        // applied yet: the lookup dropped the list, so the folder is listed again, once.
        WatchAndListFolder(path);
        FindCurrentNode();
    }
    OnImageLoaded(viewWindow);
}

static void RememberOpenFolder(wchar_t const* path, size_t directoryLength)
{
    size_t length = directoryLength > 0 ? directoryLength - 1 : 0;
    // "C:" alone would open on the drive's current directory, not its root.
    if (length == 2 && path[1] == L':')
        length = 3;
    wchar_t const* remembered = g_settings.initialDirectory;
    if (wcslen(remembered) != length || wmemcmp(remembered, path, length) != 0)
        SaveInitialDirectory(path, length);
}

void OpenImageWithDialog(HWND viewWindow)
{
    wchar_t path[MAX_PATH + 1] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = viewWindow;
    dialog.lpstrFilter = OpenDialogFilter().c_str();
    dialog.nFilterIndex = g_settings.filterIndex;
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrInitialDir = g_settings.initialDirectory;
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&dialog))
        return;
    RememberOpenFolder(path, dialog.nFileOffset);
    if (dialog.nFilterIndex != g_settings.filterIndex)
        SaveFilterIndex(dialog.nFilterIndex);

    LoadResult const result = LoadImageFile(path, viewWindow);
    if (result != LoadOk) {
        ReportLoadFailure(viewWindow, result);
        return;
    }
    TakeOverLoadedFile(viewWindow, path, dialog.nFileOffset);
}

void OnDropFiles(HWND viewWindow, HDROP drop)
{
    UINT const count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    wchar_t path[MAX_PATH + 1] = {};
    bool tried = false;
    LoadResult result = LoadFailed;
    for (UINT i = 0; i < count; ++i) {
        UINT const length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0)
            continue;
        tried = true;
        // A longer path would come back cut short and could name another file.
        if (length > MaxFilePathLength) {
            result = LoadFailed;
            continue;
        }
        DragQueryFileW(drop, i, path, MAX_PATH + 1);
        result = LoadImageFile(path, viewWindow);
        if (result == LoadOk)
            break;
    }
    DragFinish(drop);
    if (!tried)
        return;
    if (result != LoadOk) {
        ReportLoadFailure(viewWindow, result);
        return;
    }
    TakeOverLoadedFile(viewWindow, path, PathFindFileNameW(path) - path);
}

static int CALLBACK BrowseFolderCallback(HWND hwnd, UINT message, LPARAM, LPARAM)
{
    if (message == BFFM_INITIALIZED && g_settings.slideshowDirectory[0] != L'\0')
        SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE,
                     reinterpret_cast<LPARAM>(g_settings.slideshowDirectory));
    return 0;
}

// Watches and lists the folder of the current path and shows its first file that loads, in
// the slideshow's layout. `folder` is null when the chooser gave no path.
static bool ShowSlideshowFolder(HWND viewWindow, wchar_t const* folder)
{
    CurrentFile& current = g_currentFile;
    FolderList& list = g_folderList;
    size_t const folderLength = folder ? wcslen(folder) : 0;
    // A drive's root comes with its backslash already.
    bool const haveBackslash = folderLength > 0 && folder[folderLength - 1] == L'\\';
    size_t const directoryLength = folderLength + (haveBackslash ? 0 : 1);
    bool shown = false;
    FreeFileList();
    if (folder && folderLength > 0 && directoryLength <= MaxFilePathLength) {
        wmemcpy(current.filePath, folder, folderLength);
        current.filePath[directoryLength - 1] = L'\\';
        current.filePath[directoryLength] = L'\0';
        current.directoryLength = static_cast<WORD>(directoryLength);
        current.fileName = current.filePath + directoryLength;
        WatchAndListFolder(current.filePath);
        current.fileName[0] = L'\0';
    }
    if (list.firstNode) {
        ViewMode const previousMode = g_viewMode;
        g_viewMode = static_cast<ViewMode>(g_viewMode | SlideshowFromStandard);
        list.currentNode = list.firstNode;
        size_t const nameLength = wcslen(list.firstNode->name);
        if (directoryLength + nameLength <= MaxFilePathLength) {
            wmemcpy(current.fileName, list.firstNode->name, nameLength + 1);
            shown = LoadImageFile(current.filePath, viewWindow) == LoadOk;
        }
        if (!shown)
            shown = ShowNextFile(viewWindow);
        if (!shown)
            g_viewMode = previousMode;
    }
    if (!shown) {
        FreeFileList();
        current.directoryLength = 0;
        current.fileName = current.filePath;
        MessageBoxW(viewWindow, L"There are no supported images in this folder.",
                    g_windows.appTitle, MB_ICONWARNING);
        return false;
    }
    if (wcscmp(g_settings.slideshowDirectory, folder) != 0)
        SaveSlideshowDirectory(folder, folderLength);
    return true;
}

bool ChooseSlideshowFolder(HWND viewWindow)
{
    BROWSEINFOW chooser = {};
    chooser.hwndOwner = viewWindow;
    chooser.lpszTitle = L"Select the folder with images for the slideshow.";
    chooser.ulFlags = BIF_RETURNONLYFSDIRS;
    chooser.lpfn = BrowseFolderCallback;
    PIDLIST_ABSOLUTE const item = SHBrowseForFolderW(&chooser);
    if (!item)
        return false;
    wchar_t folder[MAX_PATH] = {};
    bool const havePath = SHGetPathFromIDListW(item, folder) != FALSE;
    CoTaskMemFree(item);
    return ShowSlideshowFolder(viewWindow, havePath ? folder : nullptr);
}
