#include "foundation/xml_file.h"

#include <string>
#include <unordered_map>

#include "foundation/status.h"

CKVRXmlFile::~CKVRXmlFile() { m_file.Close(); }

int CKVRXmlFile::Load(const CKVRString& path) {
  m_file.Close();
  m_encoding = 1;
  m_bigEndian = false;
  int r = m_file.Open(path, 0);
  if (r != 0) return KVR_ERR_FILE_OPEN;
  r = m_file.LoadToMemory();
  m_file.Close();
  if (r != 0) return KVR_ERR_FILE_IO;
  r = m_file.OpenMemoryForRead();
  if (r != 0) return r;

  m_quoteChar = 0;
  unsigned char head[2] = {0, 0};
  m_file.ReadBytes(head, 2);
  uint32_t textStart = 0;
  if (head[0] == 0xEF) {
    unsigned char third = 0;
    if (head[1] != 0xBB || m_file.ReadBytes(&third, 1) != 1 || third != 0xBF) {
      m_file.Close();
      return KVR_ERR_NOT_XML;
    }
    textStart = 3;
    head[0] = head[1] = 0;
    m_file.ReadBytes(head, 2);
  }

  if (head[0] == 0xFF && head[1] == 0xFE) {
    m_encoding = 2;
    m_file.ConvertUtf16ToLatin1(false);
  } else if (head[0] == 0xFE && head[1] == 0xFF) {
    m_encoding = 2;
    m_bigEndian = true;
    m_file.ConvertUtf16ToLatin1(true);
  } else if (head[0] == '<' && head[1] == '?') {
    m_encoding = 1;
    m_file.Seek(textStart, 0);
    m_file.ConvertUtf8ToLatin1();
  } else {
    m_file.Close();
    return KVR_ERR_NOT_XML;
  }
  // The converted text now fills the buffer from its start.
  m_file.Seek(0, 0);
  return 0;
}

bool CKVRXmlFile::NextByte(char& c) { return m_file.ReadBytes(&c, 1) == 1; }

void CKVRXmlFile::PushBack() { m_file.Seek(-1, 1); }

int CKVRXmlFile::ReadToken(CKVRString& out, bool inText, bool* atEnd) {
  out.Clear();
  *atEnd = false;
  bool inQuotes = false;
  char c;
  for (;;) {
    if (!NextByte(c)) {
      *atEnd = true;
      return 0;
    }
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (m_quoteChar == 0 && (c == '"' || c == '\'')) m_quoteChar = c;

    if (c == '<') {
      if (out.GetLength() != 0) {
        PushBack();
        return 0;
      }
      inText = false;
      out += c;
      continue;
    }
    if (c == '>') {
      if (out == "?" || out == "/") {
        out += c;
        return 0;
      }
      if (out.GetLength() != 0) {
        PushBack();
        return 0;
      }
      out = ">";
      return 0;
    }
    if (m_quoteChar != 0 && c == m_quoteChar) {
      if (out.GetLength() != 0) {
        out += c;
        return 0;
      }
      out += c;
      if (!NextByte(c)) {
        *atEnd = true;
        return 0;
      }
      if (c == m_quoteChar) {
        out += c;
        return 0;
      }
      // Inside quotes from here; the byte goes through the rules again,
      // so line breaks and tabs are dropped and '<' '>' still end it.
      PushBack();
      inQuotes = true;
      continue;
    }
    if (c == ' ' && !inQuotes && !inText) {
      if (out.GetLength() != 0) {
        PushBack();
        return 0;
      }
      continue;
    }
    if (c == '=' && !inQuotes) {
      if (out.GetLength() != 0) {
        PushBack();
        return 0;
      }
      out = "=";
      return 0;
    }
    out += c;
  }
}

int CKVRXmlFile::Parse(CKVRSettingsNode& node, bool isRoot) { return ParseElement(node, isRoot, 0); }

namespace {

// Sets a visible string attribute as CKVRPropertyList::SetText does (a
// repeated name replaces the value), through an index of the names already
// set: an element may carry any number of attributes, and a search of the
// list for each of them would make a long list quadratic.
void SetAttribute(CKVRPropertyList& list, std::unordered_map<std::string, int>& index, const CKVRString& name,
                  const CKVRString& value) {
  const auto [it, added] =
      index.try_emplace(std::string(name.CStr(), static_cast<size_t>(name.GetLength())), list.GetCount(true));
  if (added)
    list.Append(CKVRProperty(name, value, 0));
  else
    list.GetAt(it->second)->SetText(value, 0);
}

bool IsBlankToken(const CKVRString& token) {
  const char* p = token.CStr();
  for (int i = 0; i < token.GetLength(); ++i)
    if (p[i] != ' ') return false;
  return true;
}

}  // namespace

int CKVRXmlFile::ParseElement(CKVRSettingsNode& node, bool isRoot, int depth) {
  if (!m_file.IsOpen()) return KVR_ERR_NOT_OPEN;
  if (depth > kMaxNesting) return KVR_ERR_NOT_XML;

  node.Clear();
  bool inDeclaration = false;
  bool valuePending = false;
  bool inTag = true;
  bool inText = false;
  bool nameTaken = !isRoot;
  CKVRString token;
  CKVRString attributeName;
  std::unordered_map<std::string, int> attributeIndex;  // of this element
  bool atEnd = false;

  while (!atEnd) {
    ReadToken(token, inText, &atEnd);
    if (token == "<?xml") {
      inDeclaration = true;
      continue;
    }
    if (token == "?>") {
      inDeclaration = false;
      continue;
    }
    if (inDeclaration || IsBlankToken(token)) continue;

    const char first = token.FirstChar();
    if (first == '<') {
      inText = false;
      if (token.GetLength() >= 2 && token.CStr()[1] == '/') {
        // The end tag's name is not compared with the element's.
        bool end = false;
        ReadToken(token, false, &end);
        return token == ">" ? 0 : KVR_ERR_XML_END_TAG;
      }
      CKVRString name = token.Mid(1);
      if (!nameTaken) {
        node.SetName(name);
        nameTaken = true;
        inTag = true;
        continue;
      }
      CKVRSettingsNode* child = new CKVRSettingsNode;
      const int r = ParseElement(*child, false, depth + 1);
      if (r == 0) {
        child->SetName(name);
        node.AddChild(child);
      } else {
        delete child;
        // Too deep a file is refused as a whole; any other damaged
        // child is dropped and the element goes on.
        if (r == KVR_ERR_NOT_XML) return r;
      }
      // Back in this element's content after the child.
      inTag = false;
      inText = true;
      continue;
    }
    if (token == "/>") return 0;
    if (token == ">") {
      inTag = false;
      inText = true;
      continue;
    }
    if (token == "=") {
      valuePending = true;
      continue;
    }
    if (!inTag) {
      node.AppendText(token);
    } else if (valuePending) {
      CKVRString value = token;
      if (m_quoteChar != 0) value.RemoveChar(m_quoteChar);
      SetAttribute(node.GetAttributes(), attributeIndex, attributeName, value);
      valuePending = false;
    } else {
      attributeName = token;
    }
  }
  return 0;
}
