// Terrain patches: an outline (a crater or quicksand rim) cut out of the
// terrain nodes of one partition cell. Each terrain polygon the outline meets
// is replaced by the convex pieces or triangles of what lies outside it, with
// texture coordinates that continue the source polygon's mapping; the outline
// collects the points where it crosses the terrain so that the feature built
// inside it meets the cut terrain without cracks.
//
// Clipping runs in the clip frame: a world point (x, y, z) is (x, -z, y) there,
// the ground plane first and the height third.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qClass.h"
#include "qError.h"
#include "qGeometry.h"
#include "qModel.h"
#include "qUtil.h"

namespace {

// A second source of nodes for ClipPatch besides the partition cell. Only the pointer is kept, so
// whoever sets it must keep the world alive or set null; with null, only the cell's nodes are
// used.
dwNode* s_featureWorld = nullptr;

// Widens the box tests, so that polygons just beside the outline are still looked at and snapping
// can reach them.
constexpr float kBoxMargin = 1.0f;
// Snapping moves the outline by up to this much per axis before cutting. Joining, a tenth as wide,
// only absorbs rounding in points that the cut itself produced.
constexpr float kSnap = 0.1f;
constexpr float kJoin = 0.01f;

struct CPt {
  float x, y, z;   // clip frame
};

// World (2, 5, 7) becomes clip (2, -7, 5), and ToWorld turns it back into (2, 5, 7). The two must
// stay exact inverses.
CPt ToClip(const float* w) { return {w[0], -w[2], w[1]}; }
void ToWorld(const CPt& c, float* w) {
  w[0] = c.x;
  w[1] = c.z;
  w[2] = -c.y;
}

struct Box2 {
  float minX, minY, maxX, maxY;
  // Boxes that just touch count as overlapping. With margin 1, spans 0 to 1 and 1.5 to 3 overlap,
  // since 1.5 is not beyond 1 + 1.
  bool Overlaps(const Box2& o, float margin) const {
    return !(minX > o.maxX + margin || o.minX > maxX + margin || minY > o.maxY + margin ||
             o.minY > maxY + margin);
  }
};

// Needs at least one point, because the box starts from the first; callers rule out empty lists
// beforehand.
Box2 BoxOf(const std::vector<CPt>& pts) {
  Box2 b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const CPt& p : pts) {
    b.minX = std::min(b.minX, p.x);
    b.minY = std::min(b.minY, p.y);
    b.maxX = std::max(b.maxX, p.x);
    b.maxY = std::max(b.maxY, p.y);
  }
  return b;
}

// The outline being cut and the clipper's region made from it. The points change while terrain is
// cut, so box and region are derived data: Rebox follows a moved or inserted point, and MakeRegion
// follows a changed point count.
struct Outline {
  std::vector<CPt> points;
  Box2 box{};
  WeilerRegion* region = nullptr;
  // ClipTerrain compares this with the current count to see whether the region is out of date. A
  // point replaced in place leaves the count, and so the region, as it is.
  size_t regionSize = 0;   // points when the region was made

  void Rebox() { box = BoxOf(points); }
  bool MakeRegion() {
    weiler_free(region);
    region = weiler_init(&points[0].x, int(points.size()), 0);
    regionSize = points.size();
    return region != nullptr;
  }
  ~Outline() { weiler_free(region); }
};

static_assert(sizeof(CPt) == 12, "clip points are three packed floats");

// Where a terrain node's model sits in the world: its position, for a node
// that is only moved (terrain tiles share one model and differ by position).
qVec3 NodeOffset(const dwNode* node) {
  qVec3 t{0, 0, 0};
  if (node->classType == DW_CLASS_OBJECT3D) dwObject3DGetTranslate(node, &t.x, &t.y, &t.z);
  return t;
}

// Clipping carries models to the world and back by adding and subtracting a position. A turned or
// scaled node would be cut in the wrong place, so Gather leaves it out of the terrain.
bool OnlyMoved(const dwNode* node) {
  if (node->classType != DW_CLASS_OBJECT3D) return true;
  float pitch, yaw, roll, sx, sy, sz;
  dwObject3DGetRotate(node, &pitch, &yaw, &roll);
  dwObject3DGetScale(node, &sx, &sy, &sz);
  return pitch == 0 && yaw == 0 && roll == 0 && sx == 1 && sy == 1 && sz == 1;
}

