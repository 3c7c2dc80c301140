// The demo world in code: the scene graph nodes, models and materials of a
// small airfield on an island. World units are 10 m; the grid runs from the
// origin towards +x and -z.
#include "demo_world.h"

#include "demo_anims.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "qImage.h"
#include "qModel.h"
#include "qVideo.h"

namespace {

// The grid has 16 cells of 250 units a side, so the world is 4000 units square. The partition in
// demoWorldBuild uses the same two values, so each ground tile fills exactly one partition cell.
constexpr int kCells = 16;
constexpr float kCell = 250.0f;
constexpr float kRunwayX = 2000.0f;
constexpr float kRunwayNorth = -2150.0f, kRunwaySouth = -1850.0f;
// The far clip of both cameras, the end of the fog and the end of the far LOD band are this one
// distance, so fogged geometry fades out before it is cut. The sky has to stay inside it: its
// farthest corner lies at sqrt(2300² + 350²), about 2326.
constexpr float kFar = 2500.0f;
constexpr float kDetailRange = 150.0f;
constexpr float kSkyRadius = 2300.0f;
constexpr float kPi = 3.14159265f;
// demoWorldBuild checks these names after loading, so a texture newly used in MakeModels belongs
// here too.
const char* const kTextures[] = {"grass_1", "dirt", "sea", "runway", "hangar", "tree"};

struct Uv {
  float u, v;
};

// Null when the texture directory gives no entry. Callers need not test it, because Polygon
// refuses a null material and the build then fails there.
Material* Textured(const char* texture) {
  Material t{};
  dModMaterialDefaults(&t);
  t.flags |= MATL_TEXTURED;
  t.texture = qImgTextureAdd(texture);
  return t.texture ? dModMaterialFindOrAdd(&t) : nullptr;
}

// The colour is kept twice, as channels and packed for the screen, which is why the video mode has
// to be open before any model is made.
Material* Flat(uint8_t r, uint8_t g, uint8_t b) {
  Material t{};
  dModMaterialDefaults(&t);
  t.red = r, t.green = g, t.blue = b;
  t.screenColor = static_cast<uint16_t>(qVidPackRGB(r, g, b));
  return dModMaterialFindOrAdd(&t);
}

// One polygon; its front is the side from which the corners run counter-clockwise.
bool Polygon(Model3D* m, std::vector<qVec3> corners, std::vector<Uv> uv, Material* material, int priority = 0,
             bool twoSided = false) {
  // A failed dModModelNew or Textured ends up here as a null, so the model builders pass both on
  // unchecked.
  if (!m || !material) return false;
  std::vector<float> uvs;
  for (const Uv& t : uv) uvs.insert(uvs.end(), {t.u, t.v});
  // Texture coordinates go along only for a textured material, which needs one pair per corner.
  // Flat materials ignore uv, so the sky can pass an empty list and Box can give its roof the
  // wall's list.
  const float* texture = (material->flags & MATL_TEXTURED) ? uvs.data() : nullptr;
  return dModPolygonAdd(m, static_cast<int>(corners.size()), corners.data(), texture, 0, nullptr, nullptr, material,
                        priority, twoSided ? 1 : 0, nullptr) != 1;
}

// A ground square from (x, z) towards +x and -z, its texture repeated n times a side.
bool GroundSquare(Model3D* m, float x, float z, float size, float n, Material* material) {
  return Polygon(m, {{x, 0, z}, {x + size, 0, z}, {x + size, 0, z - size}, {x, 0, z - size}},
                 {{0, 0}, {n, 0}, {n, n}, {0, n}}, material);
}

// The four walls and the roof of a box standing on the ground; walls show
// their texture once across, the roof is flat.
bool Box(Model3D* m, float x0, float x1, float y1, float z0, float z1, Material* walls, Material* roof) {
  // The corner orders face outwards only while x0 < x1 and z0 < z1; swapped bounds would turn the
  // walls inside out. There is no floor polygon.
  const float y0 = 0.0f;
  const std::vector<Uv> wall = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  return Polygon(m, {{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}}, wall, walls) &&
         Polygon(m, {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}, wall, walls) &&
         Polygon(m, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, wall, walls) &&
         Polygon(m, {{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}}, wall, walls) &&
         Polygon(m, {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}}, wall, roof);
}

