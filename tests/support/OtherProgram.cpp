/*
 * Simulates another process changing a file. Each way alters a different property the viewer could
 * notice: the size, the last-write time, or which file is at the path with size and time kept.
 * Every way first inverts the middle byte, so the content always differs from before.
 */
#include "support/OtherProgram.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

FILETIME LastWriteTime(std::wstring const& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // If the call fails, the zeroed data gives a zero FILETIME.
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

bool SetLastWriteTime(std::wstring const& path, FILETIME time)
{
    // FILE_WRITE_ATTRIBUTES is enough for SetFileTime; passing null creation and access times
    // leaves those unchanged.
    HANDLE const file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool const set = SetFileTime(file, nullptr, nullptr, &time) != FALSE;
    CloseHandle(file);
    return set;
}

std::vector<BYTE> WriteAsAnotherProgram(std::wstring const& path, OtherWrite way)
{
    std::vector<BYTE> bytes = ReadBytes(path);
    FILETIME const before = LastWriteTime(path);
    // For a 10-byte file, byte 5 is inverted; the size stays the same for the time and rename
    // ways.
    bytes[bytes.size() / 2] ^= 0xFF;
    switch (way) {
    case OtherWrite::InPlaceNewSize:
        bytes.insert(bytes.end(), 16, BYTE{0x55});
        EXPECT_TRUE(WriteBytes(path, bytes));
        break;
    case OtherWrite::InPlaceNewTime: {
        EXPECT_TRUE(WriteBytes(path, bytes));
        ULARGE_INTEGER later;
        later.LowPart = before.dwLowDateTime;
        later.HighPart = before.dwHighDateTime;
        // FILETIME counts 100 ns units, so adding 10000000 × 60 moves the time one minute later.
        later.QuadPart += 10000000ull * 60;
        EXPECT_TRUE(SetLastWriteTime(path, {later.LowPart, later.HighPart}));
        break;
    }
    case OtherWrite::AsideRenamedOver: {
        std::wstring const aside = path + L".new";
        EXPECT_TRUE(WriteBytes(aside, bytes));
        // The aside copy gets the original's time before the rename, so after the rename only the
        // file's identity differs.
        EXPECT_TRUE(SetLastWriteTime(aside, before));
        EXPECT_TRUE(MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
        break;
    }
    case OtherWrite::Removed:
        EXPECT_TRUE(DeleteFileW(path.c_str()));
        bytes.clear();
        break;
    }
    return bytes;
}
