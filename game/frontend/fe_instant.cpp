// The instant-action screens: the theatre page and its two option pages.
#include "fe_instant.h"

#include <cstdio>
#include <type_traits>

#include "Vexlan2App.h"
#include "config.h"
#include "hud.h"
#include "mission.h"
#include "qInput.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "states.h"

namespace {

// Sets up an instant-action sortie on a theatre page and two option pages, then starts it. A click
// on a theatre writes s_record[0], from which the enemy page works out its boxes and OnFight the
// campaign. Each page is a sub-state that keeps its dialog after Exit, so
// ApplyInstantActionEnemies can still read the choices into the mission options. OnFight compares
// the choice with the loaded mission and restarts, continues or loads accordingly.
enum : unsigned { TEXT_SIBERIA = 13593, TEXT_COLOMBIA = 13594, TEXT_IRAQ = 13595, TEXT_LOADING = 16409 };

// Element 0 is the theatre's index. InstantActionRecord hands out the array itself, so a caller's
// writes land here.
int32_t s_record[IA_RECORD_INTS] = {0, 0, 0, 1, 1, 2, 1, 1, 5, 0, 0};
// Set by OnFight over a paused flight; the theatre page's next Update clears it.
int s_skipNextPresent = 0;

CQIAPageSubState<CIAFDialog> s_theatrePage("CQIAFSubState");
CQIAPageSubState<CIASub1Dialog> s_playerPage("CQIAF_SUB1");
CQIAPageSubState<CIASub2Dialog> s_enemyPage("CQIAF_SUB2");

// The order Siberia, Iraq, Colombia is shared by the keys, the texts and the available flags, and
// index + 1 is the campaign number. The text numbers run in another order, hence the table.
const char* const kTheatreKeys[IA_THEATRES] = {"SIBERIA", "IRAQ", "COLOMBIA"};
const unsigned kTheatreTexts[IA_THEATRES] = {TEXT_SIBERIA, TEXT_IRAQ, TEXT_COLOMBIA};

// One row per enemy box. IaApplyEnemyOptions adds highestType instead of type at the top settings;
// where no stronger variant is listed, both names are the same.
struct EnemyBox {
  const char* type;
  const char* highestType;
  bool available[IA_THEATRES];  // Siberia, Iraq, Colombia
};
const EnemyBox kEnemyBoxes[IA_ENEMY_BOXES] = {
    {"commanche", "commanche", {true, true, true}},
    {"ka50", "nastyka50", {true, true, true}},
    {"harrier", "harrier", {true, true, false}},
    {"su25", "su25", {true, true, false}},
    {"nasty_f7", "supernasty_f7", {false, true, true}},
    {"nasty_mig29", "supernasty_mig29", {true, true, false}},
    {"enemyf18", "enemyf18", {true, true, true}},
};

// The format must hold exactly one integer conversion.
void Log(const char* format, int value) {
  std::printf(format, value);
  std::printf("\n");
  std::fflush(stdout);
}

Vexlan2App& App() { return Vexlan2App::Get(); }

void PlayDialogSound(const char* name) {
  // A sound that is not found is passed over silently.
  if (qSndEntry* sound = qSndFind(name)) qSndPlay(sound, 1.0f);
}

// A control and the labels it shows, drawn again over what the page drew.
void RedrawOnTop(CQ2DButton& button, float dt) {
  button.Invalidate();
  button.Update(dt);
  // Both label sets are walked, and hidden labels are skipped so that they are not painted over
  // the visible ones.
  for (auto* set : {&button.m_normalLabels, &button.m_rolloverLabels})
    for (CQ2DFlashText* label : *set)
      if (!label->IsHidden()) {
        label->Invalidate();
        label->Update(dt);
      }
}

}  // namespace

int32_t* InstantActionRecord() { return s_record; }
int InstantActionTheatre() { return s_record[0]; }

// Out-of-range arguments count as not available. Box 4, nasty_f7, is refused in theatre 0 and
// allowed in theatre 1.
bool IaBoxAvailable(int theatre, int box) {
  if (theatre < 0 || theatre >= IA_THEATRES || box < 0 || box >= IA_ENEMY_BOXES) return false;
  return kEnemyBoxes[box].available[theatre];
}