// The node comes back unlinked; the caller attaches it to a parent or the world. Without a model
// it serves as a pure transform, as the root of a Building does. Yaw is in radians.
dwNode* Object(const char* name, Model3D* model, float x, float y, float z, float yaw = 0.0f) {
  dwNode* n = dwObject3DNew();
  if (!n) return nullptr;
  dwNodeSetDescription(n, name);
  if (model) dwNodeSetModel(n, model);
  dwObject3DTranslate(n, x, y, z);
  if (yaw != 0.0f) dwObject3DRotate(n, 0.0f, yaw, 0.0f);
  return n;
}

// The fields are written straight into the LOD record, so the squares must be kept in step with
// the distances: 150 gives 22500. A band includes its near limit and excludes its far one, so at
// exactly 150 units only the far model of a building shows.
dwNode* Band(const char* name, float nearDistance, float farDistance) {
  dwNode* lod = dwLODNew();
  if (!lod) return nullptr;
  dwNodeSetDescription(lod, name);
  auto* l = static_cast<dwLOD*>(lod->classData);
  l->nearSquared = nearDistance * nearDistance;
  l->farDistance = farDistance;
  l->farSquared = farDistance * farDistance;
  return lod;
}

// A building as an LOD pair: the textured model near, a plain box far away.
dwNode* Building(const char* name, Model3D* detailed, Model3D* plain, float x, float z, float yaw) {
  // Position and yaw sit on the root alone; both models stay at its origin, so they coincide when
  // the bands switch.
  dwNode* nearBand = Band(name, 0.0f, kDetailRange);
  dwNode* farBand = Band(name, kDetailRange, kFar);
  dwNode* root = Object(name, nullptr, x, 0.0f, z, yaw);
  dwNode* high = Object(name, detailed, 0, 0, 0);
  dwNode* low = Object(name, plain, 0, 0, 0);
  if (!nearBand || !farBand || !root || !high || !low) return nullptr;
  dwLODAddChild(nearBand, high);
  dwLODAddChild(farBand, low);
  dwObject3DAddChild(root, nearBand);
  dwObject3DAddChild(root, farBand);
  return root;
}

// Sea all round the island and along its west coast, two cells from the runway.
bool IsSea(int column, int row) {
  if (column == 0 || row == 0 || column == kCells - 1 || row == kCells - 1) return true;
  // The runway starts at column 8 (2000 / 250), and the sea ends with column 5 at x = 1500. Rows 9
  // to 12 of column 6 add a bay from z = -2250 to -3250, south-to-north beyond the runway's end.
  return column <= 5 || (column == 6 && row >= 9 && row <= 12);
}

// A fixed pattern, the same in every build: as 7 and 5 share no factor, every fifth column of a
// row is dirt. In row 8, column 8 gives 56 + 104 = 160 and is dirt, while column 9 gives 167 and
// is not.
bool IsDirt(int column, int row) { return ((column * 7 + row * 13) % 5) == 0; }

