#include "docreg/document_removal.h"

#include <optional>

#include "core/boxes.h"
#include "core/file_routines.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "docreg/archive_links.h"
#include "docreg/desktop_rows.h"
#include "docreg/folders.h"
#include "docreg/history.h"
#include "docreg/key_transaction.h"
#include "docreg/parts.h"
#include "docreg/register_read.h"
#include "docreg/register_write.h"
#include "docreg/removal_journal.h"
#include "docreg/server.h"
#include "docreg/storage_names.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

namespace db = platform::db;
namespace fs = std::filesystem;
using core::CleanStr;
using platform::ui::Icon;
using KeyList = std::vector<std::pair<std::string, std::string>>;

namespace {

std::string q(const char* name) { return db::quote_ident(name); }

// The parts database of a document key: its own for MAIN, the archive's for ARCH, else the
// system database's.
std::string parts_key(const std::string& key) {
  if (key == "MAIN") return "PARTSDB";
  if (key == "ARCH") return "ARCHDB";
  return "KRVDB";
}

Status delete_rows(const core::DbContext& dbs, const char* table, const std::string& key, const std::string& where,
                   const db::Params& params) {
  auto t = core::OpenDBTable(dbs, table, key);
  if (!t) return t.error();
  auto r = t->conn().execute("DELETE FROM " + t->quoted() + " WHERE " + where, params);
  if (!r) return r.error();
  return ok_status();
}

Status delete_document_rows(const core::DbContext& dbs, const char* table, const std::string& key, const std::string& number,
                            const std::string& sheet) {
  return delete_rows(dbs, table, key, q("DWGNO") + " = ? AND " + q("SHEETNO") + " = ?", {number, sheet});
}

std::string trimmed(std::string_view text) { return std::string(platform::text::trim_blanks(text)); }

void step(Server& server, const std::string& name) {
  if (server.docreg.removal_step) server.docreg.removal_step(name);
}

// Files of base `from` (any extension) onto base `to` by MoveFile's mode: "COPY" copies,
// "CLEAR" copies and deletes each source once its copy is there, "CLEAR2" only deletes each
// source whose copy is already there.
Status files_onto(const core::DbContext& dbs, std::string from, std::string to, const char* mode) {
  if (from.empty() || to.empty()) return ok_status();
  return core::MoveFile(dbs.host(), from, to, mode, "", dbs.local.LocalPath);
}

// --- Deletion ---

// Whether the rows of a key's parts database can be reached: an edition without the parts
// database has none to delete.
bool parts_reachable(const core::DbContext& dbs, const std::string& pkey) { return pkey != "PARTSDB" || HasPartsDatabase(dbs); }

KeyList deletion_keys(const core::DbContext& dbs, const RemovalIntent& d) {
  KeyList keys;
  const std::string pkey = parts_key(d.key);
  if (parts_reachable(dbs, pkey)) keys.push_back({pkey, "PARTSLISTBL"});
  keys.push_back({d.key, "NEWMAIN"});
  keys.push_back({"KRVDB", "FOLDERTBL"});
  return keys;
}

// The rows a deletion takes besides the register row. Run again by the next start after a
// kill: rows already gone change nothing.
Status delete_dependent_rows(const core::DbContext& dbs, const RemovalIntent& d) {
  const std::string pkey = parts_key(d.key);
  const std::string &n = d.number, &s = d.sheet;
  if (parts_reachable(dbs, pkey)) {
    if (d.choices.parts_list) VEXRA_TRY(delete_document_rows(dbs, "PARTSLISTBL", pkey, n, s));
    if (!d.part_no.empty()) VEXRA_TRY(delete_rows(dbs, "PARTS", pkey, q("PARTNO") + " = ?", {d.part_no}));
  }
  if (d.choices.dev_history) VEXRA_TRY(delete_document_rows(dbs, "DEVHISTORY", d.key, n, s));
  if (d.choices.distribution) VEXRA_TRY(delete_document_rows(dbs, "DISTRIBUTION", d.key, n, s));
  if (d.choices.history) VEXRA_TRY(delete_document_rows(dbs, "HISTORY", d.key, n, s));
  if (d.choices.folder_links) {
    VEXRA_TRY(DeleteFolderLinks(dbs, n, s));
    VEXRA_TRY(DeleteChildLinks(dbs, n, s));
  }
  return ok_status();
}

Status delete_register_row(Server& server, const std::string& number, const std::string& sheet, std::string key,
                           DocumentRecord record) {
  std::string n = number, s = sheet, note;
  if (!fnSaveDoc(server, n, s, "DELETE", key, record, note)) return Error(Errc::database, note);
  return ok_status();
}

// The register row of number and sheet under key, when it is still there.
Status delete_register_row_if_there(Server& server, const std::string& number, const std::string& sheet,
                                    std::string key) {
  DocumentRecord record;
  auto found = ReadRdb(server, number, sheet, key, record);
  if (!found) return found.error();
  if (!*found) return ok_status();
  return delete_register_row(server, number, sheet, key, record);
}

Status delete_stored_files(const core::DbContext& dbs, const RemovalIntent& d) {
  if (!d.choices.files || d.stored.empty()) return ok_status();
  return core::DeleteFiles(dbs.host(), d.stored, false, dbs.local.LocalPath);
}

// A deletion whose rows may be gone in some databases and not in others: all of them go,
// then the files.
Status finish_deletion(Server& server, const RemovalIntent& d) {
  {
    auto kt = KeyTransaction::begin(server, deletion_keys(server, d));
    if (!kt) return kt.error();
    VEXRA_TRY(delete_dependent_rows(server, d));
    if (d.choices.row) VEXRA_TRY(delete_register_row_if_there(server, d.number, d.sheet, d.key));
    VEXRA_TRY(kt->commit());
  }
  return delete_stored_files(server, d);
}

// --- Archive ---

KeyList archive_keys(bool parts) {
  KeyList keys{{"ARCH", "NEWMAIN"}};
  if (parts) keys.push_back({"PARTSDB", "PARTSLISTBL"});
  keys.push_back({"KRVDB", "NEWMAIN"});
  return keys;
}

// The archive database is the first to commit: holding the archived row, it holds every copy.
Result<bool> archive_holds(const core::DbContext& dbs, const RemovalIntent& d) {
  auto t = core::OpenDBTable(dbs, "NEWMAIN", "ARCH");
  if (!t) return t.error();
  auto row = t->conn().query_one("SELECT 1 AS X FROM " + t->quoted() + " WHERE " + q("DWGNO") + " = ? AND " +
                                     q("SHEETNO") + " = ?",
                                 {d.number, d.sheet});
  if (!row) return row.error();
  return row->has_value();
}

// An archive whose copies are committed: the live rows still there go (the system and parts
// databases commit after the archive's), and the files move.
Status finish_archive(Server& server, const RemovalIntent& d) {
  const bool parts = HasPartsDatabase(server);
  {
    auto kt = KeyTransaction::begin(server, archive_keys(parts));
    if (!kt) return kt.error();
    VEXRA_TRY(DeleteFolderLinks(server, d.number, d.sheet));
    for (const char* table : {"HISTORY", "DEVHISTORY", "TREEGROUP"}) {
      VEXRA_TRY(delete_document_rows(server, table, "KRVDB", d.number, d.sheet));
    }
    if (parts && d.lists_archived) VEXRA_TRY(DeletePartsList(server, d.number));
    if (parts && d.part_archived) VEXRA_TRY(delete_rows(server, "PARTS", "PARTSDB", q("PartNo") + " = ?", {d.number}));
    VEXRA_TRY(delete_register_row_if_there(server, d.number, d.sheet, "MAIN"));
    VEXRA_TRY(kt->commit());
  }
  if (d.to.empty()) return ok_status();
  VEXRA_TRY(core::MakePath(server.host, fs::path(d.to).parent_path().string() + "/"));
  return files_onto(server, d.from, d.to, "CLEAR");
}

// An archive that never committed: copies of files whose original is still there go. No
// archive folder (it could not be made): no copies.
Status undo_archive(const core::DbContext& dbs, const RemovalIntent& d) {
  std::error_code ec;
  if (d.to.empty() || !fs::is_directory(fs::path(d.to).parent_path(), ec)) return ok_status();
  return files_onto(dbs, d.to, d.from, "CLEAR2");
}

// --- Both ---

// Finishes the removal, or undoes an archive that never committed, and drops its record.
Status settle(Server& server, const fs::path& path, const RemovalIntent& d) {
  if (d.action == "DELETE") {
    VEXRA_TRY(finish_deletion(server, d));
  } else {
    auto committed = archive_holds(server, d);
    if (!committed) return committed.error();
    VEXRA_TRY(*committed ? finish_archive(server, d) : undo_archive(server, d));
  }
  return clear_intent(path);
}

struct Committing {
  Status status = ok_status();
  std::optional<fs::path> intent;  // the record, once written
  bool some_committed = false;
};

// The database side of a removal: `work` inside one transaction over the keys, the record of
// `d` (which `work` may complete), `before_commit`, then the commit. The transactions are
// closed when it returns: rolled back where they did not commit.
template <class Work, class BeforeCommit>
Committing commit_removal(Server& server, const std::string& action, const KeyList& keys, RemovalIntent& d,
                          Work work, BeforeCommit before_commit) {
  Committing out;
  auto kt = KeyTransaction::begin(server, keys);
  if (!kt) {
    out.status = kt.error();
    return out;
  }
  if (out.status = work(); !out.status) return out;
  step(server, action + ":rows");
  auto path = write_intent(server, d);
  if (!path) {
    out.status = path.error();
    return out;
  }
  out.intent = *path;
  step(server, action + ":intent");
  if (out.status = before_commit(); !out.status) return out;
  out.status = kt->commit([&](std::size_t n) { step(server, action + ":commit" + std::to_string(n)); });
  out.some_committed = kt->committed() > 0;
  return out;
}

// A removal whose commit did not come through. Nothing committed: an archive's copies go and
// the failure is returned. Committed part-way: the removal is finished now (true), or, when
// that fails too, by the next start.
Result<bool> failed_commit(Server& server, const Committing& c, const RemovalIntent& d) {
  if (!c.intent) return c.status.error();
  if (c.some_committed) {
    VEXRA_TRY(settle(server, *c.intent, d));
    return true;
  }
  if (d.action == "DELETE" || undo_archive(server, d).ok()) {
    ignore_failure(clear_intent(*c.intent), "a record left behind has the next start settle the removal");
  }
  return c.status.error();
}

}  // namespace

