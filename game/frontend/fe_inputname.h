// The name-entry dialog: a skinned modal dialog with a name field, three
// check boxes of which one is checked, and a short movie under them.
#pragma once
#include <string>

#include "skin.h"

class CQMciMovie;

enum : int {
  IDD_INPUTNAME = 102,
  IDC_INPUTNAME_EDIT = 40115,
  IDC_INPUTNAME_HOT = 40116,
  IDC_INPUTNAME_MELT = 40117,
  IDC_INPUTNAME_NUCLEAR = 40118,
};

class CInputNameDlg : public CBackgroundDialog {
 public:
  explicit CInputNameDlg(CWnd* parent = nullptr) : CBackgroundDialog(IDD_INPUTNAME, parent) {}
  ~CInputNameDlg() override;

  BOOL OnInitDialog() override;
  // The check boxes: the one clicked is checked, the other two cleared.
  void OnCommand(int id) override;
  void OnDestroy() override;
  void DrawControls(PlatBitmap* page) override;

  CBmpButton m_start, m_back;
  CBmpCheckbox m_boxes[3];
  CSkinEdit m_edit;
  std::string m_name;   // the field's text once the dialog is answered
  CQMciMovie* m_movie = nullptr;
};
