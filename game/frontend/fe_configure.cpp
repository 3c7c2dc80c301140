// The configure screen.
#include "fe_configure.h"

#include <algorithm>

#include "Vexlan2App.h"
#include "Vexlan2Frame.h"
#include "config.h"
#include "fe_options.h"
#include "qInput.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// Shows the current settings in the controls and writes the player's changes back. Music, effects,
// lighting and the volumes are applied by their handlers at once. Driver and resolution are only
// compared with their entry values in OnBack, which after a yes hands them to the exit core and
// switches to it. The memory arithmetic stands apart in ConfigureLimitResolutions, which
// LimitResolutions runs at construction and after a driver change.
enum : unsigned { TEXT_SOFTWARE = 12413, TEXT_RESTART = 37246 };
enum { ANSWER_YES = 6, BUTTONS_YES_NO = 4, GFX_LIGHTING = 0x10 };
// Buffers of 800 x 600 and 1024 x 768 pixels of two bytes.
constexpr int64_t kBytes800 = 960000, kBytes1024 = 1572864;
// The index is the RESOLUTION value; both conversions below read this one table, so they stay
// inverse to each other.
constexpr int kModes[] = {3, 5, 6, 7};

CQConfigureSubState s_configure;

void SetSlider(CQ2DScrollBar& slider, int low, int high, int value) {
  slider.m_minimum = low;
  slider.m_maximum = high;
  slider.m_step = 0.01f;
  slider.SetValue(value);
}

}  // namespace

int ConfigureModeForValue(int value) { return value >= 0 && value < 4 ? kModes[value] : -1; }

int ConfigureValueForMode(int mode) {
  for (int v = 0; v < 4; ++v)
    if (kModes[v] == mode) return v;
  return -1;
}

// Compares the free memory with c buffers of each size. With a 3-D device, 8000000 bytes of video
// and 4000000 of texture memory, d is 4000000: less than 3 x 1572864 but not less than 3 x 960000,
// so values 1 to 2 are offered and VMode 7 comes down to 6.
ConfigureResolutionRange ConfigureLimitResolutions(int driver, uint32_t freeVideo, uint32_t freeTexture, int vmode) {
  int m = vmode, lowest = 0, c = 1;
  int64_t d = freeVideo;
  if (driver > 0) {
    // Subtracted in 64 signed bits, so more texture than video memory gives a negative number and
    // not a huge one. Then all the video memory is measured against two buffers instead of three.
    d = static_cast<int64_t>(freeVideo) - freeTexture;
    c = 3;
    if (d <= 0) {
      d = freeVideo;
      c = 2;
    }
    // A 3-D device is not offered value 0, so lower modes are lifted to 5, the mode of value 1.
    if (m <= 4) m = 5;
    lowest = 1;
  }
  int highest = 3;
  if (d == 0) {
    highest = 1;
  } else if (d < c * kBytes1024) {
    m = std::min(m, 6);
    highest = 2;
    if (d < c * kBytes800) {
      highest = 1;
      m = std::min(m, 5);
    }
  }
  return {lowest, highest, m};
}

void CConfigureCycle::OnClick() {
  // The base click comes first, so the handler reads the index it leaves. The resolution button
  // has no handler and stops here; OnBack reads it later.
  CQ2DCycleButton::OnClick();
  if (m_owner && m_handler) (m_owner->*m_handler)();
}

void CConfigureSlider::OnScroll() {
  if (m_owner && m_handler) (m_owner->*m_handler)();
}

CConfigureDialog::CConfigureDialog() {
  m_back.SetHandler(this, &CConfigureDialog::OnBack);
  m_reset.SetHandler(this, &CConfigureDialog::OnReset);
  m_driver.m_owner = m_resolution.m_owner = m_music.m_owner = m_effects.m_owner = m_lighting.m_owner = this;
  m_driver.m_handler = &CConfigureDialog::OnDriver;
  m_music.m_handler = &CConfigureDialog::OnMusic;
  m_effects.m_handler = &CConfigureDialog::OnEffects;
  m_lighting.m_handler = &CConfigureDialog::OnLighting;
  m_cdVolume.m_owner = m_sfxVolume.m_owner = this;
  m_cdVolume.m_handler = &CConfigureDialog::OnCdVolume;
  m_sfxVolume.m_handler = &CConfigureDialog::OnSfxVolume;
  qRdrNode* tree = LoadDefinition(kDialogFile, "CONFIGURE_DLG", 0);
  if (tree) {
    BindControl(tree, &m_back, "BACK");
    BindControl(tree, &m_reset, "RESET");
    BindControl(tree, &m_driver, "DRIVER");
    BindControl(tree, &m_resolution, "RESOLUTION");
    BindControl(tree, &m_music, "MUSIC");
    BindControl(tree, &m_effects, "EFFECTS");
    BindControl(tree, &m_lighting, "LIGHTING");
    BindControl(tree, &m_cdVolume, "CD_VOL");
    BindControl(tree, &m_sfxVolume, "SFX_VOL");
    EndDefinition(tree);
  }
  m_driver.AddItemText(qUtlLocMessage(TEXT_SOFTWARE));
  for (int i = 0; i < qVidDeviceCount(); ++i) m_driver.AddItemText(qVidDeviceName(i));
  // Item 0 is software, so device n stands at n + 1.
  m_driver.SetIndex(CfgGetHWCardFlag() ? CfgGetHWCardDev() + 1 : 0);
  LimitResolutions();
  m_music.SetIndex(CfgGetCDAudio());
  if (!CfgGetHWCardFlag()) m_effects.SetRange(1, 3);
  m_effects.SetIndex(CfgGetEffectsLevel());
  m_lighting.SetIndex((CfgGetGfxFlags() & GFX_LIGHTING) ? m_lighting.GetCount() - 1 : 0);
  uint16_t left = 0, right = 0;
  qSndCdGetVolume(&left, &right);
  SetSlider(m_cdVolume, 0, 65535, left);
  // The half rounds to the nearest step: 0.256 gives 26, where plain truncation would give 25.
  SetSlider(m_sfxVolume, 0, 100, static_cast<int>(CfgGetSoundVolume() * 100.0f + 0.5f));
  // Taken after LimitResolutions, so a resolution lowered by the limits does not count as the
  // player's change.
  m_initialDriver = m_driver.GetIndex();
  m_initialResolution = m_resolution.GetIndex();
  SetAllFlags(0);
}

