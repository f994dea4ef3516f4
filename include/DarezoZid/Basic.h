#ifndef ORVANE_BASIC_H
#define ORVANE_BASIC_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbBasic.h>

/* ORVANE_API marks the classes the shared library exports: the classes
   of the public headers. Everything else is compiled hidden. */
#if defined(_WIN32)
#  if defined(ORVANE_MAKE_DLL)
#    define ORVANE_API __declspec(dllexport)
#  else
#    define ORVANE_API __declspec(dllimport)
#  endif
#else
#  define ORVANE_API __attribute__((visibility("default")))
#endif

#define ORVANE_MAJOR_VERSION 2
#define ORVANE_MINOR_VERSION 0

#endif /* !ORVANE_BASIC_H */
