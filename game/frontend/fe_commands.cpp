// The key-binding screen.
#include "fe_commands.h"

#include <cstdio>

#include "qInput.h"
#include "qReader.h"
#include "qUtil.h"
#include "qVideo.h"
#include "veh_controls.h"

namespace {

CQCommandsSubState s_commandsSubState;

// Key 0 means no binding and gives an empty text, as does a missing command map. The name is
// copied into the returned string before the local buffer goes.
std::string KeyText(int key) {
  char name[CCommandBindings::NAME_SIZE + 1] = "";
  const CQCmdMap* map = qInCmdMapCurrent();
  return key && map ? map->KeyName(key, name, sizeof name) : "";
}
std::string JoyText(int button) {
  char name[CCommandBindings::NAME_SIZE + 1] = "";
  const CQCmdMap* map = qInCmdMapCurrent();
  return button && map ? map->JoyButtonName(button, name, sizeof name) : "";
}
std::string MouseText(int button) {
  char name[CCommandBindings::NAME_SIZE + 1] = "";
  const CQCmdMap* map = qInCmdMapCurrent();
  return button && map ? map->MouseButtonName(button, name, sizeof name) : "";
}

}  // namespace

// ---------------------------------------------------------------------------
// The bindings.

void CCommandBindings::Fill(int group) {
  m_group = group;
  m_rows.clear();
  for (int i = 0; i < CmdGroupCommandCount(group); ++i) {
    const int c = CmdGroupCommand(group, i);
    char name[NAME_SIZE + 1] = "";
    qInCmdGetName(c, name, NAME_SIZE);
    // A command without a name gets no row, so row numbers and positions in the group can differ;
    // each row therefore keeps its command.
    if (!name[0]) continue;
    Row row{c, {}};
    row.text[COMMAND] = std::string(CmdCommandName(c)).substr(0, NAME_SIZE);
    row.text[KEY_A] = KeyText(qInCmdGetKey(c));
    row.text[KEY_B] = KeyText(qInCmdGetKey2(c));
    row.text[JOY] = JoyText(qInCmdGetJoyButton(c));
    row.text[MOUSE] = MouseText(qInCmdGetMouseButton(c));
    m_rows.push_back(row);
  }
  // Puts the selection on the first row and ends any capture, so a caller that wants to keep its
  // row has to select it again, as Bind does.
  Select(0);
}

void CCommandBindings::Select(int row) {
  m_capture = 0;
  qInFlush();
  m_selected = row;
}

// Select takes any row unchecked, so the range is checked here; 0 stands for no command, for
// example in an empty group.
int CCommandBindings::SelectedCommand() const {
  return m_selected >= 0 && m_selected < static_cast<int>(m_rows.size()) ? m_rows[m_selected].command : 0;
}

void CCommandBindings::StartCapture(int column) {
  if (column < KEY_A || column > MOUSE) return;
  // Just after a mouse binding the column refuses a new capture, so a click following at once does
  // not arm it again.
  if (column == MOUSE && m_coolDown > 0) return;
  m_capture = column;
  qInFlush();
}

void CCommandBindings::Clear(int column) {
  if (column == MOUSE && m_coolDown > 0) return;
  Bind(column, 0);
}

void CCommandBindings::Bind(int column, int input) {
  const int c = SelectedCommand();
  const bool key = column == KEY_A || column == KEY_B;
  // Escape in a key column binds nothing and, like a missing command, only ends the capture below.
  // For the joystick and mouse columns Poll handles Escape itself.
  if (c && !(key && input == Q_KEY_ESCAPE)) {
    switch (column) {
      case KEY_A:
        // A key that is another command's second key moves to this one.
        if (input && !qInCmdForKey(input) && qInCmdForKey2(input)) qInCmdSetKey2(input, 0);
        qInCmdSetKey(input, c);
        // Bindings are set by key, so clearing goes the other way: the key the command holds is
        // looked up and given command 0.
        if (!input) qInCmdSetKey(qInCmdGetKey(c), 0);
        break;
      case KEY_B:
        if (input && !qInCmdForKey2(input) && qInCmdForKey(input)) qInCmdSetKey(input, 0);
        qInCmdSetKey2(input, c);
        if (!input) qInCmdSetKey2(qInCmdGetKey2(c), 0);
        break;
      case JOY:
        if (input) qInCmdSetJoyButton(input, c);
        else qInCmdSetJoyButton(qInCmdGetJoyButton(c), 0);
        break;
      case MOUSE:
        if (input) qInCmdSetMouseButton(input, c);
        else qInCmdSetMouseButton(qInCmdGetMouseButton(c), 0);
        break;
      default:
        return;
    }
    // Fill reads every row again, since the input may have been taken from another command, and it
    // selects row 0, so the old row is kept and restored.
    const int row = m_selected;
    Fill(m_group);
    Select(row);
  }
  m_capture = 0;
  qInFlush();
}