void CConfigureDialog::LimitResolutions() {
  const int driver = m_driver.GetIndex();
  // Software has no device number of its own; device 0 is asked for its memory.
  const int device = driver > 0 ? driver - 1 : 0;
  const ConfigureResolutionRange r =
      ConfigureLimitResolutions(driver, qVidDeviceFreeVideoMem(device), qVidDeviceFreeTextureMem(device), CfgGetVMode());
  // The range's upper end is exclusive, hence the added one.
  m_resolution.SetRange(r.lowest, r.highest + 1);
  const int value = ConfigureValueForMode(r.mode);
  if (value >= 0) m_resolution.SetIndex(value);
}

bool CConfigureDialog::Changed() const {
  return m_driver.GetIndex() != m_initialDriver || m_resolution.GetIndex() != m_initialResolution;
}

void CConfigureDialog::OnBack() {
  Vexlan2App& app = Vexlan2App::Get();
  // The question appears only after a change. Any answer but yes falls through to the plain pop,
  // and the new driver and resolution are dropped.
  if (Changed() && GameMessageBox(qUtlLocMessage(TEXT_RESTART), "", BUTTONS_YES_NO) == ANSWER_YES) {
    const int driver = m_driver.GetIndex();
    app.m_exitCore.m_newHWCardFlag = driver > 0 ? 1 : 0;
    // The list position turns back into a device number; for software the exit core's device
    // number is left as it was.
    if (driver > 0) app.m_exitCore.m_newHWCardDev = driver - 1;
    app.m_exitCore.m_newVMode = ConfigureModeForValue(m_resolution.GetIndex());
    if (auto* frame = dynamic_cast<Vexlan2Frame*>(app.m_pMainWnd)) frame->SelectFromSettings();
    app.SetExitFlag(1);
    app.RequestSwitch(&app.m_exitCore, 0);
    return;
  }
  app.RequestPop(0);
}

void CConfigureDialog::OnReset() {
  m_resolution.SetIndex(1);
  m_driver.SetIndex(0);
  m_effects.SetIndex(0);
  m_music.SetIndex(1);
  m_lighting.SetIndex(0);
  m_cdVolume.SetValue(36863);
  OnCdVolume();
  m_sfxVolume.SetValue(50);
  OnSfxVolume();
  InvalidateAll();
}

void CConfigureDialog::OnDriver() { LimitResolutions(); }

void CConfigureDialog::OnMusic() {
  CfgSetCDAudio(m_music.GetIndex() ? 1 : 0);
  if (m_music.GetIndex()) {
    qSndCdPlay(qSndCdPickTrack("menuB"), 5);
  } else {
    qSndCdStop();
  }
}

void CConfigureDialog::OnEffects() { CfgSetEffectsLevel(m_effects.GetIndex()); }

void CConfigureDialog::OnLighting() {
  const uint32_t flags = CfgGetGfxFlags();
  // Only the lighting bit changes; the other graphics flags are kept.
  CfgSetGfxFlags(m_lighting.GetIndex() ? (flags | GFX_LIGHTING) : (flags & ~uint32_t{GFX_LIGHTING}));
}

void CConfigureDialog::OnCdVolume() {
  // Without the clamp a value past 65535 would wrap in the 16-bit volume: 65536 would become 0.
  const uint16_t v = static_cast<uint16_t>(std::clamp(m_cdVolume.GetValue(), 0, 65535));
  qSndCdSetVolume(v, v);
}

void CConfigureDialog::OnSfxVolume() { CfgSetSoundVolume(m_sfxVolume.GetValue() * 0.01f); }

int CQConfigureSubState::Enter() {
  m_savedBufferSwap = FrontEndTakeSwap();
  qSndLoadSet("DIALOG");
  delete m_dialog;
  m_dialog = new CConfigureDialog;
  FrontEndActivate(m_dialog, &m_dialog->m_cursor);
  return 1;
}

int CQConfigureSubState::Update() {
  FrontEndFrame(m_dialog);
  return 0;
}

// The dialog is deactivated before it is freed, and the swap setting saved by Enter goes back
// last.
void CQConfigureSubState::Exit() {
  FrontEndDeactivate(m_dialog);
  delete m_dialog;
  m_dialog = nullptr;
  FrontEndRestoreSwap(m_savedBufferSwap);
}

CQConfigureSubState& ConfigureSubState() { return s_configure; }

void PushConfigureScreen() { qGameApp()->RequestPush(&s_configure, 0); }
