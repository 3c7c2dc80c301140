// The engine's script commands: scenes built node by node, cameras, lights,
// worlds, windows, models polygon by polygon, engine tuning and diagnostics.
// Commands are matched by prefix in table order, longer keywords first.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "plat_file.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qImage.h"
#include "qInterp.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

// Carries out script commands. CQInterp::Dispatch walks kKeywords from the top, Matches tests an
// entry, and the first fit has its handler run; the handler takes its arguments in order from the
// interpreter and often works on the current node. The create and find commands set that node, so
// a script must name a node before it configures it. Polygon and material commands gather their
// values in in.Build() until PolygonEnd passes them to the model. Besides the interpreter's own
// state, s_cycled, shared by the texture cycle commands, and the scroll registry, stepped by a
// driver node, last from command to command.
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Set by CycleOn and MorphVertex and used by the cycle commands that follow, whatever node is
// current by then. It does not own the model, so it is read through Cycled(), which yields null
// once the model is gone.
Model3D* s_cycled = nullptr;

// A model remembered across lines may have been freed since (a mission's end
// empties the model table): only a model still in the table and in use is taken.
Model3D* Live(Model3D* m) { return dModModelIndex(m) >= 0 && m->refCount > 0 ? m : nullptr; }
Model3D* Cycled() { return Live(s_cycled); }

using Handler = void (*)(CQInterp& in, const char* command);

struct Keyword {
  const char* name;
  int length;  // characters compared; 0: the keyword's length; -1: the whole command
  Handler run;
};

dwNode* Cur(CQInterp& in) { return in.CurrentNode(); }

// A null name finds nothing, so a handler can pass in.NextArg() straight in without testing for a
// missing argument.
dwNode* Find(int list, const char* name) { return name ? dwListFindNode(list, name) : nullptr; }

void Created(CQInterp& in, dwNode* node) {
  // Set even when node is null, as when a table is full: the commands that follow then find no
  // current node instead of altering the one before.
  in.SetCurrentNode(node);
  if (node) dwNodeSetDescription(node, in.NextArg());
}

void Float3(CQInterp& in, float v[3], float scale = 1.0f) {
  // The loop fixes the order in which the arguments are taken. 0 is the default handed over for
  // each value, and the scale applies after it, so angles typed in degrees come out in radians
  // when scale is kDegrees.
  for (int i = 0; i < 3; ++i) v[i] = in.NextArgFloat(0.0f) * scale;
}

// Null covers both a missing current node and a node without a model, so callers need one test.
Model3D* CurModel(CQInterp& in) { return Cur(in) ? Cur(in)->model : nullptr; }

void PrintPosition(CQInterp& in, float x, float y, float z) {
  // Reads the current node's description directly, so callers must have checked that there is one.
  in.Print("%s --> ( %.2f %.2f %.2f )\n", Cur(in)->desc, x, y, z);
}

// ---------------------------------------------------------------------------
// Nodes.

void FindNodeCmd(CQInterp& in, const char*) {
  const char* name = in.NextArg();
  dwNode* n = Find(DW_LIST_ALL, name);
  // A failed search clears the current node too, so later commands in the script cannot change a
  // node selected earlier.
  in.SetCurrentNode(n);
  if (!n) in.ReportError("FindNode %s: FAILED\n", name ? name : "");
}

void FindSubNodeCmd(CQInterp& in, const char*) {
  const char* name = in.NextArg();
  // The search starts at the current node, and a hit becomes the current node in turn, so repeated
  // calls walk down the tree.
  dwNode* n = Cur(in) && name ? dwNodeFindSubNode(Cur(in), name) : nullptr;
  in.SetCurrentNode(n);
  if (!n) in.ReportError("FindSubNode %s: FAILED\n", name ? name : "");
}

void DeleteChildCmd(CQInterp& in, const char* command) {
  const char* name = in.NextArg();
  dwNode* child = Cur(in) && name ? dwNodeFindSubNode(Cur(in), name) : nullptr;
  if (!child) {
    Q_TRACE("%s %s: no such node under the current node", command, name ? name : "");
    return;
  }
  dwNodeDeleteChild(Cur(in), child);
}

void DeleteTreeCmd(CQInterp& in, const char* command) {
  const char* name = in.NextArg();
  dwNode* n = Find(DW_LIST_ALL, name);
  if (!n) {
    Q_TRACE("%s %s: no such node", command, name ? name : "");
    return;
  }
  if (n == Cur(in)) in.SetCurrentNode(nullptr);
  dwNodeDeleteTree(n);
}

void LensFlareTextureCmd(CQInterp& in, const char*) {
  const int index = in.NextArgInt(-1);
  const char* name = in.NextArg();
  if (name) qRndrSetFlareTexture(index, qImgTextureAdd(name));
}

void ReadQbdCmd(CQInterp& in, const char* command) {
  const char* path = in.NextArg();
  if (!path || dClsReadQbdFile(path) != 0) in.ReportError("%s %s FAILED\n", command, path ? path : "");
}

void WriteQbdCmd(CQInterp& in, const char* command) {
  const char* path = in.NextArg();
  // Updating and purging come before the write, and before the path is judged: they happen even
  // when the path is missing or refused.
  dwNodeUpdateAll();
  dwListPurge();
  // A refused path ends the command here without the FAILED report below.
  if (path && !in.MayUsePath(path)) return;
  if (!path || dClsWriteQbdFile(path) != 0) in.ReportError("%s %s FAILED\n", command, path ? path : "");
}

void AddChildCmd(CQInterp& in, const char* command) {
  const char* name = in.NextArg();
  const char* shown = name ? name : "";
  dwNode* child = Find(DW_LIST_ALL, name);
  if (!Cur(in)) {
    in.ReportError("%s %s FAILED because current node is NULL\n", command, shown);
  } else if (!child) {
    in.ReportError("%s %s FAILED because node [%s] wasn't found\n", command, shown, shown);
  } else {
    dwNodeAddChild(Cur(in), child);
  }
}

void Object3DAddChildCmd(CQInterp& in, const char*) {
  const char* name = in.NextArg();
  dwNode* child = Find(DW_LIST_ALL, name);
  if (!child) Q_TRACE("Object3DAddChild: node %s not found\n", name ? name : "");
  dwObject3DAddChild(Cur(in), child);
}

void LODAddChildCmd(CQInterp& in, const char*) { dwLODAddChild(Cur(in), Find(DW_LIST_ALL, in.NextArg())); }

