// What tells whether a file still holds the content the program read or wrote: which file it
// is (its volume and index) and its size and last-write time.
#pragma once

#include <windows.h>

#include <cstdint>

struct FileIdentity {
    uint64_t fileIndex;
    uint64_t size;
    uint64_t lastWriteTime;
    uint32_t volumeSerial;
    // False when the identity could not be read; such an identity equals none.
    bool known;
};

// The identity of an open file.
FileIdentity ReadFileIdentity(HANDLE file);
// The identity of the file at `path` now; unknown when there is none or it cannot be read,
// and then GetLastError says why.
FileIdentity ReadFileIdentityAt(wchar_t const* path);
// Whether both are known and name the same file with the same size and last-write time.
bool SameFileIdentity(FileIdentity const& a, FileIdentity const& b);
