"""VTK's picture of a volume framed as orvane-render frames it: from the
front (the +y side), superior up, orthographic, the box's bounding
sphere with a 5% margin, turned by azimuth and elevation. Shared by the
scripts that compare the tools' pictures with VTK's."""

import math

import numpy
import vtk
from vtk.util import numpy_support


def picture(reader, volume, side, azimuth=0.0, elevation=0.0, kit=False):
    """RGB rows top first; kit: a light kit instead of the headlight."""
    renderer = vtk.vtkRenderer()
    renderer.AddVolume(volume)
    if kit:
        vtk.vtkLightKit().AddLightsToRenderer(renderer)
    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.AddRenderer(renderer)
    window.SetSize(side, side)
    camera = renderer.GetActiveCamera()
    centre = volume.GetCenter()
    camera.SetFocalPoint(*centre)
    camera.SetPosition(centre[0], centre[1] + 1000.0, centre[2])
    camera.SetViewUp(0, 0, 1)
    camera.ParallelProjectionOn()
    renderer.ResetCamera()
    camera.Azimuth(azimuth)
    camera.Elevation(elevation)
    camera.OrthogonalizeViewUp()
    bounds = reader.GetOutput().GetBounds()
    spacing = reader.GetOutput().GetSpacing()
    sides = [bounds[2 * i + 1] - bounds[2 * i] + spacing[i] for i in range(3)]
    camera.SetParallelScale(1.05 * 0.5 * math.sqrt(sum(s * s for s in sides)))
    window.Render()
    grab = vtk.vtkWindowToImageFilter()
    grab.SetInput(window)
    grab.Update()
    pixels = numpy_support.vtk_to_numpy(grab.GetOutput().GetPointData().GetScalars())
    return numpy.ascontiguousarray(pixels.reshape(side, side, -1)[::-1, :, :3])   # VTK's rows bottom first
