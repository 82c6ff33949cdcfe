// Calls of the system made to behave as on another machine: the executable's import of a
// function pointed at a stand-in, for the program's code and the tests' alike.
#pragma once

#include <windows.h>

// Points this executable's import of `function`, from whichever module, at `replacement`;
// gives the previous target, or null when the executable does not import it.
void* PatchImport(char const* function, void* replacement);

// While alive, GetFileInformationByHandle fails, as it does on some network and virtual file
// systems: which file a handle is cannot be told.
class FileInformationUnavailable {
public:
    FileInformationUnavailable();
    ~FileInformationUnavailable();
    FileInformationUnavailable(FileInformationUnavailable const&) = delete;
    FileInformationUnavailable& operator=(FileInformationUnavailable const&) = delete;

    bool Hooked() const { return previous_ != nullptr; }

private:
    void* previous_;
};
