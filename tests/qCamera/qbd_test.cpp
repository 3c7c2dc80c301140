// The scene file: a scene of every stored class written, read back into a
// fresh pool and drawn to the same pixels; damaged files refused with the
// scene left as it was; pool growth, single models read back.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "camera_fixture.h"
#include "qBytes.h"
#include "qImage.h"
#include "temp_folder.h"

namespace {
using namespace camtest;

// A file that cannot be opened gives an empty vector, not an error; the size check in the
// damaged-file test catches that case.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, so a shorter damaged copy keeps no tail of the longer one written before it.
// The stream is closed on return, before the reader opens the file.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each pixel is mixed in twice, first its whole 16 bits and then its high byte again, so the
// result differs from a plain bytewise FNV-1a hash and compares only with other results of this
// function.
uint32_t Fnv(const std::vector<uint16_t>& pixels) {
  uint32_t h = 2166136261u;
  for (uint16_t p : pixels) h = (h ^ p) * 16777619u, h = (h ^ (p >> 8)) * 16777619u;
  return h;
}

int Index(const char* name) { return dClsNodeToIndex(dwListFindNode(DW_LIST_ALL, name)); }

// Turns node pointers into pool indexes, because pointers taken before the pool was freed mean
// nothing after a read, while indexes can still be compared.
std::vector<int> Links(dwNode* const* nodes, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(dClsNodeToIndex(nodes[i]));
  return out;
}

// The world, camera and light members are set by BuildScene and not renewed by a read. After the
// pool has been freed they dangle, so a test must look its nodes up again by name or index.
class SceneFile : public CameraTest {
protected:
  bool RecordDrawing() const override { return false; }

  void SetUp() override {
    CameraTest::SetUp();
    path = m_temp / "scene.qbd";
  }

  void TearDown() override {
    CameraTest::TearDown();
  }

  // The screen colour is packed from the same three channels in the current screen format, so red,
  // green, blue and screenColor always agree.
  static Material* Colour(uint8_t r, uint8_t g, uint8_t b) {
    Material t{};
    dModMaterialDefaults(&t);
    t.red = r, t.green = g, t.blue = b;
    t.screenColor = static_cast<uint16_t>(qVidPackRGB(r, g, b));
    return dModMaterialFindOrAdd(&t);
  }

  // Makes a node with a model of one four-cornered polygon and leaves it without a parent, so the
  // caller has to attach it. uvs holds four u, v pairs in the order of the corners, or is null for
  // a face without texture coordinates.
  static dwNode* Quad(const char* name, const qVec3 (&v)[4], Material* m, const float* uvs = nullptr) {
    Model3D* model = dModModelNew();
    dModPolygonAdd(model, 4, v, uvs, 0, nullptr, nullptr, m, 0, 0, nullptr);
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name);
    dwNodeSetModel(n, model);
    return n;
  }

