#!/usr/bin/python3
"""Prints the figures behind --shading on (the README's Shading table):
the mean brightness over the picture of Colin27 through MR-Default and
of a bone-like test volume through CT-Bone, unlit and lit by the tool
with several strengths, and by VTK's GPU ray caster with the same
points and view, under a headlight and under a light kit.

    xvfb-run -a /usr/bin/python3 scripts/shading-figures.py [ORVANE_RENDER]
"""

import os
import subprocess
import sys
import tempfile

import numpy
import vtk
from PIL import Image
from vtk.util import numpy_support

import vtk_picture

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOL = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/rel/tools/orvane-render/orvane-render")
DATA = os.environ.get("ORVANE_TEST_DATA", os.path.join(ROOT, "../shared/data"))
HEAD = os.path.join(DATA, "formats/nifti/ch2.nii.gz")
SIDE = 192
# The built-in presets' points (value, r, g, b, opacity of one voxel).
MR_DEFAULT = [(0, 0, 0, 0, 0), (20, .17, 0, 0, 0), (40, .4, .15, .08, .05), (120, .78, .61, .38, .1),
              (220, .85, .84, .79, .15), (1024, 1, 1, 1, .2)]
CT_BONE = [(-1000, 0, 0, 0, 0), (150, .55, .25, .15, 0), (250, .88, .60, .29, .25), (500, 1, .94, .80, .6),
           (1500, 1, 1, 1, .8)]


def mean(image):
    grey = numpy.asarray(image.convert("L"), float)
    return grey[grey > 20].mean()


def bone_volume(path):
    """A 96^3 shell of 1000 HU round 40 HU, a 700 HU septum, in air;
    Gaussian noise of 20 HU."""
    n = 96
    z, y, x = numpy.mgrid[0:n, 0:n, 0:n].astype(float)
    r = numpy.sqrt((x - 47.5) ** 2 + (y - 47.5) ** 2 + ((z - 47.5) * 1.1) ** 2)
    v = numpy.full((n, n, n), -1000.0)
    v[r < 40] = 40.0
    v[(r < 40) & (r > 33)] = 1000.0
    v[(abs(x - 47.5) < 4) & (r < 33)] = 700.0
    v += numpy.random.default_rng(1).normal(0, 20, v.shape)
    image = vtk.vtkImageData()
    image.SetDimensions(n, n, n)
    values = numpy_support.numpy_to_vtk(v.astype(numpy.int16).ravel(), deep=True, array_type=vtk.VTK_SHORT)
    image.GetPointData().SetScalars(values)
    writer = vtk.vtkNIFTIImageWriter()
    writer.SetInputData(image)
    writer.SetFileName(path)
    writer.Write()


def tool(path, preset, shading, out):
    subprocess.run([TOOL, path, "--size", "%dx%d" % (SIDE, SIDE), "--orthographic", "--azimuth", "30",
                    "--elevation", "15", "--preset", preset, "--shading", shading, "-o", out],
                   check=True, stdout=subprocess.DEVNULL)
    return mean(Image.open(out))


def vtk_mean(path, points, shade, kit):
    """VTK's GPU ray caster, Slicer's strengths 0.1, 0.9, 0.2, power 10."""
    reader = vtk.vtkNIFTIImageReader()
    reader.SetFileName(path)
    reader.Update()
    colour = vtk.vtkColorTransferFunction()
    opacity = vtk.vtkPiecewiseFunction()
    for v, r, g, b, a in points:
        colour.AddRGBPoint(v, r, g, b)
        opacity.AddPoint(v, a)
    prop = vtk.vtkVolumeProperty()
    prop.SetColor(colour)
    prop.SetScalarOpacity(opacity)
    prop.SetInterpolationTypeToLinear()
    if shade:
        prop.ShadeOn()
        prop.SetAmbient(0.1)
        prop.SetDiffuse(0.9)
        prop.SetSpecular(0.2)
        prop.SetSpecularPower(10)
    mapper = vtk.vtkGPUVolumeRayCastMapper()
    mapper.SetInputConnection(reader.GetOutputPort())
    volume = vtk.vtkVolume()
    volume.SetMapper(mapper)
    volume.SetProperty(prop)
    return mean(Image.fromarray(vtk_picture.picture(reader, volume, SIDE, 30.0, 15.0, kit)))


def main():
    with tempfile.TemporaryDirectory() as work:
        bone = os.path.join(work, "bone.nii.gz")
        bone_volume(bone)
        for name, path, preset, points in (("Colin27, MR-Default", HEAD, "MR-Default", MR_DEFAULT),
                                           ("bone test, CT-Bone", bone, "CT-Bone", CT_BONE)):
            out = os.path.join(work, "out.png")
            print(name)
            print("  unlit %.1f, VTK %.1f" % (tool(path, preset, "off", out), vtk_mean(path, points, False, False)))
            print("  VTK 0.1,0.9,0.2 headlight %.1f, light kit %.1f" %
                  (vtk_mean(path, points, True, False), vtk_mean(path, points, True, True)))
            for strengths in ("0.1,0.9,0.2", "0.3,0.7,0.2", "0.4,0.6,0.2", "on"):
                print("  --shading %s %.1f" % (strengths, tool(path, preset, strengths, out)))


if __name__ == "__main__":
    main()
