// A submission is filed once and receipted once, whatever cut its handling short: a rerun
// meeting a mail already logged completes it, a receipt the mail server refused goes out
// with a later check, and a filing that missed a listed document is a failure that keeps
// nothing. On a Maildir over SQLite, and on dovecot IMAP with the SMTP sink over PostgreSQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/assembly.h"
#include "intake/submissions.h"
#include "intake_road_site.h"
#include "mail/mailbox_check.h"
#include "mail/receipts.h"
#include "platform/db/pg_connection.h"
#include "platform/db/sqlite_connection.h"
#include "core/status_log.h"
#include "platform/text/case.h"
#include "store/general_settings.h"
#include "store/tracking_columns.h"

namespace vexra::intake {
namespace {

namespace fs = std::filesystem;
using testing::esubmission_raw;
using testing::Stack;

class ExactlyOnceTest : public testing::RoadSite {
 protected:
  void SetUp() override {
    RoadSite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    set_up_portal_road();
  }
  void check() { mail::subCheckMailBox(f_.server, "SUBMISSION", app::mail_handlers(f_.server)); }
  std::size_t stored_files() {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(storage_, ec)) n += e.is_regular_file();
    return n;
  }
  // Points the Submissions account's outgoing mail at `url` (a port nobody listens on unless
  // told), or back when `down` is false.
  void mail_server_down(bool down, const std::string& url = "smtp://127.0.0.1:1") {
    for (auto& a : f_.server.installation.accounts) {
      if (a.name != "Submissions") continue;
      if (down) {
        saved_transport_ = a.transport_url;
        a.transport_url = url;
      } else {
        a.transport_url = saved_transport_;
      }
    }
  }
  std::string saved_transport_;

  // Sets ReportErrorsTo, its mails sent through the Submissions account; returns it.
  std::string report_errors_to(const std::string& admin) {
    auto& info = f_.server.store.working_mailboxes.INFORMATION;
    info.EmailUserName = "Submissions";
    info.EmailPassword = password_;
    f_.server.store.general.ReportErrorsTo = admin;
    return admin;
  }

  // Every registered submission's log row names the receipt that RECLOG holds for it.
  void expect_receipt_refs_written() {
    std::map<std::string, std::string> receipts;
    for (const auto& r : rows("VEXRA", "RECLOG")) receipts[r.text("SUBID")] = r.text("SubRecID");
    for (const auto& r : rows("VEXRA", "SUBMISSIONLOG", "\"RECEIPTREF\" IS NULL OR \"RECEIPTREF\" <> ?",
                              {std::string(kNotRegistered)})) {
      EXPECT_FALSE(r.text("ReceiptRef").empty()) << r.text("SubID");
      EXPECT_EQ(r.text("ReceiptRef"), receipts[r.text("SubID")]) << r.text("SubID");
    }
  }
};

// The first check files and registers but cannot move the mail ([FILEMESSAGES] off stands
// for a kill right after the rows were kept); the rerun moves it, sends the receipt only
// when none was logged, and writes the receipt's reference into the log row when the kill
// came before it.
TEST_P(ExactlyOnceTest, LoggedMailMetAgainIsCompletedNotFailed) {
  struct Case {
    const char* tag;
    bool portal;
    bool receipt_logged;  // whether the first run got as far as the receipt
    bool ref_written;     // ... and as far as its reference in SUBMISSIONLOG
  };
  std::size_t filed = 0, duplicates = 0, sent = 0;
  for (const Case c : {Case{"{ab1}", false, true, true}, Case{"{ab3}", false, true, false},
                       Case{"{ab2}", false, false, false}, Case{"{pp1}", true, true, true},
                       Case{"{pp3}", true, true, false}, Case{"{pp2}", true, false, false}}) {
    SCOPED_TRACE(c.tag);
    auto raw = [&](const std::string& body) {
      const std::string subject = std::string(c.tag) + (c.portal ? " Planning application" : " Extension");
      return esubmission_raw(subject,
                             c.portal ? testing::planning_parts(applicant_)
                                      : testing::complete_parts(c.tag, "AB1 2CD", applicant_),
                             body);
    };
    deliver(raw("Please find my application attached."));
    f_.server.mail_client.FILEMESSAGES = false;
    check();
    ASSERT_EQ(count_in("INBOX"), 1u);
    const std::string sub_id = "SUB" + std::to_string(filed + 1);
    ASSERT_EQ(rows("VEXRA", "SUBMISSIONLOG", "\"SUBID\" = ?", {sub_id}).size(), 1u);
    const std::size_t documents = rows("MAIN", "NEWMAIN").size(), stored = stored_files();
    const std::size_t receipts = sent_containing(applicant_).size();
    ASSERT_EQ(receipts, ++sent);
    if (!c.receipt_logged) exec("VEXRA", "RECLOG", "DELETE FROM {T} WHERE \"SUBID\" = ?", {sub_id});
    if (!c.ref_written) {
      exec("VEXRA", "SUBMISSIONLOG", "UPDATE {T} SET \"RECEIPTREF\" = NULL WHERE \"SUBID\" = ?", {sub_id});
    }

    f_.server.mail_client.FILEMESSAGES = true;
    check();
    ++filed;
    EXPECT_EQ(count_in("INBOX"), 0u);
    EXPECT_EQ(count_in(kSuccessFolder), filed);
    EXPECT_EQ(count_in(kFailureFolder), duplicates);
    EXPECT_EQ(rows("VEXRA", "SUBMISSIONLOG").size(), filed) << "filed again";
    EXPECT_EQ(rows("MAIN", "NEWMAIN").size(), documents);
    EXPECT_EQ(stored_files(), stored);
    if (!c.receipt_logged) ++sent;
    EXPECT_EQ(sent_containing(applicant_).size(), sent);
    EXPECT_EQ(rows("VEXRA", "RECLOG", "\"SUBID\" = ?", {sub_id}).size(), 1u);
    expect_receipt_refs_written();
    EXPECT_TRUE(logged(sub_id + ":already registered; completing its filing"));

    // Another mail under the same tag is still a duplicate: not filed, not completed.
    deliver(raw("Sent again."));
    check();
    EXPECT_EQ(rows("VEXRA", "SUBMISSIONLOG").size(), filed);
    EXPECT_EQ(count_in(kSuccessFolder), filed);
    EXPECT_EQ(sent_containing(applicant_).size(), sent);
    // The e-submission road leaves a duplicate in the Inbox, the portal road files it as a failure.
    if (c.portal) {
      EXPECT_EQ(count_in(kFailureFolder), ++duplicates);
    } else {
      ASSERT_EQ(count_in("INBOX"), 1u);
      auto ids = store_->inbox_snapshot();
      ASSERT_TRUE(ids.ok());
      for (const auto& id : *ids) ASSERT_TRUE(store_->remove(id).ok());
    }
  }
}

// A kill between the receipt and the website's confirmation: the rerun that completes the
// mail sends the confirmation it lacks, and the receipt not again.
TEST_P(ExactlyOnceTest, WebsiteConfirmationCutShortIsSentByTheRerun) {
  // The sink is shared by every test run: the website's address is this site's own.
  const std::string website = "web." + f_.dir.path().filename().string() + "@portal.example";
  auto& g = f_.server.store.general;
  g.SendWebsiteReceipts = true;
  g.ConfirmWebsiteName = "Portal";
  g.ConfirmWebsiteEmail = website;
  deliver(esubmission_raw("{w1} Extension", testing::complete_parts("{w1}", "AB1 2CD", applicant_)));
  f_.server.mail_client.FILEMESSAGES = false;
  check();
  ASSERT_EQ(sent_containing(website).size(), 1u);
  ASSERT_EQ(rows("VEXRA", "WEBRECEIPT").size(), 1u);
  exec("VEXRA", "WEBRECEIPT", "DELETE FROM {T}", {});

  f_.server.mail_client.FILEMESSAGES = true;
  check();
  EXPECT_EQ(count_in(kSuccessFolder), 1u);
  EXPECT_EQ(sent_containing(website).size(), 2u);
  EXPECT_EQ(rows("VEXRA", "WEBRECEIPT").size(), 1u);
  EXPECT_EQ(sent_containing(applicant_).size(), 1u);
}

// This machine's name when it names the loopback (a hosts entry): the sink reached under a
// name off the loopback, where plain SMTP must be upgraded with STARTTLS.
std::optional<std::string> loopback_by_another_name() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || platform::text::iequals(name, "localhost")) return std::nullopt;
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_INET;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  freeaddrinfo(found);
  if (!loopback) return std::nullopt;
  return std::string(name);
}

