/*
 * Loads the signed-in user's details and rights into server.docreg.CurrentUser, and answers rights
 * questions from the security tables. LoadUserDetails reads the user's NAMESTBL row through
 * UserRowReader, and asks for missing columns to be added when the row lacks one. It then fills a
 * default mail profile and calls MergeGroupSecurity, which adds the rights of each group the user
 * belongs to in GROUPTABLE. CheckDocRights takes project rows from SECPROJECT first, then document
 * rows from SECURITYTBL, which replace the project result when any exist. Routines that go on
 * after a failure keep only the first one, through note.
 */
#include "docreg/users.h"

#include "core/boxes.h"
#include "docreg/server.h"
#include "core/schema_upkeep.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "core/registry.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

using platform::text::trim_blanks;

namespace db = platform::db;
using platform::ui::Icon;

// Each name's position is its index into CurrentUserRecord::rights, used by read_user_row,
// MergeGroupSecurity and the NAMESTBL column list, so reordering moves rights between columns.
const std::array<const char*, kRightCount> kRightColumns = {
    "SecDel",       "SecViewDoc",    "SecEditDoc",  "SecCreateDoc",     "SecViewPart",
    "SecEditPart",  "SecCreatePart", "SecRelease",  "SecCheck",         "SecIssue",
    "SecViewPartL", "SecEditPartL",  "SecAssy",     "SecGenRep",        "SecEditRep",
    "SecSuper",     "SecEditDB",     "SecViewHist", "SecViewDist",      "SecApprove",
    "SecUser1",     "SecUser2",      "SecUser3",    "SecUser4",         "SecUser5",
    "SecUser6",     "SecUser7",      "SecTiming",   "SecIssuedDocOnly", "SecCreateMarkup",
    "SecViewMarkup"};

namespace {

// The row of one NAMESTBL name (a user or a group), or nullopt.
Result<std::optional<db::Row>> name_row(const core::DbContext& dbs, const std::string& name) {
  auto t = core::OpenDBTable(dbs, "NAMESTBL", "KRVDB");
  if (!t) return t.error();
  // The name is bound as a parameter and compared untrimmed.
  return t->conn().query_one("SELECT * FROM " + t->quoted() + " WHERE " + db::quote_ident("NAME") + " = ?",
                             {name});
}

// Columns that later versions of the document system added to its tables.
void add_late_columns(const core::DbContext& dbs) {
  // Reached only when a user row lacked a column. The zero-length property is set only for the two
  // texts whose call returns true.
  core::fnDoesFieldExist(dbs, "MAIN", "NAMESTBL", "REDLINECOLOUR", "LONG", 0, true, 3);
  core::fnDoesFieldExist(dbs, "MAIN", "NAMESTBL", "REDLINEWIDTH", "INTEGER", 0, true, 3);
  core::fnDoesFieldExist(dbs, "MAIN", "NAMESTBL", "REDLINELAYER", "INTEGER", 0, true, 3);
  if (core::fnDoesFieldExist(dbs, "MAIN", "NAMESTBL", "EMAILPROFILE", "STRING", 30, true, 3)) {
    core::fnSetFieldProperty(dbs, "MAIN", "NAMESTBL", "EMAILPROFILE", "Jet OLEDB:Allow Zero Length", true);
  }
  core::fnDoesFieldExist(dbs, "MAIN", "NAMESTBL", "ENABLEREFERENCES", "BOOLEAN", 0, true, 1);
  if (core::fnDoesFieldExist(dbs, "MAIN", "WORKFLOWENTRIES", "COMMENT", "STRING", 255, true, 3)) {
    core::fnSetFieldProperty(dbs, "MAIN", "WORKFLOWENTRIES", "COMMENT", "Jet OLEDB:Allow Zero Length", true);
  }
}

// Reads the fields of one user row. A column the row lacks leaves its field alone and asks
// for the schema to be brought up to date; a Null leaves a field alone unless it is one of
// the trimmed texts, which read a Null as "".
class UserRowReader {
 public:
  // Keeps a reference, so the reader must not outlive the row.
  explicit UserRowReader(const db::Row& row) : row_(row) {}
  bool missing_columns() const { return missing_; }

  void text(const char* col, std::string& field, bool trimmed) {
    const db::Value* v = find(col);
    if (!v) return;
    if (v->is_null()) {
      if (trimmed) field.clear();
      return;
    }
    field = trimmed ? trim_blanks(v->as_text()) : v->as_text();
  }
  void flag(const char* col, bool& field) {
    if (const db::Value* v = find(col); v && !v->is_null()) field = v->as_flag();
  }
  template <class Int>
  void number(const char* col, Int& field) {
    if (const db::Value* v = find(col); v && !v->is_null()) field = static_cast<Int>(v->as_int());
  }

