// The vehicle record shared by types and live vehicles, the type table, the
// live list and the vehicle simulation's globals.
//
// Units: 1 unit = 10 m; speeds in units/s; matrix rows are right, up, back (the
// nose is minus the back row); forces of the flight model in lbf.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qMath.h"
#include "veh_target.h"

struct dwNode;
struct qRdrNode;
struct qSndEntry;
struct qSndVoice;
struct dClsDIHit;
struct qEffAnim;

enum VehicleMode : int32_t {
  VEH_JET = 0,
  VEH_HELI = 1,
  VEH_TANK = 2,
  VEH_SHIP = 3,
  VEH_WINGMAN = 4,
  VEH_PLANE = 5,
};

enum VehicleState : int32_t {
  VEH_STATE_PLAYER = 0,
  VEH_STATE_AI = 1,
  VEH_STATE_NETWORK = 2,
  VEH_STATE_DEAD = 3,
};

enum FlightPhase : int32_t {
  PHASE_UNKNOWN = 0,
  PHASE_RUNWAY = 1,
  PHASE_GROUND = 2,
  PHASE_CARRIER = 3,
  PHASE_AIRBORNE = 4,
};

enum {
  VEH_TYPE_NAME = 20,   // 19 characters and the terminator
  VEH_MAX_PLATFORM = 8,
  VEH_MAX_COLLISION = 15,
  VEH_MAX_GUNS = 3,
  VEH_MAX_SLOTS = 30,
  VEH_MAX_START_ANIMS = 10,
  VEH_MAX_INJURE_ANIMS = 5,
  VEH_VOICES = 7,
};

// Knots to units per second.
constexpr float VEH_KNOT = 0.05144f;
constexpr float VEH_FT_PER_UNIT = 32.8084f;
constexpr float VEH_GRAVITY = 0.982f;

struct CVehRange {
  float radiusSq, top, bottom;
  bool Contains(const qVec3& offset) const {
    return offset.x * offset.x + offset.z * offset.z <= radiusSq && offset.y >= bottom && offset.y <= top;
  }
  void Grow(float r) {
    if (radiusSq < r * r) radiusSq = r * r;
    if (top < r) top = r;
    if (bottom > -r) bottom = -r;
  }
};

struct CJetParams {
  float roll_torque, pitch_torque, rudder_torque, level_off_rate, return_rate, ang_momentum_damp;
  float rec_moments_inertia[3];
  float fd_speed, thrust_factor, veh_weight, ref_area, max_pressure, top_mach;
};
static_assert(sizeof(CJetParams) == 15 * 4, "the jet parameters are 15 floats");
extern const CJetParams kJetDefaults;

struct CGunDef {
  char* name;   // null ends the array
  float pitchMin, pitchMax, yawMin, yawMax;
};

struct CGunMount {
  dwNode* turret;   // turns in yaw
  dwNode* gun;      // turns in pitch; both: a movable turret
  qVec3 firepointOffset;
  float pitchMin, pitchMax, yawMin, yawMax;
  int32_t localFrame;
  float work[3];    // the current aim in the vehicle's frame; the type reader sets 0, 0, -1.0
  qVec3 targetPoint;
  qVec3 aim;        // the current aim in the world
  qVec3 muzzle;     // where its shots leave, in the world
  uint8_t onTarget; // within 10 degrees of the target point
};

struct qWepDefinition;
struct CWeaponSlot {
  qWepDefinition* definition;   // the projectile definition, null when empty
  int32_t slot;
  uint32_t flags;           // 0x1 the entry's seventh value, 0x2 mode 2, 0x4 loaded
  float ammunition;
  float nextFireTime;       // vehicle clock
  float fireInterval;
  float firstRange, secondRange;   // squared, x 0.01
  qSndEntry* shellSound;
  int32_t mount;            // the gun mount that fires it
};

