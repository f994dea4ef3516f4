"""orvane.volume(): which arrays a node shows, how, and for how long."""

import gc
import os
import unittest
import weakref

import numpy

import orvane


class ArraysRefused(unittest.TestCase):
    def test_each_wrong_array_is_named(self):
        cube = numpy.zeros((4, 4, 4), numpy.uint8)
        cases = [
            ("2D", numpy.zeros((4, 4), numpy.uint8), ValueError, "3D array"),
            ("4D", numpy.zeros((2, 2, 2, 2), numpy.uint8), ValueError, "4 dimensions"),
            ("not C-contiguous", numpy.zeros((4, 4, 4), numpy.uint8, order="F"), ValueError,
             "C-contiguous"),
            ("a strided view", numpy.zeros((4, 4, 8), numpy.uint8)[:, :, ::2], ValueError,
             "C-contiguous"),
            ("complex", cube.astype(numpy.complex64), TypeError, "complex64"),
            ("strings", numpy.zeros((2, 2, 2), "U3"), TypeError, "<U3"),
            ("a list", [[[1]]], TypeError, "numpy array"),
            ("an empty axis", numpy.zeros((0, 4, 4), numpy.uint8), ValueError, "1 to 32767"),
            ("NaN", numpy.full((2, 2, 2), numpy.nan, numpy.float32), ValueError, "NaN"),
        ]
        for name, array, error, text in cases:
            with self.subTest(name):
                with self.assertRaises(error) as caught:
                    orvane.volume(array)
                self.assertIn(text, str(caught.exception))

    def test_bad_spacing(self):
        for spacing in [(1, 1), (1, 0, 1), (1, -2, 1), (1, float("inf"), 1)]:
            with self.subTest(spacing=spacing):
                with self.assertRaises(ValueError):
                    orvane.volume(numpy.zeros((2, 2, 2), numpy.uint8), spacing)


class ArraysShown(unittest.TestCase):
    def test_8_and_16_bits_are_shared(self):
        for dtype in (numpy.uint8, numpy.uint16):
            with self.subTest(dtype=dtype.__name__):
                array = numpy.arange(2 * 3 * 4, dtype=dtype).reshape(2, 3, 4)
                node = orvane.volume(array)
                self.assertTrue(node.metadata["shared"])
                self.assertEqual(node.readerInfo()["dimensions"], (4, 3, 2))
                array[1, 2, 3] = 7
                self.assertEqual(orvane.voxels(node)[1, 2, 3], 7)  # the same memory
                self.assertTrue((orvane.voxels(node) == array).all())

    def test_other_types_are_mapped_as_the_readers_map_them(self):
        cases = [
            # name, values, voxels expected, (slope, intercept)
            ("int8 with negatives shifted", numpy.array([-3, 0, 5], numpy.int8),
             numpy.array([0, 3, 8], numpy.uint8), (1.0, -3.0)),
            ("int16 without negatives as they are", numpy.array([0, 9, 300], numpy.int16),
             numpy.array([0, 9, 300], numpy.uint16), (1.0, 0.0)),
            ("int32 within 16 bits shifted", numpy.array([-1000, 0, 2000], numpy.int32),
             numpy.array([0, 1000, 3000], numpy.uint16), (1.0, -1000.0)),
            ("int32 wider than 16 bits scaled", numpy.array([0, 65535 * 2, 65535 * 4], numpy.int32),
             numpy.array([0, 32768, 65535], numpy.uint16), (4.0, 0.0)),
            ("float scaled, minimum to 0", numpy.array([-1.0, 0.0, 1.0], numpy.float64),
             numpy.array([0, 32768, 65535], numpy.uint16), (2.0 / 65535, -1.0)),
            ("constant float", numpy.array([2.5, 2.5, 2.5], numpy.float32),
             numpy.array([0, 0, 0], numpy.uint16), (1.0, 2.5)),
        ]
        for name, values, voxels, mapping in cases:
            with self.subTest(name):
                node = orvane.volume(values.reshape(1, 1, 3))
                self.assertFalse(node.metadata["shared"])
                shown = orvane.voxels(node).ravel()
                self.assertEqual(shown.dtype, voxels.dtype)
                self.assertTrue((shown == voxels).all(), shown)
                slope, intercept = node.metadata["value_mapping"]
                self.assertAlmostEqual(slope, mapping[0])
                self.assertAlmostEqual(intercept, mapping[1])
                # The mapping gives the values back (to one step).
                back = shown * slope + intercept
                self.assertTrue(numpy.allclose(back, values, atol=slope))

    def test_box_follows_the_spacing(self):
        node = orvane.volume(numpy.zeros((10, 20, 40), numpy.uint8), spacing=(4.0, 1.0, 1.0))
        box = node.getVolumeSize()
        low, high = box.getMin().getValue(), box.getMax().getValue()
        # x: 40 voxels of 1, y: 20 of 1, z: 10 of 4 (the longest side).
        self.assertEqual([round(v, 5) for v in high], [1.0, 0.5, 1.0])
        self.assertEqual([round(v, 5) for v in low], [-1.0, -0.5, -1.0])


