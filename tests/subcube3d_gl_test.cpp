// One tile of the 3D-texture renderer: polygons cut through it and
// clipped to it, with texture coordinates that put voxel centres on
// texel centres. The tiles are made during a render, from the texture
// objects of a test volume.

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <Inventor/SbMatrix.h>
#include <Inventor/SbPlane.h>

#include "DarezoZid/render/3D/Pyx3DTexSubCube.h"
#include "TextureObjectScene.h"

using namespace orvane_test;

namespace {

// A 64^3 volume whose voxels are all visible under the fixture's table.
class SubCube3D : public TextureObjectTest {
protected:
  SubCube3D(void) : volume(SbVec3s(64, 64, 64), 1) {}

  void SetUp(void) override
  {
    TextureObjectTest::SetUp();
    this->useVolume(this->volume);
  }

  // Runs f with a tile of size voxels at origin, textured with the cut
  // box, during a render.
  void withTile(const SbBox3s & box, const SbVec3f & origin, const SbVec3s & size,
                unsigned int ownedmaxfaces, SbBool framed,
                const std::function<void(Pyx3DTexSubCube &)> & f)
  {
    this->during([&](SoGLRenderAction * action, SoState * state) {
      PyxTextureObject * texobj =
        this->keep(PyxTextureObject::create(action, this->clutOf(state), box, framed));
      ASSERT_TRUE(texobj != NULL);
      Pyx3DTexSubCube tile(action, texobj, origin, size, ownedmaxfaces);
      f(tile);
    });
  }

  void withWholeTile(const std::function<void(Pyx3DTexSubCube &)> & f)
  {
    this->withTile(SbBox3s(0, 0, 0, 64, 64, 64), SbVec3f(-32, -32, -32), SbVec3s(64, 64, 64),
                   Pyx3DTexSubCube::ALL_MAX_FACES, FALSE, f);
  }

  Volume volume;
};

// The polygon's vertices as a sorted list, to compare whatever vertex
// the polygon starts at.
std::vector<SbVec3f>
sorted(std::vector<SbVec3f> v)
{
  std::sort(v.begin(), v.end(), [](const SbVec3f & a, const SbVec3f & b) {
    for (int i = 0; i < 3; i++) if (a[i] != b[i]) return a[i] < b[i];
    return false;
  });
  return v;
}

void
expectNear(const SbVec3f & actual, const SbVec3f & expected)
{
  for (int i = 0; i < 3; i++) EXPECT_NEAR(actual[i], expected[i], 1e-5) << "component " << i;
}

} // namespace

TEST_F(SubCube3D, PlaneThroughTheTileKeepsOnePolygonOnTexelCentres)
{
  this->withWholeTile([](Pyx3DTexSubCube & tile) {
    tile.intersectSlice(SbPlane(SbVec3f(0, 0, 1), 0.0f));
    ASSERT_EQ(tile.getNumPolygons(), 1u);
    const std::vector<SbVec3f> & v = tile.getPolygonVertices(0);
    const std::vector<SbVec3f> & t = tile.getPolygonTexCoords(0);
    ASSERT_EQ(v.size(), 4u);
    ASSERT_EQ(t.size(), 4u);
    const std::vector<SbVec3f> corners = sorted(v);
    expectNear(corners[0], SbVec3f(-32, -32, 0));
    expectNear(corners[1], SbVec3f(-32, 32, 0));
    expectNear(corners[2], SbVec3f(32, -32, 0));
    expectNear(corners[3], SbVec3f(32, 32, 0));
    for (size_t i = 0; i < 4; i++) {
      expectNear(t[i], SbVec3f((v[i][0] + 32) / 64, (v[i][1] + 32) / 64, 0.5f));
    }
  });
}

