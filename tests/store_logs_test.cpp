// Activity-log writers and readers of the server database on both engines.
#include <functional>

#include "app/server.h"
#include "store/attach_log.h"
#include "mail/error_log.h"
#include "store/mail_logs.h"
#include "store/receipt_logs.h"
#include "store/result_log.h"
#include "store/submission_log.h"
#include "store/tracking_columns.h"
#include "store_site.h"

namespace vexra::store {
namespace {

namespace db = platform::db;
using testing::StoreSite;

const db::DateTime kWhen{2026, 3, 4, 5, 6, 7};

class Logs : public StoreSite {
 protected:
  // Scans every row and returns the first whose text in key_column equals key exactly, or nullptr
  // when none does. The pointer points into `all` and is only good while that Rows lives.
  const db::Row* row_of(const db::Rows& all, const char* key_column, const std::string& key) {
    for (const auto& r : all) {
      if (r.text(key_column) == key) return &r;
    }
    return nullptr;
  }
};

// Describes one log table for the table-driven upsert test: the table, its ID column, one text
// column to check, and a writer that saves a record built from an ID and a value.
struct Writer {
  const char* table;
  const char* key;
  const char* column;  // a text column the writer fills from `value`
  // Each writer puts `value` into the field that `column` reads back, so the test can tell a first
  // write from a later one.
  std::function<Status(app::Server&, const std::string& id, const std::string& value)> write;
};

// The track, track-out and chase writers share this record. Their entries check its second field
// under different column names (MailFrom for the track log, MailTo for the other two).
MailLogRecord mail_log(const std::string& id, const std::string& party) {
  return {id, party, kWhen, "Subject", "a@example.org", "text", "SUB1"};
}

const Writer kWriters[] = {
    {"TRACKINGLOG", "TrackID", "MailFrom",
     [](app::Server& s, const std::string& id, const std::string& v) { return SaveTrackLog(s, mail_log(id, v)); }},
    {"TRACKLOGOUT", "TrackOutID", "MailTo",
     [](app::Server& s, const std::string& id, const std::string& v) { return SaveTrackOutLog(s, mail_log(id, v)); }},
    {"CHASELOG", "ChaseID", "MailTo",
     [](app::Server& s, const std::string& id, const std::string& v) { return SaveChaseOutLog(s, mail_log(id, v)); }},
    {"RESULTSLOG", "ResultID", "ResultTo",
     [](app::Server& s, const std::string& id, const std::string& v) {
       // The value goes in second place, checked as ResultTo. The remaining fields are fixed,
       // because only the upsert behaviour is under test.
       return SaveResultLog(s, {id, v, kWhen, "Approved", "a@example.org", "text", "SUB1", "AP"});
     }},
    {"WEBRECEIPT", "WebRecID", "WebRecTo",
     [](app::Server& s, const std::string& id, const std::string& v) {
       // Here the value is the third field, read back as WebRecTo.
       return SaveWebReceiptLog(s, {id, kWhen, v, "web@example.org", "{TAG1}", "SUB1"});
     }},
    {"RECLOG", "SubRecID", "RecTo",
     [](app::Server& s, const std::string& id, const std::string& v) {
       // The receipt record is filled by name. Fields it leaves out keep their defaults.
       ReceiptRecord r;
       r.SubRecID = id;
       r.RecTo = v;
       r.SubRecDate = kWhen;
       r.RecSubject = "Receipt";
       return SaveReceiptLog(s, r);
     }},
    {"ATTACHLOG", "AttachID", "AttachName",
     [](app::Server& s, const std::string& id, const std::string& v) {
       // The ID is the second field here and the value, read back as AttachName, the third. The
       // first field is the submission.
       return SaveAttachLog(s, {"SUB1", id, v, "/tmp/x", "D1", "01", "A", "P1"});
     }},
    {"ERRORLOG", "ERRORID", "ERRORTYPE",
     [](app::Server& s, const std::string& id, const std::string& v) {
       // The value is the third field, read back as ERRORTYPE.
       return mail::SaveErrorLog(s, {id, "SUB1", v, "description", "None", kWhen});
     }},
};

// For each table, two writes under one ID must leave a single row holding the later value.
// "O'Neil" is a prefix of "O'Neil-1" and must stay a row of its own. The apostrophes check that
// IDs are quoted or bound, not pasted into SQL.
TEST_P(Logs, EveryWriterUpsertsByIdAndRefusesAnEmptyId) {
  for (const Writer& w : kWriters) {
    // Tags any failure below with the table being checked.
    SCOPED_TRACE(w.table);
    EXPECT_TRUE(w.write(f.server, "O'Neil-1", "first").ok());
    EXPECT_TRUE(w.write(f.server, "O'Neil-1", "second").ok());
    EXPECT_TRUE(w.write(f.server, "O'Neil", "other").ok());
    auto all = rows(w.table);
    // Two rows: the first two writes merged into one, and the third kept separate.
    ASSERT_EQ(all.size(), 2u);
    const db::Row* r = row_of(all, w.key, "O'Neil-1");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->text(w.column), "second");
    EXPECT_EQ(row_of(all, w.key, "O'Neil")->text(w.column), "other");

    // An empty ID and an ID of only blanks must both be refused, and neither may add a row.
    EXPECT_FALSE(w.write(f.server, "", "lost").ok());
    EXPECT_FALSE(w.write(f.server, "  ", "lost").ok());
    EXPECT_EQ(rows(w.table).size(), 2u) << "no row under an empty ID";
  }
}

// Subjects over 50 characters keep their rightmost 50. A 51-character subject loses its first
// character, and "0123456789" plus 50 c's loses all ten digits.
TEST_P(Logs, ReceiptSubjectKeepsItsLast50Characters) {
  struct Case {
    std::string subject, stored;
  } cases[] = {
      {std::string(50, 'a'), std::string(50, 'a')},
      {"X" + std::string(50, 'b'), std::string(50, 'b')},
      {"0123456789" + std::string(50, 'c'), std::string(50, 'c')},
      {"x " + std::string(49, 'd'), std::string(49, 'd')},  // the cut leaves a blank in front
  };
  // Numbers the cases REC1 to REC4 so that no case overwrites an earlier row.
  int n = 0;
  for (const auto& c : cases) {
    ReceiptRecord r;
    r.SubRecID = "REC" + std::to_string(++n);
    r.RecSubject = c.subject;
    ASSERT_TRUE(SaveReceiptLog(f.server, r).ok());
    EXPECT_EQ(row_of(rows("RECLOG"), "SubRecID", r.SubRecID)->text("RecSubject"), c.stored) << c.subject;
  }
}

// COUNTERS starts ERRORID at 0 with prefix ERR, so the first draw gives ERR1. The action is 57
// characters long, and only its first 50 are stored: the opposite end from the receipt subject,
// which keeps its last 50.
TEST_P(Logs, ErrorEntryIsNumberedStoredAndReported) {
  insert("COUNTERS", {{"ERRORID", 0}, {"ERRORPREFIX", "ERR"}});
  f.server.installation.OrganisationName = "Borough";
  f.server.store.general.ReportErrorsTo = "admin@example.org";
  std::string action = std::string(50, 'a') + "cut off";
  // No INFORMATION account here: the report mail fails, which leaves the row.
  std::string id = mail::subLogError(f.server, "SUBCHECK", "Submission Check Complete", f.server.now(),
                                     "Checked on Profile TRACKING", action);
  // The drawn ID is returned even though the report mail fails.
  EXPECT_EQ(id, "ERR1");
  auto back = LoadErrorLog(f.server, id);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(back->SubID, "Checked on Profile TRACKING");
  // The row keeps the bare type. Only the mail adds the organisation in front.
  EXPECT_EQ(back->ErrorType, "SUBCHECK") << "stored without the organisation";
  EXPECT_EQ(back->ErrorDescription, "Submission Check Complete");
  EXPECT_EQ(back->ErrorAction, std::string(50, 'a'));
  // ErrorTime was taken from f.server.now(), so this check relies on the fixture's clock reading
  // kWhen.
  EXPECT_EQ(back->ErrorTime, kWhen);
  // The single SAVEERRORLOG line belongs to the failed report. The second entry below has no
  // recipient and adds none.
  EXPECT_EQ(error_lines("SAVEERRORLOG:"), 1);
  // Rebuilds the report from the loaded row. The subject is "organisation-type", and the body
  // joins "organisation-description", the action and the time with CRLF. The time is written
  // day/month/year, so kWhen shows as 04/03/2026.
  const ErrorMail sent = error_mail("Borough", "admin@example.org", *back);
  EXPECT_EQ(sent.to, "admin@example.org");
  EXPECT_EQ(sent.subject, "Borough-SUBCHECK");
  EXPECT_EQ(sent.body, "Borough-Submission Check Complete\r\n" + std::string(50, 'a') + "\r\n04/03/2026 05:06:07");

  // No recipient, no mail.
  f.server.store.general.ReportErrorsTo.clear();
  // The counter carries on from the first entry, giving ERR2.
  EXPECT_EQ(mail::subLogError(f.server, "X", "d", f.server.now(), "n/a", "None"), "ERR2");
  EXPECT_TRUE(LoadErrorLog(f.server, "ERR2").ok());
  EXPECT_EQ(error_lines("SAVEERRORLOG:"), 1);
}

// With no COUNTERS row no ID can be drawn. The call then returns "", writes no ERRORLOG row and
// logs one SUBLOGERROR line. The description still reaches the daily log, upper-cased.
TEST_P(Logs, ErrorEntryWithoutAnIdWritesNoRow) {
  EXPECT_EQ(mail::subLogError(f.server, "X", "lost description", f.server.now(), "n/a", "None"), "");
  EXPECT_TRUE(rows("ERRORLOG").empty());
  EXPECT_EQ(error_lines("SUBLOGERROR:"), 1);
  EXPECT_NE(f.daily_log().find("LOST DESCRIPTION"), std::string::npos) << "the entry stays readable in the log";
}

// A submission with every reference filled in. The tests clear fields from it to set up each case.
SubmissionRecord submission(const std::string& id) {
  SubmissionRecord r;
  r.SubID = id;
  r.MailFrom = "Ann Applicant";
  r.MailAddress = "SMTP:ann@example.org";
  r.MailSubject = "{LGP-1}";
  r.MailDate = kWhen;
  r.MailText = "body";
  r.LGPRef = "LGP-1";
  r.ReceiptRef = "REC1";
  r.NUMDOCS = 3;
  r.BCREF = "BC/1";
  r.PPREF = "PP-1";
  return r;
}

// The fixture's submission log starts in the old layout, with DVREFERENCE and without BCREF. The
// first save renames the column. PPREF has not been added here, so the save logs one error line
// but still writes the row.
TEST_P(Logs, OldSubmissionLogIsUpgradedByTheFirstSave) {
  ASSERT_TRUE(has_column("SUBMISSIONLOG", "DVREFERENCE"));
  SubmissionRecord r = submission("SUB1");
  // With MailAddress empty, the save stores the agent's e-mail as MailAddress and the agent's name
  // as MailFrom.
  r.MailAddress.clear();
  r.AgentEmail = "agent@example.org";
  r.AgentName = "Agent A";
  ASSERT_TRUE(subSaveSubLog(f.server, r).ok());
  EXPECT_TRUE(has_column("SUBMISSIONLOG", "BCREF"));
  EXPECT_FALSE(has_column("SUBMISSIONLOG", "DVREFERENCE"));
  EXPECT_EQ(error_lines("SUBSAVESUBLOG:"), 1) << "PPREF is not there yet";

  auto all = rows("SUBMISSIONLOG");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].text("BCREF"), "BC/1");
  EXPECT_EQ(all[0].text("MailAddress"), "agent@example.org");
  EXPECT_EQ(all[0].text("MailFrom"), "Agent A");

  // Look-up by back-office reference hands back the Sub ID, also without PPREF.
  std::string sub_id, bc = "BC/1";
  // sub_id is empty and bc is set, so the look-up goes by back-office reference and fills sub_id
  // in.
  SubmissionRecord back;
  EXPECT_TRUE(LoadSubLog(f.server, sub_id, back, bc).ok());
  EXPECT_EQ(sub_id, "SUB1");
  EXPECT_EQ(back.NUMDOCS, 3);
  EXPECT_EQ(back.MailDate, kWhen);
  // Without PPREF the load is not marked fully loaded. The next test adds PPREF first and gets
  // true.
  EXPECT_FALSE(back.fully_loaded);
}

