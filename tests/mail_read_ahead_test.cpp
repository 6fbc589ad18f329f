// Reading an Inbox ahead on worker threads over a real Maildir: the walk must see what a fetch
// at each mail's turn would give, whatever happened to the mail meanwhile, and leave no
// decoded copies behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mail/read_ahead.h"
#include "platform/mailbox/maildir.h"
#include "platform/mailbox/maildir_store.h"
#include "support/services.h"

namespace vexra::mail {
namespace {

namespace fs = std::filesystem;
namespace mb = platform::mailbox;
using testing::TempDir;

// A mail whose attachments are base64-encoded, so that reading ahead has decoding to do.
std::string mail_with(int n, int attachments) {
  // The subject carries {Tn}, so a test can tell from the subject which mail a position holds; n
  // also appears in the body text.
  std::string m = "From: Ann Lee <ann@example.org>\r\nTo: subs@council.example\r\nSubject: {T" + std::to_string(n) +
                  "}\r\nDate: Tue, 05 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                  "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\n"
                  "Body " + std::to_string(n) + "\r\n";
  // Every attachment has the same base64 payload and differs only in its file name (plan1.pdf,
  // plan2.pdf, ...), so n attachments give n parts to decode.
  for (int a = 1; a <= attachments; ++a) {
    m += "--b1\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"plan" +
         std::to_string(a) + ".pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQgcGxhbg==\r\n";
  }
  return m + "--b1--\r\n";
}

class ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh Maildir store under its own temporary directory, logged on with an
    // empty password.
    store_ = std::make_unique<mb::MaildirStore>("Submissions", root_);
    ASSERT_TRUE(store_->logon("").ok());
  }

  // Delivers the mails oldest first, a second apart so that the snapshot's order is theirs.
  void deliver(const std::vector<std::string>& mails) {
    // Starting an hour back and adding one second per mail gives strictly increasing times: three
    // mails get now-1h+1s, +2s and +3s, so the first one delivered is the oldest.
    auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& raw : mails) {
      auto path = mb::maildir_deliver(root_, raw);
      ASSERT_TRUE(path.ok());
      when += std::chrono::seconds(1);
      fs::last_write_time(*path, when);
    }
  }

  std::vector<mb::MessageId> walk_order() {
    auto ids = store_->inbox_snapshot();
    EXPECT_TRUE(ids.ok());
    // Reversing the oldest-first snapshot gives the walk newest first; with seven mails, position
    // 0 holds {T7}.
    return {ids->rbegin(), ids->rend()};
  }

  // By default, two worker threads read up to three mails ahead and stage them under staging_.
  ReadAheadOptions options(std::size_t threads = 2, std::size_t depth = 3) {
    return {threads, depth, staging_};
  }

  // Each process stages in a folder named after its pid, which is how a later run tells a dead
  // process's leftovers from those of a live one.
  fs::path own_staging() const { return staging_ / std::to_string(::getpid()); }

  // Waits until the workers have staged the mail at `position` (0-based).
  bool staged(std::size_t position) const {
    // Polls up to 500 times at 10 ms, so it gives up after about five seconds; the folder for
    // position p is named p+1, so position 0 is folder 1.
    for (int i = 0; i < 500; ++i) {
      if (fs::exists(own_staging() / std::to_string(position + 1))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  fs::path inbox_file(const mb::MessageId& id) const {
    // Looks in new/ and then cur/ and matches on the Maildir unique part, which a rename that adds
    // flags keeps; an empty path means the mail is gone.
    for (const char* sub : {"new", "cur"}) {
      for (const auto& e : fs::directory_iterator(root_ / sub)) {
        if (mb::maildir_unique_part(e.path().filename().string()) == id) return e.path();
      }
    }
    return {};
  }

  TempDir tmp_;
  fs::path root_ = tmp_.path() / "Maildir";
  fs::path staging_ = tmp_.path() / "temp" / "VEXRA-READ";
  std::unique_ptr<mb::MaildirStore> store_;
};

TEST_F(ReadAheadTest, GivesWhatTheFetchAtEachTurnGivesWithAttachmentsSavedFromTheStaging) {
  std::vector<std::string> mails;
  // n % 3 gives 1, 2, 0, 1, 2, 0, 1 attachments for mails 1 to 7, so mails without attachments are
  // walked too.
  for (int n = 1; n <= 7; ++n) mails.push_back(mail_with(n, n % 3));
  deliver(mails);
  const auto order = walk_order();
  ReadAhead ahead(*store_, order, options());
  for (std::size_t k = 0; k < order.size(); ++k) {
    // A direct fetch just before take gives the reference that the read-ahead result must match
    // field by field.
    auto expected = store_->fetch(order[k]);
    auto got = ahead.take(k);
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(got->id(), order[k]);
    EXPECT_EQ(got->subject(), expected->subject());
    EXPECT_EQ(got->subject(), "{T" + std::to_string(7 - k) + "}") << "newest first";
    EXPECT_EQ(got->received(), expected->received());
    EXPECT_EQ(got->text(), expected->text());
    ASSERT_EQ(got->attachments().size(), expected->attachments().size());
    for (std::size_t a = 0; a < got->attachments().size(); ++a) {
      // One folder per position and 1-based attachment number keeps the saved files of different
      // mails and attachments apart.
      const fs::path folder = tmp_.path() / "work" / std::to_string(k) / std::to_string(a + 1);
      fs::create_directories(folder);
      auto saved = got->attachments()[a].save(folder, "plan.pdf");
      ASSERT_TRUE(saved.ok()) << saved.error().message;
      EXPECT_EQ(*saved, folder / "plan.pdf");
      EXPECT_EQ(testing::read_file(*saved), "%PDF-1.4 plan");
      // 13 is the byte length of the expected decoded text.
      EXPECT_EQ(fs::file_size(*saved), 13u);
      // A second save decodes again: the staged copy was moved by the first.
      auto again = got->attachments()[a].save(folder, "copy.pdf");
      ASSERT_TRUE(again.ok());
      EXPECT_EQ(testing::read_file(*again), "%PDF-1.4 plan");
      EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "no temporary left";
    }
  }
}

TEST_F(ReadAheadTest, MailMovedDeletedOrReflaggedAfterItWasReadIsTakenAsItStandsAtItsTurn) {
  deliver({mail_with(1, 1), mail_with(2, 1), mail_with(3, 1), mail_with(4, 1)});
  const auto order = walk_order();  // {T4} {T3} {T2} {T1}
  ReadAhead ahead(*store_, order, options(2, 3));
  ASSERT_TRUE(ahead.take(0).ok());
  // After take(0), with depth 3, the workers stage positions 1 to 3 (folders 2 to 4) before any
  // mail is changed.
  ASSERT_TRUE(staged(1) && staged(2) && staged(3)) << "the next three were read ahead";

  ASSERT_TRUE(store_->move_to_folder(order[1], "Lodgeport Success").ok());  // by a handler
  fs::remove(inbox_file(order[2]));                                         // by another program
  const fs::path before = inbox_file(order[3]);
  fs::rename(before, root_ / "cur" / (before.filename().string() + ":2,S"));  // read by a mail program

  auto moved = ahead.take(1);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().code, Errc::not_found);
  // The message must be the one a plain fetch of the moved mail gives now, not one produced from
  // its staged copy.
  EXPECT_EQ(moved.error().message, store_->fetch(order[1]).error().message);
  auto deleted = ahead.take(2);
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error().code, Errc::not_found);
  // Only the flags changed, so the mail is still in the Inbox under the same unique part and is
  // taken normally.
  auto reflagged = ahead.take(3);
  ASSERT_TRUE(reflagged.ok()) << reflagged.error().message;
  EXPECT_EQ(reflagged->subject(), "{T1}");
  // Position 1 was staged in folder 2.
  EXPECT_FALSE(fs::exists(own_staging() / "2")) << "what was read of a moved mail is dropped";
}

