// Receipts and website confirmations on a scratch installation, sent through a fake transport.
#include <gtest/gtest.h>

#include <filesystem>

#include "check_site.h"
#include "mail/pending_receipts.h"
#include "mail/receipts.h"
#include "platform/text/case.h"
#include "testing/fake_mailbox.h"

namespace fs = std::filesystem;

namespace vexra::mail {
namespace {

namespace mb = platform::mailbox;
using testing::FakeTransport;
using testing::read_file;
using testing::write_file;

// Shared by the receipt tests. It provides a site whose receipt template is written to disk,
// receipts switched on, and a submission whose name and site address hold markup characters for
// the escaping checks.
class ReceiptTest : public ::testing::Test {
 protected:
  // account() is static so it can build both the session and its FakeTransport in the initialiser
  // list. site_ is declared first, so it already exists when the body runs.
  ReceiptTest() : session_(account(), std::make_unique<FakeTransport>(account())) {
    auto& s = site_.server;
    s.installation.OrganisationName = "Northshire Council";
    auto& t = s.store.templates.SUBRECTEMPLATE;
    t.Path = (site_.dir / "templates").string() + "/";
    t.FileName = "receipt.htm";
    t.TemplateFormat = ".HTM";
    // The template's [D^:...] tokens are filled with escaped values, which the first test looks
    // for in the written HTML file.
    write_file(t.file(), "<html><body><p>Dear [D^:RECTO]</p><p>[D^:SUBRECID] [D^:SUBID] [D^:LOC_ADD1]</p>"
                         "<pre>[D^:SUBRECCOMMENT]</pre></body></html>");
    auto& g = s.store.general;
    g.SendReceipts = true;
    // [Other] is not a known token, and the first test shows it surviving into the mail body as
    // typed.
    g.ReceiptText = "Ref [subid] received [CreateDate] at [LOC_ADD1] [Other]";

    sub_.SubID = "SUB42";
    sub_.MailFrom = "Ann <b>Lee</b>";
    sub_.MailAddress = "ann@example.org";
    sub_.AgentName = "Agent";
    sub_.AgentEmail = "agent@example.org";
    sub_.LGPRef = "{AB12}";
    sub_.LocAdd1 = "1 High St & <Main> \"Rd\"";
    sub_.MailDate = {2024, 3, 5, 10, 0, 0};
  }
  static mb::Account account() {
    mb::Account a;
    a.name = "Info";
    a.from_address = "info@council.example";
    return a;
  }
  // The session owns its transport, and sent() casts it back to FakeTransport to read what was
  // handed over. A failed reference dynamic_cast would throw.
  const std::vector<mb::BuiltMail>& sent() { return dynamic_cast<FakeTransport&>(session_.transport()).sent(); }
  // Receipt files are named after the submission and the receipt ID, for example SUB42_REC1.HTM
  // under the central RECEIPTS folder.
  fs::path receipt_file(const std::string& id) { return site_.central() / "RECEIPTS" / ("SUB42_" + id + ".HTM"); }

