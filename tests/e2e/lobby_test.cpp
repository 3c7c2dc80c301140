// The multiplayer lobby in the real program: the developer menu's
// "&MultiPlayer Start" opens it; the player steps the connection choice with
// the mouse, connects over TCP/IP and types a host address. What the player
// sees is read from the presented frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "frame_pixels.h"
#include "free_port.h"
#include "plat_bitmap.h"
#include "run_program.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using framepix::At;
using framepix::Near;
using framepix::Rgb;

// Pixels of the rectangle brighter than the dark panels and wells.
int BrightPixels(const PlatBitmap& b, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const Rgb c = At(b, x, y);
      if (c.r + c.g + c.b > 400) ++n;
    }
  return n;
}

// Pixels in the light grey of the choice texts (the drop arrow is amber).
int TextPixels(const PlatBitmap& b, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const Rgb c = At(b, x, y);
      if (std::min({c.r, c.g, c.b}) > 150) ++n;
    }
  return n;
}

int Differences(const PlatBitmap& a, const PlatBitmap& b, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (a.At(x, y) != b.At(x, y)) ++n;
  return n;
}

// The developer menu's "&MultiPlayer Start", once the main menu has taken
// over (the movies skipped); the lobby presents on
// every pass, so the later steps count its frames. The
// pointer starts in the middle and is first pushed into the top left corner;
// the input module moves it 1.3 pixels a device count. The connection choice
// at (140, 271) is stepped through its three values, from the preselected
// TCP/IP (the one connection that works here) round to TCP/IP again, and
// CONNECT at (100, 307) is clicked.
constexpr int kFirstLobbyFrame = 4;
constexpr int kMarkToLobby = kFirstLobbyFrame - 2;

const char kToTcpIp[] =
    "+100 key F10\n+200 key Down\n+300 key Down\n+400 key Down\n+500 key Return\n"
    "100 move -2000 -2000\n"
    "101 move 108 209\n"
    "102 down left\n104 up left\n112 down left\n114 up left\n116 down left\n118 up left\n"
    "140 move -31 28\n"
    "141 down left\n143 up left\n";

class Lobby : public ::testing::Test {
 protected:
  void SetUp() override {
    Prepare(m_folder);
    m_dumps = m_folder.Root() + "/frames";
    fs::create_directories(m_dumps);
  }

  // A first run stores every setting, the player's name among them; then the
  // developer menu is put on the window and the mode fixed at 640 x 480 (the
  // layout without an offset).
  static void Prepare(RunFolder& folder) {
    ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  }