// Receipts that a mail server out of use refused wait in RECLOG; the next check sends each
// once. A server down, and one off the loopback that offers no STARTTLS, are out of reach:
// the check says so (its job ends with status 4).
TEST_P(ExactlyOnceTest, ReceiptsRefusedByTheMailServerAreSentByTheNextCheckOnce) {
  std::vector<std::pair<std::string, std::string>> servers = {{"down", "smtp://127.0.0.1:1"}};
  if (sink_) {
    if (auto name = loopback_by_another_name()) {
      servers.push_back({"no STARTTLS", "smtp://" + *name + ":" + sink_->url.substr(sink_->url.rfind(':') + 1)});
    }
  }
  std::size_t sent_before = 0;
  int n = 0;
  for (const auto& [what, url] : servers) {
    SCOPED_TRACE(what + " " + url);
    const std::string tag = "{r" + std::to_string(++n) + "}", second = "{rr" + std::to_string(n) + "}";
    deliver(esubmission_raw(tag + " Extension", testing::complete_parts(tag, "AB1 2CD", applicant_)));
    // A portal reference is registered once: the portal road is taken by the first server only.
    deliver(n == 1 ? esubmission_raw("{pp7} Planning application", testing::planning_parts(applicant_))
                   : esubmission_raw(second + " Extension", testing::complete_parts(second, "AB1 2CD", applicant_)));
    mail_server_down(true, url);
    f_.server.run.reach_failed = false;
    check();
    EXPECT_TRUE(f_.server.run.reach_failed);
    EXPECT_EQ(count_in(kSuccessFolder), sent_before + 2);
    EXPECT_EQ(sent_containing(applicant_).size(), sent_before);
    auto waiting = rows("VEXRA", "RECLOG");
    ASSERT_EQ(waiting.size(), sent_before + 2);
    for (const auto& r : waiting) {
      EXPECT_EQ(mail::receipt_awaits_sending(r.text("SubRecComment"), r.text("RecEmail")), r.text("SubRecComment").find("NOT SENT") != std::string::npos)
          << r.text("SubRecID");
    }

    mail_server_down(false);
    f_.server.run.reach_failed = false;
    check();
    EXPECT_FALSE(f_.server.run.reach_failed);
    sent_before += 2;
    EXPECT_EQ(sent_containing(applicant_).size(), sent_before);
    auto sent = rows("VEXRA", "RECLOG");
    ASSERT_EQ(sent.size(), sent_before) << "resent under their own IDs";
    for (const auto& r : sent) EXPECT_FALSE(mail::receipt_awaits_sending(r.text("SubRecComment"), r.text("RecEmail"))) << r.text("SubRecID");

    check();
    EXPECT_EQ(sent_containing(applicant_).size(), sent_before) << "nothing sent twice";
  }
}

