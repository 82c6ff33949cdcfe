// Writing the picture as shown, turned and mirrored, back over its file in its own format.
#pragma once

// Writes the current image turned by its orientation over its file (a JPEG losslessly where
// a perfect transformation exists, else re-encoded) and makes the written image current with
// orientation 0. The file is replaced only when everything else has succeeded, so a failure
// leaves both the file and the image on screen as they were. A success makes the Save
// controls unavailable.
bool SaveOrientedImage();
