// What another program does to a file the viewer has open: new content written in place or
// renamed over it, or the file removed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

enum class OtherWrite {
    InPlaceNewSize,
    // Same size, and only the last-write time tells.
    InPlaceNewTime,
    // Written beside it and renamed over it, as editors do, with the same size and last-write
    // time: only which file it is tells.
    AsideRenamedOver,
    Removed,
};

FILETIME LastWriteTime(std::wstring const& path);
bool SetLastWriteTime(std::wstring const& path, FILETIME time);

// The other program's bytes, now in the file; empty when it removed the file.
std::vector<BYTE> WriteAsAnotherProgram(std::wstring const& path, OtherWrite way);
