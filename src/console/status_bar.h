// The main window's one-row status bar: the fixed cells and the progress cell.
#pragma once

#include "core/db_context.h"
#include "core/status_log.h"
#include <string>



namespace vexra::core {
struct Server;
}

namespace vexra::console {

// Status cells by column.
enum StatusColumn : int {
  kStatusMessage = 1,
  kStatusProgressLabel = 4,
  kStatusProgress = 5,
  kStatusDataSetLabel = 8,
  kStatusDataSet = 9,
  kStatusLinkraLabel = 10,
  kStatusLinkra = 11,
};

// subInitStatusGrid: the labels and the data set in use; the progress at 0. Widths are the
// page's own.
void subInitStatusGrid(const core::LogContext& ctx);

// subSetProgress: the progress cell at a percentage.
void subSetProgress(const core::DbContext& dbs, int percentage);

// SetStatusPanel: section "PANEL" writes the value into the progress cell's row below, which
// the one-row bar does not have; so nothing is shown.
void SetStatusPanel(core::Server& server, const std::string& section, const std::string& value);

}  // namespace vexra::console
