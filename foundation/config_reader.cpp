#include "foundation/config_reader.h"

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <unordered_map>

#include "foundation/status.h"
#include "platform/posix_fs.h"

namespace {

// Identity of a regular file on disk, so that an INCLUDE can be refused when
// the same file is already being read under another spelling of its path.
struct FileIdentity {
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
};

FileIdentity IdentityOf(const CKVRString& path) {
  FileIdentity id;
  if (path.GetLength() == 0) return id;
  const std::string osPath = platform::ToOsPath(path.CStr());
  struct stat st;
  if (stat(osPath.c_str(), &st) != 0) return id;
  id.regular = S_ISREG(st.st_mode);
  id.device = st.st_dev;
  id.inode = st.st_ino;
  return id;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.regular && b.regular && a.device == b.device && a.inode == b.inode;
}

std::string Key(const CKVRString& s) { return std::string(s.CStr(), static_cast<size_t>(s.GetLength())); }

// Sets a visible string property as CKVRPropertyList::SetText does (a
// repeated key replaces the value and keeps its place), through an index of
// the keys already stored: a file may hold any number of keys, and a search
// of the list for each of them would make a long file quadratic.
void SetIndexed(CKVRPropertyList& list, std::unordered_map<std::string, int>& index, const CKVRString& name,
                const CKVRString& value) {
  const auto [it, added] = index.try_emplace(Key(name), list.GetCount(true));
  if (added)
    list.Append(CKVRProperty(name, value, 0));
  else
    list.GetAt(it->second)->SetText(value, 0);
}

}  // namespace

// Where the lines of a file go: the flat list or the tree.
class CKVRConfigReader::Sink {
 public:
  virtual ~Sink() = default;
  virtual void Begin() = 0;
  virtual void Section(const CKVRString& path) = 0;
  virtual void Key(const CKVRString& key, const CKVRString& upperKey, const CKVRString& value) = 0;
};

class CKVRConfigReader::FlatSink : public CKVRConfigReader::Sink {
 public:
  explicit FlatSink(CKVRPropertyList& list) : m_list(list) {}
  void Begin() override {
    m_list.Clear();
    m_index.clear();
  }
  void Section(const CKVRString& path) override { m_section = path; }
  void Key(const CKVRString& key, const CKVRString&, const CKVRString& value) override {
    if (m_section.GetLength() == 0) {
      SetIndexed(m_list, m_index, key, value);
      return;
    }
    CKVRString name = m_section;
    name += kSectionSeparator;
    name += key;
    SetIndexed(m_list, m_index, name, value);
  }

 private:
  CKVRPropertyList& m_list;
  std::unordered_map<std::string, int> m_index;  // the names stored, by position
  CKVRString m_section;
};

class CKVRConfigReader::TreeSink : public CKVRConfigReader::Sink {
 public:
  explicit TreeSink(CKVRSettingsNode& root) : m_root(root), m_current(&root) {}
  void Begin() override {
    m_root.Clear();
    m_root.SetName("root");
    m_current = &m_root;
    m_index.clear();
  }
  // As FindOrCreateNode (root, path), with the children looked up by name
  // in an index, since a file may hold any number of sections.
  void Section(const CKVRString& path) override {
    const char separators[2] = {kSectionSeparator, 0};
    CKVRString rest = path;
    CKVRSettingsNode* node = &m_root;
    for (;;) {
      CKVRString component = rest.NextToken(separators, false);
      if (component.GetLength() == 0) break;
      CKVRSettingsNode*& child = m_index[node].children[::Key(component)];
      if (!child) {
        child = new CKVRSettingsNode;
        child->SetName(component);
        node->AddChild(child);
      }
      node = child;
    }
    m_current = node;
  }
  void Key(const CKVRString& key, const CKVRString& upperKey, const CKVRString& value) override {
    if (upperKey == "|VALUE|")
      m_current->SetText(value);
    else
      SetIndexed(m_current->GetAttributes(), m_index[m_current].attributes, key, value);
  }

 private:
  // What this read stored below a node: its children and its attributes.
  struct NodeIndex {
    std::unordered_map<std::string, CKVRSettingsNode*> children;
    std::unordered_map<std::string, int> attributes;
  };
  CKVRSettingsNode& m_root;
  CKVRSettingsNode* m_current;
  std::unordered_map<const CKVRSettingsNode*, NodeIndex> m_index;
};

CKVRConfigReader::~CKVRConfigReader() {
  ReleaseIncludes();
  m_file.Close();
}

int CKVRConfigReader::Open(const CKVRString& path) {
  // Opening again must not leak the file that is already open.
  if (m_file.IsOpen()) m_file.Close();
  return m_file.Open(path, 0);
}

int CKVRConfigReader::ReadFlat(CKVRPropertyList& out, bool stripComments, bool allowIncludes) {
  FlatSink sink(out);
  return Read(sink, stripComments, allowIncludes);
}

int CKVRConfigReader::ReadTree(CKVRSettingsNode& root, bool stripComments, bool allowIncludes) {
  TreeSink sink(root);
  return Read(sink, stripComments, allowIncludes);
}