// The row is written under the old DVREFERENCE column, yet its value comes back as the back-office
// reference. So the look-up reads the column under its new name once it has been renamed.
TEST_P(Logs, LookUpOnAnOldSubmissionLogCompletesAfterTheRename) {
  insert("SUBMISSIONLOG", {{"SubID", "SUB7"}, {"DVREFERENCE", "BC7"}, {"MailDate", kWhen}, {"NUMDOCS", 1},
                           {"SubApproved", true}, {"SubComplete", false}});
  store::subCheckSubLogPPRef(f.server);
  // This time sub_id is given and bc is empty, so the look-up goes by Sub ID and fills bc in.
  std::string sub_id = "SUB7", bc;
  SubmissionRecord back;
  EXPECT_TRUE(LoadSubLog(f.server, sub_id, back, bc).ok());
  EXPECT_EQ(bc, "BC7");
  EXPECT_TRUE(back.SubApproved);
  EXPECT_EQ(back.MailFrom, "") << "a Null text reads as empty";
  EXPECT_TRUE(back.fully_loaded);
}

// A record not marked fully_loaded cannot erase references: empty ReceiptRef, BCREF and PPREF keep
// the stored values, while other fields such as MailText are still written. Only a record that
// came from LoadSubLog may clear them.
TEST_P(Logs, SavingKeepsStoredReferencesUnlessTheRecordWasLoaded) {
  store::subCheckSubLogPPRef(f.server);
  ASSERT_TRUE(subSaveSubLog(f.server, submission("SUB1")).ok());

  // A fresh record for the same submission (nothing loaded) leaves the references alone.
  SubmissionRecord fresh = submission("SUB1");
  fresh.ReceiptRef = fresh.BCREF = fresh.PPREF = "";
  fresh.MailText = "new body";
  ASSERT_TRUE(subSaveSubLog(f.server, fresh).ok());
  // The table holds a single row, so index 0 is that submission.
  auto row = rows("SUBMISSIONLOG").rows.at(0);
  EXPECT_EQ(row.text("MailText"), "new body");
  EXPECT_EQ(row.text("BCREF"), "BC/1");
  EXPECT_EQ(row.text("ReceiptRef"), "REC1");
  EXPECT_EQ(row.text("PPREF"), "PP-1");

  // A loaded record may clear them on purpose.
  std::string sub_id = "SUB1", bc;
  SubmissionRecord loaded;
  ASSERT_TRUE(LoadSubLog(f.server, sub_id, loaded, bc).ok());
  ASSERT_TRUE(loaded.fully_loaded);
  loaded.BCREF.clear();
  ASSERT_TRUE(subSaveSubLog(f.server, loaded).ok());
  EXPECT_EQ(rows("SUBMISSIONLOG").size(), 1u);
  EXPECT_EQ(rows("SUBMISSIONLOG").rows.at(0).text("BCREF"), "");
  // A record with no Sub ID is refused.
  EXPECT_FALSE(subSaveSubLog(f.server, SubmissionRecord{}).ok()) << "no Sub ID";
}

