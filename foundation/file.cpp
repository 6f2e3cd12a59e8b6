#include "foundation/file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "foundation/filesystem.h"
#include "foundation/status.h"
#include "platform/posix_fs.h"

namespace {

constexpr const char* kModeTexts[] = {"rb", "wb", "a+b", "r+b"};
// Chunk of ReadAll: the stream is read until a chunk comes back shorter.
constexpr size_t kReadAllChunk = 8196;

void AssignText(CKVRString& out, const std::string& text) {
  if (text.size() > static_cast<size_t>(INT_MAX)) throw KVR_ERR_STRING_INDEX;
  if (text.empty())
    out.Clear();
  else
    out.Assign(text.data(), static_cast<int>(text.size()));
}

// A scratch text that held one huge line gives its memory back.
void Release(std::string& scratch) {
  if (scratch.capacity() > (size_t{1} << 24)) std::string().swap(scratch);
}

// The innermost PendingWrites of the thread.
thread_local PendingWrites* t_pendingWrites = nullptr;

}  // namespace

PendingWrites::PendingWrites() : m_outer(t_pendingWrites) { t_pendingWrites = this; }

PendingWrites::~PendingWrites() {
  t_pendingWrites = m_outer;
  for (platform::ReplacementFile& f : m_files) platform::FinishReplacement(&f, false);
}

int PendingWrites::Commit() {
  int status = 0;
  for (platform::ReplacementFile& f : m_files)
    if (!platform::FinishReplacement(&f, status == 0)) status = KVR_ERR_FILE_IO;
  m_files.clear();
  return status;
}

CKVRFile::CKVRFile() { Reset(kDisk); }

CKVRFile::~CKVRFile() {
  if (file) platform::CloseFile(file);
  platform::FinishReplacement(&replacement, false);
}

void CKVRFile::Reset(int newMode) {
  if (file) platform::CloseFile(file);
  // A file still being written when it is given up is not complete.
  platform::FinishReplacement(&replacement, false);
  mode = newMode;
  file = nullptr;
  open = false;
  openKind = 0;
  path.Clear();
  readSize = -1;
}

int CKVRFile::Open(const CKVRString& filePath, int kind) {
  const CKVRString converted = filePath.ToBackslashes();
  if (converted.GetLength() == 0) return KVR_ERR_FILE_OPEN;
  if (file || open) Close();
  mode = kDisk;
  if (kind < 0 || kind > 3) {
    Reset(kDisk);
    return KVR_ERR_FILE_OPEN;
  }
  const std::string osPath = platform::ToOsPath(converted.CStr());
  FILE* f = kind == kWrite ? platform::OpenReplacement(osPath, &replacement)
                           : platform::OpenFile(osPath, kModeTexts[kind]);
  if (!f) {
    Reset(kDisk);
    return KVR_ERR_FILE_OPEN;
  }
  file = f;
  open = true;
  openKind = kind;
  path = converted;
  writeFailed = false;
  readSize = kind == kRead ? platform::SizeOfOpenFile(f) : -1;
  return 0;
}

int CKVRFile::Close() {
  int status = 0;
  if (file) {
    if (platform::FlushFile(file) != 0) status = KVR_ERR_FILE_IO;
    if (platform::CloseFile(file) != 0) status = KVR_ERR_FILE_IO;
    file = nullptr;
  }
  if (writeFailed) status = KVR_ERR_FILE_IO;
  writeFailed = false;
  if (status == 0 && t_pendingWrites != nullptr && !replacement.temporary.empty()) {
    try {
      t_pendingWrites->m_files.push_back(std::move(replacement));
      replacement = platform::ReplacementFile();
    } catch (...) {
      status = KVR_ERR_FILE_IO;  // out of memory to keep it: the file goes
      platform::FinishReplacement(&replacement, false);
    }
  } else if (!platform::FinishReplacement(&replacement, status == 0)) {
    status = KVR_ERR_FILE_IO;
  }
  Reset(mode);
  return status;
}

