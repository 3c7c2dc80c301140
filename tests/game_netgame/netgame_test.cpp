// The lobby side of the multiplayer game over the real network layer on
// loopback: joining a session (name clashes, teams, the map), hosting one and
// answering the settings request, taking the host's answer, the layer's texts
// for the user, and the start of the multiplayer mission.
#include <memory>

#include "fe_newsession.h"
#include "Vexlan2App.h"
#include "mission.h"
#include "netgame_fixture.h"

namespace nettest {
namespace {

constexpr uint16_t kPing = 99;  // test messages: asked for, answered with kPong
constexpr uint16_t kPong = 100;

// A session hosted by the other computer: "Arena", its player "Maverick" in
// the team "Red", found by the layer's TCP/IP connection at 127.0.0.1.
class JoinTest : public NetGameTest {
 protected:
  void HostArena(uint32_t map, Peer::Responder responder = {}) {
    m_peer = std::make_unique<Peer>(Port());
    ASSERT_TRUE(m_peer->Host("Arena", map, 8));
    m_hostPlayer = m_peer->CreatePlayer("Maverick");
    m_red = m_peer->CreateGroup("Red");
    ASSERT_NE(m_hostPlayer, 0u);
    ASSERT_NE(m_red, 0u);
    ASSERT_EQ(platNetAddPlayerToGroup(m_peer->net(), m_red, m_hostPlayer), PLAT_NET_OK);
    m_peer->Serve(std::move(responder));
    Connect("127.0.0.1");
    ASSERT_EQ(FindSessions(), 1);
  }

  void TearDown() override {
    if (m_peer) m_peer->Stop();
    NetGameTest::TearDown();
    m_peer.reset();
  }

  std::unique_ptr<Peer> m_peer;
  uint32_t m_hostPlayer = 0;
  uint32_t m_red = 0;
};

TEST_F(JoinTest, RefusesATakenCallSignAndANewTeamNamedLikeAnExistingOne) {
  HostArena(2);
  struct Case {
    const char* player;
    const char* team;
    bool chooseRed;
    unsigned text;
    const char* insert;
  } cases[] = {
      {"Maverick", "Blue", false, 37244, "Maverick"},
      {"Goose", "Red", false, 37245, "Red"},
      {"Maverick", "Red", true, 37244, "Maverick"},
  };
  for (const Case& c : cases) {
    Boxes().clear();
    NetGameSetJoinInfo(c.player, c.team, c.chooseRed ? m_red : 0, 0);
    EXPECT_FALSE(NetGameJoin()) << c.player << " " << c.team;
    EXPECT_EQ(Boxes(), std::vector<std::string>{Formatted(c.text, c.insert)}) << c.player << " " << c.team;
    EXPECT_EQ(qNetGetSessionName(-1), nullptr) << "the session is closed again";
    EXPECT_EQ(qNetGetLocalPlayerId(), 0u);
    EXPECT_EQ(CfgGetNetwork(), 0);
  }
  m_peer->Stop();
  EXPECT_EQ(m_peer->Players().size(), 1u);
  EXPECT_EQ(m_peer->Groups().size(), 1u);
}

// Names that differ only in letter case are other names.
TEST_F(JoinTest, JoinsWithANewTeamAndTakesTheSessionsMap) {
  HostArena(3);
  NetGameSetJoinInfo("maverick", "red", 0, 0);
  ASSERT_TRUE(NetGameJoin());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(CfgGetNetwork(), 1);
  EXPECT_EQ(NetGameSettings().values[NetSessionSettings::MAP], 3);
  EXPECT_EQ(NetGameSettingsReceived(), 0);
  const uint32_t me = qNetGetLocalPlayerId();
  ASSERT_NE(me, 0u);

  m_peer->Stop();
  const auto groups = m_peer->Groups();
  const uint32_t team = IdOf(groups, "red");
  ASSERT_NE(team, 0u);
  EXPECT_NE(team, m_red);
  EXPECT_EQ(IdOf(m_peer->Players(), "maverick"), me);
  EXPECT_EQ(m_peer->GroupPlayers(team), std::vector<uint32_t>{me});
  EXPECT_EQ(m_peer->PlayerData(me), team);
}

TEST_F(JoinTest, JoinsTheChosenTeamWithoutMakingOne) {
  HostArena(1);
  NetGameSetJoinInfo("Goose", "Unused", m_red, 0);
  ASSERT_TRUE(NetGameJoin()) << (Boxes().empty() ? "" : Boxes()[0]);
  const uint32_t me = qNetGetLocalPlayerId();

  m_peer->Stop();
  EXPECT_EQ(m_peer->Groups().size(), 1u);
  const auto members = m_peer->GroupPlayers(m_red);
  EXPECT_EQ(members.size(), 2u);
  EXPECT_NE(std::find(members.begin(), members.end(), me), members.end());
  EXPECT_EQ(m_peer->PlayerData(me), m_red);
}

TEST_F(JoinTest, RefusesASessionWhoseMapTheGameDoesNotHave) {
  HostArena(7);
  NetGameSetJoinInfo("Goose", "Blue", 0, 0);
  EXPECT_FALSE(NetGameJoin());
  EXPECT_EQ(Boxes(), std::vector<std::string>{qUtlLocMessage(37250)});
  EXPECT_EQ(CfgGetNetwork(), 0);
  m_peer->Stop();
  EXPECT_EQ(m_peer->Players().size(), 1u);
}

TEST_F(NetGameTest, JoinWithoutAListedSessionFails) {
  NetGameSetJoinInfo("Goose", "Blue", 0, -1);
  EXPECT_FALSE(NetGameJoin());
  EXPECT_EQ(CfgGetNetwork(), 0);
}

// The client asks (16); the host answers with a wrong map, a short message,
// the settings, and other settings after them; a ping ends the answers.
TEST_F(JoinTest, TakesTheFirstValidAnswerToItsRequest) {
  const std::vector<int32_t> good = {1, 4, 10, 0, 1, 0, 2, 1, 0, 1, 1};
  const std::vector<int32_t> later = {2, 8, 5, 2, 0, 1, 0, 0, 1, 2, 0};
  std::vector<int32_t> badMap = good;
  badMap[NetSessionSettings::MAP] = 9;
  HostArena(1, [&](Peer& p, const Received& r) {
    if (r.bytes.size() < 8 || r.bytes[0] != NET_MSG_SETTINGS_REQUEST) return;
    for (const auto& m : {SettingsMessage(badMap), SettingsMessage(good, 48), SettingsMessage(good),
                          SettingsMessage(later), Header(kPing, 8)})
      platNetSend(p.net(), m_hostPlayer, r.from, PLAT_NET_SEND_GUARANTEED, m.data(), static_cast<uint32_t>(m.size()));
  });
  NetGameSetJoinInfo("Goose", "Blue", 0, 0);
  ASSERT_TRUE(NetGameJoin());
  ASSERT_TRUE(NetGameRegisterLobbyHandlers());
  static bool s_pinged;
  s_pinged = false;
  qNetAddHandler(kPing, [](uint32_t, const uint8_t*, uint32_t) { return static_cast<int>(s_pinged = true); }, 0);

  NetGameRequestSettings();
  EXPECT_EQ(NetGameSettingsReceived(), 0);
  ASSERT_TRUE(PumpUntil([] { return s_pinged; }));
  EXPECT_EQ(NetGameSettingsReceived(), 1);
  EXPECT_EQ(Values(NetGameSettings().values), good);

  const uint32_t me = qNetGetLocalPlayerId();
  std::vector<uint8_t> request = Header(NET_MSG_SETTINGS_REQUEST, 8);
  PutI32(&request[4], static_cast<int32_t>(me));
  const auto requests = m_peer->Messages();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].from, me);
  EXPECT_EQ(requests[0].bytes, request);
}

