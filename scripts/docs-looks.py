#!/usr/bin/python3
"""Renders docs/looks.png: the tools' default look of Colin27 (ch2.nii.gz)
beside the library's GREY map and beside what VTK, the renderer of ParaView
and 3D Slicer, shows with a linear grey map over the same window, and the
volume with and without shading. Prints the mean brightness of each
picture over the head. The last row: alpha blending without and with
--shading on, MR-Default without and with it.

    xvfb-run -a /usr/bin/python3 scripts/docs-looks.py [ORVANE_RENDER]

Needs Debian's python3-vtk9 (its offscreen window wants an X display:
xvfb-run gives one) and Pillow.
"""

import math
import os
import subprocess
import sys
import tempfile

import numpy
import vtk
from PIL import Image, ImageDraw, ImageFont
from vtk.util import numpy_support

import vtk_picture

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOL = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/rel/tools/orvane-render/orvane-render")
DATA = os.environ.get("ORVANE_TEST_DATA", os.path.join(ROOT, "../shared/data"))
HEAD = os.path.join(DATA, "formats/nifti/ch2.nii.gz")
SIDE = 192
AXIAL = 90
TURNED = ("--azimuth", "30", "--elevation", "15")
FONT = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12)


def tool(work, name, *args):
    path = os.path.join(work, name + ".png")
    subprocess.run([TOOL, HEAD, "--size", "%dx%d" % (SIDE, SIDE), "--orthographic", "-o", path] +
                   list(args), check=True, stdout=subprocess.DEVNULL)
    return Image.open(path).convert("RGB")


def vtk_head():
    reader = vtk.vtkNIFTIImageReader()
    reader.SetFileName(HEAD)
    reader.Update()
    return reader


def vtk_slice(reader):
    """VTK's window/level of 0..255 (a linear grey ramp) on axial layer
    AXIAL, shown as the tool shows a NIfTI slice by default: from above
    (neurological), the patient's right on the right, anterior up, the
    slice framed like the tool's (its box's bounding circle, 5% margin)."""
    level = vtk.vtkImageMapToWindowLevelColors()
    level.SetInputConnection(reader.GetOutputPort())
    level.SetWindow(255.0)
    level.SetLevel(127.5)
    level.SetOutputFormatToLuminance()
    level.Update()
    nx, ny, nz = reader.GetOutput().GetDimensions()
    grey = numpy_support.vtk_to_numpy(level.GetOutput().GetPointData().GetScalars())
    layer = grey.reshape(nz, ny, nx)[AXIAL][::-1, :]     # rows from anterior down
    frame = 1.05 * math.hypot(nx, ny)
    scale = SIDE / frame
    picture = Image.fromarray(layer.astype(numpy.uint8)).resize(
        (int(round(nx * scale)), int(round(ny * scale))), Image.BILINEAR)
    tile = Image.new("RGB", (SIDE, SIDE))
    tile.paste(picture.convert("RGB"), ((SIDE - picture.width) // 2, (SIDE - picture.height) // 2))
    return tile


def vtk_mip(reader):
    """VTK's ray-cast maximum intensity projection through a linear grey
    map over 0..255, from the front (the patient's right on the image's
    left), superior up, framed as the tool frames it."""
    colour = vtk.vtkColorTransferFunction()
    colour.AddRGBPoint(0, 0, 0, 0)
    colour.AddRGBPoint(255, 1, 1, 1)
    opacity = vtk.vtkPiecewiseFunction()
    opacity.AddPoint(0, 1.0)
    opacity.AddPoint(255, 1.0)
    prop = vtk.vtkVolumeProperty()
    prop.SetColor(colour)
    prop.SetScalarOpacity(opacity)
    prop.SetInterpolationTypeToLinear()
    mapper = vtk.vtkFixedPointVolumeRayCastMapper()
    mapper.SetInputConnection(reader.GetOutputPort())
    mapper.SetBlendModeToMaximumIntensity()
    volume = vtk.vtkVolume()
    volume.SetMapper(mapper)
    volume.SetProperty(prop)
    return Image.fromarray(vtk_picture.picture(reader, volume, SIDE))


def head_mean(tile):
    grey = numpy.asarray(tile.convert("L"), float)
    return grey[grey > 20].mean()


def labelled(tile, text):
    out = Image.new("RGB", (SIDE, SIDE + 18), (255, 255, 255))
    out.paste(tile, (0, 0))
    ImageDraw.Draw(out).text((4, SIDE + 2), text, fill=(0, 0, 0), font=FONT)
    return out


def main():
    reader = vtk_head()
    with tempfile.TemporaryDirectory() as work:
        slice_ = ("--ortho", "z:%d" % AXIAL)
        rows = [
            [("default", tool(work, "slice", *slice_)),
             ("--colormap GREY", tool(work, "slicegrey", *slice_, "--colormap", "GREY")),
             ("VTK, linear grey", vtk_slice(reader)),
             ("--convention radiological", tool(work, "slicerad", *slice_, "--convention", "radiological",
                                               "--orientation"))],
            [("mip, default", tool(work, "mip", "--composition", "mip")),
             ("mip, --colormap GREY", tool(work, "mipgrey", "--composition", "mip", "--colormap", "GREY")),
             ("VTK mip, linear grey", vtk_mip(reader)),
             ("mip --orientation", tool(work, "mipaxes", "--composition", "mip", "--orientation",
                                        "--azimuth", "30", "--elevation", "15"))],
            [("alpha, default", tool(work, "alpha", *TURNED)),
             ("alpha --shading on", tool(work, "alphalit", *TURNED, "--shading", "on")),
             ("MR-Default", tool(work, "mr", "--preset", "MR-Default", *TURNED)),
             ("MR-Default --shading on", tool(work, "mrlit", "--preset", "MR-Default", *TURNED,
                                              "--shading", "on"))],
        ]
    for row in rows[:2]:
        print("  ".join("%s: %.1f" % (name, head_mean(tile)) for name, tile in row[:3]))
    print("  ".join("%s: %.1f" % (name, head_mean(tile)) for name, tile in rows[2]))
    sheet = Image.new("RGB", (4 * SIDE, len(rows) * (SIDE + 18)), (255, 255, 255))
    for r, row in enumerate(rows):
        for c, (name, tile) in enumerate(row):
            sheet.paste(labelled(tile, name), (c * SIDE, r * (SIDE + 18)))
    sheet.save(os.path.join(ROOT, "docs/looks.png"), optimize=True)
    print("docs/looks.png")


if __name__ == "__main__":
    main()
