// qimg: converts ordinary PNG pictures into the engine's image format and packs
// them into texture and image archives; lists and dumps existing archives.
//
//   qimg pack OUT.qbd MANIFEST... [--shrink N]
//   qimg list IN.qbd
//   qimg dump IN.qbd NAME
//
// A manifest has one image a line ('#' starts a comment):
//   NAME FILE.png FORMAT [mask|keyed] [mip=N]
// FORMAT is rgb565 (true colour), palette (its own palette of at most 256
// colours) or shared=P (archive palette P, made of the colours of every image
// that uses it). "mask" takes the PNG's alpha as the mask plane; "keyed" makes
// the pixels whose alpha is below one half the key 0 (an opaque pixel that
// would be 0 becomes the nearest other colour) and marks the image
// transparent, without a mask plane; "mip=N" packs
// NAME_1 .. NAME_N, each half the size of the one before. --shrink halves every
// picture N times first (the lower detail levels). File names are relative to
// the manifest's folder; several manifests go into one archive in the order
// given. The images are written by the engine's own writer.
#include <png.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qImage.h"
#include "tool_util.h"

namespace {

// Turns PNG files listed in manifests into engine images inside one archive, and reads such
// archives back to list or dump them. Pack parses all manifests, then takes each picture through
// ReadPng, Halve and Convert, and finally passes records and shared palettes to the engine's
// writer in one call. Shared palettes grow with each image that uses them, so they are laid out
// only after the last conversion. List and Dump open the archive's directory with OpenArchive and
// fetch single images through LoadEntry. Fail prints the reason and returns false; functions with
// an exit code follow it with ", 1".
struct Rgba {
  int width = 0, height = 0;
  // Red, green, blue, alpha, with rows packed without padding: pixel x, y starts at (y * width +
  // x) * 4.
  std::vector<uint8_t> px;  // 4 bytes a pixel
};

struct ManifestLine {
  std::string name, file, format;
  bool mask = false;
  bool keyed = false;
  // 0 means no mip option and a plain name. mip=1 is different: it packs one image called NAME_1.
  int mips = 0;
  // Archive palette number, or -1 for an image that doesn't use one.
  int shared = -1;
  int line = 0;
};

// An image ready for the writer, with the buffers its record points at.
struct Packed {
  std::string name;
  // Archive palette number handed to the writer; -1 when the image has none.
  int palette = -1;
  // Holds bare pointers into the vectors below, so those must not be resized once the pointers are
  // set.
  ImageRecord record{};
  std::vector<uint16_t> pixels16;
  std::vector<uint8_t> indexes;
  std::vector<uint8_t> mask;
  std::vector<uint16_t> palette16;
};

bool Fail(const std::string& text) {
  std::fprintf(stderr, "qimg: %s\n", text.c_str());
  return false;
}

// Uses libpng's simplified interface: the first call reads the header, the second decodes into the
// buffer. Both release libpng's state themselves when they fail.
bool ReadPng(const std::string& path, Rgba* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return Fail(path + ": " + image.message);
  // Asks libpng to convert whatever the file holds, grey, palette or 16-bit, to 8-bit RGBA.
  image.format = PNG_FORMAT_RGBA;
  // Checked before the buffer is allocated, which caps it at 4096 * 4096 * 4 bytes, or 64 MB.
  // Leaving between the two libpng calls requires the explicit free.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
    png_image_free(&image);
    return Fail(path + ": pictures must be 1 to 4096 pixels on each side");
  }
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->px.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, as Rgba expects.
  if (!png_image_finish_read(&image, nullptr, out->px.data(), 0, nullptr))
    return Fail(path + ": " + image.message);
  return true;
}

// Keeps the top left pixel of each 2 x 2 block instead of averaging. The result has no colour or
// alpha value that the source lacked, so a smaller level needs no extra palette entries. A 5 x 3
// picture becomes 2 x 1, and a side never drops below 1.
Rgba Halve(const Rgba& in) {
  Rgba out;
  out.width = std::max(1, in.width / 2);
  out.height = std::max(1, in.height / 2);
  out.px.resize(static_cast<size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const int sx = std::min(in.width - 1, 2 * x), sy = std::min(in.height - 1, 2 * y);
      std::memcpy(&out.px[(static_cast<size_t>(y) * out.width + x) * 4],
                  &in.px[(static_cast<size_t>(sy) * in.width + sx) * 4], 4);
    }
  return out;
}

// Drops the low bits and ignores alpha: 255, 128, 8 gives 0xFC01. Dark colours such as 7, 3, 7
// become 0, which matters for keyed images.
uint16_t To565(const uint8_t* p) {
  return static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
}

