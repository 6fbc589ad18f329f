// Settings loaders of the server database on both engines: general and mailbox settings,
// templates, field maps, workflow rules, document defaults and tracking columns.
#include "store/tracking_columns.h"
#include "app/server.h"
#include "store/doc_defaults.h"
#include "store/field_maps.h"
#include "store/general_settings.h"
#include "store/mail_client_settings.h"
#include "store/mailbox_settings.h"
#include "store/start_services.h"
#include "store/templates.h"
#include "store/workflow_rules.h"
#include "store_site.h"

namespace vexra::store {
namespace {

namespace db = platform::db;
using testing::StoreSite;

// Same fixture for each engine. The parameter is true for the SQL engine and false for SQLite.
class Settings : public StoreSite {};

// The five late columns are missing at the start and must exist after loading. Folders and
// addresses are trimmed. A blank TEMPDIR falls back to the fixture's tmp folder. A Null
// SendReceipts reads as false, and -1 in SendWebsiteReceipts reads as true.
TEST_P(Settings, GeneralSettingsGainLateColumnsAndAreTrimmed) {
  for (const char* c : {"NOTIFY", "DvBcIdField", "BadEmailsTo", "LGPREFFIELD", "PAYMENTTEXT"}) {
    ASSERT_FALSE(has_column("GENERALSETTINGS", c)) << c;
  }
  Fields row = {{"SUBSROOTDIR", " /srv/subs "}, {"TEMPDIR", "   "}, {"ReportErrorsTo", "  "},
                {"DEFAULTPROJECT", "GENERAL"}, {"SendReceipts", nullptr}, {"AutoTempDelete", true},
                {"SendWebsiteReceipts", -1}, {"TrackText", nullptr}};
  for (const char* flag : {"SUBFILEHASDESC", "ATTACHFILEHASDESC", "RegisterInDocvane", "FileNamesTruncated",
                           "SendResults", "SendWebSiteResults"}) {
    // The remaining Yes/No flags are set to false so that none of them adds an error line.
    row.push_back({flag, false});
  }
  // Only SQLite can hold a text in a Yes/No column.
  row.push_back({"PromptEnabled", GetParam() ? db::Value(0) : db::Value("yes please")});
  insert("GENERALSETTINGS", row);
  LoadGeneralSettings(f.server);
  const GeneralSettings& g = f.server.store.general;
  for (const char* c : {"NOTIFY", "DvBcIdField", "BadEmailsTo", "LGPREFFIELD", "PAYMENTTEXT"}) {
    EXPECT_TRUE(has_column("GENERALSETTINGS", c)) << c;
  }
  EXPECT_EQ(g.SUBSROOTDIR, "/srv/subs");
  EXPECT_EQ(g.TEMPDIR, (f.dir / "tmp").string()) << "a blank folder gets the default";
  EXPECT_EQ(g.ReportErrorsTo, "") << "blank means unset";
  EXPECT_EQ(g.DEFAULTPROJECT, "GENERAL");
  EXPECT_FALSE(g.SendReceipts);
  EXPECT_TRUE(g.AutoTempDelete);
  EXPECT_TRUE(g.SendWebsiteReceipts) << "columns after a failed one are still read";
  EXPECT_FALSE(g.PromptEnabled);
  EXPECT_EQ(g.TrackText, "");
  EXPECT_EQ(g.NOTIFY, "");
  // SQLite logs one more line, for the text it holds in PromptEnabled. That value still reads as
  // false.
  EXPECT_EQ(error_lines("LOADGENERALSETTINGS:"), GetParam() ? 1 : 2) << f.daily_log();
}

TEST_P(Settings, GeneralSettingsWithoutTableOrRow) {
  // With the table gone, loading must recreate it.
  run("GENERALSETTINGS", "DROP TABLE {T}");
  // In SQL mode a missing server table asks whether the database is this server's at all.
  if (GetParam()) f.host.answers = {platform::ui::Answer::yes};
  LoadGeneralSettings(f.server);
  // On SQLite no question is asked. On the SQL engine exactly one box appears, and the "yes"
  // queued above answers it.
  ASSERT_EQ(f.host.boxes.size(), GetParam() ? 1u : 0u);
  if (GetParam()) {
    EXPECT_EQ(f.host.boxes[0].text,
              "The SQL database you have connected to, is not populated for Vexra Server\r\nContinue ? (Many errors)");
    EXPECT_EQ(f.host.boxes[0].default_button, 2) << "No";
  }
  // Answering yes lets the server carry on instead of asking to end.
  EXPECT_FALSE(f.server.run.end_requested);
  EXPECT_TRUE(has_column("GENERALSETTINGS", "NOTIFY")) << "the table is made, then upgraded";
  EXPECT_EQ(f.server.store.general.TEMPDIR, (f.dir / "tmp").string());
  EXPECT_EQ(error_lines("LOADGENERALSETTINGS"), 0);
}

// The work folder is TEMPDIR/VEXRA/<id>. Empty IDs, "..", and any ID holding a slash are refused.
// A TEMPDIR of only blanks gives invalid_argument.
TEST(GeneralSettingsFolders, WorkFolderIsJoinedAndRefusesBadParts) {
  GeneralSettings g;
  g.TEMPDIR = "/var/tmp/vexra";
  EXPECT_EQ(submission_work_folder(g, "SUB42").value_or("?"), std::filesystem::path("/var/tmp/vexra/VEXRA/SUB42"));
  for (const char* bad : {"", "..", "a/b", "../x", "SUB 1/.."}) EXPECT_FALSE(submission_work_folder(g, bad).ok()) << bad;
  g.TEMPDIR = "  ";
  EXPECT_EQ(submission_work_folder(g, "SUB1").error().code, Errc::invalid_argument);
}

// Loading fills two copies of the mailbox settings, console and working. Start commands from
// MAILCLIENT.INI reach only the console copy. A mailbox type with no row, here TRACKING, gets the
// placeholder values and stays disabled.
TEST_P(Settings, MailboxCopiesAndTheirStartCommands) {
  insert("EMAILSETTINGS", {{"MAILTYPE", "SUBMISSIONS"}, {"ENABLED", true}, {"EMAILUSERNAME", nullptr},
                           {"EMAILADDRESS", " subs@example.org "}, {"EMAILPASSWORD", "pw-Secret-1"},
                           {"CHECKFREQUENCY", 15}});
  insert("EMAILSETTINGS", {{"MAILTYPE", "INFORMATION"}, {"ENABLED", false}, {"EMAILUSERNAME", "info"},
                           {"EMAILADDRESS", "info@example.org"}, {"EMAILPASSWORD", nullptr}, {"CHECKFREQUENCY", nullptr}});
  testing::write_file(f.local() / "MAILCLIENT.INI", "[SUBINIT]=/opt/Fetch.sh --Subs\n[INFOINIT]=/opt/info\n");
  LoadMailClientSettings(f.server);
  f.server.mail_client.LOGFILES = true;
  LoadConsoleMailSettings(f.server);
  StartServices(f.server);

  for (const MailboxSet* set : {&f.server.store.console_mailboxes, &f.server.store.working_mailboxes}) {
    const MailboxSettings& subs = set->SUBMISSIONS;
    EXPECT_TRUE(subs.Enabled);
    // A Null user name leaves "" and logs a line in each copy.
    EXPECT_EQ(subs.EmailUserName, "") << "a Null profile fails and keeps the empty value";
    EXPECT_EQ(subs.EmailAddress, "subs@example.org");
    EXPECT_EQ(subs.EmailPassword, "pw-Secret-1");
    EXPECT_EQ(subs.CheckFrequency, 15);
    const MailboxSettings& track = set->TRACKING;  // no row: the placeholders
    EXPECT_FALSE(track.Enabled);
    EXPECT_EQ(track.EmailUserName, "Docvane");
    EXPECT_EQ(track.EmailAddress, "Not Set");
    EXPECT_EQ(set->INFORMATION.EmailPassword, "");
  }
  EXPECT_EQ(f.server.store.console_mailboxes.SUBMISSIONS.StartCommand, "/opt/Fetch.sh --Subs");
  EXPECT_EQ(f.server.store.console_mailboxes.INFORMATION.StartCommand, "/opt/info");
  EXPECT_EQ(f.server.store.working_mailboxes.SUBMISSIONS.StartCommand, "");
  // One Null profile and one Null frequency, per copy.
  EXPECT_EQ(error_lines("LOADMAILSETTINGS:"), 4);
  // The daily log upper-cases what it records, so the password is searched for in both cases.
  EXPECT_EQ(f.daily_log().find("pw-Secret-1"), std::string::npos);
  EXPECT_EQ(f.daily_log().find("PW-SECRET-1"), std::string::npos);

  // The editor's save keeps what it does not edit.
  ASSERT_TRUE(SaveMailboxEdit(f.server, "SUBMISSIONS", "subs", "new@example.org", "pw2").ok());
  // Sorted by MAILTYPE, INFORMATION comes first, so the SUBMISSIONS row is at index 1.
  auto row = rows("EMAILSETTINGS", "MAILTYPE").rows.at(1);
  EXPECT_EQ(row.text("MAILTYPE"), "SUBMISSIONS");
  EXPECT_EQ(row.text("EMAILADDRESS"), "new@example.org");
  EXPECT_TRUE(row.flag("ENABLED"));
  EXPECT_EQ(row.integer("CHECKFREQUENCY"), 15);
  EXPECT_EQ(f.server.store.console_mailboxes.SUBMISSIONS.StartCommand, "/opt/Fetch.sh --Subs");
  // A type without a row is refused rather than inserted.
  EXPECT_FALSE(SaveMailboxEdit(f.server, "TRACKING", "t", "t@example.org", "x").ok()) << "no row is added";
  EXPECT_EQ(f.daily_log().find("pw2"), std::string::npos);
}

// Loading adds the DOCMAP column. FileName and Path are trimmed, while Description and
// TemplateFormat are kept as stored. file() joins Path and FileName with "/" and is empty when the
// type has no row, though the type name is still set.
TEST_P(Settings, TemplatesByTypeAndByDocumentMap) {
  ASSERT_FALSE(has_column("TEMPLATES", "DOCMAP"));
  insert("TEMPLATES", {{"TEMPLATETYPE", "SUBRECTEMPLATE"}, {"DESCRIPTION", " Receipt "}, {"FILENAME", " rec.htm "},
                       {"Path", " /srv/templates "}, {"TEMPLATEFORMAT", ".HTM "}});
  insert("TEMPLATES", {{"TEMPLATETYPE", "PAYMENTTEMPLATE"}, {"FILENAME", "pay.htm"}, {"Path", "/srv/t"},
                       {"TEMPLATEFORMAT", ".HTM"}});
  LoadAllTemplates(f.server);
  const TemplateSet& t = f.server.store.templates;
  EXPECT_TRUE(has_column("TEMPLATES", "DOCMAP")) << "added by the first look-up";
  EXPECT_EQ(t.SUBRECTEMPLATE.FileName, "rec.htm");
  EXPECT_EQ(t.SUBRECTEMPLATE.Path, "/srv/templates");
  EXPECT_EQ(t.SUBRECTEMPLATE.Description, " Receipt ");
  EXPECT_EQ(t.SUBRECTEMPLATE.TemplateFormat, ".HTM ");
  EXPECT_EQ(t.SUBRECTEMPLATE.file(), "/srv/templates/rec.htm");
  EXPECT_EQ(t.PAYMENTTEMPLATE.file(), "/srv/t/pay.htm");
  EXPECT_EQ(t.SUBTEMPLATE.TemplateType, "SUBTEMPLATE");
  EXPECT_EQ(t.SUBTEMPLATE.file(), "") << "a type without a row stays empty";

  insert("TEMPLATES", {{"TEMPLATETYPE", "TEMPLATE-1"}, {"FILENAME", "o'brien.xlsx"}, {"DOCMAP", "Bob's Form"}});
  TemplateRecord byMap;
  // Looks up by DOCMAP, apostrophes included. It fills the file name but leaves TemplateType as
  // the caller had it.
  ASSERT_TRUE(LoadTemplate(f.server, byMap, "Bob's Form").ok());
  EXPECT_EQ(byMap.FileName, "o'brien.xlsx");
  EXPECT_EQ(byMap.TemplateType, "") << "the caller's type is kept";
  TemplateRecord none = t.SUBRECTEMPLATE;
  // "Bob" must match the whole map name, so it finds nothing and the record stays as passed in.
  ASSERT_TRUE(LoadTemplate(f.server, none, "Bob").ok());
  EXPECT_EQ(none.FileName, "rec.htm") << "no row leaves the record as it was";
  auto all = LoadTemplateAll(f.server);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 3u);
  EXPECT_EQ(error_lines("LOADALLTEMPLATES"), 0);
}

// Entries come back sorted by FIELDNO, whatever the insert order. Names are not trimmed, and a
// Null DVFIELD reads as "".
TEST_P(Settings, FieldMapsInFieldOrder) {
  insert("SUBMAP", {{"FIELDNO", 5}, {"FIELDNAME", "Five"}, {"APPFIELD", "F5"}});
  insert("SUBMAP", {{"FIELDNO", 1}, {"FIELDNAME", " One "}, {"SYSFIELD", "LGPREF"}});
  insert("SUBMAP", {{"FIELDNO", 3}, {"FIELDNAME", "Three"}, {"DVFIELD", nullptr}});
  LoadSubFields(f.server, f.server.store.SubFieldMap);
  const auto& m = f.server.store.SubFieldMap;
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].FieldNo, 1);
  EXPECT_EQ(m[0].FieldName, " One ");
  EXPECT_EQ(m[1].FieldName, "Three");
  EXPECT_EQ(m[1].DvField, "");
  EXPECT_EQ(m[2].AppField, "F5");

  LoadAttachFields(f.server, f.server.store.AttachFieldMap);
  // An empty table still gives one empty entry, and so does a missing table. Only the missing
  // table logs a line.
  ASSERT_EQ(f.server.store.AttachFieldMap.size(), 1u) << "an empty table leaves one empty entry";
  EXPECT_EQ(f.server.store.AttachFieldMap[0].SysField, "");
  run("ATTACHMAP", "DROP TABLE {T}");
  LoadAttachFields(f.server, f.server.store.AttachFieldMap);
  EXPECT_EQ(f.server.store.AttachFieldMap.size(), 1u);
  EXPECT_EQ(error_lines("LOADATTACHFIELDS:"), 1);
}

