// Landing guidance: the mission's landing sites (its launch entries' LZ names),
// the per-frame approach test behind the ILS light, and the ILS command that
// hands a recognised approach to the site's approach animation.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hud.h"
#include "hud_calls.h"
#include "qClass.h"
#include "qEffect.h"
#include "qReader.h"
#include "qSound.h"
#include "veh_start.h"
#include "vehicle.h"

namespace {

// Decides in each update whether the player is on a landing approach, and starts the approach
// animation on command. IlsReadConfig sets the limits and IlsLoadSites fills the site table from
// the mission's launch list. IlsUpdate then checks the aircraft's state, its range and its
// direction to each site, lights the ILS lamp and leaves the match in s_rec. IlsStartApproach uses
// that record, so it works only after an update that found an approach. One world unit is ten
// metres, as the factors for nautical miles and knots both show.
constexpr float kWorldToNm = 0.005399568f;
constexpr float kDegPerRad = 57.29577951308f;
constexpr float kKnotsToWorld = 0.05144f;
constexpr float kMinRadarFeet = 200.0f;

IlsLimits s_limits;
IlsSite s_sites[ILS_MAX_SITES];
int s_lit = 0;   // the light's last state, so that the log tells each approach once

// set tells whether site and end describe an approach recognised now. name and launch can outlive
// it: IlsUpdate clears only set, and IlsSetSite fills the two without an approach.
struct RecordedApproach {
  int set = 0;
  dwNode* site = nullptr;
  dwNode* end = nullptr;
  char name[ILS_NAME_LEN] = {};
  dwNode* launch = nullptr;
} s_rec;

bool Active(const dwNode* n) { return n && (n->flags & dwFlag::active); }

// A trailing '*' in an LZ name stands for any suffix.
dwNode* FindSiteNode(const char* name) {
  const size_t n = std::strlen(name);
  if (n > 0 && name[n - 1] == '*') {
    char prefix[ILS_NAME_LEN];
    std::snprintf(prefix, sizeof prefix, "%.*s", static_cast<int>(n - 1), name);
    // Copies the name without its star, so "FIELD*" searches for the prefix "FIELD".
    return dwListFindByPrefix(prefix, DW_LIST_ALL);
  }
  return dwListFindNode(DW_LIST_ALL, name);
}

// A missing node gives null and the position 0, 0, 0, which IlsTestSite takes to mean that a site
// has no second direction.
dwNode* ApproachNode(dwNode* site, const char* name, qVec3* at) {
  dwNode* n = dwNodeFindInTree(site, name);
  *at = {0, 0, 0};
  if (n) dwNodeGetWorldPosition(n, at);
  return n;
}

// Rounding can push a dot product of unit vectors past 1; that angle is zero.
float AngleDeg(const qVec3& a, const qVec3& b) {
  const float d = qVecDot(a, b);
  return d >= 1.0f ? 0.0f : d <= -1.0f ? 180.0f : std::acos(d) * kDegPerRad;
}

bool IsZero(const qVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Takes the first launch entry that names the site, either as its first condition path or as its
// LZ name. The list ends at an entry without a start path, and launch stays null if nothing
// matches.
void FindLaunchNode(const char* siteName) {
  s_rec.launch = nullptr;
  const VehLaunchEntry* e = HudMission().launchList();
  for (; e && e->startPath; ++e) {
    const bool healthy = e->conditionPath && e->conditionPath[0] && std::strcmp(e->conditionPath[0], siteName) == 0;
    const bool lz = e->lzName && std::strcmp(e->lzName, siteName) == 0;
    if (healthy || lz) {
      s_rec.launch = HudVehicles().findNodePath(e->startPath);
      return;
    }
  }
}

void ReadLimit(const qRdrNode* root, const char* key, float* out) {
  float v = 0.0f;
  // A value that cannot be read leaves the default in place.
  if (qRdrValueFloat(qRdrFind(root, key), &v)) *out = v;
}

}  // namespace

const IlsLimits& IlsGetLimits() { return s_limits; }

// Read at every mission load: what was recorded points into the last world.
void IlsReadConfig() {
  s_limits = IlsLimits{};
  s_rec = RecordedApproach{};
  qRdrNode* root = qRdrLoad("ILS.qrd");
  if (!root) return;
  // The limits are kept in the form the tests need: squared ranges, radians and world units per
  // second. They are turned back into the file's units here, so that a key missing from the file
  // keeps its default through the conversion below. A MAX_SPEED of 200 knots is stored as 10.288.
  float maxRange = std::sqrt(s_limits.maxRangeSq), minRange = std::sqrt(s_limits.minRangeSq);
  float pitch = s_limits.maxPitch * kDegPerRad, roll = s_limits.maxRoll * kDegPerRad;
  float speed = s_limits.maxSpeed / kKnotsToWorld;
  ReadLimit(root, "MAXRANGE", &maxRange);
  ReadLimit(root, "MINRANGE", &minRange);
  ReadLimit(root, "FLIGHT_VECTOR_THRES", &s_limits.flightThres);
  ReadLimit(root, "POSITION_VECTOR_THRES", &s_limits.positionThres);
  ReadLimit(root, "MAX_PITCH", &pitch);
  ReadLimit(root, "MAX_ROLL", &roll);
  ReadLimit(root, "MAX_SPEED", &speed);
  qRdrFree(root);
  s_limits.maxRangeSq = maxRange * maxRange;
  s_limits.minRangeSq = minRange * minRange;
  s_limits.maxPitch = pitch / kDegPerRad;
  s_limits.maxRoll = roll / kDegPerRad;
  s_limits.maxSpeed = speed * kKnotsToWorld;
}

// Compares two angles with the line from start to end: that of the flight direction and that of
// the line from the aircraft to the end point. Both must be within their limits, in degrees. An
// aircraft on the line but beyond the end sees the end behind it, which makes the second angle
// 180.
int IlsApproachMatches(const qVec3& start, const qVec3& end, const qVec3& point, const qVec3& flight,
                       const IlsLimits& limits) {
  qVec3 a{end.x - start.x, end.y - start.y, end.z - start.z};
  qVec3 b{end.x - point.x, end.y - point.y, end.z - point.z};
  qVec3 f = flight;
  a.Normalize();
  b.Normalize();
  f.Normalize();
  return AngleDeg(a, f) <= limits.flightThres && AngleDeg(a, b) <= limits.positionThres;
}

void IlsLoadSites() {
  for (IlsSite& s : s_sites) s = IlsSite{};
  s_rec.set = 0;
  s_lit = 0;
  int i = 0;
  for (const VehLaunchEntry* e = HudMission().launchList(); e && e->startPath && i < ILS_MAX_SITES; ++e) {
    if (!e->lzName) continue;
    // The slot is used up before the node is looked up; a name without a node leaves it empty.
    IlsSite& s = s_sites[i++];
    dwNode* node = FindSiteNode(e->lzName);
    if (!node) continue;
    s.node = node;
    std::snprintf(s.name, sizeof s.name, "%s", e->lzName);
    dwNodeUpdateQueued();
    dwNodeGetWorldBBoxCentre(node, &s.centre);
    s.end1Node = ApproachNode(node, "landing_vector1b", &s.end1);
    ApproachNode(node, "landing_vector1", &s.start1);
    s.end2Node = ApproachNode(node, "landing_vector2b", &s.end2);
    ApproachNode(node, "landing_vector2", &s.start2);
  }
}

// An empty site ends the table: the sites after it are never offered.
const IlsSite* IlsSiteAt(int i) {
  if (i < 0 || i >= ILS_MAX_SITES) return nullptr;
  for (int k = 0; k <= i; ++k)
    if (!s_sites[k].name[0]) return nullptr;
  return &s_sites[i];
}

// Tries a site's first direction, then its second, and records the match with the end node that
// belongs to it. Any earlier match is dropped at the start, so a failed test leaves none.
int IlsTestSite(int i) {
  s_rec.set = 0;
  const IlsSite* s = IlsSiteAt(i);
  CVehicle* p = HudSim().player;
  if (!s || !p) return 0;
  if (std::strcmp(s->name, "acarrier_01") == 0) {
    const dwNode* carrier = dwListFindNode(DW_LIST_ALL, "acarrier_01");
    // A carrier that exists but is inactive cannot be approached.
    if (carrier && !Active(carrier)) return 0;
  }
  dwNode* end = nullptr;
  if (IlsApproachMatches(s->start1, s->end1, p->aimPoint, p->velocity, s_limits)) end = s->end1Node;
  else if (!IsZero(s->start2) && IlsApproachMatches(s->start2, s->end2, p->aimPoint, p->velocity, s_limits))
    end = s->end2Node;
  else return 0;
  s_rec.site = s->node;
  s_rec.end = end;
  std::snprintf(s_rec.name, sizeof s_rec.name, "%s", s->name);
  s_rec.set = 1;
  return 1;
}

// Pitch and roll are compared in radians and speed in world units per second, the units
// IlsReadConfig stores. Gear and flaps count as soon as they are commanded down.
int IlsFlightAllowsApproach(const CVehicle& p, float radarFeet) {
  qEuler e{};
  qAngFromMatrix(&p.matrix, &e);
  const float speed = std::sqrt(qVecDot(p.velocity, p.velocity));
  return HudVehicles().playerRogueState() < 2 && std::fabs(e.pitch) <= s_limits.maxPitch &&
         std::fabs(e.roll) <= s_limits.maxRoll && p.gearDownCommanded && p.flapsDownCommanded &&
         speed <= s_limits.maxSpeed && radarFeet >= kMinRadarFeet;
}

namespace {
// Returns at the first site that fits, in table order and not by distance. The range ignores
// height: 1000 units along x are 5.4 nautical miles, so d2 is about 29.2.
int FindApproach(const CVehicle& p) {
  for (int i = 0; i < ILS_MAX_SITES && s_sites[i].name[0]; ++i) {
    const IlsSite& s = s_sites[i];
    if (!Active(s.node)) continue;
    const float dx = (s.centre.x - p.position.x) * kWorldToNm, dz = (s.centre.z - p.position.z) * kWorldToNm;
    const float d2 = dx * dx + dz * dz;
    if (d2 >= s_limits.minRangeSq && d2 <= s_limits.maxRangeSq && IlsTestSite(i)) return 1;
  }
  return 0;
}
}  // namespace

void IlsUpdate() {
  // A match lasts only until the next update, so the command cannot start an approach the aircraft
  // has since left.
  s_rec.set = 0;
  CVehicle* p = HudSim().player;
  const int lit = p && IlsFlightAllowsApproach(*p, HudGetRadarAltitude()) && FindApproach(*p);
  HudSetIlsLight(lit ? 2 : 0);
  if (lit && !s_lit) std::printf("ILS: on approach to %s\n", s_rec.name);
  s_lit = lit;
}

int IlsHasApproach() { return s_rec.set; }

void IlsStartApproach() {
  if (!s_rec.set) {
    if (qSndEntry* snd = qSndFind("sg_empty_weapon")) qSndPlay(snd, 1.0f);
    return;
  }
  FindLaunchNode(s_rec.name);
  // Without a launch node nothing starts, and the match is kept.
  if (!s_rec.launch) return;
  const bool carrier = std::strcmp(s_rec.name, "acarrier_01") == 0;
  if (qEffAnim* anim = qEffAnimFind(carrier ? "carrier_approach" : "runway_approach"))
    qEffAnimStart(anim, carrier ? nullptr : s_rec.end, nullptr);
  // Spends the match: another start needs IlsUpdate or IlsTestSite to find the approach again.
  s_rec.set = 0;
}

const IlsSite* IlsFindSite(const char* name) {
  for (int i = 0; name && i < ILS_MAX_SITES && s_sites[i].name[0]; ++i)
    if (std::strcmp(s_sites[i].name, name) == 0) return &s_sites[i];
  return nullptr;
}

// Measures in all three axes and in squared world units, so limitSq must be a square: 100 units is
// passed as 10000. A site exactly at the limit is not returned, and of two equally near the
// earlier one wins.
const IlsSite* IlsNearestSite(const qVec3& point, float limitSq) {
  const IlsSite* best = nullptr;
  float bestSq = limitSq;
  for (int i = 0; i < ILS_MAX_SITES && s_sites[i].name[0]; ++i) {
    const qVec3& c = s_sites[i].centre;
    const qVec3 d{c.x - point.x, c.y - point.y, c.z - point.z};
    const float d2 = qVecDot(d, d);
    if (d2 < bestSq) {
      bestSq = d2;
      best = &s_sites[i];
    }
  }
  return best;
}

// Chooses a site by hand and looks up its launch node, but leaves no approach recorded, so
// IlsStartApproach will not act on it. A null site changes nothing.
void IlsSetSite(const IlsSite* site) {
  if (!site) return;
  std::snprintf(s_rec.name, sizeof s_rec.name, "%s", site->name);
  FindLaunchNode(s_rec.name);
  s_rec.set = 0;
}

// Points into s_rec, so the text changes when another site is recorded.
const char* IlsCurrentSiteName() { return s_rec.name; }

dwNode* IlsCurrentLaunchNode() { return s_rec.launch; }
