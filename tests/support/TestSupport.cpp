/*
 * Shared test helpers: message pumping with a timeout, a CBT hook that records and answers message
 * boxes, temporary folders removed with their contents, and builders for image files through
 * FreeImage plus a hand-laid minimal DNG. MessageBoxCapture keeps its hook and records in one
 * static block, so only one capture works per thread at a time. DescribeMessageBox, IsDialogWindow
 * and CursorCount are also used by the dialog driver.
 */
#include "support/TestSupport.h"

#include <cstdio>

void PumpPendingMessages()
{
    MSG msg;
    // Dispatches everything already queued for this thread and returns as soon as the queue is
    // empty.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The condition is tested at least once, after a pump, even with a zero timeout.
bool PumpMessagesUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    DWORD const start = GetTickCount();
    for (;;) {
        PumpPendingMessages();
        if (condition())
            return true;
        // Unsigned subtraction stays correct across the tick counter's wrap.
        if (GetTickCount() - start >= timeoutMs)
            return false;
        // Waits up to 10 ms, but wakes as soon as any input or message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// The capture is per thread and one at a time, as the hook procedure has no context argument.
static struct {
    // Null when hooking failed; the destructor then skips unhooking.
    HHOOK hook;
    int answer;
    // Kept after the capture ends; the next capture's constructor clears it.
    std::vector<CapturedMessageBox> boxes;
} s_capture;

static UINT IconOfMessageBox(HWND hwndBox)
{
    // Windows shows the icon in a static control with id 20, Wine with id 0x440.
    HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageW(hwndBox, 20, STM_GETICON, 0, 0));
    if (!icon)
        icon = reinterpret_cast<HICON>(SendDlgItemMessageW(hwndBox, 0x440, STM_GETICON, 0, 0));
    if (!icon)
        return 0;
    // Compared with the shared system icons by handle; an icon that matches none gives 0.
    struct {
        LPCWSTR id;
        UINT style;
    } const icons[] = {
        {IDI_HAND, MB_ICONERROR},
        {IDI_EXCLAMATION, MB_ICONWARNING},
        {IDI_ASTERISK, MB_ICONINFORMATION},
        {IDI_QUESTION, MB_ICONQUESTION},
    };
    for (auto const& candidate : icons)
        if (LoadIconW(nullptr, candidate.id) == icon)
            return candidate.style;
    return 0;
}

static std::wstring WindowText(HWND hwnd)
{
    int const length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(hwnd, &text[0], length + 1);
    // Cut at the first null, in case fewer characters were copied than the length reported.
    text.resize(wcslen(text.c_str()));
    return text;
}

bool IsDialogWindow(HWND hwnd)
{
    // Holds 15 characters, enough for "#32770", the class that message boxes and dialogs share.
    WCHAR className[16] = {};
    GetClassNameW(hwnd, className, 16);
    return wcscmp(className, L"#32770") == 0;
}

CapturedMessageBox DescribeMessageBox(HWND hwndBox)
{
    CapturedMessageBox box;
    box.caption = WindowText(hwndBox);
    // The message text is the static control with id 0xFFFF.
    HWND hwndText = GetDlgItem(hwndBox, 0xFFFF);
    box.text = hwndText ? WindowText(hwndText) : std::wstring();
    box.icon = IconOfMessageBox(hwndBox);
    // Taken while the box is up, so a test can see whether the cursor was shown during it.
    box.cursorCount = CursorCount();
    box.owner = GetWindow(hwndBox, GW_OWNER);
    // False when the box has no owner.
    box.ownerVisible = box.owner && IsWindowVisible(box.owner);
    return box;
}

int CursorCount()
{
    // ShowCursor returns the new display counter, so one TRUE followed by one FALSE leaves it
    // unchanged. For example, a counter of 0 makes the call return 1, and the function gives 0.
    int const count = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return count - 1;
}

static LRESULT CALLBACK CaptureHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE) {
        HWND hwnd = reinterpret_cast<HWND>(wParam);
        if (IsDialogWindow(hwnd)) {
            s_capture.boxes.push_back(DescribeMessageBox(hwnd));
            // Ending the dialog here, before it runs its loop, answers it at once.
            EndDialog(hwnd, s_capture.answer);
            // Gives the dialog's loop a message so it sees the end at once.
            PostMessageW(hwnd, WM_NULL, 0, 0);
        }
    }
    return CallNextHookEx(s_capture.hook, code, wParam, lParam);
}

MessageBoxCapture::MessageBoxCapture(int answer)
{
    s_capture.answer = answer;
    s_capture.boxes.clear();
    // Hooks only this thread, so boxes shown from other threads are not seen.
    s_capture.hook = SetWindowsHookExW(WH_CBT, CaptureHookProc, nullptr, GetCurrentThreadId());
}

