/*
 * Reads and writes parts-list rows, part records and groups through OpenDBTable, which picks the
 * table's connection for a key. The SQL is built from quoted identifiers, and the values go in as
 * bound parameters. PARTSLISTBL rows change by mode in UpdatePartsList; because that table has no
 * key, single-row edits go through rewrite_first, which deletes every matching row and writes them
 * back. The moves to the archive begin a KeyTransaction over the archive and the parts database
 * before their writes and commit it last. Part records are held at fixed widths by PartRecord::set
 * and trimmed on the way into the database.
 */
#include "docreg/parts.h"

#include <cctype>
#include <string>

#include "core/boxes.h"
#include "core/databases.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "docreg/key_transaction.h"
#include "docreg/server.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

namespace db = platform::db;
using platform::ui::Icon;

namespace {

// Quotes a table or column name for the SQL text; values are never put in the text but bound as
// parameters.
std::string q(const char* name) { return db::quote_ident(name); }

std::string trimmed(std::string_view text) { return std::string(platform::text::trim_blanks(text)); }

// Joins one equality test per column with AND, each with its own placeholder: {"Dwgno", "Sheetno"}
// gives the quoted Dwgno "= ? AND" the quoted Sheetno "= ?". The caller binds the parameters in
// the same order.
std::string eqs(std::initializer_list<const char*> columns) {
  std::string out;
  for (const char* c : columns) out += (out.empty() ? "" : " AND ") + q(c) + " = ?";
  return out;
}

// The column order here must match the order of the five values bound in insert_list_row.
const std::string kListColumns = q("Dwgno") + ", " + q("Sheetno") + ", " + q("PartNo") + ", " + q("Quantity") +
                                 ", " + q("Dwlabel");

// Inserts one row into PARTSLISTBL under the key (PARTSDB or ARCHDB); the quantity is widened to
// int64 for binding.
Status insert_list_row(const core::DbContext& dbs, const std::string& key, const PartsListRow& row) {
  auto t = core::OpenDBTable(dbs, "PARTSLISTBL", key);
  if (!t) return t.error();
  auto r = t->conn().execute("INSERT INTO " + t->quoted() + " (" + kListColumns + ") VALUES (?, ?, ?, ?, ?)",
                             {row.Dwgno, row.Sheetno, row.PartNo, std::int64_t{row.Quantity}, row.Dwlabel});
  if (!r) return r.error();
  return ok_status();
}

// The table has no key of its own: the matching rows are read, deleted and written back with
// the first one changed (or left out), in one transaction. True when a row matched.
template <class Change>
Result<bool> rewrite_first(const core::DbContext& dbs, const std::string& where, const db::Params& params, Change change) {
  // Always the parts database's table, whichever mode calls it.
  auto t = core::OpenDBTable(dbs, "PARTSLISTBL", "PARTSDB");
  if (!t) return t.error();
  // An immediate transaction, so that the select, the delete and the reinserts run as one unit.
  auto tx = db::Transaction::begin(t->conn(), db::TxKind::immediate);
  if (!tx) return tx.error();
  auto rows = t->conn().query("SELECT * FROM " + t->quoted() + " WHERE " + where, params);
  if (!rows) return rows.error();
  // No match: nothing is deleted and false is returned, so DEL shows no box.
  if (rows->empty()) return false;
  // The delete uses the same condition and removes every matching row. The loop then writes all of
  // them back, and only the first one passes through change.
  auto gone = t->conn().execute("DELETE FROM " + t->quoted() + " WHERE " + where, params);
  if (!gone) return gone.error();
  bool first = true;
  for (const auto& r : *rows) {
    PartsListRow row{r.text("PartNo"), static_cast<std::int32_t>(r.integer("Quantity")), r.text("Dwgno"),
                     r.text("Sheetno"), r.text("Dwlabel")};
    // change returns whether to keep its row. For example, with three matches under DEL, all three
    // are deleted, the first is dropped, and two are reinserted.
    const bool keep = first ? change(row) : true;
    first = false;
    if (keep) VEXRA_TRY(insert_list_row(dbs, "PARTSDB", row));
  }
  VEXRA_TRY(tx->commit());
  return true;
}

// The number the sheet starts with, as decimal text ("01" gives "1", "A" gives "0").
std::string sheet_number(const std::string& sheet) {
  // Takes the leading digits and strips their leading zeros: "012B" gives "012" and then "12".
  // "000" and a sheet with no leading digit both give "0".
  std::size_t i = 0;
  while (i < sheet.size() && std::isdigit(static_cast<unsigned char>(sheet[i]))) ++i;
  std::string digits = sheet.substr(0, i);
  auto nz = digits.find_first_not_of('0');
  return nz == std::string::npos ? "0" : digits.substr(nz);
}

// Drops the bool: a REPLACE or INC that matched nothing still succeeds.
Status as_status(const Result<bool>& r) { return r ? ok_status() : Status(r.error()); }

std::string part_key(const std::string& key) {
  // Exact-case comparison: "main" does not match and goes to KRVDB.
  if (key == "MAIN" || key == "SCAN" || key.empty()) return "PARTSDB";
  if (key == "ARCH") return "ARCHDB";
  return "KRVDB";
}

// A field never given a value holds NULs only.
std::string without_nuls(std::string text) {
  // Removes every NUL, so a field that was never set becomes empty, while the blanks that set()
  // added remain for trimming.
  std::erase(text, '\0');
  return text;
}

bool empty_or_nul(const std::string& field) {
  // A field counts as empty when it is blank after trimming or when it holds any NUL, as a field
  // that was never set does.
  return trimmed(field).empty() || field.find('\0') != std::string::npos;
}

// Looks the part up by its exact number in PARTS under the key; false when there is no row. Each
// column is trimmed and then stored at its field's width by set(), so the fields come back padded
// with blanks.
Result<bool> read_part_from(const core::DbContext& dbs, const std::string& key, const std::string& part_no, PartRecord& part) {
  auto t = core::OpenDBTable(dbs, "PARTS", key);
  if (!t) return t.error();
  auto row = t->conn().query_one("SELECT * FROM " + t->quoted() + " WHERE " + eqs({"PartNo"}), {part_no});
  if (!row) return row.error();
  if (!*row) return false;
  const auto& r = **row;
  PartRecord::set(part.PartNo, trimmed(r.text("PartNo")));
  PartRecord::set(part.Desc, trimmed(r.text("DESC")));
  PartRecord::set(part.SupplierID, trimmed(r.text("SupplierID")));
  PartRecord::set(part.Material, trimmed(r.text("Material")));
  PartRecord::set(part.Colour, trimmed(r.text("Colour")));
  PartRecord::set(part.Unitcode, trimmed(r.text("Unitcode")));
  PartRecord::set(part.Notes, trimmed(r.text("Notes")));
  PartRecord::set(part.Group, trimmed(r.text("Group")));
  // The columns User1 to User10 fill User[0] to User[9].
  for (int i = 0; i < 10; ++i) PartRecord::set(part.User[i], trimmed(r.text("User" + std::to_string(i + 1))));
  return true;
}

}  // namespace

