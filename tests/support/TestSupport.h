// Helpers shared by the tests: message pumping, message-box capture, temporary folders and image
// fixtures written with FreeImage.
#pragma once

#include <windows.h>

#include <FreeImage.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The system's cursor display count; below 0 the cursor is hidden.
int CursorCount();

// Dispatches the messages already queued for this thread.
void PumpPendingMessages();

// Dispatches messages until `condition` holds or `timeoutMs` has passed; says whether it held.
bool PumpMessagesUntil(const std::function<bool()>& condition, DWORD timeoutMs = 5000);

// One message box (or other dialog) seen by MessageBoxCapture.
struct CapturedMessageBox {
    std::wstring text;
    std::wstring caption;
    // MB_ICONERROR, MB_ICONWARNING, MB_ICONINFORMATION, MB_ICONQUESTION or 0.
    UINT icon;
    // The system's cursor display count while the box was up; below 0 the cursor was hidden.
    int cursorCount;
    // The window that owns the box, and whether it was visible while the box was up.
    HWND owner;
    bool ownerVisible;
};

// The text, caption and icon of a message box on screen.
CapturedMessageBox DescribeMessageBox(HWND box);
// Whether the window is of the dialog class, as message boxes are.
bool IsDialogWindow(HWND hwnd);

// While alive, records every message box this thread shows and answers it with `answer`
// (IDOK by default) so the code under test goes on without a person.
class MessageBoxCapture {
public:
    explicit MessageBoxCapture(int answer = IDOK);
    ~MessageBoxCapture();
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

    void SetAnswer(int answer);
    const std::vector<CapturedMessageBox>& Boxes() const;
    void Clear();
};

// A folder of its own under the temporary directory, removed with everything in it at the end.
// `name` may hold any Unicode characters.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& name = L"pelmora-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Full path with no trailing backslash.
    const std::wstring& Path() const { return path_; }
    // Full path of `fileName` inside the folder.
    std::wstring File(const std::wstring& fileName) const;

private:
    std::wstring path_;
};

// Initialises FreeImage once for the test process (it is never de-initialised).
void EnsureFreeImage();

// A bitmap with a known, position-dependent pattern (see PatternPixel), 24 or 32 bits. For 32 bits
// the alpha varies too, unless `opaque` is set.
FIBITMAP* MakePatternBitmap(int width, int height, int bpp, bool opaque = false);

// The pattern's colour at (x, y), with y counted from the top of the picture; BGRA order.
RGBQUAD PatternPixel(int x, int y, bool withAlpha);

// Writes `dib` to `path` in format `fif` with FreeImage's own writer; says whether it worked.
bool WriteImage(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, const std::wstring& path, int flags = 0);

// Sets one animation tag of a page as FreeImage's GIF writer reads it: `count` values of `type`,
// `length` bytes in all.
void SetAnimationTag(FIBITMAP* page, char const* key, FREE_IMAGE_MDTYPE type, void const* value,
                     DWORD count, DWORD length);

// A GIF of `frames` frames of 40 × 30 pixels, each of one grey, 100 ms apart; says whether it
// was written.
bool WriteAnimatedGif(std::wstring const& path, int frames);

// Writes raw bytes to a file.
bool WriteBytes(const std::wstring& path, const void* data, size_t size);
bool WriteBytes(const std::wstring& path, const std::vector<BYTE>& bytes);

// Reads a whole file; empty when it cannot be read.
std::vector<BYTE> ReadBytes(const std::wstring& path);

// Little-endian fields of `size` bytes (1 to 4) in a file's bytes, for fixtures built or patched
// by hand.
inline uint32_t GetLe(const std::vector<BYTE>& bytes, size_t at, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

inline void PutLe(std::vector<BYTE>& bytes, size_t at, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
}

inline void AppendLe(std::vector<BYTE>& bytes, uint32_t value, int size)
{
    bytes.resize(bytes.size() + size);
    PutLe(bytes, bytes.size() - size, value, size);
}

// One entry of a little-endian TIFF or EXIF directory: its value when that fits in 4 bytes,
// else the value's offset.
struct DirectoryEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
};

// Appends a directory's entry count and entries, without its next-directory offset.
inline void AppendDirectoryEntries(std::vector<BYTE>& bytes, const std::vector<DirectoryEntry>& entries)
{
    AppendLe(bytes, static_cast<uint32_t>(entries.size()), 2);
    for (const DirectoryEntry& e : entries) {
        AppendLe(bytes, e.tag, 2);
        AppendLe(bytes, e.type, 2);
        AppendLe(bytes, e.count, 4);
        AppendLe(bytes, e.value, 4);
    }
}

// A minimal uncompressed DNG (little-endian TIFF, 16-bit RGGB Bayer data) of the given size.
// With storedRows of 0 or more, the file holds only that many rows of the data its header
// declares.
std::vector<BYTE> MakeTinyDng(int width, int height, int storedRows = -1);

// Where the pixel at (x, y) of a picture stored `width` × `height` with a TIFF or EXIF
// orientation (1 to 8) is shown, both counted from the top left.
void OrientedPosition(int orientation, int width, int height, int x, int y, int* shownX,
                      int* shownY);
