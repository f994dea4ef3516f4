#include "DarezoZid/readers/dicom/PyxDicomJpegMessages.h"

#include <cstdio>

#include <dlfcn.h>

#include <Inventor/errors/SoDebugError.h>

// The error manager is the same structure in GDCM's 8-, 12- and 16-bit
// builds of libjpeg: one header declares it (and the 8-bit names).
extern "C" {
#include <gdcmjpeg/8/jpeglib.h>
}

#include "DarezoZid/misc/PyxUtil.h"

namespace {

typedef struct jpeg_error_mgr * (*StdError)(struct jpeg_error_mgr * err);

// Written from inside libjpeg's error path, just before GDCM's handler
// jumps out of it: a plain buffer, no allocation.
thread_local char lastmessage[JMSG_LENGTH_MAX] = "";

void
keep_message(j_common_ptr cinfo)
{
  (*cinfo->err->format_message)(cinfo, lastmessage);
  if (PyxUtil::debugOutputEnabled()) {
    SoDebugError::postInfo("PyxDicomJpegMessages", "GDCM's JPEG decoder: %s", lastmessage);
  }
}

// The JPEG library's own function of that name, the next definition
// after this one. It is there: GDCM links the library.
StdError
original(const char * name)
{
  return reinterpret_cast<StdError>(dlsym(RTLD_NEXT, name));
}

struct jpeg_error_mgr *
keeping_messages(StdError standard, struct jpeg_error_mgr * err)
{
  if (!standard) return err;
  standard(err);
  err->output_message = keep_message;
  return err;
}

} // namespace

#define ORVANE_JPEG_STD_ERROR(name)                                          \
  extern "C" __attribute__((visibility("default"))) struct jpeg_error_mgr * \
  name(struct jpeg_error_mgr * err)                                          \
  {                                                                          \
    static const StdError standard = original(#name);                        \
    return keeping_messages(standard, err);                                  \
  }

ORVANE_JPEG_STD_ERROR(gdcmjpeg8_jpeg_std_error)
ORVANE_JPEG_STD_ERROR(gdcmjpeg12_jpeg_std_error)
ORVANE_JPEG_STD_ERROR(gdcmjpeg16_jpeg_std_error)

void
PyxDicomJpegMessages::clear(void)
{
  lastmessage[0] = '\0';
}

std::string
PyxDicomJpegMessages::last(void)
{
  return lastmessage;
}
