// CKVRMemBuffer: a growable block of bytes with one position, read and written
// like a C runtime file (items of a size and a count, whole items counted).
// It is the memory side of CKVRFile and the scratch block of the binary
// writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/kvrstring.h"

class CKVRFile;

class CKVRMemBuffer {
 public:
  // The largest content: one below the 32-bit limit, so that the position can
  // still step one beyond the size after a read at the end.
  static constexpr uint32_t kMaxSize = 0xFFFFFFFEu;

  CKVRMemBuffer() noexcept = default;
  CKVRMemBuffer(const CKVRMemBuffer& other);             // deep copy, position 0
  CKVRMemBuffer& operator=(const CKVRMemBuffer& other);  // Assign
  CKVRMemBuffer(CKVRMemBuffer&& other) noexcept;
  CKVRMemBuffer& operator=(CKVRMemBuffer&& other) noexcept;
  ~CKVRMemBuffer();

  // Storage.
  void Free();                  // back to the constructor's state
  void Reallocate(uint32_t n);  // never shrinks; grows by at least growStep
  void Reserve(uint32_t n) { Reallocate(n); }
  void Assign(const CKVRMemBuffer& other);  // content copied, position 0
  uint32_t Seek(uint64_t pos);              // position = min(pos, size); returns the size

  // Item transfer: the number of whole items moved. A read at or after the
  // end returns 0 and moves the position one further; a partial item at the
  // end is not read. A write that would pass kMaxSize writes nothing and
  // returns 0.
  size_t Read(void* dst, size_t itemSize, size_t count) {
    // One item that is there: the common case of the binary readers.
    if (count == 1 && itemSize != 0 && position < size && itemSize <= size - position) {
      std::memcpy(dst, data + position, itemSize);
      position += static_cast<uint32_t>(itemSize);
      return 1;
    }
    return ReadItems(dst, itemSize, count);
  }
  size_t Write(const void* src, size_t itemSize, size_t count) {
    // One item that fits the block: the common case of the binary writers.
    if (count == 1 && itemSize != 0 && position <= size && itemSize <= capacity - position) {
      std::memcpy(data + position, src, itemSize);
      position += static_cast<uint32_t>(itemSize);
      if (position > size) size = position;
      return 1;
    }
    return WriteItems(src, itemSize, count);
  }
  int WriteString(const CKVRString& s);                        // 0
  int WriteFixedString(const CKVRString& s, int fieldLength);  // 0; cut or zero-padded
  int SaveToFile(FILE* file) const;                            // 0 or KVR_ERR_FILE_IO
  int LoadFromFile(FILE* file, uint64_t n);                    // 0 or KVR_ERR_FILE_IO (also n > kMaxSize)

  // Text reads; each empties out first. 0 while data remains after the text,
  // else KVR_ERR_END_OF_DATA.
  int ReadLine(CKVRString& out);     // LF consumed; CR kept; '\' + line break joins
  int ReadZString(CKVRString& out);  // up to a zero byte, which is consumed
  int ReadFixedString(CKVRString& out, int fieldLength);
  // out = the n bytes at offset, position unchanged. The part outside the
  // content is not copied and gives KVR_ERR_END_OF_DATA.
  int CopyStringAt(CKVRString& out, uint32_t offset, int n) const;

  // In place, from the position to the end; the result replaces the whole
  // content and the position becomes 0.
  void ConvertUtf8ToLatin1();
  void ConvertUtf16ToLatin1(bool bigEndian);

  const uint8_t* GetData() const noexcept { return data; }
  uint8_t* GetData() noexcept { return data; }
  uint32_t GetSize() const noexcept { return size; }
  uint32_t GetCapacity() const noexcept { return capacity; }
  uint32_t GetGrowStep() const noexcept { return growStep; }
  uint32_t GetPosition() const noexcept { return position; }
  bool IsEmpty() const noexcept { return size == 0; }

 private:
  friend class CKVRFile;

  size_t ReadItems(void* dst, size_t itemSize, size_t count);
  size_t WriteItems(const void* src, size_t itemSize, size_t count);
  // Makes room for at least n bytes; false when n passes kMaxSize.
  bool EnsureCapacity(uint64_t n);
  // The position after a read that ran into the end of the data.
  void StepBeyondEnd() noexcept;

  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t capacity = 0;
  uint32_t growStep = 100;
  uint32_t position = 0;
};
