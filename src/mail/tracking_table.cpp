/*
 * Renders a document's workflow states as an HTML table. Each configured column becomes a heading
 * cell, and each entry becomes a row whose cells are picked by the column's field name,
 * HTML-escaped, or shown as "..." when empty. Stored sign dates are rewritten to dd/mm/yyyy before
 * display. The server overload only supplies the run's tracking columns. document_workflow_states
 * gathers the entries of the first workflow instance listed for a register document.
 */
#include "mail/tracking_table.h"

#include <cstdio>

#include "docreg/workflow_tables.h"
#include "mail/server.h"
#include "platform/db/value.h"
#include "platform/text/case.h"
#include "platform/text/escape.h"

namespace vexra::mail {
namespace text = platform::text;

namespace {

constexpr const char* kNoValue = "...";

// The field is trimmed and upper-cased, so " stateby " selects SignBy. An unknown field leaves v
// empty, so the cell shows kNoValue and never another field's value.
std::string cell_value(const std::string& field, const WorkflowStateEntry& e) {
  const std::string f = text::to_upper(text::trim_blanks(field));
  std::string v;
  if (f == "STATENAME") {
    v = e.StateName;
  } else if (f == "STATEBY") {
    v = e.SignBy;
  } else if (f == "STATEDATE") {
    v = sign_date_text(e.SignDate);
    // The stored date 1900-01-01 formats to "01/01/1900" and counts as unsigned, so it falls
    // through to "...".
    if (v == "01/01/1900") v.clear();
  } else if (f == "STATECOMMENTS") {
    v = e.Comment;
  } else if (f == "STATESTATUS") {
    v = e.Signed;
  }
  return v.empty() ? kNoValue : text::html_escape(v);
}

std::string width_open(int width) { return "<td WIDTH='" + std::to_string(width) + "%'>"; }

}  // namespace

std::string sign_date_text(const std::string& stored) {
  const std::string_view s = text::trim_blanks(stored);
  if (s.empty()) return {};
  int d = 0, m = 0, y = 0;
  // The database date text is tried first, then a day-first prefix: "05/03/2006 10:00" reads d=5,
  // m=3, y=2006. Text that matches neither form is returned trimmed, as it stands.
  if (auto dt = platform::db::DateTime::parse(s); dt.ok()) {
    d = dt->day, m = dt->month, y = dt->year;
  } else if (std::sscanf(std::string(s).c_str(), "%2d/%2d/%4d", &d, &m, &y) != 3) {
    return std::string(s);
  }
  char buf[16];
  // The modulo keeps each part within its printed width, so the result always fits in buf.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d % 100, m % 100, y % 10000);
  return buf;
}

std::string CreateTrackingTableText(const std::vector<store::TrackingColumnRecord>& columns,
                                    const std::vector<WorkflowStateEntry>& entries) {
  std::string html = "<table border='1' width='100%'>\r\n<tr> ";
  for (const auto& c : columns) {
    html += width_open(c.Width) + "<strong>" + text::html_escape(c.Heading) + "</strong></td> ";
  }
  html += "</tr> ";
  for (const auto& e : entries) {
    html += "<tr> ";
    for (const auto& c : columns) html += width_open(c.Width) + cell_value(c.Field, e) + "</td>";
    html += "</tr>";
  }
  html += " </table> ";
  return html;
}

std::string CreateTrackingTableText(Server& server, const std::vector<WorkflowStateEntry>& entries) {
  return CreateTrackingTableText(server.store.TrackingColumns, entries);
}

}  // namespace vexra::mail

namespace vexra::mail {

Result<std::optional<std::vector<WorkflowStateEntry>>> document_workflow_states(const core::DbContext& dbs,
                                                                               const docreg::DocumentRecord& doc,
                                                                               std::string key) {
  using States = std::optional<std::vector<WorkflowStateEntry>>;
  auto docs = docreg::ListDocWorkflowDocs(dbs, doc);
  if (!docs) return docs.error();
  // A document with no workflow instance gives a successful result holding nullopt, which callers
  // can tell apart from an error.
  if (docs->empty()) return States();
  // Only the first listed instance is read; any further instances are ignored.
  auto entries = docreg::LoadDocEntries(dbs, docs->front().DocId, key);
  if (!entries) return entries.error();
  std::vector<WorkflowStateEntry> out;
  for (const auto& e : *entries) out.push_back({e.Position, e.StateName, e.SignBy, e.SignDate, e.Comment, e.Signed});
  return States(std::move(out));
}

}  // namespace vexra::mail
