#include "foundation/xml_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/status.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class KVRXmlFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& content) {
    const std::string path =
        (m_dir / std::string("f").append(std::to_string(m_count++)).append(".xml")).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Loads and parses content; the status of Load, else that of Parse.
  int LoadTree(const std::string& content, CKVRSettingsNode& root) {
    CKVRXmlFile xml;
    int r = xml.Load(Write(content).c_str());
    if (r != 0) return r;
    return xml.Parse(root, true);
  }

  const test::ScratchDir m_scratch;
  const fs::path m_dir = m_scratch.Path();
  int m_count = 0;
};

std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

std::string Attribute(const CKVRSettingsNode& node, const char* name) {
  CKVRString value;
  if (node.GetAttributes().GetText(name, value) < 0) return "<missing>";
  return value.CStr();
}

TEST_F(KVRXmlFileTest, EncodingsAreReducedToLatin1) {
  struct Case {
    std::string file;
    int status;
    const char* value;  // attribute v of the root element
    const char* why;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><R v=\"a\xE4\"/>", 0, "a\xE4", "8-bit Latin-1 stays"},
      {"<?xml version=\"1.0\"?><R v=\"a\xC3\xA4\"/>", 0, "a\xE4", "UTF-8 without a mark"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><R v=\"\xC3\xBC\xC2\xB0\"/>", 0, "\xFC\xB0", "UTF-8 with a mark"},
      {Utf16(u"<?xml version=\"1.0\"?><R v=\"x\u20ACy\xE4z\"/>", false), 0, "xy\xE4z",
       "UTF-16 LE: units above 255 dropped, last one once"},
      {Utf16(u"<?xml ?><R v=\"b\xF6\"/>", true), 0, "b\xF6", "UTF-16 BE"},
      {" <?xml ?><R/>", KVR_ERR_NOT_XML, nullptr, "a blank before <?"},
      {"<R/>", KVR_ERR_NOT_XML, nullptr, "no declaration"},
      {"\xEF\xBB<?xml ?>", KVR_ERR_NOT_XML, nullptr, "broken UTF-8 mark"},
      {"<", KVR_ERR_NOT_XML, nullptr, "one byte"},
      {"", KVR_ERR_NO_DATA, nullptr, "empty file"},
  };
  for (const Case& c : cases) {
    CKVRSettingsNode root;
    EXPECT_EQ(LoadTree(c.file, root), c.status) << c.why;
    if (c.status != 0) continue;
    EXPECT_TRUE(root.GetName() == "R") << c.why;
    EXPECT_EQ(Attribute(root, "v"), c.value) << c.why;
  }

  CKVRXmlFile xml;
  CKVRSettingsNode root;
  EXPECT_EQ(xml.Load((m_dir / "missing.xml").string().c_str()), KVR_ERR_FILE_OPEN);
  EXPECT_EQ(xml.Parse(root, true), KVR_ERR_NOT_OPEN);
}

TEST_F(KVRXmlFileTest, ElementsAttributesAndText) {
  CKVRSettingsNode root;
  ASSERT_EQ(LoadTree("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                     "<ROOT Name=\"Main window\" Color=\"255\" Empty=\"\">\r\n"
                     "\tfirst text\r\n"
                     "  <PLOT_000 Name=\"a\" />"
                     " second <PLOT_000 Name=\"b\"></PLOT_000>third"
                     "  <OPEN/><INNER/></WRONG>"
                     "</ROOT>",
                     root),
            0);
  EXPECT_TRUE(root.GetName() == "ROOT");
  EXPECT_EQ(Attribute(root, "Name"), "Main window");
  EXPECT_EQ(Attribute(root, "Color"), "255");
  EXPECT_EQ(Attribute(root, "Empty"), "");
  // Text pieces between the children are joined as they stand.
  EXPECT_STREQ(root.GetText().CStr(), "first text   second third  ");

  ASSERT_EQ(root.GetChildCount(), 3);
  EXPECT_EQ(root.FindChild("PLOT_000"), root.GetChild(0));
  EXPECT_EQ(Attribute(*root.GetChild(0), "Name"), "a");
  EXPECT_EQ(Attribute(*root.GetChild(1), "Name"), "b");
  // "/>" straight after the name is part of the name, and the element stays
  // open: the next element becomes its child; a wrong end tag closes it.
  const CKVRSettingsNode* open = root.GetChild(2);
  EXPECT_TRUE(open->GetName() == "OPEN/");
  ASSERT_EQ(open->GetChildCount(), 1);
  EXPECT_TRUE(open->GetChild(0)->GetName() == "INNER/");
}

