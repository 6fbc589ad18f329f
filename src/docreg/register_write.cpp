/*
 * Writes one document's row in the register table NEWMAIN. fnSaveDoc cleans the number, sheet and
 * key, fills default values and builds a SaveContext, which it passes to attempt. attempt opens
 * the table, starts a transaction, finds the rows that match the number and sheet, then deletes,
 * updates or inserts. Column values come from FillRecordFields through row_values, which also
 * stores the table's columns so that blank_refused_column can match a refusal to a text or memo
 * column. fnSaveDoc tries once more after a busy or lost connection, then repeats the attempt for
 * each newly refused column, and passes any error that remains to report_failure.
 */
#include "docreg/register_write.h"

#include <algorithm>

#include "core/boxes.h"
#include "docreg/record_fill.h"
#include "docreg/server.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "docreg/document_values.h"
#include "docreg/record_fields.h"
#include "platform/db/catalog.h"
#include "platform/text/case.h"

namespace vexra::docreg {

using platform::text::ascii_iequals;
using platform::text::ascii_upper;

namespace db = platform::db;
using core::CleanStr;
using platform::ui::Icon;

// Counts characters, not bytes: a byte of the form 10xxxxxx continues a UTF-8 sequence and is
// skipped, so a cut never splits one. Example: "héllo" with size 2 counts 'h' (1) and the lead
// byte of 'é' (2), skips its continuation byte, and at 'l' returns the first three bytes, "hé". A
// size of zero or less returns the text whole.
std::string fnClipToLength(std::string_view value, int size) {
  if (size <= 0) return std::string(value);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (chars == static_cast<std::size_t>(size)) return std::string(value.substr(0, i));
    ++chars;
  }
  return std::string(value);
}

std::optional<db::Value> fnSetFieldValueByRec(std::string_view column, int size,
                                              const DocumentRecord& record) {
  // An unknown column, or a field without has_column, gives nullopt rather than a value.
  const RecordField* f = find_record_field(column);
  if (!f || !f->has_column) return std::nullopt;
  // std::visit dispatches on the member-pointer type. Strings are clipped to size, and an unset
  // optional date becomes DateTime::empty_date(). Any other member type is wrapped unchanged.
  return std::visit(
      [&](auto member) -> db::Value {
        const auto& v = record.*member;
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) return db::Value(fnClipToLength(v, size));
        else if constexpr (std::is_same_v<T, std::optional<DateTime>>)
          return db::Value(v.value_or(DateTime::empty_date()));
        else return db::Value(v);
      },
      f->member);
}