std::vector<CPt> PolygonPoints(const Model3D* model, const Model3DPolygon& poly, const qVec3& offset) {
  int n = int(poly.info & M3D_POLY_COUNT_MASK);
  std::vector<CPt> pts;
  pts.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    int index = poly.vertices[i];
    // One bad vertex index rejects the whole polygon; callers read the empty list as a reason to
    // skip it.
    if (index < 0 || index >= model->vertexCount) return {};
    const qVec3& v = model->vertices[index];
    float w[3] = {v.x + offset.x, v.y + offset.y, v.z + offset.z};
    pts.push_back(ToClip(w));
  }
  return pts;
}

bool NodeBoxMisses(const dwNode* node, const Outline& outline) {
  // Without a valid box nothing can be ruled out, so the node's polygons are tested one by one.
  if (!(node->flags & dwFlag::model_box_valid)) return false;
  // The model box in world axes; in the clip frame x stays and z becomes -y.
  qVec3 o = NodeOffset(node);
  // Negating z swaps its ends: a box from z 3 to 8 spans y -8 to -3, so the largest z gives the
  // smallest y.
  Box2 nb{node->modelBox[0] + o.x, -(node->modelBox[5] + o.z), node->modelBox[3] + o.x, -(node->modelBox[2] + o.z)};
  return !nb.Overlaps(outline.box, kBoxMargin);
}

// Pulls outline points onto nearby terrain vertices and onto nearly vertical
// or horizontal terrain edges, so that tiny slivers are never cut.
void SnapOutline(Outline& outline, const std::vector<dwNode*>& terrain) {
  bool snapped = false;
  for (dwNode* node : terrain) {
    const Model3D* model = node->model;
    if (!model || NodeBoxMisses(node, outline)) continue;
    for (int k = 0; k < model->polygonCount; ++k) {
      const Model3DPolygon& poly = model->polygons[k];
      int n = int(poly.info & M3D_POLY_COUNT_MASK);
      if (n < 3) {
        Q_TRACE("Skipping clip of polygon with (%d) verts", n);
        continue;
      }
      std::vector<CPt> pts = PolygonPoints(model, poly, NodeOffset(node));
      if (pts.empty() || !BoxOf(pts).Overlaps(outline.box, kBoxMargin)) continue;
      for (CPt& p : outline.points) {
        bool onVertex = false;
        for (const CPt& v : pts) {
          if (std::fabs(p.x - v.x) <= kSnap && std::fabs(p.y - v.y) <= kSnap) {
            // Compared before the assignment below, which would hide the change. Only the ground
            // position moves; the point keeps its height.
            snapped |= p.x != v.x || p.y != v.y;
            p.x = v.x, p.y = v.y;
            onVertex = true;
            break;
          }
        }
        // A vertex takes precedence: a point already on a corner must not then be pulled along one
        // of the edges.
        if (onVertex) continue;
        for (size_t i = 0; i < pts.size(); ++i) {
          const CPt& a = pts[i];
          const CPt& b = pts[(i + 1) % pts.size()];
          // An edge whose ends differ by less than kSnap in x counts as vertical. For an edge from
          // x 10.00 to 10.04, a point at 10.07 strictly between the ends in y moves to 10.00, the
          // x of the edge's first end.
          if (std::fabs(a.x - b.x) < kSnap) {
            if (std::fabs(p.x - a.x) <= kSnap && p.y > std::min(a.y, b.y) && p.y < std::max(a.y, b.y) &&
                p.x != a.x) {
              p.x = a.x;
              snapped = true;
            }
          } else if (std::fabs(a.y - b.y) < kSnap) {
            if (std::fabs(p.y - a.y) <= kSnap && p.x > std::min(a.x, b.x) && p.x < std::max(a.x, b.x) &&
                p.y != a.y) {
              p.y = a.y;
              snapped = true;
            }
          }
        }
      }
    }
  }
  // Later tests against terrain boxes use this box, so it must follow the moved points.
  if (snapped) outline.Rebox();
}

