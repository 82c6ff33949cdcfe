// Saving the file on screen while its folder is watched: the replacement of the file must
// neither move the view to another file nor leave extra entries in the folder's list.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "folder/FolderList.h"
#include "folder/FolderWatcher.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/ImageSaver.h"
#include "shell/AppStartup.h"
#include "support/FolderFixtures.h"
#include "support/TestSupport.h"
#include "support/ViewerSession.h"

namespace {

// Counts the nodes by walking the circular list from firstNode until it comes back round; an empty
// list gives 0.
int ListedCount()
{
    FileNode* const first = g_folderList.firstNode;
    if (first == nullptr)
        return 0;
    int count = 0;
    FileNode* node = first;
    do {
        ++count;
        node = node->next;
    } while (node != first);
    return count;
}

// Walks the ring once, comparing the given name with each node's name.
bool Listed(std::wstring const& name)
{
    FileNode* const first = g_folderList.firstNode;
    FileNode* node = first;
    if (node == nullptr)
        return false;
    do {
        if (name == node->name)
            return true;
        node = node->next;
    } while (node != first);
    return false;
}

TEST(SaveWatchedFolderTest, TheFileOnScreenStaysShownAndListedOnce)
{
    EnsureFreeImage();
    ClearSettings();
    WriteSettingsDword(L"Options", 0);
    ResetViewerState();
    TempFolder folder(L"pelmora-save-watch");
    for (wchar_t const* name : {L"a.png", L"b.png", L"c.png"})
        WriteImageFile(folder.File(name));
    StartViewer(L"\"" + folder.File(L"b.png") + L"\"");
    ASSERT_NE(g_imageDocument.currentDecoded, nullptr);
    // Wait until the watch reports changes.
    bool watching = false;
    // Each attempt writes a one-byte probe file and waits up to 500 ms for it to be listed, then
    // deletes it and waits up to 5 s for it to drop out, so no probe stays in the list.
    for (int attempt = 0; attempt < 40 && !watching; ++attempt) {
        std::wstring const name = L"~probe" + std::to_wstring(attempt);
        ASSERT_TRUE(WriteBytes(folder.File(name), "x", 1));
        watching = PumpMessagesUntil([&] { return Listed(name); }, 500);
        DeleteFileW(folder.File(name).c_str());
        PumpMessagesUntil([&] { return !Listed(name); }, 5000);
    }
    ASSERT_TRUE(watching);
    // With the probes gone, only the three images should remain.
    ASSERT_EQ(ListedCount(), 3);

    ASSERT_TRUE(MirrorDisplayImage(8, 1));
    ASSERT_EQ(SaveOrientedImage(), SaveResult::Saved);
    // Keeping the decoded bitmap pointer lets the check below tell whether the document was
    // reloaded after the save.
    FIBITMAP* const saved = g_imageDocument.currentDecoded;
    // The predicate is never true, so this pumps messages for the full 1500 ms, giving the watcher
    // time to report the save's changes.
    PumpMessagesUntil([] { return false; }, 1500);
    EXPECT_EQ(g_imageDocument.currentDecoded, saved);
    EXPECT_STREQ(g_currentFile.fileName, L"b.png");
    ASSERT_NE(g_folderList.currentNode, nullptr);
    EXPECT_STREQ(g_folderList.currentNode->name, L"b.png");
    // Still three entries means the save added nothing to the list.
    EXPECT_EQ(ListedCount(), 3);
    CloseViewer();
}

}  // namespace
