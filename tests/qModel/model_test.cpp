// Model3D records: the table, construction with its checks, shared lists,
// texture coordinates, bounds, morphs, clone, free and purge.
#include <cmath>

#include "model_fixture.h"

using namespace modtest;

namespace {

// Checks how models are built from polygons and then measured, morphed, cloned, freed and purged.
// ConstructTest's Add passes a vertex list to dModPolygonAdd, and the tests then read the polygon,
// vertex, normal and coordinate lists of the record directly. Polygons name their vertices by
// index into a list the whole model shares, so many expectations follow from the order in which
// points were first added. Freed records stay readable in the table, which lets tests inspect them
// after a free. The death test shrinks the table to four models to reach its end.
class ConstructTest : public ModelTest {
 protected:
  // Coordinates are given as two floats per vertex, and an empty list is passed on as null.
  // Without a material every call asks for the same flat one, which is shared by content. The
  // result is 0 for a polygon stored as it is, 1 for a refused one and 2 for one that was split.
  int Add(Model3D* m, std::vector<qVec3> v, Material* mat = nullptr, std::vector<float> uv = {}) {
    return dModPolygonAdd(m, static_cast<int>(v.size()), v.data(), uv.empty() ? nullptr : uv.data(), 0,
                          nullptr, nullptr, mat ? mat : Flat(), 0, 0, nullptr);
  }
  // The vertex count is only part of the info word, which also holds flags such as
  // M3D_POLY_HAS_NORMALS, so it has to be masked.
  static int Count(const Model3DPolygon& p) { return static_cast<int>(p.info & M3D_POLY_COUNT_MASK); }
  // A flat ring of n vertices in the y = 0 plane.
  static std::vector<qVec3> Ring(int n, float radius = 10.0f) {
    std::vector<qVec3> v;
    for (int i = 0; i < n; ++i) {
      // The vertices are spread evenly round a circle, so no three lie on a line and none is
      // dropped as colinear; being flat, the ring is split only for its size.
      const double a = 2 * M_PI * i / n;
      v.push_back({float(radius * std::cos(a)), 0.0f, float(radius * std::sin(a))});
    }
    return v;
  }
};

TEST_F(ConstructTest, NewModelsAreLitAndFogged) {
  Model3D* m = dModModelNew();
  EXPECT_EQ(m->flags, M3D_LIT | M3D_FOG);
  EXPECT_EQ(m->refCount, 0);
  EXPECT_EQ(dModModelsUsed(), 1);
  EXPECT_EQ(dModModelAt(dModModelIndex(m)), m);
  // Setting the flag to 0 clears the lit bit, leaves the fog bit and returns the flags as they
  // were before.
  EXPECT_EQ(dModModelSetFlag(m, 0), M3D_LIT | M3D_FOG);
  EXPECT_EQ(m->flags, M3D_FOG);
}

TEST_F(ConstructTest, PolygonChecks) {
  // The checks work on what is left after colinear vertices are dropped: the quad with a middle
  // point on its edge is stored as a triangle, while the colinear triangle has too few left. A
  // ring of 48 is kept whole, 57 is split and 58 is refused. The 57 make 55 triangles, stored as
  // 27 quads and one triangle, 28 polygons.
  struct Case {
    const char* what;
    std::vector<qVec3> vertices;
    int result;
    int polygons;       // stored afterwards
    int firstCount;     // vertices of the first stored polygon
    const char* report;
  } cases[] = {
      {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0, 1, 3, nullptr},
      {"two vertices", {{0, 0, 0}, {1, 0, 0}}, 1, 0, 0, "only (2) verts"},
      {"colinear triangle", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1, 0, 0,
       "Discarding Polygon: (1 of 3) verts after 'check_colinearity()'"},
      {"colinear middle of a quad", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}}, 0, 1, 3, nullptr},
      {"raised corner", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0.03f, 1}}, 2, 2, 3,
       "Attempting to add non-planar polygon (4 verts), triangulating..."},
      {"57 vertices", Ring(57), 2, 28, 4, nullptr},
      {"58 vertices", Ring(58), 1, 0, 0, "Poly vertex count approaching limit (58 / 64)"},
      {"48 vertices in one", Ring(48), 0, 1, 48, nullptr},
  };
  for (const Case& c : cases) {
    Traces().clear();
    Model3D* m = dModModelNew();
    EXPECT_EQ(Add(m, c.vertices), c.result) << c.what;
    EXPECT_EQ(m->polygonCount, c.polygons) << c.what;
    // A refused polygon leaves the list empty, so there is no first polygon to look at.
    if (c.polygons) {
      EXPECT_EQ(Count(m->polygons[0]), c.firstCount) << c.what;
    }
    if (c.report) {
      EXPECT_TRUE(Reported(c.report)) << c.what;
    }
    dModModelFree(m);
  }
}

