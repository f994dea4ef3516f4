/*
 * Abstract base of the volume data and transfer function nodes, and home of library-wide switches.
 * The switches are static, so a change affects the whole process and not one scene.
 */
#ifndef ORVANE_SOVOLUMERENDERING_H
#define ORVANE_SOVOLUMERENDERING_H

/* Orvane: volume rendering for Coin. */

#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoSubNode.h>
#include <DarezoZid/Basic.h>

class ORVANE_API SoVolumeRendering : public SoNode {
  typedef SoNode inherited;

  SO_NODE_ABSTRACT_HEADER(SoVolumeRendering);

public:
  /* Unlike initClass(), not tied by Coin convention to registering this single class. */
  static void init(void);
  static void initClass(void);

  enum HW_Feature {
    HW_VOLUMEPRO,
    HW_3DTEXMAP,
    HW_TEXCOLORMAP,
    HW_TEXCOMPRESSION
  };

  /* UNKNOWN is 2 and so counts as true: compare with YES instead of testing the result as a
     boolean. */
  enum HW_SupportStatus {
    NO,
    YES,
    UNKNOWN
  };

  HW_SupportStatus isSupported(HW_Feature feature);

  static void setReadAlternateRep(SbBool flag);
  static SbBool getReadAlternateRep(void);
  static void setWriteAlternateRep(SbBool flag);
  static SbBool getWriteAlternateRep(void);

  static void setDelayedRendering(SbBool flag);
  static SbBool getDelayedRendering(void);

protected:
  SoVolumeRendering(void);
  virtual ~SoVolumeRendering();
};

#endif /* !ORVANE_SOVOLUMERENDERING_H */
