// Reader trees written as text: parsed for a test, or packed into a reader
// archive for tests that load their settings the way the game does: from an
// archive on disk.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qArchive.h"
#include "qReader.h"
#include "qrdtext.h"

namespace testdata {

// The tree of a reader text; null, with the parser's message as a failure of
// the test, when it does not parse.
inline qRdrNode* Parse(const std::string& text) {
  std::string error;
  qRdrNode* tree = qrdtParse(text, "test", &error);
  EXPECT_NE(tree, nullptr) << error;
  return tree;
}

// Writes `archive` with one entry `entry` holding the tree parsed from `text`.
// Fails the test (and returns false) when the text does not parse or the
// archive cannot be written.
inline bool WriteReaderArchive(const char* archive, const char* entry, const std::string& text) {
  std::string error;
  qRdrNode* root = qrdtParse(text, entry, &error);
  EXPECT_NE(root, nullptr) << entry << ": " << error;
  if (!root) return false;
  std::vector<uint8_t> bytes;
  bool ok = qRdrEncode(root, &bytes);
  qRdrFree(root);
  EXPECT_TRUE(ok) << entry;
  CQarArchive a;
  ok = ok && a.Create(archive) && a.AddEntry(entry, bytes.data(), static_cast<uint32_t>(bytes.size()));
  ok = a.Close() && ok;
  EXPECT_TRUE(ok) << archive;
  return ok;
}

}  // namespace testdata