// Rules come back sorted by ID, with Index set to their position from 0. FieldFrom keeps its case,
// and a Null VALUE logs nothing: the one line counted below is from the dropped table.
TEST_P(Settings, WorkflowRulesInIdOrder) {
  insert("WORKFLOWRULES", {{"ID", 5}, {"FIELDFROM", "SUB"}, {"PROJECT", "FIVE"}});
  insert("WORKFLOWRULES", {{"ID", 2}, {"FIELDFROM", "sub"}, {"VALUE", nullptr}, {"PROJECT", "TWO"}});
  insert("WORKFLOWRULES", {{"ID", 9}, {"FIELDFROM", "SYS"}, {"PROJECT", "NINE"}});
  LoadAllWorkflowRules(f.server);
  const auto& r = f.server.store.WorkflowRules;
  ASSERT_EQ(r.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r[i].Index, i);
  EXPECT_EQ(r[0].Project, "TWO");
  EXPECT_EQ(r[0].FieldFrom, "sub");
  EXPECT_EQ(r[1].Project, "FIVE");
  EXPECT_EQ(r[2].Project, "NINE");

  run("WORKFLOWRULES", "DROP TABLE {T}");
  LoadAllWorkflowRules(f.server);
  // A missing table leaves one empty rule.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].Project, "");
  EXPECT_EQ(error_lines("LOADALLWORKFLOWRULES:"), 1);
}