const char* IaEnemyTypeName(int box, bool highest) {
  if (box < 0 || box >= IA_ENEMY_BOXES) return nullptr;
  return highest ? kEnemyBoxes[box].highestType : kEnemyBoxes[box].type;
}

// With enemy type 0 the theatre's boxes are all checked and locked; with another type they start
// unchecked and can be clicked. A box the theatre lacks is neither checked nor enabled. In theatre
// 2, type 0 checks boxes 0, 1, 4 and 6.
IaBoxLook IaEnemyTypeRule(int theatre, int enemyType) {
  IaBoxLook look{};
  for (int b = 0; b < IA_ENEMY_BOXES; ++b) {
    const bool available = IaBoxAvailable(theatre, b);
    look.checked[b] = enemyType == 0 && available;
    look.enabled[b] = enemyType != 0 && available;
  }
  return look;
}

void IaApplyPlayerOptions(const IaPlayerChoices& c, CMissionOptions& o) {
  // An index outside 0 to 2 leaves the three ammunition fields as they were.
  switch (c.ord) {
    case 0: o.ammoMode = 1, o.ammo1 = o.ammo2 = 0; break;
    case 1: o.ammoMode = o.ammo1 = o.ammo2 = 0; break;
    case 2: o.ammoMode = 0, o.ammo1 = o.ammo2 = 1; break;
    default: break;
  }
  o.instantAction = c.action == 0;
  o.fuel = c.fuel != 0;
  o.noTimeLimit = c.time != 0;
  // The limit is written only when it applies; otherwise timeLimit keeps its old value beside
  // noTimeLimit.
  if (c.time == 0) o.timeLimit = 600.0f;
}

void IaApplyEnemyOptions(const IaEnemyChoices& c, CMissionOptions& o) {
  // Stays true only if neither the skill nor the quantity lowers it: skill 2 with quantity 2 gives
  // the highest types, skill 1 with quantity 2 the ordinary ones.
  bool highest = true;
  if (c.skill >= 0 && c.skill <= 2) {
    o.enemySkill = c.skill;
    if (c.skill < 2) highest = false;
  }
  if (c.qty == 0 || c.qty == 1) {
    o.enemyLevel = c.qty;
    highest = false;
  } else if (c.qty == 2) {
    o.enemyLevel = 2;
    // The top quantity also raises the skill by one step, up to 2, so the skill has to be stored
    // first: skill 0 with quantity 2 ends as 1. It does not bring back the highest types.
    if (o.enemySkill == 0 || o.enemySkill == 1) ++o.enemySkill;
  }
  switch (c.ground) {
    case 0: o.iaEnemy1 = o.iaEnemy2 = 1; break;
    case 1: o.iaEnemy1 = 1, o.iaEnemy2 = 0; break;
    case 2: o.iaEnemy1 = o.iaEnemy2 = 0; break;
    default: break;
  }
  // The old list goes first, so applying the choices again does not pile up types.
  o.FreeTypes();
  for (int b = 0; b < IA_ENEMY_BOXES; ++b)
    if (c.checked[b]) o.AddType(IaEnemyTypeName(b, highest));
}

void ApplyInstantActionEnemies() {
  CMissionOptions& o = MissionOptions();
  // A page without a dialog contributes nothing, and its options keep their present values.
  if (s_playerPage.m_dialog) IaApplyPlayerOptions(s_playerPage.m_dialog->Choices(), o);
  if (s_enemyPage.m_dialog) IaApplyEnemyOptions(s_enemyPage.m_dialog->Choices(), o);
}

// ---------------------------------------------------------------------------
// The theatre page.

void CIATheatreTrap::OnMouseEnter() {
  PlayDialogSound("snd_rollover");
  // The selected theatre keeps its state, so the pointer passing over it cannot take away its
  // highlight.
  if (m_state != SELECTED) m_state = HOVER;
}

void CIATheatreTrap::OnMouseLeave() {
  if (m_state != SELECTED) m_state = NORMAL;
}

void CIATheatreTrap::OnClick() {
  PlayDialogSound("snd_select");
  // A click on the theatre already selected only plays the sound.
  if (m_state != SELECTED && m_owner) m_owner->Select(m_theatre);
}

