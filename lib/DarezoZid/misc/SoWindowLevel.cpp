/*
 * Turns a window's width and level into its low and high ends, and finds named CT presets in one
 * table that also supplies the printable list.
 */
#include <DarezoZid/misc/SoWindowLevel.h>

#include <cstdio>
#include <string>
#include <strings.h>

namespace {

struct CTWindow {
  const char * name;
  double width, level;
};

// The windows radiology reads CT through (Hounsfield units).
const CTWindow CT_WINDOWS[] = {
  { "brain", 80.0, 40.0 },
  { "bone", 2000.0, 500.0 },
  { "lung", 1500.0, -600.0 },
  { "abdomen", 400.0, 50.0 },
  { "mediastinum", 350.0, 50.0 },
};

std::string
make_list(void)
{
  std::string list;
  for (const CTWindow & window : CT_WINDOWS) {
    char entry[64];
    snprintf(entry, sizeof(entry), "%s%s (%g,%g)", list.empty() ? "" : ", ", window.name,
             window.width, window.level);
    list += entry;
  }
  return list;
}

} // namespace

// The level is the middle of the window: "brain", width 80 and level 40, gives low 0 and high 80.
void
SoWindowLevel::toWindow(double width, double level, double & low, double & high)
{
  low = level - width / 2.0;
  high = level + width / 2.0;
}

// Case is ignored. For a null or unknown name, width and level keep the caller's values.
SbBool
SoWindowLevel::findCTWindow(const char * name, double & width, double & level)
{
  if (!name) return FALSE;
  for (const CTWindow & window : CT_WINDOWS) {
    if (strcasecmp(name, window.name) == 0) {
      width = window.width;
      level = window.level;
      return TRUE;
    }
  }
  return FALSE;
}

const char *
SoWindowLevel::getCTWindowList(void)
{
  // Built on the first call and kept, so the returned pointer stays valid afterwards.
  static const std::string list = make_list();
  return list.c_str();
}