// The sky: rings of inward-facing polygons around the camera, from the haze
// at the horizon to the deep blue overhead; never fogged, never cut at the far plane.
Model3D* SkyModel() {
  Model3D* m = dModModelNew();
  if (!m) return nullptr;
  struct Ring {
    float y, radius;
  } rings[] = {{-200, kSkyRadius}, {0, kSkyRadius}, {350, kSkyRadius}, {900, 1700}, {1300, 800}};
  // One colour for each band between two neighbouring rings, so five rings need four; the cap
  // above the last ring has its own.
  Material* colours[] = {Flat(150, 170, 185), Flat(170, 195, 225), Flat(120, 160, 215), Flat(85, 125, 200)};
  Material* top = Flat(60, 100, 185);
  const int segments = 12;
  for (int i = 0; i < segments; ++i) {
    const float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
    for (int r = 0; r + 1 < 5; ++r) {
      const Ring& lo = rings[r];
      const Ring& hi = rings[r + 1];
      if (!Polygon(m,
                   {{lo.radius * std::cos(a0), lo.y, lo.radius * std::sin(a0)},
                    {lo.radius * std::cos(a1), lo.y, lo.radius * std::sin(a1)},
                    {hi.radius * std::cos(a1), hi.y, hi.radius * std::sin(a1)},
                    {hi.radius * std::cos(a0), hi.y, hi.radius * std::sin(a0)}},
                   {}, colours[r]))
        return nullptr;
    }
    const Ring& cap = rings[4];
    if (!Polygon(m,
                 {{cap.radius * std::cos(a0), cap.y, cap.radius * std::sin(a0)},
                  {cap.radius * std::cos(a1), cap.y, cap.radius * std::sin(a1)},
                  {0, 1500, 0}},
                 {}, top))
      return nullptr;
  }
  // With fog left on, the linear range of 500 to 2500 could cover the dome at 2300 by up to 90
  // percent.
  m->flags &= ~M3D_FOG;
  return m;
}

// Each model is built once and shared by all nodes that show it, such as the eight trees.
struct Models {
  Model3D* grass;
  Model3D* dirt;
  Model3D* sea;
  Model3D* runway;
  Model3D* hangar;
  Model3D* hangarFar;
  Model3D* tower;
  Model3D* towerFar;
  Model3D* tree;
};

// Four squares of 125 units with 4 repeats each, so the texture repeats every 31.25 units. The
// index runs 0 to 3: i % 2 steps along x and i / 2, an integer division, along -z.
bool TileModel(Model3D** out, Material* material) {
  *out = dModModelNew();
  const float half = kCell / 2;
  for (int i = 0; i < 4; ++i) {
    if (!GroundSquare(*out, (i % 2) * half, -(i / 2) * half, half, 4, material)) return false;
  }
  return true;
}

bool MakeModels(Models* m) {
  Material* grass = Textured("grass_1");
  Material* dirt = Textured("dirt");
  Material* sea = Textured("sea");
  Material* runway = Textured("runway");
  Material* hangar = Textured("hangar");
  Material* tree = Textured("tree");
  Material* roof = Flat(110, 110, 120);
  Material* concrete = Flat(150, 150, 145);
  Material* far = Flat(125, 125, 130);
  if (!TileModel(&m->grass, grass) || !TileModel(&m->dirt, dirt) || !TileModel(&m->sea, sea)) return false;
  m->runway = dModModelNew();
  // The strip is 6 wide and runs 300 units towards -z from its origin; 30 repeats make one per 10
  // units. Priority 1 sets it above the ground polygons, which have 0.
  if (!Polygon(m->runway,
               {{-3, 0, 0}, {3, 0, 0}, {3, 0, kRunwayNorth - kRunwaySouth}, {-3, 0, kRunwayNorth - kRunwaySouth}},
               {{0, 30}, {1, 30}, {1, 0}, {0, 0}}, runway, 1))
    return false;
  m->hangar = dModModelNew();
  m->hangarFar = dModModelNew();
  m->tower = dModModelNew();
  m->towerFar = dModModelNew();
  // The far boxes have the same measures as the near ones, so the outline does not jump at the LOD
  // switch.
  if (!Box(m->hangar, -4, 4, 5, -3, 3, hangar, roof) || !Box(m->hangarFar, -4, 4, 5, -3, 3, far, far) ||
      !Box(m->tower, -1.5f, 1.5f, 12, -1.5f, 1.5f, concrete, roof) ||
      !Box(m->towerFar, -1.5f, 1.5f, 12, -1.5f, 1.5f, far, far))
    return false;
  m->tree = dModModelNew();
  const std::vector<Uv> uv = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  // Two upright crossed squares, drawn from both sides, so the tree shows from any direction
  // around it.
  return Polygon(m->tree, {{-1.5f, 0, 0}, {1.5f, 0, 0}, {1.5f, 4, 0}, {-1.5f, 4, 0}}, uv, tree, 0, true) &&
         Polygon(m->tree, {{0, 0, 1.5f}, {0, 0, -1.5f}, {0, 4, -1.5f}, {0, 4, 1.5f}}, uv, tree, 0, true);
}

