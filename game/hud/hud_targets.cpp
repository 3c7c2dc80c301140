// The target boxes: a box, health bar and label on every target the selected
// weapon could engage, an arrow at the view's edge for an enemy outside it,
// and the blinking lock-on symbol on the locked target.
#include <cstdio>
#include <cstring>
#include <string>

#include "hud.h"
#include "hud_calls.h"
#include "qError.h"
#include "qSound.h"
#include "qUtil.h"
#include "sound_cue.h"
#include "vehicle.h"

namespace {
// Cue ids handed out at mission load count up from 0; the lock tone keeps one
// below them, so a restart that hands the ids out again never shares its voice.
constexpr int kLockToneCue = -2;
// Null until a lookup is registered; FillInside tests it before the call and falls back to
// targetLabel.
HudParticipantNames s_participantNames = nullptr;

// The order is shared with the slots table in BuildParts: key i names the file in m_names[i],
// whose picture goes to slot i. Moving or adding a key here means the same change there.
const char* const kImageKeys[] = {"LOCKON_BITMAP", "FOV_THREAT", "FOV_THREAT2", "L_THREAT",  "R_THREAT",
                                  "U_THREAT",      "D_THREAT",   "L_THREAT2",   "R_THREAT2", "U_THREAT2",
                                  "D_THREAT2",     "FOV_FRIEND", "ARMOR_FRAME", "GOODBAR",   "WARNBAR",
                                  "DANGERBAR",     "L_LOCKON",   "R_LOCKON",    "U_LOCKON",  "D_LOCKON"};
constexpr int kImages = sizeof kImageKeys / sizeof kImageKeys[0];

// The number of boxes the last frame drew.
int s_published = 0;

// Null while no view is current, so each caller tests the result and does nothing without one.
CHudTargets* CurrentTargets() {
  CHudView* v = HudObject().current;
  return v ? v->Targets() : nullptr;
}

// A missing picture counts as zero wide and high, so the placing arithmetic needs no null tests of
// its own.
int ImageWidth(const ImageRecord* im) { return im ? im->width : 0; }
int ImageHeight(const ImageRecord* im) { return im ? im->height : 0; }

// The edge image's index of an edge code: left, right, up, down; -1 inside or unknown.
int ArrowOf(int edge) { return edge == 1 ? 0 : edge == 2 ? 1 : edge == 4 ? 2 : edge == 8 ? 3 : -1; }

}  // namespace

// A point behind the eye lies beyond the side it is turned to.
int HudProjectEdge(const qVec3& world, int* x, int* y) {
  // Returns 0 for a point inside the view, else the side it lies beyond: 1 left, 2 right, 4 up, 8
  // down. x and y are written in either case, since EdgeCode and PlaceArrow go on to use them.
  const CHud& hud = HudObject();
  float right = 0.0f, up = 0.0f;
  if (!CamViewOffset(&world, &right, &up)) {
    qMtx3x4 m{};
    qQuatToMatrix(&g_cam.placedQ, &m);
    // The sign of the offset along the matrix's first row picks the side. The far-out x then keeps
    // the point beyond that side of the clip rectangle, while the middle height keeps it from
    // counting as above or below.
    const float side = qVecDot(qVecSub(world, g_cam.position), m.r0);
    *x = side < 0.0f ? -100000 : 100000;
    *y = hud.viewHeight / 2;
    return side < 0.0f ? 1 : 2;
  }
  // Up is subtracted because screen y grows downwards.
  const float fx = hud.viewCentre + right, fy = hud.viewHeight / 2 - up;
  // Clamped while still a float: converting a float that does not fit an int is undefined, and a
  // point almost level with the eye can project very far out.
  const float limit = 100000.0f;
  *x = static_cast<int>(fx < -limit ? -limit : fx > limit ? limit : fx);
  *y = static_cast<int>(fy < -limit ? -limit : fy > limit ? limit : fy);
  // The sides are tested before top and bottom, so a corner point counts as left or right. With a
  // centre of 320 and a width of 640, x = -1 gives 1 and x = 640 gives 2.
  const int left = hud.viewCentre - hud.viewWidth / 2;
  if (*x < left) return 1;
  if (*x >= left + hud.viewWidth) return 2;
  if (*y < 0) return 4;
  if (*y >= hud.viewHeight) return 8;
  return 0;
}

