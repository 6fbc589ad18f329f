// Data sets: the named installations a workstation can work against (rows of DATASET2K in
// the desktop database). Switching rewrites the local configuration file and Provider.Cfg;
// the start-up then reads its configuration again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::core {

struct Server;

struct DataSetRecord {
  std::string NAME, PROVIDER, DATABASE, DATAPATH, CENTRALPATH, TEMP, REMDRIVE, PRODUCTTYPE;
  std::string WILDCARD, NUMWILDCARD, DATEFORMAT;
};

// The row of that name (or, with use_local, the first whose name contains LOCAL), cleaned
// and defaulted. Errc::not_found: "Data Set <name> does not exist" (logged).
Result<DataSetRecord> ReadDataSet(Server& server, const std::string& name, bool use_local = false);
std::optional<DataSetRecord> ReadLocalDataSet(Server& server);

// Rewrites both configuration files from the row. An error when the row could not be read
// or a file could not be written (the run must then not go on against the old installation).
Status fnSwitchDataSet(Server& server, const std::string& name);

// The NAME of the first row matching the four values ("" when none).
std::string fnFindDataSet(Server& server, const std::string& central, const std::string& data,
                          const std::string& kind, const std::string& product_type);

// The names of every data set, in name order, less `left_out` (the sign-in's list).
std::vector<std::string> subLoadDataSets(Server& server, const std::string& left_out = "");

Status subBuildDataSetTable(const DbContext& dbs);

}  // namespace vexra::core
