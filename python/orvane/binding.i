// orvane.binding: the library's node classes as Pivy classes, and the
// native half of the orvane package (buffers, headless rendering,
// message capture).

%module(package="orvane") binding

%{
#include <Inventor/SbBox3f.h>
#include <Inventor/nodes/SoSeparator.h>
#include <DarezoZid/nodes/SoObliqueSlice.h>
#include <DarezoZid/nodes/SoOrthoSlice.h>
#include <DarezoZid/nodes/SoTransferFunction.h>
#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeFaceSet.h>
#include <DarezoZid/nodes/SoVolumeIndexedFaceSet.h>
#include <DarezoZid/nodes/SoVolumeIndexedTriangleStripSet.h>
#include <DarezoZid/nodes/SoVolumeRayCast.h>
#include <DarezoZid/nodes/SoVolumeRender.h>
#include <DarezoZid/nodes/SoVolumeRendering.h>
#include <DarezoZid/nodes/SoVolumeSkin.h>
#include <DarezoZid/nodes/SoVolumeTriangleStripSet.h>
#include <DarezoZid/misc/SoHeadlessRenderer.h>
#include <DarezoZid/misc/SoVolumeScene.h>
#include "PythonBridge.h"
%}

%import "pivy_types.i"

// Fields are not declared here: Pivy's SoFieldContainer finds them by
// name (node.composition, node.fileName = ...), for our nodes as for its
// own.

class SoVolumeRendering : public SoNode {
public:
  static SoType getClassTypeId(void);
  enum HW_Feature { HW_VOLUMEPRO, HW_3DTEXMAP, HW_TEXCOLORMAP, HW_TEXCOMPRESSION };
  enum HW_SupportStatus { NO, YES, UNKNOWN };
protected:
  SoVolumeRendering(void);
};

class SoVolumeData : public SoVolumeRendering {
public:
  static SoType getClassTypeId(void);
  SoVolumeData(void);
  enum StorageHint { AUTO, TEX2D_MULTI, TEX2D = TEX2D_MULTI, TEX3D, MEMORY, VOLUMEPRO, TEX2D_SINGLE };
  enum DataType { UNSIGNED_8BIT, UNSIGNED_16BIT };
  void setVolumeSize(const SbBox3f & size);
  SbBox3f getVolumeSize(void) const;
};

class SoTransferFunction : public SoVolumeRendering {
public:
  static SoType getClassTypeId(void);
  SoTransferFunction(void);
  enum PredefColorMap { NONE = 0, GREY = 1, GRAY = GREY, TEMPERATURE = 2, PHYSICS = 3,
                        STANDARD = 4, GLOW = 5, BLUE_RED = 6, SEISMIC = 7 };
  enum ColorMapType { ALPHA = 0, LUM_ALPHA = 1, RGBA = 2 };
  void reMap(int low, int high);
};

class SoVolumeRender : public SoShape {
public:
  static SoType getClassTypeId(void);
  SoVolumeRender(void);
  enum Interpolation { NEAREST, LINEAR };
  enum Composition { MAX_INTENSITY, SUM_INTENSITY, ALPHA_BLENDING };
  enum NumSlicesControl { ALL, MANUAL, AUTOMATIC };
};

class SoVolumeRayCast : public SoShape {
public:
  static SoType getClassTypeId(void);
  SoVolumeRayCast(void);
  enum Interpolation { NEAREST, LINEAR };
  enum Composition { MAX_INTENSITY, SUM_INTENSITY, ALPHA_BLENDING, MIN_INTENSITY };
};

class SoOrthoSlice : public SoShape {
public:
  static SoType getClassTypeId(void);
  SoOrthoSlice(void);
  enum Axis { X, Y, Z };
  enum Interpolation { NEAREST, LINEAR };
  enum AlphaUse { ALPHA_AS_IS, ALPHA_OPAQUE, ALPHA_BINARY };
  enum ClippingSide { FRONT, BACK };
};

class SoObliqueSlice : public SoShape {
public:
  static SoType getClassTypeId(void);
  SoObliqueSlice(void);
  enum Interpolation { NEAREST, LINEAR };
  enum AlphaUse { ALPHA_AS_IS, ALPHA_OPAQUE, ALPHA_BINARY };
};

class SoVolumeSkin : public SoShape {
public:
  static SoType getClassTypeId(void);
  SoVolumeSkin(void);
};

class SoVolumeFaceSet : public SoFaceSet {
public:
  static SoType getClassTypeId(void);
  SoVolumeFaceSet(void);
};