// One state for all views, made on first use, so the blink's timer and phase do not depend on
// which box or view holds the lock.
HudLockState& HudLock() {
  static HudLockState s;
  return s;
}

static void ResetLockBlink() {
  HudLock().timer = 1.0f;
  HudLock().phase = 1;
}

void HudTargetsSetParticipantNames(HudParticipantNames lookup) { s_participantNames = lookup; }

void HudTargetBox::HideAll() {
  for (CQ2DElement* e : std::initializer_list<CQ2DElement*>{&box, &lock, &frame, &bar, &desc, &team}) e->SetVisible(0);
}

// Narrows the view's edge code to the clip rectangle, whose right and bottom count as inside. The
// vertical test comes last and wins at a corner: with a clip from 100,50 to 540,400 the point
// 60,20 first gets 1, then 4. A code already set by the projection is never turned back to 0.
int CHudTargets::EdgeCode(int x, int y, int projected, const RenderRect& clip) {
  int code = projected;
  if (x < clip.left) code = 1;
  else if (x > clip.right) code = 2;
  if (y < clip.top) code = 4;
  else if (y > clip.bottom) code = 8;
  return code;
}

void CHudTargets::ReadKeys(const qRdrNode* list) {
  for (int i = 0; i < kImages; ++i) HudCfgName(list, kImageKeys[i], m_names[i], sizeof m_names[i]);
  HudCfgInts(list, "THRESHOLDS", m_thresholds, 2);
  HudCfgFont(list, "DESC_FONT", &m_descFont);
  HudCfgColour(list, "SHOOT_COLOR", &m_shootColour);
  HudCfgFont(list, "SHOOT_FONT", &m_shootFont);
  HudCfgInts(list, "SHOOT_POS", m_shootPos, 2);
  // Read into a local first, so an incomplete list leaves m_clip as it was.
  int clip[4];
  if (HudCfgInts(list, "CLIP_RECT", clip, 4) == 4) m_clip = RenderRect{clip[0], clip[1], clip[2], clip[3]};
  HudCfgFloats(list, "FLASH_RATE", &m_flashRate, 1);
}

void CHudTargets::BuildParts() {
  if (!m_read) return;
  ImageRecord** slots[kImages] = {&m_lockOn,         &m_threat[0][0],   &m_threat[1][0],   &m_threat[0][1],
                                  &m_threat[0][2],   &m_threat[0][3],   &m_threat[0][4],   &m_threat[1][1],
                                  &m_threat[1][2],   &m_threat[1][3],   &m_threat[1][4],   &m_friend,
                                  &m_frameImage,     &m_bars[0],        &m_bars[1],        &m_bars[2],
                                  &m_lockArrows[0],  &m_lockArrows[1],  &m_lockArrows[2],  &m_lockArrows[3]};
  // An empty name gives a null slot. Only FOV_THREAT is required; Add and Update do nothing
  // without it.
  for (int i = 0; i < kImages; ++i) *slots[i] = m_names[i][0] ? HudLoadPicture(m_names[i], "TARGET") : nullptr;
  m_valid = m_threat[0][0] != nullptr;
  if (!m_valid) {
    HudReportBadPiece("TARGET", "its box picture FOV_THREAT is missing");
    return;
  }
  m_textColour = HudObject().norm;
  for (HudTargetBox* b = m_boxes; b != m_boxes + HUD_TARGET_BOXES; ++b) {
    // The lock symbol is left out of the children on purpose of order: Update draws it by itself
    // after them, through m_lockSymbol.
    for (CQ2DElement* e : std::initializer_list<CQ2DElement*>{&b->box, &b->frame, &b->bar, &b->desc}) m_children.Add(e);
    if (HudSim().multiplayer) m_children.Add(&b->team);
    for (CQ2DText* text : {&b->desc, &b->team}) {
      HudApplyFont(text, m_descFont);
      text->SetAlignment(Q2D_ALIGN_CENTRE);
      text->SetColors(m_textColour, m_textColour);
    }
    b->lock.SetImageSurface(m_lockOn);
    b->HideAll();
  }
  for (CQ2DText* text : {&m_selectedBox.desc, &m_selectedBox.team}) {
    HudApplyFont(text, m_descFont);
    text->SetAlignment(Q2D_ALIGN_CENTRE);
  }
  m_shoot.Printf("%s", qUtlLocMessage(16391));
  HudApplyFont(&m_shoot, m_shootFont);
  m_shoot.SetColors(m_shootColour, m_shootColour);
  m_shoot.SetAlignment(Q2D_ALIGN_CENTRE);
  m_shoot.SetPosition(m_shootPos[0], m_shootPos[1]);
  m_shoot.SetVisible(0);
  m_children.Add(&m_shoot);
  m_count = 0;
  // Fills m_current from the loaded pictures, so it has to come after the loading loop.
  SetColourSet(0);
}

