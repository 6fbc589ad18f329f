// Submission look-ups on both engines: tags are matched literally and in a defined order,
// the spreadsheet document is found by its number.
#include <gtest/gtest.h>

#include <optional>

#include "core/table_access.h"
#include "support/fixture_rows.h"
#include "mail/lookups.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "platform/sheet/xlsx_builder.h"
#include "support/mail_fixture.h"

namespace vexra::mail {
namespace {

namespace db = platform::db;

class Lookups : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      pg_.emplace(testing::PgDatabase::create());
      if (!*pg_) GTEST_SKIP() << "PostgreSQL not configured";
    }
    f.make_site(pg_ && *pg_ ? &**pg_ : nullptr);
    f.server.store.general.DvSubIDField = "DVUSER1";
  }

  void insert(const std::string& key, const std::string& table, const testing::RowFields& fields) {
    testing::insert_row(f.server, key, table, fields);
  }
  void submission(const std::string& sub_id, const std::string& subject, db::DateTime when) {
    insert("VEXRADB", "SUBMISSIONLOG", {{"SubID", sub_id}, {"MailSubject", subject}, {"MailDate", when}});
  }
  void document(const std::string& dwgno, const std::string& sheet, const std::string& ext,
                const std::string& sub_id, const std::string& drgtype = "") {
    insert("KRVDB", "NEWMAIN",
           {{"DWGNO", dwgno}, {"SHEETNO", sheet}, {"EXT", ext}, {"DVUSER1", sub_id}, {"DRGTYPE", drgtype},
            {"DBSOURCE", "MAIN"}});
  }
  // The submission template: an OOXML workbook whatever its name and TemplateFormat say.
  void sheet_template() {
    auto tpl = f.dir / "tpl";
    std::filesystem::create_directories(tpl);
    platform::sheet::BuilderBook book;
    book.sheets = {{"Form", ""}};
    ASSERT_TRUE(platform::sheet::write_xlsx(tpl / "SUBFORM.XLS", book).ok());
    auto& t = f.server.store.templates.SUBTEMPLATE;
    t.Path = tpl.string();
    t.FileName = "SUBFORM.XLS";
    t.TemplateFormat = ".XLS";
  }
  std::string sub_id_of(const std::string& tag) {
    auto r = FindSubIDfromGUID(f.server, tag);
    EXPECT_TRUE(r.ok()) << r.error().message;
    return r.value_or("?");
  }

  std::optional<std::optional<testing::PgDatabase>> pg_;
  testing::MailFixture f;
};

TEST_P(Lookups, TagIsMatchedLiterallyAndTheLatestSubmissionWins) {
  submission("SUB9", "{A'B}", {2024, 1, 1, 9, 0, 0});
  submission("SUB10", "{A'B}", {2024, 1, 1, 9, 0, 0});  // same time: the higher number wins
  submission("SUB3", "{A'B}", {2023, 1, 1, 9, 0, 0});
  submission("SUB4", "{50%X}", {2024, 1, 1, 9, 0, 0});
  submission("SUB5", "{AB_C}", {2024, 1, 1, 9, 0, 0});
  submission("SUB6", "{LOWER}", {2024, 1, 1, 9, 0, 0});

  struct Case {
    const char* tag;
    const char* sub_id;
  } cases[] = {
      {"{A'B}", "SUB10"},
      {"{50%X}", "SUB4"},
      {"{50%", "SUB4"},     // contained in the logged subject
      {"{5%X}", ""},        // "%" is no wildcard
      {"{AB_C}", "SUB5"},
      {"{ABXC}", ""},       // "_" is no wildcard
      {"{lower}", "SUB6"},  // case does not matter on either engine
      {"{NONE}", ""},
      {"", ""},             // a blank tag would otherwise match everything
      {"'; DROP TABLE SUBMISSIONLOG; --", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sub_id_of(c.tag), c.sub_id) << c.tag;
  EXPECT_EQ(sub_id_of("{A'B}"), "SUB10");  // the table is still there
}

// The look-up through the table's index of subject tags finds what the LIKE over the subjects
// finds: a tag anywhere in a subject, in any ASCII case, also after the subject changed.
TEST_P(Lookups, TagsInsideSubjectsAreFoundAsTheLikeFindsThem) {
  const char* subjects[] = {"{PP7} Planning application", "Re: {pp7} and {Q1}", "{A{B}",  "x{y",
                            "{C}{D} {E}",                 "{}",                "}{F}", "{\xC3\xA4X}"};
  int n = 0;
  for (const char* subject : subjects) submission("S" + std::to_string(++n), subject, {2024, 1, 1, 9, 0, n});
  const auto like_form = [&](const std::string& tag) {
    auto t = core::OpenDBTable(f.server, "SUBMISSIONLOG", "VEXRADB");
    EXPECT_TRUE(t.ok());
    auto row = t->conn().query_one(
        "SELECT \"SUBID\" FROM " + t->quoted() + " WHERE UPPER(\"MAILSUBJECT\") LIKE ? " +
            std::string(db::kLikeEscapeClause) + " ORDER BY \"MAILDATE\" DESC",
        {"%" + db::escape_like(platform::text::ascii_upper(tag)) + "%"});
    EXPECT_TRUE(row.ok());
    return row.ok() && *row ? (*row)->text("SUBID") : std::string();
  };
  const auto agree = [&](const char* after) {
    for (const char* tag : {"{PP7}", "{pp7}", "{Q1}", "{A{B}", "{B}", "{Y}", "{C}", "{D}", "{E}", "{}", "{F}",
                            "{\xC3\xA4X}", "{\xC3\x84X}", "{NONE}", "{A{", "{PP", "PP7}"}) {
      EXPECT_EQ(sub_id_of(tag), like_form(tag)) << after << ": " << tag;
    }
  };
  agree("the logged subjects");
  EXPECT_EQ(sub_id_of("{PP7}"), "S2");
  EXPECT_EQ(sub_id_of("{B}"), "S3") << "a tag inside another";
  auto t = core::OpenDBTable(f.server, "SUBMISSIONLOG", "VEXRADB");
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t->conn().execute("UPDATE " + t->quoted() + " SET \"MAILSUBJECT\" = '{Y}' WHERE \"SUBID\" = 'S4'").ok());
  ASSERT_TRUE(t->conn().execute("DELETE FROM " + t->quoted() + " WHERE \"SUBID\" = 'S2'").ok());
  ASSERT_TRUE(t->conn().execute("UPDATE " + t->quoted() + " SET \"SUBID\" = 'S9' WHERE \"SUBID\" = 'S5'").ok());
  agree("changed rows");
  EXPECT_EQ(sub_id_of("{Y}"), "S4");
  EXPECT_EQ(sub_id_of("{D}"), "S9");
}

