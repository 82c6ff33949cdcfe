#include "folder/FolderWatcher.h"

#include <cwchar>

#include "folder/FolderList.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/GifAnimator.h"
#include "pipeline/ImageDocument.h"
#include "shell/AppStartup.h"
#include "shell/ImageWindow.h"
#include "shell/Messages.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"

FolderWatchState g_folderWatchState;

DWORD const ChangeBufferBytes = 65536;
// After two reads in a row that brought no records the next one is issued only after this
// pause, so a folder that keeps completing reads without records cannot keep the thread
// spinning; a single overflow is read again at once.
DWORD const EmptyReadPauseMs = 100;

static HWND ViewWindow()
{
    return g_viewMode != Standard ? g_windows.fullWindow : g_windows.imageWindow;
}

static bool IssueRead(HANDLE directory, void* buffer, OVERLAPPED* overlapped)
{
    if (!overlapped->hEvent || directory == INVALID_HANDLE_VALUE)
        return false;
    return ReadDirectoryChangesW(directory, buffer, ChangeBufferBytes, FALSE,
                                 FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, overlapped,
                                 nullptr) != FALSE;
}

// Hands the folder's batches over until a stop is requested, then closes the folder.
static void WatchUntilStopped(HANDLE directory, uint32_t watchNumber, HANDLE readEvent,
                              HANDLE stopEvent, void* buffer)
{
    OVERLAPPED overlapped = {};
    overlapped.hEvent = readEvent;
    bool reading = IssueRead(directory, buffer, &overlapped);
    bool lastReadEmpty = false;
    for (;;) {
        if (!reading) {
            WaitForSingleObject(stopEvent, INFINITE);
            break;
        }
        HANDLE const events[2] = {readEvent, stopEvent};
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0)
            break;
        DWORD bytes = 0;
        if (!GetOverlappedResult(directory, &overlapped, &bytes, FALSE)) {
            DWORD const error = GetLastError();
            if (error == ERROR_IO_INCOMPLETE)
                continue;
            // An overflow can be reported as this error; any other (the folder has gone)
            // ends the reads, and the watch waits for its stop.
            if (error != ERROR_NOTIFY_ENUM_DIR) {
                reading = false;
                continue;
            }
            bytes = 0;
        }
        bool const emptyAgain = bytes == 0 && lastReadEmpty;
        lastReadEmpty = bytes == 0;
        if (emptyAgain) {
            if (WaitForSingleObject(stopEvent, EmptyReadPauseMs) == WAIT_OBJECT_0)
                break;
        } else if (bytes != 0) {
            g_folderWatchState.deliveredWatch = watchNumber;
            SendMessageW(ViewWindow(), WM_FOLDER_CHANGED, reinterpret_cast<WPARAM>(buffer), 0);
        }
        reading = IssueRead(directory, buffer, &overlapped);
    }
    if (reading) {
        // The cancelled read writes into the buffer and signals the event when it ends: wait
        // for that, so it cannot be taken for the first read of the next watch.
        CancelIo(directory);
        DWORD bytes = 0;
        GetOverlappedResult(directory, &overlapped, &bytes, TRUE);
    }
    if (directory != INVALID_HANDLE_VALUE)
        CloseHandle(directory);
}

static DWORD WINAPI FolderWatchThread(void* parameter)
{
    FolderWatchState* watch = static_cast<FolderWatchState*>(parameter);
    HANDLE const stopEvent = watch->stopEvent;
    HANDLE const restartEvent = watch->restartEvent;
    HANDLE readEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // DWORD-aligned, as the system writes the records there.
    DWORD buffer[ChangeBufferBytes / sizeof(DWORD)];
    for (;;) {
        if (!readEvent)
            readEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        WatchUntilStopped(watch->directoryHandle, watch->watchNumber, readEvent, stopEvent,
                          buffer);
        WaitForSingleObject(restartEvent, INFINITE);
        if (!watch->keepRunning)
            break;
    }
    if (readEvent)
        CloseHandle(readEvent);
    CloseHandle(stopEvent);
    CloseHandle(restartEvent);
    return 0;
}