// One side of a weapon station: the pylon nodes its stores hang on, the
// copies of the store model hung there, and the stores left.
struct CPylonSide {
  dwNode* pylons[3];
  dwNode* models[3];
  qWepDefinition* weapon;
  int32_t count;
  uint8_t keepModels;   // rack models stay until the station is reloaded
};

enum { VEH_LOADOUT_LINES = 7, VEH_STATIONS = 5 };

// The player's loadout: lines 0 and 1 are the guns, lines 2 to 6 stations 0 to 4.
struct CStations {
  int32_t table[VEH_LOADOUT_LINES];   // slot number per line, -1 empty
  CPylonSide sides[VEH_STATIONS][2];  // left, right
  int32_t selected;                   // station 0..4, -1 none
  int32_t gunLine;                    // 0 or 1
  int32_t lastAirToAir, lastAirToGround;   // stations, -1 none
  int32_t airToGround;                // the mode: air-to-ground, else air-to-air
};

// A part of a vehicle that its own hits destroy ("destroyable_parts"): its
// anim runs once the part's hit points are used up.
struct CDestroyablePart {
  char* name;        // the type's (owned); instances share it
  qEffAnim* anim;
  float hitPoints;
  dwNode* node;      // the instance's sub-node of that name
  float left;
};

// A path of world points that a vehicle follows (an enemy generator's path).
struct VehPath {
  const qVec3* points;
  int count;
};

struct CVehicle {
  // --- the type part: copied into an instance by VehTypeCopy ---
  int32_t id;
  char* nodeName;
  char* title;
  void* generator;
  int32_t destroyablePartCount;
  CDestroyablePart* destroyableParts;   // the type's array, or an instance's own copy
  char* engineSoundName;
  char* windSoundName;
  qSndEntry* cannonSound;   // what the computer pilots' guns sound like, and its cue
  int32_t cannonCue;
  uint8_t ownsModelNode;
  float gravity;
  int32_t airborne, invulnerable, skidding;
  // A network participant's aircraft wears his colour (0x00BBGGRR).
  uint8_t hasColourMarker;
  uint32_t markerColour;
  uint8_t active, playerInSight, untargetable, smart, noManoeuvre, fixedGuns, onPath;
  int32_t pathIndex;
  const VehPath* path;
  float nextTerrainProbe;
  float attackApproachAngle, approachRepick;

  int32_t flightPhase;
  float offRunwayX, offRunwayZ;
  uint8_t removePending;
  uint8_t stalled, onCatapult, landed, onArrester, onFuryStrip, onHostileGround, furyVariant;
  uint8_t pendingFuryAnim, pendingCarrierAnim;
  int32_t state;

  float speedDemand, rollStick, climbDemand, pitchStick, rudderStick;
  float shapedSpeed, rollInput, shapedClimb, pitchInput, yawInput;
  uint8_t afterburner, speedBrake;
  float flamePhase;   // 0..1, the heat shimmer's place in its cycle
  uint8_t exhaustState;   // VehExhaust: the nozzles' travel with the afterburner
  float throttleDemand, throttle;
  uint8_t flapsDownCommanded, gearDownCommanded;
  float flapsIntact;
  uint8_t gearWarned;
  float gearRetractTime;
  int32_t autoLevel;

  float internalFuel, externalFuel, fuelCapacity, fuel;
  int32_t chaffCapacity, flareCapacity, chaffCount, flareCount;
  float nextDecoyTime;
  // The round of repairs the deck gives this jet once, from 0 to complete at 1.
  float deckRepair;

  qVec3 steering;       // pitch rate, turnRate, roll rate (helicopters: climb angle first)
  qVec3 prevSteering;
  qQuat orientation;
  qVec3 angularMomentum, angularVelocity, velocity;
  float sideSpeed, groundVerticalSpeed, speed;
  qVec3 groundVelocity;
  uint8_t damaged;
  float speedLimit, turnLimit;
  qVec3 collisionPoints[VEH_MAX_COLLISION];
  qVec3 prevCollisionPoints[VEH_MAX_COLLISION];
  int32_t collisionPointCount;
  qMtx3x4 matrix;
  qMtx3x4 prevNodeMatrix;
  qVec3 levelForward, forward, up, prevLevelForward;
  qEuler prevAngles, angles;
  qVec3 position, targetOffset, aimPoint;
  uint8_t zoneSet[4];
  int32_t groundClear;

