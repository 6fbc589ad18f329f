// vexra-fake-backoffice: a back office to run beside the server (demo and tests).
//
//   vexra-fake-backoffice [--listen HOST:PORT] [--token TOKEN] --schemas DIR
//                         [--result CODE] [--delay-ms N] [--app-no-prefix P]
//       answers until stopped (SIGINT, SIGTERM); prints its URL first and one line per call.
//   vexra-fake-backoffice update-id --to http://HOST:PORT [--token TOKEN] OLD_ID NEW_ID
//       sends the server an ID update (request kind 3) and prints the result code.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fake_backoffice/fake_backoffice.h"
#include "platform/gateway/result_codes.h"

namespace {

// Written only by the signal handler and read by the main loop; a volatile sig_atomic_t is the
// type a handler may safely set.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

// Exit status 2 marks wrong arguments, apart from 1 for a back office that cannot start or a send
// that fails.
int usage() {
  std::fprintf(stderr,
               "usage: vexra-fake-backoffice [--listen HOST:PORT] [--token T] --schemas DIR [--result CODE]"
               " [--delay-ms N] [--app-no-prefix P]\n"
               "       vexra-fake-backoffice update-id --to URL [--token T] OLD_ID NEW_ID\n");
  return 2;
}

int update_id(int argc, char** argv) {
  std::string to, token = vexra::testing::FakeBackOffice::Options().token;
  std::vector<std::string> ids;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--to") && i + 1 < argc) to = argv[++i];
    else if (!std::strcmp(argv[i], "--token") && i + 1 < argc) token = argv[++i];
    else ids.push_back(argv[i]);
  }
  if (to.empty() || ids.size() != 2) return usage();
  auto result = vexra::testing::FakeBackOffice::send_request(
      to, token, vexra::platform::gateway::kIdUpdateRequest, {{"SubID", ids[0]}, {"APPNO", ids[1]}});
  if (!result) {
    std::fprintf(stderr, "vexra-fake-backoffice: %s\n", result.error().message.c_str());
    return 1;
  }
  // Any result code the server gives, success or not, exits 0; only a send that gets no result
  // exits 1.
  std::printf("%d\n", *result);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The subcommand is checked before option parsing, since its options differ.
  if (argc > 1 && !std::strcmp(argv[1], "update-id")) return update_id(argc, argv);
  vexra::testing::FakeBackOffice::Options o;
  // Replaces the default port 0 with a fixed port, so the demo's URL is known unless --listen is
  // given.
  o.listen = "127.0.0.1:8480";
  vexra::testing::FakeReply reply;
  for (int i = 1; i < argc; ++i) {
    // Whether an argument follows; a flag in last place has no value and falls through to usage.
    // --result and --delay-ms go through atoi, so text that is not a number gives 0.
    const bool value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--listen") && value) o.listen = argv[++i];
    else if (!std::strcmp(argv[i], "--token") && value) o.token = argv[++i];
    else if (!std::strcmp(argv[i], "--schemas") && value) o.schemas = argv[++i];
    else if (!std::strcmp(argv[i], "--result") && value) reply.result = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--delay-ms") && value) reply.delay = std::chrono::milliseconds(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--app-no-prefix") && value) o.app_no_prefix = argv[++i];
    else return usage();
  }
  if (o.schemas.empty()) return usage();
  auto office = vexra::testing::FakeBackOffice::start(o);
  if (!office) {
    std::fprintf(stderr, "vexra-fake-backoffice: %s\n", office.error().message.c_str());
    return 1;
  }
  (*office)->reply_with(reply);
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  // The flush makes the URL line reach a pipe at once, since stdout is buffered when it is not a
  // terminal.
  std::printf("fake back office on %s (schemas in %s)\n", (*office)->url().c_str(), o.schemas.c_str());
  std::fflush(stdout);
  std::size_t seen = 0;
  // Polls every 100 ms. After a signal the loop ends within one more sleep, and the office is
  // destroyed when main returns.
  while (!g_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto requests = (*office)->requests();
    // seen counts the records already printed, so each pass prints only the ones beyond it.
    for (; seen < requests.size(); ++seen) {
      std::printf("request kind %d schema %s SUBID=%s\n", requests[seen].kind, requests[seen].schema.c_str(),
                  requests[seen].value("SUBID").c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}
