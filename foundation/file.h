// CKVRFile: the one stream of the file formats, over a buffered disk file or
// over its in-memory CKVRMemBuffer, with item reads in either byte order,
// line and string reads and writes.
//
// A failed write is remembered: Close then reports KVR_ERR_FILE_IO, as it does
// for a failed flush or close, so a full disk is never taken for success.
// The stream closes its file when it is destroyed, and Open closes a file that
// is still open first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "foundation/kvrstring.h"
#include "foundation/membuffer.h"

class CKVRFile {
public:
  // Modes.
  static constexpr int kDisk = 0;
  static constexpr int kMemory = 1;
  // Open kinds: "rb", "wb", "a+b", "r+b".
  static constexpr int kRead = 0;
  static constexpr int kWrite = 1;
  static constexpr int kAppendRead = 2;
  static constexpr int kReadUpdate = 3;

  CKVRFile();
  virtual ~CKVRFile();
  CKVRFile(const CKVRFile&) = delete;
  CKVRFile& operator=(const CKVRFile&) = delete;

  // Lifecycle.
  void Reset(int mode);  // no file, closed, kind 0, path emptied; the buffer stays
  // Opens the path ('/' or '\' separators) as a disk file of the given kind:
  // 0 or KVR_ERR_FILE_OPEN.
  int Open(const CKVRString& path, int kind);
  // Closes the disk file (the memory buffer and the mode stay): 0, or
  // KVR_ERR_FILE_IO when a write, the final flush or the close failed.
  int Close();
  // The rest of the open disk file into the memory buffer: 0, or
  // KVR_ERR_FILE_IO for a short read or a file too large for the buffer.
  int LoadToMemory();
  // Reads from the memory buffer from its start: 0, or KVR_ERR_NO_DATA when
  // it is empty.
  int OpenMemoryForRead();

  // Queries.
  CKVRString GetPath() const { return path; }
  int64_t GetSize() const;  // memory: buffer size; disk: size of the path or KVR_ERR_FILE_IO
  int64_t Tell() const;
  bool IsEof() const;       // memory: a read was attempted at the end
  bool IsOpen() const noexcept { return open; }
  int GetMode() const noexcept { return mode; }
  int GetOpenKind() const noexcept { return openKind; }
  bool HasWriteError() const noexcept { return writeFailed; }
  CKVRMemBuffer& GetMemory() noexcept { return memory; }
  const CKVRMemBuffer& GetMemory() const noexcept { return memory; }

  // Bytes and items; the reads return the number of items read (1 or 0).
  size_t ReadBytes(void* dst, size_t n);
  size_t WriteBytes(const void* src, size_t n);
  // origin 0 start, 1 current, 2 end. Disk: 0 on success. Memory: a result
  // outside the data (taken unsigned) ends at the size; returns the size.
  int64_t Seek(int64_t offset, int origin);

  // Little-endian items, as the little-endian formats store them.
  size_t ReadByte(uint8_t* dst);
  size_t ReadByte(int8_t* dst);
  size_t ReadByte(char* dst);
  size_t ReadInt16(int16_t* dst);
  size_t ReadInt16(uint16_t* dst);
  size_t ReadInt32(int32_t* dst);
  size_t ReadInt32(uint32_t* dst);
  size_t ReadDouble(double* dst);
  // Items whose byte order the file gives: big-endian when swap is set.
  size_t ReadByteSwapped(uint8_t* dst, bool swap);
  size_t ReadInt16Swapped(int16_t* dst, bool swap);
  size_t ReadInt16Swapped(uint16_t* dst, bool swap);
  size_t ReadInt32Swapped(int32_t* dst, bool swap);
  size_t ReadInt32Swapped(uint32_t* dst, bool swap);
  size_t ReadInt64Swapped(int64_t* dst, bool swap);
  size_t ReadInt64Swapped(uint64_t* dst, bool swap);
  size_t ReadDoubleSwapped(double* dst, bool swap);
  void WriteDouble(double value, bool bigEndian);

  // Strings and lines. KVR_ERR_END_OF_DATA at the end of the data.
  // ReadString: out gets the n bytes; on a short read it holds just the bytes
  // that were read (disk: KVR_ERR_END_OF_DATA; memory: only when the read
  // started at the end).
  int ReadString(CKVRString& out, int n);
  // One line; trim removes trailing blanks, tabs, CR and LF, else '\n' is
  // appended to every line. The line that comes with KVR_ERR_END_OF_DATA is
  // the last one and still counts.
  int ReadLine(CKVRString& out, bool trim);
  int ReadZString(CKVRString& out);
  // The rest of the stream into out (position 0): 0, or KVR_ERR_FILE_IO when
  // it does not fit a memory buffer.
  int ReadAll(CKVRMemBuffer& out, uint32_t sizeHint);
  void WriteString(const CKVRString& s);
  int WriteText(const char* text);                // bytes written
  int64_t WriteBuffer(const CKVRMemBuffer& buffer);  // disk: 0 or KVR_ERR_FILE_IO; memory: bytes

  void ConvertUtf8ToLatin1() { memory.ConvertUtf8ToLatin1(); }
  void ConvertUtf16ToLatin1(bool bigEndian) { memory.ConvertUtf16ToLatin1(bigEndian); }

private:
  size_t ReadItem(uint8_t* bytes, size_t n);
  void NoteWrite(size_t wanted, size_t written) noexcept;
  int ReadLineFromDisk(CKVRString& out);
  int ReadZStringFromDisk(CKVRString& out);

  int mode = kDisk;
  FILE* file = nullptr;
  CKVRMemBuffer memory;
  bool open = false;
  int openKind = 0;
  CKVRString path;
  bool writeFailed = false;
};
