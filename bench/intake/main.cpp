// intake_bench [--vexra BINARY] [--keep] [--pdf-kb K] [--imap-pg] [--perf] [--sizes] [--prefill P] [N...]
// Times whole runs of the server over N sample e-submissions (each a detail file, an
// attachment list, three PDFs of K KB and a zipped fourth; default N = 100 and 1000, K = 100)
// waiting in the Inbox of a fresh installation, beside the floor of the same work: a Maildir
// Inbox over SQLite files, or with --imap-pg a dovecot Inbox over PostgreSQL (the servers of
// scripts/services, named by its env file). With --sizes, a series of a few mails with PDFs
// of 100 KB, 10 MB and 100 MB instead, for the peak memory per mail size. With --prefill P,
// each N runs twice, side by side: on a fresh installation and on one whose register, logs
// and workflow tables already hold about P rows each (prefill.h).
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child.h"
#include "floor.h"
#include "log_latency.h"
#include "prefill.h"
#include "same_files_floor.h"
#include "platform/db/sql.h"
#include "sample.h"
#include "servers.h"
#include "site.h"
#include "site_db.h"

namespace fs = std::filesystem;
using namespace vexra;

namespace {

// Parsed from the command line. In the size series, mails.pdf_bytes is overwritten for each PDF
// size before that size's runs.
struct Options {
  fs::path binary;
  bool keep = false;
  bool imap_pg = false;
  bool perf = false;
  bool sizes = false;
  long long prefill = 0;
  tools::SampleMailOptions mails;
};

// One printed line. `documents` is the growth of NEWMAIN during the timed run, checked against
// `expected_documents` from the mails delivered.
struct Row {
  int n = 0;
  long long prefill = 0;  // rows per grown table before the timed run
  bench::PrefillReport prefilled;
  int expected_documents = 0;
  bench::ChildRun run;
  std::int64_t documents = 0;
  std::uint64_t mail_bytes = 0;
  bench::FloorRun floor;
  bench::FloorRun same_files;
  bench::Latency latency;
};

fs::path default_binary(const char* self) {
  std::error_code ec;
  fs::path me = fs::canonical("/proc/self/exe", ec);
  // If /proc/self/exe cannot be resolved, argv[0] made absolute stands in for the executable's
  // path.
  if (ec) me = fs::absolute(self);
  // build/bench/intake/intake_bench -> build/vexra
  return me.parent_path().parent_path().parent_path() / "vexra";
}

// Three accounts, each with its own Maildir store under `mail` and a shared outbox as transport.
// Only Submissions is marked Default.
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

// The attachments of the i-th sample e-submission, as the floor writes them.
bench::FloorFiles sample_files(const tools::SampleMailOptions& options) {
  // Options are captured by value, so the returned function does not depend on the caller's object
  // staying alive or unchanged.
  return [options](int i) -> Result<std::vector<bench::FloorFile>> {
    auto parts = tools::sample_submission_parts(i, options);
    VEXRA_TRY(parts);
    const std::string tag = tools::sample_tag(i);
    std::vector<bench::FloorFile> files;
    // The folder is the sample tag with its first and last characters dropped.
    for (auto& p : *parts) files.push_back({tag.substr(1, tag.size() - 2), p.name, std::move(p.data)});
    return files;
  };
}

// Adds the sizes of regular files directly in the folder, without recursing. An unreadable folder
// gives 0.
std::uint64_t folder_bytes(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file(ec)) total += e.file_size(ec);
  return total;
}

Result<std::int64_t> count_documents(const tools::SiteOptions& site) {
  auto reg = tools::open_site_db(site, "MAIN");
  VEXRA_TRY(reg);
  auto rows = (*reg)->query("SELECT COUNT(*) AS N FROM " +
                            platform::db::quote_ident(tools::site_table_name(site, "MAIN", "NEWMAIN")));
  VEXRA_TRY(rows);
  if (rows->empty()) return Error{Errc::internal, "no count from NEWMAIN"};
  // The count comes back as text in column N and is parsed as a base-10 integer.
  return std::strtoll((*rows)[0].find("N")->as_text().c_str(), nullptr, 10);
}

