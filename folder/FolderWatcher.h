// Watching the folder of the file on screen: a thread of its own waits for file names added,
// removed and renamed there and hands each batch to the GUI thread, which applies it to the
// folder list and to the image on screen.
#pragma once

#include <windows.h>

#include <cstdint>

#include "folder/FileNodeList.h"

// Shared by the GUI thread and the watcher thread. The GUI thread asks for a watch, or for
// none, under `lock` and then sets requestEvent; the thread looks at the request after every
// wake, so requests that come close together are never merged into fewer than were made: the
// thread always ends up serving the watch asked for last, or none.
struct FolderWatchState {
    // Guards pendingHandle, requestedWatch, keepRunning and armedWatch; held for a few
    // instructions only.
    SRWLOCK lock = SRWLOCK_INIT;
    // The folder of the watch last started, until the thread takes it (INVALID_HANDLE_VALUE
    // when its open failed, or once taken). The thread closes a folder it took; the GUI thread
    // closes one the thread never took.
    HANDLE pendingHandle = INVALID_HANDLE_VALUE;
    // The number of the watch the thread is to serve; 0 for none.
    uint32_t requestedWatch = 0;
    bool keepRunning = true;
    // Auto-reset: the request or keepRunning has changed.
    HANDLE requestEvent = nullptr;
    // The number of the watch whose first read the thread has issued (or found impossible):
    // from then on every change of its folder is reported. armedEvent (auto-reset) is set
    // whenever it changes.
    uint32_t armedWatch = 0;
    HANDLE armedEvent = nullptr;
    // How many of the two threads still use requestEvent and armedEvent; the last one to let
    // go closes them, so neither is closed while the other may still set or wait on it.
    LONG eventUsers = 0;
    // Value of the thread's handle, kept only as the started mark; the handle is closed at once.
    HANDLE watcherThread = nullptr;
    DWORD watcherThreadId = 0;
    // The thread notes the number of the watch it reads for before it sends a batch, so a
    // batch of a folder no longer watched, still on its way when another folder was listed,
    // is not applied to the new list.
    uint32_t deliveredWatch = 0;

    // GUI thread only.
    // Counts the watches started.
    uint32_t watchNumber = 0;
    // From WatchFolder until the stop that ends the watch.
    bool watchInProgress = false;
    // The node of a renamed file's old name, until its new name arrives (possibly with the
    // next batch: the system can complete a read between the two records).
    FileNode* renamedNode = nullptr;
};

extern FolderWatchState g_folderWatchState;

// Watches the folder of the file on screen: the first directoryLength - 1 characters of
// `path`, a writable buffer that is cut behind them (a drive's root keeps its backslash).
// The previous list and its watch must have been discarded. Returns once the folder's changes
// are being collected, so a listing made afterwards misses none.
void WatchFolder(wchar_t* path);
// Watches the folder of the file on screen and then lists it; `path` is as BuildFileList
// takes it. A file added or removed in between is both listed and reported, which is
// harmless, rather than missed.
void WatchAndListFolder(wchar_t* path);
// Ends the watch in progress, if there is one; called whenever the file list is discarded.
void StopFolderWatch();
// At shutdown, after the last stop: the thread ends; it is not waited for.
void EndFolderWatchThread();

// WM_FOLDER_CHANGED of either view window: applies a batch of change records to the list, the
// file on screen and the view shown now, whichever window the batch was sent to. Without
// records (they were lost) the folder is listed again.
void OnFolderChanged(HWND receivingWindow, FILE_NOTIFY_INFORMATION const* records);

// Empties the view when the file on screen has gone and no other file loads.
void CloseCurrentImage(HWND viewWindow);