 private:
  const db::Value* find(const char* col) {
    const db::Value* v = row_.find(col);
    // Once set, the flag stays set, so a single missing column among all those read is enough to
    // trigger the schema update.
    if (!v) missing_ = true;
    return v;
  }
  const db::Row& row_;
  bool missing_ = false;
};

// u is not cleared first, so a field whose column is missing, or whose Null is not read as "",
// keeps its value from an earlier load.
void read_user_row(const db::Row& row, CurrentUserRecord& u, bool& missing_columns) {
  UserRowReader r(row);
  r.text("Password", u.Password, true);
  r.text("UserType", u.UserType, false);
  r.text("EmailAddress", u.EmailAddress, true);
  r.text("EmailPassword", u.EmailPassword, true);
  r.text("MailType", u.MailType, false);
  for (std::size_t i = 0; i < kRightCount; ++i) r.flag(kRightColumns[i], u.rights[i]);
  r.text("Interface", u.Interface, false);
  r.text("InterfaceStyle", u.InterfaceStyle, false);
  r.text("Full Name", u.FullName, true);
  r.text("RedlineExt", u.RedlineExt, true);
  // One leading dot is removed, so ".dwg" is stored as "dwg".
  if (!u.RedlineExt.empty() && u.RedlineExt.front() == '.') u.RedlineExt.erase(0, 1);
  r.text("Preferences", u.Preferences, true);
  r.number("REDLINECOLOUR", u.REDLINECOLOUR);
  r.number("REDLINEWIDTH", u.REDLINEWIDTH);
  r.number("REDLINELAYER", u.REDLINELAYER);
  r.text("EMAILPROFILE", u.EMAILPROFILE, false);
  r.flag("ENABLEREFERENCES", u.ENABLEREFERENCES);
  missing_columns = r.missing_columns();
}

// Keeps the first failure of a routine that goes on after each.
void note(Status& first, const Status& st) {
  if (first.ok() && !st.ok()) first = st;
}

// A group row (TYPE exactly "G") applies when its trimmed name is in name_list; any other row
// applies only when its trimmed name equals user exactly.
bool row_applies(const db::Row& row, const char* who_column, const std::string& user,
                 const std::vector<std::string>& name_list) {
  std::string who(trim_blanks(row.text(who_column)));
  if (row.text("TYPE") == "G") return core::IsNameInList(name_list, who);
  return who == user;
}

// Rights only grow: a right set by any applying row stays set.
void or_rights(const db::Row& row, DocRights& r) {
  r.Exist = r.Exist || row.flag("exist");
  r.View = r.View || row.flag("View");
  r.Edit = r.Edit || row.flag("Edit");
  r.Issue = r.Issue || row.flag("issue");
  r.Supervise = r.Supervise || row.flag("supervise");
}

}  // namespace

Status LoadUserDetails(Server& server, const std::string& name) {
  // An empty name returns at once, without touching CurrentUser or merging groups.
  if (name.empty()) return ok_status();
  CurrentUserRecord& user = server.docreg.CurrentUser;
  Status first;
  auto row = name_row(server, name);
  // A failed lookup is logged and kept, but the default profile and the group merge still run.
  if (!row) {
    core::log_failure(server, "LoadUserDetails", row.error());
    note(first, row.error());
  } else if (!*row) {
    // An unknown name only shows a warning; the result stays ok unless the group merge fails.
    core::show_box(server.host, "Username Not Found", Icon::exclamation, "Warning !!!");
  } else {
    bool missing = false;
    read_user_row(**row, user, missing);
    if (missing) add_late_columns(server);
  }
  // Runs after the row read, so an empty profile from the row, or none at all, gets the default.
  if (user.EMAILPROFILE.empty()) user.EMAILPROFILE = core::fnGetDefaultProfile(server);
  // Runs after the user's own row, so group rights only fill in rights the user lacks.
  note(first, MergeGroupSecurity(server, name));
  return first;
}

Status MergeGroupSecurity(Server& server, const std::string& name) {
  if (name.empty()) return ok_status();
  CurrentUserRecord& user = server.docreg.CurrentUser;
  auto groups = ReadMemberGroups(server, name);
  // Failing to read the groups stops at once, while a failing group row is only noted and the
  // other groups still merge.
  if (!groups) return groups.error();
  Status first;
  for (const auto& group : *groups) {
    auto row = name_row(server, group);
    if (!row) {
      note(first, row.error());
      continue;
    }
    if (!*row) {
      core::show_box(server.host, "UserName Not Found in group", Icon::exclamation, "Warning !!!");
      continue;
    }
    for (std::size_t i = 0; i < kRightCount; ++i) {
      // A true right is never cleared, so a right is held if the user or any group grants it.
      if (!user.rights[i]) user.rights[i] = (*row)->flag(kRightColumns[i]);
    }
    // The first group, in GroupName order, with non-blank Preferences supplies them when the user
    // has none.
    if (trim_blanks(user.Preferences).empty()) user.Preferences = trim_blanks((*row)->text("Preferences"));
  }
  return first;
}

