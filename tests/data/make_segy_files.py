#!/usr/bin/python3
"""Writes small SEG-Y cubes with segyio (Debian: python3-segyio) for the
SEG-Y reader's tests and fuzzer, and expected.tsv with what a reader
must find in them.

    /usr/bin/python3 tests/data/make_segy_files.py OUTPUT_FOLDER

Valid cubes: 4 inlines (10..13) by 6 crosslines (20..25) by 7 samples,
4 ms apart, on a grid turned 30 degrees, 25 m between inlines and
12.5 m between crosslines, coordinates stored in centimetres (scalar
-100). Sample s of the trace at inline il, crossline xl holds
il * 100 + xl + s * 0.5 - 1000, so every voxel is known.

expected.tsv, one line per valid file:
    file  dims  spacing  warning  type  then one value per voxel, x
    (inline index) fastest, then y (crossline index), then z (sample).
"warning" is a word of the one warning the reader gives, or "-".
Broken files are listed with "bad" and the words their error must hold.
"""

import math
import os
import sys

import numpy
import segyio

INLINES = [10, 11, 12, 13]
CROSSLINES = [20, 21, 22, 23, 24, 25]
SAMPLES = 7
INTERVAL_US = 4000
INLINE_STEP_M = 25.0
CROSSLINE_STEP_M = 12.5
TURN = math.radians(30.0)
ORIGIN = (431000.0, 6348000.0)
SCALAR = -100


def value(il, xl, sample):
    return il * 100 + xl + sample * 0.5 - 1000


def layers(il, xl, sample):
    """Dipping reflectors, as a seismic section shows them: for pictures."""
    return 1000.0 * math.sin(2.0 * math.pi * (sample + 0.3 * il + 0.15 * xl) / 12.0)


def trace_values(il, xl, samples=SAMPLES, function=value):
    return numpy.array([function(il, xl, s) for s in range(samples)], dtype=numpy.float32)


def position(i, j):
    """CDP coordinates of inline index i, crossline index j, in metres."""
    x = ORIGIN[0] + i * INLINE_STEP_M * math.cos(TURN) - j * CROSSLINE_STEP_M * math.sin(TURN)
    y = ORIGIN[1] + i * INLINE_STEP_M * math.sin(TURN) + j * CROSSLINE_STEP_M * math.cos(TURN)
    return x, y


def trace_order(sorting, inlines=INLINES, crosslines=CROSSLINES):
    pairs = [(i, j) for i in range(len(inlines)) for j in range(len(crosslines))]
    if sorting == segyio.TraceSortingFormat.CROSSLINE_SORTING:
        pairs = [(i, j) for j in range(len(crosslines)) for i in range(len(inlines))]
    return pairs


def write_cube(path, fmt, sorting, coordinates=True, pairs=None, samples=SAMPLES,
               inlines=INLINES, crosslines=CROSSLINES, function=value):
    layout = segyio.spec()
    layout.format = fmt
    layout.sorting = sorting
    layout.samples = list(range(samples))
    layout.ilines = inlines
    layout.xlines = crosslines
    pairs = pairs if pairs is not None else trace_order(sorting, inlines, crosslines)
    layout.tracecount = len(pairs)
    with segyio.create(path, layout) as f:
        for trace, (i, j) in enumerate(pairs):
            x, y = position(i, j) if coordinates else (0.0, 0.0)
            f.header[trace] = {
                segyio.TraceField.INLINE_3D: inlines[i],
                segyio.TraceField.CROSSLINE_3D: crosslines[j],
                segyio.TraceField.CDP_X: int(round(x * -SCALAR)),
                segyio.TraceField.CDP_Y: int(round(y * -SCALAR)),
                segyio.TraceField.SourceGroupScalar: SCALAR,
                segyio.TraceField.TRACE_SAMPLE_COUNT: samples,
                segyio.TraceField.TRACE_SAMPLE_INTERVAL: INTERVAL_US,
            }
            f.trace[trace] = trace_values(inlines[i], crosslines[j], samples, function)
        f.bin.update(hdt=INTERVAL_US, hns=samples, format=fmt, tsort=sorting)


