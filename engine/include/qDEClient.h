// Craters and quicksand cut into the terrain at run time.
//
// A feature is cut out of the terrain of the world's partition cell that holds
// it and filled with a bowl of polygons on new object3d nodes named
// "QDEC_FEATURE" under the world. Every feature made is recorded (and saved in
// snapshots), and the terrain nodes that were cut keep their own models so that
// removing the features gives the terrain back as it was.
#pragma once
#include <cstdint>

#include "qMath.h"

struct dwNode;
struct Material;

// Flags of the parameter blocks: any of these bits asks for textures.
enum : uint32_t { QDEC_TEXTURED = 0x1008 };

struct qDecCraterParams {
  uint32_t flags;
  int32_t points;       // of the outline
  Material* material;   // of the terrain that was hit: chooses the crater's look
  float slope;          // carried and saved; the geometry does not use it
  float depth;
  float radius;
  qVec3 position;       // y is the height of the terrain there
  uint32_t unused;
};

struct qDecQuickSandParams {
  uint32_t flags;
  int32_t points;
  Material* surface;    // none: the configured cycling surface
  Material* bowl;       // taken with the surface when that is none
  float slope;
  float depth;
  float radius;
  qVec3 position;
  uint32_t unused;
};

enum { QDEC_KIND_CRATER = 1, QDEC_KIND_QUICKSAND = 3 };
enum { QDEC_RECORD_SIZE = 52 };   // one saved feature

// Reads declient.qrd and prepares the tables for the world; -1 for no world.
int qDecInit(dwNode* world);
// Non-null: the next qDecInit registers the "qDEClient" save handler.
void qDecEnableSave(void* enable);
// Forgets every feature record and the cut terrain nodes and frees the tables.
int qDecShutdown();

// The world whose partition cells receive the features.
void qDecSetWorld(dwNode* world);
dwNode* qDecGetWorld();

int qDecGetCraterDefaults(qDecCraterParams* block);
int qDecGetQuickSandDefaults(qDecQuickSandParams* block);
// 0 made (a crater also starts its effect anim), -1 refused (reported).
int qDecCreateCrater(const qDecCraterParams* block);
int qdecInstanceCrater(const qDecCraterParams* block, int startAnim);
int qDecCreateQuickSand(const qDecQuickSandParams* block);
// Gives every cut terrain node its own model back, clears the cells' feature
// counts and deletes every feature node. The records stay.
void qDecRemoveAllFeatures();

// The records of the features made so far, in order (for the save chunks).
int qDecFeatureCount();

// Save chunks: "Dummy" (clear flag set), then "Crater%d" / "QSand%d", 52 bytes
// each, little-endian; materials travel as their index in the material table.
void qDecEncodeCrater(const qDecCraterParams* block, uint8_t out[QDEC_RECORD_SIZE]);
void qDecEncodeQuickSand(const qDecQuickSandParams* block, uint8_t out[QDEC_RECORD_SIZE]);
// Restores one chunk: -1 for a chunk of the wrong size or kind.
int qDecRestoreChunk(const uint8_t* data, uint32_t size);