TEST_P(Logs, LookUpsThatFindNothingOrMeetNulls) {
  store::subCheckSubLogPPRef(f.server);
  std::string sub_id, bc = "nope";
  SubmissionRecord keep;
  keep.SubID = "as passed";
  // A miss reports not_found and leaves the SubID of the record passed in inside sub_id.
  EXPECT_EQ(LoadSubLog(f.server, sub_id, keep, bc).error().code, Errc::not_found);
  EXPECT_EQ(sub_id, "as passed");

  // "S'1" is a prefix of "S'12", and both contain an apostrophe, so the look-up of "S'1" must
  // match the whole ID. NUMDOCS is Null on purpose.
  insert("SUBMISSIONLOG", {{"SubID", "S'1"}, {"MailDate", kWhen}, {"NUMDOCS", nullptr}, {"SubApproved", false},
                           {"SubComplete", true}});
  insert("SUBMISSIONLOG", {{"SubID", "S'12"}, {"BCREF", "other"}});
  SubmissionRecord r;
  r.NUMDOCS = 9;
  std::string id = "S'1", none;
  EXPECT_TRUE(LoadSubLog(f.server, id, r, none).ok());
  EXPECT_EQ(none, "") << "no back-office reference yet";
  // The Null NUMDOCS leaves the caller's 9 in place and logs the one LOADSUBLOG line.
  EXPECT_EQ(r.NUMDOCS, 9) << "a Null number keeps the field";
  EXPECT_TRUE(r.SubComplete);
  EXPECT_EQ(error_lines("LOADSUBLOG:"), 1);
}

