// Reader trees: the archive list, loading and freeing trees, key search and the
// typed getters. Trees come from archive entries and are checked against the
// entry's size as they are read.
#include "qReader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qArchive.h"
#include "qBytes.h"
#include "plat_file.h"
#include "qError.h"
#include "qList.h"
#include "qUtil.h"

namespace {

// Non-null from qRdrInit to qRdrTerm, and so also the sign that the reader is started. The list
// owns its archives and is searched from the front, so when two archives hold the same entry name,
// the one added first wins.
qList* s_archives = nullptr;
// Borrowed pointer to an archive that is also in s_archives; deleting that archive must clear this
// too.
CQarArchive* s_default = nullptr;
qList* s_path = nullptr;

// ---------------------------------------------------------------------------
// Reading a tree from bytes. Every length and count is checked against the bytes
// that are left before anything is allocated.

struct Cursor : qbytes::Reader {
  // Borrowed, not copied: the label must outlive the cursor, since Fail prints it.
  const char* name;
  Cursor(const void* bytes, size_t count, const char* label) : Reader(bytes, count), name(label) {}
};

// Returns false in every case, so a reader can report a fault and give up in one return statement.
bool Fail(const Cursor& c, const char* what) {
  Q_DATA_FAULT("reader tree %s: %s at byte %zu", c.name, what, c.pos);
  return false;
}

// The word is stored before the check, so callers must not use it when this returns false.
bool Read32(Cursor& c, uint32_t* v) {
  *v = c.U32();
  return c.ok || Fail(c, "ends inside a node");
}

bool ReadNode(Cursor& c, qRdrNode* node, int depth);

// The bytes hold a length word and then the text without a terminator. The length is compared with
// what is left before it sizes an allocation.
bool ReadString(Cursor& c, qRdrNode* node) {
  uint32_t length;
  if (!Read32(c, &length)) return false;
  if (length > c.Left()) return Fail(c, "string longer than the bytes left");
  if (!qRdrMakeString(node, reinterpret_cast<const char*>(c.data + c.pos), length))
    return Fail(c, "no memory for a string");
  // Moves on only after the copy, which reads from c.pos.
  c.Take(length);
  return true;
}

// The stored count includes the header slot 0: a list of two children has count 3, and an empty
// list has count 1. That is why 0 is refused and children are read from slot 1.
bool ReadList(Cursor& c, qRdrNode* node, int depth) {
  uint32_t n;
  if (!Read32(c, &n)) return false;
  if (n == 0) return Fail(c, "list count 0");
  // Every child takes at least 8 bytes, so a larger count cannot be genuine.
  if (!c.Room(n - 1, 8)) return Fail(c, "list count larger than the bytes left");
  // The root is at depth 1, so a list at depth QRDR_MAX_DEPTH is refused while a number or string
  // there is still accepted. This bounds the recursion here and in the functions that later walk
  // the tree.
  if (depth >= QRDR_MAX_DEPTH) return Fail(c, "lists nested too deep");
  if (!qRdrMakeList(node, n - 1)) return Fail(c, "no memory for a list");
  for (uint32_t i = 1; i < n; ++i)
    if (!ReadNode(c, &node->value.list[i], depth + 1)) return false;
  return true;
}

// On failure the node is left holding only what it owns, so freeing the tree
// releases everything read so far.
bool ReadNode(Cursor& c, qRdrNode* node, int depth) {
  // Kept so that a bad type word is reported at its own position, not at the byte after it.
  size_t start = c.pos;
  uint32_t type, bits;
  if (!Read32(c, &type)) return false;
  switch (type) {
    case QRDR_INT:
      if (!Read32(c, &bits)) return false;
      // The type changes only once the payload is read; until then the node keeps the integer type
      // it was created with, which qRdrFreeNode skips.
      node->type = QRDR_INT;
      node->value.i = static_cast<int32_t>(bits);
      return true;
    case QRDR_FLOAT:
      if (!Read32(c, &bits)) return false;
      node->type = QRDR_FLOAT;
      // Copies the bit pattern, so no numeric conversion takes place.
      std::memcpy(&node->value.f, &bits, sizeof bits);
      return true;
    case QRDR_STRING:
      return ReadString(c, node);
    case QRDR_LIST:
      return ReadList(c, node, depth);
    default:
      Q_TRACE("Invalid reader node type in qRdrRead()");
      c.pos = start;
      return Fail(c, "bad node type word");
  }
}

// ---------------------------------------------------------------------------
// Writing a tree as bytes.

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  // Lowest byte first whatever the host's order: 0x01020304 is written as 04 03 02 01.
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  out->insert(out->end(), b, b + 4);
}