// A new point of the cut joins the outline: it replaces an outline point it
// coincides with, or goes in after the start of the outline edge it lies on.
void InsertIntoOutline(Outline& outline, const CPt& p) {
  std::vector<CPt>& o = outline.points;
  for (CPt& q : o) {
    if (std::fabs(q.x - p.x) <= kJoin && std::fabs(q.y - p.y) <= kJoin) {
      // The whole point is taken over, height included, so the outline lies on the terrain there
      // and not at its original height.
      q = p;
      return;
    }
  }
  // A point that lies on no edge is dropped. That matters for callers who pass all corners of an
  // inside piece, among them terrain vertices in the interior of the outline.
  for (size_t i = 0; i < o.size(); ++i) {
    const CPt& a = o[i];
    const CPt& b = o[(i + 1) % o.size()];
    bool on;
    if (std::fabs(a.x - b.x) < kJoin)
      on = std::fabs(p.x - a.x) <= kJoin && p.y > std::min(a.y, b.y) && p.y < std::max(a.y, b.y);
    else if (std::fabs(a.y - b.y) < kJoin)
      on = std::fabs(p.y - a.y) <= kJoin && p.x > std::min(a.x, b.x) && p.x < std::max(a.x, b.x);
    else {
      // Distance from the slanted line is the cross product over the edge length. For the edge
      // (0,0) to (3,4) and the point (1.5, 2.01) it is 0.03 / 5 = 0.006, within kJoin, so the
      // point is on it.
      double len = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
      double dist = std::fabs((double(b.x) - a.x) * (double(p.y) - a.y) - (double(b.y) - a.y) * (double(p.x) - a.x)) / len;
      on = dist <= kJoin && p.x > std::min(a.x, b.x) && p.x < std::max(a.x, b.x);
    }
    if (on) {
      // Inserting after the edge's start keeps the points in order round the outline; for the
      // closing edge this appends at the end. The references a and b are invalid afterwards, hence
      // the return.
      o.insert(o.begin() + std::ptrdiff_t(i + 1), p);
      outline.Rebox();
      return;
    }
  }
}

// Surface codes for polygons from generate_polygon, which have no source polygon to take them
// from.
const uint8_t kNoSurface[4] = {0, 0xFF, 0xFF, 0xFF};

