// The developer readouts: the frame-rate line, frames counted over at least a
// second, and the engine statistics in the first four text slots.
#include "hud.h"
#include "hud_calls.h"
#include "qClass.h"
#include "qModel.h"
#include "qWeapon.h"
#include "vehicle.h"

namespace {
float s_time = 0.0f;
int s_frames = 0;
bool s_debugStats = false;

void FillDebugSlots(CHud& hud) {
  const uint8_t* zones = dwGetRenderZoneSet();
  hud.slots[0].Printf("Last Camera zones  %4d %4d %4d", zones[1], zones[2], zones[3]);
  hud.slots[1].Printf("Active AI: %d/%d", HudSim().activeCount, HudSim().visitedCount);
  hud.slots[2].Printf("node/m3d/matl: %d/%d, %d/%d, %d/%d", dwNodesUsed(), dwNodeArraySize(), dModModelsUsed(),
                      dModModel3DArraySize(), dModMaterialArraySize(), dModMaterialsUsed());
  qWepStats w{};
  qWepGetStats(&w);
  hud.slots[3].Printf("weapons: %d/%d (%d free) %d owners", static_cast<int>(w.live), static_cast<int>(w.poolSize),
                      static_cast<int>(w.free), static_cast<int>(w.unused));
}
}  // namespace

void HudShowDebugStats(int mode) {
  CHud& hud = HudObject();
  if (mode == 0) {
    s_debugStats = false;
    for (CQ2DText& slot : hud.slots) slot.Printf("%s", "");
  } else if (mode == 1) {
    s_debugStats = true;
    // The slots start hidden; the statistics are no use unseen.
    for (int k = 0; k < 4; ++k) hud.slots[k].SetVisible(1);
  } else if (mode == 2 && s_debugStats) {
    FillDebugSlots(hud);
  }
}

void HudShowStats(int mode) {
  CHud& hud = HudObject();
  hud.fpsFlags = mode == 2 ? hud.fpsFlags ^ 1 : mode ? 1 : 0;
  hud.fpsLine.SetVisible(hud.fpsFlags & 1);
  s_time = 0.0f;
  s_frames = 0;
}

void HudStatsTick(float dt) {
  CHud& hud = HudObject();
  if (!(hud.fpsFlags & 1)) return;
  s_time += dt;
  ++s_frames;
  if (s_time >= 1.0f - 1e-4f) {
    hud.fpsLine.Printf("fps %2.1f", s_frames / s_time);
    s_time = 0.0f;
    s_frames = 0;
  }
}
