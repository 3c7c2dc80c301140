// Two real program processes in one network game on loopback, for the
// program tests of the multiplayer game: one player hosts with NEW SESSION
// and CREATE, the other, with the same default settings but a call sign of
// his own, finds the session and PLAYs. Each run is driven by an input script
// that waits for what the program logs.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "free_port.h"
#include "run_program.h"

namespace mpsession {

namespace fs = std::filesystem;

// From the main menu into the lobby with the developer menu's
// "&MultiPlayer Start"; the pointer is pushed into the top left corner and
// moved 1.3 pixels a device count: to the connection choice at (140, 271),
// stepped through its three values round to TCP/IP, then CONNECT at (100, 307).
inline const std::string kToTcpIp = script::kToMainMenu +
                                    script::Keys(100, {"F10", "Down", "Down", "Down", "Return"}) +
                                    script::OnState("CQMultiSubState") +
                                    "@4 move -2000 -2000\n@5 move 108 209\n"
                                    "@6 down left\n@8 up left\n@16 down left\n@18 up left\n@20 down left\n@22 up left\n"
                                    "@44 move -31 28\n@45 down left\n@47 up left\n";

// The host: NEW SESSION at (361, 433), then CREATE at (540, 443).
inline const std::string kHostCreates = kToTcpIp + "@84 move 201 97\n@85 down left\n@87 up left\n" +
                                        script::OnState("CQNewSessionSubState") +
                                        "@10 move 138 8\n@11 down left\n@13 up left\n";

// The client: the host's address and JOIN at (100, 408); once the session is
// listed, the call sign at (100, 105) is cleared and typed anew, then PLAY at
// (538, 432).
inline std::string ClientJoins(const std::string& callSign) {
  std::string s = kToTcpIp + "@84 type 127.0.0.1\n@124 move 0 78\n@125 down left\n@127 up left\n" +
                  script::On("lobby: 1 session(s) found") + "@4 move 0 -233\n@5 down left\n@7 up left\n";
  int frame = 10;
  for (int i = 0; i < 8; ++i) s += "@" + std::to_string(frame += 2) + " key Backspace\n";
  for (char c : callSign) s += "@" + std::to_string(frame += 3) + " type " + c + "\n";
  s += "@" + std::to_string(frame + 4) + " move 337 252\n";
  s += "@" + std::to_string(frame + 5) + " down left\n@" + std::to_string(frame + 7) + " up left\n";
  return s;
}

// The network map with its first spawn point heading 225 degrees, toward where
// the second player appears (1853.1 units off at 45 degrees, facing back), so
// that the two meet head-on. The folder's archive of the map is packed anew
// with that spawn list.
inline bool MeetHeadOn(const RunFolder& f) {
  const std::string work = f.Root() + "/headon";
  fs::create_directories(work);
  {
    std::ofstream net(work + "/net.qrd.txt");
    net << "( ( ( 2000.0 365.7 -1300.0 225.0 ) ( 3200.0 365.7 -300.0 180.0 ) ) )\n";
  }
  const std::string tools = DRAXIL_TOOL_DIR;
  const std::string compile = tools + "/qrdc compile " + work + "/net.qrd.txt " + work + "/net.qrd";
  if (std::system(compile.c_str()) != 0) return false;
  for (const char* campaign : {"c1", "c2", "c3"}) {
    const std::string archive = f.GameDir() + "/qbd/" + campaign + "/m89/qrdr.qbd";
    std::string pack = tools + "/qar create " + archive;
    for (const char* tree : {"objectives.qrd", "aiv2.qrd"}) {
      const std::string extract = tools + "/qar extract " + archive + " " + tree + " " + work + "/" + tree;
      if (std::system(extract.c_str()) != 0) return false;
      pack += " " + work + "/" + tree;
    }
    fs::remove(archive);
    if (std::system((pack + " " + work + "/net.qrd >/dev/null").c_str()) != 0) return false;
  }
  return true;
}

struct Place {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The first numbers a log line gives after its text ("... at X Y Z").
inline std::vector<float> Numbers(const RunFolder& f, const std::string& text, size_t count) {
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

inline Place Logged(const RunFolder& f, const std::string& text) {
  const std::vector<float> v = Numbers(f, text, 3);
  return Place{v[0], v[1], v[2]};
}

inline float DistanceXZ(const Place& a, const Place& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The two programs of one session, each in its own run folder with its
// frames dumped into "frames" there; both are asked to end at the test's end.
class TwoPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    for (RunFolder* f : {&m_hostFolder, &m_clientFolder})
      ASSERT_TRUE(StoreSettings(*f, {{"FullScreen", 0}, {"VMode", 5}}));
  }

  static std::string Frames(const RunFolder& f) { return f.Root() + "/frames"; }

  std::vector<std::string> Environment(const RunFolder& f, const std::string& script) const {
    fs::create_directories(Frames(f));
    return {InputScript(f, script), "VXA_REGISTRY_DIR=" + f.RegistryDir(), "VXA_NET_PORT=" + m_port,
            "VXA_FRAME_DUMP_DIR=" + Frames(f)};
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

}  // namespace mpsession
