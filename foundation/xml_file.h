// Loader of XML settings files (8-bit, UTF-8 or UTF-16 with a byte-order
// mark) into a settings tree. A small tokenizer of its own, not a general XML
// parser: see Parse for what it understands.
#pragma once

#include "foundation/file.h"
#include "foundation/kvrstring.h"
#include "foundation/settings_node.h"

class CKVRXmlFile {
 public:
  // Deepest element nesting that Parse accepts; deeper files are refused
  // with KVR_ERR_NOT_XML rather than exhausting the stack.
  static constexpr int kMaxNesting = 256;

  CKVRXmlFile() = default;
  CKVRXmlFile(const CKVRXmlFile&) = delete;
  CKVRXmlFile& operator=(const CKVRXmlFile&) = delete;
  ~CKVRXmlFile();

  // Opens and loads the file and reduces its text to 8-bit Latin-1:
  // 0, KVR_ERR_FILE_OPEN, KVR_ERR_FILE_IO, KVR_ERR_NO_DATA or KVR_ERR_NOT_XML.
  int Load(const CKVRString& path);

  // The next token of the loaded text; atEnd tells that the data ended.
  int ReadToken(CKVRString& out, bool inText, bool* atEnd);

  // Parses one element into node; the caller parses the root with
  // isRoot set after Load.
  int Parse(CKVRSettingsNode& node, bool isRoot);

  int GetEncoding() const { return m_encoding; }
  bool IsBigEndian() const { return m_bigEndian; }

 private:
  int ParseElement(CKVRSettingsNode& node, bool isRoot, int depth);
  bool NextByte(char& c);
  void PushBack();

  CKVRFile m_file;
  int m_encoding = 1;  // 1 8-bit text, 2 UTF-16
  bool m_bigEndian = false;
  char m_quoteChar = 0;  // the file's quote character, once met
};
