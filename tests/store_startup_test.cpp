// A scheduled run of the built binary loads every setting of the server database without
// a failure and goes on to its job.

#include <gtest/gtest.h>

#include <filesystem>

#include "site.h"
#include "support/run_vexra.h"
#include "support/services.h"

namespace fs = std::filesystem;

namespace vexra {
namespace {

TEST(StoreStartup, CheckSubsRunLoadsEverySettingWithoutAFailure) {
  testing::TempDir dir;
  tools::SiteOptions o;
  o.root = dir.path();
  o.manager_password = "manager";
  ASSERT_TRUE(tools::create_site(o).ok());

  // A bare installation names no mail account: the check cannot log on (status 4).
  EXPECT_EQ(testing::run_vexra(dir.path(), {"[START=CHECKSUBS]", "[END=AUTO]"}), 4);

  std::string log;
  for (const auto& e : fs::directory_iterator(dir / "central")) {
    if (e.path().filename().string().rfind("VEXRALOG", 0) == 0) log += testing::read_file(e.path());
  }
  EXPECT_NE(log.find("Vexra Server Running from command line:CHECKSUBS"), std::string::npos) << log;
  EXPECT_EQ(log.find("ER:LOAD"), std::string::npos) << log;
  EXPECT_EQ(log.find("ER:READDVDEFAULTS"), std::string::npos) << log;
}

}  // namespace
}  // namespace vexra