  // Ground in four cells, a wall, an LOD with a tower, a hidden textured
  // sign, a light attached to the world, a display, a zoomed camera, a
  // switch (not part of a scene file) and a freed slot in the pool.
  void BuildScene() {
    // Held while the rest of the scene is made and deleted at the end, so that the free slot lies
    // among used ones and the file has to carry a real free list.
    dwNode* spare = dwNodeNew();
    world = dwWorldNew();
    dwNodeSetDescription(world, "world1");
    // The world covers x from -100 to 100 and z from 100 down to -100; 200 / 100 gives two columns
    // and -200 / -100 two rows. Rows run towards negative z, hence the negative depth in both
    // calls.
    dwWorldSetOrigin(world, -100, 100);
    dwWorldSetExtents(world, 200, -200);
    dwWorldSetPartition(world, 100, -100);
    dwWorldSetFogState(world, 1);
    dwWorldSetFogColor(world, 0.2f, 0.3f, 0.4f);
    dwWorldSetFogRange(world, 40.0f, 400.0f);
    dwWorldSetFogDensity(world, 1.5f);
    dwWorldSetFogAltitude(world, 300.0f, 200.0f);
    Material* red = Colour(255, 0, 0);
    Material* blue = Colour(0, 0, 255);
    Material* green = Colour(0, 200, 0);
    std::vector<dwNode*> nodes;
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 2; ++column) {
        // One ground square per cell: row 1, column 0 gives x = -100 and z = 0, so ground2 spans x
        // -100 to 0 and z 0 to -100.
        const float x = -100.0f + column * 100.0f, z = 100.0f - row * 100.0f;
        const qVec3 ground[4] = {{x, 0, z}, {x + 100, 0, z}, {x + 100, 0, z - 100}, {x, 0, z - 100}};
        nodes.push_back(Quad(("ground" + std::to_string(row * 2 + column)).c_str(), ground, red));
      }
    const qVec3 wall[4] = {{-5, 0, 0}, {5, 0, 0}, {5, 10, 0}, {-5, 10, 0}};
    nodes.push_back(Quad("wall", wall, blue));
    dwNode* lod = dwLODNew();
    dwNodeSetDescription(lod, "lodA");
    const qVec3 tower[4] = {{10, 0, -20}, {14, 0, -20}, {14, 14, -20}, {10, 14, -20}};
    dwNode* towerNode = Quad("tower", tower, green);
    dwLODAddChild(lod, towerNode);
    auto* band = static_cast<dwLOD*>(lod->classData);
    // The fields are written directly, so the squared distance has to be kept in step by hand:
    // 1000 x 1000 = 1.0e6. The round trip test checks this value.
    band->nearSquared = 0.0f, band->farDistance = 1000.0f, band->farSquared = 1.0e6f;
    nodes.push_back(lod);
    dwNode* sw = dclsNodeNewClass(DW_CLASS_SWITCH, sizeof(dwSwitch));
    dwNodeSetDescription(sw, "switch");
    // Hung under ground0 so that the round trip can show the link to it dropped as well: ground0
    // must come back with no children.
    dwObject3DAddChild(nodes[0], sw);
    TextureDirEntry* tex = qImgTextureAdd("signtex");
    Material t{};
    dModMaterialDefaults(&t);
    t.flags |= MATL_TEXTURED;
    t.texture = tex;
    const qVec3 sign[4] = {{50, 0, 60}, {60, 0, 60}, {60, 5, 60}, {50, 5, 60}};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    nodes.push_back(Quad("sign", sign, dModMaterialFindOrAdd(&t), uvs));
    dwNodeUpdateQueued();
    for (dwNode* n : nodes) dwWorldAddChild(world, n);
    light = dclsNodeNewClass(DW_CLASS_LIGHT, sizeof(dwLight));
    dwNodeSetDescription(light, "sun");
    auto* l = static_cast<dwLight*>(light->classData);
    l->enabled = 1, l->diffuse = 0.5f;
    dclsListAddNode(DW_LIST_LIGHT, light);
    // The light is tied to the world by hand in three places: its node in lightNodes, its class
    // data at the same position in lightRecords, and the world in the light's own list.
    // lightRecords has room for exactly this one light, so a second one would need a larger array.
    auto* w = static_cast<dwWorld*>(world->classData);
    dclsNodeArrayAppend(&w->lightNodes, &w->lightCount, light);
    w->lightRecords = static_cast<void**>(std::calloc(1, sizeof(void*)));
    w->lightRecords[0] = l;
    dclsNodeArrayAppend(&l->worlds, &l->worldCount, world);
    dwNode* display = dwDisplayNew();
    dwNodeSetDescription(display, "display");
    dwDisplaySetClearColor(display, 0.0f, 0.0f, 0.0f);
    // The two angles have half-angle tangents of 1 and 0.75, which is the 4:3 shape of the
    // picture.
    camera = Camera(world, 0, 5, 20, 0, 500, kPi / 2, 2 * std::atan(0.75f));
    dwNodeSetDescription(camera, "camera1");
    dwNodeSetDescription(window, "window1");
    dwCameraSetZoom(camera, 1.25f, 1.25f);
    dwNodeDelete(spare);
    dwNodeUpdateQueued();
  }

  // Clears the picture first, so that pixels left by an earlier frame cannot pass for drawn ones.
  // The camera is a parameter because the one read from a file is another node than the member.
  uint32_t Render(dwNode* cam) {
    std::fill(pixels.begin(), pixels.end(), 0);

    EXPECT_EQ(dwCameraRenderSoftware(cam, 0), DW_OK);
    return Fnv(pixels);
  }

  TempFolder m_temp{"qbd-test"};
  std::string path;
  dwNode* world = nullptr;
  dwNode* camera = nullptr;
  dwNode* light = nullptr;
};