int AnswerPing(uint32_t sender, const uint8_t*, uint32_t) {
  const std::vector<uint8_t> pong = Header(kPong, 8);
  qNetSend(sender, pong.data(), true);
  return 1;
}

// The host's settings reach a client in answer to its request, once; a ping
// answered after the request shows that no second answer follows.
TEST_F(NetGameTest, HostOpensTheSessionAndAnswersTheSettingsRequestOnce) {
  Connect(nullptr);
  const int32_t values[NetSessionSettings::VALUE_COUNT] = {3, 6, -1, 2, 0, 1, 2, 1, 1, 0, 1};
  NetGameSetSessionSettings(values, "Dogfight");
  NetGameSetJoinInfo("Viper", "Gold", 0, -1);
  ASSERT_TRUE(NetGameHost());
  EXPECT_FALSE(NetGameRegisterLobbyHandlers()) << "hosting registers the lobby handlers";
  EXPECT_EQ(CfgGetNetwork(), 1);
  EXPECT_EQ(qNetIsHost(), 1);
  const uint32_t host = qNetGetLocalPlayerId();
  qNetAddHandler(kPing, AnswerPing, 0);

  Peer client(Port());
  PlatNetSessionDesc joined{};
  std::vector<Received> answers;
  std::vector<std::pair<uint32_t, std::string>> players, groups;
  uint32_t gold = 0, hostData = 0;
  client.Run([&](Peer& p) {
    if (!p.Initialize("127.0.0.1") || !p.Join(&joined)) return;
    const uint32_t me = p.CreatePlayer("Iceman");
    if (!me) return;
    for (uint16_t type : {static_cast<uint16_t>(NET_MSG_SETTINGS_REQUEST), kPing}) {
      const std::vector<uint8_t> m = Header(type, 8);
      platNetSend(p.net(), me, PLAT_NET_ID_ALL, PLAT_NET_SEND_GUARANTEED, m.data(), 8);
    }
    const auto end = Clock::now() + kPatience;
    bool pong = false;
    while (!pong && Clock::now() < end) {
      platNetPoll(p.net(), 5);
      p.Drain();
      for (const Received& r : p.Messages()) pong = pong || (r.bytes.size() >= 8 && r.bytes[0] == kPong);
    }
    for (const Received& r : p.Messages())
      if (r.bytes.size() >= 8 && r.bytes[0] == NET_MSG_SETTINGS) answers.push_back(r);
    players = p.Players();
    groups = p.Groups();
    gold = IdOf(groups, "Gold");
    hostData = p.PlayerData(host);
  });
  ASSERT_TRUE(PumpUntil([&] { return client.Done(); }));
  client.Stop();

  EXPECT_STREQ(joined.name, "Dogfight");
  EXPECT_EQ(joined.user[0], 3u);
  EXPECT_EQ(joined.maxPlayers, 6u);
  EXPECT_EQ(IdOf(players, "Viper"), host);
  EXPECT_NE(gold, 0u);
  EXPECT_EQ(hostData, gold);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].from, host);
  EXPECT_EQ(answers[0].bytes.size(), NET_MSG_SETTINGS_SIZE);
  EXPECT_EQ(answers[0].bytes[0], NET_MSG_SETTINGS);
  EXPECT_EQ(answers[0].bytes[2], NET_MSG_SETTINGS_SIZE);
  std::vector<int32_t> sent;
  for (int i = 0; i < NetSessionSettings::VALUE_COUNT; ++i) sent.push_back(GetI32(&answers[0].bytes[8 + 4 * i]));
  EXPECT_EQ(sent, Values(values));
}