  int32_t trigger, currentSlot;
  CWeaponSlot slots[VEH_MAX_SLOTS];
  float gunPitchMin, gunPitchMax, gunYawMin, gunYawMax;
  CGunDef* guns;
  int32_t gunMountCount;
  CGunMount gunMounts[VEH_MAX_GUNS];
  float weaponWork;

  dwNode* modelNode;
  dwNode* shadowNode;
  dwNode* healthyNode;
  dwNode* firepointNode;
  dwNode* missileNodes[2];   // left and right; computer vehicles launch from them in turn
  uint8_t nextMissileSide;
  dwNode* groundLevelNode;
  dwNode* contrailNodes[6];
  int32_t contrailCount;
  float maxHealth, health;

  int32_t netId;
  int32_t routeVertex, routeEdgeSlot;   // on the net's route; the slot among the vertex's edges
  int32_t aiState, defaultAiState;
  char* primaryTargetName;
  CTargetRef primaryTarget;   // what the primary target name resolved to
  CTargetRef currentTarget;   // the target of the AI and the weapons
  // Where the next guided shot is sent: the current target's, or a marked point.
  const qVec3* targetPosition;
  const qVec3* targetVelocity;
  float stateTimer, attackDuration, notPursuitDwell, pursuitOuterSq, pursuitInnerSq;
  float flightCeiling;
  CVehRange attackRange, returnRange, activationRange;
  float targetBias, structBias;
  int32_t holdFlag;
  // The air-combat AI's working state.
  int32_t evasionState;   // 0 none, 1 missile evasion, 2 climb away, 3 extend, 4 form up
  qVec3 steerPoint, homePoint;
  float extendToggleTime, refillTime;
  uint8_t dry;
  float breakRoll;        // the break turn's roll angle, latch and done flag
  uint8_t breakLatch, breakDone;
  int32_t wingmanState;   // 0 waiting, 1 formation, 2 engaging, 3 returning, 4 rejoining
  uint8_t greetingPlayed, leaderNotPlayer;
  qVec3 wingmanSteer;
  int32_t wingmanMode;    // the player's orders: 0 none, 1 follow, 2 free, 3 station
  int32_t fakeDynamics;
  int32_t team, group;

  int32_t startAnimCount, injureAnimCount;
  char* startAnimNodeName;
  // "injure_anims": an anim starts when a hit takes health below its share of the maximum.
  float injureThresholds[VEH_MAX_INJURE_ANIMS];
  qEffAnim* injureAnims[VEH_MAX_INJURE_ANIMS];
  qEffAnim* runningInjure[VEH_MAX_INJURE_ANIMS];
  uint8_t destroyed;   // killed: an inactive vehicle (state 3 too) can still be hit

  float elevatorDeflection[2], rudderDeflection[2], aileronDeflection[2];
  float gearFraction, flapsFraction;

  CJetParams jet;
  int32_t mode;
  int32_t surfaceClass;
  float rates[2], turns[2], turnDamping, rateDamping[2], friction[3];
  int32_t contactPointCount;
  float modeAlt;
  qVec3 contactPoints[VEH_MAX_PLATFORM];
  qVec3 contactPointsWorld[VEH_MAX_PLATFORM];
  float contactVerticalSpeeds[VEH_MAX_PLATFORM];
  int32_t contactFalling[VEH_MAX_PLATFORM];
  qVec3 collisionPointsLocal[VEH_MAX_COLLISION];
  float mass, recMass, aDamping, collisionDamping[2];

