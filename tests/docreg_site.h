// An installation on SQLite files or on PostgreSQL (the test's parameter), for the
// document-register tests, with small helpers to put fixture rows in place. The register's
// own tests run it on the register's server (DocregSite); a test of a higher layer that
// works on register rows gives its own fixture.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/table_access.h"
#include "platform/db/sql.h"
#include "support/docreg_fixture.h"
#include "support/fixture_rows.h"

namespace vexra::testing {

template <class Fixture>
class DocregSiteOn : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      auto created = PgDatabase::create();
      if (!created) GTEST_SKIP() << "PostgreSQL not configured";
      pg_.emplace(std::move(*created));
    }
    f_.make_site(pg_ ? &*pg_ : nullptr);
  }

  auto& server() { return f_.server; }

  // Runs one statement on a table of a key; "{T}" in the text stands for the table.
  void exec(const std::string& key, const std::string& table, const std::string& sql,
            const platform::db::Params& params = {}) {
    auto t = core::OpenDBTable(f_.server, table, key);
    ASSERT_TRUE(t.ok()) << t.error().message;
    auto r = t->conn().execute(with_table(sql, t->quoted()), params);
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().message;
  }

  platform::db::Rows rows(const std::string& key, const std::string& table, const std::string& sql,
                          const platform::db::Params& params = {}) {
    auto t = core::OpenDBTable(f_.server, table, key);
    EXPECT_TRUE(t.ok()) << t.error().message;
    if (!t) return {};
    auto r = t->conn().query(with_table(sql, t->quoted()), params);
    EXPECT_TRUE(r.ok()) << sql << ": " << r.error().message;
    return r.ok() ? *r : platform::db::Rows{};
  }

  // Inserts one row given as column/value pairs.
  void insert(const std::string& key, const std::string& table,
              const std::vector<std::pair<std::string, platform::db::Value>>& values) {
    auto [sql, params] = insert_statement("{T}", values);
    exec(key, table, sql, params);
  }

  // Closes the connections so that forked children open their own.
  void close_connections() {
    if (f_.server.db.sql) f_.server.db.sql->close();
    for (auto& [key, conn] : f_.server.db.keys) {
      if (conn) conn->close();
    }
  }

  static std::string with_table(std::string sql, const std::string& quoted) {
    for (auto p = sql.find("{T}"); p != std::string::npos; p = sql.find("{T}")) sql.replace(p, 3, quoted);
    return sql;
  }

  std::optional<PgDatabase> pg_;
  Fixture f_;
};

using DocregSite = DocregSiteOn<DocregFixture>;

}  // namespace vexra::testing

#define DOCREG_ENGINES(Suite)                                                  \
  INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(false, true),     \
                           [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; })
