// Document defaults: the first DVMAINDEFAULTS row, the starting values of every document the
// intake files.
//
// The register's own document record is built beside this module; until it can be taken in,
// the defaults are held in this view, whose fields carry the register's column names.
#pragma once

#include <string>

#include "platform/db/value.h"

namespace vexra::store {
struct Server;
}

namespace vexra::store {

struct DocDefaults {
  std::string APP, APPROVED, CHECKED, CUSTOMER, DBSOURCE, DRAWNBY, DRGTYPE, DSIZE;
  std::string DVUSER1, DVUSER2, DVUSER3, DVUSER4, DVUSER5, DVUSER6, DVUSER7, DVUSER8, DVUSER9,
      DVUSER10;
  std::string ISSUE, ISSUEBY, LOCATION, LOCATIONNOTE, NOTES, ONLINE, PARTNO, PROJECT,
      DRAWINGREGISTER, REVDESCRIPTION, SCALE, SEEDFILE, SHEETNO, TITLE, USE;
  bool ARCHIVE = false;
  int IREV = 0;  // 16-bit
  int REV = 0;   // 16-bit
  platform::db::DateTime ISSDATE{0, 0, 0, 0, 0, 0};  // zero until loaded

  // The text fields by register column name (any case), or nullptr.
  std::string* text_field(const std::string& column);
};

// Fills server.store.DefaultDocRecord from the first row; no row leaves it as it was. Each
// failed column is logged ("ReadDvDefaults:") and keeps its value.
void ReadDvDefaults(Server& server);

}  // namespace vexra::store