// The field's current size is its width: a longer value is cut, a shorter one is padded. "Bracket"
// in the 50-wide Desc gives 7 letters and 43 blanks.
void PartRecord::set(std::string& field, const std::string& value) {
  const std::size_t width = field.size();
  field = value.substr(0, width);
  field.resize(width, ' ');
}

Status UpdatePartsList(const core::DbContext& dbs, const PartsListRow& row, const std::string& mode) {
  // Modes are compared in order as exact strings; "new" in lower case matches none of them and
  // returns success without writing.
  if (mode == "NEW") return insert_list_row(dbs, "PARTSDB", row);
  if (mode == "ARCH") return insert_list_row(dbs, "ARCHDB", row);
  if (mode == "REPLACE") {
    return as_status(rewrite_first(dbs, eqs({"Dwlabel", "Dwgno", "Sheetno"}), {row.Dwlabel, row.Dwgno, row.Sheetno},
                         [&](PartsListRow& r) {
                           // The row keeps its label, number and sheet and takes the part number
                           // and quantity of the given row.
                           r.PartNo = row.PartNo;
                           r.Quantity = row.Quantity;
                           return true;
                         }));
  }
  if (mode == "INC") {
    return as_status(rewrite_first(dbs, eqs({"Dwlabel", "PartNo", "Dwgno", "Sheetno"}),
                         {row.Dwlabel, row.PartNo, row.Dwgno, row.Sheetno}, [&](PartsListRow& r) {
                           r.Quantity = row.Quantity;
                           return true;
                         }));
  }
  if (mode == "DEL") {
    auto removed = rewrite_first(dbs, eqs({"PartNo", "Dwgno", "Sheetno"}), {row.PartNo, row.Dwgno, row.Sheetno},
                                 [](PartsListRow&) { return false; });
    if (!removed) return removed.error();
    // The confirmation box is shown only when a row was removed.
    if (*removed) {
      core::show_box(dbs.host(), "Part number " + row.PartNo + "\nRemoved from Partslist", Icon::information,
                     "Confirmation");
    }
    return ok_status();
  }
  if (mode == "*DELETE*") {
    // Removes every row of the number and sheet, so it needs no rewrite.
    auto t = core::OpenDBTable(dbs, "PARTSLISTBL", "PARTSDB");
    if (!t) return t.error();
    auto r = t->conn().execute("DELETE FROM " + t->quoted() + " WHERE " + eqs({"Dwgno", "Sheetno"}),
                               {row.Dwgno, row.Sheetno});
    if (!r) return r.error();
  }
  return ok_status();
}