// Appends to lines, so several manifests can be gathered in one list. Stops at the first bad line.
bool ParseManifest(const std::string& path, std::vector<ManifestLine>* lines) {
  std::ifstream in(path);
  if (!in) return Fail("cannot read " + path);
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (size_t hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    // Words split at white space, so neither names nor file paths can contain a space.
    std::istringstream words(text);
    ManifestLine m;
    m.line = number;
    if (!(words >> m.name)) continue;
    if (!(words >> m.file >> m.format))
      return Fail(path + ":" + std::to_string(number) + ": expected NAME FILE FORMAT");
    for (std::string option; words >> option;) {
      if (option == "mask") {
        m.mask = true;
      } else if (option == "keyed") {
        m.keyed = true;
      } else if (option.rfind("mip=", 0) == 0) {
        // atoi gives 0 for text that isn't a number, and the range check then refuses it.
        m.mips = std::atoi(option.c_str() + 4);
        if (m.mips < 1 || m.mips > 9)
          return Fail(path + ":" + std::to_string(number) + ": mip=N takes 1 to 9 levels");
      } else {
        return Fail(path + ":" + std::to_string(number) + ": unknown option " + option);
      }
    }
    if (m.format.rfind("shared=", 0) == 0) {
      // From here on m.shared, not the format text, tells a shared palette from an own one.
      m.shared = std::atoi(m.format.c_str() + 7);
      if (m.shared < 0 || m.shared > 255)
        return Fail(path + ":" + std::to_string(number) + ": shared=P takes a palette 0 to 255");
    } else if (m.format != "rgb565" && m.format != "palette") {
      return Fail(path + ":" + std::to_string(number) + ": unknown format " + m.format);
    }
    // The key is a pixel value of 0 in a 16-bit image; in a palette image 0 is the index of an
    // ordinary colour.
    if (m.keyed && (m.mask || m.format != "rgb565"))
      return Fail(path + ":" + std::to_string(number) + ": keyed takes an rgb565 image without a mask");
    lines->push_back(m);
  }
  return true;
}

// Finds or adds the colour in a palette of at most 256 entries; -1 when full.
int PaletteIndex(std::vector<uint16_t>* palette, uint16_t colour) {
  // Entries keep the order of first use, and an index once given never changes, so pixels already
  // converted stay valid while the palette grows.
  auto it = std::find(palette->begin(), palette->end(), colour);
  if (it != palette->end()) return static_cast<int>(it - palette->begin());
  if (palette->size() >= Q_IMG_MAX_PALETTE) return -1;
  palette->push_back(colour);
  return static_cast<int>(palette->size() - 1);
}

// Fills out with one image and points its record at out's own buffers. The caller has to keep out
// alive and unchanged until the archive is written.
bool Convert(const ManifestLine& m, const std::string& name, const Rgba& pic,
             std::map<int, std::vector<uint16_t>>* shared, Packed* out) {
  const size_t count = static_cast<size_t>(pic.width) * pic.height;
  out->name = name;
  ImageRecord& r = out->record;
  qImgSetSize(&r, pic.width, pic.height);
  if (m.mask) {
    out->mask.resize(count);
    for (size_t i = 0; i < count; ++i) out->mask[i] = pic.px[i * 4 + 3];
    r.mask = out->mask.data();
    r.flags |= Q_IMG_TRANSPARENT;
  }
  if (m.keyed) r.flags |= Q_IMG_TRANSPARENT;
  if (m.format == "rgb565") {
    out->pixels16.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const uint16_t p = To565(&pic.px[i * 4]);
      // Alpha 127 gives the key 0 and alpha 128 keeps the colour. An opaque pixel that converts to
      // 0 is stored as 0x0001, the darkest blue, so that it doesn't turn into a hole.
      if (!m.keyed) out->pixels16[i] = p;
      else out->pixels16[i] = pic.px[i * 4 + 3] < 128 ? 0 : (p == 0 ? 0x0001 : p);
    }
    r.flags |= Q_IMG_16BIT;
    r.pixels = out->pixels16.data();
    return true;
  }
  // The map creates an empty palette at the first use of a number; later images with the same
  // number add to it.
  std::vector<uint16_t>* palette = m.shared >= 0 ? &(*shared)[m.shared] : &out->palette16;
  out->indexes.resize(count);
  for (size_t i = 0; i < count; ++i) {
    int index = PaletteIndex(palette, To565(&pic.px[i * 4]));
    if (index < 0)
      return Fail(name + ": more than 256 colours in " +
                  (m.shared >= 0 ? "shared palette " + std::to_string(m.shared) : "its palette"));
    out->indexes[i] = static_cast<uint8_t>(index);
  }
  r.pixels = out->indexes.data();
  if (m.shared >= 0) {
    r.flags |= Q_IMG_SHARED_PALETTE;
    // The full size is recorded because later images may still add colours. The record gets no
    // palette pointer; the archive palette number takes its place.
    r.paletteCount = Q_IMG_MAX_PALETTE;
    out->palette = m.shared;
  } else {
    r.paletteCount = static_cast<int16_t>(palette->size());
    // Taken only after the last colour was added, as a growing vector may move its contents.
    r.palette = palette->data();
  }
  return true;
}

