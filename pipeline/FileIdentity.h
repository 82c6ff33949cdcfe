// What tells whether a file still holds the content the program read or wrote.
//
// Read through an open handle, an identity is the file's volume serial number and file index
// (which file it is) and its size and last-write time. Where the system cannot say which file
// a handle is (GetFileInformationByHandle fails, as on some network and virtual file systems),
// it falls back to the size and last-write time of the file's directory entry.
// Two identities compare all four when both hold the volume and index, and size and
// last-write time alone when either holds only those.
#pragma once

#include <windows.h>

#include <cstdint>

struct FileIdentity {
    uint64_t fileIndex;
    uint64_t size;
    uint64_t lastWriteTime;
    uint32_t volumeSerial;
    // False when the identity could not be read at all; such an identity equals none.
    bool known;
    // False when only the size and last-write time could be read.
    bool indexKnown;
};

// The identity of `file`, open at `path`.
FileIdentity ReadFileIdentity(HANDLE file, wchar_t const* path);
// The identity of the file at `path` now; unknown when there is none or it cannot be read,
// and then GetLastError says why.
FileIdentity ReadFileIdentityAt(wchar_t const* path);
// Whether both are known and describe the same file with the same size and last-write time.
bool SameFileIdentity(FileIdentity const& a, FileIdentity const& b);
// `recorded` for a file that has since been renamed to `path`. FAT and exFAT volumes number a
// file by the place of its directory entry, which a rename can move, so the file there is
// taken for the recorded one while its size and last-write time are unchanged; otherwise the
// recorded identity stays, and no longer matches.
FileIdentity IdentityAfterRename(FileIdentity const& recorded, wchar_t const* path);
