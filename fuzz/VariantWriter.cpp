// Writes small valid files in every header variant the format libraries themselves write, each
// through its library's own API: JPEG (libjpeg-turbo), TIFF (libtiff), PNG (libpng), WebP
// (libwebp and its mux library), JPEG 2000 codestreams and JP2 files (OpenJPEG). Mutations of
// ordinary files seldom turn one valid header into another (nine components, two planes of
// 4-bit samples, a progression order), so the fuzzer starts from these.
//   variant_writer [-v] FOLDER writes FOLDER/jpeg/*.jpg, tiff/*.tif, png/*.png, webp/*.webp,
//                              j2k/*.j2k and jp2/*.jp2, each named for its variant; -v names
//                              each variant a library refused
// Every run writes the same bytes. A variant a library refuses to write is skipped and counted.
#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "TIFF samples of 16 bits and more are laid out for a little-endian machine"
#endif

using Bytes = std::vector<unsigned char>;

// Indexes s_folders, s_extensions, s_written and s_refused alike; kFormats is their length, so a
// new format needs an entry in each of the four.
enum Format { kJpeg, kTiff, kPng, kWebp, kJ2k, kJp2, kFormats };
static char const* const s_folders[kFormats] = {"jpeg", "tiff", "png", "webp", "j2k", "jp2"};
static char const* const s_extensions[kFormats] = {"jpg", "tif", "png", "webp", "j2k", "jp2"};

// The output folder named on the command line, the start of every path PathOf builds.
static std::string s_out;
static int s_written[kFormats], s_refused[kFormats];
// Holds whole paths, so the same name in two formats, as PutJ2k writes for codestream and JP2,
// counts as two names.
static std::set<std::string> s_names;  // a variant two sweeps both make is written once
static bool s_verbose;                  // name what the libraries refuse, and why
static std::string s_why;               // the library's last error message

// For example, with s_out "seeds", PathOf(kPng, "rgb8") is "seeds/png/rgb8.png".
static std::string PathOf(Format format, std::string const& name)
{
    return s_out + "/" + s_folders[format] + "/" + name + "." + s_extensions[format];
}

// False when another sweep already wrote this name.
static bool Claim(Format format, std::string const& name)
{
    // set::insert reports false in .second when the path was already there, so a repeated variant
    // is neither written nor counted again.
    return s_names.insert(PathOf(format, name)).second;
}

// Clearing s_why keeps one refusal's message from being printed for a later refusal that sets
// none.
static void Refused(Format format, std::string const& name)
{
    ++s_refused[format];
    if (s_verbose)
        fprintf(stderr, "variant_writer: refused %s/%s: %s\n", s_folders[format], name.c_str(),
                s_why.c_str());
    s_why.clear();
}

// A refused variant is only counted; a file that cannot be created, fully written or closed ends
// the whole run at once with status 1.
static void Save(Format format, std::string const& name, bool written, Bytes const& bytes)
{
    if (!written) {
        Refused(format, name);
        return;
    }
    std::string const path = PathOf(format, name);
    FILE* const file = fopen(path.c_str(), "wb");
    if (file == nullptr || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        fclose(file) != 0) {
        fprintf(stderr, "variant_writer: cannot write %s\n", path.c_str());
        exit(1);
    }
    ++s_written[format];
}

// Channel c of pixel (x, y) out of 65535: a gradient of another slope in every channel, so that
// no channel is flat and decoders do real work.
static unsigned Level(int x, int y, int c, int width, int height)
{
    // 0 in the first column up to 65535 in the last; a width or height of 1 divides by 1, so that
    // axis stays 0. For width 16, x = 5 gives 5 * 65535 / 15 = 21845.
    unsigned const across = static_cast<unsigned>(x * 65535 / (width > 1 ? width - 1 : 1));
    unsigned const down = static_cast<unsigned>(y * 65535 / (height > 1 ? height - 1 : 1));
    // Channel c takes the across ramp at (c % 3 + 1) / 2 of its slope, adds half the down ramp and
    // an offset of c * 9973, and wraps at 16 bits. For x = 15 of 16, y = 0, c = 2: 98302 + 0 +
    // 19946 = 118248, which wraps to 52712.
    return (across * (c % 3 + 1) / 2 + down / 2 + static_cast<unsigned>(c) * 9973u) & 0xFFFF;
}

// A colour profile of a header and no tags, which every library here takes: 'RGB ' or 'GRAY'
// data, XYZ connection space, D50 illuminant.
static Bytes IccProfile(char const* space)
{
    // 128 bytes of header plus four for the tag count, which stays zero and leaves the tag table
    // empty.
    Bytes icc(132, 0);
    // Writes one 32-bit field big-endian, the byte order of every ICC field.
    auto const put = [&icc](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            icc[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    };
    // The size field holds the whole profile's length; the fields after it are the version, the
    // device class, the data space, the connection space and the profile signature.
    put(0, 132);
    put(8, 0x02100000);
    memcpy(&icc[12], "mntr", 4);
    memcpy(&icc[16], space, 4);
    memcpy(&icc[20], "XYZ ", 4);
    memcpy(&icc[36], "acsp", 4);
    // Offsets 68, 72 and 76 take the illuminant's three components as 16.16 fixed-point numbers.
    put(68, 0x0000F6D6);
    put(72, 0x00010000);
    put(76, 0x0000D32D);
    return icc;
}

// A little-endian Exif block of one tag, Orientation 6 (turned a quarter right).
static Bytes const s_exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                             6, 0, 0, 0, 0, 0, 0, 0};

// ---------------------------------------------------------------------------------------------
// JPEG: components and colour spaces, codings, restart intervals, sampling factors.

