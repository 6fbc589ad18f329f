// The e-submission road end to end through the mailbox check ([START=CHECKSUBS]): on a
// Maildir over SQLite, and on dovecot IMAP with the SMTP sink over PostgreSQL.
#include <gtest/gtest.h>

#include "app/assembly.h"
#include "core/databases.h"
#include "app/startup.h"
#include "docreg/register_read.h"
#include "docreg/workflow_tables.h"
#include "intake/submissions.h"
#include "intake_road_site.h"
#include "mail/mailbox_check.h"

namespace vexra::intake {
namespace {

namespace fs = std::filesystem;
using testing::esubmission_raw;
using testing::MailPart;
using testing::Stack;

class RoadTest : public testing::RoadSite {
 protected:
  void check() { mail::subCheckMailBox(f_.server, "SUBMISSION", app::mail_handlers(f_.server)); }

  platform::db::Rows register_rows(const std::string& sub_id) {
    return rows("MAIN", "NEWMAIN", "\"DVUSER1\" = ? ORDER BY \"DWGNO\"", {sub_id});
  }
  std::string sublog(const std::string& sub_id, const std::string& column) {
    auto r = rows("VEXRA", "SUBMISSIONLOG", "\"SUBID\" = ?", {sub_id});
    return r.size() == 1 ? r[0].text(column) : "(no row)";
  }
};

TEST_P(RoadTest, CompleteSubmissionIsFiledRegisteredLoggedAndReceipted) {
  deliver(esubmission_raw("{ab12} Extension at 1 High Street", testing::complete_parts("{ab12}", "AB1 2CD", applicant_)));
  check();

  EXPECT_EQ(count_in("INBOX"), 0u);
  EXPECT_EQ(count_in(kSuccessFolder), 1u);
  for (const auto& e : f_.server.store.SubFieldMap) EXPECT_EQ(e.Value, "") << e.FieldName;  // nothing left for the next mail

  auto docs = register_rows("SUB1");
  ASSERT_EQ(docs.size(), 4u);
  EXPECT_EQ(docs[0].text("DWGNO"), "SUB1-1-101/A");
  EXPECT_EQ(docs[1].text("DWGNO"), "SUB1-2-102/B");
  EXPECT_EQ(docs[2].text("DWGNO"), "SUB1-3-103/A");
  EXPECT_EQ(docs[0].text("TITLE"), "Ground floor");
  EXPECT_EQ(docs[0].text("APP"), "Reader");
  EXPECT_EQ(docs[0].text("ISSUE"), "ISSUED");
  EXPECT_EQ(docs[3].text("DWGNO"), "SUB1/A");
  EXPECT_EQ(docs[3].text("ISSUE"), "REGISTERED");
  EXPECT_EQ(docs[3].text("DRGTYPE"), "Full Plan Submission");
  EXPECT_EQ(docs[3].text("DRAWNBY"), "[REMOTE]");
  EXPECT_EQ(docs[3].text("TMPOS"), "");

  EXPECT_EQ(testing::read_file(storage_ / "SUB1-1-101_01_A.PDF"), "%PDF-1.4 plan one");
  EXPECT_EQ(testing::read_file(storage_ / "SUB1-2-102_01_B.PDF"), "%PDF-1.4 plan two");
  EXPECT_EQ(testing::read_file(storage_ / "SUB1-3-103_02_A.PDF"), "%PDF-1.4 site drawing");
  EXPECT_TRUE(fs::is_regular_file(storage_ / "SUB1_01_A.xlsx"));

  auto links = rows("MAIN", "FOLDERTBL", "\"FDWGNO\" = ? AND \"CDWGNO\" <> ?", {"SUB1/A", "SUB1/A"});
  EXPECT_EQ(links.size(), 3u);

  docreg::DocumentRecord sheet;
  std::string key;
  ASSERT_TRUE(*docreg::ReadRdb(f_.server, "SUB1/A", "01", key, sheet));
  ASSERT_FALSE(sheet.ACTIVEWFID.empty());
  std::string entries_key;
  auto entries = docreg::LoadDocEntries(f_.server, sheet.ACTIVEWFID, entries_key);
  ASSERT_TRUE(entries.ok());
  ASSERT_FALSE(entries->empty());
  EXPECT_EQ((*entries)[0].Comment, "Electronic Submission by [Jo Bloggs] {SMTP:" + applicant_ + "}");

  EXPECT_EQ(sublog("SUB1", "LGPREF"), "{AB12}");
  EXPECT_EQ(sublog("SUB1", "ReceiptRef"), "REC1");  // the receipt's reference reaches the row
  EXPECT_EQ(sublog("SUB1", "NUMDOCS"), "3");
  EXPECT_EQ(rows("VEXRA", "ATTACHLOG", "\"SUBID\" = ? AND \"PROJECT\" = ?", {"SUB1", "P1"}).size(), 3u);

  auto table = rows("VEXRA", "SUBDETAILS");
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].text("APPNAME"), "Jo Bl");  // cut to the column, and logged
  EXPECT_EQ(table[0].text("LOC_POSTCODE"), "AB1 2CD");