  // --- the instance tail: not copied ---
  float engineSoundValues[2];   // pitch scale, volume scale
  float engineVolume;           // the engine voice's last volume
  char typeName[VEH_TYPE_NAME];
  qSndVoice* voices[VEH_VOICES];
  qSndVoice* gearVoice;
  CVehicle* next;
  CVehicle* groupRing;
  qSndEntry* soundSlots[VEH_VOICES];
  CStations stations;
  // A network-driven aircraft: the last state its player sent.
  uint8_t netSnap;          // place at the received state, do not blend
  qVec3 netPosition;
  qQuat netOrientation;
  uint16_t netFire;         // bits 0-1 the gun slot of a shot to replay, bit 2 pending
  // Its loss plays this anim rather than the one named like its model, whose
  // events drive the player's own loss.
  qEffAnim* netDeathAnim;
  // The loss being played out: the running death anim, and the word of its
  // end, on which the next state puts the aircraft back in the game.
  qEffAnim* netDeathRunning;
  uint8_t netAnimDone;

  CVehicle() { Construct(); }
  void Construct();
  void ResetInstanceTail();
  bool IsPlayer() const;

  // Motion (by mode).
  void Update();
  void UpdateJet();
  void FlyJet(qVec3* accel, qVec3* angularChange, uint8_t* stall, float* yawFadeFactor);
  float AeroForces(int lift, float n, float b, float c, qVec3* force, float* achievedLoad);
  float LiftLimit();
  void GroundRoll(qVec3* accel, float* steer);
  void CatapultStep(qVec3* accel);
  void SnapToGround();
  int ProbeGround();
  bool CheckTouchdown(float liftMax);
  bool SweepCollision(qVec3* motion, dClsDIHit* hit);
  void OnDestroyed();
  // Lifts the model so that its lowest point rests at its position's height.
  void PlaceOnGround();
  void UpdateHeading();
  void BuildMatrix();
  // `forward` = the level forward vector tilted into the plane across `up`;
  // left as it is when `up` lies flat.
  void DeriveForwardVector();
  void UpdateTank();
  void UpdateHeli();
  void UpdateShip();
  void FollowPath();

  // Controls.
  void ReadPlayerControls();
  void HandleTrigger();

  // Once a rendered frame for the viewed vehicle: where the selected weapon's
  // rounds go, for the HUD's aim point.
  void AimRay();
};

// Where the vehicle's rounds start in the world: its firing point, else its position.
qVec3 VehFirepoint(const CVehicle* v);

// Where the type part ends: everything before is copied by VehTypeCopy.
constexpr size_t VEH_TYPE_PART_SIZE = offsetof(CVehicle, engineSoundValues);

// The player.qrd constants of a mission.
struct CPlayerConsts {
  float rogueDamage[2];
  float nomGravity, minAiActiveDist;
  float turnFadeIn, turnFadeOut;
  float yawLowSpeed, yawHighSpeed, yawFadeIn, yawMax, yawFadeOut;
  float stallMag, liftOffPitch, liftOffControlPitch, takeOffAccelScale;
  float blackout[3], redout[3];   // load, rise rate, fall rate
  float maxAOA, liftAOAs[2];      // cosines
  float highGs[2], lowGs[2];
  float liftAccelRate, flapsBreakSpeed;
  float speedBrakeDrag, gearDrag, flapsDrag, dragFactor, dragFadeSpeed;
  float fractionSmart[3];
  float enemyCmUsage[3][5];
  float jammerRadiusSq[3];
  // Selected by the enemy skill.
  float smartFraction, cmUsage[5], jammerSq;
};
extern CPlayerConsts g_playerConsts;

// What the HUD shows of the viewed vehicle, fed once per frame.
struct VehHudFeed {
  float health;        // 0..1
  int speedKmh;
  int throttlePercent;
  float mach;
  float fuel;          // of the internal fuel
  int lowFuel, bingo;
  float jamming;
  int frameCounter;    // the bingo test runs every 32nd frame
};