void FreeNodeCmd(CQInterp& in, const char*) {
  const char* name = in.NextArg();
  dwNode* n = Find(DW_LIST_ALL, name);
  if (!n) {
    std::printf("   Error freeing node %s\n", name ? name : "");
    return;
  }
  int r;
  // The class picks the delete call. A class not listed, such as DW_CLASS_LOD, is refused before
  // anything is freed.
  switch (n->classType) {
    case DW_CLASS_CAMERA:
    case DW_CLASS_WINDOW:
    case DW_CLASS_OBJECT3D: r = dwCameraDelete(n); break;
    case DW_CLASS_WORLD: r = dwWorldDelete(n); break;
    default: std::printf("Unrecognized node class = %d\n", n->classType); return;
  }
  if (r != DW_OK) {
    std::printf("   Error freeing node %s\n", name);
  } else if (in.CurrentNode() == n) {
    // The interpreter must not keep pointing at the node just freed; the test above compares
    // addresses and does not read the node.
    in.SetCurrentNode(nullptr);
  }
}

// Makes a handler from an engine setter that takes a node and a flag, so a table row such as
// NodeFlag<dwNodeSetActive> needs no function of its own. The default for the argument is 0, off.
template <int (*Set)(dwNode*, int)>
void NodeFlag(CQInterp& in, const char*) {
  Set(Cur(in), in.NextArgBool(0));
}

void LightingCmd(CQInterp& in, const char*) {
  // Lighting is a flag of the node's model.
  const int on = in.NextArgBool(0);
  if (Model3D* m = CurModel(in)) dModModelSetFlag(m, on);
}

// ---------------------------------------------------------------------------
// Cameras.

void CameraRotate(CQInterp& in, const char*) {
  float v[3];
  Float3(in, v);
  dwCameraSetRotate(Cur(in), v[0], v[1], v[2]);
}

void CameraTranslate(CQInterp& in, const char*) {
  float v[3];
  Float3(in, v);
  dwCameraSetTranslate(Cur(in), v[0], v[1], v[2]);
}

void CameraGetTranslate(CQInterp& in, const char*) {
  float x, y, z;
  // The getter's result is tested first because x, y and z have no value until it succeeds.
  if (Cur(in) && dwCameraGetTranslate(Cur(in), &x, &y, &z) == DW_OK) PrintPosition(in, x, y, z);
}

void CameraFOV(CQInterp& in, const char*) {
  // Declarators in one statement are evaluated from left to right. Two NextArg calls inside one
  // argument list would have no fixed order, and the values could come out swapped.
  const float h = in.NextArgFloat(0.0f), v = in.NextArgFloat(0.0f);
  // The script gives degrees and the conversion makes them radians: 90 becomes 90 * 0.0174533 =
  // 1.5708.
  dwCameraSetFOV(Cur(in), h * kDegrees, v * kDegrees);
}

void CameraClip(CQInterp& in, const char*) {
  const float n = in.NextArgFloat(0.0f), f = in.NextArgFloat(0.0f);
  dwCameraSetNearFarClip(Cur(in), n, f);
}

// End picks which of the two distances the script replaces, 0 for near and 1 for far. With clips
// of 1 and 5000, CameraSetFarClip 8000 reads both, overwrites clip[1] and writes back 1 and 8000.
template <int End>
void CameraOneClip(CQInterp& in, const char*) {
  float clip[2] = {0, 0};
  // Without a camera to read from, writing back would set the other distance to 0.
  if (dwCameraGetNearFarClip(Cur(in), &clip[0], &clip[1]) != DW_OK) return;
  clip[End] = in.NextArgFloat(0.0f);
  dwCameraSetNearFarClip(Cur(in), clip[0], clip[1]);
}

void CameraCount(CQInterp& in, const char*) {
  in.Print("# of nodes in camera list = %d\n", dwListCount(DW_LIST_CAMERA));
}

void UsedCount(CQInterp& in, const char*) { in.Print("# of nodes in used list = %d\n", dwListCount(DW_LIST_ALL)); }

// ---------------------------------------------------------------------------
// Objects and models.

void ObjTranslate(CQInterp& in, const char*) {
  float v[3];
  Float3(in, v);
  dwObject3DTranslate(Cur(in), v[0], v[1], v[2]);
}

void ObjGetTranslate(CQInterp& in, const char*) {
  float x, y, z;
  if (Cur(in) && dwObject3DGetTranslate(Cur(in), &x, &y, &z) == DW_OK) PrintPosition(in, x, y, z);
}

void ObjRotate(CQInterp& in, const char*) {
  float v[3];
  Float3(in, v, kDegrees);
  dwObject3DRotate(Cur(in), v[0], v[1], v[2]);
}

void ObjScale(CQInterp& in, const char*) {
  float v[3];
  Float3(in, v);
  dwObject3DScale(Cur(in), v[0], v[1], v[2]);
}

void ObjColor(CQInterp& in, const char*) {
  const int colour = in.NextArgInt(0);
  Model3D* m = CurModel(in);
  if (!m) return;
  for (int i = 0; i < m->polygonCount; ++i) {
    Model3DPolygon& p = m->polygons[i];
    // Textured polygons keep their material, and those that have none are passed over.
    if (!p.material || (p.material->flags & MATL_TEXTURED)) continue;
    // Materials are shared between polygons, so the change is made on a copy; writing through
    // p.material would recolour every polygon that uses it.
    Material t = *p.material;
    // The number is cut to 16 bits: 70000 is stored as 70000 - 65536 = 4464.
    t.screenColor = static_cast<uint16_t>(colour);
    // Finds an equal material or adds one. If that yields null, the polygon keeps its old colour
    // and the loop goes on.
    if (Material* shared = dModMaterialFindOrAdd(&t)) p.material = shared;
  }
}

template <int Type>
void ObjType(CQInterp& in, const char*) {
  if (Model3D* m = CurModel(in)) dModModelSetType(m, Type);
}

void ObjPriority(CQInterp& in, const char*) { dModModelSetPriority(CurModel(in), in.NextArgInt(0)); }
void ObjBackFace(CQInterp& in, const char*) { dModModelSetShowBackFace(CurModel(in), in.NextArgBool(0)); }

void ObjRegisterTextures(CQInterp& in, const char*) {
  const int on = in.NextArgBool(0);
  // Changes the one bit 4 and leaves the rest: flags of 3 become 7 when on, and 7 goes back to 3
  // when off.
  if (Model3D* m = CurModel(in)) m->flags = on ? (m->flags | 4u) : (m->flags & ~4u);
}

void TextureBase(CQInterp& in, const char*) {
  const float u = in.NextArgFloat(0.0f), v = in.NextArgFloat(0.0f);
  dModSetTextureBase(u, v);
}

void TexturesPerMeter(CQInterp& in, const char*) {
  const float u = in.NextArgFloat(0.0f), v = in.NextArgFloat(0.0f);
  dModSetTexturesPerMeter(u, v);
}

void MorphVertex(CQInterp& in, const char*) {
  const float value = in.NextArgFloat(0.0f);
  Model3D* m = CurModel(in);
  if (!m) return;
  // Morphing claims the shared slot as well, so cycle commands that follow act on this model until
  // CycleOn or another morph replaces it.
  s_cycled = m;
  dModModelSetMorph(m, value, nullptr, 0, 6);
  m->morphWeight = 1.0f;
}

