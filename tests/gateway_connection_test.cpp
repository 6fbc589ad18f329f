// The gateway at start-up: on when the back office answers, off (with a log line, never a
// box) when it is absent or silent; and [START=UPDATEID] run as the scheduler runs it.
#include <gtest/gtest.h>

#include <fstream>

#include "fake_backoffice/fake_backoffice.h"
#include "fixtures/sample_maildir_site.h"
#include "platform/db/sqlite_connection.h"
#include "sample_mails.h"
#include "support/run_vexra.h"
#include "support/server_fixture.h"
#include "tasks/gateway_connection.h"

namespace vexra::tasks {
namespace {

namespace fs = std::filesystem;

// Fixture for gateway start-up. start() writes the gateway settings and runs GetLinkra on the
// fixture's server, and logged() looks for a substring in the daily log.
struct GatewayStart : ::testing::Test {
  // The token is fixed and the timeout is 2. Only the URL varies between calls, so each test can
  // call start() repeatedly on the same server.
  void start(const std::string& url) {
    f.server.installation.GatewayUrl = url;
    f.server.installation.GatewayToken = "back-office-token";
    f.server.installation.GatewayTimeout = 2;
    // Status cells are cleared first so the assertions see only what this start wrote. For
    // example, the first test expects exactly one {kGatewayStatusCell, "On"} entry.
    f.host.cells.clear();
    GetLinkra(f.server);
  }
  bool logged(const std::string& part) {
    return f.daily_log().find(part) != std::string::npos;
  }
  testing::ServerFixture f;
};

TEST_F(GatewayStart, OnWhenTheBackOfficeAnswers) {
  f.write_local_config();
  f.server.mail_client.LOGFILES = true;
  auto office = testing::FakeBackOffice::start({});
  ASSERT_TRUE(office.ok());
  start((*office)->url());
  EXPECT_TRUE(f.server.tasks.gateway.blnLinkraOn);
  // The whole cell vector is compared, so any extra cell write during start-up would fail this
  // check.
  EXPECT_EQ(f.host.cells, (std::vector<std::pair<int, std::string>>{{kGatewayStatusCell, "On"}}));
  EXPECT_TRUE(logged("GetLinkra:back office Fake back office answered"));
  // Made once: a second start greets again but keeps the identity it has.
  f.server.tasks.gateway.vxLinkra->identity.ProductName = "VexraServer";
  start((*office)->url());
  EXPECT_TRUE(f.server.tasks.gateway.blnLinkraOn);
  // The fake back office records every hello. Index 1 is the second start's greeting, carrying the
  // ProductName set above.
  ASSERT_EQ((*office)->hellos().size(), 2u);
  EXPECT_EQ((*office)->hellos()[1].ProductName, "VexraServer");
}

TEST_F(GatewayStart, OffWithoutABoxWhenAbsentOrSilent) {
  f.write_local_config();
  f.server.mail_client.LOGFILES = true;
  // With an empty URL no client is made (vxLinkra stays null), and the status cell ends "Off".
  start("");
  EXPECT_FALSE(f.server.tasks.gateway.blnLinkraOn);
  EXPECT_EQ(f.server.tasks.gateway.vxLinkra, nullptr);
  EXPECT_EQ(f.host.cells.back(), std::make_pair(kGatewayStatusCell, std::string("Off")));
  EXPECT_TRUE(logged("GetLinkra:no back-office gateway is configured; registration is off"));

  // Port 1 on loopback is expected to refuse. The failure line is upper-cased with an "ER:" prefix
  // and names the full hello URL.
  start("http://127.0.0.1:1");
  EXPECT_FALSE(f.server.tasks.gateway.blnLinkraOn);
  EXPECT_EQ(f.host.cells.back(), std::make_pair(kGatewayStatusCell, std::string("Off")));
  EXPECT_TRUE(logged("ER:GETLINKRA:HTTP://127.0.0.1:1/VEXRA/V1/HELLO: COULD NOT CONNECT: CONNECTION REFUSED"));

  // A non-HTTP scheme also leaves the gateway off. An empty boxes list shows that none of these
  // failures raised a box.
  start("imap://127.0.0.1:1/");
  EXPECT_FALSE(f.server.tasks.gateway.blnLinkraOn);
  EXPECT_TRUE(f.host.boxes.empty());
}

// The client is the Env's: a test's own client is greeted whatever the settings name, and
// an Env refusing the settings turns the gateway off as an unusable URL does.
struct ScriptedGateway : platform::gateway::Client {
  // Records the identity it was greeted with before deciding. So a failed greeting still counts,
  // which is why two hellos are expected after two starts.
  Result<std::string> hello() override {
    hellos.push_back(identity);
    if (!answers) return Error(Errc::connection_lost, "nobody there");
    return std::string("Scripted office");
  }
  platform::gateway::Request RequestFromSchema(const std::string&) override { return {}; }
  std::vector<std::string> schema_names() override { return {}; }
  int SendRequest(platform::gateway::Request&, int) override { return 0; }
  bool answers = true;
  std::vector<platform::gateway::Identity> hellos;
};

TEST_F(GatewayStart, TheClientComesFromTheEnv) {
  f.write_local_config();
  f.server.mail_client.LOGFILES = true;
  ScriptedGateway office;
  office.answers = false;
  // With the Env's slot set, this client is greeted even though the URL points at a refusing port.
  f.env.gateway_slot = &office;
  start("http://127.0.0.1:1");
  EXPECT_FALSE(f.server.tasks.gateway.blnLinkraOn);
  // The scripted error text reaches the log upper-cased under the same "ER:GETLINKRA:" prefix.
  EXPECT_TRUE(logged("ER:GETLINKRA:NOBODY THERE"));

  office.answers = true;
  start("http://127.0.0.1:1");
  EXPECT_TRUE(f.server.tasks.gateway.blnLinkraOn);
  // The gateway holds the Env's object itself, the same address as the scripted client.
  EXPECT_EQ(f.server.tasks.gateway.vxLinkra, &office);
  EXPECT_TRUE(logged("GetLinkra:back office Scripted office answered"));
  ASSERT_EQ(office.hellos.size(), 2u);
  EXPECT_EQ(office.hellos[1].ProductName, core::Server::kProductName);
}

// The scheduler's run: the sample installation with the back office beside it, a submission
// known to it as BC77, and [START=UPDATEID] moving it to BC78.
TEST(GatewayRun, UpdateIdOnTheSampleInstallation) {
  testing::TempDir dir;
  testing::FakeBackOffice::Options o;
  o.schemas = dir / "schemas";
  auto office = testing::FakeBackOffice::start(o);
  ASSERT_TRUE(office.ok());
  // The site is written before the INI is appended to. Appending keeps the sample's sections and
  // adds the [gateway] section after them.
  ASSERT_TRUE(testing::make_sample_maildir_site(dir.path()).ok());
  {
    std::ofstream ini(dir / "VEXRA.INI", std::ios::app);
    ini << "[gateway]\nUrl = " << (*office)->url() << "\nToken = " << o.token << "\n";
  }
  ASSERT_TRUE(tools::write_sample_mails(dir / "mail" / "submissions", 1).ok());
  // The first run takes the sample mail in, so a SUBMISSIONLOG row for {DEMO0001} exists to be
  // given BC77.
  ASSERT_EQ(testing::run_vexra(dir.path(), {"[START=CHECKSUBS]", "[END=AUTO]"}), 0);
  auto server_db = platform::db::open_sqlite(dir / "data" / "Vexra.mdb");
  ASSERT_TRUE(server_db.ok());
  // value_or(0) turns an execute error into 0, so a failure shows as a count mismatch. Exactly one
  // row must change.
  ASSERT_EQ((*server_db)->execute("UPDATE \"SUBMISSIONLOG\" SET \"BCREF\" = 'BC77' WHERE \"LGPREF\" = '{DEMO0001}'").value_or(0), 1);

  ASSERT_EQ(testing::run_vexra(dir.path(), {"[START=UPDATEID]", "[UPDATEIDFROM=BC77]", "[UPDATEIDTO=BC78]", "[END=AUTO]"}), 0);
  const std::string result = testing::read_file(dir / "local" / "UpdateResult.txt");
  // The result file starts with the result code; "-1 " followed by CRLF is what a successful
  // update writes.
  EXPECT_EQ(result.substr(0, 5), "-1 \r\n") << result;
  auto moved = (*server_db)->query("SELECT \"SUBID\" FROM \"SUBMISSIONLOG\" WHERE \"BCREF\" = 'BC78'");
  ASSERT_TRUE(moved.ok());
  ASSERT_EQ(moved->size(), 1u);
  auto reg = platform::db::open_sqlite(dir / "data" / "KRVDB.MDB");
  ASSERT_TRUE(reg.ok());
  // The register's documents are matched on DVUSER1 = SUBID. All five must carry the new ID in
  // DVUSER2.
  auto docs = (*reg)->query("SELECT \"DVUSER2\" FROM \"NEWMAIN\" WHERE \"DVUSER1\" = ?", {(*moved)[0].get("SUBID")->as_text()});
  ASSERT_TRUE(docs.ok());
  EXPECT_EQ(docs->size(), 5u);
  for (const auto& d : *docs) EXPECT_EQ(d.get("DVUSER2")->as_text(), "BC78");

  std::string log;
  for (const auto& e : fs::directory_iterator(dir / "central"))
    if (e.path().filename().string().rfind("VEXRALOG", 0) == 0) log += testing::read_file(e.path());
  EXPECT_NE(log.find("GetLinkra:back office Fake back office answered"), std::string::npos);
  EXPECT_EQ(log.find("NOT BUILT YET"), std::string::npos);
  EXPECT_NE(log.find("Request received via listener for an ID Update"), std::string::npos);
}

}  // namespace
}  // namespace vexra::tasks