  testing::CheckSite site_;
  MailSession session_;
  store::SubmissionRecord sub_;
};

TEST_F(ReceiptTest, ReceiptIsFilledEscapedMailedAndLogged) {
  auto& g = site_.server.store.general;
  g.ForwardReceiptsTo = "fwd@council.example";
  g.NOTIFY = "notify@council.example";
  EXPECT_EQ(SendReceipt(site_.server, session_, sub_), ReceiptOutcome::mailed);
  // The first ID drawn on a fresh site is REC1, and it is written back into the record.
  EXPECT_EQ(sub_.ReceiptRef, "REC1");

  const std::string html = read_file(receipt_file("REC1"));
  EXPECT_NE(html.find("Dear Ann &lt;b&gt;Lee&lt;/b&gt;"), std::string::npos) << html;
  EXPECT_NE(html.find("REC1 SUB42 1 High St &amp; &lt;Main&gt; &quot;Rd&quot;"), std::string::npos) << html;
  EXPECT_EQ(html.find("<Main>"), std::string::npos);

  ASSERT_EQ(sent().size(), 1u);
  const auto& m = sent()[0];
  // The recipients, in order: the applicant's address, ForwardReceiptsTo, then NOTIFY.
  EXPECT_EQ(m.recipients, (std::vector<std::string>{"ann@example.org", "fwd@council.example",
                                                    "notify@council.example"}));
  EXPECT_NE(m.data.find("Subject: Your Building Regulation application SUB42 Receipt"), std::string::npos);
  EXPECT_NE(m.data.find("Ref SUB42 received 04/03/2026 05:06:07 at 1 High St & <Main> \"Rd\" [Other]"),
            std::string::npos)
      << "the mail body is plain text: tokens replaced, nothing escaped";
  // The body names the receipt file, the same SUB42_REC1.HTM checked on disk above.
  EXPECT_NE(m.data.find("SUB42_REC1.HTM"), std::string::npos);

  auto rows = site_.rows("RECLOG");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text("SubRecID"), "REC1");
  EXPECT_EQ(rows[0].text("RecEmail"), "ann@example.org");
  // The log comment starts with the organisation name and a CRLF, followed by the receipt text.
  EXPECT_EQ(rows[0].text("SubRecComment").rfind("Northshire Council\r\nRef SUB42", 0), 0u);
  EXPECT_EQ(rows[0].text("SubRecComment").find(kNotSentMark), std::string::npos);
  EXPECT_TRUE(site_.rows("ERRORLOG").empty());
}

TEST_F(ReceiptTest, SecondReceiptKeepsTheFirstFile) {
  sub_.MailAddress.clear();  // the agent gets it
  ASSERT_EQ(SendReceipt(site_.server, session_, sub_), ReceiptOutcome::mailed);
  ASSERT_EQ(SendReceipt(site_.server, session_, sub_), ReceiptOutcome::mailed);
  // The second receipt draws REC2 and writes a new file, and REC1's file stays on disk.
  EXPECT_TRUE(fs::exists(receipt_file("REC1")));
  EXPECT_TRUE(fs::exists(receipt_file("REC2")));
  ASSERT_EQ(sent().size(), 2u);
  // With MailAddress empty, the agent's address is the only recipient.
  EXPECT_EQ(sent()[1].recipients, std::vector<std::string>{"agent@example.org"});
  EXPECT_EQ(site_.rows("RECLOG").size(), 2u);
}

TEST_F(ReceiptTest, ReceiptThatDoesNotGoOutIsLoggedAsNotSent) {
  // Arms the fake transport so that its next send fails with the given error.
  auto fail_send = [&](Error e) { dynamic_cast<FakeTransport&>(session_.transport()).fail_next_send(std::move(e)); };
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string reason;
    bool error_entry;
    bool awaits;  // sent again by a later check
  } cases[] = {
      {"switched off", [&] { site_.server.store.general.SendReceipts = false; }, "receipts are switched off", false,
       false},
      {"no address", [&] { sub_.MailAddress.clear(), sub_.AgentEmail.clear(); }, "no address", false, false},
      {"fill failed",
       [&] {  // the receipts folder cannot be made: no stale file may go out
         write_file(site_.central() / "RECEIPTS", "a file where the folder should be");
       },
       "the receipt document could not be made", true, true},
      {"send failed", [&] { fail_send(Error(Errc::connection_lost, "451 try later")); }, "451 try later", true, true},
      {"refused for good", [&] { fail_send(Error(Errc::rejected, "550 no such mailbox")); },
       "550 no such mailbox - not tried again", true, false},
      {"address with more than an address", [&] { sub_.MailAddress = "al@example.org 1 Broken Road AB1 5JK"; },
       "not a single valid mail address: \"al@example.org 1 Broken Road AB1 5JK\" - not tried again", true, false},
      {"address of blanks", [&] { sub_.MailAddress = "   "; }, "not a single valid mail address: \"\" - not tried again",
       true, false},
  };
  // The settings and the submission are copied before the loop and put back after each case, with
  // RECEIPTS removed, so no case's change reaches the next one.
  const store::GeneralSettings settings = site_.server.store.general;
  const store::SubmissionRecord submission = sub_;
  std::size_t error_entries = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_EQ(SendReceipt(site_.server, session_, sub_), ReceiptOutcome::not_mailed);
    std::string comment;
    // Picks the RECLOG row of the receipt ID this call drew; if several rows match, the last one
    // read wins.
    for (const auto& row : site_.rows("RECLOG")) {
      if (row.text("SubRecID") == sub_.ReceiptRef) comment = row.text("SubRecComment");
    }
    // Each case expects kNotSentMark appended after a CRLF, followed by its reason.
    EXPECT_NE(comment.find(std::string("\r\n") + kNotSentMark), std::string::npos) << comment;
    EXPECT_NE(comment.find(c.reason), std::string::npos) << comment;
    // awaits is true only for the failed fill and the 451. A 550 and a bad address end with "not
    // tried again".
    EXPECT_EQ(receipt_awaits_sending(comment, ""), c.awaits) << comment;
    // ERRORLOG is never cleared between cases, so the expected count grows by one for each case
    // whose error_entry is true. After the seven cases it is five.
    error_entries += c.error_entry;
    EXPECT_EQ(site_.rows("ERRORLOG").size(), error_entries);
    site_.server.store.general = settings;
    sub_ = submission;
    fs::remove_all(site_.central() / "RECEIPTS");
  }
  // No case got a mail out through the transport.
  EXPECT_TRUE(sent().empty());
}