// A piece of a source polygon, in world points, into the new model: the
// source's material, priority, back-face bit and surface codes, and texture
// coordinates from the source's affine mapping over the ground.
void AddPiece(Model3D* model, const Model3D* source, const Model3DPolygon& poly, int count,
              const float* world, const qVec3& offset) {
  if (count < 3) {
    Q_TRACE("Attempting to add child polygon with (%d) vertices", count);
    return;
  }
  std::vector<qVec3> verts(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    verts[size_t(i)] = {world[3 * i] - offset.x, world[3 * i + 1] - offset.y, world[3 * i + 2] - offset.z};
  std::vector<float> uvs;
  Material* material = poly.material;
  if (poly.uvs) {
    // The first three vertices define the mapping, with the second as origin. Everything here is
    // in model space, so the node's position drops out.
    const qVec3& p0 = source->vertices[poly.vertices[0]];
    const qVec3& p1 = source->vertices[poly.vertices[1]];
    const qVec3& p2 = source->vertices[poly.vertices[2]];
    double ax = double(p0.x) - p1.x, az = double(p0.z) - p1.z;
    double bx = double(p2.x) - p1.x, bz = double(p2.z) - p1.z;
    // Zero when the three vertices lie on one line seen from above. The gradients then stay zero
    // and every vertex of the piece gets the second vertex's coordinates, instead of a division by
    // zero.
    double det = ax * bz - az * bx;
    double grad[2][2] = {{0, 0}, {0, 0}};   // [u|v][d/dx, d/dz]
    if (det != 0.0) {
      for (int c = 0; c < 2; ++c) {
        double du0 = double(poly.uvs[c]) - poly.uvs[2 + c];
        double du2 = double(poly.uvs[4 + c]) - poly.uvs[2 + c];
        // Solves the two edge equations for the change per unit of x and z. With p1 at (0,0), p0
        // at (4,0), p2 at (0,2) and u of 0, 1 and 0, det is 8, u grows by 2 / 8 = 0.25 along x and
        // by 0 along z, so a vertex at x 2 gets 0.5.
        grad[c][0] = (du0 * bz - du2 * az) / det;
        grad[c][1] = (ax * du2 - bx * du0) / det;
      }
    }
    uvs.resize(2 * size_t(count));
    for (int i = 0; i < count; ++i) {
      double dx = double(verts[size_t(i)].x) - p1.x, dz = double(verts[size_t(i)].z) - p1.z;
      for (int c = 0; c < 2; ++c)
        uvs[2 * size_t(i) + c] = float(poly.uvs[2 + c] + grad[c][0] * dx + grad[c][1] * dz);
    }
  } else {
    // Pieces of an untextured polygon do not keep its material; each gets a debug colour, which
    // makes the cut visible.
    material = random_color_material();
  }
  dModPolygonAdd(model, count, verts.data(), uvs.empty() ? nullptr : uvs.data(), 0, nullptr, nullptr,
                 material, poly.priority, (poly.info & M3D_POLY_BACK_FACE) ? 1 : 0, poly.surface);
}

// Vertex indices are not checked here: ClipTerrain calls this only after PolygonPoints has
// accepted the same polygon.
void CopyPolygon(Model3D* model, const Model3D* source, const Model3DPolygon& poly) {
  int n = int(poly.info & M3D_POLY_COUNT_MASK);
  std::vector<qVec3> verts(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) verts[size_t(i)] = source->vertices[poly.vertices[i]];
  dModPolygonAdd(model, n, verts.data(), poly.uvs, 0, nullptr, nullptr, poly.material, poly.priority,
                 (poly.info & M3D_POLY_BACK_FACE) ? 1 : 0, poly.surface);
}

// kDone covers two cases: with a model the node was cut, with null the outline left it alone.
// kFailed makes ClipPatch give up the whole patch.
enum ClipNodeResult { kFailed, kDone };

// One terrain node: its clipped model, or none when the outline missed it.
ClipNodeResult ClipTerrain(Outline& outline, dwNode* node, Model3D** out) {
  *out = nullptr;
  // Must not be null; Gather puts only nodes with a model into the terrain list.
  const Model3D* source = node->model;
  const qVec3 offset = NodeOffset(node);
  // The cut model replaces the node's model as a whole, so untouched polygons are copied into it
  // too.
  Model3D* model = dModModelNew();
  dModModelSetType(model, M3D_TYPE_POLYGONS);
  bool clipped = false;
  // Frees only the half-built model. A clip result or triangle list held at that moment must be
  // released before calling it.
  auto fail = [&]() {
    dModModelFree(model);
    return kFailed;
  };
  for (int k = 0; k < source->polygonCount; ++k) {
    const Model3DPolygon& poly = source->polygons[k];
    int n = int(poly.info & M3D_POLY_COUNT_MASK);
    if (n < 3) {
      Q_TRACE("Skipping clip of polygon with (%d) verts", n);
      continue;
    }
    std::vector<CPt> pts = PolygonPoints(source, poly, offset);
    if (pts.empty()) continue;
    if (!BoxOf(pts).Overlaps(outline.box, kBoxMargin)) {
      CopyPolygon(model, source, poly);
      continue;
    }
    // Polygons cut earlier may have added crossing points. Rebuilding the region lets the next
    // polygon be cut along those same points, so neighbouring pieces share vertices.
    if (outline.points.size() != outline.regionSize && !outline.MakeRegion()) return fail();
    WeilerResult result{};
    int outcome = weiler_clip(outline.region, WEILER_OUT_INSIDE | WEILER_OUT_OUTSIDE, &pts[0].x, n, &result);
    switch (outcome) {
      case WEILER_CLIP_NONE:
        CopyPolygon(model, source, poly);
        break;
      case WEILER_CLIP_CROSSED: {
        // The corners of the inside piece include the places where the outline crosses the terrain
        // edges; InsertIntoOutline keeps those that lie on the outline.
        if (result.inside.num_polys > 0) {
          const WeilerPolygon& first = result.inside.polys[0];
          for (int i = 0; i < first.vertexCount; ++i) {
            const float* p = result.points + first.firstCoord + 3 * i;
            InsertIntoOutline(outline, {p[0], p[1], p[2]});
          }
        }
        // The outside part can be concave, so it is split before being added. Without a piece list
        // the loop adds nothing.
        GeoPieceList* pieces = convexify(&result.outside, result.num_points, result.points);
        for (int i = 0; pieces && i < pieces->count; ++i) {
          const GeoPiece& piece = pieces->pieces[i];
          std::vector<float> world(3 * size_t(piece.count));
          for (int j = 0; j < piece.count; ++j)
            ToWorld({piece.points[3 * j], piece.points[3 * j + 1], piece.points[3 * j + 2]}, &world[3 * size_t(j)]);
          AddPiece(model, source, poly, piece.count, world.data(), offset);
        }
        convexify_free(pieces);
        clipped = true;
        break;
      }
      case WEILER_SUBJ_IN_CLIP:
        // The polygon lies wholly within the outline, so nothing of it is kept. That is still a
        // change, and the flag keeps the new model from being thrown away.
        clipped = true;
        break;
      case WEILER_CLIP_IN_SUBJ: {
        if (result.outside.num_polys == 0) {
          Q_TRACE("\nWEILER_CLIP_IN_SUBJ\n\tclip.outside.num_polys = 0\n");
          weiler_result_free(&result);
          return fail();
        }
        const float* regionPoints = nullptr;
        int regionCount = weiler_region_points(outline.region, &regionPoints);
        // Copied out of the region's own storage; the triangulation and the joining below work on
        // this copy.
        std::vector<float> inner(regionPoints, regionPoints + 3 * regionCount);
        float* tris = nullptr;
        int triCount = triangulate_ring(n, &pts[0].x, regionCount, inner.data(), &tris);
        for (int j = 0; j < regionCount; ++j) InsertIntoOutline(outline, {inner[3 * j], inner[3 * j + 1], inner[3 * j + 2]});
        // A ring between n outer and m inner corners splits into n + m triangles: a square round
        // an eight-point outline gives 12. Fewer would leave a gap in the terrain, so the cut is
        // given up.
        if (triCount < n + regionCount) {
          qGeoTrianglesFree(tris);
          weiler_result_free(&result);
          return fail();
        }
        for (int t = 0; t < triCount; ++t) {
          CPt c[3];
          for (int j = 0; j < 3; ++j) c[j] = {tris[9 * t + 3 * j], tris[9 * t + 3 * j + 1], tris[9 * t + 3 * j + 2]};
          // Twice the signed area. For (0,0), (0,1), (1,0) it is -1, so the last two corners are
          // swapped and the triangle runs counter-clockwise in the clip frame.
          double turn = (double(c[1].x) - c[0].x) * (double(c[2].y) - c[0].y) -
                        (double(c[1].y) - c[0].y) * (double(c[2].x) - c[0].x);
          if (turn <= 0) std::swap(c[1], c[2]);
          float world[9];
          for (int j = 0; j < 3; ++j) ToWorld(c[j], world + 3 * j);
          AddPiece(model, source, poly, 3, world, offset);
        }
        qGeoTrianglesFree(tris);
        clipped = true;
        break;
      }
      default:
        weiler_result_free(&result);
        return fail();
    }
    weiler_result_free(&result);
  }
  // Nothing was cut, so the model holds mere copies; it is dropped and the node keeps its
  // original.
  if (!clipped) {
    dModModelFree(model);
    return kDone;
  }
  *out = model;
  return kDone;
}

// A vetoing node refuses the patch when the outline touches any of its polygons.
bool RefusedBy(Outline& outline, const dwNode* node) {
  const Model3D* model = node->model;
  if (!model) return false;
  for (int k = 0; k < model->polygonCount; ++k) {
    const Model3DPolygon& poly = model->polygons[k];
    int n = int(poly.info & M3D_POLY_COUNT_MASK);
    if (n < 3) continue;
    std::vector<CPt> pts = PolygonPoints(model, poly, NodeOffset(node));
    if (pts.empty() || !BoxOf(pts).Overlaps(outline.box, kBoxMargin)) continue;
    WeilerResult result{};
    int outcome = weiler_clip(outline.region, WEILER_OUT_REGION_OUTSIDE, &pts[0].x, n, &result);
    // Read before the result is freed on the next line.
    bool noParts = result.region_outside.num_polys == 0;
    weiler_result_free(&result);
    // Only a clear miss lets the node pass. A failed clip refuses the patch as well, so doubt
    // counts as contact.
    if (outcome == WEILER_CLIP_NONE) continue;
    if (outcome == WEILER_CLIP_FAILED)
      Q_TRACE("Weiler algorithm clip error occurred.");
    else if (outcome == WEILER_CLIP_CROSSED && noParts)
      Q_TRACE("Intersection found, no polygons...");
    return true;
  }
  return false;
}

void Gather(dwNode* node, std::vector<dwNode*>& refusing, std::vector<dwNode*>& terrain) {
  if (!node || !(node->flags & dwFlag::active)) return;
  // A node may turn up both in the feature world and in the cell. Cutting it twice would give two
  // new models for one node, so it is listed once.
  if (std::find(refusing.begin(), refusing.end(), node) != refusing.end() ||
      std::find(terrain.begin(), terrain.end(), node) != terrain.end())
    return;
  // The veto comes first: a node with both flags refuses the patch and is not cut.
  if (node->flags & dwFlag::clip_to)
    refusing.push_back(node);
  else if ((node->flags & dwFlag::can_modify) && node->model && OnlyMoved(node))
    terrain.push_back(node);
}

}  // namespace

