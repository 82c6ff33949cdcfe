/*
 * Covers the registry-backed settings store: LoadSettings reads each value into g_settings with
 * type, size and range checks that fall back to built-in defaults, each Save function writes one
 * value with a fixed type and layout, and the background brushes follow the colours. The fixture
 * redirects HKEY_CURRENT_USER in this process to a fresh scratch key, plants raw values there and
 * reloads as a new run would; Reload closes the open key and resets g_settings before
 * LoadSettings. A derived fixture makes the scratch key volatile so the settings key cannot be
 * created, covering the path where changes stay in memory.
 */
#include "shell/SettingsStore.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every test runs against a scratch key that stands in for HKEY_CURRENT_USER, so the real
// settings of the prefix are never touched and test programs running side by side do not meet.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter makes the path differ between tests of one process; each test deletes its
        // own tree in TearDown.
        static int counter;
        scratchPath = L"Software\\PelmoraTests\\settings-" + std::to_wstring(GetCurrentProcessId())
                      + L"-" + std::to_wstring(++counter);
        // Created with ScratchOptions so the derived fixture can make the scratch key volatile.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, scratchPath.c_str(), 0, nullptr,
                                  ScratchOptions(), KEY_ALL_ACCESS, nullptr, &scratchRoot, nullptr),
                  ERROR_SUCCESS);
        // From here on HKEY_CURRENT_USER in this process resolves to the scratch root, so
        // LoadSettings creates or opens its key inside it.
        ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, scratchRoot), ERROR_SUCCESS);
        // Each test starts from the built-in defaults.
        g_settings = ViewerSettings();
    }

    void TearDown() override
    {
        // The key and brushes are released while g_settings still holds their handles, and only
        // then is it reset.
        CloseSettingsKey();
        DeleteBackgroundBrushes();
        g_settings = ViewerSettings();
        // The override is removed first, so RegDeleteTreeW below works on the real hive where
        // scratchPath was created.
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (scratchRoot)
            RegCloseKey(scratchRoot);
        RegDeleteTreeW(HKEY_CURRENT_USER, scratchPath.c_str());
    }

    // Non-volatile, so the settings key can be created under the scratch key.
    virtual DWORD ScratchOptions() const { return REG_OPTION_NON_VOLATILE; }

    // The settings key as LoadSettings will find it, created on demand.
    HKEY SettingsKey()
    {
        // Created lazily under the scratch root at the path that, through the override, is where
        // LoadSettings looks; it stays open until the destructor.
        if (!testKey) {
            EXPECT_EQ(RegCreateKeyExW(scratchRoot, L"Software\\Pelmora", 0, nullptr,
                                      REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &testKey,
                                      nullptr),
                      ERROR_SUCCESS);
        }
        return testKey;
    }

    // Accepts any type and byte count, so tests can plant malformed values; a failed write stops
    // only this helper.
    void SetRaw(wchar_t const* name, DWORD type, void const* data, DWORD bytes)
    {
        ASSERT_EQ(RegSetValueExW(SettingsKey(), name, 0, type, static_cast<BYTE const*>(data),
                                 bytes),
                  ERROR_SUCCESS);
    }

    void SetDword(wchar_t const* name, uint32_t value)
    {
        SetRaw(name, REG_DWORD, &value, sizeof value);
    }

    struct StoredValue {
        bool present = false;
        DWORD type = 0;
        std::vector<BYTE> bytes;
    };

    // Reads a value back raw; present stays false whenever the query fails, which includes a
    // missing value and one longer than 1024 bytes.
    StoredValue Stored(wchar_t const* name)
    {
        StoredValue value;
        BYTE buffer[1024];
        DWORD size = sizeof buffer;
        if (RegQueryValueExW(SettingsKey(), name, nullptr, &value.type, buffer, &size)
            == ERROR_SUCCESS) {
            value.present = true;
            value.bytes.assign(buffer, buffer + size);
        }
        return value;
    }

    // The count of values in the settings key; stays 0 if the query fails.
    DWORD StoredValueCount()
    {
        DWORD count = 0;
        RegQueryInfoKeyW(SettingsKey(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &count, nullptr, nullptr, nullptr, nullptr);
        return count;
    }

    // Starts over from the built-in defaults, as the next run of the program would.
    void Reload()
    {
        // Closing first makes LoadSettings open the key anew; the reset means a value it refuses
        // shows the built-in default, not the previous row's.
        CloseSettingsKey();
        g_settings = ViewerSettings();
        LoadSettings();
    }

    void TearDownTestKey()
    {
        if (testKey) {
            RegCloseKey(testKey);
            testKey = nullptr;
        }
    }

    // testKey outlives TearDown and is closed here.
    ~SettingsStoreTest() override { TearDownTestKey(); }

    std::wstring scratchPath;
    HKEY scratchRoot = nullptr;
    HKEY testKey = nullptr;
};

