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

// A node holding the first `length` characters of `name`; null when memory runs out.
FileNode* AllocateFileNode(wchar_t const* name, size_t length);
void FreeFileNode(FileNode* node);

// Links `node` into the list at `*first` before the first name it does not sort after, so a
// newer name stands before older names that compare equal. Walks from the head: for single
// inserts.
void InsertNodeInOrder(FileNode** first, FileNode* node, NameCompare compare);

// Adds a null-terminated chain of nodes (linked by next only) in O(n log n) with the order
// InsertNodeInOrder would give if the chain's nodes were inserted one by one from its last to
// its first: chain nodes stand before equal names already listed and keep their chain order
// among themselves.
void MergeChainInOrder(FileNode** first, FileNode* chain, NameCompare compare);

// The first node from `first` whose name is exactly the `length` characters of `name`.
FileNode* FindNodeByName(FileNode* first, wchar_t const* name, size_t length);

// Frees every node of the circular list at `first`.
void FreeNodeList(FileNode* first);
