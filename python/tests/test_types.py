"""Our nodes in Pivy: their classes, fields, scene files and messages."""

import os
import tempfile
import unittest
import warnings

import numpy
from pivy import coin

import orvane

NODE_TYPES = ["SoVolumeData", "SoTransferFunction", "SoVolumeRender", "SoVolumeRayCast",
              "SoOrthoSlice",
              "SoObliqueSlice", "SoVolumeSkin", "SoVolumeFaceSet", "SoVolumeIndexedFaceSet",
              "SoVolumeTriangleStripSet", "SoVolumeIndexedTriangleStripSet"]

WHITE_VOLUME = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data",
                            "orvane_render_white_4x4x4.vol")

SQUARE = ("Coordinate3 { point [ -0.5 -0.5 0, 0.5 -0.5 0, -0.5 0.5 0, 0.5 0.5 0 ] }")

# Each shape of ours, as a scene file names it, after the white volume.
SHAPES = {
    "SoVolumeRender": "SoVolumeRender { composition ALPHA_BLENDING }",
    "SoVolumeRayCast": "SoVolumeRayCast { composition MAX_INTENSITY }",
    "SoOrthoSlice": "SoOrthoSlice { axis Z sliceNumber 2 }",
    "SoObliqueSlice": "SoObliqueSlice { plane 0 0 1 0 }",
    "SoVolumeSkin": "SoVolumeSkin { }",
    "SoVolumeFaceSet": SQUARE + " SoVolumeFaceSet { numVertices 4 }",
    "SoVolumeIndexedFaceSet": SQUARE + " SoVolumeIndexedFaceSet { coordIndex [ 0, 1, 3, 2, -1 ] }",
    "SoVolumeTriangleStripSet": SQUARE + " SoVolumeTriangleStripSet { numVertices 4 }",
    "SoVolumeIndexedTriangleStripSet":
        SQUARE + " SoVolumeIndexedTriangleStripSet { coordIndex [ 0, 1, 2, 3, -1 ] }",
}


def scene_text(shape):
    return ("#Inventor V2.1 ascii\nSeparator { Material { diffuseColor 1 1 1 } "
            "SoVolumeData { fileName \"%s\" } SoTransferFunction { predefColorMap GREY } %s }"
            % (os.path.abspath(WHITE_VOLUME), SHAPES[shape]))


def read_scene(text):
    """The scene's root, referenced: Coin's actions delete an unreferenced
    root they are applied to."""
    scene_input = coin.SoInput()
    scene_input.setBuffer(text)
    root = coin.SoDB.readAll(scene_input)
    if root is None:
        raise AssertionError("the scene does not read:\n" + text)
    root.ref()
    return root


def find_all(root, type_name):
    search = coin.SoSearchAction()
    search.setType(coin.SoType.fromName(type_name))
    search.setInterest(coin.SoSearchAction.ALL)
    search.apply(root)
    paths = search.getPaths()
    return [paths[i].getTail() for i in range(paths.getLength())]


class NodeClasses(unittest.TestCase):
    def test_pivy_makes_our_nodes_with_their_own_classes(self):
        for name in NODE_TYPES:
            with self.subTest(name):
                node_type = coin.SoType.fromName(name)
                self.assertFalse(node_type.isBad())
                node = node_type.createInstance()
                self.assertIs(type(node), getattr(orvane, name))
                self.assertIsInstance(node, coin.SoNode)
                node.ref()
                self.assertEqual(node.getTypeId().getName().getString(), name)
                # Into Pivy's groups and out again, still ours.
                group = coin.SoGroup()
                group.addChild(node)
                self.assertIs(type(group.getChild(0)), getattr(orvane, name))
                node.unref()

    def test_shapes_are_pivy_shapes(self):
        self.assertTrue(issubclass(orvane.SoVolumeRender, coin.SoShape))
        self.assertTrue(issubclass(orvane.SoVolumeFaceSet, coin.SoFaceSet))
        self.assertTrue(issubclass(orvane.SoVolumeIndexedTriangleStripSet,
                                   coin.SoIndexedTriangleStripSet))

    def test_fields_through_pivys_access(self):
        render = orvane.SoVolumeRender()
        self.assertEqual(render.composition.getValue(), orvane.SoVolumeRender.ALPHA_BLENDING)
        render.composition = orvane.SoVolumeRender.MAX_INTENSITY
        self.assertEqual(render.composition.getValue(), orvane.SoVolumeRender.MAX_INTENSITY)
        render.numSlices = 17
        self.assertEqual(render.numSlices.getValue(), 17)
        transfer = orvane.SoTransferFunction()
        transfer.predefColorMap = orvane.SoTransferFunction.TEMPERATURE
        self.assertEqual(transfer.predefColorMap.getValue(), orvane.SoTransferFunction.TEMPERATURE)
        transfer.reMap(10, 200)
        self.assertEqual((transfer.remapLow.getValue(), transfer.remapHigh.getValue()), (10, 200))
        self.assertIsInstance(transfer.colorMap, coin.SoMFFloat)