// A new installation has DOCTYPE from the start; one made before it gets it at start-up, so
// the first e-submission attachments are logged with their type and without error lines.
TEST_P(Logs, AttachmentLogHasItsDocumentTypeBeforeTheFirstAttachment) {
  EXPECT_TRUE(has_column("ATTACHLOG", "DOCTYPE"));
  // run() puts the table's name where {T} stands.
  run("ATTACHLOG", "ALTER TABLE {T} DROP COLUMN \"DOCTYPE\"");
  ASSERT_FALSE(has_column("ATTACHLOG", "DOCTYPE"));
  EXPECT_TRUE(ensure_attach_log_doctype(f.server));
  EXPECT_TRUE(has_column("ATTACHLOG", "DOCTYPE"));
  // Calling it again once the column exists must also succeed.
  EXPECT_TRUE(ensure_attach_log_doctype(f.server)) << "a second start finds it there";
  ASSERT_TRUE(SaveAttachLog(f.server, {"SUB1", "ATT1", "plan.pdf", "/w/plan.pdf", "D1", "01", "A", "P"}).ok());
  EXPECT_EQ(error_lines("SAVEATTACHLOG:"), 0);
  // A plain attachment save stores "ATTACHMENT" as the document type.
  EXPECT_EQ(row_of(rows("ATTACHLOG"), "AttachID", "ATT1")->text("DOCTYPE"), "ATTACHMENT");
}

