// A whole installation set up for the e-submission road, on one of two stacks: a Maildir with
// a local outbox over SQLite files, or dovecot IMAP with the SMTP sink over PostgreSQL. The
// settings are rows of the databases, loaded as start-up loads them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/schema_upkeep.h"
#include "core/server_settings.h"
#include "core/table_access.h"
#include "docreg/workflow_tables.h"
#include "fixtures/esubmission_mail.h"
#include "mail/send_session.h"
#include "platform/db/sql.h"
#include "platform/mailbox/account.h"
#include "platform/mailbox/maildir.h"
#include "platform/mailbox/store.h"
#include "platform/sheet/xlsx_builder.h"
#include "store/doc_defaults.h"
#include "store/field_maps.h"
#include "store/general_settings.h"
#include "store/start_services.h"
#include "store/tracking_columns.h"
#include "store/templates.h"
#include "store/workflow_rules.h"
#include "support/server_fixture.h"
#include "support/mail_logon.h"
#include "support/fixture_rows.h"

namespace vexra::testing {

// local is a Maildir and outbox over SQLite; servers is IMAP, an SMTP sink and PostgreSQL.
enum class Stack { local, servers };

// Parameterised by Stack: SetUp builds the installation, writes its settings as database rows,
// loads them and opens the mailbox; the helpers then deliver mail, run roads and read back tables,
// folders and sent mail.
class RoadSite : public ::testing::TestWithParam<Stack> {
 protected:
  // The order matters: the site needs the store and transport URLs, the settings need the site and
  // password_, and open_store needs both.
  void SetUp() override {
    std::string store_url, login, transport_url;
    // The local stack keeps login and password_ empty and puts the mailbox and outbox under the
    // fixture's folder.
    if (GetParam() == Stack::local) {
      maildir_ = f_.dir / "Maildir";
      store_url = "maildir://" + maildir_.string();
      transport_url = "maildir://" + (f_.dir / "outbox").string();
    } else {
      // Any of PostgreSQL, the IMAP account or the SMTP sink missing skips the test rather than
      // failing it.
      auto pg = PgDatabase::create();
      if (pg) pg_.emplace(std::move(*pg));
      auto a = make_imap_account();
      sink_ = smtp_sink();
      // GTEST_SKIP returns from SetUp here, leaving the site unbuilt; derived SetUps check
      // IsSkipped before going on.
      if (!pg_ || !a || !sink_) GTEST_SKIP() << "PostgreSQL, IMAP or the SMTP sink not configured";
      store_url = a->url;
      maildir_ = a->maildir;
      login = a->user;
      password_ = a->password;
      transport_url = sink_->url;
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // dovecot rereads its users each second
    }
    // pg_ is empty on the local stack, so a null database is passed; extra_ini_ is appended last,
    // so a derived constructor must set it before SetUp runs.
    f_.make_site(pg_ ? &*pg_ : nullptr, "[account Submissions]\nStoreUrl = " + store_url + "\nLogin = " + login +
                                            "\nTransportUrl = " + transport_url +
                                            "\nFromAddress = subs@council.example\n" + extra_ini_);
    // VERBOSE feeds the log that logged() searches; FILEMESSAGES and UNIQUEGUID start on, and
    // single tests switch them off.
    auto& mc = f_.server.mail_client;
    mc.VERBOSE = true;
    mc.LOGFILES = true;
    mc.FILEMESSAGES = true;
    mc.UNIQUEGUID = true;
    lay_out_settings();
    open_store();
  }