// Returns the Message-Id value, taken from just after the 12-character "Message-Id: " up to the
// next CR. It returns an empty string when the header is absent.
std::string message_id(const mb::BuiltMail& m) {
  const auto at = m.data.find("Message-Id: ");
  return at == std::string::npos ? "" : m.data.substr(at + 12, m.data.find('\r', at) - at - 12);
}

// A run killed after a receipt went out but before its row was rewritten leaves the row as it
// was written before the send; the next check sends that receipt again as the same mail.
TEST_F(ReceiptTest, ReceiptCutShortInItsSendingGoesAgainAsTheSameMail) {
  ASSERT_TRUE(store::subSaveSubLog(site_.server, sub_).ok());
  // The site address is not in the log; the assembled program reads it from the submission table.
  const std::string site = sub_.LocAdd1;
  // The callback the pending send uses to fill LocAdd1; here it copies the submission's own site
  // address back in.
  auto site_address = [&](Server&, store::SubmissionRecord& r) { r.LocAdd1 = site; };
  ASSERT_EQ(SendReceipt(site_.server, session_, sub_), ReceiptOutcome::mailed);
  ASSERT_EQ(sent().size(), 1u);
  auto rows = site_.rows("RECLOG");
  ASSERT_EQ(rows.size(), 1u);
  const std::string comment = rows[0].text("SubRecComment");
  // Appending the not-sent mark to the stored comment makes the row look as a killed run leaves
  // it, written before the send.
  site_.exec("UPDATE RECLOG SET SubRecComment = ? WHERE SubRecID = ?",
             {comment + "\r\n" + kNotSentMark + "the run ended while it was being sent", sub_.ReceiptRef});

  // The waiting row is sent again, with site_address filling the site address.
  send_pending_receipts(site_.server, session_, site_address);
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_FALSE(message_id(sent()[0]).empty());
  // The resend carries the first mail's Message-Id.
  EXPECT_EQ(message_id(sent()[1]), message_id(sent()[0]));
  rows = site_.rows("RECLOG");
  ASSERT_EQ(rows.size(), 1u);
  // After the resend the row's comment is back to the one written after the first send, and no row
  // is added.
  EXPECT_EQ(rows[0].text("SubRecComment"), comment);

  // Another receipt of the same submission is another mail.
  ASSERT_EQ(SendReceipt(site_.server, session_, sub_), ReceiptOutcome::mailed);
  ASSERT_EQ(sent().size(), 3u);
  EXPECT_NE(message_id(sent()[2]), message_id(sent()[0]));
}

TEST_F(ReceiptTest, ReceiptWithoutAnIdIsReportedOnceAndEntered) {
  // The counter is set to the largest 32-bit signed value, and the test expects no receipt ID to
  // come from it.
  site_.exec("UPDATE COUNTERS SET RECEIPTID = 2147483647");
  EXPECT_EQ(SendReceipt(site_.server, session_, sub_), ReceiptOutcome::not_made);
  // The ID failure is written once, under GETRECID, and SendReceipt adds no daily log line of its
  // own.
  EXPECT_EQ(site_.lines_with("ER:GETRECID:").size(), 1u);
  EXPECT_FALSE(site_.logged("ER:SENDRECEIPT")) << "GetRecID has said it already";
  ASSERT_EQ(site_.rows("ERRORLOG").size(), 1u);
  EXPECT_EQ(site_.rows("ERRORLOG")[0].text("ERRORACTION"), "Receipt Not Sent");
  EXPECT_TRUE(site_.rows("RECLOG").empty());
  EXPECT_TRUE(sent().empty());
}

