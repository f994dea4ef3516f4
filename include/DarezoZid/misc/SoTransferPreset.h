#ifndef ORVANE_SOTRANSFERPRESET_H
#define ORVANE_SOTRANSFERPRESET_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbString.h>
#include <DarezoZid/Basic.h>

class SoTransferFunction;
class SoTransferPresetP;

/*
  A transfer function in the data's units (Hounsfield units for CT):
  colour and opacity points, linear between them and constant beyond
  the first and the last, moved along the values by a shift. It fills
  an SoTransferFunction's colorMap (predefColorMap NONE, RGBA), so a
  scene file written afterwards holds the look.

  The opacity of a point is that of one voxel's length, which the ray
  caster corrects for its sampling distance. A preset may ask for
  gradient shading, with its ambient, diffuse and specular strengths
  (by default 0.4, 0.6 and 0.2), and
  for a maximum intensity projection instead of alpha blending.

  Built in: CT-Bone, CT-Soft-Tissue, CT-Lung, CT-Angio, CT-MIP,
  MR-Default, MR-Angio, Grey-Ramp (a linear grey ramp over the window:
  its points are fractions of the window, not data values).

  A preset file is text, one statement a line, '#' starting a comment:
    name    NAME                  (optional)
    units   data | window         (default data: values in data units;
                                   window: 0 to 1 across the window)
    shading on | off | A D S      (default off; on: 0.4 0.6 0.2;
                                   A D S: ambient, diffuse and
                                   specular strengths in [0, 1])
    composition alpha | mip       (default alpha)
    point   VALUE R G B A         (at least two, VALUE increasing,
                                   R G B A in [0, 1])
*/
class ORVANE_API SoTransferPreset {
public:
  SoTransferPreset(void);
  SoTransferPreset(const SoTransferPreset & other);
  SoTransferPreset & operator=(const SoTransferPreset & other);
  ~SoTransferPreset();

  // The built-in preset `name` (any case) into this; FALSE for none.
  SbBool setBuiltIn(const char * name);
  // "CT-Bone, CT-Soft-Tissue, ...".
  static const char * getBuiltInNames(void);

  // Reads a preset file; on failure FALSE with the file, line and cause
  // in error, this preset unchanged.
  SbBool readFile(const char * path, SbString & error);

  const SbString & getName(void) const;
  // Added to every point's value (in the preset's units).
  void setShift(double shift);
  double getShift(void) const;
  SbBool isShaded(void) const;
  // Whether shaded, and the ambient, diffuse and specular strengths.
  SbBool getShading(float strengths[3]) const;
  // The strengths of 'shading on' and of the shaded built-in presets.
  static void getDefaultShading(float strengths[3]);
  SbBool isProjection(void) const;
  // Whether the points are fractions of the window, not data values.
  SbBool isWindowRelative(void) const;

  // The colour and opacity at `value`, shifted.
  void evaluate(double value, float rgba[4]) const;

  // Fills transfer's colorMap with 256 RGBA entries, entry i showing the
  // data value first + i * (last - first) / 255 (the window the voxels
  // were made through), and sets predefColorMap NONE.
  void fillColorMap(SoTransferFunction * transfer, double first, double last) const;

private:
  SoTransferPresetP * pimpl;
};

#endif /* !ORVANE_SOTRANSFERPRESET_H */
