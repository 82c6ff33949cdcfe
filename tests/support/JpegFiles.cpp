/*
 * Runs libjpeg's lossless transforms and its coefficient reader on C stdio files. Library errors
 * are turned into longjmps back to a setjmp inside the worker function, so every libjpeg failure
 * becomes a false return. TransformJpegFile writes through the program's file-replacement calls
 * (begin, finish writing, commit, or abandon) and picks either the program's TransformJpeg or the
 * trimming variant defined here. JpegCoefficients reads every DCT block into one flat vector so
 * two files can be compared.
 */
#include "support/JpegFiles.h"

#include "pipeline/FileReplacement.h"
#include "pipeline/JpegTransform.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
extern "C" {
#include <transupp.h>
}

namespace {

// manager must stay the first member: libjpeg hands back only the jpeg_error_mgr pointer, which
// LeaveOnJpegError casts to the whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf* escape;
};

void LeaveOnJpegError(j_common_ptr info)
{
    // Replaces libjpeg's exiting error handler; the jump goes to whichever setjmp last filled the
    // buffer.
    longjmp(*reinterpret_cast<JpegErrors*>(info->err)->escape, 1);
}

// Silences messages only; warnings are still counted in num_warnings, which the callers check.
void IgnoreJpegMessage(j_common_ptr)
{
}

void InitJpegErrors(JpegErrors* errors, jmp_buf* escape)
{
    jpeg_std_error(&errors->manager);
    errors->manager.error_exit = LeaveOnJpegError;
    errors->manager.output_message = IgnoreJpegMessage;
    errors->escape = escape;
}

// Operations with no case here map to JXFORM_NONE.
JXFORM_CODE TransformCode(FREE_IMAGE_JPEG_OPERATION operation)
{
    switch (operation) {
    case FIJPEG_OP_FLIP_H:
        return JXFORM_FLIP_H;
    case FIJPEG_OP_FLIP_V:
        return JXFORM_FLIP_V;
    case FIJPEG_OP_TRANSPOSE:
        return JXFORM_TRANSPOSE;
    case FIJPEG_OP_TRANSVERSE:
        return JXFORM_TRANSVERSE;
    case FIJPEG_OP_ROTATE_90:
        return JXFORM_ROT_90;
    case FIJPEG_OP_ROTATE_180:
        return JXFORM_ROT_180;
    case FIJPEG_OP_ROTATE_270:
        return JXFORM_ROT_270;
    default:
        return JXFORM_NONE;
    }
}

// Every jump lands here; nothing with a destructor lives in between. The caller destroys both
// objects, which is safe for zeroed ones too.
bool RunTrimmingTransform(jpeg_decompress_struct* reader, jpeg_compress_struct* writer,
                          jmp_buf* escape, FILE* source, FILE* destination,
                          jpeg_transform_info* transform)
{
    if (setjmp(*escape))
        return false;
    jpeg_create_decompress(reader);
    jpeg_create_compress(writer);
    jpeg_stdio_src(reader, source);
    // Marker saving has to be requested before the header is read, or the markers are not kept for
    // copying.
    jcopy_markers_setup(reader, JCOPYOPT_ALL);
    // A false result from jtransform_request_workspace rejects the transform before any
    // coefficients are read.
    if (jpeg_read_header(reader, TRUE) != JPEG_HEADER_OK ||
        !jtransform_request_workspace(reader, transform))
        return false;
    jvirt_barray_ptr* const sourceCoefficients = jpeg_read_coefficients(reader);
    // Any warning while reading counts as failure, so a partly read picture is never written.
    if (reader->err->num_warnings != 0)
        return false;
    jpeg_copy_critical_parameters(reader, writer);
    jvirt_barray_ptr* const targetCoefficients =
        jtransform_adjust_parameters(reader, writer, sourceCoefficients, transform);
    // Progressive sources stay progressive; otherwise the output gets optimized Huffman tables.
    if (reader->progressive_mode)
        jpeg_simple_progression(writer);
    else
        writer->optimize_coding = TRUE;
    jpeg_stdio_dest(writer, destination);
    jpeg_write_coefficients(writer, targetCoefficients);
    // Markers are copied after jpeg_write_coefficients has started the output and before the
    // transform writes the coefficients.
    jcopy_markers_execute(reader, writer, JCOPYOPT_ALL);
    jtransform_execute_transform(reader, writer, sourceCoefficients, transform);
    jpeg_finish_compress(writer);
    jpeg_finish_decompress(reader);
    return reader->err->num_warnings == 0 && writer->err->num_warnings == 0;
}

