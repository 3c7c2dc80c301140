// Archive files: reading a checked directory from the end of the file, and
// writing entries and the directory with every write verified.
#include "qArchive.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "plat_file.h"
#include "qBytes.h"
#include "qError.h"

namespace {

// Record layout: offset, size, name[64], flags, second name[64], extra[8].
void EncodeEntry(const CQarEntry& e, uint8_t out[QAR_ENTRY_SIZE]) {
  // Fixed offsets keep the file layout independent of struct padding: the fields begin at 0, 4, 8,
  // 72, 76 and 140. DecodeEntry must use the same ones.
  qbytes::PutU32(out + 0, e.offset);
  qbytes::PutU32(out + 4, e.size);
  std::memcpy(out + 8, e.name, QAR_NAME_SIZE);
  qbytes::PutU32(out + 72, e.flags);
  std::memcpy(out + 76, e.secondName, QAR_NAME_SIZE);
  std::memcpy(out + 140, e.extra, QAR_EXTRA_SIZE);
}

// Names are copied as raw fields, so one of 64 characters arrives without a NUL. Code that prints
// or compares them has to stop at 64.
void DecodeEntry(const uint8_t in[QAR_ENTRY_SIZE], CQarEntry* e) {
  e->offset = qbytes::GetU32(in + 0);
  e->size = qbytes::GetU32(in + 4);
  std::memcpy(e->name, in + 8, QAR_NAME_SIZE);
  e->flags = qbytes::GetU32(in + 72);
  std::memcpy(e->secondName, in + 76, QAR_NAME_SIZE);
  std::memcpy(e->extra, in + 140, QAR_EXTRA_SIZE);
}

// Copies a name into a record field: NUL-padded, cut at 64 characters.
void CopyName(char field[QAR_NAME_SIZE], const char* name) {
  std::memset(field, 0, QAR_NAME_SIZE);
  // strnlen keeps the copy inside the field; a null name leaves it all zeros.
  if (name) std::memcpy(field, name, strnlen(name, QAR_NAME_SIZE));
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Stops at the first difference or at a NUL in both, so a shorter name is not read past its end. A
// name longer than 64 characters matches on its first 64, which is how CopyName stored it.
bool FieldEqualsIgnoringCase(const char field[QAR_NAME_SIZE], const char* name) {
  for (int i = 0; i < QAR_NAME_SIZE; ++i) {
    if (LowerAscii(field[i]) != LowerAscii(name[i])) return false;
    if (field[i] == '\0') return true;
  }
  return true;
}

// Size 0 succeeds without touching the data pointer, so an empty entry may come with null data.
bool WriteAll(FILE* file, const void* data, size_t size) {
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

bool ReadAll(FILE* file, void* data, size_t size) {
  return size == 0 || std::fread(data, 1, size, file) == size;
}

const char* NameOr(const char* name) { return name ? name : "(no file)"; }

}  // namespace

CQarArchive::CQarArchive()
    : m_fileName(nullptr), m_file(nullptr), m_dirty(0), m_count(0), m_capacity(0),
      m_directory(nullptr), m_writable(0), m_writeFailed(0) {}

CQarArchive::~CQarArchive() { Close(); }

// Returns the object to its constructed state so that it can be opened again. It drops m_file
// without closing it, so the caller has to close the file first, as Close does.
void CQarArchive::Reset() {
  std::free(m_directory);
  std::free(m_fileName);
  m_fileName = nullptr;
  m_file = nullptr;
  m_dirty = 0;
  m_count = 0;
  m_capacity = 0;
  m_directory = nullptr;
  m_writable = 0;
  m_writeFailed = 0;
}

// The old name is freed before the new one is copied, so fileName must not point into m_fileName.
int CQarArchive::SetFileName(const char* fileName) {
  std::free(m_fileName);
  m_fileName = strdup(fileName);
  return m_fileName != nullptr;
}

// Makes room for a record at index itself. Capacity doubles, or becomes index + 1 if that is more:
// adding one at a time gives 1, 2, 4, 8, while index 100 on capacity 4 gives 101. If realloc
// fails, the old directory and its capacity stay valid.
int CQarArchive::GrowDirectory(int index) {
  if (index < m_capacity) return 1;
  // This bound keeps index + 1 below from overflowing an int.
  if (index >= INT_MAX - 1) {
    Q_TRACE("archive %s: too many entries", NameOr(m_fileName));
    return 0;
  }
  // Doubling is done in 64 bits, since a capacity above 1073741823 would overflow an int before
  // the clamp could act.
  int64_t doubled = 2 * static_cast<int64_t>(m_capacity);
  int64_t capacity = doubled > index + 1 ? doubled : index + 1;
  if (capacity > INT_MAX) capacity = INT_MAX;
  void* grown = std::realloc(m_directory, static_cast<size_t>(capacity) * sizeof(CQarEntry));
  if (!grown) {
    Q_TRACE("archive %s: no memory for %lld directory records", NameOr(m_fileName),
            static_cast<long long>(capacity));
    return 0;
  }
  m_directory = static_cast<CQarEntry*>(grown);
  m_capacity = static_cast<int>(capacity);
  return 1;
}

int CQarArchive::OpenRead(const char* fileName) {
  if (!fileName) return 0;
  if (m_file) {
    Q_TRACE("archive %s: already open, cannot open %s", NameOr(m_fileName), fileName);
    return 0;
  }
  m_file = platFileOpen(fileName, "rb");
  if (!m_file) {
    // errno is saved at once, because later calls may change it.
    int err = errno;
    Q_TRACE("file(%s), GetLastError(0x%08x): %s", fileName, static_cast<unsigned>(err),
            std::strerror(err));
    return 0;
  }
  // Close also cleans up after a half-finished open. m_dirty is still 0 here, so nothing is
  // written to the file.
  if (!SetFileName(fileName) || !ReadDirectory()) {
    Close();
    return 0;
  }
  return 1;
}

int CQarArchive::Create(const char* fileName) {
  if (!fileName) return 0;
  if (m_file) {
    Q_TRACE("archive %s: already open, cannot create %s", NameOr(m_fileName), fileName);
    return 0;
  }
  m_file = platFileOpen(fileName, "w+b");
  if (!m_file) {
    int err = errno;
    Q_TRACE("GetLastError(0x%08x): %s", static_cast<unsigned>(err), std::strerror(err));
    return 0;
  }
  if (!SetFileName(fileName)) {
    Close();
    return 0;
  }
  m_writable = 1;
  // A created archive always gets its trailer, so one closed without any entry
  // is still a valid (empty) archive rather than an unreadable empty file.
  m_dirty = 1;
  return 1;
}

// Works backwards from the end of the file: the trailer holds version and count, the records stand
// right before it, and entry data fills the rest. m_count is set after every record has passed its
// check, so a failed read exposes no entries.
int CQarArchive::ReadDirectory() {
  const char* name = NameOr(m_fileName);
  if (!m_file) return 0;
  if (fseeko(m_file, 0, SEEK_END) != 0) {
    Q_DATA_FAULT("archive %s: cannot seek: %s", name, std::strerror(errno));
    return 0;
  }
  int64_t fileSize = ftello(m_file);
  // A failed ftello returns -1 and is caught here as well.
  if (fileSize < QAR_TRAILER_SIZE) {
    Q_DATA_FAULT("archive %s: %lld bytes is too short for an archive", name,
            static_cast<long long>(fileSize));
    return 0;
  }
  uint8_t trailer[QAR_TRAILER_SIZE];
  if (fseeko(m_file, fileSize - QAR_TRAILER_SIZE, SEEK_SET) != 0 ||
      !ReadAll(m_file, trailer, sizeof trailer)) {
    Q_DATA_FAULT("archive %s: cannot read the directory trailer", name);
    return 0;
  }
  uint32_t version = qbytes::GetU32(trailer);
  uint32_t count = qbytes::GetU32(trailer + 4);
  if (version != QAR_VERSION) {
    Q_DATA_FAULT("archive %s: version %u, expected %d", name, version, QAR_VERSION);
    return 0;
  }
  int64_t room = fileSize - QAR_TRAILER_SIZE;
  // Dividing the room avoids a product that could overflow, and the second bound lets count be
  // cast to int for GrowDirectory.
  if (count > static_cast<uint64_t>(room) / QAR_ENTRY_SIZE || count >= INT_MAX - 1) {
    Q_DATA_FAULT("archive %s: a directory of %u records does not fit in %lld bytes", name, count,
            static_cast<long long>(fileSize));
    return 0;
  }
  int64_t dataEnd = room - static_cast<int64_t>(count) * QAR_ENTRY_SIZE;
  if (!GrowDirectory(static_cast<int>(count))) return 0;
  if (fseeko(m_file, dataEnd, SEEK_SET) != 0) {
    Q_DATA_FAULT("archive %s: cannot seek to the directory", name);
    return 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t record[QAR_ENTRY_SIZE];
    if (!ReadAll(m_file, record, sizeof record)) {
      Q_DATA_FAULT("archive %s: cannot read directory record %u", name, i);
      return 0;
    }
    CQarEntry* e = &m_directory[i];
    DecodeEntry(record, e);
    // The sum is taken in 64 bits: in 32 bits an offset of 4294967295 plus a size of 1 would wrap
    // to 0 and pass the check.
    if (static_cast<int64_t>(e->offset) + e->size > dataEnd) {
      Q_DATA_FAULT("archive %s: entry %u (%.64s) of %u bytes at %u lies outside the data area", name,
              i, e->name, e->size, e->offset);
      return 0;
    }
  }
  if (fseeko(m_file, 0, SEEK_SET) != 0) return 0;
  m_count = static_cast<int>(count);
  return 1;
}

// Appends the data to the file at once but keeps the record in memory until WriteDirectory.
// Without a secondName, extra is ignored; with one, a non-null extra must supply QAR_EXTRA_SIZE
// bytes. Duplicate names are accepted, and FindEntry then returns the earliest.
int CQarArchive::AddEntry(const char* name, const void* data, uint32_t size,
                          const char* secondName, const void* extra) {
  const char* file = NameOr(m_fileName);
  if (!m_file || !m_writable) {
    Q_TRACE("archive %s: not open for writing", file);
    return 0;
  }
  if (!name || (!data && size > 0)) {
    Q_TRACE("archive %s: entry without a name or data", file);
    return 0;
  }
  // The record's memory is secured before any data is written, so running out of memory leaves the
  // file unchanged.
  if (!GrowDirectory(m_count)) return 0;
  // Reads share this stream and move its position. The seek also satisfies C's rule that a
  // positioning call must separate reading from writing.
  if (fseeko(m_file, 0, SEEK_END) != 0) {
    m_writeFailed = 1;
    Q_TRACE("archive %s: cannot seek to the end: %s", file, std::strerror(errno));
    return 0;
  }
  int64_t offset = ftello(m_file);
  // Offsets are stored in 32 bits. The entry is refused before any byte is written, so
  // m_writeFailed stays clear and smaller entries can still be added.
  if (offset < 0 || offset + static_cast<int64_t>(size) > UINT32_MAX) {
    Q_TRACE("archive %s: entry %.64s does not fit in a 4 GB archive", file, name);
    return 0;
  }
  if (!WriteAll(m_file, data, size)) {
    // The flag lasts until Reset, so Close reports failure even if later writes succeed.
    m_writeFailed = 1;
    Q_TRACE("archive %s: cannot write entry %.64s: %s", file, name, std::strerror(errno));
    return 0;
  }
  CQarEntry* e = &m_directory[m_count];
  std::memset(e, 0, sizeof *e);
  e->offset = static_cast<uint32_t>(offset);
  e->size = size;
  CopyName(e->name, name);
  if (secondName) {
    e->flags = QAR_FLAG_SECOND_NAME;
    CopyName(e->secondName, secondName);
    if (extra) std::memcpy(e->extra, extra, QAR_EXTRA_SIZE);
  }
  ++m_count;
  m_dirty = 1;
  return 1;
}

int CQarArchive::FindEntry(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < m_count; ++i)
    if (FieldEqualsIgnoringCase(m_directory[i].name, name)) return i;
  return -1;
}

const CQarEntry* CQarArchive::GetEntry(int index) const {
  return (index >= 0 && index < m_count) ? &m_directory[index] : nullptr;
}

// Hands out the archive's own stream, placed at the start of the entry. The caller must not close
// it, and the next archive operation may move it. Nothing stops a read at the entry's end, so the
// caller has to keep to size.
FILE* CQarArchive::SeekEntry(int index, uint32_t* size) {
  const CQarEntry* e = GetEntry(index);
  if (!e || !m_file) return nullptr;
  if (size) *size = e->size;
  if (fseeko(m_file, e->offset, SEEK_SET) != 0) return nullptr;
  return m_file;
}

// size is the buffer's capacity on entry and the entry's size on return, also when the buffer is
// too small. With a 300-byte entry and *size at 100, the call sets 300 and returns QAR_ERR_SIZE,
// so the caller can allocate and try again. A null size counts as capacity 0.
int CQarArchive::ReadEntry(int index, void* buffer, uint32_t* size) {
  const CQarEntry* e = GetEntry(index);
  if (!e) return QAR_ERR_INDEX;
  uint32_t given = size ? *size : 0;
  if (size) *size = e->size;
  if (given < e->size) return QAR_ERR_SIZE;
  if (!buffer || e->size == 0) return QAR_OK;
  if (!m_file || fseeko(m_file, e->offset, SEEK_SET) != 0 || !ReadAll(m_file, buffer, e->size)) {
    Q_DATA_FAULT("archive %s: cannot read entry %.64s", NameOr(m_fileName), e->name);
    return QAR_ERR_READ;
  }
  return QAR_OK;
}

int CQarArchive::WriteDirectory() {
  const char* file = NameOr(m_fileName);
  if (!m_file || !m_writable) return 0;
  // Cleared before writing, so a failed directory is not attempted again by Close; m_writeFailed
  // carries the result instead.
  m_dirty = 0;
  bool ok = fseeko(m_file, 0, SEEK_END) == 0;
  for (int i = 0; ok && i < m_count; ++i) {
    uint8_t record[QAR_ENTRY_SIZE];
    EncodeEntry(m_directory[i], record);
    ok = WriteAll(m_file, record, sizeof record);
  }
  uint8_t trailer[QAR_TRAILER_SIZE];
  qbytes::PutU32(trailer, QAR_VERSION);
  qbytes::PutU32(trailer + 4, static_cast<uint32_t>(m_count));
  // Buffered writes can seem to succeed on a full disk; the flush brings such an error out here.
  ok = ok && WriteAll(m_file, trailer, sizeof trailer) && std::fflush(m_file) == 0;
  if (!ok) {
    m_writeFailed = 1;
    Q_TRACE("archive %s: cannot write the directory: %s", file, std::strerror(errno));
    return 0;
  }
  return 1;
}

// Writes a pending directory, closes the file, then resets. The result covers every write failure
// recorded since Create, which the destructor's call cannot report. With no file open it returns
// 1.
int CQarArchive::Close() {
  if (m_dirty && m_file) WriteDirectory();
  bool ok = !m_writeFailed;
  if (m_file && std::fclose(m_file) != 0 && m_writable) {
    Q_TRACE("archive %s: cannot close: %s", NameOr(m_fileName), std::strerror(errno));
    ok = false;
  }
  Reset();
  return ok ? 1 : 0;
}
