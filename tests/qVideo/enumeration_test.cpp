// Device enumeration and its report on standard output, the device list
// queries and the video-memory answers of the driver table.
#include "video_fixture.h"

#include <cstring>

#include "plat_gl3d.h"

namespace {

// Builds a driver that passes all three skip rules exercised below: its hardware flags are not
// zero, its colour model is RGB and it offers a 16-bit Z buffer. A test that wants a rejected
// driver spoils one of these fields and leaves the others alone.
PlatDisplay3DDriverDesc GoodDriver(const char* name) {
  PlatDisplay3DDriverDesc d;
  d.name = name;
  d.description = std::string(name) + " HAL";
  d.hardwareFlags = 1;
  d.colorModel = PLAT_3D_COLOR_RGB;
  d.zBufferDepths = PLAT_3D_ZDEPTH_16;
  return d;
}

// Builds a non-primary device with one acceptable driver, so it is listed unless a test changes
// it. The id goes only into the first GUID byte; tests that list several cards give each a
// different one.
PlatDisplayDeviceDesc Card(const char* name, int id) {
  PlatDisplayDeviceDesc d;
  d.primary = false;
  d.guid[0] = static_cast<uint8_t>(id);
  d.name = name;
  d.description = std::string("Card ") + name;
  d.drivers.push_back(GoodDriver("HAL"));
  return d;
}

// Installs the device list first, because qVidReset is what walks it and prints the report. The
// captured text is returned, while the resulting device table stays in place for the qVid queries
// a test makes afterwards.
std::string Enumerate(const std::vector<PlatDisplayDeviceDesc>& devices) {
  platDisplayTestSetDevices(devices);
  ::testing::internal::CaptureStdout();
  qVidReset();
  return ::testing::internal::GetCapturedStdout();
}

// The host's display lists the OpenGL driver exactly when a context can be made.
TEST_F(VideoTest, ThisHostReportsOneDisplayWithTheOpenGLDriverWhenItCanBeMade) {
  platDisplayTestResetDevices();
  ::testing::internal::CaptureStdout();
  qVidReset();
  std::string out = ::testing::internal::GetCapturedStdout();
  // A search with rfind from position 0 can match only at the start, so a result of 0 means the
  // report opens with this text.
  EXPECT_EQ(out.rfind("\nENUMERATE GRAPHICS DEVICES...\n\n0: Device [", 0), 0u) << out;
  EXPECT_NE(out.find("\nENUMERATE DRIVERS ("), std::string::npos);
  PlatDisplay3DDriverDesc gl;
  std::string why;
  // The probe decides which outcome to expect, so the test holds on hosts with and without OpenGL.
  // Its description or its failure reason must then reappear in the report.
  if (plat3DProbe(&gl, &why)) {
    EXPECT_NE(out.find("DRIVER:OpenGL - " + gl.description + "\n+++++OK\n"), std::string::npos) << out;
    EXPECT_NE(out.find("3-D device: OpenGL"), std::string::npos) << out;
    EXPECT_EQ(qVidDeviceCount(), 1);
    EXPECT_EQ(qVidDriverCount(), 1);
    // The configure screen lists the card by the renderer's name.
    const std::string card = qVidDeviceName(0);
    EXPECT_FALSE(card.empty());
    // The listed name must be a prefix of the driver's description, again checked by rfind from
    // position 0.
    EXPECT_EQ(gl.description.rfind(card, 0), 0u) << card;
  } else {
    EXPECT_NE(out.find("No useable drivers\n"), std::string::npos);
    EXPECT_NE(out.find("No 3-D device (" + why + ")"), std::string::npos) << out;
    EXPECT_EQ(qVidDeviceCount(), 0);
    EXPECT_EQ(qVidDriverCount(), 0);
  }
}

TEST_F(VideoTest, FifthDeviceIsIgnored) {
  std::vector<PlatDisplayDeviceDesc> cards;
  for (int i = 0; i < 5; ++i) cards.push_back(Card(("card" + std::to_string(i)).c_str(), i + 1));
  std::string out = Enumerate(cards);
  // The table holds four devices, and each card brings one driver, which makes four drivers as
  // well.
  EXPECT_EQ(qVidDeviceCount(), 4);
  EXPECT_EQ(qVidDriverCount(), 4);
  // The fifth card is still announced under index 4 before the rest is dropped, so appearing in
  // the report does not mean being listed.
  EXPECT_NE(out.find("\n4: Device [card4] - Card card4\n\nCan't handle this many devices - IGNORING THE REST"),
            std::string::npos) << out;
  EXPECT_STREQ(qVidDeviceName(3), "card3");
  EXPECT_STREQ(qVidDeviceName(4), "");  // not listed
}

TEST_F(VideoTest, DriversAreSkippedByTheFirstRuleThatApplies) {
  PlatDisplayDeviceDesc card = Card("skipper", 1);
  card.drivers.clear();
  PlatDisplay3DDriverDesc software = GoodDriver("SW");
  // Each of the three drivers breaks exactly one rule, so the reason printed for it can come only
  // from that rule.
  software.hardwareFlags = 0;
  PlatDisplay3DDriverDesc mono = GoodDriver("MONO");
  mono.colorModel = PLAT_3D_COLOR_MONO;
  PlatDisplay3DDriverDesc deep = GoodDriver("DEEP");
  deep.zBufferDepths = PLAT_3D_ZDEPTH_24;
  card.drivers = {software, mono, deep};
  std::string out = Enumerate({card, Card("good", 2)});
  EXPECT_NE(out.find("DRIVER:SW - SW HAL\n-----SKIPPED - Does not interface with hardware\n"), std::string::npos);
  EXPECT_NE(out.find("DRIVER:MONO - MONO HAL\n-----SKIPPED - Does not support RGB color\n"), std::string::npos);
  // DEEP is the last driver of the card and none was accepted, so the verdict on the whole device
  // follows its line directly.
  EXPECT_NE(out.find("DRIVER:DEEP - DEEP HAL\n-----SKIPPED - Does not support 16-bit Z buffer\nNo useable drivers\n"),
            std::string::npos) << out;
  // The skipped device's record is taken by the next one.
  EXPECT_EQ(qVidDeviceCount(), 1);
  EXPECT_STREQ(qVidDeviceName(0), "good");
  EXPECT_NE(out.find("DRIVER:HAL - HAL HAL\n+++++OK\n"), std::string::npos);
}

// A software OpenGL is listed like a card, and told apart from one.
TEST_F(VideoTest, ADriverThatRasterisesOnTheProcessorIsListedAndMarked) {
  PlatDisplayDeviceDesc soft = Card("soft", 1);
  // This mark is separate from hardwareFlags, which GoodDriver leaves at 1. The driver therefore
  // passes the hardware rule and is accepted, and only gains the extra line.
  soft.drivers[0].software = true;
  std::string out = Enumerate({soft, Card("real", 2)});
  ASSERT_EQ(qVidDeviceCount(), 2);
  // The expected text runs on into the heading of device 1, which proves that the marker belongs
  // to device 0 and closes its section.
  EXPECT_NE(out.find("DRIVER:HAL - HAL HAL\n+++++OK\n-----Rasterises on the processor: chosen only when asked for\n"
                     "\n1: Device [real]"),
            std::string::npos) << out;
  EXPECT_EQ(qVidDeviceIsSoftware(0), 1);
  EXPECT_EQ(qVidDeviceIsSoftware(1), 0);
  EXPECT_EQ(qVidDeviceIsSoftware(2), 0);  // not listed
  EXPECT_EQ(qVidDeviceIsSoftware(-1), 0);
}

// Needs no fixture, since the answer depends on the string alone. The Radeon row mentions LLVM
// just as the llvmpipe row does, so that word by itself must not count as software. An empty or
// null name counts as hardware.
TEST(GLRenderer, SoftwareRasterisersAreToldByTheirName) {
  struct Case {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa X11 SWRAST", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
      {"AMD Radeon RX 580 (radeonsi, polaris10, LLVM 15.0.6, DRM 3.49)", false},
      {"", false},
      {nullptr, false},
  };
  // The conditional keeps a null pointer out of the failure message's stream.
  for (const Case& c : cases) EXPECT_EQ(plat3DRendererIsSoftware(c.renderer), c.software) << (c.renderer ? c.renderer : "null");
}

TEST_F(VideoTest, FifthDriverOfADeviceIsNotKept) {
  PlatDisplayDeviceDesc card = Card("many", 1);
  // Replaces the driver that Card added, so the device has five in total, not six.
  card.drivers.assign(5, GoodDriver("HAL"));
  Enumerate({card});
  EXPECT_EQ(g_vid.devices[0].driverCount, 4);
  // The surplus driver is reported through the trace, so the captured standard output is not
  // needed here.
  EXPECT_TRUE(Traced("Maximum number of Direct3D drivers exceeded"));
}

TEST_F(VideoTest, AgpDevicesGetTheSuffixWithinTheNameField) {
  PlatDisplayDeviceDesc shortName = Card("agp", 1);
  shortName.nonLocalVideoMemory = true;
  PlatDisplayDeviceDesc longName = Card("a-very-long-display-device-name-here", 2);
  longName.nonLocalVideoMemory = true;
  Enumerate({shortName, longName});
  EXPECT_STREQ(qVidDeviceName(0), "agp[AGP]");
  std::string name = qVidDeviceName(1);
  // The long name has 36 characters, 41 with the suffix. The result fills the field up to its
  // terminator and still ends in the whole suffix, so it is the name that gets cut, not "[AGP]".
  EXPECT_EQ(name.size(), static_cast<size_t>(QVID_NAME_SIZE - 1));
  EXPECT_EQ(name.substr(name.size() - 5), "[AGP]");
  EXPECT_EQ(g_vid.devices[1].agp, 1);
}

TEST_F(VideoTest, DeviceWhoseCapabilitiesCannotBeReadStopsTheEnumeration) {
  PlatDisplayDeviceDesc broken = Card("broken", 1);
  broken.capsFail = true;
  Enumerate({Card("first", 2), broken, Card("third", 3)});
  // The card before the broken one stays listed; the one after it is never reached, although it is
  // sound.
  EXPECT_EQ(qVidDeviceCount(), 1);
  EXPECT_TRUE(Traced("DirectDraw Error [DDERR_GENERIC] qvid_dd:"));
}

// Free memory is reported less the texture memory: 6,000,000 - 1,000,000 = 5,000,000. When both
// totals are equal a fixed amount goes instead: 4,000,000 - 2,048,000 = 1,952,000. In the last row
// 500,000 - 1,000,000 would wrap round in unsigned arithmetic, so the answer must stop at 0.
TEST_F(VideoTest, VideoMemoryOfACardLeavesRoomForItsTextures) {
  struct Case {
    uint32_t totalVideo, freeVideo, totalTexture;
    uint32_t expectFree;
  } cases[] = {
      {8000000, 6000000, 1000000, 5000000},
      {4000000, 4000000, 4000000, 1952000},  // video and texture memory the same: 2,048,000 kept back
      {4000000, 500000, 1000000, 0},         // never below zero
  };
  for (const Case& c : cases) {
    PlatDisplayDeviceDesc card = Card("mem", 1);
    card.totalVideoMemory = c.totalVideo;
    card.freeVideoMemory = c.freeVideo;
    card.totalTextureMemory = c.totalTexture;
    Enumerate({card});
    // Starting from 1 shows that the zeros expected below were written by the call.
    uint32_t total = 1, free = 1;
    // From the second row on, this also shows that enumerating again drops the device selected in
    // the round before.
    EXPECT_EQ(g_videoDriver.queryVideoMemory(0, &total, &free), 0);  // software mode answers 0, 0
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(free, 0u);
    ASSERT_EQ(qVidSelectDevice(0), 1);
    EXPECT_EQ(g_videoDriver.queryVideoMemory(0, &total, &free), 1);
    EXPECT_EQ(total, c.totalVideo);
    EXPECT_EQ(free, c.expectFree);
    // The return value tells only that hardware mode is on. An unknown index still gives 1, so a
    // caller has to look at the amounts.
    EXPECT_EQ(g_videoDriver.queryVideoMemory(5, &total, &free), 1);  // no such device
    EXPECT_EQ(free, 0u);
  }
}

TEST_F(VideoTest, SelectDeviceChecksTheIndex) {
  Enumerate({Card("only", 1)});
  // An index past the list gives -1 and leaves software mode in force.
  EXPECT_EQ(qVidSelectDevice(1), -1);
  EXPECT_EQ(qVidHardware(), 0);
  EXPECT_EQ(qVidSelectDevice(0), 1);
  EXPECT_EQ(qVidHardware(), 1);
  // The current driver is a pointer into the device table, not a copy of the entry.
  EXPECT_EQ(g_vid.currentDriver, &g_vid.devices[0].drivers[0]);
  // Unlike an index that is too large, -1 is a valid request: it returns to software mode, answers
  // 0 and clears the current driver.
  EXPECT_EQ(qVidSelectDevice(-1), 0);
  EXPECT_EQ(qVidHardware(), 0);
  EXPECT_EQ(g_vid.currentDriver, nullptr);
}

}  // namespace
