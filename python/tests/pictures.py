"""Pictures computed from voxels, for comparison with what the library
draws: the framing of orvane's volume scenes and the sampling of voxels
between their centres."""

import numpy

# The camera frames the volume box's bounding sphere with this margin.
FRAME_MARGIN = 1.05


def volume_box_half(shape, spacing=(1.0, 1.0, 1.0)):
    """Half the box's size along x, y, z: the longest side spans -1 to 1."""
    extent = numpy.array(shape[::-1], float) * numpy.array(spacing[::-1], float)
    return extent / extent.max()


def front_view_positions(shape, width, height, spacing=(1.0, 1.0, 1.0)):
    """For each pixel of an orthographic front view (from +z, y up) of
    the volume, its position in voxel units (u along x, v along y, voxel
    centres at whole numbers, top row first) and whether it lies inside
    the box by at least 1.5 pixels."""
    half = volume_box_half(shape, spacing)
    view_height = 2.0 * numpy.linalg.norm(half) * FRAME_MARGIN
    per_pixel = view_height / min(width, height)
    columns = (numpy.arange(width) + 0.5 - width / 2.0) * per_pixel
    rows = (height / 2.0 - (numpy.arange(height) + 0.5)) * per_pixel
    x, y = numpy.meshgrid(columns, rows)
    nz, ny, nx = shape
    u = (x + half[0]) / (2 * half[0]) * nx - 0.5
    v = (y + half[1]) / (2 * half[1]) * ny - 0.5
    inside = ((numpy.abs(x) < half[0] - 1.5 * per_pixel) &
              (numpy.abs(y) < half[1] - 1.5 * per_pixel))
    return u, v, inside


def bilinear(image, u, v):
    """image[v, u] between the samples, clamped to the edge ones."""
    ny, nx = image.shape
    u = numpy.clip(u, 0, nx - 1)
    v = numpy.clip(v, 0, ny - 1)
    u0 = numpy.minimum(numpy.floor(u).astype(int), nx - 2 if nx > 1 else 0)
    v0 = numpy.minimum(numpy.floor(v).astype(int), ny - 2 if ny > 1 else 0)
    fu, fv = u - u0, v - v0
    u1, v1 = numpy.minimum(u0 + 1, nx - 1), numpy.minimum(v0 + 1, ny - 1)
    image = image.astype(float)
    return ((image[v0, u0] * (1 - fu) + image[v0, u1] * fu) * (1 - fv) +
            (image[v1, u0] * (1 - fu) + image[v1, u1] * fu) * fv)


def windowed(values, low, high):
    """Voxels through a window as the scenes window them: low and below
    0, high and above 255, linear between, rounded."""
    scaled = numpy.floor((values.astype(float) - low) * 255.0 / (high - low) + 0.5)
    return numpy.clip(scaled, 0, 255)


def grey_over_black(entry):
    """The GREY map's entry over black, 0 to 255: the map is white with
    an opacity that rises in two straight pieces, to one half at 0.689482
    of the map and to one at its end (its GIMP gradient)."""
    middle = 0.689482
    t = numpy.asarray(entry, float) / 256.0
    alpha = numpy.where(t < middle, t * (0.5 / middle), 0.5 + (t - middle) * (0.5 / (1.0 - middle)))
    return numpy.floor(alpha * 255.0)


def air(value):
    """The cover of a projected value: none up to 5% of the map, full from
    15%, linear between."""
    return numpy.clip((numpy.asarray(value, float) - 0.05) / 0.10, 0.0, 1.0)


def grey_projection_colour(entry):
    """How the tools colour a projected 8-bit value through GREY over
    black: c(g) * air(g)."""
    return grey_over_black(entry) * air(numpy.asarray(entry, float) / 255.0)


def nearest(image, u, v):
    """image[v, u] at the nearest sample."""
    ny, nx = image.shape
    return image[numpy.clip(numpy.rint(v).astype(int), 0, ny - 1),
                 numpy.clip(numpy.rint(u).astype(int), 0, nx - 1)]


def between_same_voxels(u, v, block):
    """Whether a position lies where interpolation sees only voxels of
    one block of block x block voxels (with a margin for the pixel's
    place), so that its value is the block's whatever the filtering."""
    def interior(w):
        offset = numpy.mod(w, block)
        return (offset > 0.3) & (offset < block - 1.3)
    return interior(u) & interior(v)


def grey_mip_front(voxels8, width, height, block, spacing=(1.0, 1.0, 1.0)):
    """The orthographic front view of a maximum intensity projection
    through GREY over black of a volume built of blocks of block x block
    voxels across the view: the colour of the largest 8-bit voxel along
    each ray. Returns the levels and the mask of the pixels that show a
    block's inside, well within the box."""
    projection = voxels8.max(axis=0)
    u, v, inside = front_view_positions(voxels8.shape, width, height, spacing)
    levels = grey_projection_colour(nearest(projection, u, v))
    return levels, inside & between_same_voxels(u, v, block)