  // Settings, maps, rules, templates, the project with its workflow, and the loaders.
  void lay_out_settings() {
    namespace fs = std::filesystem;
    // storage_ is project P1's folder, written into PROJECTBL below; stored documents are expected
    // there.
    storage_ = f_.dir / "store" / "P1";
    const fs::path tpl = f_.dir / "templates";
    fs::create_directories(tpl);
    // A one-sheet workbook with three defined names at A1, B1 and C1, registered below as the
    // SUBTEMPLATE.
    platform::sheet::BuilderBook book;
    book.sheets = {{"Form", ""}};
    book.names = {{"ApplicantName", "Form!$A$1", std::nullopt}, {"AppNo", "Form!$B$1", std::nullopt},
                  {"Attachments", "Form!$C$1", std::nullopt}};
    ASSERT_TRUE(platform::sheet::write_xlsx(tpl / "SUBFORM.XLS", book).ok());
    // The receipt template, with [D^:...] fields to be filled per submission.
    write_file(tpl / "receipt.htm", "<html><body>Dear [D^:RECTO], your reference is [D^:SUBRECID] for [D^:SUBID]"
                                    "</body></html>");

    // Counters start at 0 beside their prefixes, so the first ids handed out are SUB1, ATT1, REC1
    // and so on, as the tests expect.
    insert("VEXRA", "COUNTERS", {{"SUBID", 0}, {"SUBPREFIX", "SUB"}, {"ATTACHID", 0}, {"ATTACHPREFIX", "ATT"},
                                 {"ERRORID", 0}, {"ERRORPREFIX", "ERR"}, {"RECEIPTID", 0}, {"RECEIPTPREFIX", "REC"},
                                 {"WEBRECID", 0}, {"WEBRECPREFIX", "WEB"}});
    // On the local stack password_ is empty, so this row holds an empty password.
    insert("VEXRA", "EMAILSETTINGS", {{"MAILTYPE", "SUBMISSIONS"}, {"ENABLED", true}, {"EMAILUSERNAME", "Submissions"},
                                      {"EMAILADDRESS", "subs@council.example"}, {"EMAILPASSWORD", password_},
                                      {"CHECKFREQUENCY", 5}});
    // DVUSER1 is the register field filled with the submission id, which the road test filters on;
    // SUBDETAILS is the table made just below.
    insert("VEXRA", "GENERALSETTINGS", {{"TEMPDIR", (f_.dir / "temp").string()}, {"SendReceipts", true},
                                        {"ReceiptText", "Your submission [SUBID] has been received."},
                                        {"DvSubIDField", "DVUSER1"}, {"VEXRASUBTABLE", "SUBDETAILS"}});
    {
      // APPNAME takes 5 characters, so an applicant "Jo Bloggs" is expected cut to "Jo Bl".
      auto t = core::OpenDBTable(f_.server, "SUBDETAILS", "VEXRA");
      ASSERT_TRUE(t.ok());
      auto made = t->conn().execute("CREATE TABLE " + t->quoted() +
                                    " (\"SUBID\" VARCHAR(50), \"APPNAME\" VARCHAR(5), \"LOC_POSTCODE\" VARCHAR(20))");
      ASSERT_TRUE(made.ok()) << made.error().message;
    }
    int n = 0;
    // FIELDNO counts 0 to 3 in this order; an empty SYSFIELD or APPFIELD leaves that side
    // unmapped.
    for (auto [name, sys, app] : std::vector<std::array<const char*, 3>>{{"ApplicantName", "APPNAME", "APPNAME"},
                                                                         {"ApplicantEmail", "APPEMAIL", ""},
                                                                         {"SiteAddress", "", "LOC_ADD1"},
                                                                         {"SitePostcode", "", "LOC_POSTCODE"}}) {
      insert("VEXRA", "SUBMAP", {{"FIELDNO", n++}, {"FIELDNAME", name}, {"SYSFIELD", sys}, {"APPFIELD", app}});
    }
    n = 0;
    // Attachment list columns in order, FIELDNO 0 to 4: file name, number, sheet, revision, title;
    // only TITLE maps to a register field.
    for (auto [sys, dv] : std::vector<std::array<const char*, 2>>{
             {"FILENAME", ""}, {"DWGNO", ""}, {"SHT", ""}, {"REVD", ""}, {"TITLE", "TITLE"}}) {
      insert("VEXRA", "ATTACHMAP", {{"FIELDNO", n++}, {"SYSFIELD", sys}, {"DVFIELD", dv}});
    }
    // A post code starting "AB1" sends the submission to P1; the road test's "ZZ9 9ZZ" matches no
    // rule.
    insert("VEXRA", "WORKFLOWRULES", {{"ID", 0}, {"FIELDFROM", "SUB"}, {"FIELDNAME", "LOC_POSTCODE"},
                                      {"OPERATOR", "STARTSWITH"}, {"VALUE", "AB1"}, {"PROJECT", "P1"}});
    insert("VEXRA", "TEMPLATES", {{"TEMPLATETYPE", "SUBTEMPLATE"}, {"FILENAME", "SUBFORM.XLS"},
                                  {"Path", (tpl / "").string()}, {"TEMPLATEFORMAT", ".XLS"}});
    insert("VEXRA", "TEMPLATES", {{"TEMPLATETYPE", "SUBRECTEMPLATE"}, {"FILENAME", "receipt.htm"},
                                  {"Path", (tpl / "").string()}, {"TEMPLATEFORMAT", ".HTM"}});

    insert("KRVDB", "SERVERSETTINGS", {{"WORKFLOW", true}, {"IssuePrefix", ""}});
    insert("KRVDB", "COUNTERTBL", {{"DNOCOUNT", 100}, {"IssueCount", 6}});
    // Project P1 stores into storage_ and uses PLANWF, whose PRE path is laid out below.
    insert("KRVDB", "PROJECTBL", {{"Project", "P1"}, {"Path", storage_.string()}, {"WORKFLOW", "PLANWF"},
                                  {"ENABLED", true}});
    insert("KRVDB", "WORKFLOWS", {{"NAME", "PLANWF"}, {"Prepath", "PRE"}, {"Postpath", "POST"}});
    int pos = 0;
    // Three states at positions 1, 2 and 3, signed by PLANNERS.
    for (const char* state : {"Received", "Validate", "Decide"}) {
      insert("KRVDB", "WORKFLOWPATHS", {{"NAME", "PRE"}, {"StateName", state}, {"StatePos", ++pos},
                                        {"StateSignGroup", "PLANNERS"}, {"AutoUpstate", false}});
    }
    // DESKTOP rows go through ConnectCatalog inside insert.
    insert("DESKTOP", "AppsTable", {{"EXT", ".PDF"}, {"TYPE", "VIEW"}, {"AppName", "Reader"}});
    // The road test reads entry comments from WORKFLOWENTRIES, so this call must succeed before
    // the loaders run.
    ASSERT_TRUE(core::fnDoesFieldExist(f_.server, "MAIN", "WORKFLOWENTRIES", "COMMENT", "STRING", 255, true, 3));

    // These read the rows inserted above into f_.server's state, so they run after every insert.
    auto& s = f_.server;
    s.installation.OrganisationName = "Northshire Council";
    store::LoadGeneralSettings(s);
    store::LoadSubFields(s, s.store.SubFieldMap);
    store::LoadAttachFields(s, s.store.AttachFieldMap);
    store::LoadAllWorkflowRules(s);
    store::LoadAllTemplates(s);
    store::ReadDvDefaults(s);
    store::StartServices(s);
    ASSERT_TRUE(core::LoadServerSettings(s, "SET").ok());
  }

