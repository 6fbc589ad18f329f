// Opening and losing connections: failures are reported, never left silent.
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/db/pg_connection.h"
#include "platform/db/sqlite_connection.h"
#include "support/services.h"

namespace vexra::platform::db {
namespace {

using vexra::testing::PgDatabase;
using vexra::testing::TempDir;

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

TEST(PgOpen, LostServerConnectionIsReportedAndReopens) {
  auto pg = PgDatabase::create();
  if (!pg) GTEST_SKIP() << "PostgreSQL not configured";
  PgOptions options;
  options.conninfo = pg->conninfo();
  auto victim = open_pg(options);
  auto killer = open_pg(options);
  ASSERT_TRUE(victim.ok() && killer.ok());
  auto pid = (*(*victim)->query_one("SELECT pg_backend_pid() AS pid"))->integer("pid");
  ASSERT_TRUE((*victim)->begin().ok());
  ASSERT_TRUE((*killer)->query("SELECT pg_terminate_backend(?::int)", {pid}).ok());
  for (int i = 0; i < 100; ++i) {
    auto left = (*killer)->query("SELECT 1 FROM pg_stat_activity WHERE pid = ?::int", {pid});
    if (left && left->empty()) break;
    usleep(20000);
  }
  auto r = (*victim)->query("SELECT 1");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, Errc::connection_lost);
  EXPECT_FALSE((*victim)->is_open());
  EXPECT_EQ((*victim)->transaction_depth(), 0);
  ASSERT_TRUE((*victim)->open().ok());
  EXPECT_EQ((*(*victim)->query_one("SELECT 1 AS one"))->integer("one"), 1);
}

}  // namespace
}  // namespace vexra::platform::db
