// The same data-layer behaviour on both engines: a SQLite file and a real PostgreSQL database.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "platform/db/catalog.h"
#include "platform/db/ddl.h"
#include "platform/db/pg_connection.h"
#include "platform/db/sqlite_connection.h"
#include "platform/text/case.h"
#include "support/services.h"

namespace vexra::platform::db {

using platform::text::ascii_iequals;
namespace {

using vexra::testing::PgDatabase;
using vexra::testing::TempDir;

// Every engine test starts from this twelve-column table. DATE, USE and TO are SQL reserved words,
// so each statement that names them checks the quoting. NAME is required text of 20 and USE is
// text of 10. The error tests go one character past these limits, and the catalog test compares
// columns in this order.
TableDef people_table() {
  TableDef t;
  t.name = "People";
  t.columns = {
      {"ID", ColType::autonumber},  {"NAME", ColType::text, 20, true}, {"NOTE", ColType::memo},
      {"DATE", ColType::datetime},  {"USE", ColType::text, 10},        {"TO", ColType::long_int},
      {"ACTIVE", ColType::flag},    {"AMOUNT", ColType::currency},     {"SMALL", ColType::integer},
      {"B", ColType::byte},         {"RATIO", ColType::double_},       {"DATA", ColType::binary},
  };
  t.primary_key = {"ID"};
  // Unique index on NAME. The duplicate cases depend on it, and because text compares ignoring
  // case, an upper-case copy of a stored name also collides.
  t.indexes = {{"PEOPLE_NAME", {"NAME"}, true}};
  return t;
}

// Each TEST_P runs twice, once per Dialect. Every run gets a fresh temporary directory, a fresh
// PostgreSQL database for the postgres run, and a newly created People table.
class DbEngineTest : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    // pg_ must be filled before connect(), which reads pg_->conninfo() on the PostgreSQL path.
    if (GetParam() == Dialect::postgres) {
      auto created = PgDatabase::create();
      if (!created) GTEST_SKIP() << "PostgreSQL not configured (VEXRA_TEST_PG)";
      pg_.emplace(std::move(*created));
    }
    auto c = connect();
    ASSERT_TRUE(c.ok()) << c.error().message;
    conn_ = std::move(*c);
    ASSERT_TRUE(create_table(*conn_, people_table()).ok());
  }

  // A connection of its own to the same database (also used by forked children).
  Result<std::unique_ptr<Connection>> connect() {
    // Every call opens the same file in the fixture's directory. create lets the first call make
    // it, and later calls (a second connection or a forked child) reach the same data.
    if (GetParam() == Dialect::sqlite) {
      SqliteOptions options;
      options.create = true;
      return open_sqlite(dir_ / "KRVDB.MDB", options);
    }
    PgOptions options;
    options.conninfo = pg_->conninfo();
    return open_pg(options);
  }

  // ASSERT_TRUE inside a void helper returns only from the helper, so the calling test goes on
  // after a failed statement, with the failure recorded.
  void exec(const std::string& sql, const Params& p = {}) {
    auto r = conn_->execute(sql, p);
    ASSERT_TRUE(r.ok()) << r.error().message;
  }

  // EXPECT_TRUE is used so a value can still be returned. On failure the caller gets empty Rows
  // after the failure is recorded.
  Rows select(const std::string& sql, const Params& p = {}) {
    auto r = conn_->query(sql, p);
    EXPECT_TRUE(r.ok()) << r.error().message;
    return r.ok() ? *r : Rows{};
  }

  // If the statement unexpectedly succeeds, a default Error is returned, so the caller's code
  // comparison fails instead of reading error() from a success.
  Error error_of(const std::string& sql, const Params& p = {}) {
    auto r = conn_->execute(sql, p);
    EXPECT_FALSE(r.ok()) << sql;
    return r.ok() ? Error() : r.error();
  }

  // The lower-case spellings here differ from the table definition's People and NAME, so every
  // insert also checks that identifiers match regardless of case.
  void insert_name(const std::string& name) {
    exec("INSERT INTO " + quote_ident("people") + " (" + quote_ident("name") + ") VALUES (?)", {name});
  }