  // What the portal road needs besides: a default project, and the log's PPREF column
  // that start-up adds.
  void set_up_portal_road() {
    // The new default is in the table only; LoadGeneralSettings is run again so the server's state
    // picks it up.
    exec("VEXRA", "GENERALSETTINGS", "UPDATE {T} SET \"DEFAULTPROJECT\" = 'P1'");
    store::LoadGeneralSettings(f_.server);
    store::subCheckSubLogPPRef(f_.server);
  }
  void open_store() {
    // Logs on with password_, which SetUp has set by now; deliver appends through the store kept
    // here.
    auto s = testing::open_logged_on(f_.server.installation.accounts, "Submissions", password_);
    ASSERT_TRUE(s.ok()) << s.error().message;
    store_ = std::move(*s);
  }

  // Hands every Inbox mail to a road itself, also those the check would not call it for.
  template <class Road>
  void road_on_inbox(Road road) {
    // A session of its own, so the road acts on the same mail store as the check would.
    auto session = mail::MailSession::logon(f_.server, "Submissions", password_, mail::MailSession::Use::with_store);
    ASSERT_TRUE(session.ok()) << session.error().message;
    // Ids are taken once, before any mail is handed on and possibly moved.
    auto ids = session->store()->inbox_snapshot();
    ASSERT_TRUE(ids.ok());
    for (const auto& id : *ids) {
      auto m = session->store()->fetch(id);
      ASSERT_TRUE(m.ok());
      // Each mail reaches the road whatever its subject, so mails the check would skip are tested
      // too.
      road(f_.server, *session, *m, "Submissions", true);
    }
    session->logoff();
  }

  void deliver(const std::string& raw) { ASSERT_TRUE(store_->append("INBOX", raw).ok()); }

