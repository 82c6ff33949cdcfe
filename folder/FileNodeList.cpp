#include "folder/FileNodeList.h"

#include <cstdlib>
#include <cwchar>

FileNode* AllocateFileNode(wchar_t const* name, size_t length)
{
    FileNode* node = static_cast<FileNode*>(
        malloc(offsetof(FileNode, name) + (length + 1) * sizeof(wchar_t)));
    if (!node)
        return nullptr;
    node->prev = nullptr;
    node->next = nullptr;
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

// Merges two sorted null-terminated chains; on equal names `a` goes first.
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

// Cuts the strictly ascending run at the front of `*chain` off and returns it.
static FileNode* TakeRun(FileNode** chain, NameCompare compare)
{
    FileNode* run = *chain;
    FileNode* last = run;
    while (last->next && compare(last->name, last->next->name) < 0)
        last = last->next;
    *chain = last->next;
    last->next = nullptr;
    return run;
}

// Natural merge sort: folders are mostly listed in ascending order, so a listing often is a
// few long runs. Equal names never share a run, and every merge puts the later run first, so
// equal names end up later-listed first. bins[i] holds 2^i runs merged, older runs in higher
// bins. Nothing here indexes outside the chain, whatever the comparison answers.
static FileNode* SortChain(FileNode* chain, NameCompare compare)
{
    FileNode* bins[64] = {};
    int used = 0;
    while (chain) {
        FileNode* run = TakeRun(&chain, compare);
        int i = 0;
        for (; i < used && bins[i]; ++i) {
            run = MergeChains(run, bins[i], compare);
            bins[i] = nullptr;
        }
        bins[i] = run;
        if (i == used)
            ++used;
    }
    FileNode* sorted = nullptr;
    for (int i = 0; i < used; ++i) {
        if (bins[i])
            sorted = MergeChains(sorted, bins[i], compare);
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