void WatchFolder(wchar_t* path)
{
    FolderWatchState& watch = g_folderWatchState;
    HANDLE directory = INVALID_HANDLE_VALUE;
    size_t const directoryLength = g_currentFile.directoryLength;
    if (directoryLength > 0) {
        size_t folderLength = directoryLength - 1;
        // "C:" alone would be the drive's current directory, not its root.
        if (folderLength == 2 && path[1] == L':')
            folderLength = 3;
        path[folderLength] = L'\0';
        directory = CreateFileW(path, GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                nullptr);
    }
    if (!watch.stopEvent)
        watch.stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!watch.restartEvent)
        watch.restartEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    watch.directoryHandle = directory;
    ++watch.watchNumber;
    watch.watchInProgress = true;
    watch.renamedNode = nullptr;

    if (watch.watcherThread) {
        SetEvent(watch.restartEvent);
        return;
    }
    // A new thread reads the folder from the slot at once, without a restart.
    if (watch.stopEvent && watch.restartEvent) {
        DWORD threadId = 0;
        HANDLE const thread =
            CreateThread(nullptr, 0, FolderWatchThread, &watch, 0, &threadId);
        if (thread) {
            CloseHandle(thread);
            watch.watcherThread = thread;
            watch.watcherThreadId = threadId;
            return;
        }
    }
    // No thread to close it: nothing is watched, and the next watch tries again.
    if (directory != INVALID_HANDLE_VALUE)
        CloseHandle(directory);
    watch.directoryHandle = INVALID_HANDLE_VALUE;
}

void StopFolderWatch()
{
    FolderWatchState& watch = g_folderWatchState;
    if (!watch.watchInProgress)
        return;
    watch.watchInProgress = false;
    watch.renamedNode = nullptr;
    if (watch.watcherThread)
        SetEvent(watch.stopEvent);
}

void EndFolderWatchThread()
{
    FolderWatchState& watch = g_folderWatchState;
    watch.keepRunning = false;
    if (watch.watcherThread && watch.restartEvent)
        SetEvent(watch.restartEvent);
}

static bool InSlideshow()
{
    return (g_viewMode & SlideshowFromStandard) != 0;
}

// Takes the node out of the circular list; `firstNode` must already not be the node, unless
// the node is the only one.
static void UnlinkNode(FileNode* node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
}

static void ForgetNode(FileNode* node)
{
    if (g_folderWatchState.renamedNode == node)
        g_folderWatchState.renamedNode = nullptr;
}

// The file on screen has gone (or can no longer be named): show the next file that loads, or
// empty the view. `node` is the current node; it is freed unless `keepNode`.
enum class GoneNode { Free, Keep };

static void LeaveCurrentFile(HWND viewWindow, FileNode* node, GoneNode gone)
{
    bool const slideshow = InSlideshow();
    if (slideshow)
        KillTimer(viewWindow, SlideshowTimer);
    if (!ShowNextFile(viewWindow)) {
        // Frees this node too; the rest of the batch finds no list.
        FreeFileList();
        CloseCurrentImage(viewWindow);
        return;
    }
    if (slideshow)
        SetTimer(viewWindow, SlideshowTimer, g_settings.slideInterval, nullptr);
    if (gone == GoneNode::Free) {
        UnlinkNode(node);
        FreeFileNode(node);
    }
}

static void AddName(wchar_t const* name, size_t length)
{
    FileNode* node = AllocateFileNode(name, length);
    if (node)
        InsertFileNode(node);
}

static void RemoveName(HWND viewWindow, wchar_t const* name, size_t length)
{
    FolderList& list = g_folderList;
    FileNode* node = FindFileNode(name, static_cast<DWORD>(length * sizeof(wchar_t)));
    if (!node)
        return;
    ForgetNode(node);
    if (node == list.firstNode)
        list.firstNode = node->next;
    if (node != list.currentNode) {
        UnlinkNode(node);
        FreeFileNode(node);
        return;
    }
    LeaveCurrentFile(viewWindow, node, GoneNode::Free);
}

static bool FileNameDrawn()
{
    uint32_t const options = g_settings.options;
    if (g_viewMode == FullScreen)
        return (options & OptionNameInFullScreen) != 0;
    return InSlideshow() && (options & OptionNameInSlideshow) != 0;
}

