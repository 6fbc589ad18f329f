// Process entry: builds the real Env with the headless host, the Server context on it, and
// runs Main.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/server.h"
#include "app/startup.h"
#include "app/usage.h"
#include "core/status_log.h"
#include "platform/db/statement_count.h"
#include "platform/env/posix_env.h"
#include "platform/ui/host.h"

int main(int argc, char** argv) {
  using namespace vexra;
  // A mail's buffers (its bytes, decoded attachments, the workbook) are freed and allocated
  // again for every mail: with the allocator's default thresholds each round maps and unmaps
  // fresh pages, and the page faults cost more than the work. Below these sizes memory is
  // kept and reused; a very large attachment is still mapped and handed back at once.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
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
  const int status = app::Main(server);
  // For the benchmark, which reads the run's cost from outside.
  if (std::getenv("VEXRA_COUNT_STATEMENTS")) {
    const auto count = platform::db::statement_count();
    std::fprintf(stderr, "statements %llu round trips %llu\n", static_cast<unsigned long long>(count.statements),
                 static_cast<unsigned long long>(count.round_trips));
  }
  return status;
}
