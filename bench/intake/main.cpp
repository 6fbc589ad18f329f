// intake_bench [--vexra BINARY] [--keep] [N...]
// Times whole runs of the server over N sample e-submissions waiting in a Maildir Inbox of a
// fresh SQLite installation (default N = 100 and 1000), beside the floor of the same work.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child.h"
#include "floor.h"
#include "log_latency.h"
#include "platform/db/sqlite_connection.h"
#include "sample.h"
#include "site.h"

namespace fs = std::filesystem;
using namespace vexra;

namespace {

struct Row {
  int n = 0;
  bench::ChildRun run;
  std::int64_t documents = 0;
  std::uint64_t mail_bytes = 0;
  bench::FloorRun floor;
  bench::Latency latency;
};

fs::path default_binary(const char* self) {
  std::error_code ec;
  fs::path me = fs::canonical("/proc/self/exe", ec);
  if (ec) me = fs::absolute(self);
  // build/bench/intake/intake_bench -> build/vexra
  return me.parent_path().parent_path().parent_path() / "vexra";
}

std::string site_ini(const fs::path& mail) {
  std::string ini;
  const char* boxes[][2] = {{"Submissions", "submissions"}, {"Tracking", "tracking"}, {"Information", "information"}};
  for (const auto& [account, box] : boxes) {
    ini += std::string("[account ") + account + "]\nStoreUrl = maildir://" + (mail / box).string() +
           "\nTransportUrl = maildir://" + (mail / "outbox").string() + "\nFromAddress = " + box +
           "@vexra.example\n";
    if (std::strcmp(box, "submissions") == 0) ini += "Default = yes\n";
    ini += "\n";
  }
  return ini;
}

// The attachment bytes of the mails write_sample_mails makes, as the floor writes them.
Result<std::vector<bench::FloorFile>> sample_files(int n) {
  std::vector<bench::FloorFile> files;
  for (int i = 1; i <= n; ++i) {
    char tag[24];
    std::snprintf(tag, sizeof tag, "{DEMO%04d}", i);
    auto parts = tools::sample_submission_parts(tag, "Jo Bloggs", "jo.bloggs@example.org", "AB1 2CD");
    VEXRA_TRY(parts);
    for (auto& p : *parts) files.push_back({std::string(tag + 1, std::strlen(tag) - 2), p.name, std::move(p.data)});
  }
  return files;
}

std::uint64_t folder_bytes(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file(ec)) total += e.file_size(ec);
  return total;
}

Result<std::int64_t> count_documents(const fs::path& root) {
  auto reg = platform::db::open_sqlite(root / "data" / "KRVDB.MDB");
  VEXRA_TRY(reg);
  auto rows = (*reg)->query("SELECT COUNT(*) AS N FROM \"NEWMAIN\"");
  VEXRA_TRY(rows);
  if (rows->empty()) return Error{Errc::internal, "no count from NEWMAIN"};
  return std::strtoll((*rows)[0].find("N")->as_text().c_str(), nullptr, 10);
}

Result<Row> bench_one(const fs::path& binary, const fs::path& work, int n) {
  Row row;
  row.n = n;
  const fs::path root = work / ("site-" + std::to_string(n));
  const fs::path mail = root / "mail";
  fs::remove_all(root);
  for (const char* box : {"submissions", "tracking", "information", "outbox"})
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(mail / box / sub);
  tools::SiteOptions o;
  o.root = root;
  o.manager_password = "manager";
  o.extra_ini = site_ini(mail);
  VEXRA_TRY(tools::create_site(o));
  VEXRA_TRY(tools::seed_sample_settings(root));
  VEXRA_TRY(tools::write_sample_mails(mail / "submissions", n));
  row.mail_bytes = folder_bytes(mail / "submissions" / "new");

  auto run = bench::run_child(binary, root, {"[START=CHECKSUBS]", "[END=AUTO]"}, root / "vexra.out");
  VEXRA_TRY(run);
  row.run = *run;
  if (row.run.exit_status != 0)
    return Error{Errc::internal, "the server exited with " + std::to_string(row.run.exit_status) + " (see " +
                                     (root / "vexra.out").string() + ")"};
  auto docs = count_documents(root);
  VEXRA_TRY(docs);
  row.documents = *docs;
  row.latency = bench::read_latency(root / "central");

  auto files = sample_files(n);
  VEXRA_TRY(files);
  auto floor = bench::run_floor(work / ("floor-" + std::to_string(n)), *files, row.documents);
  VEXRA_TRY(floor);
  row.floor = *floor;
  return row;
}

std::string seconds_text(double s) {
  char buf[32];
  if (s < 0) return "-";
  std::snprintf(buf, sizeof buf, "%.0f", s);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path binary = default_binary(argv[0]);
  bool keep = false;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--vexra") && i + 1 < argc) {
      binary = argv[++i];
    } else if (!std::strcmp(argv[i], "--keep")) {
      keep = true;
    } else {
      char* end = nullptr;
      long n = std::strtol(argv[i], &end, 10);
      if (*end || n < 1 || n > 10000) {
        std::fprintf(stderr, "usage: %s [--vexra BINARY] [--keep] [N (1..10000)...]\n", argv[0]);
        return 2;
      }
      counts.push_back(static_cast<int>(n));
    }
  }
  if (counts.empty()) counts = {100, 1000};
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "intake_bench: no server binary at %s (give --vexra)\n", binary.c_str());
    return 2;
  }

  char tmpl[] = "/tmp/intake_bench.XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("intake_bench: mkdtemp");
    return 1;
  }
  const fs::path work = tmpl;
  std::printf("server %s, %ld CPUs, work in %s\n\n", binary.c_str(), sysconf(_SC_NPROCESSORS_ONLN), work.c_str());
  std::printf("%6s %9s %8s %9s %8s %8s %8s %8s %8s %8s %7s\n", "N", "mail KB", "docs", "wall s", "subs/s",
              "RSS MB", "p50 s", "p90 s", "p99 s", "floor s", "ratio");
  int rc = 0;
  for (int n : counts) {
    auto row = bench_one(binary, work, n);
    if (!row.ok()) {
      std::fprintf(stderr, "intake_bench: N=%d: %s\n", n, row.error().message.c_str());
      rc = 1;
      continue;
    }
    const auto& r = *row;
    std::printf("%6d %9.0f %8lld %9.2f %8.1f %8.1f %8s %8s %8s %8.3f %7.1f\n", r.n, r.mail_bytes / 1024.0,
                static_cast<long long>(r.documents), r.run.wall_seconds, r.n / r.run.wall_seconds,
                r.run.peak_rss_kb / 1024.0, seconds_text(r.latency.p50).c_str(), seconds_text(r.latency.p90).c_str(),
                seconds_text(r.latency.p99).c_str(), r.floor.wall_seconds,
                r.floor.wall_seconds > 0 ? r.run.wall_seconds / r.floor.wall_seconds : 0.0);
    std::fflush(stdout);
  }
  std::printf("\nlatency: one submission's \"Selecting mail item\" line to the next, from the daily log;"
              " its time stamps are whole seconds\n");
  if (keep) {
    std::printf("kept %s\n", work.c_str());
  } else {
    std::error_code ec;
    fs::remove_all(work, ec);
  }
  return rc;
}
