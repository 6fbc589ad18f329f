/*
 * Loads the first DVMAINDEFAULTS row into the server's default document record, and lets callers
 * reach its text fields by column name. One table, kTextColumns, pairs each column name with a
 * pointer to a DocDefaults string member. ReadDvDefaults walks that table to read the row, and
 * text_field walks it to look a name up, so a new text column needs only one new entry there.
 * ARCHIVE and IREV are read straight from the row, while REV and ISSDATE are read from a second
 * row that holds only their text forms.
 */
#include "store/doc_defaults.h"

#include "store/server.h"
#include "core/status_log.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "store/row_io.h"

namespace vexra::store {

using platform::text::ascii_iequals;

namespace db = platform::db;

namespace {

// Pairs a register column name with the DocDefaults member it fills, so row reading and name
// lookup share one list.
struct TextColumn {
  const char* name;
  std::string DocDefaults::*field;
};

// In the order the row is read.
const TextColumn kTextColumns[] = {
    {"APP", &DocDefaults::APP},           {"APPROVED", &DocDefaults::APPROVED},
    {"CHECKED", &DocDefaults::CHECKED},   {"CUSTOMER", &DocDefaults::CUSTOMER},
    {"DBSOURCE", &DocDefaults::DBSOURCE}, {"DRAWNBY", &DocDefaults::DRAWNBY},
    {"DRGTYPE", &DocDefaults::DRGTYPE},   {"DSIZE", &DocDefaults::DSIZE},
    {"DVUSER1", &DocDefaults::DVUSER1},   {"DVUSER2", &DocDefaults::DVUSER2},
    {"DVUSER3", &DocDefaults::DVUSER3},   {"DVUSER4", &DocDefaults::DVUSER4},
    {"DVUSER5", &DocDefaults::DVUSER5},   {"DVUSER6", &DocDefaults::DVUSER6},
    {"DVUSER7", &DocDefaults::DVUSER7},   {"DVUSER8", &DocDefaults::DVUSER8},
    {"DVUSER9", &DocDefaults::DVUSER9},   {"DVUSER10", &DocDefaults::DVUSER10},
    {"ISSUE", &DocDefaults::ISSUE},       {"ISSUEBY", &DocDefaults::ISSUEBY},
    {"LOCATION", &DocDefaults::LOCATION}, {"LOCATIONNOTE", &DocDefaults::LOCATIONNOTE},
    {"NOTES", &DocDefaults::NOTES},       {"ONLINE", &DocDefaults::ONLINE},
    {"PARTNO", &DocDefaults::PARTNO},     {"PROJECT", &DocDefaults::PROJECT},
    {"DRAWINGREGISTER", &DocDefaults::DRAWINGREGISTER},
    {"REVDESCRIPTION", &DocDefaults::REVDESCRIPTION},
    {"SCALE", &DocDefaults::SCALE},       {"SEEDFILE", &DocDefaults::SEEDFILE},
    {"SHEETNO", &DocDefaults::SHEETNO},   {"TITLE", &DocDefaults::TITLE},
    {"USE", &DocDefaults::USE},
};

// REV and ISSDATE are read through their text form, so an empty text fails like a Null.
db::Row through_text(const db::Row& row) {
  std::vector<std::string> names;
  std::vector<db::Value> values;
  // A column missing from the source row is skipped, so the rebuilt row holds only those of REV
  // and ISSDATE that the source row had.
  for (const char* column : {"REV", "ISSDATE"}) {
    const db::Value* v = row.find(column);
    if (!v) continue;
    std::string s = v->as_text();
    // Names and values are pushed together, so each index in the two vectors describes the same
    // column.
    names.push_back(column);
    values.push_back(s.empty() ? db::Value() : db::Value(s));
  }
  return db::Row(std::make_shared<const db::ColumnSet>(std::move(names)), std::move(values));
}

}  // namespace

std::string* DocDefaults::text_field(const std::string& column) {
  for (const auto& c : kTextColumns) {
    // Matching ignores ASCII case, so "partno" and "PartNo" both return &PARTNO; the first
    // matching entry wins.
    if (ascii_iequals(c.name, column)) return &(this->*c.field);
  }
  return nullptr;
}

void ReadDvDefaults(Server& server) {
  constexpr const char* where = "ReadDvDefaults";
  DocDefaults& d = server.store.DefaultDocRecord;
  auto t = open_vexra_table(server, "DVMAINDEFAULTS");
  if (!t.ok()) return core::log_failure(server, where, t.error());
  auto row = t->conn().query_one("SELECT * FROM " + t->quoted());
  if (!row.ok()) return core::log_failure(server, where, row.error());
  // With no row it returns without logging, and every field of the record keeps its earlier value.
  if (!*row) return;
  const db::Row& r = **row;
  FieldReader reader(server, r, where);
  // Reads every kTextColumns entry, in table order, into the member that entry points at.
  for (const auto& c : kTextColumns) reader.text(c.name, d.*c.field);
  reader.flag("ARCHIVE", d.ARCHIVE);
  // IREV is held to the 16-bit signed range, -32768 to 32767.
  reader.whole("IREV", d.IREV, -32768, 32767);
  // REV and ISSDATE are read from the rebuilt text-only row, with a second reader over that row.
  db::Row texts = through_text(r);
  FieldReader text_reader(server, texts, where);
  text_reader.date("ISSDATE", d.ISSDATE);
  text_reader.whole("REV", d.REV, -32768, 32767);
}

}  // namespace vexra::store
