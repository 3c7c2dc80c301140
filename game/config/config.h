// The game's configuration: its settings in the settings registry, each behind
// a typed getter and setter, with hardware-dependent defaults chosen by the
// rules of "detail.qrd", and the view rectangles that the video mode fills.
#pragma once
#include <cstdint>

struct qRdrNode;
struct qSysInfo;
struct dwNode;

// A view rectangle: origin, far edges, size, last pixel, depth and the scene
// node bound to it (a window node for Render, a display node for Display).
struct CfgViewRect {
  int x, y;
  int right, bottom;      // x + width, y + height
  int width, height;
  int lastX, lastY;       // right - 1, bottom - 1
  int depth;              // bits per pixel
  dwNode* node;
};

struct CfgCamera {
  int reserved[2];
  dwNode* node;
};

struct CfgPoint {
  float x, y;
};

enum CfgGfxFlag : uint32_t {
  CFG_GFX_LIGHTING = 1,
  CFG_GFX_TRANSPARENCY = 2,
  CFG_GFX_MMX = 4,
  CFG_GFX_PERSPECTIVE = 8,
  CFG_GFX_GLOBAL_LIGHT = 16,
  CFG_GFX_ALL_VIDEO_BUFFER = 0x10000,
};

int CfgInit();
// Defines the command list between the registration of the settings and their
// load, since the commands' key bindings are stored among them: the flight's
// own list, handed over as the program starts (none: no commands).
void CfgSetCommandsHook(int (*defineCommands)());
int CfgSave();
// Ends the settings module; the game's settings read as unset until the next CfgInit.
void CfgTerm();

// Rules of "detail.qrd".
int CfgDefaultFromRules(const qRdrNode* tree, const char* name, int fallback);
int CfgRuleHolds(const qRdrNode* condition, const qSysInfo& info);
int CfgCompare(int systemValue, const char* op, int operand);
int CfgSymbolValue(const char* name);

// Settings that exist once for software and once for the 3-D card.
void CfgSetHWCardFlag(int flag);
int CfgGetHWCardFlag();
void CfgSetHWCardDev(int dev);
int CfgGetHWCardDev();
void CfgSetEffectsLevel(int level);
int CfgGetEffectsLevel();
void CfgSetGfxFlags(uint32_t flags);
uint32_t CfgGetGfxFlags();
void CfgSetObjectLOD(int level);
int CfgGetObjectLOD();
void CfgSetTextureMemory(int value);
int CfgGetTextureMemory();

// Sound, player and controls.
void CfgSetMuteSound(int mute);
int CfgGetMuteSound();
void CfgSetSoundVolume(float volume);
float CfgGetSoundVolume();
void CfgSetSoundLOD(int lod);
int CfgGetSoundLOD();
void CfgSetPlayerName(const char* name);
const char* CfgGetPlayerName();
void CfgSetJoystick(int on);
int CfgGetJoystick();
void CfgSetJoystickNumAxes(int n);
void CfgSetJoystickNumButtons(int n);

// Plain stored values.
void CfgSetCDAudio(int v);
int CfgGetCDAudio();
void CfgSetNetwork(int v);
int CfgGetNetwork();
void CfgSetNetListen(int v);
void CfgSetHWAPI(int v);
int CfgGetHWAPI();
void CfgSetFullScreen(int v);
int CfgGetFullScreen();
void CfgSetHUDFlag(int v);
int CfgGetHUDFlag();
void CfgSetReplicate(int v);
int CfgGetReplicate();
void CfgSetD3DFlag(int v);
int CfgGetD3DFlag();
int CfgGetVStride();
int CfgGetVMode();
void CfgSetVMode(int mode);
void CfgSetBRS(int v);
int CfgGetBRS();
void CfgSetAmmo(int v);
int CfgGetAmmo();
void CfgSetFuel(int v);
int CfgGetFuel();   // MPFuel while a network game runs
void CfgSetMPFuel(int v);
void CfgSetAutoChaffFlares(int v);
int CfgGetAutoChaffFlares();
void CfgSetAutoGear(int v);
int CfgGetAutoGear();
void CfgSetDefaultView(int v);
int CfgGetDefaultView();
void CfgSetEnemySkill(int v);
int CfgGetEnemySkill();
void CfgSetPlayerSpeed(int v);
int CfgGetPlayerSpeed();
void CfgSetGameCtlOptions(int v);
int CfgGetGameCtlOptions();
void CfgSetGameIntensity(int v);
int CfgGetGameIntensity();

// View rectangles.
void CfgRectSetOrigin(CfgViewRect* rect, int x, int y);
void CfgRectSetSize(CfgViewRect* rect, int width, int height);
void CfgRectClampPoint(const CfgViewRect* rect, CfgPoint* point);
CfgViewRect* CfgGetRender();
CfgViewRect* CfgGetDisplay();
CfgViewRect* CfgGetWindow();
int CfgGetDisplayWidth();
int CfgGetDisplayHeight();
int CfgGetWindowWidth();
int CfgGetWindowHeight();
int CfgGetDisplayDepth();
void CfgSetDisplayDepth(int depth);
void CfgSetRenderOrigin(int x, int y);
void CfgSetRenderSize(int width, int height);
void CfgSetDisplayOrigin(int x, int y);
void CfgSetDisplaySize(int width, int height);
void CfgSetWindowOrigin(int x, int y);
void CfgSetWindowSize(int width, int height);
void CfgMapDisplayPointToRender(CfgPoint* point);
// Binds the camera node of that name (field of view to the Render shape,
// sound listener, level of detail); a missing one is reported and left unbound.
void CfgBindCameraNode(const char* name);
dwNode* CfgGetCameraNode();
// The camera's level-of-detail multiplier of an ObjectLOD level.
float CfgLodMultiplier(int level);
// Node bindings made by the mission loader: the window node of Render and the
// display node of Display, by name.
void CfgBindRenderWindow(const char* name);
void CfgBindDisplayNode(const char* name);
