#include "foundation/config_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/status.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class KVRConfigReaderTest : public ::testing::Test {
 protected:
  // Writes a file in the test's directory and returns its full path.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (m_dir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  int ReadFlat(const std::string& content, CKVRPropertyList& out) {
    CKVRConfigReader reader;
    EXPECT_EQ(reader.Open(Write("main.ini", content).c_str()), 0);
    return reader.ReadFlat(out, true, true);
  }

  int ReadTree(const std::string& content, CKVRSettingsNode& root) {
    CKVRConfigReader reader;
    EXPECT_EQ(reader.Open(Write("main.ini", content).c_str()), 0);
    return reader.ReadTree(root, true, true);
  }

  const test::ScratchDir m_scratch;
  const fs::path m_dir = m_scratch.Path();
};

// The flat list as "name=value" lines in list order, with 0x1D shown as '/'.
std::string Dump(const CKVRPropertyList& list) {
  std::string out;
  for (int i = 0; i < list.GetCount(true); ++i) {
    const CKVRProperty* p = list.GetAt(i);
    std::string name = p->GetName().CStr();
    for (char& c : name)
      if (c == '\x1D') c = '/';
    out += name + "=" + p->GetText().CStr() + "\n";
  }
  return out;
}

// A tree as indented lines: name, [text], then attributes.
void DumpNode(const CKVRSettingsNode& node, int depth, std::string& out) {
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + node.GetName().CStr();
  if (node.GetText().GetLength() != 0) out += std::string(" [") + node.GetText().CStr() + "]";
  const CKVRPropertyList& attributes = node.GetAttributes();
  for (int i = 0; i < attributes.GetCount(true); ++i)
    out += std::string(" ") + attributes.GetAt(i)->GetName().CStr() + "=" +
           attributes.GetAt(i)->GetText().CStr();
  out += "\n";
  for (int i = 0; i < node.GetChildCount(); ++i) DumpNode(*node.GetChild(i), depth + 1, out);
}

std::string Dump(const CKVRSettingsNode& root) {
  std::string out;
  DumpNode(root, 0, out);
  return out;
}

const char kSections[] =
    "Format = 3\r\n"
    "\r\n"
    "[a|b]\n"
    "k = v1\n"
    "[a]\n"
    "k2=\"quoted\"\n"
    "[]\n"
    "Top=2\n"
    "Format=5\n"
    "[x||y]\n"
    "|value|=node text\n"
    "Format=4\n";

TEST_F(KVRConfigReaderTest, FlatFormJoinsSectionPaths) {
  CKVRPropertyList list;
  list.SetText("stale", "x");
  ASSERT_EQ(ReadFlat(kSections, list), 0);
  // Runs of '|' stay in the flat names; a repeated key keeps its position.
  EXPECT_EQ(Dump(list),
            "Format=5\n"
            "a/b/k=v1\n"
            "a/k2=\"quoted\"\n"
            "Top=2\n"
            "x//y/|value|=node text\n"
            "x//y/Format=4\n");
  EXPECT_EQ(list.GetCount(false), 6);
}

TEST_F(KVRConfigReaderTest, TreeFormBuildsNodesFromTheRoot) {
  CKVRSettingsNode root;
  root.SetName("old");
  root.AddChild(new CKVRSettingsNode);
  ASSERT_EQ(ReadTree(kSections, root), 0);
  // [a] after [a|b] selects the existing node a; "||" makes no nameless node.
  EXPECT_EQ(Dump(root),
            "root Format=5 Top=2\n"
            "  a k2=\"quoted\"\n"
            "    b k=v1\n"
            "  x\n"
            "    y [node text] Format=4\n");
}