TEST_P(Logs, AttachmentsOfAPlanningSubmissionAddTheDocumentType) {
  run("ATTACHLOG", "ALTER TABLE {T} DROP COLUMN \"DOCTYPE\"");  // a log made before the column
  ASSERT_FALSE(has_column("ATTACHLOG", "DOCTYPE"));
  ASSERT_TRUE(SaveAttachLog(f.server, {"SUB1", "ATT1", "plan.pdf", "/w/plan.pdf", "D1", "01", "A", "P"}).ok());
  // Without the column the save still succeeds and writes the row, but logs one error line.
  EXPECT_EQ(error_lines("SAVEATTACHLOG:"), 1) << "written without DOCTYPE";
  EXPECT_EQ(rows("ATTACHLOG").size(), 1u);

  // ATT2 comes twice, so its second entry must win. Where the third member is true the stored path
  // is the fourth member. Where it is false the path is the fifth. The last member is the document
  // type.
  std::vector<AttachSetItem> items = {
      {"ATT2", "first.pdf", true, "", "/w/a.cab", "D2", "01", "A", "Plan"},
      {"ATT3", "doc.pdf", false, "/w/x", "/w/doc.pdf", "D3", "02", "B", ""},
      {"ATT2", "second.pdf", true, "/w/second.pdf", "/w/b.cab", "D4", "01", "C", "Elevation"},
  };
  // This save adds the DOCTYPE column itself, and PROJECT takes the project argument for every
  // item.
  ASSERT_TRUE(SaveAttachLogbyClass(f.server, "SUB2", "PROJ", items).ok());
  EXPECT_TRUE(has_column("ATTACHLOG", "DOCTYPE"));
  auto all = rows("ATTACHLOG");
  // Three rows: ATT1 from before, ATT2 upserted once, and ATT3.
  ASSERT_EQ(all.size(), 3u);
  const db::Row* two = row_of(all, "AttachID", "ATT2");
  EXPECT_EQ(two->text("AttachName"), "second.pdf");
  EXPECT_EQ(two->text("AttachPath"), "/w/second.pdf");
  EXPECT_EQ(two->text("DOCTYPE"), "Elevation");
  EXPECT_EQ(two->text("PROJECT"), "PROJ");
  const db::Row* three = row_of(all, "AttachID", "ATT3");
  EXPECT_EQ(three->text("AttachPath"), "/w/doc.pdf");
  EXPECT_EQ(three->text("DOCTYPE"), "");
  // Once DOCTYPE exists, a plain save fills it with "ATTACHMENT".
  ASSERT_TRUE(SaveAttachLog(f.server, {"SUB1", "ATT1", "plan.pdf", "/w/plan.pdf", "D1", "01", "A", "P"}).ok());
  EXPECT_EQ(row_of(rows("ATTACHLOG"), "AttachID", "ATT1")->text("DOCTYPE"), "ATTACHMENT");
}

// Runs each test once with false and once with true. The settings tests treat true as the SQL
// engine and false as SQLite.
INSTANTIATE_TEST_SUITE_P(Engines, Logs, ::testing::Values(false, true), testing::engine_name);

}  // namespace
}  // namespace vexra::store