// A receipt that no later try can deliver (an address that is no address; on the servers, a
// recipient whose address the mail server says is wrong) is reported once, by its line, its
// entry and its mail to ReportErrorsTo, and never tried again; one refused for now (the server
// busy, the mailbox full, the relay refused) goes out with the next check, once. A refused
// recipient is a failure of one mail: no check counts it as a server out of reach.
TEST_P(ExactlyOnceTest, ReceiptsThatCanNeverGoOutAreReportedOnceAndNotTriedAgain) {
  const std::string token = f_.dir.path().filename().string();
  const std::string admin = report_errors_to("admin." + token + "@council.example");
  struct Case {
    std::string tag, address, reason;
  };
  std::vector<Case> never = {{"{n1}", "al." + token + "@example.org 1 Broken Road AB1 5JK",
                              "not a single valid mail address"}};
  std::vector<std::string> later;
  if (sink_) {
    never.push_back({"{n2}", "refuse-5xx." + token + "@example.org", "550 5.1.1"});
    for (const char* kind : {"4xx", "552", "554"}) {
      later.push_back("refuse-" + std::string(kind) + "-once." + token + "@example.org");
      const std::string tag = "{l" + std::string(kind) + "}";
      deliver(esubmission_raw(tag + " Extension", testing::complete_parts(tag, "AB1 2CD", later.back())));
    }
  }
  for (const auto& c : never) {
    deliver(esubmission_raw(c.tag + " Extension", testing::complete_parts(c.tag, "AB1 2CD", c.address)));
  }
  const auto receipt_entries = [&] { return rows("VEXRA", "ERRORLOG", "\"ERRORTYPE\" = 'RECEIPT'").size(); };
  const auto error_mails = [&] {
    auto mails = sent_containing(admin);
    return std::count_if(mails.begin(), mails.end(),
                         [](const std::string& m) { return m.find("Northshire Council-RECEIPT") != std::string::npos; });
  };
  const auto error_lines = [&] {
    const auto& v = f_.host.verbose;
    return static_cast<std::size_t>(std::count_if(
        v.begin(), v.end(), [](const std::string& l) { return l.find("ER:SENDRECEIPT:") != std::string::npos; }));
  };
  const std::size_t reported = never.size() + later.size();

  check();
  EXPECT_FALSE(f_.server.run.reach_failed) << "a refused recipient is no server out of reach";
  EXPECT_EQ(count_in(kSuccessFolder), reported);
  EXPECT_EQ(receipt_entries(), reported);
  EXPECT_EQ(error_lines(), reported);
  if (sink_) {
    EXPECT_EQ(error_mails(), static_cast<std::ptrdiff_t>(reported));
  }
  for (const auto& c : never) {
    auto filed = rows("VEXRA", "SUBMISSIONLOG", "\"LGPREF\" = ?", {c.tag});
    ASSERT_EQ(filed.size(), 1u) << c.tag;
    auto receipt = rows("VEXRA", "RECLOG", "\"SUBID\" = ?", {filed[0].text("SubID")});
    ASSERT_EQ(receipt.size(), 1u) << c.tag;
    const std::string comment = receipt[0].text("SubRecComment");
    EXPECT_NE(comment.find("NOT SENT: "), std::string::npos) << comment;
    EXPECT_NE(comment.find(c.reason), std::string::npos) << comment;
    EXPECT_FALSE(mail::receipt_awaits_sending(comment, "")) << comment;
  }

  // Mails to an address, not the error reports that name it.
  const auto mailed_to = [&](const std::string& address) { return sent_containing("<" + address + ">").size(); };
  for (const auto& address : later) EXPECT_EQ(mailed_to(address), 0u) << address;
  if (sink_) {
    // A row that an earlier version marked for good on its 552 answer is tried again as well.
    auto full = rows("VEXRA", "RECLOG", "\"RECEMAIL\" LIKE ?", {"%refuse-552-once%"});
    ASSERT_EQ(full.size(), 1u);
    std::string comment = full[0].text("SubRecComment");
    comment = comment.substr(0, comment.rfind("NOT SENT: ")) +
              "NOT SENT: sending \"Receipt\" at 127.0.0.1:1 failed: RCPT failed: 552 (server said: 221 Bye); the "
              "recipient was refused: 552 5.2.2 Mailbox full - not tried again";
    exec("VEXRA", "RECLOG", "UPDATE {T} SET \"SUBRECCOMMENT\" = ? WHERE \"SUBRECID\" = ?",
         {comment, full[0].text("SubRecID")});
  }
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    check();
    EXPECT_FALSE(f_.server.run.reach_failed);
    EXPECT_EQ(receipt_entries(), reported) << "no further entry";
    EXPECT_EQ(error_lines(), reported) << "no further line";
    if (sink_) {
      EXPECT_EQ(error_mails(), static_cast<std::ptrdiff_t>(reported)) << "no further mail";
      for (const auto& address : later) {
        EXPECT_EQ(mailed_to(address), 1u) << address << ": the receipt refused for now went out once";
      }
      EXPECT_EQ(mailed_to("refuse-5xx." + token + "@example.org"), 0u);
    }
  }
  for (const auto& r : rows("VEXRA", "RECLOG")) {
    EXPECT_FALSE(mail::receipt_awaits_sending(r.text("SubRecComment"), r.text("RecEmail"))) << r.text("SubRecComment");
  }
}

