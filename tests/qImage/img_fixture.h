// Shared by the image library's tests: a private folder on the texture path,
// archives written there by the engine's own writer, the screen format, and
// the trace reports of the code under test.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "plat_file.h"
#include "qError.h"
#include "qImage.h"
#include "qVideo.h"
#include "temp_folder.h"
#include "trace_capture.h"

namespace imgtest {

using testtrace::Collect;
using testtrace::Reported;
using testtrace::Traces;

inline void Screen565() { qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F); }
inline void Screen555() { qVidSetScreenFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F); }

// An image whose buffers live in the test.
struct TestImage {
  ImageRecord record{};
  std::vector<uint16_t> pixels16;
  std::vector<uint8_t> indexes;
  std::vector<uint8_t> mask;
  std::vector<uint16_t> palette;

  static TestImage TrueColour(int w, int h, uint16_t first = 0xF81F) {
    TestImage t;
    for (int i = 0; i < w * h; ++i) t.pixels16.push_back(static_cast<uint16_t>(first + i));
    qImgSetSize(&t.record, w, h);
    t.record.flags = Q_IMG_16BIT;
    t.record.pixels = t.pixels16.data();
    return t;
  }

  // Own palette of `colours` entries (colours 0xF800 + i), or shared when shared is set.
  static TestImage Paletted(int w, int h, int colours, bool shared = false) {
    TestImage t;
    for (int i = 0; i < w * h; ++i) t.indexes.push_back(static_cast<uint8_t>(i % colours));
    for (int i = 0; i < colours; ++i) t.palette.push_back(static_cast<uint16_t>(0xF800 + 0x21 * i));
    qImgSetSize(&t.record, w, h);
    t.record.pixels = t.indexes.data();
    t.record.paletteCount = static_cast<int16_t>(shared ? 256 : colours);
    if (shared)
      t.record.flags |= Q_IMG_SHARED_PALETTE;
    else
      t.record.palette = t.palette.data();
    return t;
  }

  TestImage& WithMask() {
    for (int i = 0; i < record.pixelCount; ++i) mask.push_back(i % 2 ? 255 : 0);
    record.mask = mask.data();
    record.flags |= Q_IMG_TRANSPARENT;
    return *this;
  }
};

// A folder of its own, put on the texture path; removed afterwards.
class ArchiveFolder {
 public:
  ArchiveFolder() { qImgAddTexturePath(m_dir.c_str()); }
  std::string Path(const std::string& file) const { return m_dir + "/" + file; }
  const std::string& Dir() const { return m_dir; }

  // Writes an archive of the images (palette index -1 or a shared palette)
  // with `paletteCount` shared palettes of the given colours.
  void Write(const std::string& file, const std::vector<std::pair<std::string, TestImage*>>& images,
             int paletteCount = 0, const std::vector<int>& paletteOf = {},
             const std::vector<uint16_t>& palettes = {}) {
    std::vector<TextureArchiveItem> items;
    for (size_t i = 0; i < images.size(); ++i)
      items.push_back({images[i].first.c_str(), &images[i].second->record,
                       i < paletteOf.size() ? paletteOf[i] : -1});
    std::vector<uint16_t> all(palettes);
    all.resize(static_cast<size_t>(paletteCount) * 256, 0);
    FILE* f = std::fopen(Path(file).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(qImgArchiveWrite(f, items.data(), static_cast<int>(items.size()), all.data(), paletteCount), 0);
    std::fclose(f);
  }

  // Raw bytes, for damaged files.
  void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(Path(file).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  std::vector<uint8_t> ReadBytes(const std::string& file) const {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(Path(file).c_str(), "rb");
    if (!f) return bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
  }

 private:
  TempFolder m_temp{"qimg-test"};
  const std::string m_dir = m_temp.Path();
};

// The module from a clean start for every test: no sets, no cache, 565 screen.
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qImgTerm();
    Traces().clear();
    qTraceSetHook(Collect);
    Screen565();
    qImgSetArchivesEnabled(1);
    qImgTextureDirReset(0);
  }
  void TearDown() override {
    qImgTerm();
    qTraceSetHook(nullptr);
  }
};

// The bytes of one image in the file format.
inline std::vector<uint8_t> Encode(const TestImage& t) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(qImgEncode(&t.record, &bytes), 0);
  return bytes;
}

// Loads an image from bytes through a temporary file.
inline ImageRecord* LoadBytes(const std::vector<uint8_t>& bytes) {
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  ImageRecord* image = qImgLoad(f);
  std::fclose(f);
  return image;
}

}  // namespace imgtest
