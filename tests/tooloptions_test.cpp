// The tools' command line against the library: every predefined colour
// map of SoTransferFunction's enumeration is a --colormap value and
// named in the help, and the help names every format of the build.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include <Inventor/SbName.h>

#include <DarezoZid/nodes/SoTransferFunction.h>

#include "DarezoZid/readers/PyxVolumeFileFormat.h"

#include "Options.h"

using namespace orvane_tools;

TEST(ToolOptions, EveryPredefinedMapIsAColormapNamedInTheHelp)
{
  SoTransferFunction * node = new SoTransferFunction;
  node->ref();
  const std::string help = optionHelp(TOOL_RENDER);
  std::set<int> maps;
  for (int i = 0; i < node->predefColorMap.getNumEnums(); i++) {
    SbName name;
    const int value = node->predefColorMap.getEnum(i, name);
    if (value == SoTransferFunction::NONE) continue;
    maps.insert(value);
    Options options;
    EXPECT_TRUE(setColormap(options, name.getString())) << name.getString();
    EXPECT_EQ(options.colormap, value) << name.getString();
    EXPECT_NE(help.find(name.getString()), std::string::npos) << name.getString();
  }
  // One name each, and the default's: GRAY is GREY's other name.
  EXPECT_EQ(colormapNames().size(), maps.size() + 1);
  node->unref();
}

// Without --colormap the look is the linear grey ramp, which has a name
// of its own to go back to (the viewer's panel lists it), and the
// library's GREY map stays what --colormap GREY gives.
TEST(ToolOptions, DefaultColormapIsTheLinearGreyRamp)
{
  Options options;
  EXPECT_EQ(options.colormap, int(PyxLookMaps::LINEAR_GREY));
  EXPECT_EQ(options.colormapname, "LINEAR_GREY");
  EXPECT_EQ(colormapNames().front(), "LINEAR_GREY");
  EXPECT_NE(optionHelp(TOOL_RENDER).find("LINEAR_GREY (the default"), std::string::npos);
  for (int entry : { 0, 64, 128, 255 }) {
    EXPECT_FLOAT_EQ(PyxLookMaps::colourOverBlack(options.colormap, entry)[1], entry / 255.0f) << entry;
  }
  ASSERT_TRUE(setColormap(options, "grey"));
  EXPECT_EQ(options.colormap, int(SoTransferFunction::GREY));
  EXPECT_NEAR(PyxLookMaps::colourOverBlack(options.colormap, 128)[1] * 255.0f, 92.0f, 0.5f);
  ASSERT_TRUE(setColormap(options, "linear-grey"));
  EXPECT_EQ(options.colormap, int(PyxLookMaps::LINEAR_GREY));
}

TEST(ToolOptions, InputHelpNamesEveryFormatOfTheBuild)
{
  const std::string formats = PyxVolumeFileFormat::describeFormats("");
  for (size_t i = 0; i < PyxVolumeFileFormat::count(); i++) {
    const PyxVolumeFormat & format = PyxVolumeFileFormat::format(i);
    EXPECT_NE(formats.find(std::string(format.name) + " ("), std::string::npos) << format.name;
    for (const char * const * suffix = format.suffixes; *suffix; suffix++) {
      EXPECT_NE(PyxVolumeFileFormat::suffixPatterns().find(std::string("*") + *suffix),
                std::string::npos) << *suffix;
    }
  }
}