  // The pattern is bound as a parameter, and kLikeEscapeClause is appended so escape_like output
  // is read with its escapes. ORDER BY ID returns matches in insertion order.
  std::vector<std::string> names_like(const std::string& pattern) {
    std::vector<std::string> out;
    for (const auto& r : select("SELECT " + quote_ident("NAME") + " FROM " + quote_ident("PEOPLE") + " WHERE " +
                                    quote_ident("NAME") + " LIKE ? " + std::string(kLikeEscapeClause) + " ORDER BY " +
                                    quote_ident("ID"),
                                {pattern})) {
      out.push_back(r.text("name"));
    }
    return out;
  }

  TempDir dir_;
  std::optional<PgDatabase> pg_;
  std::unique_ptr<Connection> conn_;
};

std::string engine_name(const ::testing::TestParamInfo<Dialect>& info) {
  return info.param == Dialect::sqlite ? "SQLite" : "PostgreSQL";
}

// Runs the suite for both engines, with engine_name giving the readable test-name suffixes.
INSTANTIATE_TEST_SUITE_P(Engines, DbEngineTest, ::testing::Values(Dialect::sqlite, Dialect::postgres), engine_name);

TEST_P(DbEngineTest, ValuesRoundTripIncludingReservedWordColumns) {
  // The quote, double quote, % and _ must pass through a bound parameter unchanged.
  const std::string name = "O'Brien \"x\" 50%_";
  DateTime when{2024, 2, 29, 13, 5, 59};
  Blob bytes{0, 1, 255, 0, 39};
  // query, not execute, is used so RETURNING hands back the generated ID. The parameters follow
  // the column list in order: 7 goes to TO, 12.5 to AMOUNT, -3 to SMALL, 255 to B, 0.1 to RATIO.
  // The NOTE text must be stored verbatim, not run.
  auto ins = conn_->query(
      "INSERT INTO " + quote_ident("People") + " (" + quote_ident("NAME") + ", " + quote_ident("NOTE") + ", " +
          quote_ident("DATE") + ", " + quote_ident("USE") + ", " + quote_ident("TO") + ", " + quote_ident("ACTIVE") +
          ", " + quote_ident("AMOUNT") + ", " + quote_ident("SMALL") + ", " + quote_ident("B") + ", " +
          quote_ident("RATIO") + ", " + quote_ident("DATA") + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING " +
          quote_ident("ID"),
      {name, "'); DROP TABLE \"PEOPLE\"; --", when, "u", 7, true, 12.5, -3, 255, 0.1, bytes});
  ASSERT_TRUE(ins.ok()) << ins.error().message;
  ASSERT_EQ(ins->size(), 1u);
  std::int64_t id = (*ins)[0].integer("id");
  EXPECT_GT(id, 0);
  // The second row: the empty date, a false flag and nulls.
  exec("INSERT INTO " + quote_ident("People") + " (" + quote_ident("NAME") + ", " + quote_ident("DATE") + ", " +
           quote_ident("ACTIVE") + ") VALUES (?, ?, ?)",
       {"second", DateTime::empty_date(), false});

  // Columns are then read back by lower-case or mixed-case names, so lookups in Row must ignore
  // case.
  auto rows = select("SELECT * FROM " + quote_ident("people") + " ORDER BY " + quote_ident("id"));
  ASSERT_EQ(rows.size(), 2u);
  const Row& a = rows[0];
  EXPECT_EQ(a.integer("Id"), id);
  EXPECT_EQ(a.text("name"), name);
  EXPECT_EQ(a.text("note"), "'); DROP TABLE \"PEOPLE\"; --");
  EXPECT_EQ(a.datetime("date"), when);
  EXPECT_EQ(a.text("use"), "u");
  EXPECT_EQ(a.integer("to"), 7);
  EXPECT_EQ(*a.get("active"), Value(std::int64_t{-1}));  // flags are stored as -1 / 0
  EXPECT_TRUE(a.flag("active"));
  EXPECT_DOUBLE_EQ(a.number("amount"), 12.5);
  EXPECT_EQ(a.integer("small"), -3);
  EXPECT_EQ(a.integer("b"), 255);
  EXPECT_DOUBLE_EQ(a.number("ratio"), 0.1);
  EXPECT_EQ(a.find("data")->as_blob(), bytes);

  // The empty date comes back as a present value, not null. The unset NOTE is null yet text()
  // gives "", and the unset TO is null.
  const Row& b = rows[1];
  ASSERT_TRUE(b.datetime("date").has_value());
  EXPECT_TRUE(b.datetime("date")->is_empty_date());
  EXPECT_EQ(*b.get("active"), Value(std::int64_t{0}));
  EXPECT_TRUE(b.is_null("note"));
  EXPECT_EQ(b.text("note"), "");
  EXPECT_TRUE(b.is_null("to"));
}