int CKVRFile::LoadToMemory() {
  if (mode != kDisk || !file) return KVR_ERR_FILE_IO;
  // The size comes from the open handle, in 64 bits: a file larger than the
  // buffer can hold is refused rather than loaded in part.
  const int64_t total = platform::SizeOfOpenFile(file);
  const int64_t at = platform::TellFile(file);
  if (total < 0 || at < 0) return KVR_ERR_FILE_IO;
  const uint64_t n = total > at ? static_cast<uint64_t>(total - at) : 0;
  if (n > CKVRMemBuffer::kMaxSize) return KVR_ERR_FILE_IO;
  return memory.LoadFromFile(file, n);
}

int CKVRFile::OpenMemoryForRead() {
  if (memory.GetSize() == 0) return KVR_ERR_NO_DATA;
  if (file) Close();
  mode = kMemory;
  open = true;
  openKind = 0;
  memory.position = 0;
  return 0;
}

int64_t CKVRFile::GetSize() const {
  if (mode == kMemory) return memory.GetSize();
  // Under its temporary name the file being written is not yet at the path.
  if (file && !replacement.temporary.empty()) {
    const int64_t size = platform::SizeOfOpenFile(file);
    return size >= 0 ? size : KVR_ERR_FILE_IO;
  }
  return GetFileSizeOfPath(path);
}

CKVRTimeStamp CKVRFile::GetWriteTime() const { return GetFileWriteTime(path); }

int64_t CKVRFile::Tell() const {
  if (mode == kMemory) return memory.GetPosition();
  return file ? platform::TellFile(file) : -1;
}

uint64_t CKVRFile::BytesLeft() const {
  if (!open) return 0;
  int64_t size = 0;
  if (mode == kMemory) {
    size = memory.GetSize();
  } else if (!file) {
    return 0;
  } else {
    size = readSize >= 0 ? readSize : platform::SizeOfOpenFile(file);
  }
  const int64_t pos = Tell();
  if (size < 0 || pos < 0 || pos >= size) return 0;
  return static_cast<uint64_t>(size - pos);
}

bool CKVRFile::IsEof() const {
  if (mode == kMemory) return memory.GetPosition() > memory.GetSize();
  return file ? feof_unlocked(file) != 0 : true;
}

size_t CKVRFile::ReadBytes(void* dst, size_t n) {
  size_t got = 0;
  if (mode == kMemory)
    got = memory.Read(dst, 1, n);
  else if (file)
    got = platform::ReadFile(dst, 1, n, file);
  g_workCount.bytesRead += got;
  return got;
}

void CKVRFile::NoteWrite(size_t wanted, size_t written) noexcept {
  if (written < wanted) writeFailed = true;
}

size_t CKVRFile::WriteBytesSlow(const void* src, size_t n) {
  if (n == 0) return 0;
  size_t written = 0;
  if (mode == kMemory)
    written = memory.Write(src, 1, n);
  else if (file)
    written = platform::WriteFile(src, 1, n, file);
  NoteWrite(n, written);
  return written;
}

int64_t CKVRFile::Seek(int64_t offset, int origin) {
  if (mode == kMemory) {
    const int64_t size = memory.GetSize();
    int64_t base = 0;
    if (origin == 1)
      base = memory.GetPosition();
    else if (origin == 2)
      base = size;
    // Taken unsigned: a target before the start ends at the size as well, and
    // so does an offset from a damaged file that passes the 64-bit range.
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) target = size;
    memory.Seek(static_cast<uint64_t>(target));
    return size;
  }
  if (!file || origin < 0 || origin > 2) return -1;
  const int result = platform::SeekFile(file, offset, origin);
  // A seek first flushes the buffered output; when it fails on a file being
  // written, those bytes are lost, and Close must not report success.
  if (result != 0 && openKind != kRead) writeFailed = true;
  return result;
}

