// Host dialogs over the game's display.
#include "qDlgCmn.h"

#include "plat_dialog.h"
#include "plat_msgbox.h"
#include "plat_window.h"
#include "qInput.h"
#include "qVideo.h"

namespace {

// The display goes to the desktop surface and input the dialog takes is not
// seen by the game afterwards.
template <typename F>
int Framed(F&& run) {
  qVidFlipToGDI();
  qInFlush();
  platCursorShow(true);
  int result = run();
  platCursorShow(false);
  qInFlush();
  return result;
}

}  // namespace

CDlgCmn::CDlgCmn(int dialogId, CWnd* parent) : m_dialogId(dialogId), m_parent(parent) {}

int CDlgCmn::DoModal() {
  return Framed([this] { return RunDialog(); });
}

int CDlgCmn::RunDialog() {
  m_dialog = platDialogLoad(m_dialogId);
  if (!m_dialog) return -1;
  OnInitDialog();
  PlatWindow* owner = m_parent ? m_parent->GetSafeHwnd() : platWindowMain();
  int result = platDialogRun(m_dialog, owner);
  platDialogDestroy(m_dialog);
  m_dialog = nullptr;
  return result;
}

BOOL CDlgCmn::SetDlgItemText(int id, const char* text) {
  return platDialogSetItemText(m_dialog, id, text) ? TRUE : FALSE;
}

int MessageBoxFlipped(PlatWindow* owner, const char* text, const char* caption, uint32_t type) {
  return Framed([&] { return platMessageBox(owner, text, caption, type); });
}