TEST_F(ReadAheadTest, UnreadableMailGivesTheFetchsErrorAndStaysWhereItIs) {
  // The middle mail starts with a blank line, so it has no header and cannot be parsed.
  deliver({mail_with(1, 1), "\r\n\r\nno header at all\r\n", mail_with(3, 2)});
  const auto order = walk_order();
  const fs::path bad = inbox_file(order[1]);
  // Three workers at depth three cover every mail, so the bad one is read ahead before its turn.
  ReadAhead ahead(*store_, order, options(3, 3));
  EXPECT_TRUE(ahead.take(0).ok());
  auto got = ahead.take(1);
  auto expected = store_->fetch(order[1]);
  ASSERT_FALSE(got.ok());
  ASSERT_FALSE(expected.ok());
  EXPECT_EQ(got.error().code, expected.error().code);
  EXPECT_EQ(got.error().message, expected.error().message);
  // Neither reading ahead nor taking moves or deletes the unreadable file.
  EXPECT_TRUE(fs::exists(bad));
  auto last = ahead.take(2);
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last->attachments().size(), 1u);
}

TEST_F(ReadAheadTest, AWalkEndedPartWayLeavesNoStagingAndAStaleOneIsCleared) {
  // A folder left by a process that died, and one of a process still running.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const fs::path stale = staging_ / std::to_string(child) / "1";
  const fs::path running = staging_ / std::to_string(::getppid());
  fs::create_directories(stale);
  fs::create_directories(running);
  testing::write_file(stale / "1", "decoded");

  std::vector<std::string> mails;
  for (int n = 1; n <= 6; ++n) mails.push_back(mail_with(n, 2));
  deliver(mails);
  const auto order = walk_order();
  {
    ReadAhead ahead(*store_, order, options(2, 4));
    // Constructing ReadAhead removes the dead process's folder and leaves the live one's alone.
    EXPECT_FALSE(fs::exists(stale.parent_path()));
    EXPECT_TRUE(fs::exists(running));
    ASSERT_TRUE(ahead.take(0).ok());
    // The scope ends with the workers part way through the six mails.
    ASSERT_TRUE(staged(2));
  }
  // Destroying ReadAhead before the walk ends removes this process's staging folder.
  EXPECT_FALSE(fs::exists(own_staging()));
  EXPECT_EQ(walk_order().size(), 6u) << "nothing read ahead is taken out of the Inbox";
}

TEST_F(ReadAheadTest, WithoutWorkersEveryMailIsFetchedAtItsTurn) {
  deliver({mail_with(1, 1), mail_with(2, 1)});
  const auto order = walk_order();
  // With no threads and no depth, nothing is staged and each take fetches at its turn, so the move
  // made before take(1) shows up as not_found.
  ReadAhead ahead(*store_, order, options(0, 0));
  ASSERT_TRUE(store_->move_to_folder(order[1], "Elsewhere").ok());
  EXPECT_TRUE(ahead.take(0).ok());
  EXPECT_EQ(ahead.take(1).error().code, Errc::not_found);
  // Not even the staging root is created.
  EXPECT_FALSE(fs::exists(staging_));
}

}  // namespace
}  // namespace vexra::mail