  // The scripts below count frames as if the lobby's first frame were frame
  // 4. The program first plays its intro and standby sequences (a key at
  // their first frames ends each) and shows the main menu until the timed
  // steps come, so each frame is written counted from the last timed step:
  // the lobby's first frame comes two frames after it.
  static std::string Script(const RunFolder& folder, const std::string& text) {
    const std::string path = folder.Root() + "/input.txt";
    std::ofstream out(path);
    out << script::kToMainMenu;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
        const size_t end = line.find(' ');
        line = "@" + std::to_string(std::stoi(line.substr(0, end)) - kMarkToLobby) + line.substr(end);
      }
      out << line << "\n";
    }
    return "VXA_INPUT_SCRIPT=" + path;
  }
  std::string Script(const std::string& text) const { return Script(m_folder, text); }

  static std::string FramePath(const std::string& dumps, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", n);
    return dumps + name;
  }

  // The lobby's page: its title bar and a panel.
  static bool IsLobby(const PlatBitmap& b) {
    return b.width == 640 && Near(At(b, 600, 10), {18, 34, 66}) && Near(At(b, 600, 300), {20, 36, 64});
  }

  // How far the lobby's frames are from the numbers the scripts count in,
  // once its first frame has been written; -1 before.
  static int Shift(const std::string& dumps) {
    static std::map<std::string, std::pair<int, int>> found;  // folder: (shift, frames looked at)
    auto& [shift, seen] = found.try_emplace(dumps, -1, 0).first->second;
    while (shift < 0 && fs::exists(FramePath(dumps, seen + 2))) {
      ++seen;
      PlatBitmap b;
      std::string error;
      if (platBitmapLoadPng(FramePath(dumps, seen).c_str(), &b, &error) && IsLobby(b)) shift = seen - kFirstLobbyFrame;
    }
    return shift;
  }

  static bool WaitForFrame(GameProcess& game, const std::string& dumps, int n) {
    return game.WaitUntil(
        [&] {
          const int shift = Shift(dumps);
          return shift >= 0 && fs::exists(FramePath(dumps, n + shift + 1));   // frame n is written whole
        },
        kRunLimit);
  }
  bool WaitForFrame(GameProcess& game, int n) const { return WaitForFrame(game, m_dumps, n); }

  static PlatBitmap Frame(const std::string& dumps, int n) {
    PlatBitmap b;
    std::string error;
    EXPECT_TRUE(platBitmapLoadPng(FramePath(dumps, n + std::max(Shift(dumps), 0)).c_str(), &b, &error)) << error;
    return b;
  }
  PlatBitmap Frame(int n) const { return Frame(m_dumps, n); }

  static std::vector<std::string> Environment(const RunFolder& folder, const std::string& dumps,
                                              const std::string& script, const std::string& port) {
    return {"VXA_FRAME_DUMP_DIR=" + dumps, script,
            "VXA_REGISTRY_DIR=" + folder.RegistryDir(), "VXA_NET_PORT=" + port};
  }

  // A port of its own, apart from the other tests' sessions.
  static std::string Port() { return std::to_string(nettest::FreePort()); }

  // The first session's row in the highlight colour of the chosen one.
  static bool SessionListed(const PlatBitmap& b) {
    int red = 0;
    for (int y = 100; y < 118; ++y)
      for (int x = 306; x < 500; ++x) {
        const Rgb c = At(b, x, y);
        if (c.r > 180 && c.g < 60 && c.b < 60) ++red;
      }
    return red > 20;
  }

  // A host that has created its session and left the front end for it:
  // NEW SESSION at (361, 433), then CREATE at (540, 443).
  void StartHost(const std::string& port, std::unique_ptr<GameProcess>* host) {
    const std::string hostScript = Script(std::string(kToTcpIp) +
        "180 move 201 97\n181 down left\n183 up left\n"
        "260 move 138 8\n261 down left\n263 up left\n");
    *host = std::make_unique<GameProcess>(m_folder, std::vector<std::string>{}, Environment(m_folder, m_dumps, hostScript, port));
    // After CREATE the host leaves the front end, presents no more frames and
    // waits in its session's flight state.
    ASSERT_TRUE(WaitForFrame(**host, 261)) << m_folder.Logs();
    ASSERT_TRUE((*host)->WaitForText("draxil.out", "state: CDCoreState", kRunLimit)) << m_folder.Logs();
  }

  RunFolder m_folder;
  std::string m_dumps;
};

