// The in-flight menu, on the page of section MAINMENU1.
#include "fe_inflight.h"

#include <cstdio>

#include "Vexlan2App.h"
#include "fe_debrief.h"
#include "gameshell.h"
#include "hud.h"
#include "qInput.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "states.h"

namespace {

// Offers four choices over the flight and carries out the one taken. Update reads the keyboard and
// updates the dialog; the keys move m_selected or call Choose, and the buttons reach the same
// Choose through the dialog's handlers. An item's number indexes kItems, kButtons, the handlers
// and m_buttons, so their orders must agree. Enter and Exit pair up the dialog, the buffer swap
// and the CD volume, while Pause and Resume lift and renew the halving.
enum { KEY_RETURN = 0x1C, KEY_UP = 0xC8, KEY_DOWN = 0xD0 };

const char* const kItems[CInFlightMenuState::ITEMS] = {"RESUME", "RESTART", "MAIN MENU", "CONFIGURE"};
const char* const kButtons[CInFlightMenuState::ITEMS] = {"RESUME_MISSION_BTN", "RESTART_MISSION_BTN", "MAINMENU_BTN",
                                                         "CONFIGURE_BTN"};

// Accepts values whose low two bits are 01, and the exact value 3: 1, 5 and 3 pass, while 0, 2 and
// 7 do not.
bool Pressed(int key) { return (qInKeyGet(key) & 3) == 1 || qInKeyGet(key) == 3; }

}  // namespace

CInFlightMenuDialog::CInFlightMenuDialog(CInFlightMenuState* menu) : m_menu(menu) {
  using Handler = void (CInFlightMenuDialog::*)();
  const Handler handlers[CInFlightMenuState::ITEMS] = {&CInFlightMenuDialog::OnResume, &CInFlightMenuDialog::OnRestart,
                                                       &CInFlightMenuDialog::OnMainMenu, &CInFlightMenuDialog::OnConfigure};
  for (int i = 0; i < CInFlightMenuState::ITEMS; ++i) m_buttons[i].SetHandler(this, handlers[i]);
  qRdrNode* tree = LoadDefinition(kDialogFile, "MAINMENU1", 0);
  if (!tree) return;
  for (int i = 0; i < CInFlightMenuState::ITEMS; ++i) BindControl(tree, &m_buttons[i], kButtons[i]);
  EndDefinition(tree);
  SetAllFlags(0);
}

void CInFlightMenuDialog::OnResume() { m_menu->Choose(CInFlightMenuState::RESUME); }
void CInFlightMenuDialog::OnRestart() { m_menu->Choose(CInFlightMenuState::RESTART); }
void CInFlightMenuDialog::OnMainMenu() { m_menu->Choose(CInFlightMenuState::MAIN_MENU); }
void CInFlightMenuDialog::OnConfigure() { m_menu->Choose(CInFlightMenuState::CONFIGURE); }

void CInFlightMenuDialog::Highlight(int item) {
  // Update calls this every frame; the early return makes the leave and enter calls happen only
  // when the item changes. An item of -1 stands for no button.
  if (item == m_highlighted) return;
  if (m_highlighted >= 0) m_buttons[m_highlighted].OnMouseLeave();
  m_highlighted = item;
  if (item >= 0) m_buttons[item].OnMouseEnter();
}

CInFlightMenuState& InFlightMenuState() {
  static CInFlightMenuState s_state;
  return s_state;
}

void PushInFlightMenu() { qGameApp()->RequestPush(&InFlightMenuState(), 0); }
void PushDebriefing() { PushDebriefScreen(); }

void CInFlightMenuState::HalveCdVolume() {
  // Expects the volume to be at its full level. Called twice in a row it would save the halved
  // value as the original, 40000 then 20000, so Pause restores the volume before Resume halves it
  // again.
  qSndCdGetVolume(&m_cdVolume[0], &m_cdVolume[1]);
  qSndCdSetVolume(static_cast<uint16_t>(m_cdVolume[0] >> 1), static_cast<uint16_t>(m_cdVolume[1] >> 1));
}

int CInFlightMenuState::Enter() {
  m_selected = RESUME;
  m_savedBufferSwap = FrontEndTakeSwap();
  delete m_dialog;
  m_dialog = new CInFlightMenuDialog(this);
  FrontEndActivate(m_dialog, &m_dialog->m_cursor);
  HalveCdVolume();
  qInFlush();
  std::printf("in-flight menu opened\n");
  std::fflush(stdout);
  return 1;
}

void CInFlightMenuState::Exit() {
  FrontEndDeactivate(m_dialog);
  delete m_dialog;
  m_dialog = nullptr;
  // After a pause the volume is already back at these values, and setting it again changes
  // nothing.
  qSndCdSetVolume(m_cdVolume[0], m_cdVolume[1]);
  FrontEndRestoreSwap(m_savedBufferSwap);
}

// A screen over the menu (CONFIGURE) hears the music at its own volume.
void CInFlightMenuState::Pause(int) {
  qSndCdSetVolume(m_cdVolume[0], m_cdVolume[1]);
  if (!m_dialog) return;
  qVidLockBack();
  m_dialog->SetActive(0);
  qVidUnlockBack();
}

void CInFlightMenuState::Resume(int param) {
  // Comes before the param test because Pause restores the volume whatever its parameter.
  HalveCdVolume();
  qInKbdFlush();
  if (param != 0 || !m_dialog) return;
  FrontEndSetRenderTarget();
  FrontEndActivate(m_dialog, &m_dialog->m_cursor);
}

void CInFlightMenuState::Choose(int item) {
  Vexlan2App& app = Vexlan2App::Get();
  std::printf("in-flight menu: %s\n", kItems[item]);
  std::fflush(stdout);
  switch (item) {
    case RESUME: app.RequestPop(0); break;
    case RESTART:
      // The mission again from its start on the loaded world, back in flight.
      qVidUnlockBack();
      HudShutdown();
      Mission().Restart();
      qVidLockBack();
      app.m_core.FreePausedSounds();
      app.RequestPop(0);
      break;
    case MAIN_MENU: MainMenuOverFlight(); break;
    case CONFIGURE: PushConfigureScreen(); break;
    default: break;
  }
}

int CInFlightMenuState::Update() {
  qInPoll(0);
  qInKbdRead(0);
  // Escape is tested first and so wins over Return in the same frame. Both return without drawing,
  // since the choice has been carried out.
  if (Pressed(Q_KEY_ESCAPE)) {
    Choose(RESUME);
    return 0;
  }
  // Adding ITEMS - 1 steps back without a negative remainder: from 0, (0 + 4 - 1) % 4 is 3. Down
  // wraps from 3 to 0.
  if (Pressed(KEY_UP)) m_selected = (m_selected + ITEMS - 1) % ITEMS;
  if (Pressed(KEY_DOWN)) m_selected = (m_selected + 1) % ITEMS;
  if (Pressed(KEY_RETURN)) {
    Choose(m_selected);
    return 0;
  }
  if (m_dialog) {
    qVidLockBack();
    // The highlight follows the keyboard's choice; a click passes its own item to Choose and
    // leaves m_selected as it was.
    m_dialog->Highlight(m_selected);
    m_dialog->Update(qUtlGameDelta());
    qVidUnlockBack();
  }
  qVidPresent();
  return 0;
}
