// The Store contract on every kind of store: the embedded Maildir, a real IMAP server
// (dovecot) and the in-memory fake that upper layers test with.
#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "platform/mailbox/maildir.h"
#include "platform/mailbox/names.h"
#include "platform/mailbox/store.h"
#include "support/services.h"
#include "support/mail_logon.h"
#include "testing/fake_mailbox.h"

namespace fs = std::filesystem;
using namespace vexra::platform::mailbox;
using vexra::Errc;
using vexra::testing::FakeStore;
using vexra::testing::TempDir;

namespace {

// Every StoreTest runs once per kind, through INSTANTIATE_TEST_SUITE_P below.
enum class Kind { maildir, imap, fake };

// Success maps to Errc::ok, so a Status can be checked with a single EXPECT_EQ.
Errc code_of(const vexra::Status& s) { return s.ok() ? Errc::ok : s.error().code; }

std::string mail(int n) {
  // Mail n has the subject "{Tn} mail n", a sender named "Agent n", and the body "Body n";
  // MessageFieldsAndTimeReceived checks these for n = 7.
  return "From: Agent " + std::to_string(n) + " <agent" + std::to_string(n) +
         "@portal.example>\r\nTo: intake@council.example\r\nSubject: {T" + std::to_string(n) +
         "} mail " + std::to_string(n) + "\r\nDate: Tue, 05 Mar 2024 10:00:00 +0000\r\n\r\nBody " +
         std::to_string(n) + "\r\n";
}

class StoreTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    account_.name = "Submissions";
    switch (GetParam()) {
      case Kind::maildir:
        // root_ is the directory that count_in and drop_into_inbox work on; for IMAP it is the
        // server's own Maildir.
        root_ = tmp_.path() / "Maildir";
        account_.store_url = "maildir://" + root_.string();
        break;
      case Kind::imap: {
        auto a = vexra::testing::make_imap_account();
        if (!a) GTEST_SKIP() << "no test IMAP server configured";
        account_.store_url = a->url;
        account_.login = a->user;
        password_ = a->password;
        root_ = a->maildir;
        // dovecot looks at its passwd file at most once a second: let that second pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        break;
      }
      // The fake needs no URL, only the password that open builds it with.
      case Kind::fake:
        password_ = "pw";
        break;
    }
    store_ = open();
    auto st = logon(*store_);
    ASSERT_TRUE(st.ok()) << st.error().message;
  }

  // Should dovecot still refuse a user added a moment ago, try again.
  vexra::Status logon(Store& s) {
    return GetParam() == Kind::imap ? vexra::testing::logon_when_ready(s, password_) : s.logon(password_);
  }

  // Another session on the same mailbox (the fake has only one).
  std::unique_ptr<Store> open() {
    // For the fake, each call builds a new object, but other() avoids calling it and shares
    // store_.
    if (GetParam() == Kind::fake) return std::make_unique<FakeStore>("Submissions", "pw");
    auto s = open_store(account_);
    EXPECT_TRUE(s.ok());
    return std::move(*s);
  }
  Store* other() {
    // With the fake, "another session" is store_ itself, so cross-session steps run in one session
    // there.
    if (GetParam() == Kind::fake) return store_.get();
    // The second session is opened and logged on once, on first use.
    if (!other_) {
      other_ = open();
      EXPECT_TRUE(logon(*other_).ok());
    }
    return other_.get();
  }
  // Null unless the parameter is fake; the helpers use it to choose between the fake's own API and
  // the disk.
  FakeStore* fake() { return dynamic_cast<FakeStore*>(store_.get()); }

  // Messages in a folder: read from disk (dovecot keeps Maildir++ too) or from the fake.
  size_t count_in(const std::string& folder) {
    if (fake()) return fake()->folder(folder).size();
    auto dir = maildir_folder_dir(root_, folder);
    size_t n = 0;
    // Only regular files in cur and new are counted, and the error_code overload makes a missing
    // subfolder count as zero instead of throwing.
    for (const char* sub : {"cur", "new"}) {
      std::error_code ec;
      for (auto& e : fs::directory_iterator(*dir / sub, ec)) n += e.is_regular_file();
    }
    return n;
  }

  // A file put straight into the Inbox's new/ with a chosen delivery time.
  void drop_into_inbox(const std::string& raw, std::time_t delivered) {
    if (fake()) {
      fake()->deliver(raw, Clock::from_time_t(delivered));
      return;
    }
    ASSERT_TRUE(store_->inbox_snapshot().ok());  // dovecot makes its folders on first use
    // The file goes around the store's append, and utime sets both its access and modification
    // times to delivered, which the store must report as the received time.
    fs::path p = root_ / "new" / maildir_unique_name();
    vexra::testing::write_file(p, raw);
    struct utimbuf t {delivered, delivered};
    ASSERT_EQ(utime(p.c_str(), &t), 0);
    if (GetParam() == Kind::imap) {
      // Like a mail delivered between two checks: a new session sees it for sure.
      store_ = open();
      ASSERT_TRUE(logon(*store_).ok());
    }
  }

  // Appends mails 1..n to INBOX and returns the snapshot; on failure the empty vector lets the
  // caller's size check fail before any index is used.
  std::vector<MessageId> seed(int n) {
    for (int i = 1; i <= n; ++i) EXPECT_TRUE(store_->append("INBOX", mail(i)).ok());
    auto ids = store_->inbox_snapshot();
    EXPECT_TRUE(ids.ok());
    return ids.ok() ? *ids : std::vector<MessageId>{};
  }

  TempDir tmp_;
  Account account_;
  std::string password_;
  fs::path root_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Store> other_;
};

