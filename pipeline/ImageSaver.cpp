#include "pipeline/ImageSaver.h"

#include "folder/FolderList.h"
#include "pipeline/DisplayRenderer.h"
#include "pipeline/FileIdentity.h"
#include "pipeline/FileReplacement.h"
#include "pipeline/ImageDocument.h"
#include "pipeline/JpegOrientation.h"
#include "pipeline/JpegTransform.h"
#include "pipeline/LayoutMath.h"
#include "shell/ToolbarState.h"

#include <FreeImage.h>

#include <cstdint>
#include <cstring>
#include <vector>

uint16_t const ExifOrientationTag = 0x0112;

// The Orientation tag by which the JPEG loader turned the picture upright. The loader reads
// only a single SHORT; any other type or count turned nothing.
static uint32_t ExifOrientation(FIBITMAP* bitmap)
{
    FITAG* tag = nullptr;
    FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag);
    if (tag == nullptr || FreeImage_GetTagID(tag) != ExifOrientationTag ||
        FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) != 1 ||
        FreeImage_GetTagLength(tag) < sizeof(uint16_t))
        return 1;
    uint16_t value;
    std::memcpy(&value, FreeImage_GetTagValue(tag), sizeof value);
    return value;
}

// FreeImage mirrors 4-bit rows byte by byte, which moves an odd width's padding nibble into
// the picture; those rows are mirrored pixel by pixel instead.
static bool FlipLeftRight(FIBITMAP* bitmap)
{
    unsigned const width = FreeImage_GetWidth(bitmap);
    if (FreeImage_GetBPP(bitmap) != 4 || width % 2 == 0)
        return FreeImage_FlipHorizontal(bitmap) != FALSE;
    unsigned const height = FreeImage_GetHeight(bitmap);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width / 2; ++x) {
            BYTE left, right;
            FreeImage_GetPixelIndex(bitmap, x, y, &left);
            FreeImage_GetPixelIndex(bitmap, width - 1 - x, y, &right);
            FreeImage_SetPixelIndex(bitmap, x, y, &right);
            FreeImage_SetPixelIndex(bitmap, width - 1 - x, y, &left);
        }
    }
    return true;
}

// FreeImage gives a turned 1-bit page a black and white palette of its own and no
// transparency, whatever the source's colours were. The turn moves palette indices only, so
// the source's palette, transparency table and background colour belong to the copy too.
static void KeepPaletteOf(FIBITMAP* source, FIBITMAP* copy)
{
    unsigned const colours = FreeImage_GetColorsUsed(source);
    RGBQUAD const* const sourcePalette = FreeImage_GetPalette(source);
    RGBQUAD* const copyPalette = FreeImage_GetPalette(copy);
    if (colours == 0 || sourcePalette == nullptr || copyPalette == nullptr ||
        FreeImage_GetColorsUsed(copy) != colours)
        return;
    std::memcpy(copyPalette, sourcePalette, colours * sizeof(RGBQUAD));
    FreeImage_SetTransparencyTable(copy, FreeImage_GetTransparencyTable(source),
                                   FreeImage_GetTransparencyCount(source));
    FreeImage_SetTransparent(copy, FreeImage_IsTransparent(source));
    RGBQUAD background;
    if (FreeImage_GetBackgroundColor(source, &background))
        FreeImage_SetBackgroundColor(copy, &background);
}

FIBITMAP* TurnedCopy(FIBITMAP* decoded, uint32_t orientation)
{
    // FreeImage turns counter-clockwise for positive angles.
    FIBITMAP* const copy = FreeImage_Rotate(decoded, -90.0 * (orientation & 3), nullptr);
    if (copy == nullptr)
        return nullptr;
    if (FreeImage_GetBPP(decoded) <= 8)
        KeepPaletteOf(decoded, copy);
    if (((orientation & MirrorLeftRight) && !FlipLeftRight(copy)) ||
        ((orientation & MirrorTopBottom) && !FreeImage_FlipVertical(copy))) {
        FreeImage_Unload(copy);
        return nullptr;
    }
    return copy;
}

// A re-encoded JPEG holds the upright picture, so the EXIF it carries must no longer turn it,
// neither when the file is loaded again nor for the next lossless save of this image.
static void MarkUpright(FIBITMAP* bitmap)
{
    FITAG* raw = nullptr;
    FreeImage_GetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", &raw);
    if (raw != nullptr && FreeImage_GetTagValue(raw) != nullptr) {
        uint8_t const* const value = static_cast<uint8_t const*>(FreeImage_GetTagValue(raw));
        std::vector<uint8_t> bytes(value, value + FreeImage_GetTagLength(raw));
        if (ResetExifOrientation(bytes.data(), bytes.size())) {
            FITAG* const upright = FreeImage_CloneTag(raw);
            if (upright != nullptr) {
                FreeImage_SetTagValue(upright, bytes.data());
                FreeImage_SetMetadata(FIMD_EXIF_RAW, bitmap, "ExifRaw", upright);
                FreeImage_DeleteTag(upright);
            }
        }
    }
    FITAG* orientation = nullptr;
    FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &orientation);
    if (orientation != nullptr) {
        FITAG* const upright = FreeImage_CloneTag(orientation);
        if (upright != nullptr) {
            uint16_t const one = 1;
            FreeImage_SetTagType(upright, FIDT_SHORT);
            FreeImage_SetTagCount(upright, 1);
            FreeImage_SetTagLength(upright, sizeof one);
            FreeImage_SetTagValue(upright, &one);
            FreeImage_SetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", upright);
            FreeImage_DeleteTag(upright);
        }
    }
}