TEST_P(DbEngineTest, TextComparesIgnoringCaseAndLikePatternsEscape) {
  for (const char* n : {"50% off", "50 percent", "a_b", "axb", "O'Brien!", "x!y"}) insert_name(n);

  // The escaped % is literal, so only "50% off" matches and "50 percent" does not.
  EXPECT_EQ(names_like(escape_like("50%") + "%"), std::vector<std::string>{"50% off"});
  EXPECT_EQ(names_like(escape_like("a_b")), std::vector<std::string>{"a_b"});
  // Unescaped, _ matches any one character, so both a_b and axb come back, in ID order.
  EXPECT_EQ(names_like("a_b"), (std::vector<std::string>{"a_b", "axb"}));
  EXPECT_EQ(names_like(escape_like("x!y")), std::vector<std::string>{"x!y"});
  // A lower-case pattern finds the mixed-case stored value, so LIKE ignores case on both engines.
  EXPECT_EQ(names_like(escape_like("o'brien") + "%"), std::vector<std::string>{"O'Brien!"});

  // Equality ignores case too: "AXB" finds only "axb", and the stored text comes back as stored.
  auto eq = select("SELECT " + quote_ident("NAME") + " FROM " + quote_ident("PEOPLE") + " WHERE " +
                       quote_ident("NAME") + " = ?",
                   {"AXB"});
  ASSERT_EQ(eq.size(), 1u);
  EXPECT_EQ(eq[0].text("NAME"), "axb");
}

TEST_P(DbEngineTest, FailuresComeBackAsTypedErrorsNamingTheObject) {
  insert_name("alice");
  const std::string people = quote_ident("PEOPLE");
  // An empty object means the case checks only the error code.
  struct Case {
    std::string sql;
    Params params;
    Errc code;
    std::string object;
  };
  // Worked limits: 21 characters overflow NAME's 20, and the 11-digit UPDATE overflows USE's 10 on
  // the one existing row. The last case has a placeholder but no parameters, which must be refused
  // as invalid_argument.
  const Case cases[] = {
      {"SELECT * FROM " + quote_ident("NOSUCH"), {}, Errc::missing_table, "NOSUCH"},
      {"SELECT " + quote_ident("NOCOL") + " FROM " + people, {}, Errc::missing_column, "NOCOL"},
      {"INSERT INTO " + people + " (" + quote_ident("NOCOL") + ") VALUES (?)", {1}, Errc::missing_column, "NOCOL"},
      {"INSERT INTO " + people + " (" + quote_ident("NAME") + ") VALUES (?)", {std::string(21, 'x')},
       Errc::value_too_long, "NAME"},
      {"UPDATE " + people + " SET " + quote_ident("USE") + " = ?", {"12345678901"}, Errc::value_too_long, "USE"},
      {"INSERT INTO " + people + " (" + quote_ident("NAME") + ") VALUES (?)", {"ALICE"}, Errc::duplicate, ""},
      // A required column left empty is named with its table.
      {"INSERT INTO " + people + " (" + quote_ident("USE") + ") VALUES (?)", {"u"}, Errc::database, "PEOPLE.NAME"},
      {"SELECT * FROM " + people + " WHERE " + quote_ident("ID") + " = ?", {}, Errc::invalid_argument, ""},
  };
  // The object named in the error is compared ignoring ASCII case.
  for (const auto& c : cases) {
    Error e = error_of(c.sql, c.params);
    EXPECT_EQ(e.code, c.code) << c.sql << ": " << e.message;
    if (!c.object.empty()) {
      EXPECT_TRUE(ascii_iequals(error_object(e), c.object)) << e.message;
    }
  }
  // A value exactly at the limit fits (characters, not bytes).
  insert_name(std::string(18, 'y') + "\xc3\xa9\xc3\xa9");
}