TEST_P(StoreTest, WalkFromLastToFirstIsNotDisturbedByMovesAndDeletes) {
  auto ids = seed(5);
  ASSERT_EQ(ids.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    auto m = store_->fetch(ids[i]);
    ASSERT_TRUE(m.ok()) << m.error().message;
    // The snapshot follows append order, so ids[i] holds mail i+1.
    EXPECT_EQ(m->subject(), "{T" + std::to_string(i + 1) + "} mail " + std::to_string(i + 1));
  }

  std::vector<std::string> seen;
  // "i-- > 0" walks indexes 4 down to 0 without wrapping the unsigned counter.
  for (size_t i = ids.size(); i-- > 0;) {
    auto m = store_->fetch(ids[i]);
    if (!m.ok()) {
      EXPECT_EQ(m.error().code, Errc::not_found) << m.error().message;
      seen.push_back("gone");
      continue;
    }
    seen.push_back(m->subject().substr(0, 4));
    // At index 4, another session also removes ids[2] before the walk reaches it, so index 2 is
    // seen as "gone"; indexes 3 and 1 are acted on only after they have been read.
    if (i == 4) {
      ASSERT_TRUE(store_->move_to_folder(ids[i], "Lodgeport Success").ok());
      // Meanwhile another session deletes a message the walk has not reached yet.
      ASSERT_TRUE(other()->remove(ids[2]).ok());
    } else if (i == 3) {
      ASSERT_TRUE(store_->remove(ids[i]).ok());
    } else if (i == 1) {
      ASSERT_TRUE(store_->move_to_folder(ids[i], "Lodgeport Failure").ok());
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"{T5}", "{T4}", "gone", "{T2}", "{T1}"}));

  auto left = store_->inbox_snapshot();
  ASSERT_TRUE(left.ok());
  // Only ids[0] is left untouched, and its id is still valid after the moves and deletes around
  // it.
  EXPECT_EQ(*left, std::vector<MessageId>{ids[0]});
  EXPECT_EQ(count_in("Lodgeport Success"), 1u);
  EXPECT_EQ(count_in("Lodgeport Failure"), 1u);
  EXPECT_EQ(count_in("INBOX"), 1u);

  // What has gone cannot be moved or deleted again.
  EXPECT_EQ(code_of(store_->remove(ids[3])), Errc::not_found);
  EXPECT_EQ(code_of(store_->move_to_folder(ids[2], "Lodgeport Success")), Errc::not_found);
}