TEST_F(KVRConfigReaderTest, CommentsAreCutUnlessTheMarkerIsQuoted) {
  const std::pair<const char*, const char*> cases[] = {
      {"key = value // note", "key = value"},
      {"key = value # note", "key = value"},
      {"# whole line", ""},
      {"// whole line", ""},
      {"a=1 # first // second", "a=1"},
      {"a=1 // first # second", "a=1"},
      {"Color=#FF0000", "Color="},  // a value is cut too
      {"Url=http://host/x", "Url=http:"},
      {"a=\"x // y\" # z", "a=\"x // y\" # z"},  // first marker quoted: kept whole
      {"a=\"q\" // c", "a=\"q\""},
      {"a=\"1\" \"x # y\"", "a=\"1\" \"x # y\""},  // second quote pair
      {"a=\"open # x", "a=\"open"},                // an unpaired quote protects nothing
      {"plain", "plain"},
  };
  for (const auto& [in, expected] : cases) {
    CKVRString line(in);
    CKVRConfigReader::StripComment(line);
    EXPECT_STREQ(line.CStr(), expected) << in;
  }
}

TEST_F(KVRConfigReaderTest, LineRulesAndErrors) {
  CKVRPropertyList list;
  // A comment line is skipped, a continued line joins the next, and the
  // last line is read without a line end.
  EXPECT_EQ(ReadFlat("# note\nLong=abc\\\r\ndef\nLast = end", list), 0);
  EXPECT_EQ(Dump(list), "Long=abcdef\nLast=end\n");

  // A line that is neither section nor key stops the read; keys before stay.
  EXPECT_EQ(ReadFlat("a=1\n=2\nb=3\n", list), KVR_ERR_CONFIG_LINE);
  EXPECT_EQ(Dump(list), "a=1\n");
  EXPECT_EQ(ReadFlat("a=1\nno key here\n", list), KVR_ERR_CONFIG_LINE);
  EXPECT_EQ(ReadFlat("[unclosed\n", list), KVR_ERR_CONFIG_LINE);

  CKVRConfigReader reader;
  EXPECT_EQ(reader.ReadFlat(list, true, true), KVR_ERR_NOT_OPEN);
  EXPECT_EQ(reader.Open((m_dir / "missing.ini").string().c_str()), KVR_ERR_FILE_OPEN);

  // An empty file: no data, and the reader can try again.
  ASSERT_EQ(reader.Open(Write("empty.ini", "").c_str()), 0);
  EXPECT_EQ(reader.ReadFlat(list, true, true), KVR_ERR_NO_DATA);
  EXPECT_EQ(reader.ReadFlat(list, true, true), KVR_ERR_NO_DATA);

  // Without comment stripping a '#' line is not a key line.
  ASSERT_EQ(reader.Open(Write("plain.ini", "a=1 # x\n").c_str()), 0);
  EXPECT_EQ(reader.ReadFlat(list, false, true), 0);
  EXPECT_EQ(Dump(list), "a=1 # x\n");
  // Each read starts from the beginning of the main file again.
  EXPECT_EQ(reader.ReadFlat(list, true, true), 0);
  EXPECT_EQ(Dump(list), "a=1\n");
}

TEST_F(KVRConfigReaderTest, IncludesAreReadInPlace) {
  const std::string inner = Write("inner.ini", "c=3\n");
  // The include's last line has no line end and itself includes a file.
  const std::string middle = Write("middle.ini", "[s]\nb=2\nInclude = " + inner);
  Write("main.ini",
        "a=1\ninclude=" + middle + "\nz=26\nINCLUDE=" + (m_dir / "none.ini").string() + "\ny=25\n");

  CKVRConfigReader reader;
  ASSERT_EQ(reader.Open((m_dir / "main.ini").string().c_str()), 0);
  CKVRPropertyList list;
  ASSERT_EQ(reader.ReadFlat(list, true, true), 0);
  // The section of the include holds on in the including file.
  EXPECT_EQ(Dump(list), "a=1\ns/b=2\ns/c=3\ns/z=26\ns/y=25\n");

  ASSERT_EQ(reader.ReadFlat(list, true, false), 0);
  EXPECT_EQ(Dump(list),
            "a=1\ninclude=" + middle + "\nz=26\nINCLUDE=" + (m_dir / "none.ini").string() + "\ny=25\n");

  // An INCLUDE on the unterminated last line of the main file is read.
  CKVRSettingsNode root;
  ASSERT_EQ(reader.Open(Write("last.ini", "a=1\nINCLUDE=" + inner).c_str()), 0);
  ASSERT_EQ(reader.ReadTree(root, true, true), 0);
  EXPECT_EQ(Dump(root), "root a=1 c=3\n");
}

