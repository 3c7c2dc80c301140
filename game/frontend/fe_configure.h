// The configure screen: the 3-D device or software, the resolution the
// video memory allows, music, effects, lighting and the two volumes. A new
// device or resolution takes effect at the next start.
#pragma once
#include <cstdint>

#include "frontend.h"

// The RESOLUTION values offered and the video mode shown, for a DRIVER value
// (0 software, n the 3-D device n - 1), its free video and texture memory in
// bytes and the current VMode setting.
struct ConfigureResolutionRange {
  int lowest, highest;  // RESOLUTION values, both offered
  int mode;             // the VMode shown
};
ConfigureResolutionRange ConfigureLimitResolutions(int driver, uint32_t freeVideo, uint32_t freeTexture, int vmode);
// VMode 3, 5, 6, 7 for RESOLUTION 0 to 3, and back (-1 for another mode).
int ConfigureModeForValue(int value);
int ConfigureValueForMode(int mode);

class CConfigureDialog;

class CConfigureCycle : public CQ2DCycleButton {
 public:
  void OnClick() override;
  CConfigureDialog* m_owner = nullptr;
  void (CConfigureDialog::*m_handler)() = nullptr;
};

class CConfigureSlider : public CQ2DScrollBar {
 public:
  void OnScroll() override;
  CConfigureDialog* m_owner = nullptr;
  void (CConfigureDialog::*m_handler)() = nullptr;
};

class CConfigureDialog : public CFullScreenDialog {
 public:
  CConfigureDialog();
  void LimitResolutions();
  // True when the device or the resolution differs from the one at entry.
  bool Changed() const;

  void OnBack();
  void OnReset();
  void OnDriver();
  void OnMusic();
  void OnEffects();
  void OnLighting();
  void OnCdVolume();
  void OnSfxVolume();

  CQ2DHandlerButton<CConfigureDialog> m_back, m_reset;
  CConfigureCycle m_driver, m_resolution, m_music, m_effects, m_lighting;
  CConfigureSlider m_cdVolume, m_sfxVolume;
  int m_initialDriver = 0, m_initialResolution = 0;
};

class CQConfigureSubState : public CQGameState {
 public:
  CQConfigureSubState() : CQGameState("CQConfigureSubState") {}
  ~CQConfigureSubState() override { delete m_dialog; }
  int Enter() override;
  int Update() override;
  void Exit() override;

  CConfigureDialog* m_dialog = nullptr;  // from Enter to Exit
  int m_savedBufferSwap = 0;
};
CQConfigureSubState& ConfigureSubState();
