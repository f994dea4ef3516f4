#!/usr/bin/python3
"""Renders docs/crop.png: Colin27 (ch2.nii.gz) whole, cropped to a box in
patient mm, and cut by --clip planes in patient mm, with the ray caster and
with the slices, each labelled with its options.

    /usr/bin/python3 scripts/docs-crop.py [ORVANE_RENDER]

Needs Pillow.
"""

import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOL = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/rel/tools/orvane-render/orvane-render")
DATA = os.environ.get("ORVANE_TEST_DATA", os.path.join(ROOT, "../shared/data"))
HEAD = os.path.join(DATA, "formats/nifti/ch2.nii.gz")
SIDE = 240
LABEL = 34
FONT = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 11)

PICTURES = [
    ["--azimuth", "30", "--elevation", "20", "--preset", "MR-Default"],
    ["--azimuth", "30", "--elevation", "20", "--preset", "MR-Default", "--crop", "-60:20,-80:40,-30:70mm"],
    ["--azimuth", "30", "--elevation", "20", "--preset", "MR-Default", "--clip", "0,-1,0,0", "--clip", "0,0,-1,30"],
    ["--azimuth", "30", "--elevation", "20", "--preset", "MR-Default", "--clip", "1,0,1,0", "--renderer", "slices"],
]


def main():
    work = tempfile.mkdtemp()
    montage = Image.new("RGB", (SIDE * len(PICTURES), SIDE + LABEL), "white")
    draw = ImageDraw.Draw(montage)
    for i, args in enumerate(PICTURES):
        path = os.path.join(work, "%d.png" % i)
        subprocess.run([TOOL, HEAD, "--size", "%dx%d" % (SIDE, SIDE), "-o", path] + args,
                       check=True, stdout=subprocess.DEVNULL)
        montage.paste(Image.open(path).convert("RGB"), (i * SIDE, 0))
        words = " ".join(args[6:]) or "whole"
        lines = [words[:40], words[40:80]]
        for row, line in enumerate(lines):
            draw.text((i * SIDE + 4, SIDE + 3 + 14 * row), line, fill="black", font=FONT)
    out = os.path.join(ROOT, "docs/crop.png")
    montage.save(out)
    print(out)


if __name__ == "__main__":
    main()