CIAFDialog::CIAFDialog() {
  m_fight.SetHandler(this, &CIAFDialog::OnFight);
  m_mainMenu.SetHandler(this, &CIAFDialog::OnMainMenu);
  m_playerOptions.SetHandler(this, &CIAFDialog::OnPlayerOptions);
  m_enemyOptions.SetHandler(this, &CIAFDialog::OnEnemyOptions);
  for (int t = 0; t < IA_THEATRES; ++t) {
    m_traps[t].m_owner = this;
    m_traps[t].m_theatre = t;
    m_traps[t].m_state = t == 0 ? CIATheatreTrap::SELECTED : CIATheatreTrap::NORMAL;
  }
  qRdrNode* tree = LoadDefinition(kDialogFile, "INSTANTACTION", 1);
  if (!tree) return;
  BindControl(tree, &m_fight, "FIGHT_BTN");
  BindControl(tree, &m_mainMenu, "MAINMENU_BTN");
  BindControl(tree, &m_playerOptions, "POPTS_BTN");
  BindControl(tree, &m_enemyOptions, "EOPTS_BTN");
  char key[48];
  for (int t = 0; t < IA_THEATRES; ++t) {
    // The keys are built from the theatre's name, such as SIBERIA_TRAP, SIBERIA_BITMAP_NORMAL and
    // SIBERIA_TEXT_ROLLOVER.
    std::snprintf(key, sizeof key, "%s_TRAP", kTheatreKeys[t]);
    BindPrimitive(tree, &m_traps[t], key);
    for (int look = 0; look < 2; ++look) {
      const char* form = look ? "ROLLOVER" : "NORMAL";
      std::snprintf(key, sizeof key, "%s_BITMAP_%s", kTheatreKeys[t], form);
      BindPrimitive(tree, &m_looks[t][look].picture, key);
      std::snprintf(key, sizeof key, "%s_TEXT_%s", kTheatreKeys[t], form);
      BindPrimitive(tree, &m_looks[t][look].text, key);
      // The message goes in as an argument, so a percent sign in it is not read as a format.
      m_looks[t][look].text.Printf("%s", qUtlLocMessage(kTheatreTexts[t]));
    }
  }
  EndDefinition(tree);
  // The page draws the theatres itself, under the option buttons.
  for (auto& theatre : m_looks)
    for (Look& look : theatre) {
      Remove(&look.picture);
      Remove(&look.text);
    }
}

CIAFDialog::~CIAFDialog() { RemoveAll(); }

void CIAFDialog::Select(int theatre) {
  for (int t = 0; t < IA_THEATRES; ++t)
    m_traps[t].m_state = t == theatre ? CIATheatreTrap::SELECTED : CIATheatreTrap::NORMAL;
  s_record[0] = theatre;
  Log("instant action: theatre %d", theatre);
}

int CIAFDialog::Update(float dt) {
  // The cursor is taken off the page while the base class draws and is put back afterwards. The
  // theatres come next, then the option buttons over them, and the cursor last so that nothing
  // covers it.
  CQ2DElement* cursor = m_cursorElement;
  if (cursor) cursor->Erase();
  SetCursor(nullptr);
  CFullScreenDialog::Update(dt);
  SetCursor(cursor);
  // A click handled in the base update may have deactivated the page; then nothing more is drawn.
  if (!m_active) return 0;
  for (int t = 0; t < IA_THEATRES; ++t) {
    // HOVER and SELECTED share the rollover look.
    Look& look = m_looks[t][m_traps[t].m_state == CIATheatreTrap::NORMAL ? 0 : 1];
    for (CQ2DElement* e : {static_cast<CQ2DElement*>(&look.picture), static_cast<CQ2DElement*>(&look.text)}) {
      e->Invalidate();
      e->Update(dt);
    }
  }
  RedrawOnTop(m_playerOptions, dt);
  RedrawOnTop(m_enemyOptions, dt);
  if (cursor) {
    cursor->SetPosition(m_mouse.x, m_mouse.y);
    cursor->Update(dt);
  }
  return 0;
}

void CIAFDialog::OpenOptionsPage() {
  m_cursor.Erase();
  SetCursor(nullptr);
  InvalidateAll();
}

void CIAFDialog::OnPlayerOptions() {
  OpenOptionsPage();
  App().RequestPush(&s_playerPage, 0);
}

void CIAFDialog::OnEnemyOptions() {
  OpenOptionsPage();
  App().RequestPush(&s_enemyPage, 0);
}

