"""Pivy's SoQtExaminerViewer shows our nodes, on a virtual X display.

What the viewer draws is not read back: Qt's grab of a GL widget under
Xvfb gives no picture of it. The viewer runs its loop over our scene,
drawing it, without a crash and without a library message."""

import os
import shutil
import subprocess
import sys
import textwrap
import unittest

VIEWER_SCRIPT = textwrap.dedent("""
    import warnings
    warnings.simplefilter("always")
    import numpy, orvane
    from pivy import coin
    from pivy.gui import soqt
    from PySide2 import QtCore
    window = soqt.SoQt.init("orvane")
    array = numpy.zeros((16, 16, 16), numpy.uint16)
    array[:, :, 8:] = 40000
    viewer = soqt.SoQtExaminerViewer(window)
    # The graph alone is passed on: it outlives its scene (and the scene's
    # windowed copy of the 16-bit voxels), held by the viewer.
    viewer.setSceneGraph(orvane.scene(array, window=(0, 50000)).root)
    viewer.setBackgroundColor(coin.SbColor(0, 0, 0))
    viewer.viewAll()
    viewer.show()
    soqt.SoQt.show(window)
    def done():
        print("shown", type(viewer.getSceneGraph()).__name__)
        soqt.SoQt.exitMainLoop()
    QtCore.QTimer.singleShot(1500, done)
    soqt.SoQt.mainLoop()
""")


class ExaminerViewer(unittest.TestCase):
    def test_shows_a_volume_scene(self):
        if not shutil.which("Xvfb"):
            self.skipTest("no Xvfb: the viewer needs an X display")
        read_end, write_end = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                   "640x480x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            with os.fdopen(read_end) as display_number:
                display = ":" + display_number.readline().strip()
            environment = dict(os.environ, DISPLAY=display)
            run = subprocess.run([sys.executable, "-c", VIEWER_SCRIPT], env=environment,
                                 capture_output=True, text=True, timeout=120)
        finally:
            server.terminate()
            server.wait(timeout=30)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("shown SoSeparator", run.stdout, run.stderr)
        self.assertNotIn("LibraryWarning", run.stderr)

if __name__ == "__main__":
    unittest.main()
