// objscene as the build runs it: OBJ/MTL text into a scene file that the
// engine's reader takes back, and the demo models with the parts the game
// looks up by name.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qClass.h"
#include "qImage.h"
#include "qModel.h"
#include "qVideo.h"
#include "tool_util.h"
#include "run_tool.h"
#include "temp_folder.h"

namespace {

// Output is appended, not replaced. A test that runs the tool twice has to clear the string in
// between, or a search could match text from the earlier run.
int RunObjScene(const std::string& args, std::string* output) {
  const ToolRun r = RunTool("objscene " + args);
  *output += r.output;
  return r.status;
}

class ObjScene : public ::testing::Test {
 protected:
  // The 5-6-5 screen format is set before any scene is read, because the blink colour test
  // compares a loaded colour with one packed by qVidPackRGB here, and both must use the same
  // layout.
  void SetUp() override {
    dir = m_temp.Path();
    qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    dModInit();
    dModArraysAlloc();
    dwNodePoolInit(0);
  }
  void TearDown() override {
    dwNodePoolFree();
    dModTerm();
    qImgTextureDirReset(0);
  }
  void Write(const std::string& name, const std::string& text) {
    std::string error;
    ASSERT_TRUE(toolWriteFile(dir + "/" + name, text.data(), text.size(), &error)) << error;
  }
  // Only live nodes without a parent count, so a part that shares its name with a model is not
  // mistaken for it. The result is null when nothing matches.
  static dwNode* Root(const char* name) {
    for (dwListCell* c = dwListHead(DW_LIST_ALL); c; c = c->next)
      if (!c->deleted && c->node->parentCount == 0 && std::string(c->node->desc) == name) return c->node;
    return nullptr;
  }
  TempFolder m_temp{"objscene-test"};
  std::string dir;
};

TEST_F(ObjScene, GroupsBecomeNodesFacesPolygonsAndMaterialsTheProjectsOwn) {
  Write("parts.mtl",
        "newmtl red\nKd 1 0 0\n"
        "newmtl door\nKd 1 1 1\nmap_Kd textures/hangar.png\nwritable 1\n");
  // Vertex numbers run through the whole file, which is why the camera's own vertex is number 9
  // after the eight corners. The first face is the front wall at z 0, the second the roof at y 1,
  // and the door lies on the same four corners as the wall. The slash in a group name puts the
  // part below the one before it.
  Write("shed.obj",
        "mtllib parts.mtl\n"
        "v 0 0 0\nv 2 0 0\nv 2 0 -2\nv 0 0 -2\nv 0 1 0\nv 2 1 0\nv 2 1 -2\nv 0 1 -2\n"
        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
        "o base\nusemtl red\nf 1 2 6 5\nf 5 6 7 8\n"
        "o base/door\nusemtl door\nf 1/1 2/2 6/3 5/4\n"
        "o base/cockpit_camera\nv 1 0.5 -1\np 9\n");
  std::string out;
  ASSERT_EQ(RunObjScene(dir + "/shed.qbd " + dir + "/shed.obj", &out), 0) << out;
  ASSERT_EQ(dClsReadQbdFile((dir + "/shed.qbd").c_str()), 0);
  dwNode* shed = Root("shed");
  ASSERT_NE(shed, nullptr) << "the root is named after the file";
  dwNode* base = dwNodeFindSubNodeEx(shed, "base", 0, 1);
  ASSERT_NE(base, nullptr);
  ASSERT_NE(base->model, nullptr);
  EXPECT_EQ(base->model->polygonCount, 2);
  const Material* wall = base->model->polygons[0].material;
  const Material* roof = base->model->polygons[1].material;
  // Shading scales the material's colour, so the red of the wall may drop below 255, while a
  // channel given as 0 must stay exactly 0.
  EXPECT_GT(wall->red, 100.0f);
  EXPECT_EQ(wall->green, 0.0f);
  EXPECT_GT(roof->red, wall->red) << "the face towards the sun is lighter";
  dwNode* door = dwNodeFindSubNodeEx(base, "door", 0, 1);
  ASSERT_NE(door, nullptr);
  const Model3DPolygon& p = door->model->polygons[0];
  ASSERT_TRUE(p.material->flags & MATL_TEXTURED);
  EXPECT_STREQ(p.material->texture->name, "hangar") << "the texture of the archives, by its name";
  EXPECT_TRUE(p.material->flags & MATL_WRITABLE) << "hits mark the door";
  EXPECT_FALSE(wall->flags & MATL_WRITABLE);
  ASSERT_NE(p.uvs, nullptr);
  // The first corner uses texture coordinate 0 0. The OBJ form counts v upwards, so it is stored
  // as 1 - 0 = 1.
  EXPECT_FLOAT_EQ(p.uvs[1], 1.0f) << "v runs down the picture";
  // The search starts at the root although the camera sits below base, so it has to reach deeper
  // than the direct children.
  dwNode* camera = dwNodeFindSubNode(shed, "cockpit_camera");
  ASSERT_NE(camera, nullptr);
  float x, y, z;
  dwObject3DGetTranslate(camera, &x, &y, &z);
  EXPECT_FLOAT_EQ(y, 0.5f) << "a point marks where the node stands";
  EXPECT_EQ(camera->model, nullptr);
}

// Points under a light material are the glow points of a light-only model:
// colour, fade, flare and blink from the material; a broken one is refused.
TEST_F(ObjScene, PointsOfALightMaterialAreGlowPoints) {
  Write("lights.mtl",
        "newmtl edge\nKd 1 0.5 0\nglow 1 1800 100\n"
        "newmtl beacon\nKd 1 0 0\nglow 1 1800 100\nblink 0.75 40 0 0\n"
        "newmtl sun\nKd 1 1 1\nglow 0 0 0\nflare 5000 10000\n"
        "newmtl broken\nKd 1 1 1\nglow 1 two\n");
  Write("field.obj",
        "mtllib lights.mtl\nv 0 0.2 0\nv 0 0.2 -25\nv 1 12 1\nv -400 260 -1900\nv 0 0 0\n"
        "o edge\nusemtl edge\np 1 2\no beacon\nusemtl beacon\np 3\no sun\nusemtl sun\np 4\n"
        "o marker\np 5\n");
  std::string out;
  ASSERT_EQ(RunObjScene(dir + "/field.qbd " + dir + "/field.obj", &out), 0) << out;
  ASSERT_EQ(dClsReadQbdFile((dir + "/field.qbd").c_str()), 0);
  dwNode* field = Root("field");
  ASSERT_NE(field, nullptr);
  // A row holds what the first light of a node must show. Two points in edge give two lights with
  // one position each, not one light with two. The z is that of the group's first point: vertex 1
  // for edge, 3 for beacon and 4 for sun.
  struct Case {
    const char* node;
    int lights, timed, flare;
    float red, green, maxDistance, z;
  } const cases[] = {{"edge", 2, 0, 0, 255, 127.5f, 1800, 0}, {"beacon", 1, 1, 0, 255, 0, 1800, 1},
                     {"sun", 1, 0, 1, 255, 255, 0, -1900}};
  for (const Case& c : cases) {
    dwNode* n = dwNodeFindSubNodeEx(field, c.node, 0, 1);
    ASSERT_TRUE(n && n->model) << c.node;
    ASSERT_EQ(n->model->lightCount, c.lights) << c.node;
    EXPECT_EQ(n->model->polygonCount, 0) << c.node;
    const Model3DPointLight& l = n->model->lights[0];
    EXPECT_EQ(l.count, 1) << c.node;
    EXPECT_EQ(l.timed, c.timed) << c.node;
    EXPECT_EQ(l.glow.lensFlare, c.flare) << c.node;
    EXPECT_NEAR(l.red, c.red, 0.6f) << c.node;
    // A Kd of 0.5 is 127.5 on the 255 scale. The tolerance of 0.6 accepts 127 and 128 too, so
    // rounding to a whole number passes either way.
    EXPECT_NEAR(l.green, c.green, 0.6f) << c.node;
    EXPECT_FLOAT_EQ(l.glow.maxDistance, c.maxDistance) << c.node;
    EXPECT_FLOAT_EQ(l.positions[0].z, c.z) << c.node;
  }
  const Model3DPointLight& beacon = dwNodeFindSubNodeEx(field, "beacon", 0, 1)->model->lights[0];
  // The first number of blink is the period, and the other three are the second colour on a scale
  // up to 255, unlike Kd, which goes up to 1.
  EXPECT_FLOAT_EQ(beacon.period, 0.75f);
  EXPECT_EQ(beacon.altColor, qVidPackRGB(40, 0, 0));
  EXPECT_FLOAT_EQ(dwNodeFindSubNodeEx(field, "sun", 0, 1)->model->lights[0].glow.flareFullSize, 5000.0f);
  dwNode* marker = dwNodeFindSubNodeEx(field, "marker", 0, 1);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->model, nullptr) << "points without a light material mark a place";

