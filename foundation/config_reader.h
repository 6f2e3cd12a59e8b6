// Reader of the INI-style text files: sections in brackets, key=value lines,
// "//" and "#" comments, backslash continuation and INCLUDE files. It fills a
// flat property list (section path and key joined by 0x1D) or a settings tree.
#pragma once

#include <deque>

#include "foundation/file.h"
#include "foundation/kvrstring.h"
#include "foundation/property.h"
#include "foundation/settings_node.h"

class CKVRConfigReader {
 public:
  // Separator of the components of a section path ('|' in the file).
  static constexpr char kSectionSeparator = '\x1D';
  // Most INCLUDE files open at once; a deeper INCLUDE is ignored.
  static constexpr int kMaxIncludeDepth = 16;

  CKVRConfigReader() = default;
  CKVRConfigReader(const CKVRConfigReader&) = delete;
  CKVRConfigReader& operator=(const CKVRConfigReader&) = delete;
  ~CKVRConfigReader();

  // Opens the main file for reading: 0 or KVR_ERR_FILE_OPEN.
  int Open(const CKVRString& path);

  int ReadFlat(CKVRPropertyList& out, bool stripComments, bool allowIncludes);
  int ReadTree(CKVRSettingsNode& root, bool stripComments, bool allowIncludes);

  // The next line from the innermost include file, or from the main file
  // when none is open; KVR_ERR_END_OF_DATA comes with the last line of a file.
  int ReadNextLine(CKVRString& out, bool trim);

  // Cuts a "//" or "#" comment off the line, unless the first marker stands
  // inside a pair of double quotes.
  static void StripComment(CKVRString& line);
  // The node of a 0x1D-separated path below parent, created where missing.
  static CKVRSettingsNode* FindOrCreateNode(CKVRSettingsNode& parent, const CKVRString& path);

 private:
  class Sink;
  class FlatSink;
  class TreeSink;

  int Read(Sink& sink, bool stripComments, bool allowIncludes);
  int ReadLines(Sink& sink, bool stripComments, bool allowIncludes);
  void PushInclude(const CKVRString& path);
  void ReleaseIncludes();

  CKVRFile m_file;
  std::deque<CKVRFile*> m_includes;
  CKVRString m_mainPath;  // the main file's path while it is read from memory
};
