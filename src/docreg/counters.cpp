/*
 * Draws document-system numbers. Each counter key maps to a column of COUNTERTBL and to an
 * optional prefix. A single UPDATE ... RETURNING statement raises the column and reads back the
 * new value. A busy or lost connection gets one retry. Every failure is logged before it is
 * returned. The prefix comes from the server settings through a member pointer, or from a fixed
 * string when there is none.
 */
#include "docreg/counters.h"

#include "docreg/server.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

using platform::text::trim_blanks;

namespace db = platform::db;

namespace {

struct Counter {
  const char* key;
  const char* column;
  // A pointer to a settings member, read at draw time, so a changed setting applies to the next
  // number.
  std::string core::ServerSettingsRecord::*prefix;  // nullptr: none
  // Used only when prefix is null.
  const char* fixed_prefix;
};

const Counter kCounters[] = {
    {"DNO", "DNOCOUNT", nullptr, "D"},
    {"SCANDNO", "DnoScanCount", &core::ServerSettingsRecord::ScanPrefix, ""},
    {"CHANGEREQ", "ChangeReqCount", &core::ServerSettingsRecord::ChangeReqPrefix, ""},
    {"CHANGENOTE", "ChangeCount", &core::ServerSettingsRecord::ChangeNotePrefix, ""},
    {"INTRANSID", "InTransId", nullptr, ""},
    {"TRANSID", "TransCount", &core::ServerSettingsRecord::TransPrefix, ""},
    {"MAILREF", "MailCount", &core::ServerSettingsRecord::MailPrefix, ""},
    {"ISSUENO", "IssueCount", &core::ServerSettingsRecord::IssuePrefix, ""},
    {"INTRANS", "InTransCount", nullptr, ""},
    {"TREE", "TreeCount", nullptr, ""},
};

// Increases the counter of `column` and returns its new value: one statement, so the draw
// waits only on the row it moves and never on another process's longer transaction.
Result<std::int64_t> increment(const core::DbContext& dbs, const char* column) {
  auto t = core::OpenDBTable(dbs, "COUNTERTBL", "KRVDB");
  if (!t) return t.error();
  const std::string col = db::quote_ident(column);
  // There is no WHERE clause, so the statement raises the column in every row of the table.
  // COALESCE makes a Null counter start from 0, so its first draw is 1.
  auto row = t->conn().query_one("UPDATE " + t->quoted() + " SET " + col + " = COALESCE(" + col +
                                 ", 0) + 1 RETURNING " + col);
  if (!row) return row.error();
  // An empty result means the table has no row to update.
  if (!*row) return Error(Errc::not_found, "COUNTERTBL has no row");
  return (*row)->at(0).as_int();
}

}  // namespace

Result<std::string> GetNumber(Server& server, const std::string& counter_key) {
  const Counter* counter = nullptr;
  for (const auto& c : kCounters) {
    // Keys are matched with exact case, and no two entries share a key.
    if (counter_key == c.key) counter = &c;
  }
  auto fail = [&](const Error& e) -> Result<std::string> {
    // Every failure path goes through here, so each one writes one ErrorLog entry with the same
    // source and context.
    core::subAppendErrorLog(server, "Dv2KModule.GetNumber", &e, "Reading Counter Table");
    return e;
  };
  if (!counter) return fail(Error(Errc::invalid_argument, "no counter key " + counter_key));

  Result<std::int64_t> value = increment(server, counter->column);
  if (!value.ok() && (value.error().code == Errc::busy || value.error().code == Errc::connection_lost)) {
    // Only one retry is made. A second failure of any kind falls through to the log.
    value = increment(server, counter->column);
  }
  if (!value) return fail(value.error());
  std::string prefix = counter->prefix ? std::string(trim_blanks(server.settings.*(counter->prefix)))
                                       : std::string(counter->fixed_prefix);
  // For DNO with a stored 41, the update returns 42 and the result is 'D42'.
  return prefix + std::to_string(*value);
}

}  // namespace vexra::docreg