struct JpegError {
    // mgr comes first so the pointer libjpeg keeps in cinfo->err can be cast back to the whole
    // JpegError in JpegFail; jump is where a failed call lands.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// Replaces libjpeg's error_exit, which would end the process: the message is kept for Refused and
// control jumps back to WriteJpeg's setjmp, which destroys the compressor and reports a refusal.
static void JpegFail(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, message);
    s_why = message;
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Warnings and trace messages are dropped; only fatal errors reach s_why.
static void JpegQuiet(j_common_ptr, int) {}

// The codings each variant is made in; s_jpegModes gives their names in the same order.
enum JpegMode { kSeq, kSeqOpt, kScans, kProg, kArith, kArithProg, kModes };
static char const* const s_jpegModes[kModes] = {"seq",  "seq-opt", "scans",
                                                "prog", "arith",   "arith-prog"};

// Bits combined in JpegVariant::extras.
enum JpegExtra { kNoJfif = 1, kAdobe = 2, kDensity = 4, kMarkers = 8, kDac = 16 };

// in is the colour space handed to libjpeg, stored the one the file records.
struct JpegSpace {
    char const* name;
    int components;  // 0: any, JCS_UNKNOWN
    J_COLOR_SPACE in, stored;
};

// Order matters: WriteJpegs takes grey, ycc, cmyk and ycck by their positions 0, 1, 3 and 4.
static JpegSpace const s_jpegSpaces[] = {
    {"grey", 1, JCS_GRAYSCALE, JCS_GRAYSCALE}, {"ycc", 3, JCS_RGB, JCS_YCbCr},
    {"rgb", 3, JCS_RGB, JCS_RGB},              {"cmyk", 4, JCS_CMYK, JCS_CMYK},
    {"ycck", 4, JCS_CMYK, JCS_YCCK},           {"unknown", 0, JCS_UNKNOWN, JCS_UNKNOWN},
};

// One JPEG to write; JpegOf fills the usual values and the sweeps change a few.
struct JpegVariant {
    JpegSpace space;
    int components;
    JpegMode mode;
    int restart;  // 0: none, 1: every MCU, 2: every MCU row
    int h[MAX_COMPONENTS], v[MAX_COMPONENTS];  // 0: the library's own
    int width, height;
    int quality;  // 0: the library's own; below 25 the tables need 16-bit entries
    int extras;   // JpegExtra
};

// Compresses into a buffer that jpeg_mem_dest allocates; returns false when libjpeg refuses the
// settings, with its message in s_why.
static bool WriteJpeg(JpegVariant const& v, Bytes& out)
{
    jpeg_compress_struct cinfo;
    JpegError error;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Room for one scan per component, the most the one-to-a-scan script below needs.
    jpeg_scan_info scans[MAX_COMPONENTS];
    // One scanline of 8-bit samples, refilled for each row.
    Bytes row(static_cast<size_t>(v.width) * v.components);
    // The colour profile names grey for one component and RGB for every other count, CMYK and
    // unknown spaces included.
    Bytes const icc = IccProfile(v.components == 1 ? "GRAY" : "RGB ");
    // An APP1 Exif payload is the "Exif" signature and two zero bytes, then the TIFF block.
    Bytes exif = {'E', 'x', 'i', 'f', 0, 0};
    exif.insert(exif.end(), s_exif.begin(), s_exif.end());

    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    error.mgr.emit_message = JpegQuiet;
    // Every libjpeg failure returns here through JpegFail; jpeg_mem_dest may already have
    // allocated the buffer, and free on a null one does nothing.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = v.width;
    cinfo.image_height = v.height;
    cinfo.input_components = v.components;
    cinfo.in_color_space = v.space.in;
    // jpeg_set_defaults reads in_color_space, so it must come after it; jpeg_set_colorspace then
    // rewrites each component's sampling factors, so the overrides below must follow both.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, v.space.stored);
    // A zero h keeps the library's factors for that component, v included.
    for (int c = 0; c < v.components; ++c) {
        if (v.h[c] != 0) {
            cinfo.comp_info[c].h_samp_factor = v.h[c];
            cinfo.comp_info[c].v_samp_factor = v.v[c];
        }
    }
    // force_baseline FALSE lets qualities below 25 keep table entries above 255, which need 16-bit
    // tables.
    if (v.quality != 0)
        jpeg_set_quality(&cinfo, v.quality, FALSE);
    cinfo.arith_code = v.mode == kArith || v.mode == kArithProg;
    cinfo.optimize_coding = v.mode == kSeqOpt;
    // Progressive modes use libjpeg's own scan script; kScans, or more components than one scan
    // may hold, get a script of one scan per component.
    if (v.mode == kProg || v.mode == kArithProg) {
        jpeg_simple_progression(&cinfo);
    } else if (v.mode == kScans || v.components > MAX_COMPS_IN_SCAN) {
        // One scan can hold four components at most: more go one to a scan.
        for (int c = 0; c < v.components; ++c)
            scans[c] = {1, {c}, 0, 63, 0, 0};
        cinfo.scan_info = scans;
        cinfo.num_scans = v.components;
    }
    // restart_interval counts MCUs, restart_in_rows counts MCU rows; both are set after
    // jpeg_set_defaults, which clears them.
    if (v.restart == 1)
        cinfo.restart_interval = 1;
    else if (v.restart == 2)
        cinfo.restart_in_rows = 1;
    if (v.extras & kNoJfif)
        cinfo.write_JFIF_header = FALSE;
    if (v.extras & kAdobe)
        cinfo.write_Adobe_marker = TRUE;
    // JFIF 1.02 with density unit 1, dots per inch, and unequal horizontal and vertical densities.
    if (v.extras & kDensity) {
        cinfo.JFIF_minor_version = 2;
        cinfo.density_unit = 1;
        cinfo.X_density = 300;
        cinfo.Y_density = 150;
    }
    // Only arithmetic conditioning table 0 is changed; the other tables keep the defaults.
    if (v.extras & kDac) {  // conditioning values other than the defaults
        cinfo.arith_dc_L[0] = 1;
        cinfo.arith_dc_U[0] = 5;
        cinfo.arith_ac_K[0] = 10;
    }
    // TRUE writes every table; markers are only accepted after this call and before the first
    // scanline, hence their place here.
    jpeg_start_compress(&cinfo, TRUE);
    if (v.extras & kMarkers) {
        static char const comment[] = "variant_writer";
        jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<JOCTET const*>(comment),
                          sizeof comment - 1);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
        // libjpeg-turbo writes the profile as APP2 markers, split as its size needs.
        jpeg_write_icc_profile(&cinfo, icc.data(), static_cast<unsigned>(icc.size()));
    }
    // next_scanline advances by one per jpeg_write_scanlines call, so y walks every row once; each
    // sample is the high byte of Level.
    while (cinfo.next_scanline < cinfo.image_height) {
        int const y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < v.width; ++x)
            for (int c = 0; c < v.components; ++c)
                row[x * v.components + c] =
                    static_cast<unsigned char>(Level(x, y, c, v.width, v.height) >> 8);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // jpeg_finish_compress sets size; the bytes are copied out before the buffer, which belongs to
    // the caller, is freed.
    jpeg_finish_compress(&cinfo);
    out.assign(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return true;
}

// Leaves out the scans of the components past the fourth. libjpeg writes every component, but
// its decoder looks for a scan's components only among the frame's first four, so a file of
// more components decodes to its last row only without them (the others stay zero).
static Bytes FirstFourComponents(Bytes const& jpeg)
{
    // Starts with the two bytes of SOI.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    size_t at = 2;
    // Walks marker segments from `at`, each starting at its 0xFF; the loop ends before EOI or when
    // fewer than four bytes remain, and EOI is added afterwards.
    while (at + 4 <= jpeg.size() && jpeg[at + 1] != JPEG_EOI) {
        // The big-endian length counts its own two bytes: a segment at 2 with length 0x0043 ends
        // at 2 + 2 + 67 = 71.
        size_t end = at + 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
        bool keep = true;
        // 0xFF followed by 0 is a stuffed byte and RST0 to RST7 sit inside the coded data, so only
        // another marker ends the scan.
        if (jpeg[at + 1] == 0xDA) {  // a scan: its coded data runs to a marker other than RSTn
            while (end + 1 < jpeg.size() &&
                   (jpeg[end] != 0xFF || jpeg[end + 1] == 0 ||
                    (jpeg[end + 1] >= JPEG_RST0 && jpeg[end + 1] <= JPEG_RST0 + 7)))
                ++end;
            // Byte 5 of an SOS, after marker, length and component count, is its first component's
            // selector; with components 0 to 5 one to a scan, the scans of 4 and 5 are dropped.
            keep = jpeg[at + 5] < 4;  // its first component: JCS_UNKNOWN numbers them from 0
        }
        if (keep)
            out.insert(out.end(), jpeg.begin() + at, jpeg.begin() + end);
        at = end;
    }
    out.insert(out.end(), {0xFF, JPEG_EOI});
    return out;
}

// Claims before writing, so a repeated name costs neither the work nor a count; only written bytes
// are cut to the first four components.
static void PutJpeg(std::string const& name, JpegVariant const& v, bool firstFour = false)
{
    if (!Claim(kJpeg, name))
        return;
    Bytes bytes;
    bool const written = WriteJpeg(v, bytes);
    Save(kJpeg, name, written, firstFour && written ? FirstFourComponents(bytes) : bytes);
}

// 16 x 12 pixels, the library's own sampling factors and quality, no extras.
static JpegVariant JpegOf(JpegSpace const& space, int components, JpegMode mode, int restart)
{
    JpegVariant v = {space, components, mode, restart, {}, {}, 16, 12, 0, 0};
    return v;
}

// For example 3 components in ycc, middle "-h2v1", kProg and no restarts give "c3-ycc-h2v1-prog".
static std::string JpegName(JpegVariant const& v, std::string const& middle)
{
    static char const* const restarts[] = {"", "-rst", "-rstrow"};
    return "c" + std::to_string(v.components) + "-" + v.space.name + middle + "-" +
           s_jpegModes[v.mode] + restarts[v.restart];
}

static void WriteJpegs()
{
    // Every colour space in every coding, with and without restart markers; 2 and 5 to 10
    // components as JCS_UNKNOWN, of which some also with the scans of the first four only.
    for (JpegSpace const& space : s_jpegSpaces) {
        // The unknown space, given no count of its own, is written with each of these counts.
        std::vector<int> counts = {space.components};
        if (space.components == 0)
            counts = {2, 3, 5, 6, 7, 8, 9, 10};
        for (int components : counts)
            for (int mode = 0; mode < kModes; ++mode) {
                // One component, or more than a scan holds, is one to a scan already.
                if (mode == kScans && (components == 1 || components > MAX_COMPS_IN_SCAN))
                    continue;
                // Only none and every-MCU restarts here; restarts every MCU row come from the
                // table of extras.
                for (int restart = 0; restart < 2; ++restart) {
                    JpegVariant const v =
                        JpegOf(space, components, static_cast<JpegMode>(mode), restart);
                    PutJpeg(JpegName(v, ""), v);
                    // Only above four components, and only in the sequential and progressive
                    // codings, is the trimmed file written too, under its own name.
                    if (components > 4 && (mode == kSeq || mode == kProg))
                        PutJpeg(JpegName(v, "") + "-first4", v, true);
                }
            }
    }

    // Sampling factors 1-4 of the first component, the others at 1, over a size no MCU divides.
    JpegSpace const& grey = s_jpegSpaces[0];
    // Picked by position in s_jpegSpaces.
    JpegSpace const& ycc = s_jpegSpaces[1];
    JpegSpace const& cmyk = s_jpegSpaces[3];
    JpegSpace const& ycck = s_jpegSpaces[4];
    struct {
        JpegMode mode;
        int restart;
    } const samplingModes[] = {{kSeq, 1}, {kProg, 0}, {kArith, 0}, {kScans, 0}};
    // 15 pairs of factors in four codings for each of three spaces, less grey in kScans, which is
    // one component to a scan already.
    for (JpegSpace const* space : {&grey, &ycc, &ycck})
        for (int h = 1; h <= 4; ++h)
            for (int v = 1; v <= 4; ++v)
                for (auto const& m : samplingModes) {
                    // Skips the pair where every factor is 1.
                    if ((h == 1 && v == 1) || (m.mode == kScans && space == &grey))
                        continue;
                    JpegVariant variant = JpegOf(*space, space->components, m.mode, m.restart);
                    for (int c = 0; c < variant.components; ++c)
                        variant.h[c] = variant.v[c] = 1;  // YCCK's own has K at 2 x 2
                    variant.h[0] = h;
                    variant.v[0] = v;
                    variant.width = 17;
                    variant.height = 13;
                    PutJpeg(JpegName(variant, "-h" + std::to_string(h) + "v" + std::to_string(v)),
                            variant);
                }

    // Other components subsampled too, or more than the first; some the library refuses
    // (fractional ratios, too many blocks for one scan).
    struct {
        char const* name;
        JpegSpace const* space;
        int h[4], v[4];
    } const odd[] = {
        {"-y1x1-cb2x2-cr1x1", &ycc, {1, 2, 1}, {1, 2, 1}},
        {"-y2x2-cb2x1-cr1x2", &ycc, {2, 2, 1}, {2, 1, 2}},
        {"-y4x2-cb2x1-cr1x1", &ycc, {4, 2, 1}, {2, 1, 1}},
        {"-y3x1-cb1x1-cr3x1", &ycc, {3, 1, 3}, {1, 1, 1}},
        {"-y2x2-cb2x2-cr2x2", &ycc, {2, 2, 2}, {2, 2, 2}},
        {"-y4x4-cb2x2-cr1x1", &ycc, {4, 2, 1}, {4, 2, 1}},
        {"-y3x3-cb2x2-cr1x1", &ycc, {3, 2, 1}, {3, 2, 1}},
        {"-y2x2-cb1x1-cr1x1-k2x2", &ycck, {2, 1, 1, 2}, {2, 1, 1, 2}},
        {"-c1x1-m2x2-y1x1-k1x1", &cmyk, {1, 2, 1, 1}, {1, 2, 1, 1}},
    };
    // Each layout in three codings; Save counts those libjpeg refuses.
    for (auto const& o : odd)
        for (JpegMode mode : {kSeq, kScans, kProg}) {
            JpegVariant v = JpegOf(*o.space, o.space->components, mode, 0);
            // All four entries are copied; WriteJpeg reads only as many as the space has
            // components.
            memcpy(v.h, o.h, sizeof o.h);
            memcpy(v.v, o.v, sizeof o.v);
            v.width = 17;
            v.height = 13;
            PutJpeg(JpegName(v, o.name), v);
        }

    // Tables, markers and sizes.
    struct {
        char const* name;
        JpegSpace const* space;
        JpegMode mode;
        int restart, quality, extras, width, height;
    } const extras[] = {
        {"-q1", &ycc, kSeq, 0, 1, 0, 16, 12},  // 16-bit quantisation tables
        {"-q1", &grey, kProg, 0, 1, 0, 16, 12},
        {"-q100", &ycc, kSeqOpt, 0, 100, 0, 16, 12},
        {"", &ycc, kSeq, 2, 0, 0, 16, 12},
        {"", &grey, kProg, 2, 0, 0, 16, 12},
        {"", &cmyk, kArith, 2, 0, 0, 16, 12},
        {"-nojfif", &ycc, kSeq, 0, 0, kNoJfif, 16, 12},
        {"-adobe", &ycc, kSeq, 0, 0, kAdobe, 16, 12},
        {"-density", &grey, kSeq, 0, 0, kDensity, 16, 12},
        {"-markers", &ycc, kSeq, 0, 0, kMarkers, 16, 12},
        {"-markers", &grey, kProg, 0, 0, kMarkers, 16, 12},
        {"-markers", &cmyk, kSeq, 0, 0, kMarkers | kAdobe, 16, 12},
        {"-dac", &ycc, kArith, 0, 0, kDac, 16, 12},
        {"-dac", &ycc, kArithProg, 0, 0, kDac, 16, 12},
        {"-1x1", &ycc, kSeq, 0, 0, 0, 1, 1},
        {"-1x1", &ycc, kProg, 0, 0, 0, 1, 1},
        {"-3x2", &grey, kArith, 1, 0, 0, 3, 2},
    };
    for (auto const& e : extras) {
        JpegVariant v = JpegOf(*e.space, e.space->components, e.mode, e.restart);
        v.quality = e.quality;
        v.extras = e.extras;
        v.width = e.width;
        v.height = e.height;
        PutJpeg(JpegName(v, e.name), v);
    }
}

// ---------------------------------------------------------------------------------------------
// TIFF: photometric interpretation x samples x bits x planes uncompressed, each combination once
// more in one of the codings that suits it, sample formats, and the codings and layouts a few
// at a time.

struct TiffKind {
    char const* name;
    uint16_t photometric;
    int colours;  // samples past these are extra samples
};

// Positions must match TiffKindIndex, where kLogL is 10; the three Lab kinds between have no enum
// name.
static TiffKind const s_tiffKinds[] = {
    {"minisblack", PHOTOMETRIC_MINISBLACK, 1}, {"miniswhite", PHOTOMETRIC_MINISWHITE, 1},
    {"rgb", PHOTOMETRIC_RGB, 3},               {"palette", PHOTOMETRIC_PALETTE, 1},
    {"mask", PHOTOMETRIC_MASK, 1},             {"separated", PHOTOMETRIC_SEPARATED, 4},
    {"ycbcr", PHOTOMETRIC_YCBCR, 3},           {"cielab", PHOTOMETRIC_CIELAB, 3},
    {"icclab", PHOTOMETRIC_ICCLAB, 3},         {"itulab", PHOTOMETRIC_ITULAB, 3},
    {"logl", PHOTOMETRIC_LOGL, 1},             {"logluv", PHOTOMETRIC_LOGLUV, 3},
};
enum TiffKindIndex { kMinIsBlack, kMinIsWhite, kRgb, kPalette, kMask, kSeparated, kYCbCr,
                     kLogL = 10, kLogLuv };

// predictor 1 means no predictor; option goes to the codec's own setting in WriteTiffPage.
struct TiffCoding {
    char const* name;
    uint16_t compression, predictor;
    int option;  // JPEG quality, fax options, WebP lossless
};

// Entry 0, no compression, is the coding TiffOf gives; PutTiffCoded chooses among the others, and
// the sweeps look codings up by these names.
static TiffCoding const s_tiffCodings[] = {
    {"none", COMPRESSION_NONE, 1, 0},
    {"lzw", COMPRESSION_LZW, 1, 0},
    {"lzw-pred2", COMPRESSION_LZW, PREDICTOR_HORIZONTAL, 0},
    {"lzw-pred3", COMPRESSION_LZW, PREDICTOR_FLOATINGPOINT, 0},
    {"deflate", COMPRESSION_ADOBE_DEFLATE, 1, 0},
    {"deflate-pred2", COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL, 0},
    {"deflate-pred3", COMPRESSION_ADOBE_DEFLATE, PREDICTOR_FLOATINGPOINT, 0},
    {"zip", COMPRESSION_DEFLATE, 1, 0},  // the older code of the same coding
    {"packbits", COMPRESSION_PACKBITS, 1, 0},
    {"ccittrle", COMPRESSION_CCITTRLE, 1, 0},
    {"ccittrlew", COMPRESSION_CCITTRLEW, 1, 0},
    {"fax3", COMPRESSION_CCITTFAX3, 1, 0},
    {"fax3-2d", COMPRESSION_CCITTFAX3, 1, GROUP3OPT_2DENCODING},
    {"fax3-fill", COMPRESSION_CCITTFAX3, 1, GROUP3OPT_FILLBITS},
    {"fax4", COMPRESSION_CCITTFAX4, 1, 0},
    {"jpeg", COMPRESSION_JPEG, 1, 75},
    {"pixarlog", COMPRESSION_PIXARLOG, 1, 0},
    {"sgilog", COMPRESSION_SGILOG, 1, 0},
    {"sgilog24", COMPRESSION_SGILOG24, 1, 0},
    {"webp", COMPRESSION_WEBP, 1, 0},
    {"webp-lossless", COMPRESSION_WEBP, 1, 1},
};

// One TIFF page; PutTiff writes `pages` copies of it into one file.
struct TiffVariant {
    int kind;  // into s_tiffKinds
    // format holds a SAMPLEFORMAT_* value, which TiffName also uses to index its names.
    uint16_t spp, bps, planar, format;
    int coding;  // into s_tiffCodings
    int alpha;   // ExtraSamples value of the first extra sample, -1 for no ExtraSamples tag
    uint32_t width, height, rows, tile;  // rows per strip (0: libtiff's own), tile side (0: strips)
    bool bigEndian, bigTiff;
    int pages;
    uint16_t subsampling;  // YCbCr h * 10 + v, 0 for none written
    uint32_t tag;  // one more tag, or pseudo-tag (a codec's setting), 0 for none
    uint16_t value;
};

// 7 x 5 pixels of one page in strips of libtiff's size; samples past the kind's colours are marked
// as unassociated alpha.
static TiffVariant TiffOf(int kind, int spp, int bps, uint16_t planar, int coding = 0,
                          uint16_t format = SAMPLEFORMAT_UINT)
{
    TiffVariant v = {};
    v.kind = kind;
    v.spp = static_cast<uint16_t>(spp);
    v.bps = static_cast<uint16_t>(bps);
    v.planar = planar;
    v.format = format;
    v.coding = coding;
    v.alpha = spp > s_tiffKinds[kind].colours ? EXTRASAMPLE_UNASSALPHA : -1;
    v.width = 7;
    v.height = 5;
    v.pages = 1;
    return v;
}

static std::string TiffName(TiffVariant const& v)
{
    // Indexed by SAMPLEFORMAT_* from 1, unsigned, to 6, complex floating point; unsigned adds
    // nothing.
    static char const* const formats[] = {"", "", "-int", "-float", "-void", "-complexint",
                                          "-complexfloat"};
    // Indexed by the EXTRASAMPLE_* value: unspecified, associated, unassociated.
    static char const* const alphas[] = {"-extra", "-premul", "-alpha"};
    // TiffOf(kRgb, 4, 8, contiguous) is named "rgb-spp4-bps8-contig-none-alpha".
    std::string name = std::string(s_tiffKinds[v.kind].name) + "-spp" + std::to_string(v.spp) +
                       "-bps" + std::to_string(v.bps) +
                       (v.planar == PLANARCONFIG_CONTIG ? "-contig" : "-separate") +
                       formats[v.format] + "-" + s_tiffCodings[v.coding].name;
    if (v.alpha >= 0 && v.spp > s_tiffKinds[v.kind].colours)
        name += alphas[v.alpha];
    if (v.subsampling != 0)
        name += "-sub" + std::to_string(v.subsampling);
    if (v.tag == TIFFTAG_FILLORDER)
        name += "-lsb2msb";
    else if (v.tag == TIFFTAG_ORIENTATION)
        name += "-orient" + std::to_string(v.value);
    else if (v.tag == TIFFTAG_JPEGTABLESMODE)
        name += "-tablesinstrips";
    if (v.rows != 0)
        name += "-rps" + std::to_string(v.rows);
    if (v.tile != 0)
        name += "-tiled";
    if (v.bigEndian)
        name += "-be";
    if (v.bigTiff)
        name += "-bigtiff";
    if (v.pages > 1)
        name += "-pages" + std::to_string(v.pages);
    return name;
}

// The top bits of a 16-bit level when fewer, the level shifted up with zero low bits when more: 4
// bits of 52712 give 12, 32 bits give 52712 << 16.
static uint64_t UnsignedBits(int bits, unsigned level)
{
    return bits <= 16 ? level >> (16 - bits) : static_cast<uint64_t>(level) << (bits - 16);
}

// Builds the bits of a narrower float from a 32-bit float's fields, cutting the mantissa rather
// than rounding; 64 bits take the double itself.
static uint64_t FloatBits(int bits, double value)
{
    float const f = static_cast<float>(value);
    uint32_t b;
    memcpy(&b, &f, 4);
    // The unbiased exponent; 0.0 gives -127 and so comes out as zero below.
    int const exponent = static_cast<int>(b >> 23 & 0xFF) - 127;
    switch (bits) {
    case 16:  // half: 5 exponent bits, 10 of mantissa; tiny values flush to zero
        // 1.0 has exponent 0 and an empty mantissa, giving 15 << 10, the half 1.0; inputs never
        // exceed 1.0, so no exponent overflows.
        return exponent < -14 ? 0 : static_cast<uint64_t>(exponent + 15) << 10 | (b >> 13 & 0x3FF);
    case 24:  // libtiff's 24-bit float: 7 exponent bits, 16 of mantissa
        return exponent < -62 ? 0 : static_cast<uint64_t>(exponent + 63) << 16 | (b >> 7 & 0xFFFF);
    case 32:
        return b;
    default: {
        uint64_t d;
        memcpy(&d, &value, 8);
        return d;
    }
    }
}

// Floats run from 0.0 to 1.0; signed integers flip the top bit, so 8-bit levels 0 to 255 become
// -128 to 127. Void samples are written as unsigned.
static uint64_t SampleBits(int bits, uint16_t format, unsigned level)
{
    switch (format) {
    case SAMPLEFORMAT_IEEEFP: return FloatBits(bits, level / 65535.0);
    case SAMPLEFORMAT_INT: return UnsignedBits(bits, level) ^ uint64_t(1) << (bits - 1);  // - half
    default: return UnsignedBits(bits, level);
    }
}

// Whole bytes of 16 bits and more in this machine's order (libtiff swaps them for a file of the
// other), anything else packed from the high bit down.
static void PutBits(unsigned char* row, size_t bit, int bits, uint64_t value)
{
    // 16, 24, 32 and 64 bits go byte by byte, least significant first; this assigns whole bytes.
    if (bits >= 16 && bits % 8 == 0) {
        for (int i = 0; i < bits / 8; ++i)
            row[bit / 8 + i] = static_cast<unsigned char>(value >> (8 * i));
        return;
    }
    // Every other width, 8 bits included, is ORed in from the high bit, so the row must start
    // zeroed: 4 bits of value 12 at bit 4 set 0x0C in the first byte.
    for (int i = bits - 1; i >= 0; --i, ++bit)
        if (value >> i & 1)
            row[bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
}

// A strip or tile of columns x rows pixels from (x0, y0): every sample, or one plane's.
static void FillTiffBlock(TiffVariant const& v, Bytes& block, uint32_t x0, uint32_t y0,
                          uint32_t columns, uint32_t rows, int plane)
{
    int const samples = plane < 0 ? v.spp : 1;
    // Packed rows padded to a byte: 7 columns of 3 samples of 4 bits are 84 bits, 11 bytes.
    size_t const rowBytes = (static_cast<size_t>(columns) * samples * v.bps + 7) / 8;
    if (rowBytes * rows != block.size()) {  // subsampled YCbCr comes in blocks: any bytes do
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<unsigned char>(i * 7 + i / 13);
        return;
    }
    // A complex sample is two halves of bps / 2 bits each, both of the matching plain format.
    bool const complex =
        v.format == SAMPLEFORMAT_COMPLEXINT || v.format == SAMPLEFORMAT_COMPLEXIEEEFP;
    uint16_t const part = v.format == SAMPLEFORMAT_COMPLEXINT      ? SAMPLEFORMAT_INT
                          : v.format == SAMPLEFORMAT_COMPLEXIEEEFP ? SAMPLEFORMAT_IEEEFP
                                                                   : v.format;
    for (uint32_t r = 0; r < rows; ++r) {
        unsigned char* const row = &block[r * rowBytes];
        size_t bit = 0;
        for (uint32_t x = 0; x < columns; ++x)
            for (int s = 0; s < samples; ++s, bit += v.bps) {
                unsigned const level = Level(static_cast<int>(x0 + x), static_cast<int>(y0 + r),
                                             plane < 0 ? s : plane, static_cast<int>(v.width),
                                             static_cast<int>(v.height));
                if (complex) {  // real, then imaginary part
                    // The imaginary half uses the level XOR 0x5555, so it differs from the real
                    // one.
                    PutBits(row, bit, v.bps / 2, SampleBits(v.bps / 2, part, level));
                    PutBits(row, bit + v.bps / 2, v.bps / 2,
                            SampleBits(v.bps / 2, part, level ^ 0x5555));
                } else {
                    PutBits(row, bit, v.bps, SampleBits(v.bps, part, level));
                }
            }
    }
}

// Sets the page's tags, writes its strips or tiles, and ends the page with TIFFWriteDirectory,
// after which the next call starts a new page; any false leaves the rest unwritten.
static bool WriteTiffPage(TIFF* tif, TiffVariant const& v, int page)
{
    TiffKind const& kind = s_tiffKinds[v.kind];
    TiffCoding const& coding = s_tiffCodings[v.coding];
    // SampleFormat is left out for unsigned samples, its default; the && chain stops at the first
    // tag libtiff refuses.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, v.width) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, v.height) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, v.bps) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, v.spp) &&
              (v.format == SAMPLEFORMAT_UINT || TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, v.format)) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, coding.compression) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, kind.photometric) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, v.planar);
    if (ok && coding.predictor != 1)
        ok = TIFFSetField(tif, TIFFTAG_PREDICTOR, coding.predictor);
    switch (coding.compression) {
    case COMPRESSION_JPEG:
        // JPEG quality, colour mode, fax options and WebP lossless are codec pseudo-tags, known
        // only once COMPRESSION has installed the codec, hence after it.
        ok = ok && TIFFSetField(tif, TIFFTAG_JPEGQUALITY, coding.option);
        // libjpeg takes RGB and writes YCbCr
        if (ok && kind.photometric == PHOTOMETRIC_YCBCR)
            ok = TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        break;
    case COMPRESSION_CCITTFAX3:
        ok = ok && TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, coding.option);
        break;
    case COMPRESSION_WEBP:
        ok = ok && TIFFSetField(tif, TIFFTAG_WEBP_LOSSLESS, coding.option);
        break;
    }
    // One ExtraSamples value per sample past the colours, the first carrying v.alpha and the rest
    // unspecified: rgb with 5 samples writes {alpha, 0}.
    if (ok && v.alpha >= 0 && v.spp > kind.colours) {
        std::vector<uint16_t> extra(v.spp - kind.colours, EXTRASAMPLE_UNSPECIFIED);
        extra[0] = static_cast<uint16_t>(v.alpha);
        ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(extra.size()),
                          extra.data());
    }
    // A colour map has 2^bps entries: none past 12 bits, where it would outgrow the image.
    if (ok && kind.photometric == PHOTOMETRIC_PALETTE && v.bps <= 12) {
        size_t const entries = size_t(1) << v.bps;
        std::vector<uint16_t> map[3];
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < entries; ++i)
                map[c].push_back(static_cast<uint16_t>(
                    Level(static_cast<int>(i), 0, c, static_cast<int>(entries), 1)));
        ok = TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    // Packed as h * 10 + v: 42 sets 4 across and 2 down.
    if (ok && v.subsampling != 0)
        ok = TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, v.subsampling / 10, v.subsampling % 10);
    // A 16-bit value, as fill order, orientation and JPEG tables mode take.
    if (ok && v.tag != 0)
        ok = TIFFSetField(tif, v.tag, v.value);
    // Each page is marked as one page and numbered p of pages.
    if (ok && v.pages > 1)
        ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
             TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, v.pages);
    // Tiles of tile x tile, or strips of v.rows rows; 0 asks TIFFDefaultStripSize for libtiff's
    // own number.
    if (ok && v.tile != 0)
        ok = TIFFSetField(tif, TIFFTAG_TILEWIDTH, v.tile) &&
             TIFFSetField(tif, TIFFTAG_TILELENGTH, v.tile);
    else if (ok)
        ok = TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                          v.rows != 0 ? v.rows : TIFFDefaultStripSize(tif, 0));
    if (!ok)
        return false;

    // Separate planes are written one sample at a time, with s as the plane; contiguous data is
    // one pass with plane -1, every sample.
    int const planes = v.planar == PLANARCONFIG_SEPARATE ? v.spp : 1;
    Bytes block;
    for (int s = 0; s < planes; ++s) {
        int const plane = planes > 1 ? s : -1;
        if (v.tile != 0) {
            // libtiff's tile size; zeroed again before each tile because PutBits ORs into it.
            block.assign(static_cast<size_t>(TIFFTileSize(tif)), 0);
            // Edge tiles reach past the image but are still written whole.
            for (uint32_t y = 0; y < v.height; y += v.tile)
                for (uint32_t x = 0; x < v.width; x += v.tile) {
                    std::fill(block.begin(), block.end(), 0);
                    FillTiffBlock(v, block, x, y, v.tile, v.tile, plane);
                    // The sample index picks the plane's own tile.
                    if (TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, s), block.data(),
                                             static_cast<tmsize_t>(block.size())) < 0)
                        return false;
                }
            continue;
        }
        uint32_t rowsPerStrip = 0;
        // Read back so the loop strides by the value the directory holds.
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        for (uint32_t y = 0; y < v.height; y += rowsPerStrip) {
            // The last strip may be shorter: height 5 in strips of 2 gives 2, 2 and 1 rows.
            uint32_t const rows = std::min(rowsPerStrip, v.height - y);
            // TIFFVStripSize counts subsampled YCbCr in its blocks, which is how FillTiffBlock
            // tells those strips apart.
            block.assign(static_cast<size_t>(TIFFVStripSize(tif, rows)), 0);
            FillTiffBlock(v, block, 0, y, v.width, rows, plane);
            if (TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, y, s), block.data(),
                                      static_cast<tmsize_t>(block.size())) < 0)
                return false;
        }
    }
    // Flushes the page; its failure refuses the whole file.
    return TIFFWriteDirectory(tif) != 0;
}

