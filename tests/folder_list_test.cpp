/*
 * Checks the folder list the viewer steps through. It is a ring of FileNode entries linked both
 * ways and ordered by a name comparison, built either by single inserts or by merging a chain
 * listed at once, and searched by exact name. Further tests cover how the current path splits into
 * directory and name, the listing of a real folder, and stepping to the next or previous file that
 * loads through the image pipeline. The tests share the global g_folderList and g_currentFile, so
 * fixtures free the list and reset the current file after each test. A disabled benchmark times
 * listing a large folder.
 */
#include "folder/FolderList.h"

#include "pipeline/ImageDocument.h"
#include "pipeline/ViewLayout.h"
#include "shell/AppStartup.h"
#include "shell/SettingsStore.h"
#include "support/TestSupport.h"
#include "support/ViewerFixture.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

int CompareNatural(wchar_t const* a, wchar_t const* b)
{
    // StrCmpLogicalW compares runs of digits as numbers and ignores case. "img2" thus sorts before
    // "img10", and "Img1" before both.
    return StrCmpLogicalW(a, b);
}

// Names from `first` along next; checks on the way that prev mirrors next.
std::vector<std::wstring> NamesFrom(FileNode* first)
{
    std::vector<std::wstring> names;
    // A null first node is an empty list.
    if (!first)
        return names;
    FileNode* node = first;
    do {
        EXPECT_EQ(node->next->prev, node);
        names.push_back(node->name);
        node = node->next;
    } while (node != first && names.size() <= 1000000);
    return names;
}

std::vector<std::wstring> ListedNames()
{
    return NamesFrom(g_folderList.firstNode);
}

FileNode* NewNode(std::wstring const& name)
{
    // The length is a count of characters, taken from the string itself.
    FileNode* node = AllocateFileNode(name.c_str(), name.size());
    EXPECT_NE(node, nullptr);
    return node;
}

// A chain as BuildFileList makes it, in listing order.
FileNode* ChainOf(std::vector<std::wstring> const& names)
{
    FileNode* chain = nullptr;
    // Each node is appended through a pointer to the previous next field. The chain is in the
    // given order and only its next links are set here.
    FileNode** tail = &chain;
    for (std::wstring const& name : names) {
        FileNode* node = NewNode(name);
        *tail = node;
        tail = &node->next;
    }
    return chain;
}

std::string Narrow(std::wstring const& text)
{
    // Each wide character is cut to one byte. This only labels traces, so names outside ASCII may
    // show garbled there.
    return std::string(text.begin(), text.end());
}

struct OrderCase {
    std::vector<std::wstring> listed;  // in the order the file system reports them
    std::vector<std::wstring> expected;
};

TEST(FileNodeListTest, NaturalOrderWithNewerEqualNamesFirst)
{
    // Names that compare equal are placed with the later-listed one first. Listed a, b, A, B.JPG,
    // b.JPG, the "a" group becomes A, a and the "b" group becomes b.JPG, B.JPG, b.jpg.
    OrderCase const cases[] = {
        {{L"img10.jpg", L"Img1.jpg", L"img2.jpg"}, {L"Img1.jpg", L"img2.jpg", L"img10.jpg"}},
        {{L"photo 100.jpg", L"photo 9.jpg", L"photo 10.jpg", L"photo 1.jpg"},
         {L"photo 1.jpg", L"photo 9.jpg", L"photo 10.jpg", L"photo 100.jpg"}},
        {{L"GAMMA.png", L"alpha.png", L"Beta.png"}, {L"alpha.png", L"Beta.png", L"GAMMA.png"}},
        {{L"2023-12-31 7.jpg", L"2023-12-31 12.jpg", L"2023-2-1.jpg"},
         {L"2023-2-1.jpg", L"2023-12-31 7.jpg", L"2023-12-31 12.jpg"}},
        // Equal but for case, as a case-sensitive folder can hold them: the later one first.
        {{L"A.jpg", L"a.jpg"}, {L"a.jpg", L"A.jpg"}},
        {{L"a.jpg", L"b.jpg", L"A.jpg", L"B.JPG", L"b.JPG"},
         {L"A.jpg", L"a.jpg", L"b.JPG", L"B.JPG", L"b.jpg"}},
        {{L"only.jpg"}, {L"only.jpg"}},
    };
    // Every row is built both ways: one insert after another, and one merge of the whole listing.
    // Both must give the same order.
    for (OrderCase const& row : cases) {
        SCOPED_TRACE(Narrow(row.listed.front()));

        FileNode* inserted = nullptr;
        for (std::wstring const& name : row.listed)
            InsertNodeInOrder(&inserted, NewNode(name), CompareNatural);
        EXPECT_EQ(NamesFrom(inserted), row.expected) << "single inserts";
        FreeNodeList(inserted);

        FileNode* merged = nullptr;
        MergeChainInOrder(&merged, ChainOf(row.listed), CompareNatural);
        EXPECT_EQ(NamesFrom(merged), row.expected) << "whole folder at once";
        FreeNodeList(merged);
    }
}