// Returns 0 or 1. All pictures are converted in memory first, so a bad one is reported before any
// file is created.
int Pack(const std::string& outPath, const std::vector<std::string>& manifests, int shrink) {
  std::vector<ManifestLine> lines;
  std::vector<std::string> dirs;  // the folder of each line's manifest
  for (const std::string& manifest : manifests) {
    if (!ParseManifest(manifest, &lines)) return 1;
    const size_t slash = manifest.find_last_of('/');
    // Resizing fills only the new places, so lines of earlier manifests keep their folder. For
    // "art/ui.txt" the folder is "art/", with the slash, ready to put in front of a file name.
    dirs.resize(lines.size(), slash == std::string::npos ? "" : manifest.substr(0, slash + 1));
  }
  std::map<int, std::vector<uint16_t>> shared;
  // Each image has its own heap block, so its address stays the same while the list grows.
  std::vector<std::unique_ptr<Packed>> packed;
  for (size_t i = 0; i < lines.size(); ++i) {
    const ManifestLine& m = lines[i];
    Rgba pic;
    if (!ReadPng(dirs[i] + m.file, &pic)) return 1;
    // Shrinking comes before the mip levels, so NAME_1 is already the reduced size.
    for (int i = 0; i < shrink; ++i) pic = Halve(pic);
    const int levels = std::max(1, m.mips);
    for (int level = 1; level <= levels; ++level) {
      std::string name = m.mips ? m.name + "_" + std::to_string(level) : m.name;
      packed.push_back(std::make_unique<Packed>());
      if (!Convert(m, name, pic, &shared, packed.back().get())) return 1;
      // Prepares the next level: a 64 x 64 picture with mip=3 is packed at 64, 32 and 16.
      pic = Halve(pic);
    }
  }
  // Shared palettes are numbered by their P; unused numbers below the highest
  // one are written black so that every reference stays in range.
  const int paletteCount = shared.empty() ? 0 : shared.rbegin()->first + 1;
  // Each palette occupies a block of fixed size, and places without a colour stay 0. With palettes
  // 0 and 2 in use, three blocks are written and the middle one is all zero.
  std::vector<uint16_t> palettes(static_cast<size_t>(paletteCount) * Q_IMG_PALETTE_BLOCK, 0);
  for (const auto& [index, colours] : shared)
    std::copy(colours.begin(), colours.end(), palettes.begin() + index * Q_IMG_PALETTE_BLOCK);
  std::vector<TextureArchiveItem> items;
  // The items only point at names and records, so packed must outlive the write below.
  for (const auto& p : packed) items.push_back({p->name.c_str(), &p->record, p->palette});
  // Written under a temporary name, so a failed run doesn't leave a half-written archive at the
  // output path.
  const std::string temp = toolTempName(outPath);
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return Fail("cannot create " + temp), 1;
  int result = qImgArchiveWrite(f, items.data(), static_cast<int>(items.size()), palettes.data(),
                                paletteCount);
  // Closing flushes the last buffered bytes and can fail even when each write seemed to succeed.
  if (std::fclose(f) != 0) result = -1;
  if (result != 0 || std::rename(temp.c_str(), outPath.c_str()) != 0) {
    std::remove(temp.c_str());
    return Fail("cannot write " + outPath), 1;
  }
  return 0;
}

struct Archive {
  FILE* file = nullptr;
  std::vector<TextureArchiveEntry> entries;
  std::vector<uint16_t> palettes;
  // Closes the file on every way out of List and Dump, early returns included. A copy would close
  // the same file twice, so the struct is passed by pointer.
  ~Archive() {
    if (file) std::fclose(file);
  }
};

bool OpenArchive(const std::string& path, Archive* a) {
  a->file = std::fopen(path.c_str(), "rb");
  if (!a->file) return Fail("cannot read " + path);
  if (qImgArchiveReadDirectory(a->file, path.c_str(), &a->entries, &a->palettes) != 0)
    return Fail(path + " is not a valid texture archive");
  return true;
}

// Jumps to the entry's offset, so it doesn't matter where earlier reads left the file. Returns
// null on failure; otherwise the caller releases the image with qImgFree.
ImageRecord* LoadEntry(Archive* a, const TextureArchiveEntry& e) {
  if (std::fseek(a->file, static_cast<long>(e.offset), SEEK_SET) != 0) return nullptr;
  return qImgLoad(a->file);
}

