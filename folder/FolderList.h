// The file on screen and the list of its folder's files in natural name order, with stepping
// to the previous or next file that loads.
#pragma once

#include <windows.h>

#include "folder/FileNodeList.h"

// Longest full path formed or stored: MAX_PATH with its NUL.
size_t const MaxFilePathLength = MAX_PATH - 1;

struct CurrentFile {
    // One unit beyond MAX_PATH so that BuildFileList can write "*" and its NUL behind a
    // directory of MaxFilePathLength characters.
    wchar_t filePath[MAX_PATH + 1];
    wchar_t* fileName;        // always filePath + directoryLength
    WORD directoryLength;     // directory with its trailing backslash; 0 while no file is shown
};

extern CurrentFile g_currentFile;

struct FolderList {
    FileNode* firstNode;    // null: no list
    FileNode* currentNode;  // the node of the file on screen
};

extern FolderList g_folderList;

// Sets the whole path of the file on screen; false, changing nothing, when the path is longer
// than MaxFilePathLength.
bool SetCurrentFilePath(wchar_t const* path);

// Lists the folder named by the first directoryLength characters of `path` (a writable buffer
// of at least MAX_PATH + 1 units, whose text behind the folder is overwritten) into the list.
void BuildFileList(wchar_t* path);
// Links a new node into the list in natural order, before equal names.
void InsertFileNode(FileNode* node);
// After a successful open: makes the node of the file on screen current, or drops the list
// when the file is not in it.
void FindCurrentNode();
// The node whose name is exactly the counted name (`nameBytes` bytes, no NUL), or null.
FileNode* FindFileNode(wchar_t const* name, DWORD nameBytes);
// Ends the folder's watch, frees every node and forgets the list.
void FreeFileList();

// Show the next or previous file of the list that loads, wrapping around and passing over
// files that fail silently. False, with nothing changed, when no other file loads.
bool ShowNextFile(HWND viewWindow);
bool ShowPreviousFile(HWND viewWindow);