void ModelNewCmd(CQInterp& in, const char*) {
  dwNode* n = dwObject3DNew();
  Created(in, n);
  const char* type = in.NextArg();
  Model3D* m = dModModelNew();
  // Stored even when null, so that a later PolygonEnd refuses its polygon instead of adding it to
  // the model built before.
  in.Build().model = m;
  if (!n || !m) {
    in.ReportError("ModelNew: the node or model tables are full\n");
    return;
  }
  dwNodeSetModel(n, m);
  // Compares the first six characters: Facade and Facades both give a facade, while any other
  // word, or none, gives plain polygons.
  dModModelSetType(m, type && std::strncmp(type, "Facade", 6) == 0 ? M3D_TYPE_FACADE : M3D_TYPE_POLYGONS);
}

// Starts a polygon. PolygonEnd does not reset the counts, so without this call the next vertices
// would be added to those of the previous polygon. The material is left alone and carries over
// from polygon to polygon.
void PolygonBegin(CQInterp& in, const char*) {
  CQInterp::ModelBuild& b = in.Build();
  b.vertexCount = b.uvCount = 0;
  // With the pairs zeroed, a textured polygon given fewer coordinates than vertices uses 0, 0 for
  // the rest instead of values left from the last one.
  std::memset(b.uvs, 0, sizeof b.uvs);
}

void PolygonVertex(CQInterp& in, const char* command) {
  CQInterp::ModelBuild& b = in.Build();
  float v[3];
  Float3(in, v);
  // The count is tested before the write so that it cannot pass QINTERP_POLY_VERTS. An extra
  // vertex is reported and dropped, and the polygon keeps those it has.
  if (b.vertexCount >= QINTERP_POLY_VERTS) {
    in.ReportError("%s: a polygon holds at most %d vertices\n", command, QINTERP_POLY_VERTS);
    return;
  }
  b.vertices[b.vertexCount++] = qVec3{v[0], v[1], v[2]};
}

void PolygonUV(CQInterp& in, const char* command) {
  CQInterp::ModelBuild& b = in.Build();
  const float u = in.NextArgFloat(0.0f), v = in.NextArgFloat(0.0f);
  if (b.uvCount >= QINTERP_POLY_VERTS) {
    in.ReportError("%s: a polygon holds at most %d texture coordinates\n", command, QINTERP_POLY_VERTS);
    return;
  }
  // Pairs lie flat in the array: the third coordinate, with uvCount at 2, goes to uvs[4] and
  // uvs[5].
  b.uvs[b.uvCount * 2] = u;
  b.uvs[b.uvCount * 2 + 1] = v;
  ++b.uvCount;
}

void PolygonEnd(CQInterp& in, const char* command) {
  CQInterp::ModelBuild& b = in.Build();
  b.polygonMaterial = dModMaterialFindOrAdd(&b.material);
  // The model was remembered by ModelNew some lines back and may have been freed in between, so it
  // has to pass Live before use.
  if (!Live(b.model) || !b.polygonMaterial) {
    in.ReportError("%s: no model or material to add the polygon to\n", command);
    return;
  }
  // Coordinates go along only with a textured material; otherwise those the script gave are
  // ignored.
  const float* uvs = (b.polygonMaterial->flags & MATL_TEXTURED) ? b.uvs : nullptr;
  if (dModPolygonAdd(b.model, b.vertexCount, b.vertices, uvs, 0, nullptr, nullptr, b.polygonMaterial, 0, 0,
                     nullptr) == 1)
    in.ReportError("%s: the polygon of %d vertices was refused\n", command, b.vertexCount);
}

void MatlNewCmd(CQInterp& in, const char*) { dModMaterialDefaults(&in.Build().material); }

void MatlFaceColor(CQInterp& in, const char*) {
  Material& m = in.Build().material;
  float c[3];
  Float3(in, c);
  // The colour is kept twice, as three floats and packed into 16 bits for the screen, and both
  // must be set together to agree.
  m.red = c[0], m.green = c[1], m.blue = c[2];
  m.screenColor = static_cast<uint16_t>(qVidPackColor(c));
}

void MatlTextureCmd(CQInterp& in, const char*) {
  Material& m = in.Build().material;
  // Looks the texture up without adding it, so it has to be known already, for example through
  // TextureAdd.
  m.texture = qImgTextureFind(in.NextArg());
  // A name not found clears MATL_TEXTURED, and PolygonEnd then leaves out the coordinates.
  m.flags = m.texture ? (m.flags | MATL_TEXTURED) : (m.flags & ~MATL_TEXTURED);
}

void CycleOn(CQInterp& in, const char*) {
  const int frames = in.NextArgInt(0);
  Model3D* m = CurModel(in);
  if (!m) {
    Q_TRACE("ERROR no GFX data for cycled texture (%s)\n", Cur(in) ? Cur(in)->desc : "no current node");
    return;
  }
  // From here CycleMap, CycleLoop and CycleSpeed find this model, even if the script selects
  // another node in between.
  s_cycled = m;
  dModModelSetCycle(m, frames);
}

void CycleMap(CQInterp& in, const char*) {
  const char* name = in.NextArg();
  // Skipped when no model is remembered or it has been freed, and the texture is not added either.
  if (Model3D* m = Cycled()) dModModelAddCycleFrame(m, qImgTextureAdd(name));
}

void CycleLoop(CQInterp& in, const char*) {
  const int on = in.NextArgBool(0);
  if (Model3D* m = Cycled()) dModModelSetCycleLoop(m, on);
}

void CycleSpeed(CQInterp& in, const char*) {
  const float speed = in.NextArgFloat(0.0f);
  if (Model3D* m = Cycled()) dModModelSetCycleSpeed(m, speed);
}

void LODRange(CQInterp& in, const char* command) {
  const float n = in.NextArgFloat(0.0f), f = in.NextArgFloat(0.0f);
  // With a minimum of 0 this checks the node and its class alone; missing distances stay at 0. The
  // cast of classData below relies on the class.
  if (!in.CheckArgs(0, DW_CLASS_LOD, Cur(in))) return;
  (void)command;
  auto* l = static_cast<dwLOD*>(Cur(in)->classData);
  // A range of 10 to 200 is stored as 100 and 40000, the form a squared distance can be compared
  // with.
  l->nearSquared = n * n;
  l->farSquared = f * f;
  // The fade and scale ramps measure from the far distance itself.
  l->farDistance = f;
}

// ---------------------------------------------------------------------------
// Worlds, windows and displays.

template <int (*Set)(dwNode*, float, float)>
void WorldPair(CQInterp& in, const char*) {
  const float a = in.NextArgFloat(0.0f), b = in.NextArgFloat(0.0f);
  Set(Cur(in), a, b);
}

void WorldMaxDEC(CQInterp& in, const char*) { dwWorldSetPartitionMaxDECFeatureCount(Cur(in), in.NextArgInt(0)); }

void FogColor(CQInterp& in, const char*) {
  float c[3];
  Float3(in, c);
  dwWorldSetFogColor(Cur(in), c[0], c[1], c[2]);
}

