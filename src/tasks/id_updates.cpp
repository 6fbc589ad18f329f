#include "tasks/id_updates.h"

#include <filesystem>

#include "platform/text/case.h"
#include "core/status_log.h"
#include "core/text_routines.h"
#include "core/time_text.h"
#include "intake/submission_rows.h"
#include "platform/files/atomic_file.h"
#include "platform/gateway/result_codes.h"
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

struct Moved {
  bool no_documents = false;                  // nothing written
  std::vector<std::filesystem::path> sheets;  // spreadsheet files to refresh
};

// The writes of one ID update, in one transaction. An error names what failed.
Result<Moved> move_to_new_id(Server& server, const std::string& sub_id, store::SubmissionRecord& record,
                             const std::string& new_id, const gw::Request& request) {
  intake::SubmissionRows rows(server);
  if (!rows.held()) return Error(Errc::database, "no transaction could be opened");
  Moved out;
  VEXRA_TRY(SAVELKXML(server, sub_id, request, true));
  auto docs = subGetSubDocuments(server, sub_id);
  VEXRA_TRY(docs);
  if (docs->empty()) {
    out.no_documents = true;
    return out;
  }
  core::log_line(server, "Attachments to update =" + std::to_string(docs->size()));
  for (const auto& doc : *docs) {
    auto sheet = subUpdateDocFromReply(server, doc, sub_id, new_id, request);
    VEXRA_TRY(sheet);
    if (*sheet) out.sheets.push_back(**sheet);
    core::log_line(server, "Updating D=" + doc.DWGNO + " Sht=" + doc.SHEETNO);
  }
  record.BCREF = new_id;
  VEXRA_TRY(store::subSaveSubLog(server, record));
  VEXRA_TRY(rows.commit());
  return out;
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
    core::log_error_line(server, "Error in FnUpdateID  " + found.error().message);
    return gw::kFailed;
  }
  if (!found.ok()) sub_id.clear();
  core::log_line(server, "ID=" + sub_id);
  if (sub_id.empty()) {
    core::log_error_line(server, "Couldnt find old id of " + old_id);
    return gw::kIdNotFound;
  }
  core::log_line(server, "Old ID relates to subid of " + sub_id);

  auto moved = move_to_new_id(server, sub_id, record, new_id, request);
  if (!moved) {
    core::log_error_line(server, "Error in FnUpdateID  " + moved.error().message);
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

Status subSaveUpdateResult(Server& server, int result) {
  const std::string code = result < 0 ? std::to_string(result) : " " + std::to_string(result);
  const std::string text = code + " \r\n" + core::short_stamp(server.now()) + "\r\n";
  return platform::files::write_file_atomic(std::filesystem::path(server.local.LocalPath) / "UpdateResult.txt", text);
}

}  // namespace vexra::tasks
