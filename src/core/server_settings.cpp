/*
 * Reads the SERVERSETTINGS row of the system database into server.settings, or lists the current
 * record as tab-separated lines. read_rows opens the table and runs the query. Then take_row,
 * through a RowReader, converts each column into its field, and any missing or bad column is
 * logged as an error. After that, InternalDocFormat decides the document extension and the
 * temporary print file. LoadServerSettings wraps read_rows and always sets WorkflowUser
 * afterwards, whatever the read gave.
 */
#include "core/server_settings.h"

#include <filesystem>
#include <functional>
#include <optional>

#include "core/boxes.h"
#include "core/server.h"
#include "core/table_access.h"
#include "platform/text/case.h"

namespace vexra::core {

using platform::text::ascii_upper;
using platform::text::trim_blanks;

namespace db = platform::db;

namespace {

// A column's value as a flag: a flag or number as such, a text spelling a Boolean or a
// number; nullopt for a Null or any other text.
std::optional<bool> strict_flag(const db::Value& v) {
  // Flags and numbers convert through as_flag. Text is trimmed and upper-cased first, so " yes "
  // gives true, "0.0" gives false, "2" gives true, and "abc" or "1x" gives nullopt.
  switch (v.kind()) {
    case db::Value::Kind::flag:
    case db::Value::Kind::integer:
    case db::Value::Kind::real:
      return v.as_flag();
    case db::Value::Kind::text: {
      std::string t = ascii_upper(trim_blanks(v.as_text()));
      if (t == "TRUE" || t == "YES" || t == "ON") return true;
      if (t == "FALSE" || t == "NO" || t == "OFF") return false;
      // An empty or all-blank text is neither a Boolean word nor a number.
      if (t.empty()) return std::nullopt;
      char* end = nullptr;
      double d = std::strtod(t.c_str(), &end);
      // strtod must consume the whole text, so any trailing character makes the value unreadable.
      if (end && *end == '\0') return d != 0;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// Reads named columns of one row into fields, applying the defaults and the error-log lines. It
// holds references to the server and the row, so it must not outlive either.
class RowReader {
 public:
  RowReader(Server& server, const db::Row& row) : server_(server), row_(row) {}

  // "converted to Boolean": a missing, Null or unreadable column gives false and is logged.
  void flag(const char* column, bool& field) {
    // A missing column is logged inside find(), so there is no second complaint here.
    const db::Value* v = find(column);
    if (!v) { field = false; return; }
    auto b = strict_flag(*v);
    if (!b) {
      complain(column, v->is_null() ? "is Null" : "does not hold a Boolean");
      field = false;
      return;
    }
    field = *b;
  }

  // "converted to text": a Null gives "" and is logged.
  void text(const char* column, std::string& field) {
    const db::Value* v = find(column);
    if (!v) { field.clear(); return; }
    if (v->is_null()) {
      complain(column, "is Null");
      field.clear();
      return;
    }
    // as_text is used for any non-Null kind, so a number column is read as its text form.
    field = v->as_text();
  }

  // Text with Null as empty, trimmed: never a complaint beyond a missing column.
  void trimmed(const char* column, std::string& field) {
    const db::Value* v = find(column);
    // Null and blanks turn into "" without any log line; only a missing column is logged, by
    // find().
    field = v ? trim_blanks(v->as_text()) : std::string();
  }

 private:
  const db::Value* find(const char* column) {
    const db::Value* v = row_.find(column);
    // Every column looked up by name goes through here, so each missing column gives exactly one
    // log line for each lookup.
    if (!v) complain(column, "is missing from SERVERSETTINGS");
    return v;
  }
  void complain(const char* column, const char* what) {
    // The second argument sends the line to the daily log file as well as to the status line.
    log_error_line(server_, std::string("Error Loading Server Settings ") + column + " " + what +
                                ": default used",
                   true);
  }

  Server& server_;
  const db::Row& row_;
};

// Columns are read in a fixed order, and each field is overwritten, with false or "" when the
// column is bad. Fields that take_row never sets, such as WorkflowUser, keep their old values.
void take_row(Server& server, const db::Row& row, ServerSettingsRecord& s) {
  RowReader r(server, row);
  r.flag("RealNames", s.RealNames);
  r.flag("WindowsLogin", s.WindowsLogin);
  r.flag("MapDwgToPartno", s.MapDwgToPartno);
  r.flag("MapShortDwgToPartno", s.MapShortDwgToPartno);
  r.flag("Developmentrevisions", s.Developmentrevisions);
  // PartsEnabled is read only when the local edition is exactly "DVPLUS". For every other edition
  // it is forced off, and no column lookup or missing-column log happens.
  if (server.local.Edition == "DVPLUS") r.flag("PartsEnabled", s.PartsEnabled);
  else s.PartsEnabled = false;
  r.flag("ApprovalRequiresChange", s.ApprovalRequiresChange);
  r.flag("groupnopartprefix", s.groupnopartprefix);
  r.flag("PartsFromReg", s.PartsFromReg);
  r.flag("Owners", s.Owners);
  r.flag("WORKFLOW", s.WORKFLOW);
  r.text("MailPrefix", s.MailPrefix);
  r.text("ChangeReqPrefix", s.ChangeReqPrefix);
  r.text("ChangeNotePrefix", s.ChangeNotePrefix);
  r.text("TransPrefix", s.TransPrefix);
  r.text("IssuePrefix", s.IssuePrefix);
  r.text("ScanPrefix", s.ScanPrefix);
  r.text("ChangeRequestWorkPath", s.ChangeRequestWorkPath);
  r.flag("ProjectSecurity", s.ProjectSecurity);
  r.flag("DocumentSecurity", s.DocumentSecurity);
  r.text("InternalDocFormat", s.InternalDocFormat);
  r.trimmed("partslistsheet", s.partslistsheet);
  r.trimmed("distlistsheet", s.distlistsheet);
  r.trimmed("histlistsheet", s.histlistsheet);
  r.trimmed("inspsheet", s.inspsheet);
  r.trimmed("revnotesheet", s.revnotesheet);
  r.flag("NamedPlots", s.NamedPlots);
  r.trimmed("TransMittalDoc", s.TransMittalDoc);
  r.trimmed("ChangeReqDoc", s.ChangeReqDoc);
  r.trimmed("IssueNoteDoc", s.IssueNoteDoc);
  r.trimmed("RevNoteDoc", s.RevNoteDoc);
  r.flag("MultiEdit", s.MultiEdit);
  r.flag("ViewWhileEdit", s.ViewWhileEdit);
  r.flag("ForceRefIssue", s.ForceRefIssue);
  r.trimmed("PrinterFont", s.PrinterFont);
  r.text("PrinterFontSize", s.PrinterFontSize);

  // Exact comparison: a lower-case "htm" sets nothing.
  const std::string& f = s.InternalDocFormat;
  std::string ext;
  if (f == "HTML" || f == "HTM") ext = ".HTM";
  else if (f == "RTF") ext = ".RTF";
  else if (f == "PDF") ext = ".PDF";
  // For an unrecognised format, InternalDocExt and TempPrintFile keep whatever they held before.
  // For example, "RTF" with LocalPath " /srv/v " gives "/srv/v/TEMP/TEMPPRINT.RTF", because
  // LocalPath is trimmed first.
  if (!ext.empty()) {
    s.InternalDocExt = ext;
    s.TempPrintFile =
        (std::filesystem::path(trim_blanks(server.local.LocalPath)) / "TEMP" / ("TEMPPRINT" + ext))
            .string();
  }
}

// The capitalised spellings match the Boolean words that strict_flag accepts back.
std::string bool_text(bool b) { return b ? "True" : "False"; }

// Each line is "label TAB value TAB type TAB KEY", where KEY is the upper-cased column name. The
// type word ("BOOLEAN", "TEXT", "WORKPATH", "FONT", "READONLY", "DOCFORMAT", "BASEFILE") names
// what kind of value the entry holds. The order differs from the order in take_row.
void list_settings(const ServerSettingsRecord& s, std::vector<std::string>& out) {
  auto line = [&](const char* label, const std::string& value, const char* type, const char* key) {
    out.push_back(std::string(label) + "\t" + value + "\t" + type + "\t" + key);
  };
  line("Use Real File Names", bool_text(s.RealNames), "BOOLEAN", "REALNAMES");
  line("Use Windows Security", bool_text(s.WindowsLogin), "BOOLEAN", "WINDOWSLOGIN");
  line("Part Number is Dwgno", bool_text(s.MapDwgToPartno), "BOOLEAN", "MAPDWGNOTOPARTNO");
  line("Part Number is Dwgno without rev", bool_text(s.MapShortDwgToPartno), "BOOLEAN",
       "MAPSHORTDWGNOTOPARTNO");
  line("Use Development Revisions", bool_text(s.Developmentrevisions), "BOOLEAN",
       "DEVELOPMENTREVISIONS");
  line("Enable Parts Module", bool_text(s.PartsEnabled), "BOOLEAN", "PARTSENABLED");
  line("Approval Requires a Change", bool_text(s.ApprovalRequiresChange), "BOOLEAN",
       "APPROVALREQUIRESCHANGE");
  line("Map Group prefix to Part Numbers", bool_text(s.groupnopartprefix), "BOOLEAN",
       "GROUPNOPARTPREFIX");
  line("Get new part numbers from Registers", bool_text(s.PartsFromReg), "BOOLEAN",
       "PARTSFROMREG");
  line("Enable Owner System", bool_text(s.Owners), "BOOLEAN", "OWNERS");
  line("Enable Document Security", bool_text(s.DocumentSecurity), "BOOLEAN", "DOCUMENTSECURITY");
  line("Enable Project Security", bool_text(s.ProjectSecurity), "BOOLEAN", "PROJECTSECURITY");
  line("Enable WorkFlow System", bool_text(s.WORKFLOW), "BOOLEAN", "WORKFLOW");
  line("Mail Reference Prefix", s.MailPrefix, "TEXT", "MAILPREFIX");
  line("Change Request No. Prefix", s.ChangeReqPrefix, "TEXT", "CHANGEREQPREFIX");
  line("Change Note No. Prefix(Approved Request)", s.ChangeNotePrefix, "TEXT",
       "CHANGENOTEPREFIX");
  line("Issue Note No. Prefix", s.IssuePrefix, "TEXT", "ISSUEPREFIX");
  line("Scan Filename Prefix", s.ScanPrefix, "TEXT", "SCANPREFIX");
  line("Transmittal No. Prefix", s.TransPrefix, "TEXT", "TRANSPREFIX");
  line("ChangeRequestWorkPath", s.ChangeRequestWorkPath, "WORKPATH", "CHANGEREQUESTWORKPATH");
  line("Printer Font", s.PrinterFont, "FONT", "PRINTERFONT");
  line("Printer Font Size", s.PrinterFontSize, "READONLY", "PRINTERFONTSIZE");
  line("Internal Document format", s.InternalDocFormat, "DOCFORMAT", "INTERNALDOCFORMAT");
  line("Part/BOM/Schedule SheetNo Value", s.partslistsheet, "TEXT", "PARTSLISTSHEET");
  line("Distribution SheetNo Value", s.distlistsheet, "TEXT", "DISTLISTSHEET");
  line("History SheetNo Value", s.histlistsheet, "TEXT", "HISTLISTSHEET");
  line("Inspection SheetNo Value", s.inspsheet, "TEXT", "INSPSHEET");
  line("Revision Note SheetNo Value", s.revnotesheet, "TEXT", "REVNOTESHEET");
  line("Only Allow Named Plots", bool_text(s.NamedPlots), "BOOLEAN", "NAMEDPLOTS");
  line("Transmittal Doc", s.TransMittalDoc, "BASEFILE", "TRANSMITTALDOC");
  line("Change Request Doc", s.ChangeReqDoc, "TEXT", "CHANGEREQDOC");
  line("IssueNote Doc", s.IssueNoteDoc, "TEXT", "ISSUENOTEDOC");
  line("RevNote Doc", s.RevNoteDoc, "TEXT", "REVNOTEDOC");
  line("Force Reference Issue", bool_text(s.ForceRefIssue), "BOOLEAN", "FORCEREFISSUE");
  line("Multi Edit", bool_text(s.MultiEdit), "BOOLEAN", "MULTIEDIT");
  line("View While Edit", bool_text(s.ViewWhileEdit), "BOOLEAN", "VIEWWHILEEDIT");
}

// Three outcomes are possible. A table that cannot be opened returns its error. A query failure
// that means a missing table or a lost connection goes through fatal_box. Any other query failure
// is only logged and counts as success.
Status read_rows(Server& server, const std::string& mode, std::vector<std::string>* listing) {
  auto table = OpenDBTable(server, "SERVERSETTINGS", "KRVDB");
  if (!table) return table.error();  // shown and logged by the table access
  auto rows = table->conn().query("SELECT * FROM " + table->quoted());
  if (!rows) {
    const Error& e = rows.error();
    // errc_name is appended, so the code's name appears on its own line in the box and in the log.
    std::string text = "Error Loading Server Settings \n" + e.message + "\n" + errc_name(e.code);
    if (e.code == Errc::missing_table || e.code == Errc::connection_lost) {
      return fatal_box(server, text, platform::ui::Icon::exclamation, Server::kProductName,
                       e.code);
    }
    log_error_line(server, text, true);
    return ok_status();
  }
  ServerSettingsRecord& s = server.settings;
  for (const auto& row : *rows) {
    // Modes are compared exactly, so "set" reads nothing. With several rows, "SET" applies each
    // row in turn and the last row wins. "ALL" appends one full listing of the current record for
    // every row, and does not read the rows.
    if (mode == "SET") take_row(server, row, s);
    else if (mode == "ALL" && listing) list_settings(s, *listing);
  }
  return ok_status();
}

}  // namespace

Status LoadServerSettings(Server& server, const std::string& mode,
                          std::vector<std::string>* listing) {
  // The status from read_rows is kept and returned only after WorkflowUser has been set, so the
  // flag is set even when the load fails.
  Status st = read_rows(server, mode, listing);
  std::error_code ec;
  // An empty CentralPath gives false without touching the file system. A failed exists() check
  // reports through ec, so it also gives false instead of throwing.
  server.settings.WorkflowUser =
      !server.local.CentralPath.empty() &&
      std::filesystem::exists(
          std::filesystem::path(server.local.CentralPath) / "DVUSER4WORKFLOW.DAT", ec);
  return st;
}

}  // namespace vexra::core