class BufferLifetime(unittest.TestCase):
    def test_node_keeps_the_array_until_it_goes(self):
        array = numpy.full((8, 8, 8), 200, numpy.uint8)
        watch = weakref.ref(array)
        node = orvane.volume(array)
        before = orvane.render(node, size=(16, 16), orthographic=True)
        del array
        gc.collect()
        self.assertIsNotNone(watch(), "the array went while the node shows it")
        # Memory the array would have held, if freed, is reused here.
        filler = [numpy.zeros((8, 8, 8), numpy.uint8) for _ in range(64)]
        after = orvane.render(node, size=(16, 16), orthographic=True)
        self.assertTrue((before == after).all())
        self.assertGreater(int(after[8, 8, 0]), 150)
        del filler
        del node
        gc.collect()
        self.assertIsNone(watch(), "the node kept the array after it went")

    def test_node_in_a_scene_outlives_its_python_names(self):
        from pivy import coin
        array = numpy.full((4, 4, 4), 255, numpy.uint8)
        watch = weakref.ref(array)
        root = coin.SoSeparator()
        root.addChild(orvane.volume(array))
        del array
        gc.collect()
        self.assertIsNotNone(watch())
        self.assertTrue((orvane.voxels(root.getChild(0)) == 255).all())
        del root
        gc.collect()
        self.assertIsNone(watch())

    def test_scene_graph_outlives_its_scene(self):
        # 16 bits: the scene shows a windowed 8-bit copy of its own.
        array = numpy.full((8, 8, 8), 40000, numpy.uint16)
        array[:, :, :4] = 1000
        expected = orvane.render(orvane.scene(array, window=(0, 50000), orthographic=True),
                                 size=(16, 16))
        root = orvane.scene(array, window=(0, 50000), orthographic=True).root
        gc.collect()
        filler = [numpy.ones((8, 8, 8), numpy.uint8) for _ in range(64)]
        self.assertTrue((orvane.render(root, size=(16, 16)) == expected).all())
        self.assertGreater(int(expected[..., 0].max()), 100)
        del filler, root
        gc.collect()

    def test_copies_of_mapped_arrays_live_as_long(self):
        node = orvane.volume(numpy.linspace(0, 1, 64, dtype=numpy.float32).reshape(4, 4, 4))
        gc.collect()
        voxels = orvane.voxels(node)
        self.assertEqual(int(voxels.max()), 65535)
        self.assertEqual(int(voxels.min()), 0)

    @unittest.skipUnless(os.environ.get("ORVANE_PYTHON_ASAN"),
                         "AddressSanitizer is not loaded (a sanitized build preloads it)")
    def test_address_sanitizer_is_watching(self):
        # The lifetime tests above would crash under it on a freed buffer;
        # this says that it is there to see one.
        import ctypes
        self.assertTrue(hasattr(ctypes.CDLL(None), "__asan_init"))


if __name__ == "__main__":
    unittest.main()


class MappedAsTheReadersMap(unittest.TestCase):
    """A file's values given as an array map to the voxels and mapping the
    file's reader gives."""

    def load_nifti(self, path):
        """The values of a single-volume NIfTI-1 file, [z, y, x]."""
        import gzip
        import struct
        opener = gzip.open if path.endswith(".gz") else open
        with opener(path, "rb") as nifti:
            raw = nifti.read()
        order = "<" if struct.unpack_from("<i", raw, 0)[0] == 348 else ">"
        dims = struct.unpack_from(order + "8h", raw, 40)
        datatype = struct.unpack_from(order + "h", raw, 70)[0]
        offset = int(struct.unpack_from(order + "f", raw, 108)[0])
        slope, inter = struct.unpack_from(order + "ff", raw, 112)
        dtype = {4: "i2", 16: "f4", 2: "u1", 512: "u2"}[datatype]
        x, y, z = dims[1:4]
        values = numpy.frombuffer(raw, order + dtype, x * y * z, offset).reshape(z, y, x)
        if slope not in (0.0, 1.0) or inter != 0.0:
            values = values * slope + inter
        return values

    def test_files_and_their_arrays_agree(self):
        data = os.environ.get("ORVANE_TEST_DATA", "")
        for name in ("anatomical.nii", "inia19-t1-brain.nii.gz"):
            with self.subTest(name):
                path = os.path.join(data, "formats", "nifti", name)
                if not os.path.exists(path):
                    self.skipTest("the shared test data are missing: %s" % path)
                from_file = orvane.read(path)
                from_array = orvane.volume(self.load_nifti(path))
                self.assertTrue((orvane.voxels(from_array) == orvane.voxels(from_file)).all())
                for ours, theirs in zip(from_array.metadata["value_mapping"],
                                        from_file.metadata["value_mapping"]):
                    self.assertAlmostEqual(ours, theirs, places=6)