  // The same material file compiled without complaint above, where no group used the broken
  // material. The fault is raised when a group takes it, and the message names that group.
  Write("broken.obj", "mtllib lights.mtl\nv 0 0 0\no bad\nusemtl broken\np 1\n");
  out.clear();
  EXPECT_NE(RunObjScene(dir + "/broken.qbd " + dir + "/broken.obj", &out), 0);
  EXPECT_NE(out.find("broken.obj (bad): material broken: glow needs 3 numbers"), std::string::npos) << out;
}

TEST_F(ObjScene, BadInputIsRefusedWithItsNameAndNoFileLeft) {
  Write("long.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\no " + std::string(40, 'n') + "\nf 1 2 3\n");
  std::string out;
  // Both refused runs aim at the same x.qbd, so the one look for the file at the end covers them
  // together.
  EXPECT_EQ(RunObjScene(dir + "/x.qbd " + dir + "/long.obj", &out), 1);
  EXPECT_NE(out.find("longer than 35"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(RunObjScene(dir + "/x.qbd " + dir + "/missing.obj", &out), 1);
  EXPECT_NE(out.find("missing.obj"), std::string::npos) << out;
  FILE* f = std::fopen((dir + "/x.qbd").c_str(), "rb");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
}

TEST_F(ObjScene, DemoModelsHoldThePartsTheGameFindsByName) {
  ASSERT_EQ(dClsReadQbdFile(DRAXIL_RUN_DIR "/qbd/models.qbd"), 0);
  struct Model {
    const char* root;
    std::vector<const char*> parts;
    float minSize, maxSize;   // the longest side of the box, world units (10 m)
  };
  // The name lists are the contract between the model files and the game, so renaming a part means
  // changing it here too. The size limits catch a model built at the wrong scale: 250 to 350 units
  // for the runway are 2.5 to 3.5 km. The runway has no named parts and is checked for size alone.
  const Model models[] = {
      {"f18",
       {"healthy", "cockpit1", "cockpit2", "cockpit_hd", "cockpit_ld", "g372", "cockpit_camera", "lg_on", "lg_off",
        "flames", "ground_level"},
       1.5f, 2.5f},
      {"wingman", {"healthy", "cockpit1", "flames"}, 1.5f, 2.5f},
      {"fencer", {"healthy", "flames"}, 1.5f, 2.5f},
      {"gunship", {"healthy", "rotor", "tail_rotor"}, 1.2f, 2.5f},
      {"frigate", {"healthy", "turret", "gun", "ec_wake", "ec_plow"}, 10.0f, 15.0f},
      {"runway", {}, 250.0f, 350.0f},
      {"tank", {"healthy", "turret", "gun", "rtracks", "ltracks"}, 0.6f, 1.5f},
      {"acarrier", {"healthy", "deck", "catapult", "arrester", "landing_vector1", "landing_vector1b", "ground_level", "ec_wake"}, 25.0f, 40.0f},
      {"hangar", {"healthy", "door"}, 3.0f, 8.0f},
      {"aagun", {"healthy", "head", "trunnion", "guns", "muzzle"}, 0.5f, 1.5f},
      {"samsite", {"healthy", "launcher", "rail", "missiles", "tip"}, 1.0f, 2.5f},
  };
  // The queued updates run before the loop because it reads the nodes' boxes and demands that they
  // are marked valid.
  dwNodeUpdateQueued();
  for (const Model& m : models) {
    dwNode* root = Root(m.root);
    ASSERT_NE(root, nullptr) << m.root;
    // EXPECT lets one run report all the missing parts of a model, while a missing root has to
    // stop the test because it is dereferenced below.
    for (const char* part : m.parts) EXPECT_NE(dwNodeFindSubNode(root, part), nullptr) << m.root << ": " << part;
    ASSERT_TRUE(root->flags & dwFlag::box_valid) << m.root;
    // The box holds the three minimum values first and then the three maximum ones. A box from 0,
    // 0, 0 to 1, 0.5, 2 has size 2.
    const float size = std::fmax(root->box[3] - root->box[0], std::fmax(root->box[4] - root->box[1], root->box[5] - root->box[2]));
    EXPECT_GE(size, m.minSize) << m.root;
    EXPECT_LE(size, m.maxSize) << m.root;
  }
}

}  // namespace
