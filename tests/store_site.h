// A scratch installation on SQLite (parameter false) or PostgreSQL (true) for the tests of
// the server database's settings and logs, with helpers to put rows in and read them back.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/table_access.h"
#include "platform/db/catalog.h"
#include "platform/db/sql.h"
#include "support/server_fixture.h"
#include "support/fixture_rows.h"

namespace vexra::testing {

class StoreSite : public ::testing::TestWithParam<bool> {
 protected:
  using Fields = std::vector<std::pair<std::string, platform::db::Value>>;

  void SetUp() override {
    if (GetParam()) {
      pg_.emplace(PgDatabase::create());
      if (!*pg_) GTEST_SKIP() << "PostgreSQL not configured";
    }
    f.make_site(pg_ && *pg_ ? &**pg_ : nullptr);
    f.server.mail_client.LOGFILES = true;
    f.server.environment["TMPDIR"] = (f.dir / "tmp").string();
    // The tests put in the counter rows they need.
    run("COUNTERS", "DELETE FROM {T}");
  }

  core::TableAccess table(const std::string& name) {
    auto t = core::OpenDBTable(f.server, name, "VEXRADB");
    if (!t.ok()) throw std::runtime_error(t.error().message);
    return std::move(*t);
  }

  void insert(const std::string& name, const Fields& fields) {
    auto t = table(name);
    auto [sql, values] = insert_statement(t.quoted(), fields);
    auto n = t.conn().execute(sql, values);
    if (!n.ok()) throw std::runtime_error(n.error().message);
  }

  // Runs sql with "{T}" standing for the table's quoted name.
  void run(const std::string& name, std::string sql, const platform::db::Params& params = {}) {
    auto t = table(name);
    sql.replace(sql.find("{T}"), 3, t.quoted());
    auto n = t.conn().execute(sql, params);
    if (!n.ok()) throw std::runtime_error(n.error().message);
  }

  platform::db::Rows rows(const std::string& name, const std::string& order_by = "") {
    auto t = table(name);
    std::string sql = "SELECT * FROM " + t.quoted();
    if (!order_by.empty()) sql += " ORDER BY " + platform::db::quote_ident(order_by);
    auto r = t.conn().query(sql);
    if (!r.ok()) throw std::runtime_error(r.error().message);
    return std::move(*r);
  }

  bool has_column(const std::string& name, const std::string& column) {
    auto t = table(name);
    auto r = platform::db::Catalog(t.conn()).column_exists(t.table(), column);
    return r.ok() && *r;
  }

  // The daily log's error lines that start with `prefix` (in capitals, as logged).
  int error_lines(const std::string& prefix) {
    std::string log = f.daily_log(), needle = "ER:" + prefix;
    int n = 0;
    for (size_t p = log.find(needle); p != std::string::npos; p = log.find(needle, p + 1)) ++n;
    return n;
  }

  std::optional<std::optional<PgDatabase>> pg_;
  ServerFixture f;
};

inline std::string engine_name(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "PostgreSQL" : "SQLite";
}

}  // namespace vexra::testing
