#ifndef ORVANE_PYXDICOMJPEGMESSAGES_H
#define ORVANE_PYXDICOMJPEGMESSAGES_H

/* Orvane: volume rendering for Coin. */

#include <string>

// The messages of the JPEG decoders in GDCM, kept off standard error.
//
// GDCM builds each libjpeg error manager with jpeg_std_error() and then
// replaces only error_exit, whose first act is to call output_message:
// libjpeg's own, which prints to stderr. GDCM decodes with the codec of
// the image's Bits Allocated first and, when the stream's precision is
// another, again with that one's: a valid 12-bit JPEG in 16-bit words
// prints "Unsupported JPEG data precision 12" and then decodes. This
// library defines the three (mangled) jpeg_std_error() functions GDCM's
// codecs call, ahead of the JPEG libraries' own in the dynamic linker's
// order: each calls the JPEG library's and keeps the messages here
// instead (shown as debug information under PYX_DEBUG).
class PyxDicomJpegMessages {
public:
  // Forgets the messages of this thread's decoders so far.
  static void clear(void);
  // The last message a decoder gave on this thread since clear();
  // empty when none did.
  static std::string last(void);
};

#endif /* !ORVANE_PYXDICOMJPEGMESSAGES_H */
