// The loadout on deck.
#include "fe_loadout.h"

#include <cstdio>
#include <cstring>

#include "Vexlan2App.h"
#include "hud.h"
#include "mission.h"
#include "qClass.h"
#include "qInput.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"
#include "vehicle.h"
#include "weapon.h"

namespace {

CQLoadoutSubState s_loadout;
LoadoutQueue s_queue;

struct Choice {
  int weapon, count, count2;
};
// Per position, choices 1 onwards; choice 0 empties the position.
const Choice kChoices[LOADOUT_POSITIONS][5] = {
    {{4, 1, 1}, {25, 1, 1}},
    {{15, 3, 3}, {4, 2, 2}, {7, 2, 2}, {14, 1, 1}},
    {{8, 8, 8}, {15, 5, 5}, {25, 3, 3}, {18, 1, 1}},
    {{4, 2, 2}, {14, 1, 1}, {10, 4, 4}, {5, 5, 5}, {27, 2, 2}},
    {{6, 1, 0}, {20, 1, 0}, {11, 1, 0}, {18, 1, 0}},
};
const int kChoiceCounts[LOADOUT_POSITIONS] = {2, 4, 4, 5, 4};
// The guns: per gun group, the weapon and rounds of choices 0 and 1.
const Choice kGuns[2][2] = {{{0, 1800, 0}, {1, 600, 0}}, {{2, 400, 0}, {3, 300, 0}}};
const float kGlow[3] = {1.0f, 0.2f, 0.2f};
const char* const kGroupNames[CLoadoutDialog::GROUPS] = {"POSITION_1", "POSITION_2", "POSITION_3", "POSITION_4",
                                                         "POSITION_5", "CANNON_1",   "CANNON_2"};

// The nodes are the live player's only: any other vehicle may be gone.
bool Live(const LoadoutQueue* q) { return q->vehicle && q->vehicle == g_veh.player; }

void TakeNodes(const LoadoutQueue* q, StationChange* c) {
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 3; ++i)
      c->nodes[side * 3 + i] = Live(q) ? q->vehicle->stations.sides[c->position][side].models[i] : nullptr;
}

void ForNodes(StationChange* c, void (*op)(dwNode*, float), float value) {
  for (dwNode* n : c->nodes)
    if (n) op(n, value);
}

void SetOpacity(dwNode* n, float opacity) {
  dwObject3DSetOpacityIsSet(n, 1);
  dwObject3DSetOpacity(n, opacity);
}
void SetOpacityOff(dwNode* n, float) { dwObject3DSetOpacityIsSet(n, 0); }
void SetGlow(dwNode* n, float level) {
  dwObject3DSetTintIsSet(n, 1);
  dwObject3DSetTint(n, kGlow, level);
}
void SetGlowOff(dwNode* n, float) { dwObject3DSetTintIsSet(n, 0); }
void Hide(dwNode* n, float) { dwNodeSetActive(n, 0); }

int NodeCount(const StationChange& c) {
  int n = 0;
  for (const dwNode* node : c.nodes) n += node != nullptr;
  return n;
}

void Load(const LoadoutQueue* q, StationChange* c) {
  const int before = NodeCount(*c);
  VehLoadStation(q->vehicle, c->position + 2, c->weapon, c->counts);
  TakeNodes(q, c);
  std::printf("loadout: station %d gets weapon %d x %d, %d stores for %d\n", c->position, c->weapon, c->counts[0],
              NodeCount(*c), before);
  std::fflush(stdout);
}

void Advance(LoadoutQueue* q, StationChange* c, float dt) {
  c->time += dt;
  if (!Live(q)) {
    c->stage = 3;
    return;
  }
  if (c->stage == 0) {
    ForNodes(c, SetOpacity, c->time < 0.5f ? 1.0f - 2.0f * c->time : 0.0f);
    if (c->time < 0.5f) return;
    c->stage = 1;
    Load(q, c);
  }
  if (c->stage == 1) {
    const float value = std::min(2.0f * c->time - 1.0f, 1.0f);
    ForNodes(c, SetOpacity, value);
    ForNodes(c, SetGlow, 1.0f);
    if (c->time < 1.0f) return;
    c->stage = 2;
    ForNodes(c, SetOpacityOff, 0.0f);
  }
  if (c->stage == 2) {
    ForNodes(c, SetGlow, std::max(2.0f - c->time, 0.0f));
    if (c->time < 2.0f) return;
    c->stage = 3;
    ForNodes(c, SetGlowOff, 0.0f);
  }
}

