// Host dialogs over the game's display: the dialog base that flips the display
// to the desktop surface and shows the mouse cursor around its modal loop, and
// message boxes framed the same way.
#pragma once
#include <cstdint>

#include "plat_app.h"

struct PlatDialog;

class CDlgCmn {
public:
  // The dialog template resource with this id, owned by the parent's window
  // (the main window when there is no parent).
  explicit CDlgCmn(int dialogId, CWnd* parent = nullptr);
  virtual ~CDlgCmn() = default;
  CDlgCmn(const CDlgCmn&) = delete;
  CDlgCmn& operator=(const CDlgCmn&) = delete;

  // Runs the dialog with input flushed before and after and the cursor shown
  // while it runs; returns its answer, or -1 when its template cannot be loaded.
  virtual int DoModal();
  // Called once the dialog exists, before it shows; the controls can be set here.
  virtual BOOL OnInitDialog() { return TRUE; }

  // While the dialog exists: a control's text; false when there is no such control.
  BOOL SetDlgItemText(int id, const char* text);

  int DialogId() const { return m_dialogId; }

private:
  int RunDialog();

  int m_dialogId;
  CWnd* m_parent;
  PlatDialog* m_dialog = nullptr;
};

// A message box (plat_msgbox.h types and answers) with the same framing.
int MessageBoxFlipped(PlatWindow* owner, const char* text, const char* caption, uint32_t type);
