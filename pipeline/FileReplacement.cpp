#include "pipeline/FileReplacement.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cwchar>

// The folder of `path` with its trailing backslash, as a full path in the long form ("\\?\"
// or "\\?\UNC\" in front), which no path length limit applies to.
static bool LongFormDirectory(wchar_t const* path, wchar_t* directory, size_t units)
{
    wchar_t full[ReplacementPathUnits];
    DWORD const length = GetFullPathNameW(path, ReplacementPathUnits, full, nullptr);
    if (length == 0 || length >= ReplacementPathUnits)
        return false;
    wchar_t const* const lastBackslash = wcsrchr(full, L'\\');
    if (lastBackslash == nullptr)
        return false;
    size_t const folderLength = static_cast<size_t>(lastBackslash - full) + 1;
    wchar_t const* prefix = L"\\\\?\\";
    wchar_t const* folder = full;
    if (wcsncmp(full, L"\\\\?\\", 4) == 0 || wcsncmp(full, L"\\\\.\\", 4) == 0) {
        prefix = L"";
    } else if (wcsncmp(full, L"\\\\", 2) == 0) {
        prefix = L"\\\\?\\UNC\\";
        folder = full + 2;
    }
    size_t const prefixLength = wcslen(prefix);
    size_t const copied = folderLength - static_cast<size_t>(folder - full);
    if (prefixLength + copied >= units)
        return false;
    wmemcpy(directory, prefix, prefixLength);
    wmemcpy(directory + prefixLength, folder, copied);
    directory[prefixLength + copied] = L'\0';
    return true;
}