int CKVRConfigReader::Read(Sink& sink, bool stripComments, bool allowIncludes) {
  if (!m_file.IsOpen()) return KVR_ERR_NOT_OPEN;
  ReleaseIncludes();

  const bool onDisk = m_file.GetMode() == 0;
  int status = 0;
  if (onDisk) {
    // The whole main file is parsed from memory; the disk file is opened
    // again afterwards so that the reader can read it once more.
    m_mainPath = m_file.GetPath();
    status = m_file.LoadToMemory();
    m_file.Close();
    if (status == 0) status = m_file.OpenMemoryForRead();
  } else {
    m_file.Seek(0, 0);
  }
  if (status == 0) {
    sink.Begin();
    status = ReadLines(sink, stripComments, allowIncludes);
  }
  ReleaseIncludes();
  if (onDisk) {
    m_file.Close();
    int reopened = m_file.Open(m_mainPath, 0);
    if (status == 0) status = reopened;
  }
  return status;
}

int CKVRConfigReader::ReadLines(Sink& sink, bool stripComments, bool allowIncludes) {
  CKVRString line;
  bool mainDone = false;
  while (!(mainDone && m_includes.empty())) {
    const size_t depth = m_includes.size();
    const int r = ReadNextLine(line, true);
    if (r != 0 && r != KVR_ERR_END_OF_DATA) return r;

    line.Trim();
    if (stripComments) StripComment(line);
    const int len = line.GetLength();
    if (len > 0) {
      if (len >= 2 && line.FirstChar() == '[' && line.LastChar() == ']') {
        CKVRString path = line.Mid(1, len - 2);
        path.ReplaceChar('|', kSectionSeparator);
        sink.Section(path);
      } else {
        const int eq = line.FindChar('=');
        if (eq < 1) return KVR_ERR_CONFIG_LINE;
        CKVRString key = line.Left(eq);
        key.Trim();
        CKVRString value = line.Mid(eq + 1);
        value.Trim();
        CKVRString upperKey = key;
        upperKey.MakeUpper();
        if (allowIncludes && upperKey == "INCLUDE")
          PushInclude(value);
        else
          sink.Key(key, upperKey, value);
      }
    }

    if (r == KVR_ERR_END_OF_DATA) {
      // Close the file that delivered the last line, not an include that
      // this very line may just have pushed.
      if (depth == 0) {
        mainDone = true;
      } else {
        CKVRFile* done = m_includes[depth - 1];
        m_includes.erase(m_includes.begin() + static_cast<std::ptrdiff_t>(depth - 1));
        if (done) {
          done->Close();
          delete done;
        }
      }
    }
  }
  return 0;
}

int CKVRConfigReader::ReadNextLine(CKVRString& out, bool trim) {
  if (m_includes.empty()) return m_file.ReadLine(out, trim);
  CKVRFile* inner = m_includes.back();
  if (!inner) return KVR_ERR_INCLUDE;
  return inner->ReadLine(out, trim);
}

void CKVRConfigReader::PushInclude(const CKVRString& path) {
  // Includes are bounded and never re-enter a file that is being read, so
  // a file that includes itself (directly or in a cycle) cannot exhaust the
  // file handles. Only regular files are read: a device or a pipe could
  // deliver an endless line or block the open.
  if (static_cast<int>(m_includes.size()) >= kMaxIncludeDepth) return;
  const FileIdentity id = IdentityOf(path);
  if (!id.regular) return;
  if (SameFile(id, IdentityOf(m_mainPath))) return;
  for (CKVRFile* f : m_includes)
    if (f && SameFile(id, IdentityOf(f->GetPath()))) return;

  CKVRFile* file = new CKVRFile;
  if (file->Open(path, 0) != 0) {
    delete file;
    return;
  }
  m_includes.push_back(file);
}

void CKVRConfigReader::ReleaseIncludes() {
  for (CKVRFile* f : m_includes) {
    if (!f) continue;
    f->Close();
    delete f;
  }
  m_includes.clear();
}

void CKVRConfigReader::StripComment(CKVRString& line) {
  const int slashes = line.Find("//");
  const int hash = line.FindChar('#');
  int start = slashes;
  if (start < 0 || (hash >= 0 && hash < start)) start = hash;
  if (start < 0) return;

  // Quotes pair up from the left; a marker inside a pair keeps the line.
  const char* text = line.CStr();
  const int len = line.GetLength();
  int open = -1;
  for (int i = 0; i < len; ++i) {
    if (text[i] != '"') continue;
    if (open < 0) {
      open = i;
    } else {
      if (open < start && start < i) return;
      open = -1;
    }
  }
  if (start == 0)
    line.Clear();
  else
    line.Truncate(start);
  line.Trim();
}

CKVRSettingsNode* CKVRConfigReader::FindOrCreateNode(CKVRSettingsNode& parent, const CKVRString& path) {
  const char separators[2] = {kSectionSeparator, 0};
  CKVRString rest = path;
  CKVRSettingsNode* node = &parent;
  for (;;) {
    CKVRString component = rest.NextToken(separators, false);
    if (component.GetLength() == 0) break;
    CKVRSettingsNode* child = node->FindChild(component);
    if (!child) {
      child = new CKVRSettingsNode;
      child->SetName(component);
      node->AddChild(child);
    }
    node = child;
  }
  return node;
}