TEST_F(NetGameTest, HostAnswersNothingWithoutValidSettings) {
  Connect(nullptr);
  const int32_t values[NetSessionSettings::VALUE_COUNT] = {1, 4, 10, 1, 1, 0, 1, 0, 0, 2, 0};
  NetGameSetSessionSettings(values, "Quiet");
  NetGameSetJoinInfo("Viper", "Gold", 0, -1);
  ASSERT_TRUE(NetGameHost());
  EXPECT_EQ(OnNetSettingsRequest(0, nullptr, 0), 1);
  NetGameRequestSettings();  // clears the settings until an answer comes
  EXPECT_EQ(OnNetSettingsRequest(0, nullptr, 0), 0);
}

TEST_F(NetGameTest, TextsOfTheLayerAreShownAfterTheNetworkPrefix) {
  const std::string prefix = qUtlLocMessage(37240);
  qNetPostText("The session was lost.");
  EXPECT_EQ(Boxes(), std::vector<std::string>{prefix + " The session was lost."});

  // Without its terminator the text ends with the message; another sender's
  // text is not the layer's.
  Boxes().clear();
  std::vector<uint8_t> m = Header(QNET_MSG_TEXT, 12);
  std::memcpy(&m[8], "abcd", 4);
  qNetDispatch(qNetGetLocalPlayerId(), m.data(), 12);
  qNetDispatch(4242, m.data(), 12);
  EXPECT_EQ(Boxes(), std::vector<std::string>{prefix + " abcd"});
}

// ---------------------------------------------------------------------------
// The start of the mission.

void StartSettings(int map) {
  int32_t values[NetSessionSettings::VALUE_COUNT] = {map, 4, 10, 1, 1, 0, 1, 0, 0, 2, 0};
  NetGameSetSessionSettings(values, "Start");
}

TEST(NetGameStart, FirstFlightPopsEveryStateAndSwitchesToTheFlight) {
  Vexlan2App app;
  Plain menu, lobby, newSession;
  for (CQGameState* s : {static_cast<CQGameState*>(&menu), static_cast<CQGameState*>(&lobby),
                         static_cast<CQGameState*>(&newSession)})
    app.RequestPush(s, 0);
  Settle(app);
  StartSettings(2);
  SetSessionDefaultsFlag(1);

  NetGameStart();
  EXPECT_EQ(SetSessionDefaultsFlag(1), 0) << "the start clears the new-session defaults flag";
  EXPECT_EQ(Mission().GetMissionNumber(), 289);
  EXPECT_EQ(Mission().ScriptName(), "c2_m89.gs");
  // The flight starts; without the mission's data in the test's folder it
  // goes back to the menu with its message.
  testing::internal::CaptureStdout();
  Settle(app);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("CDCoreState: the mission cannot be flown"), std::string::npos) << out;
  EXPECT_EQ(app.TopIndex(), 0);
  EXPECT_EQ(app.TopState(), &app.m_mainMenu);
}

TEST(NetGameStart, ReturnsToTheFlightWaitingBelowTheMenus) {
  Vexlan2App app;
  app.m_missionStarted = 1;
  Plain menu, lobby;
  for (CQGameState* s : {static_cast<CQGameState*>(&menu), static_cast<CQGameState*>(&app.m_core),
                         static_cast<CQGameState*>(&lobby)})
    app.RequestPush(s, 0);
  Settle(app);
  StartSettings(3);

  // The map's mission is loaded over the paused flight, which the stack is
  // popped back to; without the mission's data in the test's folder the
  // flight hands over to the menu with its message.
  testing::internal::CaptureStdout();
  NetGameStart();
  EXPECT_EQ(Mission().GetMissionNumber(), 389);
  Settle(app);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("CDCoreState: the mission cannot be flown"), std::string::npos) << out;
  EXPECT_EQ(app.TopIndex(), 1);
  EXPECT_EQ(app.TopState(), &app.m_mainMenu);
}

}  // namespace
}  // namespace nettest
