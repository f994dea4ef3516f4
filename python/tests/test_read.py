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
