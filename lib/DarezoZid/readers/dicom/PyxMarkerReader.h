#ifndef ORVANE_PYXMARKERREADER_H
#define ORVANE_PYXMARKERREADER_H

/* Orvane: volume rendering for Coin. */

#include <cstddef>
#include <cstdint>

// Walks the marker segments of a JPEG, JPEG-LS or JPEG 2000 stream: a
// marker is 0xff and a code, most are followed by a big-endian length
// that counts itself. Never reads outside the bytes it is given.
class PyxMarkerReader {
public:
  PyxMarkerReader(const unsigned char * data, size_t size) : data(data), size(size) {}

  // The code of the marker at the current position, after the 0xff
  // fill bytes JPEG allows before one when fill is set; false at the
  // end of the bytes or where no marker starts.
  bool nextMarker(unsigned char & code, bool fill);
  // The marker segment at the current position (after its code): its
  // body, the length field excluded. False when the length is below 2
  // or runs past the end.
  bool segment(const unsigned char *& body, size_t & bodysize);

  // Past the entropy-coded data of a JPEG scan, to the marker that ends
  // it: 0xff 0x00 is a stuffed byte and RSTn lie within the scan. False
  // when the bytes end first.
  bool skipEntropyCodedData(void);

  size_t position(void) const { return this->at; }
  size_t left(void) const { return this->size - this->at; }
  // Moves to offset, at most to the end.
  void seek(size_t offset) { this->at = offset < this->size ? offset : this->size; }

  static uint16_t u16(const unsigned char * p) { return uint16_t((p[0] << 8) | p[1]); }
  static uint32_t u32(const unsigned char * p)
  {
    return (uint32_t(u16(p)) << 16) | u16(p + 2);
  }

private:
  const unsigned char * data;
  size_t size;
  size_t at = 0;
};

#endif /* !ORVANE_PYXMARKERREADER_H */
