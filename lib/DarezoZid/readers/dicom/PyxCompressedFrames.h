#ifndef ORVANE_PYXCOMPRESSEDFRAMES_H
#define ORVANE_PYXCOMPRESSEDFRAMES_H

/* Orvane: volume rendering for Coin. */

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DarezoZid/readers/dicom/PyxFrameShape.h"

// The frames of encapsulated Pixel Data, each checked by the codec its
// transfer syntax names (JPEG, JPEG-LS, JPEG 2000) before GDCM's
// decoders see it: they stop the process on some malformed frames.
namespace PyxCompressedFrames {

// An item of encapsulated Pixel Data: where its value is in the file.
struct Fragment {
  size_t at;
  uint32_t length;
};

enum Codec { UNCHECKED, JPEG, JPEG_LS, JPEG_2000 };

// The codec of a transfer syntax UID, UNCHECKED for native, RLE (whose
// frames are checked elsewhere) and what GDCM does not decode.
Codec codecOf(const std::string & transfersyntax);

// False with the cause in problem unless each frame of the fragments
// (the Basic Offset Table first) is a stream codec accepts for shape.
// A frame is one fragment when there are as many as frames, all of them
// when there is one frame; else frames start where the offset table
// says, else at the fragments that start with the codec's signature
// when there are as many; else the frames cannot be told apart.
bool check(Codec codec, const unsigned char * file, const std::vector<Fragment> & fragments,
           unsigned long frames, const PyxFrameShape & shape, std::string & problem);

} // namespace PyxCompressedFrames

#endif /* !ORVANE_PYXCOMPRESSEDFRAMES_H */
