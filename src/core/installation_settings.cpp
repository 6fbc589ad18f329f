/*
 * Reads VEXRA.INI text into typed installation settings in three passes. The first pass stores
 * every value in a raw map keyed by lower-cased section and key, and notes each header and setting
 * with its line number. The second copies the settings it knows into fields, recording each key it
 * looks for as known, and builds one mail account per [account NAME] section in first-appearance
 * order. The third rejects the first unknown section, then the first unknown key, quoting the
 * documented names. LoadInstallationSettings finds the file in the local config folder and falls
 * back to defaults when it cannot be opened.
 */
#include "core/installation_settings.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/local_config.h"
#include "core/server.h"
#include "platform/text/case.h"

namespace vexra::core {

using platform::text::ascii_lower;
using platform::text::trim_blanks;

namespace {

// Compared without regard to case, so "-1", "ON" and "Yes" count. Empty or any other text is
// false.
bool truthy(const std::string& v) {
  std::string l = ascii_lower(v);
  return l == "1" || l == "true" || l == "yes" || l == "-1" || l == "on";
}

}  // namespace

Result<InstallationSettings> parse_installation_settings(const std::string& text, const std::string& source) {
  InstallationSettings s;
  std::istringstream in(text);
  std::string line, section;
  // Account names keep their written case, and a repeated [account X] section adds its keys to the
  // first one without listing the account again.
  std::vector<std::string> account_order;
  // Every setting line in file order, to be held against the keys its section knows.
  struct Written {
    int line;
    std::string section, key;
  };
  std::vector<Written> written;
  std::vector<Written> headers;
  int number = 0;
  // Lines are counted from 1, including blank and comment lines, so the number matches an
  // editor's.
  auto bad_line = [&](int at, const std::string& why) {
    return Error(Errc::parse, source + " line " + std::to_string(at) + ": " + why);
  };
  while (std::getline(in, line)) {
    ++number;
    // Drops the "\r" left by CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t(trim_blanks(line));
    // Only a whole line is a comment; a ";" or "#" after "=" stays part of the value.
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[' && t.back() != ']') return bad_line(number, "the section name has no closing \"]\"");
    if (t.front() == '[') {
      std::string name(trim_blanks(t.substr(1, t.size() - 2)));
      std::string l = ascii_lower(name);
      // "[Account Main]" becomes section "account Main". The name is cut after the 8-character
      // prefix from the original text, so its case is kept. "[accounts]" is an ordinary section.
      if (l.rfind("account ", 0) == 0) {
        std::string acc(trim_blanks(name.substr(8)));
        section = "account " + acc;
        if (!s.raw.count(ascii_lower(section))) account_order.push_back(acc);
      } else {
        section = name;
      }
      headers.push_back({number, section, ""});
      // Creates the entry even for a section with no settings, so the test at 548 sees a repeat.
      s.raw[ascii_lower(section)];
      continue;
    }
    auto eq = t.find('=');
    if (eq == std::string::npos) return bad_line(number, "a setting is written key = value, and this line has no \"=\"");
    const std::string key(trim_blanks(t.substr(0, eq)));
    if (key.empty()) return bad_line(number, "no key before \"=\"");
    if (section.empty()) return bad_line(number, "the setting \"" + key + "\" stands before any [section]");
    // The split is at the first "=", so a value may hold "=". A later duplicate key overwrites the
    // earlier value, and an empty value is allowed.
    s.raw[ascii_lower(section)][ascii_lower(key)] = trim_blanks(t.substr(eq + 1));
    written.push_back({number, section, key});
  }
  // The keys each section knows, as they are written in the documentation; "account" stands
  // for every [account NAME] section.
  std::map<std::string, std::vector<std::string>> known;
  // Any account section maps to "account" when looking up known keys; other names are lower-cased.
  auto section_of = [](const std::string& sec) {
    const std::string l = ascii_lower(sec);
    return l.rfind("account ", 0) == 0 ? std::string("account") : l;
  };
  // The key is recorded as known, in its documented spelling, before the lookup, so every key
  // listed below is valid even when absent. A missing section or key leaves out at its default.
  auto get = [&](const std::string& sec, const std::string& key, std::string& out) {
    known[sec].push_back(key);
    auto it = s.raw.find(sec);
    if (it == s.raw.end()) return;
    auto k = it->second.find(ascii_lower(key));
    if (k != it->second.end()) out = k->second;
  };
  get("site", "OrganisationName", s.OrganisationName);
  get("site", "SupportMailAddress", s.SupportMailAddress);
  get("site", "AutoMailWebAddress", s.AutoMailWebAddress);
  get("database", "Password", s.DatabasePassword);
  get("database", "Login", s.SqlLogin);
  get("console", "Listen", s.ConsoleListen);
  get("gateway", "Url", s.GatewayUrl);
  get("gateway", "Token", s.GatewayToken);
  get("gateway", "Listen", s.GatewayListen);
  get("gateway", "Schemas", s.GatewaySchemas);
  // A whole number in [low, high] replaces the default; anything else keeps it.
  auto get_number = [&](const std::string& sec, const std::string& key, int low, int high, int& out) {
    std::string text;
    get(sec, key, text);
    // Only 1 to 6 digits pass, so stoi cannot overflow and no sign or blank gets in. For example
    // "0" for Timeout fails the low bound of 1 and the default stays.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return;
    const int n = std::stoi(text);
    if (n >= low && n <= high) out = n;
  };
  get_number("gateway", "Timeout", 1, 3600, s.GatewayTimeout);
  get_number("database", "BusyTimeout", 1, 3600, s.BusyTimeout);
  get_number("mail", "MaxMailSize", 1, 100000, s.MaxMailSize);
  // Account keys are read through val rather than get, so they are listed here by hand.
  known["account"] = {"StoreUrl", "Login", "TransportUrl", "FromAddress", "FromName", "Default"};
  for (const auto& name : account_order) {
    const auto& kv = s.raw[ascii_lower("account " + name)];
    platform::mailbox::Account a;
    a.name = name;
    auto val = [&](const char* k) {
      auto it = kv.find(ascii_lower(k));
      return it == kv.end() ? std::string() : it->second;
    };
    a.store_url = val("StoreUrl");
    a.login = val("Login");
    a.transport_url = val("TransportUrl");
    a.from_address = val("FromAddress");
    a.from_name = val("FromName");
    a.is_default = truthy(val("Default"));
    // MaxMailSize is in megabytes, and the shift multiplies by 1048576, so 25 gives 26214400. The
    // value is widened before the shift so that 100000 << 20 does not overflow an int.
    a.max_message_bytes = static_cast<std::uint64_t>(s.MaxMailSize) << 20;
    s.accounts.push_back(std::move(a));
  }
  // A mistyped section or key would otherwise be passed over, and its settings silently left
  // at their defaults.
  for (const auto& h : headers) {
    // Headers are checked first, in file order. The list names every known section in map order,
    // showing accounts as "account NAME".
    if (known.count(section_of(h.section))) continue;
    std::string list;
    for (const auto& k : known) list += (list.empty() ? "[" : ", [") + (k.first == "account" ? "account NAME" : k.first) + "]";
    return bad_line(h.line, "[" + h.section + "] is not a section of VEXRA.INI; its sections are " + list);
  }
  for (const auto& w : written) {
    // Every setting follows a header that passed the check above, so its section is always found.
    auto keys = known.find(section_of(w.section));
    bool found = false;
    std::string list;
    for (const auto& k : keys->second) {
      // Keys match without regard to case, while the list shows their documented spelling.
      found = found || ascii_lower(k) == ascii_lower(w.key);
      list += (list.empty() ? "" : ", ") + k;
    }
    if (!found) {
      return bad_line(w.line, "\"" + w.key + "\" is not a setting of [" + w.section + "]; its settings are " + list);
    }
  }
  return s;
}

std::filesystem::path installation_settings_file(const Server& server) {
  return local_config_folder(server) / "VEXRA.INI";
}

Status LoadInstallationSettings(Server& server) {
  auto file = installation_settings_file(server);
  std::ifstream in(file, std::ios::binary);
  // A missing or unopenable file is not an error: the settings go back to their defaults.
  if (!in) {
    server.installation = InstallationSettings{};
    return ok_status();
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = parse_installation_settings(text.str(), file.string());
  // On a parse error the settings already held by the server stay unchanged.
  if (!parsed.ok()) return parsed.error();
  server.installation = std::move(*parsed);
  add_secret(server, server.installation.DatabasePassword);
  add_secret(server, server.installation.GatewayToken);
  struct stat st{};
  // A failed stat skips the check. The warning is only logged and does not fail the load.
  if (::stat(file.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH))) {
    log_error_line(server, "VEXRA.INI is readable by other users: it holds passwords (chmod 600 " +
                               file.string() + ")",
                   true);
  }
  return ok_status();
}

}  // namespace vexra::core
