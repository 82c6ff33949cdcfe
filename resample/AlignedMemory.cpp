/*
 * Returns 64-byte-aligned blocks carved from malloc, storing malloc's pointer in the word just
 * below each block so FreeAligned can recover it. Zero sizes, sizes over the shared limit and
 * sizes whose padding would overflow all get null.
 */
#include "resample/Resample.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

static size_t const BlockAlignment = 64;

static std::atomic<size_t> s_allocationLimit{SIZE_MAX};

void* AllocateAligned(size_t bytes)
{
    // The block's start is kept in the word before the aligned pointer.
    size_t const extra = BlockAlignment + sizeof(void*);
    if (bytes == 0 || bytes > s_allocationLimit.load(std::memory_order_relaxed) ||
        bytes > SIZE_MAX - extra)
        return nullptr;
    void* raw = std::malloc(bytes + extra);
    if (!raw)
        return nullptr;
    // Raw at 0x1008 plus 72 is 0x1050, which masks to 0x1040, leaving at least 8 bytes below for
    // the stored pointer.
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + extra) & ~(uintptr_t)(BlockAlignment - 1);
    std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &raw, sizeof(void*));
    return reinterpret_cast<void*>(aligned);
}

void FreeAligned(void* block)
{
    if (!block)
        return;
    void* raw;
    std::memcpy(&raw, static_cast<uint8_t*>(block) - sizeof(void*), sizeof(void*));
    std::free(raw);
}

void LimitAlignedAllocation(size_t maxBytes)
{
    s_allocationLimit.store(maxBytes, std::memory_order_relaxed);
}