// Warnings are dropped; only errors reach s_why.
static void TiffQuiet(char const*, char const*, va_list) {}

// The message is cut at 512 bytes and prefixed with its module, for Refused to print; the libtiff
// call that failed still reports its own failure.
static void TiffError(char const* module, char const* format, va_list args)
{
    char message[512];
    vsnprintf(message, sizeof message, format, args);
    s_why = std::string(module != nullptr ? module : "") + ": " + message;
}

// A file of these pages, in the first page's byte order and layout.
static void PutTiffPages(std::string const& name, std::vector<TiffVariant> const& pages)
{
    if (!Claim(kTiff, name))
        return;
    std::string const path = PathOf(kTiff, name);
    // "w" and the byte order, 'l' or 'b', then '8' for BigTIFF; otherwise the NUL in third place
    // ends the mode early, as "wl".
    char const mode[] = {'w', pages[0].bigEndian ? 'b' : 'l', pages[0].bigTiff ? '8' : '\0', 0};
    TIFF* const tif = TIFFOpen(path.c_str(), mode);
    bool ok = tif != nullptr;
    // Stops at the first page libtiff refuses.
    for (size_t p = 0; ok && p < pages.size(); ++p)
        ok = WriteTiffPage(tif, pages[p], static_cast<int>(p));
    // libtiff writes straight to the path, so a refused file is closed and then removed rather
    // than left half written; a written one is counted here, not in Save.
    if (tif != nullptr)
        TIFFClose(tif);
    if (ok) {
        ++s_written[kTiff];
    } else {
        remove(path.c_str());
        Refused(kTiff, name);
    }
}

