// An interpreter in a private temporary folder, its output collected line by
// line, with scripts written into the folder by the test.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qInterp.h"
#include "temp_folder.h"

namespace interptest {

// Collect receives only a format and its arguments, with no pointer to a test, so the text goes
// through this one string. It lasts for the whole process, hence the clear in SetUp.
inline std::string& Output() {
  static std::string s_output;
  return s_output;
}

inline void Collect(const char* format, va_list args) {
  // One call keeps at most 2047 characters; vsnprintf cuts off the rest.
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  Output() += text;
}

class InterpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    // Scripts and commands use relative paths, which resolve inside the temporary folder from here
    // until TearDown.
    std::filesystem::current_path(dir_);
    Output().clear();
    interp_.SetOutput(Collect);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
  }
  static void Write(const std::string& path, const std::string& text) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static bool Has(const std::string& text) { return Output().find(text) != std::string::npos; }

  // Must stay above dir_, whose initialiser reads it: members are initialised in declaration
  // order.
  TempFolder temp_{"interp-test"};
  const std::filesystem::path dir_ = temp_.Path();
  std::filesystem::path old_;
  CQInterp interp_{"interp.qbd", ".;qbd"};
};

}  // namespace interptest
