/*
 * Turns a recipient address into the configured display form and resolves a display name to one
 * mail address. fnFormatMailAddress checks the address, then builds the form from the template and
 * prefix; formatted_for_log calls it with the run's settings and falls back to the raw address.
 * subResolveCDOAddress collects candidates from NAMESTBL and the installation's mail accounts and
 * accepts only one distinct address.
 */
#include "mail/addresses.h"

#include <set>

#include "core/boxes.h"
#include "mail/server.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "platform/db/sql.h"
#include "platform/mailbox/address.h"
#include "platform/text/case.h"

namespace vexra::mail {

namespace mb = platform::mailbox;
using platform::text::ifind;

namespace {

constexpr std::string_view kSmtpPrefix = "SMTP:";

std::string cut_smtp_prefix(std::string address) {
  if (address.size() >= kSmtpPrefix.size() && ifind(address, kSmtpPrefix) == 0) {
    address.erase(0, kSmtpPrefix.size());
  }
  return address;
}

}  // namespace

bool fnFormatMailAddress(const core::LogContext& ctx, const std::string& tmpl, bool prefix, std::string address,
                         std::string& result, const std::string& context) {
  address = cut_smtp_prefix(std::move(address));
  // Only the check is used here: on failure `result` keeps what the caller put in it.
  if (!mb::normalise_address(address).ok()) {
    core::log_line(ctx, "Error defining mail address in " + context);
    return false;
  }
  const std::string p = prefix ? std::string(kSmtpPrefix) : std::string();
  if (auto at = ifind(tmpl, "<EMAIL>"); at != std::string::npos) {
    result = tmpl.substr(0, at) + p + address + tmpl.substr(at + 7);
  } else if (ifind(tmpl, "<EMAIL-NQ>") != std::string::npos || tmpl.empty()) {
    result = p + address;
  } else {
    result = tmpl + "'" + p + address + "'";
  }
  return true;
}

std::string formatted_for_log(const core::LogContext& ctx, const std::string& address, const std::string& context) {
  // Starts as the raw address, so a failed format still logs what was given.
  std::string shown = address;
  fnFormatMailAddress(ctx, ctx.mail_client.INTERNETMAIL, ctx.mail_client.SMTP, address, shown, context);
  return shown;
}

namespace {

// Addresses of NAMESTBL rows whose full name is the display name.
Result<std::vector<std::string>> user_table_addresses(const core::DbContext& dbs, const std::string& name) {
  namespace db = platform::db;
  auto t = core::OpenDBTable(dbs, "NAMESTBL", "KRVDB");
  if (!t) return t.error();
  // Both sides are upper-cased, so the full name matches in any case; the name goes in as a bound
  // parameter.
  auto rows = t->conn().query("SELECT " + db::quote_ident("EmailAddress") + " FROM " + t->quoted() +
                                  " WHERE UPPER(" + db::quote_ident("Full Name") + ") = UPPER(?)",
                              {name});
  if (!rows) return rows.error();
  std::vector<std::string> out;
  for (const auto& r : *rows) out.push_back(r.text("EmailAddress"));
  return out;
}

Result<std::string> resolve(Server& server, const std::string& display_name) {
  std::string name(platform::text::trim_blanks(display_name));
  // A name of blanks only is trimmed to empty and refused.
  if (name.empty()) return Error(Errc::not_found, "An empty name cannot be resolved");
  // A one-off address stands for itself.
  if (auto direct = mb::normalise_address(name); direct.ok()) return *direct;

  std::vector<std::string> candidates;
  auto users = user_table_addresses(server, name);
  if (!users) return users.error();
  candidates = std::move(*users);
  for (const auto& a : server.installation.accounts) {
    if (platform::text::iequals(a.name, name) || platform::text::iequals(a.from_name, name)) {
      candidates.push_back(a.from_address);
    }
  }
  std::set<std::string> found;
  std::string first;
  for (const auto& c : candidates) {
    auto addr = mb::normalise_address(c);
    if (!addr.ok()) continue;
    if (found.insert(platform::text::to_upper(*addr)).second && first.empty()) first = *addr;
  }
  if (found.empty()) {
    return Error(Errc::not_found, "The name \"" + mb::clean_header_text(name) + "\" could not be resolved");
  }
  if (found.size() > 1) {
    return Error(Errc::not_found, "The name \"" + mb::clean_header_text(name) +
                                      "\" is ambiguous: it stands for " + std::to_string(found.size()) +
                                      " different addresses");
  }
  return first;
}

}  // namespace

Result<std::string> subResolveCDOAddress(Server& server, const std::string& display_name) {
  auto r = resolve(server, display_name);
  // The failure is shown as a box and also returned unchanged to the caller.
  if (!r.ok()) core::show_box(server.host, "subResolveCDOAddress:" + r.error().message);
  return r;
}

}  // namespace vexra::mail