void CIAFDialog::OnMainMenu() {
  App().PopTo(nullptr, 1);
  PushMainMenu(0);
}

// Over a paused flight the sortie loads here, on the world already there
// when it is the same theatre; otherwise the flight starts from scratch.
void CIAFDialog::OnFight() {
  Vexlan2App& app = App();
  CMission& mission = Mission();
  const int campaign = s_record[0] + 1;
  Log("instant action: FIGHT in campaign %d", campaign);
  int loadedCampaign = -1, loadedMission = -1;
  // The loaded numbers are compared only if GetLoadedMission reports a mission.
  const bool sameCampaign = mission.GetLoadedMission(&loadedCampaign, &loadedMission) && loadedCampaign == campaign;
  // Mission 99 is the sortie of whichever campaign is chosen. With Iraq chosen, campaign 2, a
  // loaded 2/99 is restarted, a loaded 2/5 continues into 99, and a loaded campaign 1 is stopped
  // and replaced.
  const bool sameMission = sameCampaign && loadedMission == 99;
  if (app.m_missionStarted) app.m_core.ShowLoadingScreen(qUtlLocMessage(TEXT_LOADING));
  CfgSetHUDFlag(0);
  if (HudIsBuilt()) {
    HudSelectView(0);
    HudShutdown();
  }
  // With no flight under way the mission is only selected here, and the switch to m_core takes
  // over from there.
  if (!app.m_missionStarted) {
    mission.SelectMission(campaign, 99);
    app.PopTo(nullptr, 1);
    app.RequestSwitch(&app.m_core, 0);
    return;
  }
  // The mission calls run with the back buffer unlocked. It is locked again below, so the code
  // that called the handler finds it as it left it.
  qVidUnlockBack();
  if (!sameCampaign) {
    mission.Stop();
    mission.SelectMission(campaign, 99);
    mission.Start(1);
  } else if (sameMission) {
    mission.Restart();
  } else {
    mission.Continue(0, 99);
  }
  s_skipNextPresent = 1;
  qVidLockBack();
  app.PopTo(&app.m_core, 1);
}

// ---------------------------------------------------------------------------
// The option pages.

CIASub1Dialog::CIASub1Dialog() {
  qRdrNode* tree = LoadDefinition(kDialogFile, "INSTANTACTION_SUB1", 1);
  if (!tree) return;
  BindControl(tree, &m_back, "BACK_BTN");
  BindControl(tree, &m_ord, "ORD");
  BindControl(tree, &m_fuel, "FUEL");
  BindControl(tree, &m_time, "TIME");
  BindControl(tree, &m_action, "ACTION");
  EndDefinition(tree);
  // These defaults give ammoMode 0 with both ammo fields 0, fuel on, no time limit and
  // instantAction set.
  m_ord.SetIndex(1);
  m_fuel.SetIndex(1);
  m_time.SetIndex(1);
  m_action.SetIndex(0);
}

CIASub1Dialog::~CIASub1Dialog() { RemoveAll(); }

IaPlayerChoices CIASub1Dialog::Choices() const {
  return {m_ord.GetIndex(), m_fuel.GetIndex(), m_time.GetIndex(), m_action.GetIndex()};
}

CIASub2Dialog::CIASub2Dialog() {
  m_enemyType.m_owner = this;
  qRdrNode* tree = LoadDefinition(kDialogFile, "INSTANTACTION_SUB2", 1);
  if (!tree) return;
  BindControl(tree, &m_back, "BACK_BTN");
  BindControl(tree, &m_enemyType, "ENEMY_TYPE");
  BindControl(tree, &m_enemyQty, "ENEMY_QTY");
  BindControl(tree, &m_enemySkill, "ENEMY_SKILL");
  BindControl(tree, &m_groundTargets, "GROUND_TARGETS");
  char key[16];
  for (int b = 0; b < IA_ENEMY_BOXES; ++b) {
    // The control names count from 1: box 0 is ENEMY1.
    std::snprintf(key, sizeof key, "ENEMY%d", b + 1);
    BindControl(tree, &m_enemies[b], key);
  }
  EndDefinition(tree);
  m_enemyQty.SetIndex(1);
  m_enemySkill.SetIndex(1);
  m_groundTargets.SetIndex(1);
  m_enemyType.SetIndex(0);
  // The cycle button applies the rule only from its OnClick, so the starting index needs it
  // applied here.
  ApplyTypeRule();
}

