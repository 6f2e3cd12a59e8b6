// POSIX file-system services behind the path queries, the directory scanner
// and the file stream. Paths handed in here are already in the operating
// system's form ('/' separators, see ToOsPath); everything above this layer
// keeps the '\' form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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
  bool isReadOnly = false; // no write permission bit set at all
  uint64_t size = 0;
  FileTimeValue creationTime;   // birth time where the file system keeps one, else the change time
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
int CloseFile(FILE* file); // 0, or EOF when the close (and its final flush) failed
size_t WriteFile(const void* src, size_t itemSize, size_t count, FILE* file);
int FlushFile(FILE* file); // 0 or EOF
size_t ReadFile(void* dst, size_t itemSize, size_t count, FILE* file);
int SeekFile(FILE* file, int64_t offset, int origin); // 0 on success
int64_t TellFile(FILE* file);                         // -1 on failure
// Size of an open file from its handle (independent of its path); -1 on failure.
int64_t SizeOfOpenFile(FILE* file);

// Test seam: while hooks are installed, each non-null hook replaces the real
// call. Pass nullptr to restore the real calls.
struct FileHooks {
  FILE* (*open)(const char* osPath, const char* modeText) = nullptr;
  int (*close)(FILE* file) = nullptr;
  size_t (*write)(const void* src, size_t itemSize, size_t count, FILE* file) = nullptr;
  int (*flush)(FILE* file) = nullptr;
};
void SetFileHooks(const FileHooks* hooks);

} // namespace platform