// The player's exhaust nozzles, opened by the afterburner's anim and closed by another.
enum VehExhaust : uint8_t { EXHAUST_CLOSED, EXHAUST_OPENING, EXHAUST_OPEN, EXHAUST_CLOSING };

// The simulation's globals, reset by the world set-up.
struct VehSim {
  float time, step;
  CVehicle* controlled;
  CVehicle* viewed;
  CVehicle* player;
  CVehicle* wingman;
  int freeze, activeCount, visitedCount;
  float nextWanderWarning;
  uint8_t loadoutOpen;
  int multiplayer;
  dwNode* world;
  dwNode* camera;   // the mission's first camera
  int soilAirstrip, soilCarrier, soilArrester, soilFuryAirstrip, soilBridge, soilOpenSesame, soilDeath;
  dwNode* carrierHealthy;
  qVec3 carrierLandingVector;
  qEffAnim* exhaustOpen;    // "open_f18exhaust"
  qEffAnim* exhaustClose;   // "close_f18exhaust"
  float blackoutLevel, redoutLevel;
  float hudLoad;
  int stallLight, brakeLight, gearLight, flapsLight;
  CVehicle* attackPair[2];
  uint8_t currentZoneSet[4];
  int stallCue;
  int presentSkip;   // frames the flight does not present, after a scripted cut moved the view
  int aimHit;        // the viewed vehicle's aim ray met something, at the aim point
  qVec3 aimPoint;
  VehHudFeed hud;
  dwNode* bamHealthy;    // the world's "bam_healthy" object, a target of its own kind
  dwNode* jammers[16];   // the "healthy" nodes of the mission's radar jammers
  int jammerCount;
  // Computer aircraft pull up below the floor and probe the ground ahead up to the ceiling.
  float aiFloor, aiProbeCeiling;
  // Called after each vehicle's step of the walk (tools and tests watch the frame with it).
  void (*stepObserver)(CVehicle* v);
  // Shared values of the last aerodynamic call.
  float q, mach, qS;
};
extern VehSim g_veh;

// The jet model's fall-off and bank-off constants, which the developer's
// console overwrites ("fall_off", "bank_off").
struct CJetTuning {
  float fallOff = 0.05f, bankOff = 0.125f;
};
extern CJetTuning g_jetTuning;

// The mission options the vehicles read.
float VehAltitudeScale();
int VehEnemySkill();
int VehUnlimitedFuel();
int VehBlackoutOption();
int VehAutoGear();

// Types.
CVehicle* VehTypeGet(int index);
CVehicle* VehTypeFind(const char* name);
int VehTypeCount();
void VehCreateType(const qRdrNode* block, CVehicle* type, const char* name);
void VehReadType(CVehicle* type, const qRdrNode* block);
void VehReadMovement(CVehicle* type, const qRdrNode* block);
void VehReadJetParams(CVehicle* type, const qRdrNode* list);
void VehTypeCopy(CVehicle* instance, const CVehicle* type);
// Reads the types of a whole vehicle file tree; the number of types, -1 for a
// tree that is not a list.
int VehLoadTypesFromTree(const qRdrNode* root);
// The file for the skill: "vehicle_easy.qrd", "vehicle_hard.qrd" or "vehicle.qrd".
const char* VehTypeFileForSkill(int skill);
int VehLoadTypes(int skill);
void VehFreeTypes();
// Frees the live vehicles and the types.
void VehFreeAll();

// Sound-script hooks: bit 0 NOROGUE, bit 1 WINGMAN; NOROGUE sounds are refused
// while the player has turned rogue.
uint32_t VehReadWingmanFlags(const qRdrNode* scriptNode);
int VehCheckNoRogue(uint32_t gameValue, const qVec3* position);
int VehPlayerRogueState();
void VehSetPlayerRogueState(int state);

// player.qrd.
void VehReadPlayerConsts(const qRdrNode* root, int skill);
void VehResetPlayerConsts();

