// Opening and losing connections: failures are reported, never left silent.
#include <unistd.h>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "platform/db/pg_connection.h"
#include "platform/db/sqlite_connection.h"
#include "platform/db/statement_count.h"
#include "support/services.h"

namespace vexra::platform::db {
namespace {

using vexra::testing::PgDatabase;
using vexra::testing::TempDir;

// Ends another session's backend and waits until the server has let it go.
void terminate_session(Connection& killer, std::int64_t pid) {
  ASSERT_TRUE(killer.query("SELECT pg_terminate_backend(?::int)", {pid}).ok());
  for (int i = 0; i < 100; ++i) {
    auto left = killer.query("SELECT 1 FROM pg_stat_activity WHERE pid = ?::int", {pid});
    if (left && left->empty()) break;
    usleep(20000);
  }
}

// The next statement on a killed session reports the loss, leaves no transaction open, and
// the connection opens again.
void expect_lost_then_reopens(Connection& victim) {
  auto r = victim.query("SELECT 1");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, Errc::connection_lost) << r.error().message;
  EXPECT_FALSE(victim.is_open());
  EXPECT_EQ(victim.transaction_depth(), 0);
  ASSERT_TRUE(victim.open().ok());
  EXPECT_EQ((*victim.query_one("SELECT 1 AS one"))->integer("one"), 1);
}

TEST(SqliteOpen, MissingFileIsNotCreatedAndGarbageFileRefused) {
  TempDir dir;
  auto missing = open_sqlite(dir / "ARCHDB.MDB");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, Errc::not_found);
  EXPECT_FALSE(std::filesystem::exists(dir / "ARCHDB.MDB"));

  vexra::testing::write_file(dir / "SCANDB.MDB", std::string(4096, 'j'));
  auto garbage = open_sqlite(dir / "SCANDB.MDB");
  ASSERT_FALSE(garbage.ok());
  EXPECT_NE(garbage.error().message.find("SCANDB.MDB"), std::string::npos);
}

TEST(SqliteOpen, FileIsInWalModeAndReopensAfterClose) {
  TempDir dir;
  SqliteOptions options;
  options.create = true;
  auto c = open_sqlite(dir / "Vexra.mdb", options);
  ASSERT_TRUE(c.ok()) << c.error().message;
  EXPECT_EQ((*(*c)->query_one("PRAGMA journal_mode"))->at(0).as_text(), "wal");
  (*c)->close();
  EXPECT_FALSE((*c)->is_open());
  EXPECT_EQ((*c)->query("SELECT 1").error().code, Errc::connection_lost);
  ASSERT_TRUE((*c)->open().ok());
  EXPECT_EQ((*(*c)->query_one("SELECT 1 AS one"))->integer("ONE"), 1);
}

TEST(PgOpen, PasswordNeverInErrorText) {
  auto pg = PgDatabase::create();
  if (!pg) GTEST_SKIP() << "PostgreSQL not configured";
  PgOptions options;
  options.conninfo = pg->conninfo() + "_no_such_db";
  options.login = "tester";
  options.password = "S3cret-Passw0rd";
  auto c = open_pg(options);
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().message.find(options.password), std::string::npos) << c.error().message;

  options.conninfo = "host=127.0.0.1 port=1 dbname=x";
  auto refused = open_pg(options);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, Errc::connection_lost);
  EXPECT_EQ(refused.error().message.find(options.password), std::string::npos);
}

// Inside a transaction, with and without a savepoint around each statement.
TEST(PgOpen, LostServerConnectionIsReportedAndReopens) {
  auto pg = PgDatabase::create();
  if (!pg) GTEST_SKIP() << "PostgreSQL not configured";
  PgOptions options;
  options.conninfo = pg->conninfo();
  for (bool savepoints : {false, true}) {
    SCOPED_TRACE(savepoints ? "statement savepoints" : "plain");
    auto victim = open_pg(options);
    auto killer = open_pg(options);
    ASSERT_TRUE(victim.ok() && killer.ok());
    auto pid = (*(*victim)->query_one("SELECT pg_backend_pid() AS pid"))->integer("pid");
    set_statement_savepoints(**victim, savepoints);
    ASSERT_TRUE((*victim)->begin().ok());
    terminate_session(**killer, pid);
    expect_lost_then_reopens(**victim);
  }
}