void CCommandBindings::Poll() {
  switch (m_capture) {
    case 0:
      --m_coolDown;
      return;
    case KEY_A:
    case KEY_B:
      // Escape goes to Bind as well, which treats it as a cancel.
      if (const int key = qInKbdGetKey(0)) Bind(m_capture, key);
      return;
    case JOY:
    case MOUSE: {
      if (qInKbdGetKey(0) == Q_KEY_ESCAPE) {
        m_capture = 0;
        qInFlush();
        return;
      }
      // Bind sets m_capture to 0, so the column is kept for the cool-down test after it.
      const int column = m_capture;
      const int button = column == JOY ? qInJoyWaitButton(0) : qInMouseWaitButton(0);
      if (!button) return;
      Bind(column, button);
      if (column == MOUSE) m_coolDown = MOUSE_COOL_DOWN;
      return;
    }
    default:
      m_capture = 0;
  }
}

void CCommandBindings::NextGroup(int step) {
  const int count = CmdGroupCount();
  if (count <= 0) return;
  int g = m_group + step;
  // Wraps at both ends: with 5 groups, 4 plus 1 gives 0 and 0 minus 1 gives 4.
  if (g >= count) g = 0;
  if (g < 0) g = count - 1;
  Fill(g);
}

void CCommandBindings::NextCommand(int step) {
  const int n = m_selected + step;
  // Stops at the ends without wrapping; a step past them changes nothing, not even a capture in
  // progress.
  if (n >= 0 && n < static_cast<int>(m_rows.size())) Select(n);
}

void CCommandBindings::ResetDefaults() {
  CmdDefineAll();
  qInCmdMapRebuild();
  Fill(m_group);
}

// ---------------------------------------------------------------------------
// The dialog.

// The list's own click comes first; the dialog then shows the armed look.
void CBindingList::OnClick() {
  CQ2DSpinList::OnClick();
  if (m_owner) m_owner->OnColumnClick(m_column);
}

void CBindingList::OnRightClick() {
  if (m_owner) m_owner->OnColumnRightClick(m_column);
}

CCommandsDialog::CCommandsDialog() {
  static const char* const kLists[CCommandBindings::COLUMNS] = {"CMD_COMMAND_BTN", "CMD_KEYA_BTN", "CMD_KEYB_BTN",
                                                                "CMD_JOY_BTN", "CMD_MOUSE_BTN"};
  m_set.SetHandler(this, &CCommandsDialog::OnSetClick);
  m_nextSet.SetHandler(this, &CCommandsDialog::OnNextSet);
  m_prevSet.SetHandler(this, &CCommandsDialog::OnPrevSet);
  m_nextCmd.SetHandler(this, &CCommandsDialog::OnNextCommand);
  m_prevCmd.SetHandler(this, &CCommandsDialog::OnPrevCommand);
  m_reset.SetHandler(this, &CCommandsDialog::OnReset);
  qRdrNode* tree = LoadDefinition(kDialogFile, "COMMANDS_DIALOG", 0);
  if (tree) {
    for (int i = 0; i < CCommandBindings::COLUMNS; ++i) {
      m_lists[i].m_owner = this;
      m_lists[i].m_column = i;
      BindControl(tree, &m_lists[i], kLists[i]);
    }
    BindControl(tree, &m_set, "CMD_SET_BTN");
    BindControl(tree, &m_nextSet, "CMD_NEXT_SET_BTN");
    BindControl(tree, &m_prevSet, "CMD_PREV_SET_BTN");
    BindControl(tree, &m_nextCmd, "CMD_NEXT_CMD_BTN");
    BindControl(tree, &m_prevCmd, "CMD_PREV_CMD_BTN");
    BindControl(tree, &m_reset, "CMD_RESET_BTN");
    BindControl(tree, &m_resume, "CMD_RESUME_BTN");
    BindPrimitive(tree, &m_pressAKey, "PRESS_A_KEY");
    BindPrimitive(tree, &m_description, "CMD_DESCRIPTION");
    EndDefinition(tree);
  }
  m_pressAKey.SetVisible(0);
  if (m_set.m_screen)
    for (int g = 0; g < CmdGroupCount(); ++g) m_set.AddItemText(CmdGroupName(g));
  m_bindings.Fill(0);
  Show();
  SetAllFlags(0);
  SetCursor(&m_cursor);
}