// Zeroed, so the record starts without entries or outline, and ClipPatch can hand the null entry
// array to realloc.
PatchRecord* patch_new() { return static_cast<PatchRecord*>(std::calloc(1, sizeof(PatchRecord))); }

// Frees the record's own arrays but not the models in the pairs; patch_apply hands those to the
// nodes. Entries already applied have null pairs.
void patch_free(PatchRecord* record) {
  if (!record) return;
  for (int i = 0; i < record->entryCount; ++i) std::free(record->entries[i].pairs);
  std::free(record->entries);
  std::free(record->outline);
  std::free(record);
}

void qGeoSetFeatureWorld(dwNode* world) { s_featureWorld = world; }
dwNode* qGeoFeatureWorld() { return s_featureWorld; }

// Prepares a cut without changing the terrain: new models wait in the record until patch_apply.
// Returns the number of nodes cut, 0 when the patch is refused or cuts nothing, and -1 for bad
// arguments. Several calls may share a record; each successful one appends an entry.
int ClipPatch(int count, const float* outlinePoints, dwPartitionCell* partition, PatchRecord* record) {
  if (!partition || !outlinePoints || count <= 0 || !record) {
    Q_TRACE("Null Area Partition (0x%08x) or null Outline (0x%08x) passed to ClipPatch",
            unsigned(reinterpret_cast<uintptr_t>(partition)), unsigned(reinterpret_cast<uintptr_t>(outlinePoints)));
    return -1;
  }
  Outline outline;
  for (int i = 0; i < count; ++i) outline.points.push_back(ToClip(outlinePoints + 3 * i));
  outline.Rebox();

  std::vector<dwNode*> refusing, terrain;
  if (dwNode* world = s_featureWorld)
    for (int i = 0; i < world->childCount; ++i) Gather(world->children[i], refusing, terrain);
  for (int i = 0; i < partition->nodeCount; ++i) Gather(partition->nodes[i], refusing, terrain);

  // Snapping comes before the region is made, because it moves points without changing their count
  // and the region would not notice.
  SnapOutline(outline, terrain);
  if (!outline.MakeRegion()) return 0;

  // Vetoes are checked before any model is built, so a refusal here has nothing to undo.
  for (dwNode* node : refusing)
    if (RefusedBy(outline, node)) return 0;

  std::vector<PatchPair> pairs;
  bool failed = false;
  for (dwNode* node : terrain) {
    if (NodeBoxMisses(node, outline)) continue;
    Model3D* model = nullptr;
    if (ClipTerrain(outline, node, &model) == kFailed) {
      failed = true;
      break;
    }
    if (model) pairs.push_back({node, model});
  }
  // All or nothing: if one node fails, models already made for others are dropped too, and the
  // record is left as it was.
  if (failed || pairs.empty()) {
    // Models made for a refused patch have no other user: free them now.
    for (PatchPair& pair : pairs) dModModelFree(pair.model);
    return 0;
  }

  auto* entries = static_cast<PatchEntry*>(std::realloc(record->entries, sizeof(PatchEntry) * size_t(record->entryCount + 1)));
  auto* pairCopy = static_cast<PatchPair*>(std::malloc(sizeof(PatchPair) * pairs.size()));
  auto* world = static_cast<float*>(std::malloc(sizeof(float) * 3 * outline.points.size()));
  // realloc may have moved the array, so the new pointer is stored even when another allocation
  // failed. The count is unchanged then, and the extra slot stays unused.
  if (entries) record->entries = entries;
  if (!entries || !pairCopy || !world) {
    std::free(pairCopy);
    std::free(world);
    for (PatchPair& pair : pairs) dModModelFree(pair.model);
    return 0;
  }
  std::memcpy(pairCopy, pairs.data(), sizeof(PatchPair) * pairs.size());
  record->entries[record->entryCount++] = {int32_t(pairs.size()), pairCopy, partition};
  for (size_t i = 0; i < outline.points.size(); ++i) ToWorld(outline.points[i], world + 3 * i);
  // The record keeps only the latest call's outline. It includes the joined points, so it can be
  // longer than the count passed in.
  std::free(record->outline);
  record->outline = world;
  record->outlineCount = int32_t(outline.points.size());
  return int(pairs.size());
}