// A receipt that waits is reported once, at its first failed try, saying that it will be tried
// again: each later failed try is one line of the daily log, and the try that sends it says
// after how many failed ones. On the servers a mailbox full three times and a DATA command
// refused three times; on both stacks a mail server out of reach for three checks.
TEST_P(ExactlyOnceTest, ReceiptThatWaitsIsReportedOnce) {
  const std::string token = f_.dir.path().filename().string();
  const std::string admin = report_errors_to("admin." + token + "@council.example");
  struct Case {
    std::string what, tag, address;
    bool server_down;
  };
  std::vector<Case> cases = {{"out of reach", "{d1}", applicant_, true}};
  if (sink_) {
    cases.push_back({"mailbox full", "{m1}", "refuse-552-3." + token + "@example.org", false});
    // Refused at the DATA command itself, before any go-ahead: that one mail's refusal, as at
    // the message's end, not a server out of reach.
    cases.push_back({"DATA refused", "{c1}", "refuse-554-datacommand-3." + token + "@example.org", false});
  }
  const auto count_of = [](const std::vector<std::string>& lines, const std::string& part) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t lines_before = f_.host.verbose.size();
    deliver(esubmission_raw(c.tag + " Extension", testing::complete_parts(c.tag, "AB1 2CD", c.address)));
    for (int n = 1; n <= 3; ++n) {
      f_.server.run.reach_failed = false;
      if (c.server_down) mail_server_down(true);
      check();
      if (c.server_down) mail_server_down(false);
      EXPECT_EQ(f_.server.run.reach_failed, c.server_down) << "try " << n;
    }
    check();
    auto filed = rows("VEXRA", "SUBMISSIONLOG", "\"LGPREF\" = ?", {c.tag});
    ASSERT_EQ(filed.size(), 1u);
    const std::string sub_id = filed[0].text("SubID");
    auto receipt = rows("VEXRA", "RECLOG", "\"SUBID\" = ?", {sub_id});
    ASSERT_EQ(receipt.size(), 1u);
    const std::string rec_id = receipt[0].text("SubRecID");
    EXPECT_EQ(receipt[0].text("SubRecComment").find("NOT SENT"), std::string::npos) << receipt[0].text("SubRecComment");
    EXPECT_EQ(sent_containing("<" + c.address + ">").size(), 1u) << "delivered once";

    const auto entries = rows("VEXRA", "ERRORLOG", "\"SUBID\" = ? AND \"ERRORTYPE\" = 'RECEIPT'", {sub_id});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].text("ERRORDESCRIPTION").find(" - it will be tried again"), std::string::npos)
        << entries[0].text("ERRORDESCRIPTION");
    if (!c.server_down) {
      std::size_t reports = 0;
      for (const auto& m : sent_containing("<" + admin + ">")) reports += m.find("Receipt " + rec_id + " not sent") != std::string::npos;
      EXPECT_EQ(reports, 1u) << "one mail to ReportErrorsTo";
    }

    const std::vector<std::string> lines(f_.host.verbose.begin() + static_cast<std::ptrdiff_t>(lines_before),
                                         f_.host.verbose.end());
    EXPECT_EQ(count_of(lines, "ER:SENDRECEIPT:" + sub_id), 1);
    EXPECT_EQ(count_of(lines, "ER:SENDCDOMESSAGEINSESSION:"), 1);
    EXPECT_EQ(count_of(lines, "IT WILL BE TRIED AGAIN"), 1);
    const std::string daily = testing::read_file(core::daily_log_path(f_.server, f_.server.now()));
    for (int tries : {2, 3}) {
      EXPECT_NE(daily.find("SendReceipt:" + sub_id + " receipt " + rec_id + " not sent again (failed tries: " +
                           std::to_string(tries) + ") - "),
                std::string::npos)
          << tries;
    }
    EXPECT_NE(daily.find(sub_id + ":Receipt " + rec_id + " sent after 3 failed tries"), std::string::npos);
    if (c.what == "DATA refused") {
      EXPECT_NE(daily.find("the server refused the message: 554 5.7.1 Relay access denied"), std::string::npos);
    }
  }
}

// An address that a pretty printer wrapped in line breaks and indentation is an address: the
// receipt goes to it, and it is stored without them, whether the form file's applicant role
// or the sender definition takes it, and from a Planning Portal file alike.
TEST_P(ExactlyOnceTest, AddressWrappedInWhiteSpaceGetsItsReceipt) {
  const std::string token = f_.dir.path().filename().string();
  struct Case {
    std::string tag;
    bool portal, sender_definition;
    std::string address;
  } cases[] = {
      {"{w1}", false, false, "w1." + token + "@example.org"},
      {"{w2}", false, true, "w2." + token + "@example.org"},
      {"{pw3}", true, false, "w3." + token + "@example.org"},
  };
  // The sender definition names the applicant's address by its register column.
  exec("VEXRA", "SUBDETAILS", "ALTER TABLE {T} ADD \"APPEMAIL\" VARCHAR(100)", {});
  for (auto& field : f_.server.store.SubFieldMap) {
    if (field.SysField == "APPEMAIL") field.AppField = "APPEMAIL";
  }
  auto& g = f_.server.store.general;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string wrapped = "\n      " + c.address + "\r\n\t    ";
    deliver(esubmission_raw(c.tag + (c.portal ? " Planning application" : " Extension"),
                            c.portal ? testing::planning_parts(wrapped) : testing::form_parts(c.tag, wrapped)));
    g.SubFrom = c.sender_definition ? "[SUB:APPNAME]" : "";
    g.SubFromEmail = c.sender_definition ? "[SUB:APPEMAIL]" : "";
    check();
    EXPECT_EQ(sent_containing("<" + c.address + ">").size(), 1u);
    auto receipt = rows("VEXRA", "RECLOG", "\"RECEMAIL\" LIKE ?", {"%" + c.address + "%"});
    ASSERT_EQ(receipt.size(), 1u);
    EXPECT_EQ(receipt[0].text("RECEMAIL"), (c.portal ? "" : "SMTP:") + c.address);
    EXPECT_FALSE(mail::receipt_awaits_sending(receipt[0].text("SubRecComment"), receipt[0].text("RecEmail")));
    EXPECT_EQ(receipt[0].text("SubRecComment").find("NOT SENT"), std::string::npos) << receipt[0].text("SubRecComment");
  }

  // A receipt given up for such an address before the white space was dropped goes out with
  // the next check.
  const std::string address = "w4." + token + "@example.org", wrapped = "SMTP:\n      " + address + "\r\n\t    ";
  deliver(esubmission_raw("{w4} Extension", testing::complete_parts("{w4}", "AB1 2CD", address)));
  mail_server_down(true);
  check();
  mail_server_down(false);
  auto given_up = rows("VEXRA", "RECLOG", "\"RECEMAIL\" LIKE ?", {"%" + address + "%"});
  ASSERT_EQ(given_up.size(), 1u);
  std::string comment = given_up[0].text("SubRecComment");
  comment = comment.substr(0, comment.rfind("NOT SENT: ")) + "NOT SENT: not a single valid mail address: \"" + wrapped +
            "\" - not tried again";
  exec("VEXRA", "RECLOG", "UPDATE {T} SET \"SUBRECCOMMENT\" = ?, \"RECEMAIL\" = ? WHERE \"SUBRECID\" = ?",
       {comment, wrapped, given_up[0].text("SubRecID")});
  exec("VEXRA", "SUBMISSIONLOG", "UPDATE {T} SET \"MAILADDRESS\" = ? WHERE \"SUBID\" = ?",
       {wrapped, given_up[0].text("SUBID")});
  check();
  EXPECT_EQ(sent_containing("<" + address + ">").size(), 1u);
  auto sent = rows("VEXRA", "RECLOG", "\"SUBRECID\" = ?", {given_up[0].text("SubRecID")});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text("SubRecComment").find("NOT SENT"), std::string::npos) << sent[0].text("SubRecComment");
}