// A new, empty file of a short name of its own in `directory`, created so that it never takes
// the place of an existing file, and open for writing. GetTempFileNameW would do, but refuses
// folders whose path is longer than the path limit less 14, which still hold files the
// program opens and steps to.
static HANDLE CreateTemporaryFile(wchar_t const* directory, wchar_t* tempPath, size_t units)
{
    wchar_t const name[] = L"pel0000.tmp";
    size_t const nameLength = sizeof name / sizeof name[0] - 1;
    size_t const directoryLength = wcslen(directory);
    if (directoryLength + nameLength >= units)
        return INVALID_HANDLE_VALUE;
    wmemcpy(tempPath, directory, directoryLength);
    wmemcpy(tempPath + directoryLength, name, nameLength + 1);
    wchar_t* const digits = tempPath + directoryLength + 3;
    unsigned const start = GetTickCount() + GetCurrentProcessId();
    for (unsigned attempt = 0; attempt <= 0xFFFF; ++attempt) {
        unsigned const unique = (start + attempt) & 0xFFFF;
        for (int digit = 0; digit < 4; ++digit)
            digits[digit] = L"0123456789ABCDEF"[(unique >> (12 - 4 * digit)) & 0xF];
        HANDLE const file = CreateFileW(tempPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        DWORD const error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

// A C runtime stream that owns `file`; null (and the handle closed) on failure.
static FILE* StreamOnHandle(HANDLE file)
{
    int const descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(file);
        return nullptr;
    }
    FILE* const stream = _fdopen(descriptor, "wb");
    if (stream == nullptr)
        _close(descriptor);
    return stream;
}

// Opening the target for writing and deleting, as others may share it, fails exactly when a
// rename over it would be refused for its sharing or its access rights.
static bool TargetReplaceable(FileReplacement* replacement)
{
    DWORD const attributes = GetFileAttributesW(replacement->targetPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD const error = GetLastError();
        replacement->targetExists = false;
        return error == ERROR_FILE_NOT_FOUND;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
        return false;
    HANDLE const file = CreateFileW(replacement->targetPath, GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILETIME created = {};
    if (GetFileTime(file, &created, nullptr, nullptr))
        replacement->targetCreationTime =
            (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    CloseHandle(file);
    replacement->targetExists = true;
    replacement->targetAttributes = attributes;
    return true;
}

TargetCheck CheckTarget(wchar_t const* targetPath, FileIdentity const& expected)
{
    if (!expected.known)
        return TargetCheck::Expected;
    FileIdentity const now = ReadFileIdentityAt(targetPath);
    if (SameFileIdentity(now, expected))
        return TargetCheck::Expected;
    return now.known || GetLastError() == ERROR_FILE_NOT_FOUND ? TargetCheck::Changed
                                                               : TargetCheck::Unknown;
}

bool BeginFileReplacement(wchar_t const* targetPath, FileIdentity const& expectedTarget,
                          FileReplacement* replacement)
{
    *replacement = {};
    replacement->expectedTarget = expectedTarget;
    wchar_t directory[ReplacementPathUnits];
    if (wcscpy_s(replacement->targetPath, ReplacementPathUnits, targetPath) != 0 ||
        !LongFormDirectory(targetPath, directory, ReplacementPathUnits) ||
        !TargetReplaceable(replacement))
        return false;
    HANDLE const file =
        CreateTemporaryFile(directory, replacement->tempPath, ReplacementPathUnits);
    if (file == INVALID_HANDLE_VALUE) {
        replacement->tempPath[0] = L'\0';
        return false;
    }
    replacement->stream = StreamOnHandle(file);
    if (replacement->stream == nullptr) {
        AbandonFileReplacement(replacement);
        return false;
    }
    return true;
}

bool RestartWriting(FileReplacement* replacement)
{
    FILE* const stream = replacement->stream;
    if (stream == nullptr)
        return false;
    // Whatever is still buffered is dropped with the rest; a failed write before is forgotten.
    fflush(stream);
    clearerr(stream);
    return fseek(stream, 0, SEEK_SET) == 0 && _chsize(_fileno(stream), 0) == 0;
}

// What the user may have set on the file survives its replacement; failing to copy it does
// not fail the save.
static void CopyTargetProperties(FileReplacement const& replacement, HANDLE file)
{
    if (!replacement.targetExists)
        return;
    // Times of 0 are left as they are.
    FILE_BASIC_INFO properties = {};
    properties.CreationTime.QuadPart = static_cast<LONGLONG>(replacement.targetCreationTime);
    DWORD const kept = replacement.targetAttributes &
                       (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                        FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    properties.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(file, FileBasicInfo, &properties, sizeof properties);
}

bool FinishWriting(FileReplacement* replacement)
{
    FILE* const stream = replacement->stream;
    if (stream == nullptr)
        return false;
    replacement->stream = nullptr;
    bool written = fflush(stream) == 0 && !ferror(stream);
    HANDLE const file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    written = written && file != INVALID_HANDLE_VALUE;
    if (written)
        CopyTargetProperties(*replacement, file);
    written = written && FlushFileBuffers(file);
    return fclose(stream) == 0 && written;
}

CommitResult CommitFileReplacement(FileReplacement* replacement)
{
    if (replacement->stream != nullptr || replacement->tempPath[0] == L'\0')
        return CommitResult::Failed;
    // The last moment before the target is replaced: whatever another program has put there
    // since the target was read must not be overwritten.
    switch (CheckTarget(replacement->targetPath, replacement->expectedTarget)) {
    case TargetCheck::Expected:
        break;
    case TargetCheck::Changed:
        return CommitResult::TargetChanged;
    case TargetCheck::Unknown:
        return CommitResult::Failed;
    }
    if (!MoveFileExW(replacement->tempPath, replacement->targetPath,
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return CommitResult::Failed;
    replacement->tempPath[0] = L'\0';
    return CommitResult::Committed;
}

void AbandonFileReplacement(FileReplacement* replacement)
{
    if (replacement->stream != nullptr) {
        fclose(replacement->stream);
        replacement->stream = nullptr;
    }
    if (replacement->tempPath[0] != L'\0') {
        // A hidden or system attribute copied for the commit must not stop the delete.
        SetFileAttributesW(replacement->tempPath, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(replacement->tempPath);
        replacement->tempPath[0] = L'\0';
    }
}