Result<std::string> GetUserType(const core::DbContext& dbs, const std::string& name) {
  auto t = core::OpenDBTable(dbs, "NAMESTBL", "KRVDB");
  if (!t) return t.error();
  auto row = t->conn().query_one("SELECT " + db::quote_ident("NAME") + ", " + db::quote_ident("USERTYPE") +
                                     " FROM " + t->quoted() + " WHERE " + db::quote_ident("NAME") + " = ?",
                                 {name});
  if (!row) return row.error();
  // An unknown name gives "" with no error.
  return *row ? (*row)->text("USERTYPE") : std::string();
}

Result<std::vector<std::string>> ReadGroupMembers(const core::DbContext& dbs, const std::string& group) {
  auto t = core::OpenDBTable(dbs, "GROUPTABLE", "KRVDB");
  if (!t) return t.error();
  auto rows = t->conn().query("SELECT " + db::quote_ident("GroupMember") + " FROM " + t->quoted() + " WHERE " +
                                  db::quote_ident("GroupName") + " = ? ORDER BY " + db::quote_ident("GroupMember"),
                              {group});
  if (!rows) return rows.error();
  std::vector<std::string> members;
  for (const auto& r : *rows) {
    std::string m(trim_blanks(r.text("GroupMember")));
    // Blank member names are dropped, whereas ReadMemberGroups below keeps blank group names.
    if (!m.empty()) members.push_back(std::move(m));
  }
  return members;
}

Result<std::vector<std::string>> ReadMemberGroups(const core::DbContext& dbs, const std::string& member) {
  auto t = core::OpenDBTable(dbs, "GROUPTABLE", "KRVDB");
  if (!t) return t.error();
  auto rows = t->conn().query("SELECT " + db::quote_ident("GroupName") + " FROM " + t->quoted() + " WHERE " +
                                  db::quote_ident("GroupMember") + " = ? ORDER BY " + db::quote_ident("GROUPNAME"),
                              {member});
  if (!rows) return rows.error();
  std::vector<std::string> groups;
  for (const auto& r : *rows) groups.push_back(std::string(trim_blanks(r.text("GroupName"))));
  return groups;
}

Result<DocRights> ReadProjectRights(const RightsContext& ctx, const std::string& project, const std::string& user) {
  auto t = core::OpenDBTable(ctx.dbs, "SECPROJECT", "KRVDB");
  if (!t) return t.error();
  auto rows = t->conn().query("SELECT * FROM " + t->quoted() + " WHERE " + db::quote_ident("PROJECT") +
                                  " = ? ORDER BY " + db::quote_ident("TYPE"),
                              {project});
  if (!rows) return rows.error();
  // A project without rows is open and grants every right. With rows, the user starts with none
  // and gets only what the applying rows grant.
  if (rows->empty()) return DocRights::all();
  DocRights r;
  for (const auto& row : *rows) {
    if (row_applies(row, "Name", user, ctx.name_list)) or_rights(row, r);
  }
  return r;
}

Status CheckDocRights(const RightsContext& ctx, const DocumentRecord& record, const DocRightsQuery& query,
                      DocRights& rights) {
  std::string doc = core::CleanStr(query.dwgno), sht = core::CleanStr(query.sheet),
              prj = core::CleanStr(query.project);
  // The record supplies document, sheet and project only when the query's document number is
  // blank; otherwise the query's sheet and project are used even if blank.
  if (doc.empty()) {
    doc = core::CleanStr(record.DWGNO);
    sht = core::CleanStr(record.SHEETNO);
    prj = core::CleanStr(record.PROJECT);
  }
  if (ctx.project_security) {
    auto r = ReadProjectRights(ctx, prj, query.user);
    if (!r) return r.error();
    // Project rights are set first, so document security below can override them.
    rights = *r;
  }
  if (ctx.document_security) {
    // The user named exactly MANAGER gets every right whenever document security is on, whatever
    // the project rows gave.
    if (query.user == "MANAGER") {
      rights = DocRights::all();
      return ok_status();
    }
    auto t = core::OpenDBTable(ctx.dbs, "SECURITYTBL", "KRVDB");
    if (!t) return t.error();
    auto rows = t->conn().query("SELECT * FROM " + t->quoted() + " WHERE " + db::quote_ident("DWGNO") +
                                    " = ? AND " + db::quote_ident("SHEETNO") + " = ? ORDER BY " +
                                    db::quote_ident("TYPE"),
                                {doc, sht});
    if (!rows) return rows.error();
    // With no document rows the rights stay as they were: the project result, or the caller's
    // value when project security is off.
    if (!rows->empty()) {
      rights = DocRights{};
      for (const auto& row : *rows) {
        if (row_applies(row, "Person", query.user, ctx.name_list)) or_rights(row, rights);
      }
    }
  } else if (!ctx.project_security) {
    rights = DocRights::all();
  }
  return ok_status();
}

}  // namespace vexra::docreg
