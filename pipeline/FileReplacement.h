// Writing a file without ever leaving it half-written: the new content goes into a temporary
// file in the same folder, which takes the file's place in one step only once it is complete.
#pragma once

#include "pipeline/FileIdentity.h"

#include <cstdint>
#include <cstdio>

// Units of a path the program forms, NUL included: a target path of up to 259 characters, in
// its long form ("\\?\UNC\" in front) for the temporary file's name beside it.
size_t const ReplacementPathUnits = 300;

struct FileReplacement {
    wchar_t targetPath[ReplacementPathUnits];
    // In the long form, so that a name beside a target in a deep folder can still be used.
    wchar_t tempPath[ReplacementPathUnits];
    // Open for writing until FinishWriting, on the very handle that created the temporary
    // file: a scanner or indexer that opens a new file at once cannot get between the two.
    FILE* stream;
    // The target's attributes and creation time, given back to the new file.
    bool targetExists;
    uint32_t targetAttributes;
    uint64_t targetCreationTime;
    // What the target must still be when it is replaced; not checked while unknown.
    FileIdentity expectedTarget;
};

enum class CommitResult {
    Committed,
    Failed,
    // The target is no longer the file expected: another program has written, replaced or
    // removed it.
    TargetChanged,
};

enum class TargetCheck {
    // The target is still the file expected, or nothing was expected of it.
    Expected,
    // Another program has written, replaced or removed it.
    Changed,
    // What it is now cannot be read.
    Unknown,
};

// Whether the file at `targetPath` is still the one `expected` describes; while `expected`
// is unknown, whatever is there is taken for it.
TargetCheck CheckTarget(wchar_t const* targetPath, FileIdentity const& expected);

// Refuses a target that is a folder, read-only, or open elsewhere in a way that forbids
// replacing it; else creates the temporary file next to it and opens it for writing. A
// target that does not exist yet is fine. With `expectedTarget` known, the target is replaced
// only while it is still that file with that size and last-write time.
bool BeginFileReplacement(wchar_t const* targetPath, FileIdentity const& expectedTarget,
                          FileReplacement* replacement);

// Empties the temporary file so that it can be written again from the start.
bool RestartWriting(FileReplacement* replacement);

// Gives the temporary file the target's attributes and creation time, flushes it to the disk
// and closes it; false when any write failed.
bool FinishWriting(FileReplacement* replacement);

// Puts the finished file in the target's place in one step, unless the target has changed.
// On failure the target is as it was and the temporary file is still there for
// AbandonFileReplacement.
CommitResult CommitFileReplacement(FileReplacement* replacement);

// Closes and deletes the temporary file; the target is untouched.
void AbandonFileReplacement(FileReplacement* replacement);
