// The instant-action screens: the theatre page with FIGHT, and the player and
// enemy option pages drawn over it. The three dialogs are made on first use
// and kept, so the choices stand until the program ends; they reach the
// mission only when mission 99 loads (ApplyInstantActionEnemies).
#pragma once
#include <cstdint>

#include "frontend.h"
#include "mission_options.h"
#include "qTwoDText.h"

enum { IA_THEATRES = 3, IA_ENEMY_BOXES = 7, IA_RECORD_INTS = 11 };

// The module's record; its first int is the theatre (0 Siberia, 1 Iraq, 2 Colombia).
int32_t* InstantActionRecord();
int InstantActionTheatre();

// Whether the enemy box (0 to 6) may be chosen in the theatre.
bool IaBoxAvailable(int theatre, int box);
// The vehicle type a checked box adds; `highest` at the top skill and quantity.
const char* IaEnemyTypeName(int box, bool highest);
// The enemy-type rule: with type 0 every available box checked and all
// disabled; otherwise none checked and exactly the available ones enabled.
struct IaBoxLook {
  bool checked[IA_ENEMY_BOXES];
  bool enabled[IA_ENEMY_BOXES];
};
IaBoxLook IaEnemyTypeRule(int theatre, int enemyType);

struct IaPlayerChoices {
  int ord, fuel, time, action;
};
struct IaEnemyChoices {
  int type, qty, skill, ground;
  bool checked[IA_ENEMY_BOXES];
};
// The choices into the record; a value outside those offered leaves its field.
void IaApplyPlayerOptions(const IaPlayerChoices& c, CMissionOptions& o);
void IaApplyEnemyOptions(const IaEnemyChoices& c, CMissionOptions& o);
// Called by the load of mission 99: the pages' choices (of those pages that
// were opened) into the mission options.
void ApplyInstantActionEnemies();

class CIAFDialog;

// A theatre's rectangle on the page: hover lights it, a click selects it.
class CIATheatreTrap : public CQ2DMouseTrap {
 public:
  enum { SELECTED = 0, HOVER = 1, NORMAL = 2 };
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void OnClick() override;

  CIAFDialog* m_owner = nullptr;
  int m_theatre = 0;
  int m_state = NORMAL;
};

class CIAFDialog : public CFullScreenDialog {
 public:
  CIAFDialog();
  ~CIAFDialog() override;
  int Update(float dt) override;

  void Select(int theatre);
  void OnFight();
  void OnMainMenu();
  void OnPlayerOptions();
  void OnEnemyOptions();

  // A theatre's two looks: 0 normal, 1 rollover.
  struct Look {
    CQ2DBitmap picture;
    CQ2DText text;
  };
  CQ2DHandlerButton<CIAFDialog> m_fight, m_mainMenu, m_playerOptions, m_enemyOptions;
  CIATheatreTrap m_traps[IA_THEATRES];
  Look m_looks[IA_THEATRES][2];

 private:
  void OpenOptionsPage();
};

class CIASub1Dialog : public CFullScreenDialog {
 public:
  CIASub1Dialog();
  ~CIASub1Dialog() override;
  IaPlayerChoices Choices() const;

  CBackButton m_back;
  CQ2DCycleButton m_ord, m_fuel, m_time, m_action;
};

class CIASub2Dialog;

// ENEMY_TYPE: the enemy-type rule follows each step of the cycle.
class CIAEnemyTypeCycle : public CQ2DCycleButton {
 public:
  void OnClick() override;
  CIASub2Dialog* m_owner = nullptr;
};

class CIASub2Dialog : public CFullScreenDialog {
 public:
  CIASub2Dialog();
  ~CIASub2Dialog() override;
  IaEnemyChoices Choices() const;
  // The enemy-type rule for the chosen theatre, shown on the boxes.
  void ApplyTypeRule();

  CBackButton m_back;
  CIAEnemyTypeCycle m_enemyType;
  CQ2DCycleButton m_enemyQty, m_enemySkill, m_groundTargets;
  CQ2DCheckBox m_enemies[IA_ENEMY_BOXES];
};

// The three sub-states share their shape: a kept dialog and the saved swap.
template <class Dialog>
class CQIAPageSubState : public CQGameState {
 public:
  explicit CQIAPageSubState(const char* name) : CQGameState(name) {}
  ~CQIAPageSubState() override { Destroy(); }
  int Enter() override;
  int Update() override;
  void Exit() override;
  void Pause(int param) override;
  void Resume(int param) override;
  void Destroy() {
    delete m_dialog;
    m_dialog = nullptr;
  }

  Dialog* m_dialog = nullptr;  // kept from the first visit
  int m_savedBufferSwap = 0;
};

CQIAPageSubState<CIAFDialog>& InstantActionSubState();
CQIAPageSubState<CIASub1Dialog>& InstantActionSub1State();
CQIAPageSubState<CIASub2Dialog>& InstantActionSub2State();
void DestroyIAFDialog();
void DestroyIAFSub1Dialog();
void DestroyIAFSub2Dialog();