TEST_P(DbEngineTest, ExecuteCountsOnlyTheRowsItsStatementChanged) {
  // Copies USE into NOTE on every row, so the count equals the number of rows.
  const std::string copy = "UPDATE " + quote_ident("PEOPLE") + " SET " + quote_ident("NOTE") + " = " + quote_ident("USE");
  auto none = conn_->execute(copy);  // an empty table: nothing copied
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, 0);
  insert_name("a");
  insert_name("b");
  EXPECT_EQ(*conn_->execute(copy), 2);
  // DDL reports 0, and so does the next UPDATE matching nothing. A count left over from the
  // earlier two-row update would show here.
  EXPECT_EQ(*conn_->execute("CREATE TABLE " + quote_ident("OTHER") + " (" + quote_ident("X") + " INTEGER)"), 0);
  EXPECT_EQ(*conn_->execute(copy + " WHERE " + quote_ident("NAME") + " = ?", {"nobody"}), 0);
}

TEST_P(DbEngineTest, TransactionGuardRollsBackUnlessCommittedAndNests) {
  {
    // The guard goes out of scope without commit, so the insert is rolled back and the depth
    // returns to 0.
    auto tx = Transaction::begin(*conn_);
    ASSERT_TRUE(tx.ok());
    insert_name("dropped");
  }
  EXPECT_TRUE(select("SELECT * FROM " + quote_ident("PEOPLE")).empty());
  EXPECT_EQ(conn_->transaction_depth(), 0);

  auto outer = Transaction::begin(*conn_, TxKind::immediate);
  ASSERT_TRUE(outer.ok()) << outer.error().message;
  insert_name("kept");
  {
    // The nested guard is dropped uncommitted and takes back only "inner". The outer commit keeps
    // "kept", leaving exactly one row.
    auto inner = Transaction::begin(*conn_);
    ASSERT_TRUE(inner.ok());
    insert_name("inner");
  }
  ASSERT_TRUE(outer->commit().ok());
  auto rows = select("SELECT " + quote_ident("NAME") + " FROM " + quote_ident("PEOPLE"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text("NAME"), "kept");
}

TEST_P(DbEngineTest, CatalogReportsColumnMetadata) {
  Catalog cat(*conn_);
  // Table lookup ignores case, and a missing table yields false rather than an error.
  EXPECT_TRUE(*cat.table_exists("people"));
  EXPECT_FALSE(*cat.table_exists("nobody"));
  auto cols = cat.columns("PEOPLE");
  ASSERT_TRUE(cols.ok()) << cols.error().message;
  auto want = people_table().columns;
  // The catalog must report columns in definition order, with the same type, size and required
  // flag as people_table declared.
  ASSERT_EQ(cols->size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const ColumnInfo& c = (*cols)[i];
    EXPECT_TRUE(ascii_iequals(c.name, want[i].name)) << c.name;
    EXPECT_EQ(c.type, want[i].type) << c.name;
    EXPECT_EQ(c.size, want[i].size) << c.name;
    EXPECT_EQ(c.required, want[i].required) << c.name;
  }
  // Only the ID column was declared autonumber, and the catalog must say so.
  EXPECT_TRUE((*cols)[0].autonumber());
  EXPECT_EQ(cat.columns("nobody").error().code, Errc::missing_table);
}

TEST_P(DbEngineTest, MissingColumnAddedAtRunTime) {
  Catalog cat(*conn_);
  const std::string people = quote_ident("PEOPLE");
  // Before the column exists, the update fails as missing_column. After add_column it succeeds on
  // the same connection.
  Error missing = error_of("UPDATE " + people + " SET " + quote_ident("COMMENT") + " = ?", {"x"});
  ASSERT_EQ(missing.code, Errc::missing_column);

  // Added as "Comment" but then used as COMMENT and comment, so the new column follows the same
  // case rules.
  ASSERT_TRUE(cat.add_column("people", {"Comment", ColType::text, 255}).ok());
  insert_name("bob");
  exec("UPDATE " + people + " SET " + quote_ident("COMMENT") + " = ?", {"hello"});
  EXPECT_EQ(select("SELECT " + quote_ident("comment") + " FROM " + people)[0].text("COMMENT"), "hello");
  auto info = cat.column("people", "comment");
  ASSERT_TRUE(info.ok() && info->has_value());
  EXPECT_EQ((*info)->type, ColType::text);
  EXPECT_EQ((*info)->size, 255);

  // The type name BOOLEAN must map to a flag column, as the next check reads back.
  ASSERT_TRUE(cat.add_column("people", {"ENABLED", *col_type_from_name("BOOLEAN")}).ok());
  EXPECT_EQ((*cat.column("people", "enabled"))->type, ColType::flag);

  // COMMENT already exists under another spelling, so adding it again is a duplicate. An unknown
  // table is reported before anything is added.
  EXPECT_EQ(cat.add_column("people", {"COMMENT", ColType::memo}).error().code, Errc::duplicate);
  EXPECT_EQ(cat.add_column("nobody", {"X", ColType::memo}).error().code, Errc::missing_table);
}

// Column lists and prepared statements are kept per connection; neither may go stale when
// another connection changes the schema or a change is rolled back.
TEST_P(DbEngineTest, SchemaChangesAreSeenThroughKeptAnswers) {
  Catalog cat(*conn_);
  const std::string all = "SELECT * FROM " + quote_ident("PEOPLE");
  ASSERT_TRUE(cat.columns("people").ok());
  // Twelve columns come from people_table. After the other connection adds LATE, this connection
  // must see thirteen without being told.
  EXPECT_EQ(select(all).columns->size(), 12u);

  auto other = connect();
  ASSERT_TRUE(other.ok()) << other.error().message;
  ASSERT_TRUE(Catalog(**other).add_column("PEOPLE", {"LATE", ColType::text, 10}).ok());
  EXPECT_TRUE(*cat.column_exists("people", "late"));
  EXPECT_EQ(select(all).columns->size(), 13u);

  {
    // The GONE column is added inside a guard that is never committed, so it is rolled back when
    // the scope ends.
    auto tx = Transaction::begin(*conn_);
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(cat.add_column("people", {"GONE", ColType::text, 10}).ok());
    EXPECT_TRUE(*cat.column_exists("people", "gone"));
  }  // rolled back; the other connection's change then brings the schema cookie back to
     // the value it had inside the transaction
  ASSERT_TRUE(Catalog(**other).add_column("PEOPLE", {"OTHER", ColType::text, 10}).ok());
  EXPECT_FALSE(*cat.column_exists("people", "gone"));
  EXPECT_TRUE(*cat.column_exists("people", "other"));
}

TEST_P(DbEngineTest, RenameColumnMovesValuesAndLengthLimit) {
  Catalog cat(*conn_);
  exec("INSERT INTO " + quote_ident("PEOPLE") + " (" + quote_ident("NAME") + ", " + quote_ident("USE") +
           ") VALUES (?, ?)",
       {"carol", "old"});
  // After the rename, the old value is read under PURPOSE, and USE's limit of 10 moves with it. An
  // 11-character update fails naming PURPOSE.
  ASSERT_TRUE(cat.rename_column("people", "use", "PURPOSE").ok());
  EXPECT_FALSE(*cat.column_exists("people", "USE"));
  EXPECT_EQ(select("SELECT " + quote_ident("PURPOSE") + " FROM " + quote_ident("PEOPLE"))[0].text("purpose"), "old");
  Error e = error_of("UPDATE " + quote_ident("PEOPLE") + " SET " + quote_ident("PURPOSE") + " = ?", {"12345678901"});
  EXPECT_EQ(e.code, Errc::value_too_long);
  EXPECT_TRUE(ascii_iequals(error_object(e), "PURPOSE")) << e.message;

  EXPECT_EQ(cat.rename_column("people", "nothere", "X").error().code, Errc::missing_column);
  // Renaming onto an existing column name is refused as a duplicate.
  EXPECT_EQ(cat.rename_column("people", "NOTE", "NAME").error().code, Errc::duplicate);
}

TEST_P(DbEngineTest, ResizeKeepsEveryValueAndRefusesToCut) {
  Catalog cat(*conn_);
  const std::string people = quote_ident("PEOPLE");
  // "exactly-twenty-chars" is 20 characters, so it fills NAME. Deleting "mid length" leaves a gap
  // in the numbering for the later check.
  for (const char* n : {"short", "exactly-twenty-chars", "mid length"}) insert_name(n);
  exec("DELETE FROM " + people + " WHERE " + quote_ident("NAME") + " = ?", {"mid length"});
  auto before = select("SELECT * FROM " + people + " ORDER BY " + quote_ident("ID"));

  // Narrower than the longest value: refused, nothing changed.
  Status narrow = cat.resize_text_column("people", "name", 10);
  ASSERT_FALSE(narrow.ok());
  EXPECT_EQ(narrow.error().code, Errc::value_too_long);
  EXPECT_EQ((*cat.column("people", "name"))->size, 20);

  // Wider: values, numbering, the unique index and the new limit all hold.
  ASSERT_TRUE(cat.resize_text_column("people", "name", 30).ok());
  EXPECT_EQ((*cat.column("people", "name"))->size, 30);
  auto after = select("SELECT * FROM " + people + " ORDER BY " + quote_ident("ID"));
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].integer("ID"), before[i].integer("ID"));
    EXPECT_EQ(after[i].text("NAME"), before[i].text("NAME"));
  }
  // 30 characters now fit and 31 do not. "SHORT" still collides with "short", so the unique index
  // survived the resize.
  insert_name(std::string(30, 'w'));
  EXPECT_EQ(error_of("INSERT INTO " + people + " (" + quote_ident("NAME") + ") VALUES (?)", {std::string(31, 'w')}).code,
            Errc::value_too_long);
  EXPECT_EQ(error_of("INSERT INTO " + people + " (" + quote_ident("NAME") + ") VALUES (?)", {"SHORT"}).code,
            Errc::duplicate);
  auto next = conn_->query("INSERT INTO " + people + " (" + quote_ident("NAME") + ") VALUES (?) RETURNING " +
                               quote_ident("ID"),
                           {"newest"});
  ASSERT_TRUE(next.ok()) << next.error().message;
  // Suppose the first three rows got IDs 1, 2 and 3, and 3 was deleted. A counter rebuilt from the
  // highest remaining ID would hand the 30-character row 3 and this row 4. Keeping the counter
  // gives 4, then at least 5.
  EXPECT_GT((*next)[0].integer("ID"), 4);  // a deleted number is not handed out again

  // Narrower where every value fits; a memo becomes a sized text the same way.
  ASSERT_TRUE(cat.resize_text_column("people", "use", 5).ok());
  EXPECT_EQ((*cat.column("people", "use"))->size, 5);
  ASSERT_TRUE(cat.resize_text_column("people", "note", 40).ok());
  EXPECT_EQ((*cat.column("people", "note"))->type, ColType::text);
  EXPECT_EQ(cat.resize_text_column("people", "to", 40).error().code, Errc::invalid_argument);
  EXPECT_EQ(cat.resize_text_column("people", "nothere", 40).error().code, Errc::missing_column);
}

