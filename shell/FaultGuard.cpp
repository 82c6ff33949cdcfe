#include "shell/FaultGuard.h"

#include <windows.h>

#include <cstdint>

struct ModuleRange {
    uintptr_t begin;
    uintptr_t end;
};

// The program itself (FreeImage and its codecs are linked in) and the C runtime, whose memcpy
// and memset do the writes of a decoder gone wrong. Faults in other modules may be handled
// there, as some system code and shell extensions do, so they are left alone.
static struct {
    ModuleRange modules[3];
} s_guard;

static ModuleRange RangeOf(HMODULE module)
{
    if (module == nullptr)
        return {0, 0};
    auto const base = reinterpret_cast<uintptr_t>(module);
    auto const* dos = reinterpret_cast<IMAGE_DOS_HEADER const*>(base);
    auto const* nt = reinterpret_cast<IMAGE_NT_HEADERS const*>(base + dos->e_lfanew);
    return {base, base + nt->OptionalHeader.SizeOfImage};
}

static bool IsGuardedAddress(void const* address)
{
    auto const at = reinterpret_cast<uintptr_t>(address);
    for (ModuleRange const& range : s_guard.modules) {
        if (at >= range.begin && at < range.end)
            return true;
    }
    return false;
}

static LONG CALLBACK FatalFaultHandler(EXCEPTION_POINTERS* pointers)
{
    EXCEPTION_RECORD const* record = pointers->ExceptionRecord;
    switch (record->ExceptionCode) {
    case EXCEPTION_STACK_OVERFLOW:
    case STATUS_HEAP_CORRUPTION:
        break;
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
        if (!IsGuardedAddress(record->ExceptionAddress))
            return EXCEPTION_CONTINUE_SEARCH;
        break;
    default:
        return EXCEPTION_CONTINUE_SEARCH;
    }
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

void EndProcessOnFatalFaults()
{
    s_guard.modules[0] = RangeOf(GetModuleHandleW(nullptr));
    s_guard.modules[1] = RangeOf(GetModuleHandleW(L"msvcrt.dll"));
    s_guard.modules[2] = RangeOf(GetModuleHandleW(L"ucrtbase.dll"));
    AddVectoredExceptionHandler(1, FatalFaultHandler);
}
