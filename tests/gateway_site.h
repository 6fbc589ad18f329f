// The sample installation with a back office beside it: the fake back office answers the
// gateway of VEXRA.INI (schemas from the site's schema folder), the sample's e-submission and
// Planning Portal mail have been taken in, and the services are started as start-up starts
// them. On SQLite files, or on PostgreSQL.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/assembly.h"
#include "app/work_thread.h"
#include "core/server_settings.h"
#include "core/table_access.h"
#include "fake_backoffice/fake_backoffice.h"
#include "mail/mailbox_check.h"
#include "platform/db/sql.h"
#include "sample.h"
#include "store/doc_defaults.h"
#include "store/field_maps.h"
#include "store/general_settings.h"
#include "store/mail_client_settings.h"
#include "store/mailbox_settings.h"
#include "store/start_services.h"
#include "store/tracking_columns.h"
#include "store/templates.h"
#include "store/workflow_rules.h"
#include "support/server_fixture.h"
#include "tasks/gateway_connection.h"

namespace vexra::testing {

class GatewaySite : public ::testing::TestWithParam<bool> {
 protected:
  static constexpr const char* kToken = "gateway-test-token";

  void SetUp() override {
    if (GetParam()) {
      auto pg = PgDatabase::create();
      if (!pg) GTEST_SKIP() << "PostgreSQL not configured";
      pg_.emplace(std::move(*pg));
    }
    FakeBackOffice::Options o;
    o.token = kToken;
    o.schemas = f_.dir / "schemas";
    auto office = FakeBackOffice::start(o);
    ASSERT_TRUE(office.ok()) << office.error().message;
    office_ = std::move(*office);

    const auto mail = f_.dir / "mail";
    for (const char* box : {"submissions", "outbox"})
      for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(mail / box / sub);
    f_.make_site(pg_ ? &*pg_ : nullptr,
                 "[account Submissions]\nStoreUrl = maildir://" + (mail / "submissions").string() +
                     "\nTransportUrl = maildir://" + (mail / "outbox").string() +
                     "\nFromAddress = submissions@vexra.example\nDefault = yes\n"
                     "[gateway]\nUrl = " + office_->url() + "\nToken = " + kToken +
                     "\nTimeout = 1\nListen = 127.0.0.1:0\n");
    tools::SiteOptions site;
    site.root = f_.dir.path();
    site.manager_password = "manager";
    if (pg_) site.pg_conninfo = pg_->conninfo();
    auto seeded = tools::seed_sample_settings(site);
    ASSERT_TRUE(seeded.ok()) << seeded.error().message;
    auto made = tools::write_sample_mails(mail / "submissions", 1);
    ASSERT_TRUE(made.ok()) << made.error().message;

    auto& s = f_.server;
    store::LoadMailClientSettings(s);
    s.mail_client.VERBOSE = true;
    store::LoadAllTemplates(s);
    store::LoadGeneralSettings(s);
    store::subCheckSubLogPPRef(s);
    store::ReadDvDefaults(s);
    store::LoadConsoleMailSettings(s);
    store::LoadSubFields(s, s.store.SubFieldMap);
    store::LoadAttachFields(s, s.store.AttachFieldMap);
    store::LoadAllWorkflowRules(s);
    ASSERT_TRUE(core::LoadServerSettings(s, "SET").ok());
    // The back office's requests are served on the work thread, which is idle but for what a
    // test hands it; the test's own calls stand for work done between requests.
    s.work = &work_;
    store::StartServices(s);
    ASSERT_TRUE(app::start_gateway(s).ok());
    ASSERT_TRUE(s.tasks.gateway.blnLinkraOn);
    mail::subCheckMailBox(s, "SUBMISSION", app::mail_handlers(s));
    esub_ = sub_of("{DEMO0001}");
    portal_ = sub_of("{PP0001}");
    ASSERT_FALSE(esub_.empty());
    ASSERT_FALSE(portal_.empty());
    f_.host.verbose.clear();
  }

  void TearDown() override {
    tasks::stop_inbound(f_.server);
    if (HasFailure()) {
      for (const auto& line : f_.host.verbose) std::cerr << line << "\n";
    }
  }

  // Rows of a table of a key, optionally filtered by "WHERE ...".
  platform::db::Rows rows(const std::string& key, const std::string& table, const std::string& where = "",
                          const platform::db::Params& params = {}) {
    auto t = core::OpenDBTable(f_.server, table, key);
    EXPECT_TRUE(t.ok()) << table;
    if (!t) return {};
    auto r = t->conn().query("SELECT * FROM " + t->quoted() + (where.empty() ? "" : " WHERE " + where), params);
    EXPECT_TRUE(r.ok()) << table << ": " << (r.ok() ? "" : r.error().message);
    return r.ok() ? *r : platform::db::Rows{};
  }

  void exec(const std::string& key, const std::string& table, const std::string& sql,
            const platform::db::Params& params = {}) {
    auto t = core::OpenDBTable(f_.server, table, key);
    ASSERT_TRUE(t.ok()) << table;
    std::string text = sql;
    if (auto p = text.find("{T}"); p != std::string::npos) text.replace(p, 3, t->quoted());
    auto r = t->conn().execute(text, params);
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().message;
  }

  // One column of the one row a filter gives ("<no row>" when none).
  std::string value(const std::string& key, const std::string& table, const std::string& column,
                    const std::string& where, const platform::db::Params& params) {
    auto r = rows(key, table, where, params);
    if (r.empty()) return "<no row>";
    auto v = r[0].get(column);
    return v ? v->as_text() : "<no column>";
  }

  std::string sub_of(const std::string& tag) {
    return value("VEXRA", "SUBMISSIONLOG", "SUBID", "\"LGPREF\" = ?", {tag});
  }
  std::string bcref(const std::string& sub_id) {
    return value("VEXRA", "SUBMISSIONLOG", "BCREF", "\"SUBID\" = ?", {sub_id});
  }
  std::string app_no(const std::string& sub_id) {
    return value("VEXRA", "SUBDETAILS", "APPNO", "\"SUBID\" = ?", {sub_id});
  }
  // The register documents of a submission.
  platform::db::Rows documents(const std::string& sub_id) {
    return rows("MAIN", "NEWMAIN", "\"DVUSER1\" = ? ORDER BY \"DWGNO\"", {sub_id});
  }
  // The stored file of the submission's spreadsheet document.
  std::filesystem::path sheet_file(const std::string& sub_id) {
    for (const auto& d : documents(sub_id)) {
      if (d.get("DWGNO")->as_text() == sub_id + "/A") return stored(d);
    }
    return {};
  }
  // The stored file of a register row: the one its FILEDESC and EXT name.
  static std::filesystem::path stored(const platform::db::Row& doc) {
    return doc.get("FILEDESC")->as_text() + doc.get("EXT")->as_text();
  }

  bool logged(const std::string& part) const { return f_.verbose_has(part); }

  ServerFixture f_;
  std::optional<PgDatabase> pg_;
  std::unique_ptr<FakeBackOffice> office_;
  std::string esub_, portal_;
  app::WorkThread work_;  // last: stopped before the rest goes
};

}  // namespace vexra::testing
