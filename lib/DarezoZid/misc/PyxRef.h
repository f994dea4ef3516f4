#ifndef ORVANE_PYXREF_H
#define ORVANE_PYXREF_H

/* Orvane: volume rendering for Coin. */

#include <cstddef>

// A counted reference to an object with its own ref() and unref(), such
// as a colour table, a texture object or a Coin node: holding one keeps
// the object alive, and assigning or destroying the holder gives the
// reference back. The new object is referenced before the old one is
// released, so assigning the object already held is safe.
template <class T>
class PyxRef {
public:
  PyxRef(T * object = NULL) : object(object) { if (object) object->ref(); }
  PyxRef(const PyxRef & other) : PyxRef(other.object) { }
  ~PyxRef() { if (this->object) this->object->unref(); }

  PyxRef & operator=(T * other) {
    if (other) other->ref();
    if (this->object) this->object->unref();
    this->object = other;
    return *this;
  }
  PyxRef & operator=(const PyxRef & other) { return *this = other.object; }

  T * get(void) const { return this->object; }
  T * operator->(void) const { return this->object; }
  T & operator*(void) const { return *this->object; }
  operator T * (void) const { return this->object; }

private:
  T * object;
};

#endif /* !ORVANE_PYXREF_H */
