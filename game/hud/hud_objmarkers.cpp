// The objective markers: each objective, waypoint and landing zone of the
// objective list labelled above its point where it lies in the view, the
// objectives in sight boxed with their health; labels stack so as not to overlap.
#include "hud.h"
#include "hud_calls.h"
#include "hud_objlist.h"
#include "vehicle.h"

namespace {

// Labels and boxes objective list entries on the current view. Update walks the list, projects
// each valid target, places the pictures and label, lifts the label clear of earlier ones, and
// then draws whatever was made visible. The pictures are borrowed from the current view's target
// display, so without one nothing is drawn. ReadKeys has to come before BuildParts, which enables
// the markers only if the keys were read.
int Width(const ImageRecord* im) { return im ? im->width : 0; }
int Height(const ImageRecord* im) { return im ? im->height : 0; }

// Strict comparisons, so rectangles that merely touch do not overlap. Unstack depends on this: a
// label moved to rest on another must count as clear, or its loop would not end.
bool Overlap(const RenderRect& a, const RenderRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

void HudObjectiveMarker::HideAll() {
  for (CQ2DElement* e : std::initializer_list<CQ2DElement*>{&box, &frame, &bar, &label}) e->SetVisible(0);
}

void CHudObjectiveMarkers::ReadKeys(const qRdrNode* list) {
  int clip[4];
  // The clip rectangle changes only when all four numbers are present.
  if (HudCfgInts(list, "CLIP_RECT", clip, 4) == 4) m_clip = RenderRect{clip[0], clip[1], clip[2], clip[3]};
  HudCfgFont(list, "PRIMARY_TEXT_FONT", &m_font);
  HudCfgColour(list, "PRIMARY_TEXT_COLOR", &m_colour);
}

void CHudObjectiveMarkers::BuildParts() {
  for (HudObjectiveMarker& m : m_markers) {
    // Makes Update apply the font and colours again after a rebuild.
    m.styled = 0;
    m.HideAll();
  }
  m_enabled = m_read;
}

void CHudObjectiveMarkers::TeardownParts() {
  for (HudObjectiveMarker& m : m_markers) {
    m.HideAll();
    // The bitmaps only borrow these images, so they let go of them here.
    for (CQ2DBitmap* b : std::initializer_list<CQ2DBitmap*>{&m.box, &m.frame, &m.bar}) b->SetImageSurface(nullptr);
  }
  m_enabled = 0;
}

// Lifts label i until it clears the earlier ones, starting over after a move because the new place
// may hit one already passed. Each move goes upward, so it ends. With a line height of 12, a label
// at 104 meeting one at 100 moves to 88.
void CHudObjectiveMarkers::Unstack(RenderRect* labels, const bool* shown, int i, int lineHeight) {
  for (bool moved = true; moved;) {
    moved = false;
    for (int j = 0; j < i; ++j) {
      // The shown test comes first because a skipped marker's rectangle is never filled in.
      if (!shown[j] || !Overlap(labels[i], labels[j])) continue;
      labels[i].top = labels[j].top - lineHeight;
      labels[i].bottom = labels[i].top + lineHeight;
      moved = true;
    }
  }
}

int CHudObjectiveMarkers::Update(float dt) {
  if (!m_built || !m_enabled || IsHidden() || HudSim().multiplayer) return 0;
  CHudView* view = HudObject().current;
  const CHudTargets* style = view ? view->Targets() : nullptr;
  if (!style) return 0;
  ImageRecord* boxImage = style->m_current[0];
  const int w = Width(boxImage), h = Height(boxImage);
  RenderRect labels[HUD_OBJECTIVE_MARKERS];
  bool shown[HUD_OBJECTIVE_MARKERS] = {};
  // Entries beyond the marker pool get no marker.
  const int count = HudObjListCount() < HUD_OBJECTIVE_MARKERS ? HudObjListCount() : HUD_OBJECTIVE_MARKERS;
  for (int i = 0; i < count; ++i) {
    const CObjectiveEntry* e = HudObjListGet(i);
    HudObjectiveMarker& m = m_markers[i];
    // Hidden first, so a marker whose entry is skipped below does not linger from the last frame.
    m.HideAll();
    if (!e || !HudObjEntryValid(*e)) continue;
    if (!m.styled) {
      HudApplyFont(&m.label, m_font);
      m.label.SetColors(m_colour, m_colour);
      m.styled = 1;
    }
    int x = 0, y = 0;
    if (CHudTargets::EdgeCode(x, y, HudProjectEdge(e->target, &x, &y), m_clip) != 0) continue;
    m.box.SetImageSurface(boxImage);
    m.frame.SetImageSurface(style->m_frameImage);
    const int bx = x - w / 2, by = y - h / 2;
    if (e->targetVisible) {
      HudPlaceClipped(&m.box, &m.boxSource, bx, by, w, h, m_clip);
      const int fx = bx, fy = by + h + 1;
      HudPlaceClipped(&m.frame, &m.frameSource, fx, fy, Width(style->m_frameImage), Height(style->m_frameImage), m_clip);
      // Without a target node the bar shows full health.
      float r = e->targetNode ? HudVehicles().targetHealth(CTargetRef::Node(TARGET_OBJECT, e->targetNode)) : 1.0f;
      r = r < 0.0f ? 0.0f : r > 1.0f ? 1.0f : r;
      // A health of 0.45 picks the middle bar; with a box 42 wide it is drawn 18 pixels long,
      // since the bar sits one pixel inside the frame on either side.
      ImageRecord* bar = style->m_bars[r >= 0.6f ? 0 : r >= 0.3f ? 1 : 2];
      m.bar.SetImageSurface(bar);
      HudPlaceClipped(&m.bar, &m.barSource, fx + 1, fy + 1, static_cast<int>((w - 2) * r + 0.5f), Height(bar), m_clip);
    }
    // Passed through a format so that a percent sign in the label prints as it is.
    m.label.Printf("%s", e->label.c_str());
    const int lineHeight = m.label.GetLineHeight();
    RenderRect extent{};
    m.label.GetRect(&extent);
    const int labelWidth = extent.right - extent.left;
    labels[i].left = x - w / 2 - labelWidth / 2;
    labels[i].top = y - h / 2 - lineHeight - 2;
    labels[i].right = labels[i].left + labelWidth;
    labels[i].bottom = labels[i].top + lineHeight;
    Unstack(labels, shown, i, lineHeight);
    shown[i] = true;
    m.label.SetPosition(labels[i].left, labels[i].top);
    m.label.SetVisible(1);
  }
  // Drawing waits until all the labels have been placed.
  for (int i = 0; i < count; ++i)
    for (CQ2DElement* e : std::initializer_list<CQ2DElement*>{&m_markers[i].box, &m_markers[i].frame, &m_markers[i].bar,
                                                              &m_markers[i].label})
      if (!e->IsHidden()) e->Update(dt);
  return 0;
}

// Values other than 0 and 1 are ignored, and showing has no effect unless the keys were read.
void HudObjectiveMarkersShow(int show) {
  CHudView* v = HudObject().current;
  if (!v || (show != 0 && show != 1)) return;
  v->m_markers.m_enabled = show && v->m_markers.m_read;
}