// Members are destroyed before the base class, so the dialog lets go of its controls while they
// still exist.
CCommandsDialog::~CCommandsDialog() { RemoveAll(); }

void CCommandsDialog::Show() {
  const auto& rows = m_bindings.Rows();
  for (int i = 0; i < CCommandBindings::COLUMNS; ++i) {
    CBindingList& list = m_lists[i];
    list.m_entries.clear();
    for (const auto& row : rows) list.AddEntry(row.text[i].c_str());
    if (list.m_screen) list.SetSelection(rows.empty() ? -1 : m_bindings.Selected());
    if (i != CCommandBindings::COMMAND && list.m_screen) list.SetChecked(m_bindings.Capture() == i);
  }
  const char* help = CmdCommandHelp(m_bindings.SelectedCommand());
  // The help goes through "%s" so that a percent sign in it is not read as a format.
  m_description.Printf("%s", help ? help : "");
  if (m_set.m_screen) m_set.SetIndex(m_bindings.Group());
}

int CCommandsDialog::Update(float dt) {
  const int r = CFullScreenDialog::Update(dt);
  const int before = m_bindings.Capture();
  const size_t rows = m_bindings.Rows().size();
  const int selected = m_bindings.Selected();
  const int command = m_lists[0].m_screen ? m_lists[0].GetSelected() : selected;
  // The command list's clicks are picked up here, as OnColumnClick ignores that column. During a
  // capture the row must not change; Show then puts the list back on the old one.
  if (command >= 0 && command != selected && before == 0) m_bindings.Select(command);
  m_bindings.Poll();
  // A running capture always refreshes, because a binding can change the texts while the row count
  // and selection stay the same.
  if (m_bindings.Capture() != before || m_bindings.Rows().size() != rows || m_bindings.Selected() != selected ||
      before != 0)
    Show();
  return r;
}

void CCommandsDialog::OnColumnClick(int column) {
  if (column == CCommandBindings::COMMAND) return;
  m_bindings.StartCapture(column);
  Show();
}

void CCommandsDialog::OnColumnRightClick(int column) {
  if (column == CCommandBindings::COMMAND) return;
  m_bindings.Clear(column);
  Show();
}

// The cycle's own click then steps it on to the group filled here.
void CCommandsDialog::OnSetClick() {
  const int current = m_bindings.Group();
  m_bindings.NextGroup(1);
  Show();
  // With group 1 of 3 current, NextGroup fills 2, the index goes back to 1 and the click's own
  // step brings it to 2. Left at 2, it would step past the group shown.
  if (m_set.m_screen) m_set.SetIndex(current);
}
void CCommandsDialog::OnNextSet() {
  m_bindings.NextGroup(1);
  Show();
}
void CCommandsDialog::OnPrevSet() {
  m_bindings.NextGroup(-1);
  Show();
}
void CCommandsDialog::OnNextCommand() {
  m_bindings.NextCommand(1);
  Show();
}
void CCommandsDialog::OnPrevCommand() {
  m_bindings.NextCommand(-1);
  Show();
}
void CCommandsDialog::OnReset() {
  m_bindings.ResetDefaults();
  Show();
}

// ---------------------------------------------------------------------------
// The sub-state.

CQCommandsSubState::~CQCommandsSubState() { delete m_dialog; }

int CQCommandsSubState::Enter() {
  // Pausing the regular poll leaves the key presses for the bindings' Poll to read one by one;
  // Exit has to resume it.
  qInKbdPausePoll();
  m_dialog = new CCommandsDialog;
  return 1;
}

// The dialog is activated by its first update, on the locked back buffer.
int CQCommandsSubState::Update() {
  FrontEndFrame(m_dialog, true);
  return 0;
}

void CQCommandsSubState::Exit() {
  qInKbdResumePoll();
  if (!m_dialog) return;
  m_dialog->SetActive(0);
  m_dialog->DrawBackground();
  delete m_dialog;
  m_dialog = nullptr;
  // The bindings may have changed, so the map is rebuilt and the handlers are bound again.
  qInCmdMapRebuild();
  CmdBindHandlers();
}

// The sub-state is a static object, so the pointer stays good after this returns; its dialog is
// made in Enter and freed in Exit.
void PushCommandsScreen() { qGameApp()->RequestPush(&s_commandsSubState, 0); }