CIASub2Dialog::~CIASub2Dialog() { RemoveAll(); }

IaEnemyChoices CIASub2Dialog::Choices() const {
  // The values are given by position and must follow the field order of IaEnemyChoices; the check
  // marks start cleared and are filled in below.
  IaEnemyChoices c{m_enemyType.GetIndex(), m_enemyQty.GetIndex(), m_enemySkill.GetIndex(), m_groundTargets.GetIndex(), {}};
  for (int b = 0; b < IA_ENEMY_BOXES; ++b) c.checked[b] = m_enemies[b].IsChecked();
  return c;
}

void CIASub2Dialog::ApplyTypeRule() {
  const IaBoxLook look = IaEnemyTypeRule(s_record[0], m_enemyType.GetIndex());
  for (int b = 0; b < IA_ENEMY_BOXES; ++b) {
    m_enemies[b].SetChecked(look.checked[b]);
    FrontEndEnable(m_enemies[b], look.enabled[b]);
  }
}

void CIAEnemyTypeCycle::OnClick() {
  // The base class handles the click first, so the rule works from the index that the click leaves
  // behind.
  CQ2DCycleButton::OnClick();
  if (m_owner) m_owner->ApplyTypeRule();
}

// ---------------------------------------------------------------------------
// The sub-states.

template <class Dialog>
int CQIAPageSubState<Dialog>::Enter() {
  m_savedBufferSwap = FrontEndTakeSwap();
  constexpr bool theatrePage = std::is_same_v<Dialog, CIAFDialog>;
  if constexpr (theatrePage) qSndLoadSet("DIALOG");
  // A dialog kept from an earlier visit is used again, with its choices.
  if (!m_dialog) m_dialog = new Dialog;
  // The theatre may have changed since the dialog was built, and with it the boxes on offer.
  if constexpr (std::is_same_v<Dialog, CIASub2Dialog>) m_dialog->ApplyTypeRule();
  FrontEndActivate(m_dialog, &m_dialog->m_cursor);
  return 1;
}

template <class Dialog>
int CQIAPageSubState<Dialog>::Update() {
  // After FIGHT over a paused flight the frame is drawn but not shown: the
  // flight's first frame comes next.
  if constexpr (std::is_same_v<Dialog, CIAFDialog>) {
    // Clearing the flag first limits this to a single frame; later updates go through
    // FrontEndFrame.
    if (s_skipNextPresent) {
      s_skipNextPresent = 0;
      qInPoll(0);
      qVidLockBack();
      m_dialog->Update(qUtlGameDelta());
      qVidUnlockBack();
      return 0;
    }
  }
  FrontEndFrame(m_dialog);
  return 0;
}

template <class Dialog>
void CQIAPageSubState<Dialog>::Exit() {
  // The dialog is not deleted here, because its choices are read after the page has closed.
  FrontEndDeactivate(m_dialog);
  FrontEndRestoreSwap(m_savedBufferSwap);
}

// The page stays on screen under the option page that the push brings.
template <class Dialog>
void CQIAPageSubState<Dialog>::Pause(int) {
  // Unlike Exit, this does not give back the buffer swap, since the page is still on the stack.
  FrontEndDeactivate(m_dialog);
}

template <class Dialog>
void CQIAPageSubState<Dialog>::Resume(int param) {
  if (param != 0 || !m_dialog) return;
  FrontEndSetRenderTarget();
  FrontEndResume(m_dialog, &m_dialog->m_cursor);
}

CQIAPageSubState<CIAFDialog>& InstantActionSubState() { return s_theatrePage; }
CQIAPageSubState<CIASub1Dialog>& InstantActionSub1State() { return s_playerPage; }
CQIAPageSubState<CIASub2Dialog>& InstantActionSub2State() { return s_enemyPage; }

void DestroyIAFDialog() { s_theatrePage.Destroy(); }
void DestroyIAFSub1Dialog() { s_playerPage.Destroy(); }
void DestroyIAFSub2Dialog() { s_enemyPage.Destroy(); }

void PushInstantActionScreen() { App().RequestPush(&s_theatrePage, 0); }