// Every node goes into the world once its box is known, so that it lands in its cell.
bool AddAll(dwNode* world, const std::vector<dwNode*>& nodes) {
  dwNodeUpdateQueued();
  for (dwNode* n : nodes) {
    // Null nodes from Object or Building are caught here, which lets the caller fill its list
    // unchecked. Nodes added before a failure stay in the world.
    if (!n || dwWorldAddChild(world, n) != DW_OK) return false;
  }
  dwNodeUpdateQueued();
  return true;
}

dwNode* Window(int x, int y, int width, int height) {
  dwNode* w = dwWindowNew();
  if (!w) return nullptr;
  dwWindowSetOrigin(w, x, y);
  dwWindowSetResolution(w, width, height);
  return w;
}

dwNode* ViewCamera(const char* name, dwNode* world, dwNode* window, dwNode* sky, int width, int height) {
  dwNode* c = dwCameraNew();
  if (!c) return nullptr;
  dwNodeSetDescription(c, name);
  dwCameraSetWorld(c, world);
  dwCameraSetWindow(c, window);
  const float h = 70.0f * kPi / 180.0f;
  // The vertical angle follows from the window's shape: 640 by 480 gives 2 * atan(0.700 * 0.75),
  // about 55 degrees. The tangent must be multiplied first; height / width alone would be an
  // integer division and give 0.
  dwCameraSetFOV(c, h, 2.0f * std::atan(std::tan(h / 2) * height / width));
  dwCameraSetNearFarClip(c, 0.5f, kFar);
  dwCameraSetLODMultiplier(c, 1.0f);
  dwCameraSetHorizon(c, sky);
  return c;
}

// The main window keeps out of the inset's rectangle: its clear polygon
// there is drawn by the second camera.
void KeepOut(dwNode* window, int x, int y, int width, int height) {
  dwWindowSetClearPolygon(window, 1);
  const qVec3 corners[4] = {{float(x), float(y), 0},
                            {float(x + width), float(y), 0},
                            {float(x + width), float(y + height), 0},
                            {float(x), float(y + height), 0}};
  // Four corners are also the most a clear polygon holds (DW_CLEAR_POLYGON_VERTICES).
  for (const qVec3& c : corners) dwWindowAddClearPolygonVertex(window, &c);
  dwWindowCloseClearPolygon(window);
}

}  // namespace

