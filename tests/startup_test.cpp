// The built binary run as a scheduler would run it, against a scratch installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/instance_lock.h"
#include "site.h"
#include "support/run_vexra.h"
#include "support/services.h"

namespace fs = std::filesystem;

namespace vexra {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct Installation {
  TempDir dir;
  Installation(bool with_server_db = true) {
    tools::SiteOptions o;
    o.root = dir.path();
    o.manager_password = "manager";
    auto st = tools::create_site(o);
    if (!st.ok()) throw std::runtime_error(st.error().message);
    if (!with_server_db) fs::remove(dir / "data" / "Vexra.mdb");
  }
  int run(const std::vector<std::string>& args) { return testing::run_vexra(dir.path(), args); }
  std::string log() {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir / "central")) {
      if (e.path().filename().string().rfind("VEXRALOG", 0) == 0) all += read_file(e.path());
    }
    return all;
  }
};

size_t pos(const std::string& text, const std::string& what) { return text.find(what); }

TEST(Startup, CheckSubsRunLogsStartUpInOrderAndEnds) {
  Installation inst;
  EXPECT_EQ(inst.run({"[START=CHECKSUBS]", "[END=AUTO]"}), 0);
  std::string log = inst.log();
  auto a = pos(log, "Starting for user:scheduler");
  auto b = pos(log, "Vexra Server Running from command line:CHECKSUBS");
  ASSERT_NE(a, std::string::npos) << log;
  ASSERT_NE(b, std::string::npos) << log;
  EXPECT_LT(a, b);
  EXPECT_EQ(log.rfind("Vexra Server Log File ", 0), 0u);
}

TEST(Startup, LowerCaseStartIsCommandLineModeWithoutAJob) {
  Installation inst;
  EXPECT_EQ(inst.run({"[START=checksubs]", "[END=auto]"}), 0);
  std::string log = inst.log();
  EXPECT_NE(pos(log, "Vexra Server Running from command line:checksubs"), std::string::npos) << log;
  EXPECT_EQ(pos(log, "Request to start in manual mode"), std::string::npos);
  EXPECT_EQ(pos(log, "SUBCHECKMAILBOX"), std::string::npos) << "no job may be dispatched";
  EXPECT_FALSE(fs::exists(inst.dir / "local" / "CLOSE.DAT"));
}

TEST(Startup, SecondInstanceIsRefused) {
  Installation inst;
  auto lock = core::InstanceLock::acquire(inst.dir / "vexra.lock");
  ASSERT_TRUE(lock.ok());
  EXPECT_EQ(inst.run({"[START=CHECKSUBS]", "[END=AUTO]"}), 2);
  std::string log = inst.log();
  EXPECT_NE(pos(log, "Vexra Server Couldnt run as it was already running"), std::string::npos) << log;
  EXPECT_EQ(pos(log, "Running from command line"), std::string::npos);
}

TEST(Startup, StartWithoutClosingBracketIsIgnoredAndRunsManualMode) {
  Installation inst;
  // Manual mode needs the sign-in, which no unattended run can give: the run ends with 3.
  EXPECT_EQ(inst.run({"[START=CHECKSUBS", "[END=AUTO]"}), 3);
  std::string log = inst.log();
  EXPECT_NE(pos(log, "ER:ERROR FINDING RUNVALUE"), std::string::npos) << log;
  std::string close = read_file(inst.dir / "local" / "CLOSE.DAT");
  EXPECT_NE(close.find("\nCommand Line =[START=CHECKSUBS [END=AUTO]=\n"), std::string::npos) << close;
}

TEST(Startup, MissingServerDatabaseEndsTheRun) {
  Installation inst(false);
  EXPECT_EQ(inst.run({"[START=CHECKSUBS]", "[END=AUTO]"}), 1);
  EXPECT_NE(pos(inst.log(), "MAIN VEXRA DATABASE MISSING"), std::string::npos) << inst.log();
}

TEST(Startup, LogfilesFalseKeepsOnlyForcedLines) {
  Installation inst;
  EXPECT_EQ(inst.run({"[START=CHECKSUBS]", "[END=AUTO]", "[LOGFILES=FALSE]"}), 0);
  std::string log = inst.log();
  EXPECT_NE(pos(log, "Starting for user:"), std::string::npos);
  EXPECT_EQ(pos(log, "Running from command line"), std::string::npos) << log;
}

}  // namespace
}  // namespace vexra
