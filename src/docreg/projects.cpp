/*
 * Looks up one project row in PROJECTBL of KRVDB by its exact name and copies the columns into a
 * ProjectInfo, trimmed of blanks. An empty optional means there is no such project; an error comes
 * back for failed opens and queries, and only the failed query is also shown in a box.
 */
#include "docreg/projects.h"

#include "core/boxes.h"
#include "core/table_access.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

using platform::text::trim_blanks;

namespace db = platform::db;

namespace {

// A stored date comes back as "yyyy-mm-dd hh:nn:ss"; midnight shows the date alone.
std::string date_text(const db::Value& v) {
  // Only a value that really is a datetime gets formatted; text and other kinds go through
  // as_text. A midnight value keeps only its first ten characters, the date part, and any other
  // time keeps the full text.
  if (auto d = v.as_datetime(); d && v.kind() == db::Value::Kind::datetime) {
    std::string s = d->to_string();
    return s.substr(s.size() - 8) == "00:00:00" ? s.substr(0, 10) : s;
  }
  return v.as_text();
}

}  // namespace

Result<std::optional<ProjectInfo>> GetProjectInfo(const core::DbContext& dbs, const std::string& project) {
  // Shows the message with a "GetProjectInfo:" prefix and then returns the same error.
  auto fail = [&](const Error& e) -> Result<std::optional<ProjectInfo>> {
    core::show_box(dbs.host(), "GetProjectInfo:" + e.message, platform::ui::Icon::exclamation);
    return e;
  };
  auto t = core::OpenDBTable(dbs, "PROJECTBL", "KRVDB");
  // A failed open is returned without a box.
  if (!t) return t.error();
  auto row = t->conn().query_one(
      "SELECT * FROM " + t->quoted() + " WHERE " + db::quote_ident("Project") + " = ?", {project});
  if (!row) return fail(row.error());
  // No matching project: success with no value, not an error.
  if (!*row) return std::optional<ProjectInfo>();
  const db::Row& r = **row;
  auto text = [&](const char* column) { return std::string(trim_blanks(r.text(column))); };
  ProjectInfo p;
  p.Description = text("Description");
  p.Path = text("Path");
  p.Code = text("CODE");
  p.Register = text("REGISTER");
  p.Customer = text("CUSTOMER");
  // A row without a DELIVERYDATE column leaves the field at ProjectInfo's default.
  if (const db::Value* d = r.find("DELIVERYDATE")) p.DeliveryDate = trim_blanks(date_text(*d));
  p.Workflow = text("WORKFLOW");
  // ENABLED is read as a flag, not as trimmed text.
  p.Enabled = r.flag("ENABLED");
  p.Manager = text("MANAGER");
  return std::optional<ProjectInfo>(std::move(p));
}

}  // namespace vexra::docreg