// Whatever is to be compared is noted as indexes, counts, names or pixels before the write, since
// no node pointer outlives the freeing of the pool.
TEST_F(SceneFile, RoundTripKeepsNodesLinksCellsListsCameraAndPixels) {
  BuildScene();
  const uint32_t before = Render(camera);
  const std::vector<uint16_t> first = pixels;
  // Without this check two empty frames would have equal hashes and the pixel comparison at the
  // end would prove nothing.
  ASSERT_NE(before, Fnv(std::vector<uint16_t>(pixels.size(), 0))) << "the scene draws something";
  const int used = dwNodesUsed(), freeHead = dclsNodePoolFreeHead(), models = dModModelsUsed();
  const int worldIndex = Index("world1"), wallIndex = Index("wall"), lodIndex = Index("lodA");
  const std::vector<int> worldChildren = Links(world->children, world->childCount);
  const int wallColumn = dwListFindNode(DW_LIST_ALL, "wall")->cellColumn;
  const int lists[] = {DW_LIST_ALL, DW_LIST_CAMERA, DW_LIST_WORLD, DW_LIST_WINDOW, DW_LIST_DISPLAY, DW_LIST_LIGHT};
  std::vector<int> counts;
  for (int list : lists) counts.push_back(dwListCount(list));
  ASSERT_EQ(dClsWriteQbdFile(path.c_str()), 0);

  // The live nodes and then the models they refer to are thrown away, so the nodes and models
  // found after the read can only have come from the file.
  dwNodePoolFree();
  dwSetNodeArraySize(512);
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  dModModelFreeAll();
  ASSERT_EQ(dClsReadQbdFile(path.c_str()), 0);

  EXPECT_EQ(dwNodesUsed(), used);
  EXPECT_EQ(dclsNodePoolFreeHead(), freeHead);
  EXPECT_EQ(dModModelsUsed(), models);
  EXPECT_EQ(Index("world1"), worldIndex);
  EXPECT_EQ(Index("wall"), wallIndex);
  dwNode* readWorld = dClsIndexToNode(worldIndex);
  EXPECT_EQ(Links(readWorld->children, readWorld->childCount), worldChildren);
  dwNode* wall = dClsIndexToNode(wallIndex);
  EXPECT_EQ(wall->cellColumn, wallColumn);
  // The link has to hold both ways: the cell named by the wall's own column and row must list the
  // wall among its nodes.
  const dwPartitionCell* cell = dwWorldGetCell(readWorld, wall->cellColumn, wall->cellRow);
  ASSERT_NE(cell, nullptr);
  EXPECT_NE(std::find(cell->nodes, cell->nodes + cell->nodeCount, wall), cell->nodes + cell->nodeCount);
  dwNode* lod = dClsIndexToNode(lodIndex);
  ASSERT_EQ(lod->childCount, 1);
  EXPECT_STREQ(lod->children[0]->desc, "tower");
  EXPECT_EQ(lod->children[0]->parents[0], lod);
  EXPECT_FLOAT_EQ(static_cast<dwLOD*>(lod->classData)->farSquared, 1.0e6f);
  for (size_t i = 0; i < std::size(lists); ++i) EXPECT_EQ(dwListCount(lists[i]), counts[i]) << "list " << lists[i];
  dwNode* ground0 = dwListFindNode(DW_LIST_ALL, "ground0");
  EXPECT_EQ(ground0->childCount, 0) << "the switch is not part of the file";
  EXPECT_EQ(dClsNodeToIndexChecked(wall), wallIndex) << "nodes read with data are valid for indexes";

  dwNode* cam = dwListFindNode(DW_LIST_CAMERA, "camera1");
  ASSERT_NE(cam, nullptr);
  float zx, zy, nearClip, farClip;
  dwCameraGetZoom(cam, &zx, &zy);
  dwCameraGetNearFarClip(cam, &nearClip, &farClip);
  EXPECT_FLOAT_EQ(zx, 1.25f);
  EXPECT_FLOAT_EQ(farClip, 500.0f);
  EXPECT_EQ(Rec(cam)->world, readWorld);
  EXPECT_STREQ(Rec(cam)->window->desc, "window1");
  const auto* w = static_cast<const dwWorld*>(readWorld->classData);
  ASSERT_EQ(w->lightCount, 1);
  EXPECT_STREQ(w->lightNodes[0]->desc, "sun");
  // The record must point into the class data of the newly read light, so an address carried over
  // from before the write would fail here.
  EXPECT_EQ(w->lightRecords[0], w->lightNodes[0]->classData);
  EXPECT_EQ(static_cast<dwLight*>(w->lightNodes[0]->classData)->worlds[0], readWorld);
  EXPECT_FLOAT_EQ(dModGetFogNear(), 40.0f) << "the world's fog is applied again";

  dwNode* sign = dwListFindNode(DW_LIST_ALL, "sign");
  const Model3DPolygon& p = sign->model->polygons[0];
  ASSERT_NE(p.material, nullptr);
  EXPECT_STREQ(p.material->texture->name, "signtex");
  ASSERT_NE(p.uvs, nullptr);
  // Element 4 is the u of the third corner, which BuildScene set to (1, 1).
  EXPECT_FLOAT_EQ(p.uvs[4], 1.0f);
  EXPECT_EQ(sign->model->refCount, 1);

  // The fixture's window still points into the freed pool, so it is replaced by the read camera's
  // window before anything is rendered.
  window = Rec(cam)->window;
  const uint32_t after = Render(cam);
  // The count only makes a failure easier to judge; the equal hashes decide the test.
  int differ = 0;
  for (size_t i = 0; i < pixels.size(); ++i) differ += pixels[i] != first[i];
  EXPECT_EQ(after, before) << "the scene read back draws the same frame; " << differ << " pixels differ";
}