void CHudTargets::TeardownParts() {
  m_shoot.SetVisible(0);
  for (HudTargetBox& b : m_boxes) {
    b.HideAll();
    b.lock.StopBlink();
    // The boxes let go of their pictures before these are released below.
    for (CQ2DBitmap* bm : std::initializer_list<CQ2DBitmap*>{&b.box, &b.lock, &b.frame, &b.bar}) bm->SetImageSurface(nullptr);
  }
  ImageRecord** all[] = {&m_lockOn, &m_friend, &m_frameImage, &m_bars[0], &m_bars[1], &m_bars[2],
                         &m_lockArrows[0], &m_lockArrows[1], &m_lockArrows[2], &m_lockArrows[3]};
  // Goes by the pointers and not by m_valid, so pictures loaded by a build that stopped for want
  // of FOV_THREAT are released too.
  for (ImageRecord** im : all) {
    if (*im) qImgRelease(*im);
    *im = nullptr;
  }
  for (auto& set : m_threat)
    for (ImageRecord*& im : set) {
      if (im) qImgRelease(im);
      im = nullptr;
    }
  // These are second pointers to pictures in m_threat; releasing them as well would release those
  // pictures twice.
  for (ImageRecord*& im : m_current) im = nullptr;
  m_count = 0;
  m_lockBox = nullptr;
  m_lockSymbol = nullptr;
  m_valid = 0;
}

void CHudTargets::SetColourSet(int set) {
  const int s = set ? 1 : 0;
  // Any non-zero set means the second one. A picture it lacks is taken from the first: without
  // L_THREAT2, m_current[1] is L_THREAT.
  for (int i = 0; i < 5; ++i) m_current[i] = m_threat[s][i] ? m_threat[s][i] : m_threat[0][i];
  m_textColour = HudObject().norm;
  for (HudTargetBox& b : m_boxes) {
    b.desc.SetColors(m_textColour, m_textColour);
    b.team.SetColors(m_textColour, m_textColour);
  }
  m_selectedBox.desc.SetColors(m_textColour, m_textColour);
  m_selectedBox.team.SetColors(m_textColour, m_textColour);
}

// Side 1 gets the friend picture if one was loaded, else the threat box of the current colour set.
ImageRecord* CHudTargets::BoxImage(const CTargetRef& t) const {
  return HudVehicles().targetSide(t) == 1 && m_friend ? m_friend : m_current[0];
}

