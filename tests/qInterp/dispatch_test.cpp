// The engine's script commands: keyword matching, argument and class checks,
// a scene built by a script and read back through the node API, and misuse
// that is refused without harm.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "interp_fixture.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qRender.h"
#include "qVideo.h"
#include "qUtil.h"

using interptest::Output;

namespace {

// Feeds script lines to the interpreter, singly through Run or from a file, and checks the result
// in the nodes, the models and the printed text. Commands act on a current node, model and
// material chosen by earlier commands, so the order of lines matters: a New or Find command
// selects what the following ones change. Messages collect in the shared Output(), which tests
// clear before a line whose message must stand alone. Some commands print to standard output
// instead and need gtest's capture.
class Dispatch : public interptest::InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    // An empty hook swallows the trace lines that refused commands would cause.
    qTraceSetHook([](int, const char*, int, const char*) {});
    dModInit();
    dModArraysAlloc();
    dwNodePoolInit(DW_NODE_POOL_DEFAULT);
    qImgInit(nullptr, 1);
    qImgTextureDirReset(1);
  }
  // The nodes go first, as they point at models whose polygons refer to textures.
  void TearDown() override {
    dwNodePoolFree();
    qImgTerm();
    dModTerm();
    qTraceSetHook(nullptr);
    InterpTest::TearDown();
  }
  void Run(std::initializer_list<const char*> lines) {
    for (const char* l : lines) interp_.Execute(l);
  }
  // Searches by name through the list of all nodes and gives null when there is none, which tests
  // use to show that a node is gone.
  dwNode* Node(const char* name) { return dwListFindNode(DW_LIST_ALL, name); }
  void Translate(const char* name, float* x, float* y, float* z) { dwCameraGetTranslate(Node(name), x, y, z); }
};

// One row of a running sequence: the values are the camera's whole state after the line, including
// what earlier rows left.
struct MatchCase {
  const char* line;
  float x, y, z;  // the camera's translation afterwards
  float pitch;    // and its pitch
};

// CameraSetTransform parts from CameraSetTranslate at the 15th character, so it is unknown and the
// camera keeps the previous row's values.
TEST_F(Dispatch, KeywordsMatchByTheirPrefixLength) {
  Run({"NewCamera cam"});
  const MatchCase cases[] = {
      {"CameraSetTranslate 1 2 3", 1, 2, 3, 0},
      {"CameraSetTranslXYZ 4 5 6", 4, 5, 6, 0},   // 15 characters are compared
      {"CameraSetRotXYZ 0.5 0 0", 4, 5, 6, 0.5f}, // 12 characters
      {"CameraSetTransform 7 8 9", 4, 5, 6, 0.5f},
  };
  for (const MatchCase& c : cases) {
    Output().clear();
    interp_.Execute(c.line);
    float x, y, z, p, h, r;
    Translate("cam", &x, &y, &z);
    dwCameraGetRotate(Node("cam"), &p, &h, &r);
    EXPECT_FLOAT_EQ(x, c.x) << c.line;
    EXPECT_FLOAT_EQ(y, c.y) << c.line;
    EXPECT_FLOAT_EQ(z, c.z) << c.line;
    EXPECT_FLOAT_EQ(p, c.pitch) << c.line;
  }
  // The output was cleared before each row, so this message belongs to the last one.
  EXPECT_TRUE(interptest::InterpTest::Has("BadCommand (CameraSetTransform): CameraSetTransform 7 8 9")) << Output();
}

// CameraSetHorizon is itself a prefix of CameraSetHorizonXZ. Tried first, it would take the longer
// command and set the wrong field, which the null check on horizon would show.
TEST_F(Dispatch, LongerKeywordsAreTriedFirst) {
  Run({"NewObject3D sky", "NewObject3D ground", "NewCamera cam", "CameraSetHorizonXZ sky"});
  auto* c = static_cast<dwCamera*>(Node("cam")->classData);
  EXPECT_EQ(c->horizonXZ, Node("sky"));
  EXPECT_EQ(c->horizon, nullptr);
  interp_.Execute("CameraSetHorizon ground");
  EXPECT_EQ(c->horizon, Node("ground"));
  EXPECT_EQ(c->horizonXZ, Node("sky"));
}