// A fresh PostgreSQL database and one connection to it; skipped without a server.
class PgStatementSavepoints : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pg_) GTEST_SKIP() << "PostgreSQL not configured";
    PgOptions options;
    options.conninfo = pg_->conninfo();
    auto c = open_pg(options);
    ASSERT_TRUE(c.ok()) << c.error().message;
    c_ = std::move(*c);
  }

  std::optional<PgDatabase> pg_ = PgDatabase::create();
  std::unique_ptr<Connection> c_;
};

// With statement savepoints on, a refused statement takes back only itself: what came before
// and after it in the transaction is committed. Each statement that succeeds costs one round
// trip, its savepoint and release going with it.
TEST_F(PgStatementSavepoints, RefusedStatementUndoesOnlyItselfInOneRoundTripEach) {
  Connection& conn = *c_;
  ASSERT_TRUE(conn.execute("CREATE TABLE sp_rows (id int PRIMARY KEY, name text)").ok());
  set_statement_savepoints(conn, true);
  ASSERT_TRUE(conn.begin().ok());
  const StatementCount before = statement_count();
  ASSERT_TRUE(conn.execute("INSERT INTO sp_rows (id, name) VALUES (?, ?)", {Value(1), Value("one")}).ok());
  const StatementCount after_one = statement_count();
  EXPECT_EQ(after_one.round_trips - before.round_trips, 1u);
  auto dup = conn.execute("INSERT INTO sp_rows (id, name) VALUES (?, ?)", {Value(1), Value("again")});
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().code, Errc::duplicate) << dup.error().message;
  auto bad = conn.query("SELECT no_such_column FROM sp_rows");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code, Errc::missing_column) << bad.error().message;
  ASSERT_TRUE(conn.execute("INSERT INTO sp_rows (id, name) VALUES (?, ?)", {Value(2), Value("two")}).ok());
  auto rows = conn.query("SELECT id, name FROM sp_rows ORDER BY id");
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  ASSERT_EQ(rows->size(), 2u);
  ASSERT_TRUE(conn.commit().ok());
  set_statement_savepoints(conn, false);
  auto kept = conn.query("SELECT name FROM sp_rows ORDER BY id");
  ASSERT_TRUE(kept.ok());
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ(kept->rows[0].text("name"), "one");
  EXPECT_EQ(kept->rows[1].text("name"), "two");
}

// Nested units on PostgreSQL: their savepoints go to the server with the next statement, and
// what a nested rollback or a refused statement takes back is exactly what it should.
TEST_F(PgStatementSavepoints, NestedUnitsKeepTheirMeaningWithFewerRoundTrips) {
  Connection& conn = *c_;
  ASSERT_TRUE(conn.execute("CREATE TABLE nest_rows (id int PRIMARY KEY)").ok());
  const char* insert = "INSERT INTO nest_rows (id) VALUES (?)";
  set_statement_savepoints(conn, true);
  const StatementCount before = statement_count();
  ASSERT_TRUE(conn.begin().ok());
  {
    auto kept = Transaction::begin(conn);
    ASSERT_TRUE(kept.ok());
    ASSERT_TRUE(conn.execute(insert, {Value(1)}).ok());
    ASSERT_TRUE(kept->commit().ok());
  }
  {
    auto undone = Transaction::begin(conn);
    ASSERT_TRUE(undone.ok());
    ASSERT_TRUE(conn.execute(insert, {Value(2)}).ok());
    ASSERT_TRUE(undone->rollback().ok());
  }
  EXPECT_EQ(conn.execute(insert, {Value(1)}).error().code, Errc::duplicate);
  {
    auto empty = Transaction::begin(conn);
    ASSERT_TRUE(empty.ok());
    ASSERT_TRUE(empty->commit().ok());
  }
  ASSERT_TRUE(conn.commit().ok());
  EXPECT_LE(statement_count().round_trips - before.round_trips, 6u);
  set_statement_savepoints(conn, false);
  auto rows = conn.query("SELECT id FROM nest_rows ORDER BY id");
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->rows[0].integer("id"), 1);
}

}  // namespace
}  // namespace vexra::platform::db