namespace {

// Fills only the fields that are blank after CleanStr, so values the caller set are kept. The
// changes land in the caller's record. APPROVED gets a single space rather than a word.
void apply_defaults(DocumentRecord& r) {
  auto def = [](std::string& field, const char* value) {
    if (CleanStr(field).empty()) field = value;
  };
  def(r.LOCATION, "ONLINE");
  def(r.LOCATIONNOTE, "n/a");
  def(r.DRAWINGREGISTER, "UNKNOWN");
  def(r.APPROVED, " ");
  def(r.DRAWNBY, "UNKNOWN");
  def(r.CUSTOMER, "UNKNOWN");
  def(r.APP, "INTERNAL");
  def(r.DRGTYPE, "UNKNOWN");
  def(r.NOTES, "UNKNOWN");
}

// attempt returns done for a committed action and refused for an action it declined or duplicates
// it found. fnSaveDoc turns anything but done into false.
enum class Outcome { done, refused, failed };

// Shared by every attempt of one save. The references point at fnSaveDoc's arguments and its
// upper-cased action, so changes to note and record reach the caller. table, columns and blanked
// carry over from one attempt to the next.
struct SaveContext {
  Server& server;
  const std::string& number;
  const std::string& sheet;
  const std::string& action;  // upper case
  const std::string& key;
  DocumentRecord& record;
  std::string& note;
  // The table as stored and its columns, as the last attempt found them.
  std::string table;
  std::vector<db::ColumnInfo> columns;
  // Columns given a single blank because the engine refused them empty.
  std::vector<std::string> blanked;
};

std::string doc_words(const SaveContext& c) { return c.number + " Sht. " + c.sheet; }

// Shown only by the delete path when more than one row matches; OLD and NEW report through the
// note instead.
void duplicate_box(const SaveContext& c) {
  core::show_box(c.server.host,
                 "A duplicate record for drawing " + doc_words(c) + " was found\n" +
                     "Notify you system administrator",
                 Icon::critical, "Docvane - Duplicate Records");
}

// The row ids (UI) of number and sheet, first row first.
Result<std::vector<std::int64_t>> matching_rows(const SaveContext& c, core::TableAccess& t) {
  // Number and sheet are bound as parameters. Ordering by UI makes front() the lowest row id,
  // which is the row that update and delete act on.
  auto rows = t.conn().query("SELECT " + db::quote_ident("UI") + " FROM " + t.quoted() +
                                 " WHERE " + db::quote_ident("DWGNO") + " = ? AND " +
                                 db::quote_ident("SHEETNO") + " = ? ORDER BY " +
                                 db::quote_ident("UI"),
                             {c.number, c.sheet});
  if (!rows) return rows.error();
  std::vector<std::int64_t> ids;
  for (const auto& row : *rows) ids.push_back(row.integer("UI"));
  return ids;
}

// Reads the columns from the catalog on every call and stores the table name and columns for
// blank_refused_column. It then applies each blanked column, matching names regardless of ASCII
// case: an existing value is replaced by one space, and a missing one is appended.
Result<std::vector<docreg::ColumnValue>> row_values(SaveContext& c, core::TableAccess& t) {
  auto cols = db::Catalog(t.conn()).columns(t.table());
  if (!cols) return cols.error();
  c.table = t.table();
  c.columns = *cols;
  auto values = docreg::FillRecordFields(c.server, *cols, c.record);
  // A fill error is returned as it is; blanks are applied only to a successful fill.
  if (!values) return values;
  for (const auto& name : c.blanked) {
    auto it = std::find_if(values->begin(), values->end(),
                           [&](const docreg::ColumnValue& v) { return ascii_iequals(v.column, name); });
    if (it != values->end()) it->value = db::Value(std::string(" "));
    else values->push_back({name, db::Value(std::string(" "))});
  }
  return values;
}

// When the engine refused the row because a text column may not stay empty (a required
// column the record has no value for), names that column as blanked and answers true, so
// that the step is made again. Each column is blanked once: the repeats end.
bool blank_refused_column(SaveContext& c, const Error& e) {
  // An empty table name means no attempt has reached row_values yet, so there is no column list to
  // match the refusal against.
  if (c.table.empty()) return false;
  // Takes the column that the error message names for this table; an empty result ends the
  // retries.
  const std::string named = ExtractQuotedValue(e.message, c.table);
  if (named.empty()) return false;
  auto col = std::find_if(c.columns.begin(), c.columns.end(),
                          [&](const db::ColumnInfo& ci) { return ascii_iequals(ci.name, named); });
  // Only text and memo columns can take a blank. An unknown column or any other type leaves the
  // error to be reported.
  if (col == c.columns.end() || (col->type != db::ColType::text && col->type != db::ColType::memo)) return false;
  // A column refused again after being blanked answers false and ends fnSaveDoc's loop, which
  // bounds the retries at one per column.
  for (const auto& done : c.blanked) {
    if (ascii_iequals(done, col->name)) return false;
  }
  c.blanked.push_back(col->name);
  return true;
}

// The column names, ? marks and params grow in the same order, so the nth value binds to the nth
// column. Example: values A and B give the column list A, B and the marks ?, ?.
Status insert_row(core::TableAccess& t, const std::vector<docreg::ColumnValue>& values) {
  std::string names, marks;
  db::Params params;
  for (const auto& v : values) {
    if (!names.empty()) { names += ", "; marks += ", "; }
    names += db::quote_ident(v.column);
    marks += "?";
    params.push_back(v.value);
  }
  auto r = t.conn().execute("INSERT INTO " + t.quoted() + " (" + names + ") VALUES (" + marks + ")",
                            params);
  if (!r) return r.error();
  return ok_status();
}

// Each value becomes "column = ?". The row id is bound last so that it meets the WHERE mark that
// follows all the SET marks.
Status update_row(core::TableAccess& t, std::int64_t ui,
                  const std::vector<docreg::ColumnValue>& values) {
  std::string sets;
  db::Params params;
  for (const auto& v : values) {
    if (!sets.empty()) sets += ", ";
    sets += db::quote_ident(v.column) + " = ?";
    params.push_back(v.value);
  }
  // Without values there is no SET clause to run, so success is returned and nothing is executed.
  if (sets.empty()) return ok_status();
  params.emplace_back(ui);
  auto r = t.conn().execute(
      "UPDATE " + t.quoted() + " SET " + sets + " WHERE " + db::quote_ident("UI") + " = ?", params);
  if (!r) return r.error();
  return ok_status();
}

// One attempt of the action inside one transaction; refusals commit nothing.
Result<Outcome> attempt(SaveContext& c) {
  // The table opened is NEWMAIN for the given key. The transaction begins before the lookup, so
  // the row count and the write that depends on it share one transaction.
  auto t = core::OpenDBTable(c.server, "NEWMAIN", c.key);
  if (!t) return t.error();
  auto tx = db::Transaction::begin(t->conn(), db::TxKind::immediate);
  if (!tx) return tx.error();
  auto ids = matching_rows(c, *t);
  if (!ids) return ids.error();

  // NULL and DELETE both delete. No matching row counts as done. More than one shows the duplicate
  // box and deletes nothing. Exactly one is deleted by its UI.
  if (c.action == "NULL" || c.action == "DELETE") {
    if (ids->empty()) return Outcome::done;
    if (ids->size() > 1) {
      duplicate_box(c);
      return Outcome::refused;
    }
    auto r = t->conn().execute(
        "DELETE FROM " + t->quoted() + " WHERE " + db::quote_ident("UI") + " = ?", {ids->front()});
    if (!r) return r.error();
  } else if (c.action == "OLD") {
    if (ids->empty()) {
      c.note = "Unable to find Document to Update " + doc_words(c);
      return Outcome::refused;
    }
    // OLD is checked for a missing row before any column is read; duplicates still update the
    // lowest-UI row and only set the note.
    auto values = row_values(c, *t);
    if (!values) return values.error();
    VEXRA_TRY(update_row(*t, ids->front(), *values));
    if (ids->size() > 1) c.note = "A duplicate record for Document " + doc_words(c) + " was found";
  } else {  // NEW
    if (!ids->empty()) {
      c.note = "An existing record for Document " + doc_words(c) + " was found";
      return Outcome::refused;
    }
    auto values = row_values(c, *t);
    if (!values) return values.error();
    VEXRA_TRY(insert_row(*t, *values));
  }
  VEXRA_TRY(tx->commit());
  // The first row of a duplicate pair is still rewritten, but the save reports the fault.
  return c.action == "OLD" && ids->size() > 1 ? Outcome::refused : Outcome::done;
}

// The note keeps what it had and gets ":" plus the message, and the error is logged.
// value_too_long then replaces the note, missing_column stops there, and every other code also
// shows an error box.
void report_failure(SaveContext& c, const Error& e) {
  c.note += ":" + e.message;
  core::log_error_line(c.server, "fnSaveDoc:" + doc_words(c) + ":" + e.message, true);
  switch (e.code) {
    case Errc::value_too_long:
      c.note = "Value to long for field:" + e.message;
      break;
    case Errc::missing_column:
      break;
    default:
      core::show_box(c.server.host, "fnSaveDoc:" + e.message + "\nData may not be saved", Icon::critical,
                     "Docvane - Error in module fnSaveDoc");
  }
}

}  // namespace

