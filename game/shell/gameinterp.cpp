// The game's interpreter: its hook, the console commands typed by the
// developer, the interpreter console window and the scene dump.
#include "gameinterp.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Vexlan2App.h"
#include "ai.h"
#include "config.h"
#include "generators.h"
#include "hud.h"
#include "mission.h"
#include "mission_clock.h"
#include "network_game.h"
#include "qClass.h"
#include "qDEClient.h"
#include "qEffect.h"
#include "qInput.h"
#include "qInterpConsole.h"
#include "qModel.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"
#include "reinforcements.h"
#include "screens.h"
#include "turret.h"
#include "veh_start.h"
#include "veh_world.h"
#include "vehicle.h"

// Runs the developer's commands and the console they are typed into. CGameInterp::OnCommand
// handles PrintTree and exit itself and passes other words to GameCommand while m_consoleFlag is
// set. GameCommand tries its own words, then the mission, vehicle and AI handlers: 0 means
// handled, 1 leaves the line unrecognised, and -1 from a handler passes the word on. The single
// console window is only marked for closing by the toggle and is deleted at the next
// InterpConsoleFrame, so a command does not destroy the window in the middle of its work.
// CInterpConsoleState draws that window over a kept copy of the back buffer.
CGameInterp& GameInterp() {
  static CGameInterp s_interp;
  return s_interp;
}

// ---------------------------------------------------------------------------
// The scene dump.

namespace {

void DumpClass(dwNode* n) {
  switch (n->classType) {
    case DW_CLASS_CAMERA: std::printf(" (camera)"); break;
    case DW_CLASS_WORLD: std::printf(" (world)"); break;
    case DW_CLASS_OBJECT3D: {
      const auto* o = static_cast<const dwObject3D*>(n->classData);
      // The matrix mark depends on the identity flag, but the position is printed either way, so
      // an untransformed node still shows its coordinates.
      if (o && !(o->flags & dwObjFlag::identity)) std::printf(" (mtx)");
      float x = 0, y = 0, z = 0;
      dwObject3DGetTranslate(n, &x, &y, &z);
      std::printf(" (pos [%.2f %.2f %.2f])", x, y, z);
      break;
    }
    case DW_CLASS_LOD: {
      std::printf(" (lod)");
      if (const auto* l = static_cast<const dwLOD*>(n->classData)) {
        // The node keeps its ranges squared, so the roots turn them back into distances: a stored
        // 250000 prints as 500.00.
        std::printf(" (near far [%.2f %.2f] )", std::sqrt(l->nearSquared), std::sqrt(l->farSquared));
        if (l->ownDistance) std::printf(" (calculate_range)");
        if (l->childrenFade) std::printf(" (morph)");
      }
      break;
    }
    case DW_CLASS_SEQUENCE: std::printf(" (seq)"); break;
    case DW_CLASS_ANIMATE: std::printf(" (animate)"); break;
    case DW_CLASS_LIGHT: std::printf(" (light)"); break;
    case DW_CLASS_SWITCH: std::printf(" (switch)"); break;
    default:
      std::printf(" (unknown)");
      std::fprintf(stderr, "Unrecognized node class type: %s\n", n->desc);
      break;
  }
}

void DumpModel(const Model3D* m) {
  std::printf("(type, parents, polys, vertices, morph_vertices) = (%d, %d, %d, %d %d)\n", m->renderType,
              m->refCount, m->polygonCount, m->vertexCount, m->morphCount);
  std::printf("(vertices: (%d)\n", m->vertexCount);
  for (int i = 0; i < m->vertexCount; ++i)
    std::printf("%2d: %8.2f %8.2f %8.2f\n", i, m->vertices[i].x, m->vertices[i].y, m->vertices[i].z);
  // Both the count and the array are needed. A model with a count but no offsets still shows the
  // count in its first line and skips this list.
  if (m->morphCount > 0 && m->morphOffsets) {
    std::printf("(morph vertices: (%d)\n", m->morphCount);
    for (int i = 0; i < m->morphCount; ++i)
      std::printf("%2d: %8.2f %8.2f %8.2f\n", i, m->morphOffsets[i].x, m->morphOffsets[i].y, m->morphOffsets[i].z);
  }
  std::printf("(vertex normals: (%d)\n", m->normalCount);
  for (int i = 0; i < m->normalCount; ++i)
    std::printf("%2d: %4.3f %4.3f %4.3f\n", i, m->normals[i].x, m->normals[i].y, m->normals[i].z);
}

}  // namespace

