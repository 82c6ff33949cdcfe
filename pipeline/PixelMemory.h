// Pixel buffers and file copies come from virtual memory, through one place so that every
// allocation of the pipeline can be made to fail on purpose.
#pragma once

#include <cstdint>

// Committed, read-write memory of the given size, or null. A size of 0 or one beyond the
// address space gives null.
uint8_t* AllocatePixelMemory(uint64_t bytes);
void FreePixelMemory(void* memory);

// Consulted before every allocation of pixel memory and every GDI surface the pipeline
// makes; returning false makes that allocation fail. Null restores normal behaviour.
using AllocationGate = bool (*)(uint64_t bytes);
void SetAllocationGate(AllocationGate gate);
bool AllocationAllowed(uint64_t bytes);