TEST_F(Dispatch, SequenceAndICommandsAreAcceptedSilently) {
  for (const char* line : {"SEQWhatever 1", "SEQ", "Ignore me", "Iabc"}) {
    Output().clear();
    interp_.Execute(line);
    EXPECT_EQ(Output(), "") << line;
  }
  for (const char* line : {"Bogus 1", "worldExtents 1 2", "NoSuchThing"}) {
    Output().clear();
    interp_.Execute(line);
    // The expected first word is cut from a temporary copy, because strtok writes into its input.
    // The copy lives until the end of the statement.
    EXPECT_EQ(Output(), "BadCommand (" + std::string(std::strtok(std::string(line).data(), " ")) + "): " + line + "\n");
  }
}

TEST_F(Dispatch, CheckArgsNamesTheKeywordTheCountsAndTheClass) {
  // Commas separate arguments just as blanks do, so "100, 200" counts as two.
  Run({"NewWorld w", "WorldSetFogRange 100, 200"});
  float n, f;
  dwWorldGetFogRange(Node("w"), &n, &f);
  EXPECT_FLOAT_EQ(n, 100);
  EXPECT_FLOAT_EQ(f, 200);
  // The second line has a keyword that extends the first one's, and its message must name the
  // longer keyword with its own count of 1.
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"WorldSetFogRange 300", "Interp: keyword [WorldSetFogRange] requires (2) args, found (1) args\n"},
      {"WorldSetFogRangeFar", "Interp: keyword [WorldSetFogRangeFar] requires (1) args, found (0) args\n"},
  };
  for (const Case& c : cases) {
    Output().clear();
    interp_.Execute(c.line);
    EXPECT_EQ(Output(), c.message);
  }
  dwWorldGetFogRange(Node("w"), &n, &f);
  EXPECT_FLOAT_EQ(n, 100) << "a refused command changes nothing";
  EXPECT_FLOAT_EQ(f, 200);
  Output().clear();
  // Creating the camera makes it current, so the world command now meets a node of the wrong
  // class.
  Run({"NewCamera cam", "WorldSetFogRange 1 2"});
  EXPECT_EQ(Output(), "Interp: keyword [WorldSetFogRange] has node [cam] of class=1, expected=2\n");
  Output().clear();
  // The missing node gets a message of its own instead of a class comparison.
  interp_.SetCurrentNode(nullptr);
  interp_.Execute("WindowBuffer 2");
  EXPECT_EQ(Output(), "Interp: keyword [WindowBuffer] has NULL node to work with\n");
}

