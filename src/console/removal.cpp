/*
 * Removes or archives one submission from the server database and the document register, and
 * registers a submission through tasks::fnRegisterBCApp. removal_tasks lists the rows of the
 * removal window for a mode. run_removal checks the ticked codes against those rows and runs each
 * through subPerformRemovalTask, which dispatches to one routine per code. Log rows are deleted by
 * Sub ID, and register documents are found through the field named by DvSubIDField. The submission
 * document is always numbered Sub ID plus "/A", sheet "01". Three JSON calls at the end put this
 * behind the console.
 */
#include "console/removal.h"

#include <algorithm>

#include "core/boxes.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "docreg/document_removal.h"
#include "docreg/register_read.h"
#include "docreg/workflow_remove.h"
#include "mail/receipts.h"
#include "mail/server.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "store/submission_log.h"
#include "tasks/registration_tasks.h"
#include "tasks/result_mail.h"
#include "tasks/task_list.h"

namespace vexra::console {

namespace db = platform::db;
using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::Icon;

namespace {

// Sent to the page as "help" by removal.tasks.
constexpr const char* kHelp =
    "This utility allows you to remove/archive a submission from both Vexra Server and Docvane. Use it very "
    "carefully. Select the items you wish to delete, and then press the GO button. Alternativel select Cancel to "
    "leave the submission in the system. If you try and delete items at different times Vexra Server may not be "
    "able to locate the Submission.";

// Deletes every row whose column equals the Sub ID. A table with no such rows is not an error, so
// running a task twice still succeeds.
Status delete_log_rows(const core::DbContext& dbs, const char* table, const char* column, const std::string& sub_id) {
  auto t = core::OpenDBTable(dbs, table, "VEXRADB");
  if (!t) return t.error();
  auto r = t->conn().execute("DELETE FROM " + t->quoted() + " WHERE " + db::quote_ident(column) + " = ?", {sub_id});
  if (!r) return r.error();
  return ok_status();
}

// The ISSUE text goes through core::CleanStr before it is compared, and only these three values
// count as issued.
bool is_issued(const docreg::DocumentRecord& record) {
  const std::string issue = core::CleanStr(record.ISSUE);
  return issue == "ISSUED" || issue == "ISSUED_" || issue == "RELEASED_FOR_CHANGE";
}

// A document that ReadRdb does not find is treated as done, not as an error.
Status archive_read(mail::Server& server, const std::string& number, const std::string& sheet, std::string key) {
  docreg::DocumentRecord record;
  auto found = docreg::ReadRdb(server, number, sheet, key, record);
  if (!found) return found.error();
  if (!*found) return ok_status();
  auto archived = docreg::ArchiveDocument(server, record, false);
  if (!archived) return archived.error();
  return ok_status();
}

// Deletes the document with `choices`, or archives it when it is issued.
Status delete_unless_issued(mail::Server& server, const std::string& number, const std::string& sheet,
                            std::string key, const docreg::DeleteChoices& choices) {
  docreg::DocumentRecord record;
  auto found = docreg::ReadRdb(server, number, sheet, key, record);
  if (!found) return found.error();
  if (!*found) return ok_status();
  // An issued document is archived rather than deleted, so the chosen delete options do not apply
  // to it; archive_read reads the record again.
  if (is_issued(record)) return archive_read(server, number, sheet, key);
  auto gone = docreg::DeleteDocument(server, number, sheet, key, choices);
  if (!gone) return gone.error();
  return ok_status();
}

// The register documents of the Sub ID: (number, sheet, key).
Result<std::vector<std::array<std::string, 3>>> submission_documents(mail::Server& server, const std::string& sub_id) {
  // Documents are found by the register field named in the general settings. Without that name
  // they cannot be found, so the call fails before any table is opened.
  const std::string field(platform::text::trim_blanks(server.store.general.DvSubIDField));
  if (field.empty()) return Error(Errc::invalid_argument, "no DvSubIDField is set: the documents cannot be found");
  auto t = core::OpenDBTable(server, "NEWMAIN", "MAIN");
  if (!t) return t.error();
  auto rows = t->conn().query("SELECT " + db::quote_ident("DWGNO") + ", " + db::quote_ident("SHEETNO") + ", " +
                                  db::quote_ident("DBSOURCE") + " FROM " + t->quoted() + " WHERE " +
                                  db::quote_ident(field) + " = ?",
                              {sub_id});
  if (!rows) return rows.error();
  std::vector<std::array<std::string, 3>> out;
  for (const auto& r : *rows) {
    // An empty DBSOURCE means the key "MAIN". A row with no document number is left out, as there
    // is nothing to delete or archive it by.
    std::string key = core::CleanStr(r.text("DBSOURCE"));
    if (key.empty()) key = "MAIN";
    const std::string number = core::CleanStr(r.text("DWGNO"));
    if (!number.empty()) out.push_back({number, core::CleanStr(r.text("SHEETNO")), key});
  }
  return out;
}

template <class Each>
Status for_each_document(mail::Server& server, const std::string& sub_id, Each each) {
  // A failing document does not stop the loop. Each failure adds "number sht. sheet: message" to
  // one text, and once every document has been tried the call fails with Errc::database. With two
  // failures the message reads "not removed: A sht. 01: ...; B sht. 02: ...".
  auto docs = submission_documents(server, sub_id);
  if (!docs) return docs.error();
  std::string failed;
  for (const auto& [number, sheet, key] : *docs) {
    if (auto st = each(number, sheet, key); !st) {
      failed += (failed.empty() ? "" : "; ") + number + " sht. " + sheet + ": " + st.error().message;
    }
  }
  if (!failed.empty()) return Error(Errc::database, "not removed: " + failed);
  return ok_status();
}

// Every code must name a row of the mode's window.
Status check_codes(const std::string& mode, const std::vector<std::string>& codes);

}  // namespace

std::vector<RemovalTask> removal_tasks(const std::string& mode) {
  // Three codes take the mode as a prefix: the DELETE window runs DELETEDVATTACH and
  // DELETEORIGINALDOC, the ARCHIVE window ARCHIVEDVATTACH and ARCHIVEORIGINALDOC. DELTASK keeps
  // its code and only its caption changes. DELETE mode has eleven rows, ARCHIVE mode ten.
  std::vector<RemovalTask> rows = {
      {"Delete Submission Log", "DELSUB"},
      {"Delete Attachment Log", "DELATT"},
      {mode + " Attachments in Docvane & folder", mode + "DVATTACH"},
      {"Delete Web Receipt Log", "DELWEBREC"},
      {"Delete Tracking Request Log", "DELTRACKLOG"},
      {"Delete Tracking Response Log", "DELTRACKRESPONSE"},
      {"Delete Chasing Log", "DELCHASELOG"},
      {"Delete Workflow Docs", "DELWORKFLOWDOC"},
      {mode + " Original Submission Document", mode + "ORIGINALDOC"},
      {mode + " any manual tasks involved", "DELTASK"},
  };
  if (mode == "DELETE") rows.push_back({"Tell Lodgeport its complete", "TELLLGP"});
  return rows;
}

Status subDeleteSubLog(const core::DbContext& dbs, const std::string& sub_id) {
  return delete_log_rows(dbs, "SUBMISSIONLOG", "SubId", sub_id);
}
Status subDeleteAttachLog(const core::DbContext& dbs, const std::string& sub_id) {
  return delete_log_rows(dbs, "ATTACHLOG", "SubId", sub_id);
}
Status subDeleteWebRecLog(const core::DbContext& dbs, const std::string& sub_id) {
  return delete_log_rows(dbs, "WEBRECEIPT", "SubId", sub_id);
}
Status subDeleteTrackLog(const core::DbContext& dbs, const std::string& sub_id) {
  return delete_log_rows(dbs, "TRACKINGLOG", "MAILSUBID", sub_id);
}
Status subDeleteTrackResponseLog(const core::DbContext& dbs, const std::string& sub_id) {
  return delete_log_rows(dbs, "TRACKLOGOUT", "MAILSUBID", sub_id);
}
Status subDeleteChaseLog(const core::DbContext& dbs, const std::string& sub_id) {
  return delete_log_rows(dbs, "CHASELOG", "MAILSUBID", sub_id);
}
Status subDeleteSubTasks(const core::DbContext& dbs, const std::string& sub_id) {
  auto deleted = tasks::DeleteTasksOf(dbs, tasks::TasksOf::submission, sub_id);
  return deleted ? ok_status() : Status(deleted.error());
}

Status subDeleteDvAttachments(mail::Server& server, const std::string& sub_id) {
  // Every delete option is kept except history, for each document of the submission.
  docreg::DeleteChoices keep_history = docreg::DeleteChoices::all();
  keep_history.history = false;
  return for_each_document(server, sub_id, [&](const std::string& n, const std::string& s, std::string k) {
    // The submission document keeps the rule of its own task, also when that task is not ticked.
    if (n == sub_id + "/A" && s == "01") return delete_unless_issued(server, n, s, k, keep_history);
    // Every other document of the submission is deleted outright, issued or not.
    auto gone = docreg::DeleteDocument(server, n, s, k, keep_history);
    return gone ? ok_status() : Status(gone.error());
  });
}

Status subArchiveDvAttachments(mail::Server& server, const std::string& sub_id) {
  return for_each_document(server, sub_id, [&](const std::string& n, const std::string& s, const std::string& k) {
    // Every document is archived, issued or not; one that ReadRdb does not find is skipped.
    return archive_read(server, n, s, k);
  });
}

Status subDeleteWorkflowDoc(const core::DbContext& dbs, const std::string& sub_id) {
  return docreg::RemoveDocFromWorkflows(dbs, sub_id + "/A", "01");
}

Status subRemoveOriginalDoc(mail::Server& server, const std::string& sub_id, const std::string& mode) {
  // In DELETE mode the original document is looked up under the key "MAIN" with every delete
  // option, history included, unlike in the DVATTACH task; an issued one is archived instead.
  if (mode == "DELETE") return delete_unless_issued(server, sub_id + "/A", "01", "MAIN", docreg::DeleteChoices::all());
  return archive_read(server, sub_id + "/A", "01", "MAIN");
}

Status subTellLGP(mail::Server& server, const std::string& sub_id) {
  // SendResult reports only success or failure, so the error points to the log for the cause.
  if (!tasks::SendResult(server, sub_id, "DELETED")) {
    return Error(Errc::mail, "the result mail for " + sub_id + " did not go out (see the log)");
  }
  return ok_status();
}

Status subPerformRemovalTask(Server& server, const std::string& mode, const std::string& code,
                             const std::string& sub_id) {
  // An unknown code falls through to success; run_removal passes only codes that check_codes found
  // in the mode's window.
  if (code == "DELSUB") return subDeleteSubLog(server, sub_id);
  if (code == "DELATT") return subDeleteAttachLog(server, sub_id);
  if (code == "DELETEDVATTACH") return subDeleteDvAttachments(server, sub_id);
  if (code == "ARCHIVEDVATTACH") return subArchiveDvAttachments(server, sub_id);
  if (code == "DELWEBREC") return subDeleteWebRecLog(server, sub_id);
  if (code == "DELTRACKLOG") return subDeleteTrackLog(server, sub_id);
  if (code == "DELTRACKRESPONSE") return subDeleteTrackResponseLog(server, sub_id);
  if (code == "DELCHASELOG") return subDeleteChaseLog(server, sub_id);
  if (code == "DELWORKFLOWDOC") return subDeleteWorkflowDoc(server, sub_id);
  if (code == "DELETEORIGINALDOC") return subRemoveOriginalDoc(server, sub_id, "DELETE");
  if (code == "ARCHIVEORIGINALDOC") return subRemoveOriginalDoc(server, sub_id, "ARCHIVE");
  if (code == "DELTASK") return subDeleteSubTasks(server, sub_id);
  // An archived submission is not deleted: the applicant is not told it was.
  if (code == "TELLLGP" && mode == "DELETE") return subTellLGP(server, sub_id);
  return ok_status();
}

namespace {

// Each code is looked up among the rows of the mode, so DELETEDVATTACH and TELLLGP are both
// refused in ARCHIVE mode. An empty list passes.
Status check_codes(const std::string& mode, const std::vector<std::string>& codes) {
  const auto rows = removal_tasks(mode);
  for (const auto& code : codes) {
    if (std::none_of(rows.begin(), rows.end(), [&](const RemovalTask& t) { return t.code == code; })) {
      return Error(Errc::invalid_argument, "no removal task " + code + " in mode " + mode);
    }
  }
  return ok_status();
}

}  // namespace

Result<std::vector<TaskOutcome>> run_removal(Server& server, const std::string& mode, const std::string& sub_id,
                                             const std::vector<std::string>& codes) {
  if (mode != "ARCHIVE" && mode != "DELETE") return Error(Errc::invalid_argument, "mode must be ARCHIVE or DELETE");
  if (sub_id.empty()) return Error(Errc::invalid_argument, "Select a sub from the list first");
  VEXRA_TRY(check_codes(mode, codes));
  const auto rows = removal_tasks(mode);
  std::vector<TaskOutcome> out;
  // The window's rows run from the bottom up, so in DELETE mode TELLLGP runs first and DELSUB, the
  // submission log, runs last. Because the loop walks the rows rather than the codes, a ticked
  // task runs once even if its code is listed twice.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (std::find(codes.begin(), codes.end(), it->code) == codes.end()) continue;
    TaskOutcome o{it->code, it->caption, true, ""};
    // A failed task is logged under the Sub ID and its code and recorded in its outcome, and the
    // next task still runs. Only a bad mode, an empty Sub ID or an unknown code fails the whole
    // call.
    if (auto st = subPerformRemovalTask(server, mode, it->code, sub_id); !st) {
      o.ok = false;
      o.error = st.error().message;
      core::log_failure(server, sub_id + " " + it->code, st.error());
    }
    out.push_back(std::move(o));
  }
  return out;
}