std::string Format(const ImageRecord* image, const TextureArchiveEntry& e) {
  std::string text;
  // Tested first, because images with a shared palette also carry a palette count and would pass
  // for having their own.
  if (image->flags & Q_IMG_SHARED_PALETTE)
    text = "shared palette " + std::to_string(e.palette);
  else if (image->paletteCount)
    text = "palette of " + std::to_string(image->paletteCount);
  else
    text = (image->flags & Q_IMG_16BIT) ? "rgb565" : "8-bit";
  if (image->mask) text += " + mask";
  return text;
}

int List(const std::string& path) {
  Archive a;
  if (!OpenArchive(path, &a)) return 1;
  std::printf("%s: %zu images, %zu palettes\n", path.c_str(), a.entries.size(),
              a.palettes.size() / Q_IMG_PALETTE_BLOCK);
  // An unreadable image doesn't end the listing; it is counted and makes the exit code 1.
  int failures = 0;
  for (const TextureArchiveEntry& e : a.entries) {
    ImageRecord* image = LoadEntry(&a, e);
    if (!image) {
      std::printf("%-31s unreadable\n", e.name);
      ++failures;
      continue;
    }
    std::printf("%-31s %4d x %-4d %s\n", e.name, image->width, image->height,
                Format(image, e).c_str());
    qImgFree(image);
  }
  return failures ? 1 : 0;
}

// Prints at most eight colours, as RGB565 values in hexadecimal, with dots when there are more.
void PrintColours(const char* label, const uint16_t* colours, int count) {
  std::printf("%s:", label);
  for (int i = 0; i < std::min(count, 8); ++i) std::printf(" %04X", colours[i]);
  std::printf(count > 8 ? " ...\n" : "\n");
}

// Prints the first entry whose name matches, ignoring letter case.
int Dump(const std::string& path, const std::string& name) {
  Archive a;
  if (!OpenArchive(path, &a)) return 1;
  for (const TextureArchiveEntry& e : a.entries) {
    if (strcasecmp(e.name, name.c_str()) != 0) continue;
    ImageRecord header{};
    // The header is read on its own so that the flags, size and key shown are the ones stored in
    // the file; the format line comes from the loaded image. LoadEntry seeks back to the start of
    // the entry.
    if (std::fseek(a.file, static_cast<long>(e.offset), SEEK_SET) != 0 ||
        qImgReadHeader(a.file, &header) != 0)
      return Fail(name + ": unreadable header"), 1;
    ImageRecord* image = LoadEntry(&a, e);
    if (!image) return Fail(name + ": unreadable image"), 1;
    std::printf("name %s\noffset %u\nfile flags 0x%02X\nsize %d x %d\nkey %d\n", e.name, e.offset,
                header.flags, header.width, header.height, header.key);
    std::printf("palette count %d\naddress flags 0x%04X\nformat %s\n", header.paletteCount,
                header.addressFlags, Format(image, e).c_str());
    // The palette number is multiplied by the block size to find its first colour: palette 2
    // starts at two blocks.
    if (e.palette >= 0)
      PrintColours(("archive palette " + std::to_string(e.palette)).c_str(),
                   &a.palettes[static_cast<size_t>(e.palette) * Q_IMG_PALETTE_BLOCK], Q_IMG_PALETTE_BLOCK);
    else if (image->palette)
      PrintColours("own palette", image->palette, image->paletteCount);
    qImgFree(image);
    return 0;
  }
  return Fail(name + " is not in " + path), 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: qimg pack OUT.qbd MANIFEST... [--shrink N]\n"
               "       qimg list IN.qbd\n"
               "       qimg dump IN.qbd NAME\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  toolReportTraces("qimg");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 3 && args[0] == "pack") {
    int shrink = 0;
    std::vector<std::string> manifests(args.begin() + 2, args.end());
    // --shrink is recognised only as the second last argument, with its number after it; elsewhere
    // it would be taken for a manifest name.
    if (manifests.size() >= 2 && manifests[manifests.size() - 2] == "--shrink") {
      shrink = std::atoi(manifests.back().c_str());
      if (shrink < 0 || shrink > 8) return Usage();
      manifests.resize(manifests.size() - 2);
    }
    // Catches "pack OUT.qbd --shrink 2", where nothing is left once the option has been removed.
    if (manifests.empty()) return Usage();
    return Pack(args[1], manifests, shrink);
  }
  if (args.size() == 2 && args[0] == "list") return List(args[1]);
  if (args.size() == 3 && args[0] == "dump") return Dump(args[1], args[2]);
  return Usage();
}