// The current user's Pictures folder, not created if absent; the buffer stays empty if the call
// fails.
std::wstring MyPictures()
{
    wchar_t path[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, path, CSIDL_MYPICTURES, FALSE);
    return path;
}

std::vector<BYTE> BytesOf(void const* data, size_t size)
{
    BYTE const* bytes = static_cast<BYTE const*>(data);
    return std::vector<BYTE>(bytes, bytes + size);
}

// The numeric fields by registry value name.
uint32_t NumericField(std::wstring const& name)
{
    if (name == L"Options") return g_settings.options;
    if (name == L"StandardColor") return g_settings.standardColor;
    if (name == L"FullColor") return g_settings.fullColor;
    if (name == L"SlideshowColor") return g_settings.slideshowColor;
    if (name == L"FilterIndex") return g_settings.filterIndex;
    if (name == L"Interpolation") return g_settings.interpolation;
    if (name == L"CursorMode") return g_settings.cursorMode;
    if (name == L"SlideInterval") return g_settings.slideInterval;
    // An unlisted name fails the test and yields 0.
    ADD_FAILURE() << "no field for this value";
    return 0;
}

// The first load creates the key but writes nothing, leaving every field at its default: the
// Pictures folder as initial directory and CW_USEDEFAULT for the window.
TEST_F(SettingsStoreTest, FirstStartCreatesEmptyKeyAndKeepsDefaults)
{
    LoadSettings();

    ASSERT_NE(g_settings.settingsKey, nullptr);
    EXPECT_EQ(StoredValueCount(), 0u) << "nothing is written until a setting changes";
    EXPECT_EQ(g_settings.options, OptionMaximized);
    EXPECT_EQ(g_settings.standardFitMode, FitLargeOnly);
    EXPECT_EQ(g_settings.fullScreenFitMode, FitLargeOnly);
    EXPECT_EQ(g_settings.slideshowFitMode, FitAll);
    EXPECT_EQ(g_settings.slideInterval, 5000u);
    EXPECT_EQ(g_settings.interpolation, BSpline);
    EXPECT_EQ(g_settings.standardColor, 0xFFFFFFu);
    EXPECT_EQ(g_settings.fullColor, 0u);
    EXPECT_EQ(g_settings.slideshowColor, 0u);
    EXPECT_EQ(g_settings.cursorMode, HideAfterDelay);
    EXPECT_EQ(g_settings.filterIndex, 1u);
    EXPECT_EQ(std::wstring(g_settings.initialDirectory), MyPictures());
    EXPECT_STREQ(g_settings.slideshowDirectory, L"");
    EXPECT_EQ(g_settings.windowRect.x, static_cast<int32_t>(CW_USEDEFAULT));
    EXPECT_EQ(g_settings.windowRect.height, static_cast<int32_t>(CW_USEDEFAULT));
}

