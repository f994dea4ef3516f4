#ifndef ORVANE_PYTHONBRIDGE_H
#define ORVANE_PYTHONBRIDGE_H

// What the orvane module does in C++: the library's initialisation in
// the Coin that Pivy loaded, the capture of the library's messages, and
// numpy buffers shown by volume data nodes.

#include <Python.h>

class SoVolumeData;

namespace orvane_python {

// Initialises the library once; its messages from then on are kept for
// takeMessages() while collecting, else issued at once as warnings of
// `category`.
void initLibrary(PyObject * category);
// Collecting is counted: +1 at the start of a call of the package, -1
// at its end.
void collect(int change);
// The library's messages kept since the last call: a list of
// (severity, source, text), severity "error", "warning" or "info".
PyObject * takeMessages(void);

// Shows the buffer of `array` in `node` without a copy. None, or raises
// ValueError.
PyObject * setVolumeBuffer(SoVolumeData * node, PyObject * array, int bits);
// The metadata of the node's reader as a dict.
PyObject * readerInfo(SoVolumeData * node);

} // namespace orvane_python

#endif // !ORVANE_PYTHONBRIDGE_H
