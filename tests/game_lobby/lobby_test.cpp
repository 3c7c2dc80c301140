// The multiplayer lobby screen in the process, with the run folder's MULTIPLAYER
// page and sessions hosted by other endpoints on loopback: the preselected
// connection, the session poll and its timer, when PLAY may be pressed, the
// session list with more sessions than rows and its selection across refills,
// coming back from the new-session screen, and a join refused for its team name.
#include "lobby_fixture.h"

namespace lobbytest {
namespace {

std::string Text(unsigned number) { return qUtlLocMessage(number); }

std::vector<std::string> Rows(CQ2DListBox& list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list.RowCount(); ++i) rows.emplace_back(list.ItemText(i));
  return rows;
}

std::vector<int> ShownRows(const CQ2DListBox& list) {
  std::vector<int> shown;
  for (size_t i = 0; i < list.m_rows.size(); ++i)
    if (!list.m_rows[i]->IsHidden()) shown.push_back(static_cast<int>(i));
  return shown;
}

// Every seventh pixel of every seventh row of the back buffer.
std::vector<uint16_t> BackSample() {
  std::vector<uint16_t> pixels;
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; x += 7) pixels.push_back(displaytest::BackPixel(x, y));
  return pixels;
}

// The look of the disconnected lobby.
void ExpectDisconnected(CMultiDialog* d) {
  EXPECT_EQ(d->m_connected, 0);
  EXPECT_EQ(d->m_settings, nullptr);
  EXPECT_EQ(d->m_connect.IsOn(), 0);
  EXPECT_EQ(d->m_connections.m_enabled, 1);
  EXPECT_EQ(d->m_newSession.m_enabled, 0);
  EXPECT_EQ(d->m_play.m_enabled, 0);
  EXPECT_TRUE(d->m_okToConnect.IsHidden());
  EXPECT_TRUE(d->m_editTcpip.IsHidden());
  EXPECT_EQ(d->m_sessionList.RowCount(), 0);
}

// Only TCP/IP works on this computer: it is preselected whatever the texts
// call the connections (the variant library also names it for IPX, and
// without texts every connection is "Unknown Connection").
TEST_F(LobbyTest, TheFirstAvailableConnectionIsPreselected) {
  for (const char* texts : {kTexts, "LobbyTestIpxTwice.dll", static_cast<const char*>(nullptr)}) {
    if (texts)
      ASSERT_EQ(qUtlLocLoad(texts), 1) << texts;
    else
      qUtlLocFree();
    CMultiDialog d;
    d.FillConnections();
    int count = 0;
    qNetConnection* entries = qNetGetConnections(&count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(d.m_connections.GetCount(), 3);
    const int shown = d.m_connections.GetIndex();
    ASSERT_GE(shown, 0);
    EXPECT_EQ(entries[shown].kind, QNET_TCPIP) << (texts ? texts : "no texts");
    EXPECT_TRUE(entries[shown].available);
    for (int i = 0; i < shown; ++i) EXPECT_FALSE(entries[i].available) << "an available one listed earlier";
    EXPECT_STREQ(d.m_connections.m_texts[shown]->GetText(), entries[shown].displayName.c_str());
    // The field beside its drop arrow holds the whole of every name the game gives.
    d.m_connections.Update(0.0f);
    for (int i = 0; texts == kTexts && i < count; ++i) {
      CQ2DFlashText* name = d.m_connections.m_texts[i];
      RenderRect whole{};
      ASSERT_TRUE(name->MeasurePrefix(static_cast<int>(std::strlen(name->GetText())), &whole));
      EXPECT_GE(name->m_maxWidth, whole.right - whole.left) << entries[i].displayName << " is cut";
    }
  }
}

// This computer has no IPX: connecting at once fails and the first poll,
// a second later, finds no connection.
TEST_F(LobbyTest, IpxConnectsAtOncePollsAfterASecondAndDisconnectsWithoutAConnection) {
  CMultiDialog* d = EnterLobby();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_pollTimer, 10.0f);
  EXPECT_EQ(std::string(d->m_callsign.GetText()), "Goose");
  EXPECT_EQ(std::string(d->m_teamName.GetText()), nettest::Formatted(37268, "Goose"));
  ExpectDisconnected(d);
  d->m_connections.SetIndex(ChoiceOf(QNET_IPX));

  d->m_connect.OnClick();
  EXPECT_EQ(d->m_connected, 1);
  ASSERT_NE(d->m_settings, nullptr);
  EXPECT_EQ(d->m_settings->m_connected, 0);
  EXPECT_FALSE(Boxes().empty()) << "the layer's refusal is not shown";
  EXPECT_EQ(d->m_pollTimer, 1.0f);
  EXPECT_EQ(d->m_connect.IsOn(), 1);
  EXPECT_EQ(d->m_connections.m_enabled, 0);
  EXPECT_EQ(d->m_newSession.m_enabled, 1);
  EXPECT_FALSE(d->m_sessionSlider.IsHidden());
  EXPECT_TRUE(d->m_okToConnect.IsHidden());
  EXPECT_TRUE(d->m_enterPhoneIp.IsHidden());

  Frame(d, 0.75f);
  EXPECT_EQ(d->m_connected, 1) << "polled before its second";
  Frame(d, 0.25f);
  ExpectDisconnected(d);
}

