#include "platform/text/charset.h"

#include <gtest/gtest.h>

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
