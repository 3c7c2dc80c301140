// BMP resources and PNG frame images.
#include "plat_bitmap.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "plat_resource.h"

namespace {

// Moves pictures between PlatBitmap and image files. BMP data is read whole into a byte vector and
// picked apart by offset with the little-endian helpers, while PNG work goes through libpng's
// simplified png_image calls. A resource name becomes a path, then bytes, then a parsed bitmap.
// The readers fill a local PlatBitmap and move it to the caller at the end, so a refused file
// leaves the caller's bitmap as it was.
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
// The top byte is widened before its shift because 0x80 << 24 does not fit a signed int. There is
// no bounds check here, so callers must know that at + 3 lies inside the vector.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
// Low half first keeps the bytes little-endian: 54 is stored as 36 00 00 00 in hex.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Returns false so that a caller can report and leave in one statement; a null error pointer just
// drops the text.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool ReadFile(const char* path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// fclose stands first in the return expression so the file is closed even after a short write, and
// a failure to flush at close also counts as a failed write.
bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// BMP rows are padded to a multiple of four bytes. Five 24-bit pixels need 120 bits: (120 + 31) /
// 32 = 4 words, so 16 bytes for 15 bytes of colour.
size_t RowBytes(int width, int bits) { return ((static_cast<size_t>(width) * bits + 31) / 32) * 4; }

}  // namespace

bool platBitmapReadBmp(const std::vector<uint8_t>& b, PlatBitmap* out, std::string* error) {
  // The two fixed headers take 54 bytes; once that many are present, the field reads below, which
  // end at byte 49, stay inside the vector.
  if (b.size() < 14 + 40 || b[0] != 'B' || b[1] != 'M') return Fail(error, "not a BMP file");
  uint32_t dataOffset = Le32(b, 10);
  uint32_t headerSize = Le32(b, 14);
  if (headerSize < 40 || 14 + static_cast<size_t>(headerSize) > b.size()) return Fail(error, "bad BMP header size");
  int32_t width = static_cast<int32_t>(Le32(b, 18));
  int32_t rawHeight = static_cast<int32_t>(Le32(b, 22));
  uint32_t planes = Le16(b, 26), bits = Le16(b, 28), compression = Le32(b, 30), colorsUsed = Le32(b, 46);
  bool topDown = rawHeight < 0;
  // Negated in 64 bits because the lowest 32-bit value has no positive counterpart in 32 bits.
  int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  if (planes != 1 || compression != 0) return Fail(error, "compressed BMP files are not supported");
  if (bits != 8 && bits != 24) return Fail(error, "only 8-bit and 24-bit BMP files are supported");
  if (width <= 0 || height <= 0 || width > PLAT_BITMAP_MAX_SIDE || height > PLAT_BITMAP_MAX_SIDE)
    return Fail(error, "BMP size out of range");

  PlatBitmap bmp;
  bmp.width = width;
  bmp.height = static_cast<int>(height);
  if (bits == 8) {
    // A stored count of zero stands for the full 256 entries. The palette begins after the
    // header's stated size, which may be more than 40.
    uint32_t count = colorsUsed ? colorsUsed : 256;
    size_t at = 14 + static_cast<size_t>(headerSize);
    if (count > 256 || at + count * 4 > b.size()) return Fail(error, "BMP palette out of range");
    // Entries are stored blue, green, red, reserved: read little-endian they are 0x00RRGGBB.
    for (uint32_t i = 0; i < count; ++i, at += 4) bmp.palette.push_back(Le32(b, at) & 0xFFFFFF);
  }
  size_t row = RowBytes(width, static_cast<int>(bits));
  // The offset is compared first so that the subtraction cannot wrap below zero. The side limit
  // keeps the product small: at most 24576 bytes a row times 8192 rows.
  if (dataOffset > b.size() || row * bmp.height > b.size() - dataOffset) return Fail(error, "BMP pixel data is short");

  bmp.pixels.resize(static_cast<size_t>(width) * bmp.height);
  if (bits == 8) bmp.indices.resize(bmp.pixels.size());
  for (int y = 0; y < bmp.height; ++y) {
    // Output rows run top-down, so a bottom-up file is read from its last stored row: with height
    // 3, y = 0 takes stored row 2.
    const uint8_t* src = b.data() + dataOffset + row * (topDown ? y : bmp.height - 1 - y);
    for (int x = 0; x < width; ++x) {
      size_t at = static_cast<size_t>(y) * width + x;
      if (bits == 24) {
        bmp.pixels[at] = src[x * 3] | (src[x * 3 + 1] << 8) | (src[x * 3 + 2] << 16);
      } else {
        uint8_t index = src[x];
        // A palette may hold fewer than 256 colours, so an index byte can point past its end and
        // has to be tested for each pixel.
        if (index >= bmp.palette.size()) return Fail(error, "BMP pixel outside its palette");
        bmp.indices[at] = index;
        bmp.pixels[at] = bmp.palette[index];
      }
    }
  }
  *out = std::move(bmp);
  return true;
}

bool platBitmapLoadBmp(const char* path, PlatBitmap* out, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!path || !ReadFile(path, &bytes)) return Fail(error, std::string("cannot read ") + (path ? path : "(null)"));
  return platBitmapReadBmp(bytes, out, error);
}