// Like TransformJpeg, but partial edge blocks that would move to the top or left are dropped.
bool TransformJpegTrimmingEdges(FILE* source, FILE* destination,
                                FREE_IMAGE_JPEG_OPERATION operation)
{
    jmp_buf escape;
    JpegErrors readerErrors, writerErrors;
    InitJpegErrors(&readerErrors, &escape);
    InitJpegErrors(&writerErrors, &escape);
    jpeg_decompress_struct reader = {};
    jpeg_compress_struct writer = {};
    // jpeg_create_* keep the err field, so the handlers are attached before the create calls.
    reader.err = &readerErrors.manager;
    writer.err = &writerErrors.manager;
    jpeg_transform_info transform = {};
    transform.transform = TransformCode(operation);
    // trim makes jtransform drop the partial edge blocks instead of requiring a perfect transform.
    transform.trim = TRUE;
    bool const done =
        RunTrimmingTransform(&reader, &writer, &escape, source, destination, &transform);
    jpeg_destroy_compress(&writer);
    jpeg_destroy_decompress(&reader);
    return done;
}

bool ReadCoefficients(jpeg_decompress_struct* reader, jmp_buf* escape, FILE* file,
                      std::vector<short>* coefficients)
{
    // A jump from any libjpeg call returns false; the caller then empties the vector, which may
    // already hold some blocks.
    if (setjmp(*escape))
        return false;
    jpeg_create_decompress(reader);
    jpeg_stdio_src(reader, file);
    if (jpeg_read_header(reader, TRUE) != JPEG_HEADER_OK)
        return false;
    jvirt_barray_ptr* const arrays = jpeg_read_coefficients(reader);
    for (int component = 0; component < reader->num_components; ++component) {
        jpeg_component_info const& info = reader->comp_info[component];
        // Block rows are read one at a time from the virtual array, with FALSE asking for
        // read-only access. For example, a 16×16 grayscale file gives 2 rows of 2 blocks, so 4 ×
        // 64 = 256 shorts.
        for (JDIMENSION row = 0; row < info.height_in_blocks; ++row) {
            JBLOCKARRAY const blocks = reader->mem->access_virt_barray(
                reinterpret_cast<j_common_ptr>(reader), arrays[component], row, 1, FALSE);
            for (JDIMENSION column = 0; column < info.width_in_blocks; ++column)
                coefficients->insert(coefficients->end(), blocks[0][column],
                                     blocks[0][column] + DCTSIZE2);
        }
    }
    jpeg_finish_decompress(reader);
    return true;
}

}  // namespace

std::vector<short> JpegCoefficients(std::wstring const& path)
{
    std::vector<short> coefficients;
    FILE* const file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return coefficients;
    jmp_buf escape;
    JpegErrors errors;
    InitJpegErrors(&errors, &escape);
    jpeg_decompress_struct reader = {};
    reader.err = &errors.manager;
    if (!ReadCoefficients(&reader, &escape, file, &coefficients))
        coefficients.clear();
    jpeg_destroy_decompress(&reader);
    fclose(file);
    return coefficients;
}

bool TransformJpegFile(wchar_t const* sourcePath, wchar_t const* destinationPath,
                       FREE_IMAGE_JPEG_OPERATION operation, JpegEdgeBlocks edges)
{
    // The check that the destination can be replaced must come before the source is open:
    // the C runtime's streams do not share deletion, and the two may be one file.
    FileReplacement replacement;
    if (!BeginFileReplacement(destinationPath, FileIdentity{}, &replacement))
        return false;
    FILE* const source = _wfopen(sourcePath, L"rb");
    // Both variants write into the replacement's stream, never into the destination path directly.
    bool done = source != nullptr &&
                (edges == TrimEdges
                     ? TransformJpegTrimmingEdges(source, replacement.stream, operation)
                     : TransformJpeg(source, replacement.stream, operation));
    if (source != nullptr)
        fclose(source);
    // The transform's result gates FinishWriting and the commit, so a failed transform never
    // reaches the destination; any commit result other than Committed also counts as failure.
    done = done && FinishWriting(&replacement) &&
           CommitFileReplacement(&replacement) == CommitResult::Committed;
    if (!done)
        AbandonFileReplacement(&replacement);
    return done;
}