// The default team shown is named after the stored call sign; a player who
// types another call sign and leaves the team as it is founds the team of
// his own call sign, so that two players with the same stored name can meet.
TEST_F(LobbyTest, TheDefaultTeamFollowsTheCallSignTyped) {
  CMultiDialog* d = EnterLobby();
  ASSERT_NE(d, nullptr);
  const std::string goose = nettest::Formatted(37268, "Goose"), iceman = nettest::Formatted(37268, "Iceman");
  struct Case {
    const char* callSign;
    std::string team, joins;
  } cases[] = {
      {"Goose", goose, goose},
      {"Iceman", goose, iceman},
      {" Iceman ", " " + goose, iceman},
      {"Iceman", "Red", "Red"},
      {"Iceman", iceman, iceman},
  };
  for (const Case& c : cases) {
    d->m_callsign.SetText(c.callSign);
    d->m_teamName.SetText(c.team.c_str());
    EXPECT_EQ(d->TeamNameToJoin(), c.joins) << c.callSign << " / " << c.team;
  }
}

// OK_TO_CONNECT asks at once; the layer answers "still connecting" until its
// query is done, then the list is polled every five seconds. PLAY follows the
// connection and the sessions listed.
TEST_F(LobbyTest, TheTcpIpPollTimerAndPlayFollowTheLayersAnswers) {
  HostSession(Port(), "Arena", "Maverick", "Red");
  CMultiDialog* d = EnterLobby();
  ASSERT_NE(d, nullptr);
  d->m_connections.SetIndex(ChoiceOf(QNET_TCPIP));
  d->m_connect.OnClick();
  EXPECT_EQ(d->m_connected, 1);
  EXPECT_FALSE(d->m_editTcpip.IsHidden());
  EXPECT_EQ(d->m_editTcpip.HasFocus(), 1);
  EXPECT_FALSE(d->m_okToConnect.IsHidden());
  EXPECT_EQ(d->m_okToConnect.IsOn(), 0);
  EXPECT_EQ(std::string(d->m_enterPhoneIp.GetString()), Text(37205));
  EXPECT_EQ(d->m_pollTimer, 10.0f);

  d->m_editTcpip.SetText("127.0.0.1");
  d->m_okToConnect.OnClick();
  EXPECT_EQ(d->m_okToConnect.IsOn(), 1);
  EXPECT_EQ(d->m_pollTimer, 0.0f);
  Frame(d, 0.05f);
  EXPECT_EQ(d->m_pollTimer, 0.0f) << "the query just started";
  EXPECT_EQ(d->m_play.m_enabled, 0) << "no session listed yet";

  ASSERT_TRUE(FramesUntil(d, [d] { return d->m_sessionList.RowCount() > 0; }));
  EXPECT_EQ(d->m_pollTimer, 5.0f);
  EXPECT_EQ(d->m_play.m_enabled, 1);
  EXPECT_EQ(Rows(d->m_sessionList), std::vector<std::string>{"Arena"});
  EXPECT_EQ(d->m_sessionList.GetSelected(), 0);
  Frame(d, 1.0f);
  EXPECT_EQ(d->m_pollTimer, 4.0f);

  // The connection goes while the session is still listed.
  d->m_settings->m_connected = 0;
  Frame(d, 0.05f);
  EXPECT_EQ(d->m_sessionList.RowCount(), 1);
  EXPECT_EQ(d->m_play.m_enabled, 0) << "PLAY without a connection";
  d->m_settings->m_connected = 1;
  Frame(d, 0.05f);
  EXPECT_EQ(d->m_play.m_enabled, 1);

  // The host leaves: the next poll lists nothing.
  m_peers.clear();
  ASSERT_TRUE(FramesUntil(d, [d] { return d->m_sessionList.RowCount() == 0; }, 0.5f));
  EXPECT_EQ(d->m_play.m_enabled, 0) << "PLAY without a session";
  EXPECT_EQ(d->m_selectedSession, -1);
  EXPECT_EQ(d->m_teamList.RowCount(), 0);
  EXPECT_EQ(d->m_connected, 1);

  // LEAVE: the next poll finds no connection.
  d->m_okToConnect.OnClick();
  EXPECT_EQ(d->m_okToConnect.IsOn(), 0);
  EXPECT_EQ(d->m_pollTimer, 0.0f);
  Frame(d, 0.05f);
  ExpectDisconnected(d);
}