int CKVRFile::ReadString(CKVRString& out, int n) {
  if (n <= 0) {
    out.Clear();
    return 0;
  }
  if (mode == kMemory) {
    if (memory.position >= memory.size) {
      out.Clear();
      memory.StepBeyondEnd();
      return KVR_ERR_END_OF_DATA;
    }
    const uint32_t k = std::min<uint32_t>(static_cast<uint32_t>(n), memory.size - memory.position);
    out.Assign(reinterpret_cast<const char*>(memory.data + memory.position), static_cast<int>(k));
    memory.position += k;
    g_workCount.bytesRead += k;
    return 0;
  }
  if (!file) {
    out.Clear();
    return KVR_ERR_END_OF_DATA;
  }
  // Read in bounded chunks, so that a length taken from a damaged file
  // allocates no more than the file holds.
  constexpr size_t kChunk = size_t{1} << 20;
  size_t got = 0;
  if (static_cast<size_t>(n) <= kChunk) {
    out.SetLength(n);
    got = platform::ReadFile(&out.At(0), 1, static_cast<size_t>(n), file);
    if (got == 0)
      out.Clear();
    else if (got < static_cast<size_t>(n))
      out.Truncate(static_cast<int>(got));
  } else {
    std::string text;
    while (got < static_cast<size_t>(n)) {
      const size_t want = std::min(kChunk, static_cast<size_t>(n) - got);
      text.resize(got + want);
      const size_t k = platform::ReadFile(text.data() + got, 1, want, file);
      got += k;
      if (k < want) break;
    }
    text.resize(got);
    AssignText(out, text);
  }
  g_workCount.bytesRead += got;
  return got < static_cast<size_t>(n) ? KVR_ERR_END_OF_DATA : 0;
}

int CKVRFile::ReadLineFromDisk(CKVRString& out) {
  // The bytes are scanned in the C runtime's buffer; the byte-wise path takes
  // over for a backslash and for refilling.
  thread_local std::string line;
  line.clear();
  for (;;) {
    const uint8_t* p;
    const size_t avail = platform::BufferedForRead(file, &p);
    if (avail > 0) {
      const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(p, '\n', avail));
      const size_t span = lf ? static_cast<size_t>(lf - p) : avail;
      const uint8_t* bs = static_cast<const uint8_t*>(std::memchr(p, '\\', span));
      if (!bs) {
        line.append(reinterpret_cast<const char*>(p), span);
        platform::ConsumeBuffered(file, lf ? span + 1 : span);
        if (lf) break;
        continue;
      }
      line.append(reinterpret_cast<const char*>(p), static_cast<size_t>(bs - p));
      platform::ConsumeBuffered(file, static_cast<size_t>(bs - p));
    }
    const int c = getc_unlocked(file);
    if (c == EOF || c == '\n') break;
    if (c != '\\') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    // A backslash before LF or CR LF joins the next line; before a CR and
    // anything else it stays and the CR is dropped. The byte after that is
    // read again as an ordinary one.
    int next = getc_unlocked(file);
    if (next == '\n') continue;
    if (next == '\r') {
      next = getc_unlocked(file);
      if (next == '\n') continue;
    }
    line.push_back('\\');
    if (next == EOF) break;
    ungetc(next, file);
  }
  AssignText(out, line);
  Release(line);
  return (feof_unlocked(file) || ferror_unlocked(file)) ? KVR_ERR_END_OF_DATA : 0;
}

int CKVRFile::ReadLine(CKVRString& out, bool trim) {
  int status;
  if (mode == kMemory) {
    memory.ReadLine(out);
    status = memory.position <= memory.size ? 0 : KVR_ERR_END_OF_DATA;
  } else if (file) {
    status = ReadLineFromDisk(out);
  } else {
    out.Clear();
    status = KVR_ERR_END_OF_DATA;
  }
  g_workCount.bytesRead += static_cast<uint64_t>(out.GetLength()) + 1;
  if (trim)
    out.TrimRight();
  else
    out += '\n';
  return status;
}

