// Writes seeds of the formats that only FreeImage itself writes here (OpenEXR, JPEG XR), from
// one small image, in the variants worth a start.
//   seed_writer IMAGE FOLDER NAME      writes FOLDER/exr/NAME-*.exr and FOLDER/jxr/NAME-*.jxr
#include <FreeImage.h>

#include <cstdio>
#include <string>

struct Seed {
    char const* format;  // folder and extension
    char const* variant;
    FREE_IMAGE_FORMAT fif;
    FREE_IMAGE_TYPE type;
    int flags;
};

static Seed const s_seeds[] = {
    {"exr", "half-zip", FIF_EXR, FIT_RGBAF, EXR_ZIP},
    {"exr", "half-piz", FIF_EXR, FIT_RGBAF, EXR_PIZ},
    {"exr", "half-none", FIF_EXR, FIT_RGBF, EXR_NONE},
    {"exr", "half-b44", FIF_EXR, FIT_RGBF, EXR_B44},
    {"exr", "float-none", FIF_EXR, FIT_RGBF, EXR_FLOAT | EXR_NONE},
    {"exr", "float-pxr24", FIF_EXR, FIT_RGBAF, EXR_FLOAT | EXR_PXR24},
    {"exr", "grey-zip", FIF_EXR, FIT_FLOAT, EXR_ZIP},
    {"jxr", "lossless", FIF_JXR, FIT_BITMAP, JXR_LOSSLESS},
    {"jxr", "q80", FIF_JXR, FIT_BITMAP, 80},
    {"jxr", "q60-progressive", FIF_JXR, FIT_BITMAP, 60 | JXR_PROGRESSIVE},
};

// Always returns a new bitmap or null, never `image` itself: FIT_BITMAP falls to the clone, so the
// caller can unload every result while `image` stays as read for the next seed.
static FIBITMAP* Converted(FIBITMAP* image, FREE_IMAGE_TYPE type)
{
    switch (type) {
    case FIT_RGBAF: return FreeImage_ConvertToRGBAF(image);
    case FIT_RGBF: return FreeImage_ConvertToRGBF(image);
    case FIT_FLOAT: return FreeImage_ConvertToFloat(image);
    default: return FreeImage_Clone(image);
    }
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: seed_writer IMAGE FOLDER NAME\n");
        return 2;
    }
    FreeImage_Initialise(FALSE);
    FIBITMAP* const image = FreeImage_Load(FreeImage_GetFileType(argv[1], 0), argv[1], 0);
    if (image == nullptr) {
        fprintf(stderr, "seed_writer: cannot read %s\n", argv[1]);
        return 1;
    }
    int failures = 0;
    for (Seed const& seed : s_seeds) {
        // For example "seed_writer in.png out base" gives out/exr/base-half-zip.exr; the exr and
        // jxr folders are not created here and must exist already.
        std::string const path = std::string(argv[2]) + "/" + seed.format + "/" + argv[3] + "-" +
                                 seed.variant + "." + seed.format;
        FIBITMAP* const converted = Converted(image, seed.type);
        // A failed conversion or save is counted and any partly written file removed; the
        // remaining seeds are still written, and the exit status is 1 afterwards.
        if (converted == nullptr || !FreeImage_Save(seed.fif, converted, path.c_str(), seed.flags)) {
            fprintf(stderr, "seed_writer: could not write %s\n", path.c_str());
            remove(path.c_str());
            ++failures;
        }
        if (converted != nullptr)
            FreeImage_Unload(converted);
    }
    FreeImage_Unload(image);
    FreeImage_DeInitialise();
    return failures == 0 ? 0 : 1;
}
