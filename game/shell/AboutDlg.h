// The About box of the main window's Help menu, showing the version text.
#pragma once
#include <string>

#include "qDlgCmn.h"

enum : int { IDD_ABOUTBOX = 103, IDC_VERSION_TEXT = 1240 };

class CAboutDlg : public CDlgCmn {
public:
  explicit CAboutDlg(CWnd* parent = nullptr) : CDlgCmn(IDD_ABOUTBOX, parent) {}
  BOOL OnInitDialog() override;
};

// The version number and the build date, as the About box shows them.
std::string VersionText();
