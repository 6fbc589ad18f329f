/*
 * Looks up one register row by document number and sheet in the NEWMAIN table of a register key,
 * and turns it into a DocumentRecord. ReadRdb normalises the key and runs a parameterised query
 * ordered by UI, so the first of any duplicates wins. It copies the row into a fresh record
 * through the shared field list and completes the derived fields before it replaces the caller's
 * record. RegisterHolds runs the same match but only asks whether a row exists. A field that
 * cannot be read is shown in a box, and reading goes on.
 */
#include "docreg/register_read.h"

#include "core/boxes.h"
#include "docreg/server.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "docreg/record_fields.h"
#include "docreg/workflow_tables.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "platform/text/zero_pad.h"

namespace vexra::docreg {

using platform::text::ascii_upper;
using platform::text::trim_blanks;

namespace db = platform::db;
using core::CleanStr;

namespace {

void read_box(const core::DbContext& dbs, const std::string& description) {
  core::show_box(dbs.host(), "ReadRdb:" + description, platform::ui::Icon::exclamation,
                 "Database Read Error");
}

// Fills the fields the row has from the row; UI, MOD1, DBSOURCE and ACTIVEWFID are not read.
void fill_from_row(const core::DbContext& dbs, const db::Row& row, DocumentRecord& r) {
  for (const auto& f : record_fields()) {
    if (!f.has_column) continue;
    std::string name = f.name;
    // These four columns are not taken from the row. UI and MOD1 keep their zero value, and
    // complete() sets DBSOURCE and ACTIVEWFID.
    if (name == "UI" || name == "MOD1" || name == "DBSOURCE" || name == "ACTIVEWFID") continue;
    const db::Value* v = row.find(name);
    if (!v) continue;  // a column the table lacks leaves the zero value
    std::visit(
        [&](auto member) {
          // std::visit passes the lambda the member pointer with its own type, so the if constexpr
          // chain picks the conversion for a string, int16, date, bool or double member at compile
          // time.
          auto& field = r.*member;
          using T = std::decay_t<decltype(field)>;
          if constexpr (std::is_same_v<T, std::string>) {
            // CHECKED keeps its blanks, ISSUE is trimmed and upper-cased, and every other text is
            // trimmed. For example, " issued " reads as "ISSUED", and " owner " stays " owner ".
            if (name == "CHECKED") field = v->as_text();
            else if (name == "ISSUE") field = ascii_upper(trim_blanks(v->as_text()));
            else field = trim_blanks(v->as_text());
          } else if constexpr (std::is_same_v<T, std::int16_t>) {
            // A Null integer leaves the field at zero, and only a Null REV is shown in a box.
            if (v->is_null()) {
              if (name == "REV") read_box(dbs, "REV of " + r.DWGNO + " is Null");
              return;
            }
            field = static_cast<std::int16_t>(v->as_int());
          } else if constexpr (std::is_same_v<T, std::optional<DateTime>>) {
            // When as_datetime gives nothing, the field gets the empty date and does not stay
            // unset.
            field = v->as_datetime().value_or(DateTime::empty_date());
          } else if constexpr (std::is_same_v<T, bool>) {
            field = v->as_flag();
          } else {
            field = v->as_double();
          }
        },
        f.member);
  }
}

std::string register_key(const std::string& key) {
  std::string k(trim_blanks(key));
  // The comparison is exact. For example, " IMPORT " trims to "IMPORT" and becomes "MAIN", but
  // "import" in lower case is kept as it is.
  return k.empty() || k == "IMPORT" ? "MAIN" : k;
}

void complete(Server& server, const std::string& key, DocumentRecord& r) {
  r.DBSOURCE = key;
  // A SCAN register never gets workflow ids. If listing fails, the failure is shown and whatever
  // ids holds is still stored.
  if (key != "SCAN" && server.settings.WORKFLOW) {
    std::string ids;
    Status st = ListDocWorkflowIds(server, r, "ALL", ids);
    if (!st.ok()) read_box(server, st.error().message);
    r.ACTIVEWFID = ids;
  }
  std::string approved = CleanStr(r.APPROVED);
  // The value is upper-cased before it is compared, so "no", "No" and "NO" all become "Not
  // Approved", as does any value that CleanStr reduces to empty.
  if (approved.empty() || ascii_upper(r.APPROVED) == "NO") r.APPROVED = "Not Approved";
  // zero_pad gives two digits: REV 7 becomes "07", and REV 12 stays "12".
  if (CleanStr(r.REVDESCRIPTION).empty()) r.REVDESCRIPTION = platform::text::zero_pad(r.REV, 2);
  // Both parts are trimmed before they are joined. For example, " /f/R1 " and ".PDF " give
  // "/f/R1.PDF".
  r.FullFileName = std::string(trim_blanks(r.FILEDESC)) + std::string(trim_blanks(r.EXT));
}

}  // namespace

Result<bool> ReadRdb(Server& server, std::string number, std::string sheet, std::string& key,
                     DocumentRecord& record) {
  number = CleanStr(number);
  sheet = trim_blanks(sheet);
  key = register_key(key);

  auto t = core::OpenDBTable(server, "NEWMAIN", key);
  if (!t) return t.error();
  // Number and sheet are passed as placeholders, so a quote, as in O'NEIL, needs no escaping.
  auto row = t->conn().query_one("SELECT * FROM " + t->quoted() + " WHERE " +
                                     db::quote_ident("DWGNO") + " = ? AND " +
                                     db::quote_ident("SHEETNO") + " = ? ORDER BY " +
                                     db::quote_ident("UI"),
                                 {number, sheet});
  if (!row) {
    read_box(server, row.error().message);
    return row.error();
  }
  // The inner optional is empty when no row matches, which is reported as false and not as an
  // error.
  if (!*row) return false;
  // The row is read into a fresh record and moved into the caller's record only at the end, so a
  // miss or a failure leaves the caller's record untouched.
  DocumentRecord fresh;
  fill_from_row(server, **row, fresh);
  complete(server, key, fresh);
  record = std::move(fresh);
  return true;
}

Result<bool> RegisterHolds(const core::DbContext& dbs, const std::string& number, const std::string& sheet, const std::string& key) {
  auto t = core::OpenDBTable(dbs, "NEWMAIN", register_key(key));
  if (!t) return t.error();
  auto row = t->conn().query_one("SELECT 1 AS X FROM " + t->quoted() + " WHERE " + db::quote_ident("DWGNO") +
                                     " = ? AND " + db::quote_ident("SHEETNO") + " = ?",
                                 {CleanStr(number), std::string(trim_blanks(sheet))});
  if (!row) return row.error();
  // Only the presence of a row matters, and duplicates also give true.
  return row->has_value();
}

}  // namespace vexra::docreg
