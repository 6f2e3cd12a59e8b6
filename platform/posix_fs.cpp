/*
 * Wraps Linux file calls for paths in '/' form: status, directory creation and listing, file
 * removal and buffered streams. Failures come back as false, null, EOF or -1 and no exception is
 * raised for them here. Opening, closing, writing and flushing first consult a shared hook table,
 * and a hook that is set replaces the real call completely; reading, seeking and telling go
 * straight to the C runtime.
 */
#include "platform/posix_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

namespace {

FileTimeValue FromTimestamp(const struct statx_timestamp& t) {
  return FileTimeValue{static_cast<int64_t>(t.tv_sec), static_cast<int32_t>(t.tv_nsec)};
}

}  // namespace

std::string ToOsPath(std::string_view systemPath) {
  std::string os(systemPath);
  std::replace(os.begin(), os.end(), '\\', '/');
  return os;
}

bool StatPath(const std::string& osPath, FileStatus* status, bool followLinks) {
  if (osPath.empty()) return false;
  // statx is used because plain stat has no field for the birth time.
  struct statx sx {};
  const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
  const unsigned mask =
      STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME;
  if (statx(AT_FDCWD, osPath.c_str(), flags, mask, &sx) != 0) return false;
  FileStatus s;
  s.isDirectory = S_ISDIR(sx.stx_mode);
  s.isSymlink = S_ISLNK(sx.stx_mode);
  s.isSpecial = !S_ISREG(sx.stx_mode) && !s.isDirectory && !s.isSymlink;
  // Judged by the mode bits alone, not by what the calling process may do: 0444 counts as
  // read-only, 0464 does not because the group may write.
  s.isReadOnly = (sx.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  s.size = sx.stx_size;
  s.lastWriteTime = FromTimestamp(sx.stx_mtime);
  s.lastAccessTime = FromTimestamp(sx.stx_atime);
  // The returned mask tells whether the file system supplied a birth time; without that bit
  // stx_btime holds no usable value.
  s.creationTime = (sx.stx_mask & STATX_BTIME) ? FromTimestamp(sx.stx_btime) : FromTimestamp(sx.stx_ctime);
  // A null status is allowed, which turns the call into a plain test for existence.
  if (status) *status = s;
  return true;
}

bool MakeDirectory(const std::string& osPath) { return !osPath.empty() && mkdir(osPath.c_str(), 0777) == 0; }

bool RemoveFile(const std::string& osPath) { return !osPath.empty() && unlink(osPath.c_str()) == 0; }

bool ListDirectory(const std::string& osPath, std::vector<std::string>* names) {
  // Cleared before the directory is opened, so a failed call leaves an empty list and not the
  // names of an earlier one.
  names->clear();
  // An empty path lists the current directory here, while the other path calls in this layer
  // reject it.
  DIR* dir = opendir(osPath.empty() ? "." : osPath.c_str());
  if (!dir) return false;
  while (const struct dirent* e = readdir(dir)) {
    const std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    names->emplace_back(n);
  }
  closedir(dir);
  // std::string compares bytes as unsigned: the byte order of the names.
  std::sort(names->begin(), names->end());
  return true;
}

FILE* OpenFile(const std::string& osPath, const char* modeText) {
  // The table pointer is loaded once, so the null test and the call use the same table even if
  // another thread swaps it. The hook runs before the check for an empty path and so sees such
  // paths too.
  if (const FileHooks* h = g_fileHooks.load(); h && h->open) return h->open(osPath.c_str(), modeText);
  if (osPath.empty()) return nullptr;
  FILE* f = std::fopen(osPath.c_str(), modeText);
  if (!f) return nullptr;
  // A directory opens for reading on Linux, but it is no file.
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

int CloseFile(FILE* file) {
  // Closing a null stream counts as success and does not reach the hook.
  if (!file) return 0;
  if (const FileHooks* h = g_fileHooks.load(); h && h->close) return h->close(file);
  return std::fclose(file) == 0 ? 0 : EOF;
}

size_t WriteFile(const void* src, size_t itemSize, size_t count, FILE* file) {
  if (const FileHooks* h = g_fileHooks.load(std::memory_order_relaxed); h && h->write)
    return h->write(src, itemSize, count, file);
  // The unlocked variant does not take the stream's lock, so two threads must not use the same
  // FILE at once without a lock of their own. The same holds for ReadFile.
  return fwrite_unlocked(src, itemSize, count, file);
}

int FlushFile(FILE* file) {
  if (const FileHooks* h = g_fileHooks.load(); h && h->flush) return h->flush(file);
  return std::fflush(file) == 0 ? 0 : EOF;
}

size_t ReadFile(void* dst, size_t itemSize, size_t count, FILE* file) {
  return fread_unlocked(dst, itemSize, count, file);
}

int SeekFile(FILE* file, int64_t offset, int origin) {
  return fseeko(file, static_cast<off_t>(offset), origin);
}

int64_t TellFile(FILE* file) { return static_cast<int64_t>(ftello(file)); }

int64_t SizeOfOpenFile(FILE* file) {
  struct stat st {};
  // The null test comes first because fileno needs a real stream. The size is what the system
  // knows, so bytes still in the stream's write buffer are not counted until a flush.
  if (!file || fstat(fileno(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Only the pointer is stored, so the table must stay alive until other hooks or nullptr replace
// it.
void SetFileHooks(const FileHooks* hooks) { g_fileHooks.store(hooks); }

}  // namespace platform
