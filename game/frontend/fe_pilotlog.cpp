// The pilot log, high-score and test screens.
#include "fe_pilotlog.h"

#include "qInput.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

CQSimpleSubState<CPilotLogDialog> s_pilotLog("CQPilotLogSubState", true, false, true, false);
CQSimpleSubState<CHighScoreDialog> s_highScore("CQHSSubState", false, true, true, false);
CQSimpleSubState<CTestDialog> s_test("CQTestSubState", false, false, false, true);

}  // namespace

CPilotLogDialog::CPilotLogDialog() {
  m_done.SetHandler(this, &CPilotLogDialog::OnDone);
  qRdrNode* tree = LoadDefinition(kDialogFile, "PILOTLOG", 0);
  // Without the definition the dialog still exists, but none of its controls are bound.
  if (!tree) return;
  BindControl(tree, &m_saveLog, "SAVELOG_BTN");
  BindControl(tree, &m_printLog, "PRINTLOG_BTN");
  BindControl(tree, &m_done, "DONE_BTN");
  EndDefinition(tree);
}

void CPilotLogDialog::OnDone() { qGameApp()->RequestPop(0); }

CHighScoreDialog::CHighScoreDialog() {
  qRdrNode* tree = LoadDefinition(kDialogFile, "HIGHSCORE", 0);
  if (!tree) return;
  BindControl(tree, &m_main, "MAIN_BTN");
  EndDefinition(tree);
}

CTestDialog::CTestDialog() {
  qRdrNode* tree = LoadDefinition(kDialogFile, "TESTGAME", 0);
  if (!tree) return;
  BindControl(tree, &m_test, "TEST_BTN");
  EndDefinition(tree);
}

// The buffer swap is taken first so that Exit can restore it. A state that does not keep its
// dialog frees any left over and builds a new one on each visit; a kept dialog is built once and
// only activated again.
template <class Dialog>
int CQSimpleSubState<Dialog>::Enter() {
  m_savedBufferSwap = FrontEndTakeSwap();
  if (m_sounds) qSndLoadSet("DIALOG");
  // This input command map lasts for the visit, and Exit pops it under the same flag so that
  // pushes and pops stay paired.
  if (m_ownMap) qInCmdMapPush(nullptr);
  if (!m_kept) FreeDialog();
  if (!m_dialog) m_dialog = new Dialog;
  FrontEndActivate(m_dialog, &m_dialog->m_cursor);
  return 1;
}

template <class Dialog>
int CQSimpleSubState<Dialog>::Update() {
  // A frozen state does not use the common frame: it polls the input, updates the dialog with zero
  // elapsed time while the back buffer is locked, and presents the result itself.
  if (!m_frozen) {
    FrontEndFrame(m_dialog);
    return 0;
  }
  qInPoll(0);
  if (m_dialog) {
    qVidLockBack();
    m_dialog->Update(0.0f);
    qVidUnlockBack();
  }
  qVidPresent();
  return 0;
}

// Undoes Enter. The dialog is deactivated before it may be freed, and waiting keys are dropped
// before the command map below becomes current again.
template <class Dialog>
void CQSimpleSubState<Dialog>::Exit() {
  if (m_dialog) {
    qVidLockBack();
    m_dialog->SetActive(0);
    qVidUnlockBack();
    if (!m_kept) FreeDialog();
  }
  qInKbdFlush();
  if (m_ownMap) qInCmdMapPop();
  q2DSetPageFlipping(m_savedBufferSwap);
  qVidSetBufferSwap(m_savedBufferSwap);
}

CQSimpleSubState<CPilotLogDialog>& PilotLogSubState() { return s_pilotLog; }
CQSimpleSubState<CHighScoreDialog>& HighScoreSubState() { return s_highScore; }
CQSimpleSubState<CTestDialog>& TestSubState() { return s_test; }
void PushPilotLogScreen() { qGameApp()->RequestPush(&s_pilotLog, 0); }
void PushHighScoreScreen() { qGameApp()->RequestPush(&s_highScore, 0); }
// Frees the dialog kept between visits; the next Enter builds a new one.
void DestroyPilotLogDialog() { s_pilotLog.FreeDialog(); }
