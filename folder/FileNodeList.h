// The folder's file names as a circular doubly linked list kept in an order given by the
// caller's comparison. No window-system code here, so the list operations are tested directly.
#pragma once

#include <cstddef>

struct FileNode {
    FileNode* prev;  // the first node's prev is the last node
    FileNode* next;  // the last node's next is the first node
    wchar_t name[];  // NUL-terminated, allocated to its length with the links
};

// Negative, zero or positive as `a` sorts before, with or after `b`.
using NameCompare = int (*)(wchar_t const* a, wchar_t const* b);

// An unlinked node (both links null) holding the first `length` characters of `name`; null
// when memory runs out.
FileNode* AllocateFileNode(wchar_t const* name, size_t length);
void FreeFileNode(FileNode* node);

// Links `node` into the list at `*first` before the first name it does not sort after, so a
// newer name stands before older names that compare equal. Walks from the head: for single
// inserts.
void InsertNodeInOrder(FileNode** first, FileNode* node, NameCompare compare);

// Adds a null-terminated chain of nodes (linked by next only, in listing order) in
// O(n log n), and in about n comparisons when the chain is already in order. The result is
// the order InsertNodeInOrder gives when the chain's nodes are inserted one by one: names
// comparing equal stand later-listed first, and before equal names already in the list.
void MergeChainInOrder(FileNode** first, FileNode* chain, NameCompare compare);

// The first node from `first` whose name is exactly the `length` characters of `name`.
FileNode* FindNodeByName(FileNode* first, wchar_t const* name, size_t length);

// Frees every node of the circular list at `first`.
void FreeNodeList(FileNode* first);
