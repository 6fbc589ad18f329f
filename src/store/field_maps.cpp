#include "store/field_maps.h"

#include "store/server.h"
#include "core/status_log.h"
#include "platform/db/sql.h"
#include "store/row_io.h"

namespace vexra::store {

namespace db = platform::db;

namespace {

// At most as many entries as a 16-bit index could hold.
constexpr size_t kMaxEntries = 32768;

// Every row of the map table in FIELDNO order, handed to `fill` with a reader; the map keeps
// at least its empty entry 0.
template <class Record, class Fill>
void load_map(Server& server, const char* table, const char* where, std::vector<Record>& map, Fill fill) {
  map.assign(1, Record{});
  auto t = open_vexra_table(server, table);
  if (!t.ok()) return core::log_failure(server, where, t.error());
  auto rows = t->conn().query("SELECT * FROM " + t->quoted() + " ORDER BY " + db::quote_ident("FIELDNO"));
  if (!rows.ok()) return core::log_failure(server, where, rows.error());
  map.clear();
  for (const db::Row& row : *rows) {
    if (map.size() == kMaxEntries) {
      core::log_failure(server, where, Error(Errc::value_too_long, std::string("'") + table + "' has more than 32768 rows"));
      break;
    }
    Record rec;
    FieldReader r(server, row, where);
    r.whole("FIELDNO", rec.FieldNo);
    fill(r, rec);
    map.push_back(std::move(rec));
  }
  if (map.empty()) map.emplace_back();
}

}  // namespace

void LoadSubFields(Server& server, std::vector<SubFieldRecord>& map) {
  load_map(server, "SUBMAP", "LoadSubFields", map, [](FieldReader& r, SubFieldRecord& rec) {
    r.text("FIELDDESC", rec.FieldDesc);
    r.text("FIELDNAME", rec.FieldName);
    r.text("DVFIELD", rec.DvField);
    r.text("APPFIELD", rec.AppField);
    r.text("SYSFIELD", rec.SysField);
  });
}

void LoadAttachFields(Server& server, std::vector<AttachFieldRecord>& map) {
  load_map(server, "ATTACHMAP", "LoadAttachFields", map, [](FieldReader& r, AttachFieldRecord& rec) {
    r.text("FIELDDESC", rec.FieldDesc);
    r.text("DVFIELD", rec.DvField);
    r.text("SYSFIELD", rec.SysField);
  });
}

}  // namespace vexra::store
