/*
 * Tests the address forms that fnFormatMailAddress builds from each template and prefix, and what
 * it does with input that is not one address. That case leaves the result untouched and writes the
 * context into a verbose status row.
 */
#include "mail/addresses.h"

#include <gtest/gtest.h>

#include "support/mail_fixture.h"

namespace vexra::mail {
namespace {

// Each case starts from "before", so a row whose output equals `want` shows the result was
// overwritten.
TEST(FormatMailAddress, FormsByTemplateAndPrefix) {
  struct Case {
    std::string tmpl;
    bool prefix;
    std::string address;
    std::string want;
  };
  const Case cases[] = {
      {"", true, "ann@home.example", "SMTP:ann@home.example"},
      {"", true, "SMTP:ann@home.example", "SMTP:ann@home.example"},
      {"", false, "smtp:ann@home.example", "ann@home.example"},
      {"", false, "SMTP:SMTP:ann@home.example", "SMTP:ann@home.example"},  // only the first is cut
      {"[<email>]", true, "ann@home.example", "[SMTP:ann@home.example]"},
      {"x<EMAIL>y<EMAIL>", false, "ann@home.example", "xann@home.exampley<EMAIL>"},
      {"Internet <EMAIL-NQ> rest", true, "ann@home.example", "SMTP:ann@home.example"},
      {"INTERNET", false, "ann@home.example", "INTERNET'ann@home.example'"},
      {"INTERNET", true, "ann@home.example", "INTERNET'SMTP:ann@home.example'"},
  };
  testing::MailFixture f;
  for (const auto& c : cases) {
    std::string result = "before";
    EXPECT_TRUE(fnFormatMailAddress(f.server, c.tmpl, c.prefix, c.address, result, " ctx"));
    EXPECT_EQ(result, c.want) << "template '" << c.tmpl << "' address " << c.address;
  }
}

TEST(FormatMailAddress, NoAddressKeepsTheResultAndSaysWhere) {
  testing::MailFixture f;
  // With VERBOSE set, the status line is caught in verbose_rows and can be compared.
  f.server.mail_client.VERBOSE = true;
  // These are an empty string, two addresses, a named address and a header injection; none is a
  // single addr-spec.
  for (std::string bad : {"", "ann@home.example, bob@home.example", "Ann <ann@home.example>", "ann@home.example\r\nBcc: x@y.example"}) {
    std::string result = "before";
    EXPECT_FALSE(fnFormatMailAddress(f.server, "", true, bad, result, " Send Result")) << bad;
    EXPECT_EQ(result, "before");
    ASSERT_FALSE(f.server.log.verbose_rows.empty());
    EXPECT_EQ(f.server.log.verbose_rows.front().second, "Error defining mail address in  Send Result");
  }
}

}  // namespace
}  // namespace vexra::mail
