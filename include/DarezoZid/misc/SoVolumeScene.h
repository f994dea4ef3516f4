/*
 * Keeps the settings for showing one volume and gives them as a scene graph, which a caller can
 * hand to a render action. The volume, colours, window and view are set separately, and
 * getSceneGraph() returns the root.
 */
#ifndef ORVANE_SOVOLUMESCENE_H
#define ORVANE_SOVOLUMESCENE_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/SbVec3f.h>
#include <DarezoZid/Basic.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeRayCast.h>

class SbViewportRegion;
class SoSeparator;
class SoVolumeData;
class SoVolumeSceneP;

class ORVANE_API SoVolumeScene {
public:
  SoVolumeScene(void);
  ~SoVolumeScene();

  void setVolume(SoVolumeData * data);
  SoVolumeData * getVolume(void) const;

  void setComposition(SoVolumeRayCast::Composition composition);
  SoVolumeRayCast::Composition getComposition(void) const;
  void setColorMap(SoTransferFunction::PredefColorMap map);
  SoTransferFunction::PredefColorMap getColorMap(void) const;
  void setOpacity(float opacity);

  /* Takes a slope and intercept like those of SoVRMedicalFileReader::getValueMapping(), where
     voxel v stands for v * slope + intercept: with slope 2 and intercept -1000, voxel 600 stands
     for 200. */
  void setValueMapping(double slope, double intercept);
  void setWindow(double low, double high);
  void setDefaultWindow(void);
  void getWindow(double & low, double & high) const;

  void setUpAxis(int axis, int sign);
  void setViewAngles(float azimuth, float elevation);
  void setOrthographic(SbBool flag);

  SoSeparator * getSceneGraph(void);
  SbVec3f getViewDirection(void) const;


private:
  SoVolumeScene(const SoVolumeScene &);
  SoVolumeScene & operator=(const SoVolumeScene &);

  SoVolumeSceneP * pimpl;
};

#endif /* !ORVANE_SOVOLUMESCENE_H */
