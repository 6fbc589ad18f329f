#include "tasks/id_updates.h"

#include <filesystem>

#include "platform/text/case.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "core/time_text.h"
#include "intake/submission_rows.h"
#include "platform/db/catalog.h"
#include "platform/files/atomic_file.h"
#include "platform/gateway/result_codes.h"
#include "mail/error_log.h"
#include "store/submission_log.h"
#include "tasks/reply_updates.h"
#include "tasks/server.h"

namespace vexra::tasks {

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

// The writes of one ID update, in one transaction. An error names what failed; `table_failed`
// tells that the submission table did not take the new ID.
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
      // Gone since the list was read: nothing to write for it.
      core::log_line(server, "Couldn't find record for D=" + doc.DWGNO + " Sht=" + doc.SHEETNO + "\r\nin Docvane");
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

// The error line of a failed update, by where the request came from.
void log_update_failure(const core::LogContext& ctx, const std::string& origin, const Error& e) {
  core::log_error_line(ctx, (origin == "LINKRA" ? "Error in Linkra DataWrite request " : "Error in FnUpdateID  ") +
                                   e.message);
}

}  // namespace

int DataWrite(Server& server, int kind, const gw::Request& request) {
  core::log_line(server, "Request received from Linkra:" + std::to_string(kind));
  if (kind != gw::kIdUpdateRequest) return gw::kInvalidRequest;
  return fnUpdateID(server, "LINKRA", request);
}

int fnUpdateID(Server& server, const std::string& origin, const std::string& old_id, const std::string& new_id) {
  return fnUpdateID(server, origin, gw::Request::with_fields({{"SubID", old_id}, {"APPNO", new_id}}));
}

int fnUpdateID(Server& server, const std::string& origin, gw::Request request) {
  if (origin == "LINKRA") core::log_line(server, "Request received from Linkra for an ID Update");
  if (origin == "COMM-LINE") core::log_line(server, "Request received via listener for an ID Update");
  const std::string old_id = platform::text::trimmed(request.ValueByName("SubID"));
  const std::string new_id = platform::text::trimmed(request.ValueByName("APPNO"));
  set_field(request, "SubID", old_id);
  set_field(request, "APPNO", new_id);
  core::log_line(server, "Old ID=" + old_id + " New ID=" + new_id);
  if (new_id.empty()) {
    core::log_error_line(server, "Refused the ID update of " + old_id + ": the new ID is empty");
    return gw::kInvalidRequest;
  }

  std::string sub_id, bc_ref = old_id;
  store::SubmissionRecord record;
  // An empty old ID would look a submission up by its Sub ID instead.
  Status found = old_id.empty() ? Status(Error(Errc::not_found, "")) : store::LoadSubLog(server, sub_id, record, bc_ref);
  if (!found.ok() && found.error().code != Errc::not_found) {
    log_update_failure(server, origin, found.error());
    return gw::kFailed;
  }
  if (!found.ok()) sub_id.clear();
  core::log_line(server, "ID=" + sub_id);
  if (sub_id.empty()) {
    core::log_error_line(server, "Couldnt find old id of " + old_id);
    return gw::kIdNotFound;
  }
  core::log_line(server, "Old ID relates to subid of " + sub_id);

  // Cut in one column and whole in another, the ID would no longer find the submission.
  auto narrow = too_narrow_for(server, core::CharCount(new_id));
  if (!narrow) {
    log_update_failure(server, origin, narrow.error());
    return gw::kFailed;
  }
  if (*narrow) {
    core::log_error_line(server, "Refused the ID update of " + old_id + ": the new ID has " +
                                     std::to_string(core::CharCount(new_id)) + " characters and " + **narrow);
    return gw::kInvalidRequest;
  }

  bool table_failed = false;
  auto moved = move_to_new_id(server, sub_id, record, new_id, request, table_failed);
  if (!moved) {
    // Written once the transaction is gone, so that it stays.
    if (table_failed) {
      mail::subLogError(server, "subUpdateSubTableID", "Unable to Update ID" + moved.error().message, server.now(),
                         sub_id, "None");
    }
    log_update_failure(server, origin, moved.error());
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

Status subSaveUpdateResult(const core::DbContext& dbs, int result) {
  const std::string code = result < 0 ? std::to_string(result) : " " + std::to_string(result);
  const std::string text = code + " \r\n" + core::short_stamp(dbs.env.now()) + "\r\n";
  return platform::files::write_file_atomic(std::filesystem::path(dbs.local.LocalPath) / "UpdateResult.txt", text);
}

}  // namespace vexra::tasks
