// The loadout on deck: the player's stations and guns chosen while the jet
// stands on the carrier or the runway, each change shown on the jet as its
// stores fade out, the new ones fade in and glow, then TAKEOFF.
#pragma once
#include <cstdint>

#include "frontend.h"

struct CVehicle;
struct dwNode;

// A station change in progress: the stores of one position fade out, are
// replaced, fade in and glow.
struct StationChange {
  int position;        // 0 to 4
  int weapon;          // -1 empties the position
  int counts[2];
  float time;          // seconds
  int stage;           // 0 fade out, 1 fade in, 2 glow, 3 done
  dwNode* nodes[6];    // left then right store models, null when absent
};

enum { LOADOUT_MAX_CHANGES = 8, LOADOUT_POSITIONS = 5 };

// The queue of changes and the vehicle whose nodes they hold. Only that
// vehicle's nodes are touched, and only while it is the live player.
struct LoadoutQueue {
  StationChange changes[LOADOUT_MAX_CHANGES];
  int count = 0;
  CVehicle* vehicle = nullptr;
};

LoadoutQueue& LoadoutChanges();
// Starts a change; a pending change of the same position is dropped at once
// and the new one starts half a second back, with no nodes to fade.
void LoadoutStartChange(LoadoutQueue* q, CVehicle* v, int position, int weapon, int count, int count2);
// Advances every change by dt and removes the finished ones.
void LoadoutAdvance(LoadoutQueue* q, float dt);
// Finishes every change now (a long step).
void LoadoutFinishAll(LoadoutQueue* q);
// Forgets every change without touching a node: the vehicle is going away.
void LoadoutDropChanges();

// A visit to the deck: the jet is repaired (full from nothing in 40 s), its
// injuries healing as the health comes back past them, and refuelled (3 % of
// its capacity a second), and after 5 s its chaff and
// flares are refilled, once a visit. The jet's round of repairs takes 10 s;
// the visit that completes it tells the pilot at take-off.
struct DeckVisit {
  float timeOnDeck = 0.0f;
  int suppliesRefilled = 0;
  int repaired = 0;
};
void LoadoutDeckStep(CVehicle* v, DeckVisit* visit, float dt);
// Whether the take-off after this visit reports the repairs complete.
bool LoadoutRepairsComplete(const CVehicle* v, const DeckVisit& visit);

// The presets: the choice each gives every position, and both guns' choice.
enum { LOADOUT_AIR_TO_AIR = 0, LOADOUT_AIR_TO_GROUND = 1 };
struct LoadoutPreset {
  int positions[LOADOUT_POSITIONS];
  int guns;
};
const LoadoutPreset& LoadoutPresetFor(int preset);
// Whether a position's choice is open: the station choices are closed in the
// ammunition mode (guns only), except choice 4 of positions 3 and 5, which
// with choice 0 is always open.
bool LoadoutChoiceOpen(int position, int choice, int ammoMode);
// The remaining mission time as "hh:mm:ss", to the nearest second.
void LoadoutTimerText(float remaining, char out[16]);
// The jet's armour and fuel as gauge fractions (0 without a maximum); the
// fuel's may exceed 1.
float LoadoutArmorFraction(const CVehicle* v);
float LoadoutFuelFraction(const CVehicle* v);

int LoadoutWorldPaused();
// The turntable's angle that shows a position's pylon (0 to 4); after all
// positions at once the view turns back to the nose.
float LoadoutLookAt(int position);

// A radio group that reports its clicks to the dialog with its index.
class CLoadoutDialog;
class CLoadoutGroup : public CQ2DRadioGroup {
 public:
  void OnClick() override;
  // The closed choices in their closed look, which a selection or the
  // pointer passing over them paints over.
  void ShowClosed();
  CLoadoutDialog* m_owner = nullptr;
  int m_index = 0;   // 0 to 4 the positions, 5 and 6 the guns
};

// A preset box: a click checks it, clears the other and applies its choices.
class CLoadoutPresetBox : public CQ2DCheckBox {
 public:
  void OnClick() override;
  CLoadoutDialog* m_owner = nullptr;
  int m_preset = 0;
};

// A gauge: a click only moves it, the next frame shows the jet's value again.
class CLoadoutGauge : public CQ2DSlider {
 public:
  void OnClick() override { ClickToSet(); }
  // The fraction on the bar (kept within it) and "%d%%" on the label.
  void Show(float fraction);
};

class CLoadoutDialog : public CFullScreenDialog {
 public:
  enum { GROUPS = 7 };
  CLoadoutDialog();
  ~CLoadoutDialog() override;

  void OnTakeoff();
  void OnGroup(int index);
  void OnPreset(int preset);
  // Every position's choice 0, the station choices opened or closed by the
  // ammunition mode, then each position's current weapon where it is open;
  // the guns keep their choice.
  void Refresh();
  void ApplyPosition(int position);
  void ApplyAllPositions();
  void ApplyGuns();
  // The mission timer while the clock runs, hidden otherwise.
  void ShowTimer();

  CQ2DHandlerButton<CLoadoutDialog> m_takeoff;
  CLoadoutGroup m_groups[GROUPS];
  CLoadoutPresetBox m_presets[2];  // AIR_TO_AIR, AIR_TO_GROUND
  CLoadoutGauge m_armor, m_fuel;
  CQ2DText m_timer;                 // MISSTIMER

 private:
  void LoadGauge(CLoadoutGauge* gauge, const char* initial);
};

class CQLoadoutSubState : public CQGameState {
 public:
  CQLoadoutSubState() : CQGameState("CQLoadoutSubState") {}
  ~CQLoadoutSubState() override;
  int Enter() override;
  int Update() override;
  void Exit() override;

  CLoadoutDialog* m_dialog = nullptr;  // made on the first entry, kept
  int m_savedBufferSwap = 0;
  int m_hudView = 0, m_viewType = 0;   // before the deck
  int m_render[4] = {0, 0, 0, 0};      // the 3-D view's x, y, width, height on entry
  int m_left = 0;                      // set by TAKEOFF or the end on deck
  int m_insetWasOpen = 0;              // the HUD inset, closed for the visit
  DeckVisit m_visit;

 private:
  // The world around the deck: the jet's view into its window on the page,
  // and the mission's own steps unless the world stands still.
  void WorldStep(float dt);
  void DrawPage(float dt);
};

CQLoadoutSubState& LoadoutSubState();
// TAKEOFF's launch of the jet: from the deck with the site's sound, or, in a
// mission whose start is still to come, from the mission's start in the air.
void LoadoutLaunch(CVehicle* p);
// The weapon and counts of a position's choice (0 empties it); false for a
// choice beyond the position's list.
bool LoadoutChoice(int position, int choice, int* weapon, int counts[2]);