Result<bool> DeleteDocument(Server& server, const std::string& number, const std::string& sheet, std::string& key,
                            const DeleteChoices& choices) {
  DocumentRecord record;
  auto found = ReadRdb(server, number, sheet, key, record);
  if (!found) return found.error();
  if (!*found) return false;
  RemovalIntent d;
  d.action = "DELETE";
  d.number = record.DWGNO;
  d.sheet = record.SHEETNO;
  d.key = key;
  d.choices = choices;
  if (choices.part && server.settings.PartsEnabled) d.part_no = CleanStr(record.PARTNO);
  d.stored = CleanStr(record.FILEDESC);

  // The files go only once the rows are gone: until then the document is whole.
  auto c = commit_removal(
      server, "delete", deletion_keys(server, d), d,
      [&]() -> Status {
        VEXRA_TRY(delete_dependent_rows(server, d));
        if (choices.row) VEXRA_TRY(delete_register_row(server, d.number, d.sheet, key, record));
        return ok_status();
      },
      [] { return ok_status(); });
  if (!c.status) return failed_commit(server, c, d);
  step(server, "delete:committed");
  // Files that would not go stay named in the record (the box said which): the next start
  // tries again.
  if (delete_stored_files(server, d).ok()) {
    step(server, "delete:files");
    ignore_failure(clear_intent(*c.intent), "a record left behind only repeats the deletion");
  }
  return true;
}

