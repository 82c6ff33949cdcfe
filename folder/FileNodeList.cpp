#include "folder/FileNodeList.h"

#include <cstdlib>
#include <cwchar>

FileNode* AllocateFileNode(wchar_t const* name, size_t length)
{
    FileNode* node = static_cast<FileNode*>(
        malloc(offsetof(FileNode, name) + (length + 1) * sizeof(wchar_t)));
    if (!node)
        return nullptr;
    node->prev = node;
    node->next = node;
    wmemcpy(node->name, name, length);
    node->name[length] = L'\0';
    return node;
}

void FreeFileNode(FileNode* node)
{
    free(node);
}

static void LinkBefore(FileNode* node, FileNode* at)
{
    node->prev = at->prev;
    node->next = at;
    at->prev->next = node;
    at->prev = node;
}

void InsertNodeInOrder(FileNode** first, FileNode* node, NameCompare compare)
{
    FileNode* head = *first;
    if (!head) {
        node->prev = node;
        node->next = node;
        *first = node;
        return;
    }
    if (compare(node->name, head->name) <= 0) {
        LinkBefore(node, head);
        *first = node;
        return;
    }
    FileNode* at = head->next;
    while (at != head && compare(node->name, at->name) > 0)
        at = at->next;
    LinkBefore(node, at);
}

// Stable merge of two null-terminated chains: on equal names `a` goes first.
static FileNode* MergeChains(FileNode* a, FileNode* b, NameCompare compare)
{
    FileNode* head = nullptr;
    FileNode** tail = &head;
    while (a && b) {
        FileNode** taken = compare(b->name, a->name) < 0 ? &b : &a;
        *tail = *taken;
        tail = &(*taken)->next;
        *taken = *tail;
    }
    *tail = a ? a : b;
    return head;
}

// Bottom-up merge sort: bins[i] holds a sorted run of 2^i nodes, the older runs in the higher
// bins, so every merge puts the earlier run first and equal names keep their chain order. It
// never indexes out of the chain, whatever the comparison answers.
static FileNode* SortChain(FileNode* chain, NameCompare compare)
{
    FileNode* bins[64] = {};
    int used = 0;
    while (chain) {
        FileNode* run = chain;
        chain = chain->next;
        run->next = nullptr;
        int i = 0;
        for (; i < used && bins[i]; ++i) {
            run = MergeChains(bins[i], run, compare);
            bins[i] = nullptr;
        }
        bins[i] = run;
        if (i == used)
            ++used;
    }
    FileNode* sorted = nullptr;
    for (int i = 0; i < used; ++i) {
        if (bins[i])
            sorted = MergeChains(bins[i], sorted, compare);
    }
    return sorted;
}

void MergeChainInOrder(FileNode** first, FileNode* chain, NameCompare compare)
{
    if (!chain)
        return;
    FileNode* listed = *first;
    if (listed)
        listed->prev->next = nullptr;  // open the circle into a chain
    FileNode* head = MergeChains(SortChain(chain, compare), listed, compare);

    FileNode* prev = head;
    for (FileNode* node = head->next; node; node = node->next) {
        node->prev = prev;
        prev = node;
    }
    prev->next = head;
    head->prev = prev;
    *first = head;
}

FileNode* FindNodeByName(FileNode* first, wchar_t const* name, size_t length)
{
    if (!first)
        return nullptr;
    FileNode* node = first;
    do {
        if (wcslen(node->name) == length && wmemcmp(node->name, name, length) == 0)
            return node;
        node = node->next;
    } while (node != first);
    return nullptr;
}

void FreeNodeList(FileNode* first)
{
    if (!first)
        return;
    first->prev->next = nullptr;
    while (first) {
        FileNode* next = first->next;
        FreeFileNode(first);
        first = next;
    }
}
