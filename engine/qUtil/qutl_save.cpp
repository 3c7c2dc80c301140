// The save registry: handlers in order, snapshot archives with a header entry
// and one entry per chunk, chunks routed back to their handlers by name.
#include "qSave.h"

#include "plat_file.h"
#include "qArchive.h"
#include "qBytes.h"
#include "qError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stores named chunks in an archive and hands them back to the handlers that wrote them. One
// global registry, made by qSaveInit, owns the handlers, a single archive and a scratch buffer, so
// a save and a load cannot overlap. A save runs the handlers in ascending order, and they add
// chunks through the context they are given; any failure sets a shared flag that spoils the whole
// snapshot. A load walks the entries in file order and picks the handler by the text before the
// slash.
const char kHeaderName[] = "qSaveHeader";
constexpr uint32_t kHeaderSize = 8;
// Leaves room beyond the 64 characters a record can hold.
constexpr size_t kNameBuffer = 80;

// Held through a unique_ptr so that its address stays put when the vector grows or is sorted.
// Moving the string itself could leave record.name dangling, as short strings are stored inside
// the object.
struct Handler {
  std::string name;   // the record's name points here
  qSaveHandler record;
};

}  // namespace

struct qSaveRegistry {
  std::vector<std::unique_ptr<Handler>> handlers;   // registration order until a save sorts them
  CQarArchive archive;
  std::vector<uint8_t> scratch;                     // grows, never shrinks
  int stop = 0;
  int failed = 0;                                   // a chunk of the current save was not written
};

// Lives on the stack for a single callback, so a handler must not keep the pointer.
struct qSaveContext {
  qSaveRegistry* registry;
  qSaveHandler* handler;
};

namespace {

qSaveRegistry* s_registry = nullptr;

Handler* FindHandler(qSaveRegistry* reg, const char* name) {
  for (auto& h : reg->handlers)
    if (h->name == name) return h.get();
  return nullptr;
}

// The value stored in the snapshot's header, or -1 when it has no valid header.
int64_t StoredValue(qSaveRegistry* reg, const char* fileName) {
  int64_t stored = -1;
  if (!reg->archive.OpenRead(fileName)) return stored;
  uint8_t header[kHeaderSize];
  uint32_t size = sizeof header;
  // A missing header gives index -1, which ReadEntry turns into QAR_ERR_INDEX, so it needs no test
  // of its own.
  int index = reg->archive.FindEntry(kHeaderName);
  if (reg->archive.ReadEntry(index, header, &size) == QAR_OK && size == kHeaderSize &&
      qbytes::GetU32(header) == kHeaderSize)
    stored = static_cast<int32_t>(qbytes::GetU32(header + 4));
  // Without this, the OpenRead in qSaveLoad would be refused because the archive is still open.
  reg->archive.Close();
  return stored;
}

void RunSaveHandlers(qSaveRegistry* reg) {
  // The stable sort keeps handlers of equal order in the sequence they were registered.
  std::stable_sort(reg->handlers.begin(), reg->handlers.end(),
                   [](const std::unique_ptr<Handler>& a, const std::unique_ptr<Handler>& b) {
                     return a->record.order < b->record.order;
                   });
  for (auto& h : reg->handlers) {
    // After one failure the snapshot will be discarded, so the remaining handlers are skipped.
    if (reg->failed) return;
    if (!h->record.save) continue;
    qSaveContext context{reg, &h->record};
    h->record.save(&context, h->record.user);
  }
}

// Splits "<handler>/<chunk> rest" into the handler name and the chunk name.
void SplitEntryName(const char* entryName, std::string* handler, std::string* chunk) {
  // The first slash divides the name: "map/tiles 2" gives "map" and "tiles". Without a slash the
  // whole name is the handler and the chunk is empty.
  std::string name(entryName);
  size_t slash = name.find('/');
  *handler = name.substr(0, slash);
  *chunk = slash == std::string::npos ? std::string() : name.substr(slash + 1);
  size_t blank = chunk->find(' ');
  if (blank != std::string::npos) chunk->resize(blank);
}

void DeliverEntry(qSaveRegistry* reg, int index) {
  const CQarEntry* e = reg->archive.GetEntry(index);
  char name[kNameBuffer + 1] = {};
  // A full 64-character field has no NUL; the zeroed buffer supplies it.
  std::memcpy(name, e->name, strnlen(e->name, QAR_NAME_SIZE));
  if (std::strcmp(name, kHeaderName) == 0) return;
  std::string handlerName, chunk;
  SplitEntryName(name, &handlerName, &chunk);
  Handler* h = FindHandler(reg, handlerName.c_str());
  // Entries whose handler is not registered are skipped, and the rest of the snapshot still loads.
  if (!h || !h->record.load) return;
  // The archive has checked every entry against the file's size when it read
  // the directory, so the buffer never grows beyond the file.
  uint32_t size = e->size;
  // At least one byte is kept, so a handler gets a non-null pointer even for an empty chunk.
  if (reg->scratch.size() < size || reg->scratch.empty()) reg->scratch.resize(std::max<size_t>(size, 1));
  uint32_t capacity = static_cast<uint32_t>(reg->scratch.size());
  if (reg->archive.ReadEntry(index, reg->scratch.data(), &capacity) != QAR_OK) return;
  qSaveContext context{reg, &h->record};
  // The data is valid during this call; the next entry reuses the buffer and may move it.
  h->record.load(&context, chunk.c_str(), reg->scratch.data(), size, h->record.user);
}

}  // namespace

int qSaveInit() {
  if (!s_registry) s_registry = new qSaveRegistry;
  return 0;
}

void qSaveTerm() {
  delete s_registry;
  s_registry = nullptr;
}

