// Table access by key, schema upkeep and data sets on the register's tables, on both engines.
#include <gtest/gtest.h>

#include "core/data_sets.h"
#include "core/databases.h"
#include "core/local_config.h"
#include "core/schema_upkeep.h"
#include "core/table_access.h"
#include "platform/db/catalog.h"
#include "platform/db/sql.h"
#include "support/docreg_fixture.h"

namespace vexra {
namespace {

namespace db = platform::db;
using core::MapTableName;
using testing::DocregFixture;

// In SQL mode the expected mapping depends on the key. ARCHDB, VEXRADB, PARTSDB, LOGDB and QORI
// append a suffix and upper-case the name, with listed exceptions that stay unchanged. KRVDB
// upper-cases the name and maps PARTSLISTBL to PARTS. Keys are matched ignoring case, while LOG,
// SCANDB, MAINDB and an empty key leave the name exactly as given.
TEST(MapTableName, SqlModeNames) {
  struct Case {
    const char* key;
    const char* table;
    const char* mapped;
  } cases[] = {
      {"ARCHDB", "newmain", "NEWMAIN-ARCH"},       {"VEXRADB", "SUBMISSIONLOG", "SUBMISSIONLOG-VEXRA"},
      {"VEXRADB", "WORKFLOWDOCS", "WORKFLOWDOCS"},  {"KRVDB", "parts", "PARTS"},
      {"KRVDB", "PARTSLISTBL", "PARTS"},            {"krvdb", "newmain", "NEWMAIN"},
      {"PARTSDB", "PARTSLISTBL", "PARTSLISTBL-PARTS"}, {"LOG", "X", "X"},
      {"LOGDB", "X", "X-LOG"},                      {"QORI", "NEWMAIN", "NEWMAIN-QORI"},
      {"QORI", "PROJECTBL", "PROJECTBL"},           {"SCANDB", "PARTS", "PARTS"},
      {"MAINDB", "x", "x"},                         {"", "x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(MapTableName(true, c.key, c.table), c.mapped) << c.key << "/" << c.table;
  // Outside SQL mode the table name passes through untouched.
  EXPECT_EQ(MapTableName(false, "ARCHDB", "newmain"), "newmain");
}

// Runs each case once with false, named SQLite, and once with true, named PostgreSQL.
class SiteTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      // The outer optional is engaged only in PostgreSQL runs; the inner one is empty when
      // create() could not supply a database, and the run is then skipped.
      pg_.emplace(testing::PgDatabase::create());
      if (!*pg_) GTEST_SKIP() << "PostgreSQL not configured";
    }
    // make_site gets nullptr in SQLite runs and the created database otherwise.
    f_.make_site(pg_ && *pg_ ? &**pg_ : nullptr);
  }
  bool sql() const { return GetParam(); }
  std::optional<std::optional<testing::PgDatabase>> pg_;
  DocregFixture f_;
};

TEST_P(SiteTest, PreviousStateContractWithNestedAccesses) {
  auto main = core::OpenDBTable(f_.server, "NEWMAIN", "krvdb");
  ASSERT_TRUE(main.ok());
  EXPECT_EQ(main->previous_state(), 1);
  {
    auto outer = core::OpenDBTable(f_.server, "NEWMAIN", "ARCHDB");
    ASSERT_TRUE(outer.ok());
    // The expected previous state of the archive access differs by engine: 1 in SQL mode, 0 with
    // SQLite.
    EXPECT_EQ(outer->previous_state(), sql() ? 1 : 0);
    EXPECT_EQ(outer->table(), sql() ? "NEWMAIN-ARCH" : "NEWMAIN");
    {
      auto inner = core::OpenDBTable(f_.server, "FOLDERTBL", "ARCH");
      ASSERT_TRUE(inner.ok());
      // The inner access on the ARCH key reports 1 because the outer access opened that database
      // first.
      EXPECT_EQ(inner->previous_state(), 1);
      ASSERT_TRUE(inner->conn().query("SELECT COUNT(*) AS N FROM " + inner->quoted()).ok());
    }
    EXPECT_TRUE(outer->conn().is_open()) << "the inner access must not close what it did not open";
  }
  if (!sql()) {
    // With SQLite, the archive database is closed again once the access that opened it goes out of
    // scope.
    EXPECT_FALSE(f_.server.db.keys["ARCH"]->is_open());
  }
  auto unknown = core::OpenDBTable(f_.server, "NEWMAIN", "XYZ");
  if (!sql()) {
    EXPECT_FALSE(unknown.ok());
    // With SQLite, an unknown key fails without showing a box. In SQL mode the same key opens.
    EXPECT_TRUE(f_.host.boxes.empty());
  } else {
    EXPECT_TRUE(unknown.ok());
  }
}

TEST_P(SiteTest, ValuesWithQuotesAndWildcardsStayValues) {
  auto t = core::OpenDBTable(f_.server, "PROJECTBL", "MAIN");
  ASSERT_TRUE(t.ok());
  // A single quote, LIKE wildcards and a quoted OR clause must all be stored as plain values
  // through the bound parameter.
  for (std::string p : {"O'Brien", "50%_off", "x' OR '1'='1"}) {
    ASSERT_TRUE(t->conn().execute("INSERT INTO " + t->quoted() + " (" + db::quote_ident("Project") + ") VALUES (?)",
                                  {p}).ok());
  }
  auto rows = t->conn().query("SELECT * FROM " + t->quoted() + " WHERE " + db::quote_ident("Project") + " LIKE ? " +
                                  std::string(db::kLikeEscapeClause),
                              {db::escape_like("50%") + "%"});
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  // Reading the column as 'project' expects column lookup by name to ignore case.
  EXPECT_EQ((*rows)[0].text("project"), "50%_off");
}

TEST_P(SiteTest, MissingColumnIsAddedAndResizeNeverLosesValues) {
  auto& s = f_.server;
  auto columns = [&](const std::string& table) {
    auto cat = core::ConnectCatalog(s, "MAIN", table);
    EXPECT_TRUE(cat.ok());
    db::Catalog c(cat->conn());
    return c.column(cat->table(), "COMMENT").value();
  };
  EXPECT_FALSE(columns("WORKFLOWENTRIES").has_value());
  // With the create flag false, a missing column is reported as absent and not added.
  EXPECT_FALSE(core::fnDoesFieldExist(s, "MAIN", "WORKFLOWENTRIES", "COMMENT", "STRING", 255, false, 3));
  // With the flag true the column is added, and the type name is accepted in any case.
  EXPECT_TRUE(core::fnDoesFieldExist(s, "MAIN", "WORKFLOWENTRIES", "COMMENT", "string", 255, true, 3));
  ASSERT_TRUE(columns("WORKFLOWENTRIES").has_value());
  EXPECT_EQ(columns("WORKFLOWENTRIES")->size, 255);

  // A missing table is made first.
  EXPECT_TRUE(core::fnDoesFieldExist(s, "MAIN", "NEWTABLE", "COMMENT", "MEMO", 0, true, 0));
  EXPECT_TRUE(core::DoesTableExist(s, "MAIN", "newtable", false));
  // An unknown type is refused, not guessed.
  EXPECT_FALSE(core::fnDoesFieldExist(s, "MAIN", "NEWTABLE", "OTHER", "TEXT", 10, true, 0));

  auto t = core::OpenDBTable(s, "WORKFLOWENTRIES", "MAIN");
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t->conn().execute("INSERT INTO " + t->quoted() + " (" + db::quote_ident("COMMENT") + ") VALUES (?)",
                                {std::string(40, 'x')}).ok());
  // Narrowing below a stored value is refused whole.
  EXPECT_TRUE(core::fnDoesFieldExist(s, "MAIN", "WORKFLOWENTRIES", "COMMENT", "STRING", 20, true, 3));
  EXPECT_EQ(columns("WORKFLOWENTRIES")->size, 255);
  // Widening keeps the value (SQL mode leaves the width as it is and logs the request).
  EXPECT_TRUE(core::fnDoesFieldExist(s, "MAIN", "WORKFLOWENTRIES", "COMMENT", "STRING", 100, true, 3));
  EXPECT_EQ(columns("WORKFLOWENTRIES")->size, sql() ? 255 : 100);
  auto rows = t->conn().query("SELECT * FROM " + t->quoted());
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ((*rows)[0].text("COMMENT"), std::string(40, 'x'));
  // The resize request leaves an entry naming fnRedefineFieldSize in the central ErrorLog.txt.
  EXPECT_NE(testing::read_file(f_.central() / "ErrorLog.txt").find("'fnRedefineFieldSize'"), std::string::npos);
}

