// The HUD's vector symbols and the bomb marker.
#include <cmath>
#include <vector>

#include "hud_fixture.h"

namespace hudtest {
namespace {

std::vector<std::pair<int, int>> Points(const CHudMarker& m) {
  std::vector<std::pair<int, int>> out;
  const int n = m.IsFilled() ? m.m_count : m.m_outline.m_count;
  for (int i = 0; i < n; ++i) {
    int x, y;
    m.Point(i, &x, &y);
    out.emplace_back(x, y);
  }
  return out;
}

TEST_F(HudTest, MarkerShapesAtTheirSize) {
  using P = std::vector<std::pair<int, int>>;
  const struct {
    int shape, size;
    bool filled;
    P points;
  } kCases[] = {
      {3, 4, false, P{{-4, -4}, {4, -4}, {4, 4}, {-4, 4}, {-4, -4}}},
      {0, 2, true, P{{-3, -1}, {-1, -3}, {3, -3}, {5, -1}, {5, 3}, {3, 5}, {-1, 5}, {-3, 3}}},
      // Shapes from 6 on round each turned coordinate by adding 0.5 and
      // truncating, which moves negative ones one pixel towards zero.
      {6, 2, true, P{{0, -5}, {2, 2}, {-1, 2}}},
      {11, 3, false, P{{-2, 0}, {0, 0}, {0, -2}, {0, 0}, {3, 0}, {0, 0}, {0, 3}}},
      {7, 1, true, P{{0, 0}, {0, -3}, {1, 0}, {0, 1}}},
      {1, 1, true, P{{1, 4}, {1, 1}, {4, 1}, {4, -1}, {1, -1}, {1, -4}, {-1, -4}, {-1, -1}, {-4, -1}, {-4, 1}, {-1, 1}, {-1, 4}}},
  };
  for (const auto& c : kCases) {
    CHudMarker m;
    m.SetShape(c.shape);
    m.SetSize(c.size);
    EXPECT_EQ(m.IsFilled() != 0, c.filled) << "shape " << c.shape;
    EXPECT_EQ(Points(m), c.points) << "shape " << c.shape;
  }
  // A filled shape after an outline one keeps the outline's count but draws no outline.
  CHudMarker m;
  m.SetShape(3);
  m.SetShape(5);
  EXPECT_EQ(m.m_outline.m_count, 5);
  EXPECT_EQ(m.m_count, 4);
  m.SetShape(8);
  EXPECT_EQ(m.m_count, 0);
}

TEST_F(HudTest, MarkerTurnsShapesFromSixOn) {
  CHudMarker m;
  m.SetShape(9);
  m.SetSize(2);
  m.SetPosition(100, 100);
  m.SetAngle(3.14159265f / 2);
  // (px cos a + py sin a, py cos a - px sin a), each + 0.5 truncated.
  int x, y;
  m.Point(1, &x, &y);  // (0, -4) turns to (-4, 0)
  EXPECT_EQ(x, 100 - 3);  // -4 + 0.5 truncates towards zero
  EXPECT_EQ(y, 100);
  m.Point(0, &x, &y);  // (-2, 2) turns to (2, 2)
  EXPECT_EQ(x, 102);
  EXPECT_EQ(y, 102);
  CHudMarker square;
  square.SetShape(3);
  square.SetPosition(10, 10);
  square.SetAngle(1.0f);
  square.Point(0, &x, &y);
  EXPECT_EQ(x, 7);  // shapes below 6 are never turned
  EXPECT_EQ(y, 7);
}

TEST_F(HudTest, MarkerBlinkFlipsEveryFrame) {
  CHudMarker m;
  m.SetShape(5);
  m.SetPosition(50, 50);
  m.StartBlink(0.1f, 1);
  std::vector<int> phases;
  for (int i = 0; i < 6; ++i) {
    m.Update(0.05f);
    phases.push_back(m.m_phase);
  }
  EXPECT_EQ(phases, (std::vector<int>{1, 1, -1, 1, -1, 1}));
  m.StopBlink();
  EXPECT_EQ(m.m_blink, 0);
}

TEST_F(HudTest, BombMarkerFollowsItsPointAndTheFlightPath) {
  Init();
  CHudBombMarker& b = HudObject().view1.m_bomb;
  g_cam.position = {0, 100, 0};
  g_cam.placedQ = {1, 0, 0, 0};  // looking north
  const qMtx3x4 level{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  const qVec3 ahead{0, 0, -20};
  HudPitchLadderControl(1, 0, nullptr, nullptr, nullptr);
  HudPitchLadderControl(2, 0, &level, nullptr, nullptr);
  HudSetFlightPath(&ahead);
  HudShowBombMarker();
  HudSetBombMarkerPos(0, 0, -500);  // ahead and below
  HudTick();
  HudTick();
  EXPECT_FALSE(b.m_cross.IsHidden());
  EXPECT_EQ(b.m_cross.m_px, 320);
  EXPECT_GT(b.m_cross.m_py, 240);
  EXPECT_FALSE(b.m_line.IsHidden());
  EXPECT_EQ(b.m_line.m_endY, b.m_cross.m_py);
  HudSetBombMarkerPos(0, 0, 500);  // behind the camera
  HudTick();
  EXPECT_TRUE(b.m_cross.IsHidden());
  EXPECT_TRUE(b.m_line.IsHidden());
  // Hidden with the ladder.
  HudSetBombMarkerPos(0, 0, -500);
  HudPitchLadderControl(0, 0, nullptr, nullptr, nullptr);
  HudTick();
  EXPECT_EQ(b.m_children.m_active, 0);
}

}  // namespace
}  // namespace hudtest