bool HasPartsDatabase(const core::DbContext& dbs) {
  // Without SQL mode, the "PARTS" entry in the open-keys map decides; a missing entry gives false.
  if (!dbs.sql_mode()) {
    auto it = dbs.db.keys.find("PARTS");
    return it != dbs.db.keys.end() && it->second;
  }
  return core::DoesTableExist(dbs, "PARTSDB", "PARTSLISTBL", false);
}

Result<bool> ArchivePartsList(const core::DbContext& dbs, const std::string& number, const std::string& sheet) {
  // Checked before any transaction, so a missing archive table returns false with nothing opened.
  if (!core::DoesTableExist(dbs, "ARCHDB", "PARTSLISTBL", false)) {
    core::show_box(dbs.host(), "The table PARTSLISTBL is missing from the Archive Database", Icon::exclamation,
                   core::Server::kProductName);
    return false;
  }
  // The steps run in a lambda so that a failure at any step reaches the one error box below.
  auto move = [&]() -> Status {
    // The archive is named first, so it commits first.
    auto kt = KeyTransaction::begin(dbs, {{"ARCHDB", "PARTSLISTBL"}, {"PARTSDB", "PARTSLISTBL"}});
    if (!kt) return kt.error();
    auto t = core::OpenDBTable(dbs, "PARTSLISTBL", "PARTSDB");
    if (!t) return t.error();
    const std::string where = " WHERE " + eqs({"Dwgno", "Sheetno"});
    // Rows are read in Dwlabel order and inserted into the archive in that order, each with its
    // sheet rewritten by sheet_number: "01" becomes "1".
    auto rows = t->conn().query("SELECT * FROM " + t->quoted() + where + " ORDER BY " + q("Dwlabel"), {number, sheet});
    if (!rows) return rows.error();
    for (const auto& r : *rows) {
      VEXRA_TRY(UpdatePartsList(dbs,
                                {r.text("PartNo"), static_cast<std::int32_t>(r.integer("Quantity")), number,
                                 sheet_number(sheet), r.text("Dwlabel")},
                                "ARCH"));
    }
    // Rows leave the parts database only after every archive insert has succeeded.
    auto gone = t->conn().execute("DELETE FROM " + t->quoted() + where, {number, sheet});
    if (!gone) return gone.error();
    return kt->commit();
  };
  // The box and the returned error cover a failure from any step, the final commit included.
  auto st = move();
  if (!st) {
    core::show_box(dbs.host(), "An error occured\n" + st.error().message, Icon::critical, "Docvane Error");
    return st.error();
  }
  return true;
}

Status DeletePartsList(const core::DbContext& dbs, const std::string& number) {
  auto t = core::OpenDBTable(dbs, "PARTSLISTBL", "PARTSDB");
  // An open failure and a delete failure both end in the same box and are returned.
  Status st = t ? ok_status() : Status(t.error());
  if (t) {
    auto r = t->conn().execute("DELETE FROM " + t->quoted() + " WHERE " + eqs({"Dwgno"}), {number});
    if (!r) st = r.error();
  }
  if (!st) core::show_box(dbs.host(), "An error occured\n" + st.error().message, Icon::critical, "Docvane Error");
  return st;
}

