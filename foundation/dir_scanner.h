// CKVRDirScanner: a directory listing, optionally recursive, filtered by
// ';'-separated file-name patterns, into owned CKVRDirEntry records. Entries
// come sorted by name (byte order) so that directory runs repeat; a directory
// comes before its contents.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/kvrstring.h"
#include "foundation/timestamp.h"

class CKVRDirEntry {
 public:
  static constexpr uint32_t kFile = 1;
  static constexpr uint32_t kDirectory = 2;
  static constexpr uint32_t kReadOnly = 4;

  CKVRString GetName() const { return name; }
  CKVRString GetFullPath() const { return directory + name; }
  bool IsDirectory() const noexcept { return (flags & kDirectory) != 0; }

  CKVRString name;       // without directory; kept as the file system gives it
  CKVRString directory;  // the directory searched, ending with '\'
  uint32_t sizeLow = 0;
  uint32_t sizeHigh = 0;
  uint32_t flags = 0;          // kFile or kDirectory, plus kReadOnly
  int depth = 0;               // 0 in the listed directory, one more per level below
  CKVRTimeStamp creationTime;  // UTC, whole seconds
  CKVRTimeStamp lastWriteTime;
  CKVRTimeStamp lastAccessTime;
};

class CKVRDirScanner {
 public:
  CKVRDirScanner() = default;
  CKVRDirScanner(const CKVRDirScanner&) = delete;
  CKVRDirScanner& operator=(const CKVRDirScanner&) = delete;

  // Lists dir: files whose names match one of the patterns ("*" when empty;
  // an empty piece between two ';' matches nothing), directories when
  // includeDirs is set, descending while the depth is below maxDepth. A
  // directory that cannot be read gives no entries. Returns 0.
  int List(const CKVRString& dir, const CKVRString& patternList, int maxDepth, bool includeDirs,
           bool includeFiles);
  unsigned GetCount() const noexcept { return static_cast<unsigned>(entries.size()); }
  // Entry i, or null past the end.
  CKVRDirEntry* GetEntry(unsigned i) const noexcept;
  void ClearEntries() noexcept { entries.clear(); }
  // One level of the listing: dir ends with '\'.
  void ScanDirectory(const CKVRString& dir, int depth, bool includeDirs, bool includeFiles);

  CKVRString GetDirectory() const { return directory; }
  CKVRString GetPatternText() const { return patternText; }

 private:
  bool MatchesAnyPattern(const CKVRString& name) const;

  CKVRString directory;
  CKVRString patternText;
  std::vector<CKVRString> patterns;
  int maxDepth = 0;
  std::vector<std::unique_ptr<CKVRDirEntry>> entries;
};
