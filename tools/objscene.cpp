// objscene: models authored as Wavefront OBJ/MTL text into a scene file.
//
//   objscene OUT.qbd MODEL.obj... [--soils READER.qbd] [--view DIR [--textures QBD_DIR]]
//
// Each OBJ file becomes one template tree, ready to be copied into a world:
// its root is an object3d named after the file ("f18.obj" gives "f18"); each
// object or group ("o" / "g") is an object3d below it, a name with '/' placing
// it under the nodes named before the '/' (made empty when no group has that
// name); an object with only points ("p") is a marker node translated to its
// first point (cockpit camera positions, landing vectors), unless its points
// follow a "usemtl" of a light material in the same object: then each point is a glow point of
// the node's light-only model. A light material's "Kd" is the light's colour;
// "glow FADE MAX RATE" its fade distance, its largest distance and its fade
// rate; "flare FULL RANGE" makes it a lens-flare source at full size within
// FULL; "blink PERIOD R G B" swaps it with the dark colour R G B (0 to 255)
// every PERIOD seconds. Faces keep the
// file's order and its counter-clockwise fronts; each becomes one polygon of
// the node's model through the engine's construction code, with the material
// of its MTL entry: "Kd" the colour ("Ke" instead for a glowing material,
// unshaded), "map_Kd" a texture of the texture
// archives (the file name without folder and extension), "d" the opacity,
// "soil" the surface the vehicles feel (a name of the soil file "soils.qrd"
// in the reader archive that --soils gives, added to the built-in soils in
// the order the game adds them).
// Every face takes the colour of its material lit by a fixed sun, so that the
// models read without light nodes. The scene is written by the engine's own
// scene-file writer. --view renders each tree with the software rasteriser
// into DIR/<name>.png, to look at what was authored, with the textures of the
// texture archives in QBD_DIR when --textures names it.
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qClass.h"
#include "qImage.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "qVideo.h"
#include "tiny_obj_loader.h"
#include "tool_util.h"

