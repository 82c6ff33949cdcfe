// Watching the folder of the file on screen: a thread of its own waits for file names added,
// removed and renamed there and hands each batch to the GUI thread, which applies it to the
// folder list and to the image on screen.
#pragma once

#include <windows.h>

#include <cstdint>

#include "folder/FileNodeList.h"

// Shared by the GUI thread and the watcher thread. No lock: the two auto-reset events and the
// sent WM_FOLDER_CHANGED are the whole hand-over. The GUI thread writes directoryHandle and
// watchNumber before it sets restartEvent, and keepRunning before it sets it at shutdown; the
// thread reads them only after that event.
struct FolderWatchState {
    HANDLE directoryHandle = INVALID_HANDLE_VALUE;  // closed by the thread when the watch stops
    HANDLE stopEvent = nullptr;
    HANDLE restartEvent = nullptr;
    // Value of the thread's handle, kept only as the started mark; the handle is closed at once.
    HANDLE watcherThread = nullptr;
    DWORD watcherThreadId = 0;
    bool keepRunning = true;
    // Counts the watches. The thread notes the number of the watch it reads for in
    // deliveredWatch before it sends a batch, so a batch of a folder no longer watched, still
    // on its way when another folder was listed, is not applied to the new list.
    uint32_t watchNumber = 0;
    uint32_t deliveredWatch = 0;

    // GUI thread only.
    // From WatchFolder until the stop that ends the watch.
    bool watchInProgress = false;
    // The node of a renamed file's old name, until its new name arrives (possibly with the
    // next batch: the system can complete a read between the two records).
    FileNode* renamedNode = nullptr;
};

extern FolderWatchState g_folderWatchState;

// Watches the folder of the file on screen: the first directoryLength - 1 characters of
// `path`, a writable buffer that is cut behind them (a drive's root keeps its backslash).
// The previous list and its watch must have been discarded.
void WatchFolder(wchar_t* path);
// Ends the watch in progress, if there is one; called whenever the file list is discarded.
void StopFolderWatch();
// At shutdown, after the last stop: the thread closes its events and ends; it is not waited for.
void EndFolderWatchThread();

// WM_FOLDER_CHANGED of the view window: applies a batch of change records to the list, the
// file on screen and the view.
void OnFolderChanged(HWND viewWindow, FILE_NOTIFY_INFORMATION const* records);

// Empties the view when the file on screen has gone and no other file loads.
void CloseCurrentImage(HWND viewWindow);
