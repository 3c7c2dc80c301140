// Host dialogs over the game's display: the dialog base that flips the display
// to the desktop surface and shows the mouse cursor around its modal loop, and
// message boxes framed the same way.
#pragma once
#include <cstdint>
#include <string>

#include "plat_app.h"

struct PlatBitmap;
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

  // A check box was clicked (it has changed already).
  virtual void OnCommand(int id) { (void)id; }
  // Once the dialog has been answered, before it goes.
  virtual void OnDestroy() {}
  // A dialog that draws itself (a skinned one) answers true once initialised and paints all of
  // itself into the frame with its top left at (x, y).
  virtual bool DrawsItself() const { return false; }
  virtual void OnDraw(PlatBitmap* frame, int x, int y) { (void)frame, (void)x, (void)y; }

  // While the dialog exists: a control's text; false when there is no such control.
  BOOL SetDlgItemText(int id, const char* text);
  std::string GetDlgItemText(int id) const;
  BOOL CheckDlgButton(int id, int checked);
  // 1 or 0; -1 when there is no such check box.
  int IsDlgButtonChecked(int id) const;
  // The edit field with the keyboard, or 0.
  int GetFocusId() const;
  // A control's place within the dialog.
  BOOL MoveDlgItem(int id, int x, int y, int w, int h);
  // The dialog's place and size in the owner's client area.
  void MoveWindow(int x, int y, int w, int h);
  // The owner's client area.
  void GetParentSize(int* w, int* h) const;
  PlatWindow* OwnerWindow() const;

  int DialogId() const { return m_dialogId; }

private:
  int RunDialog();

  int m_dialogId;
  CWnd* m_parent;
  PlatDialog* m_dialog = nullptr;
};

// A message box (plat_msgbox.h types and answers) with the same framing.
int MessageBoxFlipped(PlatWindow* owner, const char* text, const char* caption, uint32_t type);