// The mail-size cap raised above the largest mail made, so that the size series is filed, not refused.
std::string mail_size_ini(const Options& opt) {
  // Four PDFs grown by 4/3, in MiB. 100 MiB PDFs give 533, so MaxMailSize is 1066. 10 MiB PDFs
  // give 53, below 64, so no section is added.
  const std::size_t mail_mb = (opt.mails.pdf_bytes * 4 * 4 / 3) >> 20;
  return mail_mb < 64 ? "" : "\n[mail]\nMaxMailSize = " + std::to_string(mail_mb * 2) + "\n";
}

// A Maildir installation over SQLite.
Status make_maildir_site(tools::SiteOptions& site, const Options& opt) {
  const fs::path mail = site.root / "mail";
  // Each Maildir needs cur, new and tmp before the site is created over it.
  for (const char* box : {"submissions", "tracking", "information", "outbox"})
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(mail / box / sub);
  site.extra_ini = site_ini(mail) + mail_size_ini(opt);
  VEXRA_TRY(tools::create_site(site));
  return tools::seed_sample_settings(site);
}

// A PostgreSQL installation whose Submissions account is a fresh dovecot user, receipts going
// to the SMTP sink.
Status make_servers_site(tools::SiteOptions& site, const bench::ServerStack& stack, const Options& opt) {
  site.pg_conninfo = stack.pg_conninfo;
  site.extra_ini = "[account Submissions]\nStoreUrl = " + stack.imap_url + "\nLogin = " + stack.imap_user +
                   "\nTransportUrl = " + stack.smtp_url +
                   "\nFromAddress = submissions@vexra.example\nDefault = yes\n" + mail_size_ini(opt);
  VEXRA_TRY(tools::create_site(site));
  VEXRA_TRY(tools::seed_sample_settings(site));
  auto db = tools::open_site_db(site, "VEXRA");
  VEXRA_TRY(db);
  // After seeding, the IMAP password is written straight into EMAILSETTINGS. With no WHERE clause,
  // every row gets it.
  auto set = (*db)->execute("UPDATE " +
                                platform::db::quote_ident(tools::site_table_name(site, "VEXRA", "EMAILSETTINGS")) +
                                " SET \"EMAILPASSWORD\" = ?",
                            {stack.imap_password});
  VEXRA_TRY(set);
  return ok_status();
}

// Puts n sample mails into the Submissions Inbox (the Maildir, or appended over IMAP).
Result<tools::SampleMailCounts> deliver_mails(const tools::SiteOptions& site,
                                              const std::optional<bench::ServerStack>& stack, int n,
                                              const tools::SampleMailOptions& mails, std::uint64_t& bytes) {
  if (!stack) {
    const fs::path inbox = site.root / "mail" / "submissions";
    auto made = tools::write_sample_mails(inbox, n, mails);
    // For a Maildir, bytes are the sizes of the files that landed in new/.
    bytes = folder_bytes(inbox / "new");
    return made;
  }
  auto store = bench::logon_imap(*stack);
  VEXRA_TRY(store);
  bytes = 0;
  // Over IMAP, bytes are the raw sizes of the messages as they are appended.
  auto made = tools::make_sample_mails(n, mails, [&](const std::string& raw) {
    bytes += raw.size();
    return (*store)->append("INBOX", raw);
  });
  (*store)->logoff();
  return made;
}

// The seed run's daily log moved out of the way of the timed run's latencies.
void set_aside_daily_logs(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root / "seed-logs", ec);
  for (const auto& e : fs::directory_iterator(root / "central", ec)) {
    const std::string name = e.path().filename().string();
    // The seed run's logs are moved out of `central`, so read_latency there later sees only the
    // timed run.
    if (name.rfind("VEXRALOG", 0) == 0) fs::rename(e.path(), root / "seed-logs" / name, ec);
  }
}

// The mails of the seed run: every kind, small, numbered far above any timed run's.
tools::SampleMailOptions seed_mails() {
  tools::SampleMailOptions o;
  o.seed = 2;
  // Starting at 90001 keeps seed mail numbers clear of timed runs, whose N is capped at 10000.
  o.first = 90001;
  o.all_kinds = true;
  return o;
}

