#include "foundation/dir_scanner.h"

#include <string>

#include "platform/filetime.h"
#include "platform/posix_fs.h"

namespace {

CKVRTimeStamp UtcStampOf(const platform::FileTimeValue& t) {
  const FILETIME ft = platform::UnixTimeToFileTime(t.seconds, t.nanoseconds);
  CKVRTimeStamp stamp;
  stamp.SetFromFileTime(&ft);
  return stamp;
}

}  // namespace

int CKVRDirScanner::List(const CKVRString& dir, const CKVRString& patternList, int depthLimit,
                         bool includeDirs, bool includeFiles) {
  directory = dir.ToDirectoryPath();
  patternText = patternList.GetLength() ? patternList : CKVRString("*");
  patterns.clear();
  const char* text = patternText.CStr();
  int start = 0;
  for (int i = 0; i <= patternText.GetLength(); ++i) {
    if (i == patternText.GetLength() || text[i] == ';') {
      // A trailing ';' adds nothing; an empty piece in between stays and
      // matches no name.
      if (i < patternText.GetLength() || i > start)
        patterns.push_back(i > start ? patternText.Mid(start, i - start) : CKVRString());
      start = i + 1;
    }
  }
  maxDepth = depthLimit;
  ClearEntries();
  ScanDirectory(directory, 0, includeDirs, includeFiles);
  return 0;
}

CKVRDirEntry* CKVRDirScanner::GetEntry(unsigned i) const noexcept {
  return i < entries.size() ? entries[i].get() : nullptr;
}

bool CKVRDirScanner::MatchesAnyPattern(const CKVRString& name) const {
  for (const CKVRString& p : patterns) {
    if (p.GetLength() > 0 && name.MatchWildcard(p)) return true;
  }
  return false;
}

void CKVRDirScanner::ScanDirectory(const CKVRString& dir, int depth, bool includeDirs, bool includeFiles) {
  std::string osDir = platform::ToOsPath(dir.CStr());
  std::vector<std::string> names;
  if (!platform::ListDirectory(osDir, &names)) return;
  if (!osDir.empty() && osDir.back() != '/') osDir.push_back('/');
  for (const std::string& osName : names) {
    // The name goes to the operating system as it is: a '\' in it is part of
    // the name, not a separator.
    platform::FileStatus st;
    if (!platform::StatPath(osDir + osName, &st, false)) continue;
    // Pipes, sockets and devices, also behind a link, are neither files nor
    // directories: a directory run that opened one could wait for ever.
    platform::FileStatus target;
    if (st.isSpecial ||
        (st.isSymlink && platform::StatPath(osDir + osName, &target, true) && target.isSpecial))
      continue;
    const CKVRString name(osName.c_str());
    const bool isDir = st.isDirectory;
    if (isDir ? !includeDirs && depth >= maxDepth : !includeFiles || !MatchesAnyPattern(name)) continue;
    auto entry = std::make_unique<CKVRDirEntry>();
    entry->name = name;
    entry->directory = dir;
    const uint64_t size = isDir ? 0 : st.size;  // a directory search gives 0 for directories
    entry->sizeLow = static_cast<uint32_t>(size);
    entry->sizeHigh = static_cast<uint32_t>(size >> 32);
    entry->flags = (isDir ? CKVRDirEntry::kDirectory : CKVRDirEntry::kFile) |
                   (st.isReadOnly ? CKVRDirEntry::kReadOnly : 0);
    entry->depth = depth;
    entry->creationTime = UtcStampOf(st.creationTime);
    entry->lastWriteTime = UtcStampOf(st.lastWriteTime);
    entry->lastAccessTime = UtcStampOf(st.lastAccessTime);
    if (!isDir) {
      entries.push_back(std::move(entry));
      continue;
    }
    if (includeDirs) entries.push_back(std::move(entry));
    // A directory whose name holds '\' cannot be entered by a '\' path.
    if (depth < maxDepth && name.FindChar('\\') < 0)
      ScanDirectory(dir + name + "\\", depth + 1, includeDirs, includeFiles);
  }
}
