// A scratch installation for the scheduled jobs: mail accounts Information and Submissions
// (stores on Maildirs, sending into a Maildir outbox or the given transport), their working
// mailbox settings, the status lines, and rows of any table to seed and read back.
#pragma once

#include <stdexcept>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sheet/xlsx_builder.h"
#include "core/table_access.h"
#include "mail_site.h"
#include "platform/db/sql.h"
#include "support/fixture_rows.h"
#include "store/tracking_columns.h"
#include "support/server_fixture.h"

namespace vexra::testing {

struct TasksSite : ServerFixture {
  explicit TasksSite(const std::string& transport = "", const PgDatabase* pg = nullptr) {
    for (const char* box : {"outbox", "information", "submissions"})
      for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(dir / box / sub);
    const std::string to = transport.empty() ? "maildir://" + outbox().string() : transport;
    make_site(pg, account_ini("Information", "maildir://" + (dir / "information").string(), to,
                              "info@council.example") +
                      account_ini("Submissions", "maildir://" + (dir / "submissions").string(), to,
                                  "subs@council.example", true));
    server.mail_client.VERBOSE = true;  // every status line reaches host.verbose
    server.mail_client.SMTP = true;
    server.store.working_mailboxes.INFORMATION.EmailUserName = "Information";
    server.store.working_mailboxes.SUBMISSIONS.EmailUserName = "Submissions";
    server.installation.OrganisationName = "Lodgeport Council";
    insert("KRVDB", "COUNTERTBL", {{"MailCount", 0}});  // internal messages are numbered from it
    store::subCheckSubLogPPRef(server);
  }

  std::filesystem::path outbox() const { return dir / "outbox"; }
  std::vector<platform::mailbox::Message> sent() const { return maildir_mails(outbox()); }

  void insert(const std::string& key, const std::string& table, const RowFields& fields) {
    insert_row(server, key, table, fields);
  }

  platform::db::Rows rows(const std::string& key, const std::string& table, const std::string& order_by = "") {
    auto t = core::OpenDBTable(server, table, key);
    if (!t.ok()) return {};
    auto r = t->conn().query("SELECT * FROM " + t->quoted() +
                             (order_by.empty() ? "" : " ORDER BY " + platform::db::quote_ident(order_by)));
    return r.ok() ? *r : platform::db::Rows{};
  }

  // Status lines (error lines upper-cased with "ER:") holding `part`.
  std::vector<std::string> lines_with(const std::string& part) const {
    std::vector<std::string> out;
    for (const auto& l : host.verbose)
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }
  bool logged(const std::string& part) const { return !lines_with(part).empty(); }

  // The ERRORLOG descriptions, oldest first.
  std::vector<std::string> error_log() {
    std::vector<std::string> out;
    for (const auto& r : rows("VEXRA", "ERRORLOG", "ERRORID")) out.push_back(r.text("ERRORDESCRIPTION"));
    return out;
  }

  // A NAMESTBL row.
  void user(const std::string& name, const std::string& type, const std::string& mail_type = "",
            const std::string& address = "") {
    insert("KRVDB", "NAMESTBL", {{"NAME", name}, {"UserType", type}, {"MailType", mail_type}, {"EmailAddress", address}});
  }
};

}  // namespace vexra::testing

#include "store/submission_log.h"

namespace vexra::testing {

// A submission of the result and task tests: logged in SUBMISSIONLOG, its spreadsheet document
// SUB<n>/A in the register with a workflow whose first state is signed, and the approval,
// rejection and payment templates.
struct DecidedSite : TasksSite {
  explicit DecidedSite(const std::string& transport = "", const PgDatabase* pg = nullptr) : TasksSite(transport, pg) {
    const auto tpl = dir / "templates";
    write_file(tpl / "approve.htm", "<p>[D^:SUBID] approved for [D^:RECTO] ([D_:LGPREF])</p>[D^:TRACKTABLE]");
    write_file(tpl / "reject.htm", "<p>[D^:SUBID] refused</p>[D^:TRACKTABLE][D^:NOSUCH]");
    write_file(tpl / "pay.htm", "<p>Pay [PAY_VALUE] for [PAY_NAME] ([SUBID], [LOC_ADD1])</p>");
    auto& t = server.store.templates;
    t.APPROVETEMPLATE = {"APPROVETEMPLATE", "", "approve.htm", tpl.string(), ".HTM", ""};
    t.REJECTTEMPLATE = {"REJECTTEMPLATE", "", "reject.htm", tpl.string(), ".HTM", ""};
    t.PAYMENTTEMPLATE = {"PAYMENTTEMPLATE", "", "pay.htm", tpl.string(), ".HTM", ""};
    // The submission workbook's format tells which register entry is the submission's own.
    platform::sheet::BuilderBook book;
    book.sheets.push_back({"Submission", ""});
    if (!platform::sheet::write_xlsx(tpl / "sub.xlsx", book).ok()) throw std::runtime_error("no workbook template");
    t.SUBTEMPLATE = {"SUBTEMPLATE", "", "sub.xlsx", (tpl / "").string(), ".XLSX", ""};
    auto& g = server.store.general;
    g.TEMPDIR = (dir / "temp").string();
    g.ApproveText = "[SUBID] is approved; again [subid].";
    g.RejectText = "[SUBID] is refused.";
    g.ConfirmWebsiteName = "Portal";
    g.ConfirmWebsiteEmail = "portal@example.org";
    g.PaymentText = "Dear [PAY_CLIENTNAME], please pay [PAY_VALUE] for [LGP-REF]/[LGP_REF].";
    g.VEXRASUBTABLE = "SUBDETAILS";
    server.store.TrackingColumns = {{0, "State", "STATENAME", 50}, {1, "By", "STATEBY", 50}};
    server.run.blnTesting = true;  // no waits around the sends
  }

  void submission(const std::string& sub_id, const std::string& address, bool approved = false) {
    store::SubmissionRecord r;
    r.SubID = sub_id;
    r.MailFrom = "Ann Lee";
    r.MailAddress = address;
    r.LGPRef = "{" + sub_id + "-REF}";
    r.SubApproved = approved;
    ASSERT_TRUE(store::subSaveSubLog(server, r).ok());
    insert("KRVDB", "NEWMAIN", {{"DWGNO", sub_id + "/A"}, {"SHEETNO", "01"}, {"DVUSER1", sub_id}, {"EXT", ".xlsx"}});
    insert("KRVDB", "WORKFLOWDOCS", {{"DocId", "ISN-" + sub_id}, {"Document", sub_id + "/A,01,MAIN"},
                                     {"Complete", false}, {"VexraEnabled", true}});
    insert("KRVDB", "WORKFLOWENTRIES", {{"DocId", "ISN-" + sub_id}, {"Position", 0}, {"StateName", "Received"},
                                        {"SignBy", "Clerk & Co"}, {"Signed", "Complete"},
                                        {"SignDate", platform::db::DateTime{2026, 3, 2, 9, 30, 0}}});
  }

  platform::db::Row submission_row(const std::string& sub_id) {
    for (const auto& r : rows("VEXRA", "SUBMISSIONLOG"))
      if (r.text("SubID") == sub_id) return r;
    throw std::runtime_error("no SUBMISSIONLOG row " + sub_id);
  }
};

}  // namespace vexra::testing
