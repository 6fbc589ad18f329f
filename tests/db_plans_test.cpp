// What the jobs ask of the databases, read through the plan of every statement they run: a
// submission on either road, a tracking reply and the task list must not cost more as the
// register, the logs and the submissions grow, so none of their statements may scan a table
// that grows. The jobs run in this process on the sample installation (Maildir over SQLite,
// or over PostgreSQL), each statement is recorded as it is given to the database, and each is
// explained afterwards with the values it ran with: on PostgreSQL with sequential scans
// disabled, so that a scan left in the plan is one that no index can spare.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <set>

#include "app/server.h"
#include "app/startup.h"
#include "platform/db/connection.h"
#include "platform/db/sql.h"
#include "platform/db/sqlite_connection.h"
#include "platform/db/statement_count.h"
#include "platform/env/posix_env.h"
#include "platform/text/case.h"
#include "platform/ui/host.h"
#include "sample.h"
#include "sample_mails.h"
#include "site.h"
#include "site_db.h"
#include "support/services.h"

namespace fs = std::filesystem;

namespace vexra {
namespace {

namespace db = platform::db;
using platform::text::ascii_upper;

// Tables that hold settings and definitions: they do not grow with the work, and the jobs
// read some of them whole. The task list is read whole too: a done task leaves it.
const std::set<std::string> kFixedTables = {
    "GENERALSETTINGS", "EMAILSETTINGS", "COUNTERS",   "TEMPLATES",   "SUBMAP",     "ATTACHMAP",
    "DVMAINDEFAULTS",  "WORKFLOWRULES", "TRACKINGCOLUMNS", "COUNTERTBL", "SERVERSETTINGS", "NAMESTBL",
    "GROUPTABLE",      "SECPROJECT",    "SECURITYTBL", "WORKFLOWS",   "WORKFLOWPATHS", "REGISTERS",
    "DRGTYPETBL",      "CUSTOMERTBL",   "PROJECTBL",   "DATASET2K",   "APPSTABLE",  "TASKLIST"};

struct Statement {
  std::string target;  // the database it ran on
  std::string sql;
  db::Params params;
};

bool reads_rows(const std::string& sql) {
  const std::string head = ascii_upper(sql.substr(0, 7));
  if (head.rfind("SELECT", 0) != 0 && head.rfind("UPDATE", 0) != 0 && head.rfind("DELETE", 0) != 0 &&
      head.rfind("INSERT", 0) != 0 && head.rfind("WITH", 0) != 0) {
    return false;
  }
  const std::string upper = ascii_upper(sql);
  // The catalog's own reads, and the empty read that only names a table's columns.
  for (const char* skip : {"SQLITE_MASTER", "SQLITE_SCHEMA", "PG_CATALOG", "PG_CLASS", "PG_TYPE", "PG_ATTRIBUTE",
                           "INFORMATION_SCHEMA", "PG_INDEXES", "WHERE 1 = 0", "PRAGMA", "_VXNEW"}) {
    if (upper.find(skip) != std::string::npos) return false;
  }
  return upper.find(" FROM ") != std::string::npos || head.rfind("UPDATE", 0) == 0;
}

class Plans : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (const char* was = std::getenv("RUDDISK")) ruddisk_ = was;
    if (GetParam()) {
      auto pg = testing::PgDatabase::create();
      if (!pg) GTEST_SKIP() << "PostgreSQL not configured";
      pg_.emplace(std::move(*pg));
      site_.pg_conninfo = pg_->conninfo();
    }
    site_.root = dir_.path();
    site_.manager_password = "manager";
    const fs::path mail = site_.root / "mail";
    std::string ini;
    const char* boxes[][2] = {{"Submissions", "submissions"}, {"Tracking", "tracking"}, {"Information", "information"}};
    for (const auto& [account, box] : boxes) {
      for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(mail / box / sub);
      ini += std::string("[account ") + account + "]\nStoreUrl = maildir://" + (mail / box).string() +
             "\nTransportUrl = maildir://" + (mail / "outbox").string() + "\nFromAddress = " + box +
             "@vexra.example\n" + (std::string(box) == "submissions" ? "Default = yes\n" : "") + "\n";
    }
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(mail / "outbox" / sub);
    site_.extra_ini = ini;
    ASSERT_TRUE(tools::create_site(site_).ok());
    ASSERT_TRUE(tools::seed_sample_settings(site_).ok());
    setenv("RUDDISK", site_.root.c_str(), 1);
  }

