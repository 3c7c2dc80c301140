// What every front-end screen shares: the full-screen dialog, the render
// target and the frame of one front-end update, the back button.
#include "frontend.h"

#include "config.h"
#include "qInput.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"

// Carries a front-end screen from entry to exit: FrontEndTakeSwap, FrontEndActivate, one
// FrontEndFrame per update, then FrontEndDeactivate and FrontEndRestoreSwap. The helpers that
// touch a dialog's drawing state hold the back buffer's lock around it and release it before
// presenting.
const char* const kDialogFile = "dialog.qrd";

CFullScreenDialog::CFullScreenDialog() {
  const int mode = CfgGetVMode();
  // Outside modes 2 to 7 the offset keeps its initial value.
  if (mode >= 2 && mode <= 7) m_offset = q2DScreenOffsetForMode(mode);
}

void FrontEndSetRenderTarget() {
  const CfgViewRect* w = CfgGetWindow();
  if (!w) return;
  const RenderRect rect{w->x, w->y, w->right, w->bottom};
  qRndrSetTarget(qVidBackPixels(), &rect, CfgGetDisplayDepth(), qVidBackPitch());
}

void FrontEndFrame(CQ2DScreen* dialog, bool activate, int* skipPresent) {
  qInPoll(0);
  if (dialog) {
    qVidLockBack();
    if (activate) dialog->SetActive(1);
    dialog->Update(qUtlGameDelta());
    qVidUnlockBack();
  }
  // The flag skips a single present: it is cleared here, so the next frame shows again.
  if (skipPresent && *skipPresent) *skipPresent = 0;
  else qVidPresent();
}

// Returns the former swap setting, which the caller keeps and gives to FrontEndRestoreSwap on
// leaving.
int FrontEndTakeSwap() {
  const int saved = qVidSetBufferSwap(0);
  q2DSetPageFlipping(0);
  FrontEndSetRenderTarget();
  return saved;
}

void FrontEndActivate(CQ2DScreen* dialog, CQ2DElement* cursor) {
  qVidLockBack();
  dialog->SetActive(1);
  dialog->SetCursor(cursor);
  dialog->InvalidateAll();
  qVidUnlockBack();
}

void FrontEndResume(CQ2DScreen* dialog, CQ2DElement* cursor) {
  qVidLockBack();
  dialog->SetActive(1);
  dialog->SetCursor(cursor);
  dialog->InvalidateAll();
  // An update of zero time draws the dialog now without advancing it.
  dialog->Update(0.0f);
  qVidUnlockBack();
}

void FrontEndDeactivate(CQ2DScreen* dialog) {
  if (!dialog) return;
  qVidLockBack();
  dialog->SetActive(0);
  qVidUnlockBack();
}

void FrontEndRestoreSwap(int savedBufferSwap) {
  qInKbdFlush();
  q2DSetPageFlipping(savedBufferSwap);
  qVidSetBufferSwap(savedBufferSwap);
}

void FrontEndEnable(CQ2DButton& button, int enabled) {
  button.m_enabled = enabled;
  button.UpdateState();
}

void CBackButton::OnClick() {
  qGameApp()->RequestPop(0);
  CQ2DButton::OnClick();
}