struct NumericCase {
    wchar_t const* name;
    DWORD type;
    std::vector<BYTE> data;
    uint32_t expected;
};

std::vector<BYTE> Dword(uint32_t value)
{
    return BytesOf(&value, sizeof value);
}

// Each field takes only a four-byte REG_DWORD inside its range: colours up to 0xFFFFFF,
// FilterIndex 1 to 35, SlideInterval up to 99999999; Interpolation 4 and CursorMode 3 are refused.
// For example 0x01000000 as StandardColor leaves the white default 0xFFFFFF.
TEST_F(SettingsStoreTest, NumericValuesAreCheckedAndFallBackToTheirDefaults)
{
    NumericCase const cases[] = {
        {L"Options", REG_DWORD, Dword(0xFFFFFFFF), 0xFFFFFFFF},
        {L"Options", REG_DWORD, Dword(0), 0},
        {L"StandardColor", REG_DWORD, Dword(0x123456), 0x123456},
        {L"StandardColor", REG_DWORD, Dword(0x01000000), 0xFFFFFF},
        {L"FullColor", REG_DWORD, Dword(0xFF000000), 0},
        {L"FullColor", REG_DWORD, Dword(0xFFFFFF), 0xFFFFFF},
        {L"SlideshowColor", REG_DWORD, Dword(0x80000000), 0},
        {L"FilterIndex", REG_DWORD, Dword(0), 1},
        {L"FilterIndex", REG_DWORD, Dword(36), 1},
        {L"FilterIndex", REG_DWORD, Dword(35), 35},
        {L"Interpolation", REG_DWORD, Dword(4), BSpline},
        {L"Interpolation", REG_DWORD, Dword(0), Linear},
        {L"CursorMode", REG_DWORD, Dword(3), HideAfterDelay},
        {L"CursorMode", REG_DWORD, Dword(2), AlwaysVisible},
        {L"SlideInterval", REG_DWORD, Dword(100000000), 5000},
        {L"SlideInterval", REG_DWORD, Dword(99999999), 99999999},
        {L"SlideInterval", REG_DWORD, Dword(0), 0},
        // Wrong type or size: the default stays, however plausible the bytes.
        {L"Interpolation", REG_BINARY, Dword(1), BSpline},
        {L"CursorMode", REG_SZ, BytesOf(L"2", 4), HideAfterDelay},
        {L"SlideInterval", REG_BINARY, {0x10}, 5000},
        {L"FilterIndex", REG_DWORD, {7, 0}, 1},
        {L"Options", REG_DWORD, {0}, OptionMaximized},
        {L"StandardColor", REG_QWORD, {1, 2, 3, 0, 0, 0, 0, 0}, 0xFFFFFF},
        {L"FullColor", REG_DWORD, {}, 0},
    };
    for (NumericCase const& row : cases) {
        // Each wide unit is narrowed to one char, which is enough for these ASCII names.
        SCOPED_TRACE(testing::Message() << std::string(row.name, row.name + wcslen(row.name))
                                        << " type " << row.type << " size " << row.data.size());
        // Deleted and written again so each row plants exactly its own type and bytes.
        RegDeleteValueW(SettingsKey(), row.name);
        SetRaw(row.name, row.type, row.data.data(), static_cast<DWORD>(row.data.size()));
        Reload();
        EXPECT_EQ(NumericField(row.name), row.expected);
    }
}

struct FitModeCase {
    DWORD type;
    std::vector<BYTE> data;
    int32_t standard, fullScreen, slideshow;
};

