/*
 * Seeds a freshly laid out site with working sample settings. It opens the three databases of the
 * site (the server's, the register, the desktop one) before writing anything. It then writes the
 * template and schema files through the MadeRecord, so a failed run can take them away, and
 * inserts the settings rows, checking go_on between the long steps. Rows are lists of column name
 * and value pairs. insert turns a row into a parameterised INSERT, and with_blanks fills the
 * columns a row leaves out from the system schema.
 */
#include "sample.h"

#include <array>
#include <optional>
#include <tuple>
#include <utility>

#include "app/schema.h"
#include "platform/db/catalog.h"
#include "platform/db/schema.h"
#include "platform/db/sql.h"
#include "platform/sheet/xlsx_builder.h"
#include "platform/text/case.h"
#include "site_db.h"

namespace fs = std::filesystem;

namespace vexra::tools {

using platform::text::ascii_iequals;

namespace db = platform::db;

namespace {

using Row = std::vector<std::pair<std::string, db::Value>>;

// One database of the site, with the key its table names follow.
struct KeyDb {
  // Points to the caller's options, which must outlive this value.
  const SiteOptions* site;
  std::string key;
  // Holds the connection when open_key opened it here; null when the shared SQL connection is
  // used.
  std::unique_ptr<db::Connection> own;
  // The connection every statement goes through: either own's connection or the shared one.
  db::Connection* conn;
  // The table's name in this database, as site_table_name derives it from the key.
  std::string table(const std::string& name) const { return site_table_name(*site, key, name); }
};

// In SQL mode on `pg` when one is given (DESKTOP stays a local file).
Result<KeyDb> open_key(const SiteOptions& site, const std::string& key, db::Connection* pg) {
  // The shared connection is used only when one is given and the site has a connection string.
  // DESKTOP is always opened on its own.
  if (pg && !site.pg_conninfo.empty() && key != "DESKTOP") return KeyDb{&site, key, nullptr, pg};
  auto c = open_site_db(site, key);
  VEXRA_TRY(c);
  // The pointer is taken before the unique_ptr is moved into the result. The object itself does
  // not move, so the pointer stays valid.
  db::Connection* conn = c->get();
  return KeyDb{&site, key, std::move(*c), conn};
}

// Column names are quoted and the values are bound in order. The row {{"A",1},{"B",2}} becomes
// INSERT INTO "T" ("A", "B") VALUES (?, ?) with params 1, 2.
Status insert(KeyDb& d, const std::string& table, const Row& values) {
  std::string names, marks;
  db::Params params;
  for (const auto& [name, value] : values) {
    names += (names.empty() ? "" : ", ") + db::quote_ident(name);
    marks += marks.empty() ? "?" : ", ?";
    params.push_back(value);
  }
  auto r = d.conn->execute(
      "INSERT INTO " + db::quote_ident(d.table(table)) + " (" + names + ") VALUES (" + marks + ")", params);
  // The error keeps its code and gains the table's name in front.
  if (!r) return Error{r.error().code, table + ": " + r.error().message};
  return ok_status();
}

// The row with every other column of the table's one settings row given its neutral value
// (No, 0, empty text, the empty date), which the loaders read as their defaults without
// logging a Null.
Row with_blanks(const KeyDb& d, const std::string& table, Row row) {
  const db::TableDef* def = app::system_schema().table_def(d.key, table);
  // A table the system schema does not define is inserted as given.
  if (!def) return row;
  for (const auto& c : def->columns) {
    bool given = false;
    // Matched without regard to case, so a row's "SendReceipts" covers a column spelled otherwise.
    for (const auto& r : row) given = given || ascii_iequals(r.first, c.name);
    if (given) continue;
    // Every numeric type gets an integer 0. A type not listed gets no value at all.
    switch (c.type) {
      case db::ColType::flag: row.emplace_back(c.name, false); break;
      case db::ColType::text:
      case db::ColType::memo: row.emplace_back(c.name, std::string()); break;
      case db::ColType::byte:
      case db::ColType::integer:
      case db::ColType::long_int:
      case db::ColType::double_:
      case db::ColType::currency: row.emplace_back(c.name, std::int64_t{0}); break;
      case db::ColType::datetime: row.emplace_back(c.name, db::DateTime::empty_date()); break;
      default: break;
    }
  }
  return row;
}

Status insert_all(KeyDb& conn, const std::string& table, const std::vector<Row>& rows) {
  // Stops at the first row that fails.
  for (const auto& row : rows) VEXRA_TRY(insert(conn, table, row));
  return ok_status();
}

Status write_templates(MadeRecord& made, const fs::path& dir) {
  VEXRA_TRY(made.make_folders(dir));
  platform::sheet::BuilderBook book;
  // One sheet, "Form", with defined names pointing at cells A1 to D1 of it.
  book.sheets = {{"Form", ""}};
  book.names = {{"ApplicantName", "Form!$A$1", std::nullopt},
                {"AppNo", "Form!$B$1", std::nullopt},
                {"Attachments", "Form!$C$1", std::nullopt},
                {"BCRef", "Form!$D$1", std::nullopt}};
  // The empty file is created first, so the record owns it and nothing that stood there is
  // overwritten. write_xlsx then fills it.
  VEXRA_TRY(made.create_file(dir / "SUBFORM.XLS"));
  VEXRA_TRY(platform::sheet::write_xlsx(dir / "SUBFORM.XLS", book));
  VEXRA_TRY(made.write_file(
      dir / "receipt.htm",
      "<html><body><p>Dear [D^:RECTO],</p>\n<p>Thank you for your submission [D^:SUBID]. Your receipt "
      "reference is [D^:SUBRECID].</p>\n<p>Vexra Sample Borough, Planning Services</p></body></html>\n"));
  // The two files differ only in their name and in the decision word.
  for (const auto& [file, decision] : {std::pair{"approval.htm", "approved"}, std::pair{"rejection.htm", "refused"}}) {
    VEXRA_TRY(made.write_file(
        dir / file, std::string("<html><body><p>Dear [D^:RECTO],</p>\n<p>Your submission [D^:SUBID] (") +
                        "[D^:LGPREF]) has been " + decision + ".</p>\n[D^:TRACKTABLE]\n"
                        "<p>Vexra Sample Borough, Planning Services, [D^:TRACKDATE]</p></body></html>\n"));
  }
  // The payment template's fields carry no D^: prefix, unlike the other templates.
  VEXRA_TRY(made.write_file(
      dir / "payment.htm",
      "<html><body><p>Payment request [PAY-UNIQUEID] for submission [SUBID]</p>\n<p>[PAY_NAME]: [PAY_DESC], "
      "[PAY_VALUE]</p>\n<p>Site: [LOC_ADD1] [LOC_POSTCODE]</p></body></html>\n"));
  VEXRA_TRY(made.write_file(
      dir / "tracking.htm",
      "<html><body><p>Dear [D^:RECTO],</p>\n<p>This is the current state of submission [D^:SUBID].</p>\n"
      "[D^:TRACKTABLE]\n<p>Vexra Sample Borough, Planning Services</p></body></html>\n"));
  return ok_status();
}

// The gateway schemas the registrations of the sample use: building control for every
// e-submission of the sample (none of their drawing types names an LGP form), planning for
// the householder application of the portal mails.
Status write_schemas(MadeRecord& made, const fs::path& dir) {
  VEXRA_TRY(made.make_folders(dir));
  // Each schema file lists column names one per line, after a # comment line.
  VEXRA_TRY(made.write_file(
      dir / "XMLSchema.schema",
      "# Building-control registration of an e-submission: the columns of the submission table\n"
      "SUBID\nAPPNAME\nLOC_ADD1\nLOC_POSTCODE\nAPPNO\n"));
  return made.write_file(
      dir / "LKPPHouseholder1_0.schema",
      "# Planning registration of a householder application\n"
      "SubID\nRefNum\nFormattedRefNum\nDateSubmittedToPortal\nDescription\nPlanningPortalXML\n");
}

Status seed_server_db(KeyDb& c, const fs::path& root, const fs::path& templates) {
  // Appending an empty path adds a trailing separator: /site/templates becomes /site/templates/,
  // so a file name can follow in the Path column.
  const std::string tpl = (templates / "").string();
  VEXRA_TRY(insert_all(c, "EMAILSETTINGS",
                       {{{"MAILTYPE", "SUBMISSIONS"}, {"ENABLED", true}, {"EMAILUSERNAME", "Submissions"},
                         {"EMAILADDRESS", "submissions@vexra.example"}, {"EMAILPASSWORD", ""}, {"CHECKFREQUENCY", 5}},
                        {{"MAILTYPE", "TRACKING"}, {"ENABLED", true}, {"EMAILUSERNAME", "Tracking"},
                         {"EMAILADDRESS", "tracking@vexra.example"}, {"EMAILPASSWORD", ""}, {"CHECKFREQUENCY", 5}},
                        {{"MAILTYPE", "INFORMATION"}, {"ENABLED", true}, {"EMAILUSERNAME", "Information"},
                         {"EMAILADDRESS", "information@vexra.example"}, {"EMAILPASSWORD", ""},
                         {"CHECKFREQUENCY", 5}}}));
  // The one settings row. Every column not given here gets its neutral value from with_blanks.
  VEXRA_TRY(insert(c, "GENERALSETTINGS",
                   with_blanks(c, "GENERALSETTINGS", {{"SUBSROOTDIR", (root / "submissions").string()}, {"TEMPDIR", (root / "temp").string()},
                    {"DEFAULTPROJECT", "P1"}, {"SendReceipts", true}, {"ForwardReceiptsTo", ""},
                    {"ReportErrorsTo", ""}, {"ReceiptText", "Your submission [SUBID] has been received."},
                    {"TrackText", "Your submission [SUBID] is being processed."}, {"DvSubIDField", "DVUSER1"},
                    {"VEXRASUBTABLE", "SUBDETAILS"}, {"SUBFILEHASDESC", true}, {"ATTACHFILEHASDESC", true},
                    {"RegisterInDocvane", true}, {"SubFrom", "[SUB:APPNAME]"}, {"SubFromEmail", "[SUB:APPEMAIL]"},
                    {"ConfirmWebsiteName", "Sample Borough Website"},
                    {"ConfirmWebsiteEmail", "website@vexra.example"},
                    {"ApproveText", "Your submission [SUBID] has been approved ([CREATEDATE])."},
                    {"RejectText", "Your submission [SUBID] has been refused ([CREATEDATE])."},
                    {"PromptEnabled", true}, {"AutoTempDelete", true},
                    {"PromptText", "Submissions [SUBID] are due for a decision by [OVERDUEDATE]."},
                    {"OverdueText", "Submissions [SUBID] were due for a decision by [OVERDUEDATE]."}})));
  // The payment text and the register field that takes the building-control ID are later
  // columns, which the server adds to a delivered database itself.
  const std::string settings = c.table("GENERALSETTINGS");
  // The added columns come after the insert, so each UPDATE, which has no WHERE, fills them in the
  // one row that exists.
  db::Catalog catalog(*c.conn);
  VEXRA_TRY(catalog.add_column(settings, db::ColumnDef{"PAYMENTTEXT", db::ColType::memo, 0, false}));
  auto paid = c.conn->execute("UPDATE " + db::quote_ident(settings) + " SET " + db::quote_ident("PAYMENTTEXT") + " = ?",
                              {"Please pay [PAY_VALUE] for [PAY_NAME] on submission [SUBID]."});
  if (!paid) return paid.error();
  VEXRA_TRY(catalog.add_column(settings, db::ColumnDef{"DvBcIdField", db::ColType::text, 30, false}));
  // Read back from the catalog so the UPDATE uses the column's name as the database reports it. A
  // failed lookup and an absent column both give missing_column.
  auto column = catalog.column(settings, "DvBcIdField");
  if (!column || !*column) return Error{Errc::missing_column, "GENERALSETTINGS: DvBcIdField was not added"};
  auto bc_field = c.conn->execute("UPDATE " + db::quote_ident(settings) + " SET " +
                                      db::quote_ident((*column)->name) + " = ?",
                                  {std::string("DVUSER2")});
  if (!bc_field) return bc_field.error();
  // The table the detail fields of each submission are kept in, named by VEXRASUBTABLE.
  auto made = c.conn->execute("CREATE TABLE " + db::quote_ident(c.table("SUBDETAILS")) +
                        " (\"SUBID\" VARCHAR(50), \"APPNAME\" VARCHAR(100), \"APPEMAIL\" VARCHAR(100),"
                        " \"LOC_ADD1\" VARCHAR(100), \"LOC_POSTCODE\" VARCHAR(20), \"APPNO\" VARCHAR(50))");
  if (!made) return made.error();
  std::vector<Row> submap;
  // Each entry is the submission field name, the system field (empty for none), and the SUBDETAILS
  // column it maps to.
  const std::array<std::array<const char*, 3>, 5> fields{{{"ApplicantName", "APPNAME", "APPNAME"},
                                                          {"ApplicantEmail", "APPEMAIL", "APPEMAIL"},
                                                          {"SiteAddress", "", "LOC_ADD1"},
                                                          {"SitePostcode", "", "LOC_POSTCODE"},
                                                          {"BCRef", "", "APPNO"}}};
  // FIELDNO counts from 0 by position, so "BCRef" gets 4.
  for (const auto& [name, sys, app] : fields)
    submap.push_back({{"FIELDNO", static_cast<std::int64_t>(submap.size())}, {"FIELDNAME", name},
                      {"SYSFIELD", sys}, {"APPFIELD", app}});
  VEXRA_TRY(insert_all(c, "SUBMAP", submap));
  std::vector<Row> attachmap;
  // Attachment columns in order; only TITLE maps to a field of the document system.
  const std::array<std::array<const char*, 2>, 5> columns{
      {{"FILENAME", ""}, {"DWGNO", ""}, {"SHT", ""}, {"REVD", ""}, {"TITLE", "TITLE"}}};
  for (const auto& [sys, dv] : columns)
    attachmap.push_back({{"FIELDNO", static_cast<std::int64_t>(attachmap.size())}, {"SYSFIELD", sys}, {"DVFIELD", dv}});
  VEXRA_TRY(insert_all(c, "ATTACHMAP", attachmap));
  VEXRA_TRY(insert(c, "DVMAINDEFAULTS",
                   with_blanks(c, "DVMAINDEFAULTS",
                               {{"CUSTOMER", "Applicant"}, {"DRAWNBY", "Applicant"}, {"USE", "PLANNING"}})));
  // One rule: a submission whose LOC_POSTCODE starts with "AB1" goes to project P1, the same
  // project as DEFAULTPROJECT.
  VEXRA_TRY(insert(c, "WORKFLOWRULES", {{"ID", 0}, {"FIELDFROM", "SUB"}, {"FIELDNAME", "LOC_POSTCODE"},
                                        {"OPERATOR", "STARTSWITH"}, {"VALUE", "AB1"}, {"PROJECT", "P1"}}));
  // The columns of the workflow table in tracking replies and result documents.
  std::vector<Row> columns_of_states;
  // Each entry is the heading, the workflow field and the column width.
  for (const auto& [heading, field, width] :
       {std::tuple{"State", "STATENAME", 40}, {"Signed by", "STATEBY", 25}, {"Date", "STATEDATE", 15},
        {"Comments", "STATECOMMENTS", 20}}) {
    // COLUMNNO counts from 1, unlike FIELDNO above, so "Date" gets 3.
    columns_of_states.push_back({{"COLUMNNO", static_cast<std::int64_t>(columns_of_states.size() + 1)},
                                 {"COLUMNHEADING", heading}, {"COLUMNFIELD", field},
                                 {"COLUMNWIDTH", static_cast<std::int64_t>(width)}});
  }
  VEXRA_TRY(insert_all(c, "TRACKINGCOLUMNS", columns_of_states));
  // One row per template, all in the templates folder, naming the files write_templates wrote.
  return insert_all(
      c, "TEMPLATES",
      {{{"TEMPLATETYPE", "SUBTEMPLATE"}, {"FILENAME", "SUBFORM.XLS"}, {"Path", tpl}, {"TEMPLATEFORMAT", ".XLS"}},
       {{"TEMPLATETYPE", "SUBRECTEMPLATE"}, {"FILENAME", "receipt.htm"}, {"Path", tpl}, {"TEMPLATEFORMAT", ".HTM"}},
       {{"TEMPLATETYPE", "TRACKTEMPLATE"}, {"FILENAME", "tracking.htm"}, {"Path", tpl}, {"TEMPLATEFORMAT", ".HTM"}},
       {{"TEMPLATETYPE", "APPROVETEMPLATE"}, {"FILENAME", "approval.htm"}, {"Path", tpl}, {"TEMPLATEFORMAT", ".HTM"}},
       {{"TEMPLATETYPE", "REJECTTEMPLATE"}, {"FILENAME", "rejection.htm"}, {"Path", tpl}, {"TEMPLATEFORMAT", ".HTM"}},
       {{"TEMPLATETYPE", "PAYMENTTEMPLATE"}, {"FILENAME", "payment.htm"}, {"Path", tpl}, {"TEMPLATEFORMAT", ".HTM"}}});
}

Status seed_register_db(KeyDb& c, MadeRecord& made, const fs::path& storage) {
  // The project's storage folder is made before the rows that point to it.
  VEXRA_TRY(made.make_folders(storage));
  VEXRA_TRY(insert(c, "SERVERSETTINGS", with_blanks(c, "SERVERSETTINGS", {{"WORKFLOW", true}})));
  VEXRA_TRY(insert(c, "COUNTERTBL", {{"DNOCOUNT", 100}, {"IssueCount", 1}}));
  // Project P1 stores in `storage` and follows PLANWF, whose Prepath "PRE" names the path whose
  // states follow.
  VEXRA_TRY(insert(c, "PROJECTBL",
                   {{"Project", "P1"}, {"Path", storage.string()}, {"WORKFLOW", "PLANWF"}, {"ENABLED", true}}));
  VEXRA_TRY(insert(c, "WORKFLOWS",
                   {{"NAME", "PLANWF"}, {"Prepath", "PRE"}, {"Postpath", "POST"}, {"Supervisor", "PLANMGR"}}));
  // Validation is due within 5 days of submission (prompted 2 days before), the decision within 8 weeks.
  const std::tuple<const char*, int, int> states[] = {{"Received", 0, 0}, {"Validate", 2, 5}, {"Decide", 7, 56}};
  std::int64_t pos = 0;
  // StatePos runs 1, 2, 3 by pre-increment. Each state has its prompt days and its time span in
  // days.
  for (const auto& [state, prompt, span] : states) {
    VEXRA_TRY(insert(c, "WORKFLOWPATHS", {{"NAME", "PRE"}, {"StateName", state}, {"StatePos", ++pos},
                                          {"StateSignGroup", "PLANNERS"}, {"AutoUpstate", false},
                                          {"PROMPTDAYS", prompt}, {"TIMESPANDAYS", span}}));
  }
  // The planners: one reads mail, one the document system's internal mail; their manager supervises.
  VEXRA_TRY(insert_all(c, "NAMESTBL",
                       {{{"NAME", "PLANNERS"}, {"UserType", "GROUP"}},
                        {{"NAME", "ALICE"}, {"UserType", "USER"}, {"MailType", "EMAIL"},
                         {"EmailAddress", "alice@vexra.example"}},
                        {{"NAME", "BOB"}, {"UserType", "USER"}, {"MailType", "DOCVANE"}},
                        {{"NAME", "PLANMGR"}, {"UserType", "USER"}, {"MailType", "EMAIL"},
                         {"EmailAddress", "planmgr@vexra.example"}}}));
  // Both users become members of the PLANNERS group named in StateSignGroup.
  VEXRA_TRY(insert_all(c, "GROUPTABLE", {{{"GroupName", "PLANNERS"}, {"GroupMember", "ALICE"}},
                                         {{"GroupName", "PLANNERS"}, {"GroupMember", "BOB"}}}));
  return ok_status();
}

}  // namespace

// The record here is local and dropped on return, so what this overload writes is never undone.
// Each database is opened on its own.
Status seed_sample_settings(const SiteOptions& site) {
  MadeRecord made;
  return seed_sample_settings(site, made, nullptr);
}

Status seed_sample_settings(const SiteOptions& site, MadeRecord& made, db::Connection* pg) {
  // The databases first: a folder that holds no installation is left as it was.
  auto server_db = open_key(site, "VEXRA", pg);
  VEXRA_TRY(server_db);
  auto main_db = open_key(site, "MAIN", pg);
  VEXRA_TRY(main_db);
  auto desktop = open_key(site, "DESKTOP", pg);
  VEXRA_TRY(desktop);
  const fs::path templates = site.root / "templates";
  VEXRA_TRY(write_templates(made, templates));
  VEXRA_TRY(write_schemas(made, site.root / "schemas"));
  // Processed mails are kept in the success and failure folders rather than deleted.
  VEXRA_TRY(made.write_file(site.root / "local" / "MAILCLIENT.INI",
                            "[FILEMESSAGES]=TRUE\n[UNIQUEGUID]=TRUE\n[LOGFILES]=TRUE\n"));
  // A stop signal is seen between the databases, before the next one is written.
  VEXRA_TRY(made.go_on());
  VEXRA_TRY(seed_server_db(*server_db, site.root, templates));
  VEXRA_TRY(made.go_on());
  VEXRA_TRY(seed_register_db(*main_db, made, site.root / "store" / "P1"));
  VEXRA_TRY(made.go_on());
  // The desktop database gets its one row last, mapping .PDF files to a viewer.
  return insert(*desktop, "AppsTable", {{"EXT", ".PDF"}, {"TYPE", "VIEW"}, {"AppName", "Reader"}});
}

}  // namespace vexra::tools
