// The options screen: nine choices over the mission options record and the
// settings behind it, RESET to the defaults, EDIT to the key bindings and
// OPTIONS to the configure screen. Nothing is applied until the screen is
// left through one of its buttons or a snapshot is saved.
#include "Vexlan2App.h"
#include "config.h"
#include "fe_commands.h"
#include "fe_options.h"
#include "frontend.h"
#include "qInput.h"
#include "qTwoD.h"
#include "qVideo.h"

namespace {

class COptionsDialog : public CFullScreenDialog {
 public:
  COptionsDialog();
  OptionValues Values() const;
  void LoadControls();

  void OnBack();
  void OnReset();
  void OnEdit();
  void OnOptions();

  CQ2DCycleButton m_skill, m_speed, m_ordnance, m_fuel, m_brs, m_chaff, m_gear, m_view, m_controls;
  CQ2DHandlerButton<COptionsDialog> m_back, m_reset, m_edit, m_options;
};

// Owns the dialog, which Enter builds on the first visit and later visits reuse, so choices not
// yet applied survive while another screen is on top.
class CQOptionsSubState : public CQGameState {
 public:
  CQOptionsSubState() : CQGameState("CQOptionsSubState") {}
  ~CQOptionsSubState() override { delete m_dialog; }
  int Enter() override;
  int Update() override;
  void Exit() override;
  void Pause(int param) override;
  void Resume(int param) override;

  COptionsDialog* m_dialog = nullptr;  // kept between visits
  int m_savedBufferSwap = 0;
};

// The functions below look at its dialog pointer: null means there are no choices on screen, and
// the settings are then the source.
CQOptionsSubState s_options;

// Keeps a stored setting within the cycle's items: with three items, 5 becomes 2 and -1 becomes 0.
void SetClamped(CQ2DCycleButton& cycle, int value) {
  const int last = cycle.GetCount() - 1;
  cycle.SetIndex(value < 0 ? 0 : (value > last ? last : value));
}

}  // namespace

// ---------------------------------------------------------------------------
// The record and the settings.

OptionValues OptionValuesFromSettings() {
  return {CfgGetEnemySkill(), CfgGetPlayerSpeed(),     CfgGetAmmo(),     CfgGetFuel(),        CfgGetBRS(),
          CfgGetAutoChaffFlares(), CfgGetAutoGear(), CfgGetDefaultView(), CfgGetJoystick()};
}

// Writes each choice to the record and to its setting together. Speed and view are inverted
// between the two: choice 0 sets the record's field to true while the setting stores 0. The other
// switches have the same sense in both.
void ApplyOptionValues(const OptionValues& v) {
  CMissionOptions& o = MissionOptions();
  if (v.skill >= 0 && v.skill <= 2) o.enemySkill = v.skill;
  CfgSetEnemySkill(o.enemySkill);
  o.playerSpeed = v.speed == 0;
  CfgSetPlayerSpeed(v.speed != 0);
  // One ordnance choice drives both ammunition fields, so they stay equal.
  o.ammo1 = o.ammo2 = v.ordnance != 0;
  CfgSetAmmo(v.ordnance != 0);
  o.brs = v.brs != 0;
  CfgSetBRS(o.brs);
  o.autoChaffFlares = v.chaff != 0;
  CfgSetAutoChaffFlares(o.autoChaffFlares);
  o.autoGear = v.gear != 0;
  CfgSetAutoGear(o.autoGear);
  o.fuel = v.fuel != 0;
  CfgSetFuel(o.fuel);
  o.defaultView = v.view == 0;
  CfgSetDefaultView(v.view != 0);
  // The controls choice goes to the settings alone; no record field is written for it.
  CfgSetJoystick(v.controls);
}

void ApplyGameOptions() {
  // Once the dialog exists its choices win over the settings, even when the screen is not showing.
  // Code that changes a setting elsewhere must therefore call OptionsScreenLoadControls, or the
  // next call here writes the old choice back.
  ApplyOptionValues(s_options.m_dialog ? s_options.m_dialog->Values() : OptionValuesFromSettings());
}

// Works the other way from ApplyOptionValues: the record is reset first and the settings are
// derived from it, with view and speed inverted again. The joystick setting is left alone.
void ResetGameOptions() {
  CMissionOptions& o = MissionOptions();
  o.Reset();
  CfgSetBRS(o.brs);
  CfgSetAmmo(o.ammo1);
  CfgSetFuel(o.fuel);
  CfgSetAutoChaffFlares(o.autoChaffFlares);
  CfgSetAutoGear(o.autoGear);
  CfgSetDefaultView(o.defaultView == 0);
  CfgSetEnemySkill(o.enemySkill);
  CfgSetPlayerSpeed(o.playerSpeed == 0);
  // The choices must follow the new settings, since leaving the screen applies them and would
  // otherwise undo the reset.
  OptionsScreenLoadControls();
}

