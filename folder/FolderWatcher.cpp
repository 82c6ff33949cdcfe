#include "folder/FolderWatcher.h"

#include <cwchar>
#include <string>

#include "folder/FolderList.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/FileIdentity.h"
#include "pipeline/GifAnimator.h"
#include "pipeline/ImageDocument.h"
#include "shell/AppStartup.h"
#include "shell/ImageWindow.h"
#include "shell/Messages.h"
#include "shell/SettingsStore.h"
#include "shell/ToolbarState.h"

FolderWatchState g_folderWatchState;

DWORD const ChangeBufferBytes = 65536;
// After two reads in a row that brought no records the second is handed over, and the next
// read issued, only after this pause, so a folder that keeps completing reads without records
// cannot keep the threads spinning; a single overflow is handed over at once.
DWORD const EmptyReadPauseMs = 100;
// Only a watcher thread that has stopped answering makes WatchFolder wait this long; the watch
// then starts late rather than the window hanging.
DWORD const ArmWaitLimitMs = 5000;

// The view window shown now: the window a batch is applied to.
static HWND ViewWindow()
{
    return g_viewMode != Standard ? g_windows.fullWindow : g_windows.imageWindow;
}

static void CloseFolder(HANDLE directory)
{
    if (directory != INVALID_HANDLE_VALUE)
        CloseHandle(directory);
}

// What the thread serves: a folder it took, with at most one read outstanding.
struct ServedWatch {
    HANDLE directory = INVALID_HANDLE_VALUE;
    uint32_t number = 0;  // 0: none
    OVERLAPPED overlapped = {};
    bool reading = false;
    // The folder can no longer be read (it has gone, or it never opened).
    bool readsEnded = false;
    bool lastReadEmpty = false;
};

static void IssueRead(ServedWatch* watch, HANDLE readEvent, void* buffer)
{
    watch->overlapped = {};
    watch->overlapped.hEvent = readEvent;
    watch->reading = readEvent != nullptr && watch->directory != INVALID_HANDLE_VALUE &&
                     ResetEvent(readEvent) &&
                     ReadDirectoryChangesW(watch->directory, buffer, ChangeBufferBytes, FALSE,
                                           FILE_NOTIFY_CHANGE_FILE_NAME, nullptr,
                                           &watch->overlapped, nullptr);
    watch->readsEnded = !watch->reading;
}

static void EndServedWatch(ServedWatch* watch)
{
    if (watch->reading) {
        // The cancelled read writes into the buffer and signals the event when it ends: wait
        // for that, so it cannot be taken for a read of the next watch.
        CancelIo(watch->directory);
        DWORD bytes = 0;
        GetOverlappedResult(watch->directory, &watch->overlapped, &bytes, TRUE);
    }
    CloseFolder(watch->directory);
    *watch = ServedWatch{};
}

// Takes the completed read and hands its records over.
static void HandOverRead(FolderWatchState* state, ServedWatch* watch, HANDLE requestEvent,
                         void* buffer)
{
    DWORD bytes = 0;
    if (!GetOverlappedResult(watch->directory, &watch->overlapped, &bytes, FALSE)) {
        DWORD const error = GetLastError();
        if (error == ERROR_IO_INCOMPLETE)
            return;
        // An overflow can be reported as this error; any other (the folder has gone) ends
        // the reads, and the watch waits for its stop.
        if (error != ERROR_NOTIFY_ENUM_DIR) {
            watch->reading = false;
            watch->readsEnded = true;
            return;
        }
        bytes = 0;
    }
    watch->reading = false;
    bool const emptyAgain = bytes == 0 && watch->lastReadEmpty;
    watch->lastReadEmpty = bytes == 0;
    // A request cuts the pause short; the caller looks at the request next.
    if (emptyAgain && WaitForSingleObject(requestEvent, EmptyReadPauseMs) == WAIT_OBJECT_0)
        return;
    state->deliveredWatch = watch->number;
    // No records: the system's buffer overflowed and the batch was lost, so the GUI thread
    // lists the folder again.
    WPARAM const records = bytes != 0 ? reinterpret_cast<WPARAM>(buffer) : 0;
    SendMessageW(ViewWindow(), WM_FOLDER_CHANGED, records, 0);
}

static void ReportArmed(FolderWatchState* state, HANDLE armedEvent, uint32_t watchNumber)
{
    AcquireSRWLockExclusive(&state->lock);
    state->armedWatch = watchNumber;
    ReleaseSRWLockExclusive(&state->lock);
    SetEvent(armedEvent);
}

// Each thread lets go of requestEvent and armedEvent when it no longer sets or waits on them;
// the second one closes them.
static void ReleaseSharedEvents(FolderWatchState* state, HANDLE requestEvent, HANDLE armedEvent)
{
    if (InterlockedDecrement(&state->eventUsers) != 0)
        return;
    CloseHandle(requestEvent);
    CloseHandle(armedEvent);
}

