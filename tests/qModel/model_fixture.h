// Shared by the model module's tests: the module started with small tables,
// and the trace reports of the code under test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qVideo.h"
#include "trace_capture.h"

namespace modtest {

using testtrace::Collect;
using testtrace::Reported;
using testtrace::Traces;

class ModelTest : public ::testing::Test {
 protected:
  // Table sizes for the test; 0 keeps the defaults.
  virtual int MaterialSize() { return 64; }
  virtual int ModelSize() { return 32; }

  void SetUp() override {
    dModTerm();
    Traces().clear();
    qTraceSetHook(Collect);
    qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qImgTextureDirReset(0);
    dModInit();
    if (MaterialSize()) dModSetMaterialArraySize(MaterialSize());
    if (ModelSize()) dModSetModel3DArraySize(ModelSize());
    dModArraysAlloc();
  }
  void TearDown() override {
    dModTerm();
    qImgTerm();
    qTraceSetHook(nullptr);
  }

  Material Template(float red = 255.0f) {
    Material m{};
    dModMaterialDefaults(&m);
    m.red = red;
    return m;
  }
  Material* Flat(float red = 255.0f) {
    Material t = Template(red);
    return dModMaterialFindOrAdd(&t);
  }
  Material* Textured(const char* texture) {
    Material t = Template();
    t.flags |= MATL_TEXTURED;
    t.texture = qImgTextureAdd(texture);
    return dModMaterialFindOrAdd(&t);
  }
};

}  // namespace modtest
