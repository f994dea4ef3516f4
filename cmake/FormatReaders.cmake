# The readers of NIfTI, NRRD and DICOM files, each built when its option
# is on and its library is found. Sets ORVANE_READERS (the readers this
# build has), drops the sources of the others from ORVANE_SOURCES and
# ORVANE_UNBUILT_READER_HEADER_PATTERNS keeps their headers from being
# installed. orvane_link_format_readers(target) links the libraries and
# defines ORVANE_HAVE_<NAME>_READER for the library and its users.

set(ORVANE_READERS "")
set(ORVANE_READER_LIBRARIES "")
set(ORVANE_READER_DEFINITIONS "")
set(ORVANE_UNBUILT_READER_HEADER_PATTERNS "")

# Debian's NIFTIConfig.cmake and TeemConfig.cmake point at files that
# are not installed: find the libraries and headers directly.
if(ORVANE_NIFTI_READER)
  find_path(ORVANE_NIFTI_INCLUDE_DIR nifti2_io.h PATH_SUFFIXES nifti)
  find_library(ORVANE_NIFTI_LIBRARY nifti2)
  if(ORVANE_NIFTI_INCLUDE_DIR AND ORVANE_NIFTI_LIBRARY)
    add_library(OrvaneNifti INTERFACE)
    target_include_directories(OrvaneNifti INTERFACE ${ORVANE_NIFTI_INCLUDE_DIR})
    target_link_libraries(OrvaneNifti INTERFACE ${ORVANE_NIFTI_LIBRARY})
    list(APPEND ORVANE_READERS nifti)
    list(APPEND ORVANE_READER_LIBRARIES OrvaneNifti)
  else()
    message(STATUS "NIfTI reader: nifticlib (libnifti2-dev) not found, not built")
  endif()
endif()

if(ORVANE_NRRD_READER)
  find_path(ORVANE_TEEM_INCLUDE_DIR teem/nrrd.h)
  find_library(ORVANE_TEEM_LIBRARY teem)
  if(ORVANE_TEEM_INCLUDE_DIR AND ORVANE_TEEM_LIBRARY)
    add_library(OrvaneTeem INTERFACE)
    target_include_directories(OrvaneTeem INTERFACE ${ORVANE_TEEM_INCLUDE_DIR})
    target_link_libraries(OrvaneTeem INTERFACE ${ORVANE_TEEM_LIBRARY})
    list(APPEND ORVANE_READERS nrrd)
    list(APPEND ORVANE_READER_LIBRARIES OrvaneTeem)
  else()
    message(STATUS "NRRD reader: teem (libteem-dev) not found, not built")
  endif()
endif()

if(ORVANE_DICOM_READER)
  find_package(GDCM CONFIG QUIET)
  if(TARGET gdcmMSFF)
    list(APPEND ORVANE_READERS dicom)
    list(APPEND ORVANE_READER_LIBRARIES gdcmMSFF)
  else()
    message(STATUS "DICOM reader: GDCM (libgdcm-dev) not found, not built")
  endif()
endif()

foreach(reader nifti nrrd dicom)
  string(TOUPPER ${reader} upper)
  # The class names spell the format with one capital: Nifti, Nrrd, Dicom.
  string(SUBSTRING ${upper} 0 1 first)
  string(SUBSTRING ${reader} 1 -1 rest)
  set(classpart "${first}${rest}")
  if(reader IN_LIST ORVANE_READERS)
    list(APPEND ORVANE_READER_DEFINITIONS ORVANE_HAVE_${upper}_READER=1)
  else()
    list(FILTER ORVANE_SOURCES EXCLUDE REGEX "/readers/[^/]*${classpart}[^/]*$")
    list(FILTER ORVANE_PRIVATE_HEADERS EXCLUDE REGEX "/readers/[^/]*${classpart}[^/]*$")
    list(FILTER ORVANE_PUBLIC_HEADERS EXCLUDE REGEX "/readers/[^/]*${classpart}[^/]*$")
    list(APPEND ORVANE_UNBUILT_READER_HEADER_PATTERNS
         PATTERN "*${classpart}*" EXCLUDE)
  endif()
endforeach()

string(REPLACE ";" " " ORVANE_PC_READERS "${ORVANE_READERS}")
set(ORVANE_PC_READER_CFLAGS "")
foreach(definition ${ORVANE_READER_DEFINITIONS})
  string(APPEND ORVANE_PC_READER_CFLAGS " -D${definition}")
endforeach()
message(STATUS "Volume file readers: vol ${ORVANE_PC_READERS}")

function(orvane_link_format_readers target)
  target_link_libraries(${target} PRIVATE ${ORVANE_READER_LIBRARIES})
  target_compile_definitions(${target} PUBLIC ${ORVANE_READER_DEFINITIONS})
endfunction()

# For scripts that read the build's cache (scripts/fuzz.sh).
set(ORVANE_READERS "${ORVANE_READERS}" CACHE INTERNAL "The file format readers of this build")