static DWORD WINAPI FolderWatchThread(void* parameter)
{
    FolderWatchState* state = static_cast<FolderWatchState*>(parameter);
    HANDLE const requestEvent = state->requestEvent;
    HANDLE const armedEvent = state->armedEvent;
    HANDLE readEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // DWORD-aligned, as the system writes the records there.
    DWORD buffer[ChangeBufferBytes / sizeof(DWORD)];
    ServedWatch watch;
    uint32_t armed = 0;
    for (;;) {
        AcquireSRWLockExclusive(&state->lock);
        bool const running = state->keepRunning;
        uint32_t const requested = running ? state->requestedWatch : 0;
        HANDLE taken = INVALID_HANDLE_VALUE;
        if (requested != 0 && requested != watch.number) {
            taken = state->pendingHandle;
            state->pendingHandle = INVALID_HANDLE_VALUE;
        }
        ReleaseSRWLockExclusive(&state->lock);

        if (requested != watch.number) {
            EndServedWatch(&watch);
            watch.directory = taken;
            watch.number = requested;
        }
        if (!running)
            break;
        if (!readEvent)
            readEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (watch.number != 0 && !watch.reading && !watch.readsEnded)
            IssueRead(&watch, readEvent, buffer);
        if (watch.number != 0 && watch.number != armed) {
            armed = watch.number;
            ReportArmed(state, armedEvent, armed);
        }

        if (!watch.reading) {
            if (WaitForSingleObject(requestEvent, INFINITE) != WAIT_OBJECT_0)
                break;
            continue;
        }
        HANDLE const events[2] = {readEvent, requestEvent};
        DWORD const woke = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0) {
            HandOverRead(state, &watch, requestEvent, buffer);
        } else if (woke != WAIT_OBJECT_0 + 1) {
            // A failed wait: the folder is closed, and the watch waits for the next request.
            EndServedWatch(&watch);
            watch.number = requested;
            watch.readsEnded = true;
        }
    }
    EndServedWatch(&watch);
    if (readEvent)
        CloseHandle(readEvent);
    ReleaseSharedEvents(state, requestEvent, armedEvent);
    return 0;
}

// Sets what the thread is to serve, and closes a folder it never took.
static void Request(uint32_t watchNumber, HANDLE directory)
{
    FolderWatchState& watch = g_folderWatchState;
    AcquireSRWLockExclusive(&watch.lock);
    HANDLE const untaken = watch.pendingHandle;
    watch.pendingHandle = directory;
    watch.requestedWatch = watchNumber;
    ReleaseSRWLockExclusive(&watch.lock);
    CloseFolder(untaken);
    if (watch.watcherThread)
        SetEvent(watch.requestEvent);
}

static bool StartWatcherThread()
{
    FolderWatchState& watch = g_folderWatchState;
    if (!watch.requestEvent || !watch.armedEvent)
        return false;
    watch.eventUsers = 2;
    DWORD threadId = 0;
    HANDLE const thread = CreateThread(nullptr, 0, FolderWatchThread, &watch, 0, &threadId);
    if (!thread) {
        watch.eventUsers = 0;
        return false;
    }
    CloseHandle(thread);
    watch.watcherThread = thread;
    watch.watcherThreadId = threadId;
    return true;
}

// Waits until the thread has issued the first read of the watch. Meanwhile only sent messages
// are dispatched: the thread may be waiting in the hand-over of a batch of the previous watch,
// which it finishes before it takes up this one. Such a batch finds its watch ended, and a
// batch of this watch finds no list yet (the folder is listed afterwards): both are ignored.
static void WaitUntilArmed(uint32_t watchNumber)
{
    FolderWatchState& watch = g_folderWatchState;
    // Inside a sent message the sender may be the watcher thread itself, which cannot go on
    // before this thread returns.
    if (InSendMessage())
        return;
    DWORD const start = GetTickCount();
    for (;;) {
        AcquireSRWLockShared(&watch.lock);
        bool const armed = watch.armedWatch == watchNumber;
        ReleaseSRWLockShared(&watch.lock);
        DWORD const waited = GetTickCount() - start;
        if (armed || waited >= ArmWaitLimitMs)
            return;
        DWORD const woke = MsgWaitForMultipleObjectsEx(
            1, &watch.armedEvent, ArmWaitLimitMs - waited, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0 + 1) {
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        } else if (woke != WAIT_OBJECT_0) {
            return;
        }
    }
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
    if (!watch.requestEvent)
        watch.requestEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!watch.armedEvent)
        watch.armedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // 0 stands for no watch.
    if (++watch.watchNumber == 0)
        ++watch.watchNumber;
    watch.watchInProgress = true;
    watch.renamedNode = nullptr;
    Request(watch.watchNumber, directory);
    // A new thread looks at the request at once.
    if (!watch.watcherThread && !StartWatcherThread()) {
        // No thread to take it: nothing is watched, and the next watch tries again.
        Request(0, INVALID_HANDLE_VALUE);
        return;
    }
    WaitUntilArmed(watch.watchNumber);
}