// A receipt whose reference the log row refuses (another process's lock, a database gone)
// leaves the mail in the Inbox; the check after it writes the reference and files the mail,
// sending nothing twice.
TEST_P(ExactlyOnceTest, ReceiptReferenceNotWrittenKeepsTheMailForTheNextCheck) {
  deliver(esubmission_raw("{f1} Extension", testing::complete_parts("{f1}", "AB1 2CD", applicant_)));
  deliver(esubmission_raw("{pf1} Planning application", testing::planning_parts(applicant_)));
  store::upgrade_bcref_column(f_.server);  // a SQLite table rebuilt for it would lose its trigger
  if (pg_) {
    exec("VEXRA", "SUBMISSIONLOG",
         "CREATE FUNCTION vx_refuse_ref() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.\"RECEIPTREF\" LIKE "
         "'REC%' THEN RAISE EXCEPTION 'reference refused'; END IF; RETURN NEW; END $$");
    exec("VEXRA", "SUBMISSIONLOG",
         "CREATE TRIGGER vx_refuse_ref BEFORE UPDATE ON {T} FOR EACH ROW EXECUTE FUNCTION vx_refuse_ref()");
  } else {
    exec("VEXRA", "SUBMISSIONLOG",
         "CREATE TRIGGER vx_refuse_ref BEFORE UPDATE ON {T} WHEN NEW.\"RECEIPTREF\" LIKE 'REC%' "
         "BEGIN SELECT RAISE(ABORT, 'reference refused'); END");
  }
  check();
  EXPECT_EQ(count_in("INBOX"), 2u);
  EXPECT_EQ(count_in(kSuccessFolder), 0u);
  EXPECT_EQ(count_in(kFailureFolder), 0u);
  EXPECT_EQ(rows("VEXRA", "RECLOG").size(), 2u);
  EXPECT_EQ(sent_containing(applicant_).size(), 2u);
  EXPECT_TRUE(logged("STAYS IN THE INBOX"));

  exec("VEXRA", "SUBMISSIONLOG", pg_ ? "DROP TRIGGER vx_refuse_ref ON {T}" : "DROP TRIGGER vx_refuse_ref");
  check();
  EXPECT_EQ(count_in("INBOX"), 0u);
  EXPECT_EQ(count_in(kSuccessFolder), 2u);
  EXPECT_EQ(rows("VEXRA", "SUBMISSIONLOG").size(), 2u);
  EXPECT_EQ(rows("VEXRA", "RECLOG").size(), 2u);
  EXPECT_EQ(sent_containing(applicant_).size(), 2u);
  expect_receipt_refs_written();
}

// Without its template a receipt waits in RECLOG like one the mail server refused, its
// reference in the log row, an error entry and line naming the template file and the Sub ID;
// the check after the template is back sends it, once.
TEST_P(ExactlyOnceTest, ReceiptWithoutItsTemplateWaitsUntilTheTemplateIsBack) {
  const fs::path tpl = f_.dir / "templates" / "receipt.htm", away = f_.dir / "receipt.htm.away";
  fs::rename(tpl, away);
  deliver(esubmission_raw("{t1} Extension", testing::complete_parts("{t1}", "AB1 2CD", applicant_)));
  deliver(esubmission_raw("{pt1} Planning application", testing::planning_parts(applicant_)));
  check();
  EXPECT_EQ(count_in(kSuccessFolder), 2u);
  EXPECT_TRUE(sent_containing(applicant_).empty());
  const std::string why = "NOT SENT: the receipt template " + tpl.string() + " does not exist";
  auto waiting = rows("VEXRA", "RECLOG");
  ASSERT_EQ(waiting.size(), 2u);
  for (const auto& r : waiting) {
    EXPECT_TRUE(mail::receipt_awaits_sending(r.text("SubRecComment"), r.text("RecEmail"))) << r.text("SubRecID");
    EXPECT_NE(r.text("SubRecComment").find(why), std::string::npos) << r.text("SubRecComment");
    const std::string sub_id = r.text("SUBID");
    bool entry = false;
    for (const auto& e : rows("VEXRA", "ERRORLOG", "\"SUBID\" = ?", {sub_id})) {
      entry |= e.text("ERRORDESCRIPTION").find(tpl.string()) != std::string::npos;
    }
    EXPECT_TRUE(entry) << sub_id;
    EXPECT_TRUE(logged("ER:SENDRECEIPT:" + sub_id + " RECEIPT NOT SENT - THE RECEIPT TEMPLATE " +
                       platform::text::to_upper(tpl.string())))
        << sub_id;
  }
  expect_receipt_refs_written();

  fs::rename(away, tpl);
  check();
  EXPECT_EQ(sent_containing(applicant_).size(), 2u);
  for (const auto& r : rows("VEXRA", "RECLOG")) {
    EXPECT_FALSE(mail::receipt_awaits_sending(r.text("SubRecComment"), r.text("RecEmail"))) << r.text("SubRecID");
  }
  check();
  EXPECT_EQ(sent_containing(applicant_).size(), 2u) << "nothing sent twice";
  expect_receipt_refs_written();
}

