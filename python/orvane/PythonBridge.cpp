#include "PythonBridge.h"

#include <set>
#include <string>
#include <vector>

#include <Inventor/SoType.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/sensors/SoNodeSensor.h>

#include <DarezoZid/nodes/SoVolumeData.h>
#include <DarezoZid/nodes/SoVolumeRendering.h>
#include <DarezoZid/readers/SoVRMedicalFileReader.h>
#include <DarezoZid/readers/SoVRVolFileReader.h>

#include "messages/CoinMessage.h"

namespace orvane_python {

namespace {

struct Post {
  SoDebugError::Severity severity;
  std::string source, text;
};

// The Python interpreter's lock is held whenever Coin runs here: Pivy
// and this module call Coin without releasing it.
std::vector<Post> posts;
int collecting = 0;
PyObject * warningcategory = NULL;
std::set<std::string> ourclasses;
SoErrorCB * previoushandler = NULL;
void * previousclosure = NULL;

// Whether the post comes from a class of the library: one of the types
// it registers, its readers, helpers and private classes.
bool
isOurs(const std::string & source)
{
  const std::string name = source.substr(0, source.find("::"));
  return ourclasses.count(name) > 0 || name.compare(0, 3, "Pyx") == 0 ||
    name.compare(0, 4, "SoVR") == 0 || name == "SoVolumeReader" ||
    name == "SoHeadlessRenderer" || name == "SoVolumeScene";
}

void
handleMessage(const SoError * error, void *)
{
  const orvane::CoinMessage message =
    orvane::parseCoinMessage(*static_cast<const SoDebugError *>(error));
  // Coin's GLX glue asks for a GLX context even in an EGL one and says
  // it found none: nothing about the picture.
  if (message.source.compare(0, 7, "glxglue") == 0) return;
  if (!isOurs(message.source)) {
    if (previoushandler) previoushandler(error, previousclosure);
    return;
  }
  if (collecting > 0 || !warningcategory) {
    posts.push_back(Post{ message.severity, message.source, message.text });
    return;
  }
  // Outside the package's calls (a Pivy action, a field set): a warning
  // now. A warning filter that turns it into an error cannot raise
  // from here, so it is dropped rather than left pending.
  const std::string text = message.source + ": " + message.text;
  if (PyErr_WarnEx(warningcategory, text.c_str(), 1) < 0) PyErr_Clear();
}

void
collectOurTypes(int before, int after)
{
  for (int key = before; key < after; key++) {
    const SoType type = SoType::fromKey(uint16_t(key));
    if (!type.isBad()) ourclasses.insert(type.getName().getString());
  }
}

// A numpy buffer shown by a node, released when the node goes.
struct KeptBuffer {
  Py_buffer view;
  SoNodeSensor * sensor;
  SoVolumeData * node;
  bool released;
};

std::vector<KeptBuffer *> keptbuffers;

void
releaseBuffer(KeptBuffer * kept)
{
  if (kept->released) return;
  kept->released = true;
  // At the interpreter's exit the array may already be gone.
  if (Py_IsInitialized()) PyBuffer_Release(&kept->view);
}

void
nodeDying(void * data, SoSensor *)
{
  releaseBuffer(static_cast<KeptBuffer *>(data));
}

// Frees the records of buffers already released; releases the one the
// node shows (it is about to show another).
void
sweepBuffers(SoVolumeData * node)
{
  std::vector<KeptBuffer *> alive;
  for (KeptBuffer * kept : keptbuffers) {
    if (kept->node == node && !kept->released) {
      kept->sensor->detach();
      releaseBuffer(kept);
    }
    if (kept->released) {
      delete kept->sensor;
      delete kept;
    }
    else {
      alive.push_back(kept);
    }
  }
  keptbuffers.swap(alive);
}

PyObject *
tuple3(const SbVec3f & v)
{
  return Py_BuildValue("(ddd)", double(v[0]), double(v[1]), double(v[2]));
}

// Adds value to dict under key and drops the reference.
void
put(PyObject * dict, const char * key, PyObject * value)
{
  if (!value) return;
  PyDict_SetItemString(dict, key, value);
  Py_DECREF(value);
}

} // namespace

void
initLibrary(PyObject * category)
{
  if (category && category != warningcategory) {
    Py_XDECREF(warningcategory);
    Py_INCREF(category);
    warningcategory = category;
  }
  if (!SoVolumeRendering::getClassTypeId().isBad()) return;
  const int before = SoType::getNumTypes();
  SoVolumeRendering::init();
  collectOurTypes(before, SoType::getNumTypes());
  previoushandler = SoDebugError::getHandlerCallback();
  previousclosure = SoDebugError::getHandlerData();
  SoDebugError::setHandlerCallback(handleMessage, NULL);
}

void
collect(int change)
{
  collecting += change;
  if (collecting < 0) collecting = 0;
}

PyObject *
takeMessages(void)
{
  PyObject * list = PyList_New(0);
  for (const Post & post : posts) {
    PyObject * item = Py_BuildValue("(sss)", orvane::severityName(post.severity),
                                    post.source.c_str(), post.text.c_str());
    PyList_Append(list, item);
    Py_DECREF(item);
  }
  posts.clear();
  return list;
}

PyObject *
setVolumeBuffer(SoVolumeData * node, PyObject * array, int bits)
{
  KeptBuffer * kept = new KeptBuffer();
  if (PyObject_GetBuffer(array, &kept->view, PyBUF_ND | PyBUF_C_CONTIGUOUS) < 0) {
    delete kept;
    return NULL;
  }
  const Py_buffer & view = kept->view;
  const Py_ssize_t itemsize = bits / 8;
  bool fits = view.ndim == 3 && view.itemsize == itemsize && (bits == 8 || bits == 16);
  for (int axis = 0; fits && axis < 3; axis++) {
    fits = view.shape[axis] >= 1 && view.shape[axis] <= 32767;
  }
  if (!fits) {
    PyBuffer_Release(&kept->view);
    delete kept;
    PyErr_SetString(PyExc_ValueError,
                    "a volume needs 3 dimensions of 1 to 32767 voxels, of 8 or 16 bits");
    return NULL;
  }
  sweepBuffers(node);
  // numpy's C order (z, y, x): x varies fastest, as the library stores.
  const SbVec3s dimensions(short(view.shape[2]), short(view.shape[1]), short(view.shape[0]));
  node->setVolumeData(dimensions, view.buf,
                      bits == 8 ? SoVolumeData::UNSIGNED_8BIT : SoVolumeData::UNSIGNED_16BIT);
  kept->node = node;
  kept->sensor = new SoNodeSensor;
  kept->sensor->setDeleteCallback(nodeDying, kept);
  kept->sensor->attach(node);
  keptbuffers.push_back(kept);
  Py_RETURN_NONE;
}

PyObject *
readerInfo(SoVolumeData * node)
{
  PyObject * info = PyDict_New();
  SbVec3s dimensions(0, 0, 0);
  void * data = NULL;
  SoVolumeData::DataType type = SoVolumeData::UNSIGNED_8BIT;
  if (node->getVolumeData(dimensions, data, type)) {
    put(info, "dimensions", Py_BuildValue("(iii)", dimensions[0], dimensions[1], dimensions[2]));
    put(info, "bits", PyLong_FromLong(type == SoVolumeData::UNSIGNED_8BIT ? 8 : 16));
  }
  SoVRMedicalFileReader * medical = dynamic_cast<SoVRMedicalFileReader *>(node->getReader());
  if (!medical) {
    const bool volfile = dynamic_cast<SoVRVolFileReader *>(node->getReader()) != NULL;
    put(info, "format", PyUnicode_FromString(volfile ? "VOL" : "memory"));
    return info;
  }
  put(info, "format", PyUnicode_FromString(medical->getFormatName().getString()));
  put(info, "file_value_type", PyUnicode_FromString(medical->getFileValueType().getString()));
  put(info, "voxel_spacing", tuple3(medical->getVoxelSpacing()));
  double slope = 1.0, intercept = 0.0;
  medical->getValueMapping(slope, intercept);
  put(info, "value_mapping", Py_BuildValue("(dd)", slope, intercept));
  put(info, "origin", tuple3(medical->getOrigin()));
  put(info, "has_orientation", PyBool_FromLong(medical->hasOrientation()));
  put(info, "orientation", PyUnicode_FromString(medical->getOrientationCode().getString()));
  put(info, "axis_directions", Py_BuildValue("(NNN)", tuple3(medical->getAxisDirection(0)),
                                             tuple3(medical->getAxisDirection(1)),
                                             tuple3(medical->getAxisDirection(2))));
  return info;
}

} // namespace orvane_python
