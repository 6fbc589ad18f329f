#include "tasks/id_updates.h"

#include <filesystem>
#include <variant>

#include "platform/text/case.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "core/time_text.h"
#include "docreg/register_read.h"
#include "intake/submission_table.h"
#include "intake/submission_rows.h"
#include "platform/db/catalog.h"
#include "platform/files/atomic_file.h"
#include "platform/gateway/result_codes.h"
#include "mail/error_log.h"
#include "store/submission_log.h"
#include "tasks/reply_updates.h"
#include "tasks/server.h"

namespace vexra::tasks {

namespace db = platform::db;
namespace gw = platform::gateway;

namespace {

void set_field(gw::Request& request, const char* name, const std::string& value) {
  if (!request.has(name)) {
    auto fields = request.fields();
    fields.push_back({name, value});
    request = gw::Request::with_fields(std::move(fields));
  } else {
    request.SetValue(request.IndexOf(name), value);
  }
}

// A column the new ID is written into.
struct IdColumn {
  std::string key, table, column;
};

// The columns that hold the building-control ID: SUBMISSIONLOG.BCREF, the submission
// table's APPNO and the register column DvBcIDField, those that are set.
std::vector<IdColumn> id_columns(const Server& server) {
  const auto& g = server.store.general;
  std::vector<IdColumn> out{{"VEXRADB", "SUBMISSIONLOG", "BCREF"}};
  if (!platform::text::trim_blanks(g.VEXRASUBTABLE).empty()) out.push_back({"VEXRA", platform::text::trimmed(g.VEXRASUBTABLE), "APPNO"});
  if (!platform::text::trim_blanks(g.DvBcIDField).empty()) out.push_back({"MAIN", "NEWMAIN", platform::text::trimmed(g.DvBcIDField)});
  return out;
}

// The first of those columns too narrow for an ID of `length` characters, as "TABLE.COLUMN
// holds N"; nullopt when all take it. A table or column that is missing is left to the writes.
Result<std::optional<std::string>> too_narrow_for(Server& server, std::size_t length) {
  for (const auto& c : id_columns(server)) {
    auto t = core::OpenDBTable(server, c.table, c.key);
    if (!t) {
      if (t.error().code == Errc::missing_table) continue;
      return t.error();
    }
    auto col = platform::db::Catalog(t->conn()).column(t->table(), c.column);
    if (!col) {
      if (col.error().code == Errc::missing_table) continue;
      return col.error();
    }
    if (!*col || (*col)->type != platform::db::ColType::text || (*col)->size <= 0) continue;
    if (length > static_cast<std::size_t>((*col)->size)) {
      return std::optional<std::string>(c.table + "." + c.column + " holds " + std::to_string((*col)->size));
    }
  }
  return std::optional<std::string>();
}

struct Moved {
  bool no_documents = false;                  // nothing written
  std::vector<std::filesystem::path> sheets;  // spreadsheet files to refresh
};

// A document listed by its Sub ID that cannot be read back: nothing is written to it.
void log_document_missing(const core::LogContext& ctx, const DocRef& doc) {
  core::log_line(ctx, "Couldn't find record for D=" + doc.DWGNO + " Sht=" + doc.SHEETNO + "\r\nin Docvane");
}

// The writes of a gateway ID update, in one transaction. An error names what failed;
// `table_failed` tells that the submission table did not take the new ID.
Result<Moved> move_to_new_id(Server& server, const std::string& sub_id, store::SubmissionRecord& record,
                             const std::string& new_id, const gw::Request& request, bool& table_failed) {
  intake::SubmissionRows rows(server);
  if (!rows.held()) return Error(Errc::database, "no transaction could be opened");
  Moved out;
  core::log_line(server, "Updating Subtable with new ID :" + new_id);
  if (Status st = SAVELKXML(server, sub_id, request, true); !st.ok()) {
    table_failed = true;
    return st.error();
  }
  auto docs = subGetSubDocuments(server, sub_id);
  VEXRA_TRY(docs);
  if (docs->empty()) {
    out.no_documents = true;
    return out;
  }
  core::log_line(server, "Attachments to update =" + std::to_string(docs->size()));
  for (const auto& doc : *docs) {
    auto sheet = subUpdateDocFromReply(server, doc, sub_id, new_id, request);
    if (!sheet && sheet.error().code == Errc::not_found) {
      log_document_missing(server, doc);  // gone since the list was read
      continue;
    }
    VEXRA_TRY(sheet);
    if (*sheet) out.sheets.push_back(**sheet);
    core::log_line(server, "Updating D=" + doc.DWGNO + " Sht=" + doc.SHEETNO);
  }
  record.BCREF = new_id;
  VEXRA_TRY(store::subSaveSubLog(server, record));
  VEXRA_TRY(rows.commit());
  return out;
}

// The first words of a failure's error line, by road.
constexpr const char* kGatewayFailure = "Error in Linkra DataWrite request ";
constexpr const char* kCommandLineFailure = "Error in FnUpdateID  ";

struct Found {
  std::string sub_id;
  store::SubmissionRecord record;
};

// Finds the submission the old ID names and refuses an empty or too long new ID for it: that
// submission, or the answer to end with (the reason logged, `failure` starting the line of a
// failure).
std::variant<int, Found> find_submission(Server& server, const std::string& old_id, const std::string& new_id,
                                         const char* failure) {
  core::log_line(server, "Old ID=" + old_id + " New ID=" + new_id);
  Found out;
  std::string bc_ref = old_id;
  // An empty old ID would look a submission up by its Sub ID instead.
  Status loaded = old_id.empty() ? Status(Error(Errc::not_found, "")) : store::LoadSubLog(server, out.sub_id, out.record, bc_ref);
  if (!loaded.ok() && loaded.error().code != Errc::not_found) {
    core::log_error_line(server, failure + loaded.error().message);
    return gw::kFailed;
  }
  if (!loaded.ok()) out.sub_id.clear();
  core::log_line(server, "ID=" + out.sub_id);
  if (out.sub_id.empty()) {
    core::log_error_line(server, "Couldnt find old id of " + old_id);
    return gw::kIdNotFound;
  }
  core::log_line(server, "Old ID relates to subid of " + out.sub_id);

  if (new_id.empty()) {
    core::log_error_line(server, "Refused the ID update of " + old_id + ": the new ID is empty");
    return gw::kFailed;
  }
  auto narrow = too_narrow_for(server, core::CharCount(new_id));
  if (!narrow) {
    core::log_error_line(server, failure + narrow.error().message);
    return gw::kFailed;
  }
  if (*narrow) {
    core::log_error_line(server, "Refused the ID update of " + old_id + ": the new ID has " +
                                     std::to_string(core::CharCount(new_id)) + " characters and " + **narrow);
    return gw::kFailed;
  }
  return out;
}

int update_from_gateway(Server& server, gw::Request request) {
  const std::string old_id = platform::text::trimmed(request.ValueByName("SubID"));
  const std::string new_id = platform::text::trimmed(request.ValueByName("APPNO"));
  set_field(request, "SubID", old_id);
  set_field(request, "APPNO", new_id);
  auto found = find_submission(server, old_id, new_id, kGatewayFailure);
  if (const int* answer = std::get_if<int>(&found)) return *answer;
  auto& [sub_id, record] = std::get<Found>(found);

  bool table_failed = false;
  auto moved = move_to_new_id(server, sub_id, record, new_id, request, table_failed);
  if (!moved) {
    // Written once the transaction is gone, so that it stays.
    if (table_failed) {
      mail::subLogError(server, "subUpdateSubTableID", "Unable to Update ID" + moved.error().message, server.now(),
                         sub_id, "None");
    }
    core::log_error_line(server, kGatewayFailure + moved.error().message);
    return gw::kFailed;
  }
  if (moved->no_documents) {
    core::log_error_line(server, "No documents found relating to " + sub_id);
    return gw::kFailed;
  }
  // After the commit: a file cannot be rolled back with the rows.
  for (const auto& sheet : moved->sheets) (void)subUpdateXLSubmissionDoc(server, sheet, request);  // logs its own
  return gw::kSuccess;
}

// The writes of a command-line update, each lasting as it is made; BCREF goes last.
Result<int> update_ids(Server& server, Found& found, const std::string& new_id) {
  subUpdateSubTableID(server, found.sub_id, new_id);
  auto docs = subGetSubDocuments(server, found.sub_id);
  VEXRA_TRY(docs);
  int result = gw::kSuccess;
  if (docs->empty()) {
    core::log_error_line(server, "No documents found relating to " + found.sub_id);
    result = gw::kFailed;
  } else {
    core::log_line(server, "Attachments to update =" + std::to_string(docs->size()));
    for (const auto& doc : *docs) VEXRA_TRY(subUpdateDocIDs(server, doc, found.sub_id, new_id));
  }
  found.record.BCREF = new_id;
  VEXRA_TRY(store::subSaveSubLog(server, found.record));
  return result;
}

// A column of the submission table, by name in any case.
Result<db::ColumnInfo> sub_table_column(const core::TableAccess& t, const char* name) {
  auto col = db::Catalog(t.conn()).column(t.table(), name);
  VEXRA_TRY(col);
  if (!*col) return Error(Errc::missing_column, "'" + t.table() + "' has no column " + name);
  return **col;
}

Status set_app_no(Server& server, const std::string& sub_id, const std::string& new_id) {
  const std::string table = platform::text::trimmed(server.store.general.VEXRASUBTABLE);
  if (table.empty()) return Error(Errc::not_found, "no submission table is set (VEXRASUBTABLE)");
  auto t = core::OpenDBTable(server, table, "VEXRA");
  VEXRA_TRY(t);
  auto key = sub_table_column(*t, "SUBID");
  VEXRA_TRY(key);
  auto app_no = sub_table_column(*t, "APPNO");
  VEXRA_TRY(app_no);
  bool cut = false;
  auto value = intake::sub_table_value(*app_no, new_id, cut);
  if (!value || cut) return Error(Errc::invalid_argument, "APPNO: the value does not fit the column");
  auto done = t->conn().execute("UPDATE " + t->quoted() + " SET " + db::quote_ident(app_no->name) + " = ? WHERE " +
                                    db::quote_ident(key->name) + " = ?",
                                {*value, sub_id});
  VEXRA_TRY(done);
  return ok_status();
}

}  // namespace

int DataWrite(Server& server, int kind, const gw::Request& request) {
  core::log_line(server, "Request received from Linkra:" + std::to_string(kind));
  if (kind != gw::kIdUpdateRequest) return gw::kInvalidRequest;
  core::log_line(server, "Request received from Linkra for an ID Update");
  return update_from_gateway(server, request);
}

int fnUpdateID(Server& server, const std::string& origin, const std::string& old_id, const std::string& new_id) {
  if (origin == "LINKRA") core::log_line(server, "Request received from Linkra for an ID Update");
  if (origin == "COMM-LINE") core::log_line(server, "Request received via listener for an ID Update");
  const std::string new_trimmed = platform::text::trimmed(new_id);
  auto found = find_submission(server, platform::text::trimmed(old_id), new_trimmed, kCommandLineFailure);
  if (const int* answer = std::get_if<int>(&found)) return *answer;
  auto result = update_ids(server, std::get<Found>(found), new_trimmed);
  if (!result) {
    core::log_error_line(server, kCommandLineFailure + result.error().message);
    return gw::kFailed;
  }
  return *result;
}

void subUpdateSubTableID(Server& server, const std::string& sub_id, const std::string& new_id) {
  core::log_line(server, "Updating Subtable with new ID :" + new_id);
  if (Status st = set_app_no(server, sub_id, new_id); !st.ok()) {
    mail::subLogError(server, "subUpdateSubTableID", "Unable to Update ID" + st.error().message, server.now(), sub_id,
                       "None");
  }
  core::log_line(server, "Completed Updating Subtable");
}

Status subUpdateDocIDs(Server& server, const DocRef& doc, const std::string& sub_id, const std::string& new_id) {
  docreg::DocumentRecord record;
  std::string key = doc.key;
  auto found = docreg::ReadRdb(server, doc.DWGNO, doc.SHEETNO, key, record);
  VEXRA_TRY(found);
  if (!*found) {
    log_document_missing(server, doc);
    return ok_status();
  }
  VEXRA_TRY(save_with_ids(server, {doc.DWGNO, doc.SHEETNO, key}, record, sub_id, new_id));
  core::log_line(server, "Updating D=" + doc.DWGNO + " Sht=" + doc.SHEETNO);
  return ok_status();
}

Status subSaveUpdateResult(const core::DbContext& dbs, int result) {
  const std::string code = result < 0 ? std::to_string(result) : " " + std::to_string(result);
  const std::string text = code + " \r\n" + core::short_stamp(dbs.env.now()) + "\r\n";
  return platform::files::write_file_atomic(std::filesystem::path(dbs.local.LocalPath) / "UpdateResult.txt", text);
}

}  // namespace vexra::tasks