void WatchAndListFolder(wchar_t* path)
{
    // WatchFolder cuts its buffer behind the folder.
    wchar_t folder[MAX_PATH + 1];
    wmemcpy(folder, path, g_currentFile.directoryLength);
    WatchFolder(folder);
    BuildFileList(path);
}

void StopFolderWatch()
{
    FolderWatchState& watch = g_folderWatchState;
    if (!watch.watchInProgress)
        return;
    watch.watchInProgress = false;
    watch.renamedNode = nullptr;
    Request(0, INVALID_HANDLE_VALUE);
}

void EndFolderWatchThread()
{
    FolderWatchState& watch = g_folderWatchState;
    AcquireSRWLockExclusive(&watch.lock);
    watch.keepRunning = false;
    HANDLE const untaken = watch.pendingHandle;
    watch.pendingHandle = INVALID_HANDLE_VALUE;
    ReleaseSRWLockExclusive(&watch.lock);
    CloseFolder(untaken);
    if (!watch.watcherThread)
        return;
    SetEvent(watch.requestEvent);
    ReleaseSharedEvents(&watch, watch.requestEvent, watch.armedEvent);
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

// Takes a node that is not the current one out of the list and frees it.
static void DropNode(FileNode* node)
{
    FolderList& list = g_folderList;
    ForgetNode(node);
    if (node == list.firstNode)
        list.firstNode = node->next != node ? node->next : nullptr;
    UnlinkNode(node);
    FreeFileNode(node);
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

static FileNode* FindName(wchar_t const* name, size_t length)
{
    return FindFileNode(name, static_cast<DWORD>(length * sizeof(wchar_t)));
}

// A name is listed once: an added record can come for a file that was already there when the
// folder was listed.
static void AddName(wchar_t const* name, size_t length)
{
    if (FindName(name, length))
        return;
    FileNode* node = AllocateFileNode(name, length);
    if (node)
        InsertFileNode(node);
}

static void RemoveName(HWND viewWindow, wchar_t const* name, size_t length)
{
    FolderList& list = g_folderList;
    FileNode* node = FindName(name, length);
    if (!node)
        return;
    if (node != list.currentNode) {
        DropNode(node);
        return;
    }
    // Some file systems report a file renamed over the file on screen (as Save puts the
    // written file in place) as the removal of its name, then the rename: the view stays
    // only while the file there is the one shown, as read or as Save last wrote it. Any
    // other file there is another program's: the one shown has gone.
    if (SameFileIdentity(ReadFileIdentityAt(g_currentFile.filePath),
                         g_imageDocument.fileIdentity))
        return;
    ForgetNode(node);
    if (node == list.firstNode)
        list.firstNode = node->next;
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
    // writing a temporary file and moving it into place): the name stays listed once, and the
    // node of the file on screen is the one kept.
    FileNode* const replaced = FindName(name, length);
    if (replaced != nullptr && replaced != renamed) {
        if (renamed != list.currentNode) {
            DropNode(renamed);
            return;
        }
        DropNode(replaced);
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
    // A rename can give the file another index (on FAT volumes), and the next save must
    // still know it for the file shown.
    g_imageDocument.fileIdentity =
        IdentityAfterRename(g_imageDocument.fileIdentity, g_currentFile.filePath);
    UpdateWindowTitle();
    if (FileNameDrawn())
        InvalidateRect(viewWindow, nullptr, FALSE);
}

// The records of a read were lost: the folder is listed again. The file on screen keeps its
// place when it is listed, and is taken for removed when it is not.
static void RelistFolder(HWND viewWindow)
{
    FolderList& list = g_folderList;
    FileNode* const shown = list.currentNode;
    if (!list.firstNode || !shown || g_currentFile.directoryLength == 0)
        return;
    g_folderWatchState.renamedNode = nullptr;
    if (shown == list.firstNode)
        list.firstNode = shown->next != shown ? shown->next : nullptr;
    UnlinkNode(shown);
    FreeNodeList(list.firstNode);
    list.firstNode = nullptr;
    wchar_t path[MAX_PATH + 1];
    wmemcpy(path, g_currentFile.filePath, g_currentFile.directoryLength);
    BuildFileList(path);

    std::wstring const name = shown->name;
    FileNode* const listed = FindName(name.c_str(), name.size());
    if (listed) {
        list.currentNode = listed;
        FreeFileNode(shown);
        return;
    }
    InsertFileNode(shown);
    RemoveName(viewWindow, name.c_str(), name.size());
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

void OnFolderChanged(HWND, FILE_NOTIFY_INFORMATION const* records)
{
    FolderWatchState const& watch = g_folderWatchState;
    if (!watch.watchInProgress || watch.deliveredWatch != watch.watchNumber)
        return;
    // The view can change between the watcher's choice of a window and this call.
    HWND const viewWindow = ViewWindow();
    if (!records) {
        RelistFolder(viewWindow);
        return;
    }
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