// The live list, in creation order, with the walk's removal-safe cursor.
CVehicle* VehFirst();
int VehCount();
CVehicle* VehAddLive(const CVehicle* type);
// Unlinks and frees a live vehicle; a walk in progress goes on with the next one.
void VehRemove(CVehicle* v);
void VehFreeLive();
// Hands the HUD and the camera their table of the vehicles, as the program starts.
void VehRegisterHudCalls();

// A network-driven aircraft's step: toward the state its player last sent
// (35 % of the way to the position, 65 % of the turn, or all of it when told
// to snap), then a queued gun shot is fired.
void VehApplyNetworkState(CVehicle* v);
// Fires the queued shot of a network-driven aircraft, even from a slot that ran dry.
void VehFireNetworkShot(CVehicle* v);
// The player of a network game, shot down, flies again: the network game
// puts him at a start clear of the others as it sees him alive.
void VehNetRespawn();
// The end of a network-driven aircraft's death anim (status 0) marks its
// network animation as done; the anim's other words are left alone.
void VehNetAnimDone(qEffAnim* anim, void* vehicle, uint32_t status);

// The per-frame callback and the world it runs in.
void VehUpdateAll(dwNode* node);
void VehSimReset(dwNode* world);
void VehFindSoils();

// Flight-model pieces (shared with the tests and the HUD).
struct CAtmosphere {
  float speedOfSound, density, temperatureRatio;
  void Update(float altitudeFt);
  float DynamicPressure(float speedFtS) const { return 0.5f * density * speedFtS * speedFtS; }
  float ThrustCoefficient(float mach) const;
  bool OverSpeedLimit(float mach, float q) const;
};
extern CAtmosphere g_atmosphere;
float AeroMaxLift(float mach);
float AeroLiftCoefficient(float mach, float q, float n, float flaps);
float AeroDragCoefficient(float mach, float cl);
float AeroScaleByRefArea(float value);
void VehSetCurrentAero(const CVehicle* v);
void VehTurnFadeFactors(float v, float* pitchFade, float* yawFade, float* rollFade, float* rudderFactor);
float VehControlCurve(float value, float a, float b);

// Aircraft parts, sound and HUD feed.
void VehToggleGear(CVehicle* v);
void VehToggleFlaps(CVehicle* v);
void VehSetGearAndFlaps(CVehicle* v, int down);
// The cockpit seen through the canopy: the detailed one for the close view
// on deck, the plain one everywhere else.
void VehShowCockpit(CVehicle* v, int detailed);
void VehUpdateAircraftParts(CVehicle* v);
// The gear's door, leg and lower-leg travel (0..1) at an extension a.
void VehGearPose(float a, float* doors, float* legs, float* lower);
// The afterburner flame's length and opacity at a throttle.
void VehBurnerFlame(float throttle, int player, float* length, float* opacity);
// The player's afterburner: the flame, the nozzles opening with it and closing
// without it, and, seen from behind, the heat shimmer.
void VehUpdatePlayerBurner(CVehicle* v, float dt);
// The ends of the nozzles' anims: the player's exhaust is open, or closed.
void VehOnExhaustOpened(qEffAnim* anim, void* user, uint32_t value);
void VehOnExhaustClosed(qEffAnim* anim, void* user, uint32_t value);
void VehUpdateShadow(CVehicle* v);
// The participant's colour over the model, pulsing while he cannot be hurt.
void VehUpdateColourMarker(CVehicle* v);
// The tint level of the colour marker at a vehicle clock time.
float VehColourMarkerLevel(int invulnerable, float time);
// Contrails show where the air flows well off the nose, from 12 units/s on.
void VehUpdateContrails(CVehicle* v);
void VehUpdateEngineSound(CVehicle* v);
// Loads a named sound into a slot (0 engine, 1 wind, 2 collision, 3 landing, 4-6 gun).
void VehSetSound(CVehicle* v, int slot, const char* name);
// Plays a slot's sound at the vehicle and keeps its voice.
void VehPlaySound(CVehicle* v, int slot, float volume);
// Keeps the vehicle's cannon sound going for another half second.
void VehCueCannonSound(CVehicle* v);
void VehFeedHud(CVehicle* v, int activeCount);
// 1 - m / R2 with m the squared distance to the nearest live jammer, 0 without one within R.
float VehJammingFactor(const qVec3& position);
void VehStallWarning();
// The HUD's head-up layers, pitch ladder and view (1 third person, 2 first
// person, 3 virtual cockpit) for a camera view type and head-look angles.
struct HudViewChoice {
  int layers, ladder, view;  // ladder -1: left as it is
};
HudViewChoice VehHudViewFor(int viewType, int padlock, float yaw, float pitch, int replicate);
// Applies that choice for the camera as it is.
void VehChooseView();
// Makes the vehicle the viewed one, and the player's aircraft also the
// controlled one (flying again); the camera snaps to it.
void VehSetCurrent(CVehicle* v);
// The player's record takes its model node's world place after a scripted
// sequence moved the model: position, attitude, the sweep's start; flying again.
void VehSyncPlayerFromModel();
// Sets the point's height to that of the plane through `planePoint` with the
// normal; a vertical plane gives the plane point's height.
void VehHeightOnPlane(qVec3* point, const qVec3& planePoint, const qVec3& normal);
// A padlock (on the target or on an object) is on.
int VehPadlockOn();
// Starts one of the world's sequence anims by name; nothing when the world lacks it.
void VehStartAnim(const char* name);
// True when a surface lies less than `depth` below the vehicle.
bool VehGroundWithin(const CVehicle* v, float depth);
int VehJoystickAxes();
// Puts the player on the launch point of the current landing site, gear down.
void VehPlaceAtLaunchPoint(CVehicle* v);

