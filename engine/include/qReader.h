// Reader trees (.qrd): one serialised tree of typed nodes per file, found by
// name in the reader's list of archives, read whole into memory, searched by key.
//
// File format, little-endian, no header: one node, written as a u32 type, then
//   1 int:    i32 value
//   2 float:  f32 value
//   3 string: u32 length L, then L bytes (no terminator)
//   4 list:   u32 N (children + 1, at least 1), then the N-1 children
// In memory a list's array has N nodes; element 0 is the int node {1, N} and
// elements 1 .. N-1 are the children in file order. Strings are NUL-terminated.
//
// A malformed tree (short read, bad type word, list count 0, a length or count
// larger than the bytes left, nesting deeper than QRDR_MAX_DEPTH, bytes after the
// root) fails the whole load with a trace report; nothing is read past the entry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum {
  QRDR_INT = 1,
  QRDR_FLOAT = 2,
  QRDR_STRING = 3,
  QRDR_LIST = 4,
  QRDR_MAX_DEPTH = 64,   // lists inside lists, counting the root
};

struct qRdrNode {
  int32_t type;
  union {
    int32_t i;
    float f;
    char* s;           // owned by the node
    qRdrNode* list;    // owned by the node; list[0] is {QRDR_INT, N}
  } value;
};

// Module life. qRdrInit does nothing when the reader is already started; the
// search path is kept for the script commands but qRdrLoad finds trees only in
// the archives. qRdrTerm and qRdrDropArchives are safe to call at any time.
int qRdrInit(const char* directories);
int qRdrSetPath(const char* directories);   // ';'-separated
int qRdrAddPath(const char* directories);
int qRdrTerm();

// Opens an archive and appends it to the archive list (searched in the order of
// adding); 1 on success, 0 when it cannot be opened or its directory is bad.
int qRdrAddArchive(const char* fileName, int isDefault);
// all == 0: closes every archive except the default, which is then the only one;
// all != 0: closes every archive and clears the default.
int qRdrDropArchives(int all);

// Loads the tree of an entry: drive and directory are dropped and the entry is
// found ignoring letter case in the first archive that holds it. Null when no
// archive holds it or the entry is malformed. The caller frees it with qRdrFree.
qRdrNode* qRdrLoad(const char* fileName);
int qRdrFree(qRdrNode* root);      // null allowed; frees the root too
void qRdrFreeNode(qRdrNode* node); // frees what the node owns, not the node

// Search: depth first in file order; a string element equal to the key (case
// sensitive) yields the element after it in the same list. Null on a miss or a
// list argument that is null or not a list.
const qRdrNode* qRdrFindFrom(const qRdrNode* list, const char* key, int start);
const qRdrNode* qRdrFind(const qRdrNode* list, const char* key);
// The element count of a list (0 for a null node, one that is no list or one
// whose elements qRdrFreeNode has freed), and its element i counted from 1
// (null outside 1..count).
inline int qRdrListLen(const qRdrNode* list) {
  return list && list->type == QRDR_LIST && list->value.list ? list->value.list[0].value.i - 1 : 0;
}
inline const qRdrNode* qRdrListAt(const qRdrNode* list, int i) {
  return i >= 1 && i <= qRdrListLen(list) ? &list->value.list[i] : nullptr;
}

// Typed getters: 1 and the output set, or 0 (null) with the output untouched.
// A list value stands for its first element; an empty list is unsuitable.
const char* qRdrGetString(const qRdrNode* list, const char* key);
int qRdrGetFloat(const qRdrNode* list, const char* key, float* out);    // int converted
// The same for a value node itself (a key's value, a list's element).
int qRdrValueFloat(const qRdrNode* value, float* out);
int qRdrGetInt(const qRdrNode* list, const char* key, int* out);        // float refused
int qRdrGetLong(const qRdrNode* list, const char* key, int32_t* out);
int qRdrGetByte(const qRdrNode* list, const char* key, uint8_t* out);   // low 8 bits
int qRdrGetInt3(const qRdrNode* list, const char* key, int out[3]);
// A list of at least three elements: ints set their slot, floats truncated toward
// zero, anything else leaves its slot. 0 and nothing set for any other node.
int qRdrListToInt3(const qRdrNode* node, int out[3]);

// Trees as bytes, for the data tools and tests. `name` names the bytes in reports.
qRdrNode* qRdrParse(const void* data, size_t size, const char* name);
// Appends the encoding of the tree to `out`; 0 for an invalid node, a tree
// deeper than QRDR_MAX_DEPTH or one larger than 4 GB.
int qRdrEncode(const qRdrNode* root, std::vector<uint8_t>* out);
// Building trees in memory; the nodes are freed by qRdrFreeNode / qRdrFree.
// A root for qRdrFree must come from qRdrNewRoot (an int 0 until set).
qRdrNode* qRdrNewRoot();
int qRdrMakeString(qRdrNode* node, const char* text, uint32_t length);
// Makes `node` a list of `children` elements, each an int 0 until set.
int qRdrMakeList(qRdrNode* node, uint32_t children);