// FitMode holds up to three bytes, standard, full screen, slideshow; a byte not taken for its view
// leaves that view's default: {2, 2, 0} gives FitSmallOnly, FitLargeOnly, FitAll, with the 2 and 0
// ending at the full-screen and slideshow defaults. Four bytes are refused whole, fewer are read
// as far as they go, and any type but REG_BINARY is ignored.
TEST_F(SettingsStoreTest, FitModeBytesAreJudgedOneByOne)
{
    FitModeCase const cases[] = {
        {REG_BINARY, {3, 3, 3}, FitAll, FitAll, FitAll},
        {REG_BINARY, {2, 2, 0}, FitSmallOnly, FitLargeOnly, FitAll},
        {REG_BINARY, {0, 1, 1}, ActualSize, FitLargeOnly, FitLargeOnly},
        {REG_BINARY, {4, 3, 3}, FitLargeOnly, FitAll, FitAll},
        {REG_BINARY, {3, 3, 3, 3}, FitLargeOnly, FitLargeOnly, FitAll},  // too long: not read
        {REG_BINARY, {0}, ActualSize, FitLargeOnly, FitAll},             // short: its bytes only
        {REG_BINARY, {3, 3}, FitAll, FitAll, FitAll},
        {REG_DWORD, {3, 3, 3}, FitLargeOnly, FitLargeOnly, FitAll},
        {REG_SZ, {3, 3, 3}, FitLargeOnly, FitLargeOnly, FitAll},
    };
    for (FitModeCase const& row : cases) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " size " << row.data.size()
                                        << " first byte " << int(row.data[0]));
        // The same name is overwritten each row, so no delete is needed.
        SetRaw(L"FitMode", row.type, row.data.data(), static_cast<DWORD>(row.data.size()));
        Reload();
        EXPECT_EQ(g_settings.standardFitMode, row.standard);
        EXPECT_EQ(g_settings.fullScreenFitMode, row.fullScreen);
        EXPECT_EQ(g_settings.slideshowFitMode, row.slideshow);
    }
}

// A stored rectangle that meets no screen's work area (a monitor since unplugged, values edited
// by hand) is ignored like a missing one; one partly on a screen is kept. The test screen is
// 1280 x 1024.
TEST_F(SettingsStoreTest, WindowDimensionsOnNoScreenAreIgnored)
{
    // {1280, 100, 640, 480} starts exactly at the right edge and covers no pixel of the 1280-wide
    // area, so it is refused; {1200, 900, 640, 480} overlaps 80 x 124 and is kept. Negative sizes
    // and the rectangle far past the right edge are refused.
    struct {
        WindowDimensions stored;
        bool kept;
    } const cases[] = {
        {{-30000, 40000, 640, 480}, false},
        {{1280, 100, 640, 480}, false},
        {{100, -480, 640, 480}, false},
        {{100, 100, -640, 480}, false},
        {{INT32_MAX - 10, 0, INT32_MAX, 480}, false},
        {{1200, 900, 640, 480}, true},
        {{-600, -400, 640, 480}, true},
        {{-8, -8, 1296, 1040}, true},
    };
    for (auto const& c : cases) {
        WindowDimensions const& stored = c.stored;
        SCOPED_TRACE(testing::Message() << stored.x << ", " << stored.y << ", " << stored.width
                                        << " x " << stored.height);
        SetRaw(L"WindowDimensions", REG_BINARY, &stored, sizeof stored);
        Reload();
        // A refused rectangle leaves all four fields at CW_USEDEFAULT.
        WindowDimensions const expected =
            c.kept ? stored : WindowDimensions{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                               CW_USEDEFAULT};
        // Compares all four fields in one go.
        EXPECT_EQ(0, memcmp(&g_settings.windowRect, &expected, sizeof expected));
    }
}

// Eight or twelve bytes, or sixteen as REG_DWORD, are refused even though the bytes read as an
// on-screen rectangle.
TEST_F(SettingsStoreTest, WindowDimensionsNeedAllSixteenBytes)
{
    struct {
        DWORD type;
        DWORD bytes;
    } const refused[] = {{REG_BINARY, 8}, {REG_BINARY, 12}, {REG_DWORD, 16}};
    // Four little-endian int32s: x 1, y 2, width 3, height 4.
    unsigned char data[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
    for (auto const& row : refused) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " bytes " << row.bytes);
        SetRaw(L"WindowDimensions", row.type, data, row.bytes);
        Reload();
        EXPECT_EQ(g_settings.windowRect.x, static_cast<int32_t>(CW_USEDEFAULT));
        EXPECT_EQ(g_settings.windowRect.width, static_cast<int32_t>(CW_USEDEFAULT));
    }
}