bool fnSaveDoc(Server& server, std::string& number, std::string& sheet,
               const std::string& action, std::string& key, DocumentRecord& record,
               std::string& note) {
  // Number, sheet and key are in-out: the cleaned key, and for an empty number the record's
  // values, are written back to the caller.
  key = CleanStr(key);
  if (ascii_iequals(key, "IMPORT")) key = "MAIN";
  if (ascii_iequals(record.DBSOURCE, "IMPORT")) record.DBSOURCE = "MAIN";
  // Only a truly empty number switches to the record, and then the key comes from DBSOURCE,
  // replacing the cleaned one.
  if (number.empty()) {
    number = CleanStr(record.DWGNO);
    sheet = CleanStr(record.SHEETNO);
    key = CleanStr(record.DBSOURCE);
  }
  // Checked after cleaning, so a number made only of blanks is refused here with a box, and
  // nothing is written.
  if (CleanStr(number).empty()) {
    core::show_box(server.host, "An update of the Database failed due to an invalid Document Number",
                   Icon::critical, core::Server::kProductName);
    return false;
  }
  // Dates and defaults go into the record before any action, so even a delete changes the caller's
  // record.
  DefaultDocDates(record);
  apply_defaults(record);

  const std::string act = ascii_upper(action);
  // For a delete the ARCHIVE flag follows the key. ARCH sets it, MAIN, SCAN or an empty key clears
  // it, and any other key leaves it unchanged.
  if (act == "NULL" || act == "DELETE") {
    std::string k = ascii_upper(key);
    if (k == "ARCH") record.ARCHIVE = true;
    else if (k == "MAIN" || k.empty() || k == "SCAN") record.ARCHIVE = false;
  } else if (act != "OLD" && act != "NEW") {
    core::log_error_line(server, "fnSaveDoc:unknown action " + action + " for " + number +
                                     " Sht. " + sheet);
    return false;
  }

  // The three trailing members start empty: no table, no columns, nothing blanked.
  SaveContext c{server, number, sheet, act, key, record, note, {}, {}, {}};
  Result<Outcome> r = attempt(c);
  // A busy or lost connection gets one more attempt. A second such failure goes through the
  // blanking loop and then to report_failure.
  if (!r.ok() && (r.error().code == Errc::busy || r.error().code == Errc::connection_lost)) {
    r = attempt(c);
  }
  // Each pass blanks one new column and adds the refusal to the note. Since no column is blanked
  // twice, the loop ends.
  while (!r.ok() && blank_refused_column(c, r.error())) {
    note += ":" + r.error().message;
    r = attempt(c);
  }
  server.host.pump();
  if (!r.ok()) {
    report_failure(c, r.error());
    return false;
  }
  // A committed OLD over duplicates arrives here as refused, so the answer is false although the
  // row was rewritten.
  return *r == Outcome::done;
}

}  // namespace vexra::docreg