int CompareFirstLetter(wchar_t const* a, wchar_t const* b)
{
    // Only the first letter counts, case ignored. Most names then tie, which tests where equal
    // names are placed far more often than natural order would.
    return static_cast<int>(towlower(a[0])) - static_cast<int>(towlower(b[0]));
}

// Node identities in list order, as indexes into the order the names were given.
std::vector<int> Identities(FileNode* first, std::map<FileNode const*, int> const& ids)
{
    // Maps each node back to the index its name had in the input. ids.at throws for a node that
    // was not made here.
    std::vector<int> order;
    if (!first)
        return order;
    FileNode* node = first;
    do {
        order.push_back(ids.at(node));
        node = node->next;
    } while (node != first);
    return order;
}

// Indexes into `names` in the order single inserts leave them.
std::vector<int> InsertedOrder(std::vector<std::wstring> const& names, NameCompare compare)
{
    std::map<FileNode const*, int> ids;
    FileNode* first = nullptr;
    for (size_t i = 0; i < names.size(); ++i) {
        FileNode* node = NewNode(names[i]);
        ids[node] = static_cast<int>(i);
        InsertNodeInOrder(&first, node, compare);
    }
    std::vector<int> order = Identities(first, ids);
    FreeNodeList(first);
    return order;
}

// The same after inserting the first `alreadyListed` names one by one and the rest at once.
std::vector<int> MergedOrder(std::vector<std::wstring> const& names, size_t alreadyListed,
                             NameCompare compare)
{
    // The first `alreadyListed` names go in one by one. The rest form a chain merged in a single
    // call, as a second listing into an existing list would be.
    std::map<FileNode const*, int> ids;
    FileNode* first = nullptr;
    for (size_t i = 0; i < alreadyListed; ++i) {
        FileNode* node = NewNode(names[i]);
        ids[node] = static_cast<int>(i);
        InsertNodeInOrder(&first, node, compare);
    }
    FileNode* chain = nullptr;
    FileNode** tail = &chain;
    for (size_t i = alreadyListed; i < names.size(); ++i) {
        FileNode* node = NewNode(names[i]);
        ids[node] = static_cast<int>(i);
        *tail = node;
        tail = &node->next;
    }
    MergeChainInOrder(&first, chain, compare);
    // The merge must neither lose nor duplicate a node.
    EXPECT_EQ(NamesFrom(first).size(), names.size());
    std::vector<int> order = Identities(first, ids);
    FreeNodeList(first);
    return order;
}