void FogDensity(CQInterp& in, const char*) { dwWorldSetFogDensity(Cur(in), in.NextArgFloat(0.0f)); }

void FogRange(CQInterp& in, const char*) {
  if (!in.CheckArgs(2, DW_CLASS_WORLD, Cur(in))) return;
  const float n = in.NextArgFloat(0.0f), f = in.NextArgFloat(0.0f);
  dwWorldSetFogRange(Cur(in), n, f);
}

// Like CameraOneClip, but for fog: 0 replaces the near end and 1 the far end. With a range of 100
// to 900, WorldSetFogRangeNear 250 writes back 250 and 900.
template <int End>
void FogRangeEnd(CQInterp& in, const char*) {
  // The class check comes first because the getter's result is not tested and range has no value
  // of its own.
  if (!in.CheckArgs(1, DW_CLASS_WORLD, Cur(in))) return;
  float range[2];
  dwWorldGetFogRange(Cur(in), &range[0], &range[1]);
  range[End] = in.NextArgFloat(0.0f);
  dwWorldSetFogRange(Cur(in), range[0], range[1]);
}

void FogGetRange(CQInterp& in, const char*) {
  if (!in.CheckArgs(0, DW_CLASS_WORLD, Cur(in))) return;
  float n, f;
  dwWorldGetFogRange(Cur(in), &n, &f);
  in.Print("Fog Range: [%s] [ %.2f, %.2f ]\n", Cur(in)->desc, n, f);
}

void FogState(CQInterp& in, const char*) {
  if (!in.CheckArgs(1, DW_CLASS_WORLD, Cur(in))) return;
  // CheckArgs has made sure of one argument, which is why word is compared without a null test.
  const char* word = in.NextArg();
  int state;
  // Case matters, and text after the keyword is ignored, so linearly also selects state 1.
  if (std::strncmp(word, "linear", 6) == 0) {
    state = 1;
  } else if (std::strncmp(word, "exponential", 11) == 0) {
    state = 2;
  } else if (std::strncmp(word, "off", 3) == 0) {
    state = 0;
  } else {
    std::printf("Did not understand: %s\n", word);
    return;
  }
  dwWorldSetFogState(Cur(in), state);
}

void VirtualPartition(CQInterp& in, const char*) { dwWorldSetVirtualPartition(Cur(in), in.NextArgBool(0)); }

void ClearVertex(CQInterp& in, const char*) {
  if (!in.CheckArgs(3, DW_CLASS_WINDOW, Cur(in))) return;
  float v[3];
  Float3(in, v);
  const qVec3 p{v[0], v[1], v[2]};
  dwWindowAddClearPolygonVertex(Cur(in), &p);
}

void WindowBufferCmd(CQInterp& in, const char*) {
  if (!in.CheckArgs(1, DW_CLASS_WINDOW, Cur(in))) return;
  dwWindowSetBuffer(Cur(in), in.NextArgInt(0));
}

void WindowClose(CQInterp& in, const char*) { dwWindowCloseClearPolygon(Cur(in)); }

template <int (*Set)(dwNode*, int, int)>
void IntPair(CQInterp& in, const char*) {
  const int a = in.NextArgInt(0), b = in.NextArgInt(0);
  Set(Cur(in), a, b);
}

void DisplayClear(CQInterp& in, const char*) {
  float c[3];
  Float3(in, c);
  dwDisplaySetClearColor(Cur(in), c[0], c[1], c[2]);
}

// Searches the window list alone, so a node found just in other lists is not taken. An unknown
// name passes null to the setter.
void CameraWindow(CQInterp& in, const char*) { dwCameraSetWindow(Cur(in), Find(DW_LIST_WINDOW, in.NextArg())); }
void CameraWorld(CQInterp& in, const char*) { dwCameraSetWorld(Cur(in), Find(DW_LIST_WORLD, in.NextArg())); }
void CameraHorizon(CQInterp& in, const char*) { dwCameraSetHorizon(Cur(in), Find(DW_LIST_ALL, in.NextArg())); }
void CameraHorizonXZ(CQInterp& in, const char*) { dwCameraSetHorizonXZ(Cur(in), Find(DW_LIST_ALL, in.NextArg())); }
void CameraLOD(CQInterp& in, const char*) { dwCameraSetLODMultiplier(Cur(in), in.NextArgFloat(0.0f)); }
void CameraDynamicLOD(CQInterp& in, const char*) { dwCameraSetDynamicLOD(1, in.NextArgFloat(0.0f)); }
void CameraHSE(CQInterp& in, const char*) { dwCameraSetObjectHSETest(in.NextArgBool(0)); }

// ---------------------------------------------------------------------------
// Engine settings, files and diagnostics.

void NodeArray(CQInterp& in, const char*) { dwSetNodeArraySize(in.NextArgInt(0)); }
void MaterialArray(CQInterp& in, const char*) { dModSetMaterialArraySize(in.NextArgInt(0)); }
void ModelArray(CQInterp& in, const char*) { dModSetModel3DArraySize(in.NextArgInt(0)); }

void SetBFE(CQInterp& in, const char*) {
  // Class 0 tells CheckArgs to skip the node tests, so the null node is accepted.
  if (in.CheckArgs(1, 0, nullptr)) dModSetBFETolerance(in.NextArgFloat(0.0f));
}

void GetBFE(CQInterp& in, const char*) { in.Print("BFE Tolerance: %.7f\n", dModGetBFETolerance()); }
void Coplanar(CQInterp& in, const char*) { dModSetCoplanarTolerance(in.NextArgFloat(0.0f)); }
void Colinear(CQInterp& in, const char*) { dModSetColinearTolerance(in.NextArgFloat(0.0f)); }
void InverseZ(CQInterp& in, const char*) { dModSetInverseZTolerance(in.NextArgFloat(0.0f)); }
void SmallReject(CQInterp& in, const char*) { dModSetSmallPolygonReject(in.NextArgFloat(0.0f)); }
void PaletteShading(CQInterp& in, const char*) { dModSetPaletteShading(in.NextArgBool(0)); }
void VertexShading(CQInterp& in, const char*) { dModSetVertexShading(in.NextArgBool(0)); }
void PaletteName(CQInterp& in, const char*) { qVidLoadPalette(in.NextArg()); }

void TextureDir(CQInterp& in, const char*) {
  if (const char* path = in.NextArg()) qImgAddTexturePath(path);
}

void TextureAddCmd(CQInterp& in, const char*) { qImgTextureAdd(in.NextArg()); }

void PerspAdaptive(CQInterp& in, const char*) {
  // a and b are read first so that the float, the lone NextArg call in the argument list, is sure
  // to be the third argument.
  const int a = in.NextArgInt(0), b = in.NextArgInt(0);
  qRndrSetPerspectiveAdaptive(a, b, in.NextArgFloat(0.0f));
}