// 36 voxels in a texture of 64: voxel i lies on texel i, so the tile's
// far face (x = 4) has s = 36 / 64.
TEST_F(SubCube3D, PartialTileMapsVoxelCentresOnTexelCentres)
{
  this->withTile(SbBox3s(0, 0, 0, 36, 64, 64), SbVec3f(-32, -32, -32), SbVec3s(36, 64, 64),
                 Pyx3DTexSubCube::ALL_MAX_FACES, FALSE, [](Pyx3DTexSubCube & tile) {
    EXPECT_EQ(tile.getTextureObject()->getTextureSize(), SbVec3s(64, 64, 64));
    tile.intersectSlice(SbPlane(SbVec3f(0, 0, 1), 0.0f));
    ASSERT_EQ(tile.getNumPolygons(), 1u);
    const std::vector<SbVec3f> & v = tile.getPolygonVertices(0);
    const std::vector<SbVec3f> & t = tile.getPolygonTexCoords(0);
    for (size_t i = 0; i < v.size(); i++) {
      EXPECT_NEAR(t[i][0], (v[i][0] + 32) / 64, 1e-6);
      if (v[i][0] > 0) EXPECT_NEAR(t[i][0], 36.0 / 64.0, 1e-6);
    }
  });
}

// A framed tile's texture holds one voxel more on every side: voxel i
// of the tile lies on texel i + 1 of a texture two voxels larger.
TEST_F(SubCube3D, FramedTileMapsItsVoxelsInsideTheFrame)
{
  this->withTile(SbBox3s(16, 16, 16, 48, 48, 48), SbVec3f(-16, -16, -16), SbVec3s(32, 32, 32),
                 Pyx3DTexSubCube::ALL_MAX_FACES, TRUE, [](Pyx3DTexSubCube & tile) {
    EXPECT_EQ(tile.getTextureObject()->getTextureSize(), SbVec3s(34, 34, 34));
    tile.intersectSlice(SbPlane(SbVec3f(0, 0, 1), 0.5f));
    ASSERT_EQ(tile.getNumPolygons(), 1u);
    const std::vector<SbVec3f> & v = tile.getPolygonVertices(0);
    const std::vector<SbVec3f> & t = tile.getPolygonTexCoords(0);
    for (size_t i = 0; i < v.size(); i++) {
      expectNear(t[i], SbVec3f((v[i][0] + 17) / 34, (v[i][1] + 17) / 34, 17.5f / 34));
    }
  });
}

TEST_F(SubCube3D, PlaneMissingTheTileKeepsNothing)
{
  this->withWholeTile([](Pyx3DTexSubCube & tile) {
    tile.intersectSlice(SbPlane(SbVec3f(0, 0, 1), 40.0f));
    tile.intersectSlice(SbPlane(SbVec3f(1, 1, 1) / sqrtf(3.0f), 60.0f));
    EXPECT_EQ(tile.getNumPolygons(), 0u);
  });
}

// A plane through the tile at an angle cuts a hexagon; one through a
// corner and the opposite one cuts the rectangle of the diagonal.
TEST_F(SubCube3D, PlanesAtAnAngleCutTheTilesSection)
{
  this->withWholeTile([](Pyx3DTexSubCube & tile) {
    SbVec3f diagonal(1, 1, 1);
    diagonal.normalize();
    tile.intersectSlice(SbPlane(diagonal, 0.0f));
    SbVec3f across(1, 1, 0);
    across.normalize();
    tile.intersectSlice(SbPlane(across, 0.0f));
    ASSERT_EQ(tile.getNumPolygons(), 2u);
    EXPECT_EQ(tile.getPolygonVertices(0).size(), 6u);
    EXPECT_EQ(tile.getPolygonVertices(1).size(), 4u) << "corners met by three edges count once";
  });
}