TEST_F(ConstructTest, NonPlanarQuadBecomesAFanFromTheFirstVertex) {
  Model3D* m = dModModelNew();
  // The last corner is raised by 0.03, which is enough to take the quad out of its plane.
  const std::vector<qVec3> quad = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0.03f, 1}};
  ASSERT_EQ(Add(m, quad), 2);
  ASSERT_EQ(m->polygonCount, 2);
  const int32_t* a = m->polygons[0].vertices;
  const int32_t* b = m->polygons[1].vertices;
  // The model was empty and the four points are distinct, so their indexes equal their places in
  // the quad. The two triangles meet along the diagonal from 0 to 2.
  EXPECT_EQ((std::vector<int>{a[0], a[1], a[2]}), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ((std::vector<int>{b[0], b[1], b[2]}), (std::vector<int>{0, 2, 3}));
}

TEST_F(ConstructTest, LargePolygonSplitsIntoFansSharingTheirEdges) {
  Model3D* m = dModModelNew();
  // 51 vertices make a fan of 49 triangles; taken in pairs these give 24 quads, with one triangle
  // left for the end.
  ASSERT_EQ(Add(m, Ring(51)), 2);
  ASSERT_EQ(m->polygonCount, 25);  // (0,1,2,3), (0,3,4,5), ... (0,47,48,49), (0,49,50)
  const Model3DPolygon& second = m->polygons[1];
  EXPECT_EQ(Count(second), 4);
  EXPECT_EQ(second.vertices[0], 0);
  // Vertex 3 also closes the first piece, so the two share the edge from 0 to 3. Because the
  // pieces refer to the same vertices, the model still has 51.
  EXPECT_EQ(second.vertices[1], 3);
  EXPECT_EQ(Count(m->polygons[24]), 3);
  EXPECT_EQ(m->vertexCount, 51);
}

TEST_F(ConstructTest, VerticesAndNormalsAreShared) {
  Model3D* m = dModModelNew();
  Add(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  // Two corners of this quad are already known: (1, 0, 0) is vertex 1, and (1.0005, 1, 0) is close
  // enough to count as vertex 2. Only two points are new, which makes 4 + 2 = 6.
  Add(m, {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1.0005f, 1, 0}});
  EXPECT_EQ(m->vertexCount, 6);
  EXPECT_EQ(m->polygons[1].vertices[0], 1);
  EXPECT_EQ(m->polygons[1].vertices[3], 2);
  Add(m, {{2.0015f, 0, 0}, {3, 0, 0}, {3, 1, 0}});
  EXPECT_EQ(m->polygons[2].vertices[0], 6);  // 0.0015 away: a vertex of its own

  const qVec3 tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Normals are matched more tightly than vertices: a difference of 0.00005 is shared, while
  // 0.0002 already makes a second normal.
  const qVec3 normals[3] = {{0, 0, 1}, {0, 0, 1.00005f}, {0, 0.0002f, 1}};
  ASSERT_EQ(dModPolygonInsert(m, 3, tri, normals, nullptr, 0, nullptr, nullptr, Flat(), 0, 1, nullptr), 0);
  const Model3DPolygon& p = m->polygons[3];
  EXPECT_EQ(p.info & (M3D_POLY_HAS_NORMALS | M3D_POLY_BACK_FACE), M3D_POLY_HAS_NORMALS | M3D_POLY_BACK_FACE);
  EXPECT_EQ(m->normalCount, 2);
  EXPECT_EQ(p.normals[1], p.normals[0]);
  EXPECT_NE(p.normals[2], p.normals[0]);
}

