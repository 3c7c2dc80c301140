// The name-entry dialog.
#include "fe_inputname.h"

#include "plat_msgbox.h"
#include "qFMV.h"

namespace {

// Runs a modal dialog that takes a name, keeps one of three boxes checked and plays a movie.
// OnInitDialog places the dialog, moves the controls to where the skin wants them, fills in the
// texts and starts the movie. DrawControls paints from the dialog's own control state, and
// OnDestroy copies the name into m_name so that it outlives the window's controls.
const char kSkin[] = "dlg_in.qrd";
const char kMovie[] = "..\\data\\common\\video\\lightningAVI.avi";
// The movie's place, left, top, right, bottom in the dialog.
const int kMovieRect[4] = {132, 263, 400, 321};

struct Box {
  int id;
  const char* skin;
  const char* label;
};
const Box kBoxes[3] = {
    {IDC_INPUTNAME_HOT, "IDC_HOT", "Hot"},
    {IDC_INPUTNAME_MELT, "IDC_MELT", "Melt"},
    {IDC_INPUTNAME_NUCLEAR, "IDC_NUCLEAR", "Nuclear"},
};

}  // namespace

// OnDestroy clears the pointer after its own delete, so this one matters only when OnDestroy has
// not run.
CInputNameDlg::~CInputNameDlg() { delete m_movie; }

BOOL CInputNameDlg::OnInitDialog() {
  CBackgroundDialog::OnInitDialog();
  int parentW = 0, parentH = 0;
  GetParentSize(&parentW, &parentH);
  if (LoadDefinition(kSkin) == 1 && m_background.IsLoaded()) {
    CentreOn(0, 0, parentW, parentH);
    DockToParentBottom(parentH);
    MoveWindow(m_x, m_y, m_width, m_height);
  }
  // A control the skin places moves there; one it does not keep its template place.
  auto Skin = [this](auto& control, int id, const char* name) {
    if (control.Configure(id, m_definition, name) && control.m_width > 0 && control.m_height > 0)
      MoveDlgItem(id, control.m_x, control.m_y, control.m_width, control.m_height);
  };
  Skin(m_start, PLAT_IDOK, "IDOK");
  Skin(m_back, PLAT_IDCANCEL, "IDCANCEL");
  for (int i = 0; i < 3; ++i) {
    Skin(m_boxes[i], kBoxes[i].id, kBoxes[i].skin);
    SetDlgItemText(kBoxes[i].id, kBoxes[i].label);
  }
  Skin(m_edit, IDC_INPUTNAME_EDIT, "IDC_NAME");
  // The Skin calls read m_definition, so it is freed only after the last of them.
  FreeDefinition();
  SetDlgItemText(PLAT_IDOK, "Start");
  SetDlgItemText(PLAT_IDCANCEL, "Back");
  SetDlgItemText(IDC_INPUTNAME_EDIT, "Taskel");
  // Goes through the click handler, so Hot starts checked and the other two cleared.
  OnCommand(IDC_INPUTNAME_HOT);

  // The movie plays once through before the dialog takes input; without it
  // the dialog shows all the same.
  m_movie = new CQMciMovie(kMovie, OwnerWindow());
  // The rectangle is relative to the dialog, so the dialog must have its final place by now: at
  // (100, 50) the movie fills 232, 313 to 500, 371.
  m_movie->SetDestination(m_x + kMovieRect[0], m_y + kMovieRect[1], m_x + kMovieRect[2], m_y + kMovieRect[3]);
  m_movie->Play(0, -1, 0);
  return TRUE;
}

void CInputNameDlg::OnCommand(int id) {
  bool known = false;
  for (const Box& b : kBoxes) known = known || b.id == id;
  // Without this test a command from another control would clear all three boxes.
  if (!known) return;
  for (const Box& b : kBoxes) CheckDlgButton(b.id, b.id == id);
}

void CInputNameDlg::OnDestroy() {
  m_name = GetDlgItemText(IDC_INPUTNAME_EDIT);
  if (m_movie) m_movie->Stop();
  delete m_movie;
  m_movie = nullptr;
}

void CInputNameDlg::DrawControls(PlatBitmap* page) {
  m_start.DrawItem(page, 0, GetDlgItemText(PLAT_IDOK).c_str(), 0);
  m_back.DrawItem(page, 0, GetDlgItemText(PLAT_IDCANCEL).c_str(), 0);
  for (int i = 0; i < 3; ++i) {
    m_boxes[i].SetCheck(IsDlgButtonChecked(kBoxes[i].id) == 1);
    m_boxes[i].DrawItem(page, 0, GetDlgItemText(kBoxes[i].id).c_str(), SKIN_BS_LEFT);
  }
  m_edit.Draw(page, GetDlgItemText(IDC_INPUTNAME_EDIT), GetFocusId() == IDC_INPUTNAME_EDIT);
}
