// Writing the picture as shown, turned and mirrored, back over its file in its own format.
#pragma once

#include <windows.h>

#include <FreeImage.h>

#include <cstdint>

// A new bitmap of the picture as shown: `decoded` turned clockwise by the quarter turns of
// `orientation`, then mirrored by its mirror bits. A page of 8 bits or fewer keeps its
// palette, transparency table and background colour. Null when FreeImage cannot turn the bit
// depth or memory runs out; `decoded` itself is never changed.
FIBITMAP* TurnedCopy(FIBITMAP* decoded, uint32_t orientation);

enum class SaveResult {
    Saved,
    Failed,
    // Another program has written, replaced or removed the file since it was read: it was
    // left as that program left it.
    FileChanged,
};

// Writes the current image turned by its orientation over its file (a JPEG losslessly where
// a perfect transformation exists, else re-encoded) and makes the written image current with
// orientation 0, the written file's identity recorded as the one it came from. The file is
// replaced only when everything else has succeeded and it is still the file the image was
// read from (or last written by this program), so a failure leaves both the file and the
// image on screen as they were; that is checked before any work too, so a file already
// changed is refused at once. A success makes the Save controls unavailable.
SaveResult SaveOrientedImage();
