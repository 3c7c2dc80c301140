// libFuzzer target: the meaning of the game's own trees, each read by its own
// loader. The first byte chooses the loader, the rest is a compiled tree:
//   0 vehicle types (vehicle*.qrd), whose types are then freed;
//   1 objectives (objectives.qrd), then a few seconds of their clock;
//   2 weather (weather.qrd) of each campaign, with and without the switch;
//   3 briefings (briefing.qrd): every section's script run to its end.
#include <cstdint>
#include <cstdlib>

#include "fe_briefing.h"
#include "hud_weather.h"
#include "objectives.h"
#include "qError.h"
#include "qReader.h"
#include "vehicle.h"

namespace {

void Vehicles(const qRdrNode* root) {
  VehResetPlayerConsts();
  VehLoadTypesFromTree(root);
  VehFreeAll();
}

void Objectives(const qRdrNode* root) {
  CObjectiveSet set;
  const int count = set.Load(root);
  if (count != set.Count()) std::abort();
  for (int frame = 0; frame < 40; ++frame) {
    const ObjectiveEvents e = set.Update(0.25f);
    if (e.ended < 0 || e.ended > 2 || e.completed >= count) std::abort();
  }
}

void WeatherTree(const qRdrNode* root) {
  CWeather weather;
  for (int campaign = 1; campaign <= 3; ++campaign)
    for (int weatherSwitch = 0; weatherSwitch <= 1; ++weatherSwitch) weather.Read(root, campaign, weatherSwitch);
  weather.Free();
}

void Briefings(const qRdrNode* root) {
  if (root->type != QRDR_LIST) return;
  for (int i = 1; i + 1 <= qRdrListLen(root); i += 2) {
    const qRdrNode* section = qRdrListAt(root, i + 1);
    CBriefingScript script;
    script.Load(qRdrFind(section, "SCRIPT"));
    script.Start();
    for (int update = 0; update < 400 && !script.Finished(); ++update) script.Update(0.5f, update % 3 == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (qTraceSetHook([](int, const char*, int, const char*) {}), true);
  (void)quiet;
  if (size < 2) return 0;
  qRdrNode* root = qRdrParse(data + 1, size - 1, "fuzz tree");
  if (!root) return 0;
  switch (data[0] % 4) {
    case 0: Vehicles(root); break;
    case 1: Objectives(root); break;
    case 2: WeatherTree(root); break;
    default: Briefings(root); break;
  }
  qRdrFree(root);
  return 0;
}
