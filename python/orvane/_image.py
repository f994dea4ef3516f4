"""The pictures orvane.render() returns: numpy arrays that show themselves."""

import struct
import zlib

import numpy


def png_bytes(rgba):
    """An (h, w, 4) uint8 array as PNG file bytes, top row first."""
    rgba = numpy.ascontiguousarray(rgba, dtype=numpy.uint8)
    height, width = rgba.shape[:2]
    rows = numpy.empty((height, 1 + width * 4), numpy.uint8)
    rows[:, 0] = 0  # no filter
    rows[:, 1:] = rgba.reshape(height, width * 4)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows.tobytes(), 6)) + chunk(b"IEND", b""))


class Image(numpy.ndarray):
    """An (h, w, 4) uint8 RGBA picture, top row first.

    A plain numpy array in every other respect: Pillow's
    Image.fromarray() and imageio's imwrite() take it as it is. Jupyter
    shows it through _repr_png_().
    """

    def _repr_png_(self):
        return png_bytes(numpy.asarray(self))

    def save(self, path):
        """Writes the picture as a PNG file."""
        with open(path, "wb") as out:
            out.write(self._repr_png_())
