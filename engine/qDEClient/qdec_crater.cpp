// Making one crater or quicksand patch: place its outline inside the partition
// cell that holds it, refuse it near another feature, cut the outline out of
// the cell's terrain and build the bowl (and for quicksand its surface) on new
// feature nodes.
#include <algorithm>
#include <cmath>

#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qGeometry.h"
#include "qModel.h"
#include "qdec_local.h"

namespace {

// Makes craters and quicksand patches in the terrain of a world's partition cell. Both kinds go
// through MakeFeature, which finds the cell, shifts the shape inside it, tests the distance to
// other features, clips the outline and calls back to build the feature's nodes. The cut is
// applied after that callback succeeds; a failure before then drops the patch and deletes the
// instance. Finished instances, their parameters and the models that cut nodes had before are kept
// in the module state that qDecModule returns.
constexpr float kMergeTolerance = 0.005f;
constexpr float kFeatureGap = 5.0f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kQuickSandRepeat = 4.5f;

// Keeps the model module's vertex-merge tolerance at the features' own value
// for the duration of one build.
struct MergeTolerance {
  // The initializer runs before the constructor body, so the old tolerance is read before it is
  // replaced. The destructor puts it back on each way out of MakeFeature.
  float saved = dModGetVertexMergeTolerance();
  MergeTolerance() { dModSetVertexMergeTolerance(kMergeTolerance); }
  ~MergeTolerance() { dModSetVertexMergeTolerance(saved); }
};

// What a crater and a quicksand patch have in common for the cut.
struct FeatureShape {
  int points;
  float depth, radius;
  qVec3 position;
};

dwWorld* WorldRecord(dwNode* world) {
  return world && world->classType == DW_CLASS_WORLD ? static_cast<dwWorld*>(world->classData) : nullptr;
}

// Points outside the grid give null and are not pulled to the edge. Dividing by the negative z
// size makes rows positive: origin 0, size -40 and z -50 give 1.25, so row 1. The range test is
// written so that NaN fails it.
dwPartitionCell* CellAt(const dwWorld* w, float x, float z) {
  if (!w->rowArray || w->cellSizeX == 0.0f || w->cellSizeZ == 0.0f) return nullptr;
  float c = std::floor((x - w->originX) / w->cellSizeX);
  float r = std::floor((z - w->originZ) / w->cellSizeZ);
  if (!(c >= 0.0f && r >= 0.0f && c < float(w->columns) && r < float(w->rows))) return nullptr;
  return &w->rowArray[int(r)][int(c)];
}

// Moves the centre so that the whole outline lies inside the cell: the cell
// spans corner x to corner x + size x, and corner z towards smaller z.
void MoveIntoCell(const dwWorld* w, const dwPartitionCell* cell, float radius, qVec3* p) {
  // Leaves one unit between outline and cell edge. With corner 0, size 40 and radius 5, x 38
  // reaches 43 and moves back by 4 to 34, so the outline ends at 39. One side is corrected per
  // axis, so the fit holds when the diameter plus 1 is no more than the cell size.
  float d = p->x - cell->cornerX;
  if (d + radius > w->cellSizeX)
    p->x -= d + radius - w->cellSizeX + 1.0f;
  else if (d - radius < 0.0f)
    p->x += radius - d + 1.0f;
  float e = p->z - cell->cornerZ;
  if (e - radius < w->cellSizeZ)
    p->z += w->cellSizeZ - e + radius + 1.0f;
  else if (e + radius > 0.0f)
    p->z -= e + radius + 1.0f;
}

bool NearAnotherFeature(const dwPartitionCell* cell, const float box[4]) {
  for (const qDecInstance* other : qDecModule().instances) {
    if (other->cell != cell) continue;
    const float* b = other->box;
    // Boxes are ordered minimum x, minimum z, maximum x, maximum z, and count as near when they
    // come within the gap on both axes. If one ends at x 10, another starting at 14 is near on x,
    // while one starting at 16 is not. Features in other cells are not compared.
    if (box[0] <= b[2] + kFeatureGap && box[2] >= b[0] - kFeatureGap && box[1] <= b[3] + kFeatureGap &&
        box[3] >= b[1] - kFeatureGap)
      return true;
  }
  return false;
}

void OutlineBox(const std::vector<float>& outline, float box[4]) {
  // Reads the first point before the loop, so the outline must not be empty. Points are x, y, z
  // triples.
  box[0] = box[2] = outline[0];
  box[1] = box[3] = outline[2];
  for (size_t i = 0; i < outline.size(); i += 3) {
    box[0] = std::min(box[0], outline[i]);
    box[2] = std::max(box[2], outline[i]);
    box[1] = std::min(box[1], outline[i + 2]);
    box[3] = std::max(box[3], outline[i + 2]);
  }
}

// The bowl: a ring of quads from the rim down to points halfway to the bottom,
// and a fan of triangles to the bottom, twice the depth below the given height.
bool BuildBowl(Model3D* model, const std::vector<float>& rim, const FeatureShape& f, Material* material,
               bool textured, float repeat) {
  const float x = f.position.x, z = f.position.z, r = f.radius;
  const float y1 = f.position.y - f.depth;
  const float bottom[3] = {x, y1 - f.depth, z};
  size_t n = rim.size() / 3;
  std::vector<float> middle(rim.size());
  for (size_t i = 0; i < n; ++i) {
    middle[3 * i] = (rim[3 * i] + x) * 0.5f;
    // With position y 10, depth 2 and a rim point at height 10, y1 is 8, the ring point lies at 7
    // and the bottom at 6.
    middle[3 * i + 1] = (y1 + rim[3 * i + 1]) * 0.5f - f.depth;
    middle[3 * i + 2] = (rim[3 * i + 2] + z) * 0.5f;
  }
  auto uvOf = [&](const float* p, float* uv) {
    // Maps the bowl's width onto 0 to repeat, with the centre at half of it. It divides by the
    // radius, which MakeFeature has already required to be above 0.
    uv[0] = repeat * (p[0] - x + r) / (2.0f * r);
    uv[1] = repeat * (p[2] - z + r) / (2.0f * r);
  };
  for (size_t i = 0; i < n; ++i) {
    // Wraps from the last point to the first, which closes the ring.
    size_t j = (i + 1) % n;
    float quad[12], quadUv[8], tri[9], triUv[6];
    const float* corners[4] = {&rim[3 * i], &rim[3 * j], &middle[3 * j], &middle[3 * i]};
    for (int k = 0; k < 4; ++k) {
      std::copy(corners[k], corners[k] + 3, quad + 3 * k);
      uvOf(corners[k], quadUv + 2 * k);
    }
    const float* fan[3] = {bottom, &middle[3 * i], &middle[3 * j]};
    for (int k = 0; k < 3; ++k) {
      std::copy(fan[k], fan[k] + 3, tri + 3 * k);
      uvOf(fan[k], triUv + 2 * k);
    }
    if (generate_polygon(model, 4, quad, material, textured ? quadUv : nullptr) == 1) return false;
    if (generate_polygon(model, 3, tri, material, textured ? triUv : nullptr) == 1) return false;
  }
  return true;
}

// The quicksand surface: a flat fan at the given height.
bool BuildSurface(Model3D* model, const std::vector<float>& rim, const FeatureShape& f, Material* material,
                  bool textured) {
  size_t n = rim.size() / 3;
  const float centre[3] = {f.position.x, f.position.y, f.position.z};
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n;
    // Takes x and z from the rim but the height from the position, so the surface stays level even
    // where the cut terrain edge rises or falls.
    float tri[9] = {centre[0], centre[1], centre[2], rim[3 * i], f.position.y, rim[3 * i + 2],
                    rim[3 * j], f.position.y, rim[3 * j + 2]};
    float uv[6];
    for (int k = 0; k < 3; ++k) {
      uv[2 * k] = kQuickSandRepeat * (tri[3 * k] - f.position.x + f.radius) / (2.0f * f.radius);
      uv[2 * k + 1] = kQuickSandRepeat * (tri[3 * k + 2] - f.position.z + f.radius) / (2.0f * f.radius);
    }
    if (generate_polygon(model, 3, tri, material, textured ? uv : nullptr) == 1) return false;
  }
  return true;
}