class SoVolumeIndexedFaceSet : public SoIndexedFaceSet {
public:
  static SoType getClassTypeId(void);
  SoVolumeIndexedFaceSet(void);
};

class SoVolumeTriangleStripSet : public SoTriangleStripSet {
public:
  static SoType getClassTypeId(void);
  SoVolumeTriangleStripSet(void);
};

class SoVolumeIndexedTriangleStripSet : public SoIndexedTriangleStripSet {
public:
  static SoType getClassTypeId(void);
  SoVolumeIndexedTriangleStripSet(void);
};

// The graph comes with a reference of its proxy's own, so that it lives
// as long as Python holds it, also after the scene.
%newobject SoVolumeScene::getSceneGraph;

class SoVolumeScene {
public:
  SoVolumeScene(void);
  ~SoVolumeScene();
  void setVolume(SoVolumeData * data);
  SoVolumeData * getVolume(void) const;
  void setComposition(SoVolumeRayCast::Composition composition);
  void setColorMap(SoTransferFunction::PredefColorMap map);
  void setOpacity(float opacity);
  void setValueMapping(double slope, double intercept);
  void setWindow(double low, double high);
  void setDefaultWindow(void);
  void setUpAxis(int axis, int sign);
  void setViewAngles(float azimuth, float elevation);
  void setOrthographic(SbBool flag);
  SoSeparator * getSceneGraph(void);
};

%extend SoVolumeScene {
  // The window in the data's units, as (low, high).
  PyObject * window(void) {
    double low = 0.0, high = 0.0;
    $self->getWindow(low, high);
    return Py_BuildValue("(dd)", low, high);
  }
}

class SoHeadlessRenderer {
public:
  enum Platform { AUTO, EGL, GLX };
  ~SoHeadlessRenderer();
  SbBool isValid(void) const;
  void setBackgroundColor(const SbColor & color);
  void setBackgroundAlpha(float alpha);
  SbBool render(SoNode * scene);
};

%extend SoHeadlessRenderer {
  SoHeadlessRenderer(int width, int height) {
    return new SoHeadlessRenderer(SbViewportRegion(short(width), short(height)));
  }
  void setSize(int width, int height) {
    $self->setViewportRegion(SbViewportRegion(short(width), short(height)));
  }
  void setBackground(float r, float g, float b, float alpha) {
    $self->setBackgroundColor(SbColor(r, g, b));
    $self->setBackgroundAlpha(alpha);
  }
  const char * error(void) { return $self->getError().getString(); }
  const char * platform(void) {
    return $self->getPlatform() == SoHeadlessRenderer::GLX ? "GLX" : "EGL";
  }
  // The last image's RGBA bytes, bottom row first.
  PyObject * pixels(void) {
    const unsigned char * bytes = $self->getBuffer();
    if (!bytes) Py_RETURN_NONE;
    const SbVec2s size = $self->getViewportRegion().getViewportSizePixels();
    return PyBytes_FromStringAndSize(reinterpret_cast<const char *>(bytes),
                                     Py_ssize_t(size[0]) * size[1] * 4);
  }
}

// The native half of the package; the Python half in __init__.py checks
// the arguments and turns messages into warnings and exceptions.
%inline %{
void initLibrary(PyObject * warningcategory) { orvane_python::initLibrary(warningcategory); }
void collect(int change) { orvane_python::collect(change); }
PyObject * takeMessages(void) { return orvane_python::takeMessages(); }
%}

%extend SoVolumeData {
  // Shows the buffer of `array` (C-contiguous, 3 dimensions, 8 or 16
  // bits, x varying fastest) without copying it, keeping it alive for
  // as long as the node lives.
  PyObject * setArray(PyObject * array, int bits) {
    return orvane_python::setVolumeBuffer($self, array, bits);
  }
  // The voxels as bytes (x fastest), or None without any.
  PyObject * voxelBytes(void) {
    SbVec3s dimensions(0, 0, 0);
    void * data = NULL;
    SoVolumeData::DataType type = SoVolumeData::UNSIGNED_8BIT;
    if (!$self->getVolumeData(dimensions, data, type) || !data) Py_RETURN_NONE;
    const Py_ssize_t count = Py_ssize_t(dimensions[0]) * dimensions[1] * dimensions[2];
    return PyBytes_FromStringAndSize(static_cast<const char *>(data),
                                     count * (type == SoVolumeData::UNSIGNED_8BIT ? 1 : 2));
  }
  // The reader's metadata, as a dict.
  PyObject * readerInfo(void) { return orvane_python::readerInfo($self); }
}