// The spreadsheet carries the Sub ID and the template's extension; numbered "<Sub ID>/A" on
// the e-submission road and "<Sub ID>/<portal reference>/A" on the Planning Portal road.
TEST_P(Lookups, SpreadsheetIsFoundOnEitherRoadBeforeAttachmentsOfItsExtension) {
  sheet_template();
  // Attachments of the same extension, listed first by number.
  document("A-100", "1", ".xlsx", "SUB7");
  document("SUB7/A", "1", ".xlsx", "SUB7", "DVSubmission");
  document("SUB9/PP-0042/A", "1", ".XLSX", "SUB9", "DVPlanning");
  document("SUB9/201/B", "1", ".xlsx", "SUB9");
  document("SUB9/PP-0042/A", "2", ".pdf", "SUB9");
  store::SubmissionRecord rec;
  struct Case {
    const char* sub_id;
    const char* dwgno;
  } cases[] = {{"SUB7", "SUB7/A"}, {"SUB9", "SUB9/PP-0042/A"}};
  for (const auto& c : cases) {
    rec.SubID = c.sub_id;
    auto e = FindDVEntry(f.server, rec);
    ASSERT_TRUE(e.ok()) << e.error().message;
    EXPECT_EQ(e->DWGNO, c.dwgno);
    EXPECT_EQ(e->SHEETNO, "1");
    EXPECT_EQ(e->DBSOURCE, "MAIN");
  }

  for (const char* id : {"SUB8", "", "SUB7'"}) {
    rec.SubID = id;
    auto none = FindDVEntry(f.server, rec);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->found()) << id;
    EXPECT_TRUE(none->SHEETNO.empty() && none->DBSOURCE.empty());
  }

  // Without a Sub ID column only the spreadsheet numbers are looked at.
  f.server.store.general.DvSubIDField = "";
  rec.SubID = "SUB9";
  EXPECT_EQ(FindDVEntry(f.server, rec).value_or({}).DWGNO, "SUB9/PP-0042/A");
}

TEST_P(Lookups, EntryByFieldTakesExtensionOrDrawingType) {
  document("P-2", "1", ".xml", "SUB7", "DVPlanningPortalProposal1_1");
  document("P-1", "1", ".pdf", "SUB7", "DVPlanningPortalProposal1_1");
  document("SUB7/A", "1", ".XLSX", "SUB7", "DVSubmission");

  auto by_type = FindDocEntryByField(f.server, "SUB7", "DVUSER1", "DVPlanningPortalProposal1_1", "");
  ASSERT_TRUE(by_type.ok()) << by_type.error().message;
  EXPECT_EQ(by_type->DWGNO, "P-1");  // first by number
  EXPECT_EQ(by_type->EXT, ".pdf");

  auto by_ext = FindDocEntryByField(f.server, "SUB7", "DVUSER1", "ignored", ".xlsx");
  ASSERT_TRUE(by_ext.ok());
  EXPECT_EQ(by_ext->DWGNO, "SUB7/A");
  EXPECT_EQ(by_ext->DRGTYPE, "DVSubmission");

  auto none = FindDocEntryByField(f.server, "SUB8", "DVUSER1", "", ".xlsx");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->found());
  EXPECT_TRUE(none->EXT.empty() && none->DRGTYPE.empty());

  auto bad = FindDocEntryByField(f.server, "SUB7", "NOSUCHCOLUMN", "", ".xlsx");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code, Errc::missing_column);
}

TEST_P(Lookups, SubDocEntryUsesTheTemplatesRealExtension) {
  sheet_template();
  auto& t = f.server.store.templates.SUBTEMPLATE;

  document("SUB7/A", "1", ".xls", "SUB7", "OldSheet");
  EXPECT_EQ(FindSubDocEntry(f.server, "SUB7").value_or("?"), "");
  document("SUB8/A", "1", ".xlsx", "SUB8", "DVBuildingControl");
  EXPECT_EQ(FindSubDocEntry(f.server, "SUB8").value_or("?"), "DVBuildingControl");
  // A portal submission's workbook, beside an attachment of its extension listed first.
  document("SUB9/101/B", "1", ".xlsx", "SUB9", "Attachment");
  document("SUB9/PP-0042/A", "1", ".XLSX", "SUB9", "Planning Application");
  EXPECT_EQ(FindSubDocEntry(f.server, "SUB9").value_or("?"), "Planning Application");

  t.FileName = "";
  EXPECT_FALSE(FindSubDocEntry(f.server, "SUB8").ok());
}

INSTANTIATE_TEST_SUITE_P(Engines, Lookups, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
}  // namespace vexra::mail