// The presence of a palette alone selects the 8-bit form, and then one index per pixel is
// required. The alpha plane is not written.
bool platBitmapSaveBmp(const char* path, const PlatBitmap& bmp, std::string* error) {
  size_t count = static_cast<size_t>(bmp.width) * bmp.height;
  if (bmp.width <= 0 || bmp.height <= 0 || bmp.pixels.size() != count) return Fail(error, "bitmap has no pixels");
  bool indexed = !bmp.palette.empty();
  if (indexed && (bmp.palette.size() > 256 || bmp.indices.size() != count)) return Fail(error, "bad palette bitmap");
  int bits = indexed ? 8 : 24;
  size_t row = RowBytes(bmp.width, bits);
  uint32_t paletteBytes = indexed ? static_cast<uint32_t>(bmp.palette.size() * 4) : 0;
  // Pixel data follows the headers and palette: a 256-colour bitmap starts at 54 + 1024 = 1078, a
  // true-colour one at 54.
  uint32_t offset = 14 + 40 + paletteBytes;
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, static_cast<uint32_t>(offset + row * bmp.height));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(bmp.width));
  Put32(b, static_cast<uint32_t>(bmp.height));  // bottom-up
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(bits));
  Put32(b, 0);
  Put32(b, static_cast<uint32_t>(row * bmp.height));
  // Horizontal and vertical resolution in pixels per metre; platBitmapReadBmp ignores both.
  Put32(b, 2835);
  Put32(b, 2835);
  // Storing the real palette size lets the reader find where a short palette ends; true colour
  // stores 0.
  Put32(b, indexed ? static_cast<uint32_t>(bmp.palette.size()) : 0);
  Put32(b, 0);
  for (uint32_t c : bmp.palette) Put32(b, c & 0xFFFFFF);
  // The positive height written above promises bottom-up rows, so the last row must go out first.
  for (int y = bmp.height - 1; y >= 0; --y) {
    size_t start = b.size();
    for (int x = 0; x < bmp.width; ++x) {
      size_t at = static_cast<size_t>(y) * bmp.width + x;
      if (indexed) {
        b.push_back(bmp.indices[at]);
      } else {
        uint32_t c = bmp.pixels[at];
        b.push_back(c & 0xFF);
        b.push_back((c >> 8) & 0xFF);
        b.push_back((c >> 16) & 0xFF);
      }
    }
    // Fills the row up to its padded length with zeros: three 24-bit pixels give 9 bytes, extended
    // to 12.
    b.resize(start + row, 0);
  }
  if (!WriteFile(path, b)) return Fail(error, std::string("cannot write ") + path);
  return true;
}

bool platBitmapSavePng(const char* path, const PlatBitmap& bmp, std::string* error) {
  size_t count = static_cast<size_t>(bmp.width) * bmp.height;
  if (bmp.width <= 0 || bmp.height <= 0 || bmp.pixels.size() != count) return Fail(error, "bitmap has no pixels");
  // Alpha counts only when it has exactly one value per pixel; at any other size, empty included,
  // the file is plain RGB.
  const bool withAlpha = bmp.alpha.size() == count;
  const size_t channels = withAlpha ? 4 : 3;
  std::vector<uint8_t> rgb(count * channels);
  for (size_t i = 0; i < count; ++i) {
    rgb[i * channels] = (bmp.pixels[i] >> 16) & 0xFF;
    rgb[i * channels + 1] = (bmp.pixels[i] >> 8) & 0xFF;
    rgb[i * channels + 2] = bmp.pixels[i] & 0xFF;
    if (withAlpha) rgb[i * channels + 3] = bmp.alpha[i];
  }
  png_image image;
  // libpng expects a cleared structure with its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bmp.width);
  image.height = static_cast<png_uint_32>(bmp.height);
  image.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // The zero stride tells libpng that the rows are tightly packed, which is how the buffer above
  // was filled.
  if (!png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr))
    return Fail(error, std::string("cannot write ") + path + ": " + image.message);
  return true;
}

// Reads in two stages: the first call yields the dimensions, so an oversized picture is refused
// before its pixel buffer is allocated.
bool platBitmapLoadPng(const char* path, PlatBitmap* out, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path))
    return Fail(error, std::string("cannot read ") + path + ": " + image.message);
  if (image.width == 0 || image.height == 0 || image.width > PLAT_BITMAP_MAX_SIDE ||
      image.height > PLAT_BITMAP_MAX_SIDE) {
    // A successful begin leaves libpng holding read state, which must be released when the
    // finishing call is skipped.
    png_image_free(&image);
    return Fail(error, "PNG size out of range");
  }
  // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it; the
  // finishing call then converts the file to it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // With no background colour given, libpng blends transparent pixels onto the buffer's contents.
  // The vector starts zeroed, so they are blended onto black.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return Fail(error, std::string("bad PNG ") + path + ": " + image.message);
  }
  PlatBitmap bmp;
  bmp.width = static_cast<int>(image.width);
  bmp.height = static_cast<int>(image.height);
  bmp.pixels.resize(static_cast<size_t>(bmp.width) * bmp.height);
  for (size_t i = 0; i < bmp.pixels.size(); ++i)
    bmp.pixels[i] = (rgb[i * 3] << 16) | (rgb[i * 3 + 1] << 8) | rgb[i * 3 + 2];
  *out = std::move(bmp);
  return true;
}

// An empty name is refused first, since it would otherwise ask for a file called just ".bmp".
bool platBitmapLoadResource(const char* name, PlatBitmap* out, std::string* error) {
  if (!name || !*name) return Fail(error, "no resource name");
  std::string file = std::string(name) + ".bmp";
  return platBitmapLoadBmp(platResourcePath(file.c_str()).c_str(), out, error);
}
