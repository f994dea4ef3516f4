# The readers of NIfTI, NRRD, DICOM, TIFF and SEG-Y files, each built
# when its option is on and its library is found. Sets ORVANE_READERS (the readers this
# build has), drops the sources of the others from ORVANE_SOURCES and
# ORVANE_UNBUILT_READER_HEADER_PATTERNS keeps their headers from being
# installed. orvane_use_format_readers(target scope) links the libraries
# (PRIVATE or PUBLIC) and defines ORVANE_HAVE_<NAME>_READER for the
# target and its users.

set(ORVANE_READERS "")
set(ORVANE_READER_LIBRARIES "")
set(ORVANE_READER_DEFINITIONS "")
set(ORVANE_UNBUILT_READER_HEADER_PATTERNS "")

# orvane_find_reader(NAME OPTION HEADER LIBRARY PACKAGE PATH_SUFFIX):
# an interface target Orvane<NAME> for a library found by its header and
# its file, and NAME in ORVANE_READERS.
function(orvane_find_reader name option header library package suffix)
  if(NOT ${option})
    return()
  endif()
  string(TOUPPER ${name} upper)
  find_path(ORVANE_${upper}_INCLUDE_DIR ${header} PATH_SUFFIXES ${suffix})
  find_library(ORVANE_${upper}_LIBRARY ${library})
  if(ORVANE_${upper}_INCLUDE_DIR AND ORVANE_${upper}_LIBRARY)
    add_library(Orvane${name} INTERFACE)
    target_include_directories(Orvane${name} INTERFACE ${ORVANE_${upper}_INCLUDE_DIR})
    target_link_libraries(Orvane${name} INTERFACE ${ORVANE_${upper}_LIBRARY})
    set(ORVANE_READERS ${ORVANE_READERS} ${name} PARENT_SCOPE)
    set(ORVANE_READER_LIBRARIES ${ORVANE_READER_LIBRARIES} Orvane${name} PARENT_SCOPE)
  else()
    message(STATUS "${upper} reader: ${package} not found, not built")
  endif()
endfunction()

# Debian's NIFTIConfig.cmake and TeemConfig.cmake point at files that
# are not installed: the libraries and headers are found directly.
orvane_find_reader(nifti ORVANE_NIFTI_READER nifti2_io.h nifti2
                   "nifticlib (libnifti2-dev)" nifti)
# The NIfTI reader measures gzip streams with zlib before nifticlib
# reads them.
if(TARGET Orvanenifti)
  find_package(ZLIB QUIET)
  if(TARGET ZLIB::ZLIB)
    target_link_libraries(Orvanenifti INTERFACE ZLIB::ZLIB)
  else()
    list(REMOVE_ITEM ORVANE_READERS nifti)
    list(REMOVE_ITEM ORVANE_READER_LIBRARIES Orvanenifti)
    message(STATUS "NIFTI reader: zlib (zlib1g-dev) not found, not built")
  endif()
endif()
orvane_find_reader(nrrd ORVANE_NRRD_READER teem/nrrd.h teem "teem (libteem-dev)" "")