MessageBoxCapture::~MessageBoxCapture()
{
    if (s_capture.hook)
        UnhookWindowsHookEx(s_capture.hook);
    s_capture.hook = nullptr;
}

void MessageBoxCapture::SetAnswer(int answer) { s_capture.answer = answer; }

const std::vector<CapturedMessageBox>& MessageBoxCapture::Boxes() const { return s_capture.boxes; }

void MessageBoxCapture::Clear() { s_capture.boxes.clear(); }

// Depth first: files are made writable and deleted, subfolders are emptied, then the folder itself
// is removed. Failures are ignored.
static void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0)
                continue;
            std::wstring const child = path + L"\\" + data.cFileName;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

TempFolder::TempFolder(const std::wstring& name)
{
    WCHAR base[MAX_PATH];
    DWORD const length = GetTempPathW(MAX_PATH, base);
    // The returned length excludes the terminator; a trailing backslash is then dropped so the
    // separator is added only once.
    std::wstring root(base, length);
    if (!root.empty() && root.back() == L'\\')
        root.pop_back();
    // Shared by every TempFolder in the process, so names never repeat within a run; the process
    // id keeps runs apart.
    static unsigned counter;
    for (;;) {
        std::wstring candidate = root + L"\\" + name + L"-" + std::to_wstring(GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(++counter);
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            break;
        }
        // Only a name clash moves on to the next number. Any other error leaves path_ empty, and
        // the destructor then removes nothing.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
}

TempFolder::~TempFolder()
{
    // The long form, as a test may make folders deeper than the usual path limit.
    if (!path_.empty())
        RemoveTree(L"\\\\?\\" + path_);
}

std::wstring TempFolder::File(const std::wstring& fileName) const { return path_ + L"\\" + fileName; }

void EnsureFreeImage()
{
    // FreeImage is initialised once, on first use by any helper here.
    static bool initialised;
    if (!initialised) {
        FreeImage_Initialise(FALSE);
        initialised = true;
    }
}

RGBQUAD PatternPixel(int x, int y, bool withAlpha)
{
    RGBQUAD pixel;
    // A fixed pattern, so a test can recompute any pixel from its position; the byte casts wrap
    // each channel modulo 256. For example, (1, 0) gives blue 37, green 22, red 130, and alpha 242
    // when alpha is asked for.
    pixel.rgbBlue = static_cast<BYTE>(x * 37 + y * 11);
    pixel.rgbGreen = static_cast<BYTE>(x * 5 + y * 53 + 17);
    pixel.rgbRed = static_cast<BYTE>((x ^ y) * 29 + 101);
    // Without alpha the channel is 255, fully opaque.
    pixel.rgbReserved = withAlpha ? static_cast<BYTE>(255 - ((x + 2 * y) * 13) % 256) : 255;
    return pixel;
}

FIBITMAP* MakePatternBitmap(int width, int height, int bpp, bool opaque)
{
    EnsureFreeImage();
    FIBITMAP* dib = FreeImage_Allocate(width, height, bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                       FI_RGBA_BLUE_MASK);
    if (!dib)
        return nullptr;
    // Only a bytes-per-pixel value of 4 gets an alpha byte, so this fills 24- and 32-bit bitmaps.
    int const bytesPerPixel = bpp / 8;
    for (int y = 0; y < height; ++y) {
        // FreeImage scan line 0 is the bottom row.
        BYTE* line = FreeImage_GetScanLine(dib, height - 1 - y);
        for (int x = 0; x < width; ++x) {
            // Alpha varies only for 32-bit bitmaps not asked to be opaque.
            RGBQUAD const pixel = PatternPixel(x, y, bpp == 32 && !opaque);
            BYTE* p = line + x * bytesPerPixel;
            p[FI_RGBA_BLUE] = pixel.rgbBlue;
            p[FI_RGBA_GREEN] = pixel.rgbGreen;
            p[FI_RGBA_RED] = pixel.rgbRed;
            if (bytesPerPixel == 4)
                p[FI_RGBA_ALPHA] = pixel.rgbReserved;
        }
    }
    return dib;
}

bool WriteImage(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, const std::wstring& path, int flags)
{
    EnsureFreeImage();
    // flags go straight to the format's writer.
    return FreeImage_SaveU(fif, dib, path.c_str(), flags) != FALSE;
}

// Builds a FreeImage tag of count values taking length bytes in all, such as one LONG of 4 bytes,
// and stores it under key in the page's animation metadata.
void SetAnimationTag(FIBITMAP* page, char const* key, FREE_IMAGE_MDTYPE type, void const* value,
                     DWORD count, DWORD length)
{
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, key);
    FreeImage_SetTagType(tag, type);
    FreeImage_SetTagCount(tag, count);
    FreeImage_SetTagLength(tag, length);
    FreeImage_SetTagValue(tag, value);
    FreeImage_SetMetadata(FIMD_ANIMATION, page, key, tag);
    FreeImage_DeleteTag(tag);
}