// Ground contact pieces.
void VehFallToGround(float* y, float* v, float ground, int* falling, float gravity, float dt);
float VehPickSupport(const struct dClsDIResult& hits, float y, float step, int* soil, float* water, dwNode** door,
                     int* deadly, int* wet);
float VehHeliAuthority(float y, float ceiling);
// Velocity components too small to matter become 0 (below 0.01 units/s at a
// step of 1/30 s or longer, proportionally less at shorter steps).
void VehZeroSmallVelocity(qVec3* v, float dt);
void VehZeroSmallSpeed(float* speed, float dt);
// The sideways pull of a ground vehicle (gravity on a side slope and the turn)
// beyond its grip; a pull beyond the static grip starts a skid.
float VehLateralSlip(CVehicle* v, float dt);
void VehSkidStep(CVehicle* v, float dt);
// Slides a ground vehicle along a wall it met at h (normal n), heading for e.
void VehSlideAlongWall(CVehicle* v, qVec3 n, qVec3 h, qVec3 e);
// A ceiling was met: back to the previous height, upward speeds reversed.
void VehRestoreHeight(CVehicle* v);
inline const VehPath* VehPathOf(const CVehicle* v) { return v->path; }

// True when the segment meets another vehicle, a wall or a ceiling: the
// contacts a ground vehicle drives into, floors left out.
bool VehSegmentMeetsObstacle(const CVehicle* v, const qVec3& from, const qVec3& to);
// Scene helpers: segment queries with the vehicle's own model left out.
int VehSegmentQuery(const CVehicle* v, const qVec3& from, const qVec3& to, struct dClsDIResult* out);
// Binds a live vehicle to its model node: position, orientation and matrix,
// part nodes, run state, sounds and the computer pilots' variations.
void VehBindToNode(CVehicle* v, dwNode* node);
// Computer jets and helicopters are not all alike: health within 15 %, speed,
// thrust and Mach limit within 5 %, torques, rates and turns within 10 %.
void VehVaryPerformance(CVehicle* v);
// The collision points' previous positions set to where they are now.
void VehResetSweep(CVehicle* v);
// The vehicle whose model is the node or one of its ancestors.
CVehicle* VehFindByNode(const dwNode* node);
