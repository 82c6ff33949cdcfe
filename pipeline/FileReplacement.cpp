#include "pipeline/FileReplacement.h"

#include <windows.h>

#include <io.h>

#include <cwchar>

static bool SplitDirectory(wchar_t const* path, wchar_t* directory, size_t units)
{
    wchar_t const* const backslash = wcsrchr(path, L'\\');
    wchar_t const* const slash = wcsrchr(path, L'/');
    wchar_t const* const end = backslash > slash ? backslash : slash;
    if (end == nullptr)
        return wcscpy_s(directory, units, L".") == 0;
    size_t const length = static_cast<size_t>(end - path) + 1;
    if (length >= units)
        return false;
    wmemcpy(directory, path, length);
    directory[length] = L'\0';
    return true;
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

bool BeginFileReplacement(wchar_t const* targetPath, FileReplacement* replacement)
{
    *replacement = {};
    wchar_t directory[ReplacementPathUnits];
    if (wcscpy_s(replacement->targetPath, ReplacementPathUnits, targetPath) != 0 ||
        !SplitDirectory(targetPath, directory, ReplacementPathUnits) ||
        !TargetReplaceable(replacement))
        return false;
    if (GetTempFileNameW(directory, L"pel", 0, replacement->tempPath) == 0) {
        replacement->tempPath[0] = L'\0';
        return false;
    }
    replacement->stream = _wfopen(replacement->tempPath, L"wb");
    if (replacement->stream == nullptr) {
        AbandonFileReplacement(replacement);
        return false;
    }
    return true;
}

bool RestartWriting(FileReplacement* replacement)
{
    if (replacement->stream != nullptr)
        fclose(replacement->stream);
    replacement->stream = _wfopen(replacement->tempPath, L"wb");
    return replacement->stream != nullptr;
}

bool FinishWriting(FileReplacement* replacement)
{
    FILE* const stream = replacement->stream;
    if (stream == nullptr)
        return false;
    replacement->stream = nullptr;
    bool written = fflush(stream) == 0 && !ferror(stream);
    HANDLE const file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    written = written && file != INVALID_HANDLE_VALUE && FlushFileBuffers(file);
    return fclose(stream) == 0 && written;
}

// What the user may have set on the file survives its replacement; failing to copy it does
// not fail the save.
static void CopyTargetProperties(FileReplacement const& replacement)
{
    if (!replacement.targetExists)
        return;
    HANDLE const file = CreateFileW(replacement.tempPath, FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        FILETIME created;
        created.dwLowDateTime = static_cast<DWORD>(replacement.targetCreationTime);
        created.dwHighDateTime = static_cast<DWORD>(replacement.targetCreationTime >> 32);
        if (replacement.targetCreationTime != 0)
            SetFileTime(file, &created, nullptr, nullptr);
        CloseHandle(file);
    }
    DWORD const kept = replacement.targetAttributes &
                       (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                        FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    SetFileAttributesW(replacement.tempPath, kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
}

bool CommitFileReplacement(FileReplacement* replacement)
{
    if (replacement->stream != nullptr || replacement->tempPath[0] == L'\0')
        return false;
    CopyTargetProperties(*replacement);
    if (!MoveFileExW(replacement->tempPath, replacement->targetPath,
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    replacement->tempPath[0] = L'\0';
    return true;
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
