/*
 * Writes the status bar's cells through the host: subInitStatusGrid sets the labels, the data set
 * and a zero progress; subSetProgress sets the bar out of 100 and shows the number.
 */
#include "console/status_bar.h"

#include "core/server.h"

namespace vexra::console {

void subInitStatusGrid(const core::LogContext& ctx) {
  auto& host = ctx.host();
  host.set_status_cell(kStatusProgressLabel, "Progress");
  host.set_progress(0, 0);
  host.set_status_cell(kStatusLinkraLabel, "Linkra:");
  host.set_status_cell(kStatusDataSetLabel, "Data Set:");
  host.set_status_cell(kStatusDataSet, ctx.run.strCurrentDataSet);
}

void subSetProgress(const core::DbContext& dbs, int percentage) {
  dbs.host().set_progress(percentage, 100);
  dbs.host().set_status_cell(kStatusProgress, std::to_string(percentage));
}

// Shows nothing for any section or value.
void SetStatusPanel(core::Server&, const std::string&, const std::string&) {}

}  // namespace vexra::console