TEST_P(DbEngineTest, SuffixedTablesOfTwoKeysShareOneDatabase) {
  DatabaseSchema main{"MAIN", {people_table()}};
  DatabaseSchema arch{"ARCH", {people_table()}};
  // SetUp already made PEOPLE, so creating the same schema again must succeed without changing
  // anything.
  ASSERT_TRUE(create_tables(*conn_, main).ok());  // already there: nothing happens
  // The suffix is appended to each table name, giving PEOPLE-ARCH beside PEOPLE. Rows in one do
  // not appear in the other.
  Status made = create_tables(*conn_, arch, "-ARCH");
  ASSERT_TRUE(made.ok()) << made.error().message;
  exec("INSERT INTO " + quote_ident("people-arch") + " (" + quote_ident("NAME") + ") VALUES (?)", {"archived"});
  EXPECT_EQ(select("SELECT * FROM " + quote_ident("PEOPLE-ARCH")).size(), 1u);
  EXPECT_TRUE(select("SELECT * FROM " + quote_ident("PEOPLE")).empty());
  Catalog cat(*conn_);
  // find_table takes any case and returns the name as stored, upper case with the suffix.
  EXPECT_EQ(**cat.find_table("People-Arch"), "PEOPLE-ARCH");
  EXPECT_EQ((*cat.column("people-arch", "name"))->size, 20);
}

