// What the pipeline's source files (view, clip, light, draw) share.
#pragma once
#include "qMath.h"
#include "qVideo.h"

// Visible: the smallest value the lights, the fog and the clippers count.
constexpr float kDmodVisible = 1.0f / 255.0f;

inline bool dmodHardware() { return qVidHardware() != 0; }

// The bit-level square root of a squared distance, with 0 kept as 0.
inline float dmodFastDist(float squared) { return squared > 0.0f ? qMathFastSqrt(squared) : 0.0f; }

inline float dmodClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Unit vertex normals of the polygon being lit per vertex in hardware mode
// (one per work vertex), or null; set by the pipeline, read by the lights.
extern const qVec3* g_dmodPolyNormals;
