#include "console/templates_view.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "console/call_args.h"
#include "console/column_widths.h"
#include "console/file_dialog.h"
#include "console/shown_names.h"
#include "core/file_routines.h"
#include "core/schema_upkeep.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "platform/text/charset.h"
#include "store/row_io.h"
#include "store/templates.h"

namespace vexra::console {

namespace db = platform::db;
namespace ui = platform::ui;
using platform::text::trim_blanks;

namespace {

constexpr const char* kTable = "TEMPLATES";
constexpr const char* kFixed[] = {"APPROVETEMPLATE", "REJECTTEMPLATE", "SUBRECTEMPLATE", "SUBTEMPLATE",
                                  "TRACKTEMPLATE"};
constexpr const char* kHtml[] = {"APPROVETEMPLATE", "REJECTTEMPLATE", "SUBRECTEMPLATE", "TRACKTEMPLATE",
                                 "PAYMENTTEMPLATE"};

template <size_t N>
bool one_of(const std::string& key, const char* const (&keys)[N]) {
  return std::find_if(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; }) != std::end(keys);
}

Json row_json(const store::TemplateRecord& r) {
  return Json{{"type", r.TemplateType},     {"description", r.Description}, {"file_name", r.FileName},
              {"path", r.Path},             {"file_type", r.TemplateFormat},
              {"doc_map", r.DocMap.empty() ? r.TemplateType : r.DocMap}};
}

Result<std::vector<store::TemplateRecord>> read_templates(const core::DbContext& dbs) {
  auto rows = store::LoadTemplateAll(dbs);
  if (!rows.ok()) return rows.error();
  std::vector<store::TemplateRecord> out;
  for (const db::Row& row : *rows) {
    auto text = [&](const char* c) { return std::string(trim_blanks(row.text(c))); };
    out.push_back({text("TEMPLATETYPE"), text("DESCRIPTION"), text("FILENAME"), text("Path"), text("TEMPLATEFORMAT"),
                   text("DOCMAP")});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.TemplateType < b.TemplateType; });
  return out;
}

// Upserts the record's row; a table from before the map column gains it.
Status write_template(const core::DbContext& dbs, const store::TemplateRecord& r) {
  core::fnDoesFieldExist(dbs, "VEXRA", kTable, "DOCMAP", "STRING", 60, true, 3);
  auto t = store::open_vexra_table(dbs, kTable);
  if (!t.ok()) return t.error();
  VEXRA_TRY(check_widths(*t, {{"Name", "TEMPLATETYPE", r.TemplateType},
                              {"Description", "DESCRIPTION", r.Description},
                              {"File Name", "FILENAME", r.FileName},
                              {"Path", "Path", r.Path},
                              {"File Type", "TEMPLATEFORMAT", r.TemplateFormat},
                              {"Select Map", "DOCMAP", r.DocMap}}));
  auto up = store::upsert_row(*t, "TEMPLATETYPE", r.TemplateType,
                              {{"FILENAME", r.FileName},
                               {"Path", r.Path},
                               {"TEMPLATEFORMAT", r.TemplateFormat},
                               {"DESCRIPTION", r.Description},
                               {"DOCMAP", r.DocMap.empty() ? r.TemplateType : r.DocMap}});
  if (!up.ok()) return up.error();
  if (!up->missing_columns.empty()) {
    return Error(Errc::missing_column, "TEMPLATES has no column " + up->missing_columns.front());
  }
  return ok_status();
}

Result<Json> load(const core::DbContext& dbs, const Json&) {
  auto list = read_templates(dbs);
  if (!list.ok()) return list.error();
  Json rows = Json::array();
  for (const auto& r : *list) rows.push_back(row_json(r));
  return Json{{"caption", "Templates"}, {"rows", rows}};
}

const store::TemplateRecord* find_template(const std::vector<store::TemplateRecord>& list, const std::string& type) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& t) { return t.TemplateType == type; });
  return it == list.end() ? nullptr : &*it;
}

// Stores the row and answers it as stored. A file name without an extension leaves the type
// of the row stored before (`stored`, if any) as it was.
Result<Json> store_row(const core::DbContext& dbs, store::TemplateRecord r, const store::TemplateRecord* stored) {
  r.TemplateFormat = core::fnGetFileExtension(r.FileName);
  if (r.TemplateFormat.empty() && stored) r.TemplateFormat = stored->TemplateFormat;
  VEXRA_TRY(write_template(dbs, r));
  if (r.DocMap.empty()) r.DocMap = r.TemplateType;
  return Json{{"row", row_json(r)}};
}

Result<Json> save(Server& server, const Json& args) {
  store::TemplateRecord r;
  const std::pair<const char*, std::string*> fields[] = {
      {"type", &r.TemplateType}, {"description", &r.Description}, {"file_name", &r.FileName},
      {"path", &r.Path},         {"doc_map", &r.DocMap}};
  for (auto [name, field] : fields) {
    auto v = text_arg(args, name);
    if (!v.ok()) return v.error();
    *field = *v;
  }
  if (trim_blanks(r.TemplateType).empty()) return Error(Errc::invalid_argument, "a template needs its name");
  // White space typed around the file name is no part of it (nor of the type taken from it),
  // nor of the map name, which filing looks up as stored.
  r.FileName = std::string(platform::text::trim_white(r.FileName));
  r.DocMap = std::string(platform::text::trim_white(r.DocMap));
  auto list = read_templates(server);
  if (!list.ok()) return list.error();
  const store::TemplateRecord* stored = find_template(*list, r.TemplateType);
  if (stored) {
    // A name stored by another program that is not UTF-8 comes back as it was shown: it
    // keeps its bytes, which name the file on disk.
    for (auto [given, kept] : {std::pair{&r.FileName, &stored->FileName}, std::pair{&r.Path, &stored->Path}}) {
      if (*given == platform::text::utf8_or_legacy(*kept)) *given = *kept;
    }
  }
  return store_row(server, r, stored);
}

