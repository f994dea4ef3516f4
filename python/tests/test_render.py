"""orvane.render(): numpy volumes drawn headless, compared with pictures
computed from their voxels; the picture's form and its PNG."""

import io
import os
import subprocess
import tempfile
import unittest

import numpy

import orvane
import pictures


BLOCK = 4


def ramp_volume(dtype, top):
    """[z, y, x]: a ramp in steps of BLOCK voxels along x, times one along
    y, from 0 to top; at full height in the middle half of z and a third
    of it elsewhere, so that the maximum along each ray lies on a plateau
    of several slices."""
    nz, ny, nx = 16, 24, 32
    z, y, x = numpy.mgrid[0:nz, 0:ny, 0:nx]
    xs, ys = x // BLOCK, y // BLOCK
    values = top * (xs / (nx // BLOCK - 1.0)) * (0.25 + 0.75 * ys / (ny // BLOCK - 1.0))
    values = numpy.where((z >= 4) & (z < 12), values, values / 3.0)
    return numpy.rint(values).astype(dtype)


class MaximumIntensityProjection(unittest.TestCase):
    SIZE = 96

    def check(self, array, expected8, **options):
        picture = orvane.render(array, size=(self.SIZE, self.SIZE), composition="mip",
                                colormap="GREY", orthographic=True, **options)
        grey, inside = pictures.grey_mip_front(expected8, self.SIZE, self.SIZE, BLOCK)
        self.assertGreater(inside.sum(), 500)
        for channel in range(3):
            difference = numpy.abs(picture[..., channel].astype(float) - grey)[inside]
            self.assertLessEqual(difference.max(), 2.0,
                                 "channel %d differs by up to %.1f levels" %
                                 (channel, difference.max()))
        # Outside the box: the black background.
        outside = ~pictures.front_view_positions(array.shape, self.SIZE, self.SIZE)[2]
        self.assertEqual(int(picture[..., :3][outside].min()), 0)

    def test_cases(self):
        """The colour of numpy's maximum along z, after the window."""
        ramp8 = ramp_volume(numpy.uint8, 255)
        ramp16 = ramp_volume(numpy.uint16, 65535)
        cases = [
            # name, array, what the 8-bit voxels shown are, options
            ("uint8 as it is", ramp8, ramp8, {}),
            ("uint8 through a window", ramp8, pictures.windowed(ramp8, 60, 180),
             {"window": (60, 180)}),
            ("uint16 through a window", ramp16, pictures.windowed(ramp16, 1000, 40000),
             {"window": (1000, 40000)}),
            ("float mapped into 16 bits, window in its units", ramp8.astype(numpy.float32) / 10,
             pictures.windowed(ramp8 / 10.0, 5.0, 20.0), {"window": (5.0, 20.0)}),
        ]
        for name, array, shown, options in cases:
            with self.subTest(name):
                self.check(array, shown, **options)


class RenderedPicture(unittest.TestCase):
    def test_is_an_rgba_array_top_row_first(self):
        volume = numpy.zeros((4, 8, 8), numpy.uint8)
        volume[:, 6:, :] = 255  # the top rows of y
        picture = orvane.render(volume, size=(40, 30), composition="mip", orthographic=True)
        self.assertEqual(picture.shape, (30, 40, 4))
        self.assertEqual(picture.dtype, numpy.uint8)
        self.assertIsInstance(picture, numpy.ndarray)
        middle = picture[:, 20, 0].astype(int)
        top, bottom = middle[:15], middle[15:]
        self.assertGreater(top.max(), 200)
        self.assertLess(bottom.max(), 5)

    def test_zeros_render_black(self):
        picture = orvane.render(numpy.zeros((8, 8, 8), numpy.uint8), size=(16, 16))
        self.assertEqual(int(picture[..., :3].max()), 0)
        self.assertTrue((picture[..., 3] == 255).all())

    def test_png_of_the_picture_is_the_picture(self):
        from PIL import Image
        picture = orvane.render(ramp_volume(numpy.uint8, 255), size=(48, 32), colormap="TEMPERATURE")
        decoded = numpy.asarray(Image.open(io.BytesIO(picture._repr_png_())))
        self.assertEqual(decoded.shape, (32, 48, 4))
        self.assertTrue((decoded == picture).all())
        self.assertGreater(int(picture[..., :3].max()), 100)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "saved.png")
            Image.fromarray(picture).save(path)
            self.assertTrue((numpy.asarray(Image.open(path)) == picture).all())
        # A scene shows itself as render() draws it.
        view = orvane.scene(ramp_volume(numpy.uint8, 255), colormap="TEMPERATURE")
        shown = numpy.asarray(Image.open(io.BytesIO(view._repr_png_())))
        self.assertTrue((shown == orvane.render(view, size=(384, 384))).all())

    def test_bad_options_name_what_is_wrong(self):
        volume = numpy.zeros((4, 4, 4), numpy.uint8)
        cases = [
            ({"composition": "average"}, ValueError, "composition"),
            ({"colormap": "RAINBOW"}, ValueError, "colour map"),
            ({"up": "w"}, ValueError, "up must be"),
            ({"size": (0, 10)}, ValueError, "size"),
            ({"lighting": True}, TypeError, "lighting"),
        ]
        for options, error, text in cases:
            with self.subTest(options=options):
                with self.assertRaises(error) as caught:
                    orvane.render(volume, **options)
                self.assertIn(text, str(caught.exception))

    def test_default_look_is_a_linear_grey_ramp(self):
        """The middle value shows as middle grey, as in the tools; GREY,
        the library's map, shows it darker."""
        middle = numpy.full((8, 8, 8), 128, numpy.uint8)
        for options, grey in [({}, 128), ({"colormap": "linear-grey"}, 128),
                              ({"colormap": "GREY"}, 92)]:
            with self.subTest(options=options):
                picture = orvane.render(middle, size=(32, 32), composition="mip",
                                        orthographic=True, background=(0, 0, 1), **options)
                for channel in range(3):
                    self.assertLessEqual(abs(int(picture[16, 16, channel]) - grey), 1)

    def test_one_context_serves_every_size(self):
        volume = ramp_volume(numpy.uint8, 255)
        first = orvane.render(volume, size=(64, 64), orthographic=True)
        orvane.render(volume, size=(20, 50), orthographic=True)
        again = orvane.render(volume, size=(64, 64), orthographic=True)
        self.assertTrue((first == again).all())


class ToolsPicture(unittest.TestCase):
    """render() of a file gives orvane-render's picture of it: the tool
    draws slices and finishes the pixels on the CPU, the library's scene
    casts rays."""

    def test_each_composition_as_the_tool_draws_it(self):
        tool = os.environ.get("ORVANE_RENDER_EXECUTABLE")
        if not tool:
            self.skipTest("ORVANE_RENDER_EXECUTABLE is not set: the tools were not built")
        data = os.environ.get("ORVANE_TEST_DATA", "")
        path = os.path.join(data, "formats", "nifti", "ch2.nii.gz")
        if not os.path.exists(path):
            self.skipTest("the shared test data are missing: %s" % path)
        from PIL import Image
        head = orvane.read(path)
        # None: neither is given a colour map, both show their default.
        cases = [("mip", "TEMPERATURE"), ("alpha", "TEMPERATURE"), ("alpha", "GREY"),
                 ("mip", None), ("alpha", None)]
        with tempfile.TemporaryDirectory() as folder:
            for composition, colormap in cases:
                with self.subTest(composition=composition, colormap=colormap):
                    output = os.path.join(folder, composition + str(colormap) + ".png")
                    chosen = ["--colormap", colormap] if colormap else []
                    run = subprocess.run([tool, path, "--size", "128x128", "--composition",
                                          composition, "--output", output] + chosen,
                                         capture_output=True, text=True, timeout=120)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    drawn = numpy.asarray(Image.open(output).convert("RGB")).astype(int)
                    options = {"colormap": colormap} if colormap else {}
                    mine = orvane.render(head, size=(128, 128), composition=composition,
                                         **options)[..., :3].astype(int)
                    difference = numpy.abs(mine - drawn)
                    self.assertLess(difference.mean(), 1.5)
                    self.assertLessEqual(numpy.percentile(difference, 99), 20)
                    self.assertGreater(int(mine.max()), 100)


class HeadlessExample(unittest.TestCase):
    """The README's C++ example, run without a display."""

    def test_draws_the_ball_it_describes(self):
        program = os.environ.get("ORVANE_HEADLESS_EXAMPLE")
        if not program:
            self.skipTest("ORVANE_HEADLESS_EXAMPLE is not set: the example was not built")
        environment = dict(os.environ)
        environment.pop("DISPLAY", None)
        with tempfile.TemporaryDirectory() as folder:
            output = os.path.join(folder, "ball.ppm")
            run = subprocess.run([program, output], env=environment, capture_output=True,
                                 text=True, timeout=120)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(output, "rb") as ppm:
                header = ppm.read(15)
                self.assertEqual(header, b"P6\n256 256\n255\n")
                picture = numpy.frombuffer(ppm.read(), numpy.uint8).reshape(256, 256, 3)
        # The example's ball, as its comment describes it.
        n = 64
        z, y, x = numpy.mgrid[0:n, 0:n, 0:n]
        r = numpy.sqrt((x - 31.5) ** 2 + (y - 31.5) ** 2 + (z - 31.5) ** 2)
        ball = numpy.rint(255 * numpy.maximum(0.0, 1.0 - r / 28.0))
        projection = ball.max(axis=0)  # 8 bits: the default window is all of them
        u, v, inside = pictures.front_view_positions(ball.shape, 256, 256)
        # The colour of the values between voxels, or the colours of the
        # voxels between them: the textures may interpolate either.
        of_values = pictures.grey_projection_colour(pictures.bilinear(projection, u, v))
        of_colours = pictures.bilinear(numpy.rint(pictures.grey_projection_colour(projection)), u, v)
        drawn = picture[..., 1].astype(float)
        difference = numpy.minimum(numpy.abs(drawn - of_values), numpy.abs(drawn - of_colours))
        # 8-bit texels through the filter's fixed point: a level more than
        # the blocks above, which need no interpolation.
        self.assertLessEqual(difference[inside].max(), 3.0)
        self.assertGreater(drawn.max(), 230)


if __name__ == "__main__":
    unittest.main()
