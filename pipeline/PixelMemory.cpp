/*
 * Routes every pixel allocation through an optional gate function kept in one file-level record,
 * then commits it with VirtualAlloc. MEM_RELEASE frees the whole region from its base address.
 */
#include "pipeline/PixelMemory.h"

#include <windows.h>

#include <cstdint>

static struct {
    AllocationGate gate;
} s_memory;

void SetAllocationGate(AllocationGate gate)
{
    s_memory.gate = gate;
}

bool AllocationAllowed(uint64_t bytes)
{
    return s_memory.gate == nullptr || s_memory.gate(bytes);
}

uint8_t* AllocatePixelMemory(uint64_t bytes)
{
    // Sizes beyond SIZE_MAX are refused before the cast to SIZE_T could truncate them.
    if (bytes == 0 || bytes > SIZE_MAX || !AllocationAllowed(bytes))
        return nullptr;
    return static_cast<uint8_t*>(
        VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

void FreePixelMemory(void* memory)
{
    if (memory != nullptr)
        VirtualFree(memory, 0, MEM_RELEASE);
}
