// Boxes for the scene tests: a model that is nothing but its bounds (two
// vertices, its corners), and a named 3-D object wearing one.
#pragma once
#include "qClass.h"
#include "qModel.h"

namespace boxtest {

inline Model3D* BoxModel(qVec3 lo, qVec3 hi) {
  Model3D* m = dModModelNew();
  dModVertexAdd(m, &lo);
  dModVertexAdd(m, &hi);
  return m;
}

inline dwNode* BoxedObject(const char* name, qVec3 lo, qVec3 hi) {
  dwNode* n = dwObject3DNew();
  dwNodeSetDescription(n, name);
  dwNodeSetModel(n, BoxModel(lo, hi));
  return n;
}

}  // namespace boxtest
