#!/usr/bin/python3
"""Writes small TIFF stacks with tifffile and Pillow (Debian:
python3-tifffile, python3-pil) for
the TIFF reader's tests and fuzzer, and expected.tsv with what a reader
must find in them.

    /usr/bin/python3 tests/data/make_tiff_files.py OUTPUT_FOLDER

Each stack is 6 pixels wide, 4 high, with pages along z; pixel (x, y)
of page z holds a value of x, y and z given per file below, so every
voxel is known. expected.tsv, one line per valid file or folder:
    name  dims  spacing(mm)  warning  type  then one value per voxel,
    x fastest, then y (row, top first), then z (page).
"warning" is a word of the one warning the reader gives, or "-".
Broken files are listed with "bad" and the words their error must hold.
"""

import os
import sys

import numpy
import PIL.Image
import tifffile

WIDTH, HEIGHT = 6, 4


def stack(pages, function, dtype):
    z, y, x = numpy.mgrid[0:pages, 0:HEIGHT, 0:WIDTH]
    return function(x, y, z).astype(dtype)


def row(name, data, spacing, warning, typename):
    pages = data.shape[0]
    values = ["%.9g" % v for v in data.reshape(-1)]
    dims = "%dx%dx%d" % (WIDTH, HEIGHT, pages)
    return "\t".join([name, dims, "%g,%g,%g" % spacing, warning, typename] + values)


def check(path, data):
    """Reads the file back with tifffile: it is the stack expected."""
    with tifffile.TiffFile(path) as tif:
        back = numpy.stack([page.asarray() for page in tif.pages])
    numpy.testing.assert_array_equal(back.reshape(data.shape), data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rows = []

    # ImageJ stack: 0.5 micron pixels (2 pixels per micron), 2.5 microns
    # between pages.
    u8 = stack(5, lambda x, y, z: x + 10 * y + 50 * z, numpy.uint8)
    path = os.path.join(out, "imagej_u8.tif")
    tifffile.imwrite(path, u8, imagej=True, resolution=(2.0, 2.0),
                     metadata={"spacing": 2.5, "unit": "um", "axes": "ZYX"})
    check(path, u8)
    rows.append(row("imagej_u8.tif", u8, (0.0005, 0.0005, 0.0025), "-", "uint8"))

    # Multi-page 16-bit with resolution tags in centimetres (1000 pixels
    # per cm: 0.01 mm) and nothing for the pages: they take x's spacing.
    u16 = stack(3, lambda x, y, z: 1000 * z + 100 * y + x + 40000, numpy.uint16)
    path = os.path.join(out, "pages_u16_cm.tif")
    with tifffile.TiffWriter(path) as tif:
        for page in u16:
            tif.write(page, resolution=(1000.0, 1000.0), resolutionunit="CENTIMETER",
                      photometric="minisblack", contiguous=False)
    check(path, u16)
    rows.append(row("pages_u16_cm.tif", u16, (0.01, 0.01, 0.01), "between pages", "uint16"))

    # BigTIFF, signed 16-bit, no spacing at all.
    s16 = stack(4, lambda x, y, z: 300 * z - 50 * y + x - 400, numpy.int16)
    path = os.path.join(out, "bigtiff_s16.tif")
    tifffile.imwrite(path, s16, bigtiff=True, photometric="minisblack")
    check(path, s16)
    rows.append(row("bigtiff_s16.tif", s16, (1, 1, 1), "no spacing", "int16"))

    # 32-bit floats, compressed, tiled pages, ImageJ spacing in mm.
    f32 = stack(3, lambda x, y, z: x * 0.25 - y + z * 3.5 - 0.125, numpy.float32)
    path = os.path.join(out, "imagej_float32.tif")
    tifffile.imwrite(path, f32, imagej=True, resolution=(4.0, 4.0),
                     metadata={"spacing": 0.75, "unit": "mm", "axes": "ZYX"},
                     compression="zlib", tile=(16, 16))
    check(path, f32)
    rows.append(row("imagej_float32.tif", f32, (0.25, 0.25, 0.75), "-", "float32"))

    # A folder of numbered single pages: 10 sorts after 2, not before.
    folder = os.path.join(out, "numbered")
    os.makedirs(folder, exist_ok=True)
    numbers = [1, 2, 10]
    pages = stack(len(numbers), lambda x, y, z: x + 10 * y + 70 * z, numpy.uint8)
    for number, page in zip(numbers, pages):
        tifffile.imwrite(os.path.join(folder, "slice_%d.tif" % number), page,
                         resolution=(100.0, 100.0), resolutionunit="CENTIMETER",
                         photometric="minisblack")
    rows.append(row("numbered", pages, (0.1, 0.1, 0.1), "between pages", "uint8"))

    # Broken files.
    rgb = numpy.zeros((HEIGHT, WIDTH, 3), numpy.uint8)
    tifffile.imwrite(os.path.join(out, "bad_rgb.tif"), rgb, photometric="rgb")
    rows.append("\t".join(["bad_rgb.tif", "bad", "RGB"]))

    path = os.path.join(out, "bad_pages_differ.tif")
    with tifffile.TiffWriter(path) as tif:
        tif.write(numpy.zeros((HEIGHT, WIDTH), numpy.uint8), contiguous=False)
        tif.write(numpy.zeros((HEIGHT + 1, WIDTH), numpy.uint8), contiguous=False)
    rows.append("\t".join(["bad_pages_differ.tif", "bad", "page 2 is"]))

    # A bilevel image, written by Pillow (tifffile packs bits only with
    # imagecodecs).
    PIL.Image.new("1", (WIDTH, HEIGHT)).save(os.path.join(out, "bad_bits.tif"))
    rows.append("\t".join(["bad_bits.tif", "bad", "1-bit"]))

    full = open(os.path.join(out, "pages_u16_cm.tif"), "rb").read()
    open(os.path.join(out, "bad_truncated.tif"), "wb").write(full[:len(full) // 2])
    rows.append("\t".join(["bad_truncated.tif", "bad", "libtiff"]))

    with open(os.path.join(out, "expected.tsv"), "w") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
