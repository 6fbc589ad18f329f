#include "prefill.h"

#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/schema.h"
#include "platform/db/catalog.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "site_db.h"

namespace vexra::bench {

namespace db = platform::db;

namespace {

// One database of the site; on PostgreSQL every key's tables are in the one database.
struct Database {
  std::unique_ptr<db::Connection> conn;
  std::map<std::string, long long> counts;  // table -> rows
};

Result<std::vector<std::string>> table_names(db::Connection& conn) {
  const bool lite = conn.dialect() == db::Dialect::sqlite;
  auto rows = conn.query(lite ? "SELECT name AS t FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"
                              : "SELECT table_name AS t FROM information_schema.tables WHERE table_schema = "
                                "current_schema() AND table_type = 'BASE TABLE'");
  VEXRA_TRY(rows);
  std::vector<std::string> names;
  for (const auto& r : *rows) names.push_back(r.text("t"));
  return names;
}

Status count_rows(Database& d) {
  auto names = table_names(*d.conn);
  VEXRA_TRY(names);
  d.counts.clear();
  for (const auto& t : *names) {
    auto n = d.conn->query("SELECT COUNT(*) AS n FROM " + db::quote_ident(t));
    VEXRA_TRY(n);
    d.counts[t] = n->rows.at(0).integer("n");
  }
  return ok_status();
}

// The value of one column in copy n.c of a row: texts carry "~<c>" at their end, cut to fit.
std::string copied_value(const db::ColumnInfo& c) {
  const std::string col = db::quote_ident(c.name);
  const bool text = c.type == db::ColType::text || c.type == db::ColType::memo;
  // Too narrow for "~100000": left as it is (codes such as a revision).
  if (!text || (c.type == db::ColType::text && c.size > 0 && c.size < 10)) return col;
  const std::string kept = c.type == db::ColType::text && c.size > 0
                               ? "SUBSTR(CAST(" + col + " AS TEXT), 1, " + std::to_string(c.size) +
                                     " - LENGTH('~' || n.c))"
                               : "CAST(" + col + " AS TEXT)";
  return "CASE WHEN " + col + " IS NULL OR " + col + " = '' THEN CAST(" + col + " AS TEXT) ELSE " + kept +
         " || '~' || n.c END";
}

Result<long long> copy_rows(db::Connection& conn, const std::string& table, long long copies) {
  auto columns = db::Catalog(conn).columns(table);
  VEXRA_TRY(columns);
  std::string names, values;
  for (const auto& c : *columns) {
    if (c.autonumber()) continue;  // the engine numbers the copies
    names += (names.empty() ? "" : ", ") + db::quote_ident(c.name);
    values += (values.empty() ? "" : ", ") + copied_value(c);
  }
  auto n = conn.execute("WITH RECURSIVE n(c) AS (SELECT 1 UNION ALL SELECT c + 1 FROM n WHERE c < " +
                        std::to_string(copies) + ") INSERT INTO " + db::quote_ident(table) + " (" + names +
                        ") SELECT " + values + " FROM " + db::quote_ident(table) + " CROSS JOIN n");
  if (!n) return Error{n.error().code, table + ": " + n.error().message};
  return *n;
}

// The tables that stand for an index (a table of keys kept by triggers): they fill themselves.
bool index_table(const std::string& table) {
  for (const auto& schema : app::system_schema().databases()) {
    for (const auto& t : schema.tables) {
      for (const auto& ix : t.indexes) {
        const std::string name = platform::text::ascii_upper(ix.name);
        if (ix.custom() && platform::text::ascii_upper(table).ends_with(name)) return true;
      }
    }
  }
  return false;
}

}  // namespace

Result<PrefillReport> prefill_site(const tools::SiteOptions& site, long long rows,
                                   const std::function<Status()>& seed_run) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<Database> dbs;
  for (const char* key : {"MAIN", "VEXRA"}) {
    if (!site.pg_conninfo.empty() && !dbs.empty()) break;  // one database for every key
    auto conn = tools::open_site_db(site, key);
    VEXRA_TRY(conn);
    dbs.push_back(Database{std::move(*conn), {}});
  }
  for (auto& d : dbs) VEXRA_TRY(count_rows(d));
  VEXRA_TRY(seed_run());

  PrefillReport report;
  for (auto& d : dbs) {
    const auto before = d.counts;
    VEXRA_TRY(count_rows(d));
    auto tx = db::Transaction::begin(*d.conn);
    VEXRA_TRY(tx);
    for (const auto& [table, now] : d.counts) {
      auto was = before.find(table);
      if (now == 0 || was == before.end() || was->second >= now || index_table(table)) continue;
      const long long copies = rows / now - 1;
      if (copies < 1) continue;
      auto added = copy_rows(*d.conn, table, copies);
      VEXRA_TRY(added);
      ++report.tables;
      report.rows += *added;
    }
    VEXRA_TRY(tx->commit());
    if (d.conn->dialect() == db::Dialect::postgres) {
      VEXRA_TRY(d.conn->execute("VACUUM ANALYZE"));
      // Written out now, not by the server's checkpointer during the timed run (a superuser's
      // right: without it the checkpoint comes when it comes).
      ignore_failure(d.conn->execute("CHECKPOINT"), "the statistics are what matters");
    }
  }
  dbs.clear();  // SQLite moves its write-ahead log into the files when the last connection closes
  // A register years old is on the disk, not in dirty pages that the timed run would wait for.
  sync();
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return report;
}

}  // namespace vexra::bench