TEST(ReceiptsAwaitingSending, OnlyFailuresWait) {
  // The reasons an earlier version wrote of a refused recipient, as its transport said them.
  const auto refused_before = [](const std::string& answer) {
    return "Council\r\nNOT SENT: sending \"Your Building Regulation application SUB1 Receipt\" at 127.0.0.1:2525 "
           "failed: RCPT failed: " + answer.substr(0, 3) + " (server said: 221 Bye); the recipient was refused: " +
           answer + " - not tried again";
  };
  // Given up before white space around an address was dropped.
  const std::string wrapped_before = "Council\r\nNOT SENT: not a single valid mail address: \"\n r1@rules.example\n\" - not tried again";
  struct Case {
    std::string comment, address;
    bool waits;
    int failed_tries;
  } cases[] = {
      {"Council\r\nYour submission", "", false, 0},
      {"Council\r\nNOT SENT: receipts are switched off", "", false, 0},
      {"Council\r\nNOT SENT: no address for the applicant or the agent", "", false, 0},
      {"Council\r\nNOT SENT: the run ended while it was being sent", "", true, 0},
      {"Council\r\nNOT SENT: the run ended while it was being sent (failed tries: 3)", "", true, 3},
      // Written before failures were counted: reported once already.
      {"Council\r\nNOT SENT: connection refused", "", true, 1},
      {"Council\r\nNOT SENT: connection refused - it will be tried again (failed tries: 1)", "", true, 1},
      {"Council\r\nNOT SENT: 552 5.2.2 Mailbox full - it will be tried again (failed tries: 12)", "", true, 12},
      {"Council\r\nNOT SENT: 550 no such mailbox - not tried again", "", false, 0},
      {"Council\r\nNOT SENT: not a single valid mail address: \"al@x 1 Road\" - not tried again", "al@x 1 Road", false, 0},
      {"Council\r\nNOT SENT: sending \"R\" at h:25 failed: the recipient a@b.example was refused: 550 5.1.1 No "
       "such mailbox - not tried again", "a@b.example", false, 0},
      // Written before failures were told apart: tried once more, and then marked if it is for good.
      {"Council\r\nNOT SENT: not a single valid mail address: \"\"", "SMTP:", true, 1},
      {wrapped_before, "SMTP:\n r1@rules.example\n", true, 0},
      {wrapped_before, "\n\t r1@rules.example \r\n", true, 0},
      {wrapped_before, "SMTP:", false, 0},
      // Marked for good on any 5xx: tried again unless the answer says the address is wrong.
      {refused_before("552 5.2.2 Mailbox full"), "", true, 0},
      {refused_before("554 5.7.1 Relay access denied"), "", true, 0},
      {refused_before("554 Transaction failed"), "", true, 0},
      {refused_before("550 5.1.1 No such mailbox here"), "", false, 0},
      {refused_before("553 Mailbox name not allowed"), "", false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mail::receipt_awaits_sending(c.comment, c.address), c.waits) << c.comment << " to " << c.address;
    if (c.waits) {
      EXPECT_EQ(mail::failed_tries_of(c.comment), c.failed_tries) << c.comment;
    }
  }
}

// A listed document that storage refuses fails the submission: nothing of it stays
// registered or stored, and no receipt goes out.
TEST_P(ExactlyOnceTest, DocumentStorageRefusesFailsTheSubmissionAndKeepsNothing) {
  // A folder stands where the second plan would be stored.
  fs::create_directories(storage_ / "SUB1-2-102_01_B.PDF");
  deliver(esubmission_raw("{m1} Extension", testing::complete_parts("{m1}", "AB1 2CD", applicant_)));
  check();
  EXPECT_EQ(count_in(kFailureFolder), 1u);
  EXPECT_EQ(count_in(kSuccessFolder), 0u);
  EXPECT_EQ(rows("VEXRA", "SUBMISSIONLOG", "\"RECEIPTREF\" = ?", {std::string(kNotRegistered)}).size(), 1u);
  EXPECT_TRUE(rows("MAIN", "NEWMAIN").empty());
  EXPECT_TRUE(rows("MAIN", "FOLDERTBL").empty());
  EXPECT_EQ(stored_files(), 0u);
  EXPECT_TRUE(sent_containing(applicant_).empty());
  bool reason = false;
  for (const auto& r : rows("VEXRA", "ERRORLOG")) {
    reason |= r.text("ERRORDESCRIPTION").find("SUB1 not every listed document was filed") != std::string::npos;
  }
  EXPECT_TRUE(reason);
}

// A list naming documents the mail does not carry fails the submission before anything is
// filed, naming what is missing.
TEST_P(ExactlyOnceTest, ListedDocumentsNotCarriedFailTheSubmission) {
  struct Case {
    const char* tag;
    std::vector<testing::MailPart> parts;
    const char* reason;
  };
  auto without = [](std::vector<testing::MailPart> parts, const std::string& name) {
    std::erase_if(parts, [&](const testing::MailPart& p) { return p.name == name; });
    return parts;
  };
  auto form = testing::form_parts("{n2}");
  form[0].data.replace(form[0].data.find("</Documents>"), 0,
                       "<Document><FileName>PLAN9.PDF</FileName><DrawingNumber>202</DrawingNumber></Document>");
  const Case cases[] = {
      {"{n1}", without(testing::complete_parts("{n1}", "AB1 2CD", applicant_), "plan2.pdf"),
       "not carried by the mail: PLAN2.PDF"},
      {"{n2}", form, "not carried by the mail: PLAN9.PDF"},
  };
  std::size_t failed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    deliver(esubmission_raw(std::string(c.tag) + " Extension", c.parts));
    check();
    EXPECT_EQ(count_in(kFailureFolder), ++failed);
    EXPECT_EQ(count_in(kSuccessFolder), 0u);
    EXPECT_TRUE(rows("MAIN", "NEWMAIN").empty());
    EXPECT_EQ(stored_files(), 0u);
    bool reason = false;
    for (const auto& r : rows("VEXRA", "ERRORLOG")) {
      reason |= r.text("ERRORDESCRIPTION").find(std::string("not every listed document was filed: ") + c.reason) !=
                std::string::npos;
    }
    EXPECT_TRUE(reason);
  }
  EXPECT_TRUE(sent_containing(applicant_).empty());
}

