/*
 * Checks the escapers and safe_name by example. It covers exact outputs for HTML and header cases
 * and the character mapping and length cap of safe_name. For a list of hostile names it checks the
 * properties every safe name must have.
 */
#include "platform/text/escape.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/safe_name.h"

namespace vexra::platform::text {
namespace {

TEST(Escape, Html) {
  EXPECT_EQ(html_escape("<script>alert('x') && \"y\"</script>"),
            "&lt;script&gt;alert(&#39;x&#39;) &amp;&amp; &quot;y&quot;&lt;/script&gt;");
  EXPECT_EQ(html_escape("Müller & Co"), "Müller &amp; Co");
  EXPECT_EQ(html_escape(""), "");
}

TEST(Escape, HeaderValue) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Your application\r\nBcc: victim@example.com", "Your application Bcc: victim@example.com"},
      {"a\n\n\rb", "a b"},
      {"tab\there", "tab here"},
      {std::string("nul\0bell\x07" "del\x7F", 13), "nulbelldel"},
      {"c1\xC2\x85" "x", "c1x"},  // NEL
      {"Straße é", "Straße é"},
  };
  // The input is streamed on failure so the failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(clean_header_value(c.in), c.want) << c.in;
}

// Each disallowed character or UTF-8 sequence takes one '_', and of a run of dots only the first
// that does not follow a '_' stays, so ".." becomes "_.".
TEST(SafeName, Examples) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"{AB 12}", "_AB_12_"},
      {"{AB12}.CSV", "_AB12_.CSV"},
      {"Plan é.pdf", "Plan__.pdf"},  // one '_' per character, not per byte
      {".htaccess", "_htaccess"},
      {"a..b", "a._b"},
      {"..", "_."},
      {"C:\\Windows\\x.exe", "C__Windows_x.exe"},
      {"", "unnamed"},
      {"drawing-01_rev.A.dwg", "drawing-01_rev.A.dwg"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_name(c.in), c.want) << c.in;
  EXPECT_EQ(safe_name("", "NOTAG"), "NOTAG");
  EXPECT_EQ(safe_name("", "/"), "_");
  // Each input character maps to exactly one output position, so appending the extension before or
  // after sanitising gives the same name.
  EXPECT_EQ(safe_name("{ab}") + ".CSV", safe_name("{ab}.CSV"));
}

TEST(SafeName, LongNamesKeepTheirExtension) {
  // 304 characters with a 4-character extension: 116 A's are kept and ".pdf" is appended, for
  // exactly 120.
  const std::string cut = safe_name(std::string(300, 'A') + ".pdf");
  EXPECT_EQ(cut.size(), kMaxSafeNameLength);
  EXPECT_TRUE(cut.ends_with("AAA.pdf"));
  // No short extension: plain cut; a cut that brings two dots together is mended.
  EXPECT_EQ(safe_name(std::string(300, 'B'), "", 10), "BBBBBBBBBB");
  EXPECT_EQ(safe_name("abcd.x.pdf", "", 6), "ab.pdf");
  // The kept part "a." plus ".pdf" gives "a..pdf"; the final dot pass turns the second dot into
  // '_'.
  EXPECT_EQ(safe_name("a.bcdefgh.pdf", "", 6), "a._pdf");
}

TEST(SafeName, HostileNamesStayInsideTheirFolder) {
  // In the last entry every byte is disallowed and each 0xC0 swallows the 0xAE after it, so it
  // comes out as five '_'.
  const std::string hostile[] = {
      "../../etc/passwd", "/etc/passwd", "..", ".", "...", "a/../../b", "x\x01y", "~/x", "$(rm -rf x)",
      "{..}", "..\\..\\boot.ini", "\xE2\x80\xAE" "fdp.exe", std::string(1000, '.'), "\xFF\xFE/\xC0\xAE\xC0\xAE"};
  const std::filesystem::path base = "/srv/vexra/tmp";
  for (const auto& h : hostile) {
    const std::string s = safe_name(h);
    SCOPED_TRACE(h);
    EXPECT_TRUE(is_safe_name(s));
    ASSERT_FALSE(s.empty());
    EXPECT_LE(s.size(), kMaxSafeNameLength);
    EXPECT_NE(s.front(), '.');
    EXPECT_EQ(s.find(".."), std::string::npos);
    EXPECT_EQ(s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_."),
              std::string::npos);
    // Joining the name to a folder and normalising it must leave that folder as its parent, so no
    // name climbs out or adds a level.
    EXPECT_EQ((base / s).lexically_normal().parent_path(), base);
  }
}

}  // namespace
}  // namespace vexra::platform::text
