/*
 * Serves the console's general settings grid through three calls: list builds rows 1 to 34 from
 * the in-memory settings and row 35 from the stored SUB prefix, save takes typed values for rows
 * not edited in the text editor, and edit passes TEXTEDIT rows through the host's text editor.
 * Both save and edit end in store_row, which checks the value against its column's width, applies
 * it to server.store.general, writes all 34 columns back and, for row 35, stores the prefix. Row n
 * maps to general_setting_rows()[n - 1].
 */
#include "console/settings_view.h"

#include "console/call_args.h"
#include "console/column_widths.h"
#include "console/settings_rows.h"
#include "core/text_routines.h"
#include "store/record_ids.h"
#include "store/row_io.h"

namespace vexra::console {

namespace ui = platform::ui;

namespace {

constexpr const char* kCaption = "Vexra Server - General Settings";

// A prefix that cannot be read shows as empty rather than failing the list.
std::string current_prefix(const core::DbContext& dbs) {
  auto p = store::GetVexraPrefix(dbs, "SUB");
  return p.ok() ? p->prefix : "";
}

Json list(Server& server) {
  Json rows = Json::array();
  int n = 0;
  for (const SettingRow& row : general_setting_rows()) {
    // The pre-increment numbers rows from 1, so the first entry is row 1, matching row_arg and
    // type_of.
    rows.push_back(setting_row(++n, row.label, edit_type_name(row.type), shown_value(server.store.general, row)));
  }
  rows.push_back(setting_row(kPrefixRow, kPrefixLabel, "TEXTEDIT", current_prefix(server)));
  return Json{{"caption", kCaption}, {"rows", rows}};
}

Result<int> row_arg(const Json& args) {
  auto row = whole_arg(args, "row");
  if (!row.ok()) return row.error();
  // Only 1 to 35 pass, so later indexing with row - 1 stays within the 34 entries unless the row
  // is the prefix row, which is handled first.
  if (*row < 1 || *row > kPrefixRow) return Error(Errc::invalid_argument, "there is no settings row " + std::to_string(*row));
  return static_cast<int>(*row);
}

// Expects a row already checked by row_arg; row 35 has no entry in general_setting_rows().
EditType type_of(int row) { return row == kPrefixRow ? EditType::TEXTEDIT : general_setting_rows()[row - 1].type; }

// Whether the row's new value fits its column (row 35: the SUB prefix of COUNTERS).
Status fits(const core::DbContext& dbs, int row, const std::string& value) {
  const bool prefix = row == kPrefixRow;
  // Row 35 is measured against COUNTERS.SUBPREFIX, every other row against its own GENERALSETTINGS
  // column.
  auto t = store::open_vexra_table(dbs, prefix ? "COUNTERS" : "GENERALSETTINGS");
  if (!t.ok()) return t.error();
  const std::string label = prefix ? kPrefixLabel : general_setting_rows()[row - 1].label;
  const std::string column = prefix ? "SUBPREFIX" : general_setting_rows()[row - 1].column;
  return check_widths(*t, {{label, column, value}});
}

// Takes one row's new value into memory, then stores every row: the settings row of the
// table and the SUB prefix (an empty prefix keeps the stored one). An empty table is told to
// the operator; the prefix is still stored. A value its column cannot hold is refused before
// anything changes, and a write the database refuses leaves memory as it was, so that one
// refused value never makes the later saves fail.
Result<Json> store_row(Server& server, int row, const std::string& value) {
  VEXRA_TRY(fits(server, row, value));
  // Copy of the settings before the change, put back below when the database refuses the write.
  const store::GeneralSettings before = server.store.general;
  if (row != kPrefixRow) {
    const SettingRow& r = general_setting_rows()[row - 1];
    if (r.flag) {
      // Any text other than "True" stores false, though save lets only "True" or "False" reach
      // here.
      server.store.general.*r.flag = value == "True";
    } else {
      server.store.general.*r.text = value;
    }
  }
  Status written = write_general_settings(server);
  // A table with no row and a table lacking columns still count as kept, so memory holds the new
  // value; any other error rolls memory back.
  const bool kept = written.ok() || written.error().code == Errc::not_found ||
                    written.error().code == Errc::missing_column;
  if (!kept) {
    server.store.general = before;
    return written.error();
  }
  if (!written.ok() && written.error().code == Errc::not_found) {
    server.host.message_box(ui::Box{"General Settings Table Empty ", "", ui::Icon::none, ui::Buttons::ok});
  }
  // The prefix is stored even when the settings table has no row.
  if (row == kPrefixRow) VEXRA_TRY(store::SetVexraPrefix(server, "SUB", value));
  // A missing_column error is returned only after the prefix has been stored and memory kept; a
  // missing row was already told in the message box and ends in a normal answer with stored false.
  if (!written.ok() && written.error().code != Errc::not_found) return written.error();
  // The value answered is read back, for row 35 from COUNTERS, so the page shows what was stored.
  const std::string shown = row == kPrefixRow ? current_prefix(server)
                                               : shown_value(server.store.general, general_setting_rows()[row - 1]);
  return Json{{"row", row}, {"value", shown}, {"stored", written.ok()}};
}

Result<Json> save(Server& server, const Json& args) {
  auto row = row_arg(args);
  if (!row.ok()) return row.error();
  auto value = text_arg(args, "value");
  if (!value.ok()) return value.error();
  switch (type_of(*row)) {
    case EditType::BOOLEAN:
      if (*value != "True" && *value != "False") {
        return Error(Errc::invalid_argument, "row " + std::to_string(*row) + " takes only True or False");
      }
      break;
    // TEXTEDIT rows can change only through edit; any other non-boolean row takes any text.
    case EditType::TEXTEDIT:
      return Error(Errc::invalid_argument, "row " + std::to_string(*row) + " is changed in the text editor");
    default:
      break;
  }
  return store_row(server, *row, *value);
}

bool prefix_change_confirmed(const core::DbContext& dbs) {
  ui::Box box{"It advised that you do not alter the Submission\r\nPrefix, as this is set for you nationally\r\n"
              "and will make support and partnering more difficult\r\nDo you really want to alter it ?",
              "", ui::Icon::question, ui::Buttons::yes_no, 2};
  // Only a yes answer lets the prefix be edited.
  return dbs.host().message_box(box) == ui::Answer::yes;
}

Result<Json> edit(Server& server, const Json& args) {
  auto row = row_arg(args);
  if (!row.ok()) return row.error();
  if (type_of(*row) != EditType::TEXTEDIT) {
    return Error(Errc::invalid_argument, "row " + std::to_string(*row) + " is not edited in the text editor");
  }
  // Declining returns the stored prefix with cancelled true and stores nothing.
  if (*row == kPrefixRow && !prefix_change_confirmed(server)) {
    return Json{{"row", *row}, {"value", current_prefix(server)}, {"cancelled", true}};
  }
  std::string current =
      *row == kPrefixRow ? current_prefix(server) : server.store.general.*general_setting_rows()[*row - 1].text;
  // No value back from the editor means cancel; edited text goes through editor_text before it is
  // stored.
  auto edited = server.host.edit_text(ui::TextEdit{"Vexra Server Text Editor", current});
  // A cancel stores the unchanged values again, as any completed edit does.
  auto out = store_row(server, *row, edited ? editor_text(*edited) : current);
  if (!out.ok()) return out.error();
  (*out)["cancelled"] = !edited.has_value();
  return out;
}

}  // namespace

std::string editor_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    int code = static_cast<unsigned char>(c);
    // Line breaks and ";" skip the key filter and are always kept; any other character stays only
    // when FilterKeyAscii leaves its code non-zero. The cast keeps bytes above 127 positive.
    if (c != '\r' && c != '\n' && c != ';') core::FilterKeyAscii(code);
    if (code != 0) out += c;
  }
  return out;
}

void register_settings_calls(ApiTable& table) {
  table.add("settings.load", [](Server& server, const Json&) -> Result<Json> { return list(server); });
  table.add("settings.save", save);
  table.add("settings.edit", edit);
}

}  // namespace vexra::console
