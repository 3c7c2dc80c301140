// Two real program processes in one network game on loopback: one player
// hosts with NEW SESSION and CREATE, the other, with the same default
// settings but a call sign of his own, finds the session and PLAYs. Each run
// is driven by an input script that waits for what the program logs.
#include "multiplayer_session.h"

namespace {

using mpsession::DistanceXZ;
using mpsession::Logged;
using mpsession::Numbers;
using Place = mpsession::Place;

// The host, once the client has joined: Insert opens the chat line to all
// and a greeting is typed. Then the console's "afteraction" ends his flight
// in the review, where the chat line opens as in flight.
std::string HostScript() {
  int frame = 4, review = 4, farewell = 12;
  return mpsession::kHostCreates + script::On("net: iceman joins the game") + "@2 key Insert\n" +
         script::TypeLine("hello iceman", &frame) + script::On("chat: To all hello iceman") + "+0 key ScrollLock\n" +
         script::On("Interpreter console opened") + script::TypeLine("afteraction", &review) +
         script::OnState("CQMPAfterActionReviewState") + "@10 key Insert\n" + script::TypeLine("see you", &farewell);
}

// The client joins; when the host has gone the network message box asks,
// and he answers OK at (60, 302).
std::string ClientScript(const std::string& callSign) {
  return mpsession::ClientJoins(callSign) + script::On("net: the network message box is shown") +
         "@4 move -2000 -2000\n@5 move 46 232\n@6 down left\n@8 up left\n";
}

// The host, having made the session, holds the gun's trigger once the client
// has joined.
std::string GunnerScript() {
  return mpsession::kHostCreates + script::On("net: iceman joins the game") + "@2 press Space\n";
}

using Multiplayer = mpsession::TwoPrograms;

// With the default settings (both players "Pilot" until the client types
// "iceman", each player's team named after his call sign) the client joins the host's session and flies the
// session's map, and stays in the session.
TEST_F(Multiplayer, TwoPlayersWithTheDefaultsFlyOneSession) {
  ASSERT_NO_FATAL_FAILURE(StartBoth(HostScript(), ClientScript("iceman")));
  ASSERT_TRUE(m_client->WaitForText("draxil.out", "state: CDCoreState", kRunLimit)) << m_clientFolder.Logs();
  ASSERT_TRUE(m_client->WaitForText("draxil.out", "mission 189 loaded", kRunLimit)) << m_clientFolder.Logs();
  // The client's mission is built with the session's settings, asked for as it loads.
  const std::string clientLog = m_clientFolder.Read("draxil.out");
  const size_t applied = clientLog.find("net: the mission takes the session's settings");
  EXPECT_LT(applied, clientLog.find("mission 189 loaded")) << m_clientFolder.Logs();
  ASSERT_TRUE(m_host->WaitForText("draxil.out", "net: iceman joins the game", kRunLimit)) << m_hostFolder.Logs();
  ASSERT_TRUE(m_client->WaitForText("draxil.out", "net: Pilot joins the game", kRunLimit)) << m_clientFolder.Logs();

  // Each sees the other where the other is: the host alone starts at the
  // spawn point of its slot; the client, seeing the host, starts 1853.1
  // units from where the host is then (which has flown on a little since
  // the client first saw it), and the host sees it appear there.
  const Place hostStart = Logged(m_hostFolder, "net: starts at ");
  const Place hostSeen = Logged(m_clientFolder, "net: Pilot joins the game at ");
  const Place clientStart = Logged(m_clientFolder, "net: starts at ");
  const Place clientSeen = Logged(m_hostFolder, "net: iceman joins the game at ");
  EXPECT_NEAR(hostStart.x, 2000.0f, 1.0f);
  EXPECT_NEAR(hostStart.z, -1300.0f, 1.0f);
  EXPECT_NEAR(hostStart.y, 365.7f, 1.0f);
  EXPECT_LT(DistanceXZ(hostSeen, hostStart), 200.0f) << "the host shows up away from its path";
  EXPECT_NEAR(DistanceXZ(clientStart, hostSeen), 1853.1f, 150.0f);
  EXPECT_LT(DistanceXZ(clientSeen, clientStart), 10.0f) << "the client shows up away from its start";
  // Each names the map's first objective after the other's team.
  EXPECT_NE(m_hostFolder.Read("draxil.out").find("net: objective 1 is team iceman"), std::string::npos)
      << m_hostFolder.Logs();
  EXPECT_NE(m_clientFolder.Read("draxil.out").find("net: objective 1 is team Pilot"), std::string::npos)
      << m_clientFolder.Logs();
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
  // The review shows the scores; its chat line still reaches the flight.
  ASSERT_TRUE(m_host->WaitForText("draxil.out", "net: the after-action review: Pilot 0 iceman 0", kRunLimit))
      << m_hostFolder.Logs();
  ASSERT_TRUE(m_host->WaitForText("draxil.out", "chat: To all see you", kRunLimit)) << m_hostFolder.Logs();
  ASSERT_TRUE(m_client->WaitForText("draxil.out", "chat: Pilot: see you", kRunLimit)) << m_clientFolder.Logs();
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

// The two meet head-on and the host's gun shoots the client down: the kill
// raises the host's score on both sides, and the client flies again from a
// new start that the host sees.
TEST_F(Multiplayer, AGunKillRaisesTheKillersScoreOnBothSides) {
  for (const RunFolder* f : {&m_hostFolder, &m_clientFolder}) ASSERT_TRUE(mpsession::MeetHeadOn(*f));
  ASSERT_NO_FATAL_FAILURE(StartBoth(GunnerScript(), ClientScript("iceman")));
  ASSERT_TRUE(m_client->WaitForText("draxil.out", "net: Pilot joins the game", kRunLimit)) << m_clientFolder.Logs();
  ASSERT_TRUE(m_host->WaitForText("draxil.out", "net: Pilot scores 1", kRunLimit)) << m_hostFolder.Logs();
  ASSERT_TRUE(m_client->WaitForText("draxil.out", "net: Pilot scores 1", kRunLimit)) << m_clientFolder.Logs();
  EXPECT_EQ(m_hostFolder.Read("draxil.out").find("net: iceman scores 1"), std::string::npos);
  ASSERT_TRUE(m_host->WaitForText("draxil.out", "net: iceman flies again at", kRunLimit)) << m_hostFolder.Logs();
  const Place again = Logged(m_hostFolder, "net: iceman flies again at ");
  EXPECT_NEAR(again.y, 365.7f, 1.0f);
}

}  // namespace