// Six hosts answer at one address: five rows show, the slider moves the
// window, and every refill keeps the session chosen by its name.
TEST_F(LobbyTest, SixSessionsShowFiveRowsScrollAndKeepTheChosenSessionByName) {
  std::vector<uint16_t> ports;
  for (int i = 1; i <= 6; ++i) {
    ports.push_back(nettest::FreePort());
    HostSession(ports.back(), ("Session " + std::to_string(i)).c_str());
  }
  QueryRelay relay(Port(), ports);
  ASSERT_TRUE(relay.Bound());
  CMultiDialog* d = EnterLobby();
  ASSERT_NE(d, nullptr);
  ConnectTcpIp(d, "127.0.0.1");
  CQ2DListBox& list = d->m_sessionList;
  ASSERT_TRUE(FramesUntil(d, [&] { return list.RowCount() == 6; }));
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Session 1", "Session 2", "Session 3", "Session 4", "Session 5",
                                                  "Session 6"}));
  EXPECT_EQ(list.m_visibleRows, 5);
  EXPECT_EQ(ShownRows(list), (std::vector<int>{0, 1, 2, 3, 4}));

  d->m_sessionSlider.m_decrement.OnClick();
  EXPECT_EQ(list.m_firstVisible, 0);
  d->m_sessionSlider.m_increment.OnClick();
  EXPECT_EQ(list.m_firstVisible, 1);
  EXPECT_EQ(ShownRows(list), (std::vector<int>{1, 2, 3, 4, 5}));
  d->m_sessionSlider.m_decrement.OnClick();
  EXPECT_EQ(ShownRows(list), (std::vector<int>{0, 1, 2, 3, 4}));

  list.m_rows[3]->OnClick();
  EXPECT_EQ(d->m_selectedSession, 3);

  // The same sessions in the other order: the choice follows its name.
  relay.SetHosts({ports.rbegin(), ports.rend()});
  ASSERT_TRUE(FramesUntil(d, [&] { return list.RowCount() == 6 && std::string(list.ItemText(0)) == "Session 6"; }));
  EXPECT_EQ(list.GetSelected(), 2);
  EXPECT_EQ(d->m_selectedSession, 2);
  EXPECT_STREQ(list.ItemText(2), "Session 4");

  // The chosen session ends: the first row is chosen.
  relay.SetHosts({ports[0], ports[1], ports[2], ports[4], ports[5]});
  m_peers[3]->Stop();
  ASSERT_EQ(platNetClose(m_peers[3]->net()), PLAT_NET_OK);
  ASSERT_TRUE(FramesUntil(d, [&] { return list.RowCount() == 5; }));
  EXPECT_EQ(list.GetSelected(), 0);
  EXPECT_EQ(d->m_selectedSession, 0);
  EXPECT_EQ(ShownRows(list), (std::vector<int>{0, 1, 2, 3, 4}));
}

