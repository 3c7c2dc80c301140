// The game's frame window: its developer menu "MYMENU" with the card and mode
// logic, the menu texts by driver count, the option switches and the start
// commands, on a window of SDL's dummy video driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AboutDlg.h"
#include "Vexlan2App.h"
#include "Vexlan2Frame.h"
#include "config.h"
#include "frontend.h"
#include "mission.h"
#include "plat_dialog.h"
#include "plat_display.h"
#include "plat_menu.h"
#include "plat_msgbox.h"
#include "qCfg.h"
#include "qImage.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Builds a secondary display device with one hardware RGB driver. Its name and description feed
// the menu text, and the free video memory decides which modes it may use. Each card gets the same
// guid, so a list that mixes devices has to change it on one of them.
PlatDisplayDeviceDesc Card(const char* name, uint32_t freeVideo) {
  PlatDisplayDeviceDesc d;
  d.primary = false;
  d.guid[0] = 7;
  d.name = name;
  d.description = std::string("Test ") + name;
  d.totalVideoMemory = 8 * 1024 * 1024;
  d.freeVideoMemory = freeVideo;
  PlatDisplay3DDriverDesc drv;
  drv.name = "HAL";
  drv.description = "Hardware";
  drv.hardwareFlags = 1;
  drv.colorModel = PLAT_3D_COLOR_RGB;
  drv.zBufferDepths = PLAT_3D_ZDEPTH_16;
  d.drivers.push_back(drv);
  return d;
}

// The temporary folder lasts for the whole suite, while the configuration, the archive and the
// frame are set up and torn down round each test. A test fills in its stored settings first and
// then calls MakeFrame, because the frame's constructor already acts on them.
class FrameTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Has to be set before the first window is made; the 1 overrides a driver named in the
    // caller's environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    s_temp = std::make_unique<TempFolder>("frame-test");
    s_dir = s_temp->Path();
    fs::create_directories(s_dir / "registry");
    setenv("VXA_REGISTRY_DIR", (s_dir / "registry").c_str(), 1);
  }
  static void TearDownTestSuite() { s_temp.reset(); }

  void SetUp() override {
    qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
    qRdrInit(nullptr);
    // The archive is added under 1, the same number that TearDown passes to qRdrDropArchives.
    ASSERT_EQ(qRdrAddArchive(DRAXIL_RUN_DIR "/qbd/qrdr.qbd", 1), 1);
    ASSERT_EQ(CfgInit(), 1);
    // A known start for each test: 640x480, in a window, no stored card and no CD track. Tests
    // that need a stored card set it again before MakeFrame.
    CfgSetVMode(5);
    CfgSetFullScreen(0);
    CfgSetHWCardFlag(0);
    CfgSetCDAudio(0);
  }

  void TearDown() override {
    // The frame goes first, while the device list, the reader and the configuration it was built
    // on still exist.
    m_frame.reset();
    platDisplayTestResetDevices();
    // Some tests set the running flag by hand, and it would otherwise carry over and change how
    // the next frame paints and takes start commands.
    qUtlSetRunning(0);
    qRdrDropArchives(1);
    qRdrTerm();
    CfgTerm();
  }

  // Builds the frame with the given display devices. Its log redirection is
  // undone so that the test's own output stays on the terminal.
  void MakeFrame(const std::vector<PlatDisplayDeviceDesc>& devices) {
    // The devices must be in place before the constructor runs, since it picks the card and fits
    // the stored choice to this list.
    platDisplayTestSetDevices(devices);
    fs::path old = fs::current_path();
    // The constructor opens its log, draxil.out, in the current folder, so the folder is changed
    // for the time of the construction only.
    fs::current_path(s_dir);
    // Empties the buffers while descriptors 1 and 2 still point to the terminal; text left in them
    // would end up in the frame's log.
    std::fflush(stdout);
    std::fflush(stderr);
    int out = ::dup(1), err = ::dup(2);
    // On a second call in one test the new frame is complete before the assignment destroys the
    // old one, so for a moment both exist.
    m_frame = std::make_unique<Vexlan2Frame>();
    // Pushes the constructor's buffered output into the log before the saved descriptors come
    // back. A test that reads draxil.out depends on this.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(out);
    ::close(err);
    fs::current_path(old);
    ASSERT_NE(m_frame->Menu(), nullptr) << "the menu resource beside the test was not found";
  }

  // Sends the message a window gets when its menu is about to drop down, which makes the frame
  // bring its items' texts, checks and greying up to date.
  void Open() { platMsgSend(m_frame->GetSafeHwnd(), PLAT_MSG_INITMENU, 0, 0); }
  int State(uint32_t id) const { return platMenuItemState(m_frame->Menu(), id); }
  // The test for a negative state comes first because a value such as -1 has its flag bits set,
  // and a missing item would then read as checked.
  bool Checked(uint32_t id) const { return State(id) >= 0 && (State(id) & PLAT_MF_CHECKED); }
  bool Grayed(uint32_t id) const { return State(id) >= 0 && (State(id) & PLAT_MF_GRAYED); }
  std::string Text(uint32_t id) const { return platMenuItemText(m_frame->Menu(), id); }

  static std::unique_ptr<TempFolder> s_temp;
  static fs::path s_dir;
  std::unique_ptr<Vexlan2Frame> m_frame;
};