TEST_P(StoreTest, MessageFieldsAndTimeReceived) {
  const std::time_t delivered = 1672628645;  // 2023-01-02 03:04:05 UTC, not the Date header
  drop_into_inbox(mail(7), delivered);
  auto ids = store_->inbox_snapshot();
  ASSERT_TRUE(ids.ok());
  ASSERT_EQ(ids->size(), 1u);
  auto m = store_->fetch(ids->front());
  ASSERT_TRUE(m.ok()) << m.error().message;
  EXPECT_EQ(m->id(), ids->front());
  EXPECT_EQ(m->subject(), "{T7} mail 7");
  EXPECT_EQ(m->sender(), (Address{"Agent 7", "agent7@portal.example"}));
  EXPECT_EQ(m->text(), "Body 7\r\n");
  // The received time comes from the time drop_into_inbox set on the file.
  EXPECT_EQ(Clock::to_time_t(m->received()), delivered);
}

TEST_P(StoreTest, UnreadableMailStaysAndTheWalkGoesOn) {
  // The bad file is delivered 100 seconds before the good one, so it comes first in the snapshot.
  drop_into_inbox("\r\n\r\nno headers at all\r\n", 1700000000);
  drop_into_inbox(mail(1), 1700000100);
  auto ids = store_->inbox_snapshot();
  ASSERT_TRUE(ids.ok());
  ASSERT_EQ(ids->size(), 2u);
  auto bad = store_->fetch((*ids)[0]);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code, Errc::parse);
  EXPECT_TRUE(store_->fetch((*ids)[1]).ok());
  // A failed parse leaves the mail listed in the Inbox.
  EXPECT_EQ(store_->inbox_snapshot()->size(), 2u);
}

TEST_P(StoreTest, FoldersAreCreatedOnceAndBadNamesRefused) {
  EXPECT_TRUE(store_->create_folder("Lodgeport Success").ok());
  // Creating a folder that already exists succeeds, from the same session or from another one.
  EXPECT_TRUE(store_->create_folder("Lodgeport Success").ok());
  EXPECT_TRUE(other()->create_folder("Lodgeport Success").ok());
  auto ids = seed(1);
  // A name with a non-ASCII letter and an ampersand is accepted, and the move alone brings the
  // folder into being.
  ASSERT_TRUE(store_->move_to_folder(ids[0], "Gel\xC3\xB6scht & Co").ok());
  EXPECT_EQ(count_in("Gel\xC3\xB6scht & Co"), 1u);
  if (!fake()) {
    // On disk the folder is a dot-prefixed Maildir++ directory whose name escapes those
    // characters.
    EXPECT_TRUE(fs::is_directory(root_ / ".Gel&APY-scht &- Co"));
  }
  // A parent path, a slash, a leading dot, CR/LF and the empty name are each refused with
  // invalid_argument.
  for (const char* bad : {"../../etc", "a/b", ".hidden", "x\r\ny", ""}) {
    EXPECT_EQ(code_of(store_->create_folder(bad)), Errc::invalid_argument) << bad;
  }
  if (!fake()) {
    // The "../../etc" attempt created nothing outside the store's root.
    EXPECT_FALSE(fs::exists(tmp_.path() / "etc"));
  }
}

TEST_P(StoreTest, AppendKeepsASavedCopyInAFolder) {
  ASSERT_TRUE(store_->append("Sent Items", mail(3)).ok());
  ASSERT_TRUE(store_->append("Sent Items", mail(4)).ok());
  EXPECT_EQ(count_in("Sent Items"), 2u);
  // Appending to another folder leaves the Inbox empty.
  EXPECT_TRUE(store_->inbox_snapshot()->empty());
}