static bool EncodeImage(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, FILE* stream)
{
    FreeImageIO io = {FileReadProc, FileWriteProc, FileSeekProc, FileTellProc};
    return FreeImage_SaveToHandle(format, bitmap, &io, stream, 0) != FALSE;
}

static bool TransformJpegLosslessly(wchar_t const* path, FIBITMAP* decoded, uint32_t orientation,
                                    FILE* destination)
{
    FILE* const source = _wfopen(path, L"rb");
    if (source == nullptr)
        return false;
    bool const done = TransformJpeg(source, destination,
                                    LosslessJpegOperation(orientation, ExifOrientation(decoded)));
    fclose(source);
    return done;
}

// Makes `saved`, already written to the temporary file, the current image with orientation 0
// and puts the file in place. The display is built first and the file replaced last, so a
// failure of either undoes the other; on failure the caller keeps `saved`.
static SaveResult ReplaceImageAfterSave(FIBITMAP* saved, FileReplacement* replacement)
{
    ImageDocument& document = g_imageDocument;
    FIBITMAP* const display = MakeDisplayCopy(saved);
    if (display == nullptr)
        return SaveResult::Failed;
    unsigned const width = FreeImage_GetWidth(display);
    unsigned const height = FreeImage_GetHeight(display);
    int32_t const savedWidth = document.sourceWidth;
    int32_t const savedHeight = document.sourceHeight;
    // The copy has the size of the picture as shown, so the layout stays valid at
    // orientation 0 and is not computed again; the scroll positions stay too.
    document.sourceWidth = static_cast<int32_t>(width);
    document.sourceHeight = static_cast<int32_t>(height);
    SetAsideDisplay aside;
    SetDisplayAside(&aside);
    SaveResult result = SaveResult::Failed;
    if (BuildDisplayImage(false, 0, FreeImage_GetBits(display),
                          static_cast<int32_t>(FreeImage_GetBPP(display)))) {
        CommitResult const committed = CommitFileReplacement(replacement);
        result = committed == CommitResult::Committed       ? SaveResult::Saved
                 : committed == CommitResult::TargetChanged ? SaveResult::FileChanged
                                                            : SaveResult::Failed;
    }
    if (result != SaveResult::Saved) {
        PutDisplayBack(aside);
        document.sourceWidth = savedWidth;
        document.sourceHeight = savedHeight;
        if (display != saved)
            FreeImage_Unload(display);
        return result;
    }
    ReleaseSetAsideDisplay(&aside);
    if (document.currentDisplay != nullptr && document.currentDisplay != document.currentDecoded)
        FreeImage_Unload(document.currentDisplay);
    if (document.currentDecoded != saved)
        FreeImage_Unload(document.currentDecoded);
    document.currentDecoded = saved;
    document.currentDisplay = display;
    // The file there is now the one this program wrote: the next save may replace it, and its
    // replacement reported by the folder's watch is no other program's.
    document.fileIdentity = ReadFileIdentityAt(replacement->targetPath);
    UpdateSaveCommandState();
    return SaveResult::Saved;
}

SaveResult SaveOrientedImage()
{
    ImageDocument const& document = g_imageDocument;
    if (!document.canSave || document.currentDecoded == nullptr)
        return SaveResult::Failed;
    wchar_t const* const path = g_currentFile.filePath;
    // Checked before the work as well as before the replacement: turning and encoding a large
    // image takes seconds, which a file already changed must not cost.
    switch (CheckTarget(path, document.fileIdentity)) {
    case TargetCheck::Expected:
        break;
    case TargetCheck::Changed:
        return SaveResult::FileChanged;
    case TargetCheck::Unknown:
        return SaveResult::Failed;
    }
    FIBITMAP* const turned = TurnedCopy(document.currentDecoded, document.orientation);
    if (turned == nullptr)
        return SaveResult::Failed;
    FileReplacement replacement;
    if (!BeginFileReplacement(path, document.fileIdentity, &replacement)) {
        FreeImage_Unload(turned);
        return SaveResult::Failed;
    }
    bool written = document.imageFormat == FIF_JPEG &&
                   TransformJpegLosslessly(path, document.currentDecoded, document.orientation,
                                           replacement.stream);
    if (!written) {
        if (document.imageFormat == FIF_JPEG)
            MarkUpright(turned);
        written = RestartWriting(&replacement) &&
                  EncodeImage(document.imageFormat, turned, replacement.stream);
    }
    SaveResult const result = written && FinishWriting(&replacement)
                                  ? ReplaceImageAfterSave(turned, &replacement)
                                  : SaveResult::Failed;
    if (result != SaveResult::Saved) {
        AbandonFileReplacement(&replacement);
        FreeImage_Unload(turned);
    }
    return result;
}