# GDCM's own package file also imports its command-line tools, and
# prints 15 blocks of complaints where they are not installed
# (libgdcm-tools): its libraries are found directly instead.
if(ORVANE_DICOM_READER)
  find_path(ORVANE_GDCM_INCLUDE_DIR gdcmImageReader.h PATH_SUFFIXES gdcm-3.0)
  set(ORVANE_GDCM_LIBRARIES "")
  foreach(part MSFF IOD DSED DICT Common)
    find_library(ORVANE_GDCM_${part}_LIBRARY gdcm${part})
    if(ORVANE_GDCM_${part}_LIBRARY)
      list(APPEND ORVANE_GDCM_LIBRARIES ${ORVANE_GDCM_${part}_LIBRARY})
    endif()
  endforeach()
  # zlib inflates a deflated data set for the checks before GDCM reads
  # it; CharLS, which GDCM decodes JPEG-LS with, reads each JPEG-LS frame
  # header first.
  find_package(ZLIB QUIET)
  find_package(charls CONFIG QUIET)
  list(LENGTH ORVANE_GDCM_LIBRARIES gdcmparts)
  if(ORVANE_GDCM_INCLUDE_DIR AND gdcmparts EQUAL 5 AND TARGET ZLIB::ZLIB AND TARGET charls)
    add_library(Orvanedicom INTERFACE)
    target_include_directories(Orvanedicom INTERFACE ${ORVANE_GDCM_INCLUDE_DIR})
    target_link_libraries(Orvanedicom INTERFACE ${ORVANE_GDCM_LIBRARIES} ZLIB::ZLIB charls)
    list(APPEND ORVANE_READERS dicom)
    list(APPEND ORVANE_READER_LIBRARIES Orvanedicom)
  else()
    message(STATUS "DICOM reader: GDCM (libgdcm-dev), zlib (zlib1g-dev) or CharLS "
                   "(libcharls-dev) not found, not built")
  endif()
endif()

orvane_find_reader(tiff ORVANE_TIFF_READER tiffio.h tiff "libtiff (libtiff-dev)" "")
orvane_find_reader(segy ORVANE_SEGY_READER segyio/segy.h segyio "segyio (libsegyio-dev)" "")

# Every reader there is, in the order the table of formats probes them:
# formats with a magic first, those known by their layout alone last.
set(ORVANE_FORMAT_READERS nifti nrrd dicom tiff segy)
set(ORVANE_READERS_ORDERED "")
foreach(reader ${ORVANE_FORMAT_READERS})
  if(reader IN_LIST ORVANE_READERS)
    list(APPEND ORVANE_READERS_ORDERED ${reader})
  endif()
endforeach()
set(ORVANE_READERS ${ORVANE_READERS_ORDERED})

foreach(reader ${ORVANE_FORMAT_READERS})
  string(TOUPPER ${reader} upper)
  # The class names spell the format with one capital: Nifti, Nrrd, Dicom.
  string(SUBSTRING ${upper} 0 1 first)
  string(SUBSTRING ${reader} 1 -1 rest)
  set(classpart "${first}${rest}")
  if(reader IN_LIST ORVANE_READERS)
    list(APPEND ORVANE_READER_DEFINITIONS ORVANE_HAVE_${upper}_READER=1)
    string(APPEND ORVANE_FORMAT_ROWS "ORVANE_FORMAT_ROW(${classpart})\n")
  else()
    # The reader's sources, and its private ones in readers/<name>/.
    list(FILTER ORVANE_SOURCES EXCLUDE REGEX "/readers/(${reader}/.*|[^/]*${classpart}[^/]*)$")
    list(APPEND ORVANE_UNBUILT_READER_HEADER_PATTERNS
         PATTERN "*${classpart}*" EXCLUDE)
  endif()
endforeach()

set(ORVANE_GENERATED_INCLUDE_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${ORVANE_GENERATED_INCLUDE_DIR}/PyxFormatRows.h
     CONTENT "/* Written by cmake/FormatReaders.cmake: the readers of this build. */\n${ORVANE_FORMAT_ROWS}"
     @ONLY)

string(REPLACE ";" " " ORVANE_PC_READERS "${ORVANE_READERS}")
set(ORVANE_PC_READER_CFLAGS "")
foreach(definition ${ORVANE_READER_DEFINITIONS})
  string(APPEND ORVANE_PC_READER_CFLAGS " -D${definition}")
endforeach()
message(STATUS "Volume file readers: vol ${ORVANE_PC_READERS}")

function(orvane_use_format_readers target scope)
  target_link_libraries(${target} ${scope} ${ORVANE_READER_LIBRARIES})
  target_compile_definitions(${target} PUBLIC ${ORVANE_READER_DEFINITIONS})
endfunction()

# For scripts that read the build's cache (scripts/fuzz.sh).
set(ORVANE_READERS "${ORVANE_READERS}" CACHE INTERNAL "The file format readers of this build")
