/*
 * Exercises the VEXRA.INI parser and loader: section and key names in any case, values trimmed but
 * otherwise kept whole, whole-number settings that fall back to their defaults on any bad value,
 * error messages that name the file and line but never the line's text, and the warning logged for
 * a file others can read. Every test but the last feeds text straight to
 * parse_installation_settings; the last goes through a fixture server and a real file on disk.
 */
#include "core/installation_settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/core_fixture.h"

namespace vexra::core {
namespace {

TEST(InstallationSettings, SectionsKeysAndAccounts) {
  // CRLF endings are stripped, the trailing space after the organisation name is trimmed, and a
  // ';' inside a value stays part of it ("s3cret;x"), so only a line that starts with ';' is a
  // comment. "[ACCOUNT info]" still counts as an account section.
  auto parsed = parse_installation_settings(
      "; comment\r\n[Site]\r\nOrganisationName = Borough of Testham \r\n"
      "[database]\npassword=s3cret;x\n"
      "[account Submissions]\nStoreUrl=maildir:///srv/Mail/Sub\nLogin=intake\nTransportUrl=smtp://mx:25\n"
      "FromAddress=sub@example.org\nFromName=Submissions Desk\nDefault=yes\n"
      "[ACCOUNT info]\nstoreurl=imap://127.0.0.1:10143/\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  const InstallationSettings& s = *parsed;
  EXPECT_EQ(s.OrganisationName, "Borough of Testham");
  EXPECT_EQ(s.DatabasePassword, "s3cret;x");
  EXPECT_EQ(s.SqlLogin, "dvSuper");
  EXPECT_EQ(s.ConsoleListen, "127.0.0.1:8470");
  // Accounts come out in file order, so index 0 is the first [account] section and index 1 the
  // second.
  ASSERT_EQ(s.accounts.size(), 2u);
  EXPECT_EQ(s.accounts[0].name, "Submissions");
  EXPECT_EQ(s.accounts[0].store_url, "maildir:///srv/Mail/Sub");
  EXPECT_EQ(s.accounts[0].from_name, "Submissions Desk");
  // "Default=yes" sets is_default; an account without a Default key, like "info" below, stays
  // false.
  EXPECT_TRUE(s.accounts[0].is_default);
  EXPECT_EQ(s.accounts[1].name, "info");
  EXPECT_FALSE(s.accounts[1].is_default);
}

TEST(InstallationSettings, GatewaySection) {
  auto s = parse_installation_settings(
      "[gateway]\nUrl = http://127.0.0.1:8480/bo\nToken = t0k\nTimeout = 5\nSchemas = /srv/schemas\n"
      "Listen = 127.0.0.1:8471\n");
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_EQ(s->GatewayUrl, "http://127.0.0.1:8480/bo");
  EXPECT_EQ(s->GatewayToken, "t0k");
  EXPECT_EQ(s->GatewayTimeout, 5);
  EXPECT_EQ(s->GatewaySchemas, "/srv/schemas");
  EXPECT_EQ(s->GatewayListen, "127.0.0.1:8471");
  // Zero, negative, non-numeric, above 3600, and a number too large for an int all leave the
  // 30-second default, and none of them is a parse error.
  for (const char* bad : {"0", "-3", "ten", "3601", "99999999999"}) {
    auto t = parse_installation_settings(std::string("[gateway]\nTimeout=") + bad + "\n");
    ASSERT_TRUE(t.ok()) << bad;
    EXPECT_EQ(t->GatewayTimeout, 30) << bad;
  }
}

TEST(InstallationSettings, MailSizeLimitReachesEveryAccount) {
  // The limit is written after the account section and still reaches that account, so it is
  // applied once the whole file has been read, not as each section is met.
  auto s = parse_installation_settings("[account a]\nStoreUrl = maildir:///m\n[mail]\nMaxMailSize = 25\n");
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_EQ(s->MaxMailSize, 25);
  ASSERT_EQ(s->accounts.size(), 1u);
  // 25 megabytes is 25 << 20 = 26214400 bytes per message.
  EXPECT_EQ(s->accounts[0].max_message_bytes, 25ull << 20);
  // "1.5" is also refused: the value has to be a whole number, and 100001 is just above the
  // 1..100000 range.
  for (const char* bad : {"0", "-3", "ten", "100001", "99999999999", "1.5"}) {
    auto t = parse_installation_settings(std::string("[account a]\n[mail]\nMaxMailSize=") + bad + "\n");
    ASSERT_TRUE(t.ok()) << bad;
    EXPECT_EQ(t->MaxMailSize, 100) << bad;
    EXPECT_EQ(t->accounts[0].max_message_bytes, 100ull << 20) << bad;
  }
}

TEST(InstallationSettings, BusyTimeoutInSeconds) {
  auto s = parse_installation_settings("[database]\nBusyTimeout = 3\n");
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_EQ(s->BusyTimeout, 3);
  // An empty value keeps the default here as well, the same as an out-of-range or non-numeric one.
  for (const char* bad : {"", "0", "-3", "ten", "3601", "99999999999", "1.5"}) {
    auto t = parse_installation_settings(std::string("[database]\nBusyTimeout=") + bad + "\n");
    ASSERT_TRUE(t.ok()) << bad;
    EXPECT_EQ(t->BusyTimeout, 10) << bad;
  }
}

// A line the parser cannot place would otherwise surface later as a missing account or a URL
// without a scheme; the error names the file and the line but never the line's text.
TEST(InstallationSettings, MalformedLinesNameFileAndLine) {
  // Each case pairs a malformed file with the exact message it must produce; line numbers count
  // from 1 and include comment and blank lines.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[site]\nOrganisationName = X\n[account Submissions\nStoreUrl = imap://h/\n",
       "/etc/VEXRA.INI line 3: the section name has no closing \"]\""},
      {"[database]\r\nPassword hunter2\r\n",
       "/etc/VEXRA.INI line 2: a setting is written key = value, and this line has no \"=\""},
      {"; top\nStoreUrl = imap://h/\n[account A]\n",
       "/etc/VEXRA.INI line 2: the setting \"StoreUrl\" stands before any [section]"},
      {"[site]\n = value\n", "/etc/VEXRA.INI line 2: no key before \"=\""},
      // A mistyped key in a section the server reads; keys compare without regard to case.
      {"[account Submissions]\nstoreurl = imap://h/\nStorUrl = imap://h/\n",
       "/etc/VEXRA.INI line 3: \"StorUrl\" is not a setting of [account Submissions]; its settings are StoreUrl, "
       "Login, TransportUrl, FromAddress, FromName, Default"},
      {"[Database]\nPasword = hunter2\n",
       "/etc/VEXRA.INI line 2: \"Pasword\" is not a setting of [Database]; its settings are Password, Login, "
       "BusyTimeout"},
      // A mistyped section name: its settings would all be passed over.
      {"[site]\nOrganisationName = X\n\n[databse]\nPassword = hunter2\n",
       "/etc/VEXRA.INI line 4: [databse] is not a section of VEXRA.INI; its sections are [account NAME], "
       "[console], [database], [gateway], [mail], [site]"},
      {"[accounts Submissions]\nStoreUrl = imap://h/\n",
       "/etc/VEXRA.INI line 1: [accounts Submissions] is not a section of VEXRA.INI; its sections are "
       "[account NAME], [console], [database], [gateway], [mail], [site]"},
  };
  // Every case is parsed with "/etc/VEXRA.INI" as the source, so that path starts each expected
  // message.
  for (const auto& c : cases) {
    auto s = parse_installation_settings(c.text, "/etc/VEXRA.INI");
    ASSERT_FALSE(s.ok()) << c.text;
    EXPECT_EQ(s.error().code, Errc::parse);
    EXPECT_EQ(s.error().message, c.message);
    // The password text in the cases must never appear in the message, even when it sits on the
    // bad line itself.
    EXPECT_EQ(s.error().message.find("hunter2"), std::string::npos);
  }
}

TEST(InstallationSettings, ReadableByOthersIsWarnedAbout) {
  testing::CoreFixture f;
  // The local configuration has to exist first, because installation_settings_file is resolved
  // from the server's configuration folder.
  f.write_local_config();
  auto file = installation_settings_file(f.server);
  testing::write_file(file, "[database]\nPassword=pw\n");
  // Mode 0644 lets group and others read the file, which is the case that loads anyway but logs
  // the warning.
  chmod(file.c_str(), 0644);
  ASSERT_TRUE(LoadInstallationSettings(f.server).ok());
  EXPECT_EQ(f.server.installation.DatabasePassword, "pw");
  std::string log = f.daily_log();
  EXPECT_NE(log.find("READABLE BY OTHER USERS"), std::string::npos);
  // The password read from the file is registered as a log secret, so its value must not show up
  // in the daily log.
  EXPECT_EQ(log.find("pw\n"), std::string::npos);
}

}  // namespace
}  // namespace vexra::core