  auto receipts = sent_containing(applicant_);
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_NE(receipts[0].find("SUB1"), std::string::npos);

  const std::string daily = f_.daily_log();
  for (const char* line : {":Subject= {AB12}", "SUB1:Building Spreadsheet", "SUB1:Docvane Excel Entry Success SUB1/A",
                           "SUB1:Docvane Attachment Entry Success SUB1-3-103/A",
                           "About to Delete Mail after successfull processSUB1", "About to send delayed Client Receipts"}) {
    EXPECT_NE(daily.find(line), std::string::npos) << line;
  }

  // The same mail sent again, with other words after its tag: refused, left in the Inbox.
  deliver(esubmission_raw("{AB12} Extension (resent)", testing::complete_parts("{AB12}"), "Sent again."));
  check();
  EXPECT_EQ(count_in("INBOX"), 1u);
  EXPECT_EQ(sublog("SUB2", "SubID"), "(no row)");
  EXPECT_TRUE(logged("{AB12} exists as sub SUB1"));
}

// The scheduled job as the command line starts it: every setting from the installation.
TEST_P(RoadTest, ScheduledCheckSubsRunFilesTheSubmissions) {
  testing::write_file(f_.local() / "MAILCLIENT.INI", "[FILEMESSAGES]=TRUE\n[UNIQUEGUID]=TRUE\n[LOGFILES]=TRUE\n");
  deliver(esubmission_raw("{R1}", testing::complete_parts("{R1}", "AB1 2CD", applicant_)));
  deliver(esubmission_raw("{R2}", testing::form_parts("{R2}")));
  store_->logoff();
  f_.server.run.command_line = "[START=CHECKSUBS] [END=AUTO]";
  EXPECT_EQ(app::Main(f_.server), app::kExitOk);
  // The run closed every database on its way out.
  ASSERT_TRUE(core::OpenDatabases(f_.server).ok());
  ASSERT_TRUE(core::InitVexra(f_.server).ok());

  EXPECT_EQ(count_in("INBOX"), 0u);
  EXPECT_EQ(count_in(kSuccessFolder), 2u);
  EXPECT_EQ(rows("MAIN", "NEWMAIN", "\"DWGNO\" IN (?, ?)", {"SUB1/A", "SUB2/A"}).size(), 2u);
  EXPECT_EQ(rows("VEXRA", "SUBMISSIONLOG").size(), 2u);
  EXPECT_EQ(sent_containing(applicant_).size(), 1u);
  EXPECT_NE(f_.daily_log().find("Docvane Excel Entry Success"), std::string::npos);
}

TEST_P(RoadTest, FormFileSubmissionTakesItsTypeFromTheForm) {
  deliver(esubmission_raw("{XF9}", testing::form_parts("{XF9}")));
  check();
  auto docs = register_rows("SUB1");
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].text("DWGNO"), "SUB1-1-201/C");
  EXPECT_EQ(docs[1].text("DRGTYPE"), "HouseholderApplicationForm2");
  EXPECT_EQ(count_in(kSuccessFolder), 1u);
}

