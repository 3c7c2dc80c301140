// The loadout on deck.
#include "fe_loadout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Vexlan2App.h"
#include "config.h"
#include "generators.h"
#include "hud.h"
#include "hud_combat.h"
#include "hud_objlist.h"
#include "mission.h"
#include "mission_clock.h"
#include "mission_options.h"
#include "objectives.h"
#include "qClass.h"
#include "qEffAnim.h"
#include "qInput.h"
#include "qModelDI.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "reinforcements.h"
#include "sound_cue.h"
#include "veh_start.h"
#include "veh_target.h"
#include "vehicle.h"
#include "weapon.h"

namespace {

// The one deck state, kept for the whole program. PushLoadoutScreen writes the flight's views into
// it before asking for the push, and LoadoutLaunch reads them back through ChooseViews at
// take-off.
CQLoadoutSubState s_loadout;
LoadoutQueue s_queue;

// The two counts become counts[0] and counts[1] of the VehLoadStation call.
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
// Rows of kChoices have room for five entries and the unfilled ones are zero, which would read as
// weapon 0. These counts keep a choice inside the filled part, so they must change together with
// the table.
const int kChoiceCounts[LOADOUT_POSITIONS] = {2, 4, 4, 5, 4};
// Per position, the choices 1 to n that the ammunition mode closes.
const int kStationChoices[LOADOUT_POSITIONS] = {2, 4, 3, 5, 3};
// Five position choices, then the choice for both guns, indexed by LOADOUT_AIR_TO_AIR and
// LOADOUT_AIR_TO_GROUND. In the second preset position 1 has choice 4, which is kChoices[1][3]:
// weapon 14, counts 1 and 1.
const LoadoutPreset kPresets[2] = {{{1, 1, 1, 1, 1}, 0}, {{1, 4, 2, 4, 2}, 1}};
const char* const kPresetNames[2] = {"AIR_TO_AIR", "AIR_TO_GROUND"};
// The 3-D window on the page, from the page's corner.
constexpr int kWindowX = 6, kWindowY = 5, kWindowW = 320, kWindowH = 240;
// Starts at 1, so the first visit stands before the mission's start: WorldStep skips the mission's
// steps and ChooseViews takes the default view. OnTakeoff clears it.
uint8_t s_worldPaused = 1;
// Where the turntable turns to: the changed pylon, or the jet's nose.
float s_yawTarget = 0.0f;
// The guns: per gun group, the weapon and rounds of choices 0 and 1.
const Choice kGuns[2][2] = {{{0, 1800, 0}, {1, 600, 0}}, {{2, 400, 0}, {3, 300, 0}}};
const float kGlow[3] = {1.0f, 0.2f, 0.2f};
// The order is the meaning: entries 0 to 4 are the positions, 5 and 6 the guns, and OnGroup,
// ApplyGuns and OnPreset index the groups by it.
const char* const kGroupNames[CLoadoutDialog::GROUPS] = {"POSITION_1", "POSITION_2", "POSITION_3", "POSITION_4",
                                                         "POSITION_5", "CANNON_1",   "CANNON_2"};

// The nodes are the live player's only: any other vehicle may be gone.
bool Live(const LoadoutQueue* q) { return q->vehicle && q->vehicle == g_veh.player; }

// Slots 0 to 2 take side 0 and slots 3 to 5 side 1. When the vehicle is not the live player the
// slots become null, which ForNodes skips.
void TakeNodes(const LoadoutQueue* q, StationChange* c) {
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 3; ++i)
      c->nodes[side * 3 + i] = Live(q) ? q->vehicle->stations.sides[c->position][side].models[i] : nullptr;
}

void ForNodes(StationChange* c, void (*op)(dwNode*, float), float value) {
  for (dwNode* n : c->nodes)
    if (n) op(n, value);
}

// The override has to be switched on as well as given a value; SetOpacityOff later returns the
// node to its own opacity.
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