// Lays everything out from the box centred on x, y: the team name above it, then the frame one
// pixel below, with bar and label inside or under that. It shows the texts but never hides them,
// so the box must come in hidden, as HideAll leaves it.
void CHudTargets::FillInside(HudTargetBox& b, const CTargetRef& t, int x, int y) {
  ImageRecord* image = BoxImage(t);
  const int w = ImageWidth(image), h = ImageHeight(image);
  const int left = x - w / 2, top = y - h / 2;
  b.box.SetImageSurface(image);
  HudPlaceClipped(&b.box, &b.boxSource, left, top, w, h, m_clip);
  const int fx = left, fy = top + h + 1;
  b.frame.SetImageSurface(m_frameImage);
  HudPlaceClipped(&b.frame, &b.frameSource, fx, fy, ImageWidth(m_frameImage), ImageHeight(m_frameImage), m_clip);
  // Health is a fraction, turned into a percentage and held to 0..100. The thresholds must fall:
  // with 66 and 33, a health of 0.5 gives 50 and picks m_bars[1].
  int p = static_cast<int>(HudVehicles().targetHealth(t) * 100.0f);
  p = p < 0 ? 0 : p > 100 ? 100 : p;
  ImageRecord* bar = p >= m_thresholds[0] ? m_bars[0] : p >= m_thresholds[1] ? m_bars[1] : m_bars[2];
  // The full length follows the box's width, not the bar's picture, which only caps it. For a box
  // 33 wide, 50 percent gives 16 - 0.5, cut to 15, and 0 percent gives -0.5, cut to 0.
  const int barWidth = static_cast<int>(p * 0.01f * (w - 1) - 0.5f);
  b.bar.SetImageSurface(bar);
  HudPlaceClipped(&b.bar, &b.barSource, fx + 1, fy + 1, barWidth < ImageWidth(bar) ? barWidth : ImageWidth(bar),
                  ImageHeight(bar), m_clip);
  std::string name, team;
  // The order matters: the kind is known to be a vehicle before the object is cast to one, and the
  // lookup is known to be set before it is called.
  const bool participant = HudSim().multiplayer && s_participantNames && t.kind == TARGET_VEHICLE &&
                           s_participantNames(static_cast<const CVehicle*>(t.object), &name, &team);
  // May point into the local string, so it is good only until this method returns.
  const char* label = participant ? name.c_str() : HudVehicles().targetLabel(t);
  if (participant) {
    b.team.Printf("%s", team.c_str());
    b.team.SetPosition(x, top - 2 - b.team.GetLineHeight());
    b.team.SetVisible(1);
  }
  if (participant || (label && *label)) {
    b.desc.Printf("%s", label ? label : "");
    b.desc.SetPosition(x, fy + 5);
    b.desc.SetVisible(1);
  }
}

// An arrow on the clip rectangle's edge, kept within its length.
void CHudTargets::PlaceArrow(CQ2DBitmap* b, RenderRect* src, ImageRecord* image, int edge, int x, int y) {
  const RenderRect& c = m_clip;
  const int w = ImageWidth(image), h = ImageHeight(image);
  // Centres the arrow on the point and stops it at the ends of the edge. With top 0, bottom 400
  // and a height of 20, y = 200 gives 190, y = 5 gives 0 and y = 395 gives 380.
  const int along = edge <= 2 ? (y < c.top + h / 2 ? c.top : y > c.bottom - h ? c.bottom - h : y - h / 2)
                              : (x < c.left + w / 2 ? c.left : x > c.right - w ? c.right - w : x - w / 2);
  int ax = 0, ay = 0;
  switch (edge) {
    case 1: ax = c.left, ay = along; break;
    // The one is added because the right edge is inclusive: with right 539 and a width of 20 the
    // arrow starts at 520 and ends on 539.
    case 2: ax = c.right - w + 1, ay = along; break;
    case 4: ax = along, ay = c.top; break;
    default: ax = along, ay = c.bottom - h + 1; break;
  }
  b->SetImageSurface(image);
  HudPlaceClipped(b, src, ax, ay, w, h, m_clip);
}

void CHudTargets::Add(const CTargetRef& t) {
  // Targets past the last box are dropped silently, so the order of the calls decides which ones
  // are shown.
  if (!m_valid || m_count >= HUD_TARGET_BOXES || !t.IsSet()) return;
  HudTargetBox& b = m_boxes[m_count++];
  // The locked target may land in a different box each frame. The blink is therefore saved from
  // the box of the last selection into HudLock().
  if (t.object == m_lockedId) {
    if (m_lockBox) {
      m_lockBox->lock.StartBlink(m_flashRate);
      HudLock().timer = m_lockBox->lock.m_timer;
      HudLock().phase = m_lockBox->lock.m_phase;
    } else {
      ResetLockBlink();
    }
  }
  const qVec3* position = HudVehicles().targetPosition(t);
  int x = 0, y = 0;
  // A target without a position gets -1: it takes up a box and is counted, but nothing is drawn
  // for it.
  const int projected = position ? HudProjectEdge(*position, &x, &y) : -1;
  b.x = x;
  b.y = y;
  // Remembered for DrawPadlock, with the edge code of the whole view and not that of the clip
  // rectangle.
  if (HudSim().player && HudSim().player->currentTarget.object == t.object) {
    m_selected = t;
    m_selectedX = x;
    m_selectedY = y;
    m_selectedEdge = projected;
  }
  const int edge = projected < 0 ? -1 : EdgeCode(x, y, projected, m_clip);
  b.target = t;
  b.edge = edge;
  if (edge == 0) {
    FillInside(b, t, x, y);
  } else if (ArrowOf(edge) >= 0 && HudVehicles().targetSide(t) >= 2) {
    // Entry 0 is the box, so the arrows start at 1: edge 4 gives arrow 2 and thus m_current[3],
    // the U_THREAT picture.
    PlaceArrow(&b.box, &b.boxSource, m_current[1 + ArrowOf(edge)], edge, x, y);
  }
}

