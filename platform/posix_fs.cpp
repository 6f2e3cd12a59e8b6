#include "platform/posix_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

FileTimeValue FromTimestamp(const struct statx_timestamp& t) {
  return FileTimeValue{static_cast<int64_t>(t.tv_sec), static_cast<int32_t>(t.tv_nsec)};
}

// Numbers the temporary files of the process, so that threads writing into
// one directory never pick the same name.
std::atomic<unsigned> g_replacementNumber{0};

// The directory part of a path with its '/', empty for a bare name.
std::string DirectoryPrefix(const std::string& osPath) {
  const size_t slash = osPath.rfind('/');
  return slash == std::string::npos ? std::string() : osPath.substr(0, slash + 1);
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

// Temporary files are named prefix, process id, '-', number, suffix.
constexpr std::string_view kReplacementPrefix = ".ombra-";
constexpr std::string_view kReplacementSuffix = ".tmp";

bool IsReplacementName(std::string_view name) {
  if (name.size() <= kReplacementPrefix.size() + kReplacementSuffix.size() ||
      !name.starts_with(kReplacementPrefix) || !name.ends_with(kReplacementSuffix))
    return false;
  const std::string_view middle = name.substr(
      kReplacementPrefix.size(), name.size() - kReplacementPrefix.size() - kReplacementSuffix.size());
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == middle.size()) return false;
  for (size_t i = 0; i < middle.size(); ++i)
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return false;
  return true;
}

int CreateReplacement(const std::string& osPath, ReplacementFile* replacement) {
  replacement->target = osPath;
  replacement->temporary.clear();
  if (osPath.empty()) {
    errno = ENOENT;
    return -1;
  }
  struct stat existing {};
  const bool exists = ::stat(osPath.c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    // A device or a pipe takes the bytes as they come; there is nothing to
    // put in its place.
    if (!S_ISREG(existing.st_mode)) return ::open(osPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (::access(osPath.c_str(), W_OK) != 0) return -1;
    struct stat link {};
    if (::lstat(osPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      if (char* real = ::realpath(osPath.c_str(), nullptr)) {
        replacement->target = real;
        std::free(real);
      }
    }
  }
  const std::string directory = DirectoryPrefix(replacement->target);
  const std::string stem = directory + std::string(kReplacementPrefix) + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary =
        stem + std::to_string(g_replacementNumber.fetch_add(1)) + std::string(kReplacementSuffix);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // The replacement keeps what the destination had: owner, group and
      // mode, set in that order because a change of owner clears set-id bits.
      if (exists) {
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
          // Only the owner's own groups may be given; the file stays the writer's.
        }
        ::fchmod(fd, existing.st_mode & 07777);
      }
      replacement->temporary = std::move(temporary);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  // No file can be made beside the destination (a directory without write
  // permission that holds a writable file): written in place.
  replacement->target = osPath;
  return ::open(osPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

FILE* OpenReplacement(const std::string& osPath, ReplacementFile* replacement) {
  const int fd = CreateReplacement(osPath, replacement);
  if (fd < 0) {
    replacement->target.clear();
    return nullptr;
  }
  FILE* f = nullptr;
  if (const FileHooks* h = g_fileHooks.load(); h && h->open) {
    ::close(fd);
    f = h->open(replacement->temporary.empty() ? replacement->target.c_str() : replacement->temporary.c_str(),
                "wb");
  } else {
    f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
  }
  if (!f) {
    const int error = errno;
    FinishReplacement(replacement, false);
    errno = error;
  }
  return f;
}

bool FinishReplacement(ReplacementFile* replacement, bool complete) {
  bool done = complete;
  if (!replacement->temporary.empty()) {
    done = complete && ::rename(replacement->temporary.c_str(), replacement->target.c_str()) == 0;
    if (!done) ::unlink(replacement->temporary.c_str());
  } else if (!complete && !replacement->target.empty()) {
    // Written in place: a partial file goes, a device or a pipe stays.
    struct stat st {};
    if (::stat(replacement->target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      ::unlink(replacement->target.c_str());
  }
  replacement->target.clear();
  replacement->temporary.clear();
  return done;
}

// Only the pointer is stored, so the table must stay alive until other hooks or nullptr replace
// it.
void SetFileHooks(const FileHooks* hooks) { g_fileHooks.store(hooks); }

}  // namespace platform
