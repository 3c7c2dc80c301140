// Two players in one network game see each other's aircraft in the frames
// their programs dump: the two meet head-on over the sea with the head-up
// display switched off (Y), so that nothing but the other aircraft comes
// into the middle of a still view of sky and sea.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "frame_pixels.h"
#include "multiplayer_session.h"

namespace {

using framepix::At;
using framepix::Near;

// Where to look: round the middle of the 640x480 view, where the other
// aircraft comes from the horizon straight ahead, clear of the score list.
constexpr int kLeft = 250, kRight = 390, kTop = 140, kBottom = 270, kCentreX = 320;
// Off by more than this in a channel from the view before the other came
// near; and a few pixels make an aircraft rather than a speck.
constexpr int kTolerance = 24;
constexpr int kSeenPixels = 12;
constexpr int kPlace = 25;

struct Sighting {
  uint64_t frame = 0;
  int pixels = 0;
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
  float x = 0.0f, y = 0.0f;   // the centre of the pixels
};

// The pixels of the window that differ from the reference frame.
Sighting Compare(const PlatBitmap& frame, const PlatBitmap& reference) {
  Sighting s{0, 0, kRight, kLeft, kBottom, kTop};
  for (int y = kTop; y < kBottom; ++y)
    for (int x = kLeft; x < kRight; ++x) {
      if (Near(At(frame, x, y), At(reference, x, y), kTolerance)) continue;
      ++s.pixels;
      s.x += static_cast<float>(x);
      s.y += static_cast<float>(y);
      s.minX = std::min(s.minX, x), s.maxX = std::max(s.maxX, x);
      s.minY = std::min(s.minY, y), s.maxY = std::max(s.maxY, y);
    }
  if (s.pixels) s.x /= static_cast<float>(s.pixels), s.y /= static_cast<float>(s.pixels);
  return s;
}

// The row where the sky meets the sea at the window's left edge: straight
// ahead at the same height, the other aircraft is on that line.
int Horizon(const PlatBitmap& view) {
  for (int y = kTop + 1; y < kBottom; ++y)
    if (!Near(At(view, kLeft, y), At(view, kLeft, kTop), kTolerance)) return y;
  return -1;
}

// One program's frames, read as they are dumped from the reference frame on:
// done when two frames show the other aircraft straight ahead on the
// horizon, the later one nearer (at least twice the pixels).
class Watch {
 public:
  Watch(std::string dir, uint64_t reference) : m_dir(std::move(dir)), m_next(reference) {}

  bool Done() const { return m_second.pixels > 0; }
  const Sighting& First() const { return m_first; }
  const Sighting& Second() const { return m_second; }
  int HorizonRow() const { return m_horizon; }

  // Reads the frames dumped since the last call (but the newest, which may
  // still be being written); false when a frame cannot be read.
  bool Step() {
    const uint64_t last = framepix::LastFrame(m_dir);
    for (; !Done() && m_next < last; ++m_next) {
      PlatBitmap frame;
      std::string error;
      if (!platBitmapLoadPng(framepix::FrameFile(m_dir, m_next).c_str(), &frame, &error)) return false;
      if (m_reference.pixels.empty()) {
        m_reference = std::move(frame);
        m_horizon = Horizon(m_reference);
        continue;
      }
      Sighting s = Compare(frame, m_reference);
      s.frame = m_next;
      Take(s);
    }
    return true;
  }

 private:
  bool AtTheRightPlace(const Sighting& s) const {
    return std::abs(s.x - kCentreX) <= kPlace && std::abs(s.y - static_cast<float>(m_horizon)) <= kPlace &&
           s.minX > kLeft && s.maxX < kRight - 1 && s.minY > kTop && s.maxY < kBottom - 1;
  }

  void Take(const Sighting& s) {
    if (s.pixels < kSeenPixels || !AtTheRightPlace(s)) return;
    if (!m_first.pixels) m_first = s;
    else if (s.pixels >= 2 * m_first.pixels) m_second = s;
  }

  std::string m_dir;
  uint64_t m_next;
  PlatBitmap m_reference;
  int m_horizon = -1;
  Sighting m_first, m_second;
};

std::string Describe(const Sighting& s) {
  return "frame " + std::to_string(s.frame) + ": " + std::to_string(s.pixels) + " pixels round (" +
         std::to_string(static_cast<int>(s.x)) + ", " + std::to_string(static_cast<int>(s.y)) + ")";
}

using MultiplayerView = mpsession::TwoPrograms;

TEST_F(MultiplayerView, EachPlayerSeesTheOthersAircraftMoveInTheDumpedFrames) {
  for (const RunFolder* f : {&m_hostFolder, &m_clientFolder}) ASSERT_TRUE(mpsession::MeetHeadOn(*f));
  // Each switches the head-up display off once he flies and sees the other
  // (the start of the flight shows it again).
  const std::string hostSees = "net: iceman joins the game", clientFlies = "mission 189: the player starts";
  ASSERT_NO_FATAL_FAILURE(StartBoth(mpsession::kHostCreates + script::On(hostSees) + "@2 key Y\n",
                                    mpsession::ClientJoins("iceman") + script::On(clientFlies) + "@2 key Y\n"));
  ASSERT_TRUE(m_host->WaitUntil([&] { return m_hostFolder.FrameOfOn(hostSees) > 0; }, kRunLimit))
      << m_hostFolder.Logs();
  ASSERT_TRUE(m_client->WaitUntil([&] { return m_clientFolder.FrameOfOn(clientFlies) > 0; }, kRunLimit))
      << m_clientFolder.Logs();
  // The views before the other comes near: a few frames after the display went off.
  Watch host(Frames(m_hostFolder), m_hostFolder.FrameOfOn(hostSees) + 10);
  Watch client(Frames(m_clientFolder), m_clientFolder.FrameOfOn(clientFlies) + 10);
  bool read = true;
  const bool seen = m_host->WaitUntil(
      [&] {
        read = host.Step() && client.Step();
        return !read || (host.Done() && client.Done());
      },
      kRunLimit);
  ASSERT_TRUE(read) << "a dumped frame cannot be read";
  ASSERT_TRUE(seen) << "the host saw " << Describe(host.First()) << " then " << Describe(host.Second())
                    << "; the client saw " << Describe(client.First()) << " then " << Describe(client.Second());
  for (const Watch* w : {&host, &client}) {
    EXPECT_NE(w->HorizonRow(), -1);
    EXPECT_GT(w->Second().maxX - w->Second().minX, w->First().maxX - w->First().minX) << "it came nearer";
  }
}

}  // namespace
