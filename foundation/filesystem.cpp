/*
 * Answers questions about one path from a single status query, and builds on them to create a
 * chain of directories and to find a file whatever the case of its name. Paths are searched and
 * cut at '\', and converted only for the call to the operating system.
 */
#include "foundation/filesystem.h"

#include "foundation/status.h"
#include "platform/filetime.h"
#include "platform/posix_fs.h"

namespace {

// status may be null when only the existence matters.
bool StatOf(const CKVRString& path, platform::FileStatus* status) {
  return platform::StatPath(platform::ToOsPath(path.CStr()), status);
}

}  // namespace

bool FileExists(const CKVRString& path) { return StatOf(path, nullptr); }

bool IsDirectory(const CKVRString& path) {
  platform::FileStatus s;
  return StatOf(path, &s) && s.isDirectory;
}

bool IsFile(const CKVRString& path) {
  platform::FileStatus s;
  return StatOf(path, &s) && !s.isDirectory;
}

CKVRTimeStamp GetFileWriteTime(const CKVRString& path) {
  platform::FileStatus s;
  FILETIME utc;
  if (StatOf(path, &s))
    utc = platform::UnixTimeToFileTime(s.lastWriteTime.seconds, s.lastWriteTime.nanoseconds);
  FILETIME local = utc;
  // A zero time stands for a path that was not found. It is not shifted to the local zone, so the
  // result stays exactly 1601-01-01 00:00.
  if (utc.dwLowDateTime || utc.dwHighDateTime) platform::FileTimeToLocalFileTime(&utc, &local);
  SYSTEMTIME parts;
  platform::FileTimeToSystemTime(&local, &parts);
  // Milliseconds are dropped: whole seconds.
  return CKVRTimeStamp(static_cast<short>(parts.wYear), static_cast<short>(parts.wMonth),
                       static_cast<short>(parts.wDay), static_cast<short>(parts.wHour),
                       static_cast<short>(parts.wMinute), static_cast<double>(parts.wSecond));
}

int64_t GetFileSizeOfPath(const CKVRString& path) {
  platform::FileStatus s;
  if (!StatOf(path, &s)) return KVR_ERR_FILE_IO;
  return s.isDirectory ? 0 : static_cast<int64_t>(s.size);
}

bool CreateDirectoryPath(const CKVRString& path) {
  const CKVRString dir = path.ToDirectoryPath();
  const char* text = dir.CStr();
  const int length = dir.GetLength();
  int from = 0;
  // A network path starts behind the server name: the first prefix tried is
  // the server with its share.
  if (length > 2 && text[0] == '\\' && text[1] == '\\') {
    // For "\\srv\share\dir\" this finds index 5, so the search goes on at 6 and the first prefix
    // is "\\srv\share". A server name with nothing behind it is refused.
    from = dir.FindChar('\\', 2);
    if (from < 0) return false;
    from += 1;
  }
  // Below a missing directory nothing can exist, so after the first miss the status queries stop
  // and each further prefix is created.
  bool creating = false;
  for (int i = dir.FindChar('\\', from); i >= 0; i = dir.FindChar('\\', i + 1)) {
    // The empty prefix (Linux root) and a lone '\' are no directories to make.
    if (i == 0 || (i == 1 && text[0] == '\\')) continue;
    const CKVRString prefix = dir.Left(i);
    if (!creating) {
      platform::FileStatus s;
      if (StatOf(prefix, &s)) {
        if (!s.isDirectory) return false;
        continue;
      }
      creating = true;
    }
    if (!platform::MakeDirectory(platform::ToOsPath(prefix.CStr()))) return false;
  }
  return true;
}

bool FindPartnerFile(const CKVRString& path, CKVRString& found) {
  if (IsFile(path)) {
    found = path;
    return true;
  }
  const CKVRString prepared = path.ToBackslashes();
  const int slash = prepared.ReverseFindChar('\\');
  CKVRString wanted = slash < 0 ? prepared : prepared.Mid(slash + 1);
  // A path that ends in '\' names no file.
  if (wanted.GetLength() == 0) return false;
  wanted.MakeUpper();
  // The directory as written, with its separator; the current one for a
  // bare name.
  const CKVRString prefix = slash < 0 ? CKVRString() : prepared.Left(slash + 1);
  std::vector<std::string> names;
  if (!platform::ListDirectory(platform::ToOsPath(slash < 0 ? "." : prefix.CStr()), &names)) return false;
  for (const std::string& name : names) {
    CKVRString upper;
    upper.Assign(name.data(), static_cast<int>(name.size()));
    // Built before the name is upper-cased, so found receives the spelling on disk.
    const CKVRString candidate = prefix + upper;
    upper.MakeUpper();
    // Only a name that matches costs a status query; a directory of that name is passed over and
    // the search goes on.
    if (upper == wanted && IsFile(candidate)) {
      found = candidate;
      return true;
    }
  }
  return false;
}
