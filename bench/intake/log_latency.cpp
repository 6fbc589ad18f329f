/*
 * Reads the server's daily log into per-submission latency percentiles. Each line goes through
 * Scan, which turns the "hh:nn:ss" prefix into a running second count across midnights. A mail
 * opens at a "Selecting mail item" line and closes at the next one or at the end of the mailbox
 * check. A closed mail yields a sample only if it was marked as a submission. summarise sorts the
 * samples and takes nearest-rank percentiles. read_latency feeds all log files into one Scan,
 * oldest first.
 */
#include "log_latency.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace vexra::bench {

namespace {

// Seconds since midnight of a "hh:nn:ss" prefix, or -1.
int seconds_of(const std::string& line) {
  // Needs a tab at offset 8: "12:34:56\tmsg" gives 12*3600 + 34*60 + 56 = 45296.
  if (line.size() < 9 || line[2] != ':' || line[5] != ':' || line[8] != '\t') return -1;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (line[i] < '0' || line[i] > '9') return -1;
  auto two = [&](int i) { return (line[i] - '0') * 10 + (line[i + 1] - '0'); };
  return two(0) * 3600 + two(3) * 60 + two(6);
}

struct Scan {
  std::vector<double> samples;
  int start = -1;  // time of the open mail's first line
  int last = -1;   // last time seen, to carry a run over midnight
  int day = 0;
  bool is_submission = false;

  void close(int now) {
    // A mail still open when the log ends never produces a sample.
    if (start >= 0 && is_submission) samples.push_back(now - start);
    start = -1;
    is_submission = false;
  }

  void line(const std::string& text) {
    int t = seconds_of(text);
    if (t < 0) return;
    // A time earlier than the last one counts as crossing midnight. 23:59:58 followed by 00:00:03
    // becomes 86403, a latency of 5 s.
    if (last >= 0 && t + day < last) day += 86400;
    t += day;
    last = t;
    const std::string message = text.substr(9);
    if (message.rfind("Selecting mail item", 0) == 0) {
      close(t);
      start = t;
    } else if (message.rfind("Completed MailBox check", 0) == 0) {
      close(t);
    } else if (message == "Message is of type SUBMISSION") {
      is_submission = true;
    }
  }
};

double percentile(const std::vector<double>& sorted, double p) {
  // Nearest rank: with 10 samples, p90 is rank ceil(9) = 9, which is sorted[8]. The clamp keeps
  // rank 0 (p near 0) at the first sample.
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

Latency summarise(std::vector<double> samples) {
  Latency out;
  out.samples = static_cast<int>(samples.size());
  if (samples.empty()) return out;
  std::sort(samples.begin(), samples.end());
  out.p50 = percentile(samples, 0.50);
  out.p90 = percentile(samples, 0.90);
  out.p99 = percentile(samples, 0.99);
  return out;
}

void feed(Scan& scan, std::istream& log) {
  std::string line;
  while (std::getline(log, line)) {
    // A trailing CR is stripped from CRLF logs so the exact SUBMISSION match still holds.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    scan.line(line);
  }
}

}  // namespace

Latency latency_from_log(std::istream& log) {
  Scan scan;
  feed(scan, log);
  return summarise(std::move(scan.samples));
}

Latency read_latency(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // With the error_code form, a missing folder gives no files and a Latency with 0 samples.
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("VEXRALOG", 0) == 0) files.push_back(e.path());
  }
  // The names carry dd-mm-yy, which does not sort; the oldest file was written first.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    std::error_code e1, e2;
    return fs::last_write_time(a, e1) < fs::last_write_time(b, e2);
  });
  // One Scan across all files lets a mail and the day count continue over file boundaries.
  Scan scan;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    feed(scan, in);
  }
  return summarise(std::move(scan.samples));
}

}  // namespace vexra::bench
