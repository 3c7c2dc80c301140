// Shared between the terrain-feature sources: the module's tables and the
// running record of what was made.
#pragma once
#include <cstdint>
#include <vector>

#include "qDEClient.h"

struct Model3D;
struct PatchRecord;
struct qEffAnim;
struct dwPartitionCell;

struct qDecCraterLook {
  Material* terrain;    // the terrain material this entry is for (none: entry 0)
  Material* crater;
  qEffAnim* anim;
};

// Held by every "QDEC_FEATURE" node in its environment field.
struct qDecInstance {
  int kind;
  qDecCraterParams crater;
  qDecQuickSandParams quickSand;
  std::vector<float> outline;       // world points
  float box[4];                     // min x, min z, max x, max z of the outline
  dwPartitionCell* cell;
  const qDecCraterLook* look;
};

// A cut terrain node and the model it had before its first cut.
struct qDecCutNode {
  dwNode* node;
  Model3D* own;
};

struct qDecRecord {
  int kind;
  qDecCraterParams crater;
  qDecQuickSandParams quickSand;
};

struct qDecState {
  qDecCraterParams craterDefaults{};
  qDecQuickSandParams quickSandDefaults{};
  std::vector<qDecCraterLook> looks;    // entry 0 is the default look
  int quickSandEnabled = 0;
  Material* quickSandSurface = nullptr;
  Material* quickSandBowl = nullptr;
  std::vector<qDecRecord> records;
  std::vector<qDecCutNode> cutNodes;
  std::vector<qDecInstance*> instances;
};

qDecState& qDecModule();
void qDecResetDefaults();