// Replaces the stores and takes the new models' nodes, since the ones held before belong to the
// old stores. It uses q->vehicle unchecked, so the caller must have tested Live first, as Advance
// does.
void Load(const LoadoutQueue* q, StationChange* c) {
  const int before = NodeCount(*c);
  // Stations 0 and 1 are the guns, so position 0 is station 2 and position 4 is station 6.
  VehLoadStation(q->vehicle, c->position + 2, c->weapon, c->counts);
  TakeNodes(q, c);
  std::printf("loadout: station %d gets weapon %d x %d, %d stores for %d\n", c->position, c->weapon, c->counts[0],
              NodeCount(*c), before);
  std::fflush(stdout);
}

// Moves one change along its time line: fade out until 0.5 s, load, fade in until 1 s, glow dying
// away until 2 s. The stages are separate tests and not an else chain, so one long step runs
// through them all, loading on the way.
void Advance(LoadoutQueue* q, StationChange* c, float dt) {
  c->time += dt;
  if (!Live(q)) {
    // The vehicle is gone or no longer the player's, so the change ends without a load and without
    // touching its nodes.
    c->stage = 3;
    return;
  }
  if (c->stage == 0) {
    // At 0.25 s the old stores are half clear. A change that starts at -0.5 s would give values
    // above 1 here, but it holds no nodes to receive them.
    ForNodes(c, SetOpacity, c->time < 0.5f ? 1.0f - 2.0f * c->time : 0.0f);
    if (c->time < 0.5f) return;
    c->stage = 1;
    Load(q, c);
  }
  if (c->stage == 1) {
    // At 0.75 s the opacity is 0.5. The upper bound matters on a long step: at 5 s the formula
    // alone would give 9.
    const float value = std::min(2.0f * c->time - 1.0f, 1.0f);
    ForNodes(c, SetOpacity, value);
    ForNodes(c, SetGlow, 1.0f);
    if (c->time < 1.0f) return;
    c->stage = 2;
    ForNodes(c, SetOpacityOff, 0.0f);
  }
  if (c->stage == 2) {
    // The glow falls from 1 at 1 s to 0 at 2 s, so 1.25 s gives 0.75; the lower bound again serves
    // long steps.
    ForNodes(c, SetGlow, std::max(2.0f - c->time, 0.0f));
    if (c->time < 2.0f) return;
    c->stage = 3;
    ForNodes(c, SetGlowOff, 0.0f);
  }
}

// Closes the gap by shifting the later changes down, which keeps the queue in order of age. The
// index must be below count.
void Remove(LoadoutQueue* q, int index) {
  for (int i = index + 1; i < q->count; ++i) q->changes[i - 1] = q->changes[i];
  --q->count;
}

Vexlan2App& App() { return Vexlan2App::Get(); }

void Log(const char* format, const char* value) {
  std::printf(format, value);
  std::fflush(stdout);
}

// Every way off the deck ends here once: the choices loaded, no change left,
// the jet's weapons and health on the HUD, the deck's screen popped.
void LeaveDeck(CQLoadoutSubState* s) {
  // OnTakeoff, Update and Exit can each come here in the same visit; the flag makes the later
  // calls do nothing until Enter clears it.
  if (s->m_left) return;
  s->m_left = 1;
  // The flight's view comes back before the flight's views are chosen again.
  CfgSetRenderOrigin(s->m_render[0], s->m_render[1]);
  CfgSetRenderSize(s->m_render[2], s->m_render[3]);
  // Guns first, then the queued pylons, so that the weapon pick and the HUD feed below work from
  // the finished load.
  if (s->m_dialog) s->m_dialog->ApplyGuns();
  LoadoutFinishAll(&s_queue);
  if (CVehicle* p = g_veh.player) {
    VehShowCockpit(p, 0);
    VehPickFirstWeapons(p);
    VehFeedHud(p, g_veh.activeCount);
    HudSetHealth(LoadoutArmorFraction(p));
  }
  App().RequestPop(0);
  g_veh.loadoutOpen = 0;
}

