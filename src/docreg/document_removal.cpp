#include "docreg/document_removal.h"

#include "core/boxes.h"
#include "core/file_routines.h"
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
#include "docreg/server.h"
#include "docreg/storage_names.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

namespace db = platform::db;
using core::CleanStr;
using platform::ui::Icon;

namespace {

std::string q(const char* name) { return db::quote_ident(name); }

// The parts database of a document key: its own for MAIN, the archive's for ARCH, else the
// system database's.
std::string parts_key(const std::string& key) {
  if (key == "MAIN") return "PARTSDB";
  if (key == "ARCH") return "ARCHDB";
  return "KRVDB";
}

Status delete_rows(Server& server, const char* table, const std::string& key, const std::string& where,
                   const db::Params& params) {
  auto t = core::OpenDBTable(server, table, key);
  if (!t) return t.error();
  auto r = t->conn().execute("DELETE FROM " + t->quoted() + " WHERE " + where, params);
  if (!r) return r.error();
  return ok_status();
}

Status delete_document_rows(Server& server, const char* table, const std::string& key, const std::string& number,
                            const std::string& sheet) {
  return delete_rows(server, table, key, q("DWGNO") + " = ? AND " + q("SHEETNO") + " = ?", {number, sheet});
}

std::string trimmed(std::string_view text) { return std::string(platform::text::trim_blanks(text)); }

// Moves the stored files of `from` (any extension) to `to`, as the archive does.
Status move_files(Server& server, std::string from, std::string to) {
  return core::MoveFile(server.host, from, to, "CLEAR", "", server.local.LocalPath);
}

void step(Server& server, const std::string& name) {
  if (server.docreg.removal_step) server.docreg.removal_step(name);
}

}  // namespace

Result<bool> DeleteDocument(Server& server, const std::string& number, const std::string& sheet, std::string& key,
                            const DeleteChoices& choices) {
  DocumentRecord record;
  auto found = ReadRdb(server, number, sheet, key, record);
  if (!found) return found.error();
  if (!*found) return false;
  const std::string n = record.DWGNO, s = record.SHEETNO, pkey = parts_key(key);

  auto kt = KeyTransaction::begin(server, {{pkey, "PARTSLISTBL"}, {key, "NEWMAIN"}, {"KRVDB", "FOLDERTBL"}});
  if (!kt) return kt.error();
  if (choices.parts_list) VEXRA_TRY(delete_document_rows(server, "PARTSLISTBL", pkey, n, s));
  if (choices.part && server.settings.PartsEnabled) {
    const std::string part_no = CleanStr(record.PARTNO);
    if (!part_no.empty()) VEXRA_TRY(delete_rows(server, "PARTS", pkey, q("PARTNO") + " = ?", {part_no}));
  }
  if (choices.dev_history) VEXRA_TRY(delete_document_rows(server, "DEVHISTORY", key, n, s));
  if (choices.distribution) VEXRA_TRY(delete_document_rows(server, "DISTRIBUTION", key, n, s));
  if (choices.history) VEXRA_TRY(delete_document_rows(server, "HISTORY", key, n, s));
  if (choices.folder_links) {
    VEXRA_TRY(DeleteFolderLinks(server, n, s));
    VEXRA_TRY(DeleteChildLinks(server, n, s));
  }
  if (choices.row) {
    std::string rn = n, rs = s, note;
    if (!fnSaveDoc(server, rn, rs, "DELETE", key, record, note)) return Error(Errc::database, note);
  }
  step(server, "delete:rows");
  // Files last: a row that could not go keeps its files.
  const std::string stored = CleanStr(record.FILEDESC);
  if (choices.files && !stored.empty()) {
    VEXRA_TRY(core::DeleteFiles(server.host, stored, false, server.local.LocalPath));
  }
  step(server, "delete:files");
  VEXRA_TRY(kt->commit([&](std::size_t n) { step(server, "delete:commit" + std::to_string(n)); }));
  step(server, "delete:committed");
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

  auto kt = KeyTransaction::begin(server, {{"ARCH", "NEWMAIN"}, {"PARTSDB", "PARTSLISTBL"}, {"KRVDB", "NEWMAIN"}});
  if (!kt) return kt.error();
  {
    std::string n = number, s = sheet, key = "ARCH", note;
    if (!fnSaveDoc(server, n, s, "NEW", key, archived, note)) return Error(Errc::database, note);
  }
  VEXRA_TRY(ArchiveFolder(server, number, sheet));
  VEXRA_TRY(ArchivePartsList(server, number, sheet));
  VEXRA_TRY(DevHistArch(server, number, sheet));
  VEXRA_TRY(DeletePartsList(server, number));
  VEXRA_TRY(HistArch(server, number, sheet));
  VEXRA_TRY(ArchiveTreeGroups(server, number, sheet));
  if (server.settings.MapDwgToPartno && server.settings.PartsEnabled) {
    // Its own savepoint: a failed part move is reported and the archive goes on without it.
    auto part_tx = KeyTransaction::begin(server, {{"ARCHDB", "PARTS"}, {"PARTSDB", "PARTS"}});
    if (!part_tx) return part_tx.error();
    auto moved = ArchivePart(server, number);
    if (moved.ok()) VEXRA_TRY(part_tx->commit());
    if (!moved.ok() || !*moved) {
      core::show_box(server, "The archiving of part number " + number + "\nwas unsuccessful", Icon::information,
                     core::Server::kProductName);
    }
  }
  {
    DocumentRecord row = live;
    std::string n = number, s = sheet, key = "MAIN", note;
    if (!fnSaveDoc(server, n, s, "DELETE", key, row, note)) return Error(Errc::database, note);
  }
  if (server.docreg.desktop_list_on && server.docreg.desktop_list_kind < 3 && server.docreg.desktop_grid) {
    LoadDesktopRow(server, archived, *server.docreg.desktop_grid, "ASGRID");
  }

  step(server, "archive:rows");
  // The files move only now that the archive holds the row, and go back if the rest fails.
  if (!old_path.empty()) {
    auto made = core::MakePath(server.host, folder + "/");
    if (!made) return made.error();
    if (auto moved = move_files(server, old_path, archive_path); !moved) {
      ignore_failure(move_files(server, archive_path, old_path), "the move's own failure is the one returned");
      return moved.error();
    }
  }
  step(server, "archive:files");
  if (auto committed = kt->commit([&](std::size_t n) { step(server, "archive:commit" + std::to_string(n)); });
      !committed) {
    if (!old_path.empty()) {
      ignore_failure(move_files(server, archive_path, old_path), "the failed commit is the one returned");
    }
    return committed.error();
  }
  step(server, "archive:committed");
  record = archived;
  return true;
}

}  // namespace vexra::docreg
