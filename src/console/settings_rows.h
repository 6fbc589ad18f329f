// The general settings as the console lists them: 34 rows of GENERALSETTINGS in a fixed order
// (row n is the n-th entry) and, as row 35, the prefix of submission IDs kept in COUNTERS.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"
#include "store/general_settings.h"

namespace vexra::store {
struct Server;
}

namespace vexra::console {

enum class EditType { TEXT, BOOLEAN, TEXTEDIT, DIR, EMAIL, PASSWORD };
const char* edit_type_name(EditType type);

struct SettingRow {
  const char* label;
  EditType type;
  const char* column;                            // of GENERALSETTINGS
  std::string store::GeneralSettings::*text;     // set for every type but BOOLEAN
  bool store::GeneralSettings::*flag;            // set for BOOLEAN
};

inline constexpr int kPrefixRow = 35;
inline constexpr const char* kPrefixLabel = "Submission Prefix ID";

// Rows 1 to 34.
const std::vector<SettingRow>& general_setting_rows();

// A row's value as the console shows it (booleans "True"/"False").
std::string shown_value(const store::GeneralSettings& g, const SettingRow& row);

// Writes the 34 columns of the in-memory settings into the table's row; never adds one.
// No row: Errc::not_found. Columns the table lacks are written around and named in an
// Errc::missing_column error after the others are stored.
Status write_general_settings(store::Server& server);

}  // namespace vexra::console
