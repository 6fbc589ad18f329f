// DocumentRecord: the in-memory form of one register row (NEWMAIN). Every part of the server
// that files, finds, updates or reports on a document works on a copy of one of these.
// Field names are the register's column names (FullFileName has no column).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/db/value.h"

namespace vexra::docreg {

using platform::db::DateTime;

struct DocumentRecord {
  std::int16_t UI = 0;             // row number kept by the register table
  std::string USE;
  std::string DWGNO;               // document number
  std::string TITLE;
  std::string DRGNO;               // storage file name
  std::string FILEDESC;            // storage folder and name without extension
  std::string EXT;                 // extension with its dot, e.g. ".XLS"
  std::string PARTNO;
  std::string ISSUE;               // status, e.g. "ISSUED"
  std::string APP;
  std::string NOTES;
  std::int16_t REV = 0;
  std::string REVDESCRIPTION;      // the part before a "~" is the revision proper
  std::string DRAWINGREGISTER;
  std::string SHEETNO;
  std::optional<DateTime> DATE;    // nullopt: never set (DefaultDocDates gives 1900-01-01)
  std::optional<DateTime> ISSDATE;
  std::string PROJECT;
  std::string DRAWNBY;
  std::string ISSUEBY;
  std::string CUSTOMER;
  std::string DRGTYPE;
  std::string DSIZE;               // also set under the name BASEDOC
  std::string MOD1;
  std::int16_t NOSHEET = 0;
  std::string APPROVED;
  std::int16_t IREV = 0;
  std::string TMPOS;               // the intake carries the sender's address here for a while
  bool ARCHIVE = false;
  std::string SCALE;
  std::string LOCATION;
  std::string LOCATIONNOTE;
  std::string ONLINE;
  std::string DBSOURCE;            // database key the record belongs to
  std::string FullFileName;        // FILEDESC + EXT; no column
  double TIMETAKEN = 0;            // days
  std::string SEEDFILE;
  std::string DVUSER1, DVUSER2, DVUSER3, DVUSER4, DVUSER5;
  std::string DVUSER6, DVUSER7, DVUSER8, DVUSER9, DVUSER10;
  std::string CHECKED;             // owner; kept untrimmed
  std::string VOLUME;
  std::string ACTIVEWFID;          // the document's workflow ids joined with ";"

  bool operator==(const DocumentRecord&) const = default;
};

}  // namespace vexra::docreg
