"""Orvane's volume rendering in Pivy's Coin.

    import numpy, orvane
    picture = orvane.render(numpy.zeros((8, 8, 8), numpy.uint8))

orvane.init() (called on import) initialises the library in the Coin that
Pivy loaded: SoVolumeData, SoTransferFunction, SoVolumeRayCast and the
library's other nodes are then Pivy nodes with classes of their own, which
scene files, coin.SoType.fromName() and Pivy's field access know.
The library's warnings become Python warnings (orvane.LibraryWarning);
its errors during a call of this package raise orvane.Error.
"""

import contextlib
import os
import warnings

import numpy
from pivy import coin

from . import binding
from ._image import Image, png_bytes
from .binding import (SoHeadlessRenderer, SoObliqueSlice, SoOrthoSlice, SoTransferFunction,
                      SoVolumeData, SoVolumeFaceSet, SoVolumeIndexedFaceSet,
                      SoVolumeIndexedTriangleStripSet, SoVolumeRayCast, SoVolumeRender,
                      SoVolumeRendering,
                      SoVolumeScene, SoVolumeSkin, SoVolumeTriangleStripSet)

__all__ = ["init", "volume", "read", "render", "scene", "voxels", "metadata", "Image",
           "Error", "LibraryWarning", "COMPOSITIONS", "COLORMAPS"]


class Error(RuntimeError):
    """An error the library reported (a file it cannot read, ...)."""


class LibraryWarning(UserWarning):
    """A warning the library posted through SoDebugError."""


COMPOSITIONS = {
    "alpha": SoVolumeRayCast.ALPHA_BLENDING,
    "mip": SoVolumeRayCast.MAX_INTENSITY,
    "minip": SoVolumeRayCast.MIN_INTENSITY,
    "sum": SoVolumeRayCast.SUM_INTENSITY,
}
# LINEAR_GREY, the default, is the tools' linear grey ramp (no predefined
# map); GREY the library's map, darker in the mid-tones.
COLORMAPS = {name: getattr(SoTransferFunction, name) for name in
             ("GREY", "TEMPERATURE", "PHYSICS", "STANDARD", "GLOW", "BLUE_RED", "SEISMIC")}
COLORMAPS["LINEAR_GREY"] = SoTransferFunction.NONE


def init():
    """Initialises the library in Pivy's Coin (again: does nothing)."""
    binding.initLibrary(LibraryWarning)


@contextlib.contextmanager
def _library_call():
    """Keeps the library's messages during the block, then issues its
    warnings and raises its first error."""
    binding.collect(1)
    try:
        yield
    finally:
        binding.collect(-1)
        messages = binding.takeMessages()
    errors = []
    for severity, source, text in messages:
        if severity == "error":
            errors.append("%s: %s" % (source, text))
        else:
            warnings.warn("%s: %s" % (source, text), LibraryWarning, stacklevel=3)
    if errors:
        raise Error("; ".join(errors))


def _to_16_bits(values):
    """The readers' mapping of values that are not 8 or 16 bits unsigned:
    signed data with negative values shifted up by minus their minimum,
    floats and ranges wider than 16 bits mapped linearly, the minimum to 0
    and the maximum to 65535. Returns (voxels, (slope, intercept)): voxel
    v stands for v * slope + intercept."""
    low = values.min() if values.size else 0
    high = values.max() if values.size else 0
    if values.dtype.kind == "f":
        if not (numpy.isfinite(low) and numpy.isfinite(high)):
            raise ValueError("the array holds NaN or infinite values")
    integral = values.dtype.kind in "iub"
    shift = min(int(low), 0) if integral else 0
    if integral and values.dtype.itemsize == 1:
        return (values.astype(numpy.int16) - shift).astype(numpy.uint8), (1.0, float(shift))
    if integral and int(high) - shift <= 65535:
        return (values.astype(numpy.int64) - shift).astype(numpy.uint16), (1.0, float(shift))
    low, high = float(low), float(high)
    if high == low:
        return numpy.zeros(values.shape, numpy.uint16), (1.0, low)
    slope = (high - low) / 65535.0
    mapped = numpy.rint((values.astype(numpy.float64) - low) / slope)
    return numpy.clip(mapped, 0, 65535).astype(numpy.uint16), (slope, low)


def _volume_box(shape, spacing):
    """The readers' box: the longest physical axis spans -1 to 1."""
    extent = numpy.array(shape[::-1], numpy.float64) * numpy.array(spacing[::-1], numpy.float64)
    half = extent / extent.max()
    return coin.SbBox3f(-half[0], -half[1], -half[2], half[0], half[1], half[2])


