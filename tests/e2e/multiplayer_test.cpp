// Two real program processes in one network game on loopback: one player
// hosts with NEW SESSION and CREATE, the other, with the same default
// settings but a call sign of his own, finds the session and PLAYs. Each run
// is driven by an input script that waits for what the program logs.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "free_port.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// From the main menu into the lobby with the developer menu's
// "&MultiPlayer Start"; the pointer is pushed into the top left corner and
// moved 1.3 pixels a device count: to the connection choice at (140, 271),
// stepped through its three values round to TCP/IP, then CONNECT at (100, 307).
const std::string kToTcpIp = script::kToMainMenu + script::Keys(100, {"F10", "Down", "Down", "Down", "Return"}) +
                             script::OnState("CQMultiSubState") +
                             "@4 move -2000 -2000\n@5 move 108 209\n"
                             "@6 down left\n@8 up left\n@16 down left\n@18 up left\n@20 down left\n@22 up left\n"
                             "@44 move -31 28\n@45 down left\n@47 up left\n";

// The host: NEW SESSION at (361, 433), then CREATE at (540, 443); once the
// client has joined, Insert opens the chat line to all and a greeting is typed.
std::string HostScript() {
  int frame = 4;
  return kToTcpIp + "@84 move 201 97\n@85 down left\n@87 up left\n" + script::OnState("CQNewSessionSubState") +
         "@10 move 138 8\n@11 down left\n@13 up left\n" + script::On("net: iceman joins the game") +
         "@2 key Insert\n" + script::TypeLine("hello iceman", &frame);
}

// The client: the host's address and JOIN at (100, 408); once the session is
// listed, the call sign at (100, 105) is cleared and typed anew, then PLAY at
// (538, 432).
std::string ClientScript(const std::string& callSign) {
  std::string s = kToTcpIp + "@84 type 127.0.0.1\n@124 move 0 78\n@125 down left\n@127 up left\n" +
                  script::On("lobby: 1 session(s) found") + "@4 move 0 -233\n@5 down left\n@7 up left\n";
  int frame = 10;
  for (int i = 0; i < 8; ++i) s += "@" + std::to_string(frame += 2) + " key Backspace\n";
  for (char c : callSign) s += "@" + std::to_string(frame += 3) + " type " + c + "\n";
  s += "@" + std::to_string(frame + 4) + " move 337 252\n";
  s += "@" + std::to_string(frame + 5) + " down left\n@" + std::to_string(frame + 7) + " up left\n";
  // When the host has gone the network message box asks; OK at (60, 302).
  s += script::On("net: the network message box is shown") +
       "@4 move -2000 -2000\n@5 move 46 232\n@6 down left\n@8 up left\n";
  return s;
}

struct qVec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The first numbers a log line gives after its text ("... at X Y Z").
std::vector<float> Numbers(const RunFolder& f, const std::string& text, size_t count) {
  const std::string log = f.Read("draxil.out");
  const size_t at = log.find(text);
  EXPECT_NE(at, std::string::npos) << text;
  std::vector<float> out;
  if (at == std::string::npos) return std::vector<float>(count, 0.0f);
  std::istringstream in(log.substr(at + text.size()));
  float v = 0.0f;
  while (out.size() < count && in >> v) out.push_back(v);
  EXPECT_EQ(out.size(), count) << text;
  out.resize(count, 0.0f);
  return out;
}

qVec3 Logged(const RunFolder& f, const std::string& text) {
  const std::vector<float> v = Numbers(f, text, 3);
  return qVec3{v[0], v[1], v[2]};
}

