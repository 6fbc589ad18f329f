// Process entry: builds the real Env with the headless host, the Server context on it, and
// runs Main.
#include <cstdio>
#include <iostream>

#include "app/server.h"
#include "app/startup.h"
#include "app/usage.h"
#include "core/status_log.h"
#include "platform/env/posix_env.h"
#include "platform/ui/host.h"

int main(int argc, char** argv) {
  using namespace vexra;
  if (auto status = app::answer_information_request(argc, argv, std::cout)) return *status;
  platform::ui::HeadlessHost host(nullptr);
  platform::PosixEnv env(host);
  app::Server server(env);
  // Boxes of an unattended run become error lines forced into the daily log.
  host.set_log([&server](const std::string& text) { core::log_error_line(server, text, true); });
  server.log.terminal = [](const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
  };
  server.run.command_line = app::join_command_line(argc, argv);
  return app::Main(server);
}