// The views the flight goes on with: those before the deck on a later visit;
// after the mission's start, the options' default view.
void ChooseViews(const CQLoadoutSubState* s) {
  // At the first take-off the flag is still set here, because OnTakeoff clears it after
  // LoadoutLaunch. Clearing it earlier would bring back the saved views in place of the default
  // one.
  if (!s_worldPaused) {
    CamSetViewType(s->m_viewType);
    HudSelectView(s->m_hudView);
  } else if (CfgGetDefaultView()) {
    CamSetViewType(CAM_OUTSIDE);
    HudSelectView(1);
  } else {
    CamSetViewType(CAM_COCKPIT);
    HudSelectView(2);
  }
}

}  // namespace

LoadoutQueue& LoadoutChanges() { return s_queue; }

// A flying start plays the mission's midair sequence (or puts the jet at its
// start record); a start on the deck launches it with the site's sound.
void LoadoutLaunch(CVehicle* p) {
  const CQLoadoutSubState* s = &s_loadout;
  // The camera is moved only when it is watching this jet; a view of another vehicle is left as it
  // is.
  const bool viewed = g_veh.viewed == p;
  if (MissionPlayerStartMode() > 0) {
    if (qEffAnim* midair = qEffAnimFind("f18midair_start")) {
      qEffAnimStart(midair, nullptr, nullptr);
      Log("loadout: launch by %s\n", "f18midair_start");
    } else {
      CObjectiveSet& o = Mission().Objectives();
      o.startMode = 0;
      VehStartPlayer(&o.playerInit, MissionLaunchList(), 0, 0);
      Log("loadout: launch from %s\n", "the mission's start");
    }
    if (viewed) {
      CamSetViewType(CAM_OUTSIDE);
      CamSnapToVehicle(p);
      ChooseViews(s);
    }
    return;
  }
  if (viewed) {
    ChooseViews(s);
    CamSnapToVehicle(p);
    VehChooseView();
  }
  const char* sound = p->ProbeGround() == PHASE_CARRIER ? "carrier_launch_sg" : "runway_launch_sg";
  if (qSndEntry* e = qSndFindGroup(sound)) qSndPlay(e, 1.0f);
  Log("loadout: launch sound %s\n", sound);
}

// Choices count from 1 while the rows count from 0: position 2, choice 2 is kChoices[2][1], weapon
// 15 with counts 5 and 5. On false the outputs are left unwritten, so the result must be tested
// before they are used.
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