dwNode* NewFeatureNode(const PatchRecord* patch, dwNode* world, qDecInstance* instance, Model3D** model) {
  dwNode* node = nullptr;
  *model = patch_new_model_node(&patch->entries[patch->entryCount - 1], world, &node);
  if (!node || !*model) return nullptr;
  dwNodeSetDescription(node, "QDEC_FEATURE");
  node->environment = instance;
  return node;
}

void RememberCutNodes(const PatchRecord* patch) {
  qDecState& s = qDecModule();
  for (int e = 0; e < patch->entryCount; ++e) {
    for (int i = 0; i < patch->entries[e].pairCount; ++i) {
      dwNode* node = patch->entries[e].pairs[i].node;
      // A node cut a second time keeps its first entry, so the stored model is the one from before
      // the first cut. The added reference keeps that model alive.
      bool known = std::any_of(s.cutNodes.begin(), s.cutNodes.end(), [node](const qDecCutNode& c) { return c.node == node; });
      if (known) continue;
      dModModelAddRef(node->model);
      s.cutNodes.push_back({node, node->model});
    }
  }
}

// For the failure path, where the pair models have not been applied. After patch_apply,
// MakeFeature frees the patch alone.
void DropPatchModels(PatchRecord* patch) {
  for (int e = 0; e < patch->entryCount; ++e)
    for (int i = 0; i < patch->entries[e].pairCount; ++i) dModModelFree(patch->entries[e].pairs[i].model);
  patch_free(patch);
}