def volume(array, spacing=(1.0, 1.0, 1.0)):
    """An SoVolumeData node showing a 3D numpy array indexed [z, y, x].

    uint8 and uint16 arrays (C-contiguous) are shared, not copied: the
    node keeps the array alive for as long as it lives, and shows later
    changes to it once told (node.touch()). Other integer and float
    arrays are mapped into 16 bits as the file readers map them, into a
    copy the node keeps. spacing is the distance between voxel centres
    along each array axis (z, y, x); the longest side of the volume spans
    -1 to 1. The node's .metadata holds 'value_mapping' (slope, intercept:
    voxel v stands for v * slope + intercept), 'spacing' and 'shared'.
    """
    if not isinstance(array, numpy.ndarray):
        raise TypeError("orvane.volume() takes a numpy array, not %s" % type(array).__name__)
    if array.ndim != 3:
        raise ValueError("orvane.volume() needs a 3D array indexed [z, y, x]; this one has "
                         "%d dimension%s" % (array.ndim, "" if array.ndim == 1 else "s"))
    if not array.flags.c_contiguous:
        raise ValueError("orvane.volume() needs a C-contiguous array (x varying fastest); "
                         "pass numpy.ascontiguousarray(array) to copy it")
    if min(array.shape) < 1 or max(array.shape) > 32767:
        raise ValueError("orvane.volume(): each dimension needs 1 to 32767 voxels, not %s"
                         % (array.shape,))
    if array.dtype.kind not in "uifb":
        raise TypeError("orvane.volume() cannot show %s values" % array.dtype)
    spacing = tuple(float(s) for s in spacing)
    if len(spacing) != 3 or not all(s > 0 and numpy.isfinite(s) for s in spacing):
        raise ValueError("orvane.volume(): spacing needs three positive numbers, not %r"
                         % (spacing,))
    shared = array.dtype in (numpy.uint8, numpy.uint16) and array.dtype.isnative
    if shared:
        voxels, mapping = array, (1.0, 0.0)
    else:
        voxels, mapping = _to_16_bits(array)
    node = SoVolumeData()
    with _library_call():
        node.setArray(voxels, voxels.dtype.itemsize * 8)
        node.setVolumeSize(_volume_box(array.shape, spacing))
    node.metadata = {"value_mapping": mapping, "spacing": spacing, "shared": shared,
                     "dtype": str(array.dtype)}
    return node


def read(path):
    """An SoVolumeData node with the volume of a file the library reads
    (VOL, NIfTI, NRRD, DICOM, a DICOM series folder). Its .metadata dict
    holds 'format', 'dimensions' (x, y, z), 'bits', and for NIfTI, NRRD
    and DICOM 'voxel_spacing' (mm along x, y, z), 'value_mapping'
    (slope, intercept), 'orientation' (e.g. 'RAS'), 'axis_directions'.
    Raises orvane.Error naming the file and the cause when it cannot be
    read."""
    path = os.fspath(path)
    if not os.path.exists(path):
        raise FileNotFoundError("orvane.read(): no file '%s'" % path)
    node = SoVolumeData()
    with _library_call():
        node.fileName = os.path.abspath(path)
        info = node.readerInfo()
    if "dimensions" not in info:
        raise Error("orvane.read(): '%s' holds no volume" % path)
    node.metadata = info
    return node


def metadata(node):
    """What is known of a data node's volume: its .metadata, else its
    reader's."""
    return getattr(node, "metadata", None) or node.readerInfo()


def voxels(node):
    """A copy of a data node's voxels as an array indexed [z, y, x]."""
    info = node.readerInfo()
    data = node.voxelBytes()
    if data is None:
        raise ValueError("the node holds no voxels")
    x, y, z = info["dimensions"]
    dtype = numpy.uint8 if info["bits"] == 8 else numpy.uint16
    return numpy.frombuffer(data, dtype).reshape(z, y, x).copy()


def _up_axis(up):
    names = {"x": 0, "y": 1, "z": 2}
    text = str(up).strip().lower()
    sign = -1 if text.startswith("-") else 1
    axis = names.get(text.lstrip("+-"))
    if axis is None:
        raise ValueError("up must be x, y, z, -x, -y or -z, not %r" % (up,))
    return axis, sign


def _choice(table, value, what):
    key = str(value).lower() if what == "composition" else str(value).upper().replace("-", "_")
    if key not in table:
        raise ValueError("unknown %s %r: one of %s" % (what, value, ", ".join(sorted(table))))
    return table[key]


