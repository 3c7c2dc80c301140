// Snow and rain: particles in a normalised camera space (x and y within +-z,
// z from 0.5 to 1) that move by the fall, the wind and the inverse of the
// camera's own movement, each drawn as a short streak from a little along its
// motion back to where it is. Software draws the streaks as a fading line list;
// Direct3D as textured quads over a small alpha ramp.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qClass.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

constexpr int kRampWidth = 16, kRampHeight = 8;

float Unit(float scale) { return static_cast<float>(qUtlRand()) * scale / static_cast<float>(Q_RAND_MAX); }


// The camera-space point on a screen of size w x h at (left, top).
int Project(float c, float z, int size, int origin) {
  // Larger z pulls a point towards the centre: on 640 pixels with origin 0, c = 0.5 lands at 640
  // for z = 0.5 and at 480 for z = 1. c = 0 is the middle at any depth.
  return static_cast<int>(((1.5f - z) * c + 0.5f) * static_cast<float>(size)) + origin;
}

// World vectors into the camera space of the node's pose; the camera matrix
// the frame is drawing with is left as it was.
void ToCameraSpace(const qVec3& position, const qEuler& angles, qVec3* vectors, int count) {
  const qMtx3x4 saved = *qMtxCamera();
  qMtx3x4 m;
  qMtxFromEuler(&m, angles.pitch, angles.yaw, angles.roll);
  m.t = position;
  qMtxSetCamera(&m);
  qMtx3x4 level;
  qMtxPush(&level);
  qMtxLoadView();
  qMtxRotatePoints(vectors, count);
  qMtxPop();
  qMtxSetCamera(&saved);
}

}  // namespace

CQ2DParticles::CQ2DParticles(int count) {
  m_capacity = m_count = count > 0 ? count : 0;
  m_records = new RenderLineRecord[m_capacity]();
  for (int i = 0; i < m_capacity; ++i) m_records[i].x = m_records[i].y = m_records[i].dx = m_records[i].dy = -1;
  m_positions[0] = new qVec3[m_capacity]();
  m_positions[1] = new qVec3[m_capacity]();
  for (int i = 0; i < m_capacity; ++i) Respawn(i);
  if (qVidHardware() && g_videoDriver.createTexture) {
    m_textureImage = qImgNew();
    if (m_textureImage) {
      auto* pixels = static_cast<uint16_t*>(std::calloc(kRampWidth * kRampHeight, sizeof(uint16_t)));
      auto* mask = static_cast<uint8_t*>(std::calloc(kRampWidth * kRampHeight, 1));
      qImgSetSize(m_textureImage, kRampWidth, kRampHeight);
      qImgSetFlags(m_textureImage, Q_IMG_16BIT);
      qImgSetPixels(m_textureImage, pixels, mask);
      m_texture = g_videoDriver.createTexture(m_textureName, m_textureImage, 1, 0, 0);
    }
  }
}

CQ2DParticles::~CQ2DParticles() {
  if (m_list) m_list->Remove(this);
  delete[] m_records;
  delete[] m_positions[0];
  delete[] m_positions[1];
  if (m_texture && g_videoDriver.freeTexture) g_videoDriver.freeTexture(m_texture);
  if (m_textureImage) {
    // The constructor allocated these with calloc, so they are released with free and cleared
    // before qImgFree sees the image.
    std::free(m_textureImage->pixels);
    std::free(m_textureImage->mask);
    m_textureImage->pixels = nullptr;
    m_textureImage->mask = nullptr;
    qImgFree(m_textureImage);
  }
}

void CQ2DParticles::Respawn(int i) {
  if (i < 0 || i >= m_capacity) return;
  float z = 0.5f + Unit(0.5f);
  float x = -1.0f + Unit(1.5f);
  // A point beyond the left edge is folded into the free part of the range instead of being picked
  // anew. x = -0.8 at z = 0.6 becomes x = 0.7 at z = 0.9, which is inside.
  if (x < -z) x += 1.5f, z = 1.5f - z;
  float y = -1.0f + Unit(1.5f);
  if (y < -z) y += 1.5f, z = 1.5f - z;
  m_positions[0][i] = m_positions[1][i] = qVec3{x, y, z};
}