// Clears the node's link to the instance, which MakeFeature deletes soon after, then unlinks the
// node from its parents before deleting it. The model is freed here just when nothing holds a
// reference to it.
void DropNode(dwNode* node, Model3D* model) {
  if (node) {
    node->environment = nullptr;
    while (node->parentCount > 0) dwNodeDeleteChild(node->parents[0], node);
    dwNodeSetModel(node, nullptr);
    dwNodeDelete(node);
  }
  if (model && model->refCount == 0) dModModelFree(model);
}

enum class Stage { kTesselation, kClip, kBuild };

const char* StageName(Stage stage) {
  return stage == Stage::kTesselation ? "Tesselation Failed" : stage == Stage::kClip ? "Clip Failed" : "Build Failed";
}

// The shared steps of both kinds; `build` makes the feature nodes once the cut
// is known and returns false when it cannot.
template <typename Build>
int MakeFeature(const char* what, FeatureShape shape, qDecInstance* instance, Build build) {
  // Takes ownership of the instance: it is deleted on failure and joins the module's list on
  // success, so callers must not use it after a failure. The shape is a copy, so the shifted
  // centre reaches the builder but not the caller.
  MergeTolerance tolerance;
  Stage stage = Stage::kTesselation;
  dwNode* world = qDecGetWorld();
  const dwWorld* w = WorldRecord(world);
  dwPartitionCell* cell = w ? CellAt(w, shape.position.x, shape.position.z) : nullptr;
  PatchRecord* patch = nullptr;
  // Captures by reference, so it reports the stage reached when it is called and drops the patch
  // once there is one. A missing or full cell and a feature too close by are still reported under
  // the first stage.
  auto fail = [&]() {
    Q_TRACE("Failed to instance %s: %s", what, StageName(stage));
    if (patch) DropPatchModels(patch);
    delete instance;
    return -1;
  };
  if (!cell || cell->decFeatureCount >= w->maxDecFeatures || shape.radius <= 0.0f) return fail();
  MoveIntoCell(w, cell, shape.radius, &shape.position);
  std::vector<float> outline;
  for (int k = 0; k < shape.points; ++k) {
    // The first point lies towards larger z; with 4 points the order is +z, +x, -z, -x.
    float a = float(k) * kTwoPi / float(shape.points);
    outline.insert(outline.end(), {shape.position.x + shape.radius * std::sin(a), shape.position.y,
                                   shape.position.z + shape.radius * std::cos(a)});
  }
  OutlineBox(outline, instance->box);
  if (cell->decFeatureCount > 0 && NearAnotherFeature(cell, instance->box)) return fail();

  stage = Stage::kClip;
  patch = patch_new();
  if (!patch || ClipPatch(shape.points, outline.data(), cell, patch) <= 0 || patch->outlineCount < 3) return fail();
  // Copied because the patch is freed further down. The builders use this clipped outline as the
  // rim, not the circle made above, so the bowl meets the edge of the cut.
  instance->outline.assign(patch->outline, patch->outline + 3 * patch->outlineCount);
  instance->cell = cell;

  stage = Stage::kBuild;
  if (!build(patch, world, shape)) return fail();
  // Must come before patch_apply, so that the models noted are those the nodes have before this
  // cut.
  RememberCutNodes(patch);
  patch_apply(patch);
  patch_free(patch);
  qDecModule().instances.push_back(instance);
  return 0;
}

}  // namespace