// text is written as its UTF-16 units, withNul adds the terminator, and accepted tells whether
// both directory fields take it.
struct PathCase {
    char const* label;
    DWORD type;
    std::wstring text;   // stored as its units
    bool withNul;
    bool accepted;
};

TEST_F(SettingsStoreTest, DirectoriesMustBeTerminatedStringsThatFit)
{
    // 259 units plus the NUL are accepted, 260 are not.
    std::wstring const longest(259, L'd');
    std::wstring const tooLong(260, L'd');
    PathCase const cases[] = {
        {"short", REG_SZ, L"C:\\Photos\\2024", true, true},
        {"259 characters", REG_SZ, longest, true, true},
        {"260 characters", REG_SZ, tooLong, true, false},
        {"no NUL, room for it", REG_SZ, L"C:\\Pictures", false, true},
        {"260 characters, no NUL", REG_SZ, tooLong, false, false},
        {"empty", REG_SZ, L"", true, true},
        {"wrong type", REG_EXPAND_SZ, L"C:\\Photos", true, false},
        {"binary", REG_BINARY, L"C:\\Photos", true, false},
    };
    for (PathCase const& row : cases) {
        SCOPED_TRACE(row.label);
        // Bytes are units, plus one for the NUL, times two: 259 + 1 gives 520, and 260 without NUL
        // also gives 520 but is refused, leaving no room for a terminator.
        DWORD bytes = static_cast<DWORD>((row.text.size() + (row.withNul ? 1 : 0)) * 2);
        SetRaw(L"InitialDirectory", row.type, row.text.c_str(), bytes);
        // Both directory values get the same bytes; a refused initial directory falls back to the
        // Pictures folder and a refused slideshow directory to empty.
        SetRaw(L"SlideshowDirectory", row.type, row.text.c_str(), bytes);
        Reload();
        EXPECT_EQ(std::wstring(g_settings.initialDirectory),
                  row.accepted ? row.text : MyPictures());
        EXPECT_EQ(std::wstring(g_settings.slideshowDirectory),
                  row.accepted ? row.text : std::wstring());
    }

    // A value of an odd byte count is no UTF-16 string.
    SetRaw(L"InitialDirectory", REG_SZ, L"C:\\X", 5);
    Reload();
    EXPECT_EQ(std::wstring(g_settings.initialDirectory), MyPictures());
}