int CKVRFile::ReadZStringFromDisk(CKVRString& out) {
  thread_local std::string text;
  text.clear();
  for (;;) {
    const uint8_t* p;
    const size_t avail = platform::BufferedForRead(file, &p);
    if (avail > 0) {
      const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(p, 0, avail));
      const size_t span = zero ? static_cast<size_t>(zero - p) : avail;
      text.append(reinterpret_cast<const char*>(p), span);
      platform::ConsumeBuffered(file, zero ? span + 1 : span);
      if (zero) break;
      continue;
    }
    const int c = getc_unlocked(file);
    if (c == EOF || c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  AssignText(out, text);
  Release(text);
  return (feof_unlocked(file) || ferror_unlocked(file)) ? KVR_ERR_END_OF_DATA : 0;
}

int CKVRFile::ReadZString(CKVRString& out) {
  int status;
  if (mode == kMemory) {
    memory.ReadZString(out);
    status = memory.position <= memory.size ? 0 : KVR_ERR_END_OF_DATA;
  } else if (file) {
    status = ReadZStringFromDisk(out);
  } else {
    out.Clear();
    return KVR_ERR_END_OF_DATA;
  }
  g_workCount.bytesRead += static_cast<uint64_t>(out.GetLength()) + 1;
  return status;
}

int CKVRFile::ReadAll(CKVRMemBuffer& out, uint32_t sizeHint) {
  if (&out == &memory) {
    // The content is already where it is asked for.
    memory.position = 0;
    return 0;
  }
  out.size = 0;
  out.position = 0;
  uint64_t reserve = sizeHint;
  if (reserve == 0 && mode == kDisk && file) {
    // One block for the rest of the file instead of many small growths.
    const int64_t total = platform::SizeOfOpenFile(file);
    const int64_t at = platform::TellFile(file);
    if (total > at && at >= 0) reserve = static_cast<uint64_t>(total - at) + kReadAllChunk;
    // Too large for a memory buffer: refused before anything is allocated.
    if (reserve > CKVRMemBuffer::kMaxSize) return KVR_ERR_FILE_IO;
  }
  if (reserve) out.Reserve(static_cast<uint32_t>(std::min<uint64_t>(reserve, CKVRMemBuffer::kMaxSize)));
  for (;;) {
    if (!out.EnsureCapacity(static_cast<uint64_t>(out.size) + kReadAllChunk)) {
      out.position = 0;
      return KVR_ERR_FILE_IO;
    }
    const size_t got = ReadBytes(out.data + out.size, kReadAllChunk);
    out.size += static_cast<uint32_t>(got);
    if (got < kReadAllChunk) break;
  }
  out.position = 0;
  return 0;
}

void CKVRFile::WriteString(const CKVRString& s) {
  if (s.GetLength() > 0) WriteBytes(s.CStr(), static_cast<size_t>(s.GetLength()));
}

int CKVRFile::WriteText(const char* text) {
  if (!text || !*text) return 0;
  return static_cast<int>(WriteBytes(text, std::strlen(text)));
}

int64_t CKVRFile::WriteBuffer(const CKVRMemBuffer& buffer) {
  if (buffer.GetSize() == 0) return 0;
  if (mode == kMemory) {
    if (&buffer == &memory) {
      const CKVRMemBuffer copy(buffer);
      return static_cast<int64_t>(WriteBytes(copy.GetData(), copy.GetSize()));
    }
    return static_cast<int64_t>(WriteBytes(buffer.GetData(), buffer.GetSize()));
  }
  const int status = file ? buffer.SaveToFile(file) : KVR_ERR_FILE_IO;
  if (status != 0) writeFailed = true;
  return status;
}