void PerspDeltaX(CQInterp& in, const char*) { qRndrSetPerspectiveDeltaX(in.NextArgInt(0)); }
void PerspInvZ(CQInterp& in, const char*) { qRndrSetPerspectiveInverseZTolerance(in.NextArgFloat(0.0f)); }
void PerspFarZ(CQInterp& in, const char*) { qRndrSetPerspectiveFarZ(in.NextArgFloat(0.0f)); }
void PerspTexture(CQInterp& in, const char*) { g_qRndrState.perspectiveTexture = in.NextArgBool(0); }
void ClearScreen(CQInterp& in, const char*) { qVidSetClearEnabled(in.NextArgBool(0)); }
void Dither(CQInterp& in, const char*) { qVidSetDither(in.NextArgBool(0)); }
void WireFrame(CQInterp& in, const char*) { qVidSetWireFrame(in.NextArgBool(0)); }
// An entry that does nothing still matters: Dispatch finds the command and does not count it as
// unrecognised.
void Accepted(CQInterp&, const char*) {}

void Soils(CQInterp& in, const char* command) {
  const char* name = in.NextArg();
  if (!name || dModSoilsLoad(name) < 0) in.ReportError("%s %s FAILED\n", command, name ? name : "");
}

void RdrSet(CQInterp& in, const char*) {
  if (const char* p = in.NextArg()) qRdrSetPath(p);
}

void RdrAdd(CQInterp& in, const char*) {
  if (const char* p = in.NextArg()) qRdrAddPath(p);
}

void DeleteFileCmd(CQInterp& in, const char*) {
  const char* p = in.NextArg();
  // MayUsePath has to agree before the file is removed. The handler itself reports neither a
  // refusal nor a failed removal.
  if (p && in.MayUsePath(p)) platFileRemove(p);
}

void EchoCmd(CQInterp& in, const char*) {
  // Starts at 1 to leave out the command word. Joining with a leading space from the second
  // argument on avoids a space at the end of the line.
  for (int i = 1; i < in.TokenCount(); ++i) std::printf(i > 1 ? " %s" : "%s", in.Token(i));
  std::printf("\n");
  // Flushed so that the text shows at once, even when stdout is buffered.
  std::fflush(stdout);
}

void PrintUsed(CQInterp&, const char*) { dwListPrint(DW_LIST_ALL); }

void PrintCount(CQInterp& in, const char*) {
  const char* prefix = in.NextArg();
  // With no prefix n is 0, and strncmp over 0 characters finds every name equal, so the command
  // counts all nodes not marked deleted.
  const size_t n = prefix ? std::strlen(prefix) : 0;
  int count = 0;
  for (dwListCell* c = dwListHead(DW_LIST_ALL); c; c = c->next)
    if (!c->deleted && c->node && std::strncmp(c->node->desc, prefix ? prefix : "", n) == 0) ++count;
  std::printf("Node count for %s = %d\n", prefix ? prefix : "", count);
}

// Prints the node and then, through itself, its children two columns further in. The depth of
// recursion is the depth of the tree, so the tree must hold no loops.
void PrintSubtree(CQInterp& in, const dwNode* n, int indent) {
  in.Print("%*s%s\n", indent, "", n->desc);
  for (int i = 0; i < n->childCount; ++i) PrintSubtree(in, n->children[i], indent + 2);
}

void PrintTreeCmd(CQInterp& in, const char*) {
  if (!Cur(in)) {
    in.Print("No current node\n");
    return;
  }
  PrintSubtree(in, Cur(in), 2);
}

const char* Desc(const dwNode* n) { return n ? n->desc : "none"; }

void Vector(CQInterp& in, const char* name, const qVec3& v) { in.Print("%s = %.1f %.1f %.1f\n", name, v.x, v.y, v.z); }

void Matrix(CQInterp& in, const char* name, const qMtx3x4& m) {
  // Reads the matrix as twelve floats in a row, which needs qMtx3x4 to hold them without padding.
  // They are printed in groups of three in storage order.
  const float* f = reinterpret_cast<const float*>(&m);
  in.Print("%s = [ %.1f %.1f %.1f ][ %.1f %.1f %.1f ][ %.1f %.1f %.1f ][ %.1f %.1f %.1f ]\n", name, f[0], f[1], f[2],
           f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]);
}

void NodeDumpCmd(CQInterp& in, const char*) {
  dwNode* n = Cur(in);
  if (!n) {
    in.Print("no node to dump\n");
    return;
  }
  in.Print("node %s\n", n->desc);
  // The cast below holds for cameras alone, so other classes stop here, as does a camera with no
  // class data.
  if (n->classType != DW_CLASS_CAMERA || !n->classData) {
    in.Print("node not currently dumpable\n");
    return;
  }
  const dwCamera& c = *static_cast<const dwCamera*>(n->classData);
  in.Print("world = %s\n", Desc(c.world));
  in.Print("window = %s\n", Desc(c.window));
  in.Print("horizon = %s\n", Desc(c.horizon));
  in.Print("horizonXZ = %s\n", Desc(c.horizonXZ));
  Vector(in, "translate", c.translate);
  Vector(in, "rotate", qVec3{c.rotate.pitch, c.rotate.yaw, c.rotate.roll});
  Vector(in, "world_translate", c.worldPosition);
  Vector(in, "world_rotate", qVec3{c.worldAngles.pitch, c.worldAngles.yaw, c.worldAngles.roll});
  Matrix(in, "mtw_matrix", c.worldMatrix);
  Matrix(in, "matrix", c.localMatrix);
  Vector(in, "view_vector", c.viewVector);
  in.Print("near_far = %.1f %.1f\n", c.nearClip, c.farClip);
  Vector(in, "near_clip_view_vector", c.nearPoint);
  Vector(in, "far_clip_view_vector", c.farPoint);
  in.Print("lod_multiplier = %.2f\n", c.lodMultiplier);
  in.Print("inverse_lod_multiplier_squared = %.2f\n", c.inverseLodSquare);
  in.Print("zoom_factor: h=%.2f, v=%.2f\n", c.zoom[0], c.zoom[1]);
  in.Print("base_fov: h=%.2f, v=%.2f\n", c.baseFov[0], c.baseFov[1]);
  in.Print("h_fov: h=%.2f, v=%.2f\n", c.fov[0], c.fov[1]);
  in.Print("half_fov: h=%.2f v=%.2f\n", c.halfFov[0], c.halfFov[1]);
  in.Print("stride = %d\n", 0);
  in.Print("%s = %s\n", "zone_set", c.zoneSetOn ? "true" : "false");
}

// ---------------------------------------------------------------------------
// Texture scrolling: the model's scroll rates come with the texture scroll
// module; until then the commands check their node and say so.

// Texture scrolling, driven by the node's own update or, for nodes that must
// scroll whether drawn or not, by the registry's driver node "ScrollAlways".
std::vector<dwNode*>& ScrollRegistry() {
  // Created on the first call and kept between commands. The vector holds plain pointers and does
  // not own the nodes, so whoever reads it must check them.
  static std::vector<dwNode*> s_registry;
  return s_registry;
}