static void PutTiff(TiffVariant const& v)
{
    // v.pages identical pages, all named by v.
    PutTiffPages(TiffName(v), std::vector<TiffVariant>(v.pages, v));
}

// Whether a coding other than none suits the variant well enough to try it.
static bool Suits(TiffCoding const& c, TiffVariant const& v)
{
    // Each flag is one condition the codings below require.
    bool const uint8 = v.bps == 8 && v.format == SAMPLEFORMAT_UINT;
    bool const contig = v.planar == PLANARCONFIG_CONTIG || v.spp == 1;
    bool const wholeInts = (v.bps == 8 || v.bps == 16 || v.bps == 32 || v.bps == 64) &&
                           (v.format == SAMPLEFORMAT_UINT || v.format == SAMPLEFORMAT_INT);
    bool const floats = v.format == SAMPLEFORMAT_IEEEFP && v.bps >= 16;
    bool const log = v.kind == kLogL || v.kind == kLogLuv;
    switch (c.compression) {
    // No compression is never another coding.
    case COMPRESSION_NONE: return false;
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
        // The horizontal predictor only for whole 8- to 64-bit integers, the floating-point one
        // only for floats of 16 bits and more.
        return c.predictor == 1 || (c.predictor == PREDICTOR_HORIZONTAL && wholeInts) ||
               (c.predictor == PREDICTOR_FLOATINGPOINT && floats);
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return v.bps == 1 && v.spp == 1;
    case COMPRESSION_JPEG: return uint8 && v.kind != kPalette && v.kind != kMask;
    case COMPRESSION_PIXARLOG:
        return (v.format == SAMPLEFORMAT_UINT && (v.bps == 8 || v.bps == 16)) ||
               (floats && v.bps == 32);
    case COMPRESSION_SGILOG: return log && contig;
    case COMPRESSION_SGILOG24: return v.kind == kLogLuv && contig;
    case COMPRESSION_WEBP: return uint8 && contig && (v.spp == 3 || v.spp == 4);
    // Zip and packbits take every variant, so PutTiffCoded always finds at least one coding.
    default: return true;  // zip, packbits
    }
}

// The variant once more in the next of the codings that suit it, round the list, with the strip
// size, extra sample kind and byte order cycling too.
static void PutTiffCoded(TiffVariant v, unsigned& turn)
{
    // Indices from 1, leaving out no compression.
    std::vector<int> codings;
    for (int c = 1; c < static_cast<int>(sizeof s_tiffCodings / sizeof *s_tiffCodings); ++c)
        if (Suits(s_tiffCodings[c], v))
            codings.push_back(c);
    // turn picks round the list: 4 suitable codings at turn 5 give the second of them.
    v.coding = codings[turn % codings.size()];
    // Strips of libtiff's size, 1 row and 2 rows by turns.
    v.rows = turn % 3 == 0 ? 0 : turn % 3;
    static int const alphas[] = {-1, EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA,
                                 EXTRASAMPLE_UNSPECIFIED};
    // With extra samples: no ExtraSamples tag, unassociated, associated, unspecified by turns.
    if (v.spp > s_tiffKinds[v.kind].colours)
        v.alpha = alphas[turn % 4];
    // libtiff swaps complex samples as whole ones, not by part: little-endian only
    v.bigEndian = turn % 4 == 3 && v.format < SAMPLEFORMAT_COMPLEXINT;
    // One counter for all of WriteTiffs, so each cycle carries on from one sweep to the next.
    ++turn;
    PutTiff(v);
}

static void WriteTiffs()
{
    // Set before the first TIFFOpen, so every error of the run reaches s_why.
    TIFFSetErrorHandler(TiffError);
    TIFFSetWarningHandler(TiffQuiet);
    uint16_t const planars[] = {PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE};
    unsigned turn = 0;

    // Every photometric interpretation x samples x bits x planes, uncompressed, the alpha
    // associated or not by turns; then each (one plane layout of the two) in a coding.
    int const kinds = static_cast<int>(sizeof s_tiffKinds / sizeof *s_tiffKinds);
    int const allBits[] = {1, 2, 4, 8, 16, 32};
    // 12 kinds x 8 sample counts x 6 depths in both plane layouts, one layout only for one sample;
    // Save counts what libtiff refuses.
    for (int kind = 0; kind < kinds; ++kind)
        for (int spp = 1; spp <= 8; ++spp)
            for (int b = 0; b < 6; ++b) {
                for (uint16_t planar : planars) {
                    if (spp == 1 && planar == PLANARCONFIG_SEPARATE)
                        continue;
                    TiffVariant v = TiffOf(kind, spp, allBits[b], planar);
                    // Associated alpha when depth index and sample count add to an odd number: rgb
                    // with 4 samples at 8 bits, index 3, gives 7 and "-premul".
                    if (v.alpha >= 0 && (b + spp) % 2 == 1)
                        v.alpha = EXTRASAMPLE_ASSOCALPHA;
                    PutTiff(v);
                }
                // The layout alternates with turn before PutTiffCoded advances it; one sample is
                // always contiguous.
                PutTiffCoded(TiffOf(kind, spp, allBits[b], planars[spp > 1 ? turn % 2 : 0]),
                             turn);
            }

    // Odd bit depths, and sample formats, for the usual layouts.
    struct {
        int kind, spp;
    } const usual[] = {{kMinIsBlack, 1}, {kMinIsBlack, 2}, {kMinIsWhite, 1}, {kPalette, 1},
                       {kRgb, 3},        {kRgb, 4},        {kSeparated, 4},  {kSeparated, 5}};
    // The usual layouts at depths outside the first sweep, each uncompressed and then in a coding.
    for (auto const& u : usual)
        for (int bps : {3, 12, 24, 64})
            for (uint16_t planar : planars) {
                if (u.spp == 1 && planar == PLANARCONFIG_SEPARATE)
                    continue;
                PutTiff(TiffOf(u.kind, u.spp, bps, planar));
                PutTiffCoded(TiffOf(u.kind, u.spp, bps, planar), turn);
            }
    struct {
        uint16_t format;
        int bps;
    } const formats[] = {{SAMPLEFORMAT_INT, 8},     {SAMPLEFORMAT_INT, 16},
                         {SAMPLEFORMAT_INT, 32},    {SAMPLEFORMAT_IEEEFP, 16},
                         {SAMPLEFORMAT_IEEEFP, 24}, {SAMPLEFORMAT_IEEEFP, 32},
                         {SAMPLEFORMAT_IEEEFP, 64}};
    // Signed and floating-point samples, skipping palette, miniswhite and the 5-sample layout.
    for (auto const& u : usual) {
        if (u.kind == kPalette || u.kind == kMinIsWhite || u.spp == 5)
            continue;
        for (auto const& f : formats)
            for (uint16_t planar : planars) {
                if (u.spp == 1 && planar == PLANARCONFIG_SEPARATE)
                    continue;
                PutTiff(TiffOf(u.kind, u.spp, f.bps, planar, 0, f.format));
                PutTiffCoded(TiffOf(u.kind, u.spp, f.bps, planar, 0, f.format), turn);
            }
    }
    // Complex integers of two 16- or 32-bit halves, uncompressed.
    for (int bps : {32, 64})
        PutTiff(TiffOf(kMinIsBlack, 1, bps, PLANARCONFIG_CONTIG, 0, SAMPLEFORMAT_COMPLEXINT));
    // Complex floats of two floats or two doubles, uncompressed and in coding 4, deflate.
    for (int bps : {64, 128})
        for (int coding : {0, 4})
            PutTiff(TiffOf(kMinIsBlack, 1, bps, PLANARCONFIG_CONTIG, coding,
                           SAMPLEFORMAT_COMPLEXIEEEFP));

    // Each coding over the variants it is made for.
    auto const coding = [](char const* name) {
        // Searches s_tiffCodings by name; every name passed must be in it.
        int c = 0;
        while (strcmp(s_tiffCodings[c].name, name) != 0)
            ++c;
        return c;
    };
    uint16_t const contig = PLANARCONFIG_CONTIG, separate = PLANARCONFIG_SEPARATE;
    // Each fax coding with white and with black as zero.
    for (char const* fax : {"ccittrle", "ccittrlew", "fax3", "fax3-2d", "fax3-fill", "fax4"})
        for (int kind : {kMinIsWhite, kMinIsBlack})
            PutTiff(TiffOf(kind, 1, 1, contig, coding(fax)));
    struct {
        int kind, spp, bps;
        uint16_t planar, format;
        char const* coding;
    } const coded[] = {
        {kMinIsBlack, 1, 8, contig, SAMPLEFORMAT_UINT, "jpeg"},
        {kRgb, 3, 8, contig, SAMPLEFORMAT_UINT, "jpeg"},
        {kRgb, 3, 8, separate, SAMPLEFORMAT_UINT, "jpeg"},
        {kRgb, 4, 8, contig, SAMPLEFORMAT_UINT, "jpeg"},
        {kYCbCr, 3, 8, contig, SAMPLEFORMAT_UINT, "jpeg"},
        {kSeparated, 4, 8, contig, SAMPLEFORMAT_UINT, "jpeg"},
        {kMinIsBlack, 1, 8, contig, SAMPLEFORMAT_UINT, "pixarlog"},
        {kRgb, 3, 8, contig, SAMPLEFORMAT_UINT, "pixarlog"},
        {kRgb, 3, 8, separate, SAMPLEFORMAT_UINT, "pixarlog"},
        {kRgb, 3, 16, contig, SAMPLEFORMAT_UINT, "pixarlog"},
        {kMinIsBlack, 1, 32, contig, SAMPLEFORMAT_IEEEFP, "pixarlog"},
        {kLogL, 1, 16, contig, SAMPLEFORMAT_INT, "sgilog"},
        {kLogL, 1, 32, contig, SAMPLEFORMAT_IEEEFP, "sgilog"},
        {kLogLuv, 3, 16, contig, SAMPLEFORMAT_INT, "sgilog"},
        {kLogLuv, 3, 32, contig, SAMPLEFORMAT_IEEEFP, "sgilog"},
        {kLogLuv, 3, 32, contig, SAMPLEFORMAT_IEEEFP, "sgilog24"},
        {kRgb, 3, 8, contig, SAMPLEFORMAT_UINT, "webp"},
        {kRgb, 4, 8, contig, SAMPLEFORMAT_UINT, "webp"},
        {kRgb, 3, 8, contig, SAMPLEFORMAT_UINT, "webp-lossless"},
        {kRgb, 4, 8, contig, SAMPLEFORMAT_UINT, "webp-lossless"},
        {kMinIsBlack, 1, 8, contig, SAMPLEFORMAT_UINT, "lzw-pred2"},
        {kMinIsBlack, 1, 16, contig, SAMPLEFORMAT_UINT, "lzw-pred2"},
        {kMinIsBlack, 1, 32, contig, SAMPLEFORMAT_UINT, "deflate-pred2"},
        {kRgb, 3, 8, contig, SAMPLEFORMAT_UINT, "lzw-pred2"},
        {kRgb, 4, 16, separate, SAMPLEFORMAT_UINT, "deflate-pred2"},
        {kMinIsBlack, 1, 16, contig, SAMPLEFORMAT_IEEEFP, "deflate-pred3"},
        {kMinIsBlack, 1, 24, contig, SAMPLEFORMAT_IEEEFP, "deflate-pred3"},
        {kMinIsBlack, 1, 32, contig, SAMPLEFORMAT_IEEEFP, "lzw-pred3"},
        {kMinIsBlack, 1, 64, contig, SAMPLEFORMAT_IEEEFP, "deflate-pred3"},
        {kRgb, 3, 32, separate, SAMPLEFORMAT_IEEEFP, "lzw-pred3"},
        {kMinIsBlack, 1, 1, contig, SAMPLEFORMAT_UINT, "packbits"},
        {kPalette, 1, 8, contig, SAMPLEFORMAT_UINT, "packbits"},
    };
    for (auto const& c : coded)
        PutTiff(TiffOf(c.kind, c.spp, c.bps, c.planar, coding(c.coding), c.format));

    // Layouts: YCbCr subsampling, tiles, strips of 1 and 2 rows (and of 8 and 16 for JPEG),
    // byte orders, BigTIFF, pages, bit order, orientation, JPEG tables in every strip.
    for (uint16_t sub : {11, 21, 22, 41, 42, 44}) {
        TiffVariant v = TiffOf(kYCbCr, 3, 8, contig);
        v.subsampling = sub;
        PutTiff(v);
        v.coding = coding("jpeg");
        v.width = 20;
        v.height = 18;
        PutTiff(v);
    }
    struct {
        int kind, spp, bps;
        uint16_t planar, format;
        char const* coding;
        uint32_t rows, tile;
        bool bigEndian, bigTiff;
        int pages;
        uint32_t tag;
        uint16_t value;
    } const layouts[] = {
        {kRgb, 3, 8, contig, SAMPLEFORMAT_UINT, "none", 0, 16, false, false, 1, 0, 0},
        {kRgb, 3, 8, separate, SAMPLEFORMAT_UINT, "lzw", 0, 16, false, false, 1, 0, 0},
        {kRgb, 4, 8, contig, SAMPLEFORMAT_UINT, "deflate", 0, 16, true, false, 1, 0, 0},
        {kMinIsBlack, 1, 16, contig, SAMPLEFORMAT_UINT, "deflate-pred2", 0, 16, false, false, 1, 0, 0},
        {kMinIsBlack, 1, 1, contig, SAMPLEFORMAT_UINT, "packbits", 0, 16, false, false, 1, 0, 0},
        {kMinIsWhite, 1, 1, contig, SAMPLEFORMAT_UINT, "fax4", 0, 16, false, false, 1, 0, 0},
        {kPalette, 1, 4, contig, SAMPLEFORMAT_UINT, "none", 0, 16, false, false, 1, 0, 0},
        {kRgb, 3, 32, contig, SAMPLEFORMAT_IEEEFP, "deflate-pred3", 0, 16, false, false, 1, 0, 0},
        {kYCbCr, 3, 8, contig, SAMPLEFORMAT_UINT, "jpeg", 0, 16, false, false, 1, 0, 0},
        {kMinIsBlack, 1, 8, contig, SAMPLEFORMAT_UINT, "jpeg", 8, 0, false, false, 1, 0, 0},
        {kRgb, 3, 8, contig, SAMPLEFORMAT_UINT, "jpeg", 8, 0, false, false, 1, 0, 0},
        {kYCbCr, 3, 8, contig, SAMPLEFORMAT_UINT, "jpeg", 16, 0, false, false, 1, 0, 0},
        {kYCbCr, 3, 8, contig, SAMPLEFORMAT_UINT, "jpeg", 0, 0, false, false, 1,
         TIFFTAG_JPEGTABLESMODE, 0},
        {kRgb, 3, 8, contig, SAMPLEFORMAT_UINT, "none", 1, 0, false, false, 1, 0, 0},
        {kRgb, 3, 8, separate, SAMPLEFORMAT_UINT, "none", 2, 0, false, false, 1, 0, 0},
        {kMinIsBlack, 1, 1, contig, SAMPLEFORMAT_UINT, "none", 1, 0, false, false, 1, 0, 0},
        {kMinIsBlack, 1, 16, contig, SAMPLEFORMAT_UINT, "lzw", 2, 0, true, false, 1, 0, 0},
        {kRgb, 3, 16, contig, SAMPLEFORMAT_UINT, "none", 0, 0, true, false, 1, 0, 0},
        {kMinIsBlack, 1, 32, contig, SAMPLEFORMAT_IEEEFP, "none", 0, 0, true, false, 1, 0, 0},
        {kMinIsBlack, 1, 12, contig, SAMPLEFORMAT_UINT, "none", 0, 0, true, false, 1, 0, 0},
        {kRgb, 3, 8, contig, SAMPLEFORMAT_UINT, "none", 0, 0, false, true, 1, 0, 0},
        {kRgb, 3, 8, contig, SAMPLEFORMAT_UINT, "lzw", 0, 0, true, true, 1, 0, 0},
        {kMinIsBlack, 1, 16, contig, SAMPLEFORMAT_UINT, "deflate", 0, 16, false, true, 1, 0, 0},
        {kRgb, 3, 8, contig, SAMPLEFORMAT_UINT, "lzw", 0, 0, false, false, 2, 0, 0},
        {kMinIsBlack, 1, 8, contig, SAMPLEFORMAT_UINT, "none", 0, 0, true, false, 3, 0, 0},
        {kRgb, 4, 8, contig, SAMPLEFORMAT_UINT, "deflate", 0, 16, false, true, 2, 0, 0},
        {kMinIsBlack, 1, 1, contig, SAMPLEFORMAT_UINT, "none", 0, 0, false, false, 1,
         TIFFTAG_FILLORDER, FILLORDER_LSB2MSB},
        {kMinIsWhite, 1, 1, contig, SAMPLEFORMAT_UINT, "fax3", 0, 0, false, false, 1,
         TIFFTAG_FILLORDER, FILLORDER_LSB2MSB},
        {kRgb, 3, 8, contig, SAMPLEFORMAT_UINT, "none", 0, 0, false, false, 1,
         TIFFTAG_ORIENTATION, ORIENTATION_BOTRIGHT},
        {kRgb, 3, 8, contig, SAMPLEFORMAT_UINT, "none", 0, 0, false, false, 1,
         TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP},
        {kRgb, 3, 8, contig, SAMPLEFORMAT_UINT, "none", 0, 0, false, false, 1,
         TIFFTAG_ORIENTATION, ORIENTATION_LEFTBOT},
    };
    for (auto const& l : layouts) {
        TiffVariant v = TiffOf(l.kind, l.spp, l.bps, l.planar, coding(l.coding), l.format);
        v.rows = l.rows;
        v.tile = l.tile;
        // Grows to 20 x 18: 16-pixel tiles make 2 x 2 of them, strips of 8 make three.
        if (l.tile != 0 || l.rows >= 8) {  // room for several tiles or strips
            v.width = 20;
            v.height = 18;
        }
        v.bigEndian = l.bigEndian;
        v.bigTiff = l.bigTiff;
        v.pages = l.pages;
        v.tag = l.tag;
        v.value = l.value;
        PutTiff(v);
    }
    // Pages of unlike kinds: colour in JPEG, then fax, then 16-bit grey.
    TiffVariant colour = TiffOf(kRgb, 3, 8, contig, coding("jpeg"));
    TiffVariant fax = TiffOf(kMinIsWhite, 1, 1, contig, coding("fax4"));
    TiffVariant grey = TiffOf(kMinIsBlack, 1, 16, contig, coding("lzw"));
    for (TiffVariant* page : {&colour, &fax, &grey})
        page->pages = 3;
    grey.width = 4;
    // Named by hand, since TiffName would describe one page only.
    PutTiffPages("mixed-rgb-jpeg-fax4-grey16-pages3", {colour, fax, grey});
}