TEST_F(ConstructTest, ListsStopAtTheirLimitAndARefusedPolygonIsNotCounted) {
  Model3D* m = dModModelNew();
  // The points are 1 apart, far beyond the distance at which vertices merge, so each gets the next
  // index.
  for (int i = 0; i < 922; ++i) {
    const qVec3 p{float(i), 0, 0};
    ASSERT_EQ(dModVertexAdd(m, &p), i);
  }
  const qVec3 extra{-5, 0, 0};
  // The list refuses the 923rd vertex, well before the 1024 that the report names.
  EXPECT_EQ(dModVertexAdd(m, &extra), -1);
  EXPECT_TRUE(Reported("WARNING: Model vertex count = 922"));
  EXPECT_TRUE(Reported("Approaching max allowable: 1024"));
  const qVec3 known{3, 0, 0};
  // A known point is looked up before the limit applies, so a full list can still serve polygons
  // made of existing vertices.
  EXPECT_EQ(dModVertexAdd(m, &known), 3);
  // Two of the corners exist but (0, 5, 5) would be new. The whole polygon is refused and the
  // polygon count stays at 0.
  EXPECT_EQ(Add(m, {{0, 0, 0}, {1, 0, 0}, {0, 5, 5}}), 1);
  EXPECT_EQ(m->polygonCount, 0);
}

