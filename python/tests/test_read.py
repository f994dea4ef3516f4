"""orvane.read(): every format the library reads, with its metadata,
checked against the values another reader (nibabel, pydicom, teem)
found in the shared files."""

import csv
import os
import unittest

import numpy

import orvane

DATA = os.environ.get("ORVANE_TEST_DATA", os.path.join(os.path.dirname(__file__), "..", "..",
                                                        "..", "shared", "data"))
FORMATS = os.path.join(DATA, "formats")


def needs(path):
    if not os.path.exists(path):
        raise unittest.SkipTest("the shared test data are missing: %s" % path)
    return path


class ColinInEveryFormat(unittest.TestCase):
    """The shared Colin27 brain as VOL, NIfTI-1, NIfTI-2 and NRRD: the same
    voxels in the same order."""

    def test_same_voxels(self):
        vol = orvane.voxels(orvane.read(needs(os.path.join(DATA, "colin27_t1_181x217x181_u8.vol"))))
        self.assertEqual(vol.shape, (181, 217, 181))
        for name in ("nifti/ch2.nii.gz", "nifti/ch2_nifti2.nii.gz", "nrrd/ch2_raw.nrrd",
                     "nrrd/ch2_detached.nhdr"):
            with self.subTest(name):
                path = needs(os.path.join(FORMATS, name))
                node = orvane.read(path)
                self.assertTrue((orvane.voxels(node) == vol).all())
                info = node.metadata
                self.assertEqual(info["voxel_spacing"], (1.0, 1.0, 1.0))
                self.assertEqual(info["value_mapping"], (1.0, 0.0))
                if name.startswith("nifti"):
                    self.assertEqual(info["orientation"], "RAS")
                    self.assertEqual(info["axis_directions"],
                                     ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)))


class EveryFormat(unittest.TestCase):
    def rows(self):
        with open(needs(os.path.join(FORMATS, "expected.tsv"))) as table:
            return list(csv.DictReader(table, delimiter="\t"))

    def test_dimensions_spacing_and_values_in_file_units(self):
        for row in self.rows():
            with self.subTest(row["path"]):
                path = os.path.join(FORMATS, row["path"])
                try:
                    node = orvane.read(path)
                except orvane.Error as error:
                    if "no reader" in str(error) or "not built" in str(error):
                        self.skipTest(str(error))
                    raise
                info = node.metadata
                dims = [int(d) for d in row["dims"].split("x")]
                self.assertEqual(list(info["dimensions"]), (dims + [1])[:3])
                spacing = [float(s) for s in row["spacing_mm"].split(",")]
                for axis, expected in enumerate(spacing):
                    self.assertAlmostEqual(info["voxel_spacing"][axis], expected, places=4)
                if len(dims) > 3:
                    continue  # the first volume of four: the table's values are of all
                slope, intercept = info["value_mapping"]
                values = orvane.voxels(node).astype(float) * slope + intercept
                step = abs(slope) / 2 + 1e-6 * max(1.0, abs(float(row["max"])))
                self.assertAlmostEqual(values.min(), float(row["min"]), delta=step + 1e-3)
                self.assertAlmostEqual(values.max(), float(row["max"]), delta=step + 1e-3)
                self.assertAlmostEqual(values.mean(), float(row["mean"]),
                                       delta=abs(slope) + 1e-3 * abs(float(row["mean"])) + 1e-3)


class Refused(unittest.TestCase):
    def test_missing_and_broken_files(self):
        with self.assertRaises(FileNotFoundError):
            orvane.read("/nonexistent/volume.nii")
        bad = os.path.join(DATA, "bad")
        if not os.path.isdir(bad):
            self.skipTest("no shared bad files")
        names = sorted(os.listdir(bad))
        tried = 0
        for name in names:
            path = os.path.join(bad, name)
            if not name.endswith(".vol") or not os.path.isfile(path):
                continue
            with self.subTest(name):
                tried += 1
                if name == "nan_scale.vol":
                    # The reader takes a scale that is no number as 1.
                    self.assertEqual(orvane.read(path).metadata["dimensions"], (8, 8, 8))
                    continue
                with self.assertRaises(orvane.Error) as caught:
                    orvane.read(path)
                self.assertIn(name, str(caught.exception))
        self.assertGreater(tried, 0)


if __name__ == "__main__":
    unittest.main()


def write_nifti(path, voxels, srow):
    """A NIfTI-1 file of uint8 voxels indexed [k, j, i] whose sform is
    the 3 x 4 matrix srow (voxel index to patient mm, RAS)."""
    import struct
    nk, nj, ni = voxels.shape
    header = bytearray(348)
    struct.pack_into("<i", header, 0, 348)
    struct.pack_into("<8h", header, 40, 3, ni, nj, nk, 1, 1, 1, 1)
    struct.pack_into("<hh", header, 70, 2, 8)            # uint8, 8 bits
    struct.pack_into("<8f", header, 76, 1, 1, 1, 1, 1, 1, 1, 1)
    struct.pack_into("<f", header, 108, 352.0)           # voxels after the header
    struct.pack_into("<ff", header, 112, 1.0, 0.0)       # scl_slope, scl_inter
    struct.pack_into("<B", header, 123, 2)               # mm
    struct.pack_into("<hh", header, 252, 0, 1)           # qform_code 0, sform_code 1
    for row in range(3):
        struct.pack_into("<4f", header, 280 + 16 * row, *srow[row])
    header[344:348] = b"n+1\0"
    with open(path, "wb") as out:
        out.write(bytes(header) + b"\0\0\0\0" + numpy.ascontiguousarray(voxels, numpy.uint8).tobytes())


class PatientSpace(unittest.TestCase):
    """A file's volume is shown as the patient lies: from the front,
    superior up, the patient's right on the image's left."""

    def test_blobs_show_where_the_patient_has_them(self):
        ni, nj, nk = 20, 24, 16
        voxels = numpy.zeros((nk, nj, ni), numpy.uint8)
        # Stored LPS: i towards the patient's left, j posterior, k superior.
        voxels[11:16, 0:5, 0:5] = 255       # right, anterior, superior
        voxels[0:5, 19:24, 15:20] = 120     # left, posterior, inferior
        srow = [(-1, 0, 0, 10), (0, -1, 0, 12), (0, 0, 1, -8)]
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "lps.nii")
            write_nifti(path, voxels, srow)
            node = orvane.read(path)
            self.assertEqual(node.metadata["orientation"], "LPS")
            picture = orvane.render(node, size=(64, 64), composition="mip", orthographic=True)
        grey = picture[..., 0].astype(int)
        lit = numpy.argwhere(grey > 200)
        dim = numpy.argwhere((grey > 20) & (grey < 200))
        self.assertGreater(len(lit), 10)
        self.assertGreater(len(dim), 10)
        # Rows run from the top: the superior blob above the inferior one;
        # columns from the left: the patient's right first.
        self.assertLess(lit[:, 0].mean(), 32)
        self.assertLess(lit[:, 1].mean(), 32)
        self.assertGreater(dim[:, 0].mean(), 32)
        self.assertGreater(dim[:, 1].mean(), 32)
