/*
 * Builds a movable, zero-filled global block: a DROPFILES header, then each wide path with its
 * null, then one more null closing the list.
 */
#include "support/DropFiles.h"

#include <shlobj.h>

#include <cwchar>

HDROP MakeDrop(std::vector<std::wstring> const& paths)
{
    // Starts at one for the closing null: a single five-character path needs 5 + 1 + 1 = 7
    // characters.
    size_t chars = 1;
    for (std::wstring const& path : paths)
        chars += path.size() + 1;
    HGLOBAL const memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    if (!memory)
        return nullptr;
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the offset of the path text from the start of the header.
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    wchar_t* text = reinterpret_cast<wchar_t*>(files + 1);
    for (std::wstring const& path : paths) {
        wmemcpy(text, path.c_str(), path.size() + 1);
        text += path.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}
