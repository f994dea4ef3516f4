#!/usr/bin/python3
"""Peak memory of orvane-render on VOL files made for the purpose.

Run by hand against a Release build:

    /usr/bin/python3 bench/memory_peaks.py build/rel/tools/orvane-render/orvane-render \
        256x256x256 512x512x300 2048x2048x300:16

Each volume is written to a scratch folder (--dir, default the system's
temporary folder) as an 8-bit VOL file (":16" for 16 bits) holding a
ball of rising values in a dark box, rendered into a small image with few
slices (the textures of the whole volume are made all the same), and
deleted. Prints the peak resident size beside the volume's bytes.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

import numpy


def write_vol(path, dims, bits):
    width, height, images = dims
    header = struct.pack(">7I6f", 0x0B7E7759, 52, width, height, images, bits, bits - 8,
                         1.0, 1.0, 1.0, 0.0, 0.0, 0.0)
    y, x = numpy.mgrid[0:height, 0:width]
    top = 65535 if bits == 16 else 255
    dtype = ">u2" if bits == 16 else "u1"
    with open(path, "wb") as out:
        out.write(header)
        for z in range(images):
            # The distance from the centre in units of the half sides.
            r = numpy.sqrt(((x - width / 2) / (width / 2)) ** 2 +
                           ((y - height / 2) / (height / 2)) ** 2 +
                           ((z - images / 2) / (images / 2)) ** 2)
            values = numpy.clip((1.0 - r) * top, 0, top).astype(dtype)
            out.write(values.tobytes())


def peak_kib(command):
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines = result.stderr.strip().splitlines()
    return result.returncode, int(lines[-1]), "\n".join(lines[:-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("renderer")
    parser.add_argument("volumes", nargs="+", help="WxHxD or WxHxD:16")
    parser.add_argument("--dir", default=tempfile.gettempdir())
    parser.add_argument("--args", default="--size 64x64 --slices 32",
                        help="options given to orvane-render")
    options = parser.parse_args()

    print("%-20s %12s %12s %7s  %s" % ("volume", "bytes", "peak RSS", "ratio", "status"))
    for spec in options.volumes:
        dims_text, _, bits_text = spec.partition(":")
        dims = [int(n) for n in dims_text.split("x")]
        bits = int(bits_text or 8)
        path = os.path.join(options.dir, "orvane-memory-%s-%d.vol" % (dims_text, bits))
        png = path + ".png"
        try:
            write_vol(path, dims, bits)
            volume = dims[0] * dims[1] * dims[2] * bits // 8
            status, kib, errors = peak_kib([options.renderer, path, "-o", png] +
                                           options.args.split())
            peak = kib * 1024
            print("%-20s %12d %12d %7.2f  %s" % (spec, volume, peak, peak / volume,
                                                 "ok" if status == 0 else
                                                 "exit %d: %s" % (status, errors)))
            sys.stdout.flush()
        finally:
            for name in (path, png):
                if os.path.exists(name):
                    os.remove(name)


if __name__ == "__main__":
    main()
