/*
 * Helpers for folder tests: they write small PNG files, read a folder's names from the file
 * system, and walk g_folderList's ring of nodes checking its links.
 */
#include "support/FolderFixtures.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include "folder/FolderList.h"
#include "support/TestSupport.h"

std::string Narrow(std::wstring const& text)
{
    // Each wide character is converted to char by value, so characters above 255 are cut to their
    // low byte.
    return std::string(text.begin(), text.end());
}

void WriteImageFile(std::wstring const& path)
{
    FIBITMAP* bitmap = MakePatternBitmap(32, 24, 24, true);
    EXPECT_TRUE(WriteImage(bitmap, FIF_PNG, path)) << Narrow(path);
    FreeImage_Unload(bitmap);
}

std::vector<std::wstring> ListedNames()
{
    std::vector<std::wstring> names;
    FileNode* first = g_folderList.firstNode;
    if (!first)
        return names;
    FileNode* node = first;
    // The list is a ring. The walk stops on returning to the first node, or after 100000 names so
    // that a ring that never returns still ends.
    do {
        EXPECT_EQ(node->next->prev, node);
        names.push_back(node->name);
        node = node->next;
    } while (node != first && names.size() < 100000);
    return names;
}

bool Listed(std::wstring const& name)
{
    for (std::wstring const& listed : ListedNames())
        if (listed == name)
            return true;
    return false;
}

std::wstring SelectedFolderName(HWND chooser)
{
    HWND const tree = FindWindowExW(chooser, nullptr, WC_TREEVIEWW, nullptr);
    TVITEMW item = {};
    wchar_t text[MAX_PATH] = {};
    item.mask = TVIF_TEXT;
    item.hItem = TreeView_GetSelection(tree);
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    // No tree, no selection or a failed item read all give an empty name.
    if (!tree || !item.hItem || !TreeView_GetItem(tree, &item))
        return L"";
    return text;
}

// The names in a folder, in the system's order.
std::vector<std::wstring> FolderNames(std::wstring const& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE const find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring const name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}