// Builds a fresh installation and, with prefill, grows its tables through one seed run. It then
// counts documents, delivers N mails, runs the server once and measures it. Next it reads the
// latencies and runs both floors. It fails on any setup error or a non-zero server exit.
Result<Row> bench_one(const Options& opt, const fs::path& work, int n, long long prefill) {
  Row row;
  row.n = n;
  row.prefill = prefill;
  tools::SiteOptions site;
  // The directory is named by both N and prefill, so the fresh and filled runs of one N do not
  // collide and both survive --keep.
  site.root = work / ("site-" + std::to_string(n) + "-" + std::to_string(prefill));
  site.manager_password = "manager";
  fs::remove_all(site.root);
  std::optional<bench::ServerStack> stack;
  if (opt.imap_pg) {
    // The pid, N and prefill in the name give each run its own server stack.
    auto made = bench::make_server_stack(std::to_string(getpid()) + "_" + std::to_string(n) + "_" +
                                         std::to_string(prefill));
    VEXRA_TRY(made);
    stack = std::move(*made);
  }
  // The destructor drops the stack on every return, including early VEXRA_TRY ones, unless --keep
  // is given. `stack` is declared first, so it outlives the reference held here.
  struct Dropper {
    const std::optional<bench::ServerStack>& stack;
    bool keep;
    ~Dropper() {
      if (stack && !keep) bench::drop_server_stack(*stack);
    }
  } dropper{stack, opt.keep};
  VEXRA_TRY(stack ? make_servers_site(site, *stack, opt) : make_maildir_site(site, opt));

  const std::vector<std::string> args{"[START=CHECKSUBS]", "[END=AUTO]"};
  if (prefill > 0) {
    // The callback delivers 20 seed mails and runs the server once on them. Any non-zero exit
    // fails the prefill.
    auto filled = bench::prefill_site(site, prefill, [&]() -> Status {
      std::uint64_t bytes = 0;
      VEXRA_TRY(deliver_mails(site, stack, 20, seed_mails(), bytes));
      auto seeded = bench::run_child(opt.binary, site.root, args, site.root / "seed.out");
      VEXRA_TRY(seeded);
      if (seeded->exit_status != 0)
        return Error{Errc::internal, "the seed run exited with " + std::to_string(seeded->exit_status)};
      set_aside_daily_logs(site.root);
      return ok_status();
    });
    VEXRA_TRY(filled);
    row.prefilled = *filled;
  }
  // Counting before delivery means prefill and seed rows are left out of `documents`.
  auto docs_before = count_documents(site);
  VEXRA_TRY(docs_before);
  auto made = deliver_mails(site, stack, n, opt.mails, row.mail_bytes);
  VEXRA_TRY(made);
  row.expected_documents = made->documents;

  auto run = bench::run_child(opt.binary, site.root, args, site.root / "vexra.out", opt.perf);
  VEXRA_TRY(run);
  row.run = *run;
  if (row.run.exit_status != 0)
    return Error{Errc::internal, "the server exited with " + std::to_string(row.run.exit_status) + " (see " +
                                     (site.root / "vexra.out").string() + ")"};
  auto docs = count_documents(site);
  VEXRA_TRY(docs);
  row.documents = *docs - *docs_before;
  row.latency = bench::read_latency(site.root / "central");

  // The floor inserts as many rows as the server actually filed.
  auto floor = bench::run_floor(work / ("floor-" + std::to_string(n)), n, sample_files(opt.mails), row.documents);
  VEXRA_TRY(floor);
  row.floor = *floor;
  fs::remove_all(work / ("floor-" + std::to_string(n)));
  auto same = bench::run_same_files_floor(work / ("floor2-" + std::to_string(n)), n, sample_files(opt.mails));
  VEXRA_TRY(same);
  row.same_files = *same;
  fs::remove_all(work / ("floor2-" + std::to_string(n)));
  if (!opt.keep) fs::remove_all(site.root);
  return row;
}

