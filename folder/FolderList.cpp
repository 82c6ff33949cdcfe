/*
 * Holds the path of the file on screen and its folder's file list in natural order, and steps
 * through that list. SetCurrentFilePath splits the path into folder and name inside g_currentFile,
 * BuildFileList then merges the folder's files into g_folderList, and FindCurrentNode marks the
 * node of the shown file. ShowNextFile and ShowPreviousFile walk the circle from that node and
 * show the first file that loads. fileName always points into filePath, so rewriting the name
 * changes the path.
 */
#include "folder/FolderList.h"

#include <shlwapi.h>

#include <cwchar>

#include "folder/FolderWatcher.h"
#include "pipeline/ImageDocument.h"
#include "shell/ToolbarState.h"

// Starts with no file shown: the name is the whole empty buffer.
CurrentFile g_currentFile = {{}, g_currentFile.filePath, 0};
FolderList g_folderList;

static int CompareNatural(wchar_t const* a, wchar_t const* b)
{
    return StrCmpLogicalW(a, b);
}

bool SetCurrentFilePath(wchar_t const* path)
{
    size_t length = wcslen(path);
    if (length > MaxFilePathLength)
        return false;
    size_t directoryLength = 0;
    // The folder runs to just past the last separator: "C:\a\b.png" gives 5, leaving the name
    // "b.png".
    for (size_t i = 0; i < length; ++i) {
        if (path[i] == L'\\' || path[i] == L'/')
            directoryLength = i + 1;
    }
    // Copies the NUL too; the length check keeps this within the buffer.
    wmemcpy(g_currentFile.filePath, path, length + 1);
    g_currentFile.directoryLength = static_cast<WORD>(directoryLength);
    g_currentFile.fileName = g_currentFile.filePath + directoryLength;
    return true;
}

void BuildFileList(wchar_t* path)
{
    size_t directoryLength = g_currentFile.directoryLength;
    path[directoryLength] = L'*';
    path[directoryLength + 1] = L'\0';

    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(path, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    FileNode* chain = nullptr;
    FileNode** tail = &chain;
    do {
        // In a do-while, continue goes on to FindNextFileW, so skipped folders and failed
        // allocations still advance the search.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        FileNode* node = AllocateFileNode(entry.cFileName, wcslen(entry.cFileName));
        if (!node)
            continue;
        *tail = node;
        // The chain is linked by next only, and AllocateFileNode's null next ends it, as
        // MergeChainInOrder needs.
        tail = &node->next;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    MergeChainInOrder(&g_folderList.firstNode, chain, CompareNatural);
}

void InsertFileNode(FileNode* node)
{
    InsertNodeInOrder(&g_folderList.firstNode, node, CompareNatural);
}

// The name under which the file system stores the file on screen, for a path given in another
// letter case (or by its short name). Copied into `storedName`; false when it cannot be found.
static bool FindStoredFileName(wchar_t (&storedName)[MAX_PATH])
{
    // A wildcard in the name would let the search match some other file.
    if (wcspbrk(g_currentFile.fileName, L"*?"))
        return false;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(g_currentFile.filePath, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return false;
    wcscpy(storedName, entry.cFileName);
    return true;
}

void FindCurrentNode()
{
    FileNode* first = g_folderList.firstNode;
    FileNode* node = FindNodeByName(first, g_currentFile.fileName, wcslen(g_currentFile.fileName));
    wchar_t storedName[MAX_PATH];
    // Only when the exact name is missing is the name stored on disk looked up.
    if (!node && first && FindStoredFileName(storedName)) {
        size_t length = wcslen(storedName);
        node = FindNodeByName(first, storedName, length);
        // Show the file under its stored name from now on, as stepping would.
        if (node && g_currentFile.directoryLength + length <= MaxFilePathLength)
            wmemcpy(g_currentFile.fileName, storedName, length + 1);
    }
    // Freeing the list also stops the folder's watch.
    if (!node) {
        FreeFileList();
        return;
    }
    g_folderList.currentNode = node;
}

FileNode* FindFileNode(wchar_t const* name, DWORD nameBytes)
{
    // The count is in bytes: 10 bytes give 5 characters.
    return FindNodeByName(g_folderList.firstNode, name, nameBytes / sizeof(wchar_t));
}

void FreeFileList()
{
    StopFolderWatch();
    FreeNodeList(g_folderList.firstNode);
    g_folderList.firstNode = nullptr;
    g_folderList.currentNode = nullptr;
}

enum class StepDirection { Previous, Next };

static FileNode* Neighbour(FileNode* node, StepDirection direction)
{
    return direction == StepDirection::Next ? node->next : node->prev;
}

static bool ShowAdjacentFile(HWND viewWindow, StepDirection direction)
{
    FileNode* current = g_folderList.currentNode;
    if (!g_folderList.firstNode || !current)
        return false;
    size_t directoryLength = g_currentFile.directoryLength;
    wchar_t candidatePath[MAX_PATH];
    // The folder part is copied once; each candidate rewrites only the name behind it.
    wmemcpy(candidatePath, g_currentFile.filePath, directoryLength);
    // The walk stops on coming back to the current node, so every other node is tried at most
    // once, and a list of one node tries none.
    for (FileNode* candidate = Neighbour(current, direction); candidate != current;
         candidate = Neighbour(candidate, direction)) {
        size_t nameLength = wcslen(candidate->name);
        if (directoryLength + nameLength > MaxFilePathLength)
            continue;
        wmemcpy(candidatePath + directoryLength, candidate->name, nameLength + 1);
        // The current file and node change only after a candidate has loaded.
        if (LoadImageFile(candidatePath, viewWindow) != LoadOk)
            continue;
        wmemcpy(g_currentFile.fileName, candidate->name, nameLength + 1);
        g_folderList.currentNode = candidate;
        OnImageLoaded(viewWindow);
        return true;
    }
    return false;
}

bool ShowNextFile(HWND viewWindow)
{
    return ShowAdjacentFile(viewWindow, StepDirection::Next);
}

bool ShowPreviousFile(HWND viewWindow)
{
    return ShowAdjacentFile(viewWindow, StepDirection::Previous);
}
