// A check that reads its next mails ahead on worker threads files exactly what a check taking
// each mail at its turn files: the same Sub IDs, stored names, log rows, folders and log lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/assembly.h"
#include "intake/submissions.h"
#include "intake_road_site.h"
#include "mail/mailbox_check.h"
#include "mail/read_ahead.h"
#include "platform/text/case.h"

namespace vexra::intake {
namespace {

// Where a Maildir unique name (digits "." "M" digits "P" digits "R" digits "." host) starting
// at `i` ends, or npos when none starts there.
std::size_t unique_name_end(const std::string& s, std::size_t i) {
  const auto digits = [&](std::size_t& p) {
    const std::size_t from = p;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) ++p;
    return p > from;
  };
  std::size_t p = i;
  if (!digits(p) || p >= s.size() || s[p] != '.') return std::string::npos;
  ++p;
  for (char c : {'M', 'P', 'R'}) {
    if (p >= s.size() || std::toupper(static_cast<unsigned char>(s[p])) != c) return std::string::npos;
    ++p;
    if (!digits(p)) return std::string::npos;
  }
  if (p >= s.size() || s[p] != '.') return std::string::npos;
  const std::size_t host = ++p;
  while (p < s.size() && s[p] != ' ' && s[p] != ':') ++p;
  return p > host ? p : std::string::npos;
}

// The line with each Maildir unique name as "<mail>": they differ between two installations.
std::string mask_unique_names(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t end = unique_name_end(line, i);
    if (end == std::string::npos) {
      out += line[i++];
    } else {
      out += "<mail>";
      i = end;
    }
  }
  return out;
}


namespace fs = std::filesystem;
using testing::esubmission_raw;
using testing::Stack;

// One installation of its own, so that the two runs start alike.
class Installation : public testing::RoadSite {
 public:
  using RoadSite::SetUp;
  void TestBody() override {}

  struct Outcome {
    std::vector<std::string> log;      // the daily log, without times, folders and mail names
    std::vector<std::string> stored;   // names in the project's storage
    std::vector<std::string> sublog;   // Sub ID, tag and receipt of each SUBMISSIONLOG row
    std::size_t inbox = 0, success = 0, failure = 0;
    std::vector<std::string> staging;  // what is left of the decoded copies
  };

  // The hook served between two mails throws at its n-th call.
  void stop_at_safe_point(int n) {
    safe_point_ = [n, served = 0]() mutable {
      if (++served == n) throw std::runtime_error("stopped");
    };
  }
  std::function<void()> safe_point_;  // in place of the work thread's, when set
  std::size_t inbox() { return count_in("INBOX"); }
  fs::path own_staging() const { return mail::staging_root(f_.dir / "temp") / std::to_string(::getpid()); }

  Outcome check_with(bool read_ahead) {
    f_.server.mail.read_ahead = read_ahead;
    deliver(esubmission_raw("{A1}", testing::complete_parts("{A1}", "AB1 2CD")));
    auto broken_zip = testing::complete_parts("{A2}", "AB1 2CD");
    broken_zip.back().data = "not a zip at all";
    deliver(esubmission_raw("{A2}", broken_zip));
    deliver("\r\n\r\nno header at all\r\n");
    deliver(esubmission_raw("{A3}", testing::form_parts("{A3}")));
    deliver(esubmission_raw("{A4}", testing::complete_parts("{A4}", "AB1 2CD")));
    store_->logoff();
    auto handlers = app::mail_handlers(f_.server);
    if (safe_point_) handlers.safe_point = safe_point_;
    mail::subCheckMailBox(f_.server, "SUBMISSION", handlers);

    Outcome o;
    const std::string dir = f_.dir.path().string();
    std::string daily = f_.daily_log();
    for (std::size_t at = 0, nl; at < daily.size(); at = nl + 1) {
      nl = daily.find('\n', at);
      if (nl == std::string::npos) nl = daily.size();
      std::string line = daily.substr(at, nl - at);
      line = line.substr(line.find('\t') + 1);
      for (const std::string& d : {dir, platform::text::to_upper(dir)}) {  // error lines are upper-cased
        for (auto p = line.find(d); p != std::string::npos; p = line.find(d)) line.replace(p, d.size(), "<dir>");
      }
      o.log.push_back(mask_unique_names(line));
    }
    for (const auto& e : fs::directory_iterator(storage_)) o.stored.push_back(e.path().filename().string());
    std::sort(o.stored.begin(), o.stored.end());
    for (const auto& r : rows("VEXRA", "SUBMISSIONLOG")) {
      o.sublog.push_back(r.text("SubID") + " " + r.text("LGPREF") + " " + r.text("ReceiptRef"));
    }
    std::sort(o.sublog.begin(), o.sublog.end());
    o.inbox = count_in("INBOX");
    o.success = count_in(kSuccessFolder);
    o.failure = count_in(kFailureFolder);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(mail::staging_root(f_.dir / "temp"), ec);
         !ec && it != fs::recursive_directory_iterator(); ++it) {
      o.staging.push_back(it->path().string());
    }
    return o;
  }
};

class ReadAheadCheck : public ::testing::TestWithParam<Stack> {};

TEST_P(ReadAheadCheck, FilesWhatTheCheckTakingEachMailAtItsTurnFiles) {
  Installation one, other;
  one.SetUp();
  other.SetUp();
  const auto at_turn = one.check_with(false);
  const auto ahead = other.check_with(true);

  for (std::size_t i = 0; i < std::max(ahead.log.size(), at_turn.log.size()); ++i) {
    const std::string a = i < ahead.log.size() ? ahead.log[i] : "(none)";
    const std::string b = i < at_turn.log.size() ? at_turn.log[i] : "(none)";
    ASSERT_EQ(a, b) << "log line " << i;
  }
  EXPECT_EQ(ahead.stored, at_turn.stored);
  EXPECT_EQ(ahead.sublog, at_turn.sublog);
  EXPECT_EQ(ahead.inbox, 1u) << "the mail with no header stays in the Inbox";
  EXPECT_EQ(ahead.success, at_turn.success);
  EXPECT_EQ(ahead.failure, at_turn.failure);
  EXPECT_TRUE(ahead.staging.empty()) << ahead.staging.front();

  // Newest first, as ever: {A4} drew the first Sub ID.
  EXPECT_NE(std::find(ahead.sublog.begin(), ahead.sublog.end(), "SUB1 {A4} REC1"), ahead.sublog.end());
  EXPECT_NE(std::find(ahead.stored.begin(), ahead.stored.end(), "SUB1-1-101_01_A.PDF"), ahead.stored.end());
  EXPECT_EQ(ahead.success, 3u);
  EXPECT_EQ(ahead.failure, 1u);
}

// A walk cut short between two mails (here by the hook served there) leaves the mails it did
// not take in the Inbox and none of what was decoded ahead for them.
TEST_P(ReadAheadCheck, AWalkCutShortLeavesNoDecodedCopies) {
  Installation site;
  site.SetUp();
  site.stop_at_safe_point(2);
  EXPECT_THROW(site.check_with(true), std::runtime_error);
  EXPECT_EQ(site.inbox(), 3u) << "two mails were taken before the walk stopped";
  EXPECT_FALSE(fs::exists(site.own_staging()));
}

INSTANTIATE_TEST_SUITE_P(Maildir, ReadAheadCheck, ::testing::Values(Stack::local));

}  // namespace
}  // namespace vexra::intake
