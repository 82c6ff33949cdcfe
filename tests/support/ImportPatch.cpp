/*
 * Rewrites an entry of the running executable's import address table in place. It walks the import
 * descriptors found through the process's own PE headers, matches imports by name, and swaps the
 * bound address while the slot is made writable. FileInformationUnavailable points
 * GetFileInformationByHandle at a function that always fails, and puts the saved address back when
 * it is destroyed.
 */
#include "support/ImportPatch.h"

#include <cstring>

void* PatchImport(char const* function, void* replacement)
{
    // The executable's module handle is its load address; every RVA below is an offset from it.
    BYTE* const base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto const* const dos = reinterpret_cast<IMAGE_DOS_HEADER const*>(base);
    auto const* const headers = reinterpret_cast<IMAGE_NT_HEADERS const*>(base + dos->e_lfanew);
    IMAGE_DATA_DIRECTORY const& imports =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto const* module =
             reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR const*>(base + imports.VirtualAddress);
         module->Name != 0; ++module) {
        // OriginalFirstThunk lists what was imported and FirstThunk the addresses bound for it, in
        // step, so advancing both together keeps slot paired with name.
        auto const* name = reinterpret_cast<IMAGE_THUNK_DATA const*>(base + module->OriginalFirstThunk);
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; name->u1.AddressOfData != 0; ++name, ++slot) {
            // Imports by ordinal carry no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal))
                continue;
            auto const* byName =
                reinterpret_cast<IMAGE_IMPORT_BY_NAME const*>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char const*>(byName->Name), function) != 0)
                continue;
            DWORD protection;
            // The slot's page is made writable for the store, and its former protection is put
            // back afterwards.
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE,
                           &protection);
            void* const previous = reinterpret_cast<void*>(slot->u1.Function);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
            // Only the first matching slot found is patched.
            return previous;
        }
    }
    return nullptr;
}

static BOOL WINAPI FailFileInformation(HANDLE, BY_HANDLE_FILE_INFORMATION*)
{
    // Fails with a last error set, for callers that read GetLastError after the failure.
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

FileInformationUnavailable::FileInformationUnavailable()
    : previous_(PatchImport("GetFileInformationByHandle",
                            reinterpret_cast<void*>(FailFileInformation)))
{
}

FileInformationUnavailable::~FileInformationUnavailable()
{
    // When nothing was patched there is nothing to restore.
    if (previous_ != nullptr)
        PatchImport("GetFileInformationByHandle", previous_);
}
