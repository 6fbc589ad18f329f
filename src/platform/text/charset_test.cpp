#include "platform/text/charset.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/text/case.h"

namespace vexra::platform::text {
namespace {

constexpr std::string_view kFFFD = "\xEF\xBF\xBD";

TEST(Charset, ConvertsToUtf8) {
  struct Case {
    std::string bytes;
    std::string charset;
    std::string want;
  } cases[] = {
      {"caf\xE9 \x80 \x93q\x94", "windows-1252", "café € “q”"},
      {"caf\xE9", "", "café"},                                  // empty name: the default
      {"\x80 \xE9", "ISO-8859-1", "€ é"},                       // latin1 labels read as windows-1252
      {"\xEF\xBB\xBFna\xC3\xAFve", "windows-1252", "naïve"},    // UTF-8 with a BOM wins
      {"plain", "utf8", "plain"},
      {"\xD2\xC5\xC6", "KOI8-R", "реф"},                        // any iconv name
      {"a\x81" "b", "windows-1252", std::string("a") + std::string(kFFFD) + "b"},  // undefined byte
      {"a\xC0\xAF" "b", "UTF-8", "a" + std::string(kFFFD) + std::string(kFFFD) + "b"},  // overlong
      {"\xED\xA0\x80", "UTF-8", std::string(kFFFD) + std::string(kFFFD) + std::string(kFFFD)},  // surrogate
      {"ok\xE2\x82", "UTF-8", "ok" + std::string(kFFFD) + std::string(kFFFD)},  // truncated at the end
      {"x\x82", "SHIFT_JIS", "x" + std::string(kFFFD)},         // truncated double-byte character
  };
  for (const auto& c : cases) {
    auto got = to_utf8(c.bytes, c.charset);
    ASSERT_TRUE(got.ok()) << c.charset << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << c.charset;
    EXPECT_TRUE(is_valid_utf8(*got));
  }
}

TEST(Charset, LongInputIsConvertedWhole) {
  // Larger than the converter's output buffer, with an invalid byte far in.
  std::string bytes(20000, '\xE9');
  bytes[15000] = '\x81';
  auto got = to_utf8(bytes, "windows-1252");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->size(), 19999u * 2 + 3);
  EXPECT_EQ(got->substr(30000, 3), kFFFD);
}

TEST(Charset, UnknownCharsetIsAnError) {
  auto got = to_utf8("abc", "no-such-charset");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().code, Errc::unsupported);
  EXPECT_NE(got.error().message.find("no-such-charset"), std::string::npos);
}

TEST(Charset, LabelsThatAreNoPlainKnownNameMeanTheLegacyCodePage) {
  const std::string bytes = "caf\xE9 \xED\xA0\x80 \xFF";  // not UTF-8: a surrogate, a stray byte
  const std::string legacy = *to_utf8(bytes, kDefaultCharset);
  for (std::string label : {"UTF 8", "UTF\xFF" "8", "utf-8//IGNORE", "UTF8//TRANSLIT", "no-such-charset", " utf-8"}) {
    EXPECT_EQ(to_utf8_or_legacy(bytes, label), legacy) << label;
  }
  // Plain names keep their meaning.
  EXPECT_EQ(to_utf8_or_legacy("\xD2\xC5\xC6", "KOI8-R"), "реф");
  EXPECT_EQ(to_utf8_or_legacy(bytes, "UTF-8"), *to_utf8(bytes, "UTF-8"));
  EXPECT_TRUE(is_valid_utf8(to_utf8_or_legacy(bytes, "UTF-8")));
}

// Well-formed UTF-8 past ASCII is read as UTF-8 under a charset that keeps ASCII; charsets
// whose bytes can happen to form UTF-8 keep their own meaning.
TEST(Charset, TextThatIsUtf8IsReadAsUtf8UnderAnAsciiCharset) {
  struct Case {
    std::string bytes, charset, text;
  };
  const std::vector<Case> cases{
      {"P\xC3\x84RING \xE2\x82\xAC", "windows-1252", "PÄRING €"},
      {"P\xC4RING \x80", "windows-1252", "PÄRING €"},
      {"\xEF\xBB\xBFP\xC3\x84RING", "windows-1252", "PÄRING"},
      {"P\xC3\x84RING", "ISO-8859-1", "PÄRING"},
      {"\xD1\x80\xD0\xB5\xD1\x84", "KOI8-R", "реф"},
      {"\xD2\xC5\xC6", "KOI8-R", "реф"},
      {"P\xC3\x84RING", "no-such-charset", "PÄRING"},
      {"A\xC3\x83", "windows-1252", "AÃ"},
      {"A\xC3", "windows-1252", "AÃ"},
      {"\xC3\xA9", "UTF-16BE", "쎩"},
      {std::string("\0\0\xC3\xA9", 4), "UTF-32BE", "쎩"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf8_detecting_utf8(c.bytes, c.charset), c.text) << c.charset;
  for (const char* label : {"windows-1252", "ISO-8859-15", "KOI8-R", "UTF-8", "bogus name"}) {
    EXPECT_TRUE(is_ascii_compatible(label)) << label;
  }
  for (const char* label : {"UTF-16", "UTF-16LE", "UTF-32BE", "UCS-2", "UTF-7", "IBM037"}) {
    EXPECT_FALSE(is_ascii_compatible(label)) << label;
  }
}

TEST(Case, FoldsAsciiAndLatin1Only) {
  EXPECT_EQ(to_upper("{ab 12}ä ÿ ß ж"), "{AB 12}Ä Ÿ ß ж");
  EXPECT_TRUE(iequals("{Äb12}.csv", "{äB12}.CSV"));
  EXPECT_FALSE(iequals("abc", "abcd"));
  EXPECT_EQ(ifind("xx[d^:a]", "[D^:"), 2u);
  EXPECT_EQ(ifind("ä[D", "[d"), 2u);  // positions are byte positions of the original
  EXPECT_EQ(ifind("abc", "x"), std::string_view::npos);
  EXPECT_EQ(ifind("abc", "a", 9), std::string_view::npos);
  EXPECT_EQ(trim_blanks(" \t a b \t"), "a b");
  EXPECT_EQ(trim_blanks("   "), "");
}

}  // namespace
}  // namespace vexra::platform::text