// Each invalid mail: an error row, a SUBMISSIONLOG row marked not registered, no documents,
// no receipt, the mail under "Lodgeport Failure". A corrected mail with the same tag is
// then accepted.
TEST_P(RoadTest, InvalidSubmissionsAreFiledAsFailuresWithoutReceipts) {
  auto without = [](std::vector<MailPart> parts, const std::string& suffix) {
    std::erase_if(parts, [&](const MailPart& p) { return p.name.ends_with(suffix); });
    return parts;
  };
  struct Case {
    const char* what;
    std::vector<MailPart> parts;
  };
  std::vector<Case> cases = {
      {"no attachment list", without(testing::complete_parts("{C1}", "AB1 2CD", applicant_), ".INV")},
      {"unknown project", testing::complete_parts("{C1}", "ZZ9 9ZZ", applicant_)},
      {"unreadable form file", {{"{C1}.XML", "<Form><Details>"}, {"PLAN1.PDF", "x"}}},
  };
  if (GetParam() == Stack::local) {  // a list too large to be read (kept off the IMAP server for time)
    auto parts = testing::complete_parts("{C1}", "AB1 2CD", applicant_);
    parts[1].data.assign((8u << 20) + 1, ' ');
    cases.push_back({"oversized attachment list", parts});
  }
  int n = 0;
  for (const auto& c : cases) {
    const std::string sub_id = "SUB" + std::to_string(++n);
    deliver(esubmission_raw("{C1}", c.parts));
    road_on_inbox(subActionSubmissions);  // the check itself would leave a mail without its list alone
    EXPECT_EQ(count_in(kFailureFolder), static_cast<std::size_t>(n)) << c.what;
    EXPECT_EQ(count_in("INBOX"), 0u) << c.what;
    EXPECT_EQ(sublog(sub_id, "ReceiptRef"), kNotRegistered) << c.what;
    EXPECT_TRUE(register_rows(sub_id).empty()) << c.what;
    EXPECT_FALSE(rows("VEXRA", "ERRORLOG", "\"SUBID\" = ?", {sub_id}).empty()) << c.what;
  }
  EXPECT_TRUE(sent_containing(applicant_).empty());
  EXPECT_TRUE(rows("VEXRA", "RECLOG").empty());

  deliver(esubmission_raw("{C1}", testing::complete_parts("{C1}")));
  check();
  EXPECT_EQ(register_rows("SUB" + std::to_string(n + 1)).size(), 4u);
  EXPECT_EQ(count_in(kSuccessFolder), 1u);
}

// A detail file or an attachment list holding only its line of descriptions is filed with
// what it has: details without values (the default project), a submission without listed
// documents (NUMDOCS 0). A status line names each such file, so that a setting that does
// not fit the files shows in the log.
TEST_P(RoadTest, FilesWithOnlyTheirDescriptionLineAreFiled) {
  set_up_portal_road();  // the default project takes the mail whose details give no post code
  auto& g = f_.server.store.general;
  g.SUBFILEHASDESC = true;
  g.ATTACHFILEHASDESC = true;
  const std::string csv_head = "Applicant name,Applicant email,Site address,Site postcode\r\n";
  const std::string inv_head = "File name,Document number,Sheet,Revision,Title\r\n";
  auto parts = testing::complete_parts("{E1}", "AB1 2CD", applicant_);
  parts[0].data = csv_head;
  parts[1].data = inv_head + parts[1].data;
  deliver(esubmission_raw("{E1}", parts));
  deliver(esubmission_raw("{E2}", {{"{E2}.CSV", csv_head + testing::detail_csv("AB1 2CD", applicant_)},
                                   {"{E2}.INV", inv_head}}));
  check();

  EXPECT_EQ(count_in(kSuccessFolder), 2u);
  EXPECT_EQ(count_in(kFailureFolder), 0u);
  for (const auto& row : rows("VEXRA", "ERRORLOG")) {  // nothing said against the files
    for (const char* type : {"RegisterSubDetails", "AssignAttachMents", "ATTACHMENT", "subActionSubmissions"})
      EXPECT_NE(row.text("ERRORTYPE"), type) << row.text("ERRORDESCRIPTION");
  }
  auto sub_of = [&](const std::string& tag) {
    auto r = rows("VEXRA", "SUBMISSIONLOG", "\"LGPREF\" = ?", {tag});
    return r.size() == 1 ? r[0].text("SubID") : "(no row)";
  };
  const std::string without_details = sub_of("{E1}"), without_documents = sub_of("{E2}");
  EXPECT_EQ(register_rows(without_details).size(), 4u);
  EXPECT_EQ(sublog(without_details, "NUMDOCS"), "3");
  EXPECT_NE(sublog(without_details, "ReceiptRef"), kNotRegistered);
  auto sheet_only = register_rows(without_documents);
  ASSERT_EQ(sheet_only.size(), 1u);
  EXPECT_EQ(sheet_only[0].text("DWGNO"), without_documents + "/A");
  EXPECT_EQ(sublog(without_documents, "NUMDOCS"), "0");
  EXPECT_NE(sublog(without_documents, "ReceiptRef"), kNotRegistered);

  const std::string daily = f_.daily_log();
  for (const char* setting : {"SUBFILEHASDESC", "ATTACHFILEHASDESC"}) {
    const std::string line =
        std::string(" has no line of values below its first line, which ") + setting + " has read as descriptions";
    EXPECT_NE(daily.find(line), std::string::npos) << line;
  }
}