// Every Save function writes its own value with a fixed type and byte layout, and a reload gives
// back the same settings.
TEST_F(SettingsStoreTest, EachWriterStoresItsValueWithTypeAndSize)
{
    // The key must be open for the writers to reach the registry.
    LoadSettings();
    ASSERT_NE(g_settings.settingsKey, nullptr);

    SaveOptions(0xFFFFFFFE);
    SaveFitModes(ActualSize, FitAll, FitLargeOnly);
    SaveInterpolation(CatmullRom);
    SaveCursorMode(AlwaysVisible);
    SaveStandardColor(0x102030);
    SaveFullColor(0x405060);
    SaveSlideshowColor(0x708090);
    SaveSlideInterval(1234);
    SaveFilterIndex(17);
    std::wstring const chosen = L"C:\\Users\\Pat\\Pictures\\Holiday\\IMG_0001.JPG";
    // The length is the index of the last backslash, 29, so the file name is dropped; the stored
    // value is those 29 units and a NUL, 60 bytes.
    SaveInitialDirectory(chosen.c_str(), chosen.rfind(L'\\'));
    SaveSlideshowDirectory(L"D:\\Slides", 9);
    // Stored little-endian: -8 becomes F8 FF FF FF, 1024 (0x400) 00 04 00 00 and 768 (0x300) 00 03
    // 00 00.
    WindowDimensions const rect = {-8, 12, 1024, 768};
    SaveWindowRect(rect);

    // FitMode {0, 3, 1} is ActualSize, FitAll, FitLargeOnly in standard, full-screen, slideshow
    // order.
    struct {
        wchar_t const* name;
        DWORD type;
        std::vector<BYTE> bytes;
    } const expected[] = {
        {L"Options", REG_DWORD, Dword(0xFFFFFFFE)},
        {L"FitMode", REG_BINARY, {0, 3, 1}},
        {L"Interpolation", REG_DWORD, Dword(1)},
        {L"CursorMode", REG_DWORD, Dword(2)},
        {L"StandardColor", REG_DWORD, Dword(0x102030)},
        {L"FullColor", REG_DWORD, Dword(0x405060)},
        {L"SlideshowColor", REG_DWORD, Dword(0x708090)},
        {L"SlideInterval", REG_DWORD, Dword(1234)},
        {L"FilterIndex", REG_DWORD, Dword(17)},
        {L"InitialDirectory", REG_SZ, BytesOf(L"C:\\Users\\Pat\\Pictures\\Holiday", 30 * 2)},
        {L"SlideshowDirectory", REG_SZ, BytesOf(L"D:\\Slides", 10 * 2)},
        {L"WindowDimensions", REG_BINARY,
         {0xF8, 0xFF, 0xFF, 0xFF, 12, 0, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0}},
    };
    for (auto const& row : expected) {
        SCOPED_TRACE(std::string(row.name, row.name + wcslen(row.name)));
        StoredValue stored = Stored(row.name);
        ASSERT_TRUE(stored.present);
        EXPECT_EQ(stored.type, row.type);
        EXPECT_EQ(stored.bytes, row.bytes);
    }

    // What was written reads back as the same settings.
    ViewerSettings const written = g_settings;
    Reload();
    EXPECT_EQ(g_settings.options, written.options);
    EXPECT_EQ(g_settings.standardFitMode, written.standardFitMode);
    EXPECT_EQ(g_settings.fullScreenFitMode, written.fullScreenFitMode);
    EXPECT_EQ(g_settings.slideshowFitMode, written.slideshowFitMode);
    EXPECT_EQ(g_settings.interpolation, written.interpolation);
    EXPECT_EQ(g_settings.cursorMode, written.cursorMode);
    EXPECT_EQ(g_settings.standardColor, written.standardColor);
    EXPECT_EQ(g_settings.fullColor, written.fullColor);
    EXPECT_EQ(g_settings.slideshowColor, written.slideshowColor);
    EXPECT_EQ(g_settings.slideInterval, written.slideInterval);
    EXPECT_EQ(g_settings.filterIndex, written.filterIndex);
    // The reloaded directory is the folder alone, without the file name.
    EXPECT_STREQ(g_settings.initialDirectory, L"C:\\Users\\Pat\\Pictures\\Holiday");
    EXPECT_STREQ(g_settings.slideshowDirectory, L"D:\\Slides");
    EXPECT_EQ(0, memcmp(&g_settings.windowRect, &rect, sizeof rect));
}

// Option bits the program does not define survive: clearing OptionMaximized from 0xFFFFFFFF writes
// 0xFFFFFFFE, which also shows OptionMaximized is the lowest bit.
TEST_F(SettingsStoreTest, UnknownOptionBitsAreWrittenBack)
{
    SetDword(L"Options", 0xFFFFFFFF);
    LoadSettings();
    SaveOptions(g_settings.options & ~OptionMaximized);
    EXPECT_EQ(Stored(L"Options").bytes, Dword(0xFFFFFFFE));
}