void Remove(LoadoutQueue* q, int index) {
  for (int i = index + 1; i < q->count; ++i) q->changes[i - 1] = q->changes[i];
  --q->count;
}

Vexlan2App& App() { return Vexlan2App::Get(); }

// Every way off the deck ends here once: the choices loaded, no change left.
void FinishDeck(CQLoadoutSubState* s) {
  if (s->m_left) return;
  s->m_left = 1;
  if (s->m_dialog) s->m_dialog->ApplyGuns();
  LoadoutFinishAll(&s_queue);
  if (CVehicle* p = g_veh.player) {
    VehPickFirstWeapons(p);
    VehFeedHud(p, g_veh.activeCount);
  }
  g_veh.loadoutOpen = 0;
}

void LeaveDeck(CQLoadoutSubState* s) {
  if (s->m_left) return;
  FinishDeck(s);
  App().RequestPop(0);
}

}  // namespace

LoadoutQueue& LoadoutChanges() { return s_queue; }

bool LoadoutChoice(int position, int choice, int* weapon, int counts[2]) {
  if (position < 0 || position >= LOADOUT_POSITIONS || choice < 0 || choice > kChoiceCounts[position]) return false;
  if (choice == 0) {
    *weapon = -1;
    counts[0] = counts[1] = 0;
    return true;
  }
  const Choice& c = kChoices[position][choice - 1];
  *weapon = c.weapon;
  counts[0] = c.count;
  counts[1] = c.count2;
  return true;
}

void LoadoutStartChange(LoadoutQueue* q, CVehicle* v, int position, int weapon, int count, int count2) {
  if (position < 0 || position >= LOADOUT_POSITIONS) return;
  if (q->vehicle != v) LoadoutDropChanges();
  q->vehicle = v;
  StationChange c{position, weapon, {count, count2}, 0.0f, 0, {}};
  int pending = -1;
  for (int i = 0; i < q->count; ++i)
    if (q->changes[i].position == position) pending = i;
  if (pending >= 0) {
    ForNodes(&q->changes[pending], Hide, 0.0f);
    Remove(q, pending);
    c.time = -0.5f;
  } else {
    TakeNodes(q, &c);
  }
  // A full queue cannot happen with one change per position; keep the newest.
  if (q->count == LOADOUT_MAX_CHANGES) Remove(q, 0);
  q->changes[q->count++] = c;
}

void LoadoutAdvance(LoadoutQueue* q, float dt) {
  for (int i = 0; i < q->count; ++i) Advance(q, &q->changes[i], dt);
  for (int i = q->count - 1; i >= 0; --i)
    if (q->changes[i].stage == 3) Remove(q, i);
}

void LoadoutFinishAll(LoadoutQueue* q) { LoadoutAdvance(q, 5.0f); }

void LoadoutDropChanges() {
  s_queue.count = 0;
  s_queue.vehicle = nullptr;
}

void LoadoutDeckStep(CVehicle* v, DeckVisit* visit, float dt) {
  if (!v) return;
  if (v->health <= v->maxHealth) VehSetHealth(v, 1, v->maxHealth * dt * 0.025f);
  if (v->fuel < v->fuelCapacity) v->fuel += v->fuelCapacity * dt * 0.03f;
  visit->timeOnDeck += dt;
  if (visit->timeOnDeck >= 5.0f && !visit->suppliesRefilled) {
    visit->suppliesRefilled = 1;
    v->chaffCount = v->chaffCapacity;
    v->flareCount = v->flareCapacity;
  }
}

// ---------------------------------------------------------------------------
// The dialog.

void CLoadoutGroup::OnClick() {
  if (m_owner) m_owner->OnGroup(m_index);
  CQ2DRadioGroup::OnClick();
}

CLoadoutDialog::CLoadoutDialog() {
  m_takeoff.SetHandler(this, &CLoadoutDialog::OnTakeoff);
  qRdrNode* tree = LoadDefinition(kDialogFile, "LOADOUT", 0);
  if (!tree) return;
  BindControl(tree, &m_takeoff, "TAKEOFF");
  for (int i = 0; i < GROUPS; ++i) {
    m_groups[i].m_owner = this;
    m_groups[i].m_index = i;
    BindControl(tree, &m_groups[i], kGroupNames[i]);
  }
  EndDefinition(tree);
}

CLoadoutDialog::~CLoadoutDialog() { RemoveAll(); }