// Keeps at most one change per position. A first change takes the nodes now on the pylon so that
// they can fade; the weapons themselves are swapped later, in Advance.
void LoadoutStartChange(LoadoutQueue* q, CVehicle* v, int position, int weapon, int count, int count2) {
  if (position < 0 || position >= LOADOUT_POSITIONS) return;
  if (q->vehicle != v) LoadoutDropChanges();
  q->vehicle = v;
  StationChange c{position, weapon, {count, count2}, 0.0f, 0, {}};
  int pending = -1;
  for (int i = 0; i < q->count; ++i)
    if (q->changes[i].position == position) pending = i;
  if (pending >= 0) {
    // The stores of the pending change may be half faded or glowing, so they are hidden outright.
    // The new change holds no nodes and starts at -0.5 s, which leaves the pylon bare for one
    // second before its load at 0.5 s.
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
  // Backwards, because Remove shifts the later entries down; going forwards would skip the one
  // that moves into the freed place.
  for (int i = q->count - 1; i >= 0; --i)
    if (q->changes[i].stage == 3) Remove(q, i);
}

// Five seconds is past the 2 s end even for a change that starts at -0.5 s, which reaches 4.5 s,
// so each live change loads and finishes in this single step.
void LoadoutFinishAll(LoadoutQueue* q) { LoadoutAdvance(q, 5.0f); }

void LoadoutDropChanges() {
  s_queue.count = 0;
  s_queue.vehicle = nullptr;
}

void LoadoutDeckStep(CVehicle* v, DeckVisit* visit, float dt) {
  if (!v) return;
  // Equality counts too, so a jet at exactly full health still has its injuries healed.
  if (v->health <= v->maxHealth) {
    VehSetHealth(v, 1, v->maxHealth * dt * 0.025f);
    VehHealInjuries(v);
  }
  // The test comes before the step, so the last step may pass the capacity: with 10000 and a dt of
  // 0.1 s a step adds 30, and 9990 becomes 10020, a fraction of 1.002.
  if (v->fuel < v->fuelCapacity) v->fuel += v->fuelCapacity * dt * 0.03f;
  if (v->deckRepair < 1.0f) {
    // The bound makes the value land on exactly 1, which the equality test in
    // LoadoutRepairsComplete relies on.
    v->deckRepair = std::min(v->deckRepair + dt * 0.1f, 1.0f);
    visit->repaired = 1;
  }
  visit->timeOnDeck += dt;
  if (visit->timeOnDeck >= 5.0f && !visit->suppliesRefilled) {
    visit->suppliesRefilled = 1;
    v->chaffCount = v->chaffCapacity;
    v->flareCount = v->flareCapacity;
    HudStoresSetCount(7, static_cast<float>(v->chaffCount));
    HudStoresSetCount(8, static_cast<float>(v->flareCount));
  }
  // A network player is safe on deck only for a while.
  if (g_veh.multiplayer && visit->timeOnDeck >= 35.0f) v->invulnerable = 0;
}

bool LoadoutRepairsComplete(const CVehicle* v, const DeckVisit& visit) {
  // The repaired flag is set only by a step that found deckRepair below 1, so a jet that arrives
  // with its round already complete reports nothing.
  return v && visit.repaired && v->deckRepair == 1.0f;
}

// The comparison yields 0 or 1, so any other preset number gives the first entry and the index
// stays in the table.
const LoadoutPreset& LoadoutPresetFor(int preset) { return kPresets[preset == LOADOUT_AIR_TO_GROUND]; }

bool LoadoutChoiceOpen(int position, int choice, int ammoMode) {
  if (position < 0 || position >= LOADOUT_POSITIONS || choice < 0 || choice > kChoiceCounts[position]) return false;
  // With the ammunition mode on, position 2 loses choices 1 to 3 but keeps choice 4, since its
  // entry in kStationChoices is 3.
  return choice == 0 || choice > kStationChoices[position] || ammoMode == 0;
}

void LoadoutTimerText(float remaining, char out[16]) {
  // Adding a half before the cut rounds to the nearest second, and a negative time shows as zero.
  // 3725.6 becomes 3726 and prints as 01:02:06; hours wrap at 100 to keep two digits.
  const long s = std::max(0L, static_cast<long>(remaining + 0.5f));
  std::snprintf(out, 16, "%02ld:%02ld:%02ld", s / 3600 % 100, s % 3600 / 60, s % 60);
}

float LoadoutArmorFraction(const CVehicle* v) { return v->maxHealth > 0.0f ? v->health / v->maxHealth : 0.0f; }
float LoadoutFuelFraction(const CVehicle* v) { return v->fuelCapacity > 0.0f ? v->fuel / v->fuelCapacity : 0.0f; }

// Each step is an eighth of pi: position 0 turns by half of pi, position 3 by an eighth. Position
// 4 lies to the other side of the nose, at minus a sixteenth of pi.
float LoadoutLookAt(int position) { return position < 4 ? (4 - position) * 0.3926991f : -0.19634955f; }

void SetLoadoutWorldPaused(int paused) { s_worldPaused = paused ? 1 : 0; }
int LoadoutWorldPaused() { return s_worldPaused; }

// ---------------------------------------------------------------------------
// The dialog.

void CLoadoutGroup::OnClick() {
  // OnGroup leads to ApplyPosition, which reads the group's selection at once, so the selection
  // must already be made when this click arrives.
  if (m_owner) m_owner->OnGroup(m_index);
  CQ2DRadioGroup::OnClick();
}

void CLoadoutGroup::ShowClosed() {
  for (int i = 0; i < m_count; ++i)
    if (m_items[i] && !m_items[i]->m_enabled) m_items[i]->UpdateState();
}

void CLoadoutPresetBox::OnClick() {
  if (!m_enabled) return;
  if (m_owner) m_owner->OnPreset(m_preset);
  // OnPreset has already set the marks of both boxes, so the click goes on to CQ2DButton and
  // passes over CQ2DCheckBox's own handling.
  CQ2DButton::OnClick();
}

void CLoadoutGauge::Show(float fraction) {
  SetFraction(fraction);
  // The percentage is cut, not rounded: 0.999 shows as 99%.
  if (!m_normalLabels.empty()) m_normalLabels[0]->Printf("%d%%", static_cast<int>(fraction * 100.0f));
}

CLoadoutDialog::CLoadoutDialog() {
  const int mode = CfgGetVMode();
  m_offset = mode == 6 ? q2DScreenOffset{112, 60} : q2DScreenOffsetForMode(mode);
  m_takeoff.SetHandler(this, &CLoadoutDialog::OnTakeoff);
  qRdrNode* tree = LoadDefinition(kDialogFile, "LOADOUT", 0);
  // Without the definition the groups and preset boxes keep a null owner, which their OnClick
  // tests for.
  if (!tree) return;
  BindControl(tree, &m_takeoff, "TAKEOFF");
  for (int i = 0; i < GROUPS; ++i) {
    m_groups[i].m_owner = this;
    m_groups[i].m_index = i;
    BindControl(tree, &m_groups[i], kGroupNames[i]);
  }
  for (int i = 0; i < 2; ++i) {
    m_presets[i].m_owner = this;
    m_presets[i].m_preset = i;
    BindControl(tree, &m_presets[i], kPresetNames[i]);
  }
  BindControl(tree, &m_armor, "ARMOR");
  // The text reaches Printf as its format, so the doubled sign prints as one: "Armor 000%".
  LoadGauge(&m_armor, "Armor 000%%");
  BindControl(tree, &m_fuel, "FUEL");
  LoadGauge(&m_fuel, "Fuel 000%%");
  BindPrimitive(tree, &m_timer, "MISSTIMER");
  EndDefinition(tree);
}

CLoadoutDialog::~CLoadoutDialog() { RemoveAll(); }

void CLoadoutDialog::LoadGauge(CLoadoutGauge* gauge, const char* initial) {
  if (!gauge->m_normalLabels.empty()) {
    CQ2DFlashText* label = gauge->m_normalLabels[0];
    const RenderRect restore{label->GetX(), label->GetY(), label->GetX() + 20, label->GetY() + 10};
    label->SetBackground(BackgroundCapture(), &restore);
    label->Printf(initial);
  }
  gauge->SetValue(0.0f);
}

void CLoadoutDialog::Refresh() {
  const CVehicle* p = g_veh.player;
  const int ammoMode = MissionOptions().ammoMode;
  for (int k = 0; k < LOADOUT_POSITIONS; ++k) {
    CLoadoutGroup& g = m_groups[k];
    // Starts at 1 because choice 0, the empty pylon, is open in either mode.
    for (int choice = 1; choice < g.m_count; ++choice) {
      g.Item(choice)->m_enabled = LoadoutChoiceOpen(k, choice, ammoMode);
      g.Item(choice)->UpdateState();
    }
    int chosen = 0;
    // Without a player the slot is -1, which matches no weapon in the table, so the position shows
    // choice 0.
    const int slot = p ? p->stations.table[k + 2] : -1;
    for (int choice = 1; choice <= kChoiceCounts[k] && choice < g.m_count; ++choice)
      if (kChoices[k][choice - 1].weapon == slot && g.Item(choice)->m_enabled) chosen = choice;
    // A weapon whose choice is closed shows as choice 0, and as TAKEOFF applies the shown choices,
    // that pylon is then emptied.
    g.Select(chosen);
  }
}

void CLoadoutDialog::ShowTimer() {
  CMissionClock& clock = MissionClock();
  m_timer.SetVisible(clock.IsRunning());
  if (!clock.IsRunning()) return;
  char text[16];
  LoadoutTimerText(clock.GetRemaining(), text);
  // The text changes once a second at most in normal running, so frames with the same text skip
  // the print.
  if (std::strcmp(text, m_timer.GetString()) != 0) m_timer.Printf("%s", text);
}

void CLoadoutDialog::ApplyPosition(int k) {
  const int choice = m_groups[k].GetSelected();
  const CQ2DRadioButton* item = m_groups[k].Item(choice);
  // These are the choices LoadoutChoiceOpen leaves open in either mode, so they pass without a
  // look at the button. The others need their button present and enabled.
  const bool always = choice == 0 || choice > kStationChoices[k];
  int weapon, counts[2];
  if (LoadoutChoice(k, choice, &weapon, counts) && (always || (item && item->m_enabled))) {
    // The mission keeps the choice: the next start of the jet loads it.
    Mission().Objectives().stationWeapons[k + 2] = weapon;
    LoadoutStartChange(&s_queue, g_veh.player, k, weapon, counts[0], counts[1]);
  }
  // The pilot looks at the pylon clicked, whether it changes or not.
  s_yawTarget = LoadoutLookAt(k);
}

void CLoadoutDialog::ApplyAllPositions() {
  for (int k = 0; k < LOADOUT_POSITIONS; ++k) ApplyPosition(k);
  // Each ApplyPosition call turned the view to its own pylon; without this it would rest on the
  // last one.
  s_yawTarget = 0.0f;
}

// Loads the guns straight away, with no fade and no place in the queue. It runs from LeaveDeck, so
// a click on a gun group changes the jet only on leaving. Gun 1 with choice 1 gets weapon 3 with
// 300 rounds.
void CLoadoutDialog::ApplyGuns() {
  for (int gun = 0; gun < 2; ++gun) {
    const int choice = m_groups[5 + gun].GetSelected();
    // With no usable selection the gun keeps its weapon and rounds.
    if (choice < 0 || choice > 1) continue;
    const Choice& c = kGuns[gun][choice];
    const int rounds[2] = {c.count, 0};
    Mission().Objectives().stationWeapons[gun] = c.weapon;
    VehLoadStation(g_veh.player, gun, c.weapon, rounds);
  }
}

void CLoadoutDialog::OnGroup(int index) {
  // A single choice may differ from either preset, so both marks go, for gun clicks as well.
  for (CLoadoutPresetBox& box : m_presets) box.SetChecked(0);
  if (index < LOADOUT_POSITIONS) ApplyPosition(index);
}

void CLoadoutDialog::OnPreset(int preset) {
  m_presets[preset].SetChecked(1);
  m_presets[1 - preset].SetChecked(0);
  const LoadoutPreset& choices = LoadoutPresetFor(preset);
  m_groups[5].Select(choices.guns);
  m_groups[6].Select(choices.guns);
  for (int k = 0; k < LOADOUT_POSITIONS; ++k) {
    const CQ2DRadioButton* item = m_groups[k].Item(choices.positions[k]);
    // A closed choice leaves the position's selection as it was. In the guns-only mode that holds
    // for the five positions in both presets, so a preset then changes just the guns.
    if (item && item->m_enabled) m_groups[k].Select(choices.positions[k]);
  }
  ApplyAllPositions();
  Log("loadout: preset %s\n", kPresetNames[preset]);
}

// The order matters: the shown choices are queued, LeaveDeck finishes the queue and restores the
// 3-D view, and only then is the jet launched. The world is released last because ChooseViews
// still needs the paused flag during the launch.
void CLoadoutDialog::OnTakeoff() {
  ApplyAllPositions();
  Log("loadout: %s\n", "TAKEOFF");
  CVehicle* p = g_veh.player;
  LeaveDeck(&s_loadout);
  if (LoadoutRepairsComplete(p, s_loadout.m_visit)) {
    HudMessage(4109, 3.0f);
    Log("loadout: %s\n", "repairs complete");
  }
  if (p) {
    LoadoutLaunch(p);
    // Ends the protection PushLoadoutScreen gave, unless the 35 seconds on deck have already ended
    // it.
    if (g_veh.multiplayer) p->invulnerable = 0;
  }
  HudInsetSetTitle(7);
  HudObjListSelectNearest();
  SetLoadoutWorldPaused(0);
}

// ---------------------------------------------------------------------------
// The sub-state.

namespace {
// The flight's last picture goes black before the page comes up, on the
// card as well: the software tint paints the back buffer itself.
void PaintBlack() {
  // The previous setting is kept and put back after the present, so the flight's renderer is
  // unchanged.
  const int hardware = qVidSetHardware(0);
  qVidLockBack();
  qRndrSetEffectTarget(qVidBackPixels(), qVidBackWidth(), qVidBackHeight(), qVidBackPitch());
  qRndrSetTint(qVidPackRGB(0, 0, 0), nullptr, 1.0);
  qRndrApplyTint();
  qRndrClearTint();
  qVidUnlockBack();
  qVidPresent();
  qVidSetHardware(hardware);
}

// The mission's own music is picked and held paused, for the flight to play.
void CueMissionMusic() {
  int campaign = 0, mission = 0;
  if (!Mission().GetLoadedMission(&campaign, &mission)) return;
  char list[16];
  // Campaign 2, mission 5 gives the list name "c2m5".
  std::snprintf(list, sizeof list, "c%dm%d", campaign, mission);
  qSndCdPlay(qSndCdPickTrack(list), 6);
  qSndCdPause();
}
}  // namespace

CQLoadoutSubState::~CQLoadoutSubState() {
  delete m_dialog;
  m_dialog = nullptr;
}

int CQLoadoutSubState::Enter() {
  PaintBlack();
  m_left = 0;
  // A fresh record for each visit: chaff and flares can be refilled again, and the repair report
  // counts this visit's work alone.
  m_visit = DeckVisit{};
  s_yawTarget = 0.0f;
  m_savedBufferSwap = FrontEndTakeSwap();
  // An empty command map lies on top during the visit; Exit pops it, so the push and the pop must
  // stay paired.
  qInCmdMapPush(nullptr);
  qInCmdMapClear();
  // The inset camera has no place on the page.
  CamSetInsetMode(0);
  m_insetWasOpen = HudInsetClose();
  HudHide();
  CamSetViewType(CAM_TURNTABLE);
  CamSnapToVehicle(g_veh.player);
  VehShowCockpit(g_veh.player, 1);
  // The dialog outlives the visit, so the gun choices stand from the last one. Refresh then brings
  // the pylons into line with the jet and the current ammunition mode.
  if (!m_dialog) m_dialog = new CLoadoutDialog;
  FrontEndActivate(m_dialog, &m_dialog->m_cursor);
  m_dialog->Refresh();
  const CfgViewRect* render = CfgGetRender();
  // Must be read before the size is changed below, as LeaveDeck restores the flight's view from
  // these four values.
  m_render[0] = render->x, m_render[1] = render->y, m_render[2] = render->width, m_render[3] = render->height;
  CfgSetRenderSize(kWindowW, kWindowH);
  // At 320x240 the view is the whole render buffer, doubled onto the page.
  if (CfgGetVMode() == 3) CfgSetRenderOrigin(0, 0);
  else CfgSetRenderOrigin(m_dialog->Offset().x + kWindowX, m_dialog->Offset().y + kWindowY);
  // The snap to the jet brought the default inset mode back.
  CamSetInsetMode(0);
  // The turntable circles the jet over deck and sea alike: no zone of the
  // ground under the camera may hide the rest of the scene.
  dModSetSurfaceFilterMode(0);
  std::printf("loadout: on deck, the jet in a %dx%d window at (%d, %d), zone filter %d%s\n", kWindowW, kWindowH,
              CfgGetRender()->x, CfgGetRender()->y, dModGetSurfaceFilterMode(),
              m_insetWasOpen ? ", the inset closed" : "");
  std::fflush(stdout);
  return 1;
}

void CQLoadoutSubState::WorldStep(float dt) {
  CVehicle* p = g_veh.player;
  g_cam.turntableTarget = s_yawTarget;
  CamUpdate(g_veh.viewed ? g_veh.viewed : p);
  CamRenderScene(1);
  // The camera and the scene go on while the world is paused, so the turntable and the store
  // changes still show; the mission's own steps wait for the first take-off.
  if (s_worldPaused) return;
  GeneratorsUpdate();
  Reinforcements().Update();
  WpnUpdateTargets();
  SndCueTick(dt);
  DecoyExpireAll();
  if (p && p->state != VEH_STATE_DEAD) Mission().UpdateObjectives(dt);
}

// The jet's view into its window, then the whole page over it: the page's
// picture leaves the window clear.
void CQLoadoutSubState::DrawPage(float dt) {
  const bool hardware = qVidHardware() != 0;
  // With hardware the window alone is cleared and the scene drawn before the render lock is taken
  // for the page; in software the scene and the page share one lock of the back buffer.
  if (hardware) {
    const CfgViewRect* r = CfgGetRender();
    const QVidRect window{r->x, r->y, r->x + r->width, r->y + r->height};
    qVidClearRender(&window);
    WorldStep(dt);
    qRndrGlowClear();
    qVidLockRender();
  } else {
    qVidLockBack();
    WorldStep(dt);
  }
  const RenderRect screen{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  // The page reaches beyond the 3-D window, so the clip is opened to the whole display before it
  // is drawn.
  qRndrSetClip(&screen);
  for (CLoadoutGroup& g : m_dialog->m_groups) g.ShowClosed();
  m_dialog->InvalidateAll();
  m_dialog->Update(dt);
  if (hardware) qVidUnlockRender();
  else qVidUnlockBack();
}

int CQLoadoutSubState::Update() {
  qInPoll(0);
  CVehicle* p = g_veh.player;
  // The visit also ends without TAKEOFF when the jet is lost or the mission is over; the camera
  // then goes to the cockpit if it was watching the jet.
  if (!p || p->destroyed || Mission().IsOver()) {
    LeaveDeck(this);
    if (p && g_veh.viewed == p) {
      CamSetViewType(CAM_COCKPIT);
      CamSnapToVehicle(p);
      VehChooseView();
    }
    return 0;
  }
  const float dt = qUtlGameDelta();
  // Taken before the repair step, so the step that lifts the health past its maximum still reaches
  // the armour bar.
  const bool repairing = p->health <= p->maxHealth;
  LoadoutDeckStep(p, &m_visit, dt);
  if (repairing) m_dialog->m_armor.Show(LoadoutArmorFraction(p));
  m_dialog->m_fuel.Show(LoadoutFuelFraction(p));
  m_dialog->ShowTimer();
  // Before the drawing, so the frame shows this step's fades and newly loaded stores.
  LoadoutAdvance(&s_queue, dt);
  DrawPage(dt);
  qVidPresent();
  return 0;
}

void CQLoadoutSubState::Exit() {
  // Does nothing after TAKEOFF; it covers a state that is taken off the stack in another way.
  LeaveDeck(this);
  if (m_dialog) {
    qVidLockBack();
    m_dialog->SetActive(0);
    qVidUnlockBack();
  }
  CamSetFreeLook(0);
  qInKbdFlush();
  qInCmdMapPop();
  FrontEndRestoreSwap(m_savedBufferSwap);
  HudShow();
  if (m_insetWasOpen) HudInsetReopen();
  CueMissionMusic();
  std::printf("loadout: takeoff\n");
  std::fflush(stdout);
}

CQLoadoutSubState& LoadoutSubState() { return s_loadout; }

void PushLoadoutScreen() {
  CVehicle* p = g_veh.player;
  CQGameApp* app = qGameApp();
  // Without a state stack (a vehicle test) there is no deck to show.
  if (!p || p->destroyed || g_veh.loadoutOpen || !app) return;
  // A carrier that is no longer whole has no deck to stand on.
  const dwNode* healthy = g_veh.carrierHealthy;
  if (p->flightPhase == PHASE_CARRIER && !(healthy && (healthy->flags & dwFlag::active))) return;
  // Both views are saved before the lines below replace them; ChooseViews brings them back on a
  // later visit.
  s_loadout.m_hudView = HudGetViewId();
  s_loadout.m_viewType = CamGetViewType();
  CamSetViewType(CAM_OUTSIDE);
  CamSnapToVehicle(p);
  HudSelectView(0);
  CamSetInsetMode(CamGetInsetMode());
  // Set before the push is requested, so a second call in the meantime returns at the test above.
  // LeaveDeck clears it.
  g_veh.loadoutOpen = 1;
  if (g_veh.multiplayer) p->invulnerable = 1;
  // The flight fades out under a black tint until the page is up.
  q2DOverlayTint(qVidPackRGB(0, 0, 0), 1.0);
  app->RequestPush(&s_loadout, 0);
}
