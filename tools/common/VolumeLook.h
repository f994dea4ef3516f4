#ifndef ORVANE_TOOLS_VOLUMELOOK_H
#define ORVANE_TOOLS_VOLUMELOOK_H

// How the tools show a volume they build the scene for: the transfer
// function and shape node set up from the options, their per-view
// updates, and the finishing of the rendered pixels.
//
// - alpha: each entry takes the map's colour over black, c(i), and an
//   opacity that rises with the value, o(i) = opacity * air(i) * i/255
//   for one voxel's length, corrected for the distance between the
//   slices along the view so that neither the slice count nor the slice
//   axis changes the picture: 1 - (1 - o)^(distance / voxel).
// - mip and sum: the stack is drawn through a grey ramp (entry i gives
//   i/255) into a float image over black; each pixel's projection g then
//   takes the map's colour, c(g) * air(g) + background * (1 - air(g)).
//   sum takes the integral along the ray (the sum times the distance
//   between the slices along it) over the box's diagonal, so that
//   neither the slices nor the axis of a 2D stack change it, and scales
//   the first image's brightest pixel to the map's last entry.
// - slices and the skin: drawn opaque through the grey ramp, c(g) for
//   dark voxels too; the background shows only beside them, where they
//   leave the framebuffer's alpha 0.
// air(i) is 0 up to 5% of the map and 1 from 15%, linear in between: air
// stays transparent.
//
// With the ray caster (--renderer raycast, where the context can cast
// rays) the library does what the slices need finishing for: the table
// holds c(i) and o(i) for one voxel, which the caster corrects for its
// sample distance; mip and sum are classified by the caster through
// c(g) with opacity air(g), premultiplied over the background; sum's
// scale is learnt from a first image drawn through a grey ramp, which is
// drawn again (againForScale()). The picture is read back as it is.

#include <cstdint>
#include <vector>

#include <Inventor/SbBox.h>
#include <Inventor/SbLinear.h>
#include <Inventor/SbViewVolume.h>

#include <Inventor/C/glue/gl.h>

#include "Options.h"
#include "DarezoZid/misc/PyxPatientPlacement.h"

class SoNode;
class SoTransferFunction;

namespace orvane_tools {

class VolumeLook {
public:
  // box: the data node's; placement: how it lies in the world.
  VolumeLook(const Options & options, const SbVec3s & dimensions, const SbBox3f & box,
             const PyxPatientPlacement & placement = PyxPatientPlacement());
  ~VolumeLook();
  VolumeLook(const VolumeLook &) = delete;
  VolumeLook & operator=(const VolumeLook &) = delete;

  // The nodes to place after the data node; referenced by the look.
  SoTransferFunction * getTransferFunction(void) const { return this->transfer; }
  SoNode * getShape(void) const { return this->shape; }

  // Learns which textures the volume is drawn with in glue's context
  // (current), deciding between 2D and 3D textures if the library has
  // not yet: the slices lie differently. Call before the first frame.
  void chooseTextures(const cc_glglue * glue);

  // Adapts the transfer function to a view along `direction` (world
  // space, taken into the box by the placement). Call before each frame.
  void prepareView(const SbVec3f & direction);
  // The view's projection and the image's size, for the rays of a
  // perspective view, which cross the slices more slanted than the
  // view's axis does away from it: sum weights each pixel by its ray's
  // slant. Call before finish(); without it every ray is taken as the
  // axis (as for an orthographic view).
  void setViewVolume(const SbViewVolume & volume, int width, int height);

  // The options the look was made from have changed (composition,
  // colour map, preset, opacity, shading): the transfer function and
  // the shape follow, from the next frame on. The shape's kind stays.
  void optionsChanged(void);
  // The voxel values low to high (low < high) span the map: only the
  // transfer function changes, not the voxels. Either end may lie beyond
  // the voxels' 0 to 255, for a window wider than the one the voxels
  // were made with. 0 to 255 at first.
  void setEntryWindow(float low, float high);

  // The data values (the file's units) of voxel entries 0 and 255, which
  // a preset's points are in. 0 and 255 at first.
  void setEntryValues(double first, double last);
  // The data values the map's first and last entries show now, through
  // the entry window: what a colour legend spans.
  void getShownWindow(double & low, double & high) const;