Result<Json> browse(Server& server, const Json& args) {
  auto type = text_arg(args, "type");
  if (!type.ok()) return type.error();
  auto path = text_arg(args, "path");
  if (!path.ok()) return path.error();
  ui::FileDialog dialog{"Open", "Excel Spreadsheets", "*.XLS", *path};
  if (one_of(*type, kHtml)) dialog = ui::FileDialog{"Open", "HTML Files ", "*.HTM*", *path};
  auto chosen = server.host.open_file(dialog);
  const std::string shown = typed_path(chosen ? *chosen : "", "");
  std::string folder, file_name;
  core::SplitFilePath(shown, folder, file_name);
  // OK with only a folder in the dialog picks no file: the row keeps its file name.
  if (folder.empty() || file_name.empty()) return Json{{"chosen", false}};
  // The dialog shows names as text; the file picked is the one on disk that showed so.
  auto on_disk = path_on_disk(shown);
  if (!on_disk) return on_disk.error();
  std::error_code ec;
  if (std::filesystem::is_directory(*on_disk, ec)) return Json{{"chosen", false}};
  const std::string file = on_disk->string();
  if (!platform::text::is_valid_utf8(file)) {
    return Error(Errc::refused, "The name of " + shown +
                                    " on disk is not UTF-8, so it cannot be stored as it is: rename the file (or its "
                                    "folder), then choose it again.");
  }
  core::SplitFilePath(file, folder, file_name);
  // The row's file name is stored trimmed, and the page's fields drop line breaks: such a
  // name would come back as that of no file, or of another.
  if (file_name != platform::text::trim_white(file_name) || file_name.find_first_of("\r\n") != std::string::npos) {
    return Error(Errc::refused, "The name of the file \"" + file_name + "\" in " + on_disk->parent_path().string() +
                                    " begins or ends with white space or holds a line break, so it cannot be stored "
                                    "as it is: rename the file, then choose it again.");
  }
  dvCmdlg_FileBrowse(server, file, nullptr);
  // The file chosen is stored here rather than by the page that asked: a page reloaded while
  // the dialog is open shows it again, and its answer must still reach the row.
  auto list = read_templates(server);
  if (!list.ok()) return list.error();
  const store::TemplateRecord* stored = find_template(*list, *type);
  if (!stored) {
    return Error(Errc::not_found, "The template " + *type + " is no longer stored, so the file chosen was not "
                                      "stored either: open the view again.");
  }
  store::TemplateRecord r = *stored;
  r.FileName = file_name;
  r.Path = folder;
  auto row = store_row(server, r, stored);
  if (!row.ok()) return row.error();
  (*row)["chosen"] = true;
  return row;
}

Result<Json> add(const core::DbContext& dbs, const Json&) {
  auto list = read_templates(dbs);
  if (!list.ok()) return list.error();
  std::set<std::string> keys;
  for (const auto& r : *list) keys.insert(r.TemplateType);
  int n = 1;
  while (keys.count("TEMPLATE-" + std::to_string(n))) ++n;
  store::TemplateRecord r;
  r.TemplateType = "TEMPLATE-" + std::to_string(n);
  r.Description = "User defined form " + std::to_string(n);
  r.Path = (std::filesystem::path(std::string(trim_blanks(dbs.local.CentralPath))) / "BORDERS").string() + "/";
  r.TemplateFormat = ".XLS";
  VEXRA_TRY(write_template(dbs, r));
  return Json{{"row", row_json(r)}};
}

Result<Json> remove(Server& server, const Json& args) {
  auto type = text_arg(args, "type");
  if (!type.ok()) return type.error();
  if (one_of(*type, kFixed)) {
    server.host.message_box(ui::Box{"You cant delete this template", "", ui::Icon::exclamation});
    return Json{{"removed", false}};
  }
  ui::Box ask{"Are you sure you wish to delete the entry\r\n" + *type, "", ui::Icon::question, ui::Buttons::yes_no, 2};
  if (server.host.message_box(ask) != ui::Answer::yes) return Json{{"removed", false}};
  auto t = store::open_vexra_table(server, kTable);
  if (!t.ok()) return t.error();
  auto n = t->conn().execute("DELETE FROM " + t->quoted() + " WHERE " + db::quote_ident("TEMPLATETYPE") + " = ?",
                             {*type});
  if (!n.ok()) return n.error();
  // A failed deletion keeps its row in the list.
  const bool removed = *n > 0;
  server.host.message_box(removed ? ui::Box{*type + " Deleted", "", ui::Icon::information}
                                  : ui::Box{"Deletion failed", "", ui::Icon::exclamation});
  return Json{{"removed", removed}};
}

}  // namespace

void register_templates_calls(ApiTable& table) {
  table.add("templates.load", load);
  table.add("templates.save", save);
  table.add("templates.browse", browse);
  table.add("templates.add", add);
  table.add("templates.remove", remove);
}

}  // namespace vexra::console