void patch_apply(PatchRecord* record) {
  if (!record) return;
  for (int e = 0; e < record->entryCount; ++e) {
    PatchEntry& entry = record->entries[e];
    for (int i = 0; i < entry.pairCount; ++i) {
      // Fetched before the swap, which overwrites it. Terrain tiles can share a model, so the old
      // one is freed only when no reference is left.
      Model3D* old = entry.pairs[i].node->model;
      dwNodeSetModel(entry.pairs[i].node, entry.pairs[i].model);
      if (old && old->refCount == 0) dModModelFree(old);
    }
    // The count stops at 255 instead of going further.
    if (entry.pairCount > 0 && entry.partition && entry.partition->decFeatureCount < 255)
      ++entry.partition->decFeatureCount;
    std::free(entry.pairs);
    // Emptying the entry makes a second patch_apply do nothing and leaves patch_free no stale
    // pointer.
    entry.pairs = nullptr;
    entry.pairCount = 0;
  }
}

// Creates a node and an empty model for the feature inside the cut. The two are not connected
// here: the caller gets the model as the result and the node through nodeOut, and has to join
// them.
Model3D* patch_new_model_node(const PatchEntry* entry, dwNode* parent, dwNode** nodeOut) {
  if (nodeOut) *nodeOut = nullptr;
  dwNode* node = dwObject3DNew();
  if (!node) return nullptr;
  // 255 is treated as no zone; the first cut node with another value supplies it. patch_apply
  // empties the pairs, so a call after it finds no zone and leaves 255.
  uint8_t zone = 255;
  for (int i = 0; entry && i < entry->pairCount; ++i) {
    const dwNode* terrain = entry->pairs[i].node;
    if ((terrain->flags & dwFlag::can_modify) && terrain->zone != 255) {
      zone = terrain->zone;
      break;
    }
  }
  dwNodeSetZone(node, zone);
  // Gather treats clip-to nodes as refusing, so a later patch that touches this feature is turned
  // down.
  dwNodeSetClipTo(node, 1);
  if (parent) dwNodeAddChild(parent, node);
  Model3D* model = dModModelNew();
  dModModelSetType(model, M3D_TYPE_POLYGONS);
  if (nodeOut) *nodeOut = node;
  return model;
}