TEST_F(KVRXmlFileTest, TokenRulesOfTheLoader) {
  CKVRSettingsNode root;
  // Line breaks vanish everywhere, even between a name and an attribute.
  ASSERT_EQ(LoadTree("<?xml ?><R>\n<PLOT_000\nName=\"x\"/><P v=\"\ta\r\nb\" /></R>", root), 0);
  ASSERT_EQ(root.GetChildCount(), 2);
  EXPECT_TRUE(root.GetChild(0)->GetName() == "PLOT_000Name");
  EXPECT_EQ(Attribute(*root.GetChild(1), "v"), "ab");

  // The first quote character met rules the whole file.
  ASSERT_EQ(LoadTree("<?xml version='1.0'?><R a='x y' b=\"z\" />", root), 0);
  EXPECT_EQ(Attribute(root, "a"), "x y");
  EXPECT_EQ(Attribute(root, "b"), "\"z\"");

  // A repeated attribute replaces the value; an end of data closes all.
  ASSERT_EQ(LoadTree("<?xml ?><R a=\"1\" a=\"2\"><C>text", root), 0);
  EXPECT_EQ(Attribute(root, "a"), "2");
  ASSERT_EQ(root.GetChildCount(), 1);
  EXPECT_STREQ(root.GetChild(0)->GetText().CStr(), "text");
}

TEST_F(KVRXmlFileTest, UnclosedEndTags) {
  CKVRSettingsNode root;
  EXPECT_EQ(LoadTree("<?xml ?><R a=\"1\"></R x>", root), KVR_ERR_XML_END_TAG);
  // In a child the damaged element is dropped and the parent goes on.
  ASSERT_EQ(LoadTree("<?xml ?><R><A></A x><B/ ></R>", root), 0);
  ASSERT_EQ(root.GetChildCount(), 1);
  EXPECT_TRUE(root.GetChild(0)->GetName() == "B/");
}

TEST_F(KVRXmlFileTest, NestingIsLimited) {
  auto nested = [](int levels) {
    std::string s = "<?xml ?><R>";
    for (int i = 0; i < levels; ++i) s += "<N>";
    return s;
  };
  CKVRSettingsNode root;
  ASSERT_EQ(LoadTree(nested(CKVRXmlFile::kMaxNesting), root), 0);
  int depth = 0;
  for (const CKVRSettingsNode* n = &root; n->GetChildCount() == 1; n = n->GetChild(0)) ++depth;
  EXPECT_EQ(depth, CKVRXmlFile::kMaxNesting);

  EXPECT_EQ(LoadTree(nested(CKVRXmlFile::kMaxNesting + 1), root), KVR_ERR_NOT_XML);
  // Siblings written "<X/>" nest, so a long list of them is refused too
  // instead of overflowing the stack.
  std::string siblings = "<?xml ?><R>";
  for (int i = 0; i < 100000; ++i) siblings += "<P/>";
  EXPECT_EQ(LoadTree(siblings, root), KVR_ERR_NOT_XML);
}

TEST_F(KVRXmlFileTest, ManyAttributesLoadInLinearTime) {
  // A search of the attribute list per attribute would make the work grow
  // with the square of the element. A repeated name still replaces the value
  // in its first place.
  auto load = [&](int n) {
    std::string s = "<?xml ?><R b=\"first\"";
    for (int i = 0; i < n; ++i) {
      const std::string number = std::to_string(i);
      s.append(" a").append(number).append("=\"").append(number).append("\"");
    }
    s += " b=\"second\"/>";
    CKVRSettingsNode root;
    ASSERT_EQ(LoadTree(s, root), 0);
    EXPECT_EQ(root.GetAttributes().GetCount(true), n + 1);
    EXPECT_EQ(root.GetAttributes().Find("b"), 0);
    EXPECT_EQ(Attribute(root, "b"), "second");
    const std::string last = std::to_string(n - 1);
    EXPECT_EQ(Attribute(root, std::string("a").append(last).c_str()), last);
  };
  EXPECT_LT(test::WorkGrowth(load, 1000), 16.0);
}

}  // namespace