// Every damaged copy is read over the live scene. A refusal must return -1 and leave the node
// count, the model count and the lookup of the wall unchanged, so a reader that changes the scene
// before it has checked the file fails here.
TEST_F(SceneFile, DamagedFilesAreRefusedWithTheSceneAsItWas) {
  BuildScene();
  ASSERT_EQ(dClsWriteQbdFile(path.c_str()), 0);
  const std::vector<uint8_t> good = ReadAll(path);
  ASSERT_GT(good.size(), 1000u);
  const int used = dwNodesUsed(), models = dModModelsUsed();
  const std::string bad = path + ".bad";
  // A null message skips the check of the text, for damage where the failing section depends on
  // the file's size. The traces are cleared each time, so that a message from an earlier case
  // cannot satisfy a later one.
  auto expectRefused = [&](const std::vector<uint8_t>& bytes, const char* message, const std::string& what) {
    WriteAll(bad, bytes);
    Traces().clear();
    EXPECT_EQ(dClsReadQbdFile(bad.c_str()), -1) << what;
    if (message) {
      EXPECT_TRUE(Traced(message)) << what;
    }
    EXPECT_EQ(dwNodesUsed(), used) << what;
    EXPECT_EQ(dModModelsUsed(), models) << what;
    EXPECT_EQ(dwListFindNode(DW_LIST_ALL, "wall"), dClsIndexToNode(Index("wall"))) << what;
  };
  // One 32-bit header word to overwrite: its byte offset in the file, the new value, and the trace
  // the reader must give.
  struct Case {
    size_t offset;
    uint32_t value;
    const char* message;
  };
  const Case cases[] = {
      {0, 0x12345678, "incompatible file type"},
      {4, 14, "incompatible file version"},
      {24, 0x7FFFFFFF, "Error reading Draxil node data."},    // more nodes than the file holds
      {28, 100000, "Error reading Draxil node data."},        // free head outside the pool
      {20, 0xFFFFFF00, "Error reading Draxil model3d data."}, // model section beyond the end
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // The word is stored lowest byte first: version 14 at offset 4 becomes the bytes 14, 0, 0, 0.
    for (int k = 0; k < 4; ++k) bytes[c.offset + k] = static_cast<uint8_t>(c.value >> (8 * k));
    expectRefused(bytes, c.message, "header word at " + std::to_string(c.offset));
  }
  expectRefused(std::vector<uint8_t>(good.begin(), good.begin() + 20), "Error reading Draxil header data.", "short header");
  // Starts at 40 so that the header words used here stay whole, then steps through the file in
  // about 23 cuts: 2300 bytes would give 40, 140 and so on up to 2240. The size check above also
  // keeps the step from being zero, which would loop forever.
  for (size_t cut = 40; cut < good.size(); cut += good.size() / 23)
    expectRefused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)), nullptr,
                  "cut at " + std::to_string(cut));
  // A child link pointing at a free slot: the node's first child index.
  const uint32_t nodeOffset = qbytes::GetU32(&good[32]);
  const int wallIndex = Index("wall");
  std::vector<uint8_t> bytes = good;
  // A node's entry takes 196 bytes and its last word, at 192, has the file offset of its class
  // data in the low 24 bits; the mask drops the top byte. For index 7 the word lies 7 x 196 + 192
  // = 1564 bytes into the table. A change to the record layout must be followed here.
  const uint32_t wallData = qbytes::GetU32(&good[nodeOffset + wallIndex * 196 + 192]) & 0xFFFFFF;
  const uint32_t parentAt = wallData + 144;   // after the object3d record: the parent (world) index
  // The test relies on slot 0 being free, so the order in which BuildScene takes and deletes its
  // nodes matters here.
  qbytes::PutI32(&bytes[parentAt], 0);
  expectRefused(bytes, "Error reading Draxil node data.", "a parent link to a free slot");
  EXPECT_EQ(dClsReadQbdFile(path.c_str()), 0) << "the undamaged file still reads";
}