int qdecInstanceCrater(const qDecCraterParams* block, int startAnim) {
  if (!block) return -1;
  qDecState& s = qDecModule();
  auto* instance = new qDecInstance{};
  instance->kind = QDEC_KIND_CRATER;
  instance->crater = *block;
  // The first look is the default; a textured crater takes the first later look whose terrain
  // matches its material. The test for a null terrain keeps a block without material from matching
  // a look without terrain.
  const qDecCraterLook* look = s.looks.empty() ? nullptr : &s.looks[0];
  bool textured = (block->flags & QDEC_TEXTURED) != 0;
  if (textured)
    for (size_t i = 1; i < s.looks.size(); ++i)
      if (s.looks[i].terrain && s.looks[i].terrain == block->material) {
        look = &s.looks[i];
        break;
      }
  instance->look = look;
  FeatureShape shape{block->points, block->depth, block->radius, block->position};
  int result = MakeFeature("crater", shape, instance, [&](PatchRecord* patch, dwNode* world, const FeatureShape& f) {
    Model3D* model = nullptr;
    dwNode* node = NewFeatureNode(patch, world, instance, &model);
    Material* material = textured && look ? look->crater : nullptr;
    bool ok = node && BuildBowl(model, instance->outline, f, material, textured && material, 1.0f);
    if (!ok) {
      DropNode(node, model);
      return false;
    }
    dwNodeSetModel(node, model);
    return true;
  });
  if (result != 0) return -1;
  s.records.push_back({QDEC_KIND_CRATER, *block, {}});
  // The effect starts one depth below the position the caller gave, not the one shifted into the
  // cell.
  if (startAnim && look && look->anim) {
    float centre[3] = {block->position.x, block->position.y - block->depth, block->position.z};
    float zero[3] = {0, 0, 0};
    qEffAnimStartAt(look->anim, nullptr, centre, zero, zero);
  }
  return 0;
}

int qDecCreateCrater(const qDecCraterParams* block) { return qdecInstanceCrater(block, 1); }

int qDecCreateQuickSand(const qDecQuickSandParams* block) {
  qDecState& s = qDecModule();
  if (!block || !s.quickSandEnabled) {
    Q_TRACE("Failed to instance quick sand: Tesselation Failed");
    return -1;
  }
  auto* instance = new qDecInstance{};
  instance->kind = QDEC_KIND_QUICKSAND;
  instance->quickSand = *block;
  bool textured = (block->flags & QDEC_TEXTURED) != 0;
  Material* surface = block->surface;
  Material* bowl = block->bowl;
  // Without a surface material both defaults are used, even if the block names a bowl. With one,
  // the bowl stays as given, and if that is null it is built untextured.
  if (textured && !surface) {
    surface = s.quickSandSurface;
    bowl = s.quickSandBowl;
  }
  FeatureShape shape{block->points, block->depth, block->radius, block->position};
  int result = MakeFeature("quick sand", shape, instance, [&](PatchRecord* patch, dwNode* world, const FeatureShape& f) {
    Model3D* bowlModel = nullptr;
    Model3D* surfaceModel = nullptr;
    dwNode* bowlNode = NewFeatureNode(patch, world, instance, &bowlModel);
    dwNode* surfaceNode = bowlNode ? NewFeatureNode(patch, world, instance, &surfaceModel) : nullptr;
    // Stops at the first failure. DropNode accepts null, so the clean-up below works however far
    // the building got.
    bool ok = surfaceNode && BuildBowl(bowlModel, instance->outline, f, bowl, textured && bowl, kQuickSandRepeat) &&
              BuildSurface(surfaceModel, instance->outline, f, surface, textured && surface);
    if (!ok) {
      DropNode(surfaceNode, surfaceModel);
      DropNode(bowlNode, bowlModel);
      return false;
    }
    dwNodeSetModel(bowlNode, bowlModel);
    dwNodeSetModel(surfaceNode, surfaceModel);
    surfaceNode->environment = nullptr;   // one node owns the instance
    return true;
  });
  if (result != 0) return -1;
  s.records.push_back({QDEC_KIND_QUICKSAND, {}, *block});
  return 0;
}