Result<bool> SavePart(const core::DbContext& dbs, PartRecord& part, const std::string& key) {
  // The defaults are written into the caller's record before the required fields are checked, so
  // even a false return changes these three fields.
  for (std::string* field : {&part.SupplierID, &part.Material, &part.Colour}) {
    PartRecord::set(*field, empty_or_nul(*field) ? "N/S" : trimmed(*field));
  }
  for (const std::string* field : {&part.PartNo, &part.Desc, &part.Group}) {
    // NULs are removed first, so a field that was never set counts as empty.
    if (trimmed(without_nuls(*field)).empty()) return false;
  }
  // The group is made in the parts database before the part is saved, even when the part goes to
  // another key. An existing group is left as it is, since update is false.
  VEXRA_TRY(SaveGroup(dbs, trimmed(part.Group), "Auto created group", "", false));
  auto t = core::OpenDBTable(dbs, "PARTS", part_key(key));
  if (!t) return t.error();
  auto tx = db::Transaction::begin(t->conn(), db::TxKind::immediate);
  if (!tx) return tx.error();
  const std::string part_no = trimmed(part.PartNo);
  // Tests only whether the row exists; a missing part gets a row holding just its number, which
  // the UPDATE below then fills.
  auto found = t->conn().query_one("SELECT 1 AS X FROM " + t->quoted() + " WHERE " + eqs({"PartNo"}), {part_no});
  if (!found) return found.error();
  if (!*found) {
    // Stored trimmed, so that the look-ups by the trimmed number find it again.
    auto added = t->conn().execute("INSERT INTO " + t->quoted() + " (" + q("PartNo") + ") VALUES (?)", {part_no});
    if (!added) return added.error();
  }
  // Every column but PartNo is overwritten. Notes, Group and the User fields are bound as held, at
  // their padded width.
  std::string sets = q("DESC") + " = ?, " + q("SupplierID") + " = ?, " + q("Material") + " = ?, " + q("Colour") +
                     " = ?, " + q("Unitcode") + " = ?, " + q("Notes") + " = ?, " + q("Group") + " = ?";
  db::Params values{trimmed(part.Desc),     trimmed(part.SupplierID), trimmed(part.Material),
                    trimmed(part.Colour),   trimmed(part.Unitcode),   part.Notes, part.Group};
  for (int i = 0; i < 10; ++i) {
    sets += ", " + q(("User" + std::to_string(i + 1)).c_str()) + " = ?";
    values.emplace_back(part.User[i]);
  }
  // The last placeholder is the WHERE's part number, so it is bound after the ten User values.
  values.emplace_back(part_no);
  auto r = t->conn().execute("UPDATE " + t->quoted() + " SET " + sets + " WHERE " + q("PartNo") + " = ?", values);
  if (!r) return r.error();
  VEXRA_TRY(tx->commit());
  return true;
}

Status SaveGroup(const core::DbContext& dbs, const std::string& name, const std::string& description, const std::string& prefix,
                 bool update) {
  // The two-blank prefix is used on insert and on update alike.
  const std::string stored_prefix = prefix.empty() ? "  " : prefix;
  auto t = core::OpenDBTable(dbs, "GROUPTBL", "PARTSDB");
  if (!t) return t.error();
  auto found = t->conn().query_one("SELECT 1 AS X FROM " + t->quoted() + " WHERE " + eqs({"GroupName"}), {name});
  if (!found) return found.error();
  // Starts as success, so an existing group with update false writes nothing and returns success.
  Result<std::int64_t> r = std::int64_t{0};
  if (!*found) {
    r = t->conn().execute("INSERT INTO " + t->quoted() + " (" + q("GroupName") + ", " + q("GroupDesc") + ", " +
                              q("Gpfix") + ") VALUES (?, ?, ?)",
                          {name, description, stored_prefix});
  } else if (update) {
    r = t->conn().execute("UPDATE " + t->quoted() + " SET " + q("GroupDesc") + " = ?, " + q("Gpfix") + " = ? WHERE " +
                              eqs({"GroupName"}),
                          {description, stored_prefix, name});
  }
  if (!r) return r.error();
  return ok_status();
}

Result<bool> ReadPart(Server& server, const std::string& part_no, PartRecord& part) {
  const std::string cleaned = core::CleanStr(part_no);
  // An empty cleaned number resets every field to its NUL fill and returns false.
  if (cleaned.empty()) {
    part = PartRecord{};
    return false;
  }
  // Reads into a copy, so the caller's record changes only when a row is found.
  PartRecord read = part;
  auto found = read_part_from(server, "PARTSDB", cleaned, read);
  if (!found) return found.error();
  // The archive is tried only when the parts database has no such part, MapDwgToPartno is set and
  // the archive has the table.
  if (!*found && server.settings.MapDwgToPartno && core::DoesTableExist(server, "ARCHDB", "Parts", false)) {
    found = read_part_from(server, "ARCHDB", cleaned, read);
    if (!found) return found.error();
  }
  if (*found) part = read;
  return *found;
}

Result<bool> ArchivePart(Server& server, const std::string& part_no) {
  PartRecord part;
  auto found = ReadPart(server, part_no, part);
  if (!found) return found.error();
  // A part found nowhere returns false before any transaction is begun.
  if (!*found) return false;
  auto kt = KeyTransaction::begin(server, {{"ARCHDB", "PARTS"}, {"PARTSDB", "PARTS"}});
  if (!kt) return kt.error();
  // Key "ARCH" sends SavePart to ARCHDB; a record without Desc or Group gives false, and the
  // KeyTransaction is left uncommitted.
  auto saved = SavePart(server, part, "ARCH");
  if (!saved) return saved.error();
  if (!*saved) return false;
  auto t = core::OpenDBTable(server, "PARTS", "PARTSDB");
  if (!t) return t.error();
  auto gone = t->conn().execute("DELETE FROM " + t->quoted() + " WHERE " + eqs({"PartNo"}), {part_no});
  if (!gone) return gone.error();
  VEXRA_TRY(kt->commit());
  // The count of rows this DELETE removed decides the result.
  return *gone > 0;
}

}  // namespace vexra::docreg