// Builds a polygon from count points of three floats each, passed on without any offset. Fewer
// than three points or a null list gives -1 and adds nothing.
int generate_polygon(Model3D* model, int count, const float* points, Material* material, const float* uvs) {
  if (count < 3 || !points) {
    Q_TRACE("Attempting to generate polygon with (%d) vertices", count);
    return -1;
  }
  // A debug colour is used only when neither material nor texture coordinates are given; with
  // coordinates alone the null material is passed on.
  if (!material && !uvs) material = random_color_material();
  std::vector<qVec3> verts(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) verts[size_t(i)] = {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
  return dModPolygonAdd(model, count, verts.data(), uvs, 0, nullptr, nullptr, material, 0, 0, kNoSurface);
}

namespace {

// Debug colouring of pieces without a texture. The channels are kept to eight
// levels each, so that the material table holds at most 512 such colours
// however many craters are cut.
float RandomChannel() { return float((qUtlRand() >> 12) * 32 + 16) * 255.0f / 256.0f; }

}  // namespace

Material* random_color_material() {
  // Drawn in separate statements to fix the order of the random numbers: the first goes to green,
  // the second to red, the third to blue.
  float first = RandomChannel();
  float second = RandomChannel();
  float third = RandomChannel();
  Material tmpl{};
  dModMaterialDefaults(&tmpl);
  tmpl.red = second;
  tmpl.green = first;
  tmpl.blue = third;
  int r = int(tmpl.red), g = int(tmpl.green), b = int(tmpl.blue);
  tmpl.screenColor = uint16_t((r << 11) | ((g << 5) & 0x7FF) | (b & 0x1F));
  // An equal material already in the table is reused, which is what keeps the number of debug
  // colours bounded.
  return dModMaterialFindOrAdd(&tmpl);
}
