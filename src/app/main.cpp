// Process entry: builds the real Env with its host (headless for a START job, the web console
// for a manual start), the Server context on it, and runs Main.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/command_line.h"
#include "app/console_web.h"
#include "app/queued_host.h"
#include "app/server.h"
#include "app/startup.h"
#include "app/usage.h"
#include "app/work_thread.h"
#include "core/run_options.h"
#include "core/status_log.h"
#include "platform/db/statement_count.h"
#include "platform/env/posix_env.h"
#include "platform/ui/host.h"

namespace {

using namespace vexra;

void to_stderr(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
}

int run_headless(const std::string& command_line) {
  platform::ui::HeadlessHost host(nullptr);
  platform::PosixEnv env(host);
  app::Server server(env);
  // Boxes of an unattended run become error lines forced into the daily log.
  host.set_log([&server](const std::string& text) { core::log_error_line(server, text, true); });
  server.log.terminal = to_stderr;
  server.run.command_line = command_line;
  const int status = app::Main(server);
  // For the benchmark, which reads the run's cost from outside.
  if (std::getenv("VEXRA_COUNT_STATEMENTS")) {
    const auto count = platform::db::statement_count();
    std::fprintf(stderr, "statements %llu round trips %llu\n", static_cast<unsigned long long>(count.statements),
                 static_cast<unsigned long long>(count.round_trips));
  }
  return status;
}

int run_manual(const std::string& command_line) {
  app::WorkThread work;
  app::QueuedHost host(work);
  platform::PosixEnv env(host);
  app::Server server(env);
  server.log.terminal = to_stderr;
  server.run.command_line = command_line;
  app::ConsoleWeb console(server, work, host);
  server.console = &console;
  const int status = app::Main(server, work);
  server.console = nullptr;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A mail's buffers (its bytes, decoded attachments, the workbook) are freed and allocated
  // again for every mail: with the allocator's default thresholds each round maps and unmaps
  // fresh pages, and the page faults cost more than the work. Below these sizes memory is
  // kept and reused; a very large attachment is still mapped and handed back at once.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // Under that threshold a thread's arena keeps the free memory at its top for good, and
  // malloc_trim does not reach it. By default each listener thread of a flood of connections
  // may get an arena of its own (up to eight per core): answers to a console page polling
  // meanwhile left a state answer's worth in each of dozens of them. The work thread and the
  // mail readers need no more than these.
  mallopt(M_ARENA_MAX, 8);
  if (auto status = app::answer_information_request(argc, argv, std::cout)) return *status;
  // A typo must never turn a scheduled run into a manual start that waits for an operator.
  auto checked = app::check_command_line(app::join_command_line(argc, argv));
  if (!checked.ok()) {
    to_stderr("vexra: " + checked.error().message);
    return app::kExitFatal;
  }
  const std::string& command_line = *checked;
  auto start = core::get_run_value(command_line, "START");
  // No START job: the operator works in the console.
  if (start.ok() && start->empty()) return run_manual(command_line);
  return run_headless(command_line);
}
