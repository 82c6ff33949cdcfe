# FreeImage and its format libraries, cross-built as static libraries by deps/build.sh into
# PELMORA_DEPS_PREFIX. Exposed as pelmora::freeimage (and pelmora::transupp for the lossless
# JPEG transform).
if(NOT PELMORA_DEPS_PREFIX AND DEFINED ENV{PELMORA_DEPS_PREFIX})
  set(PELMORA_DEPS_PREFIX $ENV{PELMORA_DEPS_PREFIX})
endif()
if(NOT PELMORA_DEPS_PREFIX OR NOT EXISTS ${PELMORA_DEPS_PREFIX}/lib/libfreeimage.a)
  message(FATAL_ERROR "PELMORA_DEPS_PREFIX must name the prefix that deps/build.sh filled "
                      "(run scripts/setup.sh)")
endif()
set(PELMORA_DEPS_PREFIX ${PELMORA_DEPS_PREFIX} CACHE PATH "Prefix of the cross-built dependencies")

set(_deps_lib ${PELMORA_DEPS_PREFIX}/lib)
# Order matters for static linking: users before what they use.
set(_freeimage_archives
  freeimage raw_r jxrglue jpegxr OpenEXR-3_1 IlmThread-3_1 Iex-3_1 Imath-3_1 openjp2
  tiff webpmux webpdemux webp png16 jpeg)
set(_freeimage_paths)
foreach(_lib IN LISTS _freeimage_archives)
  set(_path ${_deps_lib}/lib${_lib}.a)
  if(NOT EXISTS ${_path})
    message(FATAL_ERROR "Missing dependency archive ${_path}")
  endif()
  list(APPEND _freeimage_paths ${_path})
endforeach()
# zlib from Debian's libz-mingw-w64-dev: the static archive, never libz.dll.a.
find_file(PELMORA_ZLIB_ARCHIVE libz.a PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)

add_library(pelmora::freeimage INTERFACE IMPORTED GLOBAL)
set_target_properties(pelmora::freeimage PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${PELMORA_DEPS_PREFIX}/include
  INTERFACE_COMPILE_DEFINITIONS "FREEIMAGE_LIB"
  INTERFACE_LINK_LIBRARIES "${_freeimage_paths};${PELMORA_ZLIB_ARCHIVE};ws2_32")

add_library(pelmora::transupp INTERFACE IMPORTED GLOBAL)
set_target_properties(pelmora::transupp PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${PELMORA_DEPS_PREFIX}/include/transupp
  INTERFACE_LINK_LIBRARIES "${_deps_lib}/libtransupp.a;${_deps_lib}/libjpeg.a")