// Locks onto a target that Add has boxed this frame and returns its position, or null when there
// is no lock to show. It must run after the frame's Add calls and before Update, which empties the
// list.
const qVec3* CHudTargets::Select(const CTargetRef* t) {
  if (!t || !t->IsSet() || HudVehicles().targetDead(*t)) {
    m_shoot.SetVisible(0);
    CamSetInsetTarget(t, 0);
    ResetLockBlink();
    m_lockSymbol = nullptr;
    return nullptr;
  }
  m_lockBox = nullptr;
  for (int i = 0; i < m_count; ++i)
    if (m_boxes[i].target.object == t->object) m_lockBox = &m_boxes[i];
  // The target was not added this frame. m_lockedId stays, so its return is not announced as a new
  // lock.
  if (!m_lockBox) {
    ResetLockBlink();
    m_lockSymbol = nullptr;
    return nullptr;
  }
  HudTargetBox& b = *m_lockBox;
  m_lockSymbol = &b.lock;
  CVehicle* p = HudSim().player;
  if (p && p->flightPhase == PHASE_AIRBORNE && HudStoreTable().stations[HudStoreTable().selectedGun].count != 0) {
    // Renewed by every selection, so a held lock keeps one tone going.
    if (qSndEntry* tone = qSndFindGroup("locked_on_them_sg")) SndCuePlay(kLockToneCue, tone, 0.5f, nullptr, nullptr);
    m_shoot.SetLifetime(0.5f);
    m_shoot.SetVisible(1);
  }
  // Runs only when the lock moves to another object; m_lockedId is therefore set further down,
  // after this test.
  if (t->object != m_lockedId) {
    const char* label = HudVehicles().targetLabel(*t);
    std::printf("HUD: locked %s\n", label && *label ? label : "a target");
    std::fflush(stdout);
    if (HudObject().current->Inset()->m_open)
      if (qSndEntry* beep = qSndFind("snd_brief_beep")) qSndPlay(beep, 1.0f);
    HudLock().vehicle = t->kind == TARGET_VEHICLE ? static_cast<CVehicle*>(t->object) : nullptr;
    if (t->kind == TARGET_VEHICLE) CamSetInsetTarget(t, 1);
  }
  // A lock fills an empty current target but never replaces one the player already has.
  if (p && !p->currentTarget.IsSet()) p->currentTarget = *t;
  m_lockedId = t->object;
  // The lock symbol takes the place of the ordinary box.
  b.box.SetVisible(0);
  const int side = HudVehicles().targetSide(*t);
  if (b.edge == 0) {
    ImageRecord* symbol = side == 1 && m_friend ? m_friend : m_lockOn;
    b.lock.SetImageSurface(symbol);
    HudPlaceClipped(&b.lock, &b.lockSource, b.x - ImageWidth(symbol) / 2, b.y - ImageHeight(symbol) / 2,
                    ImageWidth(symbol), ImageHeight(symbol), m_clip);
  } else if (ArrowOf(b.edge) >= 0) {
    // A friend beyond the edge gets no arrow, though its position is still returned.
    if (side == 1) return HudVehicles().targetPosition(*t);
    PlaceArrow(&b.lock, &b.lockSource, m_lockArrows[ArrowOf(b.edge)], b.edge, b.x, b.y);
  } else {
    return nullptr;
  }
  b.lock.StartBlink(m_flashRate);
  HudLock().timer = b.lock.m_timer;
  HudLock().phase = b.lock.m_phase;
  return HudVehicles().targetPosition(*t);
}