TEST_F(SceneFile, AWriteThatFailsIsReportedAsAFailure) {
  BuildScene();
  Traces().clear();
  // On Linux this device opens normally but fails writes for lack of space, so the error appears
  // only while data is written or flushed. The two names further down already fail when the file
  // is opened.
  EXPECT_EQ(dClsWriteQbdFile("/dev/full"), -1);
  EXPECT_FALSE(Traces().empty());
  EXPECT_EQ(dClsWriteQbdFile(""), -1);
  EXPECT_EQ(dClsWriteQbdFile((m_temp / "no/such/folder/x.qbd").c_str()), -1);
}

// A node that a scene file leaves out (a sequence, as the tower's beacon)
// may stand in a world's cell: the file still reads, and its slot holds a
// node without class data in no cell.
TEST_F(SceneFile, ANodeLeftOutOfTheFileFromAWorldCellLetsTheFileRead) {
  BuildScene();
  dwNode* beacon = dwSequenceNew();
  dwNodeSetDescription(beacon, "beacon");
  const qVec3 lamp[4] = {{20, 0, 20}, {21, 0, 20}, {21, 1, 20}, {20, 1, 20}};
  ASSERT_EQ(dwSequenceAddChild(beacon, Quad("lamp", lamp, Colour(255, 255, 0)), 0, 0.5f), DW_OK);
  dwNodeUpdateQueued();
  ASSERT_EQ(dwWorldAddChild(world, beacon), DW_OK);
  // Otherwise no cell in the file would refer to the missing node and the test would pass without
  // trying the case.
  ASSERT_GE(beacon->cellColumn, 0) << "the sequence stands in a cell";
  // Taken while the sequence is alive, because its slot is looked up by index after the read. The
  // pool is not emptied in between, so the read itself must clear the old class data and cell from
  // that slot.
  const int index = Index("beacon");
  ASSERT_EQ(dClsWriteQbdFile(path.c_str()), 0);
  ASSERT_EQ(dClsReadQbdFile(path.c_str()), 0);
  const dwNode* slot = dClsIndexToNode(index);
  EXPECT_EQ(slot->classData, nullptr);
  EXPECT_EQ(slot->cellColumn, -1);
  EXPECT_EQ(slot->cellRow, -1);
  EXPECT_NE(dwListFindNode(DW_LIST_ALL, "wall"), nullptr);
}

