// POSIX file-system services behind the path queries, the directory scanner
// and the file stream. Paths handed in here are already in the operating
// system's form ('/' separators, see ToOsPath); everything above this layer
// keeps the '\' form.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The system path ('\' separators) in the form the operating system takes.
std::string ToOsPath(std::string_view systemPath);

// A file time as seconds and nanoseconds since 1970-01-01 UTC.
struct FileTimeValue {
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
};

struct FileStatus {
  bool isDirectory = false;
  bool isReadOnly = false;  // no write permission bit set at all
  // A pipe, socket or device: neither file nor directory, and opening one
  // for reading can wait for ever.
  bool isSpecial = false;
  bool isSymlink = false;  // only when links are not followed
  uint64_t size = 0;
  FileTimeValue creationTime;  // birth time where the file system keeps one, else the change time
  FileTimeValue lastWriteTime;
  FileTimeValue lastAccessTime;
};

// Status of osPath; followLinks false inspects a symbolic link itself.
bool StatPath(const std::string& osPath, FileStatus* status, bool followLinks = true);

// Creates one directory (mode 0777 before the umask).
bool MakeDirectory(const std::string& osPath);

// Removes one file.
bool RemoveFile(const std::string& osPath);

// Names in osPath without "." and "..", sorted by byte order; false when the
// directory cannot be read.
bool ListDirectory(const std::string& osPath, std::vector<std::string>* names);

// Buffered C runtime files. Every stream of the system goes through these, so
// that tests can make opening, writing, flushing or closing fail.
FILE* OpenFile(const std::string& osPath, const char* modeText);
int CloseFile(FILE* file);  // 0, or EOF when the close (and its final flush) failed
size_t WriteFile(const void* src, size_t itemSize, size_t count, FILE* file);
int FlushFile(FILE* file);  // 0 or EOF
size_t ReadFile(void* dst, size_t itemSize, size_t count, FILE* file);
int SeekFile(FILE* file, int64_t offset, int origin);  // 0 on success
int64_t TellFile(FILE* file);                          // -1 on failure
// Size of an open file from its handle (independent of its path); -1 on failure.
int64_t SizeOfOpenFile(FILE* file);

// A destination written under a temporary name in its own directory and put
// in the destination's place only once it is complete, so that no failed or
// killed run leaves a partial file under the destination's name and an
// existing destination is never half overwritten.
struct ReplacementFile {
  std::string target;     // the file that the temporary one replaces
  std::string temporary;  // empty while none is open, and for a destination written in place
};

// Opens a new file for writing ("wb") that is to replace osPath, or null
// (errno tells why). The temporary file gets the permissions that osPath
// has, or those that a new file gets; a symbolic link is followed, so that
// the link stays. A destination that is a device or a pipe, or one in a
// directory where no file can be made, is written in place as before; a
// destination that exists but may not be written is refused, as opening it
// would be. Goes through the open hook when one is installed.
FILE* OpenReplacement(const std::string& osPath, ReplacementFile* replacement);
// Creates the temporary file alone: its descriptor, or -1.
int CreateReplacement(const std::string& osPath, ReplacementFile* replacement);
// After the file was closed: renames the temporary file over the target when
// complete is set and removes it otherwise. True when the target now holds
// the complete file.
bool FinishReplacement(ReplacementFile* replacement, bool complete);
// Whether a file name (without its directory) has the form of a temporary
// file that OpenReplacement makes: one a killed run may have left behind.
bool IsReplacementName(std::string_view name);

// Test seam: while hooks are installed, each non-null hook replaces the real
// call. Pass nullptr to restore the real calls.
struct FileHooks {
  FILE* (*open)(const char* osPath, const char* modeText) = nullptr;
  int (*close)(FILE* file) = nullptr;
  size_t (*write)(const void* src, size_t itemSize, size_t count, FILE* file) = nullptr;
  int (*flush)(FILE* file) = nullptr;
};
void SetFileHooks(const FileHooks* hooks);

inline std::atomic<const FileHooks*> g_fileHooks{nullptr};
inline bool FileHooksInstalled() noexcept { return g_fileHooks.load(std::memory_order_relaxed) != nullptr; }

// Fast paths for small transfers: they copy straight from or into the C
// runtime's buffer when it holds the bytes or the room (the same test that
// getc_unlocked and putc_unlocked make), and otherwise fall back to the calls
// above. Both return the number of bytes moved.
inline size_t ReadFileBytes(void* dst, size_t n, FILE* file) {
#ifdef __GLIBC__
  if (static_cast<size_t>(file->_IO_read_end - file->_IO_read_ptr) >= n) {
    std::memcpy(dst, file->_IO_read_ptr, n);
    file->_IO_read_ptr += n;
    return n;
  }
#endif
  return ReadFile(dst, 1, n, file);
}

inline size_t WriteFileBytes(const void* src, size_t n, FILE* file) {
#ifdef __GLIBC__
  if (static_cast<size_t>(file->_IO_write_end - file->_IO_write_ptr) >= n && !FileHooksInstalled()) {
    std::memcpy(file->_IO_write_ptr, src, n);
    file->_IO_write_ptr += n;
    return n;
  }
#endif
  return WriteFile(src, 1, n, file);
}

// The bytes that the C runtime holds buffered for reading (0 when the next
// read must refill), and consuming some of them; for scanning lines in place.
inline size_t BufferedForRead(FILE* file, const uint8_t** bytes) {
#ifdef __GLIBC__
  *bytes = reinterpret_cast<const uint8_t*>(file->_IO_read_ptr);
  return static_cast<size_t>(file->_IO_read_end - file->_IO_read_ptr);
#else
  *bytes = nullptr;
  return 0;
#endif
}

inline void ConsumeBuffered(FILE* file, size_t n) {
#ifdef __GLIBC__
  file->_IO_read_ptr += n;
#else
  (void)file;
  (void)n;
#endif
}

}  // namespace platform