def check_cube(path, inlines=INLINES, crosslines=CROSSLINES, samples=SAMPLES, function=value):
    """Reads the cube back with segyio: it is the cube the tests expect."""
    with segyio.open(path, "r") as f:
        assert list(f.ilines) == inlines and list(f.xlines) == crosslines, path
        for il in inlines:
            line = f.iline[il]
            for j, xl in enumerate(crosslines):
                numpy.testing.assert_allclose(line[j, :], trace_values(il, xl, samples, function),
                                              rtol=1e-6, atol=1e-3)


def set_bytes(path, offset, data):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(data)


def expected_values(inlines=INLINES, crosslines=CROSSLINES, samples=SAMPLES, function=value):
    values = []
    for s in range(samples):
        for xl in crosslines:
            for il in inlines:
                values.append("%.7g" % numpy.float32(function(il, xl, s)))
    return values


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    ibm, ieee = segyio.SegySampleFormat.IBM_FLOAT_4_BYTE, segyio.SegySampleFormat.IEEE_FLOAT_4_BYTE
    inline, crossline = (segyio.TraceSortingFormat.INLINE_SORTING,
                         segyio.TraceSortingFormat.CROSSLINE_SORTING)
    dims = "%dx%dx%d" % (len(INLINES), len(CROSSLINES), SAMPLES)
    spacing = "%g,%g,%g" % (INLINE_STEP_M, CROSSLINE_STEP_M, INTERVAL_US / 1000.0)
    rows = []
    valid = [
        ("cube_ibm_inline.sgy", ibm, inline, True),
        ("cube_ieee_crossline.sgy", ieee, crossline, True),
        ("cube_ieee_no_coordinates.sgy", ieee, inline, False),
    ]
    for name, fmt, sorting, coordinates in valid:
        path = os.path.join(out, name)
        write_cube(path, fmt, sorting, coordinates)
        check_cube(path)
        rowspacing = spacing if coordinates else "1,1,%g" % (INTERVAL_US / 1000.0)
        warning = "-" if coordinates else "no usable trace coordinates"
        rows.append("\t".join([name, dims, rowspacing, warning, "float32"] + expected_values()))

    # A larger cube of dipping layers, for pictures.
    name, il, xl, samples = "layers_ibm_inline.sgy", list(range(1, 33)), list(range(1, 25)), 48
    write_cube(os.path.join(out, name), ibm, inline, samples=samples, inlines=il,
               crosslines=xl, function=layers)
    check_cube(os.path.join(out, name), il, xl, samples, layers)
    rows.append("\t".join([name, "%dx%dx%d" % (len(il), len(xl), samples), spacing, "-",
                           "float32"] + expected_values(il, xl, samples, layers)))

    # Broken files, each from a valid one.
    full = os.path.join(out, "cube_ibm_inline.sgy")
    data = open(full, "rb").read()
    one_trace = 240 + 4 * SAMPLES
    bad = [
        ("bad_truncated_trace.sgy", data[:len(data) - one_trace // 2], "whole number of traces"),
        ("bad_headers_only.sgy", data[:3600], "no traces"),
    ]
    for name, content, words in bad:
        open(os.path.join(out, name), "wb").write(content)
        rows.append("\t".join([name, "bad", words]))

    # The binary header's sample count (bytes 3221-3222) and format code
    # (3225-3226), big-endian.
    for name, offset, number, words in [
        ("bad_sample_count_zero.sgy", 3220, 0, "samples per trace"),
        ("bad_sample_count_large.sgy", 3220, 30000, "whole number of traces"),
        ("bad_format_code.sgy", 3224, 4, "sample format"),
    ]:
        path = os.path.join(out, name)
        open(path, "wb").write(data)
        set_bytes(path, offset, number.to_bytes(2, "big", signed=True))
        rows.append("\t".join([name, "bad", words]))

    # Irregular geometry: a crossline missing from one inline, and one
    # inline-crossline pair twice.
    pairs = trace_order(inline)
    write_cube(os.path.join(out, "bad_missing_trace.sgy"), ibm, inline, pairs=pairs[:-1])
    rows.append("\t".join(["bad_missing_trace.sgy", "bad", "irregular geometry"]))
    write_cube(os.path.join(out, "bad_duplicate_trace.sgy"), ibm, inline,
               pairs=pairs[:-1] + [pairs[0]])
    rows.append("\t".join(["bad_duplicate_trace.sgy", "bad", "has two traces"]))

    with open(os.path.join(out, "expected.tsv"), "w") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
