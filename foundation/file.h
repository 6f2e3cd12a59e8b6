// CKVRFile: the one stream of the file formats, over a buffered disk file or
// over its in-memory CKVRMemBuffer, with item reads in either byte order,
// line and string reads and writes.
//
// A failed write is remembered: Close then reports KVR_ERR_FILE_IO, as it does
// for a failed flush or close, so a full disk is never taken for success.
// A file opened for writing is written under a temporary name beside it and
// takes its name only when it was closed without an error (or, inside
// PendingWrites, when that commits); otherwise it is removed.
// The stream closes its file when it is destroyed, and Open closes a file that
// is still open first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <bit>
#include <type_traits>
#include <vector>

#include "foundation/kvrstring.h"
#include "foundation/membuffer.h"
#include "foundation/timestamp.h"
#include "platform/posix_fs.h"
#include "platform/work_count.h"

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
  int64_t GetSize() const;             // memory: buffer size; disk: size of the path or KVR_ERR_FILE_IO
  CKVRTimeStamp GetWriteTime() const;  // last-write time of the path, local time
  int64_t Tell() const;
  // Bytes after the position: what a count read from the stream may claim at
  // most. 0 when the stream is closed or cannot tell its size or position, so
  // that nothing is taken on trust.
  uint64_t BytesLeft() const;
  bool IsEof() const;  // memory: a read was attempted at the end
  bool IsOpen() const noexcept { return open; }
  int GetMode() const noexcept { return mode; }
  int GetOpenKind() const noexcept { return openKind; }
  bool HasWriteError() const noexcept { return writeFailed; }
  CKVRMemBuffer& GetMemory() noexcept { return memory; }
  const CKVRMemBuffer& GetMemory() const noexcept { return memory; }

  // Bytes and items; the reads return the number of items read (1 or 0).
  size_t ReadBytes(void* dst, size_t n);
  size_t WriteBytes(const void* src, size_t n) {
    if (mode == kDisk && file && n <= 16) {
      const size_t written = platform::WriteFileBytes(src, n, file);
      if (written < n) writeFailed = true;
      return written;
    }
    return WriteBytesSlow(src, n);
  }
  // origin 0 start, 1 current, 2 end. Disk: 0 on success. Memory: a result
  // outside the data (taken unsigned) ends at the size; returns the size.
  int64_t Seek(int64_t offset, int origin);

  // Little-endian items, as the little-endian formats store them.
  size_t ReadByte(uint8_t* dst) { return ReadRaw<1>(dst); }
  size_t ReadByte(int8_t* dst) { return ReadRaw<1>(reinterpret_cast<uint8_t*>(dst)); }
  size_t ReadByte(char* dst) { return ReadRaw<1>(reinterpret_cast<uint8_t*>(dst)); }
  size_t ReadInt16(int16_t* dst) { return ReadDecoded<2>(dst, false); }
  size_t ReadInt16(uint16_t* dst) { return ReadDecoded<2>(dst, false); }
  size_t ReadInt32(int32_t* dst) { return ReadDecoded<4>(dst, false); }
  size_t ReadInt32(uint32_t* dst) { return ReadDecoded<4>(dst, false); }
  size_t ReadDouble(double* dst) { return ReadDecoded<8>(dst, false); }
  // Items whose byte order the file gives: big-endian when swap is set.
  size_t ReadByteSwapped(uint8_t* dst, bool) { return ReadRaw<1>(dst); }
  size_t ReadInt16Swapped(int16_t* dst, bool swap) { return ReadDecoded<2>(dst, swap); }
  size_t ReadInt16Swapped(uint16_t* dst, bool swap) { return ReadDecoded<2>(dst, swap); }
  size_t ReadInt32Swapped(int32_t* dst, bool swap) { return ReadDecoded<4>(dst, swap); }
  size_t ReadInt32Swapped(uint32_t* dst, bool swap) { return ReadDecoded<4>(dst, swap); }
  size_t ReadInt64Swapped(int64_t* dst, bool swap) { return ReadDecoded<8>(dst, swap); }
  size_t ReadInt64Swapped(uint64_t* dst, bool swap) { return ReadDecoded<8>(dst, swap); }
  size_t ReadDoubleSwapped(double* dst, bool swap) { return ReadDecoded<8>(dst, swap); }
  void WriteDouble(double value, bool bigEndian) {
    const uint64_t v = std::bit_cast<uint64_t>(value);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (bigEndian ? 8 * (7 - i) : 8 * i));
    WriteBytes(b, 8);
  }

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
  int WriteText(const char* text);                   // bytes written
  int64_t WriteBuffer(const CKVRMemBuffer& buffer);  // disk: 0 or KVR_ERR_FILE_IO; memory: bytes

  void ConvertUtf8ToLatin1() { memory.ConvertUtf8ToLatin1(); }
  void ConvertUtf16ToLatin1(bool bigEndian) { memory.ConvertUtf16ToLatin1(bigEndian); }

 private:
  // One item of N bytes as stored: 1, or 0 at the end.
  template <size_t N>
  size_t ReadRaw(uint8_t* bytes) {
    size_t got = 0;
    if (mode == kMemory)
      got = memory.Read(bytes, N, 1);
    else if (file)
      got = platform::ReadFileBytes(bytes, N, file) == N ? 1 : 0;
    g_workCount.bytesRead += got * N;
    return got;
  }
  // One item decoded from little-endian, or big-endian when bigEndian is set.
  template <size_t N, typename T>
  size_t ReadDecoded(T* dst, bool bigEndian) {
    static_assert(sizeof(T) == N);
    uint8_t b[N];
    if (ReadRaw<N>(b) != 1) return 0;
    using U = std::conditional_t<N == 2, uint16_t, std::conditional_t<N == 4, uint32_t, uint64_t>>;
    U v = 0;
    for (size_t i = 0; i < N; ++i)
      v = static_cast<U>(v | static_cast<U>(static_cast<U>(b[i]) << (bigEndian ? 8 * (N - 1 - i) : 8 * i)));
    *dst = std::bit_cast<T>(v);
    return 1;
  }
  size_t WriteBytesSlow(const void* src, size_t n);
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
  int64_t readSize = -1;  // a file opened for reading keeps the size it had then
  // A file opened for writing is written under a temporary name and takes
  // the path's place when it is closed without an error.
  platform::ReplacementFile replacement;
};

// While one lives, the files that its thread opens for writing and closes
// without an error stay under their temporary names: Commit puts them in
// their destinations' places, and the files not committed are removed when
// the scope ends. So a destination appears only when its whole conversion
// succeeded. Scopes nest; a file belongs to the innermost one.
class PendingWrites {
 public:
  PendingWrites();
  ~PendingWrites();
  PendingWrites(const PendingWrites&) = delete;
  PendingWrites& operator=(const PendingWrites&) = delete;

  // 0, or KVR_ERR_FILE_IO when a file could not be put in its place.
  int Commit();

 private:
  friend class CKVRFile;
  std::vector<platform::ReplacementFile> m_files;
  PendingWrites* m_outer;
};