// Appends the node in the layout that ReadNode accepts. A false return can leave part of a tree in
// the vector; qRdrEncode cuts it off again.
bool EncodeNode(const qRdrNode* node, std::vector<uint8_t>* out, int depth) {
  if (out->size() > UINT32_MAX) return false;
  switch (node->type) {
    case QRDR_INT:
      Put32(out, QRDR_INT);
      Put32(out, static_cast<uint32_t>(node->value.i));
      return true;
    case QRDR_FLOAT: {
      uint32_t bits;
      std::memcpy(&bits, &node->value.f, sizeof bits);
      Put32(out, QRDR_FLOAT);
      Put32(out, bits);
      return true;
    }
    case QRDR_STRING: {
      if (!node->value.s) return false;
      // Only the text before the first zero byte is written, so a string read with a zero inside
      // comes out shorter.
      size_t length = std::strlen(node->value.s);
      if (length > UINT32_MAX) return false;
      Put32(out, QRDR_STRING);
      Put32(out, static_cast<uint32_t>(length));
      out->insert(out->end(), node->value.s, node->value.s + length);
      return true;
    }
    case QRDR_LIST: {
      const qRdrNode* a = node->value.list;
      // Slot 0 must be an integer of at least 1 because it drives the loop below. The depth limit
      // matches ReadList's, so no tree is written that is too deep to read back.
      if (!a || a[0].type != QRDR_INT || a[0].value.i < 1 || depth >= QRDR_MAX_DEPTH) return false;
      Put32(out, QRDR_LIST);
      Put32(out, static_cast<uint32_t>(a[0].value.i));
      for (int32_t i = 1; i < a[0].value.i; ++i)
        if (!EncodeNode(&a[i], out, depth + 1)) return false;
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Search and getter helpers.

// The value node of a key, a one-element list standing for its first element.
const qRdrNode* ScalarValue(const qRdrNode* list, const char* key) {
  const qRdrNode* v = qRdrFind(list, key);
  // Element 1 is the first child, slot 0 being the count. The length is not checked, so a longer
  // list also yields its first element.
  if (v && v->type == QRDR_LIST) return qRdrListAt(v, 1);
  return v;
}

// The entry name of a file name: drive and directory dropped.
std::string EntryName(const char* fileName) {
  // For "data\menu.txt" this ends at "menu.txt". A name that ends in a separator gives an empty
  // string, which qRdrLoad treats as not found.
  const char* name = fileName;
  for (const char* p = fileName; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

CQarArchive* ArchiveHolding(const char* entry, int* index) {
  if (!s_archives) return nullptr;
  qListNode* n = s_archives->first;
  for (int i = 0; i < s_archives->count; ++i, n = n->next) {
    auto* a = static_cast<CQarArchive*>(n->value);
    *index = a->FindEntry(entry);
    if (*index >= 0) return a;
  }
  return nullptr;
}

void Destroy(CQarArchive* a) {
  a->Close();
  delete a;
}

}  // namespace

// ---------------------------------------------------------------------------
// Module life and the archive list.

int qRdrInit(const char* directories) {
  // A repeated call changes nothing, and its directories are ignored.
  if (s_archives) return 0;
  s_archives = qListNew();
  s_default = nullptr;
  qRdrSetPath(directories);
  return 0;
}

int qRdrSetPath(const char* directories) {
  if (s_path)
    qUtlPathClear(s_path);
  else
    s_path = qUtlPathNew(nullptr);
  qUtlPathAdd(s_path, directories);
  return 0;
}

int qRdrAddPath(const char* directories) {
  if (!s_path) s_path = qUtlPathNew(nullptr);
  qUtlPathAdd(s_path, directories);
  return 0;
}

int qRdrTerm() {
  if (s_path) s_path = qUtlPathFree(s_path);
  // Must come before the list is freed, since the archives are reached through it.
  qRdrDropArchives(1);
  if (s_archives) qListFree(s_archives);
  s_archives = nullptr;
  s_default = nullptr;
  return 0;
}

// Returns 1 when the archive was opened and handed to the list, otherwise 0 with nothing kept.
int qRdrAddArchive(const char* fileName, int isDefault) {
  if (!s_archives) {
    Q_TRACE("qRdrAddArchive(%s): the reader is not started", fileName ? fileName : "");
    return 0;
  }
  auto* a = new CQarArchive;
  if (!a->OpenRead(fileName)) {
    // A damaged archive has named its fault already.
    if (fileName && !platFileExists(fileName)) Q_DATA_FAULT("archive %s is not there", fileName);
    delete a;
    return 0;
  }
  qListPushBack(s_archives, a);
  // A later default replaces an earlier one, which stays in the list as an ordinary archive.
  if (isDefault) s_default = a;
  return 1;
}

// Empties the list from the front. Without all, the default archive is popped but not destroyed,
// then pushed back, so it remains open as the only entry.
int qRdrDropArchives(int all) {
  if (!s_archives) return 0;
  while (s_archives->count > 0) {
    auto* a = static_cast<CQarArchive*>(qListPopFront(s_archives));
    if (all || a != s_default) Destroy(a);
  }
  if (all)
    s_default = nullptr;
  else if (s_default)
    qListPushBack(s_archives, s_default);
  return 0;
}

// ---------------------------------------------------------------------------
// Loading and freeing.

qRdrNode* qRdrLoad(const char* fileName) {
  if (!fileName) return nullptr;
  std::string entry = EntryName(fileName);
  int index = -1;
  CQarArchive* a = entry.empty() ? nullptr : ArchiveHolding(entry.c_str(), &index);
  if (!a) return nullptr;
  uint32_t size = 0;
  // The call without a buffer asks for the size; the second one fetches the bytes.
  a->ReadEntry(index, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  if (a->ReadEntry(index, bytes.data(), &size) != QAR_OK) return nullptr;
  std::string what = entry + " in " + (a->GetFileName() ? a->GetFileName() : "?");
  return qRdrParse(bytes.data(), bytes.size(), what.c_str());
}

qRdrNode* qRdrNewRoot() {
  auto* root = static_cast<qRdrNode*>(std::calloc(1, sizeof(qRdrNode)));
  if (root) root->type = QRDR_INT;
  return root;
}

// Null data counts as zero bytes and so fails at the first word. The tree must use up the whole
// input: anything after the root node is a fault, and the partly read tree is freed.
qRdrNode* qRdrParse(const void* data, size_t size, const char* name) {
  Cursor c(data, data ? size : 0, name ? name : "(bytes)");
  qRdrNode* root = qRdrNewRoot();
  if (!root) return nullptr;
  bool ok = ReadNode(c, root, 1);
  if (ok && !c.Done()) ok = Fail(c, "bytes after the root node");
  if (!ok) {
    qRdrFree(root);
    return nullptr;
  }
  return root;
}

// For roots only: a child lives inside its parent's array and cannot be passed to free by itself.
int qRdrFree(qRdrNode* root) {
  if (!root) return 0;
  qRdrFreeNode(root);
  std::free(root);
  return 0;
}

// Frees what the node owns but not the node itself. Slot 0 of a list is an integer, so recursing
// into it does nothing.
void qRdrFreeNode(qRdrNode* node) {
  if (!node) return;
  if (node->type == QRDR_STRING) {
    std::free(node->value.s);
  } else if (node->type == QRDR_LIST && node->value.list) {
    int n = node->value.list[0].value.i;
    for (int i = 0; i < n; ++i) qRdrFreeNode(&node->value.list[i]);
    std::free(node->value.list);
  } else {
    return;
  }
  node->value.list = nullptr;
}

// Appends to what the vector already holds; on failure it is cut back to its former length.
int qRdrEncode(const qRdrNode* root, std::vector<uint8_t>* out) {
  if (!root || !out) return 0;
  size_t start = out->size();
  if (EncodeNode(root, out, 1) && out->size() - start <= UINT32_MAX) return 1;
  out->resize(start);
  return 0;
}

// Overwrites the node without freeing its old contents, so it must own nothing beforehand. The
// node is untouched if the allocation fails.
int qRdrMakeString(qRdrNode* node, const char* text, uint32_t length) {
  auto* s = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (!s) return 0;
  if (length > 0) std::memcpy(s, text, length);
  s[length] = '\0';
  node->type = QRDR_STRING;
  node->value.s = s;
  return 1;
}

int qRdrMakeList(qRdrNode* node, uint32_t children) {
  // Leaves room for the header slot: the largest accepted value gives a count of exactly
  // INT32_MAX.
  if (children >= INT32_MAX) return 0;
  size_t n = static_cast<size_t>(children) + 1;
  auto* a = static_cast<qRdrNode*>(std::calloc(n, sizeof(qRdrNode)));
  if (!a) return 0;
  // Each slot becomes an integer at once, so a list that is only partly filled can be freed.
  for (size_t i = 0; i < n; ++i) a[i].type = QRDR_INT;
  a[0].value.i = static_cast<int32_t>(n);
  node->type = QRDR_LIST;
  node->value.list = a;
  return 1;
}

// ---------------------------------------------------------------------------
// Search and getters.

const qRdrNode* qRdrFindFrom(const qRdrNode* list, const char* key, int start) {
  if (!key || !list || list->type != QRDR_LIST || !list->value.list) return nullptr;
  const qRdrNode* a = list->value.list;
  int n = a[0].value.i;
  for (int i = start < 0 ? 0 : start; i < n; ++i) {
    if (a[i].type == QRDR_LIST) {
      // Depth first: a match inside an earlier nested list wins over a later one at this level. In
      // ("a" 1 "b" ("c" 2)), "c" is found inside the nested list and gives the node holding 2.
      if (const qRdrNode* hit = qRdrFindFrom(&a[i], key, 1)) return hit;
    } else if (a[i].type == QRDR_STRING && i + 1 < n && std::strcmp(a[i].value.s, key) == 0) {
      // The value is the slot after the key. The pointer leads into the tree and is valid only as
      // long as the tree is.
      return &a[i + 1];
    }
  }
  return nullptr;
}

const qRdrNode* qRdrFind(const qRdrNode* list, const char* key) {
  return qRdrFindFrom(list, key, 1);
}

const char* qRdrGetString(const qRdrNode* list, const char* key) {
  const qRdrNode* v = ScalarValue(list, key);
  return (v && v->type == QRDR_STRING) ? v->value.s : nullptr;
}

int qRdrValueFloat(const qRdrNode* v, float* out) {
  // Unwraps one list level here, which is why qRdrGetFloat passes the plain qRdrFind result.
  if (v && v->type == QRDR_LIST) v = qRdrListAt(v, 1);
  if (!v || !out) return 0;
  if (v->type == QRDR_FLOAT)
    *out = v->value.f;
  else if (v->type == QRDR_INT)
    *out = static_cast<float>(v->value.i);
  else
    return 0;
  return 1;
}

int qRdrGetFloat(const qRdrNode* list, const char* key, float* out) { return qRdrValueFloat(qRdrFind(list, key), out); }

int qRdrGetInt(const qRdrNode* list, const char* key, int* out) {
  const qRdrNode* v = ScalarValue(list, key);
  // Floats are not converted, and the caller's value is kept on failure.
  if (!v || !out || v->type != QRDR_INT) return 0;
  *out = v->value.i;
  return 1;
}

int qRdrGetLong(const qRdrNode* list, const char* key, int32_t* out) {
  return qRdrGetInt(list, key, out);
}

// Keeps the low eight bits: 300 gives 44 and -1 gives 255.
int qRdrGetByte(const qRdrNode* list, const char* key, uint8_t* out) {
  int v;
  if (!out || !qRdrGetInt(list, key, &v)) return 0;
  *out = static_cast<uint8_t>(v);
  return 1;
}

int qRdrGetInt3(const qRdrNode* list, const char* key, int out[3]) {
  return qRdrListToInt3(qRdrFind(list, key), out);
}

// Returns 1 even when some elements are not numbers, so callers should preset out. With zeros
// preset, (7 "x" 2.9) gives 7, 0, 2.
int qRdrListToInt3(const qRdrNode* node, int out[3]) {
  if (!out || qRdrListLen(node) < 3) return 0;
  for (int k = 0; k < 3; ++k) {
    const qRdrNode& e = *qRdrListAt(node, k + 1);
    if (e.type == QRDR_INT) {
      out[k] = e.value.i;
    } else if (e.type == QRDR_FLOAT) {
      // A float outside the int range (or NaN) has no truncated value; its
      // slot keeps the caller's value like any other unsuitable element.
      double t = std::trunc(static_cast<double>(e.value.f));
      // Compared as double because 2147483647 as a float would round up to 2147483648.
      if (t >= -2147483648.0 && t <= 2147483647.0) out[k] = static_cast<int>(t);
    }
  }
  return 1;
}
