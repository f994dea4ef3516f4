/*
 * Steps through a borrowed byte buffer, checking each length against the bytes left before moving,
 * so that a failed nextMarker() or segment() leaves the position where it was.
 */
#include "DarezoZid/readers/dicom/PyxMarkerReader.h"

bool
PyxMarkerReader::nextMarker(unsigned char & code, bool fill)
{
  if (this->left() < 2 || this->data[this->at] != 0xff) return false;
  size_t next = this->at + 1;
  while (fill && next < this->size && this->data[next] == 0xff) next++;
  if (next >= this->size || this->data[next] == 0xff) return false;
  code = this->data[next];
  this->at = next + 1;
  return true;
}

bool
PyxMarkerReader::segment(const unsigned char *& body, size_t & bodysize)
{
  if (this->left() < 2) return false;
  const size_t length = u16(this->data + this->at);
  // The length counts its own two bytes: 00 0b gives a body of 9 bytes, 00 02 an empty one.
  if (length < 2 || length > this->left()) return false;
  body = this->data + this->at + 2;
  bodysize = length - 2;
  this->at += length;
  return true;
}

bool
PyxMarkerReader::skipEntropyCodedData(void)
{
  for (size_t next = this->at; next + 1 < this->size; next++) {
    if (this->data[next] != 0xff) continue;
    const unsigned char code = this->data[next + 1];
    // After 0xff 0xff the second byte is looked at again, as it may itself start the marker.
    if (code == 0x00 || code == 0xff || (code >= 0xd0 && code <= 0xd7)) continue;
    this->at = next;
    return true;
  }
  this->at = this->size;
  return false;
}