void CQ2DParticles::Step(qVec3* previousCamera, bool respawnAll, bool thick) {
  const RenderRect screen = m_current ? *m_current : [] {
    const QVidRect* b = qVidBackRect();
    return RenderRect{b->left, b->top, b->right, b->bottom};
  }();
  const int W = screen.right - screen.left, H = screen.bottom - screen.top;
  qVec3 p;
  qEuler angles;
  dwNodeGetWorldPosition(m_camera, &p);
  dwNodeGetWorldRotation(m_camera, &angles);
  // Three movements per step in world space: the camera's own, the fall and the wind. The fall is
  // scaled by a negative factor, so with a positive m_fallScale m_fallDirection points against the
  // way the particles move.
  qVec3 v[3] = {qVecScale(qVecSub(p, *previousCamera), 0.1f),
                qVecScale(m_fallDirection, -0.1f * m_fallScale),
                qVecScale(qVec3{std::sin(m_windAngle), 0.0f, std::cos(m_windAngle)}, 0.1f * m_windSpeed)};
  *previousCamera = p;
  ToCameraSpace(p, angles, v, 3);
  qVec3 vel{v[1].x + v[2].x - v[0].x, v[1].y + v[2].y - v[0].y, v[1].z + v[2].z - v[0].z};
  // One step moves a particle at most one unit, so a camera jump cannot throw it further: a
  // velocity of length 2 is halved.
  if (qVecDot(vel, vel) > 1.0f) vel = qVecScale(vel, 1.0f / qVecLength(vel));
  qVec3 streak = vel;
  // 0.01 is the square of the longest streak, 0.1. A velocity of length 0.4 is scaled by 0.25 for
  // drawing, while vel still moves the particle in full.
  if (qVecDot(streak, streak) > 0.01f) streak = qVecScale(vel, 0.1f / qVecLength(vel));
  const qVec3* from = m_positions[m_read];
  qVec3* to = m_positions[m_write];
  for (int i = 0; i < m_count; ++i) {
    const qVec3& o = from[i];
    to[i] = qVec3{o.x + vel.x, o.y + vel.y, o.z + vel.z};
    const qVec3 t{o.x + streak.x, o.y + streak.y, o.z + streak.z};
    RenderLineRecord& r = m_records[i];
    r.x = Project(t.x, t.z, W, screen.left);
    r.y = Project(t.y, t.z, H, screen.top);
    r.dx = Project(o.x, o.z, W, screen.left) - r.x;
    r.dy = Project(o.y, o.z, H, screen.top) - r.y;
    r.colour = m_colour;
    r.alpha0 = (1.5f - t.z) * m_headScale;
    r.alpha1 = (1.5f - o.z) * m_tailScale;
    r.thickness = thick ? static_cast<int32_t>((1.5f - o.z) * static_cast<float>(m_thicknessStep + 1) * 3.5f) : 1;
    if (respawnAll) {
      // Rewrites from[i] as well, so the record above must be complete before this call.
      Respawn(i);
      continue;
    }
    const qVec3& n = to[i];
    // Written as a negated range test so that a NaN coordinate also leads to a respawn.
    if (!(std::fabs(n.x) <= n.z && std::fabs(n.y) <= n.z && n.z >= 0.5f && n.z <= 1.0f)) Respawn(i);
  }
}

void CQ2DParticles::Swap() {
  const int32_t r = m_read;
  m_read = m_write;
  m_write = r;
}

void CQ2DParticles::DrawTarget() {
  if (!qVidHardware()) {
    qRndrDrawLineList(m_records, m_count, m_current);
    return;
  }
  if (!m_texture || !m_textureImage || !g_videoDriver.drawPolyTextured) return;
  // The driver draws with the render buffer unlocked; the lock is taken again at the end only if
  // it was held on entry.
  const bool locked = qVidRenderLocked() != 0;
  if (locked) qVidUnlockRender();
  auto* pixels = static_cast<uint16_t*>(m_textureImage->pixels);
  // The first pixel tells which colour the ramp was built for, which saves a reload while the
  // colour stays the same.
  if (pixels[0] != m_colour) {
    for (int k = 0; k < kRampWidth; ++k) {
      pixels[k] = m_colour;
      // Opacity grows along the row: column 0 gives 0, column 8 gives 127 and column 15 gives 239.
      // Row 0 is enough, as the quads sample at v = 0.
      m_textureImage->mask[k] = static_cast<uint8_t>(k * 255 / 16);
    }
    if (g_videoDriver.reloadTexture) g_videoDriver.reloadTexture(m_texture, m_textureImage);
  }
  qVidBeginScene();
  for (int i = 0; i < m_count; ++i) {
    const RenderLineRecord& r = m_records[i];
    const float z = m_positions[m_read][i].z;
    const float a = r.dy < r.dx ? static_cast<float>(r.thickness) : 0.0f;
    const float b = r.dy < r.dx ? 0.0f : static_cast<float>(r.thickness);
    const qVec3 quad[4] = {{static_cast<float>(r.x), static_cast<float>(r.y), z},
                           {r.x + a, r.y + b, z},
                           {static_cast<float>(r.x + r.dx) + a, static_cast<float>(r.y + r.dy) + b, z},
                           {static_cast<float>(r.x + r.dx), static_cast<float>(r.y + r.dy), z}};
    // A quad is dropped whole unless its four corners lie inside the target; right and bottom are
    // exclusive.
    if (m_current) {
      bool inside = true;
      for (const qVec3& q : quad)
        inside = inside && q.x >= m_current->left && q.x < m_current->right && q.y >= m_current->top &&
                 q.y < m_current->bottom;
      if (!inside) continue;
    }
    const float uv[8] = {r.alpha0, 0.0f, r.alpha0, 0.0f, r.alpha1, 0.0f, r.alpha1, 0.0f};
    g_videoDriver.drawPolyTextured(quad, uv, 4, m_texture, 0, 1.0f, 0);
  }
  if (g_videoDriver.flushTransparent) g_videoDriver.flushTransparent();
  qVidEndScene();
  if (locked) qVidLockRender();
}

int CQ2DSnow::Update(float dt) {
  // Shared by the CQ2DSnow objects. It starts at the origin, so the first step may see a large
  // camera movement, which Step limits.
  static qVec3 previous{};
  if (IsHidden() || !m_camera) return 0;
  Step(&previous, false, true);
  CQ2DElement::Update(dt);
  // Last, because DrawTarget takes depths from the read buffer that Step built the records from.
  Swap();
  return 0;
}

int CQ2DRain::Update(float dt) {
  static qVec3 previous{};
  if (IsHidden() || !m_camera) return 0;
  // Rain replaces each particle after one streak and draws it at thickness 1.
  Step(&previous, true, false);
  CQ2DElement::Update(dt);
  Swap();
  return 0;
}
