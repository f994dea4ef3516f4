/*
 * Property node that supplies a volume to the shapes after it in the scene. The voxels come from
 * memory through setVolumeData() or from a reader, and the action overrides bring the node into
 * each traversal. Further calls set page size, texture memory and sub-sampling, report on the
 * values, or derive new volume nodes from this one.
 */
#ifndef ORVANE_SOVOLUMEDATA_H
#define ORVANE_SOVOLUMEDATA_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFEnum.h>
#include <Inventor/fields/SoSFString.h>
#include <Inventor/fields/SoSFVec3f.h>
#include <Inventor/SbBox3f.h>
#include <Inventor/SbBox3s.h>
#include <Inventor/SbVec3s.h>
#include <DarezoZid/nodes/SoVolumeRendering.h>

class SoVolumeReader;
class SoState;
class SoTransferFunction;

class ORVANE_API SoVolumeData : public SoVolumeRendering {
  typedef SoVolumeRendering inherited;

  SO_NODE_HEADER(SoVolumeData);

public:
  static void initClass(void);
  SoVolumeData(void);

  enum StorageHint {
    AUTO,
    TEX2D_MULTI,
    /* Shares the value 1 with TEX2D_MULTI, so TEX3D continues at 2. */
    TEX2D = TEX2D_MULTI,
    TEX3D,
    MEMORY,
    VOLUMEPRO,
    TEX2D_SINGLE
  };

  enum DataType {
    UNSIGNED_8BIT,
    UNSIGNED_16BIT
  };

  enum SubMethod {
    NEAREST,
    MAXIMUM,
    AVERAGE
  };

  enum OverMethod {
    NONE,
    CONSTANT,
    LINEAR,
    CUBIC
  };

  SoSFString fileName;
  SoSFEnum storageHint;
  SoSFBool usePalettedTexture;
  SoSFBool useSharedPalettedTexture;
  SoSFBool useCompressedTexture;
  /* The two corners are separate fields, so changing them one by one passes through a mixed box:
     going from 0..1 to 5..6, min is briefly 5 while max is still 1. */
  SoSFVec3f volumeboxmin;
  SoSFVec3f volumeboxmax;

  /* data is untyped, so type decides how much memory is read: 8 x 8 x 8 voxels are 512 bytes at 8
     bits and 1024 at 16 bits. */
  void setVolumeData(const SbVec3s & dimensions, void * data,
                     SoVolumeData::DataType type = SoVolumeData::UNSIGNED_8BIT,
                     int significantbits = 0);
  SbBool getVolumeData(SbVec3s & dimensions, void *& data,
                       SoVolumeData::DataType & type,
                       int * significantbits = NULL);
  uint32_t getVoxelValue(const SbVec3s & voxelpos) const;

  void setVolumeSize(const SbBox3f & size);
  SbBox3f getVolumeSize(void) const;

  void setPageSize(int size);
  void setPageSize(const SbVec3s & size);
  const SbVec3s & getPageSize(void) const;

  /* A SoVolumeReader cannot be copied, so the node works with the caller's own object, which must
     live as long as the node uses it. */
  void setReader(SoVolumeReader & reader);
  SoVolumeReader * getReader(void);

  void setTexMemorySize(int megatexels);
  int getTexMemorySize(void) const;

  SbBool getMinMax(int & min, int & max);
  /* The array comes back through a reference to a pointer, so the caller supplies no storage, and
     length bounds what may be read. */
  SbBool getHistogram(int & length, int *& histogram);
  /* The result is a separate node. Its destructor is protected, so release it with ref() and
     unref(), not delete. */
  SoVolumeData * subSetting(const SbBox3s & region);
  /* One call can shrink one axis and enlarge another, as from 64 x 64 x 64 to 32 x 64 x 128, hence
     a method for each direction. */
  SoVolumeData * reSampling(const SbVec3s & dimensions,
                            SoVolumeData::SubMethod submethod,
                            SoVolumeData::OverMethod overmethod = NONE);

  void updateRegions(const SbBox3s * region, int num);
  void loadRegions(const SbBox3s * region, int num, SoState * state,
                   SoTransferFunction * transferfunction);

  void enableSubSampling(SbBool enable);
  SbBool isSubSamplingEnabled(void) const;
  void enableAutoSubSampling(SbBool enable);
  SbBool isAutoSubSamplingEnabled(void) const;
  void enableAutoUnSampling(SbBool enable);
  SbBool isAutoUnSamplingEnabled(void) const;
  void unSample(void);
  void setSubSamplingMethod(SoVolumeData::SubMethod method);
  SoVolumeData::SubMethod getSubSamplingMethod(void) const;
  void setSubSamplingLevel(const SbVec3s & roi, const SbVec3s & secondary);
  void getSubSamplingLevel(SbVec3s & roi, SbVec3s & secondary) const;

  virtual void doAction(SoAction * action);
  virtual void GLRender(SoGLRenderAction * action);
  virtual void callback(SoCallbackAction * action);
  virtual void getBoundingBox(SoGetBoundingBoxAction * action);
  virtual void pick(SoPickAction * action);

protected:
  virtual ~SoVolumeData();

private:
  friend class SoVolumeDataP;
  class SoVolumeDataP * pimpl;
};

#endif /* !ORVANE_SOVOLUMEDATA_H */