TEST_F(ConstructTest, TextureCoordinatesAreNormalisedAndQuantised) {
  Model3D* m = dModModelNew();
  Material* mat = Textured("runway");
  ASSERT_EQ(Add(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, mat, {3.2f, 5.7f, 4.2f, 5.7f, 4.2f, 6.7f}), 0);
  const float* uv = m->polygons[0].uvs;
  // The whole parts 3 and 5 of the smallest u and v are taken off all vertices, and the rest goes
  // to whole 256ths. For the first u, 3.2 becomes 0.2, or 51.2 / 256, stored as 51 / 256. Taking
  // the same amount from every vertex keeps their differences: the u of 4.2 is stored exactly 1
  // higher.
  const float want[6] = {51 / 256.0f, 179 / 256.0f, 307 / 256.0f, 179 / 256.0f, 307 / 256.0f, 435 / 256.0f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(uv[i], want[i]) << i;
  // Untextured polygons keep no coordinates.
  Add(m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, Flat(), {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(m->polygons[1].uvs, nullptr);
}

TEST_F(ConstructTest, FourthCoordinateFollowsThePlaneOfTheFirstThree) {
  Model3D* m = dModModelNew();
  ASSERT_EQ(Add(m, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, Textured("runway"),
                {0, 0, 1, 0, 1, 1, 0.3f, 0.9f}),
            0);
  // In the first three vertices u grows with z and v with x, so the corner (1, 0, 0) belongs at
  // (0, 1). The given (0.3, 0.9) does not fit that plane and is replaced.
  const float* uv = m->polygons[0].uvs;
  EXPECT_FLOAT_EQ(uv[6], 0.0f);
  EXPECT_FLOAT_EQ(uv[7], 1.0f);
}

TEST_F(ConstructTest, DroppedVerticesTakeTheirCoordinatesAlong) {
  Model3D* m = dModModelNew();
  // The second vertex lies on the first edge and is dropped with its (u, v).
  ASSERT_EQ(Add(m, {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}, {1, 1, 0}}, Textured("runway"),
                {0, 0, 0.9f, 0.9f, 0.5f, 0, 0.5f, 0.5f}),
            0);
  const float* uv = m->polygons[0].uvs;
  ASSERT_EQ(Count(m->polygons[0]), 3);
  // The second stored pair is that of the third input vertex. If the coordinates were not dropped
  // along with the vertex, 0.9 would stand here and every later corner would be shifted.
  EXPECT_FLOAT_EQ(uv[2], 0.5f);
  EXPECT_FLOAT_EQ(uv[3], 0.0f);
}

TEST_F(ConstructTest, BoundsCoverEveryPointAndFacadesAreSymmetric) {
  Model3D* m = dModModelNew();
  Add(m, {{-1, 0, 0}, {2, 0, 0}, {2, 1, 4}});
  float box[6];
  const float r = dModModelBounds(m, box);
  // The box holds the smallest x, y, z and then the largest.
  const float want[6] = {-1, 0, 0, 2, 1, 4};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(box[i], want[i]);
  EXPECT_FLOAT_EQ(m->centre.x, 0.5f);
  EXPECT_FLOAT_EQ(m->centre.z, 2.0f);
  const float truth = std::sqrt(1.5f * 1.5f + 0.5f * 0.5f + 2.0f * 2.0f);
  EXPECT_GE(r, truth);
  // The radius may exceed the half diagonal of about 2.55 by up to 7 percent, but must not fall
  // short of it, or parts of the model would lie outside.
  EXPECT_LE(r, truth * 1.07f);
  EXPECT_EQ(m->radius, r);

  dModModelSetType(m, M3D_TYPE_FACADE);
  dModModelBounds(m, box);
  // A facade's box is centred on the origin: the farthest x is 2 and the farthest z is 4, so both
  // take 4, while y keeps its own 1. With the flag for all axes, y takes 4 as well.
  const float facade[6] = {-4, -1, -4, 4, 1, 4};  // x and z share the larger half-extent
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(box[i], facade[i]) << i;
  m->flags |= M3D_FACADE_ALL_AXES;
  dModModelBounds(m, box);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(box[i], -4.0f);

  // With no points there is nothing to measure, and the box must be all zeros instead of keeping
  // the values from the call before.
  Model3D* empty = dModModelNew();
  dModModelBounds(empty, box);
  for (float v : box) EXPECT_EQ(v, 0.0f);
}

TEST_F(ConstructTest, MorphMovesOnlyVerticesSharedBySixPolygons) {
  Model3D* m = dModModelNew();
  // A 2 x 2 grid of squares, each split along the same diagonal: the centre
  // vertex is used by six triangles.
  for (int gx = 0; gx < 2; ++gx)
    for (int gz = 0; gz < 2; ++gz) {
      const float x = float(gx), z = float(gz);
      Add(m, {{x, 0, z}, {x + 1, 0, z}, {x + 1, 0, z + 1}});
      Add(m, {{x, 0, z}, {x + 1, 0, z + 1}, {x, 0, z + 1}});
    }
  ASSERT_EQ(m->vertexCount, 9);
  // The last argument is the number of polygons a vertex must belong to. The centre (1, 0, 1) is
  // in two triangles of each square the diagonal joins it to and in one of each of the other two,
  // six in all; no other vertex has that many.
  dModModelSetMorph(m, 2.5f, nullptr, 0, 6);
  EXPECT_EQ(m->flags & M3D_MORPH, M3D_MORPH);
  // Every vertex gets an offset entry, moved or not, because offsets are found by vertex index.
  EXPECT_EQ(m->morphCount, 9);
  int moved = 0;
  for (int i = 0; i < 9; ++i) {
    if (m->morphOffsets[i].y == 2.5f) {
      ++moved;
      EXPECT_FLOAT_EQ(m->vertices[i].x, 1.0f);
      EXPECT_FLOAT_EQ(m->vertices[i].z, 1.0f);
    }
  }
  EXPECT_EQ(moved, 1);
  EXPECT_NE(dModModelAnimated(m), 0);
}

TEST_F(ConstructTest, MorphVerticesKeepOffsetsParallel) {
  Model3D* m = dModModelNew();
  const qVec3 a{0, 0, 0}, b{1, 0, 0}, up{1, 1, 0};
  // This vertex is added without an offset. The first morph vertex must give it a zero one, or the
  // offsets would be out of step with the vertices by one.
  EXPECT_EQ(dModVertexAdd(m, &a), 0);
  EXPECT_EQ(dModVertexMorphAdd(m, &b, &up), 1);
  EXPECT_EQ(dModVertexMorphAdd(m, &b, &up), 1);
  EXPECT_EQ(dModVertexMorphAdd(m, &b, &b), 2);  // same point, other offset
  EXPECT_EQ(m->morphCount, 3);
  EXPECT_FLOAT_EQ(m->morphOffsets[0].y, 0.0f);
  EXPECT_FLOAT_EQ(m->morphOffsets[1].y, 1.0f);
}

TEST_F(ConstructTest, ReferencedModelsAreNotFreed) {
  Model3D* m = dModModelNew();
  Add(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  dModModelAddRef(m);
  // The result tells why: 0 means freed, 1 not freed because it is referenced or already free, and
  // 5 a null pointer.
  EXPECT_EQ(dModModelFree(m), 1);
  EXPECT_EQ(m->polygonCount, 1);
  dModModelRelease(m);
  EXPECT_EQ(dModModelFree(m), 0);
  EXPECT_NE(dModModelIsEmpty(m), 0);
  EXPECT_EQ(dModModelFree(m), 1);  // already free
  EXPECT_EQ(dModModelFree(nullptr), 5);
  EXPECT_EQ(dModModelsUsed(), 0);
}

TEST_F(ConstructTest, FreeAllAndPurgeFindEveryUnreferencedModel) {
  std::vector<Model3D*> models;
  for (int i = 0; i < 10; ++i) {
    models.push_back(dModModelNew());
    Add(models.back(), {{0, 0, 0}, {1, 0, 0}, {0, float(i + 1), 0}});
  }
  for (int i : {1, 4, 5}) dModModelFree(models[i]);
  for (int i : {0, 7}) dModModelAddRef(models[i]);
  Model3D* bare = dModModelNew();
  bare->flags = 0;  // an in-use record with nothing in it is not purged
  // Of ten models three are freed and two are referenced, which leaves five to purge. The bare
  // model and the two referenced ones remain.
  EXPECT_EQ(dModModelPurge(), 5);
  EXPECT_EQ(dModModelsUsed(), 3);
  // Unlike the purge, this also frees the empty record, but it still spares models with
  // references.
  dModModelFreeAll();
  EXPECT_EQ(dModModelsUsed(), 2);
  EXPECT_NE(dModModelIsEmpty(bare), 0);
  EXPECT_EQ(models[7]->polygonCount, 1);
}

TEST_F(ConstructTest, CloneCopiesTheBodyAndMaterialsOncePerSource) {
  Model3D* src = dModModelNew();
  Material* a = Flat(1);
  Material* b = Flat(2);
  Material* cycled = Flat(3);
  dModSetCycleFrames(cycled, 2);
  Add(src, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, a);
  Add(src, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, b);
  Add(src, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, a);
  Add(src, {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}}, cycled);
  src->flags |= M3D_CHANGES;
  src->refCount = 2;
  float box[6];
  // Measuring the source gives it a radius, so the 0 in the clone below shows that the radius is
  // not carried over. The reference count starts again at 0 as well, while the flags are copied.
  dModModelBounds(src, box);

  Model3D* shared = dModModelClone(src, 0, 0);
  EXPECT_EQ(shared->polygons[0].material, a);
  EXPECT_NE(shared->vertices, src->vertices);
  EXPECT_EQ(shared->vertexCount, src->vertexCount);
  EXPECT_EQ(shared->vertices[5].z, src->vertices[5].z);
  EXPECT_EQ(shared->refCount, 0);
  EXPECT_EQ(shared->radius, 0.0f);
  EXPECT_EQ(shared->flags, src->flags);

  const int before = dModMaterialsUsed();
  Model3D* own = dModModelCopy(src, 1);
  // Four polygons use three materials, and each material is copied once, so polygons 0 and 2 share
  // a copy as they shared the source. The copies are records of their own even though equal
  // content would normally be shared.
  EXPECT_EQ(dModMaterialsUsed(), before + 3);
  EXPECT_NE(own->polygons[0].material, a);
  EXPECT_EQ(own->polygons[2].material, own->polygons[0].material);
  // With a cycle of its own, the copy does not move when the source is animated.
  EXPECT_NE(own->polygons[3].material->cycle, cycled->cycle);

  // With both arguments set, only materials with a cycle are copied; the plain ones stay shared
  // with the source.
  Model3D* animated = dModModelClone(src, 1, 1);
  EXPECT_EQ(animated->polygons[0].material, a);
  EXPECT_NE(animated->polygons[3].material, cycled);
  EXPECT_EQ(dModModelClone(nullptr, 0, 0), nullptr);
}

TEST_F(ConstructTest, CycleSettersWorkOnTheFirstPolygonsMaterial) {
  Model3D* m = dModModelNew();
  Add(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, Textured("water"));
  TextureDirEntry* f0 = qImgTextureAdd("water0");
  TextureDirEntry* f1 = qImgTextureAdd("water1");
  EXPECT_EQ(dModModelSetCycle(m, 2), 1);
  dModModelAddCycleFrame(m, f0);
  dModModelAddCycleFrame(m, f1);
  // Frame 3 does not exist in a cycle of two; the request ends at position 1, and the texture
  // changes at once, without waiting for an advance.
  dModModelSetCycleFrame(m, 3);
  Material* mat = m->polygons[0].material;
  EXPECT_EQ(mat->texture, f1);
  EXPECT_FLOAT_EQ(mat->cycle->position, 1.0f);
  dModModelCycleRestart(m);
  EXPECT_EQ(mat->texture, f0);
  EXPECT_EQ(dModModelSetCycleSpeed(m, 4.0f), 1);
  EXPECT_FLOAT_EQ(mat->cycle->speed, 4.0f);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(dModModelSetCycle(nullptr, 2), -1);
  // This message goes to standard error and not to the trace hook, so it has to be captured there.
  // Reading the captured text also ends the capture.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "ERROR setting model cycle texture. Model 3D pointer is NULL."),
            std::string::npos);
  EXPECT_EQ(dModModelSetCycle(dModModelNew(), 2), 0);  // no polygons: left alone
}

TEST_F(ConstructTest, ArraySizeIsSetOnceBeforeAllocation) {
  EXPECT_EQ(dModSetModel3DArraySize(100), 0);
  EXPECT_TRUE(Reported("Error setting model3d array size; size already set to 32."));
  EXPECT_EQ(dModModel3DArraySize(), 32);
}

class ModelDeathTest : public ConstructTest {
 protected:
  int ModelSize() override { return 4; }
};

TEST_F(ModelDeathTest, ExhaustedTableIsTheFatalStop) {
  // All four records are taken. A clone then returns null and leaves the decision to its caller,
  // whereas dModModelNew ends the process, which is why it runs in the child that EXPECT_EXIT
  // starts.
  for (int i = 0; i < 4; ++i) dModModelNew();
  EXPECT_EQ(dModModelClone(dModModelAt(0), 0, 0), nullptr);  // a clone just fails
  EXPECT_EXIT(
      {
        qVidSetHardware(2);
        dModModelNew();
      },
      ::testing::ExitedWithCode(1), "Draxil model resource failure.*ABORT\\.  Shutting down");
}

}  // namespace
