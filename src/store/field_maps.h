// The submission field map (SUBMAP) and the attachment field map (ATTACHMAP).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexra::store {
struct Server;
}

namespace vexra::store {

struct SubFieldRecord {
  std::int32_t FieldNo = 0;
  std::string FieldDesc;
  std::string FieldName;  // untrimmed
  std::string DvField;
  std::string AppField;
  std::string Value;      // set by the intake, never loaded
  std::string SysField;
};

struct AttachFieldRecord {
  std::int32_t FieldNo = 0;
  std::string FieldDesc;
  std::string DvField;
  std::string Value;
  std::string SysField;
};

// Entries in FIELDNO order from 0. An empty (or unreadable) table leaves one empty entry.
// Failures are logged ("LoadSubFields:", "LoadAttachFields:"); no column is added.
void LoadSubFields(Server& server, std::vector<SubFieldRecord>& map);
void LoadAttachFields(Server& server, std::vector<AttachFieldRecord>& map);

}  // namespace vexra::store