// Runs as a node's action callback. Its address also serves as a mark: Scroll compares callbacks
// with it to learn whether scrolling was set on the node.
void ScrollStep(dwNode* node) {
  if (node && node->model) dModScrollTextures(node->model);
}

void ScrollRegistryStep(dwNode*) {
  // A registered node may have been freed since: only nodes still in the pool
  // with a model are stepped.
  for (dwNode* n : ScrollRegistry())
    if (dwNodePoolIndex(n) >= 0 && n->model) dModScrollTextures(n->model);
}

void Scroll(CQInterp& in, const char* command) {
  const int on = in.NextArgBool(0);
  const float du = in.NextArgFloat(0.0f), dv = in.NextArgFloat(0.0f);
  dwNode* n = Cur(in);
  if (!n) {
    in.ReportError("%s %s %.1f %.1f Failed: current_node is NULL\n", command, on ? "ON" : "OFF", du, dv);
    return;
  }
  if (!n->model) return;
  if (!on) {
    dModModelSetScroll(n->model, 0, 0.0f, 0.0f);
    // Removes the callback if it is ScrollStep; one that other code set on the node stays.
    if (n->actionCallback == ScrollStep) dwNodeSetActionCallback(n, nullptr);
    return;
  }
  dModModelSetScroll(n->model, 1, du, dv);
  dwNodeSetActionCallback(n, ScrollStep);
}

void ScrollAlways(CQInterp& in, const char* command) {
  const int on = in.NextArgBool(0);
  const float du = in.NextArgFloat(0.0f), dv = in.NextArgFloat(0.0f);
  dwNode* n = Cur(in);
  if (!n || !n->model) {
    Q_TRACE("%s %s %.1f %.1f Failed: %s", command, on ? "ON" : "OFF", du, dv,
            n ? "the current node has no model" : "current_node is NULL");
    return;
  }
  std::vector<dwNode*>& registry = ScrollRegistry();
  if (!on) {
    dModModelSetScroll(n->model, 0, 0.0f, 0.0f);
    // The erase drops every entry equal to n, so a node registered several times is gone after one
    // OFF.
    registry.erase(std::remove(registry.begin(), registry.end(), n), registry.end());
    return;
  }
  // The driver is found by name, so once the node called ScrollAlways has been deleted, the next
  // call builds a new one. The registry is then emptied, which drops the nodes of the earlier
  // driver, and the current node goes in afterwards.
  if (!dwListFindNode(DW_LIST_ALL, "ScrollAlways")) {
    dwNode* driver = dwObject3DNew();
    dwNodeSetDescription(driver, "ScrollAlways");
    dwNodeSetActionCallback(driver, ScrollRegistryStep);
    registry.clear();
  }
  dModModelSetScroll(n->model, 1, du, dv);
  registry.push_back(n);
}

void WriteTextureType(CQInterp& in, const char*) { dModWriteTextureSetType(in.NextArgInt(0)); }

void WriteTextureMap(CQInterp& in, const char*) {
  const char* name = in.NextArg();
  if (name) dModWriteTextureSetMap(qImgTextureAdd(name));
}

// ---------------------------------------------------------------------------
// Lights.

void LightSaturated(CQInterp& in, const char* command) {
  if (!Cur(in)) {
    in.ReportError("%s Failed: no current node\n", command);
    return;
  }
  dwLightSetSaturated(Cur(in), in.NextArgBool(0));
}

template <int (*Set)(dwNode*, float)>
void LightFloat(CQInterp& in, const char*) {
  Set(Cur(in), in.NextArgFloat(0.0f));
}

template <int (*Set)(dwNode*)>
void LightPlain(CQInterp& in, const char*) {
  Set(Cur(in));
}

// The extra scale parameter keeps this from being a table entry itself. LightColor, LightTranslate
// and LightOrientation wrap it and give it the Handler signature.
template <int (*Set)(dwNode*, float, float, float)>
void LightThree(CQInterp& in, const char*, float scale) {
  float v[3];
  Float3(in, v, scale);
  Set(Cur(in), v[0], v[1], v[2]);
}

void LightColor(CQInterp& in, const char* c) { LightThree<dwLightSetColor>(in, c, 1.0f); }
void LightTranslate(CQInterp& in, const char* c) { LightThree<dwLightSetTranslate>(in, c, 1.0f); }
// Of the three wrappers this one alone scales, from degrees to radians: 45 becomes 0.7854.
void LightOrientation(CQInterp& in, const char* c) { LightThree<dwLightSetOrientation>(in, c, 3.14159265f / 180.0f); }

void LightRanges(CQInterp& in, const char*) {
  const float a = in.NextArgFloat(0.0f), b = in.NextArgFloat(0.0f);
  dwLightSetRanges(Cur(in), a, b);
}

void WorldAddLightCmd(CQInterp& in, const char* command) {
  const char* name = in.NextArg();
  // Searches the list of lights alone, so a name found just in other lists is reported as missing.
  dwNode* light = Find(DW_LIST_LIGHT, name);
  if (!light) {
    in.ReportError("%s %s FAILED because light [%s] wasn't found\n", command, name ? name : "", name ? name : "");
    return;
  }
  dwWorldAddLight(Cur(in), light);
}

// ---------------------------------------------------------------------------
// Sequences and animations.

template <int (*Set)(dwNode*, int)>
void SeqInt(CQInterp& in, const char*) {
  Set(Cur(in), in.NextArgInt(0));
}

void SeqAddChild(CQInterp& in, const char* command) {
  const char* name = in.NextArg();
  // All three arguments are taken before the lookup. Index and time default to 0, so SEQAddChild
  // with a name alone asks for index 0 and time 0.
  const int index = in.NextArgInt(0);
  const float time = in.NextArgFloat(0.0f);
  dwNode* child = Find(DW_LIST_ALL, name);
  if (!child) {
    in.ReportError("%s %s FAILED because node [%s] wasn't found\n", command, name ? name : "", name ? name : "");
    return;
  }
  dwSequenceAddChild(Cur(in), child, index, time);
}

void AnimFileCmd(CQInterp& in, const char*) {
  if (const char* path = in.NextArg()) qEffSetAnimQbdFile(path);
}

// ---------------------------------------------------------------------------
// The table. Where one keyword begins with another, the longer comes first.