  void TearDown() override {
    db::observe_statements(nullptr);
    if (ruddisk_) setenv("RUDDISK", ruddisk_->c_str(), 1);
    else unsetenv("RUDDISK");
  }

  // Runs one job of the server in this process, recording what it asks of its databases.
  void run_job(const std::string& job) {
    db::observe_statements([this](db::Connection& conn, std::string_view sql, const db::Params& params) {
      std::string text(sql);
      if (!reads_rows(text)) return;
      seen_.emplace(conn.target() + "\n" + text, Statement{conn.target(), text, params});
    });
    platform::ui::HeadlessHost host(nullptr);
    platform::PosixEnv env(host);
    app::Server server(env);
    server.run.command_line = "[START=" + job + "] [END=AUTO]";
    EXPECT_EQ(app::Main(server), 0) << job;
    db::observe_statements(nullptr);
  }

  // The tables a plan scans whole that are not fixed, one line per finding.
  std::vector<std::string> scans(const Statement& s) {
    auto conn = connection_for(s.target);
    if (!conn) return {"no connection to " + s.target};
    std::vector<std::string> found;
    if (conn->dialect() == db::Dialect::sqlite) {
      auto plan = conn->query("EXPLAIN QUERY PLAN " + s.sql, s.params);
      if (!plan) return {"cannot explain: " + plan.error().message};
      for (const auto& row : *plan) {
        const std::string detail = row.text("detail");
        if (detail.rfind("SCAN ", 0) != 0) continue;
        const std::string table = ascii_upper(detail.substr(5, detail.find(' ', 5) - 5));
        const auto using_index = detail.find(" INDEX ");
        const bool partial = using_index != std::string::npos &&
                             partial_indexes(*conn).count(ascii_upper(detail.substr(using_index + 7)));
        if (tables_of(*conn).count(table) && !kFixedTables.count(table) && !partial) found.push_back(detail);
      }
      return found;
    }
    auto plan = conn->query("EXPLAIN (FORMAT JSON) " + s.sql, s.params);
    if (!plan) return {"cannot explain: " + plan.error().message};
    walk(*conn, nlohmann::json::parse(plan->rows.at(0).text("QUERY PLAN"))[0]["Plan"], found);
    return found;
  }

  void walk(db::Connection& conn, const nlohmann::json& node, std::vector<std::string>& found) {
    const std::string type = node.value("Node Type", "");
    // A key's tables are stored with its suffix ("COUNTERS-VEXRA").
    std::string table = ascii_upper(node.value("Relation Name", ""));
    table = table.substr(0, table.find('-'));
    const bool whole = type == "Seq Scan" ||
                       ((type == "Index Scan" || type == "Index Only Scan") && !node.contains("Index Cond") &&
                        !partial_indexes(conn).count(ascii_upper(node.value("Index Name", ""))));
    if (whole && !table.empty() && !kFixedTables.count(table)) found.push_back(type + " on " + table);
    if (node.contains("Plans")) {
      for (const auto& child : node["Plans"]) walk(conn, child, found);
    }
  }

  // Indexes of some rows only (a WHERE of their own): reading one whole reads only those.
  const std::set<std::string>& partial_indexes(db::Connection& conn) {
    auto& names = partial_[conn.target()];
    if (names.empty()) {
      const bool lite = conn.dialect() == db::Dialect::sqlite;
      auto rows = conn.query(lite ? "SELECT name AS n FROM sqlite_master WHERE type = 'index' AND sql LIKE '% WHERE %'"
                                  : "SELECT indexname AS n FROM pg_indexes WHERE indexdef LIKE '% WHERE %'");
      if (rows) {
        for (const auto& r : *rows) names.insert(ascii_upper(r.text("n")));
      }
    }
    return names;
  }

