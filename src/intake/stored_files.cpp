/*
 * Guards project storage against runs killed part-way through a submission. note_stored_file
 * appends "FILEDESC<TAB>path" to STORED.LST in the submission's work folder before each copy, and
 * forget_stored_files deletes that note once the rows are committed. After a kill,
 * clear_interrupted_submissions walks each work folder under TEMPDIR/VEXRA and asks SUBMISSIONLOG
 * how the submission ended. It then hands any note to clear_noted_files, which first unregisters
 * the FILEDESC when the submission was never logged, then deletes each noted file that NEWMAIN
 * does not name.
 */
#include "intake/stored_files.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "intake/server.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "docreg/file_copy.h"
#include "docreg/folders.h"
#include "docreg/workflow_remove.h"
#include "intake/field_text.h"
#include "intake/submissions.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "platform/text/safe_name.h"
#include "platform/write_error.h"

namespace vexra::intake {

using platform::text::trim_blanks;

namespace fs = std::filesystem;
namespace db = platform::db;

namespace {

// One note per work folder; each line is FILEDESC, a tab, and the destination path, ended by '\n'.
constexpr const char* kNote = "STORED.LST";

// Whether a row of `table` has `column` equal to `value`; nullopt when it cannot be told.
std::optional<bool> has_row(const core::DbContext& dbs, const char* table, const char* key, const char* column,
                            const std::string& value) {
  // A table that cannot be opened gives nullopt with no log here; a failed query is logged. Either
  // way the caller leaves the file alone.
  auto t = core::OpenDBTable(dbs, table, key);
  if (!t) return std::nullopt;
  auto row = t->conn().query_one("SELECT 1 AS x FROM " + t->quoted() + " WHERE " + db::quote_ident(column) + " = ?",
                                 {value});
  if (!row) {
    core::log_error_line(dbs, std::string("clear_interrupted_submissions:") + row.error().message);
    return std::nullopt;
  }
  // The outer result is the query's success and the inner optional is whether a row came back; the
  // selected constant is never read.
  return row->has_value();
}

// Removes a stored file, and a copy of it cut short, that no register row names.
bool remove_stored(const core::LogContext& ctx, const fs::path& stored) {
  // The stored file itself, plus every sibling whose name starts with the temporary prefix of its
  // copy.
  std::vector<fs::path> doomed{stored};
  const std::string prefix = docreg::copy_temporary_prefix(stored);
  std::error_code ec;
  // When the prefix is the same as an empty path's, it names no particular file, so no sibling is
  // matched by it.
  const bool traceable = prefix != docreg::copy_temporary_prefix("");
  // An unreadable folder gives no entries, and only the stored file itself is tried.
  for (const auto& e : fs::directory_iterator(stored.parent_path(), ec)) {
    if (traceable && e.path().filename().string().rfind(prefix, 0) == 0) doomed.push_back(e.path());
  }
  bool ok = true;
  for (const auto& p : doomed) {
    // A file already gone is skipped without a log. A removal that fails is logged and makes the
    // result false, but the remaining files are still tried.
    if (!fs::exists(p, ec)) continue;
    fs::remove(p, ec);
    if (ec) {
      core::log_error_line(ctx, "clear_interrupted_submissions:cannot remove " + p.string() + ": " + ec.message());
      ok = false;
      continue;
    }
    core::log_line(ctx, "Removed " + p.string() + ", stored by a submission that was never registered");
  }
  return ok;
}

// Takes out of the register the documents stored as `filedesc`, with their folder links and
// workflows: rows committed for a submission whose log row never was.
bool unregister(const core::DbContext& dbs, const std::string& filedesc) {
  // For each register row with this FILEDESC, removes its folder links, child links and workflows.
  // The rows themselves are deleted only if every one of those steps succeeded, so a failure
  // leaves them for the next check to try again.
  auto t = core::OpenDBTable(dbs, "NEWMAIN", "MAIN");
  if (!t) return false;
  auto rows = t->conn().query("SELECT " + db::quote_ident("DWGNO") + " AS n, " + db::quote_ident("SHEETNO") +
                                  " AS s FROM " + t->quoted() + " WHERE " + db::quote_ident("FILEDESC") + " = ?",
                              {filedesc});
  // A failed query becomes the status, and nothing is removed.
  Status st = rows ? ok_status() : Status(rows.error());
  if (rows) {
    for (const auto& r : *rows) {
      const std::string number = r.text("n"), sheet = r.text("s");
      for (Status part : {docreg::DeleteFolderLinks(dbs, number, sheet), docreg::DeleteChildLinks(dbs, number, sheet),
                          docreg::RemoveDocFromWorkflows(dbs, number, sheet)}) {
        // Keeps the first error but still runs the remaining steps and rows.
        if (!part.ok() && st.ok()) st = part;
      }
    }
  }
  if (st.ok()) {
    auto gone = t->conn().execute("DELETE FROM " + t->quoted() + " WHERE " + db::quote_ident("FILEDESC") + " = ?",
                                  {filedesc});
    if (!gone) st = gone.error();
    else if (*gone > 0) core::log_line(dbs, "Removed the register rows of " + filedesc + ", never logged");
  }
  if (!st.ok()) core::log_error_line(dbs, "clear_interrupted_submissions:" + st.error().message);
  return st.ok();
}

// Removes the noted files that no register row names; with `never_logged` the register rows
// that name them go first. False when one could not be settled.
bool clear_noted_files(const core::DbContext& dbs, const fs::path& note, bool never_logged) {
  // A missing or unreadable note reads as empty text, so nothing is done and the result is true.
  std::ifstream in(note, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bool settled = true;
  std::size_t start = 0;
  // A line cut short by the kill was never followed by its copy.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    const std::size_t tab = line.find('\t');
    // A line without a tab is skipped and does not count against settling.
    if (tab == std::string::npos) continue;
    const fs::path stored = line.substr(tab + 1);
    // For a never-logged submission, its register rows go first so the look-up below finds none
    // and the file is removed. If unregistering fails, the file is kept.
    if (never_logged && !unregister(dbs, line.substr(0, tab))) {
      settled = false;
      continue;
    }
    // For example, with the line "D123<TAB>/store/x.pdf", a NEWMAIN row with FILEDESC D123 keeps
    // /store/x.pdf, and no such row removes it.
    auto named = has_row(dbs, "NEWMAIN", "MAIN", "FILEDESC", line.substr(0, tab));
    if (!named) {
      settled = false;
      continue;
    }
    if (*named) continue;
    if (!remove_stored(dbs, stored)) settled = false;
  }
  return settled;
}

// unknown: the log could not be read; none: no SUBMISSIONLOG row; failed: ReceiptRef is
// kNotRegistered; registered: any other ReceiptRef.
enum class Logged { unknown, none, failed, registered };

Logged logged_as(const core::DbContext& dbs, const std::string& sub_id) {
  auto t = core::OpenDBTable(dbs, "SUBMISSIONLOG", "VEXRA");
  if (!t) return Logged::unknown;
  auto row = t->conn().query_one("SELECT " + db::quote_ident("ReceiptRef") + " AS r FROM " + t->quoted() + " WHERE " +
                                     db::quote_ident("SubID") + " = ?",
                                 {sub_id});
  if (!row) {
    core::log_error_line(dbs, "clear_interrupted_submissions:" + row.error().message);
    return Logged::unknown;
  }
  if (!*row) return Logged::none;
  return (*row)->text("r") == kNotRegistered ? Logged::failed : Logged::registered;
}

}  // namespace

// Fails, and nothing is written, when the work folder cannot be derived or the line could not be
// read back.
Status note_stored_file(const store::GeneralSettings& settings, const std::string& sub_id,
                        const std::string& filedesc, const fs::path& destination) {
  auto folder = work_folder(settings, sub_id);
  if (!folder) return folder.error();
  const std::string line = filedesc + "\t" + destination.string();
  // The reader splits at '\n' and at the first tab, so a newline anywhere or a tab in filedesc is
  // refused. A tab in the path is fine, because only the first tab splits the line.
  if (line.find('\n') != std::string::npos || filedesc.find('\t') != std::string::npos) {
    return Error(Errc::invalid_argument, "the storage name " + destination.string() + " cannot be noted");
  }
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return write_error("cannot note " + destination.string(), folder->parent_path(), ec);
  // Cleared so write_error is given the errno of this stream's failure, not a stale value.
  errno = 0;
  // Append mode: each stored copy adds one line to the same note.
  std::ofstream out(*folder / kNote, std::ios::binary | std::ios::app);
  out << line << '\n';
  out.close();
  // Checked after close, so a failure while flushing also counts.
  if (!out) return write_error("cannot note " + destination.string() + " in " + (*folder / kNote).string(), *folder, errno);
  return ok_status();
}

void forget_stored_files(const store::GeneralSettings& settings, const std::string& sub_id) {
  auto folder = work_folder(settings, sub_id);
  // No work folder, or a failed removal, is silently ignored.
  if (!folder) return;
  std::error_code ec;
  fs::remove(*folder / kNote, ec);
}

bool remove_unregistered_files(Server& server, const std::string& sub_id) {
  auto folder = work_folder(server.store.general, sub_id);
  std::error_code ec;
  // No work folder or no note means there is nothing to clear, which counts as settled.
  if (!folder || !fs::exists(*folder / kNote, ec)) return true;
  // never_logged is false, so register rows are left alone and only files that no row names go.
  return clear_noted_files(server, *folder / kNote, false);
}

void clear_interrupted_submissions(Server& server) {
  const auto& settings = server.store.general;
  // An empty TEMPDIR turns the whole clean-up off.
  const std::string root(trim_blanks(settings.TEMPDIR));
  if (root.empty()) return;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(root) / "VEXRA", ec)) {
    const std::string sub_id = entry.path().filename().string();
    // Non-folders, and names that are_not_safe as a Sub ID, are skipped, so no such name reaches a
    // query or a path.
    if (!entry.is_directory(ec) || !platform::text::is_safe_name(sub_id)) continue;
    const fs::path note = entry.path() / kNote;
    const bool noted = fs::exists(note, ec);
    // Without a note and without AutoTempDelete there is nothing to do, so the log is not queried.
    if (!noted && !settings.AutoTempDelete) continue;
    const Logged logged = logged_as(server, sub_id);
    if (noted) {
      // An unknown log state, or any file not settled, keeps both the note and the folder for the
      // next check.
      if (logged == Logged::unknown || !clear_noted_files(server, note, logged == Logged::none)) {
        continue;  // tried again by the next check
      }
      // The note goes only once every noted file is settled.
      fs::remove(note, ec);
    }
    if (!settings.AutoTempDelete) continue;
    // A failed submission keeps its folder, as it would have without the kill.
    if (logged == Logged::unknown || logged == Logged::failed) continue;
    // A folder that fails to be removed is left as it is and not logged.
    fs::remove_all(entry.path(), ec);
    if (ec) continue;
    // Only a noted folder is known to be an interrupted filing's.
    core::log_line(server, "Removed the work folder " + entry.path().string() +
                               (noted ? " of an interrupted submission" : " left in TEMPDIR (AutoTempDelete is set)"));
  }
}

}  // namespace vexra::intake
