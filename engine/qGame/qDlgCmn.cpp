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
  // Input gathered before the dialog is dropped here and input gathered during it is dropped after
  // run(), so neither leaks across.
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

// m_dialog is valid only between the load and the destroy below, so the item methods are for use
// from OnInitDialog through OnDestroy. A dialog that cannot be loaded gives -1, and neither hook
// is called.
int CDlgCmn::RunDialog() {
  m_dialog = platDialogLoad(m_dialogId);
  if (!m_dialog) return -1;
  // The callback is a plain function without captures, so this object travels as the context
  // pointer and is cast back.
  platDialogSetCommand(
      m_dialog, [](void* self, PlatDialog*, int id) { static_cast<CDlgCmn*>(self)->OnCommand(id); }, this);
  OnInitDialog();
  if (DrawsItself())
    platDialogSetPainter(
        m_dialog,
        [](void* self, const PlatDialog*, PlatBitmap* frame, int x, int y) {
          static_cast<CDlgCmn*>(self)->OnDraw(frame, x, y);
        },
        this);
  int result = platDialogRun(m_dialog, OwnerWindow());
  // OnDestroy runs while the dialog still exists, so an override can still read its items.
  OnDestroy();
  platDialogDestroy(m_dialog);
  m_dialog = nullptr;
  return result;
}

// Without a parent the main window owns the dialog.
PlatWindow* CDlgCmn::OwnerWindow() const { return m_parent ? m_parent->GetSafeHwnd() : platWindowMain(); }

BOOL CDlgCmn::SetDlgItemText(int id, const char* text) {
  return platDialogSetItemText(m_dialog, id, text) ? TRUE : FALSE;
}

std::string CDlgCmn::GetDlgItemText(int id) const { return platDialogItemText(m_dialog, id); }

BOOL CDlgCmn::CheckDlgButton(int id, int checked) { return platDialogSetCheck(m_dialog, id, checked != 0) ? TRUE : FALSE; }

int CDlgCmn::IsDlgButtonChecked(int id) const { return platDialogChecked(m_dialog, id); }

int CDlgCmn::GetFocusId() const { return platDialogFocus(m_dialog); }

BOOL CDlgCmn::MoveDlgItem(int id, int x, int y, int w, int h) {
  return platDialogMoveItem(m_dialog, id, x, y, w, h) ? TRUE : FALSE;
}

void CDlgCmn::MoveWindow(int x, int y, int w, int h) { platDialogPlace(m_dialog, x, y, w, h); }

void CDlgCmn::GetParentSize(int* w, int* h) const {
  *w = *h = 0;
  // With no owner the size stays 0 by 0, as set above.
  if (PlatWindow* owner = OwnerWindow()) platWindowClientSize(owner, w, h);
}

// Shares Framed with DoModal, so a message box gets the same display, cursor and input handling as
// a dialog.
int MessageBoxFlipped(PlatWindow* owner, const char* text, const char* caption, uint32_t type) {
  return Framed([&] { return platMessageBox(owner, text, caption, type); });
}