TEST_F(SceneFile, ReadingGrowsAnEmptiedPoolAndReplacesLiveNodes) {
  BuildScene();
  ASSERT_EQ(dClsWriteQbdFile(path.c_str()), 0);
  dwNodePoolFree();
  // Sixteen slots are too few for the file's scene, which forces the read to enlarge the pool; the
  // node named "old" is there to be replaced.
  dwSetNodeArraySize(16);
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  dwNodeSetDescription(dwObject3DNew(), "old");
  ASSERT_EQ(dClsReadQbdFile(path.c_str()), 0);
  EXPECT_EQ(dwNodeArraySize(), 512);
  EXPECT_EQ(dwListFindNode(DW_LIST_ALL, "old"), nullptr) << "the file's scene replaces the live one";
  EXPECT_NE(dwListFindNode(DW_LIST_ALL, "wall"), nullptr);
  // Takes nodes until every slot is in use, which follows the whole free list left by the read.
  // The limit of 600 lies above the 512 slots, so the break ends the loop and the limit only
  // guards against a count that never rises.
  for (int i = 0; i < 600; ++i) {
    if (dwNodesUsed() >= dwNodeArraySize()) break;
    ASSERT_NE(dwNodeNew(), nullptr) << "the free list of the file and the pool's own slots serve";
  }
  EXPECT_EQ(dwNodesUsed(), 512);
}

TEST_F(SceneFile, ModelsComeBackFromTheLastFileWithTheirChildren) {
  BuildScene();
  ASSERT_EQ(dClsWriteQbdFile(path.c_str()), 0);
  dwNode* lod = dwListFindNode(DW_LIST_ALL, "lodA");
  dwNode* tower = lod->children[0];
  dwNode* wall = dwListFindNode(DW_LIST_ALL, "wall");
  // Copied by value, since the model it comes from is replaced below. The corner is (5, 10, 0)
  // there and (1, 1, 0) in the replacement, so a reload that did nothing would show.
  const qVec3 wallCorner = wall->model->vertices[2];
  const qVec3 other[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (dwNode* n : {wall, tower}) {
    Model3D* m = dModModelNew();
    dModPolygonAdd(m, 4, other, nullptr, 0, nullptr, nullptr, dModMaterialDefault(), 0, 0, nullptr);
    dwNodeSetModel(n, m);
  }
  EXPECT_EQ(dClsReloadNodeModel(wall, 0), 0);
  EXPECT_FLOAT_EQ(wall->model->vertices[2].x, wallCorner.x);
  EXPECT_FLOAT_EQ(wall->model->vertices[2].y, wallCorner.y);
  // With 1 as the second argument the node's children are reloaded too: the tower's first corner
  // returns from x = 0 to x = 10.
  EXPECT_EQ(dClsReloadNodeModel(lod, 1), 0);
  EXPECT_FLOAT_EQ(tower->model->vertices[0].x, 10.0f) << "the child's model too";
  EXPECT_EQ(wall->model->refCount, 1);

  // The file name alone has 64 characters, 60 and the extension, and the folder comes on top, so a
  // short fixed buffer for the remembered name would not hold it.
  const std::string longName = m_temp / (std::string(60, 'x') + ".qbd");
  ASSERT_EQ(dClsWriteQbdFile(longName.c_str()), 0);
  EXPECT_STREQ(dClsQbdFileName(), longName.c_str()) << "a long name is remembered, not an older one";
  dClsClearQbdFileName();
  // With no file name remembered there is nothing to reload from, and the call returns 1 instead
  // of 0.
  EXPECT_EQ(dClsReloadNodeModel(wall, 0), 1);
}

}  // namespace