  // The messages of a folder ("INBOX" or one under the root), read from the Maildir on disk.
  std::vector<std::string> mails_in(const std::string& folder) {
    std::vector<std::string> out;
    // Read straight from disk on both stacks; an unknown folder gives an empty list and so a count
    // of 0.
    auto dir = platform::mailbox::maildir_folder_dir(maildir_, folder);
    if (!dir) return out;
    // Both cur and new count; a missing subfolder only sets ec and adds nothing.
    for (const char* sub : {"cur", "new"}) {
      std::error_code ec;
      for (auto& e : std::filesystem::directory_iterator(*dir / sub, ec)) {
        if (e.is_regular_file()) out.push_back(read_file(e.path()));
      }
    }
    return out;
  }
  std::size_t count_in(const std::string& folder) { return mails_in(folder).size(); }

  // One statement on a table of a key; "{T}" stands for the table's name.
  void exec(const std::string& key, const std::string& table, const std::string& sql,
            const platform::db::Params& params = {}) {
    auto t = core::OpenDBTable(f_.server, table, key);
    ASSERT_TRUE(t.ok()) << t.error().message;
    std::string text = sql;
    // Only the first "{T}" is replaced.
    if (auto p = text.find("{T}"); p != std::string::npos) text.replace(p, 3, t->quoted());
    auto r = t->conn().execute(text, params);
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().message;
  }

  void insert(const std::string& key, const std::string& table,
              const std::vector<std::pair<std::string, platform::db::Value>>& values) {
    auto t = key == "DESKTOP" ? core::ConnectCatalog(f_.server, key, table) : core::OpenDBTable(f_.server, table, key);
    ASSERT_TRUE(t.ok()) << t.error().message;
    // insert_statement builds the SQL and its parameters from the column and value pairs.
    auto [sql, params] = insert_statement(t->quoted(), values);
    auto r = t->conn().execute(sql, params);
    ASSERT_TRUE(r.ok()) << table << ": " << r.error().message;
  }

  // Rows of a table, optionally filtered by "WHERE ..." with "{T}" standing for nothing.
  platform::db::Rows rows(const std::string& key, const std::string& table, const std::string& where = "",
                          const platform::db::Params& params = {}) {
    auto t = core::OpenDBTable(f_.server, table, key);
    // A failure is recorded but an empty result returned, so the test goes on to its other checks.
    EXPECT_TRUE(t.ok()) << table << ": " << (t.ok() ? "" : t.error().message);
    if (!t) return {};
    auto r = t->conn().query("SELECT * FROM " + t->quoted() + (where.empty() ? "" : " WHERE " + where), params);
    EXPECT_TRUE(r.ok()) << table << ": " << (r.ok() ? "" : r.error().message);
    return r.ok() ? *r : platform::db::Rows{};
  }

  // Mails sent (the SMTP sink's, or the outbox's files) that hold `marker`.
  std::vector<std::string> sent_containing(const std::string& marker) {
    // The servers stack reads the sink; the local stack searches every file under the outbox, and
    // an error stops the walk.
    if (sink_) return sink_messages_containing(*sink_, marker);
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(f_.dir / "outbox", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); ++it) {
      if (!it->is_regular_file()) continue;
      std::string text = read_file(it->path());
      if (text.find(marker) != std::string::npos) out.push_back(text);
    }
    return out;
  }

  // Looks in the verbose log, which SetUp switches on.
  bool logged(const std::string& part) const { return f_.verbose_has(part); }

  // More of VEXRA.INI, set by a test's constructor.
  std::string extra_ini_;
  // Declared before applicant_, so its folder exists when applicant_ is initialised from it.
  ServerFixture f_;
  // Set only on the servers stack; a null pointer to it tells make_site to use SQLite.
  std::optional<PgDatabase> pg_;
  // Set only on the servers stack, and chooses where sent_containing looks.
  std::optional<SmtpSink> sink_;
  std::string password_;
  std::unique_ptr<platform::mailbox::Store> store_;
  std::filesystem::path storage_;
  std::filesystem::path maildir_;
  // The applicant's address, unique to the test, so that its mails can be told apart in a
  // shared SMTP sink.
  std::string applicant_ = "jo." + f_.dir.path().filename().string() + "@example.org";
};

}  // namespace vexra::testing
