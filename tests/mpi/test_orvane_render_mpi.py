"""orvane-render --mpi under mpirun against the single-process tool.

Run by CTest with Debian's Python: ORVANE_RENDER names the tool, MPIEXEC
mpirun, ORVANE_TEST_DATA the shared volumes. Each case renders the same
volume with 1 to 4 ranks and alone, and compares the PNGs; --stats gives
each rank's bytes read, checked against the part a k-d split gives it,
computed here on its own.
"""

import gzip
import math
import os
import re
import struct
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import numpy
from PIL import Image

TOOL = os.environ["ORVANE_RENDER"]
# The tool whose rank ORVANE_TEST_FAILING_RANK runs out of memory drawing.
FAILING_RANK_TOOL = os.environ.get("ORVANE_RENDER_FAILING_RANK")
MPIEXEC = os.environ["MPIEXEC"]
DATA = os.environ.get("ORVANE_TEST_DATA", "")
COLIN = os.path.join(DATA, "colin27_t1_181x217x181_u8.vol")
FORMATS = os.path.join(DATA, "formats")
# The SEG-Y cubes tests/data/make_segy_files.py writes (when segyio is there).
SEGY = os.environ.get("ORVANE_SEGY_FILES", "")
SIZE = "96x96"
SIZE_PIXELS = 96
TIMEOUT = 120


def write_vol(path, voxels, bits=8):
    """A VOL file: 52-byte big-endian header, then the voxels, x fastest."""
    depth, height, width = voxels.shape
    header = struct.pack(">7I6f", 0x0B7E7759, 52, width, height, depth, bits, bits - 8,
                         1.0, 1.0, 1.0, 0.0, 0.0, 0.0)
    with open(path, "wb") as out:
        out.write(header)
        out.write(voxels.astype("<u2" if bits == 16 else "u1").tobytes())


def write_nrrd(path, voxels, typename, dtype, extra=""):
    """A raw NRRD file with its data attached, x fastest."""
    depth, height, width = voxels.shape
    header = ("NRRD0004\ntype: %s\ndimension: 3\nsizes: %d %d %d\nencoding: raw\n%s\n"
              % (typename, width, height, depth, extra))
    with open(path, "wb") as out:
        out.write(header.encode())
        out.write(voxels.astype(dtype).tobytes())


def nifti_header(shape, code, bitpix, slope=0.0, inter=0.0):
    """A NIfTI-1 single-file header (values at byte 352) of a volume of
    shape (depth, height, width), datatype code, scl_slope and scl_inter."""
    depth, height, width = shape
    header = bytearray(352)
    struct.pack_into("<i", header, 0, 348)
    struct.pack_into("<8h", header, 40, 3, width, height, depth, 1, 1, 1, 1)
    struct.pack_into("<hh", header, 70, code, bitpix)
    struct.pack_into("<8f", header, 76, 1, 1, 1, 1, 1, 1, 1, 1)
    struct.pack_into("<3f", header, 108, 352, slope, inter)
    header[344:348] = b"n+1\0"
    return bytes(header)


def write_nifti(path, voxels, code, dtype, slope=0.0, inter=0.0):
    with open(path, "wb") as out:
        out.write(nifti_header(voxels.shape, code, numpy.dtype(dtype).itemsize * 8, slope, inter))
        out.write(voxels.astype(dtype).tobytes())


def kd_parts(dims, parts, overlap=1):
    """The voxels each part reads: the longest side cut in proportion."""
    def split(first, last, count):
        if count == 1:
            return [(first, last)]
        axis = max(range(3), key=lambda a: (last[a] - first[a], -a))
        lower = count // 2
        # Halves round up (217 voxels in two: 109 and 108).
        cut = first[axis] + int(math.floor((last[axis] - first[axis]) * lower / count + 0.5))
        low_last = list(last)
        low_last[axis] = cut
        high_first = list(first)
        high_first[axis] = cut
        return split(first, low_last, lower) + split(high_first, last, count - lower)
    out = []
    for first, last in split([0, 0, 0], list(dims), parts):
        size = 1
        for a in range(3):
            size *= min(dims[a], last[a] + overlap) - max(0, first[a] - overlap)
        out.append(size)
    return out