Result<std::string> bc_register(Server& server, const std::string& sub_id, const std::string& bc_ref) {
  if (sub_id.empty()) {
    // No Sub ID and a refused reprocess both return an empty reference, which the call reports as
    // not registered; neither is an error.
    core::show_box(server.host, "You need to select a Sub No first", Icon::exclamation);
    return std::string();
  }
  if (!bc_ref.empty() &&
      core::show_box(server.host, "This application appears to already have a BC-Ref\nAre you sure you wish to reprocess it ?",
                     Icon::question, "", Buttons::yes_no, 2) != Answer::yes) {
    return std::string();
  }
  if (!server.tasks.gateway_on()) return Error(Errc::unsupported, "the building-control gateway is not configured");
  std::string new_ref;
  // On success, fnRegisterBCApp fills new_ref.
  if (!tasks::fnRegisterBCApp(server, sub_id, new_ref)) {
    return Error(Errc::refused, "the building-control system did not register " + sub_id + " (see the log)");
  }
  store::SubmissionRecord record;
  std::string id = sub_id, no_bc;
  // The website confirmation is sent only if the submission log row loads. If it does not, the new
  // reference is still returned.
  if (store::LoadSubLog(server, id, record, no_bc).ok()) {
    mail::SendWebsiteConfirmation(server, record, {"StatusID=3", "BC_ID=" + new_ref}, nullptr);
  }
  return new_ref;
}