// Another process holding a database's write lock: a short hold is waited for; one that
// outlasts the busy time-out leaves the mail in the Inbox with nothing of it written, and the
// next check files it.
class LockHolder {
 public:
  using Take = std::function<std::unique_ptr<platform::db::Connection>()>;
  // Runs `take` in a child process, which then holds the connection it gave (and its lock)
  // until released or `hold_ms` pass.
  LockHolder(const Take& take, int hold_ms) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const auto holding = take();
      const char c = holding ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      pollfd p{release[0], POLLIN, 0};
      ::poll(&p, 1, hold_ms);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char c = 'n';
    held_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  ~LockHolder() { release(); }
  bool held() const { return held_; }
  void release() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

class LockedDatabaseTest : public ExactlyOnceTest {
 protected:
  LockedDatabaseTest() { extra_ini_ = "[database]\nBusyTimeout = 1\n"; }

  // ERRORLOG rows of submissions (not the check's closing entry).
  std::size_t submission_errors() {
    std::size_t n = 0;
    for (const auto& r : rows("VEXRA", "ERRORLOG")) n += r.text("ERRORDESCRIPTION").find("Check Complete") == std::string::npos;
    return n;
  }

  // What the other process does to lock `table` of `key` against writers: SQLite's write
  // lock on the key's file, or an exclusive lock on the table in PostgreSQL (with
  // `readers_too` against readers as well: ACCESS EXCLUSIVE).
  LockHolder::Take lock_of(const std::string& key, const std::string& table, bool readers_too = false) {
    using Held = std::unique_ptr<platform::db::Connection>;
    if (!pg_) {
      const fs::path file = key == "VEXRA" ? f_.server.db.vexra_file : f_.server.db.files.at(key);
      return [file]() -> Held {
        auto db = platform::db::open_sqlite(file);
        if (!db || !(*db)->execute("BEGIN IMMEDIATE")) return nullptr;
        return std::move(*db);
      };
    }
    auto t = core::OpenDBTable(f_.server, table, key);
    if (!t) return [] { return Held(); };
    const std::string conninfo = pg_->conninfo(), quoted = t->quoted();
    const std::string mode = readers_too ? "ACCESS EXCLUSIVE" : "EXCLUSIVE";
    return [conninfo, quoted, mode]() -> Held {
      platform::db::PgOptions o;
      o.conninfo = conninfo;
      auto db = platform::db::open_pg(o);
      if (!db || !(*db)->execute("BEGIN") || !(*db)->execute("LOCK TABLE " + quoted + " IN " + mode + " MODE")) {
        return nullptr;
      }
      return std::move(*db);
    };
  }
};

TEST_P(LockedDatabaseTest, IsWaitedForOrLeavesTheMailInTheInbox) {
  struct Case {
    const char* tag;
    const char* key;
    const char* table;  // what is locked on PostgreSQL
    int hold_ms;        // how long the other process holds the lock
    bool waited_for;    // within the busy time-out
  };
  std::size_t filed = 0, per_submission = 0;
  for (const Case& c : {Case{"{l1}", "MAIN", "NEWMAIN", 300, true}, Case{"{l2}", "VEXRA", "SUBMISSIONLOG", 300, true},
                        Case{"{l3}", "MAIN", "NEWMAIN", 600000, false},
                        Case{"{l4}", "VEXRA", "SUBMISSIONLOG", 600000, false}}) {
    SCOPED_TRACE(std::string(c.tag) + " " + c.table);
    deliver(esubmission_raw(std::string(c.tag) + " Extension", testing::complete_parts(c.tag, "AB1 2CD", applicant_)));
    const std::size_t documents = rows("MAIN", "NEWMAIN").size(), stored = stored_files();
    const std::size_t errors = submission_errors();
    f_.host.verbose.clear();
    LockHolder lock(lock_of(c.key, c.table), c.hold_ms);
    ASSERT_TRUE(lock.held());
    check();
    if (!c.waited_for) {
      EXPECT_EQ(count_in("INBOX"), 1u);
      EXPECT_EQ(count_in(kFailureFolder), 0u);
      EXPECT_EQ(count_in(kSuccessFolder), filed);
      EXPECT_EQ(rows("VEXRA", "SUBMISSIONLOG").size(), filed);
      EXPECT_EQ(submission_errors(), errors);
      EXPECT_EQ(rows("MAIN", "NEWMAIN").size(), documents);
      EXPECT_EQ(stored_files(), stored);
      EXPECT_EQ(sent_containing(applicant_).size(), filed);
      EXPECT_TRUE(logged("STAYS IN THE INBOX"));
      EXPECT_TRUE(logged("LOCK"));
      lock.release();
      check();
    }
    EXPECT_EQ(count_in("INBOX"), 0u);
    EXPECT_EQ(count_in(kFailureFolder), 0u);
    EXPECT_EQ(count_in(kSuccessFolder), ++filed);
    EXPECT_EQ(rows("VEXRA", "SUBMISSIONLOG").size(), filed);
    // Filed once: as many documents as the first submission had.
    if (per_submission == 0) per_submission = rows("MAIN", "NEWMAIN").size() - documents;
    EXPECT_EQ(rows("MAIN", "NEWMAIN").size(), documents + per_submission);
    EXPECT_EQ(sent_containing(applicant_).size(), filed) << "one receipt each";
  }
  EXPECT_GT(per_submission, 0u);
}

// A log that cannot be asked whether a mail is already registered leaves the mail of either
// road in the Inbox, not filed as a duplicate; the check after that files both. On PostgreSQL
// another process locks the log against readers past the busy time-out; SQLite's readers
// never wait for a lock, so there the log is out of reach under another name.
TEST_P(LockedDatabaseTest, UnansweredLookUpLeavesEitherRoadsMailInTheInbox) {
  deliver(esubmission_raw("{u1} Extension", testing::complete_parts("{u1}", "AB1 2CD", applicant_)));
  deliver(esubmission_raw("{pu1} Planning application", testing::planning_parts(applicant_)));
  {
    std::optional<LockHolder> lock;
    if (pg_) {
      lock.emplace(lock_of("VEXRA", "SUBMISSIONLOG", true), 600000);
      ASSERT_TRUE(lock->held());
    } else {
      exec("VEXRA", "SUBMISSIONLOG", "ALTER TABLE {T} RENAME TO \"SUBMISSIONLOG_AWAY\"");
    }
    check();
    EXPECT_EQ(count_in("INBOX"), 2u);
    EXPECT_EQ(count_in(kFailureFolder), 0u);
    EXPECT_EQ(count_in(kSuccessFolder), 0u);
    EXPECT_TRUE(logged("IS ALREADY LOGGED CANNOT BE TOLD"));
    if (!pg_) exec("VEXRA", "SUBMISSIONLOG_AWAY", "ALTER TABLE {T} RENAME TO \"SUBMISSIONLOG\"");
  }
  check();
  EXPECT_EQ(count_in("INBOX"), 0u);
  EXPECT_EQ(count_in(kFailureFolder), 0u);
  EXPECT_EQ(count_in(kSuccessFolder), 2u);
  EXPECT_EQ(sent_containing(applicant_).size(), 2u);
}

// A log row written while another process holds the database's write lock for less than the
// busy time-out waits for it, also one that reads its row before writing it.
TEST_P(LockedDatabaseTest, LogRowsWaitForAShortLock) {
  store::SubmissionRecord sub;
  sub.SubID = "SUB77";
  sub.LGPRef = "{w77}";
  ASSERT_TRUE(store::subSaveSubLog(f_.server, sub).ok());
  for (const char* ref : {"REC1", "REC2"}) {
    SCOPED_TRACE(ref);
    LockHolder lock(lock_of("VEXRA", "SUBMISSIONLOG"), 300);
    ASSERT_TRUE(lock.held());
    sub.ReceiptRef = ref;
    auto saved = store::subSaveSubLog(f_.server, sub);
    EXPECT_TRUE(saved.ok()) << saved.error().message;
  }
  auto row = rows("VEXRA", "SUBMISSIONLOG", "\"SUBID\" = ?", {std::string("SUB77")});
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0].text("ReceiptRef"), "REC2");
}