def run(args, ranks=None, limit_kb=None, mpirun_options=(), env=None, tool=TOOL):
    command = [tool] + args
    if ranks is not None:
        command = ([MPIEXEC, "--oversubscribe", "-np", str(ranks)] + list(mpirun_options) +
                   command + ["--mpi"])
    if limit_kb is not None:
        command = ["sh", "-c", 'ulimit -v %d && exec "$@"' % limit_kb, "sh"] + command
    return subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT,
                          stdin=subprocess.DEVNULL, env=env)


def picture(path):
    return numpy.asarray(Image.open(path).convert("RGB")).astype(int)


class MpiPictures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        random = numpy.random.default_rng(29)
        cls.noise = os.path.join(cls.folder.name, "noise.vol")
        write_vol(cls.noise, random.integers(0, 256, (30, 36, 40)))

    def render_both(self, volume, ranks, options):
        single = os.path.join(self.folder.name, "single.png")
        split = os.path.join(self.folder.name, "split.png")
        alone = run([volume, "--size", SIZE, "-o", single] + options)
        self.assertEqual(alone.returncode, 0, alone.stderr)
        together = run([volume, "--size", SIZE, "-o", split, "--stats"] + options, ranks)
        self.assertEqual(together.returncode, 0, together.stderr)
        return picture(single), picture(split), together.stdout

    def test_parts_composite_to_the_single_picture(self):
        volumes = [("noise", self.noise)]
        if os.path.exists(COLIN):
            volumes.append(("colin27", COLIN))
        else:
            print("colin27 not found under ORVANE_TEST_DATA: the noise volume only")
        # The front view and the side view look along the split planes
        # of both volumes' first cuts; the third crosses them.
        views = [[], ["--azimuth", "90", "--orthographic"], ["--azimuth", "35", "--elevation", "-25"]]
        for name, volume in volumes:
            for ranks in (1, 2, 3, 4):
                for composition in ("alpha", "mip", "sum"):
                    for view in views:
                        with self.subTest(volume=name, ranks=ranks, composition=composition,
                                          view=view):
                            single, split, _ = self.render_both(
                                volume, ranks, ["--composition", composition] + view)
                            self.assertGreater((single != 0).any(axis=2).mean(), 0.05)
                            difference = numpy.abs(single - split)
                            if composition == "sum":
                                # The sum is stretched to its brightest pixel
                                # (here 3 to 5 levels an entry of the map): the
                                # filtering's rounding may move a pixel's sum to
                                # the next entry, never further.
                                self.assertLessEqual(difference.max(), 12)
                                self.assertLess((difference > 2).mean(), 0.002)
                            else:
                                self.assertLessEqual(difference.max(), 2)

    def test_orientation_triad_as_the_single_process_draws_it(self):
        """Rank 0 paints --orientation's triad onto the composite: the
        single-process picture, patient letters for a file in patient
        space; without the font one warning and the arms alone."""
        volumes = [("noise", self.noise)]
        colin_nifti = os.path.join(FORMATS, "nifti", "ch2.nii.gz")
        if os.path.exists(colin_nifti):
            volumes.append(("ch2 (patient space)", colin_nifti))
        for name, volume in volumes:
            for view in ([], ["--azimuth", "35", "--elevation", "-25"]):
                with self.subTest(volume=name, view=view):
                    single, split, _ = self.render_both(volume, 2, ["--orientation"] + view)
                    self.assertLessEqual(numpy.abs(single - split).max(), 2)
                    unmarked_png = os.path.join(self.folder.name, "unmarked.png")
                    unmarked = run([volume, "--size", SIZE, "-o", unmarked_png] + view, 2)
                    self.assertEqual(unmarked.returncode, 0, unmarked.stderr)
                    changed = (split != picture(unmarked_png)).any(axis=2)
                    self.assertGreater(changed.sum(), 20, "no triad")
                    # The triad stands in the lower left corner.
                    self.assertFalse(changed[:, -SIZE_PIXELS // 4:].any(), "marks on the right")
        nofont = dict(os.environ, ORVANE_LABEL_FONT=os.path.join(self.folder.name, "none.ttf"))
        bare_png = os.path.join(self.folder.name, "bare.png")
        bare = run([self.noise, "--size", SIZE, "--orientation", "-o", bare_png], 2, env=nofont)
        self.assertEqual(bare.returncode, 0, bare.stderr)
        warnings = [l for l in bare.stderr.splitlines() if l.startswith("orvane-render")]
        self.assertEqual(len(warnings), 1, bare.stderr)
        self.assertIn("none.ttf", warnings[0])
        lettered_png = os.path.join(self.folder.name, "lettered.png")
        lettered = run([self.noise, "--size", SIZE, "--orientation", "-o", lettered_png], 2)
        self.assertEqual(lettered.returncode, 0, lettered.stderr)
        self.assertGreater((picture(lettered_png) != picture(bare_png)).any(axis=2).sum(), 10,
                           "the letters are missing from the picture with the font")

    def test_segy_cube_up_and_axis_names_as_the_single_process(self):
        """A SEG-Y cube's samples run downwards and its triad names inline,
        crossline and sample: the ranks take both from the file's reader
        as the single process does."""
        cube = os.path.join(SEGY, "layers_ibm_inline.sgy")
        if not os.path.exists(cube):
            self.skipTest("no SEG-Y cube under ORVANE_SEGY_FILES (segyio missing?)")
        for options in ([], ["--orientation"], ["--orientation", "--azimuth", "35",
                                                "--elevation", "-25"]):
            with self.subTest(options=options):
                single, split, _ = self.render_both(cube, 2, options)
                self.assertGreater((single != 0).any(axis=2).mean(), 0.05)
                self.assertLessEqual(numpy.abs(single - split).max(), 2)

    def mapped_files(self):
        """Files whose values the reader maps to voxels by the whole
        volume's range (signed, floating point, rescaled): a ramp along
        the first cut plus noise, so that no part's own range is the
        whole's. (name, path, dimensions, bytes a value)."""
        shape = (30, 36, 40)
        random = numpy.random.default_rng(11)
        ramp = numpy.linspace(0.0, 1.0, shape[2])[None, None, :] + random.random(shape) * 0.6
        with_nan = (ramp * 900.0 - 300.0).astype("<f4")
        with_nan[3, 4, 5] = numpy.nan
        files = [("nifti int16 negative", "int16.nii", 4, "<i2", ramp * 4000 - 1000, 1.0, 0.0),
                 ("nifti float32 scaled, a NaN", "float32.nii", 16, "<f4", with_nan, 0.5, -100.0),
                 ("nifti uint8 rescaled", "rescaled.nii", 2, "u1", ramp * 150, 2.0, 10.0),
                 ("nrrd int8", "int8.nrrd", "int8", "i1", ramp * 150 - 128, None, None),
                 ("nrrd int32 wide", "int32.nrrd", "int32", "<i4", ramp * 3e6 - 1e6, None, None),
                 ("nrrd float64 big-endian", "float64.nrrd", "double", ">f8", ramp * 1e-3 - 5e-4,
                  None, None)]
        cases = []
        for name, filename, code, dtype, values, slope, inter in files:
            path = os.path.join(self.folder.name, filename)
            if filename.endswith(".nii"):
                write_nifti(path, values, code, dtype, slope, inter)
            else:
                endian = "endian: %s\n" % ("big" if dtype.startswith(">") else "little")
                write_nrrd(path, values, code, dtype, endian)
            cases.append((name, path, (40, 36, 30), numpy.dtype(dtype).itemsize))
        return cases

    def test_each_rank_reads_its_part(self):
        """Files stored uncompressed are read by offset, each rank its part
        plus overlap, whatever the type of their values; compressed ones
        whole on every rank. Either way the picture is the single-process
        one."""
        big_endian = os.path.join(self.folder.name, "noise_u16be.nrrd")
        values = numpy.random.default_rng(7).integers(0, 65536, (30, 36, 40))
        write_nrrd(big_endian, values, "uint16", ">u2", "endian: big\n")
        cases = [("vol", self.noise, (40, 36, 30), 1),
                 ("nrrd uint16 big-endian", big_endian, (40, 36, 30), 2)]
        cases += self.mapped_files()
        colin_nifti = os.path.join(FORMATS, "nifti", "ch2.nii.gz")
        if os.path.exists(colin_nifti):
            plain = os.path.join(self.folder.name, "ch2.nii")
            with gzip.open(colin_nifti) as packed, open(plain, "wb") as out:
                shutil.copyfileobj(packed, out)
            colin = (181, 217, 181)
            cases += [("nifti", plain, colin, 1),
                      ("nrrd attached", os.path.join(FORMATS, "nrrd", "ch2_raw.nrrd"), colin, 1),
                      ("nrrd detached", os.path.join(FORMATS, "nrrd", "ch2_detached.nhdr"),
                       colin, 1)]
            for packed in (colin_nifti, os.path.join(FORMATS, "nrrd", "ch2_gzip.nrrd")):
                cases.append(("whole " + os.path.basename(packed), packed, None,
                              os.path.getsize(packed)))
        else:
            print("colin27 not found under ORVANE_TEST_DATA/formats: the test's own files only")
        for name, volume, dims, unit in cases:
            with self.subTest(volume=name):
                single, split, stats = self.render_both(volume, 4, ["--composition", "mip"])
                read = [int(float(m.group(2))) for m in
                        re.finditer(r"^\s*(\d+)\s+[\d.]+\s+[\d.]+\s+[\d.]+\s+(\d+)",
                                    stats, re.M)]
                expected = ([size * unit for size in kd_parts(dims, 4)] if dims else [unit] * 4)
                self.assertEqual(read, expected, stats)
                self.assertGreater((single != 0).any(axis=2).mean(), 0.05)
                self.assertLessEqual(numpy.abs(single - split).max(), 2)


class MpiAddressSpace(unittest.TestCase):
    """The issue's case for MPI: a volume larger than one process's
    address-space limit (ulimit -v) is drawn by 4 ranks under the same
    limit each. The volume (512 MiB of voxels) is a sparse file, a ball
    in empty space, so that it costs no disk and reads fast. Each rank
    takes about 860 MiB of address space with its eighth of it (its part
    and llvmpipe's texture of it on about 600 MiB of libraries, threads
    and MPI); the tool alone needs about 1.25 GiB before it draws (the
    voxels and their textures). A limit of 1 GiB lies between."""

    LIMIT_KB = 1024 * 1024
    DIMENSIONS = (1024, 512, 1024)

    def setUp(self):
        if "address" in os.environ.get("ORVANE_SANITIZE", ""):
            self.skipTest("the address sanitizer reserves terabytes of address space: "
                          "no ulimit -v under it (the Release tests run this)")
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.volume = os.path.join(self.folder.name, "sparse.vol")
        width, height, depth = self.DIMENSIONS
        side = 320
        z, y, x = numpy.mgrid[0:side, 0:side, 0:side] - side / 2
        ball = ((numpy.sqrt(x * x + y * y + z * z) < side / 2 - 2) * 200).astype(numpy.uint8)
        header = struct.pack(">7I6f", 0x0B7E7759, 52, width, height, depth, 8, 0,
                             1.0, 1.0, 1.0, 0.0, 0.0, 0.0)
        # Off-centre, across the first cut (along x) and the second.
        first = (width // 2 - 120, height // 2 - 180, depth // 2 - 100)
        with open(self.volume, "wb") as out:
            out.write(header)
            out.truncate(len(header) + width * height * depth)
            for k in range(side):
                for j in range(side):
                    out.seek(len(header) + ((first[2] + k) * height + first[1] + j) * width
                             + first[0])
                    out.write(ball[k, j].tobytes())

    def test_four_ranks_draw_what_one_process_may_not(self):
        options = [self.volume, "--size", "96x96", "--azimuth", "30", "--elevation", "20"]
        alone_png = os.path.join(self.folder.name, "alone.png")
        alone = run(options + ["-o", alone_png], limit_kb=self.LIMIT_KB)
        self.assertEqual(alone.returncode, 1, alone.stderr)
        self.assertIn("address-space limit leaves", alone.stderr)
        self.assertFalse(os.path.exists(alone_png))

        split_png = os.path.join(self.folder.name, "split.png")
        split = run(options + ["-o", split_png, "--stats"], ranks=4, limit_kb=self.LIMIT_KB)
        self.assertEqual(split.returncode, 0, split.stderr)
        # Each rank's peak of address space, beside its llvmpipe threads.
        peaks = [float(m.group(1)) for m in re.finditer(r"^\s*\d+ .* ([\d.]+)\s+\d+$",
                                                          split.stdout, re.M)]
        self.assertEqual(len(peaks), 4, split.stdout)
        self.assertLess(max(peaks), self.LIMIT_KB / 1024.0, split.stdout)

        # The picture is the tool's without the limit.
        unlimited = run(options + ["-o", alone_png])
        self.assertEqual(unlimited.returncode, 0, unlimited.stderr)
        single = picture(alone_png)
        self.assertGreater((single != 0).any(axis=2).mean(), 0.02)
        self.assertLessEqual(numpy.abs(single - picture(split_png)).max(), 2)


class MpiThreads(unittest.TestCase):
    def test_llvmpipe_gets_each_rank_its_share_of_the_cpus(self):
        """Unbound ranks on one machine divide its CPUs among their
        llvmpipe threads; LP_NUM_THREADS, when set, is left as it is."""
        cpus = len(os.sched_getaffinity(0))
        unset = dict(os.environ)
        unset.pop("LP_NUM_THREADS", None)
        with tempfile.TemporaryDirectory() as folder:
            for given, expected in ((None, max(1, cpus // 2)), ("5", 5)):
                env = dict(unset, LP_NUM_THREADS=given) if given else unset
                with self.subTest(LP_NUM_THREADS=given):
                    result = run(["--size", "32x32", "-o", os.path.join(folder, "x.png"),
                                  "--stats"], ranks=2, mpirun_options=["--bind-to", "none"],
                                 env=env)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    threads = [int(m.group(1)) for m in
                               re.finditer(r"^\s*\d+ .* (\d+)$", result.stdout, re.M)]
                    self.assertEqual(threads, [expected] * 2, result.stdout)


class MpiErrors(unittest.TestCase):
    def assert_one_error(self, result, *words):
        self.assertNotEqual(result.returncode, 0)
        lines = [l for l in result.stderr.splitlines() if l.startswith("orvane-render")]
        self.assertEqual(len(lines), 1, result.stderr)
        for word in words:
            self.assertIn(word, lines[0])

    def test_a_rank_out_of_memory(self):
        """A rank whose part finds no memory for its texels ends the run:
        the library's error once, from rank 0, and no image."""
        if not FAILING_RANK_TOOL:
            self.skipTest("ORVANE_RENDER_FAILING_RANK not set")
        with tempfile.TemporaryDirectory() as folder:
            png = os.path.join(folder, "out.png")
            for failing in (0, 2):
                with self.subTest(failing_rank=failing):
                    result = run(["--size", "32x32", "-o", png], 3,
                                 env=dict(os.environ, ORVANE_TEST_FAILING_RANK=str(failing)),
                                 tool=FAILING_RANK_TOOL)
                    self.assert_one_error(result, "rank %d: error in Pyx" % failing,
                                          ": out of memory ")
                    self.assertFalse(os.path.exists(png))

    def test_missing_file(self):
        self.assert_one_error(run(["/nonexistent/head.vol", "-o", "/dev/null"], 3), "head.vol")

    def test_broken_file(self):
        """Files whose values end early, in each format read by offset."""
        vol_header = struct.pack(">7I6f", 0x0B7E7759, 52, 64, 64, 64, 8, 0, 1, 1, 1, 0, 0, 0)
        nrrd_header = b"NRRD0004\ntype: uint8\ndimension: 3\nsizes: 64 64 64\nencoding: raw\n\n"
        for name, header in (("short.vol", vol_header), ("short.nrrd", nrrd_header),
                             ("short.nii", nifti_header((64, 64, 64), 2, 8)),
                             ("short_float.nii", nifti_header((64, 64, 64), 16, 32))):
            with self.subTest(file=name), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, name)
                with open(path, "wb") as out:
                    out.write(header + bytes(1000))
                self.assert_one_error(run([path, "-o", os.path.join(folder, "x.png")], 2), name)

    def test_too_small_to_split(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "thin.vol")
            write_vol(path, numpy.zeros((3, 3, 3), numpy.uint8))
            self.assert_one_error(run([path, "-o", os.path.join(folder, "x.png")], 4),
                                  "too small to split")

    def test_killed_rank_ends_the_run(self):
        """A rank killed mid-run ends every rank: mpirun sees it die and
        ends the job, which exits non-zero well before the time-out, and
        rank 0 says so in one line of its own."""
        with tempfile.TemporaryDirectory() as folder:
            command = [MPIEXEC, "--oversubscribe", "-np", "3", TOOL, "--mpi", "--size", "64x64",
                       "--turntable", "100000", "-o", os.path.join(folder, "turn.png")]
            job = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   stdin=subprocess.DEVNULL, text=True)
            ranks = {}
            deadline = time.time() + 60
            while len(ranks) < 3 and time.time() < deadline:
                time.sleep(0.5)
                ranks = self.ranks_of(job.pid)
            victim = ranks.get(2)
            self.assertIsNotNone(victim, "rank 2 never started")
            # Let it draw a few frames first.
            time.sleep(3)
            os.kill(victim, signal.SIGKILL)
            _, errors = job.communicate(timeout=TIMEOUT)
            self.assertNotEqual(job.returncode, 0)
            own = [l for l in errors.splitlines() if l.startswith("orvane-render")]
            self.assertEqual(len(own), 1, errors)
            self.assertIn("a rank died", own[0])
            # mpirun may return while the ranks it ended are still exiting.
            deadline = time.time() + 10
            left = list(ranks.values())
            while left and time.time() < deadline:
                time.sleep(0.2)
                left = [pid for pid in left if os.path.exists("/proc/%d" % pid)]
            self.assertFalse(left, "ranks outlived the job by 10 s")

    @classmethod
    def ranks_of(cls, parent):
        """{rank: pid} of the ranks mpirun has started."""
        ranks = {}
        for pid in os.listdir("/proc"):
            try:
                with open("/proc/%s/environ" % pid, "rb") as env:
                    values = env.read().split(b"\0")
            except (OSError, ValueError):
                continue
            for value in values:
                if value.startswith(b"OMPI_COMM_WORLD_RANK=") and cls.child_of(int(pid), parent):
                    ranks[int(value.split(b"=")[1])] = int(pid)
        return ranks

    @staticmethod
    def child_of(pid, parent):
        try:
            with open("/proc/%d/stat" % pid) as stat:
                return int(stat.read().rsplit(")", 1)[1].split()[1]) == parent
        except (OSError, ValueError, IndexError):
            return False


if __name__ == "__main__":
    unittest.main()