// A missing template keeps the receipt from going out, not from being logged: it waits in
// RECLOG, and goes out under its ID once the template is back.
TEST_F(ReceiptTest, MissingTemplateKeepsTheReceiptWaitingUntilItIsBack) {
  ASSERT_TRUE(store::subSaveSubLog(site_.server, sub_).ok());
  auto& t = site_.server.store.templates.SUBRECTEMPLATE;
  t.FileName = "gone.htm";
  // The template is missing, but the ID is still drawn and the RECLOG row written, so the receipt
  // can wait there.
  EXPECT_EQ(SendReceipt(site_.server, session_, sub_), ReceiptOutcome::not_mailed);
  EXPECT_EQ(sub_.ReceiptRef, "REC1");
  ASSERT_EQ(site_.host.boxes.size(), 1u);
  EXPECT_EQ(site_.host.boxes[0].text, "Template for Receipt does not exist");
  // The reason gives the full path of the missing file inside the template folder.
  const std::string missing = (site_.dir / "templates" / "gone.htm").string();
  auto rows = site_.rows("RECLOG");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(receipt_awaits_sending(rows[0].text("SubRecComment"), rows[0].text("RecEmail")));
  EXPECT_NE(rows[0].text("SubRecComment").find("the receipt template " + missing + " does not exist"),
            std::string::npos);
  ASSERT_EQ(site_.rows("ERRORLOG").size(), 1u);
  EXPECT_EQ(site_.rows("ERRORLOG")[0].text("SUBID"), "SUB42");
  // The daily log line holds the same reason in upper case, path included.
  EXPECT_TRUE(site_.logged("ER:SENDRECEIPT:SUB42 RECEIPT NOT SENT - THE RECEIPT TEMPLATE " +
                           platform::text::to_upper(missing)));
  EXPECT_TRUE(sent().empty());

  t.FileName = "receipt.htm";
  // With the template back, the pending send mails the waiting row under its REC1 ID; no
  // site-address callback is given.
  send_pending_receipts(site_.server, session_, {});
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_NE(sent()[0].data.find("SUB42_REC1.HTM"), std::string::npos);
  rows = site_.rows("RECLOG");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(receipt_awaits_sending(rows[0].text("SubRecComment"), rows[0].text("RecEmail")));
}

TEST_F(ReceiptTest, WebsiteConfirmation) {
  auto& g = site_.server.store.general;
  g.ConfirmWebsiteName = "Portal";
  g.ConfirmWebsiteEmail = "portal@example.org";
  g.SendWebsiteReceipts = false;
  // Switched off, the call returns false and sends nothing, though an ID is still drawn, as the
  // WEB2 check below shows.
  EXPECT_FALSE(SendWebsiteConfirmation(site_.server, sub_, {"StatusID=3"}, &session_));
  EXPECT_TRUE(sent().empty());

  g.SendWebsiteReceipts = true;
  EXPECT_TRUE(SendWebsiteConfirmation(site_.server, sub_, {"StatusID=3", "BC_ID=BC77"}, &session_));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_NE(sent()[0].data.find("Subject: {AB12}"), std::string::npos);
  // The body is the organisation name followed by each given line, joined by CRLF.
  EXPECT_NE(sent()[0].data.find("Northshire Council\r\nStatusID=3\r\nBC_ID=BC77"), std::string::npos) << sent()[0].data;
  auto rows = site_.rows("WEBRECEIPT");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text("WebRecID"), "WEB2") << "the switched-off call drew WEB1";

  // A refused send returns false, adds no WEBRECEIPT row, and writes one ERRORLOG entry.
  dynamic_cast<FakeTransport&>(session_.transport()).fail_next_send(Error(Errc::mail, "554 refused"));
  EXPECT_FALSE(SendWebsiteConfirmation(site_.server, sub_, {"StatusID=3"}, &session_));
  EXPECT_EQ(site_.rows("WEBRECEIPT").size(), 1u) << "only a confirmation that went out has a row";
  auto errors = site_.rows("ERRORLOG");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text("ERRORACTION"), "Website Receipt Not Sent");
}

}  // namespace
}  // namespace vexra::mail
