// The game's configuration.
#include "config.h"

#include <cmath>
#include <cstring>

#include "qCfg.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qInput.h"
#include "qReader.h"
#include "qSound.h"
#include "qSys.h"
#include "qUtil.h"

namespace {

// Registers the settings in CfgInit, writes defaults partly chosen by the rules, then loads the
// stored values over them. Accessors reach the registry's records through s_rec; a setting without
// a record reads as zero, null or empty text and ignores writes. Settings kept once for software
// and once for the 3-D card are picked by s_selector, which HWCardFlag drives. CfgSetVMode fills
// the view rectangles, and the bind functions tie scene nodes to Render and Display so that later
// changes reach them. CfgId indexes both kDefs and s_rec, so its order must match the table.
enum CfgId {
  HWCardFlag, HWCardDev, EffectsLevel_SW, EffectsLevel_HW, GfxFlags_SW, GfxFlags_HW, ObjectLOD_SW,
  ObjectLOD_HW, TextureMemory_SW, TextureMemory_HW, GameCtlOptions, GameIntensity, MuteSound, SoundVolume,
  SoundLOD, PlayerName, D3DFlag, CDAudio, FullScreen, HUDFlag, HWAPI, Joystick, JoystickNumAxes,
  JoystickNumButtons, Network, NetListen, BRS, Ammo, Fuel, AutoChaffFlares, AutoGear, DefaultView, EnemySkill,
  PlayerSpeed, MPFuel, Camera, Render, Display, Window, Replicate, VMode, VStride, CFG_COUNT
};

enum { PLAYER_NAME_SIZE = 20 };

// The type decides which member of a record's value holds the setting: i for a DWORD, f for a
// FLOAT, block for a BLOCK.
struct CfgDef {
  const char* name;
  int type;
  int size;
  int scope;
};

// In registration order.
const CfgDef kDefs[CFG_COUNT] = {
    {"HWCardFlag", Q_CFG_DWORD, 4, 1},        {"HWCardDev", Q_CFG_DWORD, 4, 1},
    {"EffectsLevel_SW", Q_CFG_DWORD, 4, 1},   {"EffectsLevel_HW", Q_CFG_DWORD, 4, 1},
    {"GfxFlags_SW", Q_CFG_DWORD, 4, 1},       {"GfxFlags_HW", Q_CFG_DWORD, 4, 1},
    {"ObjectLOD_SW", Q_CFG_DWORD, 4, 1},      {"ObjectLOD_HW", Q_CFG_DWORD, 4, 1},
    {"TextureMemory_SW", Q_CFG_DWORD, 4, 1},  {"TextureMemory_HW", Q_CFG_DWORD, 4, 1},
    {"GameCtlOptions", Q_CFG_DWORD, 4, 1},    {"GameIntensity", Q_CFG_DWORD, 4, 1},
    {"MuteSound", Q_CFG_DWORD, 4, 1},         {"SoundVolume", Q_CFG_FLOAT, 4, 1},
    {"SoundLOD", Q_CFG_DWORD, 4, 1},          {"PlayerName", Q_CFG_BLOCK, PLAYER_NAME_SIZE, 1},
    {"D3DFlag", Q_CFG_DWORD, 4, 1},           {"CDAudio", Q_CFG_DWORD, 4, 1},
    {"FullScreen", Q_CFG_DWORD, 4, 1},        {"HUDFlag", Q_CFG_DWORD, 4, 2},
    {"HWAPI", Q_CFG_DWORD, 4, 1},             {"Joystick", Q_CFG_DWORD, 4, 1},
    {"JoystickNumAxes", Q_CFG_DWORD, 4, 2},   {"JoystickNumButtons", Q_CFG_DWORD, 4, 2},
    {"Network", Q_CFG_DWORD, 4, 2},           {"NetListen", Q_CFG_DWORD, 4, 2},
    {"BRS", Q_CFG_DWORD, 4, 1},               {"Ammo", Q_CFG_DWORD, 4, 1},
    {"Fuel", Q_CFG_DWORD, 4, 1},              {"AutoChaffFlares", Q_CFG_DWORD, 4, 1},
    {"AutoGear", Q_CFG_DWORD, 4, 1},          {"DefaultView", Q_CFG_DWORD, 4, 1},
    {"EnemySkill", Q_CFG_DWORD, 4, 1},        {"PlayerSpeed", Q_CFG_DWORD, 4, 1},
    {"MPFuel", Q_CFG_DWORD, 4, 2},            {"Camera", Q_CFG_BLOCK, sizeof(CfgCamera), 2},
    {"Render", Q_CFG_BLOCK, sizeof(CfgViewRect), 2}, {"Display", Q_CFG_BLOCK, sizeof(CfgViewRect), 2},
    {"Window", Q_CFG_BLOCK, sizeof(CfgViewRect), 2}, {"Replicate", Q_CFG_DWORD, 4, 2},
    {"VMode", Q_CFG_DWORD, 4, 1},             {"VStride", Q_CFG_DWORD, 4, 2},
};

// Indexed by CfgId. An entry stays null until CfgInit has registered that setting; the accessors
// test for this, so a setter may run during registration and touch settings that come later in the
// table.
qCfgSetting* s_rec[CFG_COUNT];
qSysInfo s_sys;
// Follows HWCardFlag, except that WriteDefault forces it to 0 or 1 to fill both variants of a
// setting.
int s_selector = 0;   // the 3-D card's variants when nonzero
int (*s_defineCommands)() = nullptr;

int GetInt(CfgId id) { return s_rec[id] ? s_rec[id]->value.i : 0; }
void SetInt(CfgId id, int v) {
  if (s_rec[id]) s_rec[id]->value.i = v;
}
// Adding 1 lands on the hardware variant because it directly follows the software one in CfgId:
// with the card selected, EffectsLevel_SW (2) becomes EffectsLevel_HW (3). The argument has to be
// an _SW id.
CfgId Variant(CfgId sw) { return static_cast<CfgId>(sw + (s_selector ? 1 : 0)); }

// The cast is unchecked, so T has to match the type whose size kDefs gives for the id.
template <typename T>
T* Block(CfgId id) {
  return s_rec[id] ? static_cast<T*>(s_rec[id]->value.block) : nullptr;
}

// A reader value as a rule operand or result: ints as they are, floats
// truncated, strings by symbol.
int RuleValue(const qRdrNode* v) {
  if (!v) return 0;
  switch (v->type) {
    case QRDR_INT: return v->value.i;
    case QRDR_FLOAT: return static_cast<int>(v->value.f);
    case QRDR_STRING: return CfgSymbolValue(v->value.s);
    default: return 0;
  }
}

// An unknown key reads as 0 and the comparison still runs, so a misspelt key followed by "< 5"
// makes the condition hold.
int SystemValue(const char* key, const qSysInfo& info) {
  if (!std::strcmp(key, "CPU_CLASS")) return info.cpuClass;
  if (!std::strcmp(key, "CPU_MHZ")) return info.cpuMHz;
  if (!std::strcmp(key, "VIDEO_KB")) return info.videoMemKB;
  if (!std::strcmp(key, "RAM_KB")) return info.ramKB;
  if (!std::strcmp(key, "HW_ACCEL")) return (info.flags & Q_SYS_3D_HARDWARE) ? 1 : 0;
  return 0;
}

// Rules decide each bit except MMX, which comes from s_sys. With no matching rule and no MMX,
// software gets 1 + 2 + 8 = 11, and hardware adds 16 for the global light, giving 27.
uint32_t ComposeGfxFlags(const qRdrNode* tree, bool hardware) {
  uint32_t f = 0;
  if (s_sys.flags & Q_SYS_MMX) f |= CFG_GFX_MMX;
  if (CfgDefaultFromRules(tree, "Transparency", 1)) f |= CFG_GFX_TRANSPARENCY;
  if (CfgDefaultFromRules(tree, "Lighting", 1)) f |= CFG_GFX_LIGHTING;
  if (CfgDefaultFromRules(tree, "Perspective", 1)) f |= CFG_GFX_PERSPECTIVE;
  if (hardware ? CfgDefaultFromRules(tree, "GlobalLight_HW", 1) : CfgDefaultFromRules(tree, "GlobalLight_SW", 0))
    f |= CFG_GFX_GLOBAL_LIGHT;
  if (CfgDefaultFromRules(tree, "AllVideoBuffer", 0)) f |= CFG_GFX_ALL_VIDEO_BUFFER;
  return f;
}

// The default of one setting, written through its setter.
void WriteDefault(CfgId id, const qRdrNode* tree) {
  auto rule = [&](int fallback) { return CfgDefaultFromRules(tree, kDefs[id].name, fallback); };
  switch (id) {
    case HWCardFlag: CfgSetHWCardFlag(1); break;
    case HWCardDev: CfgSetHWCardDev(999); break;
    // The selector has to be set before the call, since the setter picks the variant from it. The
    // value left behind by these cases is replaced from HWCardFlag at the end of CfgInit.
    case EffectsLevel_SW: s_selector = 0; CfgSetEffectsLevel(rule(1)); break;
    case EffectsLevel_HW: s_selector = 1; CfgSetEffectsLevel(rule(0)); break;
    case GfxFlags_SW: s_selector = 0; CfgSetGfxFlags(ComposeGfxFlags(tree, false)); break;
    case GfxFlags_HW: s_selector = 1; CfgSetGfxFlags(ComposeGfxFlags(tree, true)); break;
    case ObjectLOD_SW: s_selector = 0; CfgSetObjectLOD(rule(0)); break;
    case ObjectLOD_HW: s_selector = 1; CfgSetObjectLOD(rule(0)); break;
    case TextureMemory_SW: s_selector = 0; CfgSetTextureMemory(rule(0)); break;
    case TextureMemory_HW: s_selector = 1; CfgSetTextureMemory(rule(0)); break;
    case GameCtlOptions: CfgSetGameCtlOptions(8); break;
    case GameIntensity: CfgSetGameIntensity(1); break;
    case MuteSound: CfgSetMuteSound(0); break;
    case SoundVolume: CfgSetSoundVolume(1.0f); break;
    case SoundLOD: CfgSetSoundLOD(rule(0)); break;
    case PlayerName: CfgSetPlayerName(qUtlLocMessage(18)); break;
    case D3DFlag: CfgSetD3DFlag(1); break;
    case CDAudio: CfgSetCDAudio(1); break;
    case FullScreen: CfgSetFullScreen(1); break;
    case HUDFlag: CfgSetHUDFlag(1); break;
    case HWAPI: CfgSetHWAPI(0); break;
    case Joystick: CfgSetJoystick(1); break;
    case JoystickNumAxes: CfgSetJoystickNumAxes(0); break;
    case JoystickNumButtons: CfgSetJoystickNumButtons(0); break;
    case Network: CfgSetNetwork(0); break;
    case NetListen: CfgSetNetListen(0); break;
    case BRS: CfgSetBRS(1); break;
    case Ammo: CfgSetAmmo(0); break;
    case Fuel: CfgSetFuel(0); break;
    case AutoChaffFlares: CfgSetAutoChaffFlares(0); break;
    case AutoGear: CfgSetAutoGear(0); break;
    case DefaultView: CfgSetDefaultView(0); break;
    case EnemySkill: CfgSetEnemySkill(1); break;
    case PlayerSpeed: CfgSetPlayerSpeed(0); break;
    case MPFuel: CfgSetMPFuel(0); break;
    // CfgSetVMode also fills the view rectangles, so VMode has to come after Render, Display,
    // Window and Replicate in the table. With those records still null the sizes would be lost.
    case VMode: CfgSetVMode(rule(5)); break;
    case VStride: SetInt(VStride, 1); break;
    default: break;   // Camera, Render, Display, Window, Replicate: set by the video mode and the binders
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules.

int CfgSymbolValue(const char* name) {
  // HIGH is 0 and LOW is 2, so quality falls as the number rises, and the TEXMEM values run the
  // same way. The QVID values are the mode numbers that CfgSetVMode looks up.
  static const struct {
    const char* name;
    int value;
  } kSymbols[] = {
      {"TRUE", 1}, {"FALSE", 0}, {"HIGH", 0}, {"MEDIUM", 1}, {"LOW", 2}, {"CPU_CLASS_8086", 0},
      {"CPU_CLASS_80286", 2}, {"CPU_CLASS_80386", 3}, {"CPU_CLASS_80486", 4}, {"CPU_CLASS_PENTIUM", 5},
      {"CPU_CLASS_PENTIUM_PRO", 6}, {"CPU_CLASS_PENTIUM_NEWER", 7}, {"TEXMEM_MAX", 0}, {"TEXMEM_8MB", 1},
      {"TEXMEM_6MB", 2}, {"TEXMEM_4MB", 3}, {"TEXMEM_2MB", 4}, {"QVID_320x240x16", 3},
      {"QVID_640x480x16", 5}, {"QVID_800x600x16", 6}, {"QVID_1024x768x16", 7},
  };
  if (!name) return 0;
  for (const auto& s : kSymbols)
    if (!std::strcmp(s.name, name)) return s.value;
  return 0;
}

int CfgCompare(int s, const char* op, int v) {
  if (!op) return 0;
  if (!std::strcmp(op, "==")) return s == v;
  if (!std::strcmp(op, "<")) return s < v;
  if (!std::strcmp(op, ">")) return s > v;
  if (!std::strcmp(op, "<=")) return s <= v;
  if (!std::strcmp(op, ">=")) return s >= v;
  if (!std::strcmp(op, "!=")) return s != v;
  // Approximate equality within 2 percent of the system value, the limit itself excluded. With s =
  // 200 the limit is 4, so 197 and 203 match and 195 does not.
  if (!std::strcmp(op, "~=")) {
    double d = static_cast<double>(s) - v;
    return (d < 0 ? -d : d) < 0.02 * s;
  }
  return 0;
}

// A condition is either the bare word DEFAULT, which holds on every machine, or a list of key,
// operator and operand such as (CPU_MHZ >= 200). Any other shape counts as not holding.
int CfgRuleHolds(const qRdrNode* condition, const qSysInfo& info) {
  if (!condition) return 0;
  if (condition->type == QRDR_STRING) return std::strcmp(condition->value.s, "DEFAULT") == 0;
  if (qRdrListLen(condition) != 3) return 0;
  const qRdrNode* key = qRdrListAt(condition, 1);
  const qRdrNode* op = qRdrListAt(condition, 2);
  if (key->type != QRDR_STRING || op->type != QRDR_STRING) return 0;
  return CfgCompare(SystemValue(key->value.s, info), op->value.s, RuleValue(qRdrListAt(condition, 3)));
}

// The first rule that holds wins, so DEFAULT belongs last. With ((CPU_MHZ < 200) LOW) before
// (DEFAULT MEDIUM), a 166 MHz machine gets 2 and a 300 MHz one gets 1. The fallback serves when
// the tree, the name or a holding rule is missing.
int CfgDefaultFromRules(const qRdrNode* tree, const char* name, int fallback) {
  const qRdrNode* rules = tree ? qRdrFind(tree, name) : nullptr;
  if (!rules) return fallback;
  for (int i = 1; i <= qRdrListLen(rules); ++i) {
    const qRdrNode* rule = qRdrListAt(rules, i);
    if (qRdrListLen(rule) != 2) continue;
    if (CfgRuleHolds(qRdrListAt(rule, 1), s_sys)) return RuleValue(qRdrListAt(rule, 2));
  }
  return fallback;
}

// ---------------------------------------------------------------------------
// Start and save.

void CfgSetCommandsHook(int (*defineCommands)()) { s_defineCommands = defineCommands; }

int CfgInit() {
  // Entries left from an earlier CfgInit would let a default's setter follow old pointers:
  // ObjectLOD, for one, asks for the camera node before Camera is registered.
  for (auto& r : s_rec) r = nullptr;
  qRdrNode* tree = qRdrLoad("detail.qrd");
  if (!tree) return 0;
  // The rules and the MMX bit read s_sys, so it has to be filled before the first default is
  // worked out.
  qSysGetInfo(&s_sys);
  for (int id = 0; id < CFG_COUNT; ++id) {
    s_rec[id] = qCfgRegister(kDefs[id].name, kDefs[id].type, kDefs[id].size, kDefs[id].scope);
    if (s_rec[id]) WriteDefault(static_cast<CfgId>(id), tree);
  }
  if (s_defineCommands) s_defineCommands();
  qCfgLoad();
  qInCmdMapRebuild();
  // Cleared after the load, so that a stored value cannot make the game start as a network game.
  SetInt(Network, 0);
  // The block holds a raw pointer, and a loaded one could be an address from an earlier run. Nodes
  // are bound again by name.
  if (CfgCamera* c = Block<CfgCamera>(Camera)) c->node = nullptr;
  for (CfgId id : {Render, Display, Window})
    if (CfgViewRect* r = Block<CfgViewRect>(id)) r->node = nullptr;
  qRdrFree(tree);
  s_selector = GetInt(HWCardFlag);
  return 1;
}

int CfgSave() {
  SetInt(Network, 0);
  return qCfgSave();
}

void CfgTerm() {
  qCfgTerm();
  // The records belong to the registry that has just ended, so the pointers must not outlive it.
  for (auto& r : s_rec) r = nullptr;
}

// ---------------------------------------------------------------------------
// Settings with two variants.

void CfgSetHWCardFlag(int flag) {
  SetInt(HWCardFlag, flag);
  // Switches all paired settings at once. Effects, sun and camera keep their current state until
  // their own setters are called.
  s_selector = flag;
}
int CfgGetHWCardFlag() { return GetInt(HWCardFlag); }
void CfgSetHWCardDev(int dev) { SetInt(HWCardDev, dev); }
int CfgGetHWCardDev() { return GetInt(HWCardDev); }

void CfgSetEffectsLevel(int level) {
  SetInt(Variant(EffectsLevel_SW), level);
  // The effects module counts the other way: level 0 (HIGH) passes 2 and level 2 (LOW) passes 0. A
  // level outside 0 to 2 is stored but not passed on.
  if (level >= 0 && level <= 2) qEffSetEffectsLevel(2 - level);
}
int CfgGetEffectsLevel() { return GetInt(Variant(EffectsLevel_SW)); }

// The GlobalLight bit switches the scene's sun.
void CfgSetGfxFlags(uint32_t flags) {
  SetInt(Variant(GfxFlags_SW), static_cast<int>(flags));
  if (dwNode* sun = dwListFindNode(DW_LIST_ALL, "sunlight")) dwNodeSetActive(sun, (flags & CFG_GFX_GLOBAL_LIGHT) ? 1 : 0);
}
uint32_t CfgGetGfxFlags() { return static_cast<uint32_t>(GetInt(Variant(GfxFlags_SW))); }

float CfgLodMultiplier(int level) { return level == 1 ? 0.75f : (level == 2 ? 0.5f : 1.0f); }

void CfgSetObjectLOD(int level) {
  SetInt(Variant(ObjectLOD_SW), level);
  // Before a camera is bound only the setting changes; CfgBindCameraNode applies the stored level
  // later.
  if (dwNode* camera = CfgGetCameraNode()) dwCameraSetLODMultiplier(camera, CfgLodMultiplier(level));
}
int CfgGetObjectLOD() { return GetInt(Variant(ObjectLOD_SW)); }

void CfgSetTextureMemory(int value) { SetInt(Variant(TextureMemory_SW), value); }
int CfgGetTextureMemory() { return GetInt(Variant(TextureMemory_SW)); }

// ---------------------------------------------------------------------------
// Sound, player and controls.

void CfgSetMuteSound(int mute) {
  SetInt(MuteSound, mute);
  qSndSetMute(mute);
}
int CfgGetMuteSound() { return GetInt(MuteSound); }
void CfgSetSoundVolume(float volume) {
  // SetInt would cut the volume to an integer, turning 0.5 into 0, so the float member is written
  // directly.
  if (s_rec[SoundVolume]) s_rec[SoundVolume]->value.f = volume;
  qSndSetMasterVolume(volume);
}
float CfgGetSoundVolume() { return s_rec[SoundVolume] ? s_rec[SoundVolume]->value.f : 0.0f; }
void CfgSetSoundLOD(int lod) { SetInt(SoundLOD, lod); }
int CfgGetSoundLOD() { return GetInt(SoundLOD); }

// The block keeps its last byte as the terminator, so a long name is cut.
void CfgSetPlayerName(const char* name) {
  char* block = Block<char>(PlayerName);
  if (!block) return;
  // Clearing the whole block removes the tail of a longer old name and supplies the terminator
  // that strncpy omits when it cuts a name.
  std::memset(block, 0, PLAYER_NAME_SIZE);
  if (name) std::strncpy(block, name, PLAYER_NAME_SIZE - 1);
}
const char* CfgGetPlayerName() {
  const char* block = Block<const char>(PlayerName);
  return block ? block : "";
}

// A request is overridden with 0 only when input is ready and finds no joystick. Before input is
// ready the value is stored unchecked.
void CfgSetJoystick(int on) { SetInt(Joystick, (qInIsReady() && !qInJoyPresent()) ? 0 : on); }
int CfgGetJoystick() { return GetInt(Joystick); }
void CfgSetJoystickNumAxes(int n) { SetInt(JoystickNumAxes, n); }
void CfgSetJoystickNumButtons(int n) { SetInt(JoystickNumButtons, n); }

// ---------------------------------------------------------------------------
// Plain stored values.

#define CFG_PLAIN(Name)                              \
  void CfgSet##Name(int v) { SetInt(Name, v); }      \
  int CfgGet##Name() { return GetInt(Name); }

// The argument has to be spelt exactly like its CfgId entry, since it names both the functions and
// the record. These setters touch nothing but the record.
CFG_PLAIN(CDAudio)
CFG_PLAIN(Network)
CFG_PLAIN(HWAPI)
CFG_PLAIN(FullScreen)
CFG_PLAIN(HUDFlag)
CFG_PLAIN(Replicate)
CFG_PLAIN(D3DFlag)
CFG_PLAIN(BRS)
CFG_PLAIN(Ammo)
CFG_PLAIN(AutoChaffFlares)
CFG_PLAIN(AutoGear)
CFG_PLAIN(DefaultView)
CFG_PLAIN(EnemySkill)
CFG_PLAIN(PlayerSpeed)
CFG_PLAIN(GameCtlOptions)
CFG_PLAIN(GameIntensity)
#undef CFG_PLAIN

void CfgSetNetListen(int v) { SetInt(NetListen, v); }
int CfgGetVStride() { return GetInt(VStride); }
int CfgGetVMode() { return GetInt(VMode); }
void CfgSetFuel(int v) { SetInt(Fuel, v); }
void CfgSetMPFuel(int v) { SetInt(MPFuel, v); }
int CfgGetFuel() { return GetInt(Network) ? GetInt(MPFuel) : GetInt(Fuel); }

// ---------------------------------------------------------------------------
// View rectangles.

void CfgRectSetOrigin(CfgViewRect* r, int x, int y) {
  if (!r) return;
  r->x = x;
  r->y = y;
  // Setting the unchanged size again moves the far edges and the last pixel along with the origin.
  CfgRectSetSize(r, r->width, r->height);
}

void CfgRectSetSize(CfgViewRect* r, int width, int height) {
  if (!r) return;
  r->width = width;
  r->height = height;
  // The far edges lie one past the last pixel: x = 10 and width = 640 give right = 650 and lastX =
  // 649.
  r->right = r->x + width;
  r->bottom = r->y + height;
  r->lastX = r->right - 1;
  r->lastY = r->bottom - 1;
}

void CfgRectClampPoint(const CfgViewRect* r, CfgPoint* p) {
  if (!r || !p) return;
  if (p->x < r->x) p->x = static_cast<float>(r->x);
  if (p->x > r->lastX) p->x = static_cast<float>(r->lastX);
  if (p->y < r->y) p->y = static_cast<float>(r->y);
  if (p->y > r->lastY) p->y = static_cast<float>(r->lastY);
}

CfgViewRect* CfgGetRender() { return Block<CfgViewRect>(Render); }
CfgViewRect* CfgGetDisplay() { return Block<CfgViewRect>(Display); }
CfgViewRect* CfgGetWindow() { return Block<CfgViewRect>(Window); }
int CfgGetDisplayWidth() { return CfgGetDisplay() ? CfgGetDisplay()->width : 0; }
int CfgGetDisplayHeight() { return CfgGetDisplay() ? CfgGetDisplay()->height : 0; }
int CfgGetWindowWidth() { return CfgGetWindow() ? CfgGetWindow()->width : 0; }
int CfgGetWindowHeight() { return CfgGetWindow() ? CfgGetWindow()->height : 0; }
int CfgGetDisplayDepth() { return CfgGetDisplay() ? CfgGetDisplay()->depth : 0; }
void CfgSetDisplayDepth(int depth) {
  if (CfgViewRect* d = CfgGetDisplay()) d->depth = depth;
}

// Render moves its bound window node along, Display its bound display node.
namespace {
using NodeSetter = int (*)(dwNode*, int, int);
// The rectangle changes even when no node is bound. Window passes a null setter, so its changes
// stay in the rectangle.
void SetOrigin(CfgViewRect* r, int x, int y, NodeSetter node) {
  CfgRectSetOrigin(r, x, y);
  if (r && r->node && node) node(r->node, x, y);
}
void SetSize(CfgViewRect* r, int w, int h, NodeSetter node) {
  CfgRectSetSize(r, w, h);
  if (r && r->node && node) node(r->node, w, h);
}
}  // namespace

void CfgSetRenderOrigin(int x, int y) { SetOrigin(CfgGetRender(), x, y, dwWindowSetOrigin); }
void CfgSetRenderSize(int w, int h) { SetSize(CfgGetRender(), w, h, dwWindowSetResolution); }
void CfgSetDisplayOrigin(int x, int y) { SetOrigin(CfgGetDisplay(), x, y, dwDisplaySetOrigin); }
void CfgSetDisplaySize(int w, int h) { SetSize(CfgGetDisplay(), w, h, dwDisplaySetResolution); }

namespace {
// Binds the node of that name on a list to a rectangle and applies the
// rectangle to it; a missing node leaves the binding empty.
void BindRect(CfgViewRect* rect, int list, const char* name, void (*setSize)(int, int), void (*setOrigin)(int, int)) {
  if (!rect) return;
  rect->node = dwListFindNode(list, name);
  if (!rect->node) {
    Q_TRACE("Cannot find node %s", name ? name : "");
    return;
  }
  // The setters look the rectangle up again and pass the values on to its node, so the node has to
  // be stored before these calls.
  setSize(rect->width, rect->height);
  setOrigin(rect->x, rect->y);
}
}  // namespace

void CfgBindRenderWindow(const char* name) {
  BindRect(CfgGetRender(), DW_LIST_WINDOW, name, CfgSetRenderSize, CfgSetRenderOrigin);
}
void CfgBindDisplayNode(const char* name) {
  BindRect(CfgGetDisplay(), DW_LIST_DISPLAY, name, CfgSetDisplaySize, CfgSetDisplayOrigin);
}
void CfgSetWindowOrigin(int x, int y) { SetOrigin(CfgGetWindow(), x, y, nullptr); }
void CfgSetWindowSize(int w, int h) { SetSize(CfgGetWindow(), w, h, nullptr); }

// Does nothing unless Replicate is set, as in mode 3, where a 320x240 picture serves a 640x480
// display. There (400, 300) becomes (200, 150).
void CfgMapDisplayPointToRender(CfgPoint* p) {
  if (!p || !GetInt(Replicate)) return;
  const CfgViewRect* render = CfgGetRender();
  const CfgViewRect* display = CfgGetDisplay();
  if (!render || !display) return;
  p->x *= 0.5f;
  p->y = render->y + (p->y - display->y) * 0.5f;
  // Halving the last display pixel (639, 479) gives (319.5, 239.5), past the last render pixel, so
  // it is pulled back to (319, 239).
  CfgRectClampPoint(render, p);
}

void CfgBindCameraNode(const char* name) {
  CfgCamera* c = Block<CfgCamera>(Camera);
  if (!c) return;
  c->node = dwListFindNode(DW_LIST_CAMERA, name);
  if (!c->node) {
    Q_TRACE("Cannot find node %s", name ? name : "");
    return;
  }
  const CfgViewRect* render = CfgGetRender();
  float horizontal = 0.0f, vertical = 0.0f;
  dwCameraGetFOV(c->node, &horizontal, &vertical);
  // The horizontal field that keeps the pixels square: the tangents, not the
  // angles, go with the render shape.
  if (render && render->height > 0) {
    // A vertical field of 60 degrees in a 4:3 shape gives atan(1.333 * 0.577), about 37.6 degrees,
    // doubled to about 75. The code itself works in radians.
    const float aspect = static_cast<float>(render->width) / static_cast<float>(render->height);
    dwCameraSetFOV(c->node, 2.0f * std::atan(aspect * std::tan(vertical * 0.5f)), vertical);
  }
  dwCameraSetSoundListener(c->node, 1);
  dwCameraSetLODMultiplier(c->node, CfgLodMultiplier(CfgGetObjectLOD()));
}

dwNode* CfgGetCameraNode() {
  CfgCamera* c = Block<CfgCamera>(Camera);
  return c ? c->node : nullptr;
}

// An unknown mode stores 0 and leaves the rectangles as they were. A known one goes through the
// setters, so nodes already bound follow at once.
void CfgSetVMode(int mode) {
  static const struct {
    int mode, renderW, renderH, w, h, replicate;
  } kModes[] = {{3, 320, 240, 640, 480, 1}, {5, 640, 480, 640, 480, 0}, {6, 800, 600, 800, 600, 0},
                {7, 1024, 768, 1024, 768, 0}};
  for (const auto& m : kModes) {
    if (m.mode != mode) continue;
    SetInt(VMode, mode);
    CfgSetRenderOrigin(0, 0);
    CfgSetRenderSize(m.renderW, m.renderH);
    CfgSetWindowOrigin(0, 0);
    CfgSetWindowSize(m.w, m.h);
    CfgSetDisplayOrigin(0, 0);
    CfgSetDisplaySize(m.w, m.h);
    CfgSetDisplayDepth(16);
    // Set only for mode 3, whose render size is half the display size; CfgMapDisplayPointToRender
    // relies on that ratio.
    CfgSetReplicate(m.replicate);
    return;
  }
  SetInt(VMode, 0);
}
