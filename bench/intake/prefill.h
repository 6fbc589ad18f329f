// A register years old, made in minutes: a short seed run of the server files a few sample
// mails of every kind, and then each table that the run grew (register, folder links,
// workflow instances and entries, history, every log, the submission table) is filled with
// copies of its rows up to a given number. Every non-empty text of a copy carries the copy's
// number ("~17", within the column's width), so that no two copies share a document number,
// Sub ID, tag, key or reference, and none matches the mails of the timed run.
#pragma once

#include <functional>

#include "platform/result.h"
#include "site.h"

namespace vexra::bench {

struct PrefillReport {
  int tables = 0;          // tables that the seed run grew
  long long rows = 0;      // rows the copies added, over all of them
  double seconds = 0;      // the seed run and the copies
};

// Runs `seed_run` (which files some mails into `site`), then fills every table it grew to
// about `rows` rows. On PostgreSQL the tables are vacuumed and their statistics brought up to
// date afterwards, as the autovacuum of a real installation would have; everything is
// written to the disk before it returns.
Result<PrefillReport> prefill_site(const tools::SiteOptions& site, long long rows,
                                   const std::function<Status()>& seed_run);

}  // namespace vexra::bench