// A plane in the tile's maximum face is drawn by the tile above when the
// face is shared, by this one on the volume's edge; one in the minimum
// face always by this one.
TEST_F(SubCube3D, PlaneInASharedMaximumFaceBelongsToTheNextTile)
{
  const SbPlane maxface(SbVec3f(1, 0, 0), 32.0f);
  const SbPlane minface(SbVec3f(1, 0, 0), -32.0f);
  const unsigned int sharedx = Pyx3DTexSubCube::ALL_MAX_FACES & ~1u;
  this->withTile(SbBox3s(0, 0, 0, 64, 64, 64), SbVec3f(-32, -32, -32), SbVec3s(64, 64, 64),
                 sharedx, FALSE, [&](Pyx3DTexSubCube & tile) {
    tile.intersectSlice(maxface);
    EXPECT_EQ(tile.getNumPolygons(), 0u);
    tile.intersectSlice(minface);
    EXPECT_EQ(tile.getNumPolygons(), 1u);
  });
  this->withWholeTile([&](Pyx3DTexSubCube & tile) {
    tile.intersectSlice(maxface);
    EXPECT_EQ(tile.getNumPolygons(), 1u);
  });
}

TEST_F(SubCube3D, FaceSetKeepsThePartsInsideTheTile)
{
  const SbVec3f vertices[] = {
    SbVec3f(0, 0, 0), SbVec3f(10, 0, 0), SbVec3f(0, 10, 0),       // inside
    SbVec3f(100, 0, 0), SbVec3f(110, 0, 0), SbVec3f(100, 10, 0),  // outside
    SbVec3f(20, 0, 5), SbVec3f(50, 0, 5), SbVec3f(20, 10, 5)      // cut at x = 32
  };
  const int counts[] = { 3, 3, 3 };
  this->withWholeTile([&](Pyx3DTexSubCube & tile) {
    tile.intersectFaceSet(vertices, 9, counts, 3, SbMatrix::identity());
    ASSERT_EQ(tile.getNumPolygons(), 2u);
    EXPECT_EQ(sorted(tile.getPolygonVertices(0)),
              sorted(std::vector<SbVec3f>(vertices, vertices + 3)));
    EXPECT_EQ(tile.getPolygonVertices(1).size(), 4u);
    for (const SbVec3f & v : tile.getPolygonVertices(1)) EXPECT_LE(v[0], 32.001f);
  });
}

// Counts that read past the vertices leave nothing; -1 takes the rest.
TEST_F(SubCube3D, FaceSetCountsAreBoundedByTheVertices)
{
  const SbVec3f vertices[] = {
    SbVec3f(0, 0, 0), SbVec3f(10, 0, 0), SbVec3f(0, 10, 0), SbVec3f(-5, 5, 0)
  };
  const int overlong[] = { 5 };
  const int rest[] = { -1 };
  this->withWholeTile([&](Pyx3DTexSubCube & tile) {
    tile.intersectFaceSet(vertices, 4, overlong, 1, SbMatrix::identity());
    EXPECT_EQ(tile.getNumPolygons(), 0u);
    tile.intersectFaceSet(vertices, 4, rest, 1, SbMatrix::identity());
    ASSERT_EQ(tile.getNumPolygons(), 1u);
    EXPECT_EQ(tile.getPolygonVertices(0).size(), 4u);
  });
}

TEST_F(SubCube3D, TriangleStripsGiveATrianglePerVertexAfterTheSecond)
{
  const SbVec3f vertices[] = {
    SbVec3f(0, 0, 0), SbVec3f(0, 5, 0), SbVec3f(5, 0, 0), SbVec3f(5, 5, 0), SbVec3f(10, 0, 0),
    SbVec3f(0, 0, 1), SbVec3f(0, 5, 1),                       // too short: no triangle
    SbVec3f(0, 0, 2), SbVec3f(0, 5, 2), SbVec3f(5, 0, 2)
  };
  const int counts[] = { 5, 2, 3 };
  this->withWholeTile([&](Pyx3DTexSubCube & tile) {
    tile.intersectTriangleStripSet(vertices, 10, counts, 3, SbMatrix::identity());
    ASSERT_EQ(tile.getNumPolygons(), 4u);
    for (unsigned int i = 0; i < 4; i++) EXPECT_EQ(tile.getPolygonVertices(i).size(), 3u);
    EXPECT_EQ(tile.getPolygonVertices(3)[0], vertices[7]) << "the short strip shifts nothing";
  });
}