static void RenameNode(HWND viewWindow, FileNode* renamed, wchar_t const* name, size_t length)
{
    FolderList& list = g_folderList;
    g_folderWatchState.renamedNode = nullptr;
    // A file renamed over a listed one replaced it (a program, this one's Save included,
    // writing a temporary file and moving it into place): the name stays listed once.
    FileNode* const replaced = FindFileNode(name, static_cast<DWORD>(length * sizeof(wchar_t)));
    if (replaced != nullptr && replaced != renamed && renamed != list.currentNode) {
        if (renamed == list.firstNode)
            list.firstNode = renamed->next;
        UnlinkNode(renamed);
        FreeFileNode(renamed);
        return;
    }
    FileNode* node = AllocateFileNode(name, length);
    if (!node)
        return;
    if (renamed == list.firstNode)
        list.firstNode = renamed->next != renamed ? renamed->next : nullptr;
    UnlinkNode(renamed);
    bool const wasCurrent = renamed == list.currentNode;
    FreeFileNode(renamed);
    if (wasCurrent)
        list.currentNode = node;
    InsertFileNode(node);
    if (!wasCurrent)
        return;

    if (g_currentFile.directoryLength + length > MaxFilePathLength) {
        // The new path cannot be held, so the file can no longer be saved, deleted or renamed
        // from here: it is left like a file that does not load.
        LeaveCurrentFile(viewWindow, node, GoneNode::Keep);
        return;
    }
    wmemcpy(g_currentFile.fileName, name, length);
    g_currentFile.fileName[length] = L'\0';
    UpdateWindowTitle();
    if (FileNameDrawn())
        InvalidateRect(viewWindow, nullptr, FALSE);
}

static void ApplyChange(HWND viewWindow, FILE_NOTIFY_INFORMATION const& record)
{
    if (!g_folderList.firstNode)
        return;
    wchar_t const* name = record.FileName;
    size_t const length = record.FileNameLength / sizeof(wchar_t);
    switch (record.Action) {
    case FILE_ACTION_ADDED:
        AddName(name, length);
        break;
    case FILE_ACTION_REMOVED:
        RemoveName(viewWindow, name, length);
        break;
    case FILE_ACTION_RENAMED_OLD_NAME:
        g_folderWatchState.renamedNode = FindFileNode(name, record.FileNameLength);
        break;
    case FILE_ACTION_RENAMED_NEW_NAME:
        if (g_folderWatchState.renamedNode)
            RenameNode(viewWindow, g_folderWatchState.renamedNode, name, length);
        else
            AddName(name, length);
        break;
    }
}

void OnFolderChanged(HWND viewWindow, FILE_NOTIFY_INFORMATION const* records)
{
    FolderWatchState const& watch = g_folderWatchState;
    if (!watch.watchInProgress || watch.deliveredWatch != watch.watchNumber)
        return;
    FILE_NOTIFY_INFORMATION const* record = records;
    for (;;) {
        ApplyChange(viewWindow, *record);
        if (record->NextEntryOffset == 0)
            break;
        record = reinterpret_cast<FILE_NOTIFY_INFORMATION const*>(
            reinterpret_cast<BYTE const*>(record) + record->NextEntryOffset);
    }
}

void CloseCurrentImage(HWND viewWindow)
{
    ImageDocument& document = g_imageDocument;
    ReleaseImage();
    document.currentDecoded = nullptr;
    document.currentDisplay = nullptr;
    ReleaseDisplayBuffers();
    if (document.isAnimated)
        StopAnimation(viewWindow);
    DeleteCompositeBitmap();
    g_currentFile.directoryLength = 0;
    g_currentFile.fileName = g_currentFile.filePath;

    UpdateWindowTitle();
    DisableImageControls();
    if (g_viewMode == Standard) {
        ScrollState& scroll = g_scrollState;
        if (scroll.hScrollShown) {
            ShowScrollBar(g_windows.imageWindow, SB_HORZ, FALSE);
            scroll.hScrollShown = false;
        }
        if (scroll.vScrollShown) {
            ShowScrollBar(g_windows.imageWindow, SB_VERT, FALSE);
            scroll.vScrollShown = false;
        }
    }
    InvalidateRect(viewWindow, nullptr, FALSE);
}