// ---------------------------------------------------------------------------------------------
// PNG: every colour type x bit depth x interlace, with and without tRNS; ancillary chunks,
// short palettes, filters and zlib settings.

enum PngChunk {
    kGama = 1, kChrm = 2, kSrgb = 4, kIccp = 8, kBkgd = 16, kPhys = 32, kText = 64, kTime = 128,
    kSbit = 256, kHist = 512, kSplt = 1024, kOffs = 2048, kScal = 4096, kExif = 8192,
    kPrivate = 16384
};

// One PNG to write; PngOf fills the usual values.
struct PngVariant {
    int type, depth;
    bool interlace, trns;
    int palette;  // entries, 0 for 2^depth (up to 256)
    int chunks;   // PngChunk
    int width, height;
    int filter;  // PNG_FILTER_*, 0 for libpng's own choice
    int level;   // zlib level, -1 for libpng's own
    int buffer;  // bytes of zlib output per IDAT chunk, 0 for libpng's own
};

// Samples per pixel for each colour type; palette and grey are one.
static int Channels(int type)
{
    switch (type) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// libpng's output is appended to the Bytes set as its I/O pointer.
static void PngWriteData(png_structp png, png_bytep data, png_size_t size)
{
    Bytes* const out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

static void PngFlush(png_structp) {}

// libpng's error handler must not return: the message is kept and control goes back to WritePng's
// setjmp.
static void PngFail(png_structp png, png_const_charp message)
{
    s_why = message;
    png_longjmp(png, 1);
}

// Warnings are dropped.
static void PngQuiet(png_structp, png_const_charp) {}

static bool WritePng(PngVariant const& v, Bytes& out)
{
    // Everything the chunks point to is made before the first libpng call.
    int const channels = Channels(v.type);
    // The palette's length, else 2^depth up to 256; other colour types also use it, for the bKGD
    // index and hIST.
    int const entries = v.palette != 0 ? v.palette : 1 << std::min(v.depth, 8);
    // 13 pixels of rgb16 take 13 x 3 x 16 bits, 78 bytes.
    size_t const rowBytes = (static_cast<size_t>(v.width) * channels * v.depth + 7) / 8;
    std::vector<Bytes> rows(v.height, Bytes(rowBytes, 0));
    std::vector<png_bytep> rowPointers;
    unsigned const top = (1u << v.depth) - 1;
    // A palette index spreads the level's high byte over the entries, keeping it below their
    // count: 200 with 17 entries gives 200 * 17 / 256 = 13. Others take the top depth bits.
    auto const sample = [&](int x, int y, int c) {
        unsigned const level = Level(x, y, c, v.width, v.height);
        return v.type == PNG_COLOR_TYPE_PALETTE ? (level >> 8) * entries / 256
                                                : level >> (16 - v.depth);
    };
    for (int y = 0; y < v.height; ++y) {
        size_t bit = 0;
        for (int x = 0; x < v.width; ++x)
            for (int c = 0; c < channels; ++c, bit += v.depth)
                PutBits(rows[y].data(), bit, v.depth, sample(x, y, c));
        // PutBits wrote 16-bit samples least significant byte first, so each pair is swapped.
        if (v.depth == 16)  // PNG's samples are big-endian
            for (size_t i = 0; i < rowBytes; i += 2)
                std::swap(rows[y][i], rows[y][i + 1]);
        rowPointers.push_back(rows[y].data());
    }
    std::vector<png_color> palette(entries);
    // Half as many alphas as entries, at least one, so a palette's tRNS is shorter than the
    // palette: 16 entries get 8 alphas, 0, 31, 63 and so on.
    std::vector<png_byte> alphas(std::max(1, entries / 2));
    std::vector<png_uint_16> histogram(entries, 1);
    for (int i = 0; i < entries; ++i)
        palette[i] = {static_cast<png_byte>(Level(i, 0, 0, entries, 1) >> 8),
                      static_cast<png_byte>(Level(i, 0, 1, entries, 1) >> 8),
                      static_cast<png_byte>(Level(i, 0, 2, entries, 1) >> 8)};
    for (size_t i = 0; i < alphas.size(); ++i)
        alphas[i] = static_cast<png_byte>(i * 255 / alphas.size());
    // Matches the first pixel's samples, so the transparent colour occurs in the image.
    png_color_16 transparent = {};  // the first pixel's colour
    transparent.gray = static_cast<png_uint_16>(sample(0, 0, 0));
    transparent.red = transparent.gray;
    transparent.green = static_cast<png_uint_16>(sample(0, 0, 1));
    transparent.blue = static_cast<png_uint_16>(sample(0, 0, 2));
    png_color_16 background = {};
    background.index = static_cast<png_byte>(entries - 1);
    background.gray = background.red = static_cast<png_uint_16>(top / 3);
    background.green = background.blue = static_cast<png_uint_16>(top);
    png_color_8 significant = {};
    // One bit short of the depth, or 5 for a palette; alpha keeps the whole depth.
    png_byte const bits = static_cast<png_byte>(v.type == PNG_COLOR_TYPE_PALETTE ? 5 : v.depth - 1);
    significant.red = significant.green = significant.blue = significant.gray = bits;
    significant.alpha = static_cast<png_byte>(v.depth);
    Bytes const icc = IccProfile(v.type & PNG_COLOR_MASK_COLOR ? "RGB " : "GRAY");
    // Arrays, not literals, because png_text's fields are not const.
    char key0[] = "Title", key1[] = "Comment", key2[] = "Description", key3[] = "Author";
    char text0[] = "variant", text1[] = "compressed text", text2[] = "international text";
    char lang[] = "en", langKey[] = "Titel";
    png_text texts[4] = {};
    texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[0].key = key0;
    texts[0].text = text0;
    texts[1].compression = PNG_TEXT_COMPRESSION_zTXt;
    texts[1].key = key1;
    texts[1].text = text1;
    texts[2].compression = PNG_ITXT_COMPRESSION_NONE;
    texts[2].key = key2;
    texts[2].text = text2;
    texts[2].lang = lang;
    texts[2].lang_key = langKey;
    texts[3].compression = PNG_ITXT_COMPRESSION_zTXt;
    texts[3].key = key3;
    texts[3].text = text2;
    texts[3].lang = lang;  // libpng copies both even when empty
    texts[3].lang_key = langKey;
    // A second of 60, which tIME allows.
    png_time const time = {2024, 2, 29, 23, 59, 60};
    // Red, green, blue, alpha, frequency; values stay within the 8-bit depth given below.
    png_sPLT_entry splt[4];
    for (int i = 0; i < 4; ++i)
        splt[i] = {static_cast<png_uint_16>(i * 80), static_cast<png_uint_16>(255 - i * 60),
                   static_cast<png_uint_16>(i * 20), 255, static_cast<png_uint_16>(100 - i)};
    char spltName[] = "ramp";
    png_sPLT_t suggested = {spltName, 8, splt, 4};
    // Lowercase first and second letters make the chunk ancillary and private; memcpy also copies
    // the NUL that ends name.
    png_unknown_chunk priv = {};
    memcpy(priv.name, "prVt", 5);
    Bytes privData = {1, 2, 3, 4, 5};
    priv.data = privData.data();
    priv.size = privData.size();
    // Written after IHDR, ahead of PLTE and the image.
    priv.location = PNG_HAVE_IHDR;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Every libpng failure returns here; png_destroy_write_struct also takes a null info.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Emptied because PngWriteData only appends.
    out.clear();
    png_set_write_fn(png, &out, PngWriteData, PngFlush);
    png_set_IHDR(png, info, v.width, v.height, v.depth, v.type,
                 v.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (v.type == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette.data(), entries);
    // libpng writes the alphas for palette images and the transparent colour for grey and RGB
    // ones, by colour type.
    if (v.trns)
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), &transparent);
    if (v.chunks & kGama)
        png_set_gAMA_fixed(png, info, 45455);
    if (v.chunks & kChrm)
        png_set_cHRM_fixed(png, info, 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000);
    // Also writes the gAMA and cHRM that go with sRGB.
    if (v.chunks & kSrgb)
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (v.chunks & kIccp)
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, icc.data(),
                     static_cast<png_uint_32>(icc.size()));
    if (v.chunks & kBkgd)
        png_set_bKGD(png, info, &background);
    if (v.chunks & kPhys)
        png_set_pHYs(png, info, 3780, 1890, PNG_RESOLUTION_METER);
    if (v.chunks & kText)
        png_set_text(png, info, texts, 4);
    if (v.chunks & kTime)
        png_set_tIME(png, info, &time);
    if (v.chunks & kSbit)
        png_set_sBIT(png, info, &significant);
    if (v.chunks & kHist)
        png_set_hIST(png, info, histogram.data());
    if (v.chunks & kSplt)
        png_set_sPLT(png, info, &suggested, 1);
    if (v.chunks & kOffs)
        png_set_oFFs(png, info, 3, -7, PNG_OFFSET_PIXEL);
    if (v.chunks & kScal)
        png_set_sCAL_s(png, info, PNG_SCALE_METER, "0.001", "0.002");
    if (v.chunks & kExif)
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(s_exif.size()),
                       const_cast<png_bytep>(s_exif.data()));
    if (v.chunks & kPrivate)
        png_set_unknown_chunks(png, info, &priv, 1);
    if (v.filter != 0)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, v.filter);
    if (v.level >= 0)
        png_set_compression_level(png, v.level);
    if (v.buffer != 0)
        png_set_compression_buffer_size(png, static_cast<size_t>(v.buffer));
    png_write_info(png, info);
    if (v.chunks & kExif)  // libpng would write it again after the image
        png_free_data(png, info, PNG_FREE_EXIF, 0);
    // Writes every row, making the Adam7 passes itself when interlaced.
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