const Keyword kKeywords[] = {
    {"AddChild", 0, AddChildCmd},
    {"AddEnhancerImage", 0, TextureAddCmd},
    {"AnimSetQBDFile", 0, AnimFileCmd},
    {"AnimSetDebugFrame", 0, [](CQInterp&, const char*) { qEffAnimSetDebugFrame(); }},
    {"CameraSetRotate", 12, CameraRotate},
    {"CameraGetTranslate", -1, CameraGetTranslate},
    {"CameraSetActive", 0, NodeFlag<dwCameraSetActive>},
    {"CameraSetDynamicLOD", 0, CameraDynamicLOD},
    {"CameraSetFOV", 0, CameraFOV},
    {"CameraSetHorizonXZ", 0, CameraHorizonXZ},
    {"CameraSetHorizon", 0, CameraHorizon},
    {"CameraSetLODMultiplier", 0, CameraLOD},
    {"CameraSetNearFarClip", 0, CameraClip},
    {"CameraSetNearClip", -1, CameraOneClip<0>},
    {"CameraSetFarClip", -1, CameraOneClip<1>},
    {"CameraSetObjectHSETest", 0, CameraHSE},
    {"CameraSetWindow", 0, CameraWindow},
    {"CameraSetWorld", 0, CameraWorld},
    {"CameraSetTranslate", 15, CameraTranslate},
    {"CountCameraNodes", 14, CameraCount},
    {"CountUsedNodes", 0, UsedCount},
    {"CycleTextureSetOn", 0, CycleOn},
    {"CycleTextureSetMap", 0, CycleMap},
    {"CycleTextureSetLooping", 0, CycleLoop},
    {"CycleTextureSetSpeed", 0, CycleSpeed},
    {"ClearScreenBuffer", 0, ClearScreen},
    {"DeleteChild", 0, DeleteChildCmd},
    {"DeleteTree", 0, DeleteTreeCmd},
    {"DeleteFile", 0, DeleteFileCmd},
    {"DisplayOrigin", 0, IntPair<dwDisplaySetOrigin>},
    {"DisplayResolution", 0, IntPair<dwDisplaySetResolution>},
    {"DisplaySetClearColor", 0, DisplayClear},
    {"DraxilReadQBDFile", 0, ReadQbdCmd},
    {"DraxilWriteQBDFile", 0, WriteQbdCmd},
    {"Echo", 0, EchoCmd},
    {"echo", 0, EchoCmd},
    {"FindNode", 0, FindNodeCmd},
    {"FindSubNode", 0, FindSubNodeCmd},
    {"FreeNode", 0, FreeNodeCmd},
    {"GetBFETolerance", 0, GetBFE},
    {"LightNew", 0, [](CQInterp& in, const char*) { Created(in, dwLightNew()); }},
    {"LightSetActive", 0, NodeFlag<dwNodeSetActive>},
    {"LightSetAmbient", 0, LightFloat<dwLightSetAmbient>},
    {"LightSetDiffuse", 0, LightFloat<dwLightSetDiffuse>},
    {"LightSetColor", 0, LightColor},
    {"LightSetDirectedSource", 0, LightPlain<dwLightSetDirectedSource>},
    {"LightSetPointSource", 0, LightPlain<dwLightSetPointSource>},
    {"LightSetDirectional", 0, NodeFlag<dwLightSetDirectional>},
    {"LightSetOrientation", 0, LightOrientation},
    {"LightSetRanges", 0, LightRanges},
    {"LightSetSaturated", -1, LightSaturated},
    {"LightSetTranslate", 0, LightTranslate},
    {"LODAddChild", 0, LODAddChildCmd},
    {"LODSetRange", 0, LODRange},
    {"LensFlareTexture", 0, LensFlareTextureCmd},
    {"LoadSoils", 0, Soils},
    {"ModelNew", 0, ModelNewCmd},
    {"ModelPolygonBegin", 0, PolygonBegin},
    {"ModelPolygonVertex", 0, PolygonVertex},
    {"ModelPolygonUV", 0, PolygonUV},
    {"ModelPolygonEnd", 0, PolygonEnd},
    {"MatlNew", 0, MatlNewCmd},
    {"MatlFaceColor", 0, MatlFaceColor},
    {"MatlTexture", 0, MatlTextureCmd},
    {"NewCamera", 0, [](CQInterp& in, const char*) { Created(in, dwCameraNew()); }},
    {"NewDisplay", 0, [](CQInterp& in, const char*) { Created(in, dwDisplayNew()); }},
    {"NewLOD", 0, [](CQInterp& in, const char*) { Created(in, dwLODNew()); }},
    {"NewNode", 0, [](CQInterp& in, const char*) { Created(in, dwNodeNew()); }},
    {"NewObject3D", 0, [](CQInterp& in, const char*) { Created(in, dwObject3DNew()); }},
    {"NewSEQ", 0, [](CQInterp& in, const char*) { Created(in, dwSequenceNew()); }},
    {"NewWindow", 0, [](CQInterp& in, const char*) { Created(in, dwWindowNew()); }},
    {"NewWorld", 0, [](CQInterp& in, const char*) { Created(in, dwWorldNew()); }},
    {"NodeSetActive", 0, NodeFlag<dwNodeSetActive>},
    {"NodeSetDescription", 0, [](CQInterp& in, const char*) { dwNodeSetDescription(Cur(in), in.NextArg()); }},
    {"NodeSetCanModify", 0, NodeFlag<dwNodeSetCanModify>},
    {"NodeSetLighting", 0, LightingCmd},
    {"NodeSetOverwrite", 0, NodeFlag<dwNodeSetOverwrite>},
    {"NodeDump", -1, NodeDumpCmd},
    {"Object3DAddChild", 0, Object3DAddChildCmd},
    {"Object3DSetActive", 0, NodeFlag<dwNodeSetActive>},
    {"Object3DSetActionPriority", 0,
     [](CQInterp& in, const char*) { dwNodeSetActionPriority(Cur(in), in.NextArgInt(0)); }},
    {"Object3DTranslate", 0, ObjTranslate},
    {"Object3DGetTranslate", -1, ObjGetTranslate},
    {"Object3DRotate", 0, ObjRotate},
    {"Object3DScale", 0, ObjScale},
    {"Object3DSetOpacityIsSet", 0,
     [](CQInterp& in, const char*) { dwObject3DSetOpacityIsSet(Cur(in), in.NextArgInt(0)); }},
    {"Object3DSetOpacity", 0, [](CQInterp& in, const char*) { dwObject3DSetOpacity(Cur(in), in.NextArgFloat(0)); }},
    {"Object3DSetColor", 0, ObjColor},
    {"Object3DSetFacade", 0, ObjType<M3D_TYPE_FACADE>},
    {"Object3DSetPoints", 0, ObjType<M3D_TYPE_POINTS>},
    {"Object3DSetPriority", 0, ObjPriority},
    {"Object3DSetShowBackFace", 0, ObjBackFace},
    {"Object3DRegisterTexturesToWorld", 0, ObjRegisterTextures},
    {"Object3DSetTextureWorldBaseCoordinates", 0, TextureBase},
    {"Object3DSetTextureWorldTexturesPerMeter", 37, TexturesPerMeter},
    {"Object3DSetMorphVertex", 0, MorphVertex},
    {"Object3DSetScrollAlways", 0, ScrollAlways},
    {"Object3DSetScroll", 0, Scroll},
    {"PerspectiveTexture", 0, PerspTexture},
    {"PrintUsedNodes", 0, PrintUsed},
    {"PrintNodeCount", 0, PrintCount},
    {"PrintTree", -1, PrintTreeCmd},
    {"RdrSetPath", 0, RdrSet},
    {"RdrAddPath", 0, RdrAdd},
    {"SEQNew", 0, [](CQInterp& in, const char*) { Created(in, dwSequenceNew()); }},
    {"SEQAddChild", 0, SeqAddChild},
    {"SEQSetActive", 0, SeqInt<dwSequenceSetActive>},
    {"SEQSetLoop", 0, SeqInt<dwSequenceSetLoop>},
    {"SEQSetPause", -1, SeqInt<dwSequenceSetPause>},
    {"SEQSetRepeat", 0, SeqInt<dwSequenceSetRepeat>},
    {"SetAltitudeSurface", 0, NodeFlag<dwNodeSetAltitudeSurface>},
    {"SetIntersectBBOX", 0, NodeFlag<dwNodeSetIntersectBBox>},
    {"SetIntersectSurface", 0, NodeFlag<dwNodeSetIntersectSurface>},
    {"SetLandmark", 0, NodeFlag<dwNodeSetLandmark>},
    {"SetProximity", 0, NodeFlag<dwNodeSetProximity>},
    {"SetDraxilNodeArraySize", 0, NodeArray},
    {"SetMaterialArraySize", 0, MaterialArray},
    {"SetModel3DArraySize", 0, ModelArray},
    {"SetBFETolerance", 0, SetBFE},
    {"SetCoplanarTolerance", 0, Coplanar},
    {"SetColinearTolerance", 0, Colinear},
    {"SetInverseZTolerance", 0, InverseZ},
    {"SetSmallPolygonRejectArea", 0, SmallReject},
    {"SetPaletteShading", 0, PaletteShading},
    {"SetVertexShading", 0, VertexShading},
    {"SetPaletteName", 0, PaletteName},
    {"SetTextureDirectory", 0, TextureDir},
    {"SetPerspectiveAdaptiveCorrection", 0, PerspAdaptive},
    {"SetPerspectiveTextureDeltaX", 0, PerspDeltaX},
    {"SetPerspectiveInverseZTolerance", 20, PerspInvZ},
    {"SetPerspectiveTextureFarZ", 0, PerspFarZ},
    {"TextureAdd", 0, TextureAddCmd},
    {"Verbose", 0, Accepted},
    {"VideoSetDither", -1, Dither},
    {"VideoSetWireFrame", -1, WireFrame},
    {"WorldAddLight", 0, WorldAddLightCmd},
    {"WorldExtents", 0, WorldPair<dwWorldSetExtents>},
    {"WorldOrigin", 0, WorldPair<dwWorldSetOrigin>},
    {"WorldPartitionInclusionTolerance", 0, WorldPair<dwWorldSetPartitionInclusionTolerance>},
    {"WorldPartitionMaxDECFeatureCount", 0, WorldMaxDEC},
    {"WorldPartition", 0, WorldPair<dwWorldSetPartition>},
    {"WorldSetFogAltitude", 0, WorldPair<dwWorldSetFogAltitude>},
    {"WorldSetFogColor", 0, FogColor},
    {"WorldSetFogDensity", 0, FogDensity},
    {"WorldSetFogRange", -1, FogRange},
    {"WorldSetFogRangeNear", -1, FogRangeEnd<0>},
    {"WorldSetFogRangeFar", -1, FogRangeEnd<1>},
    {"WorldGetFogRange", -1, FogGetRange},
    {"WorldSetFogState", 0, FogState},
    {"WorldSetVirtualPartition", 0, VirtualPartition},
    {"WindowAddClearPolygonVertex", 0, ClearVertex},
    {"WindowBuffer", -1, WindowBufferCmd},
    {"WindowCloseClearPolygon", 0, WindowClose},
    {"WindowOrigin", 0, IntPair<dwWindowSetOrigin>},
    {"WindowResolution", 0, IntPair<dwWindowSetResolution>},
    {"WindowSetClearPolygon", 0, NodeFlag<dwWindowSetClearPolygon>},
    {"WriteTextureSetType", 0, WriteTextureType},
    {"WriteTextureSetMap", 0, WriteTextureMap},
};