// Clears the result first, so after a failure the members not yet reached are null. Nothing is
// undone on failure.
bool demoWorldBuild(int width, int height, DemoWorld* out) {
  *out = DemoWorld{};
  dwNode* world = dwWorldNew();
  if (!world) return false;
  dwNodeSetDescription(world, "world1");
  // The extents come before the partition, which divides them into cells, and the partition before
  // any node, since it is refused while the grid holds nodes. The z values are negative because
  // rows run towards -z.
  dwWorldSetExtents(world, kCells * kCell, -kCells * kCell);
  if (dwWorldSetPartition(world, kCell, -kCell) != DW_OK) return false;
  dwWorldSetFogState(world, 1);
  // About 168, 189, 209 in bytes, between the two lowest sky bands, so distant ground blends into
  // the horizon.
  dwWorldSetFogColor(world, 0.66f, 0.74f, 0.82f);
  dwWorldSetFogRange(world, 500.0f, kFar);
  dwWorldSetFogAltitude(world, 600.0f, 200.0f);
  out->world = world;

  Models m{};
  if (!MakeModels(&m)) return false;
  std::vector<dwNode*> nodes;
  for (int row = 0; row < kCells; ++row) {
    for (int column = 0; column < kCells; ++column) {
      // The sea test has to come first, as IsDirt also answers true for sea cells, such as column
      // 0, row 0.
      Model3D* tile = IsSea(column, row) ? m.sea : (IsDirt(column, row) ? m.dirt : m.grass);
      nodes.push_back(Object("ground", tile, column * kCell, 0.0f, -row * kCell));
    }
  }
  // Raised by 0.2 over the ground tiles; with the model's own extent it reaches from z = -1850 to
  // -2150.
  nodes.push_back(Object("runway", m.runway, kRunwayX, 0.2f, kRunwaySouth));
  const float hangarZ[] = {-1900.0f, -1925.0f, -1950.0f};
  for (float z : hangarZ) nodes.push_back(Building("hangar", m.hangar, m.hangarFar, kRunwayX + 18, z, kPi / 2));
  nodes.push_back(Building("tower", m.tower, m.towerFar, kRunwayX + 16, -2050, 0));
  const float trees[][2] = {{2026, -1880}, {2030, -1972}, {2024, -1990}, {1985, -1870},
                            {1982, -2000}, {1988, -2090}, {2030, -2120}, {2040, -2020}};
  for (const auto& t : trees) nodes.push_back(Object("tree", m.tree, t[0], 0.0f, t[1]));
  if (!AddAll(world, nodes)) return false;

  // This is only a starting place: as the cameras' horizon node, the sky is moved to the camera's
  // position every frame.
  out->sky = Object("sky", SkyModel(), kRunwayX, 0, kRunwaySouth);
  if (!out->sky) return false;
  dwNodeSetLandmark(out->sky, 1);
  if (!AddAll(world, {out->sky})) return false;
  if (!demoAnimsBuild(world)) return false;

  // For a 640 by 480 screen the inset is 160 by 120 at x = 472, which leaves 8 pixels to the right
  // edge.
  const int insetW = width / 4, insetH = height / 4, insetX = width - insetW - 8, insetY = 8;
  out->window1 = Window(0, 0, width, height);
  out->window2 = Window(insetX, insetY, insetW, insetH);
  if (!out->window1 || !out->window2) return false;
  KeepOut(out->window1, insetX, insetY, insetW, insetH);
  out->camera1 = ViewCamera("camera1", world, out->window1, out->sky, width, height);
  out->camera2 = ViewCamera("camera2", world, out->window2, out->sky, insetW, insetH);
  if (!out->camera1 || !out->camera2) return false;
  // The tower is 12 high, so the camera stands 1.5 above its roof. A yaw near pi turns it back
  // towards +z, from where the flight comes.
  dwCameraSetTranslate(out->camera2, kRunwayX + 16, 13.5f, -2050);
  dwCameraSetRotate(out->camera2, -0.05f, 3.06f, 0);
  demoFlightPlace(*out, 0.0f);
  // Loading waits until the materials above have entered their names in the texture directory. An
  // entry that still holds the default image afterwards counts as missing.
  qImgTextureLoadAll();
  for (const char* name : kTextures) {
    const TextureDirEntry* e = qImgTextureFind(name);
    if (!e || e->image == qImgDefaultImage()) return false;
  }
  return true;
}

// Depends on t alone, so times may be asked for in any order. The path starts at (1990, 20,
// -1600), sinks 1.2 and advances 40 units a second; at t = 10 it is at y = 8, z = -2000. Time is
// not clamped, and y passes 0 at about 16.7 seconds. The roll shares the sine of the sideways
// swing, so both peak together. Angles are in radians.
void demoFlightPose(float t, qVec3* position, qEuler* angles) {
  position->x = kRunwayX - 10.0f + 25.0f * std::sin(0.35f * t);
  position->y = 20.0f - 1.2f * t;
  position->z = -1600.0f - 40.0f * t;
  angles->pitch = -0.06f;
  angles->yaw = 0.25f * std::sin(0.3f * t);
  angles->roll = 0.35f * std::sin(0.35f * t);
}

// Needs camera1 already made, so demoWorldBuild calls it only after testing the cameras.
void demoFlightPlace(const DemoWorld& demo, float seconds) {
  qVec3 p;
  qEuler a;
  demoFlightPose(seconds, &p, &a);
  dwCameraSetTranslate(demo.camera1, p.x, p.y, p.z);
  dwCameraSetRotate(demo.camera1, a.pitch, a.yaw, a.roll);
}
