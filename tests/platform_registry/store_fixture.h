// A private registry store folder for each test.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "plat_registry.h"
#include "temp_folder.h"

// Points the store at a temporary folder before each test and clears the setting afterwards, with
// helpers that read and write a root's file directly, past the store.
class RegistryStore : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("VXA_REGISTRY_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VXA_REGISTRY_DIR");
  }
  std::string File(PlatRegRoot root) const { return platRegStoreFile(root); }
  void WriteFile(PlatRegRoot root, const std::string& text) const {
    std::ofstream(File(root), std::ios::binary) << text;
  }
  std::string ReadFile(PlatRegRoot root) const {
    std::ifstream in(File(root), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Must stay above dir: members are initialised in order of declaration, and dir takes its path
  // from this one.
  TempFolder m_temp{"regstore-test"};
  const std::string dir = m_temp.Path();
};