TEST_P(SiteTest, CopyFieldValuesCopiesEveryRowAndFailsSilently) {
  auto& s = f_.server;
  // On an empty table no row changes, and that counts as failure.
  EXPECT_FALSE(core::fnCopyFieldValues(s, "MAIN", "PROJECTBL", "Description", "CODE"));  // no row changed
  auto t = core::OpenDBTable(s, "PROJECTBL", "MAIN");
  ASSERT_TRUE(t.ok());
  for (const char* p : {"P1", "P'2"}) {
    ASSERT_TRUE(t->conn()
                    .execute("INSERT INTO " + t->quoted() + " (" + db::quote_ident("Project") + ", " +
                                 db::quote_ident("Description") + ") VALUES (?, ?)",
                             {p, std::string("d-") + p})
                    .ok());
  }
  // Key, table and column names are given in other cases than stored, and are expected to resolve
  // anyway.
  EXPECT_TRUE(core::fnCopyFieldValues(s, "krvdb", "projectbl", "description", "code"));
  auto rows = t->conn().query("SELECT * FROM " + t->quoted() + " ORDER BY " + db::quote_ident("Project"));
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 2u);
  // Every row, including the one whose key has a quote, gets CODE equal to its own Description.
  for (const auto& r : *rows) EXPECT_EQ(r.text("CODE"), "d-" + r.text("Project"));

  EXPECT_FALSE(core::fnCopyFieldValues(s, "MAIN", "PROJECTBL", "NOSUCH", "CODE"));
  EXPECT_FALSE(core::fnCopyFieldValues(s, "MAIN", "NOSUCHTABLE", "A", "B"));
  // A database opened for the copy is closed again; the system database stays open.
  EXPECT_FALSE(core::fnCopyFieldValues(s, "ARCHDB", "NEWMAIN", "TITLE", "USE"));
  if (!sql()) {
    EXPECT_FALSE(s.db.keys["ARCH"]->is_open());
    EXPECT_TRUE(s.db.keys["MAIN"]->is_open());
  }
  // None of the failing copies showed a box.
  EXPECT_TRUE(f_.host.boxes.empty());
}

