// The About box.
#include "AboutDlg.h"

#include "Vexlan2App.h"

namespace {
// Fills the About box's version field as the dialog opens, joining the version number and a fixed
// date.
const char kBuildDate[] = "Feb  4 1999";
}  // namespace

std::string VersionText() { return "v" + VersionString() + " (" + kBuildDate + ")"; }

BOOL CAboutDlg::OnInitDialog() {
  CDlgCmn::OnInitDialog();
  SetDlgItemText(IDC_VERSION_TEXT, VersionText().c_str());
  return TRUE;
}