TEST_F(KVRConfigReaderTest, IncludeCyclesAndDepthAreBounded) {
  // main includes itself (under another spelling) and a cycle a -> b -> a.
  const std::string a = (m_dir / "a.ini").string();
  const std::string b = (m_dir / "b.ini").string();
  Write("a.ini", "ka=1\nINCLUDE=" + b + "\n");
  Write("b.ini", "kb=2\nINCLUDE=" + a + "\n");
  const std::string self = (m_dir / "." / "main.ini").string();
  CKVRPropertyList list;
  ASSERT_EQ(ReadFlat("m=0\nINCLUDE=" + self + "\nINCLUDE=" + a + "\nend=1\n", list), 0);
  EXPECT_EQ(Dump(list), "m=0\nka=1\nkb=2\nend=1\n");

  // A chain of 20 files: the main file and 16 open includes are read.
  for (int i = 1; i <= 20; ++i)
    Write(std::string("f").append(std::to_string(i)).append(".ini"),
          std::string("k").append(std::to_string(i)).append("=").append(std::to_string(i)) + "\nINCLUDE=" +
              (m_dir / std::string("f").append(std::to_string(i + 1)).append(".ini")).string() + "\n");
  ASSERT_EQ(ReadFlat("INCLUDE=" + (m_dir / "f1.ini").string() + "\n", list), 0);
  EXPECT_EQ(list.GetCount(true), CKVRConfigReader::kMaxIncludeDepth);
  EXPECT_GE(list.Find("k16"), 0);
  EXPECT_EQ(list.Find("k17"), KVR_ERR_NOT_FOUND);

  // A device is never included (it would deliver an endless line).
  ASSERT_EQ(ReadFlat("INCLUDE=/dev/zero\na=1\n", list), 0);
  EXPECT_EQ(Dump(list), "a=1\n");
}

TEST_F(KVRConfigReaderTest, IncludeFilesLeftByAnErrorAreReleased) {
  const std::string bad = Write("bad.ini", "x=1\nnot a key\ny=2\n");
  CKVRConfigReader reader;
  ASSERT_EQ(reader.Open(Write("main.ini", "INCLUDE=" + bad + "\nafter=1\n").c_str()), 0);
  CKVRPropertyList list;
  EXPECT_EQ(reader.ReadFlat(list, true, true), KVR_ERR_CONFIG_LINE);
  EXPECT_EQ(Dump(list), "x=1\n");
  // The next read starts cleanly from the main file.
  EXPECT_EQ(reader.ReadFlat(list, true, false), 0);
  EXPECT_EQ(Dump(list), "INCLUDE=" + bad + "\nafter=1\n");
}

TEST_F(KVRConfigReaderTest, ManyKeysAndSectionsReadInLinearTime) {
  // A search of the list per key, or of the children per section, would make
  // the work grow with the square of the file; a key or section met again
  // still finds the first one.
  auto read = [&](int n) {
    std::string flat = "k=first\n";
    std::string tree;
    for (int i = 0; i < n; ++i) {
      const std::string number = std::to_string(i);
      flat.append("k").append(number).append("=").append(number).append("\n");
      tree.append("[s").append(number).append("]\nv=").append(number).append("\n");
    }
    flat += "k=second\n";
    tree += "[s7]\nv=again\nw=1\n[s7|t]\nx=2\n";
    CKVRPropertyList list;
    ASSERT_EQ(ReadFlat(flat, list), 0);
    CKVRSettingsNode root;
    ASSERT_EQ(ReadTree(tree, root), 0);

    EXPECT_EQ(list.GetCount(true), n + 1);
    EXPECT_EQ(list.Find("k"), 0);
    CKVRString text;
    EXPECT_EQ(list.GetText("k", text), 0);
    EXPECT_STREQ(text.CStr(), "second");
    ASSERT_EQ(root.GetChildCount(), n);
    const CKVRSettingsNode* s7 = root.FindChild("s7");
    ASSERT_NE(s7, nullptr);
    EXPECT_EQ(Dump(*s7), "s7 v=again w=1\n  t x=2\n");
  };
  EXPECT_LT(test::WorkGrowth(read, 1000), 16.0);
}

}  // namespace
