#include "platform/mailbox/url.h"

#include <gtest/gtest.h>

#include "platform/mailbox/imap_store.h"
#include "platform/mailbox/names.h"

namespace vexra::platform::mailbox {
namespace {

TEST(MailUrl, Parses) {
  auto m = parse_mail_url("maildir:///srv/mail/Sub%20Box");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->path, "/srv/mail/Sub Box");
  auto i = parse_mail_url("IMAPS://mail.example:9993/");
  ASSERT_TRUE(i.ok());
  EXPECT_EQ(i->base(), "imaps://mail.example:9993/");
  EXPECT_EQ(parse_mail_url("smtp://[::1]")->base(), "smtp://[::1]:25/");
  EXPECT_EQ(parse_mail_url("imap://127.0.0.1")->where(), "127.0.0.1:143");
}

TEST(MailUrl, RefusesWhatItCannotUseSafely) {
  for (const char* bad : {"", "mail.example", "maildir://relative/path", "pop3://host/",
                          "imap://user:secret@host/", "imap://host:99999/", "imap://host/INBOX",
                          "imap://ho st/", "smtp://host:25x", "maildir:///a%zz"}) {
    auto r = parse_mail_url(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().message.find("secret"), std::string::npos);
  }
}

TEST(FolderNames, CheckAndImapSpelling) {
  EXPECT_TRUE(check_folder_name("Lodgeport Success").ok());
  EXPECT_TRUE(check_folder_name("Gel\xC3\xB6scht").ok());
  for (const char* bad : {"", "../x", "a/b", "a\\b", ".hidden", "x\ny", "all*", "50%"}) {
    EXPECT_FALSE(check_folder_name(bad).ok()) << bad;
  }
  // RFC 3501's own example, and '&' which must be escaped.
  EXPECT_EQ(to_imap_utf7("~peter/mail/\xE5\x8F\xB0\xE5\x8C\x97/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"),
            "~peter/mail/&U,BTFw-/&ZeVnLIqe-");
  EXPECT_EQ(to_imap_utf7("R&D"), "R&-D");
  EXPECT_EQ(imap_quoted_folder("Say \"hi\""), "\"Say \\\"hi\\\"\"");
}

TEST(ImapResponses, SearchAndInternalDate) {
  EXPECT_EQ(parse_search_uids("* 3 EXISTS\r\n* SEARCH 10 2 9\r\n"),
            (std::vector<std::string>{"2", "9", "10"}));
  EXPECT_TRUE(parse_search_uids("* SEARCH\r\n").empty());

  std::string r = "* 4 FETCH (UID 17 INTERNALDATE \"05-Mar-2024 10:11:12 +0100\")\r\n";
  auto t = parse_internaldate(r, "17");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(Clock::to_time_t(*t), 1709629872);
  EXPECT_EQ(Clock::to_time_t(*parse_internaldate(
                "* 1 FETCH (INTERNALDATE \" 5-Mar-2024 10:11:12 -0030\" UID 3)\r\n", "3")),
            1709635272);
  EXPECT_FALSE(parse_internaldate(r, "1").has_value());  // another message's answer
  EXPECT_FALSE(parse_internaldate("* 4 FETCH (UID 17)\r\n", "17").has_value());
}

}  // namespace
}  // namespace vexra::platform::mailbox