TEST_F(Lobby, OpensFromTheMenuAndConnectsOverTcpIp) {
  // Then the host address is typed and JOIN at (100, 408) clicked.
  const std::string script = Script(std::string(kToTcpIp) +
      "180 type 127.0.0.1\n"
      "220 move 0 78\n"         // (100, 408): JOIN
      "221 down left\n223 up left\n");
  GameProcess game(m_folder, {}, Environment(m_folder, m_dumps, script, Port()));
  ASSERT_TRUE(WaitForFrame(game, 270)) << m_folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));

  const PlatBitmap shown = Frame(90);
  ASSERT_EQ(shown.width, 640);
  ASSERT_EQ(shown.height, 480);
  // The lobby's page: its title bar and the panels.
  EXPECT_TRUE(Near(At(shown, 600, 10), {18, 34, 66}));
  EXPECT_TRUE(Near(At(shown, 600, 300), {20, 36, 64}));
  // The choice shows the preselected connection's name; a click steps it to
  // IPX, whose long name is cut before the drop arrow (at x 226) instead of
  // running past the field (which ends at x 240).
  EXPECT_GT(BrightPixels(shown, 44, 264, 236, 282), 20);
  const PlatBitmap ipx = Frame(108);
  const PlatBitmap stepped = Frame(130);
  EXPECT_GT(Differences(ipx, stepped, 44, 264, 236, 282), 20) << "the click did not change the connection";
  EXPECT_GT(TextPixels(ipx, 44, 264, 218, 282), 20);
  EXPECT_EQ(TextPixels(ipx, 218, 264, 272, 282), 0) << "the connection's name runs under the arrow";
  // Connected over TCP/IP: the address field and its prompt appear where the
  // panel was empty, and the typed address shows in the field.
  EXPECT_TRUE(Near(At(stepped, 41, 367), {20, 36, 64}));
  const PlatBitmap connected = Frame(170);
  EXPECT_TRUE(Near(At(connected, 40, 366), {90, 130, 180}));
  EXPECT_GT(BrightPixels(connected, 40, 348, 272, 364), 20) << "no address prompt";
  const PlatBitmap typed = Frame(215);
  EXPECT_GT(BrightPixels(typed, 44, 368, 236, 386), BrightPixels(connected, 44, 368, 236, 386) + 20)
      << "the typed address is not shown";
  // JOIN connects to the address typed: the button shows its connected look.
  EXPECT_TRUE(Near(At(typed, 45, 400), {44, 70, 110}));
  EXPECT_TRUE(Near(At(Frame(265), 45, 400), {30, 110, 60})) << "not connected to 127.0.0.1";
}

TEST_F(Lobby, FindsTheSessionAnotherPlayerCreatedAndRefusesATakenCallSign) {
  const std::string port = Port();
  std::unique_ptr<GameProcess> hostProcess;
  ASSERT_NO_FATAL_FAILURE(StartHost(port, &hostProcess));
  GameProcess& host = *hostProcess;

  // The other player, with the same call sign: the address of the host, JOIN,
  // then PLAY at (538, 432).
  RunFolder other;
  Prepare(other);
  const std::string dumps = other.Root() + "/frames";
  fs::create_directories(dumps);
  const std::string script = Script(other, std::string(kToTcpIp) +
      "180 type 127.0.0.1\n"
      "220 move 0 78\n221 down left\n223 up left\n"
      "600 move 337 19\n601 down left\n603 up left\n");
  GameProcess client(other, {}, Environment(other, dumps, script, port));
  ASSERT_TRUE(WaitForFrame(client, dumps, 900)) << other.Logs();
  client.Signal(SIGTERM);
  host.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(client.Wait(kRunLimit, &code));
  EXPECT_TRUE(host.Wait(kRunLimit, &code));

  // The session is listed and selected (its row in the highlight colour), and
  // its team is on the list of teams below the new-team row.
  const PlatBitmap found = Frame(dumps, 580);
  EXPECT_TRUE(SessionListed(found)) << "no session listed";
  int dark = 0;
  for (int y = 256; y < 274; ++y)
    for (int x = 306; x < 446; ++x) {
      const Rgb c = At(found, x, y);
      if (c.r < 80 && c.g < 80 && c.b < 80) ++dark;
    }
  EXPECT_GT(dark, 20) << "the host's team is not listed";

  // PLAY: the call sign is taken, so the game's message box says so.
  const PlatBitmap refused = Frame(dumps, 850);
  EXPECT_TRUE(Near(At(refused, 30, 180), {20, 36, 64}));
  EXPECT_TRUE(Near(At(refused, 33, 294), {44, 70, 110})) << "no OK button";
  EXPECT_GT(BrightPixels(refused, 40, 214, 600, 274), 50) << "no message";
}