bool WriteAnimatedGif(std::wstring const& path, int frames)
{
    EnsureFreeImage();
    // FreeImage_OpenMultiBitmap takes a narrow path, made here by cutting each character to a
    // byte.
    std::string const narrowPath(path.begin(), path.end());
    FIMULTIBITMAP* writer =
        FreeImage_OpenMultiBitmap(FIF_GIF, narrowPath.c_str(), TRUE, FALSE, TRUE, 0);
    if (!writer)
        return false;
    for (int i = 0; i < frames; ++i) {
        FIBITMAP* frame = FreeImage_Allocate(40, 30, 8);
        RGBQUAD* palette = FreeImage_GetPalette(frame);
        // A grey ramp palette, so a frame filled with index v shows grey v.
        for (int entry = 0; entry < 256; ++entry)
            palette[entry] = {BYTE(entry), BYTE(entry), BYTE(entry), 0};
        for (int y = 0; y < 30; ++y)
            memset(FreeImage_GetScanLine(frame, y), 60 * (i + 1), 40);
        LONG const delay = 100;
        WORD const width = 40, height = 30;
        SetAnimationTag(frame, "FrameTime", FIDT_LONG, &delay, 1, 4);
        // The logical screen size is set on the first page only.
        if (i == 0) {
            SetAnimationTag(frame, "LogicalWidth", FIDT_SHORT, &width, 1, 2);
            SetAnimationTag(frame, "LogicalHeight", FIDT_SHORT, &height, 1, 2);
        }
        FreeImage_AppendPage(writer, frame);
        FreeImage_Unload(frame);
    }
    return FreeImage_CloseMultiBitmap(writer, 0) != FALSE;
}

bool WriteBytes(const std::wstring& path, const void* data, size_t size)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    // An empty write succeeds without calling fwrite. fclose is checked too, since buffered data
    // is written there.
    bool const ok = size == 0 || fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && ok;
}

bool WriteBytes(const std::wstring& path, const std::vector<BYTE>& bytes)
{
    return WriteBytes(path, bytes.data(), bytes.size());
}

std::vector<BYTE> ReadBytes(const std::wstring& path)
{
    std::vector<BYTE> bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    // A missing or unreadable file gives an empty vector, the same as an empty file.
    if (!file)
        return bytes;
    BYTE buffer[65536];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + count);
    fclose(file);
    return bytes;
}

namespace {

// Little-endian TIFF writer just big enough for a DNG.
struct TiffWriter {
    std::vector<BYTE> bytes;

    // Low byte first: Put16(0x4949) writes 0x49 0x49, and Put32(8) writes 08 00 00 00.
    void Put16(unsigned value)
    {
        bytes.push_back(static_cast<BYTE>(value));
        bytes.push_back(static_cast<BYTE>(value >> 8));
    }
    void Put32(unsigned value)
    {
        Put16(value & 0xFFFF);
        Put16(value >> 16);
    }
    // Overwrites four bytes already written, to patch an offset once it is known.
    void Set32(size_t at, unsigned value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
    }
};

struct TiffEntry {
    unsigned tag;
    unsigned type;  // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 10 SRATIONAL
    std::vector<unsigned> values;
    // Used only for type 2; for the other types, values holds the numbers, two per rational.
    std::string text;
};

}  // namespace

