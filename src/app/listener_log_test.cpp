#include "app/listener_log.h"

#include <gtest/gtest.h>

#include "app/server.h"
#include "support/signal.h"
#include "testing/test_env.h"

namespace vexra::app {
namespace {

// What a listener's handler threw reaches the log, written by the work thread.
TEST(ListenerLog, AFaultIsLoggedOnTheWorkThread) {
  WorkThread work;
  testing::TestEnv env;
  Server server{env};
  server.run.blnTesting = true;  // keeps the verbose rows
  log_from_listener(work, server, "Linkra listener", "POST /vexra/v1/request: database gone");
  // Events are served in order: once this read is answered the line is written.
  auto rows = work.request(EventKind::read, [&server] { return server.log.verbose_rows; });
  ASSERT_TRUE(testing::ready(rows));
  auto got = rows.get();
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ(got->front().second, "ER:LINKRA LISTENER:POST /VEXRA/V1/REQUEST: DATABASE GONE");
  work.stop();
}

}  // namespace
}  // namespace vexra::app
