#!/usr/bin/python3
"""VTK's GPU ray caster on raycast_bench's workload, for comparison.

The same 256^3 volume of shells (box [-1, 1]^3), 512x512, the same camera
(4.2 from the centre, raised 0.35 rad, turning 7 degrees a frame, near 2,
far 6.5, Coin's 45-degree height angle), the same looks: white with the
value as opacity per voxel (vtkVolumeProperty's unit distance one voxel,
sample distance one voxel), 1/32 of it (faint), and the maximum
intensity of the ramp. Prints the median frame time of each look.

Run by hand, with Debian's VTK (python3-vtk9), under an X display:
  xvfb-run -s '-screen 0 1024x768x24' /usr/bin/python3 bench/vtk_raycast.py [frames]
"""

import math
import statistics
import sys
import time

import numpy
import vtk
from vtk.util import numpy_support

SIDE = 256
IMAGE = 512
TURN_DEGREES = 7.0
FAINT_DIVISOR = 32


def make_volume():
    c = (2.0 * numpy.arange(SIDE) + 1.0) / SIDE - 1.0
    z, y, x = numpy.meshgrid(c, c, c, indexing="ij")
    r = numpy.sqrt(x * x + y * y + z * z)
    value = 0.5 + 0.5 * numpy.cos(12.0 * r) * (0.6 + 0.4 * z)
    value[r > 1.0] = 0.0
    return numpy.rint(numpy.clip(value, 0.0, 1.0) * 255.0).astype(numpy.uint8)


def image_data(voxels):
    data = vtk.vtkImageData()
    data.SetDimensions(SIDE, SIDE, SIDE)
    spacing = 2.0 / SIDE
    data.SetSpacing(spacing, spacing, spacing)
    # Voxel centres, as the box [-1, 1] holds them.
    data.SetOrigin(-1.0 + spacing / 2, -1.0 + spacing / 2, -1.0 + spacing / 2)
    array = numpy_support.numpy_to_vtk(voxels.ravel(order="C"), deep=True,
                                       array_type=vtk.VTK_UNSIGNED_CHAR)
    data.GetPointData().SetScalars(array)
    return data


def volume_property(look):
    colour = vtk.vtkColorTransferFunction()
    colour.AddRGBPoint(0, 1, 1, 1)
    colour.AddRGBPoint(255, 1, 1, 1)
    opacity = vtk.vtkPiecewiseFunction()
    top = 1.0 / FAINT_DIVISOR if look == "faint" else 1.0
    opacity.AddPoint(0, 0.0)
    opacity.AddPoint(255, top)
    prop = vtk.vtkVolumeProperty()
    prop.SetColor(colour)
    prop.SetScalarOpacity(opacity)
    prop.SetInterpolationTypeToLinear()
    prop.SetScalarOpacityUnitDistance(2.0 / SIDE)
    prop.ShadeOff()
    return prop


def aim(camera, degrees):
    turn = math.radians(degrees)
    raise_ = -0.35
    # Coin's orientation raise * turn applied to +z: first raise about x,
    # then turn about y.
    bx, by, bz = 0.0, -math.sin(raise_), math.cos(raise_)
    x = bx * math.cos(turn) + bz * math.sin(turn)
    z = -bx * math.sin(turn) + bz * math.cos(turn)
    camera.SetPosition(4.2 * x, 4.2 * by, 4.2 * z)
    camera.SetFocalPoint(0, 0, 0)
    camera.SetViewUp(0, 1, 0)
    camera.SetViewAngle(45.0)
    camera.SetClippingRange(2.0, 6.5)


def measure(data, look, frames):
    mapper = vtk.vtkGPUVolumeRayCastMapper()
    mapper.SetInputData(data)
    mapper.SetAutoAdjustSampleDistances(0)
    mapper.SetSampleDistance(2.0 / SIDE)
    if look == "mip":
        mapper.SetBlendModeToMaximumIntensity()
    volume = vtk.vtkVolume()
    volume.SetMapper(mapper)
    volume.SetProperty(volume_property(look))
    renderer = vtk.vtkRenderer()
    renderer.AddVolume(volume)
    renderer.SetBackground(0, 0, 0)
    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetSize(IMAGE, IMAGE)
    window.AddRenderer(renderer)
    camera = renderer.GetActiveCamera()
    aim(camera, 0.0)
    start = time.perf_counter()
    window.Render()
    first = time.perf_counter() - start
    times = []
    for f in range(1, frames + 1):
        aim(camera, f * TURN_DEGREES)
        start = time.perf_counter()
        window.Render()
        window.WaitForCompletion()
        times.append(time.perf_counter() - start)
    window.Finalize()
    return first, statistics.median(times)


def main():
    frames = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    data = image_data(make_volume())
    print("vtk_raycast: VTK %s, %d^3 voxels, %dx%d, %d frames per look"
          % (vtk.vtkVersion.GetVTKVersion(), SIDE, IMAGE, IMAGE, frames))
    print("%-12s %10s %10s" % ("look", "frame ms", "1st ms"))
    for look in ("alpha ramp", "faint", "mip"):
        first, steady = measure(data, look, frames)
        print("%-12s %10.1f %10.1f" % (look, steady * 1e3, first * 1e3))


if __name__ == "__main__":
    main()