// A signal while the lobby lists a session (connected, the session found)
// ends the game as cleanly as leaving by its buttons.
TEST_F(Lobby, ASignalWhileASessionIsListedEndsTheGameCleanly) {
  const std::string port = Port();
  std::unique_ptr<GameProcess> host;
  ASSERT_NO_FATAL_FAILURE(StartHost(port, &host));
  RunFolder other;
  Prepare(other);
  const std::string dumps = other.Root() + "/frames";
  fs::create_directories(dumps);
  const std::string script = Script(other, std::string(kToTcpIp) +
      "180 type 127.0.0.1\n"
      "220 move 0 78\n221 down left\n223 up left\n");
  GameProcess client(other, {}, Environment(other, dumps, script, port));
  ASSERT_TRUE(WaitForFrame(client, dumps, 580)) << other.Logs();
  ASSERT_TRUE(SessionListed(Frame(dumps, 580))) << "no session listed";
  client.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(client.Wait(20s, &code));
  EXPECT_EQ(code, 0) << other.Read("draxil.err");
  host->Signal(SIGTERM);
  EXPECT_TRUE(host->Wait(20s, &code));
}

// Where in the reader archive the entry lies: the directory's records sit
// before the 8-byte trailer (version, count), 148 bytes each, offset first.
size_t EntryOffset(const std::vector<char>& qbd, const std::string& name) {
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(qbd[at + static_cast<size_t>(i)]);
    return v;
  };
  const uint32_t count = u32(qbd.size() - 4);
  const size_t records = qbd.size() - 8 - size_t{count} * 148;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t r = records + size_t{i} * 148;
    if (name == std::string(&qbd[r + 8])) return u32(r);
  }
  return std::string::npos;
}

int Lines(const std::string& log, const std::string& text) {
  int n = 0;
  for (const std::string& line : SplitLines(log)) n += line.find(text) != std::string::npos;
  return n;
}

// Damaged data does not leave the player in front of a dark screen with
// nothing in the logs: each damaged or missing file is named once, and a
// screen that cannot be read says so in a message box (with the dialog
// definitions damaged, the first is the main menu).
TEST_F(Lobby, DamagedOrMissingDataIsNamedOnceAndTheScreenSaysSo) {
  struct Case {
    const char* what;
    const char* removed;  // null: the dialog definitions are damaged instead
    std::vector<const char*> lines;
  } cases[] = {
      {"flipped dialogs", nullptr,
       {"data: reader tree dialog.qrd in qbd", "MAINMENU0 cannot be shown"}},
      {"no pictures", "qbd/rimage.qbd",
       {"data: image archive rimage.qbd is not there", "data: image mp_back is in no image archive"}},
  };
  for (const Case& c : cases) {
    RunFolder folder;
    Prepare(folder);
    const std::string dumps = folder.Root() + "/frames";
    fs::create_directories(dumps);
    if (!c.removed) {
      const std::string path = folder.GameDir() + "/qbd/qrdr.qbd";
      std::vector<char> qbd;
      {
        std::ifstream in(path, std::ios::binary);
        qbd.assign(std::istreambuf_iterator<char>(in), {});
      }
      const size_t at = EntryOffset(qbd, "dialog.qrd");
      ASSERT_NE(at, std::string::npos);
      for (size_t i = 0; i < 16; ++i) qbd[at + 7270 + i] = static_cast<char>(~qbd[at + 7270 + i]);
      std::ofstream(path, std::ios::binary | std::ios::trunc).write(qbd.data(), static_cast<std::streamsize>(qbd.size()));
    } else {
      folder.Remove(c.removed);
    }
    // Into the lobby from the developer menu.
    // (Without its dialogs the main menu never takes over; its message comes unasked.)
    const std::string script = Script(folder, script::Keys(100, {"F10", "Down", "Down", "Down", "Return"}));
    GameProcess game(folder, {}, Environment(folder, dumps, script, Port()));
    ASSERT_TRUE(game.WaitForText("draxil.err", c.lines.back(), kRunLimit)) << c.what << folder.Logs();
    game.Signal(SIGTERM);
    int code = -1;
    EXPECT_TRUE(game.Wait(kRunLimit, &code));
    const std::string log = folder.Read("draxil.err");
    for (const char* line : c.lines) EXPECT_EQ(Lines(log, line), 1) << c.what << ": " << line << "\n" << log;
  }
}

}  // namespace
