// Per-submission latency read back from the server's daily log: a mail's time runs from its
// "Selecting mail item" line to the next one (or the end of the mailbox check). The log's
// time stamps are whole seconds, so these figures are too.
#pragma once

#include <filesystem>
#include <istream>

namespace vexra::bench {

struct Latency {
  int samples = 0;  // submissions seen in the log
  double p50 = -1;  // seconds; -1 when there were no samples
  double p90 = -1;
  double p99 = -1;
};

// Reads the daily log lines ("hh:nn:ss<TAB>message") of one run.
Latency latency_from_log(std::istream& log);

// The same over every VEXRALOG*.TXT in `folder`, oldest first.
Latency read_latency(const std::filesystem::path& folder);

}  // namespace vexra::bench