void CLoadoutDialog::Refresh() {
  const CVehicle* p = g_veh.player;
  for (int k = 0; k < LOADOUT_POSITIONS; ++k) {
    CLoadoutGroup& g = m_groups[k];
    g.Select(0);
    const int slot = p ? p->stations.table[k + 2] : -1;
    for (int choice = 1; choice <= kChoiceCounts[k] && choice < g.m_count; ++choice)
      if (kChoices[k][choice - 1].weapon == slot) g.Select(choice);
  }
}

void CLoadoutDialog::ApplyPosition(int k) {
  int weapon, counts[2];
  if (!LoadoutChoice(k, m_groups[k].GetSelected(), &weapon, counts)) return;
  LoadoutStartChange(&s_queue, g_veh.player, k, weapon, counts[0], counts[1]);
}

void CLoadoutDialog::ApplyGuns() {
  for (int gun = 0; gun < 2; ++gun) {
    const int choice = m_groups[5 + gun].GetSelected();
    if (choice < 0 || choice > 1) continue;
    const Choice& c = kGuns[gun][choice];
    const int rounds[2] = {c.count, 0};
    VehLoadStation(g_veh.player, gun, c.weapon, rounds);
  }
}

void CLoadoutDialog::OnGroup(int index) {
  if (index < LOADOUT_POSITIONS) ApplyPosition(index);
}

void CLoadoutDialog::OnTakeoff() {
  for (int k = 0; k < LOADOUT_POSITIONS; ++k) ApplyPosition(k);
  std::printf("loadout: TAKEOFF\n");
  std::fflush(stdout);
  LeaveDeck(&s_loadout);
}

// ---------------------------------------------------------------------------
// The sub-state.

CQLoadoutSubState::~CQLoadoutSubState() {
  delete m_dialog;
  m_dialog = nullptr;
}

int CQLoadoutSubState::Enter() {
  m_left = 0;
  m_visit = DeckVisit{};
  m_savedBufferSwap = FrontEndTakeSwap();
  qInCmdMapPush(nullptr);
  qInCmdMapClear();
  HudHide();
  CamSetViewType(CAM_TURNTABLE);
  CamSnapToVehicle(g_veh.player);
  if (!m_dialog) m_dialog = new CLoadoutDialog;
  FrontEndActivate(m_dialog, &m_dialog->m_cursor);
  m_dialog->Refresh();
  std::printf("loadout: on deck\n");
  std::fflush(stdout);
  return 1;
}

// The jet on deck behind the page: the world is drawn, then the whole page
// over it, as the in-flight frame draws its HUD.
int CQLoadoutSubState::Update() {
  qInPoll(0);
  CVehicle* p = g_veh.player;
  if (!p || p->destroyed || Mission().IsOver()) {
    LeaveDeck(this);
    return 0;
  }
  const float dt = qUtlGameDelta();
  CamUpdate(p);
  const bool hardware = qVidHardware() != 0;
  if (hardware) {
    qVidClearRender();
    CamRenderScene(1);
    qRndrGlowClear();
    qVidLockRender();
  } else {
    qVidLockBack();
    CamRenderScene(1);
  }
  const RenderRect window{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  qRndrSetClip(&window);
  m_dialog->InvalidateAll();
  m_dialog->Update(dt);
  if (hardware) qVidUnlockRender();
  else qVidUnlockBack();
  LoadoutDeckStep(p, &m_visit, dt);
  LoadoutAdvance(&s_queue, dt);
  qVidPresent();
  return 0;
}

void CQLoadoutSubState::Exit() {
  FinishDeck(this);
  if (m_dialog) {
    qVidLockBack();
    m_dialog->SetActive(0);
    qVidUnlockBack();
  }
  qInKbdFlush();
  qInCmdMapPop();
  FrontEndRestoreSwap(m_savedBufferSwap);
  CamSetViewType(m_viewType);
  if (g_veh.player) CamSnapToVehicle(g_veh.player);
  HudSelectView(m_hudView);
  HudShow();
  std::printf("loadout: takeoff\n");
  std::fflush(stdout);
}

CQLoadoutSubState& LoadoutSubState() { return s_loadout; }

void PushLoadoutScreen() {
  CVehicle* p = g_veh.player;
  CQGameApp* app = qGameApp();
  // Without a state stack (a vehicle test) there is no deck to show.
  if (!p || p->destroyed || g_veh.loadoutOpen || !app) return;
  s_loadout.m_hudView = HudGetViewId();
  s_loadout.m_viewType = CamGetViewType();
  g_veh.loadoutOpen = 1;
  app->RequestPush(&s_loadout, 0);
}