class VolumeView:
    """The library's scene for one volume (SoVolumeScene) with the tools'
    options; .root is its scene graph."""

    def __init__(self, node, composition="mip", colormap="LINEAR_GREY", window=None, up=None,
                 azimuth=0.0, elevation=0.0, orthographic=False, opacity=0.1):
        self.node = node
        self.scene = SoVolumeScene()
        self.scene.setVolume(node)
        # A file's reader brings its own mapping; an array's is ours.
        info = getattr(node, "metadata", None) or {}
        if "value_mapping" in info and "format" not in info:
            self.scene.setValueMapping(*info["value_mapping"])
        self.scene.setComposition(_choice(COMPOSITIONS, composition, "composition"))
        self.scene.setColorMap(_choice(COLORMAPS, colormap, "colour map"))
        if not 0.0 < float(opacity) <= 1.0:
            raise ValueError("opacity must lie in (0, 1], not %r" % (opacity,))
        self.scene.setOpacity(float(opacity))
        if window is not None:
            low, high = window
            self.scene.setWindow(float(low), float(high))
        if up is not None:
            self.scene.setUpAxis(*_up_axis(up))
        self.scene.setViewAngles(float(azimuth), float(elevation))
        self.scene.setOrthographic(bool(orthographic))

    @property
    def root(self):
        return self.scene.getSceneGraph()

    def window(self):
        """The window in the data's units."""
        return self.scene.window()

    def _repr_png_(self):
        """Jupyter shows the scene as render() draws it."""
        return render(self, size=(384, 384))._repr_png_()


def scene(node, **options):
    """The library's ready scene for a data node (or a numpy array):
    camera, light, window, colour map and shape, as render() draws it."""
    if isinstance(node, numpy.ndarray):
        node = volume(node)
    return VolumeView(node, **options)


_renderer = None


def _headless_renderer(width, height):
    """The one offscreen renderer of the process, made on first use."""
    global _renderer
    if _renderer is None:
        _renderer = SoHeadlessRenderer(width, height)
        if not _renderer.isValid():
            error = _renderer.error()
            _renderer = None
            raise Error("no OpenGL context for headless rendering: %s" % error)
    _renderer.setSize(width, height)
    return _renderer


def _with_camera(root, width, height):
    """root as it is when it holds a camera, else under a camera that
    views all of it and a headlight."""
    search = coin.SoSearchAction()
    search.setType(coin.SoCamera.getClassTypeId())
    search.setInterest(coin.SoSearchAction.FIRST)
    search.apply(root)
    if search.getPath() is not None:
        return root
    framed = coin.SoSeparator()
    camera = coin.SoPerspectiveCamera()
    framed.addChild(camera)
    framed.addChild(coin.SoDirectionalLight())
    framed.addChild(root)
    camera.viewAll(root, coin.SbViewportRegion(width, height))
    return framed


def render(scene_or_array, size=(512, 512), background=(0.0, 0.0, 0.0), **options):
    """Renders headless and returns an (h, w, 4) uint8 RGBA orvane.Image,
    top row first.

    scene_or_array: a numpy array (see volume()), an SoVolumeData node, a
    VolumeView from scene(), or any Pivy scene graph (framed by a camera
    of its own, or one that views all of it). size is (width, height).
    For a volume, options are those of the tools: composition ('alpha',
    'mip', 'minip', 'sum'; default 'mip'), colormap ('LINEAR_GREY', the
    default, a linear grey ramp; 'GREY', 'TEMPERATURE', ...),
    window ((low, high) in the data's units), up ('x', 'y', 'z', '-x',
    ...; default: z, superior, for a file in the patient's space and a
    VOL file, else y), azimuth and elevation (degrees), orthographic, and
    opacity (alpha blending: of one voxel of the map's last entry, 0.1).
    A NIfTI, NRRD or DICOM volume is shown in the patient's space (x
    right, y anterior, z superior, in mm), from the front by default.
    """
    width, height = (int(v) for v in size)
    if not (1 <= width <= 16384 and 1 <= height <= 16384):
        raise ValueError("size needs a width and a height of 1 to 16384 pixels, not %r"
                         % (size,))
    view = None
    if isinstance(scene_or_array, numpy.ndarray):
        view = VolumeView(volume(scene_or_array), **options)
    elif isinstance(scene_or_array, SoVolumeData):
        view = VolumeView(scene_or_array, **options)
    elif isinstance(scene_or_array, VolumeView):
        if options:
            raise TypeError("options belong to orvane.scene() for a VolumeView")
        view = scene_or_array
    elif isinstance(scene_or_array, coin.SoNode):
        if options:
            raise TypeError("options %s apply to volumes only" % ", ".join(sorted(options)))
    else:
        raise TypeError("orvane.render() takes a numpy array or a Pivy node, not %s"
                        % type(scene_or_array).__name__)
    # Coin's actions delete an unreferenced root after they ran.
    given = view.root if view else scene_or_array
    given.ref()
    try:
        with _library_call():
            root = view.root if view else _with_camera(given, width, height)
            renderer = _headless_renderer(width, height)
            red, green, blue = (float(c) for c in background)
            renderer.setBackground(red, green, blue, 1.0)
            if not renderer.render(root):
                raise Error("rendering failed: %s" % renderer.error())
            pixels = renderer.pixels()
    finally:
        given.unrefNoDelete()
    image = numpy.frombuffer(pixels, numpy.uint8).reshape(height, width, 4)[::-1]
    return numpy.ascontiguousarray(image).view(Image)


init()