// A prefix test lets a command be longer than its keyword. CameraSetRotate with length 12 matches
// on CameraSetRot, so CameraSetRotation is taken too. WorldSetFogRange has -1: a prefix test would
// also catch WorldSetFogRangeNear, which stands after it in the table. Case counts, which is why
// Echo and echo both have rows.
bool Matches(const Keyword& k, const char* command) {
  if (k.length < 0) return std::strcmp(command, k.name) == 0;
  const size_t n = k.length > 0 ? static_cast<size_t>(k.length) : std::strlen(k.name);
  return std::strncmp(command, k.name, n) == 0;
}

}  // namespace

// Returns 1 in every case, so an unknown command shows in m_unrecognised and not in the result.
int CQInterp::Dispatch(const char* command) {
  if (!command || !*command) {
    ++m_unrecognised;
    return 1;
  }
  const bool seq = std::strncmp(command, "SEQ", 3) == 0;
  for (const Keyword& k : kKeywords) {
    // Sequence commands see the SEQ rows alone and other commands see the rest, so a prefix in one
    // group cannot catch a command of the other.
    if ((std::strncmp(k.name, "SEQ", 3) == 0) != seq) continue;
    if (Matches(k, command)) {
      k.run(*this, command);
      // A handler that fails still ends the search here; the failure changes neither the count nor
      // the result.
      return 1;
    }
  }
  // Sequence commands and commands beginning with 'I' are accepted without effect.
  if (!seq && command[0] != 'I') ++m_unrecognised;
  return 1;
}

// Checks the node first and then the number of arguments, and reports the first thing wrong. A
// nodeClass of 0 skips the node tests. It takes no argument from the line, so a handler may call
// it before or after reading its own.
bool CQInterp::CheckArgs(int minArgs, int nodeClass, dwNode* node) {
  const char* command = m_tokenCount > 0 ? m_tokens[0] : "";
  if (nodeClass != 0) {
    if (!node) {
      ReportError("Interp: keyword [%s] has NULL node to work with\n", command);
      return false;
    }
    // The class must match exactly, as LODRange casts classData on the strength of it.
    if (node->classType != nodeClass) {
      ReportError("Interp: keyword [%s] has node [%s] of class=%d, expected=%d\n", command, node->desc,
                  node->classType, nodeClass);
      return false;
    }
  }
  // The keyword is a token too: WorldSetFogRange 100 900 has 3 tokens and gives found = 2. With no
  // tokens at all found is -1, which fails even a minimum of 0.
  const int found = m_tokenCount - 1;
  if (found < minArgs) {
    ReportError("Interp: keyword [%s] requires (%d) args, found (%d) args\n", command, minArgs, found);
    return false;
  }
  return true;
}

// Returns null when nothing has been cycled or morphed yet, and also once the remembered model has
// been freed.
Model3D* qInterpCycledModel() { return Cycled(); }
