#include "pipeline/JpegTransform.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>
extern "C" {
#include <transupp.h>
}

// libjpeg ends the process on an error unless the error handler leaves by a long jump.
struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf* escape;
    // Warnings that the image data may not be what the file meant to hold.
    int damageWarnings;
};

static void LeaveOnJpegError(j_common_ptr info)
{
    longjmp(*reinterpret_cast<JpegErrors*>(info->err)->escape, 1);
}

// Warnings about bytes outside the image data: stray bytes between segments (common in camera
// files) and header values the decoder does not know but passes over. The coefficients are
// read whole; what the markers say is copied as it is.
static bool HarmlessWarning(int code)
{
    switch (code) {
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
        return true;
    default:
        return false;
    }
}

// Level -1 is a warning; the others are trace messages.
static void CountJpegWarning(j_common_ptr info, int level)
{
    if (level < 0 && !HarmlessWarning(info->err->msg_code))
        ++reinterpret_cast<JpegErrors*>(info->err)->damageWarnings;
}

static void InitJpegErrors(JpegErrors* errors, jmp_buf* escape)
{
    jpeg_std_error(&errors->manager);
    errors->manager.error_exit = LeaveOnJpegError;
    errors->manager.emit_message = CountJpegWarning;
    errors->escape = escape;
    errors->damageWarnings = 0;
}

static int DamageWarnings(j_common_ptr info)
{
    return reinterpret_cast<JpegErrors*>(info->err)->damageWarnings;
}

static JXFORM_CODE TransformCode(FREE_IMAGE_JPEG_OPERATION operation)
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

// Every jump lands here, creating the objects included; nothing with a destructor lives in
// between. The caller destroys both objects, which is safe for zeroed ones too.
static bool RunTransform(jpeg_decompress_struct* reader, jpeg_compress_struct* writer,
                         jmp_buf* escape, FILE* source, FILE* destination,
                         jpeg_transform_info* transform)
{
    if (setjmp(*escape))
        return false;
    jpeg_create_decompress(reader);
    jpeg_create_compress(writer);
    jpeg_stdio_src(reader, source);
    jcopy_markers_setup(reader, JCOPYOPT_ALL);
    if (jpeg_read_header(reader, TRUE) != JPEG_HEADER_OK ||
        !jtransform_request_workspace(reader, transform))
        return false;
    jvirt_barray_ptr* const sourceCoefficients = jpeg_read_coefficients(reader);
    if (DamageWarnings(reinterpret_cast<j_common_ptr>(reader)) != 0)
        return false;
    jpeg_copy_critical_parameters(reader, writer);
    jvirt_barray_ptr* const targetCoefficients =
        jtransform_adjust_parameters(reader, writer, sourceCoefficients, transform);
    if (reader->progressive_mode)
        jpeg_simple_progression(writer);
    else
        writer->optimize_coding = TRUE;
    jpeg_stdio_dest(writer, destination);
    jpeg_write_coefficients(writer, targetCoefficients);
    jcopy_markers_execute(reader, writer, JCOPYOPT_ALL);
    jtransform_execute_transform(reader, writer, sourceCoefficients, transform);
    jpeg_finish_compress(writer);
    jpeg_finish_decompress(reader);
    return DamageWarnings(reinterpret_cast<j_common_ptr>(reader)) == 0 &&
           DamageWarnings(reinterpret_cast<j_common_ptr>(writer)) == 0;
}

bool TransformJpeg(FILE* source, FILE* destination, FREE_IMAGE_JPEG_OPERATION operation)
{
    jmp_buf escape;
    JpegErrors readerErrors, writerErrors;
    InitJpegErrors(&readerErrors, &escape);
    InitJpegErrors(&writerErrors, &escape);
    jpeg_decompress_struct reader = {};
    jpeg_compress_struct writer = {};
    reader.err = &readerErrors.manager;
    writer.err = &writerErrors.manager;

    jpeg_transform_info transform = {};
    transform.transform = TransformCode(operation);
    transform.perfect = TRUE;
    bool const done = RunTransform(&reader, &writer, &escape, source, destination, &transform);
    jpeg_destroy_compress(&writer);
    jpeg_destroy_decompress(&reader);
    return done;
}