qSaveRegistry* qSaveGetRegistry() { return s_registry; }

// Copies the name and refuses duplicates. Either callback may be null, and the handler is then
// passed over in that direction. The user pointer is handed back unchanged and must stay valid as
// long as callbacks can run.
int qSaveRegister(const char* name, qSaveSaveFn save, qSaveLoadFn load, int order, void* user) {
  if (!s_registry || !name) return 0;
  if (FindHandler(s_registry, name)) return 0;
  auto h = std::make_unique<Handler>();
  h->name = name;
  h->record = qSaveHandler{h->name.c_str(), save, load, order, user};
  s_registry->handlers.push_back(std::move(h));
  return 1;
}

// Builds the snapshot under a temporary name and renames it once complete, so a failed write
// leaves an earlier snapshot untouched.
int qSaveGame(const char* fileName, int value) {
  qSaveRegistry* reg = s_registry;
  if (!reg || !fileName) return 0;
  std::string temp = std::string(fileName) + ".tmp";
  if (!reg->archive.Create(temp.c_str())) return 0;
  reg->failed = 0;
  uint8_t header[kHeaderSize];
  qbytes::PutU32(header, kHeaderSize);
  // The cast keeps the bits of a negative value: -5 is stored as 4294967291, and StoredValue
  // converts it back.
  qbytes::PutU32(header + 4, static_cast<uint32_t>(value));
  if (!reg->archive.AddEntry(kHeaderName, header, sizeof header)) reg->failed = 1;
  RunSaveHandlers(reg);
  // Close stands first so that it runs even after a failure; the directory must be written and the
  // file closed before the rename or removal.
  bool ok = reg->archive.Close() && !reg->failed;
  if (ok && !platFileRename(temp.c_str(), fileName)) {
    Q_TRACE("qSaveGame: cannot put the snapshot %s in place", fileName);
    ok = false;
  }
  if (!ok) {
    Q_TRACE("qSaveGame: the snapshot %s was not written", fileName);
    platFileRemove(temp.c_str());
  }
  reg->failed = 0;
  return ok ? 1 : 0;
}

// A value of -1 skips the header check; any other must match before a handler sees data. The
// result is 1 once the archive opened, even if entries were skipped or a handler stopped the load.
int qSaveLoad(const char* fileName, int value) {
  qSaveRegistry* reg = s_registry;
  if (!reg || !fileName) return 0;
  if (value != -1 && StoredValue(reg, fileName) != value) return 0;
  if (!reg->archive.OpenRead(fileName)) return 0;
  reg->stop = 0;
  for (int i = 0; i < reg->archive.GetCount() && !reg->stop; ++i) DeliverEntry(reg, i);
  reg->archive.Close();
  return 1;
}

int qSaveWriteChunk(qSaveContext* context, const char* chunk, const void* data, uint32_t size) {
  if (!context || !context->registry || !context->handler || !chunk) return 0;
  qSaveRegistry* reg = context->registry;
  char name[kNameBuffer];
  int n = std::snprintf(name, sizeof name, "%s/%s", context->handler->name, chunk);
  // snprintf returns the full length even when it cuts the text. "map" with a 61-character chunk
  // makes 65 and is refused, where CopyName would silently shorten it.
  if (n < 0 || n > QAR_NAME_SIZE) {
    Q_TRACE("qSaveWriteChunk: the chunk name %s/%s is longer than %d characters", context->handler->name,
            chunk, QAR_NAME_SIZE);
    // Marks the save as failed even if the handler ignores the returned 0.
    reg->failed = 1;
    return 0;
  }
  if (!reg->archive.AddEntry(name, data, size)) {
    reg->failed = 1;
    return 0;
  }
  return 1;
}

void qSaveStopLoad(qSaveContext* context) {
  if (context && context->registry) context->registry->stop = 1;
}

FILE* qSaveTmpFile() { return s_registry ? std::tmpfile() : nullptr; }

// Takes over the stream and closes it on success and failure alike, so the caller must not use it
// afterwards.
int qSaveWriteStream(FILE* stream, qSaveContext* context, const char* chunk) {
  if (!stream) return 0;
  int ok = 0;
  long size = -1;
  if (std::fflush(stream) == 0 && std::fseek(stream, 0, SEEK_END) == 0) size = std::ftell(stream);
  if (size >= 0 && static_cast<unsigned long>(size) <= UINT32_MAX) {
    // malloc(0) may return null; asking for one byte keeps an empty stream from looking like a
    // lack of memory.
    void* buffer = std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
    std::rewind(stream);
    if (buffer && std::fread(buffer, 1, static_cast<size_t>(size), stream) == static_cast<size_t>(size))
      ok = qSaveWriteChunk(context, chunk, buffer, static_cast<uint32_t>(size));
    std::free(buffer);
  }
  if (!ok && context && context->registry) {
    Q_TRACE("qSaveWriteStream: chunk %s was not written", chunk ? chunk : "(null)");
    context->registry->failed = 1;
  }
  qSaveCloseStream(stream);
  return ok;
}

// Copies the bytes into a temporary file, so the stream stays usable after the handler's buffer is
// reused. The caller closes it.
FILE* qSaveReadStream(const void* data, uint32_t size) {
  if (!s_registry || (size && !data)) return nullptr;
  FILE* stream = std::tmpfile();
  if (!stream) return nullptr;
  if ((size && std::fwrite(data, 1, size, stream) != size) || std::fflush(stream) != 0) {
    std::fclose(stream);
    return nullptr;
  }
  std::rewind(stream);
  return stream;
}

void qSaveCloseStream(FILE* stream) {
  if (stream) std::fclose(stream);
}