// Two processes draw numbers from one counter at once; none is handed out twice.
TEST_P(DbEngineTest, LongKeyIsNotNumberedByTheEngine) {
  // A single-column long_int primary key, made required. The catalog must keep it long_int, not
  // autonumber.
  TableDef map{"SUBMAP", {{"FIELDNO", ColType::long_int}, {"FIELD", ColType::text, 50}}, {"FIELDNO"}, {}};
  map.columns[0].required = true;
  ASSERT_TRUE(create_table(*conn_, map).ok());
  EXPECT_EQ((*Catalog(*conn_).column("submap", "fieldno"))->type, ColType::long_int);
  // Inserting without FIELDNO must fail as a NOT NULL violation. A value filled in by the engine
  // would make the insert succeed.
  Error e = error_of("INSERT INTO " + quote_ident("SUBMAP") + " (" + quote_ident("FIELD") + ") VALUES (?)", {"x"});
  EXPECT_EQ(e.code, Errc::database) << e.message;  // NOT NULL, not a made-up number
}

TEST_P(DbEngineTest, CountersDrawnByTwoProcessesNeverRepeat) {
  // KIND is the key. The children bump "sub" and the final check reads "SUB", relying on text keys
  // matching regardless of case.
  TableDef counters{"COUNTERS", {{"KIND", ColType::text, 20, true}, {"N", ColType::long_int}}, {"KIND"}, {}};
  ASSERT_TRUE(create_table(*conn_, counters).ok());
  exec("INSERT INTO " + quote_ident("COUNTERS") + " VALUES (?, ?), (?, ?)", {"SUB", 0, "RMW", 0});
  // One statement both increments N and returns the new value, so each call yields one number.
  const std::string bump = "UPDATE " + quote_ident("COUNTERS") + " SET " + quote_ident("N") + " = " +
                           quote_ident("N") + " + 1 WHERE " + quote_ident("KIND") + " = ? RETURNING " +
                           quote_ident("N");
  const std::string read = "SELECT " + quote_ident("N") + " FROM " + quote_ident("COUNTERS") + " WHERE " +
                           quote_ident("KIND") + " = ?";
  const std::string write = "UPDATE " + quote_ident("COUNTERS") + " SET " + quote_ident("N") + " = ? WHERE " +
                            quote_ident("KIND") + " = ?";
  // Each child draws 150 numbers per counter, so both counters should end at 300 with 300 distinct
  // values each.
  constexpr int kEach = 150;

  // Each child writes the numbers it drew, one per line, into its own file.
  auto child = [&](const std::string& out_name) -> int {
    auto c = connect();
    if (!c) return 2;
    FILE* out = std::fopen((dir_ / out_name).c_str(), "w");
    if (!out) return 3;
    for (int i = 0; i < kEach; ++i) {
      auto r = (*c)->query(bump, {"sub"});
      if (!r || r->size() != 1) return 4;
      // The same by read-modify-write in an immediate transaction.
      auto tx = Transaction::begin(**c, TxKind::immediate);
      if (!tx) return 5;
      auto cur = (*c)->query_one(read, {"RMW"});
      if (!cur || !*cur) return 6;
      std::int64_t next = (*cur)->integer("N") + 1;
      if (!(*c)->execute(write, {next, "RMW"}) || !tx->commit()) return 7;
      // Each line holds the bumped number and the read-modify-write number from the same pass.
      std::fprintf(out, "%lld %lld\n", static_cast<long long>((*r)[0].integer("N")), static_cast<long long>(next));
    }
    std::fclose(out);
    return 0;
  };
  std::vector<pid_t> pids;
  for (int p = 0; p < 2; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // _exit ends the child without running atexit handlers or the test framework's shutdown. The
    // file was already closed by the child.
    if (pid == 0) _exit(child("drawn" + std::to_string(p)));
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    // The parent waits for both children and requires a normal exit with status 0.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::set<long long> drawn, rmw;
  for (int p = 0; p < 2; ++p) {
    FILE* in = std::fopen((dir_ / ("drawn" + std::to_string(p))).c_str(), "r");
    ASSERT_NE(in, nullptr);
    long long a = 0, b = 0;
    while (std::fscanf(in, "%lld %lld", &a, &b) == 2) {
      drawn.insert(a);
      rmw.insert(b);
    }
    std::fclose(in);
  }
  // 300 distinct values from 300 draws means no number was handed out twice. The final counters
  // confirm every draw was counted.
  EXPECT_EQ(drawn.size(), 2u * kEach);
  EXPECT_EQ(rmw.size(), 2u * kEach);
  EXPECT_EQ(select(read, {"SUB"})[0].integer("N"), 2 * kEach);
  EXPECT_EQ(select(read, {"RMW"})[0].integer("N"), 2 * kEach);
}

}  // namespace
}  // namespace vexra::platform::db
