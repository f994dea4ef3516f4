#ifndef ORVANE_SOWINDOWLEVEL_H
#define ORVANE_SOWINDOWLEVEL_H

/* Orvane: volume rendering for Coin. */

#include <DarezoZid/Basic.h>

/*
  A window given as its width and level (its centre), as radiology
  gives it, and the common CT windows by name, in Hounsfield units.
  The window spans level - width / 2 to level + width / 2.
*/
class ORVANE_API SoWindowLevel {
public:
  // The window low to high of width `width` (> 0) around `level`.
  static void toWindow(double width, double level, double & low, double & high);

  // The CT window called `name` (brain, bone, lung, abdomen,
  // mediastinum; any case). FALSE, the values untouched, for any other.
  static SbBool findCTWindow(const char * name, double & width, double & level);

  // The names findCTWindow() knows, "brain, bone, ..." in table order
  // with each one's width,level: "brain (80,40), bone (2000,500), ...".
  static const char * getCTWindowList(void);
};

#endif /* !ORVANE_SOWINDOWLEVEL_H */