TEST_F(Dispatch, FogStateWordsAreCaseSensitivePrefixes) {
  Run({"NewWorld w"});
  int state = -1;
  // "linearly" and "offshore" pass because only their beginnings are compared. "Linear" is not
  // understood, and its expected 1 is simply what "linearly" left behind.
  const std::pair<const char*, int> words[] = {{"linear", 1}, {"exponential", 2}, {"off", 0}, {"linearly", 1},
                                               {"Linear", 1}, {"offshore", 0}};
  for (const auto& [word, expected] : words) {
    interp_.Execute((std::string("WorldSetFogState ") + word).c_str());
    dwWorldGetFogState(Node("w"), &state);
    EXPECT_EQ(state, expected) << word;
  }
  // This message goes to standard output and not to Output(), so it has to be captured.
  testing::internal::CaptureStdout();
  // Starting from exponential makes the check meaningful: a misread Linear would change the 2 to
  // 1.
  Run({"WorldSetFogState exponential", "WorldSetFogState Linear"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Did not understand: Linear\n");
  dwWorldGetFogState(Node("w"), &state);
  EXPECT_EQ(state, 2);
}

TEST_F(Dispatch, AScriptBuildsASceneThroughTheNodeApi) {
  // A polygon takes the material that is current when it is built, so the two MatlNew blocks give
  // one coloured and one textured polygon. FindNode world1 is needed before AddChild because the
  // LOD had become the current node, and it would otherwise be asked to adopt itself.
  Write("scene.dw",
        "NewWorld world1\n"
        "WorldExtents 1000, -1000\n"
        "WorldPartition 250, -250\n"
        "TextureAdd grass\n"
        "ModelNew tile\n"
        "MatlNew\n"
        "MatlFaceColor 255, 0, 0\n"
        "ModelPolygonBegin\n"
        "ModelPolygonVertex 0, 0, 0\n"
        "ModelPolygonVertex 10, 0, 0\n"
        "ModelPolygonVertex 10, 0, -10\n"
        "ModelPolygonEnd\n"
        "MatlNew\n"
        "MatlTexture grass\n"
        "ModelPolygonBegin\n"
        "ModelPolygonVertex 0, 1, 0\n"
        "ModelPolygonVertex 10, 1, 0\n"
        "ModelPolygonVertex 10, 1, -10\n"
        "ModelPolygonVertex 0, 1, -10\n"
        "ModelPolygonUV 0, 0\nModelPolygonUV 1, 0\nModelPolygonUV 1, 1\nModelPolygonUV 0, 1\n"
        "ModelPolygonEnd\n"
        "Object3DSetPriority 3\n"
        "Object3DTranslate 300, 0, -300\n"
        "Object3DRotate 0, 90, 0\n"
        "NewLOD near\n"
        "LODSetRange 10, 150\n"
        "LODAddChild tile\n"
        "FindNode world1\n"
        "AddChild near\n"
        "NewWindow win\n"
        "WindowResolution 320, 200\n"
        "NewCamera cam\n"
        "CameraSetWorld world1\n"
        "CameraSetWindow win\n"
        "CameraSetFOV 90, 60\n"
        "CameraSetNearFarClip 1, 900\n"
        "CameraSetFarClip 800\n");
  ASSERT_EQ(interp_.RunFile("scene.dw"), 1);
  // No output means that no line was refused or misspelt.
  EXPECT_EQ(Output(), "");
  dwNode* tile = Node("tile");
  ASSERT_NE(tile, nullptr);
  ASSERT_NE(tile->model, nullptr);
  ASSERT_EQ(tile->model->polygonCount, 2);
  const Model3DPolygon& flat = tile->model->polygons[0];
  EXPECT_FLOAT_EQ(flat.material->red, 255);
  EXPECT_EQ(flat.material->flags & MATL_TEXTURED, 0);
  // The priority is set after both polygons were ended, so the command has to reach polygons that
  // already exist.
  EXPECT_EQ(flat.priority, 3);
  const Model3DPolygon& textured = tile->model->polygons[1];
  EXPECT_NE(textured.material->flags & MATL_TEXTURED, 0);
  EXPECT_EQ(textured.material->texture, qImgTextureFind("grass"));
  ASSERT_NE(textured.uvs, nullptr);
  // The coordinates are stored as u, v pairs, so index 4 is the u of the third vertex.
  EXPECT_FLOAT_EQ(textured.uvs[4], 1.0f);
  float x, y, z, p, h, r;
  dwObject3DGetTranslate(tile, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 300);
  dwObject3DGetRotate(tile, &p, &h, &r);
  EXPECT_NEAR(h, 3.14159265f / 2, 1e-5) << "degrees become radians";
  dwNode* lod = Node("near");
  ASSERT_EQ(lod->childCount, 1);
  EXPECT_EQ(lod->children[0], tile);
  // The ranges are kept squared: 10 gives 100 and 150 gives 22500.
  EXPECT_FLOAT_EQ(static_cast<dwLOD*>(lod->classData)->nearSquared, 100);
  EXPECT_FLOAT_EQ(static_cast<dwLOD*>(lod->classData)->farSquared, 22500);
  EXPECT_EQ(lod->parents[0], Node("world1"));
  auto* cam = static_cast<dwCamera*>(Node("cam")->classData);
  EXPECT_EQ(cam->world, Node("world1"));
  EXPECT_EQ(cam->window, Node("win"));
  EXPECT_NEAR(cam->baseFov[0], 3.14159265f / 2, 1e-5);
  EXPECT_FLOAT_EQ(cam->nearClip, 1);
  // The separate far clip command replaces the 900 given earlier and leaves the near clip at 1.
  EXPECT_FLOAT_EQ(cam->farClip, 800);
  Output().clear();
  // PrintTree indents by two blanks per level, starting with the current node itself. FindNode cam
  // then moves the selection for the camera command.
  Run({"FindNode near", "PrintTree", "FindNode cam", "CameraGetTranslate", "CountCameraNodes"});
  EXPECT_EQ(Output(), "  near\n    tile\n" "cam --> ( 0.00 0.00 0.00 )\n" "# of nodes in camera list = 1\n");
}

TEST_F(Dispatch, MisuseIsRefusedWithoutHarm) {
  // Known keywords with their node, model, name or arguments missing. Each must be turned down by
  // its own checks, without a crash.
  const char* lines[] = {
      "FindNode nowhere", "Object3DTranslate 1 2 3", "CameraSetFOV 1 1", "LODSetRange 1 2", "ModelPolygonEnd",
      "Object3DSetColor 5", "Object3DSetPriority 2", "Object3DSetShowBackFace on", "CycleTextureSetMap x",
      "CycleTextureSetOn 3", "AddChild nothing", "FreeNode nothing", "WorldSetFogState", "PrintTree",
      "NodeDump", "Object3DSetScroll on 1 1", "LightSetSaturated on", "MatlTexture", "SetTextureDirectory",
      "RdrSetPath", "DeleteFile", "LoadSoils", "PrintNodeCount", "NewCamera", "FindNode",
  };
  // Keeps what these lines print to standard output away from the test log. Each capture has to be
  // ended before another can begin.
  testing::internal::CaptureStdout();
  interp_.SetCurrentNode(nullptr);
  for (const char* l : lines) {
    interp_.Execute(l);
    // Dropped again so that the line after it also runs without a current node.
    if (std::strcmp(l, "NewCamera") == 0) interp_.SetCurrentNode(nullptr);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(interptest::InterpTest::Has("FindNode nowhere: FAILED")) << Output();
  EXPECT_TRUE(interptest::InterpTest::Has("AddChild nothing FAILED because current node is NULL"));
  EXPECT_TRUE(interptest::InterpTest::Has("Object3DSetScroll ON 1.0 1.0 Failed: current_node is NULL"));
  EXPECT_TRUE(interptest::InterpTest::Has("LightSetSaturated Failed: no current node"));
  EXPECT_TRUE(interptest::InterpTest::Has("No current node"));
  EXPECT_TRUE(interptest::InterpTest::Has("no node to dump"));
  EXPECT_EQ(Output().find("BadCommand"), std::string::npos) << "every one of them is a known keyword";

  Output().clear();
  Run({"ModelNew m", "ModelPolygonBegin"});
  // Two more than a polygon can hold. The extra vertices are refused with a message and the count
  // stays at 10.
  for (int i = 0; i < 12; ++i) interp_.Execute("ModelPolygonVertex 1 2 3");
  EXPECT_TRUE(interptest::InterpTest::Has("a polygon holds at most 10 vertices")) << Output();
  EXPECT_EQ(interp_.Build().vertexCount, 10);
  Run({"NewObject3D o", "LODSetRange 1 2"});
  // The refused command is checked against the class of the node just created: 5, where a LOD is
  // 6.
  EXPECT_TRUE(interptest::InterpTest::Has("has node [o] of class=5, expected=6")) << Output();
}

TEST_F(Dispatch, ModelsAndNodesFreedSinceAreNotTouched) {
  Run({"ModelNew wheel", "MatlNew", "ModelPolygonBegin", "ModelPolygonVertex 0 0 0", "ModelPolygonVertex 1 0 0",
       "ModelPolygonVertex 1 1 0", "ModelPolygonEnd", "CycleTextureSetOn 2"});
  // CycleTextureSetOn has made the wheel's model the one being cycled, so the interpreter now
  // holds a pointer to it besides the node's.
  ASSERT_NE(qInterpCycledModel(), nullptr);
  // Takes the model off its node, so that the purge finds it unused and frees it.
  dwNodeSetModel(Node("wheel"), nullptr);
  dModModelPurge();
  EXPECT_EQ(qInterpCycledModel(), nullptr) << "a freed model is no longer the cycled one";
  Output().clear();
  // The build state also referred to the freed model. Ending a polygon must report that there is
  // none, and the cycle commands must cope with having nothing to cycle.
  Run({"CycleTextureSetSpeed 5", "CycleTextureSetLooping on", "ModelPolygonBegin", "ModelPolygonVertex 0 0 0",
       "ModelPolygonVertex 1 0 0", "ModelPolygonVertex 1 1 0", "ModelPolygonEnd"});
  EXPECT_TRUE(interptest::InterpTest::Has("no model or material to add the polygon to")) << Output();
  testing::internal::CaptureStdout();
  // NewCamera makes cam current, so this frees the very node the interpreter points at.
  Run({"NewCamera cam", "FreeNode cam"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Node("cam"), nullptr);
  EXPECT_EQ(interp_.CurrentNode(), nullptr) << "a freed current node is forgotten";
  Run({"NewObject3D kept"});
  // Reset forgets the current node and the model being built, so that later commands do not go on
  // with them.
  interp_.Reset();
  EXPECT_EQ(interp_.CurrentNode(), nullptr);
  EXPECT_EQ(interp_.Build().model, nullptr);
}

TEST_F(Dispatch, LightsAndSequencesThroughTheScript) {
  // LightNew makes the lamp current for the Light commands, so FindNode w has to select the world
  // again before WorldAddLight. The SEQ commands that build blink are real ones, unlike the
  // unknown SEQ words that are ignored.
  Run({"NewWorld w", "LightNew lamp", "LightSetColor 1, 0.5, 0.25", "LightSetRanges 10, 50",
       "LightSetTranslate 3, 4, 5", "LightSetSaturated 1", "FindNode w", "WorldAddLight lamp",
       "WorldAddLight nothere", "NewObject3D on", "NewObject3D off", "SEQNew blink", "SEQAddChild on 0 0.5",
       "SEQAddChild off 1 0.5", "SEQSetLoop 1", "SEQSetActive 1"});
  dwNode* lamp = Node("lamp");
  ASSERT_NE(lamp, nullptr);
  float r, g, b, nearRange, farRange;
  dwLightGetColor(lamp, &r, &g, &b);
  EXPECT_FLOAT_EQ(g, 0.5f);
  dwLightGetRanges(lamp, &nearRange, &farRange);
  EXPECT_FLOAT_EQ(farRange, 50.0f);
  const auto* world = static_cast<const dwWorld*>(Node("w")->classData);
  // The unknown light was refused with a message and did not take up a slot.
  ASSERT_EQ(world->lightCount, 1);
  EXPECT_EQ(world->lightNodes[0], lamp);
  EXPECT_TRUE(Has("WorldAddLight nothere FAILED"));
  dwNode* blink = Node("blink");
  ASSERT_NE(blink, nullptr);
  EXPECT_EQ(blink->childCount, 2);
}

TEST_F(Dispatch, SceneFilesSubNodesAndTreesThroughTheScript) {
  // Builds world, car and wheel as a chain of children and writes it to disk while the whole chain
  // hangs together.
  Run({"NewWorld w", "WorldExtents 1000, -1000", "WorldPartition 500, -500", "NewObject3D car",
       "NewObject3D wheel", "FindNode car", "AddChild wheel", "FindNode w", "AddChild car",
       "DraxilWriteQBDFile scene.qbd"});
  ASSERT_TRUE(std::filesystem::exists("scene.qbd"));
  // The unknown name is refused and the script goes on. The car is detached from the world first,
  // and deleting its tree then removes the wheel with it.
  Run({"DeleteTree nothere", "FindNode w", "DeleteChild car", "DeleteTree car"});
  EXPECT_EQ(Node("car"), nullptr);
  EXPECT_EQ(Node("wheel"), nullptr);
  Output().clear();
  // FindSubNode looks below the current node, so the car has to be selected before the wheel is
  // found. Finding it there shows that the file kept the link between them.
  Run({"DraxilReadQBDFile scene.qbd", "FindNode car", "FindSubNode wheel"});
  EXPECT_EQ(Output(), "");
  ASSERT_NE(interp_.CurrentNode(), nullptr);
  EXPECT_STREQ(interp_.CurrentNode()->desc, "wheel");
  Run({"FindSubNode spoke", "DraxilReadQBDFile missing.qbd"});
  EXPECT_TRUE(Has("FindSubNode spoke: FAILED"));
  EXPECT_TRUE(Has("DraxilReadQBDFile missing.qbd FAILED"));
  EXPECT_NE(Node("car"), nullptr) << "a failed read leaves the scene as it was";
}

// The file commands reach only what lies inside the program's folder (the
// current one): a path that climbs out of it or starts at a root is refused
// and said so, and the file outside is neither touched nor read.
TEST_F(Dispatch, FileCommandsStayInsideTheProgramsFolder) {
  namespace fs = std::filesystem;
  fs::create_directories("game");
  Write("victim.txt", "keep");
  Write("outside.dw", "set RAN 1\n");
  // From here on "game" is the program's folder, and the files written before lie one level above
  // it.
  fs::current_path("game");
  // An absolute path names the same file without any dots, so a check for ".." alone would let it
  // through.
  const std::string root = (dir_ / "victim.txt").string();
  // The path through "sub" goes down one step and up two, so looking at its beginning is not
  // enough. Where a backslash is an ordinary character, the drive path would become an oddly named
  // file inside "game", so that is the place checked.
  struct Case {
    std::string line;
    const char* outside;  // what must not appear or go, relative to the folder above
    bool exists;          // whether it is there afterwards
  } cases[] = {
      {"DeleteFile ..\\victim.txt", "victim.txt", true},
      {"DeleteFile ../victim.txt", "victim.txt", true},
      {"DeleteFile " + root, "victim.txt", true},
      {"DeleteFile sub\\..\\..\\victim.txt", "victim.txt", true},
      {"mkdir ..\\made", "made", false},
      {"mkdir " + (dir_ / "rooted").string(), "rooted", false},
      {"DraxilWriteQBDFile ..\\scene.qbd", "scene.qbd", false},
      {"DraxilWriteQBDFile C:\\scene.qbd", "game/C:\\scene.qbd", false},
  };
  for (const Case& c : cases) {
    Output().clear();
    interp_.Execute(c.line.c_str());
    EXPECT_EQ(fs::exists(dir_ / c.outside), c.exists) << c.line;
    // The message repeats the line as written and then says that it was refused.
    EXPECT_TRUE(Has(c.line + " refused: ")) << c.line << ": " << Output();
  }
  interp_.Execute("source ..\\outside.dw");
  EXPECT_EQ(interp_.Macro("RAN"), nullptr) << "a script outside the folder ran";
  // Names that only contain dots stay inside and work.
  Output().clear();
  // Two dots inside a name are not a step upwards, so a plain search for ".." would wrongly refuse
  // these.
  Write("my..notes", "x");
  Run({"mkdir my..folder", "DeleteFile my..notes"});
  EXPECT_TRUE(fs::is_directory("my..folder"));
  EXPECT_FALSE(fs::exists("my..notes"));
  EXPECT_EQ(Output(), "");
}

TEST_F(Dispatch, TexturesScrollByTheNodeOrByTheDriverNode) {
  Run({"TextureAdd sea", "ModelNew water", "MatlNew", "MatlTexture sea", "ModelPolygonBegin",
       "ModelPolygonVertex 0, 0, 0", "ModelPolygonVertex 1, 0, 0", "ModelPolygonVertex 1, 0, -1",
       "ModelPolygonUV 0, 0", "ModelPolygonUV 1, 0", "ModelPolygonUV 1, 1", "ModelPolygonEnd",
       "Object3DSetScroll on 0.5 0"});
  dwNode* water = Node("water");
  ASSERT_NE(water, nullptr);
  EXPECT_TRUE(water->model->flags & M3D_SCROLL);
  ASSERT_NE(water->actionCallback, nullptr);
  const float u0 = water->model->polygons[0].uvs[0];
  // With one second of game time per call, the distance moved equals the speed: 0.5 in u here and
  // 0.25 in v below.
  g_qUtlClock.gameDelta = 1.0f;
  // Moves on to a new frame before each call, as the running game would between two updates.
  ++g_videoDriver.frameCounter;
  water->actionCallback(water);
  EXPECT_FLOAT_EQ(water->model->polygons[0].uvs[0], u0 + 0.5f);
  Run({"Object3DSetScroll off 0 0"});
  // Turning the scroll off takes the callback away from the node again.
  EXPECT_EQ(water->actionCallback, nullptr);

  // This form leaves the water node's own callback alone and works through a separate node named
  // ScrollAlways.
  Run({"FindNode water", "Object3DSetScrollAlways on 0 0.25"});
  dwNode* driver = Node("ScrollAlways");
  ASSERT_NE(driver, nullptr);
  const float v0 = water->model->polygons[0].uvs[1];
  ++g_videoDriver.frameCounter;
  driver->actionCallback(driver);
  EXPECT_FLOAT_EQ(water->model->polygons[0].uvs[1], v0 + 0.25f);
  Run({"FindNode water", "Object3DSetScrollAlways off 0 0"});
  ++g_videoDriver.frameCounter;
  // The driver node and its callback outlive the switch, so it is run once more to show that it no
  // longer moves this model.
  driver->actionCallback(driver);
  EXPECT_FLOAT_EQ(water->model->polygons[0].uvs[1], v0 + 0.25f) << "turned off, it stays";
  // The clock is global, so it is set back for the tests that follow.
  g_qUtlClock.gameDelta = 0.0f;
}

// Choosing a map by name also enters it in the texture directory, where the lookup then finds it.
TEST_F(Dispatch, WriteTexturesAreChosenByScript) {
  Run({"WriteTextureSetType 2", "WriteTextureSetMap hole"});
  EXPECT_EQ(dModWriteTextureEnabled(), 1);
  EXPECT_EQ(dModIsWriteTexture(qImgTextureFind("hole")), 1);
}

// Checks both ends: off before any texture is named, on once all four are. Naming a texture also
// makes it known to the texture directory.
TEST_F(Dispatch, LensFlareTexturesAreNamed) {
  EXPECT_EQ(qRndrFlaresEnabled(), 0);
  Run({"LensFlareTexture 0 f0", "LensFlareTexture 1 f1", "LensFlareTexture 2 f2", "LensFlareTexture 3 f3"});
  EXPECT_EQ(qRndrFlaresEnabled(), 1);
  EXPECT_NE(qImgTextureFind("f2"), nullptr);
}

}  // namespace
