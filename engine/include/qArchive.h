// Archive files (.qbd): data blocks back to back, then a directory of 148-byte
// records, then the u32 version 1 and the u32 record count at the very end.
// Used for the reader archives, the sound banks, pilot files and snapshots.
//
// An archive is either opened for reading, with its directory read from the end
// of the file and checked against the file's size, or created empty and filled
// by appending entries; the directory of a created archive is written by Close.
// All integers in the file are little-endian and written field by field.
#pragma once
#include <cstdint>
#include <cstdio>

enum {
  QAR_VERSION = 1,
  QAR_NAME_SIZE = 64,
  QAR_EXTRA_SIZE = 8,
  QAR_ENTRY_SIZE = 148,        // one directory record in the file
  QAR_TRAILER_SIZE = 8,        // version and count
  QAR_FLAG_SECOND_NAME = 2,
};

// ReadEntry results.
enum {
  QAR_OK = 0,
  QAR_ERR_INDEX = 0x10001,     // index outside 0 .. count-1
  QAR_ERR_SIZE = 0x10002,      // the caller's size is smaller than the entry
  QAR_ERR_READ = 0x10003,      // the entry could not be read from the file
};

// One directory record. The names are NUL-padded; a name of 64 characters or
// more fills its field with no terminator.
struct CQarEntry {
  uint32_t offset;
  uint32_t size;
  char name[QAR_NAME_SIZE];
  uint32_t flags;
  char secondName[QAR_NAME_SIZE];
  uint8_t extra[QAR_EXTRA_SIZE];
};
static_assert(sizeof(CQarEntry) == QAR_ENTRY_SIZE, "directory record is 148 bytes");

class CQarArchive {
 public:
  CQarArchive();
  ~CQarArchive();
  CQarArchive(const CQarArchive&) = delete;
  CQarArchive& operator=(const CQarArchive&) = delete;

  // Opens an existing archive and reads its directory; 0 when the file cannot be
  // opened or its directory is bad (the archive is then closed again).
  int OpenRead(const char* fileName);
  // Creates an empty archive, replacing any file of that name; 0 on failure.
  int Create(const char* fileName);
  // Reads and checks the directory of the open file; 0 when it is bad.
  int ReadDirectory();

  // Appends an entry's data at the end of the file and its record to the
  // directory. secondName and extra (8 bytes, zeros when null) are optional.
  // 0 when the archive is not open for writing or the data cannot be written.
  int AddEntry(const char* name, const void* data, uint32_t size,
               const char* secondName = nullptr, const void* extra = nullptr);
  // Index of the first record whose name equals `name` ignoring case (over at
  // most the 64 bytes of the field), or -1.
  int FindEntry(const char* name) const;
  // Positions the file at the entry's data and returns it (nullptr for a bad
  // index or a failed seek); stores the entry's size when `size` is given.
  FILE* SeekEntry(int index, uint32_t* size = nullptr);
  // Reads an entry into `buffer`. Always stores the entry's size through `size`
  // for a valid index; QAR_ERR_SIZE when *size was smaller than the entry. A
  // caller learns the size by passing size 0 and no buffer.
  int ReadEntry(int index, void* buffer, uint32_t* size);
  // Appends the directory, version and count; 0 on a short write.
  int WriteDirectory();
  // Writes the directory of a created archive, closes the file and resets the
  // object. 0 when any write of this archive failed or the file did not close
  // cleanly: the file on disk is then not a complete archive.
  int Close();

  int GetCount() const { return m_count; }
  const CQarEntry* GetEntry(int index) const;
  const char* GetFileName() const { return m_fileName; }
  bool IsOpen() const { return m_file != nullptr; }

 private:
  int GrowDirectory(int index);
  int SetFileName(const char* fileName);
  void Reset();

  char* m_fileName;
  FILE* m_file;
  uint8_t m_dirty;
  int m_count;
  int m_capacity;
  CQarEntry* m_directory;
  uint8_t m_writable;
  uint8_t m_writeFailed;
};