  // A connection of our own to the database a statement ran on (SQLite: the same file).
  db::Connection* connection_for(const std::string& target) {
    auto it = connections_.find(target);
    if (it != connections_.end()) return it->second.get();
    // The desktop database is a file in either mode.
    auto c = fs::exists(target) ? db::open_sqlite(target) : tools::open_site_db(site_, "MAIN");
    if (!c) return nullptr;
    if ((*c)->dialect() == db::Dialect::postgres) {
      EXPECT_TRUE((*c)->execute("SET enable_seqscan = off").ok());
    }
    return (connections_[target] = std::move(*c)).get();
  }

  void exec(const std::string& key, const std::string& sql, const db::Params& params = {}) {
    auto c = tools::open_site_db(site_, key);
    ASSERT_TRUE(c.ok()) << c.error().message;
    auto r = (*c)->execute(sql, params);
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().message;
  }
  std::string table(const std::string& key, const std::string& name) {
    return db::quote_ident(tools::site_table_name(site_, key, name));
  }

  const std::set<std::string>& tables_of(db::Connection& conn) {
    auto& names = tables_[conn.target()];
    if (names.empty()) {
      auto rows = conn.query("SELECT name FROM sqlite_master WHERE type = 'table'");
      if (rows) {
        for (const auto& r : *rows) names.insert(ascii_upper(r.text("name")));
      }
    }
    return names;
  }

  testing::TempDir dir_;
  std::optional<std::string> ruddisk_;
  std::optional<testing::PgDatabase> pg_;
  tools::SiteOptions site_;
  std::map<std::string, Statement> seen_;
  std::map<std::string, std::unique_ptr<db::Connection>> connections_;
  std::map<std::string, std::set<std::string>> tables_, partial_;
};

TEST_P(Plans, NoJobScansATableThatGrows) {
  const fs::path mail = site_.root / "mail";
  tools::SampleMailOptions mails;
  ASSERT_TRUE(tools::write_sample_mails(mail / "submissions", 4, mails).ok());
  run_job("CHECKSUBS");
  // A tracking request about the first submission, in the Tracking Inbox.
  mails.first = 1;
  ASSERT_TRUE(tools::write_sample_mails(mail / "tracking", 1, mails).ok());
  run_job("CHECKTRACKING");
  // A result and a payment request for the first submission.
  exec("VEXRA", "INSERT INTO " + table("VEXRA", "TASKLIST") +
                    " (\"TASKID\", \"SUBID\", \"TASKTYPE\", \"TASKSUBTYPE\") SELECT '1', MIN(\"SUBID\"), "
                    "'RESULT', 'APPROVED' FROM " + table("VEXRA", "SUBMISSIONLOG"));
  exec("VEXRA", "INSERT INTO " + table("VEXRA", "TASKLIST") +
                    " (\"TASKID\", \"SUBID\", \"TASKTYPE\") SELECT '2', MIN(\"SUBID\"), 'PAYMENT' FROM " +
                    table("VEXRA", "SUBMISSIONLOG"));
  exec("VEXRA", "INSERT INTO " + table("VEXRA", "PAYREQUESTLOG") +
                    " (\"LGP_SUBID\", \"PAYMENTUNIQUEID\", \"CLIENTNAME\", \"CLIENTEMAIL\", \"PAYMENTNAME\", "
                    "\"PAYMENTVALUE\", \"REQUESTDATE\", \"PROCESSSTATUS\") SELECT MIN(\"SUBID\"), 'P-1', 'Ann Lee', "
                    "'payer@example.org', 'Plan fee', 206, ?, 'NEW' FROM " + table("VEXRA", "SUBMISSIONLOG"),
       {db::DateTime{2026, 3, 1, 0, 0, 0}});
  run_job("CHECKTASK");
  ASSERT_GT(seen_.size(), 20u) << "the jobs ran no statements worth the name";

  std::vector<std::string> findings;
  for (const auto& [id, s] : seen_) {
    for (const auto& scan : scans(s)) findings.push_back(scan + "\n    in " + s.sql);
  }
  std::string all;
  for (const auto& f : findings) all += f + "\n";
  EXPECT_TRUE(findings.empty()) << findings.size() << " whole scans:\n" << all;
}

INSTANTIATE_TEST_SUITE_P(Engines, Plans, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
}  // namespace vexra
