/*
 * Exercises load_xml and the DOM view on small inline documents. It covers declared and undeclared
 * encodings, surrogate character references, prefixed names and element navigation. It also covers
 * the refusals for DOCTYPE, depth and size. The last test runs the same paths through
 * load_xml_file on files written under a temporary folder.
 */
#include "platform/text/xml.h"

#include "platform/text/charset.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/services.h"

namespace vexra::platform::text {
namespace {

// Text of the first element of that name anywhere in the document, or "" when there is none.
std::string text_of(const XmlDocument& doc, const char* name) { return doc.first(name).text(); }

// depth nested <a> elements with no text, so depth_of reports exactly depth.
std::string nested(std::size_t depth) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += "<a>";
  for (std::size_t i = 0; i < depth; ++i) s += "</a>";
  return s;
}

// As the expected values show, windows-1252 bytes E9, 80 and 96 come out as é, € and – in UTF-8.
// The "UTF 8" label is no plain known name, so its ED A0 80 are read as three legacy characters,
// not as one invalid UTF-8 sequence.
TEST(Xml, DeclaredEncodingsAreReadAsUtf8) {
  struct Case {
    std::string bytes;
    std::string want;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><v>caf\xE9 \x80\x96</v>", "café €–"},
      {"<?xml version='1.0' encoding = 'ISO-8859-1' ?><v>\xE9</v>", "é"},
      {"<?xml version=\"1.0\"?><v>caf\xC3\xA9</v>", "café"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><v>\xC3\xA9</v>", "é"},
      {"<v>bad\xFF</v>", "bad\xEF\xBF\xBD"},  // invalid UTF-8 is repaired, not passed on
      // An 8-bit file that claims UTF-16 was written as UTF-8.
      {"<?xml version=\"1.0\" encoding=\"utf-16\"?><v>\xC3\xA9</v>", "é"},
      {std::string("\xFF\xFE<\0v\0>\0\xE9\0<\0/\0v\0>\0", 18), "é"},  // UTF-16LE with a BOM
      // A label nobody knows, or one iconv would read loosely, means the legacy code page.
      {"<?xml version=\"1.0\" encoding=\"x-no-such\"?><v>caf\xE9</v>", "café"},
      {"<?xml version=\"1.0\" encoding=\"UTF 8\"?><v>caf\xE9\xED\xA0\x80</v>",
       "caf\xC3\xA9\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"<?xml version=\"1.0\" encoding=\"UTF\xFF" "8\"?><v>caf\xE9</v>", "café"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8//IGNORE\"?><v>caf\xE9</v>", "café"},
  };
  for (const auto& c : cases) {
    auto doc = load_xml(c.bytes);
    ASSERT_TRUE(doc.ok()) << c.bytes << ": " << doc.error().message;
    EXPECT_EQ(text_of(*doc, "v"), c.want);
  }
}

TEST(Xml, CharacterReferencesGiveValidUtf8) {
  // &#xD800; and &#55296; name the same lone surrogate in hex and decimal; pugixml writes them as
  // invalid UTF-8, which text() and first_attribute() repair.
  auto doc = load_xml("<v a=\"&#xD800;&#xDFFF;\">x&#xD800;y&#55296;</v>");
  ASSERT_TRUE(doc.ok()) << doc.error().message;
  const std::string text = text_of(*doc, "v");
  EXPECT_TRUE(is_valid_utf8(text)) << text;
  // The text still begins with the plain 'x', so repair keeps the valid bytes in place.
  EXPECT_EQ(text.front(), 'x');
  EXPECT_TRUE(is_valid_utf8(doc->root().first_attribute()->value));
}

TEST(Xml, PrefixesAreKeptAsWritten) {
  auto doc = load_xml(
      "<r xmlns:pType=\"urn:x\"><pType:FirstName>Ann</pType:FirstName><CABFilename>a.cab</CABFilename></r>");
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(text_of(*doc, "pType:FirstName"), "Ann");
  // child() looks only among direct children, unlike first(), which text_of uses.
  EXPECT_EQ(doc->root().child("CABFilename").text(), "a.cab");
}

TEST(Xml, DomView) {
  auto doc = load_xml(
      "<r><d n=\"1\" k=\"x\">a<b>b<![CDATA[<c>]]></b>d<d n=\"2\"/></d><!-- note --><e/>tail</r>");
  ASSERT_TRUE(doc.ok()) << doc.error().message;
  const XmlElement root = doc->root();
  EXPECT_EQ(root.name(), "r");
  EXPECT_FALSE(root.parent());
  // The comment after d contributes nothing, and "tail" follows e as text of r.
  EXPECT_EQ(root.text(), "ab<c>dtail");  // nested text and CDATA in document order, comments left out
  // r's direct children are d and e; the inner d belongs to the outer d, and text and comments are
  // not elements.
  ASSERT_EQ(root.children().size(), 2u);  // elements only
  EXPECT_EQ(root.children()[1].name(), "e");
  EXPECT_FALSE(root.child("D"));          // names are exact
  const auto ds = doc->all("d");          // document order, nested ones included
  ASSERT_EQ(ds.size(), 2u);
  EXPECT_EQ(ds[0].first_attribute()->value, "1");
  EXPECT_EQ(ds[1].first_attribute()->name, "n");
  EXPECT_EQ(ds[1].parent().name(), "d");
  EXPECT_FALSE(doc->first("missing"));
  EXPECT_FALSE(doc->root().child("e").first_attribute());
  // A default XmlDocument has no pugixml document, so all() returns at once.
  EXPECT_TRUE(XmlDocument().all("d").empty());  // an empty document answers nothing
}

TEST(Xml, RefusesAndRejects) {
  // Small limits let depth and size failures arise from short inputs; the 200000-deep case uses
  // the defaults, and its 1.4 million bytes pass the 32 MiB size limit, so only the depth check
  // refuses it.
  XmlLimits small;
  small.max_depth = 8;
  small.max_bytes = 4096;
  struct Case {
    std::string bytes;
    Errc code;
    std::string in_message;
  } cases[] = {
      {"<a>\n<b>\n</a>", Errc::parse, "line 3"},
      {"", Errc::parse, "No document element"},
      {"<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">]><a>&lol2;</a>", Errc::refused,
       "DOCTYPE"},
      {"<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>", Errc::refused, "DOCTYPE"},
      {"<!DOCTYPE html><a/>", Errc::refused, "DOCTYPE"},
      {nested(9), Errc::refused, "depth 9"},
      {"<a>" + std::string(5000, 'x') + "</a>", Errc::refused, "limit of 4096"},
  };
  // Each case must fail with its code and a message containing its text; the 5000-byte body is
  // refused before parsing begins.
  for (const auto& c : cases) {
    auto doc = load_xml(c.bytes, small);
    ASSERT_FALSE(doc.ok()) << c.bytes.substr(0, 80);
    EXPECT_EQ(doc.error().code, c.code) << doc.error().message;
    EXPECT_NE(doc.error().message.find(c.in_message), std::string::npos) << doc.error().message;
  }
  // At the limit, and a DOCTYPE only mentioned in a comment, are fine.
  EXPECT_TRUE(load_xml(nested(8), small).ok());
  // The DOCTYPE inside a comment becomes a comment node, not a doctype node, so has_doctype finds
  // nothing.
  EXPECT_TRUE(load_xml("<!-- <!DOCTYPE x> --><a/>", small).ok());
  // Deep nesting far past the limit is refused without exhausting the stack.
  EXPECT_EQ(load_xml(nested(200000)).error().code, Errc::refused);
}

TEST(Xml, Files) {
  testing::TempDir dir;
  const auto path = dir / "PLANNING.XML";
  // The byte B7 must reach the text as "·", so the file path honours the declared encoding too.
  std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"windows-1252\"?><RefNum>PP\xB7" "1</RefNum>";
  auto doc = load_xml_file(path);
  ASSERT_TRUE(doc.ok()) << doc.error().message;
  EXPECT_EQ(text_of(*doc, "RefNum"), "PP·1");

  XmlLimits tiny;
  tiny.max_bytes = 10;
  // The 10-byte limit stops read_file_bytes before any parsing, giving Errc::refused.
  auto big = load_xml_file(path, tiny);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().code, Errc::refused);

  // Errc::not_found comes from the status check in read_file_bytes.
  auto missing = load_xml_file(dir / "nope.xml");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, Errc::not_found);

  // The parse message is expected to carry the file name, which load_xml_file puts in front.
  std::ofstream(dir / "bad.xml") << "<a><b></a>";
  auto bad = load_xml_file(dir / "bad.xml");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message.find("bad.xml: XML is not well-formed"), std::string::npos) << bad.error().message;
}

}  // namespace
}  // namespace vexra::platform::text