TEST_P(StoreTest, TwentyMegabyteAttachmentRoundTrips) {
  // 20u << 20 is 20 MiB.
  std::string big(20u << 20, '\0');
  uint32_t x = 2463534242u;
  for (auto& c : big) {
    // Each byte takes one xorshift step, giving a pseudo-random pattern in which any dropped or
    // altered byte fails the final comparison.
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  vexra::testing::write_file(tmp_.path() / "big.bin", big);
  // The attachment gets a name different from the file it was read from, and save must write it
  // under that name.
  auto built = OutgoingMessage()
                   .from("agent@portal.example")
                   .to("intake@council.example")
                   .subject("{BIG1}")
                   .text("see attached")
                   .attach_file(tmp_.path() / "big.bin", "{BIG1}.ZIP")
                   .build();
  ASSERT_TRUE(built.ok());
  ASSERT_TRUE(store_->append("INBOX", built->data).ok());
  auto ids = store_->inbox_snapshot();
  ASSERT_EQ(ids->size(), 1u);
  auto m = store_->fetch(ids->front());
  ASSERT_TRUE(m.ok()) << m.error().message;
  ASSERT_EQ(m->attachments().size(), 1u);
  fs::create_directory(tmp_.path() / "out");
  auto saved = m->attachments()[0].save(tmp_.path() / "out");
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(*saved, tmp_.path() / "out" / "{BIG1}.ZIP");
  // A plain == inside EXPECT_TRUE keeps a 20 MiB value out of the failure output.
  EXPECT_TRUE(vexra::testing::read_file(*saved) == big);
}

TEST_P(StoreTest, MailOverTheSizeLimitIsRefusedAndStays) {
  drop_into_inbox(mail(1), 1700000000);
  drop_into_inbox(mail(2) + std::string(4000, 'x') + "\r\n", 1700000100);
  // The limit is 100 bytes above mail 1's size, so mail 1 fits and mail 2, with 4000 extra bytes,
  // does not.
  store_->set_max_message_bytes(mail(1).size() + 100);
  auto ids = store_->inbox_snapshot();
  ASSERT_TRUE(ids.ok());
  ASSERT_EQ(ids->size(), 2u);
  EXPECT_TRUE(store_->fetch((*ids)[0]).ok());  // within the limit
  auto big = store_->fetch((*ids)[1]);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().code, Errc::refused);
  EXPECT_NE(big.error().message.find("more than the largest mail accepted"), std::string::npos) << big.error().message;
  // The refused mail is still in the Inbox.
  EXPECT_EQ(store_->inbox_snapshot()->size(), 2u);
}

TEST_P(StoreTest, WrongPasswordIsALogonFailureThatDoesNotShowIt) {
  // Only the IMAP and fake stores check a password.
  if (GetParam() == Kind::maildir) GTEST_SKIP() << "the embedded store has no login";
  auto s = open();
  auto st = s->logon("Wr0ng-Pass");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().code, Errc::auth);
  // The wrong password must not appear in the error text.
  EXPECT_EQ(st.error().message.find("Wr0ng-Pass"), std::string::npos) << st.error().message;
  // After a failed logon, the session cannot list the Inbox.
  EXPECT_FALSE(s->inbox_snapshot().ok());
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values(Kind::maildir, Kind::imap, Kind::fake),
                         [](const auto& info) {
                           switch (info.param) {
                             case Kind::maildir: return std::string("Maildir");
                             case Kind::imap: return std::string("Imap");
                             case Kind::fake: return std::string("Fake");
                           }
                           return std::string();
                         });

TEST(StoreFactory, RefusesUnknownSchemesAndUnknownProfiles) {
  Account a{"X", "pop3://mail.example/", "", "", "", "", false};
  // pop3 is not a scheme that open_store accepts.
  EXPECT_FALSE(open_store(a).ok());
  // Looking up a profile that is not in the list fails with the same auth code a wrong password
  // gives.
  EXPECT_EQ(find_account({a}, "Y").error().code, Errc::auth);
}

}  // namespace
