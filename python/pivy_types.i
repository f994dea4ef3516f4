// The Coin classes of Pivy's module pivy.coin that our classes derive
// from or take, declared for SWIG only (Debian ships Pivy without its
// interface files). %import makes SWIG name them pivy.coin.X in the
// proxies and share their type records with Pivy's at run time: the
// modules meet in SWIG's common type table, so a pointer of ours passes
// where Pivy expects its base class, and Pivy's casts find our classes.

%module(package="pivy") coin

// As in Pivy: a proxy made by a constructor holds a reference.
%feature("ref") SoBase "$this->ref();"
%feature("unref") SoBase "$this->unref();"

typedef int SbBool;
class SoType {};
class SbName {};
class SbString {};
class SbVec3f {};
class SbVec3s {};
class SbBox3f {};
class SbBox3s {};
class SbColor {};
class SbViewportRegion {};
class SoAction {};
class SoGLRenderAction : public SoAction {};
class SoState {};
class SoBase {};
class SoFieldContainer : public SoBase {};
class SoNode : public SoFieldContainer {};
class SoGroup : public SoNode {};
class SoSeparator : public SoGroup {};
class SoShape : public SoNode {};
class SoVertexShape : public SoShape {};
class SoNonIndexedShape : public SoVertexShape {};
class SoIndexedShape : public SoVertexShape {};
class SoFaceSet : public SoNonIndexedShape {};
class SoTriangleStripSet : public SoNonIndexedShape {};
class SoIndexedFaceSet : public SoIndexedShape {};
class SoIndexedTriangleStripSet : public SoIndexedShape {};
class SoDetail {};
class SoPickedPoint {};