// Whole seconds. A negative value, meaning no samples, prints "-".
std::string seconds_text(double s) {
  char buf[32];
  if (s < 0) return "-";
  std::snprintf(buf, sizeof buf, "%.0f", s);
  return buf;
}

int usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s [--vexra BINARY] [--keep] [--pdf-kb K (0..102400)] [--imap-pg] [--perf] [--sizes] "
               "[--prefill P (1..10000000)] [N (1..10000)...]\n",
               self);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  opt.binary = default_binary(argv[0]);
  opt.mails.all_kinds = false;
  opt.mails.pdf_bytes = 100 * 1024;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    // Accepts only text that is wholly a number within [low, high] and returns -1 otherwise:
    // "12x", "" and 0 for N are all rejected.
    const auto number = [&](const char* text, long low, long high) -> long {
      char* end = nullptr;
      long v = std::strtol(text, &end, 10);
      return (*text && !*end && v >= low && v <= high) ? v : -1;
    };
    // A value-taking option counts only when another argument follows. A trailing "--vexra" falls
    // through to the N parse and gives usage.
    if (!std::strcmp(argv[i], "--vexra") && i + 1 < argc) {
      opt.binary = argv[++i];
    } else if (!std::strcmp(argv[i], "--keep")) {
      opt.keep = true;
    } else if (!std::strcmp(argv[i], "--imap-pg")) {
      opt.imap_pg = true;
    } else if (!std::strcmp(argv[i], "--perf")) {
      opt.perf = true;
    } else if (!std::strcmp(argv[i], "--sizes")) {
      opt.sizes = true;
    } else if (!std::strcmp(argv[i], "--prefill") && i + 1 < argc) {
      opt.prefill = number(argv[++i], 1, 10000000);
      if (opt.prefill < 0) return usage(argv[0]);
    } else if (!std::strcmp(argv[i], "--pdf-kb") && i + 1 < argc) {
      const long kb = number(argv[++i], 0, 102400);
      if (kb < 0) return usage(argv[0]);
      opt.mails.pdf_bytes = static_cast<std::size_t>(kb) * 1024;
    } else {
      const long n = number(argv[i], 1, 10000);
      if (n < 0) return usage(argv[0]);
      counts.push_back(static_cast<int>(n));
    }
  }
  std::vector<std::size_t> pdf_sizes{opt.mails.pdf_bytes};
  // The size series replaces the single size with 100 KB, 10 MiB and 100 MiB.
  if (opt.sizes) pdf_sizes = {100 * 1024, 10 * 1024 * 1024, 100 * 1024 * 1024};
  if (counts.empty()) counts = opt.sizes ? std::vector<int>{2} : std::vector<int>{100, 1000};
  // Checked before the work directory is made, so a bad path leaves nothing behind.
  if (access(opt.binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "intake_bench: no server binary at %s (give --vexra)\n", opt.binary.c_str());
    return 2;
  }

  char tmpl[] = "/tmp/intake_bench.XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("intake_bench: mkdtemp");
    return 1;
  }
  const fs::path work = tmpl;
  double load[3] = {0, 0, 0};
  // If getloadavg fails, the printed loads stay 0.
  getloadavg(load, 3);
  std::printf("server %s, %ld CPUs, load average %.2f %.2f %.2f, work in %s\n%s; per submission CSV + INV + 3 PDFs"
              " + 1 zipped PDF\n\n",
              opt.binary.c_str(), sysconf(_SC_NPROCESSORS_ONLN), load[0], load[1], load[2], work.c_str(),
              opt.imap_pg ? "dovecot IMAP + PostgreSQL" : "Maildir + SQLite");
  std::printf("%8s %6s %7s %9s %7s %8s %7s %7s %5s %5s %5s | %6s %6s %7s %8s %6s %6s | %7s %6s %7s %6s\n", "prefill",
              "N", "PDF KB",
              "mail KB", "docs", "wall s", "subs/s", "RSS MB", "p50", "p90", "p99", "usr ms", "sys ms", "faults",
              "syscalls", "stmts", "trips", "floor s", "ratio", "floor2 s", "ratio2");
  std::printf("%8s %6s %7s %9s %7s %8s %7s %7s %5s %5s %5s | %36s %6s | %7s %6s %7s %6s\n", "", "", "", "", "", "", "",
              "", "",
              "", "", "per submission", "", "", "", "", "");
  // Each N on a fresh installation, and with --prefill right after it on a filled one.
  std::vector<std::pair<int, long long>> runs;
  for (int n : counts) {
    runs.emplace_back(n, 0);
    // Each N runs fresh first, then right after it on a prefilled installation.
    if (opt.prefill > 0) runs.emplace_back(n, opt.prefill);
  }
  int rc = 0;
  // Every run is repeated for each PDF size, with the size set in opt.mails before bench_one reads
  // it.
  for (std::size_t pdf : pdf_sizes) {
    opt.mails.pdf_bytes = pdf;
    for (const auto& [n, prefill] : runs) {
      auto row = bench_one(opt, work, n, prefill);
      // A failed run is reported and skipped, but it makes the exit status 1.
      if (!row.ok()) {
        std::fprintf(stderr, "intake_bench: N=%d prefill %lld: %s\n", n, prefill, row.error().message.c_str());
        rc = 1;
        continue;
      }
      const auto& r = *row;
      // Figures per submission: 250000 syscalls over N = 100 prints 2500. Negative counts print
      // "-".
      const double per = 1.0 / r.n;
      const auto count_text = [&](long long v) {
        char buf[32];
        if (v < 0) return std::string("-");
        std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(v) * per);
        return std::string(buf);
      };
      std::printf(
          "%8lld %6d %7zu %9.0f %7lld %8.2f %7.1f %7.1f %5s %5s %5s | %6.2f %6.2f %7.0f %8s %6s %6s | %7.3f %6.1f %7.3f %6.1f\n",
          r.prefill, r.n, pdf / 1024, r.mail_bytes / 1024.0, static_cast<long long>(r.documents), r.run.wall_seconds,
          r.n / r.run.wall_seconds, r.run.peak_rss_kb / 1024.0, seconds_text(r.latency.p50).c_str(),
          seconds_text(r.latency.p90).c_str(), seconds_text(r.latency.p99).c_str(), 1000 * r.run.user_seconds * per,
          1000 * r.run.system_seconds * per, r.run.minor_faults * per, count_text(r.run.syscalls).c_str(),
          count_text(r.run.statements).c_str(), count_text(r.run.round_trips).c_str(), r.floor.wall_seconds,
          r.floor.wall_seconds > 0 ? r.run.wall_seconds / r.floor.wall_seconds : 0.0, r.same_files.wall_seconds,
          r.same_files.wall_seconds > 0 ? r.run.wall_seconds / r.same_files.wall_seconds : 0.0);
      // A run that filed fewer or more documents than expected makes the exit status 1.
      if (r.documents != r.expected_documents) {
        std::printf("       (expected %d documents: some submissions were not filed; see the daily log)\n",
                    r.expected_documents);
        rc = 1;
      }
      if (r.prefill > 0) {
        std::printf("         (prefill: %d tables filled with %lld rows in %.0f s, seed run included)\n",
                    r.prefilled.tables, r.prefilled.rows, r.prefilled.seconds);
      }
      // Flushed after each row so results show up as they are measured, even when stdout is a
      // pipe.
      std::fflush(stdout);
    }
  }
  std::printf("\nlatency (p50..p99, s): one submission's \"Selecting mail item\" line to the next, from the daily"
              " log; its time stamps are whole seconds\n"
              "per submission: user and system CPU, minor page faults (getrusage of the child), system calls"
              " (--perf), database statements and server round trips (the server's own count)\n"
              "floor: the attachments written once and one row per document; floor2: the same files, renames"
              " and rows the road makes, with plain system calls; ratio = wall / floor\n"
              "prefill: rows in each table the road grows (register, folder links, workflows, history, logs,"
              " submission table) before the timed run; 0 is a fresh installation\n");
  if (opt.keep) {
    std::printf("kept %s\n", work.c_str());
  } else {
    std::error_code ec;
    // The error_code form keeps a failed cleanup from throwing at exit.
    fs::remove_all(work, ec);
  }
  return rc;
}