static void PutPng(std::string const& name, PngVariant const& v)
{
    if (!Claim(kPng, name))
        return;
    Bytes bytes;
    bool const written = WritePng(v, bytes);
    Save(kPng, name, written, bytes);
}

// 13 x 11 pixels, libpng's own filters, level and IDAT size, no extra chunks.
static PngVariant PngOf(int type, int depth, bool interlace = false, bool trns = false)
{
    return {type, depth, interlace, trns, 0, 0, 13, 11, 0, -1, 0};
}

static std::string PngName(PngVariant const& v)
{
    // Indexed by colour type 0, 2, 3, 4 and 6; PngOf(RGB_ALPHA, 16, true) is named "rgba16-adam7".
    static char const* const types[] = {"grey", "", "rgb", "palette", "greyalpha", "", "rgba"};
    return types[v.type] + std::to_string(v.depth) + (v.interlace ? "-adam7" : "") +
           (v.trns ? "-trns" : "");
}

static void WritePngs()
{
    struct {
        int type;
        std::vector<int> depths;
    } const types[] = {
        {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},   {PNG_COLOR_TYPE_RGB, {8, 16}},
        {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},    {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
        {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
    };
    for (auto const& t : types)
        for (int depth : t.depths)
            for (bool interlace : {false, true})
                for (bool trns : {false, true}) {
                    // tRNS is not allowed with an alpha channel.
                    if (trns && (t.type & PNG_COLOR_MASK_ALPHA))
                        continue;
                    PngVariant const v = PngOf(t.type, depth, interlace, trns);
                    PutPng(PngName(v), v);
                }

    // Interlaced images too small for some of the seven passes.
    for (auto size : {std::make_pair(1, 1), std::make_pair(2, 3), std::make_pair(5, 1)})
        for (int type : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_PALETTE}) {
            // 1 x 1 fills only the first Adam7 pass, and 2 x 3 and 5 x 1 leave others empty too.
            PngVariant v = PngOf(type, type == PNG_COLOR_TYPE_RGB ? 8 : 2, true);
            v.width = size.first;
            v.height = size.second;
            PutPng(PngName(v) + "-" + std::to_string(v.width) + "x" + std::to_string(v.height), v);
        }

    // Palettes of fewer entries than the depth could index, and tRNS shorter than the palette.
    for (auto p : {std::make_pair(1, 1), std::make_pair(2, 3), std::make_pair(4, 5),
                   std::make_pair(8, 17)})
        for (bool trns : {false, true}) {
            // Depth 1 with 1 entry, 2 with 3, 4 with 5, 8 with 17; sample keeps every index below
            // the count.
            PngVariant v = PngOf(PNG_COLOR_TYPE_PALETTE, p.first, false, trns);
            v.palette = p.second;
            PutPng(PngName(v) + "-entries" + std::to_string(p.second), v);
        }

    struct {
        char const* name;
        int type, depth, chunks;
    } const chunks[] = {
        {"gama-chrm-bkgd-phys-sbit", PNG_COLOR_TYPE_RGB, 8, kGama | kChrm | kBkgd | kPhys | kSbit},
        {"srgb", PNG_COLOR_TYPE_RGB, 8, kSrgb},
        {"iccp", PNG_COLOR_TYPE_RGB_ALPHA, 8, kIccp},
        {"iccp", PNG_COLOR_TYPE_GRAY, 8, kIccp},
        {"text-time", PNG_COLOR_TYPE_RGB_ALPHA, 8, kText | kTime},
        {"hist-bkgd-splt-sbit", PNG_COLOR_TYPE_PALETTE, 4, kHist | kBkgd | kSplt | kSbit},
        {"bkgd-sbit-gama", PNG_COLOR_TYPE_GRAY, 16, kBkgd | kSbit | kGama},
        {"bkgd-sbit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, kBkgd | kSbit},
        {"bkgd-sbit-phys", PNG_COLOR_TYPE_RGB_ALPHA, 16, kBkgd | kSbit | kPhys},
        {"exif-offs-scal-private", PNG_COLOR_TYPE_RGB, 8, kExif | kOffs | kScal | kPrivate},
        {"bkgd", PNG_COLOR_TYPE_GRAY, 1, kBkgd},
        {"all", PNG_COLOR_TYPE_PALETTE, 8,
         kGama | kChrm | kBkgd | kPhys | kText | kTime | kSbit | kHist | kSplt | kOffs | kScal |
             kExif | kPrivate},
    };
    for (auto const& c : chunks) {
        PngVariant v = PngOf(c.type, c.depth);
        v.chunks = c.chunks;
        PutPng(PngName(v) + "-" + c.name, v);
    }

    // Each row filter alone, stored zlib blocks, and IDAT chunks of 64 bytes.
    struct {
        char const* name;
        int type, depth, filter, level, buffer;
    } const codings[] = {
        {"filter-none", PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_NONE, -1, 0},
        {"filter-sub", PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_SUB, -1, 0},
        {"filter-up", PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_UP, -1, 0},
        {"filter-avg", PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_AVG, -1, 0},
        {"filter-paeth", PNG_COLOR_TYPE_RGB, 8, PNG_FILTER_PAETH, -1, 0},
        {"filter-avg", PNG_COLOR_TYPE_RGB_ALPHA, 16, PNG_FILTER_AVG, -1, 0},
        {"filter-paeth", PNG_COLOR_TYPE_GRAY, 4, PNG_FILTER_PAETH, -1, 0},
        {"stored", PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, 0, 0},
        {"level9", PNG_COLOR_TYPE_GRAY_ALPHA, 16, 0, 9, 0},
        {"idat64", PNG_COLOR_TYPE_RGB, 16, 0, 0, 64},
    };
    for (auto const& c : codings) {
        PngVariant v = PngOf(c.type, c.depth);
        v.filter = c.filter;
        v.level = c.level;
        v.buffer = c.buffer;
        PutPng(PngName(v) + "-" + c.name, v);
    }
}

// ---------------------------------------------------------------------------------------------
// WebP: lossy and lossless, alpha kept in each way, sizes, methods, qualities and the encoder's
// other choices; then animation and metadata chunks through the mux library.

struct WebpVariant {
    char const* name;
    int width, height;
    bool alpha;
    int colours;  // levels per channel, 0 for a smooth gradient (few colours: a palette)
    // Changes the encoder's defaults for this variant.
    void (*tune)(WebPConfig&);
};

static bool EncodeWebp(WebpVariant const& v, Bytes& out)
{
    WebPConfig config;
    if (!WebPConfigInit(&config))
        return false;
    // No worker threads.
    config.thread_level = 0;
    v.tune(config);
    // Checked after tune, so a setting libwebp rejects is counted as a refusal.
    if (!WebPValidateConfig(&config))
        return false;
    Bytes rgba(static_cast<size_t>(v.width) * v.height * 4);
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            for (int c = 0; c < 4; ++c) {
                unsigned level = Level(x, y, c, v.width, v.height) >> 8;
                // Reduced to `colours` levels spread over 0 to 255: with 3, level 200 gives 200 *
                // 3 / 256 = 2, then 255; level 100 gives 1, then 127.
                if (v.colours != 0)
                    level = level * v.colours / 256 * 255 / std::max(1, v.colours - 1);
                rgba[(static_cast<size_t>(y) * v.width + x) * 4 + c] =
                    static_cast<unsigned char>(c == 3 && !v.alpha ? 255 : level);
            }
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        return false;
    picture.width = v.width;
    picture.height = v.height;
    // ARGB for lossless, YUV for lossy; the import below converts to whichever is chosen.
    picture.use_argb = config.lossless;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    bool const ok = WebPPictureImportRGBA(&picture, rgba.data(), v.width * 4) &&
                    WebPEncode(&config, &picture);
    if (ok)
        out.assign(writer.mem, writer.mem + writer.size);
    // Freed on both outcomes; the bytes were copied first.
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return ok;
}

static void Lossy(WebPConfig&) {}
static void Lossless(WebPConfig& c)
{
    c.lossless = 1;
}

// Names are file names and also keys for `named` in WriteWebps.
static WebpVariant const s_webps[] = {
    {"lossy-q75-m4", 16, 16, false, 0, Lossy},
    {"lossy-q10-m0", 16, 16, false, 0, [](WebPConfig& c) { c.quality = 10; c.method = 0; }},
    {"lossy-q100-m6", 16, 16, false, 0, [](WebPConfig& c) { c.quality = 100; c.method = 6; }},
    {"lossy-13x11", 13, 11, false, 0, Lossy},
    {"lossy-1x1", 1, 1, false, 0, Lossy},
    {"lossy-3x5", 3, 5, false, 0, Lossy},
    {"lossy-partitions8", 16, 16, false, 0, [](WebPConfig& c) { c.partitions = 3; }},
    {"lossy-segments1", 16, 16, false, 0, [](WebPConfig& c) { c.segments = 1; }},
    {"lossy-simple-filter", 16, 16, false, 0,
     [](WebPConfig& c) { c.filter_type = 0; c.filter_strength = 60; }},
    {"lossy-no-filter", 16, 16, false, 0, [](WebPConfig& c) { c.filter_strength = 0; }},
    {"lossy-sharpness7-autofilter", 16, 16, false, 0,
     [](WebPConfig& c) { c.filter_sharpness = 7; c.autofilter = 1; }},
    {"lossy-sns0", 16, 16, false, 0, [](WebPConfig& c) { c.sns_strength = 0; }},
    {"lossy-sharp-yuv", 16, 16, false, 0, [](WebPConfig& c) { c.use_sharp_yuv = 1; }},
    {"lossy-alpha", 16, 16, true, 0, Lossy},
    {"lossy-alpha-raw", 16, 16, true, 0, [](WebPConfig& c) { c.alpha_compression = 0; }},
    {"lossy-alpha-filter-none", 16, 16, true, 0, [](WebPConfig& c) { c.alpha_filtering = 0; }},
    {"lossy-alpha-filter-best", 16, 16, true, 0, [](WebPConfig& c) { c.alpha_filtering = 2; }},
    {"lossy-alpha-q30", 16, 16, true, 0, [](WebPConfig& c) { c.alpha_quality = 30; }},
    {"lossy-alpha-13x11", 13, 11, true, 0, Lossy},
    {"lossy-alpha-raw-3x5", 3, 5, true, 0, [](WebPConfig& c) { c.alpha_compression = 0; }},
    {"lossless-m0-q0", 16, 16, false, 0,
     [](WebPConfig& c) { c.lossless = 1; c.method = 0; c.quality = 0; }},
    {"lossless-m4-q75", 16, 16, false, 0, Lossless},
    {"lossless-m6-q100", 16, 16, false, 0,
     [](WebPConfig& c) { c.lossless = 1; c.method = 6; c.quality = 100; }},
    {"lossless-13x11", 13, 11, false, 0, Lossless},
    {"lossless-1x1", 1, 1, false, 0, Lossless},
    {"lossless-alpha", 16, 16, true, 0, Lossless},
    {"lossless-alpha-exact", 16, 16, true, 0, [](WebPConfig& c) { c.lossless = 1; c.exact = 1; }},
    {"lossless-alpha-3x5", 3, 5, true, 0, Lossless},
    {"lossless-near-lossless60", 16, 16, false, 0,
     [](WebPConfig& c) { c.lossless = 1; c.near_lossless = 60; }},
    {"lossless-palette2", 16, 16, false, 2, Lossless},
    {"lossless-palette4", 13, 11, false, 3, Lossless},
    {"lossless-palette16", 16, 16, false, 4, Lossless},
    {"lossless-palette-alpha", 16, 16, true, 3, Lossless},
    {"lossless-palette-many", 16, 16, false, 6, Lossless},
};

// Encoding happened already; a repeated name is only skipped.
static void PutWebp(std::string const& name, bool written, Bytes const& bytes)
{
    if (Claim(kWebp, name))
        Save(kWebp, name, written, bytes);
}

// Two frames through the animation encoder, which picks each frame's rectangle, blending and
// coding (lossy and lossless mixed).
static bool WriteAnimation(Bytes& out)
{
    WebPAnimEncoderOptions options;
    WebPConfig config;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
        return false;
    // Each frame may be coded lossy or lossless, as the encoder chooses.
    options.allow_mixed = 1;
    options.anim_params.loop_count = 2;
    // A 16 x 16 canvas, the size of both frames.
    WebPAnimEncoder* const encoder = WebPAnimEncoderNew(16, 16, &options);
    if (encoder == nullptr)
        return false;
    config.thread_level = 0;
    bool ok = true;
    for (int frame = 0; ok && frame < 2; ++frame) {
        WebPPicture picture;
        ok = WebPPictureInit(&picture);
        picture.width = picture.height = 16;
        picture.use_argb = 1;
        ok = ok && WebPPictureAlloc(&picture);
        for (int y = 0; ok && y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // the second frame changes only a corner, and that with alpha
                bool const changed = frame == 1 && x >= 6 && y >= 4;
                // A pixel is alpha, red, green, blue from the high byte down; outside the corner
                // alpha is 255.
                uint32_t const alpha = changed ? Level(x, y, 3, 16, 16) >> 8 : 255;
                picture.argb[y * picture.argb_stride + x] =
                    alpha << 24 | (Level(x, y, changed ? 2 : 0, 16, 16) >> 8) << 16 |
                    (Level(x, y, 1, 16, 16) >> 8) << 8 | Level(x, y, frame + 2, 16, 16) >> 8;
            }
        // Timestamps in milliseconds: frame 0 at 0, frame 1 at 100.
        ok = ok && WebPAnimEncoderAdd(encoder, &picture, frame * 100, &config);
        WebPPictureFree(&picture);
    }
    WebPData data;
    WebPDataInit(&data);
    // A null frame at 200 ends the last one, giving it 100 ms, before assembling.
    ok = ok && WebPAnimEncoderAdd(encoder, nullptr, 200, nullptr) &&
         WebPAnimEncoderAssemble(encoder, &data);
    if (ok)
        out.assign(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return ok;
}

// Frames placed and blended by hand, or one image with colour profile, Exif and XMP chunks.
static bool WriteMux(Bytes const& first, Bytes const& second, bool animated, Bytes& out)
{
    WebPMux* const mux = WebPMuxNew();
    if (mux == nullptr)
        return false;
    // Views of the callers' bytes; the copy_data argument of 1 below makes the mux keep copies of
    // its own.
    WebPData const one = {first.data(), first.size()}, two = {second.data(), second.size()};
    bool ok;
    if (animated) {
        WebPMuxFrameInfo frame = {};
        frame.bitstream = one;
        frame.duration = 80;
        frame.id = WEBP_CHUNK_ANMF;
        // The first frame is cleared to the background after it and not blended; the second, 8 x
        // 6, sits at (4, 2) and is blended; both offsets are even, as the container stores them
        // halved.
        frame.dispose_method = WEBP_MUX_DISPOSE_BACKGROUND;
        frame.blend_method = WEBP_MUX_NO_BLEND;
        ok = WebPMuxPushFrame(mux, &frame, 1) == WEBP_MUX_OK;
        frame.bitstream = two;
        frame.x_offset = 4;
        frame.y_offset = 2;
        frame.duration = 120;
        frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
        frame.blend_method = WEBP_MUX_BLEND;
        // Background colour and a loop count of 3.
        WebPMuxAnimParams const params = {0xFF204060, 3};
        ok = ok && WebPMuxPushFrame(mux, &frame, 1) == WEBP_MUX_OK &&
             WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK;
    } else {
        static char const xmp[] = "<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>";
        Bytes const icc = IccProfile("RGB ");
        WebPData const profile = {icc.data(), icc.size()}, exif = {s_exif.data(), s_exif.size()},
                       meta = {reinterpret_cast<uint8_t const*>(xmp), sizeof xmp - 1};
        // One still image with ICCP, EXIF and XMP chunks.
        ok = WebPMuxSetImage(mux, &one, 1) == WEBP_MUX_OK &&
             WebPMuxSetChunk(mux, "ICCP", &profile, 1) == WEBP_MUX_OK &&
             WebPMuxSetChunk(mux, "EXIF", &exif, 1) == WEBP_MUX_OK &&
             WebPMuxSetChunk(mux, "XMP ", &meta, 1) == WEBP_MUX_OK;
    }
    WebPData data;
    WebPDataInit(&data);
    ok = ok && WebPMuxAssemble(mux, &data) == WEBP_MUX_OK;
    if (ok)
        out.assign(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPMuxDelete(mux);
    return ok;
}

static void WriteWebps()
{
    for (WebpVariant const& v : s_webps) {
        Bytes bytes;
        bool const written = EncodeWebp(v, bytes);
        PutWebp(v.name, written, bytes);
    }
    // Every name passed must be in s_webps.
    auto const named = [](char const* name) {
        return *std::find_if(std::begin(s_webps), std::end(s_webps),
                             [name](WebpVariant const& v) { return strcmp(v.name, name) == 0; });
    };
    Bytes bytes, lossy, lossless, small;
    // The inputs of the mux files; if any fails, those files count as refused.
    bool const encoded = EncodeWebp(named("lossy-q75-m4"), lossy) &&
                         EncodeWebp(named("lossless-alpha"), lossless) &&
                         EncodeWebp({"", 8, 6, true, 0, Lossy}, small);
    PutWebp("anim-encoder-2frames", WriteAnimation(bytes), bytes);
    PutWebp("anim-mux-2frames-offset", encoded && WriteMux(lossy, small, true, bytes), bytes);
    PutWebp("vp8x-iccp-exif-xmp-lossy", encoded && WriteMux(lossy, {}, false, bytes), bytes);
    PutWebp("vp8x-iccp-exif-xmp-lossless-alpha", encoded && WriteMux(lossless, {}, false, bytes),
            bytes);
}

// ---------------------------------------------------------------------------------------------
// JPEG 2000: components x precision x sign; then wavelets, resolutions, tiles, layers,
// progression orders, code blocks, markers and colour spaces, each as codestream and JP2 file.

struct J2kSetup {
    opj_cparameters_t p;
    int components, width, height, x0, y0;
    // Per component: bits of precision and subsampling across and down.
    int precision[4], dx[4], dy[4];
    bool sgnd, alpha, customMct;
    OPJ_COLOR_SPACE space;
    char const* options[2];  // the encoder's extra options, null-terminated
};

// OpenJPEG seeks back to fill in values, so output goes to a growing buffer with a position.
struct OpjOut {
    Bytes bytes;
    size_t at;
};

// Writes at the position, growing the buffer as needed; after a seek back it overwrites.
static OPJ_SIZE_T OpjWrite(void* buffer, OPJ_SIZE_T size, void* user)
{
    OpjOut* const out = static_cast<OpjOut*>(user);
    if (out->at + size > out->bytes.size())
        out->bytes.resize(out->at + size);
    memcpy(&out->bytes[out->at], buffer, size);
    out->at += size;
    return size;
}

// Skipping past the end extends the buffer with zeros.
static OPJ_OFF_T OpjSkip(OPJ_OFF_T size, void* user)
{
    OpjOut* const out = static_cast<OpjOut*>(user);
    out->at += static_cast<size_t>(size);
    if (out->at > out->bytes.size())
        out->bytes.resize(out->at);
    return size;
}

static OPJ_BOOL OpjSeek(OPJ_OFF_T at, void* user)
{
    OpjOut* const out = static_cast<OpjOut*>(user);
    out->at = static_cast<size_t>(at);
    if (out->at > out->bytes.size())
        out->bytes.resize(out->at);
    return OPJ_TRUE;
}

static void OpjQuiet(char const*, void*) {}

// Keeps the message without its final newline.
static void OpjError(char const* message, void*)
{
    s_why = message;
    if (!s_why.empty() && s_why.back() == '\n')
        s_why.pop_back();
}

// 13 / 2 rounds up to 7.
static OPJ_UINT32 CeilDiv(int a, int b)
{
    return static_cast<OPJ_UINT32>((a + b - 1) / b);
}

// Builds the image from Level and encodes it as a codestream or a JP2 file; false, with OpenJPEG's
// message in s_why, when it refuses.
static bool WriteJ2k(J2kSetup const& s, OPJ_CODEC_FORMAT format, Bytes& out)
{
    opj_image_cmptparm_t parts[4] = {};
    for (int c = 0; c < s.components; ++c) {
        opj_image_cmptparm_t& part = parts[c];
        part.dx = static_cast<OPJ_UINT32>(s.dx[c]);
        part.dy = static_cast<OPJ_UINT32>(s.dy[c]);
        // Origin and size on the component's subsampled grid: x0 1, width 13 and dx 2 give origin
        // 1 and width 7 - 1 = 6.
        part.x0 = CeilDiv(s.x0, s.dx[c]);
        part.y0 = CeilDiv(s.y0, s.dy[c]);
        part.w = CeilDiv(s.x0 + s.width, s.dx[c]) - part.x0;
        part.h = CeilDiv(s.y0 + s.height, s.dy[c]) - part.y0;
        part.prec = static_cast<OPJ_UINT32>(s.precision[c]);
        part.sgnd = s.sgnd;
    }
    // Allocates every component's samples.
    opj_image_t* const image =
        opj_image_create(static_cast<OPJ_UINT32>(s.components), parts, s.space);
    if (image == nullptr)
        return false;
    // The image area on the reference grid.
    image->x0 = static_cast<OPJ_UINT32>(s.x0);
    image->y0 = static_cast<OPJ_UINT32>(s.y0);
    image->x1 = static_cast<OPJ_UINT32>(s.x0 + s.width);
    image->y1 = static_cast<OPJ_UINT32>(s.y0 + s.height);
    for (int c = 0; c < s.components; ++c) {
        opj_image_comp_t& comp = image->comps[c];
        for (OPJ_UINT32 y = 0; y < comp.h; ++y)
            for (OPJ_UINT32 x = 0; x < comp.w; ++x) {
                int const level = static_cast<int>(
                    Level(static_cast<int>(x), static_cast<int>(y), c, static_cast<int>(comp.w),
                          static_cast<int>(comp.h)) >> (16 - comp.prec));
                // Signed samples are centred: at precision 8, 0 to 255 become -128 to 127.
                comp.data[y * comp.w + x] = s.sgnd ? level - (1 << (comp.prec - 1)) : level;
            }
    }
    // The last component is marked as alpha.
    if (s.alpha)
        image->comps[s.components - 1].alpha = 1;
    // A copy, because opj_set_MCT stores an allocated matrix in mct_data, freed after encoding.
    opj_cparameters_t p = s.p;
    if (s.customMct) {  // a matrix and offsets of its own instead of the usual transform
        float matrix[9] = {0.5f, 0.25f, 0.25f, 0.0f, 1.0f, -1.0f, 1.0f, -1.0f, 0.0f};
        OPJ_INT32 shifts[3] = {0, 0, 0};
        opj_set_MCT(&p, matrix, shifts, 3);
    }
    opj_codec_t* const codec = opj_create_compress(format);
    opj_set_error_handler(codec, OpjError, nullptr);
    opj_set_warning_handler(codec, OpjQuiet, nullptr);
    opj_set_info_handler(codec, OpjQuiet, nullptr);
    OpjOut target = {{}, 0};
    // OPJ_FALSE makes an output stream.
    opj_stream_t* const stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_user_data(stream, &target, nullptr);
    opj_stream_set_write_function(stream, OpjWrite);
    opj_stream_set_skip_function(stream, OpjSkip);
    opj_stream_set_seek_function(stream, OpjSeek);
    // Setup, extra options only when there are some, then start, encode and end; the first failure
    // stops the chain.
    bool const ok = opj_setup_encoder(codec, &p, image) &&
                    (s.options[0] == nullptr || opj_encoder_set_extra_options(codec, s.options)) &&
                    opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    free(p.mct_data);
    opj_image_destroy(image);
    // out is changed only on success.
    if (ok)
        out = target.bytes;
    return ok;
}

// 8-bit sRGB of 16 x 16 pixels, reversible, three resolutions, one layer, one tile.
static J2kSetup J2kOf(int components, int precision = 8, bool sgnd = false)
{
    J2kSetup s = {};
    opj_set_default_encoder_parameters(&s.p);
    s.p.numresolution = 3;
    s.p.tcp_numlayers = 1;
    s.p.tcp_rates[0] = 0;
    s.p.cp_disto_alloc = 1;
    // The colour transform only with three components or more.
    s.p.tcp_mct = components >= 3 ? 1 : 0;
    s.components = components;
    s.width = s.height = 16;
    for (int c = 0; c < 4; ++c) {
        s.precision[c] = precision;
        s.dx[c] = s.dy[c] = 1;
    }
    s.sgnd = sgnd;
    // 2 and 4 components end in alpha.
    s.alpha = components == 2 || components == 4;
    s.space = components < 3 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB;
    return s;
}

// The same setup as codestream and as JP2 file, each claimed and counted for its own format.
static void PutJ2k(std::string const& name, J2kSetup const& s)
{
    for (Format format : {kJ2k, kJp2}) {
        if (!Claim(format, name))
            continue;
        Bytes bytes;
        bool const written = WriteJ2k(s, format == kJ2k ? OPJ_CODEC_J2K : OPJ_CODEC_JP2, bytes);
        Save(format, name, written, bytes);
    }
}

// The last `layers` rates: 3 layers get 20, 10 and 1; layers must be from 1 to 4.
static void Layers(J2kSetup& s, int layers)
{
    static float const rates[] = {40, 20, 10, 1};
    s.p.tcp_numlayers = layers;
    for (int i = 0; i < layers; ++i)
        s.p.tcp_rates[i] = rates[4 - layers + i];
}

// Square tiles of `side`.
static void Tiles(J2kSetup& s, int side)
{
    s.p.tile_size_on = OPJ_TRUE;
    s.p.cp_tdx = s.p.cp_tdy = side;
}

static void WriteJ2ks()
{
    // 4 component counts x 5 precisions x sign, each in both formats.
    for (int components = 1; components <= 4; ++components)
        for (int precision : {1, 4, 8, 12, 16})
            for (bool sgnd : {false, true})
                PutJ2k("c" + std::to_string(components) + "-prec" + std::to_string(precision) +
                           (sgnd ? "-signed" : "-unsigned"),
                       J2kOf(components, precision, sgnd));

    struct {
        char const* name;
        int components;
        void (*tune)(J2kSetup&);
    } const variants[] = {
        {"res1", 3, [](J2kSetup& s) { s.p.numresolution = 1; }},
        {"res2", 1, [](J2kSetup& s) { s.p.numresolution = 2; }},
        {"res5", 3, [](J2kSetup& s) { s.p.numresolution = 5; }},
        {"irreversible", 3, [](J2kSetup& s) { s.p.irreversible = 1; }},
        {"irreversible-grey16-signed", 1,
         [](J2kSetup& s) { s.p.irreversible = 1; s.precision[0] = 16; s.sgnd = true; }},
        {"irreversible-layers3", 3, [](J2kSetup& s) { s.p.irreversible = 1; Layers(s, 3); }},
        {"layers4", 3, [](J2kSetup& s) { Layers(s, 4); }},
        {"order-lrcp", 3, [](J2kSetup& s) { Layers(s, 2); s.p.prog_order = OPJ_LRCP; }},
        {"order-rlcp", 3, [](J2kSetup& s) { Layers(s, 2); s.p.prog_order = OPJ_RLCP; }},
        {"order-rpcl", 3, [](J2kSetup& s) { Layers(s, 2); s.p.prog_order = OPJ_RPCL; }},
        {"order-pcrl", 3, [](J2kSetup& s) { Layers(s, 2); s.p.prog_order = OPJ_PCRL; }},
        {"order-cprl", 3, [](J2kSetup& s) { Layers(s, 2); s.p.prog_order = OPJ_CPRL; }},
        {"tiles4", 3, [](J2kSetup& s) { Tiles(s, 8); }},
        {"tiles9-13x11", 3,
         [](J2kSetup& s) { Tiles(s, 5); s.p.numresolution = 2; s.width = 13; s.height = 11; }},
        {"tiles-origin-offset", 3,
         [](J2kSetup& s) { Tiles(s, 8); s.p.cp_tx0 = 2; s.p.cp_ty0 = 4; s.x0 = 3; s.y0 = 5; }},
        {"offset", 3, [](J2kSetup& s) { s.x0 = 5; s.y0 = 3; }},
        {"tileparts-r", 3,
         [](J2kSetup& s) { Tiles(s, 8); s.p.tp_on = 1; s.p.tp_flag = 'R'; }},
        {"tileparts-l", 3,
         [](J2kSetup& s) { Tiles(s, 8); Layers(s, 2); s.p.tp_on = 1; s.p.tp_flag = 'L'; }},
        {"tileparts-c", 3,
         [](J2kSetup& s) { Tiles(s, 8); s.p.tp_on = 1; s.p.tp_flag = 'C'; }},
        {"cblk4x4", 3, [](J2kSetup& s) { s.p.cblockw_init = s.p.cblockh_init = 4; }},
        {"cblk8x32", 3, [](J2kSetup& s) { s.p.cblockw_init = 8; s.p.cblockh_init = 32; }},
        {"cblk64x16", 1, [](J2kSetup& s) { s.p.cblockw_init = 64; s.p.cblockh_init = 16; }},
        {"sop", 3, [](J2kSetup& s) { s.p.csty |= 0x02; }},
        {"eph", 3, [](J2kSetup& s) { s.p.csty |= 0x04; }},
        {"sop-eph-layers2", 3, [](J2kSetup& s) { s.p.csty |= 0x06; Layers(s, 2); }},
        {"precincts", 3,
         [](J2kSetup& s) {
             // Precinct sizes of the user's own, 8, 4 and 2 for the three resolutions, with code
             // blocks of 4 x 4.
             s.p.csty |= 0x01;
             s.p.res_spec = 3;
             for (int i = 0; i < 3; ++i)
                 s.p.prcw_init[i] = s.p.prch_init[i] = 8 >> i;
             s.p.cblockw_init = s.p.cblockh_init = 4;
         }},
        {"mode-bypass", 3, [](J2kSetup& s) { s.p.mode = 0x01; }},
        {"mode-reset", 3, [](J2kSetup& s) { s.p.mode = 0x02; }},
        {"mode-termall", 3, [](J2kSetup& s) { s.p.mode = 0x04; }},
        {"mode-vsc", 3, [](J2kSetup& s) { s.p.mode = 0x08; }},
        {"mode-pterm", 3, [](J2kSetup& s) { s.p.mode = 0x10; }},
        {"mode-segsym", 3, [](J2kSetup& s) { s.p.mode = 0x20; }},
        {"mode-all", 3, [](J2kSetup& s) { s.p.mode = 0x3F; }},
        {"nomct", 3, [](J2kSetup& s) { s.p.tcp_mct = 0; }},
        // OpenJPEG refuses its own COD naming a matrix of its own, but reads the matrix
        // markers once a mutation names the usual transform instead
        {"mct-custom", 3, [](J2kSetup& s) { s.customMct = true; }},
        {"mct-custom-irreversible", 3,
         [](J2kSetup& s) { s.customMct = true; s.p.irreversible = 1; }},
        {"roi", 3, [](J2kSetup& s) { s.p.roi_compno = 0; s.p.roi_shift = 5; }},
        {"poc", 3,
         [](J2kSetup& s) {
             // Two progression changes of two layers over the first tile.
             Layers(s, 2);
             s.p.numpocs = 2;
             s.p.POC[0].tile = s.p.POC[1].tile = 1;
             s.p.POC[0].layno1 = 1;
             s.p.POC[0].resno1 = 2;
             s.p.POC[0].compno1 = 3;
             s.p.POC[0].prg1 = OPJ_LRCP;
             s.p.POC[1].layno1 = 2;
             s.p.POC[1].resno1 = 3;
             s.p.POC[1].compno1 = 3;
             s.p.POC[1].prg1 = OPJ_CPRL;
         }},
        {"sycc420", 3,
         [](J2kSetup& s) {
             // Cb and Cr at half size both ways, without the colour transform.
             s.space = OPJ_CLRSPC_SYCC;
             s.p.tcp_mct = 0;
             s.dx[1] = s.dy[1] = s.dx[2] = s.dy[2] = 2;
         }},
        {"sycc422-13x11", 3,
         [](J2kSetup& s) {
             s.space = OPJ_CLRSPC_SYCC;
             s.p.tcp_mct = 0;
             s.dx[1] = s.dx[2] = 2;
             s.width = 13;
             s.height = 11;
         }},
        {"sycc420-odd-offset", 3,
         [](J2kSetup& s) {
             s.space = OPJ_CLRSPC_SYCC;
             s.p.tcp_mct = 0;
             s.dx[1] = s.dy[1] = s.dx[2] = s.dy[2] = 2;
             s.x0 = 1;
             s.y0 = 3;
             s.width = 13;
             s.height = 11;
         }},
        {"eycc", 3, [](J2kSetup& s) { s.space = OPJ_CLRSPC_EYCC; s.p.tcp_mct = 0; }},
        {"cmyk", 4, [](J2kSetup& s) { s.space = OPJ_CLRSPC_CMYK; s.alpha = false; s.p.tcp_mct = 0; }},
        {"unspecified", 3, [](J2kSetup& s) { s.space = OPJ_CLRSPC_UNSPECIFIED; }},
        {"mixed-precision", 3,
         [](J2kSetup& s) { s.precision[1] = 4; s.precision[2] = 12; s.p.tcp_mct = 0; }},
        {"plt", 3, [](J2kSetup& s) { s.options[0] = "PLT=YES"; }},
        {"tlm-tiles4", 3, [](J2kSetup& s) { Tiles(s, 8); s.options[0] = "TLM=YES"; }},
        {"guard-bits1", 3, [](J2kSetup& s) { s.options[0] = "GUARD_BITS=1"; }},
        {"guard-bits7-irreversible", 3,
         [](J2kSetup& s) { s.p.irreversible = 1; s.options[0] = "GUARD_BITS=7"; }},
        {"1x1", 3, [](J2kSetup& s) { s.width = s.height = 1; s.p.numresolution = 1; }},
    };
    // Each variant starts from the usual setup; "res1" with 3 components is named "c3-res1".
    for (auto const& v : variants) {
        J2kSetup s = J2kOf(v.components);
        v.tune(s);
        PutJ2k("c" + std::to_string(v.components) + "-" + v.name, s);
    }
}

int main(int argc, char** argv)
{
    // -v counts only as the first of two arguments.
    s_verbose = argc == 3 && strcmp(argv[1], "-v") == 0;
    if (argc != 2 + s_verbose) {
        fprintf(stderr, "usage: variant_writer [-v] FOLDER\n");
        return 2;
    }
    s_out = argv[argc - 1];
    // mkdir's results are not checked: existing folders serve, and their files are overwritten.
    mkdir(s_out.c_str(), 0777);
    for (char const* folder : s_folders)
        mkdir((s_out + "/" + folder).c_str(), 0777);

    WriteJpegs();
    WriteTiffs();
    WritePngs();
    WriteWebps();
    WriteJ2ks();

    // Totals per format; refusals are not errors, and the exit status stays 0.
    for (int f = 0; f < kFormats; ++f)
        printf("variant_writer: %-4s %4d written, %3d refused by the library\n", s_folders[f],
               s_written[f], s_refused[f]);
    return 0;
}