void OptionsScreenApply() {
  if (s_options.m_dialog) ApplyOptionValues(s_options.m_dialog->Values());
}

void OptionsScreenLoadControls() {
  if (s_options.m_dialog) s_options.m_dialog->LoadControls();
}

// ---------------------------------------------------------------------------
// The dialog.

COptionsDialog::COptionsDialog() {
  m_back.SetHandler(this, &COptionsDialog::OnBack);
  m_reset.SetHandler(this, &COptionsDialog::OnReset);
  m_edit.SetHandler(this, &COptionsDialog::OnEdit);
  m_options.SetHandler(this, &COptionsDialog::OnOptions);
  qRdrNode* tree = LoadDefinition(kDialogFile, "OPTIONS_DIALOG", 0);
  if (tree) {
    BindControl(tree, &m_skill, "SKILL");
    BindControl(tree, &m_speed, "SPEED");
    BindControl(tree, &m_ordnance, "ORDNANCE");
    BindControl(tree, &m_fuel, "FUEL");
    BindControl(tree, &m_brs, "BRS");
    BindControl(tree, &m_chaff, "CHAFF");
    BindControl(tree, &m_gear, "GEAR");
    BindControl(tree, &m_view, "VIEW");
    BindControl(tree, &m_controls, "CONTROLS");
    BindControl(tree, &m_back, "BACK");
    BindControl(tree, &m_reset, "RESET");
    BindControl(tree, &m_edit, "EDIT");
    BindControl(tree, &m_options, "OPTIONS");
    EndDefinition(tree);
  }
  MissionOptionsRegisterSave();
  // Comes after the binding, because SetClamped limits each value by the item count of its cycle.
  LoadControls();
  SetAllFlags(0);
}

// Filled by position, so the order must match the fields of OptionValues; a swapped pair of
// integers would compile without complaint.
OptionValues COptionsDialog::Values() const {
  return {m_skill.GetIndex(), m_speed.GetIndex(), m_ordnance.GetIndex(), m_fuel.GetIndex(), m_brs.GetIndex(),
          m_chaff.GetIndex(), m_gear.GetIndex(),  m_view.GetIndex(),     m_controls.GetIndex()};
}

void COptionsDialog::LoadControls() {
  const OptionValues v = OptionValuesFromSettings();
  SetClamped(m_skill, v.skill);
  SetClamped(m_speed, v.speed);
  SetClamped(m_ordnance, v.ordnance);
  SetClamped(m_fuel, v.fuel);
  SetClamped(m_brs, v.brs);
  SetClamped(m_chaff, v.chaff);
  SetClamped(m_gear, v.gear);
  SetClamped(m_view, v.view);
  SetClamped(m_controls, v.controls);
  // All controls are redrawn, as any of the nine may have changed.
  InvalidateAll();
}

void COptionsDialog::OnBack() {
  ApplyGameOptions();
  qGameApp()->RequestPop(0);
}

// Takes effect at once on the record, the settings and the choices, without waiting for the screen
// to be left.
void COptionsDialog::OnReset() { ResetGameOptions(); }

// The choices are applied before the push, so the record and settings are current while the key
// bindings screen is on top.
void COptionsDialog::OnEdit() {
  ApplyGameOptions();
  PushCommandsScreen();
}

void COptionsDialog::OnOptions() {
  ApplyGameOptions();
  PushConfigureScreen();
}

// ---------------------------------------------------------------------------
// The sub-state.

int CQOptionsSubState::Enter() {
  m_savedBufferSwap = FrontEndTakeSwap();
  if (!m_dialog) m_dialog = new COptionsDialog;
  FrontEndActivate(m_dialog, &m_dialog->m_cursor);
  return 1;
}

int CQOptionsSubState::Update() {
  FrontEndFrame(m_dialog);
  return 0;
}

void CQOptionsSubState::Exit() {
  FrontEndDeactivate(m_dialog);
  FrontEndRestoreSwap(m_savedBufferSwap);
}

// The screen stays visible below the pushed one: the dialog stops being active, and its background
// is redrawn while the back buffer is locked.
void CQOptionsSubState::Pause(int) {
  if (!m_dialog) return;
  qVidLockBack();
  m_dialog->SetActive(0);
  m_dialog->DrawBackground();
  qVidUnlockBack();
}

void CQOptionsSubState::Resume(int param) {
  // A nonzero parameter leaves the dialog inactive, as does a dialog that was never built.
  if (param || !m_dialog) return;
  FrontEndResume(m_dialog, &m_dialog->m_cursor);
}

void PushOptionsScreen() { qGameApp()->RequestPush(&s_options, 0); }

// Choices not yet applied are lost. The null pointer makes ApplyGameOptions read the settings
// again and lets the next Enter build a new dialog.
void DestroyOptionsDialog() {
  delete s_options.m_dialog;
  s_options.m_dialog = nullptr;
}
