/*
 * Builds, once, a table that pairs each register column name with a pointer to the DocumentRecord
 * member of that name, and finds entries by name without regard to ASCII case. The table is
 * created on the first call to record_fields and lasts for the rest of the program, so a pointer
 * from find_record_field stays valid. Lookups walk the list in order and return the first match.
 */
#include "docreg/record_fields.h"

#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

using platform::text::ascii_iequals;

const std::vector<RecordField>& record_fields() {
  using R = DocumentRecord;
  // A function-local static is built once, on first use, and that start-up is thread-safe in
  // C++11. Every caller shares this one vector, and its order is the order that the register read
  // and the row writer walk.
  static const std::vector<RecordField> fields = {
      {"UI", &R::UI},
      {"USE", &R::USE},
      {"DWGNO", &R::DWGNO},
      {"TITLE", &R::TITLE},
      {"DRGNO", &R::DRGNO},
      {"FILEDESC", &R::FILEDESC},
      {"EXT", &R::EXT},
      {"PARTNO", &R::PARTNO},
      {"ISSUE", &R::ISSUE},
      {"APP", &R::APP},
      {"NOTES", &R::NOTES},
      {"REV", &R::REV},
      {"REVDESCRIPTION", &R::REVDESCRIPTION},
      {"DRAWINGREGISTER", &R::DRAWINGREGISTER},
      {"SHEETNO", &R::SHEETNO},
      {"DATE", &R::DATE},
      {"ISSDATE", &R::ISSDATE},
      {"PROJECT", &R::PROJECT},
      {"DRAWNBY", &R::DRAWNBY},
      {"ISSUEBY", &R::ISSUEBY},
      {"CUSTOMER", &R::CUSTOMER},
      {"DRGTYPE", &R::DRGTYPE},
      {"DSIZE", &R::DSIZE},
      {"MOD1", &R::MOD1},
      {"NOSHEET", &R::NOSHEET},
      {"APPROVED", &R::APPROVED},
      {"IREV", &R::IREV},
      {"TMPOS", &R::TMPOS},
      {"ARCHIVE", &R::ARCHIVE},
      {"SCALE", &R::SCALE},
      {"LOCATION", &R::LOCATION},
      {"LOCATIONNOTE", &R::LOCATIONNOTE},
      {"ONLINE", &R::ONLINE},
      {"DBSOURCE", &R::DBSOURCE},
      {"FullFileName", &R::FullFileName, false},
      {"TIMETAKEN", &R::TIMETAKEN},
      {"SEEDFILE", &R::SEEDFILE},
      {"DVUSER1", &R::DVUSER1},
      {"DVUSER2", &R::DVUSER2},
      {"DVUSER3", &R::DVUSER3},
      {"DVUSER4", &R::DVUSER4},
      {"DVUSER5", &R::DVUSER5},
      {"DVUSER6", &R::DVUSER6},
      {"DVUSER7", &R::DVUSER7},
      {"DVUSER8", &R::DVUSER8},
      {"DVUSER9", &R::DVUSER9},
      {"DVUSER10", &R::DVUSER10},
      {"CHECKED", &R::CHECKED},
      {"VOLUME", &R::VOLUME},
      {"ACTIVEWFID", &R::ACTIVEWFID},
  };
  return fields;
}

// This is a linear scan over the 50 entries. For example, "title" finds the "TITLE" entry, and a
// name with no entry, such as "STRANGE", gives nullptr.
const RecordField* find_record_field(std::string_view name) {
  for (const auto& f : record_fields()) {
    if (ascii_iequals(f.name, name)) return &f;
  }
  return nullptr;
}

}  // namespace vexra::docreg