TEST_P(Settings, DocumentDefaultsFromTheFirstRow) {
  // An empty table sets nothing and reports nothing.
  ReadDvDefaults(f.server);
  EXPECT_EQ(f.server.store.DefaultDocRecord.ISSDATE, (db::DateTime{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(error_lines("READDVDEFAULTS"), 0);

  insert("DVMAINDEFAULTS", {{"TITLE", " Submitted plan "}, {"DRGTYPE", "BC"}, {"DVUSER10", "u10"}, {"ARCHIVE", nullptr},
                            {"IREV", nullptr}, {"REV", nullptr}, {"ISSDATE", nullptr}, {"USE", nullptr}});
  ReadDvDefaults(f.server);
  DocDefaults& d = f.server.store.DefaultDocRecord;
  EXPECT_EQ(d.TITLE, " Submitted plan ");
  EXPECT_EQ(d.DRGTYPE, "BC");
  // text_field finds the column regardless of case.
  EXPECT_EQ(*d.text_field("dvuser10"), "u10");
  EXPECT_EQ(d.USE, "");
  EXPECT_FALSE(d.ARCHIVE);
  EXPECT_EQ(d.REV, 0);
  // Each Null in ARCHIVE, IREV, REV and ISSDATE logs a line. A Null USE reads as "" without one.
  EXPECT_EQ(error_lines("READDVDEFAULTS:"), 4) << "ARCHIVE, IREV, REV and ISSDATE";

  run("DVMAINDEFAULTS", "DELETE FROM {T}");
  // A second load replaces every field from the new row, so TITLE goes back to empty.
  insert("DVMAINDEFAULTS", {{"ARCHIVE", true}, {"IREV", 2}, {"REV", 3}, {"ISSDATE", db::DateTime{2025, 12, 1, 0, 0, 0}}});
  ReadDvDefaults(f.server);
  EXPECT_TRUE(d.ARCHIVE);
  EXPECT_EQ(d.IREV, 2);
  EXPECT_EQ(d.REV, 3);
  EXPECT_EQ(d.ISSDATE, (db::DateTime{2025, 12, 1, 0, 0, 0}));
  EXPECT_EQ(d.TITLE, "") << "the new row's empty title";
}

TEST_P(Settings, TrackingColumnsAndThePlanningReferenceColumn) {
  // Only SQLite keeps a fraction in a whole-number column.
  double w30 = GetParam() ? 12 : 12.5, w10 = GetParam() ? 14 : 13.5;
  insert("TRACKINGCOLUMNS", {{"COLUMNNO", 30}, {"COLUMNHEADING", "Status"}, {"COLUMNFIELD", "STATESTATUS"}, {"COLUMNWIDTH", w30}});
  insert("TRACKINGCOLUMNS", {{"COLUMNNO", 10}, {"COLUMNHEADING", nullptr}, {"COLUMNFIELD", "STATENAME"}, {"COLUMNWIDTH", w10}});
  insert("TRACKINGCOLUMNS", {{"COLUMNNO", 20}, {"COLUMNHEADING", "Date"}, {"COLUMNFIELD", "STATEDATE"}, {"COLUMNWIDTH", nullptr}});
  // Columns come back sorted by COLUMNNO (10, 20, 30), with Position set to their index. A Null
  // heading reads as "", and a Null width gives 0 and raises one box.
  store::subLoadTrackingColumns(f.server);
  const auto& c = f.server.store.TrackingColumns;
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].Field, "STATENAME");
  EXPECT_EQ(c[0].Heading, "");
  EXPECT_EQ(c[1].Width, 0);
  EXPECT_EQ(c[2].Position, 2);
  EXPECT_EQ(f.host.boxes.size(), 1u) << "one box for the Null width";
  // Halves round to even: 12.5 becomes 12 and 13.5 becomes 14.
  EXPECT_EQ(c[2].Width, 12) << "halves round to the even number";
  EXPECT_EQ(c[0].Width, 14);

  ASSERT_FALSE(has_column("SUBMISSIONLOG", "PPREF"));
  // The second call finds PPREF already there and must not report a failure.
  store::subCheckSubLogPPRef(f.server);
  store::subCheckSubLogPPRef(f.server);
  EXPECT_TRUE(has_column("SUBMISSIONLOG", "PPREF"));
  EXPECT_EQ(error_lines("FAILED TO ADD"), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, Settings, ::testing::Values(false, true), testing::engine_name);

}  // namespace
}  // namespace vexra::store