std::unique_ptr<TempFolder> FrameTest::s_temp;
fs::path FrameTest::s_dir;

TEST_F(FrameTest, WindowHasItsClientSizeTitleAndSplash) {
  MakeFrame({});
  int w = 0, h = 0;
  platWindowClientSize(m_frame->GetSafeHwnd(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_STREQ(m_frame->GetTitleText(), "Vexlan: Ardenvale");
  EXPECT_TRUE(m_frame->HasSplash());
  // While the engine is not running a paint shows the splash.
  uint64_t frames = platDisplayFrameCount();
  platMsgSend(m_frame->GetSafeHwnd(), PLAT_MSG_PAINT, 0, 0);
  // The paint presents one frame for the splash. With the running flag set below, the same message
  // must leave the count as it is.
  EXPECT_EQ(platDisplayFrameCount(), frames + 1);
  qUtlSetRunning(1);
  platMsgSend(m_frame->GetSafeHwnd(), PLAT_MSG_PAINT, 0, 0);
  EXPECT_EQ(platDisplayFrameCount(), frames + 1);
}

TEST_F(FrameTest, SplashChoiceFollowsTheDesktopDepth) {
  EXPECT_STREQ(Vexlan2SplashFor(32), "GAMEBMP");
  EXPECT_STREQ(Vexlan2SplashFor(16), "GAMEBMP");
  EXPECT_STREQ(Vexlan2SplashFor(8), "GAMEBMP256");
}

TEST_F(FrameTest, WithoutHardwareDriversCard1ReadsNoneAndTheOthersGo) {
  MakeFrame({});
  Open();
  EXPECT_EQ(Text(ID_CARD1), "None");
  EXPECT_TRUE(Grayed(ID_CARD1));
  // A count of 0 means the item has been taken out of the menu, not just greyed.
  EXPECT_EQ(platMenuItemCount(m_frame->Menu(), ID_CARD2), 0);
  EXPECT_EQ(platMenuItemCount(m_frame->Menu(), ID_CARD3), 0);
  EXPECT_TRUE(Checked(ID_SOFTWARE));
  EXPECT_EQ(Text(ID_SOFTWARE), "Software - Draxil");
  // A card command for an item that is disabled changes nothing.
  EXPECT_TRUE(m_frame->OnCommand(ID_CARD1));
  EXPECT_EQ(CfgGetD3DFlag(), 0);
}

TEST_F(FrameTest, WithOneDriverCard1NamesTheCardAndCards2And3Go) {
  MakeFrame({Card("gfx0", 8000000)});
  Open();
  // The text is made of the description followed by the name in brackets: Card turns "gfx0" into
  // the description "Test gfx0".
  EXPECT_EQ(Text(ID_CARD1), "Accelerator - Test gfx0(gfx0)");
  EXPECT_FALSE(Grayed(ID_CARD1));
  EXPECT_EQ(platMenuItemCount(m_frame->Menu(), ID_CARD2), 0);
  EXPECT_EQ(platMenuItemCount(m_frame->Menu(), ID_CARD3), 0);
}

TEST_F(FrameTest, ChoosingACardFitsTheModeToItsFreeVideoMemory) {
  // Each limit is tried at its exact value and one byte below. Mode 7 falls one step to 6 when
  // only its own limit is missed and two steps to 5 when mode 6 does not fit either. Mode 5 is the
  // floor, kept even with no free memory, and mode 3 is raised to it.
  struct Case {
    int mode;
    uint32_t freeMemory;
    int fitted;
  } cases[] = {
      {5, 0, 5},
      {6, VIDMEM_800x600 - 1, 5},
      {6, VIDMEM_800x600, 6},
      {7, VIDMEM_1024x768, 7},
      {7, VIDMEM_1024x768 - 1, 6},
      {7, VIDMEM_800x600 - 1, 5},
      {3, 8000000, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " with " + std::to_string(c.freeMemory));
    MakeFrame({Card("gfx0", c.freeMemory)});
    // Set after the frame is built, so that the card command alone does the fitting.
    CfgSetVMode(c.mode);
    EXPECT_TRUE(m_frame->OnCommand(ID_CARD1));
    EXPECT_EQ(CfgGetVMode(), c.fitted);
    EXPECT_EQ(CfgGetD3DFlag(), 1);
    EXPECT_EQ(CfgGetFullScreen(), 1);
    EXPECT_EQ(CfgGetHWCardFlag(), 1);
    EXPECT_EQ(CfgGetHWAPI(), 1);
    EXPECT_EQ(qVidHardware(), 1);
    // Goes back to software so that the next case's frame does not start with the card already
    // stored as chosen.
    m_frame->OnCommand(ID_SOFTWARE);
  }
}

TEST_F(FrameTest, ExactlyEnoughMemoryKeepsMode6ButShowsItDisabled) {
  MakeFrame({Card("gfx0", VIDMEM_800x600)});
  CfgSetVMode(6);
  m_frame->OnCommand(ID_CARD1);
  // At equality the two rules part: fitting keeps mode 6, while the mode's item counts as
  // disabled. The current mode therefore appears grey and without a check.
  EXPECT_EQ(CfgGetVMode(), 6);
  EXPECT_EQ(m_frame->ModeState(6), MENU_STATE_DISABLED);
  Open();
  EXPECT_TRUE(Grayed(ID_MODE_800x600));
  EXPECT_FALSE(Checked(ID_MODE_800x600));
  EXPECT_TRUE(Grayed(ID_MODE_320x240));
  EXPECT_TRUE(Checked(ID_CARD1));
  EXPECT_FALSE(Checked(ID_SOFTWARE));
  EXPECT_TRUE(Checked(ID_FULLSCREEN));
  EXPECT_FALSE(Grayed(ID_FULLSCREEN));
}

// The card starts full screen, and the Fullscreen item then puts it in a
// window; the stored card keeps that window at the next start.
TEST_F(FrameTest, ACardCanBeSwitchedToAWindowAndKeepsItAtTheNextStart) {
  MakeFrame({Card("gfx0", 8000000)});
  m_frame->OnCommand(ID_CARD1);
  ASSERT_EQ(CfgGetFullScreen(), 1);
  m_frame->OnCommand(ID_FULLSCREEN);
  EXPECT_EQ(CfgGetFullScreen(), 0);
  Open();
  EXPECT_FALSE(Checked(ID_FULLSCREEN));
  // Choosing the card that is already in use must not force full screen a second time.
  m_frame->OnCommand(ID_CARD1);
  EXPECT_EQ(CfgGetFullScreen(), 0);

  // Stands for the next start of the program: the configuration is not reset in between, so the
  // new frame finds the stored card and the window setting.
  MakeFrame({Card("gfx0", 8000000)});
  EXPECT_EQ(CfgGetD3DFlag(), 1);
  EXPECT_EQ(CfgGetFullScreen(), 0);
  m_frame->OnCommand(ID_SOFTWARE);
  EXPECT_EQ(CfgGetFullScreen(), 0);
}

TEST_F(FrameTest, SoftwareAfterACardRestoresFullScreen) {
  for (int before : {0, 1}) {
    SCOPED_TRACE(before);
    CfgSetFullScreen(before);
    MakeFrame({Card("gfx0", 8000000)});
    m_frame->OnCommand(ID_CARD1);
    m_frame->OnCommand(ID_CARD1);  // a second card choice keeps the value from before the first
    EXPECT_EQ(CfgGetFullScreen(), 1);
    m_frame->OnCommand(ID_SOFTWARE);
    // With 0 before, the first choice saves 0 and sets 1. Had the second choice saved again, it
    // would have kept that 1 and this would read 1.
    EXPECT_EQ(CfgGetFullScreen(), before);
    EXPECT_EQ(CfgGetD3DFlag(), 0);
    EXPECT_EQ(qVidHardware(), 0);
    EXPECT_EQ(m_frame->AccelState(Vexlan2Frame::ACCEL_SOFTWARE), MENU_STATE_CHECKED);
    EXPECT_EQ(m_frame->AccelState(0), MENU_STATE_UNCHECKED);
  }
}

TEST_F(FrameTest, SettingsChooseTheStoredCardClampedToTheList) {
  CfgSetHWCardFlag(1);
  // Index 5 in a list of one device is brought down to 0, the last valid index.
  CfgSetHWCardDev(5);
  MakeFrame({Card("gfx0", 8000000)});
  EXPECT_EQ(CfgGetHWCardDev(), 0);
  EXPECT_EQ(m_frame->AccelState(0), MENU_STATE_CHECKED);
  EXPECT_EQ(CfgGetD3DFlag(), 1);
}

// Left to the defaults, a software OpenGL never outranks the software
// renderer; a device the settings name is used whatever it is.
TEST_F(FrameTest, DefaultSettingsChooseOnlyARealCard) {
  auto soft = [](const char* name) {
    PlatDisplayDeviceDesc d = Card(name, 8000000);
    d.guid[0] = 8;  // the display is opened by its identifier
    d.drivers[0].software = true;
    return d;
  };
  // 999 is an index in none of these lists, yet it is not clamped as 5 is in the test above: with
  // a real card first and a software one second, clamping would give 1, but 0 is chosen. The
  // choice then goes to the real card wherever it stands, or to the software renderer if there is
  // none.
  struct Case {
    const char* what;
    std::vector<PlatDisplayDeviceDesc> devices;
    int storedDev;
    int chosen;  // -1 the software renderer
  } cases[] = {
      {"one real card", {Card("gfx0", 8000000)}, 999, 0},
      {"one software OpenGL", {soft("sw0")}, 999, -1},
      {"a real card before a software one", {Card("gfx0", 8000000), soft("sw1")}, 999, 0},
      {"a real card after a software one", {soft("sw0"), Card("gfx1", 8000000)}, 999, 1},
      {"a software OpenGL that the settings name", {soft("sw0")}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CfgSetHWCardFlag(1);
    CfgSetHWCardDev(c.storedDev);
    // The case before may have left this at 1; cleared here, a 1 afterwards can only come from the
    // new frame.
    CfgSetD3DFlag(0);
    MakeFrame(c.devices);
    std::ifstream log(s_dir / "draxil.out");  // the frame sends standard output there
    const std::string out((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(CfgGetHWCardFlag(), c.chosen >= 0 ? 1 : 0);
    EXPECT_EQ(CfgGetD3DFlag(), c.chosen >= 0 ? 1 : 0);
    EXPECT_EQ(qVidHardware(), c.chosen >= 0 ? 1 : 0);
    if (c.chosen >= 0) {
      EXPECT_EQ(CfgGetHWCardDev(), c.chosen);
      EXPECT_EQ(m_frame->AccelState(c.chosen), MENU_STATE_CHECKED);
    } else {
      EXPECT_EQ(m_frame->AccelState(Vexlan2Frame::ACCEL_SOFTWARE), MENU_STATE_CHECKED);
      // The log has to name the device that was passed over, so a user can tell why the software
      // renderer draws.
      EXPECT_NE(out.find("The software renderer draws: the 3-D device of sw0 rasterises on the processor"),
                std::string::npos) << out;
    }
    m_frame.reset();
  }
}

TEST_F(FrameTest, StoredCardWithoutDevicesFallsBackToSoftware) {
  CfgSetHWCardFlag(1);
  MakeFrame({});
  // With no device to use, the stored flag itself is cleared, not just ignored for this run.
  EXPECT_EQ(CfgGetHWCardFlag(), 0);
  EXPECT_EQ(CfgGetD3DFlag(), 0);
  EXPECT_EQ(m_frame->AccelState(Vexlan2Frame::ACCEL_SOFTWARE), MENU_STATE_CHECKED);
}

TEST_F(FrameTest, SoftwareModeStatesCheckTheCurrentMode) {
  MakeFrame({});
  struct Case {
    uint32_t command;
    int mode;
  } cases[] = {{ID_MODE_320x240, 3}, {ID_MODE_640x480, 5}, {ID_MODE_800x600, 6}, {ID_MODE_1024x768, 7}};
  for (const Case& c : cases) {
    EXPECT_TRUE(m_frame->OnCommand(c.command));
    EXPECT_EQ(CfgGetVMode(), c.mode);
    // Runs over modes 2 and 4 as well, which none of these commands choose, so a check left on any
    // other mode is caught. In software no mode is disabled.
    for (int mode = 2; mode <= 7; ++mode)
      EXPECT_EQ(m_frame->ModeState(mode), mode == c.mode ? MENU_STATE_CHECKED : MENU_STATE_UNCHECKED);
    Open();
    EXPECT_TRUE(Checked(c.command));
  }
}

TEST_F(FrameTest, CDTrackCheckMovesWithTheSetting) {
  MakeFrame({});
  m_frame->OnCommand(ID_CD_TRACK1);
  EXPECT_EQ(CfgGetCDAudio(), 1);
  EXPECT_TRUE(Checked(ID_CD_TRACK1));
  // Track ids follow one another and the setting counts from 1, so the id two after the first
  // stores track 3; 0 means disabled. The checks are read without Open, so the command itself has
  // to move them.
  m_frame->OnCommand(ID_CD_TRACK1 + 2);
  EXPECT_EQ(CfgGetCDAudio(), 3);
  EXPECT_FALSE(Checked(ID_CD_TRACK1));
  EXPECT_TRUE(Checked(ID_CD_TRACK1 + 2));
  m_frame->OnCommand(ID_CD_DISABLED);
  EXPECT_EQ(CfgGetCDAudio(), 0);
  EXPECT_FALSE(Checked(ID_CD_TRACK1 + 2));
  EXPECT_TRUE(Checked(ID_CD_DISABLED));
}

TEST_F(FrameTest, OptionSwitchesToggleTheirSettingsAndChecks) {
  MakeFrame({});
  int joystick = CfgGetJoystick();
  m_frame->OnCommand(ID_JOYSTICK);
  // Compares with the value read before the command: the item is checked afterwards exactly when
  // the joystick was off.
  EXPECT_EQ(Checked(ID_JOYSTICK), joystick == 0);

  int hud = CfgGetHUDFlag();
  m_frame->OnCommand(ID_FULL_HUD);
  EXPECT_EQ(CfgGetHUDFlag(), !hud);
  EXPECT_EQ(Checked(ID_FULL_HUD), !hud);

  int archives = g_archiveFiles;
  m_frame->OnCommand(ID_USE_QBD_FILES);
  EXPECT_EQ(g_archiveFiles, !archives);
  EXPECT_EQ(qSndBanksEnabled(), g_archiveFiles);
  EXPECT_EQ(Checked(ID_USE_QBD_FILES), g_archiveFiles != 0);
  // Switched back because this global is not reset by SetUp and would reach the tests that follow.
  // The texture switch below is undone for the same reason.
  m_frame->OnCommand(ID_USE_QBD_FILES);

  int textures = qImgTextureArchives();
  m_frame->OnCommand(ID_USE_QBD_TEXTURES);
  EXPECT_EQ(qImgTextureArchives(), !textures);
  EXPECT_EQ(Checked(ID_USE_QBD_TEXTURES), !textures);
  m_frame->OnCommand(ID_USE_QBD_TEXTURES);

  m_frame->OnCommand(ID_FULLSCREEN);
  EXPECT_EQ(CfgGetFullScreen(), 1);
  Open();
  EXPECT_TRUE(Checked(ID_FULLSCREEN));
  EXPECT_FALSE(Grayed(ID_FULLSCREEN));
}

TEST_F(FrameTest, StartCommandsWhileTheEngineRunsOnlyQueueTheSwitch) {
  // The app is local while the frame belongs to the fixture and outlives it, so the pointer is
  // taken back at the end of the test.
  Vexlan2App app;
  MakeFrame({});
  m_frame->SetApp(&app);
  qUtlSetRunning(1);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(m_frame->OnCommand(ID_GAME_START));
  EXPECT_TRUE(m_frame->OnCommand(ID_FAST_START));
  EXPECT_TRUE(m_frame->OnCommand(ID_INSTANT_ACTION));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("dModInit"), std::string::npos) << "the engine was started again";
  // One request for each of the three commands; none replaces another. The state and the fast
  // start flag below are those left after the last of them.
  EXPECT_EQ(app.PendingRequests(), 3u);
  EXPECT_EQ(app.StartStateObject(), &AttractState());
  EXPECT_EQ(app.m_fastStart, 1);
  m_frame->SetApp(nullptr);
}

TEST_F(FrameTest, CloseCommandPostsTheClose) {
  MakeFrame({});
  // Drops the messages left from building the window, so that the one peeked below comes from the
  // close command.
  platMsgFlushAll();
  m_frame->OnCommand(ID_CLOSE);
  PlatMsg m{};
  ASSERT_TRUE(platMsgPeek(&m, true));
  EXPECT_EQ(m.type, static_cast<uint32_t>(PLAT_MSG_CLOSE));
  EXPECT_EQ(m.window, m_frame->GetSafeHwnd());
}

TEST_F(FrameTest, OpenKeepsOnlyGameScripts) {
  MakeFrame({});
  // Static so that the lambda can use it without a capture; only a lambda without captures
  // converts to a plain function pointer.
  static std::string s_answer;
  platFileDialogSetHook([](const char* filter, const char* defExt, std::string* path) {
    EXPECT_STREQ(filter, "Game File (*.gs)|*.gs|Text File (*.txt)|*.txt|All Files (*.*)|*.*|");
    EXPECT_STREQ(defExt, "gs");
    *path = s_answer;
    return true;
  });
  // The capital letters show that the extension is compared without regard to case.
  s_answer = "missions/c1_m01.GS";
  m_frame->OnCommand(ID_FILE_OPEN);
  EXPECT_STREQ(m_frame->ScriptPath(), "missions/c1_m01.GS");
  // The dialog's filter offers text files, but such a choice is dropped and the earlier path
  // stays.
  s_answer = "notes.txt";
  m_frame->OnCommand(ID_FILE_OPEN);
  EXPECT_STREQ(m_frame->ScriptPath(), "missions/c1_m01.GS");
  // The extension is right, but a path of 403 characters is refused and again the earlier one
  // stays.
  s_answer = std::string(400, 'a') + ".gs";
  m_frame->OnCommand(ID_FILE_OPEN);
  EXPECT_STREQ(m_frame->ScriptPath(), "missions/c1_m01.GS");
  platFileDialogSetHook(nullptr);
}

TEST_F(FrameTest, MenuItemsCarryTheirTexts) {
  MakeFrame({});
  EXPECT_EQ(Text(ID_SIBERIA_FIRST), "&1 Declaration of War");
  // Mission ids are two apart, so the tenth mission lies 2 * 9 after the first. The ampersand
  // stands before the 0 to make that digit the item's key.
  EXPECT_EQ(Text(ID_IRAQ_FIRST + 2 * 9), "1&0 Destroy HVMA");
  EXPECT_EQ(Text(ID_COLOMBIA_FIRST + 2 * 2), "&3 Destroy Mountain Top Base and Radar Facility");
  // Two items of the menu share this id.
  EXPECT_EQ(platMenuItemCount(m_frame->Menu(), ID_MULTIPLAYER_START), 2);
  EXPECT_TRUE(Grayed(ID_LISTEN_ONLY));
  EXPECT_EQ(Text(ID_CD_TRACK10), "Track 10");
}

}  // namespace

TEST_F(FrameTest, MissionItemsSelectTheirCampaignMission) {
  MakeFrame({});
  // The number is the campaign times 100 plus the mission counted from 1: the third campaign's
  // item at index 4 gives 305.
  struct Case {
    uint32_t id;
    int number;
    const char* script;
  } cases[] = {{ID_SIBERIA_FIRST, 101, "c1_m01.gs"},
               {ID_IRAQ_FIRST + 2 * 9, 210, "c2_m10.gs"},
               {ID_COLOMBIA_FIRST + 2 * 4, 305, "c3_m05.gs"}};
  // With archives off the script has its plain name; switched on further down, the same mission's
  // script gains "_qbd" before the extension.
  g_archiveFiles = 0;
  for (const Case& c : cases) {
    EXPECT_TRUE(m_frame->OnCommand(c.id)) << c.id;
    EXPECT_EQ(Mission().GetMissionNumber(), c.number);
    EXPECT_EQ(Mission().ScriptName(), c.script);
  }
  // The last case left mission 305 selected, hence campaign folder c3 and mission m05.
  EXPECT_EQ(Mission().LoadFile(), "support\\c3\\load_m05.dw");
  g_archiveFiles = 1;
  m_frame->OnCommand(ID_SIBERIA_FIRST);
  EXPECT_EQ(Mission().ScriptName(), "c1_m01_qbd.gs");
  g_archiveFiles = 0;
  EXPECT_FALSE(m_frame->OnCommand(ID_SIBERIA_FIRST + 1));   // between two items
}

namespace {
std::string s_aboutCaption, s_aboutVersion;
// Runs in place of the dialog's own loop: it copies the texts for the test to compare afterwards
// and answers as if OK had been pressed, so the command returns without a user.
int RecordAbout(const PlatDialog* d) {
  s_aboutCaption = platDialogCaption(d);
  s_aboutVersion = platDialogItemText(d, IDC_VERSION_TEXT);
  return PLAT_IDOK;
}
}  // namespace

TEST_F(FrameTest, AboutCommandShowsTheAboutBoxWithTheVersion) {
  MakeFrame({});
  platDialogSetHook(RecordAbout);
  EXPECT_TRUE(m_frame->OnCommand(ID_HELP_ABOUT));
  platDialogSetHook(nullptr);
  EXPECT_EQ(s_aboutCaption, "About Vexlan: Ardenvale");
  EXPECT_EQ(s_aboutVersion, "v1.001 (Feb  4 1999)");
}