namespace {
constexpr int kShadeLevels = 6;
const qVec3 kSun = [] {
  qVec3 s{0.45f, 0.8f, 0.4f};
  s.Normalize();
  return s;
}();

bool Fail(const std::string& text) {
  std::fprintf(stderr, "objscene: %s\n", text.c_str());
  return false;
}

std::string Stem(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// One engine material per MTL material and shade level.
class Materials {
 public:
  explicit Materials(const std::vector<tinyobj::material_t>& mtl) : mtl_(mtl) {}

  Material* For(int id, const qVec3& normal, bool* textured) {
    const float light = std::max(0.0f, normal.x * kSun.x + normal.y * kSun.y + normal.z * kSun.z);
    const int level = std::min(kShadeLevels - 1, static_cast<int>(light * kShadeLevels));
    auto key = std::make_pair(id, level);
    Material t{};
    dModMaterialDefaults(&t);
    float rgb[3] = {0.7f, 0.7f, 0.7f};
    float opacity = 1.0f;
    std::string texture;
    bool writable = false, glowing = false;
    int soil = 0;
    if (id >= 0 && id < static_cast<int>(mtl_.size())) {
      const tinyobj::material_t& m = mtl_[id];
      std::copy(m.diffuse, m.diffuse + 3, rgb);
      // "Ke": a glowing material shows its own colour on every face.
      glowing = m.emission[0] > 0.0f || m.emission[1] > 0.0f || m.emission[2] > 0.0f;
      if (glowing) std::copy(m.emission, m.emission + 3, rgb);
      opacity = m.dissolve;
      texture = m.diffuse_texname.empty() ? "" : Stem(m.diffuse_texname);
      // "writable 1" in the MTL: hits compose their marks into the texture.
      auto w = m.unknown_parameter.find("writable");
      writable = w != m.unknown_parameter.end() && w->second == "1";
      if (auto k = m.unknown_parameter.find("soil"); k != m.unknown_parameter.end()) {
        soil = dModSoilFind(k->second.c_str());
        if (soil < 0) {
          error_ = "material " + m.name + ": no soil " + k->second;
          soil = 0;
        }
      }
    }
    *textured = !texture.empty();
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    const float shade =
        *textured || glowing ? 1.0f : 0.45f + 0.55f * (static_cast<float>(level) + 0.5f) / kShadeLevels;
    t.red = std::clamp(rgb[0] * shade, 0.0f, 1.0f) * 255.0f;
    t.green = std::clamp(rgb[1] * shade, 0.0f, 1.0f) * 255.0f;
    t.blue = std::clamp(rgb[2] * shade, 0.0f, 1.0f) * 255.0f;
    t.screenColor = static_cast<uint16_t>(qVidPackRGB(static_cast<uint8_t>(t.red), static_cast<uint8_t>(t.green),
                                                      static_cast<uint8_t>(t.blue)));
    t.flags = static_cast<uint16_t>((t.flags & ~MATL_ALPHA_MASK) |
                                    static_cast<uint16_t>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
    if (*textured) {
      t.flags |= MATL_TEXTURED;
      t.texture = qImgTextureAdd(texture.c_str());
      if (!t.texture) *textured = false, t.flags &= ~MATL_TEXTURED;
      if (*textured && writable) t.flags |= MATL_WRITABLE;
    }
    // Materials alike but for the soil are one material, which would carry
    // the soil over to the other's faces: a soil keeps its own.
    t.soil = soil;
    Material* m = soil ? dModMaterialNew(&t) : dModMaterialFindOrAdd(&t);
    cache_[key] = m;
    return m;
  }
  const std::string& Error() const { return error_; }

 private:
  std::string error_;
  const std::vector<tinyobj::material_t>& mtl_;
  std::map<std::pair<int, int>, Material*> cache_;
};

// The node of a '/' path below the root, made on first use.
dwNode* NodeFor(dwNode* root, const std::string& path, std::map<std::string, dwNode*>* nodes) {
  if (path.empty()) return root;
  if (auto it = nodes->find(path); it != nodes->end()) return it->second;
  const size_t slash = path.find_last_of('/');
  dwNode* parent = slash == std::string::npos ? root : NodeFor(root, path.substr(0, slash), nodes);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  dwNode* n = dwObject3DNew();
  dwNodeSetDescription(n, name.c_str());
  dwObject3DAddChild(parent, n);
  (*nodes)[path] = n;
  return n;
}

// The material that an object's own "usemtl" put in force at its first point
// ("p" lines carry none in the loader's shapes): object or group name to
// material name.
std::map<std::string, std::string> PointMaterials(const std::string& path) {
  std::map<std::string, std::string> out;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return out;
  char line[512];
  std::string object, material;
  while (std::fgets(line, sizeof line, f)) {
    std::string text(line);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    const auto rest = [&text]() {
      const size_t at = text.find_first_not_of(" \t", 2);
      return at == std::string::npos ? std::string() : text.substr(at);
    };
    if (text.rfind("o ", 0) == 0 || text.rfind("g ", 0) == 0) object = rest(), material.clear();
    else if (text.rfind("usemtl ", 0) == 0) material = text.substr(7);
    else if (text.rfind("p ", 0) == 0 && !material.empty()) out.emplace(object, material);
  }
  std::fclose(f);
  return out;
}

// The MTL parameter's numbers; false when it is missing or short of `count`.
bool Numbers(const tinyobj::material_t& m, const char* key, float* out, int count, std::string* error) {
  const auto it = m.unknown_parameter.find(key);
  if (it == m.unknown_parameter.end()) return false;
  const char* p = it->second.c_str();
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    out[i] = std::strtof(p, &end);
    if (end == p) {
      *error = "material " + m.name + ": " + key + " needs " + std::to_string(count) + " numbers";
      return false;
    }
    p = end;
  }
  return true;
}

// A light-only model, one glow point per point of the object.
Model3D* LightModel(const tinyobj::material_t& m, const std::vector<qVec3>& points, std::string* error) {
  Model3DPointLight light{};
  float glow[3] = {0, 0, 0}, flare[2] = {0, 0}, blink[4] = {0, 0, 0, 0};
  if (!Numbers(m, "glow", glow, 3, error) && error->empty()) *error = "material " + m.name + ": no glow";
  if (!error->empty()) return nullptr;
  light.glow = Model3DGlow{glow[0], glow[1], glow[2], 0, 0, 0.0f, 0.0f};
  if (Numbers(m, "flare", flare, 2, error)) light.glow.lensFlare = 1, light.glow.flareFullSize = flare[0],
                                            light.glow.flareRange = flare[1];
  if (Numbers(m, "blink", blink, 4, error)) {
    light.timed = 1;
    light.period = blink[0];
    light.altColor = static_cast<uint16_t>(qVidPackRGB(static_cast<uint8_t>(std::clamp(blink[1], 0.0f, 255.0f)),
                                                       static_cast<uint8_t>(std::clamp(blink[2], 0.0f, 255.0f)),
                                                       static_cast<uint8_t>(std::clamp(blink[3], 0.0f, 255.0f))));
  }
  if (!error->empty()) return nullptr;
  light.red = std::clamp(m.diffuse[0], 0.0f, 1.0f) * 255.0f;
  light.green = std::clamp(m.diffuse[1], 0.0f, 1.0f) * 255.0f;
  light.blue = std::clamp(m.diffuse[2], 0.0f, 1.0f) * 255.0f;
  light.packedColor = static_cast<uint16_t>(qVidPackRGB(static_cast<uint8_t>(light.red),
                                                        static_cast<uint8_t>(light.green),
                                                        static_cast<uint8_t>(light.blue)));
  if (!light.timed) light.altColor = light.packedColor;
  Model3D* model = dModModelNew();
  model->lights = static_cast<Model3DPointLight*>(std::calloc(points.size(), sizeof(Model3DPointLight)));
  if (!model->lights) {
    *error = "out of memory for " + std::to_string(points.size()) + " lights";
    return nullptr;
  }
  for (const qVec3& at : points) {
    Model3DPointLight& l = model->lights[model->lightCount++];
    l = light;
    l.count = 1;
    l.positions = static_cast<qVec3*>(std::malloc(sizeof(qVec3)));
    l.positions[0] = at;
  }
  return model;
}

qVec3 Vertex(const tinyobj::attrib_t& a, int index) {
  return qVec3{a.vertices[3 * index], a.vertices[3 * index + 1], a.vertices[3 * index + 2]};
}

bool AddFace(Model3D* model, const tinyobj::attrib_t& attrib, const tinyobj::index_t* idx, int n, int materialId,
             Materials* materials, const std::string& where) {
  std::vector<qVec3> points(static_cast<size_t>(n));
  std::vector<float> uvs(static_cast<size_t>(2 * n), 0.0f);
  for (int k = 0; k < n; ++k) {
    if (idx[k].vertex_index < 0) return Fail(where + ": a face without a vertex");
    points[k] = Vertex(attrib, idx[k].vertex_index);
    if (idx[k].texcoord_index >= 0) {
      uvs[2 * k] = attrib.texcoords[2 * idx[k].texcoord_index];
      uvs[2 * k + 1] = 1.0f - attrib.texcoords[2 * idx[k].texcoord_index + 1];
    }
  }
  qVec3 normal;
  dModTriangleNormal(&points[0], &points[1], &points[2], &normal);
  bool textured = false;
  Material* m = materials->For(materialId, normal, &textured);
  if (dModPolygonAdd(model, n, points.data(), textured ? uvs.data() : nullptr, 0, nullptr, nullptr, m, 0, 0,
                     nullptr) != 1)
    return true;
  // A face the construction refuses goes in as a fan of triangles; what it
  // refuses of those (too small to see, say) it has reported.
  int kept = 0;
  for (int k = 1; k + 1 < n; ++k) {
    const qVec3 tri[3] = {points[0], points[k], points[k + 1]};
    const float triUv[6] = {uvs[0], uvs[1], uvs[2 * k], uvs[2 * k + 1], uvs[2 * k + 2], uvs[2 * k + 3]};
    kept += dModPolygonAdd(model, 3, tri, textured ? triUv : nullptr, 0, nullptr, nullptr, m, 0, 0, nullptr) != 1;
  }
  if (kept == 0) std::fprintf(stderr, "objscene: %s: a face left out\n", where.c_str());
  return true;
}

dwNode* LoadTree(const std::string& path) {
  tinyobj::ObjReaderConfig config;
  config.triangulate = false;
  config.mtl_search_path = Folder(path);
  tinyobj::ObjReader reader;
  if (!reader.ParseFromFile(path, config)) {
    Fail(path + ": " + reader.Error());
    return nullptr;
  }
  if (!reader.Warning().empty()) std::fprintf(stderr, "objscene: %s: %s", path.c_str(), reader.Warning().c_str());
  const tinyobj::attrib_t& attrib = reader.GetAttrib();
  Materials materials(reader.GetMaterials());
  std::map<std::string, const tinyobj::material_t*> lightMaterials;
  for (const auto& [object, name] : PointMaterials(path))
    for (const tinyobj::material_t& m : reader.GetMaterials())
      if (m.name == name && m.unknown_parameter.count("glow")) lightMaterials[object] = &m;
  dwNode* root = dwObject3DNew();
  dwNodeSetDescription(root, Stem(path).c_str());
  std::map<std::string, dwNode*> nodes;
  for (const tinyobj::shape_t& shape : reader.GetShapes()) {
    if (shape.name.size() >= DW_DESC_SIZE) {
      Fail(path + ": the name " + shape.name + " is longer than " + std::to_string(DW_DESC_SIZE - 1));
      return nullptr;
    }
    dwNode* node = NodeFor(root, shape.name, &nodes);
    const auto& faces = shape.mesh.num_face_vertices;
    if (faces.empty() && !shape.points.indices.empty()) {
      const auto lit = lightMaterials.find(shape.name);
      if (lit == lightMaterials.end()) {
        const qVec3 at = Vertex(attrib, shape.points.indices[0].vertex_index);
        dwObject3DTranslate(node, at.x, at.y, at.z);
        continue;
      }
      std::vector<qVec3> points;
      for (const tinyobj::index_t& i : shape.points.indices) points.push_back(Vertex(attrib, i.vertex_index));
      std::string error;
      Model3D* model = LightModel(*lit->second, points, &error);
      if (!model) {
        Fail(path + " (" + shape.name + "): " + error);
        return nullptr;
      }
      dwNodeSetModel(node, model);
      continue;
    }
    if (faces.empty()) continue;
    Model3D* model = node->model ? node->model : dModModelNew();
    size_t first = 0;
    for (size_t f = 0; f < faces.size(); ++f) {
      const int n = faces[f];
      if (n < 3 || !AddFace(model, attrib, &shape.mesh.indices[first], n, shape.mesh.material_ids[f], &materials,
                            path + " (" + shape.name + ")"))
        return nullptr;
      first += static_cast<size_t>(n);
    }
    if (!node->model) dwNodeSetModel(node, model);
  }
  if (!materials.Error().empty()) {
    Fail(path + ": " + materials.Error());
    return nullptr;
  }
  return root;
}

// ---------------------------------------------------------------------------
// Views.

bool WritePng(const std::string& path, const std::vector<uint16_t>& px, int w, int h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return Fail("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return Fail("cannot write " + path);
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint16_t p = px[static_cast<size_t>(y) * w + x];
      row[3 * x] = static_cast<uint8_t>((p >> 11) << 3);
      row[3 * x + 1] = static_cast<uint8_t>(((p >> 5) & 63) << 2);
      row[3 * x + 2] = static_cast<uint8_t>((p & 31) << 3);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

bool RenderViews(const std::vector<dwNode*>& roots, const std::string& dir) {
  constexpr int kW = 320, kH = 240;
  std::vector<uint16_t> pixels(kW * kH);
  qRndrInit();
  const RenderRect rect{0, 0, kW, kH};
  qRndrSetTarget(pixels.data(), &rect, 16, kW * 2);
  qRndrSelectRoutines();
  if (qRndrSpanBufferAlloc(kH) != 0) return Fail("no span buffer");
  dwNode* window = dwWindowNew();
  dwWindowSetResolution(window, kW, kH);
  for (dwNode* root : roots) {
    dwNode* world = dwWorldNew();
    dwNode* view = dwNodeCopyTree(root, 0, 0);
    dwWorldAddChild(world, view);
    dwNodeLoadTextures(view);
    dwNodeUpdateQueued();
    qVec3 centre;
    float radius;
    dwBoxToSphere(view->box, &centre, &radius);
    const float yaw = 0.7f, pitch = -0.35f, distance = radius * 2.4f;
    dwNode* camera = dwCameraNew();
    dwCameraSetWorld(camera, world);
    dwCameraSetWindow(camera, window);
    dwCameraSetFOV(camera, 0.9f, 0.9f * kH / kW);
    dwCameraSetNearFarClip(camera, radius * 0.05f, radius * 10.0f);
    dwCameraSetLODMultiplier(camera, 1.0f);
    dwCameraSetRotate(camera, pitch, yaw, 0.0f);
    // The camera looks along its -z: step back along +z of its frame.
    const float back[3] = {std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    dwCameraSetTranslate(camera, centre.x + back[0] * distance, centre.y + back[1] * distance,
                         centre.z + back[2] * distance);
    std::fill(pixels.begin(), pixels.end(), static_cast<uint16_t>(qVidPackRGB(120, 160, 210)));
    qRndrSpanBufferReset();
    dwCameraRenderSoftware(camera, 0);
    if (!WritePng(dir + "/" + root->desc + ".png", pixels, kW, kH)) return false;
  }
  qRndrTerm();
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  toolReportTraces("objscene");
  std::string out, viewDir, textureDir, soils;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--view" && i + 1 < argc)
      viewDir = argv[++i];
    else if (a == "--textures" && i + 1 < argc)
      textureDir = argv[++i];
    else if (a == "--soils" && i + 1 < argc)
      soils = argv[++i];
    else if (out.empty())
      out = a;
    else
      inputs.push_back(a);
  }
  if (out.empty() || inputs.empty()) {
    std::fprintf(stderr, "usage: objscene OUT.qbd MODEL.obj... [--soils READER.qbd] [--view DIR [--textures QBD_DIR]]\n");
    return 2;
  }
  qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  dModInit();
  dModArraysAlloc();
  dwNodePoolInit(0);
  if (!soils.empty()) {
    qRdrInit("");
    if (qRdrAddArchive(soils.c_str(), 1) != 1 || dModSoilsLoad("soils.qrd") < 0) {
      Fail("cannot read soils.qrd in " + soils);
      return 1;
    }
  }
  if (!textureDir.empty()) {
    qImgInit(nullptr, 0);
    qImgTextureDirReset(1);
    qImgAddTexturePath(textureDir.c_str());
  }
  std::vector<dwNode*> roots;
  for (const std::string& path : inputs) {
    dwNode* root = LoadTree(path);
    if (!root) return 1;
    roots.push_back(root);
  }
  dwNodeUpdateQueued();
  const std::string temp = toolTempName(out);
  if (dClsWriteQbdFile(temp.c_str()) != 0 || std::rename(temp.c_str(), out.c_str()) != 0) {
    std::remove(temp.c_str());
    Fail("cannot write " + out);
    return 1;
  }
  if (!viewDir.empty() && !RenderViews(roots, viewDir)) return 1;
  dwNodePoolFree();
  dModTerm();
  return 0;
}
