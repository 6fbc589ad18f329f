// The IMAP fetch keeps the mail-size limit itself, not only through the size the server
// announces beforehand: a transfer stops at the limit the caller gives, whatever it is.
#include <gtest/gtest.h>

#include <thread>

#include "platform/mailbox/curl_session.h"
#include "platform/mailbox/store.h"
#include "support/mail_logon.h"
#include "support/services.h"

namespace vexra::platform::mailbox {
namespace {

TEST(ImapFetchLimit, TransferStopsAtTheGivenLimit) {
  auto a = testing::make_imap_account();
  if (!a) GTEST_SKIP() << "no test IMAP server configured";
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // dovecot rereads its users each second
  Account account;
  account.name = "Submissions";
  account.store_url = a->url;
  account.login = a->user;
  auto store = testing::open_logged_on({account}, "Submissions", a->password);
  ASSERT_TRUE(store.ok()) << store.error().message;
  // The 300000-byte body makes the first limit, 100000, fall well inside the message.
  const std::string raw = "From: a@example.org\r\nTo: b@example.org\r\nSubject: {L1} big\r\n\r\n" +
                          std::string(300000, 'x') + "\r\n";
  ASSERT_TRUE((*store)->append("INBOX", raw).ok());
  auto ids = (*store)->inbox_snapshot();
  ASSERT_TRUE(ids.ok() && ids->size() == 1u);

  auto url = parse_mail_url(a->url);
  ASSERT_TRUE(url.ok());
  // A raw session on the same account leaves the store out, so the only limit in play is the one
  // passed to request.
  CurlSession session(*url, "imap");
  session.set_login(a->user, a->password);
  const std::string message_url = url->base() + "INBOX/;UID=" + ids->front();
  struct Case {
    size_t limit;
    bool whole;
  };
  // The cases bracket the exact size: raw.size()-1 must be refused, while raw.size() and
  // kMaxMailBytes must return the whole mail.
  for (const Case c : {Case{100000, false}, Case{raw.size() - 1, false}, Case{raw.size(), true},
                       Case{kMaxMailBytes, true}}) {
    SCOPED_TRACE(c.limit);
    auto got = session.request(message_url, {}, "fetching message " + ids->front(), c.limit);
    if (c.whole) {
      ASSERT_TRUE(got.ok()) << got.error().message;
      EXPECT_EQ(got->size(), raw.size());
    } else {
      ASSERT_FALSE(got.ok());
      // A refusal names the limit in its message; for the first case that is "more than 100000
      // bytes".
      EXPECT_EQ(got.error().code, Errc::refused);
      EXPECT_NE(got.error().message.find("more than " + std::to_string(c.limit) + " bytes"), std::string::npos)
          << got.error().message;
    }
  }
  EXPECT_EQ((*store)->inbox_snapshot()->size(), 1u) << "the refused mail stays in the Inbox";
}

}  // namespace
}  // namespace vexra::platform::mailbox
