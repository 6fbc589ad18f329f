/*
 * Reads and writes the EMAILSETTINGS row of each mail type, found by its MAILTYPE column, into
 * MailboxSettings records. MailboxSet::of maps a type name to one of the set's three members, and
 * LoadConsoleMailSettings fills the console copies with one LoadMailSettings call per type.
 * SaveMailboxEdit seals the password and updates the row, and copies the values into the console
 * copy only once a row has changed.
 */
#include "store/mailbox_settings.h"

#include "store/server.h"
#include "core/secret_box.h"
#include "core/status_log.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "store/row_io.h"

namespace vexra::store {

using platform::text::ascii_iequals;

namespace db = platform::db;

namespace {
constexpr const char* kTable = "EMAILSETTINGS";
constexpr const char* kWhere = "LoadMailSettings";
}  // namespace

// Shares the const overload's lookup; the pointer it casts back refers to a member of this object,
// which the caller holds as non-const.
MailboxSettings* MailboxSet::of(const std::string& mail_type) {
  return const_cast<MailboxSettings*>(static_cast<const MailboxSet*>(this)->of(mail_type));
}

const MailboxSettings* MailboxSet::of(const std::string& mail_type) const {
  // Compared case-insensitively, so "tracking" finds TRACKING; any other text, an empty one
  // included, yields nullptr.
  if (ascii_iequals(mail_type, "SUBMISSIONS")) return &SUBMISSIONS;
  if (ascii_iequals(mail_type, "TRACKING")) return &TRACKING;
  if (ascii_iequals(mail_type, "INFORMATION")) return &INFORMATION;
  return nullptr;
}

void LoadMailSettings(Server& server, MailboxSettings& record, const std::string& mail_type) {
  auto t = open_vexra_table(server, kTable);
  if (!t.ok()) return core::log_failure(server, kWhere, t.error());
  auto row = t->conn().query_one("SELECT * FROM " + t->quoted() + " WHERE " + db::quote_ident("MAILTYPE") + " = ?",
                                 {mail_type});
  if (!row.ok()) return core::log_failure(server, kWhere, row.error());
  // The query worked but found no row: the record gets the defaults rather than keeping earlier
  // values.
  if (!*row) {
    record.Enabled = false;
    record.EmailUserName = "Docvane";
    record.EmailAddress = "Not Set";
    record.EmailPassword.clear();
    record.CheckFrequency = 0;
    return;
  }
  FieldReader r(server, **row, kWhere);
  r.flag("ENABLED", record.Enabled);
  r.strict_text("EMAILUSERNAME", record.EmailUserName, true);
  r.strict_text("EMAILADDRESS", record.EmailAddress, true);
  // Only when open_secret succeeds does the opened text replace the password and go to add_secret;
  // otherwise the failure is logged and the password keeps its prior value.
  std::string stored = record.EmailPassword;
  r.text("EMAILPASSWORD", stored);
  auto clear = core::open_secret(core::secret_key_file(server), stored);
  if (clear.ok()) {
    record.EmailPassword = *clear;
    core::add_secret(server, record.EmailPassword);
  } else {
    core::log_failure(server, kWhere, clear.error());
  }
  r.whole("CHECKFREQUENCY", record.CheckFrequency);
}

void LoadConsoleMailSettings(Server& server) {
  // Each entry of kMailTypes names a member of MailboxSet, so of() never returns nullptr here.
  for (const char* type : kMailTypes) LoadMailSettings(server, *server.store.console_mailboxes.of(type), type);
}

Status SaveMailboxEdit(Server& server, const std::string& mail_type, const std::string& profile,
                       const std::string& address, const std::string& password) {
  constexpr const char* where = "SaveMailSettings";
  MailboxSettings* copy = server.store.console_mailboxes.of(mail_type);
  if (!copy) return logged(server, where, Error(Errc::invalid_argument, "unknown mail type '" + mail_type + "'"));
  // Sealing comes before the table is opened, so a sealing failure leaves the row and the console
  // copy untouched.
  auto sealed = core::seal_secret(core::secret_key_file(server), password);
  if (!sealed.ok()) return logged(server, where, sealed.error());
  auto t = open_vexra_table(server, kTable);
  if (!t.ok()) return logged(server, where, t.error());
  // Only the three edited columns: the switch and the check frequency stay as stored.
  auto n = t->conn().execute("UPDATE " + t->quoted() + " SET " + db::quote_ident("EMAILUSERNAME") + " = ?, " +
                                 db::quote_ident("EMAILADDRESS") + " = ?, " + db::quote_ident("EMAILPASSWORD") +
                                 " = ? WHERE " + db::quote_ident("MAILTYPE") + " = ?",
                             {profile, address, *sealed, mail_type});
  if (!n.ok()) return logged(server, where, n.error());
  // Zero changed rows means no row carries this MAILTYPE.
  if (*n == 0) return logged(server, where, Error(Errc::not_found, "no mailbox row for '" + mail_type + "'"));
  copy->EmailUserName = profile;
  copy->EmailAddress = address;
  copy->EmailPassword = password;
  core::add_secret(server, password);
  return ok_status();
}

}  // namespace vexra::store