class SceneFiles(unittest.TestCase):
    def test_each_node_type_reads_renders_and_writes(self):
        for shape in SHAPES:
            with self.subTest(shape):
                with warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    root = read_scene(scene_text(shape))
                    for name in ("SoVolumeData", "SoTransferFunction", shape):
                        found = find_all(root, name)
                        self.assertEqual(len(found), 1, name)
                        self.assertIs(type(found[0]), getattr(orvane, name))
                    self.assertEqual(orvane.voxels(find_all(root, "SoVolumeData")[0]).min(), 255)
                    picture = orvane.render(root, size=(48, 48))
                self.assertEqual([str(w.message) for w in caught], [])
                # The white volume through GREY shows white where drawn.
                self.assertGreater(int(picture[..., :3].max()), 200)
                self.assertGreater(int((picture[..., 0] > 100).sum()), 20)

                with tempfile.TemporaryDirectory() as folder:
                    path = os.path.join(folder, "written.iv")
                    output = coin.SoOutput()
                    self.assertTrue(output.openFile(path))
                    coin.SoWriteAction(output).apply(root)
                    output.closeFile()
                    with open(path) as written:
                        text = written.read()
                again = read_scene(text)
                for name in ("SoVolumeData", "SoTransferFunction", shape):
                    self.assertEqual(len(find_all(again, name)), 1, name + " after writing")
                self.assertEqual(find_all(again, "SoVolumeData")[0].fileName.getValue(),
                                 os.path.abspath(WHITE_VOLUME))
                again.unref()
                root.unref()


class Messages(unittest.TestCase):
    def test_library_warnings_become_python_warnings(self):
        transfer = orvane.SoTransferFunction()
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            transfer.reMap(20, 10)
        self.assertEqual(len(caught), 1)
        self.assertIs(caught[0].category, orvane.LibraryWarning)
        self.assertIn("SoTransferFunction::reMap", str(caught[0].message))
        self.assertIn("invalid range", str(caught[0].message))

    def test_a_shape_without_volume_warns_from_render(self):
        root = read_scene("#Inventor V2.1 ascii\nSeparator { SoTransferFunction { } "
                          "SoVolumeRender { } }")
        with self.assertWarns(orvane.LibraryWarning) as caught:
            orvane.render(root, size=(16, 16))
        self.assertIn("No SoVolumeData", str(caught.warning))

    def test_a_file_that_does_not_read_raises(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "broken.vol")
            with open(path, "wb") as broken:
                broken.write(b"not a volume at all")
            with self.assertRaises(orvane.Error) as caught:
                orvane.read(path)
        self.assertIn("broken.vol", str(caught.exception))

    def test_messages_of_other_sources_are_left_to_coin(self):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            scene_input = coin.SoInput()
            scene_input.setBuffer("#Inventor V2.1 ascii\nSeparator { Cube { width 2 } }")
            self.assertIsNotNone(coin.SoDB.readAll(scene_input))
        self.assertEqual(caught, [])


if __name__ == "__main__":
    unittest.main()
