/*
 * Reads a file's identity either through an open handle (volume serial, file index, size,
 * last-write time) or, when no handle answers, from its directory entry (size and last-write time
 * only), and compares two identities. ReadFileIdentityAt opens the path with attribute access only
 * and hands the handle to ReadFileIdentity; every path that fails falls back to
 * ReadDirectoryIdentity. SameContent is the shared test behind both SameFileIdentity and
 * IdentityAfterRename.
 */
#include "pipeline/FileIdentity.h"

// Puts the high word above the low one, e.g. high 1 and low 5 give 0x100000005.
static uint64_t Join(DWORD high, DWORD low)
{
    return (uint64_t(high) << 32) | low;
}

// Size and last-write time from the directory; GetLastError says why when unknown.
static FileIdentity ReadDirectoryIdentity(wchar_t const* path)
{
    FileIdentity identity = {};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return identity;
    identity.known = true;
    identity.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
    identity.lastWriteTime =
        Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    return identity;
}

FileIdentity ReadFileIdentity(HANDLE file, wchar_t const* path)
{
    BY_HANDLE_FILE_INFORMATION information;
    // An invalid handle or an unanswered query both fall back to the directory entry.
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &information))
        return ReadDirectoryIdentity(path);
    FileIdentity identity = {};
    identity.known = true;
    identity.indexKnown = true;
    identity.volumeSerial = information.dwVolumeSerialNumber;
    identity.fileIndex = Join(information.nFileIndexHigh, information.nFileIndexLow);
    identity.size = Join(information.nFileSizeHigh, information.nFileSizeLow);
    identity.lastWriteTime = Join(information.ftLastWriteTime.dwHighDateTime,
                                  information.ftLastWriteTime.dwLowDateTime);
    return identity;
}

FileIdentity ReadFileIdentityAt(wchar_t const* path)
{
    // Reading attributes only is allowed whatever sharing others have asked for.
    HANDLE const file = CreateFileW(path, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ReadDirectoryIdentity(path);
    FileIdentity const identity = ReadFileIdentity(file, path);
    // CloseHandle may overwrite the last error, so it is saved and restored for callers such as
    // CheckTarget that read GetLastError after an unknown identity.
    DWORD const error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return identity;
}

static bool SameContent(FileIdentity const& a, FileIdentity const& b)
{
    // An unknown identity on either side makes every comparison false, even between two unknowns.
    return a.known && b.known && a.size == b.size && a.lastWriteTime == b.lastWriteTime;
}

bool SameFileIdentity(FileIdentity const& a, FileIdentity const& b)
{
    if (!SameContent(a, b))
        return false;
    // When either side lacks the index, matching size and last-write time is enough.
    return !a.indexKnown || !b.indexKnown ||
           (a.volumeSerial == b.volumeSerial && a.fileIndex == b.fileIndex);
}

FileIdentity IdentityAfterRename(FileIdentity const& recorded, wchar_t const* path)
{
    FileIdentity const now = ReadFileIdentityAt(path);
    // Only the volume is compared here, not the file index, since the rename may have changed the
    // index.
    bool const sameVolume =
        !recorded.indexKnown || !now.indexKnown || recorded.volumeSerial == now.volumeSerial;
    // Reads as (SameContent && sameVolume) ? now : recorded.
    return SameContent(recorded, now) && sameVolume ? now : recorded;
}