namespace {

Result<std::string> text_arg(const Json& args, const char* name) {
  // Anything but a string under the name is refused, a number included. An empty string is
  // accepted here and left for the caller to check.
  if (!args.is_object() || !args.contains(name) || !args[name].is_string()) {
    return Error(Errc::invalid_argument, std::string("the text field '") + name + "' is missing");
  }
  return args[name].get<std::string>();
}

Result<std::string> mode_arg(const Json& args) {
  auto mode = text_arg(args, "mode");
  if (mode && *mode != "ARCHIVE" && *mode != "DELETE") {
    return Error(Errc::invalid_argument, "mode must be ARCHIVE or DELETE");
  }
  return mode;
}

Result<Json> tasks_call(Server&, const Json& args) {
  auto sub_id = text_arg(args, "subId");
  if (!sub_id) return sub_id.error();
  auto mode = mode_arg(args);
  if (!mode) return mode.error();
  if (sub_id->empty()) return Error(Errc::invalid_argument, "Select a sub from the list first");
  Json rows = Json::array();
  // Every task is offered unticked; the page sends the ticked codes back to removal.run.
  for (const auto& t : removal_tasks(*mode)) rows.push_back({{"caption", t.caption}, {"code", t.code}, {"ticked", false}});
  return Json{{"caption", kRemovalCaption}, {"help", kHelp}, {"mode", *mode}, {"subId", *sub_id}, {"tasks", rows}};
}

Result<Json> run_call(Server& server, const Json& args) {
  auto sub_id = text_arg(args, "subId");
  if (!sub_id) return sub_id.error();
  auto mode = mode_arg(args);
  if (!mode) return mode.error();
  if (!args.contains("codes") || !args["codes"].is_array()) {
    return Error(Errc::invalid_argument, "the list 'codes' is missing");
  }
  std::vector<std::string> codes;
  for (const auto& c : args["codes"]) {
    if (!c.is_string()) return Error(Errc::invalid_argument, "every entry of 'codes' must be a text");
    codes.push_back(c.get<std::string>());
  }
  VEXRA_TRY(check_codes(*mode, codes));
  Json result{{"cancelled", false}, {"complete", false}, {"message", ""}, {"outcomes", Json::array()}};
  // An empty list does nothing and asks no question; it is not an error.
  if (codes.empty()) {
    result["message"] = "Nothing was ticked: nothing was done";
    return result;
  }
  // Nothing runs unless the user answers yes; any other answer returns cancelled true.
  if (core::show_box(server.host, "You are about to " + *mode + " submission " + *sub_id +
                                 ".\nThis cannot be undone. Do you wish to go on ?",
                     Icon::question, core::Server::kProductName, Buttons::yes_no, 2) != Answer::yes) {
    result["cancelled"] = true;
    return result;
  }
  auto outcomes = run_removal(server, *mode, *sub_id, codes);
  if (!outcomes) return outcomes.error();
  bool all_ok = true;
  for (const auto& o : *outcomes) {
    result["outcomes"].push_back({{"code", o.code}, {"caption", o.caption}, {"ok", o.ok}, {"error", o.error}});
    all_ok = all_ok && o.ok;
  }
  // complete is set and the box is shown only when every task succeeded; after a partial run the
  // details are in outcomes.
  if (all_ok) {
    result["complete"] = true;
    result["message"] = *mode + " Operation Complete";
    core::show_box(server.host, *mode + " Operation Complete", Icon::information, core::Server::kProductName);
  } else {
    result["message"] = "Some tasks failed: see each task's outcome";
  }
  return result;
}

Result<Json> bc_register_call(Server& server, const Json& args) {
  auto sub_id = text_arg(args, "subId");
  if (!sub_id) return sub_id.error();
  std::string bc_ref;
  // bcRef is optional. When present it must be text, and it is trimmed before bc_register checks
  // whether it is empty.
  if (args.contains("bcRef")) {
    if (!args["bcRef"].is_string()) return Error(Errc::invalid_argument, "the field 'bcRef' must be a text");
    bc_ref = args["bcRef"].get<std::string>();
  }
  auto ref = bc_register(server, *sub_id, std::string(platform::text::trim_blanks(bc_ref)));
  if (!ref) return ref.error();
  // registered is false exactly when bc_register returned an empty reference.
  return Json{{"registered", !ref->empty()}, {"bcRef", *ref}};
}

}  // namespace

void register_removal_calls(ApiTable& table) {
  table.add("removal.tasks", tasks_call);
  table.add("removal.run", run_call);
  table.add("removal.bcregister", bc_register_call);
}

}  // namespace vexra::console
