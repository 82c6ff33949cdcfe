// What the tests of the folder list, the watcher and opening share: small image files and the
// names in the list.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// For messages of failed checks: the text as bytes, wider characters cut.
std::string Narrow(std::wstring const& text);

// A small PNG image; fails the test when it cannot be written.
void WriteImageFile(std::wstring const& path);

// The names in a folder, in the system's order.
std::vector<std::wstring> FolderNames(std::wstring const& folder);

// The list's names from its first node along next; checks that prev mirrors next.
std::vector<std::wstring> ListedNames();
bool Listed(std::wstring const& name);

// The name the folder chooser's tree shows for its selection.
std::wstring SelectedFolderName(HWND chooser);