TEST_P(RoadTest, SubjectMustStartWithItsTagOnceTrimmed) {
  deliver(esubmission_raw("Re: {AB12} plans", testing::complete_parts("{AB12}")));
  deliver(esubmission_raw("  {CD34} plans", testing::complete_parts("{CD34}")));
  check();
  EXPECT_EQ(count_in("INBOX"), 1u);  // the reply stays
  auto log = rows("VEXRA", "SUBMISSIONLOG");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text("LGPREF"), "{CD34}");
}

// Filing and deletion by [FILEMESSAGES] and [DELETE]: a mail leaves the Inbox only by a
// move that was made, or, without filing, by deletion.
TEST_P(RoadTest, MailIsDeletedOnlyWhenItIsNotToBeFiled) {
  auto& mc = f_.server.mail_client;
  mc.UNIQUEGUID = false;
  mc.FILEMESSAGES = false;
  mc.DELETE_ = true;
  deliver(esubmission_raw("{D1}", testing::complete_parts("{D1}")));
  check();
  EXPECT_EQ(count_in("INBOX"), 0u);
  EXPECT_EQ(count_in(kSuccessFolder), 0u);
  EXPECT_EQ(register_rows("SUB1").size(), 4u);

  mc.FILEMESSAGES = true;
  deliver(esubmission_raw("{D2}", testing::complete_parts("{D2}")));
  check();
  EXPECT_EQ(count_in("INBOX"), 0u);
  EXPECT_EQ(count_in(kSuccessFolder), 1u);  // filed, not deleted as well
}

// Names from the mail never leave the submission's folder.
TEST_P(RoadTest, HostileAttachmentNamesStayInsideTheSubmissionFolder) {
  std::vector<MailPart> parts = {{"{H1}.CSV", testing::detail_csv()},
                                 {"{H1}.INV", "EVIL.PDF,7,01,A,Evil\r\n"},
                                 {"../../EVIL.PDF", "payload"},
                                 {"..\\..\\..\\OTHER.PDF", "other"}};
  deliver(esubmission_raw("{H1}", parts));
  check();
  EXPECT_EQ(testing::read_file(storage_ / "SUB1-1-7_01_A.PDF"), "payload");
  for (const fs::path& p : {f_.dir / "EVIL.PDF", f_.dir / "temp" / "EVIL.PDF", f_.dir / "OTHER.PDF",
                            f_.dir / "temp" / "OTHER.PDF", f_.dir / "temp" / "VEXRA" / "EVIL.PDF"}) {
    EXPECT_FALSE(fs::exists(p)) << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Stacks, RoadTest, ::testing::Values(Stack::local, Stack::servers),
                         [](const auto& info) { return info.param == Stack::local ? "MaildirSQLite" : "ImapPostgreSQL"; });

}  // namespace
}  // namespace vexra::intake