// Builds a little-endian TIFF with one IFD. The out-of-line entry data follows the IFD, and one
// uncompressed strip of 16-bit samples comes after that. The entries stay in ascending tag order
// as listed.
std::vector<BYTE> MakeTinyDng(int width, int height, int storedRows)
{
    std::vector<TiffEntry> entries = {
        {254, 4, {0}, {}},
        {256, 4, {static_cast<unsigned>(width)}, {}},
        {257, 4, {static_cast<unsigned>(height)}, {}},
        {258, 3, {16}, {}},
        {259, 3, {1}, {}},
        {262, 3, {32803}, {}},
        {271, 2, {}, "Pelmora"},
        {272, 2, {}, "Test Camera"},
        {273, 4, {0}, {}},  // strip offset, patched below
        {274, 3, {1}, {}},
        {277, 3, {1}, {}},
        {278, 4, {static_cast<unsigned>(height)}, {}},
        {279, 4, {static_cast<unsigned>(width * height * 2)}, {}},
        {284, 3, {1}, {}},
        {33421, 3, {2, 2}, {}},
        {33422, 1, {0, 1, 1, 2}, {}},
        {50706, 1, {1, 4, 0, 0}, {}},
        {50707, 1, {1, 1, 0, 0}, {}},
        {50708, 2, {}, "Pelmora Test Camera"},
        {50717, 4, {65535}, {}},
        // ColorMatrix1: identity, as signed rationals.
        {50721, 10, {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1}, {}},
        {50728, 5, {1, 1, 1, 1, 1, 1}, {}},
        {50778, 3, {21}, {}},
    };
    TiffWriter w;
    w.Put16(0x4949);
    w.Put16(42);
    w.Put32(8);
    size_t const ifdStart = 8;
    // Each entry takes 12 bytes, plus a 2-byte count and a 4-byte next-IFD offset. The 23 entries
    // give 2 + 276 + 4 = 282 bytes, so out-of-line data starts at 290.
    size_t const ifdSize = 2 + entries.size() * 12 + 4;
    size_t extra = ifdStart + ifdSize;
    std::vector<BYTE> extraData;
    w.Put16(static_cast<unsigned>(entries.size()));
    size_t stripOffsetField = 0;
    for (auto const& entry : entries) {
        std::vector<BYTE> data;
        unsigned count;
        if (entry.type == 2) {
            data.assign(entry.text.begin(), entry.text.end());
            data.push_back(0);
            // ASCII counts include the terminating null: an 11-character text gives 12.
            count = static_cast<unsigned>(data.size());
        } else {
            unsigned const size = entry.type == 1 ? 1 : entry.type == 3 ? 2 : 4;
            count = static_cast<unsigned>(entry.values.size());
            // Rationals are numerator and denominator pairs, so the count is half the values: six
            // values make three.
            if (entry.type == 5 || entry.type == 10)
                count /= 2;
            for (unsigned v : entry.values)
                for (unsigned i = 0; i < size; ++i)
                    data.push_back(static_cast<BYTE>(v >> (8 * i)));
        }
        w.Put16(entry.tag);
        w.Put16(entry.type);
        w.Put32(count);
        // Remembers where the strip offset's value field sits, to patch it once the pixel data's
        // position is known.
        if (entry.tag == 273)
            stripOffsetField = w.bytes.size();
        // Values of four bytes or fewer sit in the entry itself, padded with zeros. Longer ones
        // are appended to extraData, and the entry holds their offset.
        if (data.size() <= 4) {
            data.resize(4, 0);
            w.bytes.insert(w.bytes.end(), data.begin(), data.end());
        } else {
            w.Put32(static_cast<unsigned>(extra + extraData.size()));
            extraData.insert(extraData.end(), data.begin(), data.end());
            // Keeps each out-of-line value at an even offset.
            if (extraData.size() % 2)
                extraData.push_back(0);
        }
    }
    w.Put32(0);
    w.bytes.insert(w.bytes.end(), extraData.begin(), extraData.end());
    // Pixel data starts right after the IFD and its extra data.
    w.Set32(stripOffsetField, static_cast<unsigned>(w.bytes.size()));
    // An RGGB mosaic of a smooth gradient.
    int const rows = storedRows >= 0 && storedRows < height ? storedRows : height;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            bool const red = (y % 2 == 0) && (x % 2 == 0);
            bool const blue = (y % 2 == 1) && (x % 2 == 1);
            // For example, (1, 0) is neither a red nor a blue site, so it gets 25000 + 100 =
            // 25100.
            unsigned value = red ? 40000u : blue ? 12000u : 25000u;
            value += static_cast<unsigned>((x + y) * 100);
            w.Put16(value);
        }
    }
    return w.bytes;
}

// Gives where stored pixel (x, y) of a width × height image appears when shown with this
// orientation value. Values 5 to 8 swap the axes, so the shown image is height wide, and values
// other than 2 to 8 leave the position unchanged. For example, orientation 6 on a 4 × 3 image
// sends (0, 0) to (2, 0).
void OrientedPosition(int orientation, int width, int height, int x, int y, int* shownX,
                      int* shownY)
{
    switch (orientation) {
    case 2: *shownX = width - 1 - x; *shownY = y; break;
    case 3: *shownX = width - 1 - x; *shownY = height - 1 - y; break;
    case 4: *shownX = x; *shownY = height - 1 - y; break;
    case 5: *shownX = y; *shownY = x; break;
    case 6: *shownX = height - 1 - y; *shownY = x; break;
    case 7: *shownX = height - 1 - y; *shownY = width - 1 - x; break;
    case 8: *shownX = y; *shownY = width - 1 - x; break;
    default: *shownX = x; *shownY = y; break;
    }
}
