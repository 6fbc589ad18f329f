/*
 * Reads a user's mail identity from NAMESTBL and replaces text without regard to case.
 * read_identity only queries and fills the fields. GetEmailProps adds the error box on a database
 * failure, the clearing of fields when no row matches, and the fallback to the address resolver.
 */
#include "mail/mail_identity.h"

#include "core/boxes.h"
#include "mail/server.h"
#include "core/table_access.h"
#include "mail/addresses.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::mail {

using platform::text::trim_blanks;

namespace db = platform::db;

namespace {

// Looks up by NAME when a name is set and by EmailAddress otherwise. `found` reports whether a row
// came back, because a missing row is not an error here.
Status read_identity(const core::DbContext& dbs, MailIdentity& id, bool& found) {
  auto t = core::OpenDBTable(dbs, "NAMESTBL", "KRVDB");
  if (!t) return t.error();
  const bool by_name = !id.name.empty();
  auto row = t->conn().query_one(
      "SELECT " + db::quote_ident("NAME") + ", " + db::quote_ident("EmailAddress") + ", " +
          db::quote_ident("MailType") + ", " + db::quote_ident("Preferences") + " FROM " + t->quoted() + " WHERE " +
          db::quote_ident(by_name ? "NAME" : "EmailAddress") + " = ?",
      {by_name ? id.name : id.address});
  if (!row) return row.error();
  found = row->has_value();
  if (found) {
    const db::Row& r = **row;
    id.name = trim_blanks(r.text("NAME"));
    id.kind = trim_blanks(r.text("MailType"));
    id.address = trim_blanks(r.text("EmailAddress"));
    id.preferences = trim_blanks(r.text("Preferences"));
  }
  return ok_status();
}

}  // namespace

Status GetEmailProps(Server& server, MailIdentity& id) {
  bool found = false;
  if (auto st = read_identity(server, id, found); !st.ok()) {
    core::show_box(server.host, "errGetEmailProps:" + st.error().message, platform::ui::Icon::none,
                   core::Server::kProductName);
    return st;
  }
  if (found) return ok_status();
  // The order matters. The name is cleared when an address was given, and then the address is
  // cleared only if a name is still set. At most one of the two reaches the resolver call.
  if (!id.address.empty()) id.name.clear();
  id.kind.clear();
  if (!id.name.empty()) id.address.clear();
  id.preferences.clear();
  // The resolver reports its own failure; the identity then stays without a kind.
  if (auto resolved = mail::subResolveCDOAddress(server, id.name); resolved.ok()) id.address = *resolved;
  if (!id.address.empty()) id.kind = "EMAIL";
  return ok_status();
}

void ReplaceText(std::string& text, const std::string& find, const std::string& replacement) {
  // An empty `find` would match at every position without advancing `from`, so the loop would
  // never end.
  if (find.empty()) return;
  std::string out;
  std::size_t from = 0;
  // The search resumes after each match, so the replacement is never rescanned and matches never
  // overlap. For example, "aaa" with "aa" replaced by "b" gives "ba".
  for (std::size_t at; (at = platform::text::ifind(text, find, from)) != std::string::npos;
       from = at + find.size()) {
    out.append(text, from, at - from).append(replacement);
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

}  // namespace vexra::mail
