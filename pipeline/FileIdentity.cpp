#include "pipeline/FileIdentity.h"

FileIdentity ReadFileIdentity(HANDLE file)
{
    FileIdentity identity = {};
    BY_HANDLE_FILE_INFORMATION information;
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &information))
        return identity;
    identity.known = true;
    identity.volumeSerial = information.dwVolumeSerialNumber;
    identity.fileIndex = (uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.size = (uint64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    identity.lastWriteTime = (uint64_t(information.ftLastWriteTime.dwHighDateTime) << 32) |
                             information.ftLastWriteTime.dwLowDateTime;
    return identity;
}

FileIdentity ReadFileIdentityAt(wchar_t const* path)
{
    // Reading attributes only is allowed whatever sharing others have asked for.
    HANDLE const file = CreateFileW(path, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FileIdentity{};
    FileIdentity const identity = ReadFileIdentity(file);
    DWORD const error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return identity;
}

bool SameFileIdentity(FileIdentity const& a, FileIdentity const& b)
{
    return a.known && b.known && a.volumeSerial == b.volumeSerial && a.fileIndex == b.fileIndex &&
           a.size == b.size && a.lastWriteTime == b.lastWriteTime;
}