// Listing a folder at once must place every node exactly where one insert after another would
// have put it, equal names included, also when a list already exists.
TEST(FileNodeListTest, BuildingAtOnceMatchesSingleInsertsOnLargeSets)
{
    // The fixed seed makes every run draw the same names. Six letters, 400 numbers and a random
    // case over 2000 names give many ties under both comparisons.
    std::mt19937 random(7);
    std::vector<std::wstring> names;
    for (int i = 0; i < 2000; ++i) {
        std::wstring name = std::wstring(1, static_cast<wchar_t>(L'a' + random() % 6))
                            + std::to_wstring(random() % 400) + L".jpg";
        if (random() % 2)
            name[0] = static_cast<wchar_t>(towupper(name[0]));
        names.push_back(name);
    }
    // Folders are mostly listed in ascending order: the same names sorted, with a few moved.
    std::vector<std::wstring> mostlySorted = names;
    // A stable sort by natural order, then 40 random swaps, gives a listing that is almost in
    // order.
    std::stable_sort(mostlySorted.begin(), mostlySorted.end(),
                     [](std::wstring const& a, std::wstring const& b) {
                         return StrCmpLogicalW(a.c_str(), b.c_str()) < 0;
                     });
    for (int i = 0; i < 40; ++i)
        std::swap(mostlySorted[random() % names.size()], mostlySorted[random() % names.size()]);

    NameCompare const comparisons[] = {CompareNatural, CompareFirstLetter};
    for (std::vector<std::wstring> const* listing : {&names, &mostlySorted}) {
        for (NameCompare compare : comparisons) {
            std::vector<int> const expected = InsertedOrder(*listing, compare);
            // The merge is checked into an empty list and into one already holding a third of the
            // names, 666 of 2000.
            for (size_t alreadyListed : {size_t(0), names.size() / 3}) {
                SCOPED_TRACE(testing::Message()
                             << (listing == &names ? "shuffled" : "mostly sorted")
                             << ", already listed " << alreadyListed);
                EXPECT_EQ(MergedOrder(*listing, alreadyListed, compare), expected);
            }
        }
    }
}

TEST(FileNodeListTest, FindMatchesWholeNamesExactly)
{
    // This test has no fixture. It needs the global list empty, as earlier tests leave it.
    ASSERT_EQ(g_folderList.firstNode, nullptr);
    EXPECT_EQ(FindFileNode(L"a.jpg", 10), nullptr) << "no list";

    // InsertFileNode adds each node to the global list.
    for (wchar_t const* name : {L"a.jpg.bak", L"a.jp", L"A.JPG", L"a.jpg", L"b.jpg"})
        InsertFileNode(NewNode(name));

    struct {
        wchar_t const* text;
        DWORD bytes;
        wchar_t const* found;  // null: no match
    } const cases[] = {
        {L"a.jpg", 10, L"a.jpg"},
        {L"a.jpgXYZ", 10, L"a.jpg"},  // counted, not terminated
        {L"a.jpg.bak", 18, L"a.jpg.bak"},
        {L"A.JPG", 10, L"A.JPG"},
        {L"A.jpg", 10, nullptr},
        {L"a.j", 6, nullptr},
        {L"a.jpg.b", 14, nullptr},
        {L"c.jpg", 10, nullptr},
        {L"a.jp\0g", 12, nullptr},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(Narrow(std::wstring(row.text, row.bytes / 2)));
        FileNode* node = FindFileNode(row.text, row.bytes);
        if (row.found) {
            ASSERT_NE(node, nullptr);
            EXPECT_STREQ(node->name, row.found);
        } else {
            EXPECT_EQ(node, nullptr);
        }
    }
    // Freeing the list clears both the first and the current node.
    FreeFileList();
    EXPECT_EQ(g_folderList.firstNode, nullptr);
    EXPECT_EQ(g_folderList.currentNode, nullptr);
}

// Lists `folder` the way opening `fileName` in it does.
void OpenFolderOf(std::wstring const& path)
{
    FreeFileList();
    // A path the split refuses fails the assertion before anything is listed.
    ASSERT_TRUE(SetCurrentFilePath(path.c_str()));
    wchar_t buffer[MAX_PATH + 1];
    // BuildFileList receives a copy of the stored path in a buffer of MAX_PATH + 1, not
    // g_currentFile.filePath itself. FindCurrentNode then looks up the current name in the new
    // list.
    wcscpy(buffer, g_currentFile.filePath);
    BuildFileList(buffer);
    FindCurrentNode();
}

class FolderListTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The current file is reset to an empty path whose name starts at the path's first
        // character. The next test then begins with no current file.
        FreeFileList();
        g_currentFile.directoryLength = 0;
        g_currentFile.fileName = g_currentFile.filePath;
        g_currentFile.filePath[0] = L'\0';
    }

    void Touch(std::wstring const& name, char const* text = "x")
    {
        ASSERT_TRUE(WriteBytes(folder.File(name), text, strlen(text)));
    }

    TempFolder folder{L"pelmora-folder-list"};
};

TEST_F(FolderListTest, ListsEveryFileButNoFolder)
{
    // A text file is listed like the images. A hidden system file is listed too, while folders are
    // not, even one named img3.jpg.
    for (wchar_t const* name : {L"img10.jpg", L"Img1.jpg", L"img2.jpg", L"notes.txt"})
        Touch(name);
    Touch(L"hidden.jpg");
    ASSERT_TRUE(SetFileAttributesW(folder.File(L"hidden.jpg").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(CreateDirectoryW(folder.File(L"img3.jpg").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(folder.File(L"sub").c_str(), nullptr));

    OpenFolderOf(folder.File(L"img2.jpg"));

    EXPECT_EQ(ListedNames(),
              (std::vector<std::wstring>{L"hidden.jpg", L"Img1.jpg", L"img2.jpg", L"img10.jpg",
                                         L"notes.txt"}));
    ASSERT_NE(g_folderList.currentNode, nullptr);
    EXPECT_STREQ(g_folderList.currentNode->name, L"img2.jpg");
    // The hidden and system attributes are removed again at the end of the test.
    SetFileAttributesW(folder.File(L"hidden.jpg").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FolderListTest, LargeFolderIsListedInNaturalOrder)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < 1500; ++i) {
        // 7919 is prime and does not divide 1500, so i * 7919 % 1500 visits each number from 0 to
        // 1499 once. Every name is then unique, with its prefix chosen by i % 3 and its
        // extension's case by i % 2.
        std::wstring number = std::to_wstring((i * 7919) % 1500);
        names.push_back((i % 3 == 0 ? L"IMG_" : i % 3 == 1 ? L"img " : L"Scan-") + number
                        + (i % 2 ? L".jpg" : L".JPG"));
    }
    for (std::wstring const& name : names)
        Touch(name);

    OpenFolderOf(folder.File(names[0]));

    std::vector<std::wstring> expected = names;
    // The names are unique, so an unstable sort still gives one expected order.
    std::sort(expected.begin(), expected.end(), [](std::wstring const& a, std::wstring const& b) {
        return StrCmpLogicalW(a.c_str(), b.c_str()) < 0;
    });
    EXPECT_EQ(ListedNames(), expected);
    ASSERT_NE(g_folderList.currentNode, nullptr);
    EXPECT_EQ(g_folderList.currentNode->name, names[0]);
}

TEST_F(FolderListTest, CurrentFileIsFoundUnderItsStoredName)
{
    Touch(L"Photo.JPG");
    Touch(L"Photo.JPG.bak");
    Touch(L"other.png");

    struct {
        wchar_t const* given;
        // The given name is matched case-insensitively against stored names. The current file then
        // takes the stored spelling. A partial name, or one with a wildcard, finds nothing and
        // drops the list.
        wchar_t const* current;  // null: not found, the list is dropped
    } const cases[] = {
        {L"Photo.JPG", L"Photo.JPG"},
        {L"photo.jpg", L"Photo.JPG"},
        {L"PHOTO.JPG", L"Photo.JPG"},
        {L"PHOTO.JPG.BAK", L"Photo.JPG.bak"},
        {L"Photo", nullptr},
        {L"Photo.JPG.ba", nullptr},
        {L"Photo.JP?", nullptr},
        {L"missing.jpg", nullptr},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(Narrow(row.given));
        OpenFolderOf(folder.File(row.given));
        if (row.current) {
            ASSERT_NE(g_folderList.currentNode, nullptr);
            EXPECT_STREQ(g_folderList.currentNode->name, row.current);
            EXPECT_STREQ(g_currentFile.fileName, row.current) << "shown under its stored name";
            EXPECT_EQ(std::wstring(g_currentFile.filePath), folder.File(row.current));
        } else {
            EXPECT_EQ(g_folderList.firstNode, nullptr);
            EXPECT_EQ(g_folderList.currentNode, nullptr);
            // When nothing is found, the given name stays the current file's name.
            EXPECT_STREQ(g_currentFile.fileName, row.given);
        }
    }
}

TEST_F(FolderListTest, FolderThatCannotBeListedGivesNoList)
{
    // The folder does not exist, so no list is built, and stepping fails both ways even without a
    // window.
    OpenFolderOf(folder.File(L"no such folder\\a.jpg"));
    EXPECT_EQ(g_folderList.firstNode, nullptr);
    EXPECT_FALSE(ShowNextFile(nullptr));
    EXPECT_FALSE(ShowPreviousFile(nullptr));
}

TEST(CurrentFileTest, PathSplitsIntoDirectoryAndNameWithinTheLimit)
{
    std::wstring const longest = L"C:\\" + std::wstring(250, L'd') + L"\\a.jpg";  // 259
    struct {
        std::wstring path;
        bool accepted;
        WORD directoryLength;
    } const cases[] = {
        {L"C:\\Pictures\\a.jpg", true, 12},
        {L"C:\\a.jpg", true, 3},
        {L"C:/Pictures/b.png", true, 12},
        {longest, true, 254},
        {longest + L"x", false, 0},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(Narrow(row.path.substr(0, 20)));
        // The length is reset before each call. A refused path can then be seen to leave it at 0.
        g_currentFile.directoryLength = 0;
        EXPECT_EQ(SetCurrentFilePath(row.path.c_str()), row.accepted);
        if (row.accepted) {
            EXPECT_EQ(g_currentFile.directoryLength, row.directoryLength);
            EXPECT_EQ(g_currentFile.fileName, g_currentFile.filePath + row.directoryLength);
            EXPECT_EQ(std::wstring(g_currentFile.filePath), row.path);
        } else {
            EXPECT_EQ(g_currentFile.directoryLength, 0);
        }
    }
}

// Stepping loads through the real pipeline into the standard view. The image stays loaded
// after each test: the next test's load replaces it.
class SteppingTest : public FolderListTest {
protected:
    void SetUp() override
    {
        EnsureFreeImage();
        // Each stepping test starts in the standard view with default settings and the window
        // PrepareViewerForPipeline returns.
        g_settings = ViewerSettings();
        g_viewMode = Standard;
        viewWindow = PrepareViewerForPipeline();
        ASSERT_NE(viewWindow, nullptr);
    }

    // A small image whose width tells which file is on screen.
    void WriteImageFile(std::wstring const& name, int width, FREE_IMAGE_FORMAT format = FIF_PNG)
    {
        // Height 5 and 24 bits in every file. Only the width tells the files apart.
        FIBITMAP* dib = MakePatternBitmap(width, 5, 24);
        ASSERT_NE(dib, nullptr);
        ASSERT_TRUE(WriteImage(dib, format, folder.File(name)));
        FreeImage_Unload(dib);
    }

    void Open(std::wstring const& name)
    {
        // The file is loaded first and its folder listed after, as opening does. The current node
        // must be found.
        ASSERT_EQ(LoadImageFile(folder.File(name).c_str(), viewWindow), LoadOk);
        OpenFolderOf(folder.File(name));
        ASSERT_NE(g_folderList.currentNode, nullptr);
    }

    int ShownWidth() const
    {
        return g_imageDocument.currentDecoded
                   ? static_cast<int>(FreeImage_GetWidth(g_imageDocument.currentDecoded))
                   : 0;
    }

    void ExpectShown(std::wstring const& name, int width)
    {
        EXPECT_STREQ(g_currentFile.fileName, name.c_str());
        EXPECT_EQ(std::wstring(g_currentFile.filePath), folder.File(name));
        ASSERT_NE(g_folderList.currentNode, nullptr);
        EXPECT_EQ(g_folderList.currentNode->name, name);
        EXPECT_EQ(ShownWidth(), width);
    }

    struct Step {
        bool (*command)(HWND viewWindow);
        wchar_t const* shown;
        int width;
    };

    void ExpectSteps(std::initializer_list<Step> steps)
    {
        int number = 0;
        for (Step const& step : steps) {
            SCOPED_TRACE(testing::Message() << "step " << ++number);
            // Each command must report a step, then show the expected file, name and width.
            EXPECT_TRUE(step.command(viewWindow));
            ExpectShown(step.shown, step.width);
        }
    }

    void ExpectNoStepEitherWay()
    {
        // Both directions must report that no step was taken.
        EXPECT_FALSE(ShowNextFile(viewWindow));
        EXPECT_FALSE(ShowPreviousFile(viewWindow));
    }

    HWND viewWindow = nullptr;
};

TEST_F(SteppingTest, WrapsAtBothEndsAndPassesOverFilesThatDoNotLoad)
{
    // In list order only 1.png and 5.bmp load. 2.png is empty, 3.txt is text, 4.png holds only the
    // first 60 bytes of a PNG, and 6.dat holds a few stray bytes. Next from 1 passes 2 to 4 and
    // reaches 5, and next from 5 passes 6 and wraps to 1. Previous walks the same way back.
    WriteImageFile(L"1.png", 11);
    ASSERT_TRUE(WriteBytes(folder.File(L"2.png"), "", 0));
    Touch(L"3.txt", "just some text, not an image\r\n");
    std::vector<BYTE> png = ReadBytes(folder.File(L"1.png"));
    // The source must be longer than 60 bytes for the copy to be cut short.
    ASSERT_GT(png.size(), 60u);
    ASSERT_TRUE(WriteBytes(folder.File(L"4.png"), png.data(), 60));  // cut short
    WriteImageFile(L"5.bmp", 13, FIF_BMP);
    Touch(L"6.dat", "\x01\x02\x03\x04\x05\x06\x07\x08");

    Open(L"1.png");
    ExpectSteps({{ShowNextFile, L"5.bmp", 13},
                 {ShowNextFile, L"1.png", 11},
                 {ShowPreviousFile, L"5.bmp", 13},
                 {ShowPreviousFile, L"1.png", 11}});
}

TEST_F(SteppingTest, NothingChangesWhenNoOtherFileLoads)
{
    WriteImageFile(L"a.png", 9);
    WriteImageFile(L"b.png", 12);
    Touch(L"c.txt");
    Open(L"a.png");
    // b.png stays in the list but is gone from disk. No other file can load.
    ASSERT_TRUE(DeleteFileW(folder.File(L"b.png").c_str()));  // listed, but gone

    FileNode* current = g_folderList.currentNode;
    PipelineSnapshot const before = TakePipelineSnapshot();
    ExpectNoStepEitherWay();
    // DifferencesFrom gives an empty text when the pipeline state matches the snapshot, so failed
    // steps changed nothing.
    EXPECT_EQ(DifferencesFrom(before), "");
    EXPECT_EQ(g_folderList.currentNode, current);
    ExpectShown(L"a.png", 9);
}

TEST_F(SteppingTest, OnlyFileInItsFolderStaysShown)
{
    WriteImageFile(L"alone.png", 10);
    Open(L"alone.png");
    ExpectNoStepEitherWay();
    ExpectShown(L"alone.png", 10);
}

TEST_F(SteppingTest, CandidateWithTooLongAPathIsPassedOver)
{
    WriteImageFile(L"1.png", 11);
    WriteImageFile(L"5.png", 15);
    // Its full path is one character over the limit; created through the long-path prefix.
    size_t const nameLength = MaxFilePathLength + 1 - (folder.Path().size() + 1);
    ASSERT_LT(nameLength, 250u);
    std::wstring const longName = L"3" + std::wstring(nameLength - 5, L'x') + L".png";
    ASSERT_TRUE(CopyFileW(folder.File(L"1.png").c_str(),
                          (L"\\\\?\\" + folder.File(longName)).c_str(), TRUE));

    Open(L"1.png");
    // The long name is listed, yet stepping passes over it both ways.
    ASSERT_EQ(ListedNames().size(), 3u);
    ExpectSteps({{ShowNextFile, L"5.png", 15}, {ShowPreviousFile, L"1.png", 11}});
}

TEST_F(SteppingTest, NoStepAfterTheFileWasNotFoundInItsList)
{
    WriteImageFile(L"a.png", 9);
    WriteImageFile(L"b.png", 12);
    ASSERT_EQ(LoadImageFile(folder.File(L"a.png").c_str(), viewWindow), LoadOk);
    // "a.png.old" does not exist, so the list is dropped while a.png stays decoded. Stepping then
    // has nothing to walk.
    OpenFolderOf(folder.File(L"a.png.old"));
    EXPECT_EQ(g_folderList.firstNode, nullptr);
    ExpectNoStepEitherWay();
    EXPECT_EQ(ShownWidth(), 9);
}

double Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

size_t EnumerateFiles(std::wstring const& pattern)
{
    WIN32_FIND_DATAW entry;
    // Counts only entries that are not directories, as the list holds them. A failed search counts
    // 0.
    HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    size_t count = 0;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ++count;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return count;
}

// Figures only: run with --gtest_also_run_disabled_tests --gtest_filter='*Benchmark*'.
// Camera names with a fixed-width counter come from the file system in natural order already;
// plain counters ("DSC_9", "DSC_10") come in text order, which natural order reshuffles.
TEST(FolderListBenchmark, DISABLED_ListingTwentyThousandFiles)
{
    using Clock = std::chrono::steady_clock;
    int const fileCount = 20000;
    // The fixed-width names are written as DSC_00000 and up, and the plain ones as DSC_0 and up.
    // Each set is timed three times, comparing raw enumeration with building the list.
    for (bool padded : {true, false}) {
        TempFolder big(L"pelmora-list-bench");
        for (int i = 0; i < fileCount; ++i) {
            wchar_t name[32];
            swprintf(name, 32, padded ? L"DSC_%05d.JPG" : L"DSC_%d.JPG", i);
            HANDLE file = CreateFileW(big.File(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            CloseHandle(file);
        }
        std::wstring const opened = big.File(padded ? L"DSC_00000.JPG" : L"DSC_0.JPG");
        for (int round = 0; round < 3; ++round) {
            Clock::time_point start = Clock::now();
            size_t enumerated = EnumerateFiles(big.File(L"*"));
            double enumerateMs = Milliseconds(Clock::now() - start);

            start = Clock::now();
            OpenFolderOf(opened);
            double buildMs = Milliseconds(Clock::now() - start);
            // The list must hold every file the raw enumeration counted.
            EXPECT_EQ(ListedNames().size(), enumerated);
            printf("%s names, %zu files: enumerate %.1f ms, build list %.1f ms (%.2fx)\n",
                   padded ? "fixed-width" : "plain", enumerated, enumerateMs, buildMs,
                   buildMs / enumerateMs);
        }
        if (padded) {
            // The same names inserted one by one, each walk from the head, in the order the
            // file system reports them.
            std::vector<std::wstring> names = ListedNames();
            FreeFileList();
            Clock::time_point start = Clock::now();
            FileNode* oneByOne = nullptr;
            for (std::wstring const& name : names)
                InsertNodeInOrder(&oneByOne, NewNode(name), CompareNatural);
            printf("  for comparison, one insert after another: %.1f ms\n",
                   Milliseconds(Clock::now() - start));
            FreeNodeList(oneByOne);
        }
        FreeFileList();
    }
}

}  // namespace