// Stands in for the full drawing when m_draw is off: only the player's current target is drawn,
// and only with the padlock camera on and the target in view.
void CHudTargets::DrawPadlock(float dt) {
  const CTargetRef t = m_selected;
  // Taken once and cleared, so a target that is not added again next frame is not drawn from old
  // values.
  m_selected.Clear();
  HudTargetBox& b = m_selectedBox;
  b.HideAll();
  if (!g_cam.padlock || !t.IsSet() || m_selectedEdge != 0) return;
  FillInside(b, t, m_selectedX, m_selectedY);
  if (t.object == m_lockedId) {
    ImageRecord* symbol = HudVehicles().targetSide(t) == 1 && m_friend ? m_friend : m_lockOn;
    b.lock.SetImageSurface(symbol);
    HudPlaceClipped(&b.lock, &b.lockSource, m_selectedX - ImageWidth(symbol) / 2, m_selectedY - ImageHeight(symbol) / 2,
                    ImageWidth(symbol), ImageHeight(symbol), m_clip);
    b.lock.StartBlink(m_flashRate);
    HudLock().timer = b.lock.m_timer;
    HudLock().phase = b.lock.m_phase;
    b.box.SetVisible(0);
  }
  // This box is not among m_children, so its visible parts are updated here.
  for (CQ2DElement* e : std::initializer_list<CQ2DElement*>{&b.box, &b.lock, &b.frame, &b.bar, &b.desc, &b.team})
    if (!e->IsHidden()) e->Update(dt);
}

int CHudTargets::Update(float dt) {
  if (!m_built || !m_valid) return 0;
  // Kept before the count is zeroed below, so HudTargetsCount can answer between frames.
  s_published = m_count;
  if (m_draw && !IsHidden()) {
    m_children.Update(dt);
    if (m_lockSymbol) {
      if (!m_lockSymbol->IsHidden()) {
        m_lockSymbol->Update(dt);
      } else {
        // A hidden symbol ends the lock: with m_lockedId cleared, the next Select treats the same
        // target as new.
        ResetLockBlink();
        m_lockedId = nullptr;
      }
    }
    m_selected.Clear();
  } else if (!IsHidden()) {
    DrawPadlock(dt);
  }
  // The list is rebuilt every frame. This also runs while the element is hidden, since otherwise
  // the boxes would fill up and Add would refuse further targets.
  for (HudTargetBox& b : m_boxes) b.HideAll();
  m_count = 0;
  return 0;
}

// --- Free functions -------------------------------------------------------

int HudTargetsCount() { return s_published; }

void HudTargetsAdd(const CTargetRef& t) {
  if (CHudTargets* targets = CurrentTargets()) targets->Add(t);
}

const qVec3* HudTargetsSelect(const CTargetRef* t) {
  CHudTargets* targets = CurrentTargets();
  return targets ? targets->Select(t) : nullptr;
}

void HudTargetsUpdateSelected() {
  CHudTargets* targets = CurrentTargets();
  if (!targets || !targets->m_lockBox || !targets->m_lockSymbol) return;
  // The lock follows its box's projected point within this frame's view.
  HudTargetBox& b = *targets->m_lockBox;
  // An arrow keeps the place PlaceArrow gave it; only a symbol inside the clip rectangle is placed
  // again.
  if (b.edge == 0)
    HudPlaceClipped(&b.lock, &b.lockSource, b.x - b.lock.Width() / 2, b.y - b.lock.Height() / 2, b.lock.Width(),
                    b.lock.Height(), targets->m_clip);
}

void HudTargetsClearLock() {
  CHudTargets* targets = CurrentTargets();
  if (!targets) return;
  // Forgetting the id makes the next Select announce its target again, even if it is the same one.
  targets->m_lockedId = nullptr;
  targets->m_lockSymbol = nullptr;
  targets->m_lockBox = nullptr;
  ResetLockBlink();
}

// The vehicle of the latest new lock, or null if that was on something else. Losing or clearing
// the lock does not reset it here.
CVehicle* HudDesignatedObject() { return HudLock().vehicle; }