float DistanceXZ(const qVec3& a, const qVec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

class Multiplayer : public ::testing::Test {
 protected:
  void SetUp() override {
    for (RunFolder* f : {&m_hostFolder, &m_clientFolder})
      ASSERT_TRUE(StoreSettings(*f, {{"FullScreen", 0}, {"VMode", 5}}));
  }

  std::vector<std::string> Environment(const RunFolder& f, const std::string& script) const {
    fs::create_directories(f.Root() + "/frames");
    return {InputScript(f, script), "VXA_REGISTRY_DIR=" + f.RegistryDir(), "VXA_NET_PORT=" + m_port,
            "VXA_FRAME_DUMP_DIR=" + f.Root() + "/frames"};
  }

  void StartBoth(const std::string& hostScript, const std::string& clientScript) {
    m_host = std::make_unique<GameProcess>(m_hostFolder, std::vector<std::string>{},
                                           Environment(m_hostFolder, hostScript));
    ASSERT_TRUE(m_host->WaitForText("draxil.out", "state: CDCoreState", kRunLimit)) << m_hostFolder.Logs();
    m_client = std::make_unique<GameProcess>(m_clientFolder, std::vector<std::string>{},
                                             Environment(m_clientFolder, clientScript));
  }

  void TearDown() override {
    int code = -1;
    for (auto* p : {&m_client, &m_host})
      if (*p) {
        (*p)->Signal(SIGTERM);
        EXPECT_TRUE((*p)->Wait(kRunLimit, &code));
      }
  }

  RunFolder m_hostFolder, m_clientFolder;
  const std::string m_port = std::to_string(nettest::FreePort());
  std::unique_ptr<GameProcess> m_host, m_client;
};

// With the default settings (both players "Pilot" until the client types
// "iceman", each player's team named after his call sign) the client joins the host's session and flies the
// session's map, and stays in the session.
TEST_F(Multiplayer, TwoPlayersWithTheDefaultsFlyOneSession) {
  ASSERT_NO_FATAL_FAILURE(StartBoth(HostScript(), ClientScript("iceman")));
  ASSERT_TRUE(m_client->WaitForText("draxil.out", "state: CDCoreState", kRunLimit)) << m_clientFolder.Logs();
  ASSERT_TRUE(m_client->WaitForText("draxil.out", "mission 189 loaded", kRunLimit)) << m_clientFolder.Logs();
  ASSERT_TRUE(m_host->WaitForText("draxil.out", "net: iceman joins the game", kRunLimit)) << m_hostFolder.Logs();
  ASSERT_TRUE(m_client->WaitForText("draxil.out", "net: Pilot joins the game", kRunLimit)) << m_clientFolder.Logs();

  // Each sees the other where the other is: the host alone starts at the
  // spawn point of its slot; the client, seeing the host, starts 1853.1
  // units from where the host is then (which has flown on a little since
  // the client first saw it), and the host sees it appear there.
  const qVec3 hostStart = Logged(m_hostFolder, "net: starts at ");
  const qVec3 hostSeen = Logged(m_clientFolder, "net: Pilot joins the game at ");
  const qVec3 clientStart = Logged(m_clientFolder, "net: starts at ");
  const qVec3 clientSeen = Logged(m_hostFolder, "net: iceman joins the game at ");
  EXPECT_NEAR(hostStart.x, 2000.0f, 1.0f);
  EXPECT_NEAR(hostStart.z, -1300.0f, 1.0f);
  EXPECT_NEAR(hostStart.y, 365.7f, 1.0f);
  EXPECT_LT(DistanceXZ(hostSeen, hostStart), 200.0f) << "the host shows up away from its path";
  EXPECT_NEAR(DistanceXZ(clientStart, hostSeen), 1853.1f, 150.0f);
  EXPECT_LT(DistanceXZ(clientSeen, clientStart), 10.0f) << "the client shows up away from its start";
  // The session has a 10-minute limit: the client's clock takes what the host's says.
  ASSERT_TRUE(m_client->WaitForText("draxil.out", "net: the host's clock:", kRunLimit)) << m_clientFolder.Logs();
  const float received = Numbers(m_clientFolder, "net: the host's clock: ", 1)[0];
  EXPECT_GT(received, 500.0f);
  EXPECT_LE(received, 600.0f);
  const std::string sent = "net: the clock sent: " + std::to_string(static_cast<int>(received)) + " s left";
  EXPECT_NE(m_hostFolder.Read("draxil.out").find(sent), std::string::npos) << m_hostFolder.Logs();
  // The host's chat line reaches the client with the host's name.
  ASSERT_TRUE(m_host->WaitForText("draxil.out", "chat: To all hello iceman", kRunLimit)) << m_hostFolder.Logs();
  ASSERT_TRUE(m_client->WaitForText("draxil.out", "chat: Pilot: hello iceman", kRunLimit)) << m_clientFolder.Logs();
  EXPECT_EQ(m_clientFolder.Read("draxil.err").find("already plays"), std::string::npos);
  EXPECT_EQ(m_hostFolder.Read("draxil.err").find("silent for too long"), std::string::npos);

  // The host quits: the client's network message box, whose OK ends the
  // network game and returns to the lobby.
  m_host->Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(m_host->Wait(kRunLimit, &code));
  m_host.reset();
  ASSERT_TRUE(m_client->WaitForText("draxil.out", "net: the network message box is shown", kRunLimit))
      << m_clientFolder.Logs();
  ASSERT_TRUE(m_client->WaitForText("draxil.out", "net: the network game ends", kRunLimit)) << m_clientFolder.Logs();
  ASSERT_TRUE(m_client->WaitForTextAfter("draxil.out", "net: the network game ends", "state: CQMultiSubState",
                                         kRunLimit))
      << m_clientFolder.Logs();
}

}  // namespace