TEST_F(SubCube3D, IndexedSetsSplitAtMinusOneAndDropPolygonsWithBadIndices)
{
  const SbVec3f vertices[] = {
    SbVec3f(0, 0, 0), SbVec3f(10, 0, 0), SbVec3f(0, 10, 0), SbVec3f(10, 10, 0)
  };
  const int faces[] = { 0, 1, 2, -1, 1, 3, 7, -1, 1, 3, 2 };
  const int strips[] = { 0, 1, 2, 3, -1, 0, -4, 1, -1, 2, 3 };
  this->withWholeTile([&](Pyx3DTexSubCube & tile) {
    tile.intersectIndexedFaceSet(vertices, 4, faces, 11, SbMatrix::identity());
    ASSERT_EQ(tile.getNumPolygons(), 2u) << "the face with index 7 is dropped";
    EXPECT_EQ(sorted(tile.getPolygonVertices(1)),
              sorted({ vertices[1], vertices[3], vertices[2] }));
  });
  this->withWholeTile([&](Pyx3DTexSubCube & tile) {
    tile.intersectIndexedTriangleStripSet(vertices, 4, strips, 11, SbMatrix::identity());
    // Two triangles of the first strip; the strip with -4 is dropped, the
    // last has two indices only.
    EXPECT_EQ(tile.getNumPolygons(), 2u);
  });
}

// Positions handed with a matrix are mapped by it first.
TEST_F(SubCube3D, GeometryIsMappedIntoTheCubesSpace)
{
  const SbVec3f vertices[] = { SbVec3f(0, 0, 0), SbVec3f(1, 0, 0), SbVec3f(0, 1, 0) };
  const int counts[] = { 3 };
  SbMatrix scale;
  scale.setScale(SbVec3f(10, 10, 10));
  this->withWholeTile([&](Pyx3DTexSubCube & tile) {
    tile.intersectFaceSet(vertices, 3, counts, 1, scale);
    ASSERT_EQ(tile.getNumPolygons(), 1u);
    EXPECT_EQ(sorted(tile.getPolygonVertices(0)),
              sorted({ SbVec3f(0, 0, 0), SbVec3f(10, 0, 0), SbVec3f(0, 10, 0) }));
  });
}

// A framed palette tile uploads its tile and one layer of the
// neighbouring voxels, one byte per texel; voxels beyond the volume
// repeat its edge.
TEST_F(SubCube3D, FramedPaletteTextureHoldsTheTileAndItsNeighbours)
{
  this->settings.palette = TRUE;
  for (const SbBox3s & box : { SbBox3s(16, 16, 16, 48, 48, 48), SbBox3s(0, 0, 32, 32, 32, 64) }) {
    std::vector<uint8_t> texels;
    SbVec3s size;
    GLint bits = 0;
    this->during([&](SoGLRenderAction * action, SoState * state) {
      ASSERT_TRUE(PyxCLUT::usePaletteTextures(action));
      PyxTextureObject * texobj =
        this->keep(PyxTextureObject::create(action, this->clutOf(state), box, TRUE));
      ASSERT_TRUE(texobj != NULL);
      size = texobj->getTextureSize();
      const uint32_t texid = texobj->getGLTexture(action);
      texels = readTexture(GL_TEXTURE_3D, texid, GL_RED, size, 1);
      bits = texelBits(GL_TEXTURE_3D, texid);
    });
    EXPECT_EQ(size, SbVec3s(34, 34, 34));
    EXPECT_EQ(bits, 8);
    const SbVec3s low = box.getMin();
    for (int z = 0; z < size[2]; z++) for (int y = 0; y < size[1]; y++) {
      for (int x = 0; x < size[0]; x++) {
        const unsigned expected = this->volume.at(clampTo(low[0] - 1 + x, 64),
                                                  clampTo(low[1] - 1 + y, 64),
                                                  clampTo(low[2] - 1 + z, 64));
        const unsigned actual = texels[x + size_t(size[0]) * (y + size_t(size[1]) * z)];
        if (actual != expected) {
          ADD_FAILURE() << "texel " << x << ", " << y << ", " << z << ": " << actual
                        << " instead of " << expected;
          return;
        }
      }
    }
  }
}