TEST_P(SiteTest, DataSetSwitchRewritesBothFiles) {
  auto* d = core::OpenDesktopDB(f_.server);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->execute("INSERT INTO " + db::quote_ident("DATASET2K") +
                             " (\"NAME\", \"CENTRALPATH\", \"DATAPATH\", \"PRODUCTTYPE\", \"DATABASE\", \"PROVIDER\") "
                             "VALUES (?, ?, ?, ?, ?, ?)",
                         {"Other Site", "/srv/other/central", "/srv/other/data", "DOCVAN", "ADO-ACCESS", "Jet"})
                  .ok());
  EXPECT_EQ(core::subLoadDataSets(f_.server), std::vector<std::string>{"Other Site"});
  // The stored database name is 'ADO-ACCESS', yet the test expects the search with 'ADOACCESS' to
  // find the data set.
  EXPECT_EQ(core::fnFindDataSet(f_.server, "/srv/other/central", "/srv/other/data", "ADOACCESS", ""), "Other Site");
  EXPECT_FALSE(core::fnSwitchDataSet(f_.server, "Nowhere").ok());
  // The data set is found by name ignoring case. The unknown name before it fails.
  ASSERT_TRUE(core::fnSwitchDataSet(f_.server, "other site").ok());
  auto lines = core::read_local_config_lines(core::local_config_file(f_.server));
  ASSERT_TRUE(lines.ok());
  EXPECT_EQ(lines->central, "/srv/other/central");
  EXPECT_EQ(lines->database, "ADO-ACCESS");
  // Provider.Cfg is rewritten as four lines: provider, wildcard, numeric wildcard and date format.
  EXPECT_EQ(testing::read_file(f_.local() / "Provider.Cfg"), "Jet\n%\n#\nDD/MM/YYYY\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, SiteTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

TEST(OpenDatabases, MissingArchiveDatabaseIsFatal) {
  DocregFixture f;
  f.make_site();
  // The archive file is removed and every database closed, so the next open must find the file
  // missing.
  std::filesystem::remove(f.data() / "ARCHDB.MDB");
  core::CloseAllDatabases(f.server);
  EXPECT_FALSE(core::OpenDatabases(f.server).ok());
  ASSERT_FALSE(f.host.boxes.empty());
  // The box names the missing database and points to the local configuration.
  EXPECT_EQ(f.host.boxes.back().text, "Main ARCHDB Database Missing\r\nCheck your Local Configuration");
}

TEST(OpenDatabases, ProviderFileDefaults) {
  DocregFixture f;
  f.write_local_config();
  core::ReadProviderFile(f.server);
  // With only the local configuration written, the provider, both wildcards and the date format
  // take these values.
  EXPECT_EQ(f.server.local.Provider, "Microsoft.Jet.OLEDB.4.0");
  EXPECT_EQ(f.server.local.Wildcard, "%");
  EXPECT_EQ(f.server.local.NumWildcard, "_");
  EXPECT_EQ(f.server.local.DateFormat, "DD/MM/YYYY");
  DocregFixture g;
  g.write_local_config();
  testing::write_file(g.local() / "Provider.Cfg", "host=x dbname=sqlthing\n");
  core::ReadProviderFile(g.server);
  // A one-line Provider.Cfg holding 'host=x dbname=sqlthing' changes the date format to
  // MM/DD/YYYY.
  EXPECT_EQ(g.server.local.DateFormat, "MM/DD/YYYY");
}

}  // namespace
}  // namespace vexra