  // The entry window and the entry values of `other`, a look of the same
  // voxels in another view, so that both show them alike.
  void takeWindowOf(const VolumeLook & other);

  // The volume drawn with 1/divisor of the slices the options ask for
  // (1: all of them) from the next frame on, the opacity corrected for
  // the wider spacing: a quicker, coarser picture while the user turns
  // the view. Slices and the skin stay as they are.
  void setSliceDivisor(int divisor);
  int getSliceDivisor(void) const { return this->slicedivisor; }

  // The colour to clear the image to before the volume is drawn.
  SbVec3f clearColour(const float background[3]) const;

  // Turns the drawn float RGBA pixels into RGBA bytes (alpha 255).
  void finish(const std::vector<float> & drawn, const float background[3],
              std::vector<uint8_t> & image);
  // Whether the last finish() only learnt the scale of a ray-cast sum:
  // the frame is to be drawn again.
  bool againForScale(void) const { return this->scalelearnt; }
  // Whether rays are cast (known after chooseTextures()).
  bool castsRays(void) const { return this->castsrays; }

  // The map's colour of entry i over black, c(i), components in [0, 1].
  SbVec3f mapColour(int entry) const;
  // air(i) of the entry's value.
  static float air(float value);
  // How much a projected value in [0, 1] covers the background: air(),
  // or the preset's opacity.
  float cover(float value) const;

private:
  // Slices, mip and sum are drawn grey and coloured afterwards.
  bool drawsProjection(void) const;
  // A slice or the skin rather than the volume.
  bool drawsSurface(void) const;
  void makeTransferFunction(void);
  void makeShape(void);
  void updateMaps(void);
  // The value in [0, 1] that voxel value `entry` shows, through the
  // entry window.
  float entryValue(int entry) const;
  void setAlphaMap(float distance);
  void setRayCastMap(void);
  void followHeadlight(const SbVec3f & unit);
  void applyShading(void);
  // The preset's colours with opacities corrected for `exponent` voxels.
  void setPresetMap(float exponent);
  // The preset's colour and opacity of a value in [0, 1] of the entries.
  void presetAt(float value, float rgba[4]) const;
  int compositionValue(void) const;
  void finishCast(const std::vector<float> & drawn, std::vector<uint8_t> & image);
  float sliceDistance(const SbVec3f & direction) const;
  int stackAxis(const SbVec3f & direction) const;
  // How much farther apart than along the view's axis the ray of pixel
  // p (bottom row first) crosses the slices.
  float raySlant(size_t pixel) const;
  // sum: the mean along the box's diagonal of pixel p's drawn sum.
  float sumMean(float sum, size_t pixel) const;
  // The node's numSlices while divided (0: the options' slices).
  int dividedSlices(void) const;
  float projectionValue(const float * pixel, size_t p);

  const Options & options;
  PyxPatientPlacement placement;
  SbVec3s dimensions;
  SbVec3f boxsize;
  float voxellength;              // the shortest voxel side in world units
  SoTransferFunction * transfer;
  SoNode * shape;
  float mapdistance = -1.0f;      // the slice distance the alpha map was made for
  std::vector<float> alphamap;    // its entries, kept for the next view's update
  float slicedistance = 1.0f;     // between the current view's slices, along the view
  SbVec3f slicenormal = SbVec3f(0.0f, 0.0f, 1.0f);  // theirs, in the box
  float viewcosine = 1.0f;        // of the view's axis to it
  bool rays = false;              // a perspective view: the rays below fan out
  SbVec3f raycorner, rayright, rayup;   // pixel (x, y)'s ray: corner + right x + up y
  int imagewidth = 1;
  bool threed = false;            // view-aligned slices through 3D textures
  int slicedivisor = 1;
  int slicesoption = 0;           // the numSlices drawn: the options', or divided
  float entrylow = 0.0f, entryhigh = float(COLORMAP_ENTRIES - 1);
  double entryfirst = 0.0, entrylast = double(COLORMAP_ENTRIES - 1);
  float sumscale = 0.0f;          // sum: 1 / the first image's brightest sumMean(); 0 until known
  bool castsrays = false;         // the shape is a SoVolumeRayCast that can cast here
  bool scalelearnt = false;
};

} // namespace orvane_tools

#endif // !ORVANE_TOOLS_VOLUMELOOK_H