// A directory of 260 units is refused, and both the field and the stored value keep the earlier
// one.
TEST_F(SettingsStoreTest, DirectoryTooLongForItsFieldIsRefused)
{
    LoadSettings();
    SaveSlideshowDirectory(L"D:\\Slides", 9);
    std::wstring const tooLong(260, L'x');
    // Passing all 260 units as the length.
    SaveSlideshowDirectory(tooLong.c_str(), tooLong.size());
    EXPECT_STREQ(g_settings.slideshowDirectory, L"D:\\Slides");
    EXPECT_EQ(Stored(L"SlideshowDirectory").bytes, BytesOf(L"D:\\Slides", 10 * 2));
}

// Checks that GetObjectW filled the whole LOGBRUSH, so a deleted brush fails the check instead of
// reading as black.
COLORREF BrushColor(HBRUSH brush)
{
    LOGBRUSH logBrush = {};
    EXPECT_EQ(GetObjectW(brush, sizeof logBrush, &logBrush), static_cast<int>(sizeof logBrush));
    return logBrush.lbColor;
}

// Brushes are created from the loaded colours; saving a colour replaces its brush and deletes the
// old one, and DeleteBackgroundBrushes clears all of them.
TEST_F(SettingsStoreTest, BrushesFollowTheColours)
{
    SetDword(L"StandardColor", 0x00336699);
    LoadSettings();
    // Brushes are created only after LoadSettings has set the colours.
    CreateBackgroundBrushes();
    EXPECT_EQ(BrushColor(g_settings.standardBrush), 0x336699u);
    EXPECT_EQ(BrushColor(g_settings.fullBrush), 0u);
    EXPECT_EQ(BrushColor(g_settings.slideshowBrush), 0u);

    HBRUSH oldFullBrush = g_settings.fullBrush;
    SaveFullColor(0x00ABCDEF);
    EXPECT_EQ(BrushColor(g_settings.fullBrush), 0xABCDEFu);
    // GetObjectType returns 0 for a handle that no longer names a GDI object.
    EXPECT_EQ(GetObjectType(oldFullBrush), 0u) << "the replaced brush is deleted";

    DeleteBackgroundBrushes();
    EXPECT_EQ(g_settings.standardBrush, nullptr);
    EXPECT_EQ(g_settings.fullBrush, nullptr);
    EXPECT_EQ(g_settings.slideshowBrush, nullptr);
}

// A volatile key cannot hold the non-volatile settings key, so creating it fails as it would
// for a user whose registry refuses it.
class SettingsStoreWithoutKeyTest : public SettingsStoreTest {
protected:
    DWORD ScratchOptions() const override { return REG_OPTION_VOLATILE; }
};

// Without a key g_settings.settingsKey stays null, the initial directory is empty instead of the
// Pictures folder, and Save calls change memory only.
TEST_F(SettingsStoreWithoutKeyTest, DefaultsAreUsedAndNothingIsWritten)
{
    LoadSettings();

    EXPECT_EQ(g_settings.settingsKey, nullptr);
    EXPECT_STREQ(g_settings.initialDirectory, L"") << "no My Pictures without a key";
    EXPECT_EQ(g_settings.options, OptionMaximized);
    EXPECT_EQ(g_settings.slideshowFitMode, FitAll);

    std::wstring const chosen = L"C:\\Photos\\a.jpg";
    // A length of 9 keeps only the folder part of the path.
    SaveInitialDirectory(chosen.c_str(), 9);
    SaveSlideInterval(700);
    EXPECT_STREQ(g_settings.initialDirectory, L"C:\\Photos");
    EXPECT_EQ(g_settings.slideInterval, 700u);

    HKEY key = nullptr;
    // The settings key was never created under the scratch root.
    EXPECT_NE(RegOpenKeyExW(scratchRoot, L"Software\\Pelmora", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    if (key)
        RegCloseKey(key);
}

}  // namespace