Result<bool> ArchiveDocument(Server& server, DocumentRecord& record, bool skip_name_check) {
  const std::string number = CleanStr(record.DWGNO), sheet = CleanStr(record.SHEETNO);
  const std::string source = CleanStr(record.DBSOURCE), old_name = CleanStr(record.DRGNO);
  const std::string revision = CleanStr(record.REVDESCRIPTION);
  if (source == "ARCH") return false;

  const DocumentRecord live = record;
  DocumentRecord archived = record;
  archived.DBSOURCE = "ARCH";
  archived.ARCHIVE = true;
  archived.ISSUE = "ARCHIVED";
  const std::string old_path = trimmed(record.FILEDESC);
  const std::string folder = trimmed(server.local.CentralPath) + "/OLDIDG";
  std::string archive_path;
  if (server.settings.RealNames) {
    auto name = GetNewFileNo(server, "", number, sheet, revision, skip_name_check, folder);
    if (!name) return name.error();
    archive_path = folder + "/" + *name;
    archived.DRGNO = *name;
  } else {
    archive_path = folder + "/D" + old_name;
  }
  archived.FILEDESC = archive_path;
  archived.FullFileName = archive_path + archived.EXT;

  RemovalIntent d;
  d.action = "ARCHIVE";
  d.number = number;
  d.sheet = sheet;
  if (!old_path.empty()) {
    d.from = old_path;
    d.to = archive_path;
  }
  const bool parts = HasPartsDatabase(server);
  auto work = [&]() -> Status {
    {
      std::string n = number, s = sheet, key = "ARCH", note;
      if (!fnSaveDoc(server, n, s, "NEW", key, archived, note)) return Error(Errc::database, note);
    }
    VEXRA_TRY(ArchiveFolder(server, number, sheet));
    if (parts) {
      auto listed = ArchivePartsList(server, number, sheet);
      if (!listed) return listed.error();
      d.lists_archived = *listed;
    }
    VEXRA_TRY(DevHistArch(server, number, sheet));
    if (d.lists_archived) {
      VEXRA_TRY(DeletePartsList(server, number));
    } else if (parts) {
      core::log_line(server,
                     "ArchiveDocument:The parts lists of " + number +
                         " stay in the parts database: the archive has no PARTSLISTBL to take them",
                     true);
    }
    VEXRA_TRY(HistArch(server, number, sheet));
    VEXRA_TRY(ArchiveTreeGroups(server, number, sheet));
    if (parts && server.settings.MapDwgToPartno && server.settings.PartsEnabled) {
      // Its own savepoint: a failed part move is reported and the archive goes on without it.
      auto part_tx = KeyTransaction::begin(server, {{"ARCHDB", "PARTS"}, {"PARTSDB", "PARTS"}});
      if (!part_tx) return part_tx.error();
      auto moved = ArchivePart(server, number);
      if (moved.ok()) VEXRA_TRY(part_tx->commit());
      d.part_archived = moved.ok() && *moved;
      if (!d.part_archived) {
        core::show_box(server.host, "The archiving of part number " + number + "\nwas unsuccessful", Icon::information,
                       core::Server::kProductName);
      }
    }
    VEXRA_TRY(delete_register_row(server, number, sheet, "MAIN", live));
    if (server.docreg.desktop_list_on && server.docreg.desktop_list_kind < 3 && server.docreg.desktop_grid) {
      LoadDesktopRow(server, archived, *server.docreg.desktop_grid, "ASGRID");
    }
    return ok_status();
  };
  // Copies first, originals kept: until the commit the document is whole in MAIN.
  auto copy = [&]() -> Status {
    if (d.to.empty()) return ok_status();
    VEXRA_TRY(core::MakePath(server.host, folder + "/"));
    VEXRA_TRY(files_onto(server, d.from, d.to, "COPY"));
    step(server, "archive:copied");
    return ok_status();
  };
  auto c = commit_removal(server, "archive", archive_keys(parts), d, work, copy);
  if (!c.status) {
    auto settled = failed_commit(server, c, d);
    if (settled && *settled) record = archived;
    return settled;
  }
  step(server, "archive:committed");
  // The originals go now that the archive holds the document and its copies; any that stay
  // are named in the record (the box said which) and go at the next start.
  if (files_onto(server, d.from, d.to, "CLEAR2").ok()) {
    step(server, "archive:files");
    ignore_failure(clear_intent(*c.intent), "a record left behind only repeats the move");
  }
  record = archived;
  return true;
}

SettledRemovals FinishRemovals(Server& server) {
  SettledRemovals out;
  auto pending = pending_intents(server);
  if (!pending) {
    out.failed = pending.error();
    return out;
  }
  std::string left;
  for (const auto& path : *pending) {
    auto d = read_intent(path);
    Status st = d ? settle(server, path, *d) : Status(d.error());
    if (st) {
      ++out.settled;
    } else {
      left += (left.empty() ? "" : "; ") +
              (d ? d->action + " " + d->number + " sht. " + d->sheet : path.filename().string()) + ": " +
              st.error().message;
    }
  }
  if (!left.empty()) out.failed = Error(Errc::database, "left for the next start: " + left);
  return out;
}

}  // namespace vexra::docreg
