// Writes small .xlsx workbooks from a description, for tests and benchmarks that need
// templates of a known shape.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace vexra::platform::sheet {

struct BuilderSheet {
  std::string name;
  std::string rows;  // the XML inside <sheetData>
};

struct BuilderName {
  std::string name;
  std::string ref;                    // as stored: 'My Sheet'!$A$1
  std::optional<unsigned> local;      // sheet position of a sheet-scoped name
};

struct BuilderBook {
  std::vector<BuilderSheet> sheets;
  std::vector<BuilderName> names;
  // The XML inside <cellXfs>; the default has two formats, 1 being bold.
  std::string cell_xfs = R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
                         R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)";
  bool calc_chain = false;  // add a calculation chain naming Sheet 1's A1
};

Status write_xlsx(const std::filesystem::path& path, const BuilderBook& book);

}  // namespace vexra::platform::sheet