// The submission log locked while a run starts keeps its PPREF column from being checked or
// added: the check reports it in its usual words, but the column is not taken for missing
// (no manual addition is asked for) and is checked again before a submission is logged, so
// that a portal submission keeps its reference. The column missing (its addition waits for
// the lock), and, on PostgreSQL, there but its table locked against readers too.
class StartupLockTest : public LockedDatabaseTest {
 protected:
  void SetUp() override {
    RoadSite::SetUp();  // without start-up's check of PPREF
    if (IsSkipped() || HasFatalFailure()) return;
    exec("VEXRA", "GENERALSETTINGS", "UPDATE {T} SET \"DEFAULTPROJECT\" = 'P1'");
    store::LoadGeneralSettings(f_.server);
  }
};

TEST_P(StartupLockTest, LockedLogAtStartIsALockNotAMissingColumn) {
  struct Case {
    const char* tag;
    bool readers_too;
  };
  std::vector<Case> cases{{"{pk1}", false}};
  if (pg_) cases.push_back({"{pk2}", true});
  // The field check's entries in ErrorLog.txt.
  auto resuming_entries = [&] {
    const std::string text = testing::read_file(f_.central() / "ErrorLog.txt");
    const std::string needle = "'fnDoesFieldExist','Resuming next'";
    int n = 0;
    for (auto p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    f_.host.verbose.clear();
    const int entries_before = resuming_entries();
    {
      LockHolder lock(lock_of("VEXRA", "SUBMISSIONLOG", c.readers_too), 600000);
      ASSERT_TRUE(lock.held());
      store::subCheckSubLogPPRef(f_.server);
    }
    EXPECT_TRUE(logged("FAILED TO ADD PPREF TO TABLE SUBMISSIONLOG"));
    EXPECT_TRUE(std::any_of(f_.host.boxes.begin(), f_.host.boxes.end(), [](const auto& box) {
      return box.text.rfind("Error checking if field PPREF from Table SUBMISSIONLOG Exists\r\n", 0) == 0;
    }));
    EXPECT_EQ(resuming_entries(), entries_before + 1);
    f_.host.verbose.clear();
    deliver(esubmission_raw(std::string(c.tag) + " Planning application", testing::planning_parts(applicant_)));
    check();
    EXPECT_EQ(resuming_entries(), entries_before + 1);  // the check after the lock found no fault
    EXPECT_FALSE(logged("FAILED TO ADD PPREF"));  // checked again, and found or added
    EXPECT_FALSE(logged("ADD IT MANUALLY"));
    EXPECT_FALSE(logged("NO SUCH COLUMN"));
    auto row = rows("VEXRA", "SUBMISSIONLOG", "\"LGPREF\" = ?", {std::string(c.tag)});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].text("PPREF"), "PP/0123");
  }
}

INSTANTIATE_TEST_SUITE_P(Stacks, StartupLockTest, ::testing::Values(Stack::local, Stack::servers),
                         [](const auto& info) { return info.param == Stack::local ? "Maildir_SQLite" : "IMAP_PostgreSQL"; });

INSTANTIATE_TEST_SUITE_P(Stacks, LockedDatabaseTest, ::testing::Values(Stack::local, Stack::servers),
                         [](const auto& info) { return info.param == Stack::local ? "Maildir_SQLite" : "IMAP_PostgreSQL"; });

INSTANTIATE_TEST_SUITE_P(Stacks, ExactlyOnceTest, ::testing::Values(Stack::local, Stack::servers),
                         [](const auto& info) { return info.param == Stack::local ? "Maildir_SQLite" : "IMAP_PostgreSQL"; });

}  // namespace
}  // namespace vexra::intake