// Walks the tree depth first, each parent before its children and the children in array order. A
// null node ends its branch without output.
void NodeDump(dwNode* node, int depth) {
  if (!node) return;
  dwNodeUpdate(node);
  // The width pads an empty string to four columns per level, so a node at depth 2 starts after 8
  // spaces.
  std::printf("%*s%s%s", depth * 4, "", node->desc, (node->flags & dwFlag::active) ? " (active)" : " (inactive)");
  DumpClass(node);
  std::printf("\n");
  if (node->model) DumpModel(node->model);
  for (int i = 0; i < node->childCount; ++i) NodeDump(node->children[i], depth + 1);
  std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// Console commands.

namespace {

// A command whose subsystem is not in the game yet says so and changes nothing.
int NotAvailable(CQInterp& in, const char* command, const char* owner) {
  in.Print("%s: not available until the %s exist\n", command, owner);
  // Zero marks the line as handled, so OnCommand does not count a known but unavailable command as
  // unrecognised.
  return 0;
}

void PrintVector(CQInterp& in, const char* label, float x, float y, float z) {
  in.Print("%s: %10.3f %10.3f %10.3f\n", label, x, y, z);
}

// Looks the first name up in the list of all nodes, then takes each further name as a sub-node of
// the node found so far. The first name that fails is the one reported, and nothing else is
// printed.
int WhereIs(CQInterp& in) {
  const char* name = in.NextArg();
  dwNode* n = name ? dwListFindNode(DW_LIST_ALL, name) : nullptr;
  if (!n) {
    in.Print("%s: can't find node.\n", name ? name : "");
    return 0;
  }
  // Token 0 is the command and token 1 the name already used, so "whereis a b c" has four tokens
  // and this loop runs twice, for b and c.
  for (int i = 2; i < in.TokenCount(); ++i) {
    const char* part = in.NextArg();
    n = part ? dwNodeFindSubNode(n, part) : nullptr;
    if (!n) {
      in.Print("%s: can't find node.\n", part ? part : "");
      return 0;
    }
  }
  // Only this class has a translation and rotation of its own to show; the world values below are
  // printed for a node of any class.
  if (n->classType == DW_CLASS_OBJECT3D) {
    float x, y, z, p, h, r;
    dwObject3DGetTranslate(n, &x, &y, &z);
    dwObject3DGetRotate(n, &p, &h, &r);
    PrintVector(in, "Translation   ", x, y, z);
    PrintVector(in, "Rotation      ", p, h, r);
  }
  qVec3 v{};
  qEuler a{};
  dwNodeGetWorldPosition(n, &v);
  PrintVector(in, "World position", v.x, v.y, v.z);
  dwNodeGetWorldRotation(n, &a);
  PrintVector(in, "World rotation", a.pitch, a.yaw, a.roll);
  dwNodeGetWorldBBoxCentre(n, &v);
  PrintVector(in, "World centroid", v.x, v.y, v.z);
  return 0;
}

// Commands with an argument are console commands only on a line of exactly two
// tokens; a kill/revive or on/off word that is neither still counts as handled.
// The commands of subsystems that are not in the game yet say so.
struct NotYetCommand {
  const char* name;
  // Nonzero makes GameCommand answer only a line of two tokens; with zero the number of tokens is
  // not checked.
  int takesArg;
  // Goes into the message after "until the", before "exist", so it has to be a plural.
  const char* owner;
};

const NotYetCommand kNotYet[] = {
    {"pity", 1, "cockpit side views"}, {"pitz", 1, "cockpit side views"}, {"ammo", 0, "weapons"},
};

// "on" by its first two letters, "off" by three: 1, 0, or -1 for neither.
int OnOff(const char* word) {
  if (!word) return -1;
  // Only the beginning of the word is compared: "offset" gives 0 and "once" gives 1, while "of"
  // matches neither and gives -1.
  if (std::strncmp(word, "off", 3) == 0) return 0;
  return std::strncmp(word, "on", 2) == 0 ? 1 : -1;
}

// Hands the vehicle straight back, so a caller can report a missing one and test for it in a
// single expression.
CVehicle* Acted(CQInterp& in, const char* command, CVehicle* v) {
  if (!v) in.Print("%s: no vehicle to act on\n", command);
  return v;
}

// A wingman 1000 units from the player, somewhere in the half turn behind
// his heading, at his height (at least 50), facing him.
void CreateWingman(CQInterp& in) {
  // Counts for as long as the program runs and moves on even when the placing fails, so no two
  // attempts share a name.
  static int s_count = 0;
  CVehicle* player = Acted(in, "wingman", g_veh.player);
  CVehicle* type = VehTypeFind("wingman");
  if (!player) return;
  if (!type) {
    in.Print("wingman: no vehicle type wingman\n");
    return;
  }
  CCEVeh r{};
  std::snprintf(r.name, sizeof r.name, "wingman_cc%d", s_count++);
  // The random factor runs from 0 to 1 inclusive, which puts this angle within a quarter turn
  // either side of the player's yaw: 0 gives yaw minus pi/2 and 1 gives yaw plus pi/2.
  const float yaw = player->angles.yaw - 1.5707963f + static_cast<float>(std::rand() % 32768) / 32767.0f * 3.14159265f;
  r.position = {player->position.x + 1000.0f * std::sin(yaw), std::fmax(player->position.y, 50.0f),
                player->position.z + 1000.0f * std::cos(yaw)};
  qEuler look{};
  qAngLookAt(&r.position, &player->position, &look);
  // The look angle is in radians and the record takes degrees: 1.5707963 becomes 90.
  r.yaw = look.yaw * 57.2957795f;
  r.health = -1.0f;
  r.team = player->team;
  std::snprintf(r.target, sizeof r.target, "f18_00");
  CVehicle* v = VehCreateFromEditor(r, type);
  if (!v) {
    in.Print("wingman: %s cannot be placed\n", r.name);
    return;
  }
  VehResolvePrimaryTarget(v);
  // A living wingman keeps this place. Further ones are created as vehicles but are not the one
  // g_veh.wingman points to.
  if (!g_veh.wingman || g_veh.wingman->state == VEH_STATE_DEAD) g_veh.wingman = v;
  in.Print("wingman: %s at %.0f %.0f %.0f\n", r.name, r.position.x, r.position.y, r.position.z);
}

void Damage(CVehicle* p) {
  // Takes 10 off and holds the result between 0 and the maximum, so a health of 5 ends at 0.
  // Unlike "die", this does not call OnDestroyed.
  p->health = std::fmax(0.0f, std::fmin(p->health - 10.0f, p->maxHealth));
  // The HUD is given a fraction: 90 of 100 shows as 0.9. A maximum of zero shows as empty instead
  // of being divided by.
  HudSetHealth(p->maxHealth > 0.0f ? p->health / p->maxHealth : 0.0f);
  HudMessage("Damage", 1.0f);
}

// "kill" by its first four letters, "revive" by six: 1 kill, 0 revive, -1 neither.
int KillRevive(const char* word) {
  if (!word) return -1;
  if (std::strncmp(word, "kill", 4) == 0) return 1;
  return std::strncmp(word, "revive", 6) == 0 ? 0 : -1;
}

// What the computer's side does: its vehicles, turrets, generators and
// reinforcements, frozen or woken; -1 for another command.
int AiCommand(CQInterp& in, const char* c, int tokens) {
  auto is = [c](const char* name) { return std::strcmp(c, name) == 0; };
  if (is("generator_reset")) {
    GeneratorsReset();
    return 0;
  }
  if (!is("ai") && !is("turret") && !is("vehicle")) return -1;
  // A wrong number of tokens returns 1, which ends the search in GameCommand and leaves the line
  // unrecognised.
  if (tokens != 2) return 1;
  const int kill = KillRevive(in.NextArg());
  if (kill < 0) return 0;
  // The negated tests let "ai" through both lines, while "vehicle" reaches only this one and
  // "turret" only the next. Generators and reinforcements follow "ai" alone.
  if (!is("turret")) kill ? AiFreezeAll() : AiWakeAll();
  if (!is("vehicle")) kill ? TurretsDisable() : TurretsEnable();
  if (is("ai")) {
    GeneratorsEnable(!kill);
    Reinforcements().SetEnabled(!kill);
  }
  return 0;
}

// The vehicles' and the cockpit camera's commands; -1 for another command.
int VehicleCommand(CQInterp& in, const char* c, int tokens) {
  const bool arg = tokens == 2;
  auto is = [c](const char* name) { return std::strcmp(c, name) == 0; };
  if (is("wingman")) {
    CreateWingman(in);
  } else if (is("fall_off") || is("bank_off")) {
    // The two words share a branch and the first letter picks the tuning value to set.
    if (!arg) return 1;
    (c[0] == 'f' ? g_jetTuning.fallOff : g_jetTuning.bankOff) = in.NextArgFloat(0.0f);
  } else if (is("cocky") || is("cockz")) {
    // The fifth letter tells the words apart: "cocky" sets the y offset and "cockz" the z offset.
    if (!arg) return 1;
    (c[4] == 'y' ? CamCockpitOffset()->y : CamCockpitOffset()->z) = in.NextArgFloat(0.0f);
  } else if (is("fd") || is("fake_dynamics") || is("invincible")) {
    if (!arg) return 1;
    const int on = OnOff(in.NextArg());
    // Invincibility goes to the player's vehicle, but fake dynamics go to the viewed one, which
    // need not be the same.
    CVehicle* v = Acted(in, c, is("invincible") ? g_veh.player : g_veh.viewed);
    // A word that is neither on nor off gives -1 and leaves the flag as it was.
    if (v && on >= 0) (is("invincible") ? v->invulnerable : v->fakeDynamics) = on;
  } else if (is("ifon")) {
    if (CVehicle* p = Acted(in, c, g_veh.player)) p->invulnerable = p->fakeDynamics = 1;
  } else if (is("die")) {
    CVehicle* v = Acted(in, c, g_veh.viewed);
    // The state test keeps a vehicle that is already dead from being destroyed a second time.
    if (v && v->state != VEH_STATE_DEAD) v->OnDestroyed();
  } else if (is("fuel")) {
    if (CVehicle* p = Acted(in, c, g_veh.player)) p->fuel = p->fuelCapacity;
  } else if (is("damage")) {
    if (CVehicle* p = Acted(in, c, g_veh.player)) Damage(p);
  } else if (is("health")) {
    if (Acted(in, c, g_veh.player)) VehRespawnPlayer();
  } else {
    return -1;
  }
  return 0;
}

// Developer commands: a crater cut at a point of the ground (its height taken
// from the terrain there) and an effect spawned at a point, in the world of
// the features and effects the mission set up.
int CraterCommand(CQInterp& in) {
  dwNode* world = qDecGetWorld();
  // The initialisers of one declaration run from left to right, so x takes the first argument and
  // z the second. Reading them inside one call's argument list would not fix that order.
  const float x = in.NextArgFloat(0.0f), z = in.NextArgFloat(0.0f);
  if (!world) {
    in.Print("crater: no world takes craters (no mission is loaded)\n");
    return 0;
  }
  qDecCraterParams crater{};
  qDecGetCraterDefaults(&crater);
  qVec3 probe{x, 10000.0f, z};
  dClsDIResult ground{};
  dClsDIGroundHeight(world, &probe, &ground);
  // The hit list is read only when it has an entry. Without ground at the point the height is 0
  // and the default material stays.
  crater.position = {x, ground.count > 0 ? ground.hits[0].point.y : 0.0f, z};
  if (ground.count > 0) crater.material = ground.hits[0].material;
  // The crater is attempted while the format is being chosen; a result of 0 means it was cut. Both
  // texts take the same two numbers.
  in.Print(qDecCreateCrater(&crater) == 0 ? "crater: cut at %.1f %.1f\n" : "crater: refused at %.1f %.1f\n", x, z);
  return 0;
}

int EffectCommand(CQInterp& in) {
  const char* name = in.NextArg();
  const float x = in.NextArgFloat(0.0f), y = in.NextArgFloat(0.0f), z = in.NextArgFloat(0.0f);
  // A negative index means that no effect has this name, and nothing is spawned.
  const int index = qEffFindEffect(name);
  if (index < 0) {
    in.Print("effect: no effect called %s\n", name ? name : "");
    return 0;
  }
  const qVec3 at{x, y, z};
  qEffSpawnEffect(index, &at);
  return 0;
}

// The mission's commands: "objective N" (0-based), "win", "lose", "clock S",
// "mission N" (campaign N / 100, mission N % 100). -1 for another command.
int MissionCommand(CQInterp& in, const char* c, int tokens) {
  CMission& m = Mission();
  const bool arg = tokens == 2;
  if (std::strcmp(c, "objective") == 0) {
    if (!arg) return 1;
    const int n = in.NextArgInt(-1);
    if (!m.IsLoaded()) return NotAvailable(in, c, "missions");
    // Objectives count from 0, so the highest number offered is one less than the count: four
    // objectives print "0 to 3".
    if (!m.ForceObjective(n)) in.Print("objective: no open objective %d (0 to %d)\n", n, m.Objectives().Count() - 1);
    return 0;
  }
  if (std::strcmp(c, "win") == 0 || std::strcmp(c, "lose") == 0) {
    if (!m.IsLoaded()) return NotAvailable(in, c, "missions");
    // The first letter chooses the outcome code, 1 for "win" and 2 for "lose".
    m.EndMission(c[0] == 'w' ? 1 : 2, 0.1f);
    return 0;
  }
  if (std::strcmp(c, "afteraction") == 0) {
    // This command depends on the network setting, not on a loaded mission as its neighbours do.
    if (!CfgGetNetwork()) return NotAvailable(in, c, "network games");
    NetworkGame().showAfterAction();
    return 0;
  }
  if (std::strcmp(c, "clock") == 0) {
    if (!arg) return 1;
    if (!m.IsLoaded()) return NotAvailable(in, c, "missions");
    MissionClock().SetRemaining(in.NextArgFloat(0.0f));
    return 0;
  }
  if (std::strcmp(c, "freeze") == 0 || std::strcmp(c, "unfreeze") == 0) {
    if (!m.IsLoaded()) return NotAvailable(in, c, "missions");
    if (c[0] == 'f') MissionClock().Stop();
    else MissionClock().Start();
    return 0;
  }
  if (std::strcmp(c, "mission") == 0) {
    if (!arg) return 1;
    const int n = in.NextArgInt(0);
    // No loaded mission is required here, since the command selects one. The number printed is
    // read back from the mission object after the jump.
    if (!m.DebugJump(n)) in.Print("mission: no mission %d\n", n);
    else in.Print("mission: %d selected\n", m.GetMissionNumber());
    return 0;
  }
  return -1;
}

}  // namespace

int GameCommand(CQInterp& in) {
  const char* c = in.Token(0);
  // An empty line has no first token and is left unrecognised.
  if (!c) return 1;
  const int tokens = in.TokenCount();
  // Both act, then leave the line to the engine's commands.
  if (std::strcmp(c, "land") == 0) {
    if (qEffAnim* a = qEffAnimFind("takefury")) qEffAnimStart(a, nullptr, nullptr);
    return 1;
  }
  if (std::strcmp(c, "weapons") == 0) {
    Screens().pushLoadout();
    return 0;
  }
  if (std::strcmp(c, "mess") == 0) {
    HudMessage("MWMWMWMW WMWMWMWMW WMWM MWMMWMWMWM MWMWMW WMWMWM MWMWM MWM", 2.0f);
    return 1;
  }
  if (std::strcmp(c, "whereis") == 0) return tokens >= 2 ? WhereIs(in) : 1;
  if (std::strcmp(c, "crater") == 0) return tokens == 3 ? CraterCommand(in) : 1;
  if (std::strcmp(c, "effect") == 0) return tokens == 5 ? EffectCommand(in) : 1;
  if (std::strcmp(c, "persp_iz_tol") == 0) {
    if (tokens != 2) return 1;
    qRndrSetPerspectiveInverseZTolerance(in.NextArgFloat(0.0f));
    return 0;
  }
  // Each handler is asked only if the one before returned -1. Either 0 or 1 ends the search, so a
  // known word with the wrong arguments is not offered to the rest.
  if (int r = MissionCommand(in, c, tokens); r >= 0) return r;
  if (int r = VehicleCommand(in, c, tokens); r >= 0) return r;
  if (int r = AiCommand(in, c, tokens); r >= 0) return r;
  // Reached last, so a word that a handler above already takes is never looked up in this table.
  for (const NotYetCommand& k : kNotYet) {
    if (std::strcmp(c, k.name) != 0) continue;
    if (k.takesArg && tokens != 2) return 1;
    return NotAvailable(in, c, k.owner);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The hook.

int CGameInterp::OnCommand(const char* command) {
  if (command[0] == 'P' && std::strcmp(command, "PrintTree") == 0) {
    const char* name = NextArg();
    if (dwNode* n = name ? dwListFindNode(DW_LIST_ALL, name) : nullptr) {
      std::printf("Printing tree of node %p\n", static_cast<void*>(n));
      NodeDump(n, 0);
    } else {
      Print("%s: can't find node.\n", name ? name : "");
    }
    return 0;
  }
  if (std::strcmp(command, "exit") == 0) {
    ToggleInterpConsole();
    return 0;
  }
  // Without the flag, PrintTree and exit are the only words this hook knows. Words that act and
  // still return 1, such as "land", are counted below as well.
  if (m_consoleFlag && GameCommand(*this) == 0) return 0;
  ++m_unrecognised;
  return 1;
}

int CGameInterp::OnError(const char*) { return 0; }

// ---------------------------------------------------------------------------
// The console window.

namespace {
// Owned here: created by ToggleInterpConsole, deleted by InterpConsoleFrame, and null while there
// is no console.
CQInterpConsole* s_window = nullptr;
// While this is set the window object still exists, but InterpConsoleOpen already reports it
// closed.
bool s_closePending = false;

// The picture the console state opened over. Each of its frames starts from
// it: the console only filters its rectangle down to green, which would leave
// the console's own earlier text standing under lines that scrolled.
struct KeptPicture {
  std::vector<uint8_t> pixels;
  // Bytes from one row to the next when the copy was made; RestorePicture compares it before
  // copying back.
  int pitch = 0;
} s_picture;

void KeepPicture() {
  qVidLockBack();
  const auto* p = static_cast<const uint8_t*>(qVidBackPixels());
  s_picture.pitch = qVidBackPitch();
  // Whole rows are kept, padding included: a pitch of 1280 and a height of 480 give 614400 bytes.
  // With no pixels or no size the copy is empty, and RestorePicture then clears instead.
  const size_t size = p && s_picture.pitch > 0 && qVidBackHeight() > 0 ? static_cast<size_t>(s_picture.pitch) * qVidBackHeight() : 0;
  s_picture.pixels.assign(p, p + size);
  qVidUnlockBack();
}

// With the back buffer locked.
void RestorePicture() {
  auto* p = static_cast<uint8_t*>(qVidBackPixels());
  // The copy goes back only if the pitch and total size still match the back buffer; otherwise it
  // would run past the end or land skewed, so the buffer is cleared.
  if (p && !s_picture.pixels.empty() && qVidBackPitch() == s_picture.pitch &&
      s_picture.pixels.size() == static_cast<size_t>(qVidBackPitch()) * qVidBackHeight())
    std::memcpy(p, s_picture.pixels.data(), s_picture.pixels.size());
  else
    qVidClearBack();
}
}  // namespace

void ToggleInterpConsole() {
  // A second toggle before the window is deleted leaves the close pending and does not reopen it.
  if (s_window) {
    s_closePending = true;
    return;
  }
  s_window = new CQInterpConsole(&GameInterp());
  s_closePending = false;
  std::printf("Interpreter console opened\n");
  std::fflush(stdout);
}

bool InterpConsoleOpen() { return s_window != nullptr && !s_closePending; }

void InterpConsoleFrame() {
  // The deletion comes before the drawing, so a window marked for closing is not drawn again.
  if (s_window && s_closePending) {
    delete s_window;
    s_window = nullptr;
    s_closePending = false;
    std::printf("Interpreter console closed\n");
    std::fflush(stdout);
  }
  if (s_window) s_window->Draw();
}

CInterpConsoleState& InterpConsoleState() {
  static CInterpConsoleState s_state;
  return s_state;
}

int CInterpConsoleState::Enter() {
  if (!InterpConsoleOpen()) ToggleInterpConsole();
  // The key that opened the console is not typed into it.
  qInKbdFlush();
  // Taken before this state draws its first frame, so the copy holds the picture underneath
  // without this window's text.
  KeepPicture();
  return 1;
}

int CInterpConsoleState::Update() {
  qInPoll(1);
  // The close may have been asked for during the poll above. The window is deleted at once and the
  // state asks to be popped, without drawing or presenting another frame.
  if (!InterpConsoleOpen()) {
    InterpConsoleFrame();
    qGameApp()->RequestPop(0);
    return 0;
  }
  const RenderRect rect{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  qRndrSetTarget(qVidBackPixels(), &rect, CfgGetDisplayDepth(), qVidBackPitch());
  qVidLockBack();
  // The order matters: the kept picture covers the last frame's text, the console draws on top,
  // and the buffer is unlocked before it is presented.
  RestorePicture();
  InterpConsoleFrame();
  qVidUnlockBack();
  qVidPresent();
  return 0;
}

void CInterpConsoleState::Exit() {
  // Covers leaving the state while the console is still open: the toggle marks the window and the
  // next call deletes it. After a normal close there is no window and both lines do nothing.
  if (InterpConsoleOpen()) ToggleInterpConsole();
  InterpConsoleFrame();
  // Drops the copy of the screen, so that the next Enter starts from a fresh one.
  s_picture = KeptPicture{};
}