// BACK on the new-session screen pops with 0: the lobby shows again,
// disconnected. A pop with 1 (everything popped for the game) draws nothing.
TEST_F(LobbyTest, ComingBackFromTheNewSessionScreen) {
  struct Case {
    int param;
    bool redrawn;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    CMultiDialog* d = EnterLobbyListingArena();
    ASSERT_NE(d, nullptr);
    d->m_newSession.OnClick();
    ASSERT_TRUE(m_app.PerformNextRequest());
    ASSERT_EQ(m_app.TopState(), &NewSessionSubState());
    EXPECT_EQ(d->m_active, 0);
    EXPECT_EQ(NetGameSettings().sessionIndex, -1);
    NewSessionSubState().Update();

    const std::vector<uint16_t> before = BackSample();
    const uint32_t presents = g_videoDriver.frameCounter;
    if (c.param == 0)
      NewSessionSubState().m_dialog->m_back.OnClick();
    else
      m_app.RequestPop(1);
    ASSERT_TRUE(m_app.PerformNextRequest());
    ASSERT_EQ(m_app.TopState(), &MultiSubState());
    const std::vector<uint16_t> after = BackSample();

    EXPECT_EQ(d->m_active, c.redrawn ? 1 : 0);
    EXPECT_EQ(g_videoDriver.frameCounter != presents, c.redrawn);
    EXPECT_EQ(after != before, c.redrawn);
    if (c.redrawn) {
      ExpectDisconnected(d);
    } else {
      EXPECT_EQ(d->m_connected, 1);
      EXPECT_EQ(d->m_sessionList.RowCount(), 1);
    }
    m_app.RequestPop(1);
    ASSERT_TRUE(m_app.PerformNextRequest());
    m_peers.clear();
  }
}

// The session's teams follow the new-team row; a new team may not take the
// name of one already in the session (the name's blanks do not count).
TEST_F(LobbyTest, PlayWithTheNewTeamRowAndATakenTeamNameFails) {
  CMultiDialog* d = EnterLobbyListingArena();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Rows(d->m_teamList), (std::vector<std::string>{Text(37267), "Red"}));
  EXPECT_EQ(d->m_teamList.GetSelected(), 0);
  d->m_teamList.m_rows[1]->OnClick();
  EXPECT_NE(d->m_teamGroup, 0u);
  EXPECT_EQ(Rows(d->m_playerList), std::vector<std::string>{"Maverick"});
  d->m_teamList.m_rows[0]->OnClick();
  EXPECT_EQ(d->m_teamGroup, 0u);
  EXPECT_EQ(d->m_playerList.RowCount(), 0);

  d->m_teamName.SetText("  Red ");
  ASSERT_EQ(d->m_play.m_enabled, 1);
  d->m_play.OnClick();
  EXPECT_EQ(Boxes(), std::vector<std::string>{nettest::Formatted(37245, "Red")});
  EXPECT_EQ(CfgGetNetwork(), 0);
  EXPECT_EQ(m_app.TopState(), &MultiSubState());
  EXPECT_EQ(d->m_connected, 1);
  EXPECT_EQ(Rows(d->m_sessionList), std::vector<std::string>{"Arena"});
  // The connection outlives the refused join: the next poll lists the session.
  Frame(d, 5.0f);
  ASSERT_TRUE(FramesUntil(d, [d] { return d->m_pollTimer == 5.0f; }));
  EXPECT_EQ(d->m_connected, 1);
  EXPECT_EQ(Rows(d->m_sessionList), std::vector<std::string>{"Arena"});
  m_peers[0]->Stop();
  EXPECT_EQ(m_peers[0]->Players().size(), 1u);
  EXPECT_EQ(m_peers[0]->Groups().size(), 1u);
}

}  // namespace
}  // namespace lobbytest
